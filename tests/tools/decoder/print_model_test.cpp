// The print model on hand-made pages (drop volumes, solids, densities, the
// paper's limit, the spread, the ring of rows against a whole window), the
// ramp chart found and measured on drawn pages and on a real print, and the
// preview and measurement pinned to the same bytes on every platform.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/ramp_chart.h"
#include "decoder/print_model.h"
#include "decoder/stream_decoder.h"
#include "inkprint/inkprint.h"

namespace inkdecode {
namespace {

constexpr uint32_t kBlackKey = ink_key(InkForm::kRaster, 0x00);
constexpr uint32_t kMagentaKey = ink_key(InkForm::kRaster, 0x01);
constexpr uint32_t kCyanKey = ink_key(InkForm::kRaster, 0x02);
constexpr uint32_t kYellowKey = ink_key(InkForm::kRaster, 0x04);
constexpr uint32_t kLightCyanKey = ink_key(InkForm::kRaster, 0x12);

// A dot-size table of kind 12 whose drop volumes (0.01 pl; table order
// black, cyan, magenta, yellow, light cyan, light magenta) are given.
std::vector<uint8_t> dot_table(const int centi_pl[6][3]) {
    std::vector<uint8_t> t(78, 0);
    for (int i = 0; i < 6; ++i)
        for (int s = 0; s < 3; ++s) {
            t[14 + 6 * i + 2 * s] = static_cast<uint8_t>(centi_pl[i][s] & 0xFF);
            t[15 + 6 * i + 2 * s] = static_cast<uint8_t>(centi_pl[i][s] >> 8);
        }
    return t;
}

// Volumes with one solid's worth of black in its big drop at 720 x 720.
const int kSolidBlack[6][3] = {{520, 1040, 1170}, {500, 1000, 1800}, {500, 1000, 1800},
                               {485, 970, 1746},  {500, 1000, 1800}, {500, 1000, 1800}};

InkPlane& add_plane(Page* page, uint32_t key, int bits) {
    page->inks.emplace_back();
    page->inks.back().key = key;
    page->inks.back().bits_per_dot = bits;
    page->inks.back().rows.resize(static_cast<size_t>(page->height));
    return page->inks.back();
}

Page blank_page(int hres, int vres, int w, int h) {
    Page p;
    p.hres = hres;
    p.vres = vres;
    p.width = w;
    p.height = h;
    return p;
}

// Every dot of the page the same code of one ink.
Page uniform_page(int hres, int vres, int w, int h, uint32_t key, uint8_t code, int bits) {
    Page p = blank_page(hres, vres, w, h);
    InkPlane& ink = add_plane(&p, key, bits);
    for (auto& row : ink.rows) row.assign(static_cast<size_t>(w), code);
    return p;
}

// The model at one cell, with the eye's blur.
struct Cell {
    double density[3], reflectance[3], seen[3];
};
Cell model_at(const Page& page, int32_t x, int32_t y) {
    PrintModel m(page, ModelWindow{x, y, x + 1, y + 1}, true);
    EXPECT_TRUE(m.next());
    Cell c{};
    for (int k = 0; k < 3; ++k) {
        c.density[k] = m.density(k)[0];
        c.reflectance[k] = m.reflectance(k)[0];
        c.seen[k] = m.seen(k)[0];
    }
    EXPECT_FALSE(m.next());
    return c;
}

double limited(double d) { return d / std::pow(1.0 + std::pow(d / 2.4, 4.0), 0.25); }

TEST(PrintModel, DropVolumesFromTheDotSizeTable) {
    Page p = blank_page(720, 720, 8, 8);
    DropVolumes d = page_drop_volumes(p);
    EXPECT_FALSE(d.from_stream);
    for (int i = 0; i < ink::kInkCount; ++i) {
        EXPECT_EQ(d.picolitres[i][1], 5.0);
        EXPECT_EQ(d.picolitres[i][2], 10.0);
        EXPECT_EQ(d.picolitres[i][3], 18.0);
    }
    p.dot_table_kind = 12;
    p.dot_table = dot_table(kSolidBlack);
    d = page_drop_volumes(p);
    EXPECT_TRUE(d.from_stream);
    EXPECT_DOUBLE_EQ(d.picolitres[ink::kBlack][1], 5.2);
    EXPECT_DOUBLE_EQ(d.picolitres[ink::kBlack][3], 11.7);
    EXPECT_DOUBLE_EQ(d.picolitres[ink::kYellow][2], 9.7);
    EXPECT_DOUBLE_EQ(d.picolitres[ink::kYellow][3], 17.46);
    // Tables the model cannot read fall back: no drops, too short, kind 5.
    int empty[6][3] = {};
    const struct {
        int kind;
        std::vector<uint8_t> table;
    } bad[] = {{12, dot_table(empty)}, {12, std::vector<uint8_t>(40, 7)}, {5, dot_table(kSolidBlack)}};
    for (const auto& b : bad) {
        p.dot_table_kind = b.kind;
        p.dot_table = b.table;
        EXPECT_FALSE(page_drop_volumes(p).from_stream) << b.kind << " " << b.table.size();
        EXPECT_EQ(page_drop_volumes(p).picolitres[ink::kBlack][3], 18.0);
    }
}

TEST(PrintModel, InkOnPaperOfEvenLayers) {
    // One even layer: density = drop / 11.7 pl x (dots per (1/720 in)^2) x
    // the ink's density per solid, on the upsampled, native and binned grid.
    struct Case {
        int hres, vres;
        uint32_t key;
        uint8_t code;
        int bits;
        bool table;
        double solids;
        int ink;
    };
    const Case cases[] = {
        {720, 720, kBlackKey, 3, 2, true, 1.0, ink::kBlack},  // one solid: 11.7 pl per (1/720 in)^2
        {720, 720, kCyanKey, 2, 2, false, 10.0 / 11.7, ink::kCyan},
        {1440, 720, kCyanKey, 1, 2, false, 2 * 5.0 / 11.7, ink::kCyan},
        {2880, 1440, kMagentaKey, 3, 2, false, 8 * 18.0 / 11.7, ink::kMagenta},
        {360, 360, kYellowKey, 1, 1, false, 18.0 / 11.7 / 4, ink::kYellow},  // a 1-bit dot is the big drop
        {720, 720, kLightCyanKey, 3, 2, false, 18.0 / 11.7, ink::kLightCyan},
        {360, 120, kBlackKey, 2, 2, true, 10.4 / 11.7 / 12, ink::kBlack},
    };
    for (const Case& c : cases) {
        Page p = uniform_page(c.hres, c.vres, 200, 200, c.key, c.code, c.bits);
        if (c.table) {
            p.dot_table_kind = 12;
            p.dot_table = dot_table(kSolidBlack);
        }
        const ModelGrid g = model_grid(p);
        const Cell cell = model_at(p, g.width / 2, g.height / 2);
        double solids[ink::kInkCount] = {};
        solids[c.ink] = c.solids;
        const ink::Lab want = ink::SolidsToLab(solids);
        for (int k = 0; k < 3; ++k) {
            const double d = c.solids * ink::kDensityPerSolid[c.ink][k];
            EXPECT_NEAR(cell.density[k], d, 1e-12 * (1 + d)) << c.hres << "x" << c.vres << " channel " << k;
            EXPECT_NEAR(cell.reflectance[k], std::pow(10.0, -limited(d)), 1e-7);
            EXPECT_NEAR(cell.seen[k], cell.reflectance[k], 1e-12);
        }
        const ink::Lab lab = ink::LinearRgbToLab(cell.seen[0], cell.seen[1], cell.seen[2]);
        EXPECT_NEAR(lab.L, want.L, 1e-6);
        EXPECT_NEAR(lab.a, want.a, 1e-6);
        EXPECT_NEAR(lab.b, want.b, 1e-6);
    }
    // One solid layer of black: L* 12.8577; the paper: L* 100, a* = b* = 0.
    Page black = uniform_page(720, 720, 96, 96, kBlackKey, 3, 2);
    black.dot_table_kind = 12;
    black.dot_table = dot_table(kSolidBlack);
    const Cell k = model_at(black, 96, 96);
    EXPECT_NEAR(ink::LinearRgbToLab(k.seen[0], k.seen[1], k.seen[2]).L, 12.8577, 5e-5);
    const Cell white = model_at(blank_page(720, 720, 96, 96), 96, 96);
    const ink::Lab paper = ink::LinearRgbToLab(white.seen[0], white.seen[1], white.seen[2]);
    EXPECT_NEAR(paper.L, 100.0, 1e-9);
    EXPECT_NEAR(paper.a, 0.0, 1e-9);
    EXPECT_NEAR(paper.b, 0.0, 1e-9);
    // The paper's limit: two solids of black (D = 4) show D' = 4 / (1 + (4 / 2.4)^4)^(1/4).
    Page two = uniform_page(1440, 720, 192, 96, kBlackKey, 3, 2);
    two.dot_table_kind = 12;
    two.dot_table = dot_table(kSolidBlack);
    const Cell t = model_at(two, 96, 96);
    EXPECT_NEAR(t.density[0], 4.0, 1e-12);
    EXPECT_NEAR(limited(4.0), 2.3279844, 1e-7);
    EXPECT_NEAR(t.reflectance[0], std::pow(10.0, -2.3279844), 1e-9);
}

TEST(PrintModel, TheSpreadMovesInkAndKeepsIt) {
    // One dot: its ink spreads over neighbouring cells and adds up to what it laid.
    const struct {
        int hres, vres;
        double cells;  // model cells per dot
    } cases[] = {{720, 720, 4.0}, {1440, 720, 2.0}, {2880, 1440, 0.5}, {360, 120, 48.0}};
    for (const auto& c : cases) {
        Page p = blank_page(c.hres, c.vres, 64, 64);
        InkPlane& cyan = add_plane(&p, kCyanKey, 2);
        cyan.rows[32].assign(33, 0);
        cyan.rows[32][32] = 3;
        const ModelGrid g = model_grid(p);
        PrintModel m(p, ModelWindow{0, 0, g.width, g.height}, false);
        double total = 0, peak = 0;
        while (m.next())
            for (int32_t x = 0; x < g.width; ++x) {
                total += m.density(0)[x];
                peak = std::max(peak, m.density(0)[x]);
            }
        const double laid = ink::DotSolids(18.0, c.hres, c.vres) * 1.4;  // cyan's red density per solid
        EXPECT_NEAR(total, laid * c.cells, 1e-12 * laid * c.cells) << c.hres << "x" << c.vres;
        EXPECT_GT(peak, 0.0);
        EXPECT_LT(peak, c.cells >= 1 ? laid : laid * c.cells);  // spread, not piled up
    }
}

TEST(PrintModel, ARingOfRowsGivesWhatTheWholeWindowGives) {
    // Dots of three inks scattered over a page: any window of the model
    // equals the same cells of the whole page's run, to the bit.
    Page p = blank_page(1440, 720, 120, 90);
    uint32_t seed = 12345;
    for (uint32_t key : {kCyanKey, kMagentaKey, kBlackKey}) {
        InkPlane& ink = add_plane(&p, key, 2);
        for (auto& row : ink.rows) {
            row.assign(120, 0);
            for (auto& v : row) {
                seed = seed * 1103515245u + 12345u;
                v = static_cast<uint8_t>((seed >> 16) % 7 < 3 ? (seed >> 20) % 4 : 0);
            }
        }
    }
    const ModelGrid g = model_grid(p);
    std::vector<double> whole(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    {
        PrintModel m(p, ModelWindow{0, 0, g.width, g.height}, true);
        while (m.next())
            std::copy(m.seen(1), m.seen(1) + g.width, whole.begin() + static_cast<ptrdiff_t>(m.row()) * g.width);
    }
    const ModelWindow w{37, 41, 101, 77};
    PrintModel m(p, w, true, 3);
    int rows = 0;
    while (m.next()) {
        ASSERT_EQ(m.has_seen(), (m.row() - w.y0) % 3 == 0);
        ++rows;
        if (!m.has_seen()) continue;
        for (int32_t x = w.x0, k = 0; x < w.x1; x += 3, ++k)
            ASSERT_EQ(m.seen(1)[k], whole[static_cast<size_t>(m.row()) * static_cast<size_t>(g.width) + x])
                << "row " << m.row() << " column " << x;
    }
    EXPECT_EQ(rows, w.y1 - w.y0);
}

// --- the ramp chart ------------------------------------------------------------

// The ramp chart drawn as dots: each chart pixel sx x sy dots, from
// (ox, oy) on; every ink in big drops dithered by a 16 x 16 ordered
// matrix (grey on black only; red = magenta + yellow, and so on).
Page drawn_chart(const inkchart::Chart& chart, int hres, int vres, int sx, int sy, int ox, int oy) {
    Page p = blank_page(hres, vres, ox + chart.width * sx + 5, oy + chart.height * sy + 5);
    for (uint32_t key : {kCyanKey, kMagentaKey, kYellowKey, kBlackKey}) add_plane(&p, key, 2);
    InkPlane* planes[4] = {&p.inks[0], &p.inks[1], &p.inks[2], &p.inks[3]};
    // A 16 x 16 ordered matrix of 256 levels: bit-reversed, interleaved x ^ y and y.
    auto threshold_at = [](int x, int y) {
        int t = 0;
        for (int bit = 0; bit < 4; ++bit)
            t |= ((((x ^ y) >> bit) & 1) << (7 - 2 * bit)) | (((y >> bit) & 1) << (6 - 2 * bit));
        return t;
    };
    for (int y = 0; y < chart.height * sy; ++y) {
        const int cy = y / sy;
        for (int x = 0; x < chart.width * sx; ++x) {
            const uint8_t* rgb = chart.rgb.data() + (static_cast<size_t>(cy) * chart.width + x / sx) * 3;
            int amount[4] = {255 - rgb[0], 255 - rgb[1], 255 - rgb[2], 0};
            if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) amount[0] = amount[1] = amount[2] = 0, amount[3] = 255 - rgb[0];
            const int threshold = threshold_at(x % 16, y % 16) * 255 / 256;  // 0 .. 254
            for (int k = 0; k < 4; ++k) {
                if (amount[k] <= threshold) continue;
                auto& row = planes[k]->rows[static_cast<size_t>(oy + y)];
                if (row.size() <= static_cast<size_t>(ox + x)) row.resize(static_cast<size_t>(ox + x) + 1, 0);
                row[static_cast<size_t>(ox + x)] = 3;
            }
        }
    }
    return p;
}

TEST(RampChart, FoundAndMeasuredOnDrawnPages) {
    const inkchart::Chart chart = inkchart::MakeRampChart(132 * 8, 68 * 8);
    const struct {
        int hres, vres, sx, sy, ox, oy;
    } cases[] = {{720, 720, 1, 1, 40, 25}, {1440, 720, 2, 1, 0, 0}, {2880, 1440, 4, 2, 9, 301}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hres) + "x" + std::to_string(c.vres));
        const Page p = drawn_chart(chart, c.hres, c.vres, c.sx, c.sy, c.ox, c.oy);
        std::vector<PatchReading> r;
        std::string error;
        ASSERT_TRUE(MeasureRampChart(p, &r, &error)) << error;
        ASSERT_EQ(r.size(), static_cast<size_t>(inkchart::kRampPatchCount));
        for (int i = 0; i < inkchart::kRampPatchCount; ++i) EXPECT_EQ(r[size_t(i)].name, inkchart::RampPatch(i).name);
        // White paper, exactly.
        EXPECT_NEAR(r[0].L, 100.0, 1e-9);
        EXPECT_NEAR(r[0].a, 0.0, 1e-9);
        EXPECT_NEAR(r[0].b, 0.0, 1e-9);
        EXPECT_EQ(r[0].grain, 0.0);
        EXPECT_EQ(r[0].solids, 0.0);
        // Full black: every dot a big drop, an even layer far from the patch's edges.
        const double full = ink::DotSolids(18.0, c.hres, c.vres);
        const PatchReading& black = r[31];
        EXPECT_DOUBLE_EQ(black.solids, full);
        EXPECT_DOUBLE_EQ(black.ink_solids[ink::kBlack], full);
        double solids[ink::kInkCount] = {};
        solids[ink::kBlack] = full;
        EXPECT_NEAR(black.L, ink::SolidsToLab(solids).L, 1e-6);
        EXPECT_LT(black.grain, 1e-6);
        // The grey ramp darkens step by step; half-tones show grain.
        for (int i = 1; i < 32; ++i) EXPECT_LT(r[size_t(i)].L, r[size_t(i - 1)].L) << r[size_t(i)].name;
        EXPECT_GT(r[12].grain, 0.0);
        // The ramps' inks; their hues where the layer is not piled up (the
        // finer grids lay up to eight times the ink of full big drops).
        const PatchReading& cyan = r[32 + 15];
        const PatchReading& red = r[32 + 3 * 16 + 15];
        EXPECT_DOUBLE_EQ(cyan.ink_solids[ink::kCyan], full);
        EXPECT_EQ(cyan.ink_solids[ink::kMagenta] + cyan.ink_solids[ink::kBlack], 0.0);
        EXPECT_DOUBLE_EQ(red.solids, 2 * full);
        EXPECT_DOUBLE_EQ(red.ink_solids[ink::kYellow], full);
        if (c.hres == 720) {
            EXPECT_LT(r[32 + 7].a, -10.0);
            EXPECT_LT(cyan.b, -40.0);
            EXPECT_GT(red.a, 30.0);
            EXPECT_GT(red.b, 20.0);
            EXPECT_GT(r[32 + 2 * 16 + 15].b, 50.0);   // yellow
            EXPECT_LT(r[32 + 5 * 16 + 15].b, -30.0);  // blue
        }
    }
}

