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
#include <iterator>
#include <utility>

#include "common/bytes.h"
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
// for as long as a page runs; they wrap rather than overflow.  All error
// arithmetic is done modulo 2^32 for that reason.
[[gnu::always_inline]] inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
[[gnu::always_inline]] inline int32_t wrap_mul(int weight, int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(weight) * static_cast<uint32_t>(v));
}

// Value of an accumulator, rounded.
[[gnu::always_inline]] inline int32_t value_of(int32_t acc) {
    return wrap_add(acc, 16) >> 5;
}

// One error line while a row runs over it.  The positions next to x are
// kept in registers: `fwd` is what x + 1 has gained from this row so far
// (beyond the line's value), `pend` the next-row value of x - 1, stored once
// x's shares are in, and `carry` the next-row share of x + 1 that x + 1
// adds to its own.  Every other position is updated in the line itself.
struct LineState {
    int32_t* line;
    int32_t carry;
    int32_t fwd;
    int32_t pend;
};

// Starts a row at x0 (at least one pixel follows).
[[gnu::always_inline]] inline void begin_row(LineState& s, int32_t* line, int x0) {
    s = LineState{line, 0, 0, line[x0 - 1]};
}
// Ends a row whose last pixel was x - 1.
[[gnu::always_inline]] inline void end_row(LineState& s, int x) {
    s.line[x - 1] = s.pend;
    s.line[x] = wrap_add(s.line[x], s.fwd);
}
// The accumulator at x.
[[gnu::always_inline]] inline int32_t accumulator(const LineState& s, int x) {
    return wrap_add(s.line[x], s.fwd);
}

// The incoming error at x is discarded and nothing is diffused.
[[gnu::always_inline]] inline void drop(LineState& s, int x) {
    s.line[x - 1] = s.pend;
    s.pend = s.carry;
    s.carry = 0;
    s.fwd = 0;
}

