// Colour pages at every colour resolution (360 x 360, 720 x 720, 1440 x 720,
// 360 x 720 and 2880 x 720) through the library's function interface, read
// back by the independent stream decoder.  The chart is a row of patches: a
// black marker, white, eight greys from light to dark, cyan, magenta,
// yellow, white.  The decoded page must show the greys' coverage rising, the
// primaries on their own inks and no dot on white.  A page that does not
// print fails with the library call that refused it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/ink_on_paper.h"
#include "decoder/print_model.h"
#include "decoder/stream_decoder.h"
#include "libinkdrv.h"

namespace {

constexpr int kPatch = 48;  // input pixels per patch
constexpr int kRows = 520;  // the 1440 x 720 weave plans pages of 510 lines and more
struct Rgb {
    uint8_t r, g, b;
};
const Rgb kChart[] = {{0, 0, 0},       {255, 255, 255}, {224, 224, 224}, {192, 192, 192}, {160, 160, 160},
                      {128, 128, 128}, {96, 96, 96},    {64, 64, 64},    {32, 32, 32},    {0, 0, 0},
                      {0, 255, 255},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};
constexpr int kPatches = static_cast<int>(sizeof kChart / sizeof kChart[0]);

std::vector<uint8_t> ReadAll(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::vector<uint8_t> b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    return b;
}

// A print quality with the media and input resolution that allow it.
struct Quality {
    const char* quality;
    const char* media;
    const char* resolution;  // input dpi
    int32_t hres, vres;      // printed dpi
};

// Prints the chart; an empty string, or the library call that failed.
std::string PrintChart(const Quality& q, std::vector<uint8_t>& stream) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return "no temporary file";
    PRT_INIT_STRUCT_tag init{};
    init.stream = f;
    init.paper_size = "A4";
    init.color = "COLOR";
    init.resolution = q.resolution;
    init.direction = "OFF";
    init.paper_source = "AUTO";
    init.media = q.media;
    init.quality = q.quality;
    init.paper_width = 5952;
    init.paper_length = 8418;
    init.image_width = kPatch * kPatches;
    init.image_height = kRows;
    init.weave = "ON";
    init.ink_set = "DEFAULT";
    init.page_extent = "NONE";
    PRT_HANDLE_STRUCT_tag* h = nullptr;
    std::string failed;
    int code = libprt_init(&h, &init);
    if (code != 0) failed = "libprt_init answered " + std::to_string(code);
    if (failed.empty()) {
        const PRT_PAGE_STRUCT_tag page{"GRAPH", "ED", 0, 0, 0, 0, 0, 0};
        code = libprt_page_init(h, &page);
        if (code != 0) failed = "libprt_page_init answered " + std::to_string(code);
    }
    if (failed.empty()) {
        std::vector<uint8_t> rows(static_cast<size_t>(kPatch * kPatches) * 3 * kRows);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kPatch * kPatches; ++x) {
                const Rgb c = kChart[x / kPatch];
                uint8_t* p = &rows[(static_cast<size_t>(y) * kPatch * kPatches + x) * 3];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        const PRT_OUT_STRUCT_tag out{kPatch * kPatches, kPatch * kPatches * 3, kRows, rows.data()};
        code = libprt_out(h, &out);
        if (code != 0) failed = "libprt_out answered " + std::to_string(code);
    }
    if (failed.empty()) {
        code = libprt_page_end(h, 1);
        if (code != 0) failed = "libprt_page_end answered " + std::to_string(code);
    }
    if (h != nullptr) {
        code = libprt_end(h);
        if (code != 0 && failed.empty()) failed = "libprt_end answered " + std::to_string(code);
    }
    stream = ReadAll(f);
    std::fclose(f);
    return failed;
}

// Dots of each ink, weighted by size (1 small, 2 medium, 3 big), in a box;
// and their darkness: each ink's dots by its mean density per solid (black
// takes over from cyan, magenta and yellow in the shadows, so fewer dots
// may print a darker grey).
struct Coverage {
    std::vector<std::pair<std::string, uint64_t>> inks;
    double darkness = 0.0;
    uint64_t total() const {
        uint64_t t = 0;
        for (const auto& [name, v] : inks) t += v;
        return t;
    }
    uint64_t of(const std::string& prefix_free_name) const {
        uint64_t t = 0;
        for (const auto& [name, v] : inks)
            if (name == prefix_free_name || name == "light " + prefix_free_name) t += v;
        return t;
    }
};

