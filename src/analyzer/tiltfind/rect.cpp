// Rotated area rectangles: the rotation under which a region's bounding box
// is smallest, and the area record of that rectangle.
//
// Rotation convention: a pixel at offsets (dx, dy) from a rectangle's
// top-left has rotated coordinates x' = dx cos a - dy sin a and
// y' = dx sin a + dy cos a.  The record stores -a, the rotation from the
// rectangle's own axes to the page axes.
#include <algorithm>
#include <cstring>

#include "analyzer/analyzer_math.h"
#include "analyzer/page_analyzer.h"

namespace inkdrv {

using analyzer_math::atan_d;
using analyzer_math::cos_d;
using analyzer_math::sin_d;
using analyzer_math::trunc32;

namespace {

constexpr int32_t kAreaCell = 6;
constexpr double kCoarseStepMin = 0.08726646259972222;  // pi/36
constexpr double kCoarseLimit = 0.7853981633975;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTrimAngle = 0.01;

// Rotations by a quarter turn or more measure the same boxes again with the
// axes swapped, and the projection ranges of a record assume less; every
// search stays below a quarter turn.
constexpr double kAngleLimit = kHalfPi;

// The rows and columns of rect that lie on a page of width x height.
PixelRect clip_to_page(PixelRect r, int32_t width, int32_t height) {
    if (r.top < 0) r.top = 0;
    if (r.left < 0) r.left = 0;
    if (r.bottom > height - 1) r.bottom = height - 1;
    if (r.right > width - 1) r.right = width - 1;
    return r;
}

// The band of edge-only bins at the near and the far end of a projection:
// from the first (last) non-empty bin to the first bin where the count
// falls (rises) by more than an eighth of the bin count.
struct Bands {
    int32_t nearBand = 0, farBand = 0;
    bool hasNear = false, hasFar = false;
};

Bands find_bands(const int32_t* bin, int32_t n) {
    Bands b;
    auto diff = [&](int32_t i) -> int64_t {
        if (i < n - 1) return int64_t(bin[i]) - bin[i + 1];
        return n >= 2 ? int64_t(bin[n - 2]) - bin[n - 1] : 0;
    };
    const int64_t q = n / 8;
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (bin[i] > 0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return b;
    for (int32_t i = first + 1; i < n; ++i) {
        if (diff(i) > q) {
            b.nearBand = i - first;
            b.hasNear = true;
            break;
        }
    }
    for (int32_t i = last - 1; i >= 0; --i) {
        if (diff(i) < -q) {
            b.farBand = last - i;
            b.hasFar = true;
            break;
        }
    }
    return b;
}

}  // namespace

int16_t PageAnalyzer::GetArea(int16_t index, AreaRecord* out) const {
    if (areas_ == nullptr || out == nullptr || index < 0 || index >= areaCount_) {
        return kAnalyzeNoRecord;
    }
    const int32_t id = out->id;
    *out = areas_[index];
    out->id = id;
    return kAnalyzeOk;
}

// A grid of cell x cell blocks over rect: a cell is 1 when at least half of
// its pixels inside rect belong (label 0: any labelled pixel).
int16_t PageAnalyzer::BuildBlockGrid(PixelRect rect, int32_t label, int32_t cell) {
    Release(grid_), grid_ = nullptr;
    gridWidth_ = gridHeight_ = 0;
    if (cell < 1) cell = 1;
    rect = clip_to_page(rect, params_.width, params_.height);
    const int32_t W = rect.right >= rect.left ? rect.right - rect.left + 1 : 0;
    const int32_t H = rect.bottom >= rect.top ? rect.bottom - rect.top + 1 : 0;
    const int32_t gw = (W + cell - 1) / cell, gh = (H + cell - 1) / cell;
    grid_ = static_cast<int32_t*>(Allocate(size_t(gw) * size_t(gh), sizeof(int32_t)));
    if (grid_ == nullptr) return kAnalyzeNoMemory;
    gridWidth_ = gw;
    gridHeight_ = gh;
    for (int32_t gy = 0; gy < gh; ++gy) {
        const int32_t r0 = rect.top + gy * cell;
        const int32_t r1 = r0 + cell - 1 < rect.bottom ? r0 + cell - 1 : rect.bottom;
        for (int32_t gx = 0; gx < gw; ++gx) {
            const int32_t c0 = rect.left + gx * cell;
            const int32_t c1 = c0 + cell - 1 < rect.right ? c0 + cell - 1 : rect.right;
            int64_t sampled = 0, belonging = 0;
            for (int32_t r = r0; r <= r1; ++r) {
                const int32_t* row = labels_ + MapIndex(r, 0);
                for (int32_t c = c0; c <= c1; ++c) belonging += Belongs(row[c], label);
                sampled += c1 - c0 + 1;
            }
            grid_[size_t(gy) * size_t(gw) + size_t(gx)] = sampled > 0 && 2 * belonging >= sampled;
        }
    }
    return kAnalyzeOk;
}

double PageAnalyzer::MeasureRotatedGrid(double angle, double* w, double* h) const {
    if (angle == 0) {
        *w = gridWidth_;
        *h = gridHeight_;
        return *w * *h;
    }
    const double ca = cos_d(angle), sa = sin_d(angle);
    double minX = gridWidth_, maxX = -1, minY = gridHeight_, maxY = -1;
    for (int32_t gy = 0; gy < gridHeight_; ++gy) {
        const int32_t* row = grid_ + size_t(gy) * size_t(gridWidth_);
        for (int32_t gx = 0; gx < gridWidth_; ++gx) {
            if (!row[gx]) continue;
            const double x = gx * ca - gy * sa, y = gy * ca + gx * sa;
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
        }
    }
    *w = maxX - minX;
    *h = maxY - minY;
    return *w * *h;
}

// At angle 0 the sizes count pixels; at other angles they are distances
// between the extreme pixels.
double PageAnalyzer::MeasureRotatedPixels(PixelRect rect, int32_t label, double angle, double* w,
                                          double* h) const {
    if (angle == 0) {
        *w = double(rect.right) - rect.left + 1;
        *h = double(rect.bottom) - rect.top + 1;
        return *w * *h;
    }
    const double ca = cos_d(angle), sa = sin_d(angle);
    double minX = params_.width, maxX = -1, minY = params_.height, maxY = -1;
    const PixelRect on = clip_to_page(rect, params_.width, params_.height);
    for (int32_t r = on.top; r <= on.bottom; ++r) {
        const int32_t* row = labels_ + MapIndex(r, 0);
        const double dy = r - rect.top;
        for (int32_t c = on.left; c <= on.right; ++c) {
            if (!Belongs(row[c], label)) continue;
            const double dx = c - rect.left;
            const double x = dx * ca - dy * sa, y = dx * sa + dy * ca;
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
        }
    }
    *w = maxX - minX;
    *h = maxY - minY;
    return *w * *h;
}

// Searches the rotation with the smallest bounding box in three stages: a
// coarse walk on the block grid, then a medium and a fine walk on the
// pixels, each stopping at the first step that does not shrink the box.
int16_t PageAnalyzer::FindAreaAngle(AreaRecord* record, PixelRect rect, int32_t label) {
    const int16_t st = BuildBlockGrid(rect, label, kAreaCell);
    if (st != kAnalyzeOk) return st;
    double w = 0, h = 0;
    auto grid_area = [&](double a) { return MeasureRotatedGrid(a, &w, &h); };
    auto pixel_area = [&](double a) { return MeasureRotatedPixels(rect, label, a, &w, &h); };

    const double g = atan_d(1.0 / (gridWidth_ > 0 ? gridWidth_ : 1));
    double s = 3 * g > kCoarseStepMin ? 3 * g : kCoarseStepMin;
    if (s >= kAngleLimit) s = kCoarseLimit;  // grids of one cell across
    const double f = rect.right == rect.left ? kHalfPi : atan_d(1.0 / (double(rect.right) - rect.left));

    double best = 0;
    const double A0 = double(gridWidth_) * gridHeight_;
    const double aN = grid_area(-s), aP = grid_area(s);
    if (aN != aP) {
        const double d = aN < aP ? -1 : 1;
        // Coarse bracket [lo, hi] on the grid.
        double lo, hi;
        if (aN > A0 && aP > A0) {
            lo = 0;
            hi = s;
        } else {
            double m = aN < aP ? aN : aP, p = A0;
            lo = s;
            hi = s;
            for (double t = 2 * s; t <= kCoarseLimit;) {
                hi = t;
                const double a = grid_area(d * t);
                if (a < m) {
                    p = m;
                    m = a;
                    t += s;
                    continue;
                }
                if (p < a) {
                    hi = t - s;
                    lo = t - 2 * s;
                } else {
                    hi = t;
                    lo = t - s;
                }
                break;
            }
        }
        // Medium walk on the pixels.
        double S = lo, X = hi;
        {
            double p = pixel_area(d * (lo - g)), m = pixel_area(d * lo);
            for (double t = lo + g; t <= hi + g && t < kAngleLimit;) {
                const double a = pixel_area(d * t);
                if (a < m) {
                    p = m;
                    m = a;
                    t += g;
                    continue;
                }
                if (p < a) {
                    X = t - g;
                    S = t - 2 * g;
                } else {
                    X = t;
                    S = t - g;
                }
                break;
            }
        }
        // Fine walk.
        best = d * S;
        double m = pixel_area(best);
        for (double t = S + f; t <= X + f && t < kAngleLimit; t += f) {
            const double a = pixel_area(d * t);
            if (!(a < m)) break;
            m = a;
            best = d * t;
        }
    }
    Release(grid_), grid_ = nullptr;
    gridWidth_ = gridHeight_ = 0;
    FillAreaRecord(record, rect, label, best);
    return kAnalyzeOk;
}

// Fills every field but id: the rotated rectangle of the belonging pixels
// of rect under angle a, its corner and the axis-aligned box around it.  In
// the photo-area pass thin bands of edge-only pixels (pixels the first
// labelling did not hold) are trimmed from the rectangle's sides first.
void PageAnalyzer::FillAreaRecord(AreaRecord* record, PixelRect rect, int32_t label, double a) {
    record->angle = a;
    const int32_t pw = params_.width, ph = params_.height;
    const double W = double(rect.right) - rect.left + 1, H = double(rect.bottom) - rect.top + 1;
    const double ca = cos_d(a), sa = sin_d(a);

    // Projection bins of the edge-only pixels, for the trimming.
    bool trimming = photoPass_ && fgEdge_ != nullptr;
    int32_t xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    if (a > 0) {
        xlo = trunc32(-H * sa), xhi = trunc32(W * ca), ylo = 0, yhi = trunc32(W * sa + H * ca);
    } else {
        xlo = 0, xhi = trunc32(W * ca - H * sa), ylo = trunc32(W * sa), yhi = trunc32(H * ca);
    }
    const int64_t nx = int64_t(xhi) - xlo + 1, ny = int64_t(yhi) - ylo + 1;
    int32_t* xbins = nullptr;
    int32_t* ybins = nullptr;
    if (trimming && nx > 0 && ny > 0 && nx <= INT32_MAX && ny <= INT32_MAX) {
        xbins = static_cast<int32_t*>(Allocate(size_t(nx), sizeof(int32_t)));
        ybins = static_cast<int32_t*>(Allocate(size_t(ny), sizeof(int32_t)));
    }
    if (xbins == nullptr || ybins == nullptr) trimming = false;

    double mnX = pw, mxX = -1, mnY = ph, mxY = -1;
    const PixelRect on = clip_to_page(rect, pw, ph);
    for (int32_t r = on.top; r <= on.bottom; ++r) {
        const size_t base = MapIndex(r, 0);
        const double dy = r - rect.top;
        for (int32_t c = on.left; c <= on.right; ++c) {
            if (!Belongs(labels_[base + size_t(c)], label)) continue;
            const double dx = c - rect.left;
            const double x = dx * ca - dy * sa, y = dx * sa + dy * ca;
            if (x < mnX) mnX = x;
            if (x > mxX) mxX = x;
            if (y < mnY) mnY = y;
            if (y > mxY) mxY = y;
            if (trimming && fgEdge_[base + size_t(c)] == 0) {
                const int64_t bx = int64_t(trunc32(x)) - xlo, by = int64_t(trunc32(y)) - ylo;
                if (bx >= 0 && bx < nx) ++xbins[bx];
                if (by >= 0 && by < ny) ++ybins[by];
            }
        }
    }

    if (trimming) {
        const Bands bx = find_bands(xbins, int32_t(nx));
        const Bands by = find_bands(ybins, int32_t(ny));
        const bool tilted = record->angle > kTrimAngle;
        const int32_t limit = params_.maxEdgeTrim;
        if (bx.hasNear && bx.nearBand < limit && (tilted || rect.left != 0)) mnX += bx.nearBand;
        if (bx.hasFar && bx.farBand < limit && (tilted || rect.right != pw - 1)) mxX -= bx.farBand;
        if (by.hasNear && by.nearBand < limit && (tilted || rect.top != 0)) mnY += by.nearBand;
        if (by.hasFar && by.farBand < limit && (tilted || rect.bottom != ph - 1)) mxY -= by.farBand;
    }
    Release(xbins);
    Release(ybins);

    // The corners taken back to page offsets by the inverse rotation; 1 is
    // added on the near sides before truncation.
    const double c = cos_d(-a), s = sin_d(-a);
    int32_t X1, X2, Y1, Y2;
    if (a == 0) {
        X1 = trunc32(mnX + 1), X2 = trunc32(mxX), Y1 = trunc32(mnY + 1), Y2 = trunc32(mxY);
        record->cornerX = record->cornerY = 0;
    } else if (a > 0) {
        X1 = trunc32(mnX * c - mnY * s + 1), X2 = trunc32(mxX * c - mxY * s);
        Y1 = trunc32(mxX * s + mnY * c + 1), Y2 = trunc32(mnX * s + mxY * c);
        record->cornerX = 0;
        record->cornerY = trunc32(mnX * s + mnY * c + 1) - Y1;
    } else {
        X1 = trunc32(mnX * c - mxY * s + 1), X2 = trunc32(mxX * c - mnY * s);
        Y1 = trunc32(mnX * s + mnY * c + 1), Y2 = trunc32(mxX * s + mxY * c);
        record->cornerX = trunc32(mnX * c - mnY * s + 1) - X1;
        record->cornerY = 0;
    }
    // Content thinner than the inset (one pixel, or a point) would give a
    // box of width or height -1: the box then has no width (height) and
    // lies on its far side, which lies on the content.
    if (X2 < X1) X1 = X2;
    if (Y2 < Y1) Y1 = Y2;
    record->top = rect.top + Y1;
    record->left = rect.left + X1;
    record->width = X2 - X1;
    record->height = Y2 - Y1;
    ClipAreaRecord(record);
    record->rotWidth = std::max(0, trunc32(mxX) - trunc32(mnX + 1));
    record->rotHeight = std::max(0, trunc32(mxY) - trunc32(mnY + 1));
    record->angle = -a;
}

// Clips the record's box to the page; the corner keeps its page position.
// A box reaching past the last row (column) starts at the last row
// (column) at the latest, and no size is negative: the box lies on the
// page.
void PageAnalyzer::ClipAreaRecord(AreaRecord* record) const {
    if (record->top < 0) {
        record->cornerY += record->top;
        record->height += record->top;
        record->top = 0;
    }
    if (record->top > params_.height - 1 && params_.height > 0) {
        record->cornerY += record->top - (params_.height - 1);
        record->top = params_.height - 1;
    }
    if (int64_t(record->top) + record->height >= params_.height) {
        record->height = params_.height - record->top;
    }
    if (record->height < 0) record->height = 0;
    if (record->left < 0) {
        record->cornerX += record->left;
        record->width += record->left;
        record->left = 0;
    }
    if (record->left > params_.width - 1 && params_.width > 0) {
        record->cornerX += record->left - (params_.width - 1);
        record->left = params_.width - 1;
    }
    if (int64_t(record->left) + record->width >= params_.width) {
        record->width = params_.width - record->left;
    }
    if (record->width < 0) record->width = 0;
}

// Shrinks rect to the rows and columns that hold labelled pixels; a
// rectangle without any is left as it is.
int16_t PageAnalyzer::FitContentRect(PixelRect* rect) const {
    if (rect == nullptr || labels_ == nullptr) return kAnalyzeOk;
    const PixelRect on = clip_to_page(*rect, params_.width, params_.height);
    int32_t top = INT32_MAX, bottom = -1, left = INT32_MAX, right = -1;
    for (int32_t r = on.top; r <= on.bottom; ++r) {
        const int32_t* row = labels_ + MapIndex(r, 0);
        int32_t first = -1, last = -1;
        for (int32_t c = on.left; c <= on.right; ++c) {
            if (row[c] != 0) {
                if (first < 0) first = c;
                last = c;
            }
        }
        if (first < 0) continue;
        if (top == INT32_MAX) top = r;
        bottom = r;
        if (first < left) left = first;
        if (last > right) right = last;
    }
    if (bottom >= 0) *rect = PixelRect{top, bottom, left, right};
    return kAnalyzeOk;
}

}  // namespace inkdrv