// Half the error (h, half the accumulator) goes on along the row, half to
// the next row.
[[gnu::always_inline]] inline void pass_through(LineState& s, int x, int32_t h) {
    s.line[x - 1] = s.pend;
    s.pend = wrap_add(h, s.carry);
    s.carry = 0;
    s.fwd = h;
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
    static constexpr const Parity* kAll[] = {&kS1, &kS2, &kS3, &kS4, &kS0m, &kS0s};
    static const Parity& dot(int a, const Zones& z) {
        return a > z.z1 ? kS1 : a > z.z2 ? kS2 : a > z.z3 ? kS3 : kS4;
    }
    static const Parity* big(int a, const Zones&) { return a == 0 ? nullptr : &kS1; }
    static const Parity* medium(int a, const Zones& z) { return a == 0 ? nullptr : a > z.z1 ? &kS1 : &kS0m; }
    static const Parity& small(int, const Zones&) { return kS0s; }
};
template <>
struct Rules<Kernel::T> {
    static constexpr const Parity* kAll[] = {&kT1, &kT2, &kT3, &kT4, &kT0};
    static const Parity& dot(int a, const Zones& z) {
        return a > z.z1 ? kT1 : a > z.z2 ? kT2 : a > z.z3 ? kT3 : kT4;
    }
    static const Parity* big(int a, const Zones& z) { return a == 0 ? nullptr : a > z.z2 ? &kT2 : &kT0; }
    static const Parity* medium(int a, const Zones& z) { return big(a, z); }
    static const Parity& small(int a, const Zones& z) { return a <= z.z2 ? kT0 : kT2; }
};
template <>
struct Rules<Kernel::R> {
    static constexpr const Parity* kAll[] = {&kR1, &kR2, &kR3, &kR0};
    static const Parity& dot(int a, const Zones&) { return a >= 12 ? kR1 : a >= 7 ? kR2 : kR3; }
    static const Parity* big(int, const Zones&) { return &kR0; }
    static const Parity* medium(int, const Zones&) { return &kR0; }
    static const Parity& small(int, const Zones&) { return kR0; }
};
template <>
struct Rules<Kernel::W> {
    static constexpr const Parity* kAll[] = {&kR1, &kW2, &kW3, &kW0};
    static const Parity& dot(int a, const Zones& z) { return a > z.z1 ? kR1 : a > z.z2 ? kW2 : kW3; }
    static const Parity* big(int a, const Zones&) { return a == 0 ? nullptr : &kW0; }
    static const Parity* medium(int a, const Zones& z) { return big(a, z); }
    static const Parity& small(int, const Zones&) { return kW0; }
};
template <>
struct Rules<Kernel::E> {
    static constexpr const Parity* kAll[] = {&kW3, &kR3, &kE3, &kE4, &kW0, &kE0a, &kE0b};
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

// Patterns of a kernel are numbered by the index of their Parity in
// Rules<K>::kAll; one more operation shares the numbering: drop (nothing
// diffused).
constexpr uint8_t kDrop = 8;

template <Kernel K>
uint8_t parity_index(const Parity* p) {
    if (p == nullptr) return kDrop;
    const auto& all = Rules<K>::kAll;
    for (size_t i = 0; i < std::size(all); ++i)
        if (all[i] == p) return static_cast<uint8_t>(i);
    return kDrop;  // not reached: every rule answers with a pattern of its kernel
}

// Shares of a pattern per offset -kErrMargin .. kErrMargin - 1 (index
// offset + kErrMargin), in units of e and of e >> 1.
struct Shares {
    std::array<int, 2 * kErrMargin> e{}, h{};
    int at_e = 0, at_h = 0, next_e = 0, next_h = 0;
};
constexpr Shares shares_of(const Pattern& p) {
    Shares s;
    for (int i = 0; i < p.run_count; ++i) {
        const Run r = p.runs[static_cast<size_t>(i)];
        for (int k = r.from; k <= r.to; ++k) (r.half ? s.h : s.e)[static_cast<size_t>(k + kErrMargin)] += r.weight;
    }
    (p.at_x_half ? s.at_h : s.at_e) = p.at_x;
    (p.next_half ? s.next_h : s.next_e) = p.next;
    return s;
}

// w_even v_even + w_odd v_odd, where v_even and v_odd are v masked by the
// parity (one of them is v, the other 0); one product when the forms agree.
template <int WE, int WO>
[[gnu::always_inline]] inline int32_t blend(int32_t v, int32_t v_even, int32_t v_odd) {
    if constexpr (WE == WO) return wrap_mul(WE, v);
    else return wrap_add(wrap_mul(WE, v_even), wrap_mul(WO, v_odd));
}

// The shares of both forms of a pattern, as compile-time tables.
template <Pattern PE, Pattern PO>
struct FormShares {
    static constexpr Shares kEven = shares_of(PE);
    static constexpr Shares kOdd = shares_of(PO);
};

template <typename F, size_t I>
[[gnu::always_inline]] inline void add_blended(int32_t* at, const int32_t (&v)[6], int32_t& near_left,
                                               int32_t& near_right) {
    constexpr int we = F::kEven.e[I], wo = F::kOdd.e[I], he = F::kEven.h[I], ho = F::kOdd.h[I];
    if constexpr (we != 0 || wo != 0 || he != 0 || ho != 0) {
        constexpr int off = static_cast<int>(I) - kErrMargin;
        static_assert(off != 0, "a run never covers the pixel itself");
        int32_t share = 0;
        if constexpr (we != 0 || wo != 0) share = blend<we, wo>(v[0], v[1], v[2]);
        if constexpr (he != 0 || ho != 0) share = wrap_add(share, blend<he, ho>(v[3], v[4], v[5]));
        if constexpr (off == -1) near_left = wrap_add(near_left, share);
        else if constexpr (off == 1) near_right = share;
        else at[off] = wrap_add(at[off], share);
    }
}
template <typename F, size_t... I>
[[gnu::always_inline]] inline void add_all_blended(int32_t* at, const int32_t (&v)[6], int32_t& near_left,
                                                   int32_t& near_right, std::index_sequence<I...>) {
    (add_blended<F, I>(at, v, near_left, near_right), ...);
}

// A pattern in its even form PE and odd form PO at x with error e, applied
// without a branch on the parity where the forms differ: each share is the
// even form's or the odd form's by a mask (odd_mask: -1 for an odd matrix
// value, 0 for an even one).
template <Pattern PE, Pattern PO>
[[gnu::always_inline]] inline void diffuse(LineState& s, int x, int32_t e, int32_t odd_mask) {
    using F = FormShares<PE, PO>;
    constexpr const Shares& E = F::kEven;
    constexpr const Shares& O = F::kOdd;
    const int32_t h = e >> 1;
    const int32_t v[6] = {e, e & ~odd_mask, e & odd_mask, h, h & ~odd_mask, h & odd_mask};
    int32_t right = 0;
    add_all_blended<F>(s.line + x, v, s.pend, right, std::make_index_sequence<2 * kErrMargin>{});
    s.line[x - 1] = s.pend;
    s.pend = wrap_add(wrap_add(blend<E.at_e, O.at_e>(v[0], v[1], v[2]), blend<E.at_h, O.at_h>(v[3], v[4], v[5])),
                      s.carry);
    s.carry = wrap_add(blend<E.next_e, O.next_e>(v[0], v[1], v[2]), blend<E.next_h, O.next_h>(v[3], v[4], v[5]));
    s.fwd = right;
}

// Applies operation `id` of kernel K at x with error e.
template <Kernel K>
[[gnu::always_inline]] inline void apply(unsigned id, int32_t odd_mask, LineState& s, int x, int32_t e) {
    constexpr const auto& all = Rules<K>::kAll;
    constexpr size_t n = std::size(all);
    static_assert(n <= 8);
#define INKDRV_ML_CASE(i)                                                                                     \
    case (i):                                                                                                \
        if constexpr ((i) < n) diffuse<all[(i) < n ? (i) : 0]->even, all[(i) < n ? (i) : 0]->odd>(s, x, e, odd_mask); \
        return;
    switch (id) {
        INKDRV_ML_CASE(0)
        INKDRV_ML_CASE(1)
        INKDRV_ML_CASE(2)
        INKDRV_ML_CASE(3)
        INKDRV_ML_CASE(4)
        INKDRV_ML_CASE(5)
        INKDRV_ML_CASE(6)
        INKDRV_ML_CASE(7)
    case kDrop:
        drop(s, x);
        return;
    default:
        __builtin_unreachable();
    }
#undef INKDRV_ML_CASE
}

// ---------------------------------------------------------------------------
// Per-call tables
// ---------------------------------------------------------------------------

// Everything the cascade needs of one pixel, worked out before the error
// diffusion runs (so that none of it waits on the diffusion): per line
// (big, medium, small) the threshold t[amount] with the matrix nudge, the
// amount, and the operations for a dot and for no dot, parity included.
struct PixelPlan {
    int16_t threshold[3];
    uint8_t amount[3];
    uint8_t dot[3];
    uint8_t miss[3];
    uint8_t flags;
};
static_assert(sizeof(PixelPlan) == 16);
constexpr uint8_t kWhite = 1;      // drops on every line
constexpr uint8_t kEmptyPair = 2;  // kernel T halving: a complementary pair on level 0
constexpr uint8_t kOdd = 4;        // odd matrix value: the odd forms of the patterns

// The matrix value m of a column selects one of eight kinds of plan: its
// parity and one of four threshold nudges.
constexpr int kNudges[4] = {24, 20, -20, -24};
inline int cell_kind(int m) {
    const int q = m & 254;
    const int nudge_index = q <= 128 ? (q < 8 ? 0 : 1) : (q < 248 ? 2 : 3);
    return (m & 1) | nudge_index << 1;
}

// The plan of each level for each kind of column.  Amounts are 0..255 and
// thresholds curve values: the load guarantees both.
template <Kernel K>
void build_plans(const ORIGINAL_INSTANCE_STRUCT_tag* inst, PixelPlan plans[8][256]) {
    using R = Rules<K>;
    const auto* split = static_cast<const SPLIT_ENTRY_STRUCT_tag*>(inst->blocks[kBlockTableC].ptr);
    const auto* t = static_cast<const int32_t*>(inst->blocks[kBlockTableA].ptr);
    const Zones z = zones_of<K>(inst);
    for (int level = 0; level < 256; ++level) {
        const SPLIT_ENTRY_STRUCT_tag s = split[level];
        const int a[3] = {s.big, s.medium, s.small};
        const uint8_t dot[3] = {parity_index<K>(&R::dot(a[0], z)), parity_index<K>(&R::dot(a[1], z)),
                                parity_index<K>(&R::dot(a[2], z))};
        const uint8_t miss[3] = {parity_index<K>(R::big(a[0], z)), parity_index<K>(R::medium(a[1], z)),
                                 parity_index<K>(&R::small(a[2], z))};
        for (int kind = 0; kind < 8; ++kind) {
            const int odd = kind & 1, nudge = kNudges[kind >> 1];
            const int n[3] = {K == Kernel::R ? nudge : 0, K == Kernel::R ? -nudge : nudge, nudge};
            PixelPlan& p = plans[kind][level];
            for (int l = 0; l < 3; ++l) {
                p.threshold[l] = static_cast<int16_t>(t[a[l]] + n[l]);
                p.amount[l] = static_cast<uint8_t>(a[l]);
                p.dot[l] = dot[l];
                p.miss[l] = miss[l];
            }
            p.flags = odd ? kOdd : 0;
        }
    }
}

// The matrix at column x, as the cascade uses it: the grey curve shifted by
// the second tap modulo the spread, and the plans of the column's kind.
struct Cell {
    const uint16_t* curve;
    const PixelPlan* plans;
};

// Fills the cells of the matrix row of `line_no` for the columns a span
// from x0 of `width` dots reaches.
void build_cells(const ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint16_t* padded, const PixelPlan (*plans)[256],
                 uint32_t line_no, int x0, int width, Cell* cells) {
    const int spread = padded[0];
    const int mw = inst->matrix_width;
    const int mask = mw - 1;
    const int32_t* row = static_cast<const int32_t*>(inst->blocks[kBlockMatrix].ptr) +
                         static_cast<size_t>(line_no % static_cast<uint32_t>(inst->matrix_height)) * mw;
    const int n = width < mw ? width : mw;
    for (int i = 0; i < n; ++i) {
        const int j = (x0 + i) & mask;
        const int m2 = row[(j + 24) & mask];
        cells[j] = Cell{padded + (m2 % spread) + 1, plans[cell_kind(row[j])]};
    }
}

constexpr int kChunk = 256;

// Input reading of a row: one byte per dot (Single), one byte for
// `per_byte` dots (Repeated), or two bytes per dot of which the darker serves,
// a complementary pair flagged (Halving).
enum class Reading { Single, Repeated, Halving };

struct InputCursor {
    const uint8_t* src;
    int per_byte;
    int left;
};

template <Kernel K, Reading R>
void plan_pixels(InputCursor& in, const Cell* cells, int mask, int x, int n, PixelPlan* out) {
    for (int i = 0; i < n; ++i, ++x) {
        int g;
        bool complement = false;
        if constexpr (R == Reading::Halving) {
            const int a = in.src[0], b = in.src[1];
            in.src += 2;
            g = a < b ? a : b;
            complement = (a ^ b) == 255;
        } else if constexpr (R == Reading::Single) {
            g = *in.src++;
        } else {
            g = *in.src;
            if (--in.left == 0) {
                in.left = in.per_byte;
                ++in.src;
            }
        }
        PixelPlan& pp = out[i];
        if (g == 255) {
            pp.flags = kWhite;
            continue;
        }
        const Cell cell = cells[x & mask];
        const int level = cell.curve[g];
        pp = cell.plans[level];
        if constexpr (R == Reading::Halving)
            if (complement && level == 0) pp.flags |= kEmptyPair;
    }
}

// Packs 2-bit codes, one per byte, four to an output byte (first code in
// the top bits).
inline void pack_codes(const uint8_t* codes, int count, uint8_t* out) {
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        // Bytes c0..c3 of a word become c0 c1 c2 c3 in its top byte.
        const uint32_t w = read_le32(codes + j);
        *out++ = static_cast<uint8_t>((w * 0x40100401u) >> 24);
    }
    if (j < count) {
        uint32_t acc = 0;
        for (int shift = 6; j < count; ++j, shift -= 2) acc |= static_cast<uint32_t>(codes[j]) << shift;
        *out = static_cast<uint8_t>(acc);
    }
}

