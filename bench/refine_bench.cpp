// Throughput of the Refine engine's band halftoners on a full A4 colour page
// at every colour resolution: 360 x 360 (mode 0, 360 dpi input), 720 x 720
// (mode 5), 1440 x 720 (mode 2, one input pixel for two dots), 360 x 720
// (mode 1, the darker of two input pixels per dot) and 2880 x 720 (mode 3,
// one input pixel for four dots), and the same pages through the library's
// function interface.  Counters: seconds per page and input megabytes per
// second.  Target: at most 2 s of one core for the page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "driver/halftone/halftone_engines.h"
#include "driver/resources/directory_a/directory_a.h"
#include "libinkdrv.h"

namespace {

constexpr int kInputWidth = 5953;   // 210 mm at 720 dpi
constexpr int kInputRows = 8417;    // 297 mm at 720 dpi
constexpr int kBandRows = 256;      // distinct input rows, used in turn

// A colour resolution: the print mode's quality and media, the mask its
// Refine mode loads, the repeat code of its input and the input resolution.
struct PageMode {
    const char* quality;
    const char* media;
    int hres, vres, mask, repeat, input_dpi;
    int input_width() const { return input_dpi == 720 ? kInputWidth : 2976; }
    int paper_width() const { return input_dpi == 720 ? 5952 : 2976; }
    int paper_length() const { return input_dpi == 720 ? 8418 : 4209; }
    int input_rows() const { return input_dpi == 720 ? kInputRows : 4209; }
    int dots() const { return input_width() * hres / input_dpi; }
};
const PageMode kPageModes[] = {
    {"STD360", "PURVO", 360, 360, 701, 0, 360},     {"SFINE720", "LUDRA", 720, 720, 702, 0, 720},
    {"PHOTO1440", "LUDRA", 1440, 720, 702, 1, 720}, {"FINE720", "LUDRA", 360, 720, 704, -1, 720},
    {"PHOTO2880", "WOLTU", 2880, 720, 703, 3, 720},
};

// A photo-like RGB page: soft colour fields, gradients and grain.
std::vector<std::vector<uint8_t>> PhotoRows() {
    std::vector<std::vector<uint8_t>> rows(kBandRows, std::vector<uint8_t>(3 * kInputWidth));
    uint32_t grain = 0x9E3779B9u;
    for (int y = 0; y < kBandRows; ++y) {
        for (int x = 0; x < kInputWidth; ++x) {
            const double u = double(x) / kInputWidth, v = double(y) / kBandRows;
            for (int c = 0; c < 3; ++c) {
                grain = grain * 1664525u + 1013904223u;
                double level = 0.55 + 0.35 * std::sin(5.0 * u + 2.1 * c) * std::cos(3.0 * v + c) +
                               0.1 * std::sin(31.0 * u * v + c);
                level += (double((grain >> 24) & 15) - 7.5) / 255.0;
                rows[size_t(y)][size_t(3 * x + c)] = uint8_t(std::clamp(level, 0.0, 1.0) * 255.0);
            }
        }
    }
    return rows;
}

// A 17-node colour LUT of six inks from RGB: grey component to black, the
// rest split between dark and light cyan and magenta and yellow.
struct Lut {
    COLOR_LUT_STRUCT_tag desc{};
    std::vector<uint8_t> data;
    Lut() {
        const int n = 17;
        desc.channels = 6;
        desc.dot_gain_a = 300;
        desc.dot_gain_b = 100;
        for (int axis = 0; axis < 3; ++axis) {
            desc.nodes[axis] = n;
            for (int i = 0; i < n; ++i) desc.node_pos[axis][i] = uint8_t(i == n - 1 ? 255 : i * 16);
        }
        desc.nodes[3] = 1;
        for (int i0 = 0; i0 < n; ++i0)
            for (int i1 = 0; i1 < n; ++i1)
                for (int i2 = 0; i2 < n; ++i2) {
                    const int c = 255 - desc.node_pos[0][i0], m = 255 - desc.node_pos[0][i1],
                              y = 255 - desc.node_pos[0][i2];
                    const int k = std::min({c, m, y});
                    const int cc = c - k, mm = m - k;
                    data.push_back(uint8_t(k));
                    data.push_back(uint8_t(std::max(0, cc - 128) * 2 > 255 ? 255 : std::max(0, cc - 128) * 2));
                    data.push_back(uint8_t(std::min(cc, 128) * 2 > 255 ? 255 : std::min(cc, 128) * 2));
                    data.push_back(uint8_t(std::max(0, mm - 128) * 2 > 255 ? 255 : std::max(0, mm - 128) * 2));
                    data.push_back(uint8_t(std::min(mm, 128) * 2 > 255 ? 255 : std::min(mm, 128) * 2));
                    data.push_back(uint8_t(y - k));
                }
        desc.grid = data.data();
        desc.ht_id = 200;
        desc.smb_id = 230;
    }
};

// The built-in dot-size table, or a plain split when it is not built in.
std::vector<uint8_t> SmbTable() {
    const inkdrv::ResourceBlob blob = inkdrv::find_resource(230);
    if (blob.data != nullptr) return std::vector<uint8_t>(blob.data, blob.data + blob.size);
    std::vector<uint8_t> t(32 + 512 * 6, 0);
    const uint8_t sig[4] = {0xFB, 0x69, 0xF7, 0xDC};
    std::memcpy(t.data() + 4, sig, 4);
    inkdrv::write_le32(t.data() + 8, 3);
    inkdrv::write_le16(t.data() + 16, 3);
    inkdrv::write_le16(t.data() + 18, 512);
    inkdrv::write_le16(t.data() + 20, 16);
    inkdrv::write_le16(t.data() + 22, 4);
    for (int i = 0; i < 512; ++i) {
        const int a = std::min(8 * i, 4080), s = std::min(a, 1360), m = std::min(a - s, 1360);
        inkdrv::write_le16(t.data() + 32 + 6 * i, uint32_t(s));
        inkdrv::write_le16(t.data() + 34 + 6 * i, uint32_t(m));
        inkdrv::write_le16(t.data() + 36 + 6 * i, uint32_t(a - s - m));
    }
    return t;
}

// An engine set up for a colour resolution with the benchmark's LUT, the
// resolution's built-in mask and the dot-size table.
struct Halftoner {
    const PageMode& mode;
    Lut lut;
    std::vector<uint8_t> smb = SmbTable();
    HALFTONE_PARAM_STRUCT_tag p{};
    int dots;
    uint32_t stride;
    std::vector<uint8_t> out0, out1;
    explicit Halftoner(const PageMode& m) : mode(m) {
        p.halftone_code = 1;
        p.color_kind = 1;
        p.ink_kind = 3;
        p.hres = mode.hres;
        p.vres = mode.vres;
        p.bits_per_dot = 2;
        p.repeat_code = mode.repeat;
        dots = mode.dots();
        p.line_width = dots;
        stride = uint32_t(dots + 3) / 4;
        out0.assign(6 * size_t(stride), 0);
        out1.assign(6 * size_t(stride), 0);
    }
    void* create() {
        const inkdrv::ResourceBlob mask = inkdrv::find_resource(mode.mask);
        const COLOR_LUT_STRUCT_tag* luts[2] = {&lut.desc, nullptr};
        void* h = nullptr;
        int next = 0;
        if (Refine_HalftoneCreate(&p, luts, nullptr, &next, &h) != 0 ||
            Refine_HalftoneSetTable(h, nullptr, 0, &next) != 0 ||
            Refine_HalftoneSetTable(h, mask.data, mask.size, &next) != 0 ||
            Refine_HalftoneSetTable(h, smb.data(), smb.size(), &next) != 0) {
            Refine_HalftoneDestroy(h);
            return nullptr;
        }
        return h;
    }
    // Input rows 0..input_rows-1 (rows[y % rows.size()]) in two-line bands.
    bool run(void* h, const std::vector<std::vector<uint8_t>>& rows, int input_rows) {
        for (int y = 0; y < input_rows; y += 2) {
            const uint8_t* in[4] = {rows[size_t(y) % rows.size()].data(), rows[size_t(y + 1) % rows.size()].data(),
                                    nullptr, nullptr};
            uint8_t* out[2] = {out0.data(), out1.data()};
            const uint32_t lines = y + 1 < input_rows ? 2 : 1;
            if (Refine_HalftoneProcess(h, in, out, stride, 0, uint32_t(dots), 0, lines, uint32_t(y), 0, nullptr) != 0)
                return false;
        }
        benchmark::DoNotOptimize(out0.data());
        return true;
    }
};

// Arguments: the colour resolution (index into kPageModes); 0 the
// photo-like page, 1 white, 2 mid grey.
void BM_RefineBand_A4(benchmark::State& state) {
    const PageMode& mode = kPageModes[state.range(0)];
    auto rows = PhotoRows();
    if (state.range(1) != 0)
        for (auto& r : rows) std::fill(r.begin(), r.end(), uint8_t(state.range(1) == 1 ? 255 : 128));
    Halftoner ht(mode);
    state.SetLabel(std::to_string(mode.hres) + " x " + std::to_string(mode.vres));
    for (auto _ : state) {
        state.PauseTiming();
        void* h = ht.create();
        if (h == nullptr) {
            state.SkipWithError("engine set-up failed");
            break;
        }
        state.ResumeTiming();
        const bool ok = ht.run(h, rows, mode.input_rows());
        state.PauseTiming();
        Refine_HalftoneDestroy(h);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("band refused");
            break;
        }
    }
    state.counters["s_per_page"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate |
                                                                                      benchmark::Counter::kInvert);
    state.counters["input_MB/s"] = benchmark::Counter(
        double(state.iterations()) * mode.input_width() * 3.0 * mode.input_rows() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RefineBand_A4)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}})
    ->ArgNames({"resolution", "page"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The photo-like page's first 256 input rows (or 256 white rows) at one
// colour resolution, one pass: small enough to run under an instruction counter (count
// Refine_HalftoneProcess alone; an A4 page is 8417 / 256 times the strip at
// 720 dpi input, 4209 / 256 times at 360 dpi).
// Arguments: the colour resolution (index into kPageModes); 0 photo, 1 white.
void BM_RefineBand_Strip(benchmark::State& state) {
    const PageMode& mode = kPageModes[state.range(0)];
    auto rows = PhotoRows();
    if (state.range(1) != 0)
        for (auto& r : rows) std::fill(r.begin(), r.end(), uint8_t(255));
    Halftoner ht(mode);
    state.SetLabel(std::to_string(mode.hres) + " x " + std::to_string(mode.vres));
    for (auto _ : state) {
        state.PauseTiming();
        void* h = ht.create();
        state.ResumeTiming();
        const bool ok = h != nullptr && ht.run(h, rows, kBandRows);
        state.PauseTiming();
        Refine_HalftoneDestroy(h);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the strip does not halftone");
            break;
        }
    }
}
BENCHMARK(BM_RefineBand_Strip)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"resolution", "page"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();

// The whole page through libprt_: colour tables, band processing, the
// halftoner, weave and the printer stream (written to /dev/null), at each
// colour resolution (argument: index into kPageModes).
void BM_LibprtColourPage_A4(benchmark::State& state) {
    const PageMode& mode = kPageModes[state.range(0)];
    const auto rows = PhotoRows();
    const int width = mode.input_width(), input_rows = mode.input_rows();
    std::vector<uint8_t> block(size_t(3) * width * kBandRows);
    for (int y = 0; y < kBandRows; ++y)
        std::memcpy(&block[size_t(y) * 3 * width], rows[size_t(y)].data(), 3 * size_t(width));
    state.SetLabel(std::to_string(mode.hres) + " x " + std::to_string(mode.vres));
    const std::string resolution = std::to_string(mode.input_dpi);
    for (auto _ : state) {
        std::FILE* f = std::fopen("/dev/null", "w");
        PRT_INIT_STRUCT_tag init{};
        init.stream = f;
        init.paper_size = "A4";
        init.color = "COLOR";
        init.resolution = resolution.c_str();
        init.direction = "OFF";
        init.paper_source = "AUTO";
        init.media = mode.media;
        init.quality = mode.quality;
        init.paper_width = mode.paper_width();
        init.paper_length = mode.paper_length();
        init.image_width = width;
        init.image_height = input_rows;
        init.weave = "ON";
        init.ink_set = "DEFAULT";
        init.page_extent = "NONE";
        PRT_HANDLE_STRUCT_tag* h = nullptr;
        const PRT_PAGE_STRUCT_tag page{"PHOTO", "ED", 0, 0, 0, 0, 0, 0};
        bool ok = libprt_init(&h, &init) == 0 && libprt_page_init(h, &page) == 0;
        for (int y = 0; ok && y < input_rows; y += kBandRows) {
            const int n = std::min(kBandRows, input_rows - y);
            const PRT_OUT_STRUCT_tag out{width, 3 * width, n, block.data()};
            ok = libprt_out(h, &out) == 0;
        }
        ok = ok && libprt_page_end(h, 1) == 0;
        if (h != nullptr) libprt_end(h);
        std::fclose(f);
        if (!ok) {
            state.SkipWithError("the colour page does not print");
            break;
        }
    }
    state.counters["s_per_page"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate |
                                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibprtColourPage_A4)
    ->DenseRange(0, 4)
    ->ArgName("resolution")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
