// inkchart: writes the test chart as a PNG or PPM.
//
//   inkchart [--ramps] [--size WIDTHxHEIGHT] OUT.png|OUT.ppm|-
//
// The default size is 2520 x 1800 pixels: 3.5 x 2.5 inches at 720 dpi.
// --ramps writes the ramp chart instead (grey and colour ramps in a frame,
// measured by inkdecode --measure), by default 1848 x 952 pixels: patches
// of about 4 mm at 720 dpi.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chart/chart.h"
#include "chart/ramp_chart.h"
#include "common/output_file.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: inkchart [--ramps] [--size WIDTHxHEIGHT] OUT.png|OUT.ppm|-\n");
    return 2;
}

bool ParseSize(const char* s, long* w, long* h) {
    char* end = nullptr;
    *w = std::strtol(s, &end, 10);
    if (end == s || (*end != 'x' && *end != 'X')) return false;
    const char* p = end + 1;
    *h = std::strtol(p, &end, 10);
    return end != p && *end == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A stopped run leaves no partial chart behind.
    inktools::OutputFile::RemoveOnSignals();
    long w = 2520, h = 1800;
    bool ramps = false, sized = false;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            if (!ParseSize(argv[++i], &w, &h)) return Usage();
            sized = true;
        } else if (a == "--ramps") {
            ramps = true;
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (out.empty() && (a == "-" || a[0] != '-')) {
            out = a;
        } else {
            return Usage();
        }
    }
    if (out.empty()) return Usage();
    if (ramps && !sized) {
        w = inkchart::kRampDefaultWidth;
        h = inkchart::kRampDefaultHeight;
    }
    const int min_w = ramps ? inkchart::kRampUnitsWide : inkchart::kMinWidth;
    const int min_h = ramps ? inkchart::kRampUnitsHigh : inkchart::kMinHeight;
    if (w < min_w || h < min_h || w > 30000 || h > 30000) {
        std::fprintf(stderr, "inkchart: size from %dx%d to 30000x30000 pixels\n", min_w, min_h);
        return 2;
    }
    const inkchart::Chart chart = ramps ? inkchart::MakeRampChart(static_cast<int32_t>(w), static_cast<int32_t>(h))
                                        : inkchart::MakeChart(static_cast<int32_t>(w), static_cast<int32_t>(h));
    std::string error;
    if (!inkchart::WriteChart(chart, out, &error)) {
        std::fprintf(stderr, "inkchart: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