// One output row: the cascade over every pixel of the span, a chunk of
// planned pixels at a time.  The codes go to a buffer first, one per byte,
// and are packed once a chunk is done.  The operations are picked by a tree
// of compares rather than a jump table: the compares are predicted better
// than one indirect jump with many targets.
template <Kernel K, Reading R>
[[gnu::optimize("no-tree-vectorize", "no-jump-tables")]] void ml_line(int32_t* const lines[3], InputCursor in,
                                                                      const Cell* cells, int mask, uint8_t* out,
                                                                      int phase, int width, int x0) {
    if (width <= 0) return;
    LineState la, lb, lc;
    begin_row(la, lines[0], x0);
    begin_row(lb, lines[1], x0);
    begin_row(lc, lines[2], x0);
    PixelPlan chunk[kChunk];
    // Codes of the chunk; the bits before the phase are written as 0, so the
    // first chunk starts after `phase` zero codes.
    uint8_t codes[kChunk + 4];
    int lead = phase;
    for (int k = 0; k < lead; ++k) codes[k] = 0;

    for (int start = 0; start < width;) {
        const int n = width - start < kChunk - lead ? width - start : kChunk - lead;
        plan_pixels<K, R>(in, cells, mask, x0 + start, n, chunk);
        uint8_t* code_out = codes + lead;
        for (int i = 0; i < n; ++i) {
            const int x = x0 + start + i;
            const PixelPlan& p = chunk[i];
            uint32_t code = 0;
            if (p.flags & kWhite) {
                drop(la, x);
                drop(lb, x);
                drop(lc, x);
            } else {
                const int32_t odd_mask = -static_cast<int32_t>((p.flags & kOdd) != 0);
                const int32_t va = value_of(accumulator(la, x)) + p.amount[0];
                if (va > p.threshold[0]) {
                    code = 3;
                    apply<K>(p.dot[0], odd_mask, la, x, va - 255);
                    pass_through(lb, x, accumulator(lb, x) >> 1);
                    pass_through(lc, x, accumulator(lc, x) >> 1);
                } else {
                    apply<K>(p.miss[0], odd_mask, la, x, va);
                    const int32_t vb = value_of(accumulator(lb, x)) + p.amount[1];
                    if (vb > p.threshold[1]) {
                        code = 2;
                        apply<K>(p.dot[1], odd_mask, lb, x, vb - 255);
                        pass_through(lc, x, accumulator(lc, x) >> 1);
                    } else {
                        apply<K>(p.miss[1], odd_mask, lb, x, vb);
                        const int32_t vc = value_of(accumulator(lc, x)) + p.amount[2];
                        if (vc > p.threshold[2]) {
                            code = 1;
                            apply<K>(p.dot[2], odd_mask, lc, x, vc - 255);
                        } else {
                            apply<K>(p.miss[2], odd_mask, lc, x, vc);
                        }
                    }
                }
                // A complementary pair on an empty level still gets a small dot.
                if (K == Kernel::T && (p.flags & kEmptyPair)) code = 1;
            }
            code_out[i] = static_cast<uint8_t>(code);
        }
        // Every chunk but the last ends on a byte boundary.
        const int count = lead + n;
        pack_codes(codes, count, out);
        out += count / 4;
        start += n;
        lead = 0;
    }
    end_row(la, x0 + width);
    end_row(lb, x0 + width);
    end_row(lc, x0 + width);
}

