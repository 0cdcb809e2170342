// Page skew of a text page, measured on the pixels of the text-like objects
// (label 1).  A coarse estimate compares the sharpness of projection
// profiles of a block grid at 17 trial angles, which also tells whether the
// text structure runs along the rows or the columns (the axis); a fine
// estimate cuts the text, rotated by the coarse angle, into eight strips
// across that axis and measures by cross-correlation how far the profile of
// each strip is shifted against the next.
#include <algorithm>
#include <utility>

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

// Coarse profiles: positions in quarter bins, each cell's weight (16) split
// between the two quarter bins around its position.
constexpr int32_t kSubBins = 4;
constexpr uint32_t kSplat = 16;

// The coarse profiles are taken over bands 1.5 inches wide across the
// profile axis (3 dpi / 8 cells of 4 pixels), at least 32 cells.  Over a
// band a line of text turned 2.5 degrees off a trial angle (half the
// angle step) drifts by 4.7 points, less than half the line pitch of 8
// point text, so the nearest trial angle still sees the lines apart; over
// the width of a page it would drift across several lines.
int32_t skew_band_cells(int32_t dpi) {
    const int64_t cells = int64_t(dpi) * 3 / 8;
    return cells < 32 ? 32 : cells > INT32_MAX ? INT32_MAX : int32_t(cells);
}

// One cell at position p (in quarter bins, p >= 0): its weight split
// between the two quarter bins around p in proportion to the distances.
inline void splat(uint32_t* prof, double p) {
    const int32_t q = trunc32(p);
    const uint32_t w = uint32_t(trunc32((p - q) * kSplat + 0.5));
    prof[q] += kSplat - w;
    prof[q + 1] += w;
}

// Spreads a profile of n quarter bins (in place) by two running boxes m1
// and m2 bins wide, and returns its sharpness: the sum of the differences
// between neighbours one whole bin (kSubBins quarter bins) apart.  The
// running sums wrap modulo 2^32; the box sums they leave are exact.
uint64_t spread_sharpness(uint32_t* p, int64_t n, int32_t m1, int32_t m2) {
    for (int32_t m : {m1, m2}) {
        if (m <= 1) continue;
        for (int64_t i = 1; i < n; ++i) p[i] += p[i - 1];
        for (int64_t i = n - 1; i >= m; --i) p[i] -= p[i - m];
    }
    uint64_t sum = 0;
    for (int64_t i = 0; i + kSubBins < n; i += kSubBins) {
        sum += p[i + kSubBins] > p[i] ? p[i + kSubBins] - p[i] : p[i] - p[i + kSubBins];
    }
    return sum;
}

// How far the sharpness at trial angle b stands out: the pair (sharpness
// at b, the larger sharpness 10 degrees to either side within the range),
// whose quotient measures it.  Two such pairs are compared by
// cross-multiplying, so that a side of 0 needs no division.
std::pair<double, double> prominence(const double* sharp, int b) {
    double side = 0;
    if (b >= 2) side = std::max(side, sharp[b - 2]);
    if (b + 2 < kTrialAngles) side = std::max(side, sharp[b + 2]);
    return {sharp[b], side};
}

