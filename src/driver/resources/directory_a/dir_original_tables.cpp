// Directory A: the Original engine's halftone set list (200), LUT node list
// (201) and threshold matrices (202-205).  The two lists are fixed; the
// matrices are written by the build (gen_original_tables).
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

namespace original_tables_data {
extern const uint8_t kThresholdMatrix202[];
extern const size_t kThresholdMatrix202Size;
extern const uint8_t kThresholdMatrix203[];
extern const size_t kThresholdMatrix203Size;
extern const uint8_t kThresholdMatrix204[];
extern const size_t kThresholdMatrix204Size;
extern const uint8_t kThresholdMatrix205[];
extern const size_t kThresholdMatrix205Size;
}  // namespace original_tables_data

namespace {

// The table ids the engine loads after the set list, 16-bit little-endian,
// ended by 0xFFFF.
constexpr uint8_t kHalftoneSetList[] = {
    0xC9, 0x00,  // 201 LUT node list
    0xCA, 0x00,  // 202 matrix
    0xCB, 0x00,  // 203 matrix
    0xCC, 0x00,  // 204 matrix
    0xCD, 0x00,  // 205 matrix
    0xFF, 0xFF,
};

// 32 grid positions for the engine's 32 x 32 x 32 colour LUT: even steps of
// 9 through the mid-tones, closer steps toward white.
constexpr uint8_t kLutNodeList[] = {
    32, 0,  // node count, 16-bit little-endian
    0,   8,   17,  26,  35,  44,  53,  62,  71,  80,  89,  98,  107, 116, 125, 134,
    143, 152, 161, 170, 179, 188, 197, 206, 215, 224, 233, 239, 244, 248, 252, 255,
};

}  // namespace

ResourceBlob original_table_resource(int id) {
    using namespace original_tables_data;
    switch (id) {
    case 200: return {kHalftoneSetList, std::size(kHalftoneSetList)};
    case 201: return {kLutNodeList, std::size(kLutNodeList)};
    case 202: return {kThresholdMatrix202, kThresholdMatrix202Size};
    case 203: return {kThresholdMatrix203, kThresholdMatrix203Size};
    case 204: return {kThresholdMatrix204, kThresholdMatrix204Size};
    case 205: return {kThresholdMatrix205, kThresholdMatrix205Size};
    default: return {};
    }
}

}  // namespace inkdrv
