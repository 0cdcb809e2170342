// Throughput of the Original halftone engine: one row pair of an 8-inch line
// at 720 dpi per iteration, in the grey modes 6 and 12 and the colour LUT
// mode 10, with the built-in tables.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "driver/color/color_records.h"
#include "driver/halftone/halftone_engines.h"
#include "driver/resources/directory_a/directory_a.h"

namespace {

constexpr int kWidth = 5760;

struct Setup {
    COLOR_LUT_STRUCT_tag lut{};
    std::vector<uint8_t> grid;
    void* handle = nullptr;

    Setup(int ink_kind, int bits) {
        // A 17-node RGB -> 4-ink table: inks from the darkness of each channel.
        const int n = 17;
        lut.channels = 4;
        for (int a = 0; a < 3; ++a) {
            lut.nodes[a] = n;
            for (int i = 0; i < n; ++i) lut.node_pos[a][i] = static_cast<uint8_t>(i == n - 1 ? 255 : i * 16);
        }
        lut.nodes[3] = 1;
        std::memset(lut.channel_codes, 0xFF, sizeof lut.channel_codes);
        for (int c = 0; c < 4; ++c) lut.channel_codes[c] = static_cast<uint8_t>(c == 3 ? 0 : c + 1);
        for (int g = 0; g < 256; ++g) lut.grey_curve[g] = static_cast<uint8_t>(255 - g);
        grid.resize(static_cast<size_t>(n) * n * n * 4);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    uint8_t* e = &grid[((static_cast<size_t>(i) * n + j) * n + k) * 4];
                    const int r = lut.node_pos[0][i], g = lut.node_pos[1][j], b = lut.node_pos[2][k];
                    const int black = 255 - (r > g ? (r > b ? r : b) : (g > b ? g : b));
                    e[0] = static_cast<uint8_t>(255 - r - black > 0 ? 255 - r - black : 0);
                    e[1] = static_cast<uint8_t>(255 - g - black > 0 ? 255 - g - black : 0);
                    e[2] = static_cast<uint8_t>(255 - b - black > 0 ? 255 - b - black : 0);
                    e[3] = static_cast<uint8_t>(i == n - 1 && j == n - 1 && k == n - 1 ? 0 : black);
                }
        lut.grid = grid.data();
        lut.grid_handle = grid.data();
        lut.ht_id = 200;
        lut.smb_id = ink_kind == 0 ? 260 : 210;

        HALFTONE_PARAM_STRUCT_tag p{};
        p.halftone_code = 1;
        p.color_kind = ink_kind == 0 ? 0 : 1;
        p.ink_kind = ink_kind;
        p.hres = 720;
        p.vres = 720;
        p.bits_per_dot = bits;
        p.line_width = kWidth;
        const COLOR_LUT_STRUCT_tag* luts[2] = {&lut, nullptr};
        int id = -1;
        if (Original_HalftoneCreate(&p, luts, nullptr, &id, &handle) != 0) return;
        while (id >= 0) {
            const inkdrv::ResourceBlob blob = inkdrv::find_resource(id);
            if (Original_HalftoneSetTable(handle, blob.data, blob.size, &id) != 0) return;
        }
    }
    ~Setup() {
        if (handle != nullptr) Original_HalftoneDestroy(handle);
    }
};

void run(benchmark::State& state, int ink_kind, int bits, int bytes_per_pixel, int planes) {
    Setup s(ink_kind, bits);
    if (s.handle == nullptr) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    std::vector<uint8_t> rows[2];
    for (auto& r : rows) {
        r.resize(static_cast<size_t>(kWidth) * bytes_per_pixel);
        for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>((i * 7919 / 13) & 0xFF);
    }
    const uint32_t stride = kWidth / 4 + 8;
    std::vector<uint8_t> out[2] = {std::vector<uint8_t>(static_cast<size_t>(stride) * planes),
                                   std::vector<uint8_t>(static_cast<size_t>(stride) * planes)};
    const uint8_t* in[4] = {rows[0].data(), rows[1].data(), nullptr, nullptr};
    uint8_t* o[2] = {out[0].data(), out[1].data()};
    uint32_t line = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Original_HalftoneProcess(s.handle, in, o, stride, 0, kWidth, 0, 2, line, 0, nullptr));
        line += 2;
    }
    state.SetItemsProcessed(state.iterations() * 2 * kWidth);
}

void BM_Mode6(benchmark::State& state) {
    run(state, 0, 2, 1, 1);
}
void BM_Mode12(benchmark::State& state) {
    run(state, 0, 1, 1, 1);
}
void BM_Mode10(benchmark::State& state) {
    run(state, 5, 2, 3, 4);
}
BENCHMARK(BM_Mode6);
BENCHMARK(BM_Mode12);
BENCHMARK(BM_Mode10);

}  // namespace
