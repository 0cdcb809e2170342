/*
 * Paints synthetic pages of text, photos, outlines and noise into a raw pixel buffer and builds
 * the analyzer parameters that describe that buffer. Text is first laid out in an upright bitmap,
 * while a photo is a formula over its cells; both then pass through one routine that rotates them
 * onto the page and returns the pixels it painted. The drawing ends in Page::set, which clips to
 * the page and orders the channels for the layout. The seeded generator is consumed in drawing
 * order, so an added or moved draw changes everything laid out after it.
 */
#include "synthetic_page.h"

#include <algorithm>
#include <cmath>

#include "analyzer/analyzer_math.h"

namespace synth {

using inkdrv::analyzer_math::cos_d;
using inkdrv::analyzer_math::sin_d;

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180;
// In glyph dots: 7 - 5 leaves two blank columns between letters and 14 - 8 leaves six blank rows
// between lines.
constexpr int32_t kGlyphW = 5, kGlyphH = 8, kGlyphPitch = 7, kLinePitch = 14, kWordGap = 6;

int clamp_byte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// One glyph: two or three strokes out of nine, at least one of them
// running the glyph's height or x-height, so every glyph is an object of
// several dots both ways.  Bold strokes are two dots wide.
void make_glyph(Rng& rng, bool bold, bool cell[kGlyphH][kGlyphW]) {
    for (int r = 0; r < kGlyphH; ++r) {
        for (int c = 0; c < kGlyphW; ++c) cell[r][c] = false;
    }
    const int t = bold ? 2 : 1;
    auto put = [&](int r, int c) {
        // Dots outside the cell are dropped, which the bold slants rely on: at r = 7 the falling
        // stroke's second dot would land in column 5.
        if (r >= 0 && r < kGlyphH && c >= 0 && c < kGlyphW) cell[r][c] = true;
    };
    auto stroke = [&](int kind) {
        for (int i = 0; i < t; ++i) {
            switch (kind) {
            case 0: for (int r = 0; r < 8; ++r) put(r, i); break;               // left stem
            case 1: for (int r = 0; r < 8; ++r) put(r, 4 - i); break;           // right stem
            case 2: for (int r = 3; r < 8; ++r) put(r, i); break;               // short stem
            case 3: for (int r = 0; r < 8; ++r) put(r, (r * 4) / 7 + i); break;      // falling
            case 4: for (int r = 0; r < 8; ++r) put(r, 4 - (r * 4) / 7 - i); break;  // rising
            case 5: for (int c = 0; c < 5; ++c) put(i, c); break;               // top bar
            case 6: for (int c = 0; c < 5; ++c) put(3 + i, c); break;           // middle bar
            case 7: for (int c = 0; c < 5; ++c) put(7 - i, c); break;           // base bar
            default: for (int r = 3; r < 8; ++r) put(r, 4 - i); break;          // short right stem
            }
        }
    };
    // The first stroke comes from kinds 0 to 4, so a glyph never consists of bars alone. The extra
    // strokes may repeat a kind already drawn.
    stroke(rng.below(5));
    const int extra = 1 + rng.below(2);
    for (int i = 0; i < extra; ++i) stroke(rng.below(9));
}

// Draws a bitmap of w x h block cells rotated onto the page; inside(u, v)
// answers whether the cell is drawn and colour(u, v, rgb) its colour.
template <typename Inside, typename Colour>
Pixels render(Page& page, double x, double y, int32_t w, int32_t h, double angleDeg,
              Inside inside, Colour colour) {
    const double a = angleDeg * kDegree;
    const double ca = cos_d(a), sa = sin_d(a);
    // The block's own origin stays at (x, y) and is the pivot. Rows grow downwards, so a positive
    // angle turns the block clockwise as seen on the page.
    const double cx[4] = {x, x + w * ca, x - h * sa, x + w * ca - h * sa};
    const double cy[4] = {y, y + w * sa, y + h * ca, y + w * sa + h * ca};
    // Bounding box of the turned corners, one pixel wider for rounding and cut to the page. A
    // block wholly off the page gives an empty range and an empty result.
    const int32_t c0 = std::max<int32_t>(0, int32_t(std::floor(*std::min_element(cx, cx + 4))) - 1);
    const int32_t c1 = std::min<int32_t>(page.width - 1, int32_t(std::ceil(*std::max_element(cx, cx + 4))) + 1);
    const int32_t r0 = std::max<int32_t>(0, int32_t(std::floor(*std::min_element(cy, cy + 4))) - 1);
    const int32_t r1 = std::min<int32_t>(page.height - 1, int32_t(std::ceil(*std::max_element(cy, cy + 4))) + 1);
    Pixels drawn;
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            // Each page pixel is turned back into block coordinates. Going this way leaves no
            // holes in the rotated block and lists no pixel twice.
            const double u = (c - x) * ca + (r - y) * sa;
            const double v = -(c - x) * sa + (r - y) * ca;
            // Floor, not a plain cast: u = -0.6 must give -1 and be rejected, while a cast would
            // truncate -0.1 to 0 and widen the block's edge.
            const int32_t iu = int32_t(std::floor(u + 0.5)), iv = int32_t(std::floor(v + 0.5));
            if (iu < 0 || iv < 0 || iu >= w || iv >= h || !inside(iu, iv)) continue;
            int rgb[3];
            colour(iu, iv, rgb);
            page.set(r, c, rgb[0], rgb[1], rgb[2]);
            drawn.emplace_back(r, c);
        }
    }
    return drawn;
}

}  // namespace

