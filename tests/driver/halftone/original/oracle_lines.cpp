// Reference line routines of the Original engine: the plain, pixel-by-pixel
// forms of the processing calls, kept beside the tests as the oracle that the
// engine's fast routines are compared with.  Each follows the rules step by
// step and is deliberately left unoptimised.
#include "oracle_lines.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace original_oracle {

using namespace inkdrv;
using namespace inkdrv::original;

namespace {

// ===========================================================================
// Shared helpers
// ===========================================================================

void clear_range(int32_t* line, int64_t from, int64_t to_inclusive, int32_t w) {
    // Both ends are clamped to 0 .. w - 1, so the margins on either side keep their contents and
    // an empty or outside range does nothing. The 64-bit bounds let callers pass e + 1 without
    // overflow.
    if (from < 0) from = 0;
    if (to_inclusive > static_cast<int64_t>(w) - 1) to_inclusive = static_cast<int64_t>(w) - 1;
    for (int64_t i = from; i <= to_inclusive; ++i) line[i] = 0;
}

// Decides how much stored error survives into a new span. p and e are the line number and end of
// the previous call, n and x0 the line number and start of this one. Line numbers are compared as
// unsigned values, so p + 2 wraps instead of overflowing.
void clear_err_span(int32_t* line, int32_t p, int32_t e, int32_t n, int32_t x0, int32_t w) {
    const auto un = static_cast<uint32_t>(n), up = static_cast<uint32_t>(p);
    if (un == up) {
        // On the same line number the span carries on, so just the gap is zeroed: e = 10 and x0 =
        // 20 clear 11 .. 19. Position e keeps its value, because the last pixel, at e - 1,
        // diffused into it.
        if (static_cast<int64_t>(e) + 1 < x0) clear_range(line, static_cast<int64_t>(e) + 1, static_cast<int64_t>(x0) - 1, w);
    } else if (un == up + 2u) {
        // Two lines further on, the errors at x0 .. e - 1 are kept and both sides of them are
        // cleared. Unlike the same-line case, e itself is cleared too.
        clear_range(line, 0, static_cast<int64_t>(x0) - 1, w);
        clear_range(line, e, static_cast<int64_t>(w) - 1, w);
    } else {
        // Any other step, a step of one line included, starts from zero error.
        clear_range(line, 0, static_cast<int64_t>(w) - 1, w);
    }
}

// Output pixel j copies input pixel j / factor, so with factor 3 the output pixels 0, 1 and 2 all
// repeat input pixel 0. pixels counts output pixels, factor must not be 0, and the buffers must
// not overlap because memcpy is used.
void replicate_pixels(const uint8_t* in, uint8_t* out, int32_t pixels, int32_t factor, int32_t bytes_per_pixel) {
    for (int32_t j = 0; j < pixels; ++j)
        std::memcpy(out + static_cast<size_t>(j) * bytes_per_pixel,
                    in + static_cast<size_t>(j / factor) * bytes_per_pixel, static_cast<size_t>(bytes_per_pixel));
}

// The returned pointer is kErrMargin cells into the block, so negative indexes down to -kErrMargin
// are valid. The diffusion runs rely on this when they reach left of column 0.
int32_t* err_line(ORIGINAL_INSTANCE_STRUCT_tag* inst, int i) {
    return static_cast<int32_t*>(inst->blocks[kBlockErr + i].ptr) + kErrMargin;
}

}  // namespace

// ===========================================================================
// Mode 6
// ===========================================================================

namespace ml {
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
    // Nonzero makes the share weight * (e >> 1) instead of weight * e.
    uint8_t half;
};

