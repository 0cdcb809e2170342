// The analysis chain, the page classification and the photo-area pass.
#include "analyzer/page_analyzer.h"

namespace inkdrv {

int16_t PageAnalyzer::Analyze(AnalysisResult* result) {
    if (result == nullptr) return kAnalyzeBadInput;
    ResetForAnalysis();
    if (!RasterIsValid()) return kAnalyzeBadInput;
    edgeTest_ = true;
    int16_t st = MakeGrayImage();
    if (st == kAnalyzeOk) st = CheckBackground();
    if (st == kAnalyzeOk) st = uniformBackground_ ? BinarizeFixed() : BinarizeAdaptive();
    if (st == kAnalyzeOk) st = MakeSaturationMap();
    if (st == kAnalyzeOk) st = LabelRegions();
    if (st == kAnalyzeOk) st = ClassifyRegions();
    if (st == kAnalyzeOk) st = ClassifyPage(&result->kind);
    if (st != kAnalyzeOk) return st;
    result->count = result->kind == kPagePhotos
                        ? int16_t(countPhoto_ > INT16_MAX ? INT16_MAX : countPhoto_)
                        : int16_t(0);
    return kAnalyzeOk;
}

bool PageAnalyzer::RectContains(PixelRect outer, PixelRect inner) {
    return inner.top >= outer.top && inner.bottom <= outer.bottom && inner.left >= outer.left &&
           inner.right <= outer.right;
}

int16_t PageAnalyzer::GetAreaColor(AnalysisResult* result) {
    if (result == nullptr || areas_ == nullptr || result->count < 0 ||
        result->count >= areaCount_) {
        return kAnalyzeNoRecord;
    }
    int16_t color = 0;
    const int16_t index = result->count;
    const int16_t st = TestChroma(areas_[index], &color, index != 0 ? 1 : 0);
    result->color = color;
    return st;
}

// Decides the page kind from the region counts and pixel totals.  A photo
// page then gets its photo areas; any other page its content box in record
// 0, rotated by the measured skew on text pages.
int16_t PageAnalyzer::ClassifyPage(int16_t* kind) {
    const int32_t c4 = countText_, c1 = countPhoto_, c2 = countPicture_, c5 = countSparse_;
    if (c4 == 0 && c1 == 0 && c2 == 0 && c5 == 0) return kAnalyzeNothingFound;
    int16_t k;
    bool textOnly = false;
    if (c4 == 0) {
        if (c1 == 0) k = kPagePictures;
        else k = c2 + int64_t(c5) >= 1 ? kPageTextWithPictures : kPagePhotos;
    } else if (c1 + int64_t(c2) >= 1) {
        k = kPageTextWithPictures;
    } else {
        k = kPageText;
        textOnly = c5 == 0;
    }
    // Shares in 64 bits: the pixel totals of a large page overflow 32 bits
    // when multiplied by 100.
    const int64_t p4 = pixelsText_, p1 = pixelsPhoto_, p2 = pixelsPicture_, p5 = pixelsSparse_;
    const int64_t textBase = p4 + p2 + p5;
    const int64_t textPercent = textBase == 0 ? -1 : p4 * 100 / textBase;
    if (k == kPageTextWithPictures && c1 == 0) {
        if (textPercent < minTextPercent_) k = kPagePictures;
    } else if (k == kPageText && c1 == 0) {
        if (textPercent < minTextPercentSparse_) k = kPagePictures;
    }
    const int64_t photoBase = p1 + p4 + p2 + p5;
    if (photoBase > 0 && p1 * 100 / photoBase > params_.photoPercentLimit && k != kPagePhotos) {
        k = kPagePhotos;
    }
    if (c1 != 0) k = kPagePhotos;
    if (kind != nullptr) *kind = k;
    if (k == kPagePhotos) return PhotoAreaPass();

    const int32_t w = params_.width, h = params_.height;
    const PixelRect page{0, h - 1, 0, w - 1};
    PixelRect content = page;
    int16_t st = FitContentRect(&content);
    if (st != kAnalyzeOk) return st;
    if (areaCount_ == 0 && !AppendAreaRecord()) return kAnalyzeNoMemory;
    AreaRecord record = areas_[0];
    record.id = 0;
    st = kAnalyzeOk;
    if (k == kPageText &&
        (textOnly || double(p4) / (double(w) * double(h)) >= 0.04)) {
        st = FindPageSkew(&record, page);
    } else {
        FillAreaRecord(&record, content, 0, 0.0);
    }
    areas_[0] = record;
    return st;
}

// The photo areas of a photo page.  The page is labelled a second time from
// the foreground-or-edge map, so that a photo with its light parts and
// edges forms one region; every new region that contains the box of a photo
// region of the first labelling gets an area record with its rotated
// rectangle.  The first labelling's map stays in the place of the
// foreground-or-edge map meanwhile: the edge trimming of the rectangles
// reads it there.
int16_t PageAnalyzer::PhotoAreaPass() {
    photoPass_ = 1;
    RegionRecord* oldRegions = regions_;
    const int32_t oldCount = regionCount_;
    int16_t* oldKinds = kinds_;
    AreaRecord* oldAreas = areas_;
    int32_t* oldLabels = labels_;
    labels_ = fgEdge_;
    fgEdge_ = oldLabels;
    regions_ = nullptr;
    regionCount_ = 0;
    kinds_ = nullptr;
    areas_ = nullptr;
    areaCount_ = areaCapacity_ = 0;
    auto release_old = [&]() {
        Release(oldKinds);
        Release(oldRegions);
        Release(oldAreas);
    };

    if (LabelRegions() != kAnalyzeOk || ClassifyRegions() != kAnalyzeOk) {
        release_old();
        return kAnalyzeNoMemory;
    }
    countText_ = countPhoto_ = countPicture_ = countSparse_ = 0;

    // The photo regions of the first labelling, in label order.
    auto* oldPhotos = static_cast<int32_t*>(Allocate(size_t(oldCount), sizeof(int32_t)));
    if (oldPhotos == nullptr) {
        release_old();
        return kAnalyzeNoMemory;
    }
    int32_t photoCount = 0;
    for (int32_t i = 0; i < oldCount; ++i) {
        if (oldKinds[i] == kRegionPhoto) oldPhotos[photoCount++] = i + 2;
    }

    int16_t st = kAnalyzeOk;
    for (int32_t L = 2; L - 2 < regionCount_ && st == kAnalyzeOk; ++L) {
        RegionRecord* nr = Region(L);
        const PixelRect box{nr->top, nr->bottom, nr->left, nr->right};
        bool holdsPhoto = false;
        for (int32_t p = 0; p < photoCount; ++p) {
            const int32_t k = oldPhotos[p];
            RegionRecord& old = oldRegions[k - 2];
            if (old.pixels == 0) continue;
            if (!RectContains(box, PixelRect{old.top, old.bottom, old.left, old.right})) continue;
            old.pixels = 0;  // it belongs to the first new region that contains it
            for (int32_t r = old.top; r <= old.bottom; ++r) {
                for (int32_t c = old.left; c <= old.right; ++c) {
                    const size_t i = MapIndex(r, c);
                    if (fgEdge_[i] == k && labels_[i] != L) {
                        labels_[i] = L;
                        ++nr->pixels;
                    }
                }
            }
            holdsPhoto = true;
        }
        if (!holdsPhoto) {
            kinds_[L - 2] = kRegionIgnored;
            continue;
        }
        kinds_[L - 2] = kRegionPhoto;
        if (!AppendAreaRecord()) {
            st = kAnalyzeNoMemory;
            break;
        }
        ++countPhoto_;
        AreaRecord record = areas_[countPhoto_];
        record.id = L;
        if (FindAreaAngle(&record, box, L) != kAnalyzeOk) st = kAnalyzeNoMemory;
        areas_[countPhoto_] = record;
    }
    Release(oldPhotos);
    release_old();
    Release(fgEdge_), fgEdge_ = nullptr;
    return st;
}

}  // namespace inkdrv
