/*
 * Draws a page of made-up text in two stages. First compose lays out the upright page as a list of
 * oriented rectangles, either one bar per word or several strokes per glyph, all chosen by one
 * seeded generator. Then draw records the extent of those upright shapes, turns each one about the
 * page centre and samples it 4 x 4 times per pixel into a bit mask. Only when all shapes are in
 * the masks are the bits counted into grey levels, so the order in which shapes are drawn has no
 * effect on the picture.
 */
#include "text_pages.h"

#include <algorithm>
#include <cmath>

namespace textpage {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The kSub x kSub samples of a pixel share one uint16_t in draw, so 4 is the largest value that
// fits its 16 bits.
constexpr int kSub = 4;  // samples per pixel side
constexpr int kInk = 28;  // grey level of full ink

// splitmix64
class Random {
public:
    explicit Random(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % uint64_t(n)); }
    // The top 53 bits divided by 2^53 convert to double exactly, so the result stays below 1.
    double unit() { return double(next() >> 11) / 9007199254740992.0; }  // [0, 1)

private:
    uint64_t s_;
};

// A rectangle of half sides (along, across) about a centre, its long side
// along the unit direction (ux, uy).
struct Shape {
    // (ux, uy) must have length 1, because draw compares projections on it directly with the half
    // sides along and across.
    double cx, cy, ux, uy, along, across;
};

// A stroke from (x0, y0) to (x1, y1), w wide, its ends extended by half its
// width so that strokes meeting at a point close the corner.
Shape stroke(double x0, double y0, double x1, double y1, double w) {
    const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    // A stroke of length zero has no direction; taking (1, 0) avoids a division by zero and gives
    // a square dot of side w.
    const double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
    return Shape{(x0 + x1) / 2, (y0 + y1) / 2, ux, uy, len / 2 + w / 2, w / 2};
}

// The strokes of one glyph in a box of width cw from x, on the baseline y;
// em gives the heights.
void glyph(Random& rnd, double x, double y, double cw, double em, double sw, std::vector<Shape>& out) {
    const double xh = 0.48 * em, asc = 0.72 * em, desc = 0.22 * em;
    // These are centre lines, set in by half a stroke width so that the ink of upright strokes
    // ends at the edges of the box.
    const double l = x + sw / 2, r = x + cw - sw / 2, m = (l + r) / 2;
    const double top = y - xh + sw / 2, base = y - sw / 2;
    auto bowl = [&] {
        out.push_back(stroke(l, top, l, base, sw));
        out.push_back(stroke(r, top, r, base, sw));
        out.push_back(stroke(l, top, r, top, sw));
        out.push_back(stroke(l, base, r, base, sw));
    };
    switch (rnd.below(10)) {
    case 0: bowl(); break;                                                     // o
    case 1: out.push_back(stroke(m, y - asc, m, base, sw)); break;            // l
    case 2:                                                                    // n
        out.push_back(stroke(l, top, l, base, sw));
        out.push_back(stroke(l, top, r, top, sw));
        out.push_back(stroke(r, top, r, base, sw));
        break;
    case 3:                                                                    // v
        out.push_back(stroke(l, top, m, base, sw));
        out.push_back(stroke(m, base, r, top, sw));
        break;
    case 4:                                                                    // d
        bowl();
        out.push_back(stroke(r, y - asc, r, top, sw));
        break;
    case 5:                                                                    // p
        bowl();
        out.push_back(stroke(l, base, l, y + desc, sw));
        break;
    case 6:                                                                    // e
        bowl();
        out.push_back(stroke(l, (top + base) / 2, r, (top + base) / 2, sw));
        break;
    case 7:                                                                    // i
        out.push_back(stroke(m, top, m, base, sw));
        out.push_back(stroke(m, y - asc + sw, m, y - asc + 2 * sw, sw));
        break;
    case 8:                                                                    // x
        out.push_back(stroke(l, top, r, base, sw));
        out.push_back(stroke(l, base, r, top, sw));
        break;
    default:                                                                   // h
        out.push_back(stroke(l, y - asc, l, base, sw));
        out.push_back(stroke(l, top, r, top, sw));
        out.push_back(stroke(r, top, r, base, sw));
        break;
    }
}

