// The test chart: a deterministic RGB image that shows at a glance whether a
// printer mode separates, halftones and places a page right, and whose
// patches the preview check measures.
//
// Layout (in a 900 x 600 grid scaled to the chart's size, white between
// all parts, a black frame around the whole, the bands 15 apart):
//   four ramps of nine steps from white to full strength: grey, cyan,
//     magenta, yellow;
//   the primaries and secondaries at full strength: cyan, magenta, yellow,
//     red, green, blue, black, and a white patch;
//   a smooth colour sweep: every hue across, from white at the top through
//     the full colour to black at the bottom;
//   fine lines (1-pixel lines at gaps of 1 to 4 pixels, across, down and
//     slanting), text-like strokes (block letters at three sizes) and a
//     photo-like area of soft gradients.
// Everything is integer arithmetic: the same size gives the same bytes on
// every platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace inkchart {

// A rectangle of pixels [x0, x1) x [y0, y1).
struct Rect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t width() const { return x1 - x0; }
    int32_t height() const { return y1 - y0; }
};

enum class Ramp { kGrey = 0, kCyan = 1, kMagenta = 2, kYellow = 3 };
inline constexpr int kRampCount = 4;
inline constexpr int kRampSteps = 9;

// One flat patch of the chart.
struct Patch {
    std::string name;  // "grey 3", "cyan", "white" ...
    Rect rect;
    uint8_t rgb[3] = {255, 255, 255};
    int ramp = -1;  // Ramp for a ramp step, -1 for the solid patches (ramp
                    // chart: 0 grey, 1 to 6 cyan, magenta, yellow, red, green, blue)
    int step = 0;   // 0 (white) to the ramp's last step (full strength)
};

struct Chart {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;     // width x height x 3, row-major
    std::vector<Patch> patches;   // ramp steps in ramp and step order, then the solids
    std::vector<Rect> white;      // areas that are white by construction
    Rect frame;                   // the whole chart; its edge is the black frame
    int32_t frame_thickness = 0;
    Rect sweep;                   // the colour sweep
    Rect lines;                   // fine lines
    Rect text;                    // text-like strokes
    Rect photo;                   // the photo-like area

    const Patch* Find(const std::string& name) const;
};

// The smallest chart size, in pixels.
inline constexpr int32_t kMinWidth = 90;
inline constexpr int32_t kMinHeight = 60;

// The chart at width x height pixels (at least kMinWidth x kMinHeight; a
// smaller size is raised to it).
Chart MakeChart(int32_t width, int32_t height);

// The ramp chart at width x height pixels (at least 132 x 68): a 32-step
// grey ramp and 16-step ramps of cyan, magenta, yellow, red, green and blue
// in a black frame, laid out as chart/ramp_chart.h describes; its patches
// in that file's order.  kRampDefaultWidth x kRampDefaultHeight prints
// patches of about 4 mm at 720 dpi.
Chart MakeRampChart(int32_t width, int32_t height);

// Grey of a chart pixel for a monochrome job: the luma a host computes.
inline uint8_t Luma(const uint8_t* rgb) {
    return static_cast<uint8_t>((77u * rgb[0] + 150u * rgb[1] + 29u * rgb[2] + 128u) >> 8);
}

// Writes the chart as a PNG (8-bit RGB) or, for a name ending in .ppm or
// .pnm, a raw PPM; "-" writes a PPM to standard output.  A file is written
// beside its name and put in place when complete; on failure what had the
// name before is left as it was (see common/output_file.h), and false comes
// with a message "cannot write PATH: reason" in *error.
bool WriteChart(const Chart& chart, const std::string& path, std::string* error = nullptr);

}  // namespace inkchart
