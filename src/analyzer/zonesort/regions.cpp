// Region classification and the colour tests.
//
// Large regions become sparse objects, photos or pictures after a colour
// analysis and after absorbing what lies inside them; small ones become
// text-like objects, rules or are erased.  Per kind a count of regions and a
// total of pixels feed the page classification.
#include <algorithm>
#include <cmath>

#include "analyzer/analyzer_math.h"
#include "analyzer/page_analyzer.h"

namespace inkdrv {

using analyzer_math::trunc32;

namespace {

constexpr int32_t kRuleAspect = 30;  // longer than 30 times its width: a rule
constexpr int64_t kChromaMinCount = 11;

// Pearson's correlation of two histograms taken as pairs of bins; false
// (counted as not above any limit) when either histogram is constant.
bool correlation(const int64_t* a, const int64_t* b, int32_t n, double* out) {
    double ma = 0, mb = 0;
    for (int32_t i = 0; i < n; ++i) ma += double(a[i]), mb += double(b[i]);
    ma /= n, mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double da = double(a[i]) - ma, db = double(b[i]) - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    const double den = std::sqrt(saa * sbb);
    if (!(den > 0)) return false;
    *out = sab / den;
    return true;
}

}  // namespace

// Saturation 0..1: ((r - g)^2 + (g - b)^2 + (b - r)^2) / 3 x 1.5 of the
// channels scaled to 0..1, 0 for grey, 1 for a pure primary or secondary
// colour.  Only trunc(s x 255) is ever read, so that level is kept.
int16_t PageAnalyzer::MakeSaturationMap() {
    Release(saturation_), saturation_ = nullptr;
    const int32_t w = params_.width, h = params_.height;
    saturation_ = static_cast<uint8_t*>(Allocate(size_t(w) * size_t(h), 1));
    if (saturation_ == nullptr) return kAnalyzeNoMemory;
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* p = params_.image + ptrdiff_t(r) * params_.bytesPerRow;
        uint8_t* out = saturation_ + MapIndex(r, 0);
        for (int32_t c = 0; c < w; ++c, p += bpp_) {
            if (p[offRed_] == p[offGreen_] && p[offGreen_] == p[offBlue_]) {
                out[c] = 0;  // grey: every difference is exactly 0
                continue;
            }
            const double R = p[offRed_] / 255.0, G = p[offGreen_] / 255.0, B = p[offBlue_] / 255.0;
            const double s = ((R - G) * (R - G) + (G - B) * (G - B) + (B - R) * (B - R)) / 3 * 1.5;
            const int32_t level = trunc32(s * 255);
            out[c] = uint8_t(level < 0 ? 0 : level > 255 ? 255 : level);
        }
    }
    return kAnalyzeOk;
}

int16_t PageAnalyzer::TestChroma(AreaRecord area, int16_t* color, int16_t mode) const {
    if (color == nullptr) return kAnalyzeBadInput;
    int64_t hist[256] = {};
    if (labels_ != nullptr && saturation_ != nullptr && (mode == 0 || mode == 1)) {
        const int64_t r0 = area.top < 0 ? 0 : area.top;
        const int64_t c0 = area.left < 0 ? 0 : area.left;
        const int64_t r1 = std::min<int64_t>(int64_t(area.top) + area.height, params_.height);
        const int64_t c1 = std::min<int64_t>(int64_t(area.left) + area.width, params_.width);
        for (int64_t r = r0; r < r1; ++r) {
            const size_t base = size_t(r) * size_t(params_.width);
            for (int64_t c = c0; c < c1; ++c) {
                const int32_t v = labels_[base + size_t(c)];
                if (mode == 0 ? v != 0 : v == area.id) ++hist[saturation_[base + size_t(c)]];
            }
        }
    }
    int d = 0;
    for (int level = 255; level > 0; --level) {
        if (hist[level] >= kChromaMinCount) {
            d = level;
            break;
        }
    }
    *color = d >= trunc32(chromaThreshold_ * 255) ? 1 : 0;
    return kAnalyzeOk;
}

