// Throughput of the Original halftone engine: one row pair of an 8-inch line
// per iteration, with the built-in tables, in the grey modes 6 (every
// kernel: 720 x 720 and 1440 x 720 use W, 2880 x 720 E, 360 x 360 S,
// 720 x 360 R, 360 x 720 T) and 12, and the colour LUT modes 10, 13 and 14.
// Items are dots.  Then whole grey A4 pages through libprt_ at the grey
// print modes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/foundation/records/color_records.h"
#include "driver/halftone/halftone_engines.h"
#include "driver/resources/directory_a/directory_a.h"
#include "libinkdrv.h"

namespace {

struct Setup {
    COLOR_LUT_STRUCT_tag lut{};
    std::vector<uint8_t> grid;
    void* handle = nullptr;

    Setup(int ink_kind, int bits, int hres, int vres, int width) {
        // A 17-node RGB -> ink table: inks from the darkness of each channel
        // (4 inks CMYK, or 6 with light cyan and light magenta).
        const int n = 17;
        const int channels = ink_kind == 3 ? 6 : 4;
        lut.channels = channels;
        for (int a = 0; a < 3; ++a) {
            lut.nodes[a] = n;
            for (int i = 0; i < n; ++i) lut.node_pos[a][i] = static_cast<uint8_t>(i == n - 1 ? 255 : i * 16);
        }
        lut.nodes[3] = 1;
        std::memset(lut.channel_codes, 0xFF, sizeof lut.channel_codes);
        for (int c = 0; c < channels; ++c) lut.channel_codes[c] = static_cast<uint8_t>(c == 3 ? 0 : c + 1);
        for (int g = 0; g < 256; ++g) lut.grey_curve[g] = static_cast<uint8_t>(255 - g);
        grid.resize(static_cast<size_t>(n) * n * n * channels);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    uint8_t* e = &grid[((static_cast<size_t>(i) * n + j) * n + k) * channels];
                    const int r = lut.node_pos[0][i], g = lut.node_pos[1][j], b = lut.node_pos[2][k];
                    const int black = 255 - (r > g ? (r > b ? r : b) : (g > b ? g : b));
                    const int cyan = 255 - r - black > 0 ? 255 - r - black : 0;
                    const int magenta = 255 - g - black > 0 ? 255 - g - black : 0;
                    e[0] = static_cast<uint8_t>(cyan);
                    e[1] = static_cast<uint8_t>(magenta);
                    e[2] = static_cast<uint8_t>(255 - b - black > 0 ? 255 - b - black : 0);
                    e[3] = static_cast<uint8_t>(i == n - 1 && j == n - 1 && k == n - 1 ? 0 : black);
                    if (channels == 6) {
                        // Light inks take the paler half of cyan and magenta.
                        e[4] = static_cast<uint8_t>(cyan < 128 ? 2 * cyan : 255 - cyan);
                        e[5] = static_cast<uint8_t>(magenta < 128 ? 2 * magenta : 255 - magenta);
                        e[0] = static_cast<uint8_t>(cyan < 128 ? 0 : 2 * (cyan - 128));
                        e[1] = static_cast<uint8_t>(magenta < 128 ? 0 : 2 * (magenta - 128));
                    }
                }
        lut.grid = grid.data();
        lut.grid_handle = grid.data();
        lut.ht_id = 200;
        lut.smb_id = ink_kind == 0 ? 260 : 210;

        HALFTONE_PARAM_STRUCT_tag p{};
        p.halftone_code = 1;
        p.color_kind = ink_kind == 0 ? 0 : 1;
        p.ink_kind = ink_kind;
        p.hres = hres;
        p.vres = vres;
        p.bits_per_dot = bits;
        p.line_width = width;
        const COLOR_LUT_STRUCT_tag* luts[2] = {&lut, nullptr};
        int id = -1;
        if (Original_HalftoneCreate(&p, luts, nullptr, &id, &handle) != 0) return;
        while (id >= 0) {
            const inkdrv::ResourceBlob blob = inkdrv::find_resource(id);
            if (Original_HalftoneSetTable(handle, blob.data, blob.size, &id) != 0) {
                Original_HalftoneDestroy(handle);
                handle = nullptr;
                return;
            }
        }
    }
    ~Setup() {
        if (handle != nullptr) Original_HalftoneDestroy(handle);
    }
};