// The rows of one call with kernel K.
template <Kernel K>
void ml_rows(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a) {
    const auto* plans = static_cast<const PixelPlan(*)[256]>(inst->blocks[kBlockPlans].ptr);
    Cell cells[256];
    const auto* padded = static_cast<const uint16_t*>(inst->blocks[kBlockLut1].ptr);
    int32_t* const lines[3] = {orig_err_line(inst, 0), orig_err_line(inst, 1), orig_err_line(inst, 2)};
    const int mask = inst->matrix_width - 1;
    const int repeat = inst->param.repeat_code;
    // Dots per input byte: the repeat code's 1 or 2, times the replication.
    const int per_byte = (repeat == 1 ? 2 : 1) * inst->replication;
    for (int i = 0; i < a.lines; ++i) {
        const uint32_t line_no = a.line_no + static_cast<uint32_t>(i);
        build_cells(inst, padded, plans, line_no, a.x0, a.width, cells);
        const InputCursor in{a.in[i], per_byte, per_byte};
        if constexpr (K == Kernel::T)
            if (repeat == -1) {
                ml_line<K, Reading::Halving>(lines, in, cells, mask, a.out[i], a.phase, a.width, a.x0);
                continue;
            }
        if (per_byte == 1) ml_line<K, Reading::Single>(lines, in, cells, mask, a.out[i], a.phase, a.width, a.x0);
        else ml_line<K, Reading::Repeated>(lines, in, cells, mask, a.out[i], a.phase, a.width, a.x0);
    }
}

