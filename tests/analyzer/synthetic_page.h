// Synthetic scanned pages for the analyser's tests and benchmark: text-like
// glyph strokes in lines, photo-like blocks with smooth broad levels, solid
// blocks, outlines and noise, each at a known place and angle.  Everything
// is deterministic (fixed seeds, the analyser's own portable sine and
// cosine), so a page has the same bytes on every platform.
//
// Placement convention: a point (u, v) of a drawn block lies on the page at
// column x + u cos(a) - v sin(a) and row y + u sin(a) + v cos(a), the same
// formula by which the analyser's area records place their rectangles.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "analyzer/page_analyzer.h"

namespace synth {

// xorshift32: small, fast and the same everywhere.
class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
    uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    int32_t below(int32_t n) { return int32_t(next() % uint32_t(n)); }

private:
    uint32_t s_;
};

struct Page {
    Page(int32_t w, int32_t h, uint8_t grey = 255, int16_t layout = inkdrv::kLayoutRGB,
         int32_t padding = 0);
    void set(int32_t row, int32_t col, int r, int g, int b);  // ignores points off the page
    void set_grey(int32_t row, int32_t col, int v) { set(row, col, v, v, v); }
    void fill_rect(int32_t top, int32_t left, int32_t h, int32_t w, int r, int g, int b);

    int32_t width, height, bpp, bytesPerRow;
    int16_t layout;
    std::vector<uint8_t> bytes;
};

using Pixels = std::vector<std::pair<int32_t, int32_t>>;  // (row, col)

// Lines of 5 x 8 glyphs made of strokes one or two glyph dots wide, 7 dots apart,
// words of 2 to 7 glyphs with wider gaps, 14 dots from line to line; a
// glyph dot is scale x scale pixels.  The block is `width` pixels wide
// (along its lines) and `lines` lines deep.
struct TextBlock {
    double x = 0, y = 0;  // page position of the block's top-left corner
    int32_t width = 400;
    int32_t lines = 10;
    int32_t scale = 2;
    bool bold = true;  // strokes two glyph dots wide
    double angleDeg = 0;
    uint32_t seed = 1;
    int ink = 0;  // grey level of the strokes
};
Pixels draw_text(Page& page, const TextBlock& block);  // the page pixels drawn

// A photo-like block: smooth, broad levels between 40 and 170 (never flat),
// plus a per-channel offset (a tint; 0, 0, 0 for grey).
struct PhotoBlock {
    double x = 0, y = 0;
    int32_t width = 300, height = 200;
    double angleDeg = 0;
    int tint[3] = {0, 0, 0};
    uint32_t seed = 1;
};
Pixels draw_photo(Page& page, const PhotoBlock& photo);

// A square outline, size pixels across and thickness pixels wide.
void draw_outline(Page& page, int32_t top, int32_t left, int32_t size, int32_t thickness, int grey);

// Every pixel a random colour.
void fill_noise(Page& page, uint32_t seed);

// The settings of the synthetic pages: 100 dpi, small objects 0.6 mm (2
// pixels), minimum areas 10 mm (39 pixels), sparse 0.2, correlation 0.5,
// photo density 0.5, photo share 50 %, edge 300, trim 4, no margins.
inkdrv::AnalyzerParams page_params(const Page& page);
inkdrv::EdgeMargins no_margins();

}  // namespace synth
