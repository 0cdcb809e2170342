// The analyser's frame: construction and destruction, the setters and
// getters, the pixel readers and the memory every step allocates through.
#include <cstdlib>
#include <cstring>

#include "analyzer/analyzer_math.h"
#include "analyzer/page_analyzer.h"

namespace inkdrv {

using analyzer_math::trunc32;

namespace {

// Negative sizes become 0 and large ones stop at 32767, so a huge millimetre value or resolution
// cannot wrap round in the 16-bit size fields; 40000 is stored as 32767.
int16_t clamp16(int64_t v) {
    if (v < 0) return 0;
    if (v > INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(v);
}

// The comparisons matter where long has 64 bits; where it has 32 bits the value passes through
// unchanged.
int32_t clamp32(long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

PageAnalyzer::PageAnalyzer(const AnalyzerParams* params, EdgeMargins margins) {
    if (params == nullptr) return;  // Analyze refuses such an object
    params_ = *params;
    paramsValid_ = true;
    // The largest channel offset in each case is bpp_ - 1, so a check that a whole pixel fits also
    // covers reading any one of its channels. Keep the four values in step when adding a layout.
    switch (params_.pixelLayout) {
    case kLayoutBGR:
        bpp_ = 3, offRed_ = 2, offGreen_ = 1, offBlue_ = 0;
        break;
    case kLayoutXRGB:
        bpp_ = 4, offRed_ = 1, offGreen_ = 2, offBlue_ = 3;
        break;
    default:
        bpp_ = 3, offRed_ = 0, offGreen_ = 1, offBlue_ = 2;
        break;
    }
    // The small size takes its product in floating point, the minimum area
    // sizes theirs in integers (here 64-bit, so no product overflows).
    const double dpi = params_.dpi;
    // Adding 0.5 before truncation rounds to the nearest pixel: 2 mm at 300 dpi gives 23.62 + 0.5
    // = 24.12, stored as 24.
    smallSize_ = clamp16(trunc32(dpi * params_.smallObjectMm / 25.4 + 0.5));
    const int64_t wprod = int64_t(params_.dpi) * params_.minAreaWidthMm;
    const int64_t hprod = int64_t(params_.dpi) * params_.minAreaHeightMm;
    minAreaWidth_ = clamp16(trunc32(double(wprod) / 25.4 + 0.5));
    minAreaHeight_ = clamp16(trunc32(double(hprod) / 25.4 + 0.5));
    // The order top, bottom, left, right is the index order of marginWidth_ and marginThreshold_,
    // so it must not change on its own.
    const MarginEntry* entries[4] = {&margins.top, &margins.bottom, &margins.left, &margins.right};
    for (int i = 0; i < 4; ++i) {
        marginWidth_[i] = MmToPixels(entries[i]->mm, params_.dpi);
        marginThreshold_[i] = entries[i]->threshold;
    }
}

PageAnalyzer::~PageAnalyzer() { ReleaseAll(); }

// Every pointer is nulled and every count zeroed along with its buffer, so this can run
// repeatedly, from ResetForAnalysis and again from the destructor, without freeing anything twice.
void PageAnalyzer::ReleaseAll() {
    Release(saturation_), saturation_ = nullptr;
    Release(gray_), gray_ = nullptr;
    Release(labels_), labels_ = nullptr;
    Release(fgEdge_), fgEdge_ = nullptr;
    Release(regions_), regions_ = nullptr;
    regionCount_ = 0;
    Release(areas_), areas_ = nullptr;
    areaCount_ = areaCapacity_ = 0;
    Release(grid_), grid_ = nullptr;
    gridWidth_ = gridHeight_ = 0;
    Release(kinds_), kinds_ = nullptr;
}

// A second analysis on one object starts from the state the constructor and
// the setters left, not from what the first analysis changed.
void PageAnalyzer::ResetForAnalysis() {
    ReleaseAll();
    countText_ = countPhoto_ = countPicture_ = countSparse_ = 0;
    pixelsText_ = pixelsPhoto_ = pixelsPicture_ = pixelsSparse_ = 0;
    uniformBackground_ = 0;
    photoPass_ = 0;
    threshold_ = userThreshold_;
}

// The counter is tested before it is lowered and then stays at 0: with failAfter_ = 2, two calls
// go through and all later ones return null. Memory comes back zeroed, which FillAreaRecord relies
// on when it counts into its projection bins without clearing them.
void* PageAnalyzer::Allocate(size_t count, size_t size) {
    if (failAfter_ == 0) return nullptr;
    if (failAfter_ > 0) --failAfter_;
    if (count == 0) count = 1;  // a valid, distinct pointer for empty tables
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return std::calloc(count, size);
}

void PageAnalyzer::Release(void* p) { std::free(p); }

// Capacity grows 4, 8, 16 and so on. The new block is obtained before the old one is released, so
// a failure leaves the existing records and count intact. Growth moves the table, so a pointer to
// a record must not be kept across this call.
bool PageAnalyzer::AppendAreaRecord() {
    if (areaCount_ == areaCapacity_) {
        const int32_t capacity = areaCapacity_ < 4 ? 4 : areaCapacity_ * 2;
        auto* grown = static_cast<AreaRecord*>(Allocate(size_t(capacity), sizeof(AreaRecord)));
        if (grown == nullptr) return false;
        if (areaCount_ > 0) std::memcpy(grown, areas_, size_t(areaCount_) * sizeof(AreaRecord));
        Release(areas_);
        areas_ = grown;
        areaCapacity_ = capacity;
    }
    areas_[areaCount_] = AreaRecord{};
    ++areaCount_;
    return true;
}

bool PageAnalyzer::RasterIsValid() const {
    if (!paramsValid_ || params_.image == nullptr) return false;
    const int64_t w = params_.width, h = params_.height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return false;
    if (params_.dpi <= 0) return false;
    const int64_t rowBytes = w * bpp_;
    // A row may be padded (a view into a wider image), but never beyond the
    // widest row the analyser accepts.
    if (params_.bytesPerRow < rowBytes || params_.bytesPerRow > int64_t(kMaxSide) * 4) return false;
    // The last row needs only its pixels, not its padding: 100 RGB pixels per row, 320 bytes per
    // row and 50 rows give 49 x 320 + 300 = 15980 bytes.
    const int64_t extent = (h - 1) * int64_t(params_.bytesPerRow) + rowBytes;
    if (uint64_t(extent) > uint64_t(PTRDIFF_MAX)) return false;
    if (imageBytes_ != 0 && uint64_t(extent) > uint64_t(imageBytes_)) return false;
    return true;
}

// Both copies are set because ResetForAnalysis restores threshold_ from userThreshold_; setting
// only the working value would lose it at the next reset.
void PageAnalyzer::SetThreshold(int16_t level) {
    userThreshold_ = level < 0 ? 0 : level > 255 ? 255 : level;
    threshold_ = userThreshold_;
}

void PageAnalyzer::SetColorThreshold(double value) { chromaThreshold_ = value; }
void PageAnalyzer::SetMinTextPercent(long percent) { minTextPercent_ = clamp32(percent); }
void PageAnalyzer::SetMinTextPercentSparse(long percent) {
    minTextPercentSparse_ = clamp32(percent);
}
void PageAnalyzer::SetImageSize(size_t bytes) { imageBytes_ = bytes; }

// Rounds to the nearest pixel for positive lengths: 5 mm at 300 dpi is 59.06 + 0.5, giving 59. The
// result is not clamped to zero, so a negative length can stay negative.
int32_t PageAnalyzer::MmToPixels(double mm, long dpi) {
    return trunc32(double(dpi) * mm / 25.4 + 0.5);
}

int32_t PageAnalyzer::GetBytesPerPixel() const { return bpp_; }

namespace {

// Whether a whole pixel starting at offset lies inside the declared raster.
bool pixel_in_raster(const AnalyzerParams& p, int32_t bpp, long offset) {
    // Tested here as well because the channel getters can be called on an object whose raster
    // RasterIsValid has not checked, including one built from null parameters.
    if (p.image == nullptr || offset < 0 || p.width <= 0 || p.height <= 0) return false;
    const int64_t extent = int64_t(p.height - 1) * p.bytesPerRow + int64_t(p.width) * bpp;
    // This tests the range only; the caller must pass the start of a pixel for the channel offsets
    // to pick the right bytes.
    return int64_t(offset) + bpp <= extent;
}

}  // namespace

// A result of 0 can mean a channel value of zero or a refused offset; the caller cannot tell them
// apart.
uint8_t PageAnalyzer::GetRed(long offset) const {
    return pixel_in_raster(params_, bpp_, offset) ? params_.image[offset + offRed_] : 0;
}
uint8_t PageAnalyzer::GetGreen(long offset) const {
    return pixel_in_raster(params_, bpp_, offset) ? params_.image[offset + offGreen_] : 0;
}
uint8_t PageAnalyzer::GetBlue(long offset) const {
    return pixel_in_raster(params_, bpp_, offset) ? params_.image[offset + offBlue_] : 0;
}

// The size is in bytes, 4 per pixel, so divide by 4 before using it as an element count. Rows
// follow each other without padding, whatever bytesPerRow is.
const int32_t* PageAnalyzer::GetLabelMap(long* size) const {
    if (size != nullptr) {
        *size = labels_ == nullptr ? 0 : long(params_.width) * long(params_.height) * 4;
    }
    return labels_;
}

// Also a byte count: 2 for each of the regionCount_ entries.
const int16_t* PageAnalyzer::GetAreaKinds(long* size) const {
    if (size != nullptr) *size = kinds_ == nullptr ? 0 : long(regionCount_) * 2;
    return kinds_;
}

// Rules and ignored regions have no counter, so 0 for those kinds does not show that the page has
// none.
int32_t PageAnalyzer::GetAreaCount(int16_t kind) const {
    switch (kind) {
    case kRegionPhoto: return countPhoto_;
    case kRegionPicture: return countPicture_;
    case kRegionText: return countText_;
    case kRegionSparse: return countSparse_;
    default: return 0;
    }
}

int32_t PageAnalyzer::IsUniformBackground() const { return uniformBackground_; }

}  // namespace inkdrv
