// A page prints the same whatever rows the host hands over per call: every
// print mode of both compiled mode tables, colour and grey, prints one
// textured page with white margins and a blank stretch in blocks of 1, 2, 3,
// 7 and 64 rows and whole, and every stream is the same to the byte (the job
// header's clock is fixed).  Two-table pages (page kind AUTO) do the same
// through libprt_out_at with their selector rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/stream_decoder.h"
#include "driver/api/interface.h"
#include "driver/api/tables/mode_tables.h"
#include "driver/api/tables/option_tables.h"
#include "driver/job/print_job.h"
#include "libinkdrv.h"

namespace inkdrv {
namespace {

const char* KeywordOf(int table, int32_t value) {
    for (const OPTION_ENTRY_STRUCT_tag* e = option_tables[table]; e->keyword != nullptr; ++e)
        if (e->value == value) return e->keyword;
    return "?";
}

struct Mode {
    bool color = true;
    const MEDIA_MODE_ROW_STRUCT_tag* row = nullptr;

    std::string Name() const {
        return std::string(color ? "COLOR_" : "MONO_") + KeywordOf(kOptMedia, row->media) + "_" +
               KeywordOf(kOptResolution, row->input_res) + "_" + KeywordOf(kOptQuality, row->quality) + "_" +
               std::to_string(row->print_hres) + "x" + std::to_string(row->print_vres) +
               (row->weave != 0 ? "_weave" : "");
    }
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.Name(); }

std::vector<Mode> Modes(bool color) {
    std::vector<Mode> modes;
    for (const MEDIA_MODE_ROW_STRUCT_tag* r = color ? color_mode_table : mono_mode_table; r->media >= 0; ++r)
        modes.push_back({color, r});
    return modes;
}

std::vector<Mode> AllModes() {
    std::vector<Mode> modes = Modes(true);
    for (const Mode& m : Modes(false)) modes.push_back(m);
    return modes;
}

std::string ModeName(const ::testing::TestParamInfo<Mode>& p) { return p.param.Name() + "_" + std::to_string(p.index); }

// The page: `width` x `height` pixels of `bpp` bytes with texture (a
// gradient under pseudo-random noise), white margins around it and a blank
// stretch across it; the selector image (one byte per pixel) takes the
// first table on the left half and the second on the right.
struct Page {
    int width = 0;
    int height = 0;
    int bpp = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> selector;
};

Page TexturedPage(int bpp, int width = 150, int height = 301) {
    Page p{width, height, bpp, {}, {}};
    p.pixels.assign(size_t(width) * size_t(height) * size_t(bpp), 255);
    p.selector.assign(size_t(width) * size_t(height), 0);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        const bool white_row = y < 9 || (y >= 140 && y < 171) || y >= height - 6;
        for (int x = 0; x < width; ++x) {
            p.selector[size_t(y) * size_t(width) + size_t(x)] = x < width / 2 ? 1 : 0;
            if (white_row || x < 11 || x >= width - 13) continue;
            for (int c = 0; c < bpp; ++c) {
                state = state * 1103515245u + 12345u;
                const int noise = int((state >> 16) % 41) - 20;
                const int base = (x * 255 / width + y * (c + 1) * 3) % 256;
                const int v = std::min(255, std::max(0, base + noise));
                p.pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(bpp) + size_t(c)] = uint8_t(v);
            }
        }
    }
    return p;
}

Page UniformPage(int bpp, uint8_t value, int width, int height) {
    Page p{width, height, bpp, {}, {}};
    p.pixels.assign(size_t(width) * size_t(height) * size_t(bpp), value);
    p.selector.assign(size_t(width) * size_t(height), 1);
    return p;
}

time_t FixedClock(void*) { return 1'700'000'000; }

// Prints the page as one job of the mode, `block` rows per call (0: the
// whole page in one call).  With a selector the rows go through
// libprt_out_at.  Empty on a refusal, with the reason in *why.
std::vector<uint8_t> PrintPage(const Mode& m, const Page& page, int block, const char* page_kind,
                               bool with_selector, std::string* why) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    if (stream == nullptr) {
        *why = "no memory stream";
        return {};
    }
    const int res = m.row->input_res;
    PRT_INIT_STRUCT_tag init{};
    init.stream = stream;
    init.paper_size = "A6";
    init.color = m.color ? "COLOR" : "MONO";
    init.resolution = KeywordOf(kOptResolution, res);
    init.direction = m.row->direction_rule == 1 ? "ON" : "OFF";
    init.paper_source = "AUTO";
    init.media = KeywordOf(kOptMedia, m.row->media);
    init.quality = KeywordOf(kOptQuality, m.row->quality);
    init.paper_width = 1050 * res / 254;
    init.paper_length = 1480 * res / 254;
    init.left_margin = (init.paper_width - page.width) / 2;
    init.top_margin = (init.paper_length - page.height) / 2;
    init.image_width = page.width;
    init.image_height = page.height;
    init.weave = m.row->weave != 0 ? "ON" : "OFF";
    init.ink_set = "DEFAULT";
    init.page_extent = "NONE";

    PrintJobHooks hooks{};
    hooks.clock = &FixedClock;
    PRT_HANDLE_STRUCT_tag* handle = nullptr;
    int r = InitWithHooks(&handle, &init, &hooks);
    if (r != 0) *why = "libprt_init answered " + std::to_string(r);
    const PRT_PAGE_STRUCT_tag page_rec{page_kind, "ED", 0, 0, 0, 0, 0, 0};
    if (r == 0) {
        r = libprt_page_init(handle, &page_rec);
        if (r != 0) *why = "libprt_page_init answered " + std::to_string(r);
    }
    const int bpr = page.width * page.bpp;
    const int rows_per_call = block == 0 ? page.height : block;
    for (int y = 0; r == 0 && y < page.height; y += rows_per_call) {
        const int n = std::min(rows_per_call, page.height - y);
        const uint8_t* data = page.pixels.data() + size_t(y) * size_t(bpr);
        if (with_selector) {
            const IMAGE_BUF_STRUCT_tag sel{page.width, page.selector.data() + size_t(y) * size_t(page.width)};
            const PRT_OUT_AT_STRUCT_tag out{page.width, bpr, n, data, &sel};
            r = libprt_out_at(handle, &out);
        } else {
            const PRT_OUT_STRUCT_tag out{page.width, bpr, n, data};
            r = libprt_out(handle, &out);
        }
        if (r != 0) *why = "libprt_out answered " + std::to_string(r) + " at row " + std::to_string(y);
    }
    if (r == 0) {
        r = libprt_page_end(handle, 1);
        if (r != 0) *why = "libprt_page_end answered " + std::to_string(r);
    }
    if (handle != nullptr) {
        const int e = libprt_end(handle);
        if (r == 0 && e != 0) {
            r = e;
            *why = "libprt_end answered " + std::to_string(e);
        }
    }
    std::fclose(stream);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    if (r != 0) return {};
    return bytes;
}

