// Reader of the fixed-layout colour resource: fields at fixed offsets
// (big-endian 16-bit numbers), a three-input table (format '1', '2', '3')
// or a four-input one (format 0x80), the mono K list after the grid, and by
// format a grey-axis block and a grey-balance curve.  It never carries an
// ink table.  As with the tagged container, the whole layout is checked
// against the resource's size and the descriptor's limits before anything
// is written.
#include <cstring>

#include "driver/color/containers/color_resource_common.h"
#include "driver/color/builder/color_stages.h"
#include "driver/color/containers/dot_gain.h"
#include "driver/color/lut/maths_internal.h"
#include "common/bytes.h"

namespace inkdrv {

namespace {

using namespace color_resource;

// A raw byte value, whereas the three-input formats are the characters "1", "2" and "3".
constexpr uint8_t kFourInput = 0x80;
constexpr int32_t kGraphicsDocument = 2;

// Positions from the start of the resource that hold for every format. What follows the node
// counts moves with the number of axes and is worked out in read_color_resource.
enum Offset : size_t {
    kFormatAt = 15,
    kHeaderOffsetAt = 16,
    kHeaderLengthAt = 20,
    kKindAt = 24,
    kMaxReductionAt = 32,
    kHueShiftAt = 36,
    kSaturationAt = 39,
    kTwoReductionAt = 42,
    kGainAAt = 48,
    kGainBAt = 50,
    kFixedValuesAt = 64,
    kNodesAt = 72,
};

bool format_known(uint8_t f) {
    return f == '1' || f == '2' || f == '3' || f == kFourInput;
}

}  // namespace

// Works out the whole layout first, then fills the fields, hangs the blocks, copies the data and
// runs the mono path. The ids, halftone settings and document kind are taken from the context and
// must be set beforehand. An error from block handling returns after some fields have been
// replaced.
int read_color_resource(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* res, size_t size) {
    if (ctx == nullptr || ctx->lut == nullptr || res == nullptr) return kResultBadTable;
    COLOR_LUT_STRUCT_tag* lut = ctx->lut;

    // The layout, checked before anything is written.
    if (!fits(size, 0, 77)) return kResultBadTable;
    const uint8_t format = res[kFormatAt];
    if (!format_known(format)) return kResultBadTable;
    const bool four = format == kFourInput;
    const int axes = four ? 4 : 3;
    const int n = res[kNodesAt];
    for (int a = 1; a < axes; ++a) {
        if (res[kNodesAt + a] != n) return kResultBadTable;
    }
    // The channel count follows the last node count: three counts at 72..74 put it at 75, four at
    // 72..75 put it at 76.
    const int channels = four ? res[76] : res[75];
    if (n < 2 || n > kMaxNodes || channels < 1 || channels > kMaxChannels) return kResultBadTable;
    // The position lists follow the channel byte, one list of n bytes per axis.
    const uint64_t positions_at = four ? 77 : 76;
    if (!fits(size, positions_at, static_cast<uint64_t>(axes) * n)) return kResultBadTable;
    for (int a = 0; a < axes; ++a) {
        if (!maths::node_list_valid(res + positions_at + static_cast<uint64_t>(a) * n, n)) return kResultBadTable;
    }
    const uint64_t grid_at = positions_at + static_cast<uint64_t>(axes) * n;
    // Widened before multiplying; with at most 16 channels and 64 nodes even the four-input grid
    // stops at 2^28 bytes.
    uint64_t grid_bytes = static_cast<uint64_t>(channels) * n * n * n;
    if (four) grid_bytes *= static_cast<uint64_t>(n);
    // The K list is part of the layout in every format, so its n bytes must be there even for a
    // colour build that doesn't read them.
    const uint64_t k_at = grid_at + grid_bytes;
    const uint64_t axis_at = k_at + static_cast<uint64_t>(n);
    const uint64_t axis_bytes = static_cast<uint64_t>(n) * channels;
    // Example: format "3" with n = 17 and 4 channels has its grid at 76 + 51 = 127, the K list at
    // 19779, the grey axis at 19796, the curve at 19864 and its end at 20120.
    const bool has_axis = format == '2' || format == '3';
    const uint64_t curve_at = axis_at + (has_axis ? axis_bytes : 0);
    const uint64_t end = curve_at + (format == '3' ? 256 : 0);
    // The blocks lie one after the other, so this single check covers the grid, K list, grey axis
    // and curve.
    if (!fits(size, 0, end)) return kResultBadTable;
    const uint64_t header_at = read_le32(res + kHeaderOffsetAt);
    const uint64_t header_bytes = read_le32(res + kHeaderLengthAt);
    // With length 0 there is no header, and the offset is ignored whatever it holds.
    if (header_bytes != 0 && !fits(size, header_at, header_bytes)) return kResultBadTable;
    const int kind_byte = res[kKindAt];
    const int32_t kind = kind_byte == 2 ? 1 : kind_byte;
    // Kind 4 has its K in channel 5 and so needs at least 6 channels, which the next line
    // enforces; the other kinds use the last channel.
    const int k_channel = kind == 4 ? 5 : channels - 1;
    if (k_channel >= channels) return kResultBadTable;
    const int32_t gain_a = read_be16s(res + kGainAAt);
    const int32_t gain_b = read_be16s(res + kGainBAt);
    // Checked here because the mono path divides by values derived from the pair.
    if (!dot_gain_pair_usable(gain_a, gain_b)) return kResultBadTable;

    lut->cmm_id = ctx->cmm_id;
    lut->ht_id = ctx->ht_id;
    // This layout brings no such values, so those of an earlier resource are cleared.
    for (int i = 0; i < 3; ++i) lut->encd[i] = 0;
    lut->smb_id = ctx->smb_id;
    lut->smb_ex = ctx->smb_ex;
    ctx->resource_format = format;

    int code = kResultOk;
    if (header_bytes != 0) {
        // The descriptor keeps the header as const bytes, while hang_block needs a plain void
        // pointer; the local copy bridges the two and is written back before the code is tested.
        void* header = const_cast<uint8_t*>(lut->data_header);
        code = hang_block(static_cast<size_t>(header_bytes), &lut->data_header_handle, &header);
        lut->data_header = static_cast<const uint8_t*>(header);
        if (code != kResultOk) return code;
        std::memcpy(header, res + header_at, static_cast<size_t>(header_bytes));
        lut->data_header_size = static_cast<int32_t>(header_bytes);
    } else if (lut->data_header_handle != nullptr) {
        // This resource has no header, so the copy left by an earlier one is released.
        void* header = const_cast<uint8_t*>(lut->data_header);
        code = drop_block(&lut->data_header_handle, &header);
        lut->data_header = static_cast<const uint8_t*>(header);
        lut->data_header_size = 0;
        if (code != kResultOk) return code;
    }

    lut->table_kind = kind;
    for (int i = 0; i < 4; ++i) ctx->max_reduction[i] = res[kMaxReductionAt + i];
    for (int i = 0; i < 3; ++i) ctx->hue_shift[i] = static_cast<int8_t>(res[kHueShiftAt + i]);
    ctx->saturation_boost = static_cast<int8_t>(res[kSaturationAt]);
    for (int i = 0; i < 3; ++i) ctx->two_reduction[i] = static_cast<int8_t>(res[kTwoReductionAt + i]);
    lut->dot_gain_a = gain_a;
    lut->dot_gain_b = gain_b;
    for (int i = 0; i < 4; ++i) lut->fixed_values[i] = read_be16s(res + kFixedValuesAt + 2 * i);
    // The count of 1 on an unused fourth axis is what run_mono_path tests to tell the two forms
    // apart.
    for (int a = 0; a < 4; ++a) lut->nodes[a] = a < axes ? n : 1;
    lut->channels = channels;
    ctx->k_channel = k_channel;
    for (int a = 0; a < axes; ++a) {
        std::memcpy(lut->node_pos[a], res + positions_at + static_cast<uint64_t>(a) * n, static_cast<size_t>(n));
    }
    // Set ahead of the mono path and the grey-axis copy, which both depend on it.
    lut->color_output = ctx->halftone.color_kind != 0 ? 1 : 0;

    void* grid = lut->grid;
    code = hang_block(static_cast<size_t>(grid_bytes), &lut->grid_handle, &grid);
    lut->grid = static_cast<uint8_t*>(grid);
    if (code != kResultOk) return code;
    void* axis = ctx->grey_axis;
    // Hung in all formats, including those without a grey axis; the block then keeps its zeros.
    code = hang_block(static_cast<size_t>(axis_bytes), &ctx->grey_axis_handle, &axis);
    ctx->grey_axis = static_cast<uint8_t*>(axis);
    if (code != kResultOk) return code;
    std::memcpy(lut->grid, res + grid_at, static_cast<size_t>(grid_bytes));

    // Comes after the grid copy, as it rewrites nodes of the copied grid and reads the kind, node
    // counts and gain pair set above.
    if (mono_path_applies(lut)) run_mono_path(lut, k_channel, res + k_at, ctx->halftone.ink_kind);
    if (ctx->device.doc_kind == kGraphicsDocument) {
        // A graphics document in mono, or in a format without the axis, leaves the block zeroed.
        if (lut->color_output == 1 && has_axis) {
            std::memcpy(ctx->grey_axis, res + axis_at, static_cast<size_t>(axis_bytes));
        }
        // Unlike the grey axis, the curve is copied for mono builds too. Other formats leave the
        // curve in the context as it is.
        if (format == '3') std::memcpy(ctx->grey_balance, res + curve_at, 256);
    }
    // An ink table can remain from an earlier tagged container. Its release comes last, and its
    // code is the reader's answer, so an error here arrives with all other fields already filled.
    return drop_ink_table(lut);
}

}  // namespace inkdrv
