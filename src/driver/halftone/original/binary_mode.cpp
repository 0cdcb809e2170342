// Mode 12: grey input, one plane of 1-bit dots, by error diffusion against a
// randomly modulated threshold.  Each grey byte maps to a level word
// {low 16 bits: the level l on 0..65535, high 16 bits: l - t, t the level's
// threshold}, built at load from the colour table's grey axis and the big-dot
// amounts of the split table.  The diffusion kernel widens as the level falls.
//
// Load stages:
//   1  halftone set list  -> one error line; names the matrix
//   2  threshold matrix   -> matrix, level-threshold curve C; names the split table
//   3  dot-size split     -> level words; done
#include <array>
#include <cstring>
#include <utility>

#include "driver/halftone/original/original_engine.h"

namespace inkdrv::original {

namespace {

// ---------------------------------------------------------------------------
// Diffusion cases
// ---------------------------------------------------------------------------

// Positions x + from .. x + to each gain weight units of the error; runs at
// x + 1 or left of it hold error for the next row, runs from x + 2 on for the
// rest of this row.
struct Run {
    int8_t from;
    int8_t to;
    uint8_t weight;
};

// One case: the error is split in units of 2^shift; `right` units go to the
// next pixel of this row, `at_next` units set position x + 1 for the next row.
struct Case {
    int shift;
    int right;
    int at_next;
    std::array<Run, 6> runs;
    int run_count;
};

template <typename... R>
constexpr Case make_case(int shift, int right, int at_next, R... runs) {
    return Case{shift, right, at_next, {runs...}, static_cast<int>(sizeof...(R))};
}
constexpr Run run(int from, int to, int weight) {
    return Run{static_cast<int8_t>(from), static_cast<int8_t>(to), static_cast<uint8_t>(weight)};
}

// No dot, l above 1536 and at most 1536; a dot at falling levels.
constexpr Case kNoDotHigh = make_case(3, 3, 0, run(-2, -1, 1), run(0, 0, 2), run(2, 2, 1));
constexpr Case kNoDotLow =
    make_case(4, 3, 1, run(-4, -3, 1), run(-2, 0, 2), run(2, 2, 2), run(3, 4, 1));
constexpr Case kDot11520 =
    make_case(4, 2, 0, run(-4, -3, 1), run(-2, -1, 2), run(0, 0, 3), run(2, 3, 2), run(4, 4, 1));
constexpr Case kDot4608 =
    make_case(5, 3, 3, run(-7, -6, 1), run(-5, -2, 2), run(-1, 0, 3), run(2, 3, 3), run(4, 7, 1));
constexpr Case kDot1536 = make_case(5, 2, 2, run(-11, -5, 1), run(-4, 0, 2), run(2, 4, 2), run(5, 9, 1));
constexpr Case kDot512 = make_case(5, 2, 0, run(-14, -2, 1), run(-1, 0, 2), run(2, 14, 1));
constexpr Case kDot256 =
    make_case(6, 2, 1, run(-21, -10, 1), run(-9, -1, 2), run(0, 0, 1), run(2, 9, 2), run(10, 23, 1));
constexpr Case kDotLowest = make_case(6, 2, 0, run(-27, -4, 1), run(-3, 0, 2), run(2, 5, 2), run(6, 27, 1));

// The shares of each case add up to 2^shift units.
constexpr bool whole(const Case& c) {
    int sum = c.right + c.at_next;
    for (int i = 0; i < c.run_count; ++i) {
        const Run r = c.runs[static_cast<size_t>(i)];
        sum += (r.to - r.from + 1) * r.weight;
        if (r.from <= -kErrMargin || r.to >= kErrMargin) return false;
    }
    return sum == (1 << c.shift);
}
static_assert(whole(kNoDotHigh) && whole(kNoDotLow) && whole(kDot11520) && whole(kDot4608) && whole(kDot1536) &&
              whole(kDot512) && whole(kDot256) && whole(kDotLowest));

const Case& case_for(bool dot, int32_t l) {
    if (!dot) return l > 1536 ? kNoDotHigh : kNoDotLow;
    if (l > 11520) return kDot11520;
    if (l > 4608) return kDot4608;
    if (l > 1536) return kDot1536;
    if (l > 512) return kDot512;
    if (l > 256) return kDot256;
    return kDotLowest;
}

// Positions that no span reads again (left of the span, the margins) keep
// gaining shares; they wrap rather than overflow.
inline void gain(int32_t& cell, int32_t v) {
    cell = static_cast<int32_t>(static_cast<uint32_t>(cell) + static_cast<uint32_t>(v));
}

[[gnu::always_inline]] inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
[[gnu::always_inline]] inline int32_t wrap_mul(int w, int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(w) * static_cast<uint32_t>(v));
}

// ---------------------------------------------------------------------------
// Row processing with the cases fixed at compile time
// ---------------------------------------------------------------------------

// Weight of each offset -kErrMargin + 1 .. kErrMargin - 1 (index offset + kErrMargin).
using Weights = std::array<int, 2 * kErrMargin>;
constexpr Weights weights_of(const Case& c) {
    Weights w{};
    for (int i = 0; i < c.run_count; ++i) {
        const Run r = c.runs[static_cast<size_t>(i)];
        for (int k = r.from; k <= r.to; ++k) w[static_cast<size_t>(k + kErrMargin)] += r.weight;
    }
    return w;
}
// Position x + 1 is never in a run: it is set from `at_next`.
constexpr bool leaves_next(const Case& c) {
    return weights_of(c)[kErrMargin + 1] == 0;
}
static_assert(leaves_next(kNoDotHigh) && leaves_next(kNoDotLow) && leaves_next(kDot11520) && leaves_next(kDot4608) &&
              leaves_next(kDot1536) && leaves_next(kDot512) && leaves_next(kDot256) && leaves_next(kDotLowest));

// The weights of two cases as compile-time tables (B: none when N is empty).
template <Case A, Case B>
struct CaseWeights {
    static constexpr Weights kA = weights_of(A);
    static constexpr Weights kB = weights_of(B);
};
constexpr Case kNone = make_case(0, 0, 0);

// Adds wa[k] a + wb[k] b at every offset k either case reaches.
template <typename W, size_t I>
[[gnu::always_inline]] inline void add_share(int32_t* at, int32_t a, int32_t b) {
    constexpr int k = static_cast<int>(I) - kErrMargin;
    constexpr int wa = W::kA[I], wb = W::kB[I];
    if constexpr (wa != 0 || wb != 0) at[k] = wrap_add(at[k], wrap_add(wrap_mul(wa, a), wrap_mul(wb, b)));
}
template <typename W, size_t... I>
[[gnu::always_inline]] inline void add_shares(int32_t* at, int32_t a, int32_t b, std::index_sequence<I...>) {
    (add_share<W, I>(at, a, b), ...);
}

// One pixel step with case C and error e.
template <Case C>
[[gnu::always_inline]] inline void step(int32_t* line, int x, int32_t& running, int32_t e) {
    const int32_t q = e >> C.shift;
    const int32_t rest = e & ((1 << C.shift) - 1);
    running = wrap_add(wrap_add(wrap_mul(C.right, q), rest), line[x + 1]);
    line[x + 1] = wrap_mul(C.at_next, q);
    add_shares<CaseWeights<C, kNone>>(line + x, q, 0, std::make_index_sequence<2 * kErrMargin>{});
}

// One pixel step where a dot (case D) and no dot (case N) are both likely:
// both cases' shares are worked out and the unused ones are zero, so the
// step has no branch on the decision.
template <Case D, Case N>
[[gnu::always_inline]] inline void step_either(int32_t* line, int x, int32_t& running, bool dot, int32_t v) {
    const int32_t ed = wrap_add(v, -65535);
    const int32_t qd = ed >> D.shift, qn = v >> N.shift;
    const int32_t run_d = wrap_add(wrap_mul(D.right, qd), ed & ((1 << D.shift) - 1));
    const int32_t run_n = wrap_add(wrap_mul(N.right, qn), v & ((1 << N.shift) - 1));
    const int32_t mask = -static_cast<int32_t>(dot);
    const int32_t a = qd & mask, b = qn & ~mask;
    running = wrap_add(dot ? run_d : run_n, line[x + 1]);
    line[x + 1] = wrap_add(wrap_mul(D.at_next, a), wrap_mul(N.at_next, b));
    add_shares<CaseWeights<D, N>>(line + x, a, b, std::make_index_sequence<2 * kErrMargin>{});
}

// Level zones of a level word: which case a dot takes, which case no dot.
enum Zone : uint8_t { kZero, kZ11520, kZ4608, kZ1536, kZ512, kZ256, kZLowest };

struct Level {
    int32_t l;
    int32_t offset;
    uint32_t zone;
};

Zone zone_of(int32_t l) {
    if (l == 0) return kZero;
    if (l > 11520) return kZ11520;
    if (l > 4608) return kZ4608;
    if (l > 1536) return kZ1536;
    if (l > 512) return kZ512;
    if (l > 256) return kZ256;
    return kZLowest;
}

// One row: the generator steps once per dot, white or not.
[[gnu::optimize("no-tree-vectorize")]] void binary_row(int32_t* line, const Level* levels, const uint8_t* in, int per_byte, uint8_t* out, int phase,
                int width, int x0, uint32_t& state_io) {
    uint32_t state = state_io;
    int32_t running = 0;
    // The bits of the first byte before the phase keep their value.
    const auto keep = static_cast<uint8_t>(phase == 0 ? 0 : (0xFF << (8 - phase)) & 0xFF);
    uint32_t acc = out[0] & keep;
    int shift = 7 - phase;
    uint8_t* o = out;
    int left = per_byte;

    for (int i = 0; i < width; ++i) {
        const int x = x0 + i;
        state *= 1812433253u;
        const int32_t threshold = (static_cast<int32_t>(state >> 17) - 16383) >> 2;
        const Level lv = levels[*in];
        if (--left == 0) {
            left = per_byte;
            ++in;
        }
        bool dot = false;
        if (lv.zone == kZero) {
            // Nothing prints; the pending error of x + 1 passes on.
            running = line[x + 1];
            line[x + 1] = 0;
        } else {
            const int32_t r = running;
            const int32_t v = wrap_add(lv.l, r);
            dot = wrap_add(r, lv.offset) >= threshold;
            switch (lv.zone) {
            case kZ11520: step_either<kDot11520, kNoDotHigh>(line, x, running, dot, v); break;
            case kZ4608:
                if (dot) step<kDot4608>(line, x, running, wrap_add(v, -65535));
                else step<kNoDotHigh>(line, x, running, v);
                break;
            case kZ1536:
                if (dot) step<kDot1536>(line, x, running, wrap_add(v, -65535));
                else step<kNoDotHigh>(line, x, running, v);
                break;
            case kZ512:
                if (dot) step<kDot512>(line, x, running, wrap_add(v, -65535));
                else step<kNoDotLow>(line, x, running, v);
                break;
            case kZ256:
                if (dot) step<kDot256>(line, x, running, wrap_add(v, -65535));
                else step<kNoDotLow>(line, x, running, v);
                break;
            default:
                if (dot) step<kDotLowest>(line, x, running, wrap_add(v, -65535));
                else step<kNoDotLow>(line, x, running, v);
                break;
            }
        }
        acc |= static_cast<uint32_t>(dot) << shift;
        if (--shift < 0) {
            *o++ = static_cast<uint8_t>(acc);
            acc = 0;
            shift = 7;
        }
    }
    if (width > 0 && shift != 7) *o = static_cast<uint8_t>(acc);
    state_io = state;
}

// ---------------------------------------------------------------------------
// Load
// ---------------------------------------------------------------------------

int stage_set_list(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    int rc = orig_read_set_list(res, size, inst->set_list);
    if (rc != kResultOk) return rc;
    int32_t id;
    rc = orig_pick_matrix_id(inst->set_list, inst->param.hres, inst->param.vres, &id);
    if (rc != kResultOk) return rc;
    *next_id = id;
    inst->err_line_count = 1;
    return orig_alloc_err_lines(inst, kBlockErr, 1);
}

int stage_matrix(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    // Without a split table the load cannot finish: refuse rather than end early.
    if (inst->curve_id < 0) return kResultBadTable;
    *next_id = inst->curve_id;
    const int rc = orig_load_matrix(inst, res, size);
    if (rc != kResultOk) return rc;
    const int32_t h = inst->param.hres, v = inst->param.vres;
    ThresholdCurve which;
    if (h == 360) which = kCurve360;
    else if (h == 720 || h == 1440) which = kCurve720;
    else if (h == 2880) which = v == 1440 ? kCurve720 : kCurve2880;
    else return kResultBadTable;
    std::memcpy(inst->level_curve, threshold_curve(which), sizeof inst->level_curve);
    return kResultOk;
}

// Level and threshold of each dot amount 0..255: A from the big amounts on
// 0..65535, B from the curve at A's top byte, in the same units.
int amount_levels(ORIGINAL_INSTANCE_STRUCT_tag* inst, const SMB_HEADER_STRUCT_tag& h, int32_t a[256], int32_t b[256]) {
    for (int v = 0; v < 256; ++v) {
        const int64_t big = inst->split12[v].big;
        int64_t l;
        switch (h.shift) {
        case 0: l = big * 257; break;
        case 4: l = big * 65535 / 4080; break;
        case 8: l = big * 65535 / 65280; break;
        default: return kResultBadTable;
        }
        if (l < 0 || l > 65535) return kResultBadTable;
        a[v] = static_cast<int32_t>(l);
        int32_t j = a[v] >> 8;
        if (j == 0) j = 1;
        b[v] = inst->level_curve[j] * 256;
        if (b[v] - a[v] < -32767 || b[v] - a[v] > 32767) return kResultBadTable;
    }
    return kResultOk;
}

// Level words along the colour table's grey diagonal: at each node's grey
// position the node's K amount gives (l, t); between nodes both are
// interpolated linearly.
int level_words(ORIGINAL_INSTANCE_STRUCT_tag* inst, const int32_t a[256], const int32_t b[256]) {
    const COLOR_LUT_STRUCT_tag& lut = inst->lut[0];
    int channel = -1;
    for (int ch = 0; ch < lut.channels && ch < 16; ++ch) {
        if (lut.channel_codes[ch] == 0) {
            channel = ch;
            break;
        }
    }
    if (channel < 0 || lut.grid == nullptr) return kResultBadTable;
    const int n = lut.nodes[0];
    if (n < 2 || n > 64 || lut.nodes[1] != n || lut.nodes[2] != n) return kResultBadTable;
    const uint8_t* p = lut.node_pos[0];
    if (p[0] != 0 || p[n - 1] != 255) return kResultBadTable;
    for (int k = 1; k < n; ++k)
        if (p[k] <= p[k - 1]) return kResultBadTable;  // repeated positions would divide by zero

    int32_t l[64], t[64];
    for (int k = 0; k < n; ++k) {
        const size_t node = (static_cast<size_t>(k) * n + k) * n + k;
        const int d = lut.grid[node * static_cast<size_t>(lut.channels) + static_cast<size_t>(channel)];
        if (k == n - 1 && d != 0) return kResultBadTable;  // white must take no ink
        l[k] = a[d];
        t[k] = l[k] == 0 ? inst->level_curve[0] : b[d];
    }
    const int rc = orig_alloc_block(&inst->blocks[kBlockLut1], kLevelTableBytes);
    if (rc != kResultOk) return rc;
    auto* words = static_cast<uint32_t*>(inst->blocks[kBlockLut1].ptr);
    int k = 0;
    for (int g = 0; g < 256; ++g) {
        while (k + 1 < n && p[k + 1] <= g) ++k;
        int32_t lv = l[k], tv = t[k];
        if (g != p[k]) {
            const int32_t span = p[k + 1] - p[k], at = g - p[k];
            lv = l[k] + (l[k + 1] - l[k]) * at / span;
            tv = t[k] + (t[k + 1] - t[k]) * at / span;
        }
        words[g] = (static_cast<uint32_t>(lv - tv) << 16) | static_cast<uint32_t>(lv);
    }
    return kResultOk;
}

int stage_split(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    *next_id = -1;
    WORK_BLOCK_STRUCT_tag scratch{};
    int rc = orig_alloc_block(&scratch, sizeof inst->split12);
    if (rc != kResultOk) return rc;
    auto* entries = static_cast<SPLIT_ENTRY_STRUCT_tag*>(scratch.ptr);
    SMB_HEADER_STRUCT_tag h{};
    rc = orig_read_smb_split(res, size, entries, &h);
    if (rc == kResultOk) {
        // 512 entries: every second one, and the last entry for the last level.
        if (h.count == 512) {
            for (int v = 0; v < 255; ++v) inst->split12[v] = entries[2 * v];
            inst->split12[255] = entries[511];
        } else if (h.count == 256) {
            std::memcpy(inst->split12, entries, 256 * sizeof(SPLIT_ENTRY_STRUCT_tag));
        } else {
            rc = kResultBadTable;
        }
    }
    orig_release_block(&scratch);
    if (rc != kResultOk) return rc;
    int32_t a[256], b[256];
    rc = amount_levels(inst, h, a, b);
    if (rc != kResultOk) return rc;
    return level_words(inst, a, b);
}

}  // namespace

