// AUTO pages through inkprint and the library's six functions: the two
// colour tables at work (a page with a photograph and flat graphics prints
// its photograph as PHOTO prints it and its graphics as GRAPH does), the
// chart and a photo-like image in one mode of each engine, and the one clear
// line a host gets when it sends the rows of an AUTO page without selectors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "decoder/stream_decoder.h"
#include "inkprint/inkprint.h"

namespace inkprint {
namespace {

using Bytes = std::vector<uint8_t>;

// A deterministic value in [-n, n].
int Noise(int x, int y, int c, int n) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(c) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int>(h % static_cast<uint32_t>(2 * n + 1)) - n;
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The test page: a black frame of 2 pixels, a photograph on the left half
// (soft gradients with grain), flat graphics on the right half (four flat
// patches between white gutters).
constexpr int kW = 192;
constexpr int kH = 96;

struct Image {
    int width = kW;
    int height = kH;
    Bytes rgb;
};

Image MixedPage() {
    Image im;
    im.rgb.resize(size_t{kW} * kH * 3);
    const uint8_t flat[4][3] = {{240, 120, 20}, {40, 90, 200}, {30, 160, 90}, {150, 60, 140}};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &im.rgb[(size_t{static_cast<size_t>(y)} * kW + static_cast<size_t>(x)) * 3];
            if (x < 2 || y < 2 || x >= kW - 2 || y >= kH - 2) {
                p[0] = p[1] = p[2] = 0;
            } else if (x < kW / 2) {
                p[0] = Clamp(70 + 120 * x / (kW / 2) + Noise(x, y, 0, 10));
                p[1] = Clamp(60 + 110 * y / kH + Noise(x, y, 1, 10));
                p[2] = Clamp(170 - 80 * x / (kW / 2) + Noise(x, y, 2, 10));
            } else {
                const int gx = x - kW / 2, gy = y;
                const bool gutter = gx < 8 || (gx >= 46 && gx < 50) || gy < 6 || (gy >= 46 && gy < 50) || gy >= kH - 6 ||
                                    gx >= kW / 2 - 6;
                const int patch = (gx >= 48 ? 1 : 0) + (gy >= 48 ? 2 : 0);
                for (int c = 0; c < 3; ++c) p[c] = gutter ? 255 : flat[patch][c];
            }
        }
    return im;
}

// A P6 file of the image.
void WritePpm(const std::string& path, const Image& im) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "P6\n%d %d\n255\n", im.width, im.height);
    std::fwrite(im.rgb.data(), 1, im.rgb.size(), f);
    std::fclose(f);
}

Bytes ReadFile(const std::string& path) {
    Bytes b;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return b;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    return b;
}

struct Printout {
    int exit = -1;
    std::string error;
    Bytes stream;
};

class AutoPage : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/inkprint_auto_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        const std::string cmd = "rm -rf " + dir_;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    Printout Print(std::vector<std::string> args, const DriverApi& driver = LibraryDriver()) {
        Printout r;
        std::FILE* err = std::tmpfile();
        HostIo io;
        io.err = err;
        io.out = nullptr;
        const std::string out = Path("out.prn");
        args.insert(args.end(), {"--paper", "A6", "-o", out});
        r.exit = RunInkprint(args, driver, io);
        std::rewind(err);
        int c;
        while ((c = std::fgetc(err)) != EOF) r.error.push_back(static_cast<char>(c));
        std::fclose(err);
        r.stream = ReadFile(out);
        unlink(out.c_str());
        return r;
    }

    std::string dir_;
};

// Mean dot code per ink over a box of the page.
using InkMeans = std::map<uint32_t, double>;

InkMeans Means(const inkdecode::Page& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    InkMeans m;
    const double area = double(x1 - x0) * double(y1 - y0);
    for (const inkdecode::InkPlane& ink : page.inks) {
        uint64_t sum = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) sum += ink.at(y, x);
        m[ink.key] = double(sum) / area;
    }
    return m;
}

// Largest difference of one ink's mean between two readings.
double Distance(const InkMeans& a, const InkMeans& b) {
    double d = 0;
    for (const auto& [key, v] : a) d = std::max(d, std::fabs(v - (b.count(key) ? b.at(key) : 0.0)));
    for (const auto& [key, v] : b) d = std::max(d, std::fabs(v - (a.count(key) ? a.at(key) : 0.0)));
    return d;
}

// The box of every dot of the page.
struct Box {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
};

Box DotBox(const inkdecode::Page& page) {
    Box b;
    for (const inkdecode::InkPlane& ink : page.inks)
        for (size_t y = 0; y < ink.rows.size(); ++y)
            for (size_t x = 0; x < ink.rows[y].size(); ++x)
                if (ink.rows[y][x] != 0) {
                    b.x0 = std::min<int32_t>(b.x0, static_cast<int32_t>(x));
                    b.x1 = std::max<int32_t>(b.x1, static_cast<int32_t>(x) + 1);
                    b.y0 = std::min<int32_t>(b.y0, static_cast<int32_t>(y));
                    b.y1 = std::max<int32_t>(b.y1, static_cast<int32_t>(y) + 1);
                }
    return b;
}

struct ModeCase {
    const char* name;
    std::vector<std::string> args;
};

const ModeCase kModes[] = {
    {"Original 360 x 120", {"--resolution", "120", "--quality", "DRAFT"}},
    {"Original 360 x 360 grey", {"--mono", "--resolution", "360", "--quality", "STD360"}},
    {"Refine 720 x 720", {"--media", "LUDRA", "--resolution", "720", "--quality", "SFINE720"}},
    {"Refine 1440 x 720", {"--media", "LUDRA", "--resolution", "720", "--quality", "PHOTO1440"}},
};

