// Whole analyses of synthetic pages: what was drawn (text at known angles,
// photos at known places, solid blocks, outlines, noise) against what the
// analyser reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "analyzer_probe.h"

using namespace inkdrv;

namespace {

// Draws pages whose content is known exactly, runs whole analyses on them and compares the
// reported page kind, areas and colours with what was drawn. Each test draws on a synth::Page,
// most pass it to analyse(), and then they query the returned Analysis through area() and color().
// Two measures turn a record back into geometry: coverage() tells how much of the drawn content
// its rectangle holds, and corner_error() how far its corners lie from the drawn ones. The noise
// and tiny pages check limits instead of exact answers, and the final test pins a hash of complete
// analyses.
constexpr double kPi = 3.14159265358979323846;
// 600 x 800 gives 480000 pixels, with the middle at (300, 400), where centred_text() puts its
// block by default.
constexpr int32_t kW = 600, kH = 800;

struct Analysis {
    std::unique_ptr<PageAnalyzer> analyzer;
    AnalyzerParams params{};
    // The -9 values are given by no successful analysis here, so a test can tell that Analyze left
    // the result alone.
    AnalysisResult result{-9, -9, -9};
    int16_t status = -1;

    // A refused index is reported as a test failure but does not stop the test; the caller then
    // goes on with the zeroed record unless GetArea wrote to it.
    AreaRecord area(int16_t index) const {
        AreaRecord rec{};
        EXPECT_EQ(analyzer->GetArea(index, &rec), 0) << "area " << index;
        return rec;
    }
    // The area index travels in the count field, so a copy is used: the stored result keeps the
    // real count for later checks.
    int16_t color(int16_t index) const {
        AnalysisResult r = result;
        r.count = index;
        EXPECT_EQ(analyzer->GetAreaColor(&r), 0);
        return r.color;
    }
};

Analysis analyse(const synth::Page& page) {
    Analysis a;
    a.params = synth::page_params(page);
    a.analyzer = std::make_unique<PageAnalyzer>(&a.params, synth::no_margins());
    a.status = a.analyzer->Analyze(&a.result);
    return a;
}

// A text block width x lines centred at (cx, cy), rotated by angleDeg.
synth::TextBlock centred_text(double angleDeg, int32_t width = 380, int32_t lines = 24,
                              double cx = kW / 2.0, double cy = kH / 2.0) {
    // The text block is placed by its origin corner and turned about it, so the origin is worked
    // back from the wanted centre.
    synth::TextBlock t;
    t.width = width;
    t.lines = lines;
    t.angleDeg = angleDeg;
    // The height assumes 28 pixels per line. It has to agree with the line pitch of
    // synth::draw_text, or the block drifts off its centre.
    const double a = angleDeg * kPi / 180, W = width, H = lines * 28.0;
    // Subtracts the turned half diagonal from the centre. At 0 degrees with the default 380 x 24
    // lines, H is 672 and the origin becomes (300 - 190, 400 - 336) = (110, 64).
    t.x = cx - (W / 2 * std::cos(a) - H / 2 * std::sin(a));
    t.y = cy - (W / 2 * std::sin(a) + H / 2 * std::cos(a));
    return t;
}

// Share of the pixels that lie inside the record's rotated rectangle, by
// the record's point formula.
double coverage(const AreaRecord& rec, const synth::Pixels& pixels) {
    // The record's rectangle starts at its corner point, which is stored relative to the
    // page-aligned box, and is turned by the angle about that point.
    const double x0 = rec.left + rec.cornerX, y0 = rec.top + rec.cornerY;
    const double ca = std::cos(rec.angle), sa = std::sin(rec.angle);
    int64_t inside = 0;
    for (auto [row, col] : pixels) {
        // The inverse rotation brings the pixel into the rectangle's own axes, u along its width
        // and v along its height, where the inside test is a plain range check.
        const double u = (col - x0) * ca + (row - y0) * sa;
        const double v = -(col - x0) * sa + (row - y0) * ca;
        inside += u >= 0 && v >= 0 && u < rec.rotWidth && v < rec.rotHeight;
    }
    // The pixel list must not be empty: 0 / 0 gives NaN, and a comparison such as EXPECT_GE then
    // fails.
    return double(inside) / double(pixels.size());
}

// Largest distance between the corners of the record's rectangle and the
// corners of a drawn block (the block's pixels run from its origin to one
// pixel short of origin + size).
double corner_error(const AreaRecord& rec, double x, double y, int32_t w, int32_t h,
                    double angleDeg) {
    const double a = angleDeg * kPi / 180;
    const double ra = rec.angle;
    double worst = 0;
    // Bit 0 of the corner number picks the far end of the width and bit 1 the far end of the
    // height, so 0 to 3 run through the four corners, and the same corner is compared on both
    // rectangles.
    for (int corner = 0; corner < 4; ++corner) {
        const double u = corner & 1 ? w - 1 : 0, v = corner & 2 ? h - 1 : 0;
        const double dx = x + u * std::cos(a) - v * std::sin(a);
        const double dy = y + u * std::sin(a) + v * std::cos(a);
        const double ru = corner & 1 ? rec.rotWidth : 0, rv = corner & 2 ? rec.rotHeight : 0;
        const double rx = rec.left + rec.cornerX + ru * std::cos(ra) - rv * std::sin(ra);
        const double ry = rec.top + rec.cornerY + ru * std::sin(ra) + rv * std::cos(ra);
        // The worst corner counts, so errors in place, size and angle all show. A record that
        // starts one pixel inside on both near sides and ends on the last row and column scores
        // hypot(1, 1), about 1.41.
        worst = std::max(worst, std::hypot(rx - dx, ry - dy));
    }
    return worst;
}

TEST(AnalyzerPages, BlankPageFindsNothing) {
    synth::Page page(kW, kH);
    Analysis a = analyse(page);
    EXPECT_EQ(a.status, kAnalyzeNothingFound);
    // Both fields still hold their starting value: an analysis that finds nothing does not write
    // the result.
    EXPECT_EQ(a.result.count, -9);
    EXPECT_EQ(a.result.kind, -9);
}

TEST(AnalyzerPages, RuleAloneIsErased) {
    synth::Page page(kW, kH);
    // A bar 2 rows high and 300 columns wide, starting at row 400, column 150.
    page.fill_rect(400, 150, 2, 300, 0, 0, 0);
    Analysis a = analyse(page);
    EXPECT_EQ(a.status, kAnalyzeNothingFound);
    EXPECT_EQ(a.analyzer->GetAreaCount(6), 0);
    long size = 0;
    const int32_t* map = a.analyzer->GetLabelMap(&size);
    ASSERT_NE(map, nullptr);
    // The label map can still be read after an analysis that found nothing, and the rule's own 600
    // pixels must be 0 in it like the rest.
    EXPECT_EQ(std::count(map, map + kW * kH, 0), kW * kH);
}

TEST(AnalyzerPages, StraightTextGetsItsContentBoxUnrotated) {
    for (bool greyBackground : {false, true}) {
        // A grey of 189 must be recognised as a uniform background and white must not; the box
        // expected around the text is the same either way.
        synth::Page page(kW, kH, greyBackground ? 189 : 255);
        const synth::Pixels glyphs = synth::draw_text(page, centred_text(0));
        Analysis a = analyse(page);
        ASSERT_EQ(a.status, 0);
        EXPECT_EQ(a.analyzer->IsUniformBackground(), greyBackground ? 1 : 0);
        EXPECT_EQ(a.result.kind, kPageText);
        EXPECT_EQ(a.result.count, 0);
        // The limits start inverted, so the first glyph pixel replaces them.
        int32_t top = kH, bottom = -1, left = kW, right = -1;
        for (auto [r, c] : glyphs) {
            top = std::min(top, r), bottom = std::max(bottom, r);
            left = std::min(left, c), right = std::max(right, c);
        }
        const AreaRecord rec = a.area(0);
        EXPECT_EQ(rec.angle, 0.0);
        // The record lies one pixel inside the glyph box. Glyph columns 112 to 487, for example,
        // would give left 113 and width 487 - 112 - 1 = 374.
        EXPECT_EQ(rec.top, top + 1);
        EXPECT_EQ(rec.left, left + 1);
        EXPECT_EQ(rec.width, right - left - 1);
        EXPECT_EQ(rec.height, bottom - top - 1);
        EXPECT_EQ(rec.rotWidth, rec.width);
        EXPECT_EQ(rec.rotHeight, rec.height);
        EXPECT_EQ(rec.cornerX, 0);
        EXPECT_EQ(rec.cornerY, 0);
        EXPECT_EQ(a.color(0), 0);
    }
}

TEST(AnalyzerPages, SkewedTextIsMeasured) {
    struct Case {
        // The larger angles get twice the tolerance, in degrees; both signs are tried to catch a
        // mirrored angle.
        double angle, tolerance;
    } cases[] = {{3, 0.5}, {-3, 0.5}, {20, 1}, {-20, 1}};
    for (const Case& c : cases) {
        for (uint32_t seed : {1u, 7u}) {
            synth::Page page(kW, kH);
            synth::TextBlock text = centred_text(c.angle);
            text.seed = seed;
            const synth::Pixels glyphs = synth::draw_text(page, text);
            Analysis a = analyse(page);
            ASSERT_EQ(a.status, 0);
            EXPECT_EQ(a.result.kind, kPageText);
            const AreaRecord rec = a.area(0);
            EXPECT_NEAR(rec.angle * 180 / kPi, c.angle, c.tolerance) << c.angle << " seed " << seed;
            // A few glyph pixels on the rim may fall outside, since the rectangle is drawn
            // slightly inside the content.
            EXPECT_GE(coverage(rec, glyphs), 0.98) << c.angle << " seed " << seed;
            // The rectangle is the text's own, not the page-aligned box:
            // its sides are the glyphs' extent along and across the lines.
            const double t = c.angle * kPi / 180;
            // The range starts reversed, so the first glyph sets both ends.
            double minU = 1e9, maxU = -1e9, minV = 1e9, maxV = -1e9;
            for (auto [r, col] : glyphs) {
                // Turns each glyph pixel back by the true angle, not the measured one. The choice
                // of origin does not matter, because only the differences between largest and
                // smallest values are used.
                const double u = (col - text.x) * std::cos(t) + (r - text.y) * std::sin(t);
                const double v = -(col - text.x) * std::sin(t) + (r - text.y) * std::cos(t);
                minU = std::min(minU, u), maxU = std::max(maxU, u);
                minV = std::min(minV, v), maxV = std::max(maxV, v);
            }
            // A page-aligned box would fail here: at 20 degrees a 380 x 672 block spans about 587
            // columns, not 380.
            EXPECT_NEAR(rec.rotWidth, maxU - minU, 6) << c.angle << " seed " << seed;
            EXPECT_NEAR(rec.rotHeight, maxV - minV, 6) << c.angle << " seed " << seed;
        }
    }
}

TEST(AnalyzerPages, PhotosAreFoundWithTheirColour) {
    struct Case {
        const char* what;
        double angle;
        int tint[3];
        int16_t color;
    } cases[] = {{"tinted", 0, {20, 0, -20}, 1},
                 {"grey", 0, {0, 0, 0}, 0},
                 {"tinted at 10 degrees", 10, {20, 0, -20}, 1},
                 {"grey at -10 degrees", -10, {0, 0, 0}, 0}};
    for (const Case& c : cases) {
        synth::Page page(kW, kH);
        synth::PhotoBlock photo;
        photo.x = 170, photo.y = 230, photo.angleDeg = c.angle;
        // The tint shifts the three channels apart by up to 40, which is what separates the
        // coloured cases from the grey ones.
        std::copy(c.tint, c.tint + 3, photo.tint);
        synth::draw_photo(page, photo);
        Analysis a = analyse(page);
        ASSERT_EQ(a.status, 0) << c.what;
        EXPECT_EQ(a.result.kind, kPagePhotos) << c.what;
        ASSERT_EQ(a.result.count, 1) << c.what;
        EXPECT_EQ(a.analyzer->GetAreaCount(kRegionPhoto), 1);
        const AreaRecord rec = a.area(1);
        // The angle is in radians; 0.02 is a little over one degree.
        EXPECT_NEAR(rec.angle, c.angle * kPi / 180, 0.02) << c.what;
        EXPECT_NEAR(rec.rotWidth, 300, 3) << c.what;
        EXPECT_NEAR(rec.rotHeight, 200, 3) << c.what;
        EXPECT_LE(corner_error(rec, photo.x, photo.y, 300, 200, c.angle), 2.5) << c.what;
        EXPECT_EQ(a.color(1), c.color) << c.what;
        // Only an unturned photo fills its page-aligned box. At 10 degrees the box of a 300 x 200
        // photo is about 300 * cos + 200 * sin = 330 columns wide.
        if (c.angle == 0) {
            EXPECT_NEAR(rec.top, 230, 2);
            EXPECT_NEAR(rec.left, 170, 2);
            EXPECT_NEAR(rec.width, 300, 2);
            EXPECT_NEAR(rec.height, 200, 2);
        }
    }
}

TEST(AnalyzerPages, TwoPhotosGetTwoAreas) {
    synth::Page page(kW, kH);
    synth::PhotoBlock tinted;
    tinted.x = 100, tinted.y = 60, tinted.tint[0] = 20, tinted.tint[2] = -20;
    synth::draw_photo(page, tinted);
    synth::PhotoBlock grey;
    grey.x = 150, grey.y = 450, grey.width = 250, grey.height = 250, grey.seed = 4;
    synth::draw_photo(page, grey);
    Analysis a = analyse(page);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.result.kind, kPagePhotos);
    ASSERT_EQ(a.result.count, 2);
    // Photo records start at 1, and here the upper photo comes first.
    const AreaRecord first = a.area(1), second = a.area(2);
    EXPECT_LE(corner_error(first, 100, 60, 300, 200, 0), 2.5);
    EXPECT_LE(corner_error(second, 150, 450, 250, 250, 0), 2.5);
    EXPECT_EQ(a.color(1), 1);
    EXPECT_EQ(a.color(2), 0);
    // After the photo pass the page record is empty.
    const AreaRecord page0 = a.area(0);
    // GetArea still succeeds for index 0, so a caller has to look at the size, not the status, to
    // see that no page rectangle is given.
    EXPECT_EQ(page0.width, 0);
    EXPECT_EQ(page0.height, 0);
    EXPECT_EQ(a.color(0), 0);
}

