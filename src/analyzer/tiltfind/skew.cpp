// Page skew of a text page, measured on the pixels of the text-like objects
// (label 1).  A coarse estimate compares the sharpness of projection
// profiles of a block grid at 17 trial angles, which also tells whether the
// text structure runs along the rows or the columns (the axis); a fine
// estimate cuts the text, rotated by the coarse angle, into eight strips
// across that axis and measures by cross-correlation how far the profile of
// each strip is shifted against the next.
#include <algorithm>

#include "analyzer/analyzer_math.h"
#include "analyzer/page_analyzer.h"

namespace inkdrv {

using analyzer_math::abs_d;
using analyzer_math::atan_d;
using analyzer_math::cos_d;
using analyzer_math::sin_d;
using analyzer_math::trunc32;

namespace {

constexpr double kPi = 3.14159265359;
constexpr int32_t kSkewCell = 4;
constexpr int kTrialAngles = 17;  // -40 to 40 degrees in steps of 5
constexpr double kSharpnessRatio = 1.35;
constexpr double kCorrectionLimit = 0.17453292519944444;  // 10 degrees
constexpr int kStrips = 8;

int64_t sharpness(const int32_t* profile, int32_t n) {
    int64_t sum = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const int64_t d = int64_t(profile[i + 1]) - profile[i];
        sum += d < 0 ? -d : d;
    }
    return sum;
}

}  // namespace

int16_t PageAnalyzer::FindPageSkew(AreaRecord* record, PixelRect rect) {
    int16_t st = BuildBlockGrid(rect, 1, kSkewCell);
    if (st != kAnalyzeOk) return st;
    double angle = 0;
    int16_t axis = 0;  // rows, when the coarse estimate cannot tell
    st = EstimateSkewCoarse(&angle, &axis);
    if (st == kAnalyzeOk) st = EstimateSkewFine(rect, &angle, &axis);
    if (st != kAnalyzeOk) angle = 0;
    Release(grid_), grid_ = nullptr;
    gridWidth_ = gridHeight_ = 0;
    if (angle == 0) FitContentRect(&rect);
    FillAreaRecord(record, rect, 0, angle);
    return st;
}

// Writes the coarse angle in degrees (-40..40 in steps of 5, or 0) and the
// axis: 0 when the profiles over x are the sharper ones, 1 for y.
int16_t PageAnalyzer::EstimateSkewCoarse(double* angle, int16_t* axis) {
    const int32_t gw = gridWidth_, gh = gridHeight_;
    const int64_t nx = int64_t(4) * gw, ny = int64_t(4) * gh;
    auto* px = static_cast<int32_t*>(Allocate(size_t(nx), sizeof(int32_t)));
    auto* py = static_cast<int32_t*>(Allocate(size_t(ny), sizeof(int32_t)));
    if (px == nullptr || py == nullptr) {
        Release(px);
        Release(py);
        return kAnalyzeNoMemory;
    }
    int64_t sx[kTrialAngles], sy[kTrialAngles];
    for (int k = 0; k < kTrialAngles; ++k) {
        const double t = (-40 + 5 * k) * kPi / 180;
        const double ct = cos_d(t), st = sin_d(t);
        std::fill(px, px + nx, 0);
        std::fill(py, py + ny, 0);
        for (int32_t gy = 0; gy < gh; ++gy) {
            const int32_t* row = grid_ + size_t(gy) * size_t(gw);
            for (int32_t gx = 0; gx < gw; ++gx) {
                if (!row[gx]) continue;
                const int64_t xi = int64_t(trunc32(gx * ct - gy * st)) + 2 * int64_t(gw);
                const int64_t yi = int64_t(trunc32(gx * st + gy * ct)) + 2 * int64_t(gh);
                if (xi >= 0 && xi < nx) ++px[xi];
                if (yi >= 0 && yi < ny) ++py[yi];
            }
        }
        sx[k] = sharpness(px, int32_t(nx));
        sy[k] = sharpness(py, int32_t(ny));
    }
    Release(px);
    Release(py);
    int kx = 0, ky = 0;
    int64_t minX = sx[0], minY = sy[0];
    for (int k = 1; k < kTrialAngles; ++k) {
        if (sx[k] > sx[kx]) kx = k;
        if (sy[k] > sy[ky]) ky = k;
        minX = std::min(minX, sx[k]);
        minY = std::min(minY, sy[k]);
    }
    const double normX = double(sx[kx]) / gw, normY = double(sy[ky]) / gh;
    double ratio;
    int best;
    if (normX > normY) {
        *axis = 0;
        ratio = double(sx[kx]) / double(minX);  // a minimum of 0 gives infinity
        best = kx;
    } else if (normX < normY) {
        *axis = 1;
        ratio = double(sy[ky]) / double(minY);
        best = ky;
    } else {
        *angle = 0;
        return kAnalyzeOk;
    }
    *angle = ratio > kSharpnessRatio ? 5 * best - 40 : 0;
    return kAnalyzeOk;
}