uint32_t orig_next_random(uint32_t x) {
    return x * 1812433253u;
}

bool orig_ed_binary_pixel(int32_t* line, int x, int32_t* running, uint32_t word, int32_t threshold) {
    const int32_t l = static_cast<int32_t>(word & 0xFFFF);
    if (l == 0) {
        // Nothing prints; the pending error of x + 1 passes on.
        *running = line[x + 1];
        line[x + 1] = 0;
        return false;
    }
    const int32_t offset = static_cast<int16_t>(word >> 16);
    const int32_t r = *running;
    const int32_t v = l + r;
    const bool dot = r + offset >= threshold;
    const int32_t e = dot ? v - 65535 : v;
    const Case& c = case_for(dot, l);
    const int32_t q = e >> c.shift;
    const int32_t rest = e & ((1 << c.shift) - 1);
    *running = c.right * q + rest + line[x + 1];
    line[x + 1] = c.at_next * q;
    for (int i = 0; i < c.run_count; ++i) {
        const Run run_i = c.runs[static_cast<size_t>(i)];
        for (int k = run_i.from; k <= run_i.to; ++k) gain(line[x + k], run_i.weight * q);
    }
    return dot;
}

namespace {

// The level word of every grey byte, unpacked, with its zone.  The words
// are read at each call: they are the engine's table as it stands.
void build_levels(const ORIGINAL_INSTANCE_STRUCT_tag* inst, Level levels[256]) {
    const auto* words = static_cast<const uint32_t*>(inst->blocks[kBlockLut1].ptr);
    for (int g = 0; g < 256; ++g) {
        const int32_t l = static_cast<int32_t>(words[g] & 0xFFFF);
        levels[g] = Level{l, static_cast<int16_t>(words[g] >> 16), zone_of(l)};
    }
}

void binary_line(ORIGINAL_INSTANCE_STRUCT_tag* inst, const Level* levels, const uint8_t* in, uint8_t* out, int phase,
                 int width, int x0) {
    const int repeat = inst->param.repeat_code;
    binary_row(orig_err_line(inst, 0), levels, in, repeat > 0 ? repeat + 1 : 1, out, phase, width, x0,
               inst->random_state);
}

}  // namespace

int orig_load_binary_mode(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    if (inst->param.halftone_code != 1) return kResultUnsupported;
    switch (inst->load_stage) {
    case 1: return stage_set_list(inst, res, size, next_id);
    case 2: return stage_matrix(inst, res, size, next_id);
    case 3: return stage_split(inst, res, size, next_id);
    default: return kResultBadTable;
    }
}

int orig_process_mode12(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a) {
    orig_clear_err_span(orig_err_line(inst, 0), inst->prev_line, inst->prev_end, static_cast<int32_t>(a.line_no), a.x0,
                        inst->param.line_width);
    inst->prev_line = static_cast<int32_t>(a.line_no);
    inst->prev_end = a.x0 + a.width;
    Level levels[256];
    build_levels(inst, levels);
    for (int i = 0; i < a.lines; ++i) binary_line(inst, levels, a.in[i], a.out[i], a.phase, a.width, a.x0);
    return kResultOk;
}

}  // namespace inkdrv::original