TEST(AnalyzerPages, PhotosJoinedByTheirEdgesGiveOneArea) {
    // Two photos one white pixel apart: separate photo regions at first, one
    // region once the edge pixels of the gap join them.
    synth::Page page(kW, kH);
    synth::PhotoBlock left;
    left.x = 100, left.y = 200, left.width = 150;
    synth::draw_photo(page, left);
    synth::PhotoBlock right = left;
    // The left photo covers columns 100 to 249 and the right one 251 to 400, which leaves column
    // 250 white and makes the joined area 301 wide. The other settings are copied so that both
    // share their rows.
    right.x = 251, right.seed = 5;
    synth::draw_photo(page, right);
    Analysis a = analyse(page);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.result.kind, kPagePhotos);
    ASSERT_EQ(a.result.count, 1);
    EXPECT_LE(corner_error(a.area(1), 100, 200, 301, 200, 0), 2.5);
}

TEST(AnalyzerPages, PhotoAmongTextMakesAPhotoPage) {
    synth::Page page(kW, kH);
    synth::PhotoBlock photo;
    photo.x = 150, photo.y = 40, photo.width = 200, photo.height = 150;
    synth::draw_photo(page, photo);
    // 18 lines are 504 pixels high, so the text block starts at row 500 - 252 = 248, clear of the
    // photo, which ends at row 189.
    synth::draw_text(page, centred_text(0, 380, 18, kW / 2.0, 500));
    Analysis a = analyse(page);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.result.kind, kPagePhotos);
    EXPECT_EQ(a.result.count, 1);
    EXPECT_LE(corner_error(a.area(1), 150, 40, 200, 150, 0), 2.5);
    // After the photo pass the regions are photos or ignored, and only the
    // photos are counted.
    long size = 0;
    const int16_t* kinds = a.analyzer->GetAreaKinds(&size);
    ASSERT_NE(kinds, nullptr);
    // The size is in bytes and a kind takes two, hence size / 2 entries.
    for (long i = 0; i < size / 2; ++i) {
        EXPECT_TRUE(kinds[i] == kRegionPhoto || kinds[i] == kRegionIgnored) << kinds[i];
    }
    EXPECT_EQ(std::count(kinds, kinds + size / 2, kRegionPhoto), 1);
    EXPECT_EQ(a.analyzer->GetAreaCount(kRegionText), 0);
}

