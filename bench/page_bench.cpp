// The main job's throughput: one A4 page through the library's six
// functions in every print mode of the colour table, in colour (RGB rows)
// and in grey (grey rows), one core, the stream written to /dev/null.  The
// page is the test chart across the printable area (a quarter of its length,
// four times), at the mode's input resolution: 720 dpi for every colour mode
// but the two plain-media ones, which take 120 and 360 dpi.  TallPage prints
// a page of A4 width and four A4 lengths at 1440 x 720: its peak memory must
// be the A4 page's, as a job's memory does not grow with the page length.
//
// Reported per mode: seconds per page (the CPU time of one iteration), input
// MB/s (bytes_per_second), and peak_MB, the most heap memory the job held
// above what was held before libprt_init (every allocation of the process is
// counted through malloc; not available in sanitizer builds).  A mode whose
// halftone engine is not in the library is reported as an error with the
// library's answer.
//
//   cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DINKDRV_TESTS=OFF
//   cmake --build build/release --target bench_page_bench && build/release/bench/bench_page_bench
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "chart/chart.h"
#include "driver/api/tables/mode_tables.h"
#include "driver/api/tables/option_tables.h"
#include "libinkdrv.h"

// --- Heap accounting ---------------------------------------------------------

namespace {
size_t g_live = 0;
size_t g_peak = 0;
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kHeapCounted = false;
#else
constexpr bool kHeapCounted = true;

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

static void Count(void* p) {
    if (p == nullptr) return;
    g_live += malloc_usable_size(p);
    g_peak = std::max(g_peak, g_live);
}
static void Uncount(void* p) {
    if (p != nullptr) g_live -= malloc_usable_size(p);
}

void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    Count(p);
    return p;
}
void free(void* p) {
    Uncount(p);
    __libc_free(p);
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    Count(p);
    return p;
}
void* realloc(void* old, size_t n) {
    const size_t before = old != nullptr ? malloc_usable_size(old) : 0;
    void* p = __libc_realloc(old, n);
    if (p != nullptr || n == 0) {
        g_live -= before;
        Count(p);
    }
    return p;
}
void* memalign(size_t align, size_t n) {
    void* p = __libc_memalign(align, n);
    Count(p);
    return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
    void* p = memalign(align, n);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}  // extern "C"
#endif