// Where two streams first differ, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(i);
}

class RowBlocks : public ::testing::TestWithParam<Mode> {};

TEST_P(RowBlocks, EveryBlockingPrintsTheSameStream) {
    const Mode& m = GetParam();
    const Page page = TexturedPage(m.color ? 3 : 1);
    std::string why;
    const std::vector<uint8_t> whole = PrintPage(m, page, 0, "PHOTO", false, &why);
    ASSERT_FALSE(whole.empty()) << why;
    for (int block : {1, 2, 3, 7, 64}) {
        const std::vector<uint8_t> blocked = PrintPage(m, page, block, "PHOTO", false, &why);
        ASSERT_FALSE(blocked.empty()) << why;
        EXPECT_TRUE(blocked == whole) << block << " rows per call: " << FirstDifference(blocked, whole);
    }
}

INSTANTIATE_TEST_SUITE_P(CompiledModes, RowBlocks, ::testing::ValuesIn(AllModes()), ModeName);

// Page kind AUTO takes a colour table per pixel from the selector rows
// (colour rows only: grey rows carry no selector).
class TwoTableRowBlocks : public ::testing::TestWithParam<Mode> {};

TEST_P(TwoTableRowBlocks, EveryBlockingPrintsTheSameStreamThroughOutAt) {
    const Mode& m = GetParam();
    const Page page = TexturedPage(3);
    std::string why;
    const std::vector<uint8_t> whole = PrintPage(m, page, 0, "AUTO", true, &why);
    ASSERT_FALSE(whole.empty()) << why;
    for (int block : {1, 3, 7}) {
        const std::vector<uint8_t> blocked = PrintPage(m, page, block, "AUTO", true, &why);
        ASSERT_FALSE(blocked.empty()) << why;
        EXPECT_TRUE(blocked == whole) << block << " rows per call: " << FirstDifference(blocked, whole);
    }
}

INSTANTIATE_TEST_SUITE_P(ColourModes, TwoTableRowBlocks, ::testing::ValuesIn(Modes(true)), ModeName);

// A uniform light grey sent one row per call used to print lighter (the
// error diffusion started afresh at every row) or darker than sent whole.
TEST(RowBlocksGrey, OneRowPerCallPrintsTheDotsOfTheWholePage) {
    struct Case {
        const char* media;
        const char* resolution;
        const char* quality;
    };
    const Case cases[] = {{"PURVO", "120", "DRAFT"}, {"PURVO", "360", "STD360"}, {"PURVO", "720", "SFINE720"}};
    for (const Case& c : cases) {
        const MEDIA_MODE_ROW_STRUCT_tag* row = mono_mode_table;
        while (row->media >= 0 && !(row->media == find_option(kOptMedia, c.media) &&
                                     row->input_res == find_option(kOptResolution, c.resolution) &&
                                     row->quality == find_option(kOptQuality, c.quality)))
            ++row;
        ASSERT_GE(row->media, 0) << c.quality;
        const Mode m{false, row};
        const Page page = UniformPage(1, 200, 120, 64);
        std::string why;
        const std::vector<uint8_t> whole = PrintPage(m, page, 0, "PHOTO", false, &why);
        const std::vector<uint8_t> rows = PrintPage(m, page, 1, "PHOTO", false, &why);
        ASSERT_FALSE(whole.empty() || rows.empty()) << why;
        const inkdecode::DecodeResult a = inkdecode::decode_stream(whole, {});
        const inkdecode::DecodeResult b = inkdecode::decode_stream(rows, {});
        ASSERT_EQ(a.pages.size(), 1u);
        ASSERT_EQ(b.pages.size(), 1u);
        ASSERT_FALSE(a.pages[0].inks.empty()) << m.Name();
        ASSERT_EQ(a.pages[0].inks.size(), b.pages[0].inks.size()) << m.Name();
        for (size_t i = 0; i < a.pages[0].inks.size(); ++i) {
            const inkdecode::InkPlane& wa = a.pages[0].inks[i];
            const inkdecode::InkPlane* wb = b.pages[0].find(wa.key);
            ASSERT_NE(wb, nullptr) << m.Name();
            EXPECT_GT(wa.dot_count, 0u) << m.Name();
            EXPECT_EQ(wb->dot_count, wa.dot_count) << m.Name() << " " << inkdecode::ink_name(wa.key);
            EXPECT_TRUE(wb->rows == wa.rows) << m.Name() << " " << inkdecode::ink_name(wa.key);
        }
    }
}

}  // namespace
}  // namespace inkdrv