TEST(AnalyzerPages, RedBlockIsAPictureUnlessTextWeighs) {
    // Text below 5 % of the classified pixels leaves a picture page.
    struct Case {
        int32_t lines, width;  // of text below the block; no lines for none
        int16_t kind;
    } cases[] = {{0, 0, kPagePictures}, {1, 160, kPagePictures}, {6, 480, kPageTextWithPictures}};
    for (const Case& c : cases) {
        synth::Page page(kW, kH);
        // The block has 40000 pixels. If they count in full, text needs about 40000 * 5 / 95 =
        // 2105 pixels to reach 5 %.
        page.fill_rect(100, 200, 200, 200, 255, 0, 0);
        if (c.lines > 0) synth::draw_text(page, centred_text(0, c.width, c.lines, kW / 2.0, 560));
        Analysis a = analyse(page);
        ASSERT_EQ(a.status, 0);
        EXPECT_EQ(a.result.kind, c.kind) << c.lines;
        EXPECT_EQ(a.analyzer->GetAreaCount(kRegionPicture), 1);
        // The count is the number of photo areas, so it stays 0 even though a picture region was
        // found.
        EXPECT_EQ(a.result.count, 0);
        EXPECT_EQ(a.area(0).angle, 0.0);
        // The red block makes the page record coloured, also when the text around it is black.
        EXPECT_EQ(a.color(0), 1);
    }
}

