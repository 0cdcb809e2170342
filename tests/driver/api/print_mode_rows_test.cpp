// Every print mode of both compiled mode tables finds its row in the
// built-in print-mode table (resource 0), for every DocType a page can build
// with, colour and mono.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "driver/api/tables/mode_tables.h"
#include "driver/color/builder/print_mode_table.h"
#include "driver/resources/directory_a/directory_a.h"

namespace {

// The print-mode table's media index of each media code: decision item
// 10000 of the media record (directory B, table 20001).
const std::map<int, int> kMediaIndex = {{1, 0}, {260, 23}, {271, 23}, {258, 53}, {272, 18}, {304, 51}, {2, 3}};

int match(const MEDIA_MODE_ROW_STRUCT_tag& mode, int color_kind, int doc_type_key, int* smb_id) {
    COLOR_LUT_STRUCT_tag lut{};
    COLOR_TABLE_STRUCT_tag ctx{};
    ctx.lut = &lut;
    ctx.halftone.halftone_code = 1;  // ED, the halftone every mode row allows
    ctx.halftone.color_kind = color_kind;
    ctx.halftone.hres = mode.print_hres;
    ctx.halftone.vres = mode.print_vres;
    ctx.halftone.bits_per_dot = mode.bits_per_dot;
    ctx.device.media_index = kMediaIndex.at(mode.media);
    ctx.device.sub_type = 0;
    ctx.doc_type_key = static_cast<uint16_t>(doc_type_key);
    const inkdrv::ResourceBlob table = inkdrv::find_resource(0);
    int code = -1;
    const int cmm = inkdrv::match_print_mode(&ctx, table.data, table.size, &code);
    EXPECT_EQ(0, code);
    *smb_id = ctx.smb_id;
    return cmm;
}

TEST(PrintModeRows, EveryCompiledModeMatchesARow) {
    int modes = 0;
    for (const MEDIA_MODE_ROW_STRUCT_tag* table : {inkdrv::color_mode_table, inkdrv::mono_mode_table}) {
        for (const MEDIA_MODE_ROW_STRUCT_tag* mode = table; mode->media >= 0; ++mode) {
            SCOPED_TRACE(testing::Message() << "media " << mode->media << " " << mode->print_hres << "x"
                                            << mode->print_vres);
            ASSERT_TRUE(kMediaIndex.count(mode->media)) << "media without a print-mode index";
            ASSERT_TRUE(mode->halftone_mask & 2) << "ED not allowed";
            ++modes;
            // BASE (graphics and no-kind pages), T-PHOTO (photo pages), PHOTO
            // (page kind 10's second table), T-RGB, then a mono build.
            int base_smb = 0;
            const int base = match(*mode, 1, 4, &base_smb);
            EXPECT_NE(0, base);
            EXPECT_TRUE(inkdrv::resource_id_listed(base_smb));
            int smb = 0;
            EXPECT_EQ(base + 40, match(*mode, 1, 5, &smb));
            EXPECT_EQ(base + 100, match(*mode, 1, 0, &smb));
            EXPECT_EQ(base + 400, match(*mode, 1, 6, &smb));
            EXPECT_EQ(base_smb, smb);
            EXPECT_EQ(base, match(*mode, 0, 5, &smb));
            EXPECT_NE(base_smb, smb) << "mono builds use the mono dot-size table";
            EXPECT_TRUE(inkdrv::resource_id_listed(smb));
        }
    }
    EXPECT_EQ(42, modes);
}

}  // namespace
