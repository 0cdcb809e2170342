// Page skew: the coarse and the fine estimate on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analyzer_probe.h"

using namespace inkdrv;

namespace {

constexpr double kPiUsed = 3.14159265359;  // the estimates' own value of pi

// A page of text turned by angleDeg, analysed up to the region
// classification, so the text pixels carry label 1.
struct TextPage {
    explicit TextPage(double angleDeg) : t(make(angleDeg)) {
        EXPECT_EQ(t.probe.MakeGrayImage(), 0);
        EXPECT_EQ(t.probe.CheckBackground(), 0);
        EXPECT_EQ(t.probe.BinarizeAdaptive(), 0);
        EXPECT_EQ(t.probe.MakeSaturationMap(), 0);
        EXPECT_EQ(t.probe.LabelRegions(), 0);
        EXPECT_EQ(t.probe.ClassifyRegions(), 0);
    }
    static synth::Page make(double angleDeg) {
        synth::Page page(600, 800);
        synth::TextBlock text;
        text.width = 380, text.lines = 24, text.angleDeg = angleDeg;
        const double a = angleDeg * 3.14159265358979 / 180;
        text.x = 300 - (190 * std::cos(a) - 336 * std::sin(a));
        text.y = 400 - (190 * std::sin(a) + 336 * std::cos(a));
        synth::draw_text(page, text);
        return page;
    }
    PixelRect page() const { return PixelRect{0, 799, 0, 599}; }
    PageUnderTest t;
};

TEST(AnalyzerSkew, CoarseEstimateOfStraightAndTurnedText) {
    struct Case {
        double angle;
        double coarse;  // degrees, the trial angle that straightens the lines
    } cases[] = {{0, 0}, {20, -20}, {-20, 20}};
    for (const Case& c : cases) {
        TextPage p(c.angle);
        ASSERT_EQ(p.t.probe.BuildBlockGrid(p.page(), 1, 4), 0);
        double angle = 99;
        int16_t axis = -1;
        ASSERT_EQ(p.t.probe.EstimateSkewCoarse(&angle, &axis), 0);
        EXPECT_EQ(angle, c.coarse) << c.angle;
        EXPECT_GE(axis, 0);
    }
}

TEST(AnalyzerSkew, CoarseEstimateSeesNoLinesInASolidBlock) {
    // A solid block of text pixels has no lines to straighten: its profiles
    // are smooth at every trial angle, and the grid's own rows and columns,
    // met at 35 to 45 degrees, must not comb them into a sharper profile.
    for (int32_t w : {200, 203, 257}) {
        PageUnderTest t(synth::Page(300, 220));
        std::vector<std::string> rows(220, std::string(300, '.'));
        for (int32_t r = 30; r < 180; ++r) {
            for (int32_t c = 20; c < 20 + w; ++c) rows[size_t(r)][size_t(c)] = '#';
        }
        std::vector<const char*> ptrs;
        for (auto& r : rows) ptrs.push_back(r.c_str());
        t.probe.set_map(ptrs);
        ASSERT_EQ(t.probe.BuildBlockGrid(PixelRect{0, 219, 0, 299}, 1, 4), 0);
        double angle = 99;
        int16_t axis = -1;
        ASSERT_EQ(t.probe.EstimateSkewCoarse(&angle, &axis), 0);
        EXPECT_EQ(angle, 0) << w;
    }
}

TEST(AnalyzerSkew, CoarseEstimateWithoutCellsWritesNoAxis) {
    PageUnderTest t(synth::Page(64, 48));
    const std::string blank(64, '.');
    t.probe.set_map(std::vector<const char*>(48, blank.c_str()));
    ASSERT_EQ(t.probe.BuildBlockGrid(PixelRect{0, 47, 0, 63}, 1, 4), 0);
    double angle = 7;
    int16_t axis = 42;
    ASSERT_EQ(t.probe.EstimateSkewCoarse(&angle, &axis), 0);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(axis, 42);
    // The fine estimate then finds no text pixel and adds nothing.
    angle = 5;
    axis = 0;
    ASSERT_EQ(t.probe.EstimateSkewFine(PixelRect{0, 47, 0, 63}, &angle, &axis), 0);
    EXPECT_EQ(angle, 5 * kPiUsed / 180);
}

TEST(AnalyzerSkew, FineEstimateCorrectsAFewDegreesOnly) {
    // Text turned by 3 degrees: from a start of 0 the correction brings the
    // angle to about -3 (the rotation that straightens it).  Text turned by
    // 15 degrees needs more than the 10 degrees a correction may add: the
    // start angle stands alone.
    {
        TextPage p(3);
        double angle = 0;
        int16_t axis = 1;
        ASSERT_EQ(p.t.probe.EstimateSkewFine(p.page(), &angle, &axis), 0);
        EXPECT_NEAR(angle * 180 / kPiUsed, -3, 0.5);
    }
    {
        TextPage p(15);
        double angle = 0;
        int16_t axis = 1;
        ASSERT_EQ(p.t.probe.EstimateSkewFine(p.page(), &angle, &axis), 0);
        EXPECT_EQ(angle, 0.0);
        angle = -15;
        ASSERT_EQ(p.t.probe.EstimateSkewFine(p.page(), &angle, &axis), 0);
        EXPECT_NEAR(angle * 180 / kPiUsed, -15, 0.5);
    }
}

TEST(AnalyzerSkew, ShallowTextGetsNoCorrection) {
    // Text 7 rows deep: the eight strips stacked across it are empty.
    PageUnderTest t(synth::Page(200, 40));
    std::vector<std::string> rows(40, std::string(200, '.'));
    for (int r = 10; r < 17; ++r) {
        for (int c = 20; c < 180; ++c) {
            if ((c / 3 + r) % 4 != 0) rows[size_t(r)][size_t(c)] = '#';
        }
    }
    std::vector<const char*> ptrs;
    for (auto& r : rows) ptrs.push_back(r.c_str());
    t.probe.set_map(ptrs);
    double angle = 2;
    int16_t axis = 0;
    ASSERT_EQ(t.probe.EstimateSkewFine(PixelRect{0, 39, 0, 199}, &angle, &axis), 0);
    EXPECT_EQ(angle, 2 * kPiUsed / 180);
}

TEST(AnalyzerSkew, PageSkewFillsTheRecord) {
    TextPage p(-3);
    AreaRecord rec{};
    rec.id = 0;
    ASSERT_EQ(p.t.probe.FindPageSkew(&rec, p.page()), 0);
    EXPECT_NEAR(rec.angle * 180 / 3.14159265358979, -3, 0.5);
    EXPECT_GT(rec.rotWidth, 360);
    EXPECT_GT(rec.rotHeight, 600);
    // Memory running out in the estimates: the record is still filled,
    // unrotated, and the failure is reported.
    for (int64_t n = 1; n <= 4; ++n) {
        TextPage q(-3);
        q.t.probe.fail_after(n);
        AreaRecord r{};
        const int16_t st = q.t.probe.FindPageSkew(&r, q.page());
        EXPECT_EQ(st, kAnalyzeNoMemory) << n;
        EXPECT_EQ(r.angle, 0.0);
        EXPECT_GT(r.rotWidth, 0);
    }
    TextPage q(-3);
    q.t.probe.fail_after(0);
    AreaRecord untouched{};
    untouched.rotWidth = 1234;
    EXPECT_EQ(q.t.probe.FindPageSkew(&untouched, q.page()), kAnalyzeNoMemory);
    EXPECT_EQ(untouched.rotWidth, 1234);
}

}  // namespace
