// Grey image, uniform-background check and binarisation.
//
// The binarisation writes two maps: the label map (1 for every pixel darker
// than its threshold) and the foreground-or-edge map, which also marks light
// pixels on a colour edge, so that a photo and its light parts can later be
// taken as one region.
#include "analyzer/analyzer_math.h"
#include "analyzer/page_analyzer.h"

namespace inkdrv {

using analyzer_math::trunc32;

namespace {

constexpr int kDarkBelow = 160;  // levels below are dark
constexpr int kMidHigh = 224;    // 160..224 are mid levels
constexpr int kBlockRows = 7;
constexpr int kBlockCols = 5;
constexpr int kBrightLow = 200;  // the split search works on levels 200..255

enum Margin { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

}  // namespace

// Exact in integers: a grey pixel of level v has luminance v.
uint16_t PageAnalyzer::GetLuminance(ptrdiff_t offset) const {
    const uint8_t* p = params_.image + offset;
    return uint16_t((30u * p[offRed_] + 59u * p[offGreen_] + 11u * p[offBlue_]) / 100u);
}

int16_t PageAnalyzer::MakeGrayImage() {
    Release(gray_), gray_ = nullptr;
    const int32_t w = params_.width, h = params_.height;
    gray_ = static_cast<uint8_t*>(Allocate(size_t(w) * size_t(h), 1));
    if (gray_ == nullptr) return kAnalyzeNoMemory;
    for (int32_t r = 0; r < h; ++r) {
        ptrdiff_t offset = ptrdiff_t(r) * params_.bytesPerRow;
        uint8_t* out = gray_ + MapIndex(r, 0);
        for (int32_t c = 0; c < w; ++c, offset += bpp_) out[c] = uint8_t(GetLuminance(offset));
    }
    return kAnalyzeOk;
}

namespace {

// The lowest threshold of the margin strips that hold each line of one axis
// (a near strip holds line i when i < nearWidth, a far strip when
// i >= n - farWidth); 256 where no strip holds the line.
void margin_caps(int32_t n, double nearWidth, uint8_t nearThreshold, double farWidth,
                 uint8_t farThreshold, int32_t* caps) {
    for (int32_t i = 0; i < n; ++i) {
        int32_t cap = 256;
        if (i < nearWidth && nearThreshold < cap) cap = nearThreshold;
        if (i >= n - farWidth && farThreshold < cap) cap = farThreshold;
        caps[i] = cap;
    }
}

// The lines [first, end) of one axis that lie in neither strip.
void inner_span(int32_t n, double nearWidth, double farWidth, int32_t* first, int32_t* end) {
    int32_t lo = 0, hi = n;
    while (lo < n && lo < nearWidth) ++lo;
    while (hi > lo && hi - 1 >= n - farWidth) --hi;
    *first = lo;
    *end = hi;
}

// Laplacian edge strength: 8 times the pixel less its eight neighbours, per
// channel, summed in magnitude over the three channels.
template <int Bpp>
int32_t edge_strength(const uint8_t* centre, ptrdiff_t stride, const int offs[3]) {
    int32_t strength = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const uint8_t* p = centre + offs[ch];
        int32_t sum = p[-stride - Bpp] + p[-stride] + p[-stride + Bpp] + p[-Bpp] + p[Bpp] +
                      p[stride - Bpp] + p[stride] + p[stride + Bpp];
        sum = 8 * p[0] - sum;
        strength += sum < 0 ? -sum : sum;
    }
    return strength;
}

}  // namespace

int16_t PageAnalyzer::CheckBackground() {
    if (gray_ == nullptr) return kAnalyzeNoMemory;
    const int32_t w = params_.width, h = params_.height;
    int32_t r0, r1, c0, c1;  // the pixels outside the margin strips
    inner_span(h, marginWidth_[kTop], marginWidth_[kBottom], &r0, &r1);
    inner_span(w, marginWidth_[kLeft], marginWidth_[kRight], &c0, &c1);
    int64_t hist[256] = {};
    int64_t dark = 0, mid = 0;
    for (int32_t r = r0; r < r1; ++r) {
        const uint8_t* row = gray_ + MapIndex(r, 0);
        for (int32_t c = c0; c < c1; ++c) {
            const int v = row[c];
            ++hist[v];
            if (v < kDarkBelow) ++dark;
            else if (v <= kMidHigh) ++mid;
        }
    }
    if (mid == 0 || !(double(mid) / double(mid + dark) > 0.3)) return kAnalyzeOk;

    auto* rowMid = static_cast<int32_t*>(Allocate(size_t(h), sizeof(int32_t)));
    auto* colMid = static_cast<int32_t*>(Allocate(size_t(w), sizeof(int32_t)));
    if (rowMid == nullptr || colMid == nullptr) {
        Release(rowMid);
        Release(colMid);
        return kAnalyzeNoMemory;
    }
    for (int32_t r = r0; r < r1; ++r) {
        const uint8_t* row = gray_ + MapIndex(r, 0);
        for (int32_t c = c0; c < c1; ++c) {
            const int v = row[c];
            if (v >= kDarkBelow && v <= kMidHigh) {
                ++rowMid[r];
                ++colMid[c];
            }
        }
    }
    // Share of sparse lines between the first and the last well-filled one.
    auto sparse_share = [](const int32_t* counts, int32_t n) {
        int32_t first = -1, last = -1;
        for (int32_t i = 0; i < n; ++i) {
            if (counts[i] >= 5) {
                if (first < 0) first = i;
                last = i;
            }
        }
        if (first < 0) first = 0, last = n - 1;
        int64_t sparse = 0;
        for (int32_t i = first; i <= last; ++i) sparse += counts[i] <= 9;
        return double(sparse) / double(last - first + 1);
    };
    const double rowShare = sparse_share(rowMid, h);
    const double colShare = sparse_share(colMid, w);
    Release(rowMid);
    Release(colMid);
    if (rowShare < 0.1 && colShare < 0.1) {
        int best = kDarkBelow;
        for (int v = kDarkBelow + 1; v <= kMidHigh; ++v) {
            if (hist[v] > hist[best]) best = v;
        }
        uniformBackground_ = 1;
        threshold_ = int16_t(best - 30);
    }
    return kAnalyzeOk;
}

bool PageAnalyzer::TestEdge(int32_t row, int32_t col) const {
    if (!edgeTest_ || row < 2 || col < 2 || row > params_.height - 2 || col > params_.width - 2) {
        return false;
    }
    return IsEdgePixel(PixelOffset(row, col), bpp_);
}

bool PageAnalyzer::IsEdgePixel(ptrdiff_t offset, int32_t bytesPerPixel) const {
    const int offs[3] = {offRed_, offGreen_, offBlue_};
    const int32_t strength = bytesPerPixel == 4
                                 ? edge_strength<4>(params_.image + offset, params_.bytesPerRow, offs)
                                 : edge_strength<3>(params_.image + offset, params_.bytesPerRow, offs);
    return strength > params_.edgeThreshold;
}

int16_t PageAnalyzer::BinarizeFixed() {
    if (gray_ == nullptr) return kAnalyzeNoMemory;
    const int32_t threshold = threshold_;
    return WriteBinaryMaps(&threshold, 1, 1, 0, 0, 0, 0);
}

int16_t PageAnalyzer::WriteBinaryMaps(const int32_t* thresholds, int32_t blockRows,
                                      int32_t blockCols, int32_t bh, int32_t sh, int32_t bw,
                                      int32_t sw) {
    Release(labels_), labels_ = nullptr;
    Release(fgEdge_), fgEdge_ = nullptr;
    const int32_t w = params_.width, h = params_.height;
    labels_ = static_cast<int32_t*>(Allocate(size_t(w) * size_t(h), sizeof(int32_t)));
    if (labels_ == nullptr) return kAnalyzeNoMemory;
    fgEdge_ = static_cast<int32_t*>(Allocate(size_t(w) * size_t(h), sizeof(int32_t)));
    if (fgEdge_ == nullptr) return kAnalyzeNoMemory;
    // Per column: its block column and the margin strips' cap; per row the
    // same, so the pixel loop only takes minima.
    auto* colBlock = static_cast<int32_t*>(Allocate(size_t(w), sizeof(int32_t)));
    auto* colCap = static_cast<int32_t*>(Allocate(size_t(w), sizeof(int32_t)));
    if (colBlock == nullptr || colCap == nullptr) {
        Release(colBlock);
        Release(colCap);
        return kAnalyzeNoMemory;
    }
    // Each pixel takes the block whose centre is nearest: trunc((p - size
    // div 2) / step + 0.5), clamped; block 0 when the step is 0.
    auto block_index = [](int32_t pos, int32_t size, int32_t step, int32_t last) {
        if (step == 0) return 0;
        const int32_t k = trunc32(double(pos - size / 2) / step + 0.5);
        return k < 0 ? 0 : k > last ? last : k;
    };
    for (int32_t c = 0; c < w; ++c) colBlock[c] = block_index(c, bw, sw, blockCols - 1);
    margin_caps(w, marginWidth_[kLeft], marginThreshold_[kLeft], marginWidth_[kRight],
                marginThreshold_[kRight], colCap);
    const int offs[3] = {offRed_, offGreen_, offBlue_};
    const ptrdiff_t stride = params_.bytesPerRow;
    const int32_t edgeLimit = params_.edgeThreshold;
    for (int32_t r = 0; r < h; ++r) {
        int32_t rowCap = 256;  // no strip
        if (r < marginWidth_[kTop] && marginThreshold_[kTop] < rowCap) rowCap = marginThreshold_[kTop];
        if (r >= h - marginWidth_[kBottom] && marginThreshold_[kBottom] < rowCap) {
            rowCap = marginThreshold_[kBottom];
        }
        const int32_t* rowThresholds = thresholds + block_index(r, bh, sh, blockRows - 1) * blockCols;
        const uint8_t* grey = gray_ + MapIndex(r, 0);
        int32_t* lab = labels_ + MapIndex(r, 0);
        int32_t* fg = fgEdge_ + MapIndex(r, 0);
        // The edge test skips two rows and columns at the top and left and
        // one at the bottom and right.
        const bool edgeRow = edgeTest_ && r >= 2 && r <= h - 2;
        const uint8_t* pixel = params_.image + ptrdiff_t(r) * stride;
        for (int32_t c = 0; c < w; ++c) {
            int32_t t = rowThresholds[colBlock[c]];
            if (rowCap < t) t = rowCap;
            if (colCap[c] < t) t = colCap[c];
            if (grey[c] < t) {
                lab[c] = fg[c] = 1;
                continue;
            }
            lab[c] = 0;
            int32_t edge = 0;
            if (edgeRow && c >= 2 && c <= w - 2) {
                const uint8_t* centre = pixel + ptrdiff_t(c) * bpp_;
                const int32_t strength = bpp_ == 4 ? edge_strength<4>(centre, stride, offs)
                                                   : edge_strength<3>(centre, stride, offs);
                edge = strength > edgeLimit;
            }
            fg[c] = edge;
        }
    }
    Release(colBlock);
    Release(colCap);
    return kAnalyzeOk;
}

// The split level of one block's bright levels (200..255), or -1 when there
// is none: the level t in 211..230 that separates the bright levels best
// (largest between-class value, which must reach 0.8 of the variance and
// beat the split at 210).  Class sums are exact integers; the weights,
// means and values are doubles.
int32_t PageAnalyzer::BrightSplit(const int64_t* hist) {
    int64_t n = 0;
    for (int v = kBrightLow; v <= 255; ++v) n += hist[v];
    if (n == 0) return -1;
    int64_t sumX = 0;
    for (int v = kBrightLow; v <= 255; ++v) sumX += int64_t(v - kBrightLow) * hist[v];
    const double N = double(n);
    const double m = double(sumX) / N;
    double s = 0;
    for (int v = kBrightLow; v <= 255; ++v) {
        const double d = double(v - kBrightLow) - m;
        s += double(hist[v]) * d * d;
    }
    s /= N;
    int64_t count1 = 0, sum1 = 0;
    for (int v = kBrightLow; v < 210; ++v) {
        count1 += hist[v];
        sum1 += int64_t(v - kBrightLow) * hist[v];
    }
    if (count1 == 0 || count1 == n || !(s > 0)) return -1;
    auto between = [&](int64_t c1, int64_t s1) {
        const int64_t c2 = n - c1, s2 = sumX - s1;
        const double w1 = double(c1) / N, w2 = double(c2) / N;
        const double m1 = double(s1) / double(c1), m2 = double(s2) / double(c2);
        return w1 * (m1 - m) * (m1 - m) + w2 * (m2 - m) * (m2 - m);
    };
    double best = between(count1, sum1);
    int split = -1;
    for (int t = 211; t <= 230; ++t) {
        count1 += hist[t - 1];
        sum1 += int64_t(t - 1 - kBrightLow) * hist[t - 1];
        if (count1 == n) break;  // class 2 is empty from here on
        const double b = between(count1, sum1);
        if (b > best && b / s >= 0.8) {
            best = b;
            split = t;
        }
    }
    return split;
}

int16_t PageAnalyzer::BinarizeAdaptive() {
    if (gray_ == nullptr) return kAnalyzeNoMemory;
    const int32_t w = params_.width, h = params_.height;

    // Overlapping blocks: 7 down, 5 across, each 3/2 of its step.
    const double q = 2.0 / 3.0;
    const int32_t bh = trunc32(double(h) / q / kBlockRows);
    const int32_t sh = trunc32(bh * q);
    const int32_t bw = trunc32(double(w) / q / kBlockCols);
    const int32_t sw = trunc32(bw * q);
    auto* thresholds = static_cast<int32_t*>(Allocate(kBlockRows * kBlockCols, sizeof(int32_t)));
    if (thresholds == nullptr) return kAnalyzeNoMemory;
    for (int i = 0; i < kBlockRows; ++i) {
        for (int j = 0; j < kBlockCols; ++j) {
            int64_t hist[256] = {};
            const int64_t r0 = int64_t(i) * sh, c0 = int64_t(j) * sw;
            const int64_t r1 = r0 + bh < h ? r0 + bh : h, c1 = c0 + bw < w ? c0 + bw : w;
            for (int64_t r = r0; r < r1; ++r) {
                const uint8_t* row = gray_ + size_t(r) * size_t(w);
                for (int64_t c = c0; c < c1; ++c) ++hist[row[c]];
            }
            const int32_t split = BrightSplit(hist);
            thresholds[i * kBlockCols + j] = split >= 0 ? split : threshold_;
        }
    }
    const int16_t st = WriteBinaryMaps(thresholds, kBlockRows, kBlockCols, bh, sh, bw, sw);
    Release(thresholds);
    return st;
}

}  // namespace inkdrv