// A diffusion pattern: its runs, the next-row share of position x itself
// (which sets the position, together with the line's carry) and the share of
// position x + 1 on the next row (which becomes the carry).
struct Pattern {
    // Just the first run_count entries are read; the others stay zero.
    std::array<Run, 6> runs;
    uint8_t run_count;
    // This share overwrites the cell rather than adding to it, because the error that was waiting
    // there has been used by then.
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
        // Counting in 64ths keeps half runs whole. For kE4 the full runs give 18 x 2 = 36, the
        // half runs 12 + 14 = 26, and at_x and next 1 each: 64 in all.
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

// The run count comes from the number of arguments, and more than six runs will not compile. Both
// half flags start at 0, so a pattern that needs them sets them afterwards, as e4 does.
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
// The even form reaches x + 5, while the odd form stops at x + 4 and gives those 2/32 to position
// x of the next row, 6 instead of 4. Both add up to 32.
constexpr Parity kS2 = {pattern(4, 4, run(1, 2, 4), run(3, 5, 2), run(-4, -2, 2), run(-1, -1, 4)),
                        pattern(6, 4, run(1, 2, 4), run(3, 4, 2), run(-4, -2, 2), run(-1, -1, 4))};
constexpr Parity kS3 = both(pattern(3, 3, run(1, 3, 3), run(4, 7, 1), run(-7, -6, 1), run(-5, -2, 2), run(-1, -1, 3)));
// The two forms differ in one share, which lands at x + 10 for an even matrix value and at x + 11
// for an odd one.
constexpr Parity kS4 = {pattern(2, 2, run(1, 4, 2), run(5, 9, 1), run(10, 10, 1), run(-10, -5, 1), run(-4, -1, 2)),
                        pattern(2, 2, run(1, 4, 2), run(5, 9, 1), run(11, 11, 1), run(-10, -5, 1), run(-4, -1, 2))};
// With next at 0 the carry becomes 0, so the next pixel's cell receives nothing from this one for
// the next row.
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
// The shares are 8 + 8 + 10 + 4 from the runs and 4 at x, which makes 34, so each use passes on
// 1/16 more than the error it was given.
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
// pattern() cannot express halved at_x and next shares, so they are switched on here, still at
// compile time so that the checks below can use the result.
constexpr Pattern e4() {
    Pattern p = pattern(1, 1, run(1, 9, 1), half_run(10, 21), half_run(-23, -10), run(-9, -1, 1));
    p.at_x_half = 1;
    p.next_half = 1;
    return p;
}
constexpr Parity kE4 = both(e4());
constexpr Parity kE0a = both(pattern(2, 0, run(1, 2, 8), run(3, 3, 4), run(4, 4, 2), run(-4, -1, 2)));
constexpr Parity kE0b = both(pattern(4, 0, run(1, 1, 16), run(2, 3, 2), run(-4, -1, 2)));

// The argument is in 32nds and share_64ths counts 64ths, hence the doubling. Both parities must
// match, so editing a weight without balancing it stops the build.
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
    // A run may start no further left than -kErrMargin + 1 and must end before kErrMargin. At
    // column 0 the leftmost write then still falls inside the block that err_line points into.
    for (const Pattern* q : {&p.even, &p.odd})
        for (int i = 0; i < q->run_count; ++i)
            if (q->runs[static_cast<size_t>(i)].from < -kErrMargin + 1 || q->runs[static_cast<size_t>(i)].to >= kErrMargin)
                return false;
    return true;
}
// kE4 reaches further on both sides than the patterns not listed here, so its check covers them. A
// new, wider pattern has to be added to the list.
static_assert(within_margins(kE4) && within_margins(kS4) && within_margins(kT4) && within_margins(kR3));

// ---------------------------------------------------------------------------
// Error-line operations (error x 32 per position)
// ---------------------------------------------------------------------------

// Positions outside every span (the margins among them) keep gaining shares
// for as long as a page runs; they wrap rather than overflow.
inline void gain(int32_t& cell, int32_t v) {
    // Signed overflow is undefined in C++, so the sum is formed in unsigned arithmetic and
    // converted back.
    cell = static_cast<int32_t>(static_cast<uint32_t>(cell) + static_cast<uint32_t>(v));
}

// Value of an accumulator, rounded.
inline int32_t value_of(int32_t acc) {
    // Adding 16 before the shift rounds to the nearest whole, with halves going up: 48 (1.5) gives
    // 2 and -48 (-1.5) gives -1.
    return (acc + 16) >> 5;
}

// Adds the shares of e in place. Cells right of x are still to be read in this row, while cells
// left of x have been processed and already hold next-row error, so one array serves both rows.
// The caller must have read line[x] first, since it is overwritten here.
inline void diffuse(int32_t* line, int x, int32_t& carry, const Pattern& p, int32_t e) {
    const int32_t h = e >> 1;
    for (int i = 0; i < p.run_count; ++i) {
        const Run r = p.runs[static_cast<size_t>(i)];
        // The product is not divided by 32, as the cells are kept in 32nds: e = -37 with weight 8
        // adds -296.
        const int32_t share = r.weight * (r.half ? h : e);
        for (int k = r.from; k <= r.to; ++k) gain(line[x + k], share);
    }
    // The old carry is the next-row share that the pixel at x - 1 left for this cell. It could not
    // be stored earlier, because the cell still held this row's incoming error.
    line[x] = p.at_x * (p.at_x_half ? h : e) + carry;
    // This must follow the line above, which uses up the old carry. The new value waits until
    // position x + 1 has been read.
    carry = p.next * (p.next_half ? h : e);
}

// The incoming error at x is discarded and nothing is diffused.
inline void drop(int32_t* line, int x, int32_t& carry) {
    // The carry is still written, because it belongs to the next row and came from the previous
    // pixel, not from the discarded error.
    line[x] = carry;
    carry = 0;
}