TEST_F(AutoPage, PhotographsTakeThePhotoTableAndGraphicsTheGraphicsTable) {
    WritePpm(Path("mixed.ppm"), MixedPage());
    for (const ModeCase& mode : kModes) {
        SCOPED_TRACE(mode.name);
        std::map<std::string, inkdecode::Page> pages;
        for (const char* kind : {"PHOTO", "GRAPH", "AUTO"}) {
            std::vector<std::string> args = mode.args;
            args.insert(args.end(), {Path("mixed.ppm"), "--page-kind", kind});
            const Printout r = Print(args);
            ASSERT_EQ(r.exit, kExitOk) << kind << ": " << r.error;
            const inkdecode::DecodeResult d = inkdecode::decode_stream(r.stream, inkdecode::DecodeOptions{});
            EXPECT_EQ(d.anomaly_count, 0u) << kind;
            ASSERT_EQ(d.pages.size(), 1u) << kind;
            pages[kind] = d.pages[0];
        }
        // The frame marks the image on the page; the areas are read inside
        // it, 24 pixels clear of the frame and of the other half.
        const Box box = DotBox(pages["PHOTO"]);
        ASSERT_GT(box.x1, box.x0);
        auto dx = [&](int px) { return box.x0 + static_cast<int32_t>(int64_t{box.x1 - box.x0} * px / kW); };
        auto dy = [&](int py) { return box.y0 + static_cast<int32_t>(int64_t{box.y1 - box.y0} * py / kH); };
        const int32_t top = dy(24), bottom = dy(kH - 24);
        std::map<std::string, InkMeans> photo, graph;
        for (const auto& [kind, page] : pages) {
            photo[kind] = Means(page, dx(24), top, dx(kW / 2 - 24), bottom);
            graph[kind] = Means(page, dx(kW / 2 + 24), top, dx(kW - 24), bottom);
        }
        const double photo_gap = Distance(photo["PHOTO"], photo["GRAPH"]);
        const double graph_gap = Distance(graph["PHOTO"], graph["GRAPH"]);
        const double photo_err = Distance(photo["AUTO"], photo["PHOTO"]);
        const double graph_err = Distance(graph["AUTO"], graph["GRAPH"]);
        if (mode.args[0] == "--mono") {
            // Grey rows carry no selector: the page prints as PHOTO, which
            // on this media prints grey as GRAPH does.
            EXPECT_EQ(photo_gap + graph_gap + photo_err + graph_err, 0.0);
            continue;
        }
        // The tables differ on both areas by far more than the dither's
        // noise, and AUTO follows the right table on each.
        EXPECT_GT(photo_gap, 0.05);
        EXPECT_GT(graph_gap, 0.05);
        EXPECT_LT(photo_err, 0.01) << "photograph: " << photo_err << " from PHOTO, " << photo_gap << " between the tables";
        EXPECT_LT(graph_err, 0.01) << "graphics: " << graph_err << " from GRAPH, " << graph_gap << " between the tables";
    }
}

TEST_F(AutoPage, TheChartAndAPhotographPrintInEveryEngine) {
    const inkchart::Chart chart = inkchart::MakeChart(360, 240);
    ASSERT_TRUE(inkchart::WriteChart(chart, Path("chart.ppm")));
    Image photo;
    photo.width = 200;
    photo.height = 150;
    photo.rgb.resize(size_t{200} * 150 * 3);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            for (int c = 0; c < 3; ++c)
                photo.rgb[(size_t{static_cast<size_t>(y)} * 200 + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c)] =
                    Clamp(128 + static_cast<int>(100 * std::sin((x * (c + 1) + y * (3 - c)) / 40.0)) + Noise(x, y, c, 16));
    WritePpm(Path("photo.ppm"), photo);
    for (const ModeCase& mode : kModes) {
        for (const char* image : {"chart.ppm", "photo.ppm"}) {
            SCOPED_TRACE(std::string(mode.name) + ", " + image);
            std::vector<std::string> args = mode.args;
            args.insert(args.end(), {Path(image), "--page-kind", "AUTO"});
            const Printout r = Print(args);
            ASSERT_EQ(r.exit, kExitOk) << r.error;
            EXPECT_EQ(r.error, "");
            const inkdecode::DecodeResult d = inkdecode::decode_stream(r.stream, inkdecode::DecodeOptions{});
            EXPECT_EQ(d.anomaly_count, 0u);
            EXPECT_FALSE(d.malformed);
            ASSERT_EQ(d.pages.size(), 1u);
            uint64_t dots = 0;
            for (const inkdecode::InkPlane& ink : d.pages[0].inks) dots += ink.dot_count;
            EXPECT_GT(dots, 1000u);
        }
    }
}

TEST_F(AutoPage, RowsWithoutSelectorsAreRefusedWithTheCause) {
    // A host that hands the rows of an AUTO page to libprt_out: the library
    // refuses them, and the line says why.
    WritePpm(Path("mixed.ppm"), MixedPage());
    DriverApi bare = LibraryDriver();
    bare.out_at = nullptr;
    const Printout r = Print({Path("mixed.ppm"), "--page-kind", "AUTO"}, bare);
    EXPECT_EQ(r.exit, kExitLibrary);
    EXPECT_EQ(r.error,
              "inkprint: libprt_out answered 4 (the rows could not be printed: an AUTO page prints with two colour "
              "tables and needs a table selector with its rows, which libprt_out cannot carry) for COLOR PURVO 360 "
              "dpi STD360 on A6\n");
    EXPECT_TRUE(r.stream.empty());
}

}  // namespace
}  // namespace inkprint