TEST(AnalyzerPages, OutlineWithTextIsMeasuredFromFourPercentCoverage) {
    // An outline is sparse; with text beside it the page is text whose
    // record is measured only when the text covers 4 % of the page.
    struct Case {
        int32_t lines;
        bool measured;
    } cases[] = {{0, false}, {10, false}, {14, true}};
    for (const Case& c : cases) {
        synth::Page page(kW, kH);
        synth::draw_outline(page, 30, 200, 200, 2, 0);
        synth::Pixels glyphs;
        if (c.lines > 0) {
            synth::TextBlock text;
            // The text is turned by 3 degrees so that a measured record can be told from an
            // unmeasured one by its angle. The origin is fixed, so more lines extend the block
            // downwards only.
            text.x = 110, text.y = 260, text.width = 380, text.lines = c.lines, text.angleDeg = 3;
            glyphs = synth::draw_text(page, text);
        }
        Analysis a = analyse(page);
        ASSERT_EQ(a.status, 0);
        EXPECT_EQ(a.analyzer->GetAreaCount(kRegionSparse), 1);
        if (c.lines == 0) {
            EXPECT_EQ(a.result.kind, kPagePictures);
            continue;
        }
        // 4 % of the page is 19200 pixels. The check below tests the drawing itself: if the glyphs
        // change and a case slips to the other side of the limit, it fails here and not only in
        // the angle.
        const double share = double(glyphs.size()) / (kW * kH);
        EXPECT_EQ(share >= 0.04, c.measured) << share;
        EXPECT_EQ(a.result.kind, kPageText);
        const AreaRecord rec = a.area(0);
        if (c.measured) {
            EXPECT_NEAR(rec.angle * 180 / kPi, 3, 0.5);
        } else {
            // The text is still turned by 3 degrees; the 0 shows that its angle was not measured.
            EXPECT_EQ(rec.angle, 0.0);
        }
    }
}

