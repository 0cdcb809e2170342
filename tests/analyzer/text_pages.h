// Pages of ordinary text for the skew tests, drawn independently of the
// synthetic pages: full-width paragraphs of solid word bars or of glyphs
// made of thin strokes, laid out at a point size on a page of a given size
// and resolution, then turned about the page centre.
//
// The text is described by shapes in page units (oriented rectangles); the
// page is drawn by sampling every pixel 4 x 4 times against the turned
// shapes, so edges get the grey levels of a scan rather than the stairs of
// a turned bitmap.
//
// Turning convention: the point at column x, row y of the upright page
// lies on the turned page at column cx + (x - cx) cos a - (y - cy) sin a,
// row cy + (x - cx) sin a + (y - cy) cos a, with (cx, cy) the page centre.
#pragma once

#include <cstdint>
#include <vector>

namespace textpage {

enum class Style { kWordBars, kStrokes };

struct Layout {
    int32_t width = 850, height = 1100;  // pixels
    int32_t dpi = 100;
    double pointSize = 10;
    Style style = Style::kWordBars;
    uint32_t seed = 1;
    double angleDeg = 0;  // the turn about the page centre
    bool paragraphs = true;  // false: one block of evenly pitched lines
};

struct Page {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows without padding
    int64_t inked = 0;         // pixels darker than mid grey
    // The extent of the text on the upright page (before the turn).
    double left = 0, top = 0, right = 0, bottom = 0;
};

Page draw(const Layout& layout);

}  // namespace textpage
