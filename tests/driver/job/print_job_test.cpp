/*
 * Drives PrintJob through whole jobs and checks three things after the calls: the answer codes,
 * the state the job reports, and the bytes or rows that came out. Most tests run on the fake
 * engine and processor, so the captured stream holds just the header, page ends and job end, while
 * the rows are found in the engine log. A test opens a job, notes the stream size as the header
 * length, and measures later output from there. Failures are injected through the shared logs or
 * the capture's byte limit, and the tests then follow how the failure code persists and what stays
 * open. The last test swaps in the library's own weave engine to see real raster data in the
 * stream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "driver/job/job_layer.h"
#include "job_fixture.h"

namespace inkdrv {
namespace {

using namespace inkdrv::testing;

// The job end of a cut-sheet colour job with the shipped decision values.
const std::vector<uint8_t> kJobEndStart = {0x1B, 0x40, 0x1B, 0x28, 0x52, 0x08, 0x00,
                                           0x00, 'R',  'E',  'M',  'O',  'T',  'E', '1'};

// Gives each test fresh logs, an empty capture and hooks to the fakes. The engine log points at
// out_, which lets a drain record how much had been written when it came.
class PrintJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine() = EngineLog{};
        Engine().stream = &out_;
        Processors() = ProcessorLog{};
        hooks_ = FakeHooks();
    }

    // The stream size right after Init is the header length, and Contains relies on it. A test
    // that builds its job without Open leaves header_ at 0.
    std::unique_ptr<PrintJob> Open(const JOB_SETTING_STRUCT_tag& s) {
        auto job = std::make_unique<PrintJob>(&hooks_);
        const OUTPUT_CALLBACK_STRUCT_tag output = OutputTo(&out_);
        EXPECT_EQ(job->Init(&s, &output), 0);
        header_ = out_.bytes.size();
        return job;
    }

    int Out(PrintJob& job, uint32_t rows = 4) {
        // The extra byte keeps the buffer non-empty even for zero rows, so the image never carries
        // a null data pointer because of its size.
        rows_.assign(static_cast<size_t>(rows) * 5700 * 3 + 1, 0x80);
        const RECT_STRUCT_tag rect{0, 0, 5700, rows};
        const IMAGE_BUF_STRUCT_tag image{5700 * 3, rows_.data()};
        return job.OutputBand(&rect, &image, nullptr, &rect, nullptr);
    }

    // Searches after the header (which has the same opening bytes).
    bool Contains(const std::vector<uint8_t>& s, const std::vector<uint8_t>& part,
                  size_t* at = nullptr) const {
        // The result still counts from the start of s, header included, so it compares directly
        // with positions such as header + 1. When nothing is found, at receives s.size().
        auto it = std::search(s.begin() + static_cast<long>(header_), s.end(), part.begin(),
                              part.end());
        if (at) *at = static_cast<size_t>(it - s.begin());
        return it != s.end();
    }

    Capture out_;
    size_t header_ = 0;
    PrintJobHooks hooks_{};
    std::vector<uint8_t> rows_;
};

// Calls in every state, each run on a fresh job: wrong-state calls answer -2
// and leave the state as it was; the status then stays -2.
TEST_F(PrintJobTest, StateTable) {
    enum Op { kInit, kPage, kOut, kFinish, kEnd };
    struct Step {
        Op op;
        int result;
    };
    // The last three fields describe the job after its final step, not after each one.
    struct Case {
        const char* name;
        bool roll;
        std::vector<Step> steps;
        bool job_open, page_open;
        int page_num;
    };
    // The page number counts every PageInit made on an open job, even a refused one: a second
    // start on an open sheet page answers -2 yet leaves 2. End sets the number back to 0, and
    // calls outside a job do not raise it.
    const Case cases[] = {
        {"before Init", false, {{kPage, -2}, {kOut, -2}, {kFinish, -2}, {kEnd, -2}}, false, false, 0},
        {"open: rows", false, {{kInit, 0}, {kOut, -2}}, true, false, 0},
        {"open: finish", false, {{kInit, 0}, {kFinish, -2}}, true, false, 0},
        {"open: second Init", false, {{kInit, 0}, {kInit, -2}}, true, false, 0},
        {"open: end", false, {{kInit, 0}, {kEnd, 0}}, false, false, 0},
        {"sheet page: rows, finish", false, {{kInit, 0}, {kPage, 0}, {kOut, 0}, {kFinish, 0}},
         true, false, 1},
        {"sheet page: second page start", false, {{kInit, 0}, {kPage, 0}, {kPage, -2}}, true,
         true, 2},
        {"sheet page: Init", false, {{kInit, 0}, {kPage, 0}, {kInit, -2}}, true, true, 1},
        {"sheet page closed: rows", false,
         {{kInit, 0}, {kPage, 0}, {kFinish, 0}, {kOut, -2}}, true, false, 1},
        {"sheet page: end finishes it", false, {{kInit, 0}, {kPage, 0}, {kOut, 0}, {kEnd, 0}},
         false, false, 0},
        {"roll page: continues", true,
         {{kInit, 0}, {kPage, 0}, {kPage, 0}, {kOut, 0}, {kFinish, 0}, {kOut, 0}, {kPage, 0}},
         true, true, 3},
        {"roll page: end", true, {{kInit, 0}, {kPage, 0}, {kFinish, 0}, {kEnd, 0}}, false, false,
         0},
        {"after End", false, {{kInit, 0}, {kEnd, 0}, {kPage, -2}, {kOut, -2}, {kEnd, -2}}, false,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so the pointer in Engine().stream stays valid from case to case.
        out_ = Capture{};
        const JOB_SETTING_STRUCT_tag s = c.roll ? ColorRollSettings() : ColorSheetSettings();
        const OUTPUT_CALLBACK_STRUCT_tag output = OutputTo(&out_);
        const PAGE_PARAM_STRUCT_tag page = Page();
        PrintJob job(&hooks_);
        // Steps run on one job without a reset between them, so each expected result depends on
        // the steps before it. In "after End", for instance, the closed job refuses rows with -2
        // just as one that was never opened does.
        for (size_t i = 0; i < c.steps.size(); ++i) {
            int r = 0;
            switch (c.steps[i].op) {
                case kInit: r = job.Init(&s, &output); break;
                case kPage: r = job.PageInit(&page); break;
                case kOut: r = Out(job); break;
                case kFinish: r = job.FinishPage(); break;
                case kEnd: r = job.End(); break;
            }
            EXPECT_EQ(r, c.steps[i].result) << "step " << i;
        }
        EXPECT_EQ(job.IsJobOpen(), c.job_open);
        EXPECT_EQ(job.IsPageOpen(), c.page_open);
        EXPECT_EQ(job.GetPageNum(), c.page_num);
    }
    // The logs add up over all cases, and some cases leave a page open when their job goes out of
    // scope. Equal totals therefore also require the PrintJob destructor to close the weave
    // context and delete the processor.
    EXPECT_EQ(Engine().opens, Engine().closes);
    EXPECT_EQ(Processors().built, Processors().destroyed);
}

TEST_F(PrintJobTest, RowsReachTheEngineAndThePageEndFollows) {
    auto job = Open(ColorSheetSettings());
    const size_t header = out_.bytes.size();
    ASSERT_GT(header, 0u);
    const PAGE_PARAM_STRUCT_tag page = Page();
    ASSERT_EQ(job->PageInit(&page), 0);
    ASSERT_EQ(Out(*job, 3), 0);
    // Three rows reach the engine as a pair and a single one, numbered from 1, so the first byte
    // of the last row is 3. A lost or reordered row would shift these numbers.
    ASSERT_EQ(Engine().rows.size(), 3u);
    EXPECT_EQ(Engine().rows[0][0], 1);
    EXPECT_EQ(Engine().rows[2][0], 3);
    EXPECT_EQ(Processors().requests[0].right, 5700u);
    EXPECT_EQ(Processors().requests[0].bottom, 3u);
    ASSERT_EQ(job->FinishPage(), 0);
    EXPECT_EQ(Engine().drains, 1);
    EXPECT_EQ(Engine().closes, 1);
    // Cut-sheet page end with the shipped values: a form feed.
    EXPECT_EQ(out_.bytes.size(), header + 1);
    EXPECT_EQ(out_.bytes.back(), 0x0C);
    ASSERT_EQ(job->End(), 0);
    size_t at = 0;
    ASSERT_TRUE(Contains(out_.bytes, kJobEndStart, &at));
    // The one form feed sits at header, so the job end must start at the very next byte.
    EXPECT_EQ(at, header + 1);
}

// End is called without FinishPage and must produce the same order by itself: drain the engine,
// write the page end, then write the job end.
TEST_F(PrintJobTest, EndFinishesAnOpenSheetPageFirst) {
    auto job = Open(ColorSheetSettings());
    const size_t header = out_.bytes.size();
    const PAGE_PARAM_STRUCT_tag page = Page();
    ASSERT_EQ(job->PageInit(&page), 0);
    ASSERT_EQ(Out(*job), 0);
    ASSERT_EQ(job->End(), 0);
    EXPECT_EQ(Engine().drains, 1);
    EXPECT_EQ(Engine().bytes_at_drain, header);  // drained before the page and job ends
    ASSERT_GT(out_.bytes.size(), header);
    EXPECT_EQ(out_.bytes[header], 0x0C);
    size_t at = 0;
    ASSERT_TRUE(Contains(out_.bytes, kJobEndStart, &at));
    EXPECT_EQ(at, header + 1);
    EXPECT_FALSE(job->IsPageOpen());
}

// On a deferred roll job FinishPage and the next PageInit leave the engine and processor running,
// so two calls of four rows land in one weave context. Only End drains it.
TEST_F(PrintJobTest, RollPageEndsWithTheJob) {
    auto job = Open(ColorRollSettings());
    ASSERT_TRUE(job->IsDeferred());
    const size_t header = out_.bytes.size();
    const PAGE_PARAM_STRUCT_tag page = Page();
    ASSERT_EQ(job->PageInit(&page), 0);
    ASSERT_EQ(Out(*job), 0);
    ASSERT_EQ(job->FinishPage(), 0);
    EXPECT_EQ(out_.bytes.size(), header);  // nothing written
    EXPECT_EQ(Engine().drains, 0);
    ASSERT_EQ(job->PageInit(&page), 0);  // the same page goes on
    EXPECT_EQ(Processors().built, 1);
    EXPECT_EQ(Engine().opens, 1);
    ASSERT_EQ(Out(*job), 0);
    ASSERT_EQ(job->End(), 0);
    EXPECT_EQ(Engine().drains, 1);
    EXPECT_EQ(Engine().bytes_at_drain, header);
    // A shipped roll page end sends nothing between its markers: the job end follows.
    size_t at = 0;
    ASSERT_TRUE(Contains(out_.bytes, kJobEndStart, &at));
    EXPECT_EQ(at, header);
    // Four rows from each side of the FinishPage and PageInit pair, 4 + 4, all through the same
    // context.
    EXPECT_EQ(Engine().rows.size(), 8u);
}

// Once a call has failed, later calls still do their work but keep answering the failure code. A
// caller can't tell from the code alone whether the latest call worked, so the test checks the
// effects instead.
TEST_F(PrintJobTest, StatusIsSticky) {
    auto job = Open(ColorSheetSettings());
    const PAGE_PARAM_STRUCT_tag page = Page();
    ASSERT_EQ(job->PageInit(&page), 0);
    Processors().fail_band = true;
    EXPECT_EQ(Out(*job), -10);
    Processors().fail_band = false;
    EXPECT_EQ(Out(*job), -10);  // processed, still reporting the failure
    // The refused band fed no rows and the second band fed four, which shows that the second call
    // was really carried out.
    EXPECT_EQ(Engine().rows.size(), 4u);
    EXPECT_EQ(job->FinishPage(), -10);
    EXPECT_FALSE(job->IsPageOpen());  // the page was closed all the same
    EXPECT_EQ(job->PageInit(&page), -10);
    EXPECT_TRUE(job->IsPageOpen());
    EXPECT_EQ(job->End(), -10);
    EXPECT_FALSE(job->IsJobOpen());
    // The job end is written although End answers -10, so the output still gets its closing bytes
    // after a failed band.
    EXPECT_TRUE(Contains(out_.bytes, kJobEndStart));
}

// The second PageInit continues the open roll page instead of starting one, and that path must
// report the old failure as well.
TEST_F(PrintJobTest, RollPageDoesNotClearAFailure) {
    auto job = Open(ColorRollSettings());
    const PAGE_PARAM_STRUCT_tag page = Page();
    ASSERT_EQ(job->PageInit(&page), 0);
    Processors().fail_band = true;
    EXPECT_EQ(Out(*job), -10);
    Processors().fail_band = false;
    EXPECT_EQ(job->PageInit(&page), -10);
    EXPECT_EQ(job->FinishPage(), -10);
    EXPECT_EQ(job->End(), -10);
}

TEST_F(PrintJobTest, WidenedGreyRefusesTwoTablePages) {
    auto job = Open(WidenedMonoSettings());
    const PAGE_PARAM_STRUCT_tag autopage = Page(11);
    EXPECT_EQ(job->PageInit(&autopage), -1);
    EXPECT_FALSE(job->IsPageOpen());
    // The refused page is counted although no processor was built for it.
    EXPECT_EQ(job->GetPageNum(), 1);
    EXPECT_EQ(Processors().built, 0);
    const PAGE_PARAM_STRUCT_tag photo = Page(5);
    EXPECT_EQ(job->PageInit(&photo), -1);  // sticky, but the page starts
    EXPECT_TRUE(job->IsPageOpen());
    EXPECT_EQ(Processors().param.grey_widening, 1);
    // The rows stay in the grey source format while the ink kind is the colour one; grey_widening
    // is what marks the combination.
    EXPECT_EQ(Processors().param.source_format, 0);
    EXPECT_EQ(Processors().param.ink_kind, 3);
}

// Checks the record the job hands to the processor factory, first the plain values and then the
// objects it points to.
TEST_F(PrintJobTest, BandParameters) {
    auto job = Open(ColorSheetSettings());
    PAGE_PARAM_STRUCT_tag page = Page(2);
    page.brightness = -7;
    ASSERT_EQ(job->PageInit(&page), 0);
    // This refers to the shared log, so the next processor built would overwrite what it shows.
    // The values are checked before the second page starts.
    const BAND_PARAM_STRUCT_tag& p = Processors().param;
    EXPECT_EQ(p.source_format, 1);
    EXPECT_EQ(p.ink_kind, 3);
    EXPECT_EQ(p.image_width, 5700);
    EXPECT_EQ(p.image_height, 8000);
    EXPECT_EQ(p.weave_on, 1);
    EXPECT_EQ(p.super, 0);
    EXPECT_EQ(p.mirror, 0);
    EXPECT_EQ(p.band_order, 0);
    EXPECT_EQ(p.correction_mode, 0);
    EXPECT_EQ(p.grey_widening, 0);
    EXPECT_EQ(p.has_device_value, 0);
    EXPECT_EQ(p.device_value, 0);
    ASSERT_NE(p.geometry, nullptr);
    EXPECT_EQ(p.geometry->GetPlanes(), 6);
    // Two lines per plane match the pairs in which the fake processor feeds its rows; it would
    // write into the next plane's lines if there were fewer.
    EXPECT_EQ(p.geometry->GetLineNum(), 2);
    EXPECT_EQ(p.geometry->GetOutRes().horizontal, 360);
    EXPECT_NE(p.sink, nullptr);
    // The job passes on the caller's own page record, hence the address comparison. The log's page
    // member is a copy made while the processor was built.
    EXPECT_EQ(p.page, &page);
    EXPECT_EQ(Processors().page.page_kind, 2);
    EXPECT_EQ(Processors().page.brightness, -7);
    // Each page gets a new processor.
    ASSERT_EQ(job->FinishPage(), 0);
    ASSERT_EQ(job->PageInit(&page), 0);
    EXPECT_EQ(Processors().built, 2);
    // The first page's processor is gone by now, while the second lives on with its open page.
    EXPECT_EQ(Processors().destroyed, 1);
}

// A page can fail while its processor is built or while the engine opens its context. Both answer
// -10 and leave no page open, and the job can still be ended.
TEST_F(PrintJobTest, BuildFailuresOfAPage) {
    {
        auto job = Open(ColorSheetSettings());
        Processors().throw_on_build = true;
        const PAGE_PARAM_STRUCT_tag page = Page();
        EXPECT_EQ(job->PageInit(&page), -10);
        EXPECT_FALSE(job->IsPageOpen());
        EXPECT_EQ(job->End(), -10);
        EXPECT_FALSE(job->IsJobOpen());
    }
    // The throw switch stays set until the log is replaced, and would otherwise stop the second
    // job before it reached the engine.
    Processors() = ProcessorLog{};
    {
        auto job = Open(ColorSheetSettings());
        Engine().fail_open = 1;
        const PAGE_PARAM_STRUCT_tag page = Page();
        EXPECT_EQ(job->PageInit(&page), -10);
        EXPECT_FALSE(job->IsPageOpen());
        // The status is already -10 here, yet a null page answers -1: a new failure replaces the
        // code that was kept.
        EXPECT_EQ(job->PageInit(nullptr), -1);
    }
}

TEST_F(PrintJobTest, FailedCloseKeepsThePageOpenUntilRetried) {
    auto job = Open(ColorSheetSettings());
    const size_t header = out_.bytes.size();
    const PAGE_PARAM_STRUCT_tag page = Page();
    ASSERT_EQ(job->PageInit(&page), 0);
    // One refused drain: the first FinishPage stops before the page end is written, so the stream
    // does not grow and the page stays open for a second try.
    Engine().fail_drain = 1;
    EXPECT_EQ(job->FinishPage(), -10);
    EXPECT_TRUE(job->IsPageOpen());
    EXPECT_EQ(out_.bytes.size(), header);
    EXPECT_EQ(job->FinishPage(), -10);  // nothing left to drain: the page end goes out
    EXPECT_FALSE(job->IsPageOpen());
    // The refused drain counts as the only one. The retry writes the page end without asking the
    // engine again, and its -10 is just the kept status.
    EXPECT_EQ(Engine().drains, 1);
    EXPECT_EQ(out_.bytes.size(), header + 1);
}

// A page end the callback refuses: -15, the page stays open (its passes were
// drained once and are not drained again), rows handed on afterwards are
// lost (-10), and the job end, which tries to finish the page first, fails
// again on the page end and keeps the job open.
TEST_F(PrintJobTest, RefusedPageEndKeepsThePageOpen) {
    auto job = Open(ColorSheetSettings());
    const PAGE_PARAM_STRUCT_tag page = Page();
    ASSERT_EQ(job->PageInit(&page), kJobOk);
    ASSERT_EQ(Out(*job), kJobOk);
    // With the limit at the current size, every further non-empty write is refused. If 500 bytes
    // were taken, one more makes 501, which is over the limit.
    out_.fail_after = static_cast<long>(out_.bytes.size());
    EXPECT_EQ(job->FinishPage(), kJobWriteFailed);
    EXPECT_TRUE(job->IsPageOpen());
    EXPECT_EQ(Engine().drains, 1);
    EXPECT_EQ(Engine().closes, 1);
    EXPECT_EQ(out_.bytes.size(), header_);  // nothing of the page end arrived
    EXPECT_EQ(job->FinishPage(), kJobWriteFailed);
    EXPECT_TRUE(job->IsPageOpen());
    EXPECT_EQ(Engine().drains, 1);
    EXPECT_EQ(Out(*job), kJobFailed);  // the page has no weave context left
    EXPECT_EQ(job->End(), kJobWriteFailed);
    EXPECT_TRUE(job->IsJobOpen());
    // The codes went from -15 to -10 for the lost rows and back to -15, so the status holds the
    // latest failure rather than the first.
    EXPECT_EQ(job->GetStatus(), kJobWriteFailed);
}

TEST_F(PrintJobTest, WriteFailures) {
    // Header refused: job_init answers -15 and keeps no job.
    Capture refusing;
    // A limit of 0 refuses the first non-empty write, which here is part of the header.
    refusing.fail_after = 0;
    const JOB_SETTING_STRUCT_tag s = ColorSheetSettings();
    const OUTPUT_CALLBACK_STRUCT_tag output = OutputTo(&refusing);
    // Starts as a non-null dummy that is never dereferenced, so the null afterwards proves that
    // the failed call cleared it.
    PrintJob* job = reinterpret_cast<PrintJob*>(1);
    EXPECT_EQ(job_init_with(&job, &s, &output, &hooks_), -15);
    EXPECT_EQ(job, nullptr);

    // Job end refused: -15, nothing released, and job_end deletes the job anyway.
    Capture late;
    const OUTPUT_CALLBACK_STRUCT_tag late_output = OutputTo(&late);
    ASSERT_EQ(job_init_with(&job, &s, &late_output, &hooks_), 0);
    // The header was taken, and the limit now stops everything after it, so the first thing
    // refused is the job end.
    late.fail_after = static_cast<long>(late.bytes.size());
    EXPECT_EQ(job->End(), -15);
    EXPECT_TRUE(job->IsJobOpen());
    EXPECT_EQ(job_end(job), -15);

    // Refused records.
    EXPECT_EQ(job_init_with(&job, nullptr, &output, &hooks_), -1);
    JOB_SETTING_STRUCT_tag v0 = s;
    v0.version = 0;
    EXPECT_EQ(job_init_with(&job, &v0, &output, &hooks_), -1);
    EXPECT_EQ(job_init_with(&job, &s, nullptr, &hooks_), -1);
    EXPECT_EQ(job_init_with(nullptr, &s, &output, &hooks_), -4);
    // An all-zero device record has version 0, which is refused in the same way as version 0 of
    // the settings record.
    DEVICE_EXT_STRUCT_tag bad_device{};
    JOB_SETTING_STRUCT_tag with_device = s;
    with_device.device_ext = &bad_device;
    EXPECT_EQ(job_init_with(&job, &with_device, &output, &hooks_), -1);
    // Broken settings fail the build (-10) and leave nothing.
    JOB_SETTING_STRUCT_tag no_source = s;
    no_source.option_bits = 0;
    EXPECT_EQ(job_init_with(&job, &no_source, &output, &hooks_), -10);
    EXPECT_EQ(job, nullptr);
    JOB_SETTING_STRUCT_tag no_width = s;
    no_width.image_width = 0;
    EXPECT_EQ(job_init_with(&job, &no_width, &output, &hooks_), -10);

    // Null jobs.
    EXPECT_EQ(job_page_init(nullptr, nullptr), -5);
    EXPECT_EQ(job_output_band(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -5);
    EXPECT_EQ(job_finish_page(nullptr), -5);
    EXPECT_EQ(job_page_end_with(nullptr, nullptr), -5);
    EXPECT_EQ(job_end(nullptr), -5);
    EXPECT_EQ(job_reinit(nullptr, &s, &output), -5);
}

// Puts the settings and the records they point to on the heap, so they can be freed as soon as the
// job exists. The job must have copied whatever it needs from them by then.
TEST_F(PrintJobTest, CallerRecordsAreNotReadAfterInit) {
    auto* s = new JOB_SETTING_STRUCT_tag(ColorSheetSettings());
    auto* extent = new PAGE_EXTENT_STRUCT_tag{1, 1, 0, 8418};
    auto* text = new char[8]{'0', ',', '1', ',', '2', 0, 0, 0};
    auto* device = new DEVICE_EXT_STRUCT_tag{};
    device->version = 2;
    device->flags = 0x01;
    device->value_01 = 77;
    s->page_extent = extent;
    s->settings_string = text;
    s->device_ext = device;
    s->option_bits |= 0x20;
    PrintJob* job = nullptr;
    const OUTPUT_CALLBACK_STRUCT_tag output = OutputTo(&out_);
    ASSERT_EQ(job_init_with(&job, s, &output, &hooks_), 0);
    // Freed before the page starts: a job that had kept one of these pointers would read released
    // memory in the calls below.
    delete s;
    delete extent;
    delete[] text;
    delete device;
    const PAGE_PARAM_STRUCT_tag page = Page();
    ASSERT_EQ(job_page_init(job, &page), 0);
    EXPECT_EQ(Processors().param.has_device_value, 1);
    // The 77 set in value_01 arrives through the job's own copy, since the device record no longer
    // exists.
    EXPECT_EQ(Processors().param.device_value, 77);
    ASSERT_EQ(Out(*job), 0);
    const PAGE_END_PARAM_STRUCT_tag end{1, 1};
    ASSERT_EQ(job_page_end_with(job, &end), 0);
    EXPECT_EQ(job_end(job), 0);
}

// Reinit is called with a page open, so it has to finish that page and the old job before it
// writes a new header to the same output.
TEST_F(PrintJobTest, ReinitStartsAFreshJob) {
    PrintJob* job = nullptr;
    const JOB_SETTING_STRUCT_tag s = ColorSheetSettings();
    const OUTPUT_CALLBACK_STRUCT_tag output = OutputTo(&out_);
    ASSERT_EQ(job_init_with(&job, &s, &output, &hooks_), 0);
    const size_t header = out_.bytes.size();
    const PAGE_PARAM_STRUCT_tag page = Page();
    ASSERT_EQ(job_page_init(job, &page), 0);
    ASSERT_EQ(job_reinit(&job, &s, &output), 0);
    EXPECT_TRUE(job->IsJobOpen());
    EXPECT_FALSE(job->IsPageOpen());
    EXPECT_EQ(job->GetPageNum(), 0);
    // Header, page end, job end, header.
    ASSERT_GT(out_.bytes.size(), 2 * header);
    EXPECT_EQ(out_.bytes[header], 0x0C);
    // Compares the first header bytes of the stream with as many at its end, which shows that the
    // new header is complete and is the last thing written.
    EXPECT_TRUE(std::equal(out_.bytes.begin(), out_.bytes.begin() + static_cast<long>(header),
                           out_.bytes.end() - static_cast<long>(header)));
    EXPECT_EQ(job_end(job), 0);
}

}  // namespace
}  // namespace inkdrv

namespace inkdrv {
namespace {

using namespace inkdrv::testing;

// The job with the library's own weave engine: the page's rows come out as
// raster passes between the header and the page end.
TEST(PrintJobWeave, RowsBecomePassesBeforeThePageEnd) {
    // This test does not use the fixture class, so it must clear the log itself; a throw or fail
    // switch left by an earlier test would break the page.
    Processors() = ProcessorLog{};
    for (const bool finish_first : {true, false}) {
        SCOPED_TRACE(finish_first ? "page end, then job end" : "job end with the page open");
        // The null engine entry selects the library's own weave engine, while the processor stays
        // fake and supplies known dot rows.
        const PrintJobHooks hooks{&MakeFakeProcessor, nullptr, nullptr, nullptr, nullptr};
        Capture out;
        const JOB_SETTING_STRUCT_tag s = ColorSheetSettings();
        const OUTPUT_CALLBACK_STRUCT_tag output = OutputTo(&out);
        PrintJob* job = nullptr;
        ASSERT_EQ(job_init_with(&job, &s, &output, &hooks), 0);
        const size_t header = out.bytes.size();
        const PAGE_PARAM_STRUCT_tag page = Page();
        ASSERT_EQ(job_page_init(job, &page), 0);
        std::vector<uint8_t> rows(64 * 5700 * 3, 0x40);
        const RECT_STRUCT_tag rect{0, 0, 5700, 64};
        const IMAGE_BUF_STRUCT_tag image{5700 * 3, rows.data()};
        ASSERT_EQ(job_output_band(job, &rect, &image, nullptr, &rect, nullptr), 0);
        const PAGE_END_PARAM_STRUCT_tag end{1, 1};
        // With this step left out, job_end has to finish the page itself. Both ways must give the
        // same order of raster data, page end and job end.
        if (finish_first) {
            ASSERT_EQ(job_page_end_with(job, &end), 0);
        }
        ASSERT_EQ(job_end(job), 0);
        // Raster data, then the form feed of the page end, then the job end.
        const std::vector<uint8_t> job_end_start = {0x0C, 0x1B, 0x40, 0x1B, 0x28, 0x52};
        // The form feed is searched together with the start of the job end, because a lone 0x0C
        // could also occur inside raster data. The search begins after the header, as in Contains.
        auto it = std::search(out.bytes.begin() + static_cast<long>(header), out.bytes.end(),
                              job_end_start.begin(), job_end_start.end());
        ASSERT_NE(it, out.bytes.end());
        // More than 1000 bytes must lie between the header and the form feed. Without raster
        // passes the form feed would follow the header directly.
        EXPECT_GT(it - out.bytes.begin(), static_cast<long>(header) + 1000);
    }
}

}  // namespace
}  // namespace inkdrv
