// Shared parts of the colour-resource readers.
#include "driver/color/containers/color_resource_common.h"

#include "driver/color/containers/dot_gain.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv::color_resource {

// The two words tell how far the release got. A failed unlock leaves both; a failed free clears
// the address but keeps the handle, so the block can still be found.
int drop_block(void** handle, void** address) {
    const int code = mem_unlock_free(*handle);
    if (code != kResultUnlockFailed) *address = nullptr;
    if (code == kResultOk) *handle = nullptr;
    return code;
}

int hang_block(size_t bytes, void** handle, void** address) {
    // A failed release ends the call here; allocating anyway would overwrite the only handle to
    // the old block.
    if (const int code = drop_block(handle, address); code != kResultOk) return code;
    return mem_alloc_locked(bytes, handle, address);
}

int drop_ink_table(COLOR_LUT_STRUCT_tag* lut) {
    // The value block goes first because its handle is stored inside the table. If that release
    // fails, the table stays hung and the handle is not lost.
    if (lut->ink_table != nullptr) {
        void* values = lut->ink_table->values;
        const int code = drop_block(&lut->ink_table->values_handle, &values);
        lut->ink_table->values = static_cast<uint16_t*>(values);
        if (code != kResultOk) return code;
    }
    void* table = lut->ink_table;
    const int code = drop_block(&lut->ink_table_handle, &table);
    lut->ink_table = static_cast<INK_TABLE_STRUCT_tag*>(table);
    if (code != kResultOk) return code;
    lut->ink_table = nullptr;
    return kResultOk;
}

bool mono_path_applies(const COLOR_LUT_STRUCT_tag* lut) {
    if (lut->color_output != 0) return false;
    // Kind 2 is absent because both readers store it as 1 before this test.
    const int32_t kind = lut->table_kind;
    return kind == 1 || (kind >= 3 && kind <= 6);
}

namespace {

void mono_three_input(COLOR_LUT_STRUCT_tag* lut, int k_channel, const uint8_t* k_amounts,
                      int32_t ink_kind) {
    const size_t n = static_cast<size_t>(lut->nodes[0]);
    const size_t c = static_cast<size_t>(lut->channels);
    const int32_t kind = lut->table_kind;
    // Kind 1, or ink kind 0, takes the K amounts unchanged.
    const bool correct = kind >= 3 && kind <= 6 && ink_kind != 0;
    for (size_t i = 0; i < n; ++i) {
        // Node (i, i, i) is number i x n x n + i x n + i, that is i x (n x n + n + 1). With n =
        // 17, i = 2 and 4 channels it is node 2 x 307 = 614, at byte 2456.
        uint8_t* node = lut->grid + i * (n * n + n + 1) * c;
        for (size_t ch = 0; ch < c; ++ch) node[ch] = 0;
        uint8_t v = k_amounts[i];
        if (correct) v = gain_corrected_amount(v, dot_gain_divisor(lut->dot_gain_a, lut->dot_gain_b, v));
        node[k_channel] = v;
    }
}

// The last channel of the nodes along the fourth axis goes through U, the
// inverse of D(j) = 255 j / t(j), interpolated between whole amounts.
void mono_four_input(COLOR_LUT_STRUCT_tag* lut) {
    double d[256];
    for (int j = 0; j < 256; ++j) {
        d[j] = 255.0 * j / dot_gain_divisor(lut->dot_gain_a, lut->dot_gain_b, j);
    }
    uint8_t u[256];
    u[0] = 0;
    int j = 0;
    double dj = 0.0;  // D(0), taken as 0
    double prev = 0.0;
    // Since x only grows, j carries on from where the previous x left it; the curve is walked once
    // for all 255 amounts.
    for (int x = 1; x < 256; ++x) {
        // Stops at the first j whose D(j) reaches x, with prev holding D(j - 1), or at 255 when
        // the curve stays below x.
        while (x > dj && j < 255) {
            prev = dj;
            ++j;
            dj = d[j];
        }
        if (j == 255) {
            u[x] = 255;
        } else if (dj - prev <= 0.0) {
            u[x] = static_cast<uint8_t>(j);  // a flat step of D: no interpolation
        } else {
            // Weights the two neighbours by distance: with D(4) = 8, D(5) = 12 and x = 10 it gives
            // (5 x 2 + 4 x 2) / 4 = 4.5, which the cast cuts to 4.
            const double v = (j * (x - prev) + (j - 1) * (dj - x)) / (dj - prev);
            u[x] = static_cast<uint8_t>(static_cast<int>(v));
        }
    }
    const size_t c = static_cast<size_t>(lut->channels);
    for (int32_t s = 0; s < lut->nodes[3]; ++s) {
        // The fourth axis varies fastest in the grid, so with the first three at node 0 its nodes
        // lie side by side, c bytes apart.
        uint8_t* node = lut->grid + static_cast<size_t>(s) * c;
        for (size_t ch = 0; ch + 1 < c; ++ch) node[ch] = 0;
        // Maps the amount in place, so a second run on the same grid would apply U twice; the grid
        // must be freshly copied.
        node[c - 1] = u[node[c - 1]];
    }
}

}  // namespace

void run_mono_path(COLOR_LUT_STRUCT_tag* lut, int k_channel, const uint8_t* k_amounts, int32_t ink_kind) {
    // Both readers store 1 as the fourth count of a three-input table. The four-input form uses
    // neither the K list, the K channel nor the ink kind.
    if (lut->nodes[3] > 1) {
        mono_four_input(lut);
    } else {
        mono_three_input(lut, k_channel, k_amounts, ink_kind);
    }
}

}  // namespace inkdrv::color_resource