// The bytes initialiser reads bytesPerRow, so that member must stay declared before it. A
// four-byte layout 10 pixels wide with padding 3 has rows of 43 bytes.
Page::Page(int32_t w, int32_t h, uint8_t grey, int16_t pixelLayout, int32_t padding)
    : width(w), height(h), bpp(pixelLayout == inkdrv::kLayoutXRGB ? 4 : 3),
      bytesPerRow(w * (pixelLayout == inkdrv::kLayoutXRGB ? 4 : 3) + padding), layout(pixelLayout),
      bytes(size_t(bytesPerRow) * size_t(h), 0) {
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t c = 0; c < w; ++c) set_grey(r, c, grey);
    }
}

// Pixels off the page are ignored and channels are clamped to 0..255, so callers may pass
// overhanging shapes and out-of-range colours.
void Page::set(int32_t row, int32_t col, int r, int g, int b) {
    if (row < 0 || col < 0 || row >= height || col >= width) return;
    uint8_t* p = bytes.data() + size_t(row) * size_t(bytesPerRow) + size_t(col) * size_t(bpp);
    r = clamp_byte(r), g = clamp_byte(g), b = clamp_byte(b);
    switch (layout) {
    case inkdrv::kLayoutBGR: p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r); break;
    case inkdrv::kLayoutXRGB: p[0] = 0x5A, p[1] = uint8_t(r), p[2] = uint8_t(g), p[3] = uint8_t(b); break;
    default: p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b); break;
    }
}

void Page::fill_rect(int32_t top, int32_t left, int32_t h, int32_t w, int r, int g, int b) {
    for (int32_t y = top; y < top + h; ++y) {
        for (int32_t x = left; x < left + w; ++x) set(y, x, r, g, b);
    }
}

