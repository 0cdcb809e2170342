// Rotated area rectangles: block grid, measurements, the angle search, the
// record, its clipping, the content box and the edge trimming.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analyzer_probe.h"

using namespace inkdrv;

namespace {

// A blank page of w x h pixels whose label map is set by hand: value v
// (region label or 1) in the rectangles filled.
struct MapPage {
    MapPage(int32_t w, int32_t h) : t(synth::Page(w, h)) {
        std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
        std::vector<const char*> ptrs;
        for (auto& r : rows) ptrs.push_back(r.c_str());
        t.probe.set_map(ptrs);
    }
    void fill(int32_t top, int32_t left, int32_t h, int32_t w, int32_t v) {
        for (int32_t r = top; r < top + h; ++r) {
            for (int32_t c = left; c < left + w; ++c) t.probe.set_label(r, c, v);
        }
    }
    AnalyzerProbe& a() { return t.probe; }
    PageUnderTest t;
};

TEST(AnalyzerGeometry, BlockGridCellsNeedHalfTheirSampledPixels) {
    MapPage m(40, 20);
    // A 13 x 6 rectangle: a grid of 3 x 1 cells, the last one sampling
    // column 12 only.
    const PixelRect rect{5, 10, 10, 22};
    m.fill(5, 22, 3, 1, 2);  // 3 of the last cell's 6 pixels
    ASSERT_EQ(m.a().BuildBlockGrid(rect, 2, 6), 0);
    EXPECT_EQ(m.a().grid_width(), 3);
    EXPECT_EQ(m.a().grid_height(), 1);
    EXPECT_EQ(m.a().grid(0, 0), 0);
    EXPECT_EQ(m.a().grid(2, 0), 1);
    m.a().set_label(7, 22, 0);  // 2 of 6
    ASSERT_EQ(m.a().BuildBlockGrid(rect, 2, 6), 0);
    EXPECT_EQ(m.a().grid(2, 0), 0);
    // Label 0 takes any labelled pixel.
    m.fill(5, 10, 6, 6, 1);
    ASSERT_EQ(m.a().BuildBlockGrid(rect, 0, 6), 0);
    EXPECT_EQ(m.a().grid(0, 0), 1);
    ASSERT_EQ(m.a().BuildBlockGrid(rect, 2, 6), 0);
    EXPECT_EQ(m.a().grid(0, 0), 0);
}

TEST(AnalyzerGeometry, MeasurementsCountAtZeroAndMeasureElsewhere) {
    MapPage m(30, 20);
    m.fill(4, 6, 5, 10, 2);
    const PixelRect rect{4, 8, 6, 15};
    double w = 0, h = 0;
    EXPECT_EQ(m.a().MeasureRotatedPixels(rect, 2, 0.0, &w, &h), 50);
    EXPECT_EQ(w, 10);
    EXPECT_NEAR(m.a().MeasureRotatedPixels(rect, 2, 1e-9, &w, &h), 36, 1e-6);
    ASSERT_EQ(m.a().BuildBlockGrid(rect, 2, 2), 0);
    EXPECT_EQ(m.a().MeasureRotatedGrid(0.0, &w, &h), 5 * 3);
    EXPECT_NEAR(m.a().MeasureRotatedGrid(1e-9, &w, &h), 4 * 2, 1e-6);
}

TEST(AnalyzerGeometry, UnrotatedRecordLiesOnePixelInside) {
    MapPage m(40, 30);
    m.fill(5, 10, 10, 10, 2);  // rows 5..14, columns 10..19
    AreaRecord rec{};
    rec.id = 2;
    ASSERT_EQ(m.a().FindAreaAngle(&rec, PixelRect{5, 14, 10, 19}, 2), 0);
    EXPECT_EQ(rec.id, 2);
    EXPECT_EQ(rec.angle, 0.0);
    EXPECT_EQ(rec.left, 11);
    EXPECT_EQ(rec.width, 8);
    EXPECT_EQ(rec.top, 6);
    EXPECT_EQ(rec.height, 8);
    EXPECT_EQ(rec.rotWidth, 8);
    EXPECT_EQ(rec.rotHeight, 8);
    EXPECT_EQ(rec.cornerX, 0);
    EXPECT_EQ(rec.cornerY, 0);
}

TEST(AnalyzerGeometry, TiltedRectangleIsFound) {
    // A solid 120 x 60 rectangle turned by 10 degrees (either way).
    for (double deg : {10.0, -10.0}) {
        synth::Page page(240, 200);
        synth::PhotoBlock block;
        block.x = 60, block.y = 50, block.width = 120, block.height = 60, block.angleDeg = deg;
        const synth::Pixels drawn = synth::draw_photo(page, block);
        MapPage m(240, 200);
        int32_t top = 200, bottom = 0, left = 240, right = 0;
        for (auto [r, c] : drawn) {
            m.a().set_label(r, c, 2);
            top = std::min(top, r), bottom = std::max(bottom, r);
            left = std::min(left, c), right = std::max(right, c);
        }
        AreaRecord rec{};
        ASSERT_EQ(m.a().FindAreaAngle(&rec, PixelRect{top, bottom, left, right}, 2), 0);
        EXPECT_NEAR(rec.angle, deg * 3.14159265358979 / 180, 0.02) << deg;
        EXPECT_NEAR(rec.rotWidth, 120, 3) << deg;
        EXPECT_NEAR(rec.rotHeight, 60, 3) << deg;
        // The box holds the rectangle and lies on the page.
        EXPECT_GE(rec.left, left);
        EXPECT_LE(rec.left + rec.width, right + 1);
        EXPECT_GE(rec.top, top);
        EXPECT_LE(rec.top + rec.height, bottom + 1);
    }
}

TEST(AnalyzerGeometry, NarrowRegionsStayBelowAQuarterTurn) {
    // Regions 1 to 13 pixels wide: the search steps grow with narrow grids;
    // no angle reaches a quarter turn and the records stay sane, also with
    // the edge trimming of the photo pass (edge-only pixels around them).
    for (int32_t width = 1; width <= 13; ++width) {
        for (bool slanted : {false, true}) {
            MapPage m(60, 60);
            for (int32_t r = 10; r < 50; ++r) {
                const int32_t shift = slanted ? (r - 10) / 4 : 0;
                for (int32_t c = 0; c < width; ++c) m.a().set_label(r, 20 + c + shift, 2);
            }
            m.a().copy_labels_to_fg();
            for (int32_t r = 10; r < 50; r += 3) m.a().set_fg(r, 20, 0);  // edge-only pixels
            m.a().set_photo_pass(1);
            AreaRecord rec{};
            const PixelRect box{10, 49, 20, 20 + width - 1 + (slanted ? 9 : 0)};
            ASSERT_EQ(m.a().FindAreaAngle(&rec, box, 2), 0);
            EXPECT_LT(std::fabs(rec.angle), 1.5707963267948966) << width;
            EXPECT_GE(rec.left, 0);
            EXPECT_GE(rec.top, 0);
            EXPECT_LE(rec.left + rec.width, 60);
            EXPECT_LE(rec.top + rec.height, 60);
        }
    }
}

TEST(AnalyzerGeometry, ClippingKeepsTheCornerInPlace) {
    MapPage m(100, 80);
    AreaRecord rec{};
    rec.top = -3, rec.cornerY = 5, rec.height = 20;
    rec.left = -4, rec.cornerX = 6, rec.width = 30;
    m.a().ClipAreaRecord(&rec);
    EXPECT_EQ(rec.top, 0); EXPECT_EQ(rec.cornerY, 2); EXPECT_EQ(rec.height, 17);
    EXPECT_EQ(rec.left, 0); EXPECT_EQ(rec.cornerX, 2); EXPECT_EQ(rec.width, 26);
    rec.top = 70, rec.height = 15, rec.left = 90, rec.width = 20;
    m.a().ClipAreaRecord(&rec);
    EXPECT_EQ(rec.height, 10);
    EXPECT_EQ(rec.width, 10);
    EXPECT_EQ(rec.cornerX, 2);
}

TEST(AnalyzerGeometry, ThinContentGivesARecordOnThePage) {
    // Content one pixel wide or high (the inset box would be -1 across),
    // at the page's edges and inside, on ordinary pages and on pages one
    // row or one column high: at any angle the record has no negative size
    // and its box lies on the page.
    struct Case {
        const char* what;
        int32_t pageW, pageH;
        PixelRect content;  // filled with label 2
    } cases[] = {
        {"point", 20, 12, {5, 5, 7, 7}},
        {"point in the first corner", 20, 12, {0, 0, 0, 0}},
        {"point in the last corner", 20, 12, {11, 11, 19, 19}},
        {"column", 20, 12, {2, 9, 6, 6}},
        {"last column", 20, 12, {2, 9, 19, 19}},
        {"row", 20, 12, {4, 4, 3, 15}},
        {"last row", 20, 12, {11, 11, 3, 15}},
        {"one-row page", 30, 1, {0, 0, 5, 20}},
        {"one-column page", 1, 30, {5, 20, 0, 0}},
    };
    for (const Case& c : cases) {
        for (double a : {0.0, 0.3, -0.3}) {
            MapPage m(c.pageW, c.pageH);
            const PixelRect& r = c.content;
            m.fill(r.top, r.left, r.bottom - r.top + 1, r.right - r.left + 1, 2);
            AreaRecord rec{};
            m.a().FillAreaRecord(&rec, r, 2, a);
            const std::string what = std::string(c.what) + " at " + std::to_string(a);
            EXPECT_GE(rec.width, 0) << what;
            EXPECT_GE(rec.height, 0) << what;
            EXPECT_GE(rec.rotWidth, 0) << what;
            EXPECT_GE(rec.rotHeight, 0) << what;
            EXPECT_GE(rec.left, 0) << what;
            EXPECT_GE(rec.top, 0) << what;
            EXPECT_LT(rec.left, c.pageW) << what;
            EXPECT_LT(rec.top, c.pageH) << what;
            EXPECT_LE(rec.left + rec.width, c.pageW) << what;
            EXPECT_LE(rec.top + rec.height, c.pageH) << what;
            if (a == 0) {  // the box is the content's, one pixel inside
                EXPECT_GE(rec.left, r.left) << what;
                EXPECT_LE(rec.left + rec.width, r.right + 1) << what;
                EXPECT_GE(rec.top, r.top) << what;
                EXPECT_LE(rec.top + rec.height, r.bottom + 1) << what;
            }
        }
    }
    // A box that clipping leaves past the last row or column moves onto it.
    MapPage m(100, 80);
    AreaRecord rec{};
    rec.top = 80, rec.height = 3, rec.cornerY = 1, rec.left = 101, rec.width = 0, rec.cornerX = 0;
    m.a().ClipAreaRecord(&rec);
    EXPECT_EQ(rec.top, 79); EXPECT_EQ(rec.height, 1); EXPECT_EQ(rec.cornerY, 2);
    EXPECT_EQ(rec.left, 99); EXPECT_EQ(rec.width, 0); EXPECT_EQ(rec.cornerX, 2);
}

TEST(AnalyzerGeometry, ContentBoxShrinksToLabelledPixels) {
    MapPage m(120, 260);
    PixelRect rect{0, 259, 0, 119};
    EXPECT_EQ(m.a().FitContentRect(&rect), 0);
    EXPECT_EQ(rect.top, 0); EXPECT_EQ(rect.bottom, 259);  // nothing labelled: unchanged
    m.fill(100, 55, 101, 1, 3);
    m.fill(150, 50, 1, 11, 1);
    EXPECT_EQ(m.a().FitContentRect(&rect), 0);
    EXPECT_EQ(rect.top, 100);
    EXPECT_EQ(rect.bottom, 200);
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.right, 60);
}

