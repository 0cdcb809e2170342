/*
 * Corrects reddish tones in rows of R, G, B pixels and repacks rows of other layouts in place. Two
 * sets of 256-entry curves are computed at compile time from short run tables; one shared routine
 * blends them in pixel by pixel, and the two public corrections differ only in the set they hand
 * it. A factory picks the filter for a combination of formats and fixes its mode, after which no
 * filter changes its own state. Where a filter both converts and corrects, the conversion has to
 * come first.
 */
#include "driver/color/prefilter/line_prefilter.h"

#include <array>
#include <cstddef>

namespace inkdrv {

namespace {

// A run of curve entries [first, last] moved by offset; kToZero marks the
// run where the curve is i - i = 0.
constexpr int kToZero = -1000;

struct CurveRun {
    int first;
    int last;
    int offset;
};

using Curve = std::array<uint8_t, 256>;

// Every curve maps 0 to 0 and 255 to 255; the runs cover 1 to 254.
template <size_t N>
constexpr Curve MakeCurve(const CurveRun (&runs)[N]) {
    Curve c{};
    // Starting from the identity keeps 0 and 255 fixed, since no run names them. Runs compute from
    // i, not from the entry already stored: in set 1 green, 44 and 45 both become 39.
    for (int i = 0; i < 256; ++i) c[i] = static_cast<uint8_t>(i);
    for (const CurveRun& run : runs) {
        for (int i = run.first; i <= run.last; ++i)
            c[i] = static_cast<uint8_t>(run.offset == kToZero ? 0 : i + run.offset);
    }
    return c;
}

constexpr CurveRun kSet1Green[] = {{1, 4, kToZero}, {5, 44, -5},    {45, 166, -6},  {167, 191, -5},
                                   {192, 210, -4},  {211, 226, -3}, {227, 240, -2}, {241, 254, -1}};
constexpr CurveRun kSet1Blue[] = {{1, 21, 8},     {22, 44, 9},    {45, 73, 10},   {74, 143, 11},
                                  {144, 166, 10}, {167, 180, 9},  {181, 192, 8},  {193, 201, 7},
                                  {202, 210, 6},  {211, 218, 5},  {219, 226, 4},  {227, 233, 3},
                                  {234, 240, 2},  {241, 247, 1},  {248, 254, 0}};
constexpr CurveRun kSet2Green[] = {{1, 2, kToZero}, {3, 191, -3}, {192, 226, -2}, {227, 254, -1}};
constexpr CurveRun kSet2Blue[] = {{1, 44, 4},     {45, 166, 5},   {167, 192, 4}, {193, 210, 3},
                                  {211, 226, 2},  {227, 240, 1},  {241, 254, 0}};
constexpr CurveRun kIdentity[] = {{1, 254, 0}};

constexpr Curve kRed = MakeCurve(kIdentity);
constexpr Curve kGreen1 = MakeCurve(kSet1Green);
constexpr Curve kBlue1 = MakeCurve(kSet1Blue);
constexpr Curve kGreen2 = MakeCurve(kSet2Green);
constexpr Curve kBlue2 = MakeCurve(kSet2Blue);

// Curves never fold: each is non-decreasing from 0 to 255.
constexpr bool Monotone(const Curve& c) {
    for (int i = 1; i < 256; ++i)
        if (c[i] < c[i - 1]) return false;
    return c[0] == 0 && c[255] == 255;
}
// A run table edited so that a curve folds or loses its end values stops the build here.
static_assert(Monotone(kGreen1) && Monotone(kBlue1) && Monotone(kGreen2) && Monotone(kBlue2));

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Blends each channel toward its curve by the pixel's redness
// d = 2R - G - B (only for 1 <= d <= 256), then draws every channel toward
// the pixel's mean, harder in the shadows.
int CorrectRedTone(const uint8_t* src, uint8_t* dst, uint32_t n, const Curve& green, const Curve& blue) {
    if (src == nullptr) return kPrefilterNullSource;
    if (dst == nullptr) return kPrefilterNullDestination;
    if (n == 0) return kPrefilterNoPixels;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* s = src + size_t{i} * 3;
        // The pixel is copied before anything is written, which is what lets src and dst be the
        // same line.
        int c[3] = {s[0], s[1], s[2]};
        const int d = 2 * c[0] - c[1] - c[2];
        // The bounds keep both weights, d and 256 - d, from going negative; they add up to 256,
        // which the shift by 8 divides out. With set 1, (200, 100, 100) has d = 200 and becomes
        // (200, 95, 108).
        if (d >= 1 && d <= 256) {
            c[0] = (kRed[c[0]] * d + c[0] * (256 - d)) >> 8;
            c[1] = (green[c[1]] * d + c[1] * (256 - d)) >> 8;
            c[2] = (blue[c[2]] * d + c[2] * (256 - d)) >> 8;
        }
        const int m = (c[0] + c[1] + c[2]) / 3;
        // The strength runs without a jump from -48 at m = 16 to -12 at m = 64, and the m <= 15
        // case also keeps a black pixel from dividing by zero. Continuing the example, m = 134
        // gives -12 and the result (197, 96, 109).
        const int f = m >= 64 ? -12 : m <= 15 ? -48 : -768 / m;
        uint8_t* o = dst + size_t{i} * 3;
        for (int k = 0; k < 3; ++k) {
            const int t = (c[k] - m) * f;
            o[k] = Clamp(c[k] + t / 256);  // division truncates toward zero
        }
    }
    return 0;
}

}  // namespace