TEST(RampChart, PagesWithoutTheChartAreRefused) {
    const inkchart::Chart chart = inkchart::MakeRampChart(132 * 4, 68 * 4);
    Page solid = uniform_page(720, 720, 528, 272, kBlackKey, 3, 2);  // the frame's shape, no white inside
    // A black frame t dots wide around white.
    auto frame = [](int hres, int vres, int w, int h, int t) {
        Page p = blank_page(hres, vres, w, h);
        InkPlane& ring = add_plane(&p, kBlackKey, 2);
        for (int y = 0; y < h; ++y) {
            ring.rows[size_t(y)].assign(size_t(w), 0);
            for (int x = 0; x < w; ++x)
                if (x < t || y < t || x >= w - t || y >= h - t) ring.rows[size_t(y)][size_t(x)] = 3;
        }
        return p;
    };
    const inkchart::Chart tiny = inkchart::MakeRampChart(132, 68);
    const struct {
        const char* what;
        Page page;
        const char* error;
    } cases[] = {
        {"no page", Page{}, "no ramp chart: the page holds no ink"},
        {"white page", blank_page(720, 720, 600, 400), "no ramp chart: the page holds no ink"},
        {"solid", solid, "no ramp chart: the ink on the page has no black frame around white"},
        {"square", frame(720, 720, 300, 300, 8), "no ramp chart: the ink on the page is not framed as the ramp chart is"},
        {"vast", frame(90, 90, 132 * 10, 68 * 10, 10),
         "the ramp chart is too large to measure (wider than 16384 model cells)"},
        {"tiny", drawn_chart(tiny, 2880, 2880, 1, 1, 0, 0), "the ramp chart is too small to measure"},
    };
    for (const auto& c : cases) {
        std::vector<PatchReading> r(3);
        std::string error;
        EXPECT_FALSE(MeasureRampChart(c.page, &r, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(r.empty()) << c.what;
    }
    // The same chart drawn whole is found.
    std::vector<PatchReading> r;
    std::string error;
    EXPECT_TRUE(MeasureRampChart(drawn_chart(chart, 720, 720, 1, 1, 3, 3), &r, &error)) << error;
}

uint64_t fnv1a(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

TEST(RampChart, PreviewAndMeasurementAreTheSameBytesEverywhere) {
    // Plain double arithmetic without the C library's exp, pow or cbrt:
    // these digests hold on x86-64 and on i386 alike.
    const Page p = drawn_chart(inkchart::MakeRampChart(132 * 4, 68 * 4), 1440, 720, 2, 1, 5, 3);
    std::vector<PatchReading> r;
    std::string error;
    ASSERT_TRUE(MeasureRampChart(p, &r, &error)) << error;
    uint64_t h = 1469598103934665603ull;
    for (const PatchReading& m : r)
        for (double v : {m.L, m.a, m.b, m.grain, m.solids}) {
            uint8_t bytes[8];
            std::memcpy(bytes, &v, 8);
            h = fnv1a(bytes, 8, h);
        }
    EXPECT_EQ(h, 5889266474115350762ull);
    const std::string png = ::testing::TempDir() + "print_model_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(write_page_png(p, png, &error)) << error;
    std::ifstream f(png, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(png.c_str());
    EXPECT_EQ(fnv1a(bytes.data(), bytes.size()), 4534130710989309090ull);
}

TEST(PrintModel, PreviewRefusesPagesLargerThanItDraws) {
    // A 90-dpi page is drawn on 16 x 16 model cells a dot: 2^13 dots a side
    // is 2^34 cells, refused at once; a row wider than 2^17 cells likewise.
    const struct {
        int res, w, h;
    } cases[] = {{90, 1 << 13, 1 << 13}, {720, (1 << 16) + 1, 2}};
    for (const auto& c : cases) {
        Page p = blank_page(c.res, c.res, c.w, c.h);
        add_plane(&p, kCyanKey, 2).rows[0].assign(1, 3);
        const std::string png = ::testing::TempDir() + "print_model_large.png";
        std::string error;
        EXPECT_FALSE(write_page_png(p, png, &error));
        EXPECT_NE(error.find("larger than the print model draws"), std::string::npos) << error;
        EXPECT_NE(access(png.c_str(), F_OK), 0);
    }
}

// --- through the library ----------------------------------------------------------

std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "print_model_" + std::to_string(getpid()) + "_" + name;
}

// Prints an image through inkprint and the library; the decoded stream.
DecodeResult print_image(const inkchart::Chart& chart, const std::vector<std::string>& options) {
    const std::string image = temp_path("chart.ppm"), stream = temp_path("chart.prn");
    EXPECT_TRUE(inkchart::WriteChart(chart, image));
    std::vector<std::string> args = {image, "-o", stream};
    args.insert(args.end(), options.begin(), options.end());
    inkprint::HostIo io;
    io.out = nullptr;
    EXPECT_EQ(inkprint::RunInkprint(args, inkprint::LibraryDriver(), io), 0);
    std::ifstream f(stream, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(image.c_str());
    std::remove(stream.c_str());
    return decode_stream(bytes, DecodeOptions{});
}

TEST(RampChart, MeasuresARealPrint) {
    const DecodeResult d = print_image(inkchart::MakeRampChart(inkchart::kRampDefaultWidth, inkchart::kRampDefaultHeight),
                                       {"--paper", "A6", "--media", "PURVO", "--quality", "SFINE720"});
    ASSERT_EQ(d.pages.size(), 1u);
    const Page& page = d.pages[0];
    // The stream's own dot sizes at 720 x 720: 5, 10, 18 pl (black 4 % more).
    const DropVolumes v = page_drop_volumes(page);
    ASSERT_TRUE(v.from_stream);
    EXPECT_DOUBLE_EQ(v.picolitres[ink::kCyan][1], 5.0);
    EXPECT_DOUBLE_EQ(v.picolitres[ink::kCyan][2], 10.0);
    EXPECT_DOUBLE_EQ(v.picolitres[ink::kCyan][3], 18.0);
    EXPECT_DOUBLE_EQ(v.picolitres[ink::kBlack][3], 18.72);
    std::vector<PatchReading> r;
    std::string error;
    ASSERT_TRUE(MeasureRampChart(page, &r, &error)) << error;
    ASSERT_EQ(r.size(), static_cast<size_t>(inkchart::kRampPatchCount));
    EXPECT_NEAR(r[0].L, 100.0, 1e-9);
    EXPECT_EQ(r[0].solids, 0.0);
    EXPECT_LT(r[31].L, 30.0);
    for (int i = 1; i < 32; ++i) EXPECT_LT(r[size_t(i)].L, r[size_t(i - 1)].L + 0.5) << r[size_t(i)].name;
    for (int ramp = 0; ramp < inkchart::kColourRamps; ++ramp) {
        const PatchReading& first = r[size_t(32 + 16 * ramp)];
        const PatchReading& last = r[size_t(32 + 16 * ramp + 15)];
        EXPECT_NEAR(first.L, 100.0, 1e-9) << first.name;
        if (ramp != 2) {  // yellow stays light: its b* below
            EXPECT_LT(last.L, 90.0) << last.name;
        }
        EXPECT_GT(last.solids, 0.3) << last.name;
    }
    EXPECT_LT(r[32 + 15].b, -30.0);      // cyan
    EXPECT_GT(r[48 + 15].a, 30.0);       // magenta
    EXPECT_GT(r[64 + 15].b, 40.0);       // yellow
    EXPECT_LT(r[112 + 15].b, -20.0);     // blue
}

TEST(PrintModel, DropVolumesOfARealStreamAt1440) {
    const DecodeResult d = print_image(inkchart::MakeRampChart(132, 68),
                                       {"--paper", "A6", "--media", "LUDRA", "--quality", "PHOTO1440"});
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].hres, 1440);
    const DropVolumes v = page_drop_volumes(d.pages[0]);
    ASSERT_TRUE(v.from_stream);
    const double black[4] = {0, 3.64, 7.28, 12.48};
    const double cyan[4] = {0, 3.5, 7.0, 12.0};
    for (int code = 1; code < 4; ++code) {
        EXPECT_DOUBLE_EQ(v.picolitres[ink::kBlack][code], black[code]);
        EXPECT_DOUBLE_EQ(v.picolitres[ink::kCyan][code], cyan[code]);
        EXPECT_DOUBLE_EQ(v.picolitres[ink::kLightMagenta][code], cyan[code]);
    }
}

}  // namespace
}  // namespace inkdecode
