// Colour LUT modes: each RGB pixel picks a cell of the 32 x 32 x 32 ink LUT by
// ordered dither between grid nodes, its inks are averaged with the previous
// pixel's when the cell moved by at most one node, and each ink becomes a dot
// size by comparing the threshold matrix with the per-level dot limits.
//   mode 10: 4 inks, 2 bits per dot (and a row-pair merge of plane 2)
//   mode 13: 6 inks, 1 bit per dot
//   mode 14: 6 inks, 2 bits per dot
#include <cstdlib>

#include "driver/halftone/original/original_engine.h"

namespace inkdrv::original {

namespace {

// Per-level dot limits: big below lo, medium below hi, small below total.
struct Limits {
    const uint32_t* split;  // low 16 bits: big limit, high 16 bits: big + medium limit
    const uint32_t* total;
};

inline uint8_t dot_code_2bit(const Limits& l, int ink, uint32_t u) {
    if (l.total[ink] <= u) return 0;
    const uint32_t s = l.split[ink];
    if ((s & 0xFFFF) > u) return 3;
    if ((s >> 16) > u) return 2;
    return 1;
}

inline uint8_t dot_code_1bit(const Limits& l, int ink, uint32_t u) {
    return l.total[ink] > u ? 1 : 0;
}

// Which ink each plane takes and which threshold it is compared with.
enum Threshold : uint8_t { kT1, kInvT1, kInvT2, kT2 };
struct PlaneRule {
    uint8_t channel;
    Threshold threshold;
};

constexpr PlaneRule kPlanes10[4] = {{0, kT1}, {1, kInvT1}, {2, kInvT2}, {3, kT2}};
constexpr PlaneRule kPlanes13[6] = {{0, kT1}, {2, kInvT1}, {4, kInvT2}, {5, kT2}, {1, kInvT1}, {3, kT2}};
constexpr PlaneRule kPlanes14[6] = {{0, kT1}, {2, kInvT1}, {4, kInvT2}, {5, kT2}, {1, kInvT1}, {3, kInvT1}};

template <int Mode>
struct ModeTraits;
template <>
struct ModeTraits<10> {
    static constexpr int kPlanes = 4, kBits = 2, kEntry = 4;
    static constexpr const PlaneRule* kRules = kPlanes10;
};
template <>
struct ModeTraits<13> {
    static constexpr int kPlanes = 6, kBits = 1, kEntry = 8;
    static constexpr const PlaneRule* kRules = kPlanes13;
};
template <>
struct ModeTraits<14> {
    static constexpr int kPlanes = 6, kBits = 2, kEntry = 8;
    static constexpr const PlaneRule* kRules = kPlanes14;
};

// Inks of one LUT entry, channel 0 first.
template <int Mode>
inline void read_inks(const uint8_t* e, int ink[6]) {
    if constexpr (Mode == 10) {
        ink[0] = e[0], ink[1] = e[1], ink[2] = e[2], ink[3] = e[3];
    } else {
        // {ch3, ch2, ch1, ch0, 0, ch5, 0, ch4}
        ink[0] = e[3], ink[1] = e[2], ink[2] = e[1], ink[3] = e[0], ink[4] = e[7], ink[5] = e[5];
    }
}

// One output row of a LUT mode.
template <int Mode>
void lut_line(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* in, const uint8_t* sel, uint8_t* out,
              uint32_t stride, int phase, int width, int x0, uint32_t line_no) {
    using T = ModeTraits<Mode>;
    constexpr int kBits = T::kBits;
    const int mask = inst->matrix_width - 1;
    const uint32_t n = static_cast<uint32_t>(inst->matrix_cells);
    const int32_t* row = static_cast<const int32_t*>(inst->blocks[kBlockMatrix].ptr) +
                         static_cast<size_t>(line_no % static_cast<uint32_t>(inst->matrix_height)) * inst->matrix_width;
    const auto* grid = static_cast<const GRID_INDEX_STRUCT_tag*>(inst->blocks[kBlockTableB].ptr);
    const auto* limit_base = static_cast<const uint32_t*>(inst->blocks[kBlockTables].ptr);
    const Limits limits{limit_base, limit_base + 256};
    const uint8_t* lut1 = inst->lut[0].grid;
    const uint8_t* lut2 = inst->lut[1].grid;
    const int repeat = inst->param.repeat_code;

    // Packing: the bits of the first byte before the phase keep their value.
    const int first_shift = 8 - kBits - kBits * phase;
    const auto keep = static_cast<uint8_t>(phase == 0 ? 0 : (0xFF << (8 - kBits * phase)) & 0xFF);
    uint8_t acc[6];
    for (int p = 0; p < T::kPlanes; ++p) acc[p] = out[p * static_cast<size_t>(stride)] & keep;
    int shift = first_shift;
    bool pending = false;
    size_t byte = 0;

    // Averaging state: the nodes and inks of the last non-white pixel of the row.
    bool have_prev = false;
    int prev_node[3] = {0, 0, 0};
    int prev_ink[6] = {0, 0, 0, 0, 0, 0};

    for (int i = 0; i < width; ++i) {
        const int x = x0 + i;
        int rgb[3];
        int selector;
        if (Mode == 10 && repeat == -1) {
            // Two input pixels per dot, averaged; black wins against any other
            // colour and is always looked up in LUT 1.
            const uint8_t* a = in + static_cast<size_t>(i) * 6;
            const uint8_t* b = a + 3;
            const bool a_black = a[0] + a[1] + a[2] == 0, b_black = b[0] + b[1] + b[2] == 0;
            if (a_black != b_black) {
                rgb[0] = rgb[1] = rgb[2] = 0;
                selector = 1;
            } else {
                for (int c = 0; c < 3; ++c) rgb[c] = (a[c] + b[c] + 1) >> 1;
                selector = sel != nullptr ? sel[2 * static_cast<size_t>(i)] : 1;
            }
        } else {
            const int idx = repeat >= 0 ? i / (repeat + 1) : i;
            const uint8_t* a = in + static_cast<size_t>(idx) * 3;
            rgb[0] = a[0], rgb[1] = a[1], rgb[2] = a[2];
            selector = sel != nullptr ? sel[idx] : 1;
        }

        uint8_t code[6] = {0, 0, 0, 0, 0, 0};
        if (rgb[0] + rgb[1] + rgb[2] != 765) {
            const uint32_t t1 = static_cast<uint32_t>(row[x & mask]);
            const uint32_t t2 = static_cast<uint32_t>(row[(x + 48) & mask]);
            const int d = static_cast<int>(t1 & 254);
            int node[3];
            for (int c = 0; c < 3; ++c) {
                const GRID_INDEX_STRUCT_tag g = grid[rgb[c]];
                node[c] = g.node + (g.fraction <= d ? 1 : 0);
            }
            const uint8_t* entry = (selector == 1 ? lut1 : lut2) +
                                   static_cast<size_t>(node[0] * 1024 + node[1] * 32 + node[2]) * T::kEntry;
            int ink[6];
            read_inks<Mode>(entry, ink);
            if (have_prev && std::abs(node[0] - prev_node[0]) <= 1 && std::abs(node[1] - prev_node[1]) <= 1 &&
                std::abs(node[2] - prev_node[2]) <= 1) {
                const int round = (t1 & 1) == 0 ? 1 : 0;
                for (int c = 0; c < T::kPlanes; ++c) ink[c] = (prev_ink[c] + ink[c] + round) >> 1;
            }
            for (int c = 0; c < T::kPlanes; ++c) prev_ink[c] = ink[c];
            for (int c = 0; c < 3; ++c) prev_node[c] = node[c];
            have_prev = true;

            const uint32_t u[4] = {t1, n - 1 - t1, n - 1 - t2, t2};
            for (int p = 0; p < T::kPlanes; ++p) {
                const PlaneRule r = T::kRules[p];
                code[p] = kBits == 2 ? dot_code_2bit(limits, ink[r.channel], u[r.threshold])
                                     : dot_code_1bit(limits, ink[r.channel], u[r.threshold]);
            }
        }

        for (int p = 0; p < T::kPlanes; ++p) acc[p] = static_cast<uint8_t>(acc[p] | (code[p] << shift));
        pending = true;
        shift -= kBits;
        if (shift < 0) {
            for (int p = 0; p < T::kPlanes; ++p) {
                out[p * static_cast<size_t>(stride) + byte] = acc[p];
                acc[p] = 0;
            }
            ++byte;
            shift = 8 - kBits;
            pending = false;
        }
    }
    if (pending) {
        for (int p = 0; p < T::kPlanes; ++p) out[p * static_cast<size_t>(stride) + byte] = acc[p];
    }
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
    lut_line<Mode>(inst, a.in[0], a.in[2], a.out[0], a.plane_stride, a.phase, a.width, a.x0, a.line_no);
    if (a.lines == 2) {
        lut_line<Mode>(inst, a.in[1], a.in[3], a.out[1], a.plane_stride, a.phase, a.width, a.x0, a.line_no + 1);
        if (Mode == 10) merge_plane2(a.out, a.plane_stride, a.phase, a.width);
    }
    return kOk;
}

}  // namespace

void orig_lut_line_4ink(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* in, const uint8_t* sel, uint8_t* out,
                        uint32_t stride, int phase, int width, int x0, uint32_t line_no) {
    lut_line<10>(inst, in, sel, out, stride, phase, width, x0, line_no);
}
void orig_lut_line_6ink_1bit(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* in, const uint8_t* sel, uint8_t* out,
                             uint32_t stride, int phase, int width, int x0, uint32_t line_no) {
    lut_line<13>(inst, in, sel, out, stride, phase, width, x0, line_no);
}
void orig_lut_line_6ink_2bit(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* in, const uint8_t* sel, uint8_t* out,
                             uint32_t stride, int phase, int width, int x0, uint32_t line_no) {
    lut_line<14>(inst, in, sel, out, stride, phase, width, x0, line_no);
}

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