// Agreement of the region's red, green and blue histograms with its grey
// histogram (levels up to the threshold): 1 when at least two channels
// correlate above the limit, else 2; then the chroma test of its pixels.
int16_t PageAnalyzer::TestRegionColors(int32_t label, int16_t* agreement, int16_t* color) {
    if (!IsRegionLabel(label) || agreement == nullptr || color == nullptr) return kAnalyzeBadInput;
    const int32_t T = threshold_;
    const int32_t bins = T + 1;
    int64_t* hist[4] = {};
    for (auto& hp : hist) {
        hp = static_cast<int64_t*>(Allocate(size_t(bins), sizeof(int64_t)));
        if (hp == nullptr) {
            for (auto* q : hist) Release(q);
            return kAnalyzeNoMemory;
        }
    }
    const RegionRecord& reg = *Region(label);
    for (int32_t r = reg.top; r <= reg.bottom; ++r) {
        for (int32_t c = reg.left; c <= reg.right; ++c) {
            const size_t i = MapIndex(r, c);
            if (labels_[i] != label) continue;
            const uint8_t* p = params_.image + PixelOffset(r, c);
            const int32_t values[4] = {gray_[i], p[offRed_], p[offGreen_], p[offBlue_]};
            for (int k = 0; k < 4; ++k) {
                if (values[k] <= T) ++hist[k][values[k]];
            }
        }
    }
    int agreeing = 0;
    for (int k = 1; k <= 3; ++k) {
        double coeff = 0;
        if (correlation(hist[0], hist[k], bins, &coeff) && coeff > params_.correlationLimit) {
            ++agreeing;
        }
    }
    *agreement = agreeing >= 2 ? 1 : 2;
    for (auto* q : hist) Release(q);
    AreaRecord box{};
    box.id = label;
    box.top = reg.top;
    box.left = reg.left;
    box.width = reg.width;
    box.height = reg.height;
    return TestChroma(box, color, 1);
}

int16_t PageAnalyzer::ClassifyRegions() {
    Release(areas_), areas_ = nullptr;
    areaCount_ = areaCapacity_ = 0;
    if (!AppendAreaRecord()) return kAnalyzeNoMemory;  // record 0, the page record
    Release(kinds_), kinds_ = nullptr;
    kinds_ = static_cast<int16_t*>(Allocate(size_t(regionCount_), sizeof(int16_t)));
    if (kinds_ == nullptr) return kAnalyzeNoMemory;

    // First pass: the regions at least as large as the minimum area.
    for (int32_t L = 2; L - 2 < regionCount_; ++L) {
        RegionRecord* reg = Region(L);
        reg->width = reg->right - reg->left + 1;
        reg->height = reg->bottom - reg->top + 1;
        kinds_[L - 2] = kRegionIgnored;
        if (reg->pixels == 0 || reg->width < minAreaWidth_ || reg->height < minAreaHeight_) continue;
        double density = double(reg->pixels) / (double(reg->width) * double(reg->height));
        if (density < params_.sparseDensityLimit && !photoPass_) {
            AbsorbAround(L);
            pixelsSparse_ += Region(L)->pixels;
            ++countSparse_;
            kinds_[L - 2] = kRegionSparse;
            continue;
        }
        int16_t agreement = 0, color = 0;
        const int16_t st = TestRegionColors(L, &agreement, &color);
        if (st != kAnalyzeOk) return st;
        if (agreement == 1) {
            if (!photoPass_) {
                const PixelRect box{reg->top, reg->bottom, reg->left, reg->right};
                if (!AppendAreaRecord()) return kAnalyzeNoMemory;
                const int32_t index = areaCount_ - 1;
                areas_[index].id = L;
                AreaRecord record = areas_[index];
                if (FindAreaAngle(&record, box, L) != kAnalyzeOk) return kAnalyzeNoMemory;
                areas_[index] = record;
                AbsorbAroundRotated(record, L);
                // A degenerate rectangle keeps the box density.
                if (record.rotHeight > 0 && record.rotWidth > 0) {
                    density = double(Region(L)->pixels) /
                              (double(record.rotHeight) * double(record.rotWidth));
                }
            }
        } else {
            AbsorbAround(L);
        }
        reg = Region(L);
        const bool photo = color == 1 ? agreement == 1
                                      : density > params_.photoDensityLimit && agreement == 1;
        if (photo) {
            kinds_[L - 2] = kRegionPhoto;
            pixelsPhoto_ += reg->pixels;
            ++countPhoto_;
        } else {
            kinds_[L - 2] = kRegionPicture;
            pixelsPicture_ += reg->pixels;
            ++countPicture_;
        }
    }

    // Second pass: the regions below the minimum area in a direction.
    for (int32_t L = 2; L - 2 < regionCount_; ++L) {
        RegionRecord* reg = Region(L);
        if (reg->pixels == 0) continue;
        const bool wideEnough = reg->width >= minAreaWidth_;
        const bool highEnough = reg->height >= minAreaHeight_;
        if (wideEnough && highEnough) continue;
        bool text;
        if (!wideEnough && !highEnough) {
            text = reg->width > smallSize_ || reg->height > smallSize_;
        } else {
            const double aspect = double(reg->width) / double(reg->height);
            const double inverse = double(reg->height) / double(reg->width);
            if (aspect > kRuleAspect || inverse > kRuleAspect) {
                RelabelRegion(L, 0);
                kinds_[L - 2] = kRegionRule;
                continue;
            }
            text = true;
        }
        if (text) {
            pixelsText_ += reg->pixels;
            RelabelRegion(L, 1);
            kinds_[L - 2] = kRegionText;
            ++countText_;
        } else {
            RelabelRegion(L, 0);
            kinds_[L - 2] = kRegionIgnored;
        }
    }
    return kAnalyzeOk;
}

}  // namespace inkdrv
