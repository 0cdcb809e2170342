// Mode 6: grey input, one plane of 2-bit dot codes, by a cascade of three
// error diffusions, one per dot size.  The big-dot diffusion decides first;
// where it prints nothing the medium-dot diffusion decides, then the small.
// Each has its own error line (error x 32); thresholds come from a
// level-threshold curve, nudged by the threshold matrix, whose parity also
// picks between the two forms of some diffusion patterns.
//
// Load stages:
//   1  halftone set list   -> three error lines, input replication; names L[0]
//   2  (content not read)  -> padded grey curve; names the matrix
//   3  threshold matrix    -> matrix, table area, kernel zones, computed curve;
//                             names the split table
//   4  dot-size split      -> curve by resolution, cascade amounts; done
#include <array>

#include "driver/halftone/original/original_engine.h"

namespace inkdrv::original {

namespace {

// ---------------------------------------------------------------------------
// Diffusion patterns
// ---------------------------------------------------------------------------

// A run of error-line positions x + from .. x + to (this row when positive,
// next row when negative) that each gain weight/32 of the error, or of half
// the error (e >> 1) for the half runs.
struct Run {
    int8_t from;
    int8_t to;
    uint8_t weight;
    uint8_t half;
};

// A diffusion pattern: its runs, the next-row share of position x itself
// (which sets the position, together with the line's carry) and the share of
// position x + 1 on the next row (which becomes the carry).
struct Pattern {
    std::array<Run, 6> runs;
    uint8_t run_count;
    uint8_t at_x;
    uint8_t at_x_half;
    uint8_t next;
    uint8_t next_half;
};

// Sum of a pattern's shares in 64ths (half runs count half).
constexpr int share_64ths(const Pattern& p) {
    int sum = 0;
    for (int i = 0; i < p.run_count; ++i) {
        const Run r = p.runs[static_cast<size_t>(i)];
        sum += (r.to - r.from + 1) * r.weight * (r.half ? 1 : 2);
    }
    return sum + p.at_x * (p.at_x_half ? 1 : 2) + p.next * (p.next_half ? 1 : 2);
}

constexpr Run run(int from, int to, int weight) {
    return Run{static_cast<int8_t>(from), static_cast<int8_t>(to), static_cast<uint8_t>(weight), 0};
}
constexpr Run half_run(int from, int to) {
    return Run{static_cast<int8_t>(from), static_cast<int8_t>(to), 1, 1};
}

template <typename... R>
constexpr Pattern pattern(int at_x, int next, R... runs) {
    return Pattern{{runs...}, static_cast<uint8_t>(sizeof...(R)), static_cast<uint8_t>(at_x), 0,
                   static_cast<uint8_t>(next), 0};
}

// A pattern in its two forms: for an even and for an odd matrix value.
struct Parity {
    Pattern even;
    Pattern odd;
    const Pattern& of(bool odd_m) const { return odd_m ? odd : even; }
};
constexpr Parity both(const Pattern& p) {
    return Parity{p, p};
}

// Kernel S.
constexpr Parity kS1 = both(pattern(8, 4, run(1, 1, 8), run(2, 2, 4), run(-2, -2, 4), run(-1, -1, 4)));
constexpr Parity kS2 = {pattern(4, 4, run(1, 2, 4), run(3, 5, 2), run(-4, -2, 2), run(-1, -1, 4)),
                        pattern(6, 4, run(1, 2, 4), run(3, 4, 2), run(-4, -2, 2), run(-1, -1, 4))};
constexpr Parity kS3 = both(pattern(3, 3, run(1, 3, 3), run(4, 7, 1), run(-7, -6, 1), run(-5, -2, 2), run(-1, -1, 3)));
constexpr Parity kS4 = {pattern(2, 2, run(1, 4, 2), run(5, 9, 1), run(10, 10, 1), run(-10, -5, 1), run(-4, -1, 2)),
                        pattern(2, 2, run(1, 4, 2), run(5, 9, 1), run(11, 11, 1), run(-10, -5, 1), run(-4, -1, 2))};
constexpr Parity kS0m = both(pattern(8, 0, run(1, 1, 8), run(2, 2, 4), run(-2, -2, 4), run(-1, -1, 8)));
constexpr Parity kS0s = both(pattern(12, 0, run(1, 1, 8), run(2, 2, 4), run(-2, -2, 4), run(-1, -1, 4)));
// Kernel T.
constexpr Parity kT1 = both(pattern(8, 8, run(1, 2, 4), run(-1, -1, 8)));
constexpr Parity kT2 = both(pattern(16, 4, run(1, 1, 4), run(2, 2, 2), run(-2, -2, 2), run(-1, -1, 4)));
constexpr Parity kT3 = both(pattern(8, 6, run(1, 4, 2), run(-4, -2, 2), run(-1, -1, 4)));
constexpr Parity kT4 = both(pattern(2, 2, run(1, 4, 2), run(5, 11, 1), run(-9, -5, 1), run(-4, -1, 2)));
constexpr Parity kT0 = both(pattern(16, 0, run(1, 1, 8), run(-1, -1, 8)));
// Kernel R.  R2 spreads 34/32 of the error.
constexpr Parity kR1 = both(pattern(4, 4, run(1, 2, 4), run(3, 4, 2), run(-4, -3, 2), run(-2, -1, 4)));
constexpr Parity kR2 = both(pattern(4, 0, run(1, 2, 4), run(3, 6, 2), run(-6, -2, 2), run(-1, -1, 4)));
constexpr Parity kR3 = both(pattern(2, 2, run(1, 4, 2), run(5, 9, 1), run(-11, -5, 1), run(-4, -1, 2)));
constexpr Parity kR0 = both(pattern(4, 2, run(1, 1, 16), run(2, 3, 2), run(-3, -1, 2)));
// Kernel W (W1 is R1).
constexpr Parity kW2 =
    both(pattern(2, 0, run(1, 3, 3), run(4, 5, 2), run(6, 7, 1), run(-7, -6, 1), run(-5, -4, 2), run(-3, -1, 3)));
constexpr Parity kW3 = both(pattern(2, 0, run(1, 5, 2), run(6, 10, 1), run(-10, -6, 1), run(-5, -1, 2)));
constexpr Parity kW0 = {pattern(8, 0, run(1, 1, 8), run(2, 2, 4), run(-3, -1, 4)),
                        pattern(8, 0, run(1, 3, 4), run(-2, -2, 4), run(-1, -1, 8))};
// Kernel E (E1 is W3, E2 is R3).
constexpr Parity kE3 = both(pattern(2, 2, run(1, 1, 2), run(2, 13, 1), run(-13, -2, 1), run(-1, -1, 2)));
constexpr Pattern e4() {
    Pattern p = pattern(1, 1, run(1, 9, 1), half_run(10, 21), half_run(-23, -10), run(-9, -1, 1));
    p.at_x_half = 1;
    p.next_half = 1;
    return p;
}
constexpr Parity kE4 = both(e4());
constexpr Parity kE0a = both(pattern(2, 0, run(1, 2, 8), run(3, 3, 4), run(4, 4, 2), run(-4, -1, 2)));
constexpr Parity kE0b = both(pattern(4, 0, run(1, 1, 16), run(2, 3, 2), run(-4, -1, 2)));

constexpr bool spreads(const Parity& p, int thirty_seconds) {
    return share_64ths(p.even) == 2 * thirty_seconds && share_64ths(p.odd) == 2 * thirty_seconds;
}
static_assert(spreads(kS1, 32) && spreads(kS2, 32) && spreads(kS3, 32) && spreads(kS4, 32) && spreads(kS0m, 32) &&
              spreads(kS0s, 32));
static_assert(spreads(kT1, 32) && spreads(kT2, 32) && spreads(kT3, 32) && spreads(kT4, 32) && spreads(kT0, 32));
static_assert(spreads(kR1, 32) && spreads(kR2, 34) && spreads(kR3, 32) && spreads(kR0, 32));
static_assert(spreads(kW2, 32) && spreads(kW3, 32) && spreads(kW0, 32));
static_assert(spreads(kE3, 32) && spreads(kE4, 32) && spreads(kE0a, 32) && spreads(kE0b, 32));

// The widest reach (23 left, 21 right) stays inside the error lines' margins.
constexpr bool within_margins(const Parity& p) {
    for (const Pattern* q : {&p.even, &p.odd})
        for (int i = 0; i < q->run_count; ++i)
            if (q->runs[static_cast<size_t>(i)].from < -kErrMargin + 1 || q->runs[static_cast<size_t>(i)].to >= kErrMargin)
                return false;
    return true;
}
static_assert(within_margins(kE4) && within_margins(kS4) && within_margins(kT4) && within_margins(kR3));

// ---------------------------------------------------------------------------
// Error-line operations (error x 32 per position)
// ---------------------------------------------------------------------------

// Positions outside every span (the margins among them) keep gaining shares
// for as long as a page runs; they wrap rather than overflow.
inline void gain(int32_t& cell, int32_t v) {
    cell = static_cast<int32_t>(static_cast<uint32_t>(cell) + static_cast<uint32_t>(v));
}

// Value of an accumulator, rounded.
inline int32_t value_of(int32_t acc) {
    return (acc + 16) >> 5;
}

inline void diffuse(int32_t* line, int x, int32_t& carry, const Pattern& p, int32_t e) {
    const int32_t h = e >> 1;
    for (int i = 0; i < p.run_count; ++i) {
        const Run r = p.runs[static_cast<size_t>(i)];
        const int32_t share = r.weight * (r.half ? h : e);
        for (int k = r.from; k <= r.to; ++k) gain(line[x + k], share);
    }
    line[x] = p.at_x * (p.at_x_half ? h : e) + carry;
    carry = p.next * (p.next_half ? h : e);
}

// The incoming error at x is discarded and nothing is diffused.
inline void drop(int32_t* line, int x, int32_t& carry) {
    line[x] = carry;
    carry = 0;
}

// Half the error goes on along the row, half to the next row.
inline void pass_through(int32_t* line, int x, int32_t& carry) {
    const int32_t h = line[x] >> 1;
    gain(line[x + 1], h);
    line[x] = h + carry;
    carry = 0;
}

// ---------------------------------------------------------------------------
// Kernels: which pattern serves which amount
// ---------------------------------------------------------------------------

enum class Kernel { S, T, R, W, E };

struct Zones {
    int32_t z1, z2, z3;
};

// Dot pattern for amount a; no-dot patterns of the three lines (null: drop).
template <Kernel K>
struct Rules;

template <>
struct Rules<Kernel::S> {
    static const Parity& dot(int a, const Zones& z) {
        return a > z.z1 ? kS1 : a > z.z2 ? kS2 : a > z.z3 ? kS3 : kS4;
    }
    static const Parity* big(int a, const Zones&) { return a == 0 ? nullptr : &kS1; }
    static const Parity* medium(int a, const Zones& z) { return a == 0 ? nullptr : a > z.z1 ? &kS1 : &kS0m; }
    static const Parity& small(int, const Zones&) { return kS0s; }
};
template <>
struct Rules<Kernel::T> {
    static const Parity& dot(int a, const Zones& z) {
        return a > z.z1 ? kT1 : a > z.z2 ? kT2 : a > z.z3 ? kT3 : kT4;
    }
    static const Parity* big(int a, const Zones& z) { return a == 0 ? nullptr : a > z.z2 ? &kT2 : &kT0; }
    static const Parity* medium(int a, const Zones& z) { return big(a, z); }
    static const Parity& small(int a, const Zones& z) { return a <= z.z2 ? kT0 : kT2; }
};
template <>
struct Rules<Kernel::R> {
    static const Parity& dot(int a, const Zones&) { return a >= 12 ? kR1 : a >= 7 ? kR2 : kR3; }
    static const Parity* big(int, const Zones&) { return &kR0; }
    static const Parity* medium(int, const Zones&) { return &kR0; }
    static const Parity& small(int, const Zones&) { return kR0; }
};
template <>
struct Rules<Kernel::W> {
    static const Parity& dot(int a, const Zones& z) { return a > z.z1 ? kR1 : a > z.z2 ? kW2 : kW3; }
    static const Parity* big(int a, const Zones&) { return a == 0 ? nullptr : &kW0; }
    static const Parity* medium(int a, const Zones& z) { return big(a, z); }
    static const Parity& small(int, const Zones&) { return kW0; }
};
template <>
struct Rules<Kernel::E> {
    static const Parity& dot(int a, const Zones&) { return a > 15 ? kW3 : a >= 6 ? kR3 : a >= 2 ? kE3 : kE4; }
    static const Parity* big(int a, const Zones&) {
        return a == 0 ? nullptr : a == 1 ? &kW0 : a <= 15 ? &kE0b : &kE0a;
    }
    static const Parity* medium(int a, const Zones& z) { return big(a, z); }
    static const Parity& small(int a, const Zones&) { return a <= 1 ? kW0 : a <= 15 ? kE0b : kE0a; }
};

// Fixed zone bounds of kernels R and E; the others use the instance's.
template <Kernel K>
Zones zones_of(const ORIGINAL_INSTANCE_STRUCT_tag* inst) {
    if constexpr (K == Kernel::R) return Zones{12, 7, 0};
    else if constexpr (K == Kernel::E) return Zones{16, 6, 2};
    else return Zones{inst->zone[0], inst->zone[1], inst->zone[2]};
}

// One output row: the cascade over every pixel of the span.
template <Kernel K>
void ml_line(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* in, uint8_t* out, int phase, int width, int x0,
             uint32_t line_no) {
    int32_t* const la = orig_err_line(inst, 0);
    int32_t* const lb = orig_err_line(inst, 1);
    int32_t* const lc = orig_err_line(inst, 2);
    int32_t ca = 0, cb = 0, cc = 0;
    const auto* padded = static_cast<const uint16_t*>(inst->blocks[kBlockLut1].ptr);
    const int spread = padded[0];
    const auto* split = static_cast<const SPLIT_ENTRY_STRUCT_tag*>(inst->blocks[kBlockTableC].ptr);
    const auto* t = static_cast<const int32_t*>(inst->blocks[kBlockTableA].ptr);
    const int mask = inst->matrix_width - 1;
    const int32_t* row = static_cast<const int32_t*>(inst->blocks[kBlockMatrix].ptr) +
                         static_cast<size_t>(line_no % static_cast<uint32_t>(inst->matrix_height)) * inst->matrix_width;
    const Zones z = zones_of<K>(inst);
    const int repeat = inst->param.repeat_code;
    using R = Rules<K>;

    // The bits before the phase are written as 0.
    uint8_t acc = 0;
    int shift = 6 - 2 * phase;
    bool pending = false;
    size_t byte = 0;

    for (int i = 0; i < width; ++i) {
        const int x = x0 + i;
        int g;
        bool complement = false;
        if (K == Kernel::T && repeat == -1) {
            // Two input bytes per dot: the darker serves; a complementary pair is flagged.
            const int a = in[2 * static_cast<size_t>(i)], b = in[2 * static_cast<size_t>(i) + 1];
            g = a < b ? a : b;
            complement = (a ^ b) == 255;
        } else {
            g = in[repeat == 1 ? i >> 1 : i];
        }

        int code = 0;
        if (g == 255) {
            drop(la, x, ca);
            drop(lb, x, cb);
            drop(lc, x, cc);
        } else {
            const int m = row[x & mask];
            const int m2 = row[(x + 24) & mask];
            const bool odd = (m & 1) != 0;
            const int q = m & 254;
            const int nudge = q <= 128 ? (q < 8 ? 24 : 20) : (q < 248 ? -20 : -24);
            const int level = padded[(m2 % spread) + g + 1];
            const SPLIT_ENTRY_STRUCT_tag amounts = split[level];
            const int sa = amounts.small, ma = amounts.medium, ba = amounts.big;

            const int32_t va = value_of(la[x]) + ba;
            const int32_t ta = t[ba] + (K == Kernel::R ? nudge : 0);
            if (va > ta) {
                code = 3;
                diffuse(la, x, ca, R::dot(ba, z).of(odd), va - 255);
                pass_through(lb, x, cb);
                pass_through(lc, x, cc);
            } else {
                if (const Parity* p = R::big(ba, z)) diffuse(la, x, ca, p->of(odd), va);
                else drop(la, x, ca);
                const int32_t vb = value_of(lb[x]) + ma;
                const int32_t tb = t[ma] + (K == Kernel::R ? -nudge : nudge);
                if (vb > tb) {
                    code = 2;
                    diffuse(lb, x, cb, R::dot(ma, z).of(odd), vb - 255);
                    pass_through(lc, x, cc);
                } else {
                    if (const Parity* p = R::medium(ma, z)) diffuse(lb, x, cb, p->of(odd), vb);
                    else drop(lb, x, cb);
                    const int32_t vc = value_of(lc[x]) + sa;
                    const int32_t tc = t[sa] + nudge;
                    if (vc > tc) {
                        code = 1;
                        diffuse(lc, x, cc, R::dot(sa, z).of(odd), vc - 255);
                    } else {
                        diffuse(lc, x, cc, R::small(sa, z).of(odd), vc);
                    }
                }
            }
            // A complementary pair on an empty level still gets a small dot.
            if (K == Kernel::T && complement && level == 0) code = 1;
        }

        acc = static_cast<uint8_t>(acc | (code << shift));
        pending = true;
        shift -= 2;
        if (shift < 0) {
            out[byte++] = acc;
            acc = 0;
            shift = 6;
            pending = false;
        }
    }
    if (pending) out[byte] = acc;
}

using LineKernel = void (*)(ORIGINAL_INSTANCE_STRUCT_tag*, const uint8_t*, uint8_t*, int, int, int, uint32_t);

LineKernel pick_kernel(int32_t h, int32_t v) {
    const int64_t hh = h, vv = v;
    if (hh == 2880 && vv == 720) return ml_line<Kernel::E>;
    if (hh == 720 && vv == 360) return ml_line<Kernel::R>;
    if (hh == 720 && vv == 720) return ml_line<Kernel::W>;
    if (hh == vv) return ml_line<Kernel::S>;
    if (hh == 2 * vv) return ml_line<Kernel::W>;
    if (2 * hh == vv) return ml_line<Kernel::T>;
    return ml_line<Kernel::S>;
}

// ---------------------------------------------------------------------------
// Load
// ---------------------------------------------------------------------------

constexpr int kMlTableArea = 7168;
constexpr int kMlCurveOffset = 512;
constexpr int kMlTableBOffset = 2560;
constexpr int kMlSplitOffset = 3072;

int stage_set_list(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    int rc = orig_read_set_list(res, size, inst->set_list);
    if (rc != kOk) return rc;
    *next_id = inst->set_list[0];
    inst->err_line_count = 3;
    rc = orig_alloc_err_lines(inst, kBlockErr, 3);
    if (rc != kOk) return rc;
    // Repeat codes above 1 are served by replicating the input: an odd number
    // of dots per pixel by the factor alone, an even one by half the factor
    // and repeat code 1.
    const int32_t r = inst->param.repeat_code;
    if (r > 1) {
        const int32_t f = r + 1;
        if (f % 2 == 0) {
            inst->replication = f / 2;
            inst->param.repeat_code = 1;
        } else {
            inst->replication = f;
            inst->param.repeat_code = 0;
        }
        const int64_t bytes =
            int64_t{bytes_per_pixel_of_colour_kind(inst->param.color_kind)} * inst->param.line_width;
        return orig_alloc_block(&inst->blocks[kBlockReplica], bytes);
    }
    return kOk;
}

// The grey curve padded on both sides so that a matrix value can shift the
// input by up to the spread s: P[0] = s, then floor(s/2) copies of c[0], c,
// and copies of c[255] up to entry s + 255.
int stage_grey_curve(ORIGINAL_INSTANCE_STRUCT_tag* inst, int* next_id) {
    int32_t id;
    int rc = orig_pick_matrix_id(inst->set_list, inst->param.hres, inst->param.vres, &id);
    if (rc != kOk) return rc;
    *next_id = id;
    const uint8_t* c = inst->lut[0].grey_curve;
    int s = -1;
    for (int i = 255; i >= 1; --i) {
        if (c[i] < 4 && c[i - 1] > 3) {
            s = (2 * (256 - i) / (c[i] + c[i - 1]) + 1) & ~1;
            if (s == 0) s = 1;
            break;
        }
    }
    if (s < 0) return kBadTable;
    rc = orig_alloc_block(&inst->blocks[kBlockLut1], ((2 * s + 513) & ~3) + 4);
    if (rc != kOk) return rc;
    auto* p = static_cast<uint16_t*>(inst->blocks[kBlockLut1].ptr);
    const int h = s / 2;
    p[0] = static_cast<uint16_t>(s);
    for (int i = 1; i <= h; ++i) p[i] = c[0];
    for (int i = 0; i < 256; ++i) p[h + 1 + i] = c[i];
    for (int i = h + 257; i <= s + 255; ++i) p[i] = c[255];
    if (c[255] == 0)
        for (int i = 256; i <= s + 255; ++i) p[i] = 0;
    return kOk;
}

int stage_matrix(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    // Without a split table the load cannot finish: refuse rather than end early.
    if (inst->curve_id < 0) return kBadTable;
    *next_id = inst->curve_id;
    int rc = orig_load_matrix(inst, res, size);
    if (rc != kOk) return rc;
    WORK_BLOCK_STRUCT_tag* area = &inst->blocks[kBlockTables];
    rc = orig_alloc_block(area, kMlTableArea);
    if (rc != kOk) return rc;
    auto* base = static_cast<uint8_t*>(area->ptr);
    orig_set_block(&inst->blocks[kBlockTableA], base + kMlCurveOffset, nullptr, 1024);
    orig_set_block(&inst->blocks[kBlockTableB], base + kMlTableBOffset, nullptr, kMlSplitOffset - kMlTableBOffset);
    orig_set_block(&inst->blocks[kBlockTableC], base + kMlSplitOffset, nullptr, kMlTableArea - kMlSplitOffset);
    rc = orig_kernel_zones(inst->param.hres, inst->param.vres, inst->zone);
    if (rc != kOk) return rc;
    auto* t = static_cast<int32_t*>(inst->blocks[kBlockTableA].ptr);
    const int32_t* computed = threshold_curve(kCurveComputed);
    for (int i = 0; i < 256; ++i) t[i] = computed[i];
    return kOk;
}

int stage_split(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    *next_id = -1;
    auto* split = static_cast<SPLIT_ENTRY_STRUCT_tag*>(inst->blocks[kBlockTableC].ptr);
    int rc = orig_read_smb_ml(res, size, split);
    if (rc != kOk) return rc;
    const int32_t h = inst->param.hres;
    if (h == 2880 || h == 720 || h == 1440) {
        const int32_t* curve = threshold_curve(h == 2880 ? kCurve2880 : kCurve720);
        auto* t = static_cast<int32_t*>(inst->blocks[kBlockTableA].ptr);
        for (int i = 0; i < 256; ++i) t[i] = curve[i];
    }
    // Cascade amounts: the medium share of what big dots leave, the small
    // share of what big and medium dots leave.
    for (int v = 0; v < 256; ++v) {
        SPLIT_ENTRY_STRUCT_tag& e = split[v];
        const int s = e.small, m = e.medium, b = e.big;
        e.big = static_cast<int16_t>(b);
        e.medium = static_cast<int16_t>(b < 255 ? 255 * m / (255 - b) : 0);
        e.small = static_cast<int16_t>(m + b < 255 ? 255 * s / (255 - m - b) : 0);
    }
    return kOk;
}

}  // namespace

int orig_load_ml_mode(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    switch (inst->load_stage) {
    case 1: return stage_set_list(inst, res, size, next_id);
    case 2: return stage_grey_curve(inst, next_id);
    case 3: return stage_matrix(inst, res, size, next_id);
    case 4: return stage_split(inst, res, size, next_id);
    default: return kBadTable;
    }
}

int orig_process_mode6(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a) {
    const int32_t w = inst->param.line_width;
    for (int i = 0; i < 3; ++i)
        orig_clear_err_span(orig_err_line(inst, i), inst->prev_line, inst->prev_end, static_cast<int32_t>(a.line_no),
                            a.x0, w);
    inst->prev_line = static_cast<int32_t>(a.line_no);
    inst->prev_end = a.x0 + a.width;

    const LineKernel kernel = pick_kernel(inst->param.hres, inst->param.vres);
    const int32_t factor = inst->replication;
    const int32_t bpp = bytes_per_pixel_of_colour_kind(inst->param.color_kind);
    const int32_t per_input = inst->param.repeat_code == 1 ? 2 : 1;
    for (int i = 0; i < a.lines; ++i) {
        const uint8_t* row = a.in[i];
        if (factor != 1) {
            // Every byte the kernel reads: ceil(width / (repeat + 1)) of them.
            auto* replica = static_cast<uint8_t*>(inst->blocks[kBlockReplica].ptr);
            orig_replicate_pixels(row, replica, (a.width + per_input - 1) / per_input, factor, bpp);
            row = replica;
        }
        kernel(inst, row, a.out[i], a.phase, a.width, a.x0, a.line_no + static_cast<uint32_t>(i));
    }
    return kOk;
}

}  // namespace inkdrv::original
