// Colour LUT modes: each RGB pixel picks a cell of the 32 x 32 x 32 ink LUT by
// ordered dither between grid nodes, its inks are averaged with the previous
// pixel's when the cell moved by at most one node, and each ink becomes a dot
// size by comparing the threshold matrix with the per-level dot limits.
//   mode 10: 4 inks, 2 bits per dot (and a row-pair merge of plane 2)
//   mode 13: 6 inks, 1 bit per dot
//   mode 14: 6 inks, 2 bits per dot

#include <type_traits>

#include "common/bytes.h"
#include "driver/halftone/original/original_engine.h"

namespace inkdrv::original {

namespace {

// Which ink each plane takes and which threshold it is compared with.
enum Threshold : uint8_t { kT1, kInvT1, kInvT2, kT2 };
struct PlaneRule {
    uint8_t channel;
    Threshold threshold;
};

constexpr PlaneRule kPlanes10[4] = {{0, kT1}, {1, kInvT1}, {2, kInvT2}, {3, kT2}};
constexpr PlaneRule kPlanes13[6] = {{0, kT1}, {2, kInvT1}, {4, kInvT2}, {5, kT2}, {1, kInvT1}, {3, kT2}};
constexpr PlaneRule kPlanes14[6] = {{0, kT1}, {2, kInvT1}, {4, kInvT2}, {5, kT2}, {1, kInvT1}, {3, kInvT1}};

// Byte of a LUT entry holding channel c: 4-ink entries hold channels 0..3
// in order, 6-ink entries {ch3, ch2, ch1, ch0, 0, ch5, 0, ch4}.
constexpr int kByte4[4] = {0, 1, 2, 3};
constexpr int kByte6[6] = {3, 2, 1, 0, 7, 5};

template <int Mode>
struct ModeTraits;
template <>
struct ModeTraits<10> {
    static constexpr int kPlanes = 4, kBits = 2, kEntry = 4;
    static constexpr const PlaneRule* kRules = kPlanes10;
    static constexpr const int* kByte = kByte4;
};
template <>
struct ModeTraits<13> {
    static constexpr int kPlanes = 6, kBits = 1, kEntry = 8;
    static constexpr const PlaneRule* kRules = kPlanes13;
    static constexpr const int* kByte = kByte6;
};
template <>
struct ModeTraits<14> {
    static constexpr int kPlanes = 6, kBits = 2, kEntry = 8;
    static constexpr const PlaneRule* kRules = kPlanes14;
    static constexpr const int* kByte = kByte6;
};

// Per-level dot limits as the load leaves them: big below lo, medium below
// hi, small below total, with lo <= hi <= total (running sums of the level
// thresholds), so that the dot code is the number of limits above u.
struct InkLimits {
    uint32_t lo[256], hi[256], total[256];
};

// The matrix at column x: the thresholds of the four kinds, the dither
// step d (t1 without its parity) and the averaging's rounding.
struct Column {
    uint32_t u[4];
    uint32_t d;
    uint32_t round;
};

void build_columns(const ORIGINAL_INSTANCE_STRUCT_tag* inst, uint32_t line_no, int x0, int width, Column* cols) {
    const int mw = inst->matrix_width;
    const int mask = mw - 1;
    const uint32_t n = static_cast<uint32_t>(inst->matrix_cells);
    const int32_t* row = static_cast<const int32_t*>(inst->blocks[kBlockMatrix].ptr) +
                         static_cast<size_t>(line_no % static_cast<uint32_t>(inst->matrix_height)) * mw;
    const int count = width < mw ? width : mw;
    for (int i = 0; i < count; ++i) {
        const int j = (x0 + i) & mask;
        const auto t1 = static_cast<uint32_t>(row[j]);
        const auto t2 = static_cast<uint32_t>(row[(j + 48) & mask]);
        cols[j] = Column{{t1, n - 1 - t1, n - 1 - t2, t2}, t1 & 254, (t1 & 1) == 0 ? 1u : 0u};
    }
}

// Everything one row of a call reads.
struct LutRow {
    const GRID_INDEX_STRUCT_tag* grid;
    const uint8_t* lut1;
    const uint8_t* lut2;
    const InkLimits* limits;
    const Column* cols;
    int mask;
    int per_pixel;  // dots per input pixel (repeat code + 1)
};

// The inks of a LUT entry as one word, byte k of the entry in bits 8k..8k+7
// (assembled from single bytes).
template <int Entry>
[[gnu::always_inline]] inline std::conditional_t<Entry == 4, uint32_t, uint64_t> entry_word(const uint8_t* e) {
    if constexpr (Entry == 4)
        return read_le32(e);
    else
        return static_cast<uint64_t>(read_le32(e)) | static_cast<uint64_t>(read_le32(e + 4)) << 32;
}

// Bytewise (a + b + round) >> 1 of two words of inks.
template <typename W>
[[gnu::always_inline]] inline W average_bytes(W a, W b, bool round) {
    constexpr W kLow7 = static_cast<W>(0x7F7F7F7F7F7F7F7Full);
    const W half = ((a ^ b) >> 1) & kLow7;
    return round ? (a | b) - half : (a & b) + half;
}

// One output row of a LUT mode.  Pair: mode 10's repeat code -1, two input
// pixels per dot.  Sel: a selector row is given.
template <int Mode, bool Pair, bool Sel>
void lut_row(const LutRow& c, const uint8_t* in, const uint8_t* sel, uint8_t* out, uint32_t stride, int phase,
             int width, int x0) {
    using T = ModeTraits<Mode>;
    using Word = std::conditional_t<T::kEntry == 4, uint32_t, uint64_t>;
    constexpr int kBits = T::kBits;
    constexpr int kPlanes = T::kPlanes;
    const GRID_INDEX_STRUCT_tag* const grid = c.grid;
    const InkLimits* const limits = c.limits;

    // Packing: the bits of the first byte before the phase keep their value.
    const auto keep = static_cast<uint8_t>(phase == 0 ? 0 : (0xFF << (8 - kBits * phase)) & 0xFF);
    uint32_t acc[kPlanes];
    for (int p = 0; p < kPlanes; ++p) acc[p] = out[p * static_cast<size_t>(stride)] & keep;
    int shift = 8 - kBits - kBits * phase;
    size_t byte = 0;

    // Averaging state: the nodes and inks of the last non-white pixel of the
    // row.  Before the first one the nodes lie far from every real node.
    int prev_node[3] = {-8, -8, -8};
    Word prev_inks = 0;

    int left = c.per_pixel;
    for (int i = 0; i < width; ++i) {
        const int x = x0 + i;
        int rgb[3];
        int selector = 1;
        if constexpr (Pair) {
            // Two input pixels per dot, averaged; black wins against any other
            // colour and is always looked up in LUT 1.
            const uint8_t* a = in + static_cast<size_t>(i) * 6;
            const uint8_t* b = a + 3;
            const bool a_black = a[0] + a[1] + a[2] == 0, b_black = b[0] + b[1] + b[2] == 0;
            if (a_black != b_black) {
                rgb[0] = rgb[1] = rgb[2] = 0;
            } else {
                for (int k = 0; k < 3; ++k) rgb[k] = (a[k] + b[k] + 1) >> 1;
                if constexpr (Sel) selector = sel[2 * static_cast<size_t>(i)];
            }
        } else {
            rgb[0] = in[0], rgb[1] = in[1], rgb[2] = in[2];
            if constexpr (Sel) selector = *sel;
            if (--left == 0) {
                left = c.per_pixel;
                in += 3;
                if constexpr (Sel) ++sel;
            }
        }

        uint32_t code[kPlanes] = {};
        if (rgb[0] + rgb[1] + rgb[2] != 765) {
            const Column& col = c.cols[x & c.mask];
            const uint32_t d = col.d;
            int node[3];
            for (int k = 0; k < 3; ++k) {
                const GRID_INDEX_STRUCT_tag g = grid[rgb[k]];
                node[k] = g.node + (g.fraction <= d ? 1 : 0);
            }
            const uint8_t* entry = (selector == 1 ? c.lut1 : c.lut2) +
                                   static_cast<size_t>(node[0] * 1024 + node[1] * 32 + node[2]) * T::kEntry;
            Word inks = entry_word<T::kEntry>(entry);
            const bool near = static_cast<unsigned>(node[0] - prev_node[0] + 1) <= 2u &&
                              static_cast<unsigned>(node[1] - prev_node[1] + 1) <= 2u &&
                              static_cast<unsigned>(node[2] - prev_node[2] + 1) <= 2u;
            const Word mask = static_cast<Word>(0) - static_cast<Word>(near);
            inks = (average_bytes(prev_inks, inks, col.round != 0) & mask) | (inks & ~mask);
            prev_inks = inks;
            for (int k = 0; k < 3; ++k) prev_node[k] = node[k];

            for (int p = 0; p < kPlanes; ++p) {
                const PlaneRule r = T::kRules[p];
                const uint32_t u = col.u[r.threshold];
                const auto v = static_cast<uint32_t>(inks >> (8 * T::kByte[r.channel])) & 0xFF;
                if constexpr (kBits == 2)
                    code[p] = static_cast<uint32_t>(limits->total[v] > u) + static_cast<uint32_t>(limits->hi[v] > u) +
                              static_cast<uint32_t>(limits->lo[v] > u);
                else
                    code[p] = static_cast<uint32_t>(limits->total[v] > u);
            }
        }

        for (int p = 0; p < kPlanes; ++p) acc[p] |= code[p] << shift;
        shift -= kBits;
        if (shift < 0) {
            for (int p = 0; p < kPlanes; ++p) {
                out[p * static_cast<size_t>(stride) + byte] = static_cast<uint8_t>(acc[p]);
                acc[p] = 0;
            }
            ++byte;
            shift = 8 - kBits;
        }
    }
    if (width > 0 && shift != 8 - kBits) {
        for (int p = 0; p < kPlanes; ++p) out[p * static_cast<size_t>(stride) + byte] = static_cast<uint8_t>(acc[p]);
    }
}

// The per-call tables: the limits of every level, in one record each.
void build_limits(const ORIGINAL_INSTANCE_STRUCT_tag* inst, InkLimits& limits) {
    const auto* split = static_cast<const uint32_t*>(inst->blocks[kBlockTables].ptr);
    const uint32_t* total = split + 256;
    for (int v = 0; v < 256; ++v) {
        limits.lo[v] = split[v] & 0xFFFF;
        limits.hi[v] = split[v] >> 16;
        limits.total[v] = total[v];
    }
}

// One row with the call's limits.
template <int Mode>
void lut_line_with(ORIGINAL_INSTANCE_STRUCT_tag* inst, const InkLimits& limits, const uint8_t* in, const uint8_t* sel,
                   uint8_t* out, uint32_t stride, int phase, int width, int x0, uint32_t line_no) {
    Column cols[256];
    build_columns(inst, line_no, x0, width, cols);
    const int repeat = inst->param.repeat_code;
    const LutRow c{static_cast<const GRID_INDEX_STRUCT_tag*>(inst->blocks[kBlockTableB].ptr),
                   inst->lut[0].grid,
                   inst->lut[1].grid,
                   &limits,
                   cols,
                   inst->matrix_width - 1,
                   repeat >= 0 ? repeat + 1 : 1};
    if constexpr (Mode == 10)
        if (repeat == -1) {
            if (sel != nullptr) lut_row<Mode, true, true>(c, in, sel, out, stride, phase, width, x0);
            else lut_row<Mode, true, false>(c, in, sel, out, stride, phase, width, x0);
            return;
        }
    if (sel != nullptr) lut_row<Mode, false, true>(c, in, sel, out, stride, phase, width, x0);
    else lut_row<Mode, false, false>(c, in, sel, out, stride, phase, width, x0);
}

// Plane 2 of a row pair becomes the OR of both rows.  The first byte's pixels
// after the phase are left alone; only its bits before the phase are merged.
void merge_plane2(uint8_t* const* out, uint32_t stride, int phase, int width) {
    uint8_t* a = out[0] + 2 * static_cast<size_t>(stride);
    uint8_t* b = out[1] + 2 * static_cast<size_t>(stride);
    int count = 0;
    size_t j = 0;
    if (phase != 0) {
        const auto before = static_cast<uint8_t>((0xFF << (8 - 2 * phase)) & 0xFF);
        const auto both = static_cast<uint8_t>((a[0] | b[0]) & before);
        a[0] = static_cast<uint8_t>((a[0] & ~before) | both);
        b[0] = static_cast<uint8_t>((b[0] & ~before) | both);
        count = 4 - phase;
        j = 1;
    }
    for (; count < width; count += 4, ++j) {
        const auto v = static_cast<uint8_t>(a[j] | b[j]);
        a[j] = v;
        b[j] = v;
    }
}

template <int Mode>
int process_lut_mode(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a) {
    inst->prev_line = static_cast<int32_t>(a.line_no);
    inst->prev_end = a.x0 + a.width;
    InkLimits limits;
    build_limits(inst, limits);
    lut_line_with<Mode>(inst, limits, a.in[0], a.in[2], a.out[0], a.plane_stride, a.phase, a.width, a.x0, a.line_no);
    if (a.lines == 2) {
        lut_line_with<Mode>(inst, limits, a.in[1], a.in[3], a.out[1], a.plane_stride, a.phase, a.width, a.x0,
                            a.line_no + 1);
        if (Mode == 10) merge_plane2(a.out, a.plane_stride, a.phase, a.width);
    }
    return kResultOk;
}

}  // namespace

int orig_process_mode10(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a) {
    return process_lut_mode<10>(inst, a);
}
int orig_process_mode13(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a) {
    return process_lut_mode<13>(inst, a);
}
int orig_process_mode14(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a) {
    return process_lut_mode<14>(inst, a);
}

}  // namespace inkdrv::original
