// The ramp chart (see ramp_chart.h).
#include "chart/ramp_chart.h"

#include <algorithm>

#include "chart/chart.h"

namespace inkchart {

Chart MakeRampChart(int32_t width, int32_t height) {
    Chart chart;
    chart.width = std::max(width, kRampUnitsWide);
    chart.height = std::max(height, kRampUnitsHigh);
    chart.rgb.assign(static_cast<size_t>(chart.width) * static_cast<size_t>(chart.height) * 3, 255);
    // Scales units to pixels, rounding down. At the default width a unit is 14 pixels, so the
    // first patch spans X(2) = 28 to X(10) = 140, where the next one starts.
    auto X = [&](int32_t u) { return static_cast<int32_t>(int64_t{u} * chart.width / kRampUnitsWide); };
    auto Y = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * chart.height / kRampUnitsHigh); };
    // Writes without clipping, so a rectangle must lie inside the image. Those below do, as their
    // unit coordinates stay within the grid.
    auto fill = [&](const Rect& r, const uint8_t rgb[3]) {
        for (int32_t y = r.y0; y < r.y1; ++y) {
            uint8_t* p = chart.rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(chart.width) +
                                             static_cast<size_t>(r.x0)) * 3;
            for (int32_t x = r.x0; x < r.x1; ++x, p += 3) std::copy(rgb, rgb + 3, p);
        }
    };

    for (int i = 0; i < kRampPatchCount; ++i) {
        const RampPatchPlace place = RampPatch(i);
        Patch p;
        p.name = place.name;
        std::copy(place.rgb, place.rgb + 3, p.rgb);
        const int32_t u = kRampOriginUnits + place.column * kRampPatchUnits;
        const int32_t v = kRampOriginUnits + place.row * kRampPatchUnits;
        p.rect = Rect{X(u), Y(v), X(u + kRampPatchUnits), Y(v + kRampPatchUnits)};
        // Ramp 0 is grey and the colours follow from 1. Patch 40 is 8 past the greys, so it gets
        // ramp 1, step 8, which is "cyan 8".
        p.ramp = i < kGreyRampSteps ? 0 : 1 + (i - kGreyRampSteps) / kColourRampSteps;
        p.step = i < kGreyRampSteps ? i : (i - kGreyRampSteps) % kColourRampSteps;
        fill(p.rect, p.rgb);
        chart.patches.push_back(p);
    }

    // The black frame, and the white between it and the patches.
    chart.frame = Rect{0, 0, chart.width, chart.height};
    const uint8_t black[3] = {0, 0, 0};
    // The size was raised to at least one pixel a unit, so neither thickness is 0. They differ
    // when the two scales do, and the smaller is recorded.
    const int32_t t = X(kRampFrameUnits), tv = Y(kRampFrameUnits);
    chart.frame_thickness = std::min(t, tv);
    fill(Rect{0, 0, chart.width, tv}, black);
    fill(Rect{0, chart.height - tv, chart.width, chart.height}, black);
    fill(Rect{0, 0, t, chart.height}, black);
    fill(Rect{chart.width - t, 0, chart.width, chart.height}, black);
    const int32_t o = kRampOriginUnits;
    const int32_t ex = kRampOriginUnits + kRampColumns * kRampPatchUnits;
    const int32_t ey = kRampOriginUnits + kRampRows * kRampPatchUnits;
    // Top and bottom strips include the corners; the side strips fill only the height of the
    // patches, so none overlap.
    chart.white = {Rect{t, tv, chart.width - t, Y(o)}, Rect{t, Y(ey), chart.width - t, chart.height - tv},
                   Rect{t, Y(o), X(o), Y(ey)}, Rect{X(ex), Y(o), chart.width - t, Y(ey)}};
    return chart;
}

}  // namespace inkchart