// Half the error goes on along the row, half to the next row.
inline void pass_through(int32_t* line, int x, int32_t& carry) {
    // The halving works directly on the 32nds, without value_of: a cell of 100 sends 50 to x + 1
    // and keeps 50 for the next row. It has to be read before line[x] is overwritten.
    const int32_t h = line[x] >> 1;
    gain(line[x + 1], h);
    line[x] = h + carry;
    carry = 0;
}

// ---------------------------------------------------------------------------
// Kernels: which pattern serves which amount
// ---------------------------------------------------------------------------

enum class Kernel { S, T, R, W, E };

// The rules test the bounds from z1 downwards and each test is strict, so an amount equal to a
// bound falls into the lower zone.
struct Zones {
    int32_t z1, z2, z3;
};

// Dot pattern for amount a; no-dot patterns of the three lines (null: drop).
template <Kernel K>
struct Rules;

template <>
struct Rules<Kernel::S> {
    // With zones 15, 3 and 1, amount 16 takes kS1, 15 takes kS2, 3 takes kS3 and 1 takes kS4.
    static const Parity& dot(int a, const Zones& z) {
        return a > z.z1 ? kS1 : a > z.z2 ? kS2 : a > z.z3 ? kS3 : kS4;
    }
    static const Parity* big(int a, const Zones&) { return a == 0 ? nullptr : &kS1; }
    // With z1 = 15, amount 16 takes kS1 and 15 takes kS0m. The big line has no such split and uses
    // kS1 for every nonzero amount.
    static const Parity* medium(int a, const Zones& z) { return a == 0 ? nullptr : a > z.z1 ? &kS1 : &kS0m; }
    // Returns a reference rather than a pointer because the small line is never dropped: an amount
    // of 0 still diffuses its incoming error.
    static const Parity& small(int, const Zones&) { return kS0s; }
};
template <>
struct Rules<Kernel::T> {
    static const Parity& dot(int a, const Zones& z) {
        return a > z.z1 ? kT1 : a > z.z2 ? kT2 : a > z.z3 ? kT3 : kT4;
    }
    // With z2 = 8, amount 9 without a dot takes kT2 and 8 takes kT0, while 0 drops the error.
    static const Parity* big(int a, const Zones& z) { return a == 0 ? nullptr : a > z.z2 ? &kT2 : &kT0; }
    static const Parity* medium(int a, const Zones& z) { return big(a, z); }
    // Amount 0 falls under z2 and diffuses by kT0, where big and medium would drop it.
    static const Parity& small(int a, const Zones& z) { return a <= z.z2 ? kT0 : kT2; }
};
template <>
struct Rules<Kernel::R> {
    // The bounds are inclusive here: 12 takes kR1, 11 and 7 take kR2, and 6 takes kR3.
    static const Parity& dot(int a, const Zones&) { return a >= 12 ? kR1 : a >= 7 ? kR2 : kR3; }
    // Never null, so this kernel keeps diffusing incoming error even where the amount is 0.
    static const Parity* big(int, const Zones&) { return &kR0; }
    static const Parity* medium(int, const Zones&) { return &kR0; }
    static const Parity& small(int, const Zones&) { return kR0; }
};
template <>
struct Rules<Kernel::W> {
    // Two bounds are enough for three patterns. With 14 and 3, amount 15 takes kR1, 14 takes kW2
    // and 3 takes kW3.
    static const Parity& dot(int a, const Zones& z) { return a > z.z1 ? kR1 : a > z.z2 ? kW2 : kW3; }
    static const Parity* big(int a, const Zones&) { return a == 0 ? nullptr : &kW0; }
    static const Parity* medium(int a, const Zones& z) { return big(a, z); }
    static const Parity& small(int, const Zones&) { return kW0; }
};
template <>
struct Rules<Kernel::E> {
    // Amounts from 16 up take kW3, 6 to 15 kR3, 2 to 5 kE3, and 0 or 1 kE4.
    static const Parity& dot(int a, const Zones&) { return a > 15 ? kW3 : a >= 6 ? kR3 : a >= 2 ? kE3 : kE4; }
    static const Parity* big(int a, const Zones&) {
        return a == 0 ? nullptr : a == 1 ? &kW0 : a <= 15 ? &kE0b : &kE0a;
    }
    static const Parity* medium(int a, const Zones& z) { return big(a, z); }
    // Same steps as big(), except that amount 0 shares kW0 with amount 1 instead of dropping the
    // error.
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
    // la, lb and lc hold the errors of the big, medium and small dots. Each has its own carry
    // below, which starts at 0 for the row; a carry left after the last pixel is not stored.
    int32_t* const la = err_line(inst, 0);
    int32_t* const lb = err_line(inst, 1);
    int32_t* const lc = err_line(inst, 2);
    int32_t ca = 0, cb = 0, cc = 0;
    const auto* padded = static_cast<const uint16_t*>(inst->blocks[kBlockLut1].ptr);
    // Element 0 of the padded curve is the spread, not a curve value. It is used as a divisor for
    // every non-white pixel, so it must be at least 1.
    const int spread = padded[0];
    const auto* split = static_cast<const SPLIT_ENTRY_STRUCT_tag*>(inst->blocks[kBlockTableC].ptr);
    const auto* t = static_cast<const int32_t*>(inst->blocks[kBlockTableA].ptr);
    // Masking replaces a modulo, which holds only for matrix widths that are a power of two.
    const int mask = inst->matrix_width - 1;
    const int32_t* row = static_cast<const int32_t*>(inst->blocks[kBlockMatrix].ptr) +
                         static_cast<size_t>(line_no % static_cast<uint32_t>(inst->matrix_height)) * inst->matrix_width;
    const Zones z = zones_of<K>(inst);
    const int repeat = inst->param.repeat_code;
    using R = Rules<K>;

