// Region classification, the colour tests and the page classification.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analyzer_probe.h"

using namespace inkdrv;

namespace {

// Runs the steps before the region classification on a page and keeps the
// first label of each probe point, since text regions lose theirs.
struct Classified {
    // Takes the sizes in millimetres and writes them to t.params before creating its own analyser,
    // because the probe inside t was already built with the default settings. It then runs every
    // step up to LabelRegions, using the fixed threshold without a background check, so
    // ClassifyRegions can be called next.
    Classified(synth::Page page, int32_t dpi, int32_t minW, int32_t minH, double smallMm,
               double photoDensity = 0.5)
        : t(std::move(page)) {
        t.params.dpi = dpi;
        t.params.minAreaWidthMm = minW;
        t.params.minAreaHeightMm = minH;
        t.params.smallObjectMm = smallMm;
        t.params.photoDensityLimit = photoDensity;
        a = std::make_unique<AnalyzerProbe>(&t.params, EdgeMargins{});
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(a->MakeGrayImage(), 0);
        EXPECT_EQ(a->BinarizeFixed(), 0);
        EXPECT_EQ(a->MakeSaturationMap(), 0);
        EXPECT_EQ(a->LabelRegions(), 0);
    }
    int32_t label_at(int32_t r, int32_t c) const { return a->label(r, c); }
    // Declared before the analyser, which points at t.params, so that it is destroyed after it.
    PageUnderTest t;
    std::unique_ptr<AnalyzerProbe> a;
};

TEST(AnalyzerClassify, SmallAndThinRegions) {
    // 127 dpi: minimum area 20 mm x 1 mm = 100 x 5 pixels, small size
    // 0.6 mm = 3 pixels.
    synth::Page page(400, 300);
    // The table gives height before width, while the descriptions read width x height: "200 x 2"
    // is stored as 2, 200. The minimum size is inclusive, so 100 x 5 qualifies and 99 x 5 does
    // not. A region is erased only when both sides are within the small size of 3, which is why 4
    // x 2 survives as text.
    struct Shape {
        const char* what;
        int32_t top, left, h, w;
        int16_t kind;
        int32_t relabel;  // the map value afterwards: -1 for the region's own label
    } shapes[] = {
        {"exactly the minimum", 10, 10, 5, 100, kRegionPhoto, -1},
        {"one column short", 30, 10, 5, 99, kRegionText, 1},
        {"200 x 2: a rule", 50, 10, 2, 200, kRegionRule, 0},
        {"110 x 4: text", 70, 10, 4, 110, kRegionText, 1},
        {"3 x 3: erased", 90, 10, 3, 3, kRegionIgnored, 0},
        {"4 x 2: text", 90, 30, 2, 4, kRegionText, 1},
        {"2 x 160: a rule", 120, 10, 160, 2, kRegionRule, 0},
    };
    // The shapes are spaced apart so that each one becomes a region of its own.
    for (const Shape& s : shapes) page.fill_rect(s.top, s.left, s.h, s.w, 0, 0, 0);
    Classified c(std::move(page), 127, 20, 1, 0.6);
    ASSERT_EQ(c.a->min_width(), 100);
    ASSERT_EQ(c.a->min_height(), 5);
    ASSERT_EQ(c.a->small_size(), 3);
    std::vector<int32_t> labels;
    // The labels have to be read before ClassifyRegions, which overwrites text with 1 and erases
    // rules and specks to 0.
    for (const Shape& s : shapes) labels.push_back(c.label_at(s.top, s.left));
    ASSERT_EQ(c.a->ClassifyRegions(), 0);
    for (size_t i = 0; i < labels.size(); ++i) {
        const Shape& s = shapes[i];
        // The kind is looked up by the label saved earlier, since the region table still has its
        // entry after the map has lost the label.
        EXPECT_EQ(c.a->kind(labels[i]), s.kind) << s.what;
        EXPECT_EQ(c.label_at(s.top, s.left), s.relabel < 0 ? labels[i] : s.relabel) << s.what;
    }
    // The three are the block one column short, the 110 x 4 bar and the 4 x 2 mark.
    EXPECT_EQ(c.a->GetAreaCount(kRegionText), 3);
    EXPECT_EQ(c.a->GetAreaCount(kRegionPhoto), 1);
    EXPECT_EQ(c.a->GetAreaCount(6), 0);
    // The solid block's histograms agree: it got an area record.
    ASSERT_EQ(c.a->area_count(), 2);
    // The count is 1 even when no region earns a record, so entry 0 belongs to no region and the
    // first region's record is entry 1.
    EXPECT_EQ(c.a->area(1).id, labels[0]);
}

TEST(AnalyzerClassify, GreyPhotoNeedsItsDensity) {
    // The block is the same in both rounds; only the limit moves. Its density passes 0.5 but not
    // 1.5, and a large region that misses the limit becomes a picture instead of a photo.
    for (double limit : {0.5, 1.5}) {
        synth::Page page(300, 200);
        synth::PhotoBlock photo;
        photo.x = 40, photo.y = 30, photo.width = 150, photo.height = 100;
        synth::draw_photo(page, photo);
        Classified c(std::move(page), 100, 10, 10, 0.6, limit);
        // label_at takes the row first, so this is x = 100, y = 60, inside the block that spans x
        // 40 to 189 and y 30 to 129.
        const int32_t label = c.label_at(60, 100);
        ASSERT_EQ(c.a->ClassifyRegions(), 0);
        EXPECT_EQ(c.a->kind(label), limit < 1 ? kRegionPhoto : kRegionPicture);
        EXPECT_EQ(c.a->area_count(), 2);  // agreement 1: a record either way
    }
}

TEST(AnalyzerClassify, RedBlockIsAPictureWhateverItsColour) {
    synth::Page page(300, 200);
    // With the threshold at 200, green and blue at 0 fall below it and red at 255 does not, so the
    // red histogram stays empty while the other two fill. The grey level is about 76, so the block
    // is still foreground.
    page.fill_rect(20, 20, 100, 100, 255, 0, 0);
    Classified c(std::move(page), 100, 10, 10, 0.6);
    const int32_t label = c.label_at(50, 50);
    ASSERT_EQ(c.a->ClassifyRegions(), 0);
    EXPECT_EQ(c.a->kind(label), kRegionPicture);
    // Only the entry that belongs to no region is there: histograms that disagree earn no area
    // record, even for a region of full size.
    EXPECT_EQ(c.a->area_count(), 1);
    // Its histograms disagree (no red level at or below the threshold),
    // though it holds colour.
    int16_t agreement = 0, color = 0;
    ASSERT_EQ(c.a->TestRegionColors(label, &agreement, &color), 0);
    EXPECT_EQ(agreement, 2);
    EXPECT_EQ(color, 1);
}

TEST(AnalyzerClassify, SparseRegionsAbsorbWhatTheyHold) {
    // An outline is sparse and absorbs the mark inside it.
    synth::Page page(300, 300);
    synth::draw_outline(page, 50, 50, 150, 2, 0);
    // At 100 dpi the 10 mm minimum is about 39 pixels and the small size about 2, so on its own
    // this 6 x 6 mark would be classified as text.
    page.fill_rect(100, 100, 6, 6, 0, 0, 0);
    Classified c(std::move(page), 100, 10, 10, 0.6);
    const int32_t outline = c.label_at(50, 50), mark = c.label_at(100, 100);
    ASSERT_EQ(c.a->ClassifyRegions(), 0);
    EXPECT_EQ(c.a->kind(outline), kRegionSparse);
    // Absorbing rewrites the mark's pixels to the outline's label. The mark's own entry stays in
    // the region table with a pixel count of 0, and it is not counted as text.
    EXPECT_EQ(c.label_at(100, 100), outline);
    EXPECT_EQ(c.a->region(mark).pixels, 0);
    EXPECT_EQ(c.a->GetAreaCount(kRegionSparse), 1);
    EXPECT_EQ(c.a->GetAreaCount(kRegionText), 0);
}

TEST(AnalyzerClassify, PhotoPassMakesNoSparseRegionsAndNoRecords) {
    synth::Page page(300, 300);
    synth::draw_outline(page, 50, 50, 150, 2, 0);
    synth::PhotoBlock photo;
    photo.x = 20, photo.y = 220, photo.width = 200, photo.height = 60;
    synth::draw_photo(page, photo);
    Classified c(std::move(page), 100, 10, 10, 0.6);
    const int32_t outline = c.label_at(50, 50), block = c.label_at(250, 100);
    // The flag is set after labelling because it is ClassifyRegions whose behaviour is tested
    // here.
    c.a->set_photo_pass(1);
    ASSERT_EQ(c.a->ClassifyRegions(), 0);
    // This only rules out the sparse kind that the same outline gets in a normal pass.
    EXPECT_NE(c.a->kind(outline), kRegionSparse);
    EXPECT_EQ(c.a->kind(block), kRegionPhoto);
    // Nothing was added to the one entry that is always there, though the block is still
    // recognised as a photo.
    EXPECT_EQ(c.a->area_count(), 1);
}

TEST(AnalyzerClassify, ChromaNeedsElevenPixelsAtOneLevel) {
    // RGB (100, 100, 125) has saturation level 2, the lowest level that
    // counts as colour at the default chroma threshold (trunc(0.01 x 255)).
    for (int32_t coloured : {10, 11}) {
        synth::Page page(40, 20, 100);
        // Ten pixels fill columns 2 to 11 of row 2, and the eleventh starts row 3. All have the
        // same colour, so they fall on one saturation level: ten are ignored, eleven count.
        for (int32_t i = 0; i < coloured; ++i) page.set(2 + i / 10, 2 + i % 10, 100, 100, 125);
        PageUnderTest t(std::move(page));
        ASSERT_EQ(t.probe.MakeSaturationMap(), 0);
        const std::string all(40, '#');
        // Every pixel gets map value 1, so in mode 1 a record with id 1 matches the whole page and
        // one with id 2 matches nothing.
        t.probe.set_map(std::vector<const char*>(20, all.c_str()));
        AreaRecord box{};
        box.width = 40, box.height = 20;
        // Starts at a value the test never expects, so a result that was not written would fail
        // the comparison.
        int16_t color = -1;
        ASSERT_EQ(t.probe.TestChroma(box, &color, 0), 0);
        EXPECT_EQ(color, coloured == 11 ? 1 : 0);
        // Mode 1 takes the pixels of the record's id only, other modes none.
        box.id = 1;
        ASSERT_EQ(t.probe.TestChroma(box, &color, 1), 0);
        EXPECT_EQ(color, coloured == 11 ? 1 : 0);
        box.id = 2;
        ASSERT_EQ(t.probe.TestChroma(box, &color, 1), 0);
        // With no pixels taken the highest level found is 0, which is below the default threshold
        // of 2.
        EXPECT_EQ(color, 0);
        t.probe.SetColorThreshold(0);
        ASSERT_EQ(t.probe.TestChroma(box, &color, 7), 0);
        EXPECT_EQ(color, 1);  // level 0 reaches a threshold of 0
    }
}

TEST(AnalyzerClassify, RegionWithNothingAtOrBelowTheThresholdDisagrees) {
    // Pixels at 210 are foreground under a split of 216 but above the
    // object's threshold 200, so every histogram stays empty.
    synth::Page page(40, 40, 210);
    PageUnderTest t(std::move(page));
    std::vector<std::string> rows(40, std::string(40, '.'));
    // Replaces 20 characters with 20, so each row keeps its 40 characters. The square covers rows
    // and columns 5 to 24.
    for (int r = 5; r < 25; ++r) rows[size_t(r)].replace(5, 20, 20, '#');
    std::vector<const char*> ptrs;
    // The pointers are taken after the last change to the strings, since editing a string can
    // invalidate them.
    for (auto& r : rows) ptrs.push_back(r.c_str());
    ASSERT_EQ(t.probe.MakeGrayImage(), 0);
    ASSERT_EQ(t.probe.MakeSaturationMap(), 0);
    // The map is written by hand because BinarizeFixed at 200 would leave pixels of 210 as
    // background and there would be no region to test.
    t.probe.set_map(ptrs);
    ASSERT_EQ(t.probe.LabelRegions(), 0);
    int16_t agreement = 0, color = -1;
    // Label 2 is the first one LabelRegions gives out, and the square is the only region.
    ASSERT_EQ(t.probe.TestRegionColors(2, &agreement, &color), 0);
    EXPECT_EQ(agreement, 2);
    EXPECT_EQ(color, 0);
}

TEST(AnalyzerClassify, RectContainsIncludesTheEdges) {
    // The four values are two ranges, low then high: 10 to 20 and 30 to 40. That is why {11, 19,
    // 31, 39} lies inside, while 29 as the third value falls below the second range.
    const PixelRect outer{10, 20, 30, 40};
    EXPECT_TRUE(AnalyzerProbe::RectContains(outer, outer));
    EXPECT_TRUE(AnalyzerProbe::RectContains(outer, PixelRect{11, 19, 31, 39}));
    EXPECT_FALSE(AnalyzerProbe::RectContains(outer, PixelRect{9, 20, 30, 40}));
    EXPECT_FALSE(AnalyzerProbe::RectContains(outer, PixelRect{10, 21, 30, 40}));
    EXPECT_FALSE(AnalyzerProbe::RectContains(outer, PixelRect{10, 20, 29, 40}));
    EXPECT_FALSE(AnalyzerProbe::RectContains(outer, PixelRect{10, 20, 30, 41}));
}

TEST(AnalyzerClassify, PageKindFromCountsAndShares) {
    // The digits in the field names stand for the kinds: 4 text, 1 photo, 2 picture, 5 sparse. A
    // single photo decides the page, even against 300 text regions. Otherwise text is weighed by
    // its share of the pixels: against sparse regions 140 / 1140 is 12.3 % and loses, 180 / 1180
    // is 15.3 % and wins; against pictures 4 / 100 loses and 5 / 100 is enough for a mixed page.
    struct Case {
        const char* what;
        int32_t c4, c1, c2, c5;
        int64_t p4, p1, p2, p5;
        int16_t status, kind;
    } cases[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, 0, 0, kAnalyzeNothingFound, -9},
        {"sparse only", 0, 0, 0, 3, 0, 0, 0, 900, 0, kPagePictures},
        {"pictures only", 0, 0, 2, 0, 0, 0, 500, 0, 0, kPagePictures},
        {"photo only", 0, 1, 0, 0, 0, 800, 0, 0, 0, kPagePhotos},
        {"photo and picture", 0, 1, 1, 0, 0, 800, 800, 0, 0, kPagePhotos},
        {"text only", 5, 0, 0, 0, 100, 0, 0, 0, 0, kPageText},
        {"text 12 % of sparse", 5, 0, 0, 1, 140, 0, 0, 1000, 0, kPagePictures},
        {"text 15 % of sparse", 5, 0, 0, 1, 180, 0, 0, 1000, 0, kPageText},
        {"text 4 % of pictures", 5, 0, 1, 0, 4, 0, 96, 0, 0, kPagePictures},
        {"text 5 % of pictures", 5, 0, 1, 0, 5, 0, 95, 0, 0, kPageTextWithPictures},
        {"one photo among much text", 300, 1, 0, 0, 90000, 10, 0, 0, 0, kPagePhotos},
        // 100 x p4 is beyond 32 bits here; the share is 99 %.
        {"large totals", 5, 0, 0, 1, 30000000, 0, 0, 100000, 0, kPageText},
    };
    for (const Case& c : cases) {
        PageUnderTest t(synth::Page(40, 30));
        const std::string blank(40, '.');
        // Both maps exist but are blank, so the outcome rests on the counts set below.
        t.probe.set_map(std::vector<const char*>(30, blank.c_str()));
        t.probe.copy_labels_to_fg();
        t.probe.set_counts(c.c4, c.c1, c.c2, c.c5, c.p4, c.p1, c.p2, c.p5);
        // The first case expects -9 back, which shows that the kind is left untouched when nothing
        // was found.
        int16_t kind = -9;
        EXPECT_EQ(t.probe.ClassifyPage(&kind), c.status) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
    }
}

}  // namespace