TEST(AnalyzerPages, PixelLayoutsGiveTheSameAnswers) {
    // One function draws the same content on each page, so the pages differ in byte layout alone.
    auto draw = [](synth::Page& page) {
        synth::PhotoBlock photo;
        photo.x = 170, photo.y = 230, photo.angleDeg = 10, photo.tint[0] = 20, photo.tint[2] = -20;
        synth::draw_photo(page, photo);
        synth::draw_text(page, centred_text(0, 380, 4, kW / 2.0, 650));
    };
    synth::Page rgb(kW, kH);
    draw(rgb);
    Analysis ref = analyse(rgb);
    ASSERT_EQ(ref.status, 0);
    const AreaRecord refRec = ref.area(1);
    for (int16_t layout : {kLayoutBGR, kLayoutXRGB}) {
        // The rows take 600 * 3 + 5 = 1805 or 600 * 4 + 5 = 2405 bytes, so code that computes the
        // row length from the width would read shifted pixels.
        synth::Page page(kW, kH, 255, layout, 5);  // rows padded by 5 bytes
        draw(page);
        Analysis a = analyse(page);
        ASSERT_EQ(a.status, 0);
        EXPECT_EQ(a.result.kind, ref.result.kind);
        EXPECT_EQ(a.result.count, ref.result.count);
        const AreaRecord rec = a.area(1);
        EXPECT_EQ(rec.left, refRec.left);
        EXPECT_EQ(rec.top, refRec.top);
        EXPECT_EQ(rec.rotWidth, refRec.rotWidth);
        // Exact equality holds for a double here because the same pixel values must lead to the
        // same steps.
        EXPECT_EQ(rec.angle, refRec.angle);
        EXPECT_EQ(a.color(1), ref.color(1));
    }
}