TEST(AnalyzerGeometry, EdgeBandsAreTrimmedInThePhotoPass) {
    // A region of 50 x 40 pixels whose first three columns held only edge
    // pixels in the first labelling.  The band search finds a near band of
    // 2 and trims it when the limit allows and the side is not on the page
    // edge (or the rectangle is turned by more than 0.01 radian).
    struct Case {
        int32_t left, trim;
        double angle;
        bool trimmed;
    } cases[] = {{20, 4, 0, true}, {20, 2, 0, false}, {0, 4, 0, false}, {0, 4, 0.02, true},
                 {0, 4, -0.02, false}};
    for (const Case& c : cases) {
        PageUnderTest t(synth::Page(100, 80));
        t.params.maxEdgeTrim = c.trim;
        AnalyzerProbe a(&t.params, EdgeMargins{});
        std::vector<std::string> rows(80, std::string(100, '.'));
        for (int32_t r = 20; r < 60; ++r) {
            for (int32_t col = c.left; col < c.left + 50; ++col) rows[size_t(r)][size_t(col)] = '#';
        }
        std::vector<const char*> ptrs;
        for (auto& r : rows) ptrs.push_back(r.c_str());
        a.set_map(ptrs);
        a.copy_labels_to_fg();
        for (int32_t r = 20; r < 60; ++r) {
            for (int32_t col = c.left; col < c.left + 3; ++col) a.set_fg(r, col, 0);
        }
        AreaRecord plain{}, trimmed{};
        a.FillAreaRecord(&plain, PixelRect{20, 59, c.left, c.left + 49}, 1, c.angle);
        a.set_photo_pass(1);
        a.FillAreaRecord(&trimmed, PixelRect{20, 59, c.left, c.left + 49}, 1, c.angle);
        if (c.trimmed && c.angle == 0) {
            EXPECT_EQ(trimmed.rotWidth, plain.rotWidth - 2);
            EXPECT_EQ(trimmed.left, c.left + 3);
        } else if (c.trimmed) {
            EXPECT_LT(trimmed.rotWidth, plain.rotWidth) << c.left << " " << c.angle;
        } else {
            EXPECT_EQ(trimmed.rotWidth, plain.rotWidth) << c.left << " " << c.angle;
            EXPECT_EQ(trimmed.left, plain.left);
        }
        EXPECT_EQ(trimmed.rotHeight, plain.rotHeight);
    }
}

}  // namespace