// Refines the starting angle (degrees, in *angle) and writes the skew in
// radians back.
int16_t PageAnalyzer::EstimateSkewFine(PixelRect rect, double* angle, int16_t* axis) {
    const double b = *angle * kPi / 180;
    const double W = double(rect.right) - rect.left + 1, H = double(rect.bottom) - rect.top + 1;
    const double cb = cos_d(b), sb = sin_d(b);
    const int32_t RW = trunc32(abs_d(cb) * W + abs_d(sb) * H);
    const int32_t RH = trunc32(abs_d(sb) * W + abs_d(cb) * H);
    *angle = b;
    if (RW <= 0 || RH <= 0) return kAnalyzeOk;
    auto* map = static_cast<uint8_t*>(Allocate(size_t(RW) * size_t(RH), 1));
    if (map == nullptr) return kAnalyzeNoMemory;
    const int32_t ox = b < 0 ? 0 : trunc32(abs_d(sb) * H);
    const int32_t oy = b < 0 ? trunc32(abs_d(sb) * W) : 0;

    // The text pixels, rotated by the starting angle.
    int32_t minX = RW, maxX = -1, minY = RH, maxY = -1;
    if (labels_ != nullptr) {
        const int32_t r0 = std::max(rect.top, 0), r1 = std::min(rect.bottom, params_.height - 1);
        const int32_t c0 = std::max(rect.left, 0), c1 = std::min(rect.right, params_.width - 1);
        for (int32_t r = r0; r <= r1; ++r) {
            const int32_t* row = labels_ + MapIndex(r, 0);
            const double dy = r - rect.top;
            for (int32_t c = c0; c <= c1; ++c) {
                if (row[c] != 1) continue;
                const double dx = c - rect.left;
                const int64_t x = int64_t(trunc32(dx * cb - dy * sb)) + ox;
                const int64_t y = int64_t(trunc32(dx * sb + dy * cb)) + oy;
                if (x < 0 || x >= RW || y < 0 || y >= RH) continue;
                map[size_t(y) * size_t(RW) + size_t(x)] = 1;
                minX = std::min(minX, int32_t(x));
                maxX = std::max(maxX, int32_t(x));
                minY = std::min(minY, int32_t(y));
                maxY = std::max(maxY, int32_t(y));
            }
        }
    }
    if (maxX < 0) {  // no text pixel: no correction
        Release(map);
        return kAnalyzeOk;
    }
    const int32_t spanX = maxX - minX + 1, spanY = maxY - minY + 1;
    const int32_t L = *axis == 0 ? spanX : spanY;
    const int32_t k = (*axis == 0 ? spanY : spanX) / kStrips;
    auto* profiles = static_cast<int32_t*>(Allocate(size_t(kStrips) * size_t(L), sizeof(int32_t)));
    if (profiles == nullptr) {
        Release(map);
        return kAnalyzeNoMemory;
    }
    double correction = 0;
    if (k >= 1) {
        for (int s = 0; s < kStrips; ++s) {
            int32_t* prof = profiles + size_t(s) * size_t(L);
            for (int32_t j = 0; j < k; ++j) {
                const int32_t across = s * k + j;
                for (int32_t i = 0; i < L; ++i) {
                    const int32_t x = *axis == 0 ? minX + i : minX + across;
                    const int32_t y = *axis == 0 ? minY + across : minY + i;
                    prof[i] += map[size_t(y) * size_t(RW) + size_t(x)];
                }
            }
        }
        // Circular cross-correlation of neighbouring strips over the shift
        // window; the smallest shift wins ties.
        const int32_t w = trunc32(spanX * kPi / 18);
        int32_t shifts[kStrips - 1];
        for (int s = 0; s + 1 < kStrips; ++s) {
            const int32_t* p0 = profiles + size_t(s) * size_t(L);
            const int32_t* p1 = p0 + L;
            int64_t bestC = -1;
            int32_t bestD = -w;
            for (int32_t d = -w; d <= w; ++d) {
                // (i - d) mod L, never negative.
                int32_t j = int32_t(((int64_t(-d) % L) + L) % L);
                int64_t C = 0;
                for (int32_t i = 0; i < L; ++i) {
                    C += int64_t(p0[i]) * p1[j];
                    if (++j == L) j = 0;
                }
                if (C > bestC) {
                    bestC = C;
                    bestD = d;
                }
            }
            shifts[s] = bestD;
        }
        std::sort(shifts, shifts + (kStrips - 1));
        const int32_t r = shifts[4], tol = w / 10;
        int32_t n = 0;
        int64_t total = 0;
        for (int32_t sh : shifts) {
            if (sh >= r - tol && sh <= r + tol) {
                ++n;
                total += sh;
            }
        }
        if (*axis == 0) total = -total;
        if (n >= 4) {
            correction = atan_d(double(total) / (double(n) * double(k)));
            if (correction < -kCorrectionLimit || correction > kCorrectionLimit) correction = 0;
        }
    }
    Release(profiles);
    Release(map);
    *angle = correction + b;
    return kAnalyzeOk;
}

}  // namespace inkdrv