// What a kernel provides: its row processing and its plan building.
struct KernelOps {
    void (*rows)(ORIGINAL_INSTANCE_STRUCT_tag*, const PROCESS_ARGS_STRUCT_tag&);
    void (*plans)(const ORIGINAL_INSTANCE_STRUCT_tag*, PixelPlan[8][256]);
};
template <Kernel K>
constexpr KernelOps kOps{ml_rows<K>, build_plans<K>};

KernelOps pick_kernel(int32_t h, int32_t v) {
    const int64_t hh = h, vv = v;
    if (hh == 2880 && vv == 720) return kOps<Kernel::E>;
    if (hh == 720 && vv == 360) return kOps<Kernel::R>;
    if (hh == 720 && vv == 720) return kOps<Kernel::W>;
    if (hh == vv) return kOps<Kernel::S>;
    if (hh == 2 * vv) return kOps<Kernel::W>;
    if (2 * hh == vv) return kOps<Kernel::T>;
    return kOps<Kernel::S>;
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
    if (rc != kResultOk) return rc;
    *next_id = inst->set_list[0];
    inst->err_line_count = 3;
    rc = orig_alloc_err_lines(inst, kBlockErr, 3);
    if (rc != kResultOk) return rc;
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
    return kResultOk;
}

// The grey curve padded on both sides so that a matrix value can shift the
// input by up to the spread s: P[0] = s, then floor(s/2) copies of c[0], c,
// and copies of c[255] up to entry s + 255.
int stage_grey_curve(ORIGINAL_INSTANCE_STRUCT_tag* inst, int* next_id) {
    int32_t id;
    int rc = orig_pick_matrix_id(inst->set_list, inst->param.hres, inst->param.vres, &id);
    if (rc != kResultOk) return rc;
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
    if (s < 0) return kResultBadTable;
    rc = orig_alloc_block(&inst->blocks[kBlockLut1], ((2 * s + 513) & ~3) + 4);
    if (rc != kResultOk) return rc;
    auto* p = static_cast<uint16_t*>(inst->blocks[kBlockLut1].ptr);
    const int h = s / 2;
    p[0] = static_cast<uint16_t>(s);
    for (int i = 1; i <= h; ++i) p[i] = c[0];
    for (int i = 0; i < 256; ++i) p[h + 1 + i] = c[i];
    for (int i = h + 257; i <= s + 255; ++i) p[i] = c[255];
    if (c[255] == 0)
        for (int i = 256; i <= s + 255; ++i) p[i] = 0;
    return kResultOk;
}