int red_tone_correct_1(const uint8_t* src, uint8_t* dst, uint32_t n) {
    return CorrectRedTone(src, dst, n, kGreen1, kBlue1);
}

int red_tone_correct_2(const uint8_t* src, uint8_t* dst, uint32_t n) {
    return CorrectRedTone(src, dst, n, kGreen2, kBlue2);
}

int rgb_saturation(int r, int g, int b) {
    const int hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
    // Besides greys, this catches black and white, whose sums of 0 and 510 would make the divisor
    // s zero.
    if (hi == lo) return 0;
    const int sum = hi + lo;
    const int s = sum <= 255 ? sum : 510 - sum;
    // For 0 to 255 inputs the result reaches 256, as for (255, 0, 0), so it does not fit a byte.
    return (hi - lo) * 256 / s;
}

// The pointers refer to static tables and must not be freed; an unknown set or channel answers
// null.
const uint8_t* red_tone_curve(int set, int channel) {
    if (channel == 0 && (set == 1 || set == 2)) return kRed.data();
    if (set == 1) return channel == 1 ? kGreen1.data() : channel == 2 ? kBlue1.data() : nullptr;
    if (set == 2) return channel == 1 ? kGreen2.data() : channel == 2 ? kBlue2.data() : nullptr;
    return nullptr;
}

void LinePreFilter::Correct(uint8_t* line, uint32_t n) const {
    if (!Corrects() || n == 0) return;
    // Corrects() has let only modes 1 and 2 through, so the else branch means mode 2. The result
    // code is dropped.
    if (mode_ == 1) red_tone_correct_1(line, line, n);
    else red_tone_correct_2(line, line, n);
}

void LinePreFilter::Filter(uint8_t* line, uint32_t n) { Correct(line, n); }

void SwapPreFilter::Filter(uint8_t* line, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* p = line + size_t{i} * 3;
        const uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
    // The swapped line is R, G, B: now the correction may run.
    Correct(line, n);
}

void GrayPreFilter::Filter(uint8_t* line, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = line + size_t{i} * 4;
        const int b0 = p[0], b1 = p[1], b2 = p[2];
        uint8_t g;
        // The weights add up to 100, so the black and white shortcuts give what the formula would;
        // (255, 0, 0) gives 76. Byte 3 is ignored.
        if (b0 == 0 && b1 == 0 && b2 == 0) g = 0;
        else if (b0 == 255 && b1 == 255 && b2 == 255) g = 255;
        else g = static_cast<uint8_t>((30 * b0 + 59 * b1 + 11 * b2) / 100);
        line[i] = g;  // i <= 4i: never overwrites a pixel still to be read
    }
    // Has to follow the loop: for n = 1 this is byte 1 of the pixel just read.
    line[n] = 255;
}

void RotatePreFilter::Filter(uint8_t* line, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* p = line + size_t{i} * 4;
        // Saving byte 3 and then moving from the top down reads each byte before it is
        // overwritten.
        const uint8_t d = p[3];
        p[3] = p[2];
        p[2] = p[1];
        p[1] = p[0];
        p[0] = d;
    }
}

void FourthBytePreFilter::Filter(uint8_t* line, uint32_t n) {
    // Reading at 4i + 3 stays ahead of writing at i, so packing in place loses nothing.
    for (uint32_t i = 0; i < n; ++i) line[i] = line[size_t{i} * 4 + 3];
    line[n] = 0;
}

std::unique_ptr<LinePreFilter> CreatePreFilter(int32_t source_format, int32_t color_kind,
                                               int32_t correction_mode, int32_t grey_widening) {
    const bool widening = grey_widening == 1;
    // Kinds 4 and 7 pick a packing filter only while widening, so those filters get mode 0. A
    // combination without a filter of its own breaks out to the plain one below.
    const int32_t mode = widening ? 0 : correction_mode;
    switch (color_kind) {
        case 0:
            if (source_format == 7) return std::make_unique<GrayPreFilter>(0);
            if (source_format == 4) return std::make_unique<FourthBytePreFilter>(0);
            return std::make_unique<LinePreFilter>(0, source_format == 1);
        case 1:
            if (source_format == 2) return std::make_unique<SwapPreFilter>(mode);
            break;
        case 3:
            if (source_format == 7) return std::make_unique<RotatePreFilter>(mode);
            break;
        case 4:
            if (source_format == 4 && widening) return std::make_unique<FourthBytePreFilter>(mode);
            break;
        case 7:
            if (source_format == 7 && widening) return std::make_unique<GrayPreFilter>(mode);
            break;
        default:
            break;
    }
    // Only R, G, B rows (source format 1) are corrected as they stand.
    return std::make_unique<LinePreFilter>(mode, source_format == 1);
}

}  // namespace inkdrv