Pixels draw_text(Page& page, const TextBlock& block) {
    const int32_t k = block.scale;
    // 24 lines at scale 2 make 24 * 14 * 2 = 672 rows.
    const int32_t depth = block.lines * kLinePitch * k;
    std::vector<uint8_t> bitmap(size_t(block.width) * size_t(depth), 0);
    Rng rng(block.seed);
    // Paragraphs of 2 to 6 lines, the first indented and the last one short,
    // with a blank line between paragraphs.
    int32_t left = 0;  // lines left in the current paragraph
    for (int32_t line = 0; line < block.lines; ++line) {
        int32_t u = 0;  // in glyph dots
        int32_t end = block.width;
        bool lastOfParagraph = false;
        if (left == 0) {
            left = 2 + rng.below(5);
            u = 2 * kGlyphPitch;
        }
        // The count includes the current line. It starts at 2 or more, so a paragraph's first line
        // is never also its short last one.
        if (--left == 0) {
            // Ends at 30 to 70 percent of the width: 114 to 266 for a width of 380.
            end = block.width * (3 + rng.below(5)) / 10;
            lastOfParagraph = true;
        }
        while (true) {
            const int32_t letters = 2 + rng.below(6);
            // Checked before any letter is drawn, which keeps bitmap writes inside the row. With
            // scale 2 and end 114, a first word of 7 letters from u = 0 needs 98 and fits; the
            // next starts at 55 or later and needs at least 138, so the line stops.
            if ((u + letters * kGlyphPitch) * k > end) break;
            for (int32_t i = 0; i < letters; ++i, u += kGlyphPitch) {
                bool cell[kGlyphH][kGlyphW];
                make_glyph(rng, block.bold, cell);
                for (int r = 0; r < kGlyphH * k; ++r) {
                    for (int c = 0; c < kGlyphW * k; ++c) {
                        // Dividing by k enlarges each glyph dot to a k by k square.
                        if (!cell[r / k][c / k]) continue;
                        const size_t row = size_t(line * kLinePitch * k + r);
                        bitmap[row * size_t(block.width) + size_t(u * k + c)] = 1;
                    }
                }
            }
            u += kWordGap + rng.below(4);
        }
        if (lastOfParagraph) ++line;  // the blank line after it
    }
    const int ink = block.ink;
    return render(
        page, block.x, block.y, block.width, depth, block.angleDeg,
        [&](int32_t u, int32_t v) { return bitmap[size_t(v) * size_t(block.width) + size_t(u)] != 0; },
        [&](int32_t, int32_t, int* rgb) { rgb[0] = rgb[1] = rgb[2] = ink; });
}

Pixels draw_photo(Page& page, const PhotoBlock& photo) {
    const double phase = 0.7 * photo.seed;
    return render(
        page, photo.x, photo.y, photo.width, photo.height, photo.angleDeg,
        [](int32_t, int32_t) { return true; },
        [&](int32_t u, int32_t v, int* rgb) {
            // The waves swing by 0.3 and 0.2 around 0.5, so t spans about 0 to 1 and the level
            // about 40 to 170.
            const double t = 0.5 + 0.3 * sin_d(u * 0.021 + phase) * cos_d(v * 0.033 - phase) +
                             0.2 * sin_d((u * 0.6 + v) * 0.012 + 2 * phase);
            int level = int(40 + 130 * t);
            level = level < 40 ? 40 : level > 170 ? 170 : level;
            // The tint is added after the level is limited, so a channel may leave 40..170;
            // Page::set does the final clamping.
            for (int k = 0; k < 3; ++k) rgb[k] = level + photo.tint[k];
        });
}

// The four bars lie inside the square and overlap at its corners. Size 20 with thickness 2 leaves
// a 16 by 16 middle untouched.
void draw_outline(Page& page, int32_t top, int32_t left, int32_t size, int32_t thickness, int grey) {
    page.fill_rect(top, left, thickness, size, grey, grey, grey);
    page.fill_rect(top + size - thickness, left, thickness, size, grey, grey, grey);
    page.fill_rect(top, left, size, thickness, grey, grey, grey);
    page.fill_rect(top, left + size - thickness, size, thickness, grey, grey, grey);
}

void fill_noise(Page& page, uint32_t seed) {
    Rng rng(seed);
    for (int32_t r = 0; r < page.height; ++r) {
        for (int32_t c = 0; c < page.width; ++c) {
            const uint32_t v = rng.next();
            page.set(r, c, int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255));
        }
    }
}

inkdrv::AnalyzerParams page_params(const Page& page) {
    inkdrv::AnalyzerParams p{};
    p.sparseDensityLimit = 0.2;
    p.correlationLimit = 0.5;
    p.photoDensityLimit = 0.5;
    p.smallObjectMm = 0.6;
    // Points into the page's own buffer, so the page must outlive the parameters and its bytes
    // must not be reallocated meanwhile.
    p.image = page.bytes.data();
    p.width = page.width;
    p.height = page.height;
    p.bytesPerRow = page.bytesPerRow;
    p.dpi = 100;
    // At 100 dpi, 10 mm is about 39 pixels.
    p.minAreaWidthMm = 10;
    p.minAreaHeightMm = 10;
    p.photoPercentLimit = 50;
    p.edgeThreshold = 300;
    p.maxEdgeTrim = 4;
    p.pixelLayout = page.layout;
    return p;
}

inkdrv::EdgeMargins no_margins() { return inkdrv::EdgeMargins{}; }

}  // namespace synth