    // The bits before the phase are written as 0.
    uint8_t acc = 0;
    // phase is the number of 2-bit pixels to skip in the first byte, 0 to 3. Phase 1 starts at
    // shift 4 and leaves the top two bits 0.
    int shift = 6 - 2 * phase;
    bool pending = false;
    size_t byte = 0;

    for (int i = 0; i < width; ++i) {
        // x addresses the error lines and the matrix, while the input is read from index i, so the
        // input row starts at the span and not at column 0.
        const int x = x0 + i;
        int g;
        bool complement = false;
        if (K == Kernel::T && repeat == -1) {
            // Two input bytes per dot: the darker serves; a complementary pair is flagged.
            const int a = in[2 * static_cast<size_t>(i)], b = in[2 * static_cast<size_t>(i) + 1];
            // 255 is white, so the smaller byte is the darker one.
            g = a < b ? a : b;
            complement = (a ^ b) == 255;
        } else {
            // With repeat 1 each input byte serves two dots: i = 4 and i = 5 both read byte 2.
            g = in[repeat == 1 ? i >> 1 : i];
        }

        int code = 0;
        // White skips the curve and the cascade, and the error waiting on all three lines is
        // discarded so that no dots appear in white areas. The carries are still stored by drop().
        if (g == 255) {
            drop(la, x, ca);
            drop(lb, x, cb);
            drop(lc, x, cc);
        } else {
            const int m = row[x & mask];
            // A second matrix value, 24 columns further on, dithers the grey curve, while m sets
            // the nudge and the parity.
            const int m2 = row[(x + 24) & mask];
            const bool odd = (m & 1) != 0;
            const int q = m & 254;
            // Shifts the thresholds by matrix value: +24 for q below 8, +20 up to 128, -20 up to
            // 246 and -24 from 248. q has the lowest bit removed, so parity has no influence: m =
            // 8 and m = 9 both give +20.
            const int nudge = q <= 128 ? (q < 8 ? 24 : 20) : (q < 248 ? -20 : -24);
            // The + 1 skips the spread in element 0. With spread 2 and g = 100, an even m2 reads
            // element 101 and an odd one element 102, so neighbouring pixels can get different
            // levels from the same grey.
            const int level = padded[(m2 % spread) + g + 1];
            const SPLIT_ENTRY_STRUCT_tag amounts = split[level];
            const int sa = amounts.small, ma = amounts.medium, ba = amounts.big;

            // value_of must run before diffuse or drop touches the cell, since both replace its
            // contents.
            const int32_t va = value_of(la[x]) + ba;
            // The big line takes the nudge in kernel R alone; in the other kernels its threshold
            // depends on the amount and nothing else.
            const int32_t ta = t[ba] + (K == Kernel::R ? nudge : 0);
            if (va > ta) {
                code = 3;
                // A dot counts as 255, so what remains is va - 255: a value of 280 passes on 25,
                // and 200 passes on -55. The medium and small lines were not tested at this pixel,
                // so their error moves on through pass_through instead of being lost.
                diffuse(la, x, ca, R::dot(ba, z).of(odd), va - 255);
                pass_through(lb, x, cb);
                pass_through(lc, x, cc);
            } else {
                // A null pattern stands for drop: with no amount on this line, the old error is
                // thrown away.
                if (const Parity* p = R::big(ba, z)) diffuse(la, x, ca, p->of(odd), va);
                else drop(la, x, ca);
                const int32_t vb = value_of(lb[x]) + ma;
                // Kernel R gives the medium line the opposite sign to the big line, so a matrix
                // value that raises one threshold lowers the other. The other kernels use the
                // nudge as it is.
                const int32_t tb = t[ma] + (K == Kernel::R ? -nudge : nudge);
                if (vb > tb) {
                    code = 2;
                    diffuse(lb, x, cb, R::dot(ma, z).of(odd), vb - 255);
                    pass_through(lc, x, cc);
                } else {
                    if (const Parity* p = R::medium(ma, z)) diffuse(lb, x, cb, p->of(odd), vb);
                    else drop(lb, x, cb);
                    // The small line is reached when neither larger dot printed, so at most one
                    // dot size is set per pixel.
                    const int32_t vc = value_of(lc[x]) + sa;
                    const int32_t tc = t[sa] + nudge;
                    if (vc > tc) {
                        code = 1;
                        diffuse(lc, x, cc, R::dot(sa, z).of(odd), vc - 255);
                    } else {
                        // There is no drop on this line, because small() supplies a pattern for
                        // every amount.
                        diffuse(lc, x, cc, R::small(sa, z).of(odd), vc);
                    }
                }
            }
            // A complementary pair on an empty level still gets a small dot.
            if (K == Kernel::T && complement && level == 0) code = 1;
        }

        // Codes are 0 none, 1 small, 2 medium and 3 big, packed four to a byte with the leftmost
        // pixel in the top bits.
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
    // Writes a partly filled last byte with its unused low bits 0. When the span ends on a byte
    // boundary pending is false and no extra byte is touched.
    if (pending) out[byte] = acc;
}

using LineKernel = void (*)(ORIGINAL_INSTANCE_STRUCT_tag*, const uint8_t*, uint8_t*, int, int, int, uint32_t);

// The order matters: 720 x 360 is also 2:1 and 720 x 720 is also square, so the exact pairs are
// tested before the ratios. Ratios not listed, such as 360 x 120, use kernel S.
LineKernel pick_kernel(int32_t h, int32_t v) {
    // The 64-bit copies keep 2 * hh and 2 * vv from overflowing.
    const int64_t hh = h, vv = v;
    if (hh == 2880 && vv == 720) return ml_line<Kernel::E>;
    if (hh == 720 && vv == 360) return ml_line<Kernel::R>;
    if (hh == 720 && vv == 720) return ml_line<Kernel::W>;
    if (hh == vv) return ml_line<Kernel::S>;
    if (hh == 2 * vv) return ml_line<Kernel::W>;
    if (2 * hh == vv) return ml_line<Kernel::T>;
    return ml_line<Kernel::S>;
}
}  // namespace
}  // namespace ml

