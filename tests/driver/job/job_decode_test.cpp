// Whole jobs through the job layer and the library's own weave engine, read
// back by the independent stream decoder: the band processor double writes
// pseudo-random dot rows, and every page of the captured stream must hold
// exactly those dots, each once, in the ink of its plane, with no anomaly in
// the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "decoder/stream_decoder.h"
#include "driver/job/job_layer.h"
#include "job_fixture.h"

namespace inkdrv {
namespace {

using namespace inkdrv::testing;

// What the real weave engine was given and chose for one page.
struct PageSpy {
    TAG_HEAD head = -1;
    uint16_t hres = 0;
    uint16_t vres = 0;
    uint32_t flags = 0;
    uint32_t output_x = 0;
    uint32_t bytes_per_line = 0;
    long lines = 0;
    PRINT_MODE_STRUCT_tag mode{};  // as it stood when the page was closed
    int64_t leading_blank = 0;     // blank lines before the first data line
    int64_t data_lines = 0;
    bool closed = false;
};

std::vector<PageSpy> g_spy;

// The library's engine, watched: every call goes on to it unchanged.
int SpyOpen2(WEAVE_CONTEXT_STRUCT_tag** context, TAG_HEAD head, uint16_t hres, uint16_t vres,
             TAG_MEDIA media, uint32_t flags, uint32_t output_x, uint32_t bytes_per_line,
             long lines, HOST_BLOCK_STRUCT_tag* host, const PAGE_INFO_STRUCT_tag* info) {
    PageSpy s;
    s.head = head;
    s.hres = hres;
    s.vres = vres;
    s.flags = flags;
    s.output_x = output_x;
    s.bytes_per_line = bytes_per_line;
    s.lines = lines;
    g_spy.push_back(s);
    return DefaultWeaveEngine().open2(context, head, hres, vres, media, flags, output_x,
                                      bytes_per_line, lines, host, info);
}

int SpyPutLines(WEAVE_CONTEXT_STRUCT_tag* context, const RASTER_INPUT_STRUCT_tag* input, int end,
                int may_print, int blank) {
    if (!g_spy.empty() && !end && input != nullptr && input->kind == 1) {
        PageSpy& s = g_spy.back();
        const int32_t n = LineBlockOf(*input)->line_count;
        if (blank) {
            if (s.data_lines == 0) s.leading_blank += n;
        } else {
            s.data_lines += n;
        }
    }
    return DefaultWeaveEngine().put_lines(context, input, end, may_print, blank);
}

int SpyClose(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (!g_spy.empty() && context != nullptr) {
        g_spy.back().mode = context->mode;
        g_spy.back().closed = true;
    }
    return DefaultWeaveEngine().close(context);
}

const WeaveEngineApi kSpyEngine = {&SpyOpen2, &SpyPutLines, &SpyClose};

time_t FixedClock(void*) { return 1700000000; }

// Deterministic pseudo-random bytes of a line of `bytes` bytes, with blank
// stretches: every fifth band of 23 rows is blank, each row of a plane has
// blank margins of its own, and a few bytes inside are blank.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

constexpr int32_t kMarginBytes = 9;

uint8_t Dots(int page, int plane, uint32_t row, int32_t byte, int32_t bytes) {
    if ((row / 23) % 5 == 4) return 0;
    const uint32_t line = Mix(static_cast<uint32_t>(page) * 0x9E3779B9u ^
                              static_cast<uint32_t>(plane) * 0x85EBCA6Bu ^ (row + 1) * 0xC2B2AE35u);
    const int32_t left = static_cast<int32_t>(line % kMarginBytes);
    const int32_t right = static_cast<int32_t>((line >> 8) % kMarginBytes);
    if (byte < left || byte >= bytes - right) return 0;
    const uint32_t v = Mix(line ^ static_cast<uint32_t>(byte) * 0x27D4EB2Fu);
    return (v & 0x700) == 0 ? 0 : static_cast<uint8_t>(v);
}

// The band processor double's rows: lines as long as those of the page the
// engine has open.
uint8_t RandomDots(int page, int plane, uint32_t row, int32_t byte) {
    const int32_t bytes = g_spy.empty() ? 0 : static_cast<int32_t>(g_spy.back().bytes_per_line);
    return Dots(page, plane, row, byte, bytes);
}

// Colour bytes of the extended raster header by engine plane (colour layout 0).
constexpr uint8_t kPlaneColour[] = {0x00, 0x02, 0x01, 0x04, 0x12, 0x11, 0x24};

// The band processor's plane that feeds engine plane p: the six-plane head
// takes black from the processor's plane 3.
int SourcePlane(TAG_HEAD head, int p) {
    static constexpr int kFourColour[7] = {3, 0, 1, 2, 4, 5, 6};
    const bool four = head == 1 || head == 3 || head == 5 || head == 6 || head == 7;
    return four && p < 7 ? kFourColour[p] : p;
}

// A job as the function interface builds it for "A4", the "AUTO" source (or
// "ROLL") and "DEFAULT" inks: media code, input resolution and the print
// resolutions of the matching mode row, weave ON.  A monochrome job on any
// media but the plain one is printed with the colour inks.
struct JobKind {
    bool color;
    int32_t media;
    int32_t input_res;
    int32_t print_h;
    int32_t print_v;
    int32_t left;  // input dots
    bool roll;
};

JOB_SETTING_STRUCT_tag Settings(const JobKind& k) {
    JOB_SETTING_STRUCT_tag s{};
    const bool widened = !k.color && k.media != 1;
    s.version = 4;
    s.color_flag = k.color ? 1 : 0;
    s.ink_kind = k.color || widened ? 3 : 0;
    s.input_h_res = k.input_res;
    s.input_v_res = k.input_res;
    s.print_h_res = k.print_h;
    s.print_v_res = k.print_v;
    s.paper_width = 5952 * k.input_res / 720;
    s.paper_length = 8418 * k.input_res / 720;
    s.image_width = 1000 * k.input_res / 360;
    s.image_height = 7800 * k.input_res / 720;
    s.image_width2 = s.image_width;
    s.image_height2 = s.image_height;
    s.left_margin = k.left;
    s.top_margin = k.roll ? 0 : 42 * k.input_res / 360;
    s.media_code = k.media;
    s.bits_per_dot = 2;
    s.print_flags = k.print_v == 120 ? 0 : 1;  // the draft row has no weave
    s.option_bits = (k.roll ? 0x80000001u : 0x80000000u) | (widened ? 0x40000u : 0u);
    s.paper_source = k.roll ? 256 : 7;
    s.paper_size = 9;
    s.page_extra = 0xFFFF;
    s.ink_set = 3;
    return s;
}

struct JobCase {
    const char* name;
    JobKind kind;
    int pages;
    uint32_t rows;   // rows of every page
    uint32_t block;  // rows handed over per call (the last block may be shorter)
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<JobCase>& info) { return info.param.name; }

class JobDecode : public ::testing::TestWithParam<JobCase> {
protected:
    void SetUp() override {
        g_spy.clear();
        Processors() = ProcessorLog{};
        Processors().pattern = &RandomDots;
    }
    void TearDown() override { Processors() = ProcessorLog{}; }
};

// The dots page k must show: engine plane p prints line L of its source
// plane at row L - vertical offset, shifted right by the common bit offset
// and the plane's own (whose sign follows the line's parity against the
// first pass), from the positioned output x on.
std::vector<inkdecode::ReferencePlane> ExpectedPage(int k, uint32_t rows) {
    const PageSpy& spy = g_spy[static_cast<size_t>(k)];
    const PRINT_MODE_STRUCT_tag& m = spy.mode;
    const int planes = std::min<int>(m.planes, 7);
    const int bpp = m.bits_per_pixel;
    const int32_t bytes = static_cast<int32_t>(spy.bytes_per_line);
    const int64_t common_bits = int64_t{m.base_bit_offset} + m.left_bit_offset;
    std::vector<inkdecode::ReferencePlane> out;
    for (int p = 0; p < planes; ++p) {
        inkdecode::ReferencePlane ref;
        ref.key = inkdecode::ink_key(inkdecode::InkForm::kRaster, kPlaneColour[p]);
        int64_t max_shift = 0;
        for (int q = 0; q < planes; ++q)
            max_shift = std::max<int64_t>(max_shift, std::abs(m.horizontal_offset[q]));
        ref.width = static_cast<int32_t>(m.output_x + (common_bits + max_shift) / bpp +
                                         int64_t{bytes} * 8 / bpp);
        ref.height = static_cast<int32_t>(rows);
        ref.dots.assign(static_cast<size_t>(ref.width) * rows, 0);
        const int source = SourcePlane(spy.head, p);
        for (uint32_t r = static_cast<uint32_t>(spy.leading_blank); r < rows; ++r) {
            const int64_t row = int64_t{r} - m.vertical_offset[p];
            const bool same = static_cast<int32_t>(r % 2) == m.first_pass_parity;
            const int64_t bits =
                common_bits + (same ? m.horizontal_offset[p] : -m.horizontal_offset[p]);
            EXPECT_EQ(bits % bpp, 0);
            for (int32_t b = 0; b < bytes; ++b) {
                const uint8_t v = Dots(k, source, r, b, bytes);
                for (int i = 0; i < 8 / bpp; ++i) {
                    const int code = (v >> (8 - bpp - i * bpp)) & ((1 << bpp) - 1);
                    if (code == 0) continue;
                    const int64_t col = m.output_x + bits / bpp + int64_t{b} * 8 / bpp + i;
                    if (row < 0 || row >= int64_t{rows} || col < 0 || col >= ref.width) {
                        ADD_FAILURE() << "plane " << p << " line " << r << " byte " << b
                                      << " lands outside the page";
                        return out;
                    }
                    ref.dots[static_cast<size_t>(row) * static_cast<size_t>(ref.width) +
                             static_cast<size_t>(col)] = static_cast<uint8_t>(code);
                }
            }
        }
        out.push_back(std::move(ref));
    }
    return out;
}

TEST_P(JobDecode, EveryDotOfEveryPageIsPrintedOnce) {
    const JobCase& jc = GetParam();
    const PrintJobHooks hooks{&MakeFakeProcessor, nullptr, &kSpyEngine, &FixedClock, nullptr};
    const JOB_SETTING_STRUCT_tag settings = Settings(jc.kind);
    // A roll job prints its pages as one continuous page, ended by the job end.
    const int printed = jc.kind.roll ? 1 : jc.pages;
    const uint32_t printed_rows =
        jc.kind.roll ? jc.rows * static_cast<uint32_t>(jc.pages) : jc.rows;
    Capture out;
    const OUTPUT_CALLBACK_STRUCT_tag output = OutputTo(&out);
    PrintJob* job = nullptr;
    ASSERT_EQ(job_init_with(&job, &settings, &output, &hooks), 0);
    ASSERT_NE(job, nullptr);
    const int bpp = job->GetSourceBytesPerPixel();
    const uint32_t width = static_cast<uint32_t>(settings.image_width);
    // Host rows: the double does not read them, the job only hands them on.
    std::vector<uint8_t> host(static_cast<size_t>(width) * static_cast<size_t>(bpp) * jc.block,
                              0x80);
    for (int k = 0; k < jc.pages; ++k) {
        const PAGE_PARAM_STRUCT_tag page = Page();
        ASSERT_EQ(job_page_init(job, &page), 0);
        for (uint32_t first = 0; first < jc.rows; first += jc.block) {
            const uint32_t n = std::min(jc.block, jc.rows - first);
            const RECT_STRUCT_tag rect{0, 0, width, n};
            const IMAGE_BUF_STRUCT_tag image{static_cast<int>(width) * bpp, host.data()};
            ASSERT_EQ(job_output_band(job, &rect, &image, nullptr, &rect, nullptr), 0)
                << "page " << k << " row " << first;
        }
        const PAGE_END_PARAM_STRUCT_tag end{1, 1};
        ASSERT_EQ(job_page_end_with(job, &end), 0);
    }
    ASSERT_EQ(job_end(job), 0);

    ASSERT_EQ(g_spy.size(), static_cast<size_t>(printed));
    for (const PageSpy& s : g_spy) {
        ASSERT_TRUE(s.closed);
        EXPECT_EQ(s.data_lines + s.leading_blank, int64_t{printed_rows});
        EXPECT_LT(s.leading_blank, int64_t{printed_rows} / 2);
    }
    const PRINT_MODE_STRUCT_tag& m = g_spy[0].mode;
    inkdecode::DecodeOptions options;
    options.top_offset = m.vertical_base > 0 ? m.vertical_base : m.top_offset;
    const inkdecode::DecodeResult d = inkdecode::decode_stream(out.bytes, options);
    EXPECT_FALSE(d.malformed);
    EXPECT_EQ(d.anomaly_count, 0u);
    for (size_t i = 0; i < d.anomalies.size() && i < 5; ++i)
        ADD_FAILURE() << d.anomalies[i].kind << " at byte " << d.anomalies[i].offset << " page "
                      << d.anomalies[i].page << " row " << d.anomalies[i].row << " col "
                      << d.anomalies[i].col << ": " << d.anomalies[i].detail;
    ASSERT_EQ(d.pages.size(), static_cast<size_t>(printed));
    for (int k = 0; k < printed; ++k) {
        SCOPED_TRACE("page " + std::to_string(k));
        const inkdecode::Page& pg = d.pages[static_cast<size_t>(k)];
        EXPECT_EQ(pg.hres, g_spy[static_cast<size_t>(k)].hres);
        EXPECT_EQ(pg.vres, g_spy[static_cast<size_t>(k)].vres);
        const std::vector<inkdecode::ReferencePlane> expected = ExpectedPage(k, printed_rows);
        ASSERT_FALSE(HasFatalFailure());
        uint64_t dots = 0;
        for (const auto& ref : expected)
            dots += static_cast<uint64_t>(std::count_if(ref.dots.begin(), ref.dots.end(),
                                                        [](uint8_t v) { return v != 0; }));
        EXPECT_GT(dots, uint64_t{printed_rows} * 100);  // the rows were not blank
        const inkdecode::Comparison cmp = inkdecode::compare_page(pg, expected, 5);
        EXPECT_TRUE(cmp.equal()) << cmp.missing << " missing, " << cmp.extra << " extra, "
                                 << cmp.changed << " changed dots";
        for (const auto& diff : cmp.differences)
            ADD_FAILURE() << inkdecode::ink_name(diff.ink) << " row " << diff.row << " col "
                          << diff.col << ": expected " << int(diff.expected) << ", printed "
                          << int(diff.got);
    }
}

// Colour and monochrome on the plain media at 360 dpi with weave (colour over
// two pages, monochrome from an output x that is not on a byte), the draft
// mode without weave, the fine colour mode at 360 x 720 from a left margin,
// and a roll job whose two pages print as one.
INSTANTIATE_TEST_SUITE_P(
    PrintModes, JobDecode,
    ::testing::Values(
        JobCase{"Color360Weave", {true, 1, 360, 360, 360, 0, false}, 2, 300, 37},
        JobCase{"Mono360WeaveShifted", {false, 1, 360, 360, 360, 333, false}, 1, 400, 50},
        JobCase{"Mono120Draft", {false, 1, 120, 360, 120, 0, false}, 1, 300, 41},
        JobCase{"Color360x720Weave", {true, 260, 720, 360, 720, 100, false}, 1, 300, 37},
        JobCase{"MonoRoll360Weave", {false, 1, 360, 360, 360, 0, true}, 2, 200, 33}),
    CaseName);

}  // namespace
}  // namespace inkdrv
