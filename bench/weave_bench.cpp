// Throughput of the weave engine on a full A4 page at 1440 x 720 dpi, six
// planes of 2-bit dots: rows go in two at a time through QV_PutLines, the
// page is drained and the printer stream goes to a callback that only counts
// it.  Counters: dot bytes in and stream bytes out per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "driver/output/spool/spooler.h"
#include "driver/output/weave/weave_records.h"

namespace {

constexpr uint16_t kHres = 1440;
constexpr uint16_t kVres = 720;
constexpr int kPlanes = 6;
constexpr int32_t kWidthDots = 11906;                   // 210 mm at 1440 dpi
constexpr int32_t kLines = 8417;                        // 297 mm at 720 dpi
constexpr int32_t kBytes = (kWidthDots * 2 + 7) / 8;    // 2 bits per dot
constexpr int32_t kBandRows = 384;                      // distinct rows, used in turn

// 4 x 4 ordered-dither thresholds (0..15).
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A photo-like page: per ink a smooth field of soft gradients and blobs,
// plus grain, halftoned to 2-bit dot codes (0 none, 1 small, 2 medium, 3
// big) by ordered dither.  Light inks carry the highlights, dark inks the
// shadows, so the planes differ in coverage as on a real photo.
// The band's rows lie one after another, so that any two rows in turn (the
// band has an even number of rows) are one block the engine reads directly.
std::vector<uint8_t> make_plane(int ink) {
    std::vector<uint8_t> rows(size_t(kBandRows) * size_t(kBytes), 0);
    uint32_t grain = 0x9E3779B9u * uint32_t(ink + 1);
    for (int32_t y = 0; y < kBandRows; ++y) {
        for (int32_t x = 0; x < kWidthDots; ++x) {
            const double u = double(x) / kWidthDots, v = double(y) / kBandRows;
            double level = 0.5 + 0.3 * std::sin(6.0 * u + ink) * std::cos(4.0 * v + 0.7 * ink) +
                           0.2 * std::sin(23.0 * u * v + ink);
            level = ink >= 4 ? level * 0.6 + 0.3 : level * (ink % 2 ? 0.55 : 0.9);
            grain = grain * 1664525u + 1013904223u;
            level += (double(grain >> 24) - 128.0) / 2048.0;
            if (level < 0.0) level = 0.0;
            if (level > 0.999) level = 0.999;
            // Three dot sizes: the level picks the pair of codes, the
            // dither picks between them.
            const double scaled = level * 3.0;
            int code = int(scaled);
            if ((scaled - code) * 16.0 > kBayer[y & 3][x & 3]) ++code;
            if (code > 3) code = 3;
            rows[size_t(y) * size_t(kBytes) + size_t(x / 4)] |= uint8_t(code << (6 - 2 * (x % 4)));
        }
    }
    return rows;
}

struct Counter {
    uint64_t bytes = 0;
    static int write(const void*, unsigned n, int, void* user) {
        static_cast<Counter*>(user)->bytes += n;
        return 1;
    }
};

void weave_page(benchmark::State& state, uint32_t extra_flags) {
    std::vector<std::vector<uint8_t>> planes;
    for (int p = 0; p < kPlanes; ++p) planes.push_back(make_plane(p));
    const uint32_t flags = 0x80u /* 2 bits */ | 0x10u /* weave */ | extra_flags;
    uint64_t in = 0, out = 0;
    for (auto _ : state) {
        Counter sink;
        HOST_BLOCK_STRUCT_tag host{0, &sink, &Counter::write};
        WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
        if (QV_Open2(&c, 3, kHres, kVres, 0, flags, 0, uint32_t(kBytes), kLines, &host, nullptr) != 1) {
            state.SkipWithError("open failed");
            return;
        }
        for (int32_t first = 0; first < kLines; first += 2) {
            const int32_t count = first + 1 < kLines ? 2 : 1;
            LINE_BLOCK_STRUCT_tag block{};
            block.bytes_per_row = kBytes;
            block.first_line = first;
            block.line_count = count;
            for (int p = 0; p < kPlanes; ++p)
                block.planes[p] = planes[size_t(p)].data() + size_t(first % kBandRows) * size_t(kBytes);
            RASTER_INPUT_STRUCT_tag input{};
            input.kind = 1;
            input.data = &block;
            if (QV_PutLines(c, &input, 0, 1, 0) != 1) {
                QV_Close(c);
                state.SkipWithError("QV_PutLines failed");
                return;
            }
        }
        if (QV_PutLines(c, nullptr, 1, 1, 0) != 1) {
            QV_Close(c);
            state.SkipWithError("drain failed");
            return;
        }
        QV_Close(c);
        in += uint64_t(kLines) * kBytes * kPlanes;
        out += sink.bytes;
    }
    state.counters["dot_bytes_in"] = benchmark::Counter(double(in), benchmark::Counter::kIsRate);
    state.counters["stream_bytes_out"] = benchmark::Counter(double(out), benchmark::Counter::kIsRate);
    state.counters["stream_bytes_per_page"] =
        benchmark::Counter(double(out), benchmark::Counter::kAvgIterations);
}

// Four column phases, pitch 6 (weave 224).
void BM_WeaveA4_1440x720(benchmark::State& state) { weave_page(state, 0); }
// The six-zone page of the same resolution (weave 218).
void BM_WeaveA4_1440x720_SixZones(benchmark::State& state) { weave_page(state, 0x400u); }

// Opening (and closing) the page's context alone: the open plans the whole
// page once on blank lines.
void BM_WeaveOpen_1440x720(benchmark::State& state) {
    Counter sink;
    HOST_BLOCK_STRUCT_tag host{0, &sink, &Counter::write};
    for (auto _ : state) {
        WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
        if (QV_Open2(&c, 3, kHres, kVres, 0, 0x90u | uint32_t(state.range(0)), 0, uint32_t(kBytes), kLines,
                     &host, nullptr) != 1) {
            state.SkipWithError("open failed");
            return;
        }
        QV_Close(c);
    }
}

// Opening the longest page the engine takes at 2880 x 1440 dpi: the open
// plans a shorter page with the same top and bottom, so it costs about what
// an A4 page costs.
void BM_WeaveOpenLongest_2880x1440(benchmark::State& state) {
    Counter sink;
    HOST_BLOCK_STRUCT_tag host{0, &sink, &Counter::write};
    for (auto _ : state) {
        WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
        if (QV_Open2(&c, 3, 2880, 1440, 0, 0x90u, 0, uint32_t(kBytes), QV_MAX_PAGE_LINES, &host, nullptr) != 1) {
            state.SkipWithError("open failed");
            return;
        }
        QV_Close(c);
    }
}

// A 250,000-line blank gap on the longest 2880 x 1440 page: 48 lines, the
// gap, 64 lines, then the page end.  Arg 0 leaves the gap to the engine,
// which skips it; arg 1 sends it as blank blocks, whose lines are stored one
// by one -- what every gap cost before gaps were skipped.  The open is
// timed too (about what BM_WeaveOpenLongest_2880x1440 reports).
void BM_WeaveGap250k_2880x1440(benchmark::State& state) {
    constexpr int32_t kGap = 250000;
    constexpr int32_t kGapBytes = 200;
    const bool stored = state.range(0) != 0;
    std::vector<uint8_t> lines(size_t(kPlanes) * 64 * kGapBytes, 0x5A);
    std::vector<uint8_t> blank(size_t(kPlanes) * 4096 * kGapBytes, 0);
    Counter sink;
    HOST_BLOCK_STRUCT_tag host{0, &sink, &Counter::write};
    int64_t gap_lines = 0;
    for (auto _ : state) {
        WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
        if (QV_Open2(&c, 3, 2880, 1440, 0, 0x90u, 0, kGapBytes, QV_MAX_PAGE_LINES, &host, nullptr) != 1) {
            state.SkipWithError("open failed");
            return;
        }
        auto put = [&](int32_t first, int32_t count, int blank_block) {
            LINE_BLOCK_STRUCT_tag block{};
            block.bytes_per_row = kGapBytes;
            block.first_line = first;
            block.line_count = count;
            const std::vector<uint8_t>& data = blank_block ? blank : lines;
            for (int p = 0; p < kPlanes; ++p) block.planes[p] = data.data() + size_t(p) * size_t(count) * kGapBytes;
            RASTER_INPUT_STRUCT_tag input{};
            input.kind = 1;
            input.data = &block;
            return QV_PutLines(c, &input, 0, 1, blank_block) == 1;
        };
        bool ok = put(0, 48, 0);
        for (int32_t line = 48; ok && stored && line < 48 + kGap; line += 4096)
            ok = put(line, std::min<int32_t>(4096, 48 + kGap - line), 1);
        ok = ok && put(48 + kGap, 64, 0);
        gap_lines = c->gap_lines_stored;
        ok = ok && QV_PutLines(c, nullptr, 1, 1, 0) == 1;
        QV_Close(c);
        if (!ok) {
            state.SkipWithError("QV_PutLines failed");
            return;
        }
    }
    state.counters["gap_lines_stored"] = double(stored ? kGap : gap_lines);
}

BENCHMARK(BM_WeaveA4_1440x720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeaveGap250k_2880x1440)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeaveOpenLongest_2880x1440)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeaveOpen_1440x720)->Arg(0)->Arg(0x400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeaveA4_1440x720_SixZones)->Unit(benchmark::kMillisecond);

}  // namespace