namespace {

// --- The page -------------------------------------------------------------------

// A4 in tenths of a millimetre and the printer's margin of 42/360 inch.
constexpr int32_t kA4Width = 2100;
constexpr int32_t kA4Length = 2970;

struct PageInput {
    int32_t width = 0;     // pixels
    int32_t paper_length = 0;  // dots at the input resolution
    int32_t height = 0;    // rows
    int32_t tile_rows = 0;
    int channels = 3;
    std::vector<uint8_t> tile;  // tile_rows rows, repeated down the page
};

const PageInput& InputFor(int32_t resolution, int channels, int lengths) {
    static std::map<std::tuple<int32_t, int, int>, std::unique_ptr<PageInput>> cache;
    auto& slot = cache[{resolution, channels, lengths}];
    if (slot) return *slot;
    slot = std::make_unique<PageInput>();
    PageInput& in = *slot;
    const int32_t m = 42 * resolution / 360;
    in.width = static_cast<int32_t>(int64_t{kA4Width} * resolution / 254) - 2 * m;
    const int32_t a4_length = static_cast<int32_t>(int64_t{kA4Length} * resolution / 254);
    in.paper_length = a4_length * lengths;
    in.height = in.paper_length - 2 * m;
    in.tile_rows = (a4_length - 2 * m + 3) / 4;
    in.channels = channels;
    const inkchart::Chart chart = inkchart::MakeChart(in.width, in.tile_rows);
    if (channels == 3) {
        in.tile = chart.rgb;
    } else {
        in.tile.resize(chart.rgb.size() / 3);
        for (size_t i = 0; i < in.tile.size(); ++i) in.tile[i] = inkchart::Luma(&chart.rgb[3 * i]);
    }
    return in;
}

std::string Keyword(int table, int32_t value) {
    for (const OPTION_ENTRY_STRUCT_tag* e = inkdrv::option_tables[table]; e->keyword != nullptr; ++e)
        if (e->value == value) return e->keyword;
    return "?";
}

struct BenchMode {
    std::string media, resolution, quality, weave, direction;
    int32_t input_res;
};

void PrintPage(benchmark::State& state, BenchMode mode, bool color, int lengths) {
    const PageInput& in = InputFor(mode.input_res, color ? 3 : 1, lengths);
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (sink == nullptr) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    const int32_t m = 42 * mode.input_res / 360;
    PRT_INIT_STRUCT_tag init{};
    init.stream = sink;
    init.paper_size = "A4";
    init.color = color ? "COLOR" : "MONO";
    init.resolution = mode.resolution.c_str();
    init.direction = mode.direction.c_str();
    init.paper_source = "AUTO";
    init.media = mode.media.c_str();
    init.quality = mode.quality.c_str();
    init.paper_width = in.width + 2 * m;
    init.paper_length = in.paper_length;
    init.left_margin = m;
    init.top_margin = m;
    init.image_width = in.width;
    init.image_height = in.height;
    init.weave = mode.weave.c_str();
    init.ink_set = "DEFAULT";
    init.page_extent = "NONE";
    const PRT_PAGE_STRUCT_tag page{"PHOTO", "ED", 0, 0, 0, 0, 0, 0};
    const int bpr = in.width * in.channels;
    const int block = 64;
    size_t peak = 0;
    for (auto _ : state) {
        const size_t base = g_live;
        g_peak = g_live;
        PRT_HANDLE_STRUCT_tag* h = nullptr;
        int r = libprt_init(&h, &init);
        if (r != 0) {
            if (r == 4) libprt_end(h);
            state.SkipWithError(("libprt_init answered " + std::to_string(r)).c_str());
            break;
        }
        r = libprt_page_init(h, &page);
        if (r != 0) {
            libprt_end(h);
            state.SkipWithError(("libprt_page_init answered " + std::to_string(r) + ": no engine for this mode yet").c_str());
            break;
        }
        for (int32_t y = 0; y < in.height && r == 0;) {
            // Blocks never cross the end of the tile.
            const int32_t ty = y % in.tile_rows;
            const int n = std::min({block, in.height - y, in.tile_rows - ty});
            const PRT_OUT_STRUCT_tag out{in.width, bpr, n, in.tile.data() + static_cast<size_t>(ty) * static_cast<size_t>(bpr)};
            r = libprt_out(h, &out);
            y += n;
        }
        if (r == 0) r = libprt_page_end(h, 1);
        const int end = libprt_end(h);
        if (r != 0 || end != 0) {
            state.SkipWithError(("the page failed: " + std::to_string(r) + ", job end " + std::to_string(end)).c_str());
            break;
        }
        peak = std::max(peak, g_peak - base);
    }
    std::fclose(sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bpr * in.height);
    if (kHeapCounted) state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.SetLabel(std::to_string(in.width) + "x" + std::to_string(in.height) + (color ? " RGB" : " grey"));
}

// One benchmark per row of the colour mode table that has a print
// resolution pair of its own, in colour and in grey.
int Register() {
    std::vector<std::pair<int, int>> seen;
    for (const MEDIA_MODE_ROW_STRUCT_tag* r = inkdrv::color_mode_table; r->media >= 0; ++r) {
        const std::pair<int, int> res{r->print_hres, r->print_vres};
        if (std::find(seen.begin(), seen.end(), res) != seen.end()) continue;
        seen.push_back(res);
        BenchMode m{Keyword(inkdrv::kOptMedia, r->media), Keyword(inkdrv::kOptResolution, r->input_res),
                    Keyword(inkdrv::kOptQuality, r->quality), r->weave != 0 ? "ON" : "OFF",
                    r->direction_rule == 1 ? "ON" : "OFF", r->input_res};
        const std::string name = std::to_string(r->print_hres) + "x" + std::to_string(r->print_vres) + "/" + m.media +
                                 "_" + m.quality;
        for (bool color : {true, false}) {
            benchmark::RegisterBenchmark(("A4Page/" + std::string(color ? "color/" : "grey/") + name).c_str(),
                                         [m, color](benchmark::State& s) { PrintPage(s, m, color, 1); })
                ->Unit(benchmark::kSecond);
        }
        if (r->print_hres == 1440 && r->print_vres == 720) {
            benchmark::RegisterBenchmark(("TallPage/color/" + name).c_str(),
                                         [m](benchmark::State& s) { PrintPage(s, m, true, 4); })
                ->Unit(benchmark::kSecond);
        }
    }
    return 0;
}

const int kRegistered = Register();

}  // namespace
