// inkdecode: reads a printer stream file and prints its pages, the dots of
// every ink and every anomaly; optionally writes each page as a PNG.
//
//   inkdecode <stream file> [--png out.png] [--measure] [--top-offset rows]
//             [--bpp n] [--split] [--grid hres vres]
//
// --png draws each page as the print model sees the paper; --measure finds
// the ramp chart (inkchart --ramps) on each page and prints, per patch, the
// mean CIELAB after the eye blur, the grain (standard deviation of L*) and
// the mean ink in solids.  A page where no ramp chart is found is reported
// on standard error and the exit code is 1.
//
// Numbers are range-checked: the top offset within 2^40 rows, the grid from
// 1 to 100000 dpi.  A page larger than a PNG of 2^29 dots is not written,
// nor are pages past the 64th or past 2^30 dots of PNG pages in all (one
// line says so for each) and the exit code is 1.  A PNG is written beside
// its name and put in place when complete.
//
// Exit code: 0 a clean stream, 1 anomalies or malformed input (an empty file
// too), 2 usage or file errors.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "decoder/cli_support.h"
#include "decoder/print_model.h"
#include "decoder/stream_decoder.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: inkdecode <stream file> [--png out.png] [--measure] [--top-offset rows] [--bpp n] "
                 "[--split] [--grid hres vres]\n");
    return 2;
}

// A decimal number within [-limit, limit].
bool parse_long(const char* s, long* out, long long limit = 100000) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (end == s || *end != 0 || errno == ERANGE || v < -limit || v > limit) return false;
    *out = static_cast<long>(v);
    return true;
}

// out.png for the first page, out-2.png, out-3.png ... for the next ones.
std::string page_path(const std::string& path, size_t index) {
    if (index == 0) return path;
    const size_t dot = path.rfind('.');
    std::string n(1, '-');
    n += std::to_string(index + 1);
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return path + n;
    return path.substr(0, dot) + n + path.substr(dot);
}

}  // namespace

int main(int argc, char** argv) {
    // A stopped run leaves no partial PNG behind.
    inktools::OutputFile::RemoveOnSignals();
    std::string input, png;
    bool measure = false;
    inkdecode::DecodeOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long v = 0;
        if (a == "--png" && i + 1 < argc) {
            png = argv[++i];
        } else if (a == "--top-offset" && i + 1 < argc &&
                   parse_long(argv[i + 1], &v, inkdecode::kMaxPosition > LONG_MAX ? LONG_MAX
                                                                                : static_cast<long>(inkdecode::kMaxPosition))) {
            options.top_offset = v;
            ++i;
        } else if (a == "--bpp" && i + 1 < argc && parse_long(argv[i + 1], &v) && (v == 1 || v == 2)) {
            options.std_bits_per_pixel = static_cast<int>(v);
            ++i;
        } else if (a == "--measure") {
            measure = true;
        } else if (a == "--split") {
            options.odd_even_split = true;
        } else if (a == "--grid" && i + 2 < argc) {
            long h = 0;
            if (!parse_long(argv[i + 1], &h) || !parse_long(argv[i + 2], &v) || h < 1 || v < 1 ||
                h > 100000 || v > 100000)
                return usage();
            options.hres = static_cast<int32_t>(h);
            options.vres = static_cast<int32_t>(v);
            i += 2;
        } else if (!a.empty() && a[0] != '-' && input.empty()) {
            input = a;
        } else {
            return usage();
        }
    }
    if (input.empty()) return usage();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!inkdecode::read_stream_file(input, &bytes, &error)) {
        std::fprintf(stderr, "inkdecode: %s\n", error.c_str());
        return 2;
    }
    if (bytes.empty()) {
        std::fprintf(stderr, "inkdecode: %s is empty: no printer stream\n", input.c_str());
        return 1;
    }

    const inkdecode::DecodeResult r = inkdecode::decode_stream(bytes, options);
    bool too_large = false;
    bool unmeasured = false;
    std::printf("%zu bytes, %zu read, %zu page(s)\n", bytes.size(), r.bytes_read, r.pages.size());
    size_t remote_blocks = 0;
    for (const auto& s : r.skipped)
        if (s.kind == "remote") ++remote_blocks;
    std::printf("skipped: %zu block(s), %zu remote block(s) with %zu command(s)\n", r.skipped.size(),
                remote_blocks, r.remote.size());
    inkdecode::PngBudget budget;
    for (size_t p = 0; p < r.pages.size(); ++p) {
        const inkdecode::Page& page = r.pages[p];
        std::printf("page %zu: %d x %d dots at %d x %d dpi, %lld raster block(s)\n", p + 1, page.width,
                    page.height, page.hres, page.vres, static_cast<long long>(page.raster_blocks));
        for (const auto& ink : page.inks)
            std::printf("  %-14s (key %06x, %d bit): %llu dots\n", inkdecode::ink_name(ink.key).c_str(),
                        ink.key, ink.bits_per_dot, static_cast<unsigned long long>(ink.dot_count));
        if (measure) {
            std::vector<inkdecode::PatchReading> readings;
            if (!inkdecode::MeasureRampChart(page, &readings, &error)) {
                std::fprintf(stderr, "inkdecode: page %zu not measured: %s\n", p + 1, error.c_str());
                unmeasured = true;
            } else {
                std::printf("  ramp chart, drops %s\n", inkdecode::page_drop_volumes(page).from_stream
                                                             ? "from the stream's dot-size table"
                                                             : "of 5, 10 and 18 pl (no dot-size table)");
                std::printf("  %-12s %8s %8s %8s %7s %7s\n", "patch", "L*", "a*", "b*", "grain", "solids");
                for (const inkdecode::PatchReading& m : readings)
                    std::printf("  %-12s %8.3f %8.3f %8.3f %7.3f %7.3f\n", m.name.c_str(), m.L, m.a, m.b, m.grain,
                                m.solids);
            }
        }
        if (!png.empty() && page.width > 0 && page.height > 0) {
            const std::string path = page_path(png, p);
            std::string why;
            if (!budget.take(page, &why)) {
                std::fprintf(stderr, "inkdecode: page %zu (%d x %d dots) not written: %s\n", p + 1, page.width,
                             page.height, why.c_str());
                too_large = true;
                continue;
            }
            if (!inkdecode::write_page_png(page, path, &error)) {
                std::fprintf(stderr, "inkdecode: %s\n", error.c_str());
                return 2;
            }
        }
    }
    std::printf("%llu anomal%s%s\n", static_cast<unsigned long long>(r.anomaly_count),
                r.anomaly_count == 1 ? "y" : "ies", r.malformed ? " (decoding stopped)" : "");
    size_t shown = 0;
    for (const auto& a : r.anomalies) {
        if (++shown > 50) {
            std::printf("  ...\n");
            break;
        }
        std::printf("  %s at byte %zu, page %d", a.kind.c_str(), a.offset, a.page + 1);
        if (a.row >= 0 || a.col >= 0)
            std::printf(", %s row %lld column %lld", inkdecode::ink_name(a.ink).c_str(),
                        static_cast<long long>(a.row), static_cast<long long>(a.col));
        std::printf(": %s\n", a.detail.c_str());
    }
    if (measure && r.pages.empty()) {
        std::fprintf(stderr, "inkdecode: nothing measured: the stream holds no page\n");
        unmeasured = true;
    }
    return (r.anomaly_count > 0 || r.malformed || too_large || unmeasured) ? 1 : 0;
}