int process_mode6(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a, std::vector<uint8_t>& replica) {
    const int32_t w = inst->param.line_width;
    // Has to run before prev_line and prev_end are replaced below, as it compares them with the
    // new span.
    for (int i = 0; i < 3; ++i)
        clear_err_span(err_line(inst, i), inst->prev_line, inst->prev_end, static_cast<int32_t>(a.line_no), a.x0, w);
    // This is the first line of the call, not the last. After a two-line call the next pair
    // therefore arrives as prev_line + 2, the case in which clear_err_span keeps the error under
    // the span.
    inst->prev_line = static_cast<int32_t>(a.line_no);
    inst->prev_end = a.x0 + a.width;

    const ml::LineKernel kernel = ml::pick_kernel(inst->param.hres, inst->param.vres);
    const int32_t factor = inst->replication;
    const int32_t bpp = bytes_per_pixel_of_colour_kind(inst->param.color_kind);
    const int32_t per_input = inst->param.repeat_code == 1 ? 2 : 1;
    for (int i = 0; i < a.lines; ++i) {
        const uint8_t* row = a.in[i];
        if (factor != 1) {
            // Counts the input bytes the kernel will read, rounded up: width 23 with repeat 1
            // needs 12. The replicated row is then read with repeat 1 again, so the two factors
            // multiply.
            const int32_t pixels = (a.width + per_input - 1) / per_input;
            // The caller's buffer is refilled for every row, so nothing from an earlier row
            // remains in it.
            replica.assign(static_cast<size_t>(pixels) * static_cast<size_t>(bpp), 0);
            replicate_pixels(row, replica.data(), pixels, factor, bpp);
            row = replica.data();
        }
        // The rows run in order because each one starts from the error the row before left in the
        // lines. The line number moves on with i to select the matrix row.
        kernel(inst, row, a.out[i], a.phase, a.width, a.x0, a.line_no + static_cast<uint32_t>(i));
    }
    return kResultOk;
}

// ===========================================================================
// Mode 12
// ===========================================================================

