// PageInit builds the library's band processor: its walk runs between the
// job's rows and the weave engine, with the colour tables and the engine
// behind the band seam.
#include <gtest/gtest.h>

#include <vector>

#include "driver/band/fake_backend.h"
#include "job_fixture.h"

namespace inkdrv {
namespace {

using namespace inkdrv::testing;

PrintJobHooks RealProcessorHooks(const BandBackend* backend) {
    return PrintJobHooks{&CreateBandProcessor, const_cast<BandBackend*>(backend), &FakeEngine(), nullptr, nullptr};
}

TEST(PageBand, PageInitMakesTheRealBandProcessor) {
    struct Case {
        const char* name;
        JOB_SETTING_STRUCT_tag settings;
        int bytes_per_pixel;
        size_t engine_bytes;  // bytes of one input line the engine reads
    };
    const Case cases[] = {
        {"colour rows", ColorSheetSettings(), 3, 5700 * 3},
        {"grey rows widened for the colour inks", WidenedMonoSettings(), 1, 5700 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake() = FakeBand{};
        Engine() = EngineLog{};
        const PrintJobHooks hooks = RealProcessorHooks(&FakeBackend());
        Capture out;
        const OUTPUT_CALLBACK_STRUCT_tag output = OutputTo(&out);
        PrintJob job(&hooks);
        ASSERT_EQ(job.Init(&c.settings, &output), 0);
        const PAGE_PARAM_STRUCT_tag page = Page();
        ASSERT_EQ(job.PageInit(&page), 0);
        // Built from the job's records: 720 dpi rows halved to 360 across.
        EXPECT_EQ(Fake().events.front(), "table_create 5");
        EXPECT_EQ(Fake().halftone.ink_kind, 3);
        EXPECT_EQ(Fake().halftone.color_kind, 1);
        EXPECT_EQ(Fake().halftone.hres, 360);
        EXPECT_EQ(Fake().halftone.vres, 720);
        EXPECT_EQ(Fake().halftone.repeat_code, -1);
        EXPECT_EQ(Fake().live_engines, 1);

        std::vector<uint8_t> rows(size_t{5} * 5700 * static_cast<size_t>(c.bytes_per_pixel), 0x80);
        const RECT_STRUCT_tag rect{0, 0, 5700, 5};
        const IMAGE_BUF_STRUCT_tag image{5700 * c.bytes_per_pixel, rows.data()};
        ASSERT_EQ(job.OutputBand(&rect, &image, nullptr, &rect, nullptr), 0);
        ASSERT_EQ(Fake().calls.size(), 2u);
        EXPECT_EQ(Fake().calls[0].in[0].size(), c.engine_bytes);
        EXPECT_EQ(Engine().data_puts, 2);  // F2, F2; the fifth row waits for a partner

        ASSERT_EQ(job.FinishPage(), 0);  // prints it alone
        ASSERT_EQ(Fake().calls.size(), 3u);
        EXPECT_EQ(Fake().calls[2].line_no, 4u);
        EXPECT_EQ(Engine().data_puts, 3);
        ASSERT_EQ(job.End(), 0);
        EXPECT_EQ(Fake().live_tables, 0);
        EXPECT_EQ(Fake().live_engines, 0);
    }
}

// The library's own back end builds the page's colour tables and engine from
// the built-in resources, and the page opens its weave context.
TEST(PageBand, LibraryBackEndStartsAColourPage) {
    Engine() = EngineLog{};
    const PrintJobHooks hooks{nullptr, nullptr, &FakeEngine(), nullptr, nullptr};
    Capture out;
    const OUTPUT_CALLBACK_STRUCT_tag output = OutputTo(&out);
    PrintJob job(&hooks);
    const JOB_SETTING_STRUCT_tag s = ColorSheetSettings();
    ASSERT_EQ(job.Init(&s, &output), 0);
    const PAGE_PARAM_STRUCT_tag page = Page();
    EXPECT_EQ(job.PageInit(&page), 0);
    EXPECT_TRUE(job.IsPageOpen());
    EXPECT_EQ(Engine().opens, 1);
    EXPECT_EQ(job.FinishPage(), 0);
    EXPECT_EQ(job.End(), 0);
}

// A failed processor build leaves nothing behind either.
TEST(PageBand, FailedBuildReleasesTablesAndEngine) {
    Fake() = FakeBand{};
    Fake().fail_engine_step = 0;
    const PrintJobHooks hooks = RealProcessorHooks(&FakeBackend());
    Capture out;
    const OUTPUT_CALLBACK_STRUCT_tag output = OutputTo(&out);
    PrintJob job(&hooks);
    const JOB_SETTING_STRUCT_tag s = ColorSheetSettings();
    ASSERT_EQ(job.Init(&s, &output), 0);
    const PAGE_PARAM_STRUCT_tag page = Page();
    EXPECT_EQ(job.PageInit(&page), -10);
    EXPECT_EQ(Fake().live_tables, 0);
    EXPECT_EQ(Fake().live_engines, 0);
}

}  // namespace
}  // namespace inkdrv