// The text of the upright page: paragraphs of 3 to 9 full-width lines, the
// first indented and the last short, a little space between paragraphs.
std::vector<Shape> compose(const Layout& lay) {
    // All choices come from this one sequence in drawing order. Strokes take an extra draw for
    // each glyph, so the same seed gives bars and strokes different word lengths.
    Random rnd(lay.seed);
    const double em = lay.pointSize / 72 * lay.dpi;
    const double pitch = 1.25 * em, advance = 0.52 * em, cw = 0.42 * em, space = 0.33 * em;
    const double xh = 0.48 * em;
    // The floor keeps strokes wider than a pixel at small sizes: 10 points at 100 dpi give 1.39
    // pixels, while 9 points would give 1.25 and are raised to 1.3.
    const double sw = std::max(0.1 * em, 1.3);
    const double left = 0.8 * lay.dpi, right = lay.width - 0.8 * lay.dpi;
    const double bottom = lay.height - 0.9 * lay.dpi;
    std::vector<Shape> shapes;
    double baseline = 0.9 * lay.dpi + 0.8 * em;
    int linesLeft = 0;
    while (baseline < bottom) {
        double x = left, end = right;
        if (linesLeft == 0) {
            // Without paragraphs the count is too large to reach zero on a page, so no line is cut
            // short and no gap is widened; only the first line is still indented.
            linesLeft = lay.paragraphs ? 3 + rnd.below(7) : 1 << 30;
            x += 1.5 * em;
        }
        // The last line of a paragraph ends somewhere between 20 % and 80 % of the full line
        // width.
        if (--linesLeft == 0) end = left + (right - left) * (0.2 + 0.6 * rnd.unit());
        while (true) {
            const int letters = 1 + rnd.below(9);
            // The gap after the last letter does not belong to the word: 3 letters take 3 x 0.52 -
            // 0.10 = 1.46 em.
            const double w = letters * advance - (advance - cw);
            // A word that does not fit is dropped, not carried over; the next line draws a new
            // length.
            if (x + w > end) break;
            if (lay.style == Style::kWordBars) {
                shapes.push_back(Shape{x + w / 2, baseline - xh / 2, 1, 0, w / 2, xh / 2});
            } else {
                for (int i = 0; i < letters; ++i) glyph(rnd, x + i * advance, baseline, cw, em, sw, shapes);
            }
            x += w + space;
        }
        baseline += linesLeft == 0 ? 1.6 * pitch : pitch;
    }
    return shapes;
}

}  // namespace

Page draw(const Layout& lay) {
    Page page;
    page.width = lay.width, page.height = lay.height;
    const size_t n = size_t(lay.width) * size_t(lay.height);
    std::vector<uint16_t> covered(n, 0);  // one bit per sample
    const double a = lay.angleDeg * kPi / 180, ca = std::cos(a), sa = std::sin(a);
    const double pcx = lay.width / 2.0, pcy = lay.height / 2.0;
    const std::vector<Shape> shapes = compose(lay);
    page.left = page.top = 1e9;
    page.right = page.bottom = -1e9;
    for (const Shape& s0 : shapes) {
        // Half the width of the upright box around an oriented rectangle: each half side
        // contributes its share along the column axis.
        const double ex = std::abs(s0.ux) * s0.along + std::abs(s0.uy) * s0.across;
        const double ey = std::abs(s0.uy) * s0.along + std::abs(s0.ux) * s0.across;
        page.left = std::min(page.left, s0.cx - ex), page.right = std::max(page.right, s0.cx + ex);
        page.top = std::min(page.top, s0.cy - ey), page.bottom = std::max(page.bottom, s0.cy + ey);
    }
    for (const Shape& s0 : shapes) {
        // The shape turned about the page centre.
        Shape s = s0;
        s.cx = pcx + (s0.cx - pcx) * ca - (s0.cy - pcy) * sa;
        s.cy = pcy + (s0.cx - pcx) * sa + (s0.cy - pcy) * ca;
        s.ux = s0.ux * ca - s0.uy * sa;
        s.uy = s0.ux * sa + s0.uy * ca;
        const double ex = std::abs(s.ux) * s.along + std::abs(s.uy) * s.across;
        const double ey = std::abs(s.uy) * s.along + std::abs(s.ux) * s.across;
        // Clamping to the page keeps the mask index in range; for a shape wholly off the page the
        // loops have nothing to run over.
        const int32_t c0 = std::max(0, int32_t(std::floor(s.cx - ex)));
        const int32_t c1 = std::min(lay.width - 1, int32_t(std::floor(s.cx + ex)));
        const int32_t r0 = std::max(0, int32_t(std::floor(s.cy - ey)));
        const int32_t r1 = std::min(lay.height - 1, int32_t(std::floor(s.cy + ey)));
        for (int32_t r = r0; r <= r1; ++r) {
            for (int32_t c = c0; c <= c1; ++c) {
                uint16_t bits = 0;
                for (int i = 0; i < kSub; ++i) {
                    // Samples sit at the centres of the sub-squares, at 1/8, 3/8, 5/8 and 7/8 of
                    // the pixel.
                    const double dy = r + (i + 0.5) / kSub - s.cy;
                    for (int j = 0; j < kSub; ++j) {
                        const double dx = c + (j + 0.5) / kSub - s.cx;
                        // The sample's offset from the centre, projected on the shape's long
                        // direction and on the normal (-uy, ux).
                        const double along = dx * s.ux + dy * s.uy, across = dy * s.ux - dx * s.uy;
                        if (std::abs(along) <= s.along && std::abs(across) <= s.across) {
                            bits = uint16_t(bits | (1u << (i * kSub + j)));
                        }
                    }
                }
                // Merging bits instead of adding counts means a sample under two crossing strokes
                // is inked once, so corners get no darker than full ink.
                covered[size_t(r) * size_t(lay.width) + size_t(c)] |= bits;
            }
        }
    }
    page.rgb.resize(3 * n);
    for (size_t i = 0; i < n; ++i) {
        int count = 0;
        // Each step clears the lowest set bit, so the loop runs once per covered sample.
        for (uint16_t b = covered[i]; b != 0; b &= uint16_t(b - 1)) ++count;
        // Rounded to nearest: 16 samples give 28, 9 give 127 and 8 give 141, so a pixel counts as
        // inked from 9 covered samples on.
        const uint8_t v = uint8_t(255 - (count * (255 - kInk) + kSub * kSub / 2) / (kSub * kSub));
        page.rgb[3 * i] = page.rgb[3 * i + 1] = page.rgb[3 * i + 2] = v;
        page.inked += v < 128;
    }
    return page;
}

}  // namespace textpage