int stage_matrix(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    // Without a split table the load cannot finish: refuse rather than end early.
    if (inst->curve_id < 0) return kResultBadTable;
    *next_id = inst->curve_id;
    int rc = orig_load_matrix(inst, res, size);
    if (rc != kResultOk) return rc;
    WORK_BLOCK_STRUCT_tag* area = &inst->blocks[kBlockTables];
    rc = orig_alloc_block(area, kMlTableArea);
    if (rc != kResultOk) return rc;
    auto* base = static_cast<uint8_t*>(area->ptr);
    orig_set_block(&inst->blocks[kBlockTableA], base + kMlCurveOffset, nullptr, kLevelTableBytes);
    orig_set_block(&inst->blocks[kBlockTableB], base + kMlTableBOffset, nullptr, kMlSplitOffset - kMlTableBOffset);
    orig_set_block(&inst->blocks[kBlockTableC], base + kMlSplitOffset, nullptr, kMlTableArea - kMlSplitOffset);
    rc = orig_kernel_zones(inst->param.hres, inst->param.vres, inst->zone);
    if (rc != kResultOk) return rc;
    auto* t = static_cast<int32_t*>(inst->blocks[kBlockTableA].ptr);
    const int32_t* computed = threshold_curve(kCurveComputed);
    for (int i = 0; i < 256; ++i) t[i] = computed[i];
    return kResultOk;
}