// The line pitch of the strips: the lag at which the summed autocorrelation
// of the strips' profiles (each less its mean) peaks in its first positive
// lobe after it first turns negative (lines against the gaps between them,
// then lines against the next lines).  0 when that lobe has no peak below
// maxLag.  centred holds kStrips x L values.
int32_t line_pitch(const int32_t* profiles, int32_t L, int32_t maxLag, int32_t* centred) {
    for (int s = 0; s < kStrips; ++s) {
        const int32_t* p = profiles + size_t(s) * size_t(L);
        int32_t* q = centred + size_t(s) * size_t(L);
        int64_t sum = 0;
        for (int32_t i = 0; i < L; ++i) sum += p[i];
        const int32_t mean = int32_t((sum + L / 2) / L);
        for (int32_t i = 0; i < L; ++i) q[i] = p[i] - mean;
    }
    bool negative = false;
    int32_t best = 0;
    int64_t bestA = 0;
    for (int32_t l = 1; l <= maxLag; ++l) {
        int64_t A = 0;
        for (int s = 0; s < kStrips; ++s) {
            const int32_t* q = centred + size_t(s) * size_t(L);
            for (int32_t i = 0; i + l < L; ++i) A += int64_t(q[i]) * q[i + l];
        }
        if (!negative) {
            negative = A < 0;
        } else if (A > 0) {
            if (A > bestA) best = l, bestA = A;
        } else if (best > 0) {
            return best;  // the lobe has ended
        }
        if (l == maxLag && best == l) return 0;  // still rising
    }
    return best;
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
// axis: 0 when the profiles over x carry the text structure, 1 for y.
//
// A set cell is a unit square: at a trial angle its projection onto an axis
// is a trapezoid |sin| + |cos| wide.  Each cell is spread over that
// footprint (its position in quarter bins, then two running boxes |sin| and
// |cos| wide), so a uniform patch of cells gives a flat profile at every
// angle: the lattice of the grid itself cannot comb a profile into spikes,
// as counting cells into whole bins would at 35 to 45 degrees.  The
// sharpness (the sum of the differences between neighbouring bins) is
// summed over bands across the profile axis (see skew_band_cells), so that
// lines of text as wide as the page still stand out at the trial angle
// nearest to theirs.
//
// The axis is the one whose sharpest angle stands out more against the
// angles 10 degrees to either side: lines of text blur within a few degrees,
// while the strokes across them, short as they are, stay sharp over a wide
// range of angles.
int16_t PageAnalyzer::EstimateSkewCoarse(double* angle, int16_t* axis) {
    const int32_t gw = gridWidth_, gh = gridHeight_;
    if (gw <= 0 || gh <= 0 || grid_ == nullptr) {
        *angle = 0;
        return kAnalyzeOk;
    }
    const int32_t band = skew_band_cells(params_.dpi);
    const int32_t bandsY = (gw - 1) / band + 1;  // y profiles: bands of columns
    const int32_t bandsX = (gh - 1) / band + 1;  // x profiles: bands of rows
    // Within a band the positions span less than band + grid size bins from
    // their base (taken 2 bins below the lowest); the spread adds 2 more.
    const int64_t lenY = (int64_t(std::min(band, gw)) + gh + 6) * kSubBins;
    const int64_t lenX = (int64_t(std::min(band, gh)) + gw + 6) * kSubBins;
    const int64_t total = int64_t(bandsY) * lenY + int64_t(bandsX) * lenX;
    auto* prof = static_cast<uint32_t*>(Allocate(size_t(total), sizeof(uint32_t)));
    if (prof == nullptr) return kAnalyzeNoMemory;
    uint32_t* profY = prof;
    uint32_t* profX = prof + size_t(bandsY) * size_t(lenY);
    double sx[kTrialAngles], sy[kTrialAngles];
    for (int k = 0; k < kTrialAngles; ++k) {
        const double t = (-40 + 5 * k) * kPi / 180;
        const double ct = cos_d(t), st = sin_d(t);
        std::fill(prof, prof + total, 0u);
        // y' = gx sin t + gy cos t and x' = gx cos t - gy sin t, each from
        // the base of its band.
        for (int32_t gy = 0; gy < gh; ++gy) {
            const int32_t* row = grid_ + size_t(gy) * size_t(gw);
            const int32_t bx = gy / band;
            const int32_t gy0 = bx * band, gy1 = std::min(gh - 1, gy0 + band - 1);
            const double baseX = std::min(-gy0 * st, -gy1 * st) - 2;
            uint32_t* px = profX + size_t(bx) * size_t(lenX);
            const double yRow = gy * ct, xRow = -gy * st - baseX;
            for (int32_t by = 0; by < bandsY; ++by) {
                const int32_t gx0 = by * band, gx1 = std::min(gw - 1, gx0 + band - 1);
                const double baseY = std::min(gx0 * st, gx1 * st) - 2;
                uint32_t* py = profY + size_t(by) * size_t(lenY);
                for (int32_t gx = gx0; gx <= gx1; ++gx) {
                    if (!row[gx]) continue;
                    splat(py, (gx * st + yRow - baseY) * kSubBins);
                    splat(px, (gx * ct + xRow) * kSubBins);
                }
            }
        }
        const int32_t m1 = std::max(1, trunc32(abs_d(st) * kSubBins + 0.5));
        const int32_t m2 = std::max(1, trunc32(ct * kSubBins + 0.5));
        uint64_t tvY = 0, tvX = 0;
        for (int32_t b = 0; b < bandsY; ++b) {
            tvY += spread_sharpness(profY + size_t(b) * size_t(lenY), lenY, m1, m2);
        }
        for (int32_t b = 0; b < bandsX; ++b) {
            tvX += spread_sharpness(profX + size_t(b) * size_t(lenX), lenX, m1, m2);
        }
        // In cells per bin, as whole-bin counts would give.
        const double scale = 1.0 / (double(m1) * double(m2) * kSplat);
        sy[k] = double(tvY) * scale;
        sx[k] = double(tvX) * scale;
    }
    Release(prof);
    int kx = 0, ky = 0;
    double minX = sx[0], minY = sy[0];
    for (int k = 1; k < kTrialAngles; ++k) {
        if (sx[k] > sx[kx]) kx = k;
        if (sy[k] > sy[ky]) ky = k;
        minX = std::min(minX, sx[k]);
        minY = std::min(minY, sy[k]);
    }
    const auto [topX, sideX] = prominence(sx, kx);
    const auto [topY, sideY] = prominence(sy, ky);
    const double standX = topX * sideY, standY = topY * sideX;
    double ratio;
    int best;
    if (standX > standY) {
        *axis = 0;
        ratio = sx[kx] / minX;  // a minimum of 0 gives infinity
        best = kx;
    } else if (standX < standY) {
        *axis = 1;
        ratio = sy[ky] / minY;
        best = ky;
    } else {  // for instance when no cell is set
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
        // The shift window: spanX pi / 18, but below half the line pitch of
        // the strips, so that a strip's lines can only be matched with the
        // same lines of the next strip, not with the lines one pitch off.
        const int32_t wText = trunc32(spanX * kPi / 18);
        int32_t w = wText;
        const int32_t maxLag = int32_t(std::min<int64_t>(int64_t(2) * wText + 2, int64_t(L) - 1));
        if (maxLag >= 3) {
            auto* centred = static_cast<int32_t*>(Allocate(size_t(kStrips) * size_t(L), sizeof(int32_t)));
            if (centred == nullptr) {
                Release(profiles);
                Release(map);
                return kAnalyzeNoMemory;
            }
            const int32_t pitch = line_pitch(profiles, L, maxLag, centred);
            Release(centred);
            if (pitch > 0) w = std::min(w, (pitch - 1) / 2);
        }
        // Circular cross-correlation of neighbouring strips over the shift
        // window; the smallest shift wins ties.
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
        const int32_t r = shifts[4];
        // Shifts are whole pixels: the tolerance is at least one.
        const int32_t tol = std::max(1, w / 10);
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
