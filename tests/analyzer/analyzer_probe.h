// Drives the analyser's steps one by one and reads its working state.
#pragma once

#include <cstring>
#include <vector>

#include "analyzer/page_analyzer.h"
#include "synthetic_page.h"

// Opens the protected steps of PageAnalyzer to the tests and adds direct access to the maps,
// records and counters those steps share. A test either runs the steps in order or seeds a map or
// the counters by hand and starts in the middle. The seeding methods take and release buffers
// through the analyser's own Allocate and Release, so a seeded map is owned like a computed one.
// The readers do no checking: the step or seeding method that fills a map or table has to run
// before it is read. PageUnderTest ties a page, its settings and a probe together.
class AnalyzerProbe : public inkdrv::PageAnalyzer {
public:
    using PageAnalyzer::PageAnalyzer;
    using PageAnalyzer::AbsorbAround;
    using PageAnalyzer::AbsorbAroundRotated;
    using PageAnalyzer::BinarizeAdaptive;
    using PageAnalyzer::BinarizeFixed;
    using PageAnalyzer::BuildBlockGrid;
    using PageAnalyzer::CheckBackground;
    using PageAnalyzer::ClassifyPage;
    using PageAnalyzer::ClassifyRegions;
    using PageAnalyzer::ClipAreaRecord;
    using PageAnalyzer::DropSmallRegion;
    using PageAnalyzer::EstimateSkewCoarse;
    using PageAnalyzer::EstimateSkewFine;
    using PageAnalyzer::FillAreaRecord;
    using PageAnalyzer::FindAreaAngle;
    using PageAnalyzer::FindPageSkew;
    using PageAnalyzer::FitContentRect;
    using PageAnalyzer::GetLuminance;
    using PageAnalyzer::IsEdgePixel;
    using PageAnalyzer::LabelRegions;
    using PageAnalyzer::MakeGrayImage;
    using PageAnalyzer::MakeSaturationMap;
    using PageAnalyzer::MeasureRotatedGrid;
    using PageAnalyzer::MeasureRotatedPixels;
    using PageAnalyzer::RectContains;
    using PageAnalyzer::RelabelRegion;
    using PageAnalyzer::TestChroma;
    using PageAnalyzer::TestEdge;
    using PageAnalyzer::TestRegionColors;

    // A label map written directly, for the labelling steps; rows of
    // characters, '#' for 1 and anything else for 0.
    void set_map(const std::vector<const char*>& rows) {
        // The old map goes first, so a test can call this repeatedly. rows must hold at least
        // height strings of at least width characters; the text is copied into the map, so it need
        // not outlive the call.
        Release(labels_);
        const size_t n = size_t(params_.width) * size_t(params_.height);
        labels_ = static_cast<int32_t*>(Allocate(n, sizeof(int32_t)));
        for (int32_t r = 0; r < params_.height; ++r) {
            for (int32_t c = 0; c < params_.width; ++c) {
                labels_[MapIndex(r, c)] = rows[size_t(r)][c] == '#' ? 1 : 0;
            }
        }
    }
    int32_t label(int32_t r, int32_t c) const { return labels_[MapIndex(r, c)]; }
    int32_t fg(int32_t r, int32_t c) const { return fgEdge_[MapIndex(r, c)]; }
    int32_t region_count() const { return regionCount_; }
    // Region labels start at 2 because 0 and 1 already mean background and plain foreground, so
    // label 2 is entry 0 of the table. Passing 0 or 1 would index before its start.
    const inkdrv::RegionRecord& region(int32_t label) const { return regions_[label - 2]; }
    inkdrv::RegionRecord& region_mut(int32_t label) { return regions_[label - 2]; }
    int16_t kind(int32_t label) const { return kinds_[label - 2]; }
    int16_t threshold() const { return threshold_; }
    int16_t small_size() const { return smallSize_; }
    int16_t min_width() const { return minAreaWidth_; }
    int16_t min_height() const { return minAreaHeight_; }
    double margin_width(int i) const { return marginWidth_[i]; }
    int32_t grid_width() const { return gridWidth_; }
    int32_t grid_height() const { return gridHeight_; }
    // Cells are stored row by row, so the row number is multiplied by the grid width: in a grid 10
    // wide, cell (3, 2) is entry 23.
    int32_t grid(int32_t gx, int32_t gy) const { return grid_[gy * gridWidth_ + gx]; }
    int32_t area_count() const { return areaCount_; }
    const inkdrv::AreaRecord& area(int32_t i) const { return areas_[i]; }
    void set_photo_pass(int32_t on) { photoPass_ = on; }
    // The arguments run text, photo, picture, sparse, first the region counts and then the pixel
    // totals, which lets ClassifyPage be tested without any regions.
    void set_counts(int32_t c4, int32_t c1, int32_t c2, int32_t c5, int64_t p4, int64_t p1,
                    int64_t p2, int64_t p5) {
        countText_ = c4, countPhoto_ = c1, countPicture_ = c2, countSparse_ = c5;
        pixelsText_ = p4, pixelsPhoto_ = p1, pixelsPicture_ = p2, pixelsSparse_ = p5;
    }
    void fail_after(int64_t allocations) { failAfter_ = allocations; }
    // Sets a foreground-or-edge map equal to the label map (used as the
    // first labelling's map by the edge trimming).
    void copy_labels_to_fg() {
        // Makes a separate copy, so later set_fg and set_label calls can make the two maps differ.
        // The label map must exist already.
        Release(fgEdge_);
        const size_t n = size_t(params_.width) * size_t(params_.height);
        fgEdge_ = static_cast<int32_t*>(Allocate(n, sizeof(int32_t)));
        std::memcpy(fgEdge_, labels_, n * sizeof(int32_t));
    }
    void set_fg(int32_t r, int32_t c, int32_t v) { fgEdge_[MapIndex(r, c)] = v; }
    void set_label(int32_t r, int32_t c, int32_t v) { labels_[MapIndex(r, c)] = v; }
};

// A page and an analyser over it with the synthetic settings.
struct PageUnderTest {
    // Members are built in declaration order: params is derived from the member page, since p has
    // been moved from by then, and probe receives the address of params. Reordering the members
    // would break this.
    explicit PageUnderTest(synth::Page p, inkdrv::EdgeMargins m = synth::no_margins())
        : page(std::move(p)), params(synth::page_params(page)), probe(&params, m) {}
    synth::Page page;
    inkdrv::AnalyzerParams params;
    AnalyzerProbe probe;
};
