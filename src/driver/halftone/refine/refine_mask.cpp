// Loading the dither masks.
#include "driver/halftone/refine/refine_mask.h"

#include <cstring>

#include "common/bytes.h"
#include "driver/halftone/refine/refine_work.h"

namespace inkdrv::refine {

namespace {

constexpr uint8_t kSignature[4] = {0xCF, 0xF9, 0x2E, 0x47};
constexpr size_t kHeaderBytes = 128;
constexpr int32_t kOldMaxCount = 131074;  // 512 x 256 + 2

// Clearing the lowest set bit leaves zero for a single-bit value, such as 256 & 255 = 0. Zero
// would pass that test as well, so it is ruled out first.
bool power_of_two(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Start offsets of the old form, by width and ink count.
constexpr DITHER_POS_STRUCT_tag kOld512Four[4] = {{128, 64}, {384, 36}, {256, 32}, {0, 0}};
constexpr DITHER_POS_STRUCT_tag kOld512Six[7] = {{64, 128}, {192, 192}, {320, 64}, {0, 0},
                                                 {128, 160}, {256, 32}, {384, 96}};
constexpr DITHER_POS_STRUCT_tag kOld256Four[4] = {{64, 64}, {192, 36}, {128, 32}, {0, 0}};
constexpr DITHER_POS_STRUCT_tag kOld256Six[7] = {{32, 128}, {96, 192}, {160, 64}, {0, 0},
                                                 {64, 160}, {128, 32}, {192, 96}};

// Finishes all its checks on the resource before it touches the state, then copies the thresholds
// as stored, with no scaling or reordering. The count stands for width x 256 plus two trailing
// entries, so it alone decides the width.
int load_old_form(REFINE_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size) {
    if (size < 4 || std::memcmp(res, "0123", 4) != 0) return kRefineMaskForm;
    if (size < 8) return kResultBadTable;
    const int32_t count = static_cast<int32_t>(read_le32(res + 4));
    if (count > kOldMaxCount) return kRefineMaskCount;
    REFINE_STATE_STRUCT_tag* s = inst->state;
    DITHER_MASK_INFO_STRUCT_tag& info = s->mask_info;
    const int inks = s->ink_count;
    int32_t width;
    if (count == 65538) width = 256;
    else if (count == 131074) width = 512;
    else return kResultBadTable;
    if (inks != 4 && inks != 6 && inks != 7) return kResultBadTable;
    // count is one of the two accepted values by now, so the cast cannot turn a negative number
    // into a huge size.
    if (16 + static_cast<size_t>(count) * 2 > size) return kResultBadTable;
    info.width = width;
    info.height = 256;
    info.element_size = 2;
    info.element_pad = 0;
    info.form = 3;
    info.layout = 0;
    const DITHER_POS_STRUCT_tag* list = width == 512 ? (inks == 4 ? kOld512Four : kOld512Six)
                                                     : (inks == 4 ? kOld256Four : kOld256Six);
    const int listed = inks == 4 ? 4 : 7;
    for (int k = 0; k < 7; ++k) info.start[k] = k < listed ? list[k] : DITHER_POS_STRUCT_tag{0, 0};

    // Cleared before the slot is released, so that a failing release or allocation leaves no
    // pointer to the old block.
    s->mask = nullptr;
    int code = release_workstruct(&inst->slot[SLOT_MASK]);
    // Room for the larger count, 131074 x 2 = 262148 bytes; a 256-wide mask fills the first 131076
    // of them.
    if (code == 0) code = alloc_workstruct(&inst->slot[SLOT_MASK], 262148, 1);
    if (code != 0) return code;
    s->mask = static_cast<uint16_t*>(inst->slot[SLOT_MASK].pointer);
    for (int32_t i = 0; i < count; ++i) s->mask[i] = read_le16(res + 16 + 2 * static_cast<size_t>(i));
    return 0;
}

}  // namespace

int load_dither_mask(REFINE_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size) {
    if (res == nullptr) return kRefineMaskForm;
    // The length test has to come first, because the signature and the version are read from bytes
    // 4 to 8. Whatever does not match goes to the old form, which answers kRefineMaskForm unless
    // the data starts with 0123.
    if (size < 9 || std::memcmp(res + 4, kSignature, 4) != 0 || res[8] != 3) return load_old_form(inst, res, size);
    // Covers the fixed header offsets read below: the longest start list ends at 71 + 7 x 4 = 99.
    if (size < kHeaderBytes) return kResultBadTable;

    REFINE_STATE_STRUCT_tag* s = inst->state;
    DITHER_MASK_INFO_STRUCT_tag info{};
    if (res[9] == 1) {
        info.width = read_le16(res + 12);
        info.height = read_le16(res + 14);
        info.element_size = res[22];
        info.element_pad = res[23];
        info.form = res[26];
        info.layout = res[25];
        // The start-offset list for the ink count: 4 pairs at 31, 6 at 47, 7
        // at 71; other ink counts get none.
        size_t at = 0;
        int listed = 0;
        switch (s->ink_count) {
        case 4: at = 31; listed = 4; break;
        case 6: at = 47; listed = 6; break;
        case 7: at = 71; listed = 7; break;
        default: break;
        }
        for (int k = 0; k < listed; ++k) {
            info.start[k].dx = read_le16s(res + at + 4 * static_cast<size_t>(k));
            info.start[k].dy = read_le16s(res + at + 4 * static_cast<size_t>(k) + 2);
        }
    }
    s->mask_info = info;

    // Only a mask the band halftoners can tile is taken: power-of-two sides
    // (the offsets wrap with w x h - 1), row pairs, 16-bit thresholds, data
    // within the resource.
    const uint32_t w = static_cast<uint32_t>(info.width), h = static_cast<uint32_t>(info.height);
    // A header whose byte 9 is not 1 is refused here too: info is still zero-filled, and a width
    // of 0 is not a power of two.
    if (!power_of_two(w) || !power_of_two(h) || h < 2 || info.element_size != 2) return kResultBadTable;
    const bool plain = info.layout == 1;
    // Plain data is copied as consecutive 16-bit words, which leaves no room for padding between
    // elements.
    if (plain && info.element_size + info.element_pad != 2) return kResultBadTable;
    const int32_t data = read_le16s(res + 10);
    const uint64_t cells = uint64_t{w} * h;
    // Plain data must bring its own two trailing entries; for dot-order data they are appended
    // after the loop.
    const uint64_t stored = plain ? cells + 2 : cells;
    if (data < 0 || static_cast<uint64_t>(data) + stored * 2 > size) return kResultBadTable;

    const uint64_t slot_bytes = cells * 2 + 4;
    if (slot_bytes > SIZE_MAX) return kResultAllocFailed;
    s->mask = nullptr;
    int code = release_workstruct(&inst->slot[SLOT_MASK]);  // a mask loaded before
    if (code == 0) code = alloc_workstruct(&inst->slot[SLOT_MASK], static_cast<size_t>(slot_bytes), 1);
    if (code != 0) return code;
    uint16_t* mask = static_cast<uint16_t*>(inst->slot[SLOT_MASK].pointer);
    s->mask = mask;
    const uint8_t* p = res + data;
    if (plain) {
        for (uint64_t i = 0; i < stored; ++i) mask[i] = read_le16(p + 2 * i);
        return 0;
    }
    // Dot-order values in row order, scaled to 0..4080 (a stored 4080 gives
    // 4079) and placed in the interleaved layout.
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x, p += 2) {
            const int64_t v = read_le16s(p);
            if (v < 0 || (static_cast<uint64_t>(v) >= cells && v != FULL_DOT_LEVEL)) return kResultBadTable;
            // In a 16 x 16 mask of 256 cells, 128 becomes 128 x 4080 / 255 = 2048. The divisor is
            // at least 1, since h is at least 2.
            const int64_t t = v == FULL_DOT_LEVEL ? FULL_DOT_LEVEL - 1 : v * FULL_DOT_LEVEL / static_cast<int64_t>(cells - 1);
            // Vertical neighbours end up side by side: with w = 16, column 3 of rows 4 and 5 goes
            // to entries 70 and 71.
            mask[mask_entry(w, x, y)] = static_cast<uint16_t>(t);
        }
    }
    // A 2 x 2 cell takes four consecutive entries, so one that starts in the last column of the
    // last row pair runs two entries past w x h. These copies make it wrap to the start of the
    // mask.
    mask[cells] = mask[0];
    mask[cells + 1] = mask[1];
    return 0;
}

}  // namespace inkdrv::refine
