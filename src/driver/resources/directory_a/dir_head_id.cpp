// Directory A: the ink-order records (980) and the head-ID parameter text
// (990) of the head-ID density correction.
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

namespace {

// Ink-order records: {key, ink indexes, 0xFE}, ended by the key 0xFF.  Ink i
// of a head's "CW:" rows goes to LUT channel map[i].
constexpr uint8_t kInkOrder[] = {
    0x01, 0x00, 0x01, 0x02, 0xFE,
    0x02, 0x03, 0x00, 0x01, 0x02, 0xFE,
    0x03, 0x05, 0x00, 0x02, 0x04, 0x01, 0x03, 0xFE,
    0x04, 0x05, 0x00, 0x02, 0x04, 0x01, 0x03, 0x06, 0xFE,
    0xFF,
};

// The parameter text, CR LF line ends, TAB between the mode-table fields;
// the literal's NUL ends it, and every reader stops there.
constexpr char kParameters[] =
    "zzzz\r\n"
    "<ic_data>\r\n"
    "<version=\"10_01\">\r\n"
    "<ink_num=6>\r\n"
    "<id_row=1>\r\n"
    "<id=0:50-51-49-50-49-51>\r\n"
    "<color_cnv=3::1:4:2:5:3:0>\r\n"
    "<default_id_step=1>\r\n"
    "<default_id_lowest_value=25>\r\n"
    "<default_rank_lower_limmt=0>\r\n"
    "<default_rank_upper_limmt=50>\r\n"
    "<default_nc_range=0>\r\n"
    "<mode>\r\n"
    "h_res\tv_res\tmode\t&\r\n"
    "*\t*\tsingle\tn\t1\t&\r\n"
    "</mode>\r\n"
    "</ic_data>\r\n";

}  // namespace

ResourceBlob head_id_resource(int id) {
    switch (id) {
        case 980: return {kInkOrder, sizeof kInkOrder};
        case 990: return {reinterpret_cast<const uint8_t*>(kParameters), sizeof kParameters};
        default: return {};
    }
}

}  // namespace inkdrv