int stage_split(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    *next_id = -1;
    auto* split = static_cast<SPLIT_ENTRY_STRUCT_tag*>(inst->blocks[kBlockTableC].ptr);
    int rc = orig_read_smb_ml(res, size, split);
    if (rc != kResultOk) return rc;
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
    // The pixel plans of every level and matrix kind, for the processing calls.
    rc = orig_alloc_block(&inst->blocks[kBlockPlans], static_cast<int64_t>(sizeof(PixelPlan)) * 8 * 256);
    if (rc != kResultOk) return rc;
    auto* plans = static_cast<PixelPlan(*)[256]>(inst->blocks[kBlockPlans].ptr);
    pick_kernel(inst->param.hres, inst->param.vres).plans(inst, plans);
    return kResultOk;
}

}  // namespace

int orig_load_ml_mode(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    switch (inst->load_stage) {
    case 1: return stage_set_list(inst, res, size, next_id);
    case 2: return stage_grey_curve(inst, next_id);
    case 3: return stage_matrix(inst, res, size, next_id);
    case 4: return stage_split(inst, res, size, next_id);
    default: return kResultBadTable;
    }
}

int orig_process_mode6(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a) {
    const int32_t w = inst->param.line_width;
    for (int i = 0; i < 3; ++i)
        orig_clear_err_span(orig_err_line(inst, i), inst->prev_line, inst->prev_end, static_cast<int32_t>(a.line_no),
                            a.x0, w);
    inst->prev_line = static_cast<int32_t>(a.line_no);
    inst->prev_end = a.x0 + a.width;
    // Grey input has one byte per pixel: replication is done by reading each
    // byte for as many dots as it covers, not by copying the row.
    pick_kernel(inst->param.hres, inst->param.vres).rows(inst, a);
    return kResultOk;
}

}  // namespace inkdrv::original