TEST(AnalyzerPages, NoisePagesAreAnalysed) {
    for (int16_t layout : {kLayoutRGB, kLayoutXRGB}) {
        for (uint32_t seed : {3u, 4u}) {
            synth::Page page(301, 203, 255, layout, 3);
            synth::fill_noise(page, seed);
            Analysis a = analyse(page);
            EXPECT_TRUE(a.status == kAnalyzeOk || a.status == kAnalyzeNothingFound);
            if (a.status != kAnalyzeOk) continue;
            // Without photos only record 0 exists. The loop below includes n itself, so it checks
            // that record in either case.
            const int16_t n = a.result.kind == kPagePhotos ? a.result.count : 0;
            for (int16_t i = 0; i <= n; ++i) {
                const AreaRecord rec = a.area(i);
                EXPECT_GE(rec.left, 0);
                EXPECT_GE(rec.top, 0);
                EXPECT_LE(rec.left + rec.width, 301);
                EXPECT_LE(rec.top + rec.height, 203);
                a.color(i);
            }
        }
    }
}

// One-pixel-wide and one-row pages of every content: no step reads or
// writes outside its maps, and every record lies on the page with no
// negative size.
TEST(AnalyzerPages, DegeneratePagesAreAnalysed) {
    struct Case {
        int32_t w, h;
    } cases[] = {{1, 800}, {800, 1}, {2, 300}, {13, 6}, {7, 7}};
    for (const Case& c : cases) {
        for (int content = 0; content < 3; ++content) {
            synth::Page page(c.w, c.h);
            // The three contents are a full black page, noise and a full brown page.
            if (content == 0) page.fill_rect(0, 0, c.h, c.w, 0, 0, 0);
            if (content == 1) synth::fill_noise(page, 9);
            if (content == 2) page.fill_rect(0, 0, c.h, c.w, 120, 60, 30);
            AnalyzerParams p = synth::page_params(page);
            // The usual minimum sizes would be larger than most of these pages.
            p.minAreaWidthMm = p.minAreaHeightMm = 0;
            PageAnalyzer an(&p, EdgeMargins{});
            AnalysisResult res{};
            const int16_t st = an.Analyze(&res);
            EXPECT_TRUE(st == kAnalyzeOk || st == kAnalyzeNothingFound) << c.w << "x" << c.h;
            if (st != kAnalyzeOk) continue;
            // The record count depends on the page kind: photo pages have 0 to count, others have
            // only 0.
            for (int16_t i = 0; i <= (res.kind == kPagePhotos ? res.count : 0); ++i) {
                AreaRecord rec{};
                EXPECT_EQ(an.GetArea(i, &rec), 0);
                EXPECT_GT(std::cos(rec.angle), 0.0);  // below a quarter turn
                const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) +
                                         " content " + std::to_string(content);
                EXPECT_GE(rec.width, 0) << what;
                EXPECT_GE(rec.height, 0) << what;
                EXPECT_GE(rec.rotWidth, 0) << what;
                EXPECT_GE(rec.rotHeight, 0) << what;
                EXPECT_GE(rec.top, 0) << what;
                EXPECT_GE(rec.left, 0) << what;
                EXPECT_LT(rec.top, c.h) << what;
                EXPECT_LT(rec.left, c.w) << what;
                EXPECT_LE(rec.top + rec.height, c.h) << what;
                EXPECT_LE(rec.left + rec.width, c.w) << what;
                AnalysisResult q = res;
                // The index goes into a copy, because writing it to res would change this loop's
                // bound.
                q.count = i;
                an.GetAreaColor(&q);
            }
        }
    }
}

}  // namespace

