// Region labelling and the operations that change the labelling afterwards:
// moving a region's pixels to another label, erasing small regions and
// absorbing into a region what lies inside its box.
#include "analyzer/analyzer_math.h"
#include "analyzer/page_analyzer.h"

namespace inkdrv {

using analyzer_math::cos_d;
using analyzer_math::sin_d;
using analyzer_math::trunc32;

namespace {

void set_empty(RegionRecord* r, int32_t width, int32_t height) {
    r->top = height;
    r->bottom = -1;
    r->left = width;
    r->right = -1;
    r->pixels = 0;
}

}  // namespace

// Labels the 8-connected groups of the map's foreground (value 1) in one
// scan with an equivalence table, then resolves the table and writes the
// final labels 2, 3, ... in a second pass.
//
// A pixel with labelled neighbours takes the first neighbour's label, or a
// smaller entry of a later neighbour; afterwards only the neighbours' own
// entries are lowered, not the entries they point to.  Groups whose labels
// were never joined that way stay separate regions: the labelling is kept
// exactly so, because the region numbers and boxes the classification sees
// follow from it.
int16_t PageAnalyzer::LabelRegions() {
    if (labels_ == nullptr) {
        int16_t st = MakeGrayImage();
        if (st == kAnalyzeOk) st = CheckBackground();
        if (st == kAnalyzeOk) st = uniformBackground_ ? BinarizeFixed() : BinarizeAdaptive();
        if (st != kAnalyzeOk) return st;
    }
    const int32_t w = params_.width, h = params_.height;
    // No two pixels that receive a new label are neighbours, so at most one
    // of every 2 x 2 cell does.
    const size_t tableSize = size_t((w + 1) / 2) * size_t((h + 1) / 2) + 2;
    auto* table = static_cast<int32_t*>(Allocate(tableSize, sizeof(int32_t)));
    if (table == nullptr) return kAnalyzeNoMemory;
    for (size_t i = 0; i < tableSize; ++i) table[i] = int32_t(i);

    int32_t next = 2;
    for (int32_t r = 0; r < h; ++r) {
        int32_t* row = labels_ + MapIndex(r, 0);
        const int32_t* up = r > 0 ? row - w : nullptr;
        for (int32_t c = 0; c < w; ++c) {
            if (row[c] != 1) {
                // Only 0 and 1 are labelled; anything else is background.
                if (row[c] != 0) row[c] = 0;
                continue;
            }
            const int32_t nb[4] = {c >= 1 ? row[c - 1] : 0, up ? up[c] : 0,
                                   up && c >= 1 ? up[c - 1] : 0, up && c <= w - 2 ? up[c + 1] : 0};
            int32_t cand = 0;
            for (int k = 0; k < 4; ++k) {
                const int32_t v = nb[k];
                if (v == 0) continue;
                if (cand == 0) cand = v;
                else if (table[v] < cand) cand = table[v];
            }
            if (cand == 0) {
                row[c] = next++;
                continue;
            }
            row[c] = cand;
            for (int k = 0; k < 4; ++k) {
                const int32_t v = nb[k];
                if (v != 0 && table[cand] < table[v]) table[v] = table[cand];
            }
        }
    }

    // Resolve and renumber in one pass in increasing order: a root (entry
    // equal to itself) takes the next region label; any other entry points
    // below itself, to a label already renumbered.
    int32_t count = 0;
    for (int32_t L = 2; L < next; ++L) {
        if (table[L] == L) table[L] = 2 + count++;
        else table[L] = table[table[L]];
    }

    Release(regions_), regions_ = nullptr;
    regionCount_ = 0;
    regions_ = static_cast<RegionRecord*>(Allocate(size_t(count), sizeof(RegionRecord)));
    if (regions_ == nullptr) {
        Release(table);
        return kAnalyzeNoMemory;
    }
    regionCount_ = count;
    for (int32_t i = 0; i < count; ++i) set_empty(&regions_[i], w, h);
    for (int32_t r = 0; r < h; ++r) {
        int32_t* row = labels_ + MapIndex(r, 0);
        for (int32_t c = 0; c < w; ++c) {
            if (row[c] == 0) continue;
            const int32_t L = table[row[c]];
            row[c] = L;
            RegionRecord& reg = regions_[L - 2];
            if (r < reg.top) reg.top = r;
            if (r > reg.bottom) reg.bottom = r;
            if (c < reg.left) reg.left = c;
            if (c > reg.right) reg.right = c;
            ++reg.pixels;
        }
    }
    Release(table);
    return kAnalyzeOk;
}

// Moves the pixels of region `from` to `to`: a region label merges the two,
// 1 marks them as text (region `from` keeps its record), 0 erases them.
void PageAnalyzer::RelabelRegion(int32_t from, int32_t to) {
    if (!IsRegionLabel(from) || from == to || (to >= 2 && !IsRegionLabel(to)) || to < 0) return;
    RegionRecord* src = Region(from);
    RegionRecord* dst = to >= 2 ? Region(to) : nullptr;
    for (int32_t r = src->top; r <= src->bottom; ++r) {
        int32_t* row = labels_ + MapIndex(r, 0);
        for (int32_t c = src->left; c <= src->right; ++c) {
            if (row[c] != from) continue;
            row[c] = to;
            if (dst != nullptr) ++dst->pixels;
        }
    }
    if (dst != nullptr) {
        if (src->top < dst->top) dst->top = src->top;
        if (src->bottom > dst->bottom) dst->bottom = src->bottom;
        if (src->left < dst->left) dst->left = src->left;
        if (src->right > dst->right) dst->right = src->right;
    }
    if (to != 1) set_empty(src, params_.width, params_.height);
}

int32_t PageAnalyzer::DropSmallRegion(int32_t label) {
    if (!IsRegionLabel(label)) return 0;
    const RegionRecord* reg = Region(label);
    const int64_t w = int64_t(reg->right) - reg->left + 1, h = int64_t(reg->bottom) - reg->top + 1;
    if (w < smallSize_ && h < smallSize_) {
        RelabelRegion(label, 0);
        return 1;
    }
    return 0;
}

// Merges into region `label` every region with pixels inside its box, unless
// an object that is not small crosses the ring two pixels outside the box
// (then the box is part of something larger).  Small objects met on the ring
// before such an object are erased on the way.
void PageAnalyzer::AbsorbAround(int32_t label) {
    if (!IsRegionLabel(label)) return;
    const RegionRecord box = *Region(label);
    const int32_t w = params_.width, h = params_.height;
    auto ring_blocked = [&](int32_t r, int32_t c) {
        const int32_t v = labels_[MapIndex(r, c)];
        return v != 0 && v != label && DropSmallRegion(v) == 0;
    };
    if (box.top - 2 >= 0) {
        for (int32_t c = box.left; c <= box.right; ++c) {
            if (ring_blocked(box.top - 2, c)) return;
        }
    }
    if (int64_t(box.bottom) + 2 < h) {
        for (int32_t c = box.left; c <= box.right; ++c) {
            if (ring_blocked(box.bottom + 2, c)) return;
        }
    }
    if (box.left - 2 >= 0) {
        for (int32_t r = box.top; r <= box.bottom; ++r) {
            if (ring_blocked(r, box.left - 2)) return;
        }
    }
    if (int64_t(box.right) + 2 < w) {
        for (int32_t r = box.top; r <= box.bottom; ++r) {
            if (ring_blocked(r, box.right + 2)) return;
        }
    }
    for (int32_t r = box.top; r <= box.bottom; ++r) {
        for (int32_t c = box.left; c <= box.right; ++c) {
            const int32_t v = labels_[MapIndex(r, c)];
            if (v > 0 && v != label) RelabelRegion(v, label);
        }
    }
}

// The same for a rotated rectangle: the ring runs two pixels outside the
// rectangle's sides, and everything inside its frame is merged.
void PageAnalyzer::AbsorbAroundRotated(AreaRecord area, int32_t label) {
    if (area.angle == 0) {
        AbsorbAround(label);
        return;
    }
    if (!IsRegionLabel(label)) return;
    const int32_t w = params_.width, h = params_.height;
    const double x0 = double(area.left) + area.cornerX, y0 = double(area.top) + area.cornerY;
    const double ca = cos_d(area.angle), sa = sin_d(area.angle);
    const int32_t W = area.rotWidth, H = area.rotHeight;
    // The label at page point (x, y) after truncation, or -1 off the page.
    auto value_at = [&](double x, double y) -> int32_t {
        const int32_t c = trunc32(x), r = trunc32(y);
        if (c < 0 || r < 0 || c >= w || r >= h) return -1;
        return labels_[MapIndex(r, c)];
    };
    auto blocked = [&](double x, double y) {
        const int32_t v = value_at(x, y);
        return v > 0 && v != label && DropSmallRegion(v) == 0;
    };
    for (int32_t u = 0; u < W; ++u) {
        const double x = x0 + u * ca - (-2.0) * sa, y = y0 + u * sa + (-2.0) * ca;
        if (blocked(x, y)) return;
    }
    for (int32_t u = 0; u < W; ++u) {
        const double x = x0 + u * ca - double(H + 1) * sa, y = y0 + u * sa + double(H + 1) * ca;
        if (blocked(x + 1, y + 1)) return;
    }
    for (int32_t v = 0; v < H; ++v) {
        const double x = x0 + (-2.0) * ca - v * sa, y = y0 + (-2.0) * sa + v * ca;
        if (blocked(x, y)) return;
    }
    for (int32_t v = 0; v < H; ++v) {
        const double x = x0 + double(W + 1) * ca - v * sa, y = y0 + double(W + 1) * sa + v * ca;
        if (blocked(x + 1, y + 1)) return;
    }
    for (int64_t v = -2; v <= int64_t(H) + 1; ++v) {
        for (int64_t u = -2; u <= int64_t(W) + 1; ++u) {
            const double x = x0 + double(u) * ca - double(v) * sa;
            const double y = y0 + double(u) * sa + double(v) * ca;
            const int32_t val = value_at(x + 0.5, y + 0.5);
            if (val > 0 && val != label) RelabelRegion(val, label);
        }
    }
}

}  // namespace inkdrv
