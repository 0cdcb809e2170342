/*
 * Checks the filters that rewrite one line of pixels in place: byte reordering, reduction to one
 * byte per pixel, and a red tone correction with two sets of curves. CreatePreFilter picks a
 * filter from the source format, the output kind, the correction mode and a widening flag, and the
 * tests compare both that choice and the bytes it produces. The correction functions, their curves
 * and the saturation measure are also tested directly, so a wrong pixel can be traced to the step
 * that caused it.
 */
#include "driver/color/prefilter/line_prefilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace inkdrv;

using inkdrv::CreatePreFilter;
using inkdrv::PreFilterKind;

using Bytes = std::vector<uint8_t>;

TEST(RedToneCorrection, Pixels) {
    struct Case {
        // The draw toward the mean can be followed on {30, 200, 40}, mean 90: 200 is 110 above it,
        // and -12 * 110 / 256 = -5.2 is cut toward zero to -5, giving 195. In the same way 30
        // gains 2.8, cut to 2, and becomes 32.
        std::array<uint8_t, 3> in, mode1, mode2;
    };
    // Reddish pixels are blended toward the curves, then every pixel is drawn
    // toward its mean: factor -12 from a mean of 64, -768 / m in between, -48
    // in the shadows.  Greys stay as they are.
    const Case cases[] = {
        {{200, 100, 100}, {197, 96, 109}, {197, 98, 104}},
        {{40, 10, 10}, {37, 9, 12}, {37, 10, 11}},
        {{12, 3, 3}, {11, 2, 3}, {11, 2, 3}},
        {{30, 200, 40}, {32, 195, 42}, {32, 195, 42}},  // not reddish: only drawn to the mean
        {{255, 0, 0}, {248, 3, 3}, {248, 3, 3}},        // d = 510: no blend
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}},
        {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]));
        std::array<uint8_t, 3> out{};
        ASSERT_EQ(inkdrv::red_tone_correct_1(c.in.data(), out.data(), 1), 0);
        EXPECT_EQ(out, c.mode1);
        ASSERT_EQ(inkdrv::red_tone_correct_2(c.in.data(), out.data(), 1), 0);
        EXPECT_EQ(out, c.mode2);
    }
    // In place over a line of several pixels.
    Bytes line = {200, 100, 100, 128, 128, 128, 40, 10, 10};
    // Source and destination are the same buffer, so a pixel must be read completely before it is
    // written. The grey in the middle also shows that nothing carries over from its neighbours.
    ASSERT_EQ(inkdrv::red_tone_correct_1(line.data(), line.data(), 3), 0);
    EXPECT_EQ(line, (Bytes{197, 96, 109, 128, 128, 128, 37, 9, 12}));
}

TEST(RedToneCorrection, RefusalsLeaveTheLineUntouched) {
    // Both functions must refuse in the same order: source, destination, then pixel count. The
    // line is compared at the end because a refused call may not write anything.
    for (auto* correct : {&inkdrv::red_tone_correct_1, &inkdrv::red_tone_correct_2}) {
        Bytes line = {200, 100, 100};
        const Bytes before = line;
        EXPECT_EQ(correct(nullptr, line.data(), 1), kPrefilterNullSource);
        EXPECT_EQ(correct(line.data(), nullptr, 1), kPrefilterNullDestination);
        EXPECT_EQ(correct(nullptr, nullptr, 0), kPrefilterNullSource);  // the source is checked first
        EXPECT_EQ(correct(line.data(), line.data(), 0), kPrefilterNoPixels);
        EXPECT_EQ(line, before);
    }
}