namespace {

// FNV-1a over the analysis of a page: status, result, every area record
// (the angle by its bits), the label map and the region kinds.
uint64_t digest(const synth::Page& page) {
    // The start value and the multiplier are part of the pinned digests below; a change to either
    // changes them all.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        // Unsigned arithmetic wraps modulo 2^64, so overflow is well defined. Each byte is mixed
        // in before the multiplication, which makes the result depend on the order of the data.
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    auto mix32 = [&](int64_t v) {
        // The bytes are cut out by shifts, lowest first, so the hash does not depend on the byte
        // order of the machine. A negative value goes in as two's complement: -1 becomes four
        // bytes of 255.
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        mix(b, 4);
    };
    Analysis a = analyse(page);
    mix32(a.status), mix32(a.result.kind), mix32(a.result.count);
    // The loop stops at the first index that GetArea refuses, so the number of records need not be
    // known. After a status other than 0 no record is read.
    for (int16_t i = 0; a.status == 0; ++i) {
        AreaRecord rec{};
        if (a.analyzer->GetArea(i, &rec) != 0) break;
        for (int32_t v : {rec.top, rec.left, rec.width, rec.height, rec.rotWidth, rec.rotHeight,
                          rec.cornerX, rec.cornerY}) {
            mix32(v);
        }
        uint64_t bits;
        // Copying the bits catches differences that a comparison of doubles would miss, such as
        // 0.0 against -0.0.
        std::memcpy(&bits, &rec.angle, 8);
        mix32(int64_t(bits & 0xFFFFFFFFu)), mix32(int64_t(bits >> 32));
        mix32(a.color(i));
    }
    long size = 0;
    const int32_t* map = a.analyzer->GetLabelMap(&size);
    // The null check keeps a stale size from being used when there is no map; the size in bytes
    // gives four per entry.
    for (long i = 0; map != nullptr && i < size / 4; ++i) mix32(map[i]);
    const int16_t* kinds = a.analyzer->GetAreaKinds(&size);
    // Each two-byte kind is widened and enters the hash as four bytes.
    for (long i = 0; kinds != nullptr && i < size / 2; ++i) mix32(kinds[i]);
    return h;
}

// The same pages give the same bits on every platform: pinned digests of
// whole analyses (turned text, turned photos, noise).
TEST(AnalyzerPages, AnswersArePinned) {
    synth::Page text(kW, kH);
    synth::draw_text(text, centred_text(-3));
    synth::Page photos(kW, kH);
    synth::PhotoBlock tilted;
    tilted.x = 170, tilted.y = 60, tilted.angleDeg = 10, tilted.tint[0] = 20, tilted.tint[2] = -20;
    synth::draw_photo(photos, tilted);
    synth::PhotoBlock grey;
    // The second photo is untinted, square and turned the other way, so the digest covers both
    // colour answers and both signs of the angle.
    grey.x = 120, grey.y = 420, grey.width = 250, grey.height = 250, grey.angleDeg = -4;
    synth::draw_photo(photos, grey);
    synth::Page noise(301, 203);
    synth::fill_noise(noise, 3);
    // One changed bit in a label, a kind or an angle changes the digest. It tells that something
    // differs but not what, so the tests above are the place to find out before a new value is
    // pinned.
    EXPECT_EQ(digest(text), 0x2d898759792cba84ull);
    EXPECT_EQ(digest(photos), 0x9babbdba571a8b9aull);
    EXPECT_EQ(digest(noise), 0xabdb65a3e9d4bce4ull);
}

}  // namespace