Coverage Measure(const inkdecode::Page& page, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    Coverage cov;
    for (const inkdecode::InkPlane& ink : page.inks) {
        uint64_t sum = 0;
        for (int32_t r = r0; r < r1; ++r)
            for (int32_t c = c0; c < c1; ++c) sum += page.at(ink.key, r, c);
        cov.inks.emplace_back(inkdecode::ink_name(ink.key), sum);
        const int model = inkdecode::model_ink(ink.key);
        if (model >= 0) cov.darkness += static_cast<double>(sum) * inktools::ink::NeutralDensityPerSolid(model);
    }
    return cov;
}

TEST(RefinePages, ChartPrintsInColour) {
    const Quality qualities[] = {{"STD360", "PURVO", "360", 360, 360},
                                 {"SFINE720", "LUDRA", "720", 720, 720},
                                 {"PHOTO1440", "LUDRA", "720", 1440, 720},
                                 {"FINE720", "LUDRA", "720", 360, 720},
                                 {"PHOTO2880", "WOLTU", "720", 2880, 720}};
    for (const Quality& q : qualities) {
        SCOPED_TRACE(q.quality);
        const int32_t hres = q.hres, vres = q.vres;
        std::vector<uint8_t> stream;
        const std::string failed = PrintChart(q, stream);
        if (!failed.empty()) {
            ADD_FAILURE() << "colour page at " << hres << " x " << vres << " not printed: " << failed;
            continue;
        }

        const inkdecode::DecodeResult d = inkdecode::decode_stream(stream, inkdecode::DecodeOptions{});
        EXPECT_FALSE(d.malformed);
        for (const inkdecode::Anomaly& a : d.anomalies) {
            // Where the head starts above the page is not in the stream.
            if (a.kind == "outside-page") continue;
            ADD_FAILURE() << a.kind << " at byte " << a.offset << " row " << a.row << " col " << a.col << ": "
                          << a.detail;
            break;
        }
        ASSERT_EQ(d.pages.size(), 1u);
        const inkdecode::Page& page = d.pages[0];
        EXPECT_EQ(page.hres, hres);
        EXPECT_EQ(page.vres, vres);

        // The black marker patch gives the chart's place on the page.
        int32_t top = -1, bottom = -1, left = -1;
        for (int32_t r = 0; r < page.height; ++r) {
            for (int32_t c = 0; c < page.width; ++c) {
                bool any = false;
                for (const auto& ink : page.inks) any = any || page.at(ink.key, r, c) != 0;
                if (!any) continue;
                if (top < 0) top = r;
                bottom = r + 1;
                if (left < 0 || c < left) left = c;
            }
        }
        ASSERT_GE(top, 0) << "nothing printed";
        const int32_t patch = kPatch * hres / std::stoi(q.resolution);
        EXPECT_EQ(bottom - top, kRows);
        const int32_t r0 = top + 4, r1 = bottom - 4;  // clear of the edges
        std::vector<Coverage> cov;
        for (int i = 0; i < kPatches; ++i)
            cov.push_back(Measure(page, r0, r1, left + i * patch + 4, left + (i + 1) * patch - 4));

        EXPECT_EQ(cov[1].total(), 0u) << "dots on white";
        EXPECT_EQ(cov[13].total(), 0u) << "dots on white";
        for (int i = 2; i < 9; ++i)
            EXPECT_LT(cov[static_cast<size_t>(i)].darkness, cov[static_cast<size_t>(i) + 1].darkness)
                << "grey " << int(kChart[i].r) << " against " << int(kChart[i + 1].r);
        const struct {
            int patch;
            const char* ink;
        } primaries[] = {{10, "cyan"}, {11, "magenta"}, {12, "yellow"}};
        for (const auto& p : primaries) {
            const Coverage& c = cov[static_cast<size_t>(p.patch)];
            ASSERT_GT(c.total(), 0u) << p.ink;
            EXPECT_GE(c.of(p.ink) * 10, c.total() * 9) << p.ink << " patch prints on other inks";
        }
    }
}

}  // namespace