namespace binary {
namespace {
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
    // For shift 4, one unit is 1/16 of the error.
    int shift;
    int right;
    int at_next;
    std::array<Run, 6> runs;
    int run_count;
};

// The run count follows from the arguments, so it cannot disagree with the list; more than six
// runs will not compile.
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
// The widest case, 27 positions to each side: 2 + 24 + 8 + 8 + 22 = 64 units, which is 2^6.
constexpr Case kDotLowest = make_case(6, 2, 0, run(-27, -4, 1), run(-3, 0, 2), run(2, 5, 2), run(6, 27, 1));

// The shares of each case add up to 2^shift units.
constexpr bool whole(const Case& c) {
    int sum = c.right + c.at_next;
    for (int i = 0; i < c.run_count; ++i) {
        const Run r = c.runs[static_cast<size_t>(i)];
        sum += (r.to - r.from + 1) * r.weight;
        // The same check bounds the reach, so a run that could leave the error line's margins
        // fails the build along with a wrong sum.
        if (r.from <= -kErrMargin || r.to >= kErrMargin) return false;
    }
    return sum == (1 << c.shift);
}
static_assert(whole(kNoDotHigh) && whole(kNoDotLow) && whole(kDot11520) && whole(kDot4608) && whole(kDot1536) &&
              whole(kDot512) && whole(kDot256) && whole(kDotLowest));

// The bounds are strict, so a dot at l = 1536 takes kDot512 and one at 1537 takes kDot1536. Lower
// levels use wider cases, which spread the error of a rare dot further.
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
}  // namespace

// Unsigned multiplication keeps the low 32 bits. The multiplier is odd, so a nonzero state never
// becomes 0, whereas a state of 0 would stay 0.
uint32_t next_random(uint32_t x) {
    return x * 1812433253u;
}

// Decides one pixel. On entry *running is the error due at x; on return it is the error due at x +
// 1, so pixels must be handled from left to right. The low half of word is the level, the high
// half a signed offset used in the dot test.
bool ed_binary_pixel(int32_t* line, int x, int32_t* running, uint32_t word, int32_t threshold) {
    const int32_t l = static_cast<int32_t>(word & 0xFFFF);
    if (l == 0) {
        // Nothing prints; the pending error of x + 1 passes on.
        *running = line[x + 1];
        // The pending error has moved into *running, so the cell is emptied; otherwise the next
        // row would receive it a second time. The error that was due at x itself is discarded.
        line[x + 1] = 0;
        return false;
    }
    // The cast restores the sign: a high half of 0xFFFF is -1.
    const int32_t offset = static_cast<int16_t>(word >> 16);
    const int32_t r = *running;
    const int32_t v = l + r;
    // The level l is not part of this test. It enters through v, and so through the error that is
    // passed on.
    const bool dot = r + offset >= threshold;
    // A printed dot counts as 65535, so v = 40000 with a dot leaves -25535.
    const int32_t e = dot ? v - 65535 : v;
    const Case& c = case_for(dot, l);
    // The shift rounds down, also for negative errors, and rest is what that leaves over, from 0
    // to 2^shift - 1. For e = -5 and shift 3, q is -1 and rest is 3, and -8 + 3 is -5 again.
    // Adding rest to *running keeps the split exact.
    const int32_t q = e >> c.shift;
    const int32_t rest = e & ((1 << c.shift) - 1);
    *running = c.right * q + rest + line[x + 1];
    // Must come after *running has taken the old value of this cell. From here on the cell holds
    // error for the next row.
    line[x + 1] = c.at_next * q;
    for (int i = 0; i < c.run_count; ++i) {
        const Run run_i = c.runs[static_cast<size_t>(i)];
        // No run includes offset 1, so the value just stored at x + 1 is not disturbed.
        for (int k = run_i.from; k <= run_i.to; ++k) gain(line[x + k], run_i.weight * q);
    }
    return dot;
}

void ed_binary_line(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* in, uint8_t* out, int phase, int width,
                         int x0) {
    int32_t* const line = err_line(inst, 0);
    const auto* words = static_cast<const uint32_t*>(inst->blocks[kBlockLut1].ptr);
    const int repeat = inst->param.repeat_code;
    // The state is kept in a local during the row and stored back at the end, so the next row
    // continues the sequence.
    uint32_t state = inst->random_state;
    int32_t running = 0;

    // The bits of the first byte before the phase keep their value.
    const auto keep = static_cast<uint8_t>(phase == 0 ? 0 : (0xFF << (8 - phase)) & 0xFF);
    // Phase 3 keeps the top three bits of the byte already in the output and starts writing at bit
    // 4.
    uint8_t acc = static_cast<uint8_t>(out[0] & keep);
    int shift = 7 - phase;
    bool pending = false;
    size_t byte = 0;

    for (int i = 0; i < width; ++i) {
        const int x = x0 + i;
        // The generator steps once for every pixel, whatever its level, so the sequence depends on
        // the number of pixels and not on the image.
        state = next_random(state);
        // The top 15 bits give 0 .. 32767, so u runs from -16383 to 16384. After u >> 2 the
        // threshold lies between -4096 and 4096.
        const int32_t u = static_cast<int32_t>(state >> 17) - 16383;
        // With repeat 2 each input byte serves three dots.
        const int g = in[repeat > 0 ? i / (repeat + 1) : i];
        if (ed_binary_pixel(line, x, &running, words[g], u >> 2)) acc = static_cast<uint8_t>(acc | (1 << shift));
        pending = true;
        if (--shift < 0) {
            out[byte++] = acc;
            acc = 0;
            shift = 7;
            pending = false;
        }
    }
    if (pending) out[byte] = acc;
    inst->random_state = state;
}

}  // namespace binary

