// inkchart: writes the test chart as a PNG or PPM.
//
//   inkchart [--size WIDTHxHEIGHT] OUT.png|OUT.ppm|-
//
// The default size is 2520 x 1800 pixels: 3.5 x 2.5 inches at 720 dpi.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chart/chart.h"
#include "common/output_file.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: inkchart [--size WIDTHxHEIGHT] OUT.png|OUT.ppm|-\n");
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
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            if (!ParseSize(argv[++i], &w, &h)) return Usage();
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
    if (w < inkchart::kMinWidth || h < inkchart::kMinHeight || w > 30000 || h > 30000) {
        std::fprintf(stderr, "inkchart: size from %dx%d to 30000x30000 pixels\n", inkchart::kMinWidth,
                     inkchart::kMinHeight);
        return 2;
    }
    const inkchart::Chart chart = inkchart::MakeChart(static_cast<int32_t>(w), static_cast<int32_t>(h));
    std::string error;
    if (!inkchart::WriteChart(chart, out, &error)) {
        std::fprintf(stderr, "inkchart: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