// Input rows: "busy" bytes that change at every pixel, or a "photo": a
// smooth ramp across the line with a little noise and a white margin.
enum class Input { kBusy, kPhoto };

void run(benchmark::State& state, int ink_kind, int bits, int hres, int vres, int bytes_per_pixel, int planes,
         Input input = Input::kBusy) {
    const int width = 8 * hres;
    Setup s(ink_kind, bits, hres, vres, width);
    if (s.handle == nullptr) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    std::vector<uint8_t> rows[2];
    uint32_t noise = 12345;
    for (int r = 0; r < 2; ++r) {
        rows[r].resize(static_cast<size_t>(width) * bytes_per_pixel);
        for (size_t i = 0; i < rows[r].size(); ++i) {
            if (input == Input::kBusy) {
                rows[r][i] = static_cast<uint8_t>((i * 7919 / 13) & 0xFF);
            } else {
                noise = noise * 1103515245u + 12345u;
                const size_t x = i / static_cast<size_t>(bytes_per_pixel);
                const int v = static_cast<int>(x * 256 / static_cast<size_t>(width)) + static_cast<int>((noise >> 16) % 9) - 4;
                rows[r][i] = x < static_cast<size_t>(width) / 16 ? 255 : static_cast<uint8_t>(v < 0 ? 0 : v > 254 ? 254 : v);
            }
        }
    }
    const uint32_t stride = static_cast<uint32_t>(width / 4 + 8);
    std::vector<uint8_t> out[2] = {std::vector<uint8_t>(static_cast<size_t>(stride) * planes),
                                   std::vector<uint8_t>(static_cast<size_t>(stride) * planes)};
    const uint8_t* in[4] = {rows[0].data(), rows[1].data(), nullptr, nullptr};
    uint8_t* o[2] = {out[0].data(), out[1].data()};
    uint32_t line = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Original_HalftoneProcess(s.handle, in, o, stride, 0, static_cast<uint32_t>(width), 0,
                                                          2, line, 0, nullptr));
        line += 2;
    }
    state.SetItemsProcessed(state.iterations() * 2 * width);
}

void BM_Mode6(benchmark::State& state) {
    run(state, 0, 2, 720, 720, 1, 1);
}
void BM_Mode6_1440x720(benchmark::State& state) {
    run(state, 0, 2, 1440, 720, 1, 1);
}
void BM_Mode6_1440x720_Photo(benchmark::State& state) {
    run(state, 0, 2, 1440, 720, 1, 1, Input::kPhoto);
}
void BM_Mode6_2880x720(benchmark::State& state) {
    run(state, 0, 2, 2880, 720, 1, 1);
}
void BM_Mode6_360x360(benchmark::State& state) {
    run(state, 0, 2, 360, 360, 1, 1);
}
void BM_Mode6_720x360(benchmark::State& state) {
    run(state, 0, 2, 720, 360, 1, 1);
}
void BM_Mode6_360x720(benchmark::State& state) {
    run(state, 0, 2, 360, 720, 1, 1);
}
void BM_Mode12(benchmark::State& state) {
    run(state, 0, 1, 720, 720, 1, 1);
}
void BM_Mode12_Photo(benchmark::State& state) {
    run(state, 0, 1, 720, 720, 1, 1, Input::kPhoto);
}
void BM_Mode10(benchmark::State& state) {
    run(state, 5, 2, 720, 720, 3, 4);
}
void BM_Mode10_Photo(benchmark::State& state) {
    run(state, 5, 2, 720, 720, 3, 4, Input::kPhoto);
}
void BM_Mode13(benchmark::State& state) {
    run(state, 3, 1, 720, 720, 3, 6);
}
void BM_Mode14(benchmark::State& state) {
    run(state, 3, 2, 720, 720, 3, 6);
}
BENCHMARK(BM_Mode6);
BENCHMARK(BM_Mode6_1440x720);
BENCHMARK(BM_Mode6_1440x720_Photo);
BENCHMARK(BM_Mode6_2880x720);
BENCHMARK(BM_Mode6_360x360);
BENCHMARK(BM_Mode6_720x360);
BENCHMARK(BM_Mode6_360x720);
BENCHMARK(BM_Mode12);
BENCHMARK(BM_Mode12_Photo);
BENCHMARK(BM_Mode10);
BENCHMARK(BM_Mode10_Photo);
BENCHMARK(BM_Mode13);
BENCHMARK(BM_Mode14);