TEST(RedToneCorrection, CurvesFromTheirRanges) {
    // Neighbouring inputs such as 44 and 45, or 166 and 167, sit where a curve may change its
    // step: 166 gives 160 but 167 gives 162. The listed points of channel 1 never exceed their
    // input and those of channel 2 never fall below it, which is why {200, 100, 100} loses green
    // and gains blue.
    struct Point {
        int set, channel, in, out;
    };
    const Point points[] = {
        {1, 0, 100, 100}, {1, 1, 4, 0},     {1, 1, 5, 0},     {1, 1, 44, 39},   {1, 1, 45, 39},
        {1, 1, 166, 160}, {1, 1, 167, 162}, {1, 1, 254, 253}, {1, 2, 1, 9},     {1, 2, 143, 154},
        {1, 2, 248, 248}, {1, 2, 254, 254}, {2, 1, 1, 0},     {2, 1, 2, 0},     {2, 1, 3, 0},
        {2, 1, 191, 188}, {2, 1, 192, 190}, {2, 2, 44, 48},   {2, 2, 45, 50},   {2, 2, 241, 241},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << "set " << p.set << " channel " << p.channel << " at " << p.in);
        EXPECT_EQ(inkdrv::red_tone_curve(p.set, p.channel)[p.in], p.out);
    }
    // Black and white stay fixed on all six curves.
    for (int set : {1, 2}) {
        for (int ch : {0, 1, 2}) {
            EXPECT_EQ(inkdrv::red_tone_curve(set, ch)[0], 0);
            EXPECT_EQ(inkdrv::red_tone_curve(set, ch)[255], 255);
        }
    }
}

TEST(RgbSaturation, EachBranch) {
    EXPECT_EQ(inkdrv::rgb_saturation(77, 77, 77), 0);
    // The sum is that of the largest and smallest channel, 100 + 50, not of all three. The
    // quotient 85.3 is cut to 85.
    EXPECT_EQ(inkdrv::rgb_saturation(50, 100, 50), 85);    // sum 150: 50 x 256 / 150
    EXPECT_EQ(inkdrv::rgb_saturation(255, 0, 0), 256);     // sum 255 exactly
    // Above a sum of 255 the divisor is 510 minus the sum, here 210, and 121.9 is cut to 121. At
    // {254, 255, 255} the sum is 509, which leaves a divisor of 1.
    EXPECT_EQ(inkdrv::rgb_saturation(100, 100, 200), 121); // sum 300: 100 x 256 / 210
    EXPECT_EQ(inkdrv::rgb_saturation(254, 255, 255), 256); // 1 x 256 / 1
}

