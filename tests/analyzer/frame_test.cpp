// The analyser object: construction, pixel readers, getters, refusal of bad
// input and behaviour when memory runs out.
#include <gtest/gtest.h>

#include <cmath>

#include "analyzer/analyzer_math.h"
#include "analyzer_probe.h"

using namespace inkdrv;

namespace {

// Builds small synthetic pages, hands them to the analyser and compares statuses, counts, records
// and raw readers with values worked out from what was drawn. The pixel readers and the millimetre
// conversion are tried without an analysis; the getters are tried before and after one, because
// until then they refuse or return null. The refusal cases each spoil one copy of a good parameter
// set. The last test repeats an analysis with memory running out one allocation later each time.
// AnalyzerProbe takes the place of PageAnalyzer where a test needs internal values or the failure
// hook.
TEST(AnalyzerFrame, PixelLayoutsOnOnePixel) {
    // Four different bytes, so a wrong channel order or offset shows up as a wrong value.
    const uint8_t pixel[4] = {10, 20, 30, 40};
    // Layout 1 takes the bytes backwards (30, 20, 10) and layout 2 skips the first of four (20,
    // 30, 40). Layouts 3 and -7 expect the same as layout 0, so values outside 0 to 2 fall back to
    // three bytes in red, green, blue order.
    struct Case {
        int16_t layout;
        int32_t bpp;
        uint8_t r, g, b;
    } cases[] = {{0, 3, 10, 20, 30}, {1, 3, 30, 20, 10}, {2, 4, 20, 30, 40}, {3, 3, 10, 20, 30},
                 {-7, 3, 10, 20, 30}};
    for (const Case& c : cases) {
        AnalyzerParams p{};
        p.image = pixel;
        p.width = p.height = 1;
        // Four bytes are long enough for one pixel of either size, so one row length serves the
        // 3-byte and the 4-byte layouts.
        p.bytesPerRow = 4;
        p.dpi = 100;
        p.pixelLayout = c.layout;
        PageAnalyzer a(&p, EdgeMargins{});
        EXPECT_EQ(a.GetBytesPerPixel(), c.bpp) << c.layout;
        EXPECT_EQ(a.GetRed(0), c.r) << c.layout;
        EXPECT_EQ(a.GetGreen(0), c.g) << c.layout;
        EXPECT_EQ(a.GetBlue(0), c.b) << c.layout;
        // The readers never reach outside the raster.
        EXPECT_EQ(a.GetRed(1), 0);
        EXPECT_EQ(a.GetRed(-1), 0);
    }
}

TEST(AnalyzerFrame, MillimetresToPixels) {
    EXPECT_EQ(PageAnalyzer::MmToPixels(25.4, 300), 300);
    // 0.1 mm is 0.1 / 25.4 * 300, about 1.18 pixels.
    EXPECT_EQ(PageAnalyzer::MmToPixels(0.1, 300), 1);
    EXPECT_EQ(PageAnalyzer::MmToPixels(0, 300), 0);
    // -0.1 mm is about -1.18 pixels. The expected 0 fits adding one half before truncating (-0.68
    // becomes 0); truncating -1.18 itself would give -1.
    EXPECT_EQ(PageAnalyzer::MmToPixels(-0.1, 300), 0);  // truncation toward zero
    // Converting a double that does not fit into an integer is undefined in C++, so the value has
    // to be limited before the conversion.
    EXPECT_EQ(PageAnalyzer::MmToPixels(1e300, 300), INT32_MAX);

    synth::Page page(10, 10);
    AnalyzerParams p = synth::page_params(page);
    EdgeMargins m{};
    m.top.mm = 1.27;  // 5.5 pixels at 100 dpi
    m.left.mm = 0;
    AnalyzerProbe a(&p, m);
    EXPECT_EQ(a.small_size(), 2);
    EXPECT_EQ(a.min_width(), 39);
    EXPECT_EQ(a.min_height(), 39);
    EXPECT_EQ(a.margin_width(0), 5);
    EXPECT_EQ(a.margin_width(2), 0);

    // Absurd sizes are clamped, never overflowed.
    p.dpi = INT32_MAX;
    p.minAreaWidthMm = INT32_MAX;
    // NaN compares false with any bound, so a plain range check can let it through; the expected
    // small size for it is 0.
    p.smallObjectMm = NAN;
    AnalyzerProbe huge(&p, m);
    EXPECT_EQ(huge.min_width(), INT16_MAX);
    EXPECT_EQ(huge.small_size(), 0);
}

TEST(AnalyzerFrame, GettersBeforeAndAfterAnalysis) {
    synth::Page page(200, 150);
    page.fill_rect(20, 20, 60, 80, 255, 0, 0);  // a red block: a picture
    // Columns 10, 19 and so on up to 181 give 20 marks, the number of text regions expected below.
    // Each is 4 wide at a step of 9, which leaves 5 blank columns between neighbours and keeps
    // them separate regions.
    for (int c = 10; c < 190; c += 9) page.fill_rect(120, c, 6, 4, 0, 0, 0);  // small marks
    AnalyzerParams p = synth::page_params(page);
    PageAnalyzer a(&p, EdgeMargins{});

    AreaRecord rec{};
    rec.id = 77;
    EXPECT_EQ(a.GetArea(0, &rec), 1);
    // For GetAreaColor the count field is an input, the index of the area asked about.
    AnalysisResult res{5, 6, 7};
    EXPECT_EQ(a.GetAreaColor(&res), 1);
    long size = -1;
    EXPECT_EQ(a.GetLabelMap(&size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(a.GetAreaKinds(&size), nullptr);
    for (int16_t k = 0; k < 9; ++k) EXPECT_EQ(a.GetAreaCount(k), 0);

    ASSERT_EQ(a.Analyze(&res), 0);
    EXPECT_EQ(res.kind, kPageTextWithPictures);
    EXPECT_EQ(a.GetAreaCount(kRegionPicture), 1);
    EXPECT_EQ(a.GetAreaCount(kRegionText), 20);
    EXPECT_EQ(a.GetAreaCount(6), 0);
    EXPECT_EQ(a.GetAreaCount(7), 0);
    EXPECT_NE(a.GetLabelMap(&size), nullptr);
    // Sizes are in bytes: 30000 pixels at 4 bytes here, and below 21 regions (the picture and 20
    // marks) at 2 bytes.
    EXPECT_EQ(size, 200L * 150 * 4);
    EXPECT_NE(a.GetAreaKinds(&size), nullptr);
    EXPECT_EQ(size, 21L * 2);
    ASSERT_EQ(a.GetArea(0, &rec), 0);
    EXPECT_EQ(rec.id, 77);  // left as it was
    // A page without photos has record 0 alone, so index 1 is refused just like -1, and so is
    // colour index 3 below.
    EXPECT_EQ(a.GetArea(1, &rec), 1);
    EXPECT_EQ(a.GetArea(-1, &rec), 1);
    res.count = 3;
    EXPECT_EQ(a.GetAreaColor(&res), 1);
}

TEST(AnalyzerFrame, SettersClampAndPersistAcrossAnalyses) {
    synth::Page page(60, 60, 190);  // uniform background: the threshold drops to 160
    AnalyzerParams p = synth::page_params(page);
    AnalyzerProbe a(&p, EdgeMargins{});
    a.SetThreshold(-5);
    EXPECT_EQ(a.threshold(), 0);
    a.SetThreshold(900);
    EXPECT_EQ(a.threshold(), 255);
    // 200 lies above the page's 190, while the 160 expected after the analysis lies below it: the
    // analysis replaces the value given to the setter.
    a.SetThreshold(200);
    AnalysisResult res{};
    EXPECT_EQ(a.Analyze(&res), 3);
    EXPECT_EQ(a.IsUniformBackground(), 1);
    EXPECT_EQ(a.threshold(), 160);

    // A second analysis starts again from the state the setters left and
    // gives the same answers.
    synth::Page mixed(240, 200);
    synth::PhotoBlock photo;
    photo.x = 30, photo.y = 20, photo.width = 120, photo.height = 80, photo.angleDeg = 8;
    synth::draw_photo(mixed, photo);
    synth::TextBlock text;
    text.x = 10, text.y = 130, text.width = 200, text.lines = 4;
    synth::draw_text(mixed, text);
    AnalyzerParams q = synth::page_params(mixed);
    PageAnalyzer b(&q, EdgeMargins{});
    AnalysisResult first{}, second{};
    ASSERT_EQ(b.Analyze(&first), 0);
    AreaRecord r1{}, r2{};
    // Area 1 is the first photo. Its fields, the angle included, are compared exactly, because a
    // repeated analysis must do the same arithmetic from the same starting state.
    ASSERT_EQ(b.GetArea(1, &r1), 0);
    ASSERT_EQ(b.Analyze(&second), 0);
    ASSERT_EQ(b.GetArea(1, &r2), 0);
    EXPECT_EQ(first.kind, second.kind);
    EXPECT_EQ(first.count, second.count);
    EXPECT_EQ(r1.top, r2.top);
    EXPECT_EQ(r1.left, r2.left);
    EXPECT_EQ(r1.width, r2.width);
    EXPECT_EQ(r1.height, r2.height);
    EXPECT_EQ(r1.rotWidth, r2.rotWidth);
    EXPECT_EQ(r1.rotHeight, r2.rotHeight);
    EXPECT_EQ(r1.angle, r2.angle);
    EXPECT_EQ(b.GetAreaCount(kRegionText), 0);  // the photo pass counts photos only
}

TEST(AnalyzerFrame, BadInputIsRefused) {
    synth::Page page(40, 30);
    page.fill_rect(5, 5, 10, 10, 0, 0, 0);
    const AnalyzerParams good = synth::page_params(page);
    AnalysisResult res{11, 12, 13};

    PageAnalyzer none(nullptr, EdgeMargins{});
    EXPECT_EQ(none.Analyze(&res), kAnalyzeBadInput);
    // The record pointer is null too, so the call has to answer 1 before writing through it.
    EXPECT_EQ(none.GetArea(0, nullptr), 1);
    long size = 0;
    EXPECT_EQ(none.GetLabelMap(&size), nullptr);

    // The good page has 40 pixels and 120 bytes per row. A row of 119 is one byte short, and
    // 4-byte pixels would need 160. The huge width comes with a matching row length, so the width
    // itself must be refused. 40000 x 40000 is 1.6 billion pixels, and INT32_MAX bytes times 60000
    // rows is far beyond 32 bits.
    struct Case {
        const char* what;
        void (*change)(AnalyzerParams&);
    } cases[] = {
        {"null image", [](AnalyzerParams& p) { p.image = nullptr; }},
        {"zero width", [](AnalyzerParams& p) { p.width = 0; }},
        {"zero height", [](AnalyzerParams& p) { p.height = 0; }},
        {"negative width", [](AnalyzerParams& p) { p.width = -3; }},
        {"row too short", [](AnalyzerParams& p) { p.bytesPerRow = p.width * 3 - 1; }},
        {"negative row", [](AnalyzerParams& p) { p.bytesPerRow = -120; }},
        {"row short for 4-byte pixels", [](AnalyzerParams& p) { p.pixelLayout = kLayoutXRGB; }},
        {"huge width", [](AnalyzerParams& p) { p.width = 1 << 20, p.bytesPerRow = 3 << 20; }},
        {"huge height", [](AnalyzerParams& p) { p.height = INT32_MAX; }},
        {"too many pixels",
         [](AnalyzerParams& p) { p.width = p.height = 40000, p.bytesPerRow = 120000; }},
        {"huge rows", [](AnalyzerParams& p) { p.bytesPerRow = INT32_MAX, p.height = 60000; }},
        {"zero dpi", [](AnalyzerParams& p) { p.dpi = 0; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from carrying over into the next.
        AnalyzerParams p = good;
        c.change(p);
        PageAnalyzer a(&p, EdgeMargins{});
        EXPECT_EQ(a.Analyze(&res), kAnalyzeBadInput) << c.what;
    }
    // Still the starting values: a refused analysis must leave the caller's result alone.
    EXPECT_EQ(res.count, 11);
    EXPECT_EQ(res.kind, 12);

    // One object is refused twice and then succeeds, so a refusal must not spoil it for later
    // calls.
    PageAnalyzer a(&good, EdgeMargins{});
    EXPECT_EQ(a.Analyze(nullptr), kAnalyzeBadInput);
    // A declared buffer smaller than the raster is refused; an exact one is not.
    a.SetImageSize(page.bytes.size() - 1);
    EXPECT_EQ(a.Analyze(&res), kAnalyzeBadInput);
    a.SetImageSize(page.bytes.size());
    EXPECT_EQ(a.Analyze(&res), kAnalyzeOk);
}

TEST(AnalyzerFrame, TinyPagesAnalyse) {
    for (int32_t w : {1, 2, 3}) {
        for (int32_t h : {1, 2, 5, 9}) {
            synth::Page page(w, h, 0);
            AnalyzerParams p = synth::page_params(page);
            // With the usual settings the minimum width is 39 pixels, far more than these pages
            // have.
            p.minAreaWidthMm = p.minAreaHeightMm = 0;
            p.smallObjectMm = 0;
            PageAnalyzer a(&p, EdgeMargins{});
            AnalysisResult res{};
            const int16_t st = a.Analyze(&res);
            EXPECT_TRUE(st == kAnalyzeOk || st == kAnalyzeNothingFound) << w << "x" << h;
        }
    }
}

// Every allocation of an analysis may fail: the analysis then answers 2
// and the object is destroyed without leaking.
TEST(AnalyzerFrame, MemoryExhaustionAtEveryStep) {
    synth::Page page(240, 200);
    synth::PhotoBlock photo;
    photo.x = 20, photo.y = 20, photo.width = 120, photo.height = 80, photo.tint[0] = 20;
    synth::draw_photo(page, photo);
    synth::TextBlock text;
    text.x = 10, text.y = 120, text.width = 200, text.lines = 4;
    synth::draw_text(page, text);
    AnalyzerParams p = synth::page_params(page);

    AnalysisResult full{};
    int64_t allocations = 0;
    {
        PageAnalyzer a(&p, EdgeMargins{});
        // The undisturbed run gives the reference answer. It must be a photo page, so that the
        // photo pass and its allocations are part of what fails below.
        ASSERT_EQ(a.Analyze(&full), 0);
        ASSERT_EQ(full.kind, kPagePhotos);
    }
    // Each round uses a new object and lets the failure come one allocation later. The first n
    // that lets the analysis finish is taken as the number of allocations it needs.
    for (int64_t n = 0;; ++n) {
        AnalyzerProbe a(&p, EdgeMargins{});
        a.fail_after(n);
        AnalysisResult res{};
        const int16_t st = a.Analyze(&res);
        if (st == 0) {
            allocations = n;
            EXPECT_EQ(res.kind, full.kind);
            EXPECT_EQ(res.count, full.count);
            break;
        }
        ASSERT_EQ(st, kAnalyzeNoMemory) << "allocation " << n;
        // Ends the test if the analysis reports lack of memory for ever larger n; the loop itself
        // has no bound.
        ASSERT_LT(n, 10000);
    }
    // If the failure hook had no effect, n = 0 would already succeed and this count would be 0.
    EXPECT_GT(allocations, 10);
}

}  // namespace
