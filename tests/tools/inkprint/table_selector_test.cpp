// The table selector of AUTO pages: every row comes back once, in order,
// whatever the page's size; a cell is photographic above 16 colours or from
// 8 soft steps on, and a pixel takes the photo table beside any
// photographic cell; on the chart, the patches, lines and strokes take the
// graphics table, the photo-like area and the colour sweep the photo table.
#include "inkprint/table_selector.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/chart.h"

namespace inkprint {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs rows of width x height through a selector, as inkprint does; gives
// the rows and selector rows in the order they came back.
struct Selected {
    std::vector<Bytes> rows;
    std::vector<Bytes> selectors;
};

Selected Select(const Bytes& rgb, int32_t width, int32_t height) {
    TableSelector s(width);
    Selected out;
    const size_t bpr = static_cast<size_t>(width) * 3;
    Bytes row(bpr), sel(static_cast<size_t>(width));
    auto collect = [&] {
        while (s.Pop(row.data(), sel.data())) {
            out.rows.push_back(row);
            out.selectors.push_back(sel);
        }
    };
    for (int32_t y = 0; y < height; ++y) {
        s.Push(rgb.data() + bpr * static_cast<size_t>(y));
        collect();
    }
    s.Finish();
    collect();
    s.Finish();  // a second time changes nothing
    collect();
    return out;
}

TEST(TableSelector, EveryRowComesBackOnceInOrder) {
    for (int32_t width : {1, 7, 8, 13, 64}) {
        for (int32_t height : {1, 7, 8, 9, 16, 17, 40}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            Bytes rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
            for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + i / 3);
            const Selected s = Select(rgb, width, height);
            ASSERT_EQ(s.rows.size(), static_cast<size_t>(height));
            for (int32_t y = 0; y < height; ++y) {
                const auto* first = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
                EXPECT_EQ(s.rows[static_cast<size_t>(y)], Bytes(first, first + static_cast<size_t>(width) * 3));
                for (uint8_t v : s.selectors[static_cast<size_t>(y)])
                    EXPECT_TRUE(v == TableSelector::kGraphics || v == TableSelector::kPhoto);
            }
        }
    }
}

// A white page of 6 x 5 cells (one row and column short) with a pattern in
// cell (2, 2): pattern(x, y, rgb) for x, y from 0 to 7.
template <typename Pattern>
Bytes PageWithCell(Pattern pattern, int32_t* width, int32_t* height) {
    *width = 6 * 8 - 3;
    *height = 5 * 8 - 5;
    Bytes rgb(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pattern(x, y, &rgb[(static_cast<size_t>(16 + y) * static_cast<size_t>(*width) + 16 + static_cast<size_t>(x)) * 3]);
    return rgb;
}

// n colours at least 15 apart in a channel (no soft steps).
auto Colours(int n) {
    return [n](int x, int y, uint8_t* p) {
        const int k = (y * 8 + x) % n;
        p[0] = static_cast<uint8_t>(k * 15);
        p[1] = 100;
        p[2] = static_cast<uint8_t>(255 - k * 15);
    };
}

// A ramp of 8 soft steps across the first row, one more step down the
// first column when `extra`: 7 or 8 soft steps.
auto SoftSteps(bool extra) {
    return [extra](int x, int y, uint8_t* p) {
        uint8_t v = 255;
        if (y == 0) v = static_cast<uint8_t>(100 + x);
        if (extra && y == 1 && x == 0) v = 112;
        p[0] = p[1] = p[2] = v;
    };
}

TEST(TableSelector, ThePhotoTableCoversAPhotographicCellAndItsNeighbours) {
    struct Case {
        const char* name;
        Bytes rgb;
        bool photo;
    };
    int32_t w = 0, h = 0;
    const Case cases[] = {
        {"16 colours", PageWithCell(Colours(16), &w, &h), false},
        {"17 colours", PageWithCell(Colours(17), &w, &h), true},
        {"7 soft steps", PageWithCell(SoftSteps(false), &w, &h), false},
        {"8 soft steps", PageWithCell(SoftSteps(true), &w, &h), true},
        {"sharp edges", PageWithCell([](int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = (x + y) % 3 ? 0 : 255; }, &w, &h),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Selected s = Select(c.rgb, w, h);
        ASSERT_EQ(s.selectors.size(), static_cast<size_t>(h));
        // A photographic cell (2, 2): cells 1 to 3 across and down take the
        // photo table, every other pixel the graphics table.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool near = c.photo && x / 8 >= 1 && x / 8 <= 3 && y / 8 >= 1 && y / 8 <= 3;
                ASSERT_EQ(s.selectors[static_cast<size_t>(y)][static_cast<size_t>(x)],
                          near ? TableSelector::kPhoto : TableSelector::kGraphics)
                    << x << ", " << y;
            }
    }
}

TEST(TableSelector, ChartPatchesAreGraphicsAndItsPhotoAreaAPhoto) {
    const inkchart::Chart chart = inkchart::MakeChart(2520, 1800);
    const Selected s = Select(chart.rgb, chart.width, chart.height);
    ASSERT_EQ(s.selectors.size(), static_cast<size_t>(chart.height));
    auto table = [&](int32_t x, int32_t y) { return s.selectors[static_cast<size_t>(y)][static_cast<size_t>(x)]; };
    for (const inkchart::Patch& p : chart.patches) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(table((p.rect.x0 + p.rect.x1) / 2, (p.rect.y0 + p.rect.y1) / 2), TableSelector::kGraphics);
    }
    // Share of an area's pixels that take the photo table.
    auto photo_share = [&](const inkchart::Rect& r) {
        int64_t photo = 0;
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x) photo += table(x, y) == TableSelector::kPhoto;
        return double(photo) / (double(r.width()) * r.height());
    };
    EXPECT_EQ(photo_share(chart.photo), 1.0);
    EXPECT_EQ(photo_share(chart.sweep), 1.0);
    EXPECT_EQ(photo_share(chart.lines), 0.0);
    EXPECT_EQ(photo_share(chart.text), 0.0);
}

}  // namespace
}  // namespace inkprint