// A grey A4 page (MONO) through libprt_: band processing, the halftoner,
// weave and the printer stream (written to /dev/null).  On plain paper the
// grey print modes keep the black ink and use mode 6 (360 x 360 kernel S,
// 720 x 720 kernel W); on photo media a grey job is printed with the colour
// inks, so its 720 x 720 and 1440 x 720 pages show what the whole driver
// takes for them.  Items are printed dots of the image.
struct GreyPage {
    const char* quality;
    const char* media;
    int input_dpi, hres, vres;
};
const GreyPage kGreyPages[] = {
    {"STD360", "PURVO", 360, 360, 360},
    {"SFINE720", "PURVO", 720, 720, 720},
    {"SFINE720", "LUDRA", 720, 720, 720},
    {"PHOTO1440", "LUDRA", 720, 1440, 720},
};

void BM_LibprtGreyPage_A4(benchmark::State& state) {
    const GreyPage& mode = kGreyPages[state.range(0)];
    // 8.27 x 11.69 inches of paper, an image of 7.9 x 11.1 inches.
    const int dpi = mode.input_dpi;
    const int width = 5700 * dpi / 720, height = 8000 * dpi / 720;
    constexpr int kBandRows = 128;  // distinct rows, used in turn
    // Photo-like grey: soft fields, a gradient and grain, a white left margin.
    std::vector<uint8_t> block(static_cast<size_t>(width) * kBandRows);
    uint32_t grain = 0x9E3779B9u;
    for (int y = 0; y < kBandRows; ++y)
        for (int x = 0; x < width; ++x) {
            grain = grain * 1664525u + 1013904223u;
            const double u = double(x) / width, v = double(y) / kBandRows;
            double level = 0.5 + 0.4 * std::sin(4.0 * u) * std::cos(2.5 * v) + 0.1 * (u - 0.5);
            level += (double((grain >> 24) & 15) - 7.5) / 255.0;
            block[static_cast<size_t>(y) * width + x] =
                x < width / 20 ? 255 : static_cast<uint8_t>(std::clamp(level, 0.0, 1.0) * 255.0);
        }
    state.SetLabel(std::string(mode.media) + " " + std::to_string(mode.hres) + " x " + std::to_string(mode.vres));
    const std::string resolution = std::to_string(dpi);
    for (auto _ : state) {
        std::FILE* f = std::fopen("/dev/null", "w");
        if (f == nullptr) {
            state.SkipWithError("no /dev/null");
            break;
        }
        PRT_INIT_STRUCT_tag init{};
        init.stream = f;
        init.paper_size = "A4";
        init.color = "MONO";
        init.resolution = resolution.c_str();
        init.direction = "OFF";
        init.paper_source = "AUTO";
        init.media = mode.media;
        init.quality = mode.quality;
        init.paper_width = 5952 * dpi / 720;
        init.paper_length = 8418 * dpi / 720;
        init.image_width = width;
        init.image_height = height;
        init.weave = "ON";
        init.ink_set = "DEFAULT";
        init.page_extent = "NONE";
        PRT_HANDLE_STRUCT_tag* h = nullptr;
        const PRT_PAGE_STRUCT_tag page{"PHOTO", "ED", 0, 0, 0, 0, 0, 0};
        bool ok = libprt_init(&h, &init) == 0 && libprt_page_init(h, &page) == 0;
        for (int y = 0; ok && y < height; y += kBandRows) {
            const PRT_OUT_STRUCT_tag out{width, width, std::min(kBandRows, height - y), block.data()};
            ok = libprt_out(h, &out) == 0;
        }
        ok = ok && libprt_page_end(h, 1) == 0;
        if (h != nullptr) libprt_end(h);
        std::fclose(f);
        if (!ok) {
            state.SkipWithError("the grey page does not print");
            break;
        }
    }
    const int64_t dots = int64_t{width} * mode.hres / dpi * (int64_t{height} * mode.vres / dpi);
    state.SetItemsProcessed(state.iterations() * dots);
}
BENCHMARK(BM_LibprtGreyPage_A4)
    ->DenseRange(0, 3)
    ->ArgName("page")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