TEST(PreFilters, LayoutConversions) {
    struct Case {
        const char* name;
        // The widening flag can change which filter is chosen: format 7 with kind 7 is reduced to
        // grey when it is set and passes unchanged when it is not.
        int32_t format, kind, widening;
        PreFilterKind filter;
        Bytes in;
        uint32_t pixels;
        // The expected line covers the whole buffer, including what lies behind the shorter
        // output. For {100, 150, 200} grey is (3000 + 8850 + 2200) / 100 = 140.5, cut to 140. The
        // extra byte after the last pixel is 255 for grey and 0 for the fourth-byte filter, and
        // the empty grey line still gets it, so the buffer needs at least one byte even for zero
        // pixels.
        Bytes out;
    };
    const Case cases[] = {
        // 30/59/11 weights, all-0 and all-255 exact, one 255 after the last grey byte.
        {"grey", 7, 0, 0, PreFilterKind::kGray,
         {100, 150, 200, 9, 0, 0, 0, 9, 255, 255, 255, 9, 255, 255, 254, 9}, 4,
         {140, 0, 255, 254, 255, 0, 0, 9, 255, 255, 255, 9, 255, 255, 254, 9}},
        {"grey, empty line", 7, 0, 0, PreFilterKind::kGray, {7, 7}, 0, {255, 7}},
        {"grey widened", 7, 7, 1, PreFilterKind::kGray, {10, 20, 30, 0}, 1, {18, 255, 30, 0}},
        {"fourth byte", 4, 0, 0, PreFilterKind::kFourthByte, {1, 2, 3, 4, 5, 6, 7, 8}, 2,
         {4, 8, 0, 4, 5, 6, 7, 8}},
        {"fourth byte widened", 4, 4, 1, PreFilterKind::kFourthByte, {1, 2, 3, 4}, 1, {4, 0, 3, 4}},
        {"swap", 2, 1, 0, PreFilterKind::kSwap, {1, 2, 3, 4, 5, 6}, 2, {3, 2, 1, 6, 5, 4}},
        {"rotate", 7, 3, 0, PreFilterKind::kRotate, {1, 2, 3, 4, 5, 6, 7, 8}, 2, {4, 1, 2, 3, 8, 5, 6, 7}},
        {"plain RGB", 1, 1, 0, PreFilterKind::kLine, {1, 2, 3}, 1, {1, 2, 3}},
        {"grey source", 0, 0, 0, PreFilterKind::kLine, {9, 8}, 2, {9, 8}},
        {"four bytes, kind 4, no widening", 4, 4, 0, PreFilterKind::kLine, {1, 2, 3, 4}, 1, {1, 2, 3, 4}},
        {"seven, kind 7, no widening", 7, 7, 0, PreFilterKind::kLine, {1, 2, 3, 4}, 1, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = CreatePreFilter(c.format, c.kind, 0, c.widening);
        EXPECT_EQ(f->Kind(), c.filter);
        Bytes line = c.in;
        f->Filter(line.data(), c.pixels);
        EXPECT_EQ(line, c.out);
    }
}

TEST(PreFilters, CorrectionOnlyOnRgbTriples) {
    struct Case {
        const char* name;
        int32_t format, kind, mode, widening;
        PreFilterKind filter;
        // Kept apart from the requested mode because the two can differ: the widening and grey
        // cases ask for mode 1 and report 0, while mode 3 is reported as 3 and still corrects
        // nothing.
        int32_t filter_mode;
        bool corrects;
        Bytes in, out;
    };
    const Case cases[] = {
        {"RGB rows, mode 1", 1, 1, 1, 0, PreFilterKind::kLine, 1, true, {200, 100, 100}, {197, 96, 109}},
        {"RGB rows, mode 2", 1, 1, 2, 0, PreFilterKind::kLine, 2, true, {200, 100, 100}, {197, 98, 104}},
        {"RGB rows, mode 3 is none", 1, 1, 3, 0, PreFilterKind::kLine, 3, false, {200, 100, 100}, {200, 100, 100}},
        // Swapped first, then corrected as R, G, B.
        {"BGR rows swapped", 2, 1, 1, 0, PreFilterKind::kSwap, 1, true, {100, 100, 200}, {197, 96, 109}},
        // BGR handed on as BGR: never read as RGB.
        {"BGR rows kept", 2, 2, 1, 0, PreFilterKind::kLine, 1, false, {100, 100, 200}, {100, 100, 200}},
        // Four-byte rows are never corrected.
        {"rotated rows", 7, 3, 1, 0, PreFilterKind::kRotate, 1, false, {200, 100, 100, 50},
         {50, 200, 100, 100}},
        {"four-byte rows", 3, 3, 2, 0, PreFilterKind::kLine, 2, false, {0, 200, 100, 100}, {0, 200, 100, 100}},
        // Grey widening turns the correction off; grey kinds have none.
        {"widening", 1, 1, 1, 1, PreFilterKind::kLine, 0, false, {200, 100, 100}, {200, 100, 100}},
        {"grey kind", 1, 0, 1, 0, PreFilterKind::kLine, 0, false, {200, 100, 100}, {200, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = CreatePreFilter(c.format, c.kind, c.mode, c.widening);
        EXPECT_EQ(f->Kind(), c.filter);
        EXPECT_EQ(f->GetMode(), c.filter_mode);
        // Corrects() depends on more than the mode: rotated and four-byte rows report a valid mode
        // and yet return false.
        EXPECT_EQ(f->Corrects(), c.corrects);
        Bytes line = c.in;
        f->Filter(line.data(), 1);
        EXPECT_EQ(line, c.out);
    }
    // A filter that changes nothing lets the band processor skip it.
    EXPECT_FALSE(CreatePreFilter(1, 1, 0, 0)->ChangesLine());
    EXPECT_TRUE(CreatePreFilter(1, 1, 1, 0)->ChangesLine());
    // Swapping moves bytes even with correction mode 0, so this filter may not be skipped.
    EXPECT_TRUE(CreatePreFilter(2, 1, 0, 0)->ChangesLine());
}

}  // namespace