int process_mode12(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a) {
    clear_err_span(err_line(inst, 0), inst->prev_line, inst->prev_end, static_cast<int32_t>(a.line_no), a.x0,
                   inst->param.line_width);
    inst->prev_line = static_cast<int32_t>(a.line_no);
    inst->prev_end = a.x0 + a.width;
    for (int i = 0; i < a.lines; ++i) binary::ed_binary_line(inst, a.in[i], a.out[i], a.phase, a.width, a.x0);
    return kResultOk;
}

// ===========================================================================
// Modes 10, 13, 14
// ===========================================================================

namespace lut {
namespace {
// Per-level dot limits: big below lo, medium below hi, small below total.
struct Limits {
    const uint32_t* split;  // low 16 bits: big limit, high 16 bits: big + medium limit
    const uint32_t* total;
};

// The limits are cumulative. With a big limit of 50, big + medium 120 and total 200, a threshold u
// of 40 gives 3, 100 gives 2, 150 gives 1 and 200 gives 0.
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
    // Used as an index into u[] in lut_line, so the order of the enum and of {t1, n - 1 - t1, n -
    // 1 - t2, t2} must stay in step.
    Threshold threshold;
};

constexpr PlaneRule kPlanes10[4] = {{0, kT1}, {1, kInvT1}, {2, kInvT2}, {3, kT2}};
constexpr PlaneRule kPlanes13[6] = {{0, kT1}, {2, kInvT1}, {4, kInvT2}, {5, kT2}, {1, kInvT1}, {3, kT2}};
// Differs from kPlanes13 in the last plane, where channel 3 is compared with the inverted first
// threshold instead of t2.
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
    // Inverted thresholds are formed as n - 1 - t in unsigned arithmetic, so matrix values have to
    // lie in 0 .. n - 1.
    const uint32_t n = static_cast<uint32_t>(inst->matrix_cells);
    const int32_t* row = static_cast<const int32_t*>(inst->blocks[kBlockMatrix].ptr) +
                         static_cast<size_t>(line_no % static_cast<uint32_t>(inst->matrix_height)) * inst->matrix_width;
    const auto* grid = static_cast<const GRID_INDEX_STRUCT_tag*>(inst->blocks[kBlockTableB].ptr);
    const auto* limit_base = static_cast<const uint32_t*>(inst->blocks[kBlockTables].ptr);
    // One block holds both tables: 256 packed split limits, then 256 totals, each indexed by ink
    // amount.
    const Limits limits{limit_base, limit_base + 256};
    const uint8_t* lut1 = inst->lut[0].grid;
    const uint8_t* lut2 = inst->lut[1].grid;
    const int repeat = inst->param.repeat_code;

