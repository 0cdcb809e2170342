// The ramp chart: the patches whose colour the print model measures, and
// where they lie.  Shared by the chart that draws them (chart.cpp) and the
// measurement that finds and reads them on a decoded page
// (decoder/print_model.h).
//
// Patches, in this order: a grey ramp of 32 steps from white to black
// ("grey 0" .. "grey 31"), then ramps of 16 steps from white to full
// strength of cyan, magenta, yellow, red, green and blue ("cyan 0" ..
// "cyan 15", ...).
//
// Layout, in units of a 132 x 68 grid scaled to the chart's size: a black
// frame one unit wide around the whole chart, one unit of white inside it,
// then 8 rows of 16 patches, each 8 x 8 units, touching.  The grey ramp
// fills rows 0 and 1, each colour ramp one row after it.  At the default
// size (1848 x 952 pixels, 720 dpi) a unit is 0.49 mm and a patch 3.95 mm.
// A measurement reads the middle of each patch: kRampInsetUnits in from
// each of its edges.
#pragma once

#include <cstdint>
#include <string>

namespace inkchart {

inline constexpr int kGreyRampSteps = 32;
inline constexpr int kColourRampSteps = 16;
inline constexpr int kColourRamps = 6;
inline constexpr int kRampPatchCount = kGreyRampSteps + kColourRamps * kColourRampSteps;

inline constexpr int32_t kRampUnitsWide = 132;
inline constexpr int32_t kRampUnitsHigh = 68;
inline constexpr int32_t kRampFrameUnits = 1;
inline constexpr int32_t kRampPatchUnits = 8;
inline constexpr int32_t kRampColumns = 16;
inline constexpr int32_t kRampRows = 8;
// First patch's top-left corner, in units.
inline constexpr int32_t kRampOriginUnits = 2;
// What a measurement leaves out at each edge of a patch, in units (the
// middle 60 %).
inline constexpr double kRampInsetUnits = 1.6;

// The chart's default size in pixels (14 pixels a unit).
inline constexpr int32_t kRampDefaultWidth = kRampUnitsWide * 14;
inline constexpr int32_t kRampDefaultHeight = kRampUnitsHigh * 14;

// One patch of the ramp chart.
struct RampPatchPlace {
    std::string name;  // "grey 7", "magenta 15"
    uint8_t rgb[3] = {255, 255, 255};
    int32_t column = 0;  // 0 .. kRampColumns - 1
    int32_t row = 0;     // 0 .. kRampRows - 1
};

// The ramp names, in order after the grey ramp.
inline const char* ColourRampName(int ramp) {
    static const char* const kNames[kColourRamps] = {"cyan", "magenta", "yellow", "red", "green", "blue"};
    return ramp >= 0 && ramp < kColourRamps ? kNames[ramp] : "";
}

// Patch `index` (0 .. kRampPatchCount - 1).
inline RampPatchPlace RampPatch(int index) {
    RampPatchPlace p;
    if (index < 0 || index >= kRampPatchCount) return p;
    if (index < kGreyRampSteps) {
        // White to black in 31 even steps, rounded.
        const uint8_t v = static_cast<uint8_t>(255 - (255 * index + 15) / 31);
        p.name = "grey " + std::to_string(index);
        p.rgb[0] = p.rgb[1] = p.rgb[2] = v;
        p.column = index % kRampColumns;
        p.row = index / kRampColumns;
        return p;
    }
    const int ramp = (index - kGreyRampSteps) / kColourRampSteps;
    const int step = (index - kGreyRampSteps) % kColourRampSteps;
    const uint8_t v = static_cast<uint8_t>(255 - 17 * step);  // 255 .. 0 in 15 steps
    // Which of R, G, B the ramp takes away: cyan takes red, red takes green and blue ...
    static const bool kTakes[kColourRamps][3] = {
        {true, false, false}, {false, true, false}, {false, false, true},
        {false, true, true},  {true, false, true},  {true, true, false},
    };
    p.name = std::string(ColourRampName(ramp)) + " " + std::to_string(step);
    for (int c = 0; c < 3; ++c) p.rgb[c] = kTakes[ramp][c] ? v : 255;
    p.column = step;
    p.row = 2 + ramp;
    return p;
}

}  // namespace inkchart
