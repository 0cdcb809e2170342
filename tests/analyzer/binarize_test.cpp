// Grey image, uniform-background check and the two binarisations.
#include <gtest/gtest.h>

#include "analyzer_probe.h"

using namespace inkdrv;

namespace {

// Checks how pixels become grey levels and then the label and foreground-or-edge maps, using small
// pages whose levels sit exactly on or next to a limit. The page tests call MakeGrayImage first,
// then CheckBackground where the choice of threshold matters, then one of the two binarisations,
// and read back single pixels. SplitProbe skips the page and hands BrightSplit a histogram
// directly; the answer is a level, or -1 when the bright levels should not be split. The adaptive
// tests then show that split, or the general threshold in its absence, reaching the label map.
struct SplitProbe : AnalyzerProbe {
    static int32_t split(std::initializer_list<std::pair<int, int64_t>> levels) {
        int64_t hist[256] = {};
        // Levels not listed stay at zero and a level listed twice adds up. Levels must lie in 0 to
        // 255, as they index the array directly.
        for (auto [level, count] : levels) hist[level] += count;
        return BrightSplit(hist);
    }
};

TEST(AnalyzerBinarize, LuminanceIsExactInIntegers) {
    synth::Page page(256, 2);
    for (int v = 0; v < 256; ++v) page.set_grey(0, v, v);
    page.set(1, 0, 100, 150, 200);  // 140.5
    page.set(1, 1, 255, 0, 0);      // 76.5
    PageUnderTest t(std::move(page));
    // The argument is a byte offset into the pixel data, three bytes per pixel, so row 1 of this
    // 256-pixel-wide page starts at 256 * 3.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(t.probe.GetLuminance(v * 3), v);
    // Weights of 30, 59 and 11 per cent give (3000 + 8850 + 2200) / 100 = 140.5 for this pixel,
    // and the half is dropped.
    EXPECT_EQ(t.probe.GetLuminance(256 * 3), 140);
    EXPECT_EQ(t.probe.GetLuminance(256 * 3 + 3), 76);
}

TEST(AnalyzerBinarize, LevelEqualToThresholdIsBackground) {
    synth::Page page(10, 10);
    page.set_grey(5, 5, 200);
    page.set_grey(5, 7, 199);
    PageUnderTest t(std::move(page));
    ASSERT_EQ(t.probe.MakeGrayImage(), 0);
    ASSERT_EQ(t.probe.BinarizeFixed(), 0);
    EXPECT_EQ(t.probe.label(5, 5), 0);
    EXPECT_EQ(t.probe.label(5, 7), 1);
    // The second map marks foreground pixels as well as edges, so a dark pixel shows in both.
    EXPECT_EQ(t.probe.fg(5, 7), 1);
}

TEST(AnalyzerBinarize, WhitePageUsesTheObjectsThreshold) {
    synth::Page page(50, 50, 230);
    page.fill_rect(10, 10, 5, 5, 250, 250, 250);
    // The background of 230 is foreground only under the threshold of 240, while the patch at 250
    // is above both. Each round copies the page, so the first leaves nothing behind for the
    // second.
    for (int16_t threshold : {200, 240}) {
        PageUnderTest t(page);
        t.probe.SetThreshold(threshold);
        ASSERT_EQ(t.probe.MakeGrayImage(), 0);
        ASSERT_EQ(t.probe.CheckBackground(), 0);
        EXPECT_EQ(t.probe.IsUniformBackground(), 0);
        ASSERT_EQ(t.probe.BinarizeAdaptive(), 0);
        // No level from 200 to 209: no block splits, all use the threshold.
        EXPECT_EQ(t.probe.label(30, 30), threshold == 240 ? 1 : 0);
        EXPECT_EQ(t.probe.label(12, 12), 0);
    }
}

TEST(AnalyzerBinarize, LightGreyBackgroundIsUniform) {
    synth::Page page(80, 80, 190);
    page.set_grey(40, 40, 159);
    page.set_grey(40, 50, 160);
    page.fill_rect(60, 10, 3, 30, 100, 100, 100);
    PageUnderTest t(std::move(page));
    ASSERT_EQ(t.probe.MakeGrayImage(), 0);
    ASSERT_EQ(t.probe.CheckBackground(), 0);
    EXPECT_EQ(t.probe.IsUniformBackground(), 1);
    // The threshold drops from 200 to 160. At 200 the whole background of 190 would have become
    // foreground; now 159 is foreground and 160, equal to the threshold, is not.
    EXPECT_EQ(t.probe.threshold(), 160);
    ASSERT_EQ(t.probe.BinarizeFixed(), 0);
    EXPECT_EQ(t.probe.label(40, 40), 1);
    EXPECT_EQ(t.probe.label(40, 50), 0);
    EXPECT_EQ(t.probe.label(61, 20), 1);
}

TEST(AnalyzerBinarize, MidShareOfExactlyThreeTenthsIsNotUniform) {
    // Rows 0..11 mid grey (480 pixels), the rest dark (1120): 0.3 exactly.
    synth::Page page(40, 40, 50);
    page.fill_rect(0, 0, 12, 40, 190, 190, 190);
    for (bool lighter : {false, true}) {
        synth::Page p = page;
        // The near-white pixel replaces a dark one and drops out of the total, so the share rises
        // from 480 / 1600 to 480 / 1599. The comparison is therefore strict: exactly 0.3 keeps the
        // threshold at 200.
        if (lighter) p.set_grey(39, 39, 255);  // 480 / 1599 is above 0.3
        PageUnderTest t(std::move(p));
        ASSERT_EQ(t.probe.MakeGrayImage(), 0);
        ASSERT_EQ(t.probe.CheckBackground(), 0);
        EXPECT_EQ(t.probe.IsUniformBackground(), lighter ? 1 : 0);
        EXPECT_EQ(t.probe.threshold(), lighter ? 160 : 200);
    }
}

TEST(AnalyzerBinarize, MarginThresholdAppliesInsideTheStrip) {
    synth::Page page(20, 20);
    page.set_grey(3, 8, 150);
    page.set_grey(10, 8, 150);
    EdgeMargins m{};
    // At 100 dpi, 1.27 mm is 1.27 / 25.4 * 100 = 5 pixels, so the strips are rows 0 to 4 and 15 to
    // 19.
    m.top.mm = 1.27;  // 5 pixels
    m.top.threshold = 120;
    m.bottom.mm = 1.27;
    m.bottom.threshold = 250;  // higher than the general threshold: no effect
    page.set_grey(17, 8, 220);
    PageUnderTest t(std::move(page), m);
    ASSERT_EQ(t.probe.MakeGrayImage(), 0);
    ASSERT_EQ(t.probe.BinarizeAdaptive(), 0);
    // The same level of 150 is background in the top strip, where the limit is 120, and foreground
    // at row 10, where it is 200. At row 17 the level 220 stays background because a strip can
    // only lower the threshold.
    EXPECT_EQ(t.probe.label(3, 8), 0);
    EXPECT_EQ(t.probe.label(10, 8), 1);
    EXPECT_EQ(t.probe.label(17, 8), 0);
}

TEST(AnalyzerBinarize, EdgeTestSkipsTheOuterRowsAndColumns) {
    // Black lines along all four sides; the white pixels next to them have
    // a strong Laplacian.
    synth::Page page(12, 12);
    page.fill_rect(0, 0, 1, 12, 0, 0, 0);
    page.fill_rect(11, 0, 1, 12, 0, 0, 0);
    page.fill_rect(0, 0, 12, 1, 0, 0, 0);
    page.fill_rect(0, 11, 12, 1, 0, 0, 0);
    PageUnderTest t(std::move(page));
    // The skipped border is uneven: rows and columns 0 and 1 are left out at the start, but only
    // the last one at the end. Row 1 is therefore not tested, while row 10 of 12 is.
    EXPECT_FALSE(t.probe.TestEdge(1, 5));
    EXPECT_FALSE(t.probe.TestEdge(5, 1));
    EXPECT_TRUE(t.probe.TestEdge(10, 5));
    EXPECT_TRUE(t.probe.TestEdge(5, 10));
    EXPECT_FALSE(t.probe.TestEdge(11, 5));
    EXPECT_FALSE(t.probe.TestEdge(5, 11));
    EXPECT_FALSE(t.probe.TestEdge(5, 5));
    ASSERT_EQ(t.probe.MakeGrayImage(), 0);
    ASSERT_EQ(t.probe.BinarizeFixed(), 0);
    // A white pixel beside a line is the case where the maps differ: it is an edge, but not
    // foreground.
    EXPECT_EQ(t.probe.label(10, 5), 0);
    EXPECT_EQ(t.probe.fg(10, 5), 1);
    EXPECT_EQ(t.probe.fg(1, 5), 0);

    // Strength 765 against limits just below and at it: the test is strict.
    synth::Page dot(7, 7);
    dot.set_grey(3, 2, 0);
    for (int32_t limit : {764, 765}) {
        PageUnderTest d(dot);
        d.params.edgeThreshold = limit;
        // The analyser is built after the limit is changed, so the new value is already in the
        // settings it is given.
        AnalyzerProbe a(&d.params, EdgeMargins{});
        EXPECT_EQ(a.TestEdge(3, 3), limit == 764);
    }
}

TEST(AnalyzerBinarize, NineRowPageTakesEveryThresholdFromRowZero) {
    // Rows 1..8 at level 210 are foreground only because row 0, which
    // every block covers, splits its bright levels at 216.
    for (bool pattern : {true, false}) {
        synth::Page page(30, 9, 210);
        if (pattern) {
            // Columns cycle through 205, 215 and 240, ten of each, the same mix that BrightSplit
            // cuts at 216.
            for (int c = 0; c < 30; ++c) page.set_grey(0, c, c % 3 == 0 ? 205 : c % 3 == 1 ? 215 : 240);
        }
        PageUnderTest t(std::move(page));
        ASSERT_EQ(t.probe.MakeGrayImage(), 0);
        ASSERT_EQ(t.probe.BinarizeAdaptive(), 0);
        // With the pattern, 210 is below 216 and becomes foreground even in the farthest corner.
        // Without it there is no level from 200 to 209, so no split is made and 210 stays above
        // the general threshold of 200.
        EXPECT_EQ(t.probe.label(8, 29), pattern ? 1 : 0);
        EXPECT_EQ(t.probe.label(4, 0), pattern ? 1 : 0);
    }
}

TEST(AnalyzerBinarize, BrightSplitByHand) {
    // 205, 215, 240 in equal parts (x = 5, 15, 40, mean 20, variance
    // 216.67): b(210) = 112.5, b(216..230) = 200, 200 / 216.67 = 0.92; the
    // lowest of the tied levels wins.
    EXPECT_EQ(SplitProbe::split({{205, 10}, {215, 10}, {240, 10}}), 216);
    // The 500 dark pixels change nothing: levels below 200 take no part in the mean or the
    // variance.
    EXPECT_EQ(SplitProbe::split({{205, 10}, {215, 10}, {240, 10}, {100, 500}}), 216);
    // 210 already separates 205 from 220, and no later level beats it.
    EXPECT_EQ(SplitProbe::split({{205, 10}, {220, 10}}), -1);
    // Nothing from 200 to 209, or nothing from 210 up.
    EXPECT_EQ(SplitProbe::split({{215, 10}, {240, 10}}), -1);
    EXPECT_EQ(SplitProbe::split({{205, 10}}), -1);
    // Class 2 empty from 216 on.
    EXPECT_EQ(SplitProbe::split({{205, 10}, {215, 10}}), -1);
    EXPECT_EQ(SplitProbe::split({}), -1);
    // Evenly spread levels: the best split explains 3/4 of the variance,
    // less than 0.8.
    std::initializer_list<std::pair<int, int64_t>> even = {
        {200, 1}, {201, 1}, {202, 1}, {203, 1}, {204, 1}, {205, 1}, {206, 1}, {207, 1},
        {208, 1}, {209, 1}, {210, 1}, {211, 1}, {212, 1}, {213, 1}, {214, 1}, {215, 1},
        {216, 1}, {217, 1}, {218, 1}, {219, 1}, {220, 1}, {221, 1}, {222, 1}, {223, 1},
        {224, 1}, {225, 1}, {226, 1}, {227, 1}, {228, 1}, {229, 1}, {230, 1}, {231, 1},
        {232, 1}, {233, 1}, {234, 1}, {235, 1}, {236, 1}, {237, 1}, {238, 1}, {239, 1},
        {240, 1}, {241, 1}, {242, 1}, {243, 1}, {244, 1}, {245, 1}, {246, 1}, {247, 1},
        {248, 1}, {249, 1}, {250, 1}, {251, 1}, {252, 1}, {253, 1}, {254, 1}, {255, 1}};
    // Cutting at 228 leaves 28 levels on each side with means 28 apart, so the split explains 0.25
    // * 784 = 196 of a variance of (3136 - 1) / 12 = 261.25, about 0.75.
    EXPECT_EQ(SplitProbe::split(even), -1);
}

TEST(AnalyzerBinarize, AdaptiveBlocksApplyTheirSplit) {
    synth::Page page(30, 30);
    for (int r = 0; r < 30; ++r) {
        for (int c = 0; c < 30; ++c) page.set_grey(r, c, c % 3 == 0 ? 205 : c % 3 == 1 ? 215 : 240);
    }
    PageUnderTest t(std::move(page));
    ASSERT_EQ(t.probe.MakeGrayImage(), 0);
    ASSERT_EQ(t.probe.BinarizeAdaptive(), 0);
    // The split at 216 makes 205 and 215 foreground and leaves 240 as background; the fixed
    // threshold of 200 would find no foreground here at all. The first, middle and last rows show
    // that the split reaches the whole height.
    for (int r : {0, 14, 29}) {
        EXPECT_EQ(t.probe.label(r, 0), 1);
        EXPECT_EQ(t.probe.label(r, 1), 1);
        EXPECT_EQ(t.probe.label(r, 2), 0);
    }
}

}  // namespace