    // Packing: the bits of the first byte before the phase keep their value.
    const int first_shift = 8 - kBits - kBits * phase;
    // With 2-bit codes and phase 1 this is 0xC0 and the first shift is 4; with 1-bit codes it is
    // 0x80 and 6.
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
            // True when exactly one of the two pixels is black. Averaging would turn a thin black
            // line grey, so the dot becomes full black.
            if (a_black != b_black) {
                rgb[0] = rgb[1] = rgb[2] = 0;
                selector = 1;
            } else {
                // Averages round up: 10 and 11 give 11.
                for (int c = 0; c < 3; ++c) rgb[c] = (a[c] + b[c] + 1) >> 1;
                // The pair shares the selector of its first pixel. Without a selector row, LUT 1
                // is used.
                selector = sel != nullptr ? sel[2 * static_cast<size_t>(i)] : 1;
            }
        } else {
            const int idx = repeat >= 0 ? i / (repeat + 1) : i;
            const uint8_t* a = in + static_cast<size_t>(idx) * 3;
            rgb[0] = a[0], rgb[1] = a[1], rgb[2] = a[2];
            selector = sel != nullptr ? sel[idx] : 1;
        }

        uint8_t code[6] = {0, 0, 0, 0, 0, 0};
        // 765 is 3 x 255, pure white. Such pixels print nothing and leave the averaging state as
        // it was, so the next coloured pixel can still be averaged with the one before the gap.
        if (rgb[0] + rgb[1] + rgb[2] != 765) {
            const uint32_t t1 = static_cast<uint32_t>(row[x & mask]);
            const uint32_t t2 = static_cast<uint32_t>(row[(x + 48) & mask]);
            const int d = static_cast<int>(t1 & 254);
            int node[3];
            for (int c = 0; c < 3; ++c) {
                const GRID_INDEX_STRUCT_tag g = grid[rgb[c]];
                // Dithers between neighbouring grid nodes instead of interpolating. d is even, 0
                // to 254, so fraction 0 always moves up one node and fraction 255 never does.
                node[c] = g.node + (g.fraction <= d ? 1 : 0);
            }
            // The grid has 32 steps per channel: nodes 1, 2 and 3 give entry 1024 + 64 + 3 = 1091,
            // scaled by the entry size. Any selector other than 1 uses LUT 2.
            const uint8_t* entry = (selector == 1 ? lut1 : lut2) +
                                   static_cast<size_t>(node[0] * 1024 + node[1] * 32 + node[2]) * T::kEntry;
            int ink[6];
            read_inks<Mode>(entry, ink);
            // Inks are averaged when every channel is within one node of the previous coloured
            // pixel, which evens out the node dithering but leaves real colour edges sharp.
            if (have_prev && std::abs(node[0] - prev_node[0]) <= 1 && std::abs(node[1] - prev_node[1]) <= 1 &&
                std::abs(node[2] - prev_node[2]) <= 1) {
                // The rounding follows the lowest matrix bit: inks 10 and 11 average to 11 for an
                // even value and to 10 for an odd one, so there is no steady drift either way.
                const int round = (t1 & 1) == 0 ? 1 : 0;
                for (int c = 0; c < T::kPlanes; ++c) ink[c] = (prev_ink[c] + ink[c] + round) >> 1;
            }
            // Stores the averaged inks, not the looked-up ones, so earlier pixels keep an
            // influence that halves with each step.
            for (int c = 0; c < T::kPlanes; ++c) prev_ink[c] = ink[c];
            for (int c = 0; c < 3; ++c) prev_node[c] = node[c];
            have_prev = true;

            // Where t1 is low, n - 1 - t1 is high, so planes using opposite thresholds tend to
            // place their dots on different pixels.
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
                // The planes of one row lie stride bytes apart in the same buffer, and all of them
                // advance by the same byte index.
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
        // Phase 1 gives 0xC0, the bits of the one pixel ahead of the span.
        const auto before = static_cast<uint8_t>((0xFF << (8 - 2 * phase)) & 0xFF);
        const auto both = static_cast<uint8_t>((a[0] | b[0]) & before);
        a[0] = static_cast<uint8_t>((a[0] & ~before) | both);
        b[0] = static_cast<uint8_t>((b[0] & ~before) | both);
        // The first byte holds 4 - phase pixels of the span, so the loop below starts at byte 1
        // with these counted. With phase 1 and width 10, count runs 3, 7, 11 and bytes 1 and 2 are
        // merged.
        count = 4 - phase;
        j = 1;
    }
    for (; count < width; count += 4, ++j) {
        // The codes are combined bit by bit, so a small dot (1) over a medium one (2) becomes a
        // big one (3) in both rows.
        const auto v = static_cast<uint8_t>(a[j] | b[j]);
        a[j] = v;
        b[j] = v;
    }
}

template <int Mode>
int process_lut_mode(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a) {
    // These modes carry no error between calls, so the position is recorded without clearing
    // anything.
    inst->prev_line = static_cast<int32_t>(a.line_no);
    inst->prev_end = a.x0 + a.width;
    // in[0] and in[1] are the pixel rows, in[2] and in[3] their selector rows, which may be null.
    lut_line<Mode>(inst, a.in[0], a.in[2], a.out[0], a.plane_stride, a.phase, a.width, a.x0, a.line_no);
    if (a.lines == 2) {
        lut_line<Mode>(inst, a.in[1], a.in[3], a.out[1], a.plane_stride, a.phase, a.width, a.x0, a.line_no + 1);
        // Both rows must be complete before this step, as it reads and rewrites finished bytes of
        // each.
        if (Mode == 10) merge_plane2(a.out, a.plane_stride, a.phase, a.width);
    }
    return kResultOk;
}

}  // namespace
}  // namespace lut

int process_lut(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a) {
    switch (inst->mode) {
    case 10: return lut::process_lut_mode<10>(inst, a);
    case 13: return lut::process_lut_mode<13>(inst, a);
    case 14: return lut::process_lut_mode<14>(inst, a);
    default: return kResultUnsupported;
    }
}

// Selects the routine by the instance's mode. replica is scratch space that mode 6 alone uses, and
// modes unknown to process_lut as well end in kResultUnsupported.
int process(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a, std::vector<uint8_t>& replica) {
    switch (inst->mode) {
    case 6: return process_mode6(inst, a, replica);
    case 12: return process_mode12(inst, a);
    default: return process_lut(inst, a);
    }
}

}  // namespace original_oracle
