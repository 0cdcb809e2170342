// Page skew of ordinary text pages: full-width paragraphs of word bars or
// of thin glyph strokes, drawn by the text page drawer (text_pages.h) at
// three page sizes and resolutions, turned about the page centre and
// analysed whole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analyzer/page_analyzer.h"
#include "text_pages.h"

using namespace inkdrv;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The analyser's settings for a drawn page: small objects 0.6 mm, minimum
// areas 10 mm, the other limits as on the synthetic pages.
AnalyzerParams params_for(const textpage::Page& page, int32_t dpi) {
    AnalyzerParams p{};
    p.sparseDensityLimit = 0.2;
    p.correlationLimit = 0.5;
    p.photoDensityLimit = 0.5;
    p.smallObjectMm = 0.6;
    p.image = page.rgb.data();
    p.width = page.width;
    p.height = page.height;
    p.bytesPerRow = 3 * page.width;
    p.dpi = dpi;
    p.minAreaWidthMm = p.minAreaHeightMm = 10;
    p.photoPercentLimit = 50;
    p.edgeThreshold = 300;
    p.maxEdgeTrim = 4;
    p.pixelLayout = kLayoutRGB;
    return p;
}

struct Sheet {
    int32_t width, height, dpi;
    double pointSize;
};

// Every page turned by these angles (degrees) gives its skew within half a
// degree, and a record whose rectangle is the text's own.
void check_turned_pages(const Sheet& sheet) {
    for (textpage::Style style : {textpage::Style::kWordBars, textpage::Style::kStrokes}) {
        for (uint32_t seed : {1u, 2u}) {
            for (double angle : {0.0, 1.5, -1.5, 3.0, -3.0, 6.0, -8.0}) {
                textpage::Layout layout;
                layout.width = sheet.width, layout.height = sheet.height, layout.dpi = sheet.dpi;
                layout.pointSize = sheet.pointSize - (seed == 2 ? 1 : 0);
                layout.style = style, layout.seed = seed, layout.angleDeg = angle;
                const textpage::Page page = textpage::draw(layout);
                const std::string what =
                    std::to_string(sheet.width) + "x" + std::to_string(sheet.height) +
                    (style == textpage::Style::kWordBars ? " bars" : " strokes") + " seed " +
                    std::to_string(seed) + " turned " + std::to_string(angle);

                const AnalyzerParams p = params_for(page, sheet.dpi);
                PageAnalyzer analyzer(&p, EdgeMargins{});
                AnalysisResult result{};
                ASSERT_EQ(analyzer.Analyze(&result), kAnalyzeOk) << what;
                ASSERT_EQ(result.kind, kPageText) << what;
                AreaRecord rec{};
                ASSERT_EQ(analyzer.GetArea(0, &rec), kAnalyzeOk) << what;
                if (angle == 0) {
                    EXPECT_EQ(rec.angle, 0.0) << what;
                } else {
                    EXPECT_NEAR(rec.angle * 180 / kPi, angle, 0.5) << what;
                }
                const double textW = page.right - page.left, textH = page.bottom - page.top;
                EXPECT_NEAR(rec.rotWidth, textW, 0.01 * textW + 4) << what;
                EXPECT_NEAR(rec.rotHeight, textH, 0.01 * textH + 4) << what;
            }
        }
    }
}

TEST(AnalyzerTextSkew, LetterPagesAt100Dpi) { check_turned_pages({850, 1100, 100, 10}); }
TEST(AnalyzerTextSkew, A4PagesAt150Dpi) { check_turned_pages({1240, 1754, 150, 11}); }
TEST(AnalyzerTextSkew, LetterPagesAt200Dpi) { check_turned_pages({1700, 2200, 200, 12}); }

class FineEstimate : public PageAnalyzer {
public:
    using PageAnalyzer::PageAnalyzer;
    using PageAnalyzer::EstimateSkewFine;
};

TEST(AnalyzerTextSkew, EvenlyPitchedLinesAreNotMatchedOneLineOff) {
    // One block of evenly pitched lines turned by 6 degrees: from the
    // nearest coarse angle the fine estimate measures the last degree.
    // Its strips' lines must be matched with the same lines of the next
    // strip, not with the lines one pitch off, which match almost as well
    // where no paragraph breaks the rhythm.
    for (textpage::Style style : {textpage::Style::kWordBars, textpage::Style::kStrokes}) {
        textpage::Layout layout;
        layout.pointSize = 9, layout.style = style, layout.seed = 2, layout.angleDeg = 6;
        layout.paragraphs = false;
        const textpage::Page page = textpage::draw(layout);
        const AnalyzerParams p = params_for(page, layout.dpi);
        FineEstimate analyzer(&p, EdgeMargins{});
        AnalysisResult result{};
        ASSERT_EQ(analyzer.Analyze(&result), kAnalyzeOk);  // leaves the text pixels labelled 1
        double angle = -5;
        int16_t axis = 1;
        ASSERT_EQ(analyzer.EstimateSkewFine(PixelRect{0, page.height - 1, 0, page.width - 1}, &angle,
                                            &axis),
                  kAnalyzeOk);
        EXPECT_NEAR(angle * 180 / kPi, -6, 0.5) << (style == textpage::Style::kWordBars ? "bars" : "strokes");
    }
}

}  // namespace
