// Golden bytes of the page-end and job-end sequences.

#include "writer_fixture.h"

namespace inkdrv {
namespace testing_writer {
namespace {

// Two separate remote blocks, with runs of 45 and 24 zeros behind them. The CG value is 0x0002,
// low byte first; each case that expects this block has a copy_count of 3, one more than that.
const Bytes kCopyBlock = cat({{0x1B, 0x40}, enter_remote(), "CE", {1, 0, 0}, exit_remote(), zeros(45),
                              enter_remote(), "CG", {3, 0, 0, 0x02, 0x00}, exit_remote(), zeros(24)});

// With nothing between the markers there is no data event at all, rather than an empty one.
std::vector<Event> page_end(const Bytes& d) {
    if (d.empty()) return {M(3), M(4)};
    return {M(3), D(d), M(4)};
}

TEST_F(WriterTest, ShippedPageEnds) {
    // Cut sheet: marker 3, FF, marker 4.
    Make().WritePageEnd();
    EXPECT_EQ(Events(), page_end({0x0C}));

    // Roll paper: nothing between the markers.
    capture.bytes.clear();
    SetOptions(1);
    Make().WritePageEnd();
    EXPECT_EQ(Events(), page_end({}));
}

TEST_F(WriterTest, EjectWithWBit15) {
    param.flag_w |= 0x8000;
    // The eject flag lives in the writer and Make builds a new one, so it is set after Make and
    // before the page end.
    Make().SetEjectFlag(1);
    writer->WritePageEnd();
    EXPECT_EQ(Events(), page_end(cat({{0x1B, 0x40}, enter_remote(), "AC", {2, 0, 0, 0x41}, exit_remote(), {0x0C}})));
}

TEST_F(WriterTest, RollAdvance) {
    // Eject on roll paper with W bits 5 and 14: the advance alone.
    const struct {
        // 600 is sent as 255 + 255 + 90: ESC + 255 with a line feed, a second line feed at the
        // same spacing, then ESC + 90 (0x5A) with its own. An exact 510 has no remainder step, yet
        // 0 still sends ESC + 0 and a line feed. Rows that set a spacing end by setting 60 (0x3C);
        // -1 gives two bare line feeds.
        int advance;
        Bytes bytes;
    } cases[] = {
        {100, {0x1B, 0x2B, 0x64, 0x0A, 0x1B, 0x2B, 0x3C}},
        {600, {0x1B, 0x2B, 0xFF, 0x0A, 0x0A, 0x1B, 0x2B, 0x5A, 0x0A, 0x1B, 0x2B, 0x3C}},
        {510, {0x1B, 0x2B, 0xFF, 0x0A, 0x0A, 0x1B, 0x2B, 0x3C}},
        {255, {0x1B, 0x2B, 0xFF, 0x0A, 0x1B, 0x2B, 0x3C}},
        {256, {0x1B, 0x2B, 0xFF, 0x0A, 0x1B, 0x2B, 0x01, 0x0A, 0x1B, 0x2B, 0x3C}},
        {0, {0x1B, 0x2B, 0x00, 0x0A, 0x1B, 0x2B, 0x3C}},
        {-1, {0x0A, 0x0A}},
        {0xFFFF, {0x0A, 0x0A}},  // the 16-bit item -1 stored unsigned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advance);
        capture.bytes.clear();
        param.flag_w |= 0x4020;
        param.roll_advance = c.advance;
        SetOptions(1);
        Make().SetEjectFlag(1);
        writer->WritePageEnd();
        EXPECT_EQ(Events(), page_end(c.bytes));
    }
}

TEST_F(WriterTest, PageEndBranches) {
    const Bytes advance100 = {0x1B, 0x2B, 0x64, 0x0A, 0x1B, 0x2B, 0x3C};
    const struct {
        const char* name;
        uint16_t w_set;
        uint32_t options;
        int source;
        // In the W bit 15 rows, a position of 5 instead of 0 is what removes the line feed for
        // source 7.
        uint32_t last;
        int copies;
        Bytes bytes;
    } cases[] = {
        {"W15: LF for source 7", 0x8000, 1u << 9, 7, 0, 0, {0x0A, 0x0C}},
        {"W15: no LF for source 1", 0x8000, 1u << 9, 1, 0, 0, {0x0C}},
        {"W15: no LF after raster", 0x8000, 1u << 9, 7, 5, 0, {0x0C}},
        {"W15: no copy commands", 0x8000, 1u << 2, 1, 0, 3, {0x0C}},
        {"cut sheet: LF with option bit 9", 0, 1u << 9, 1, 0, 0, {0x0A, 0x0C}},
        {"cut sheet: copies", 0, 1u << 2, 1, 0, 3, cat({{0x0C}, kCopyBlock})},
        {"cut sheet: one copy", 0, 1u << 2, 1, 0, 1, {0x0C}},
        {"roll, option bit 11: advance and copies", 0x4020, 1 | (1u << 11) | (1u << 2), 1, 0, 3,
         cat({advance100, kCopyBlock})},
        {"roll, W5 W14: FF", 0x4020, 1, 1, 0, 0, {0x0C}},
        {"roll, W5 W14: ESC EM C", 0x4020, 1 | (1u << 5) | (1u << 19), 1, 0, 0, {0x0C, 0x1B, 0x19, 0x43}},
        {"roll, W5 only: copies only", 0x0020, 1 | (1u << 2), 1, 0, 3, kCopyBlock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.bytes.clear();
        param = shipped_param();
        param.flag_w |= c.w_set;
        // Set for every row, so the rows without an advance also show that the value is ignored
        // there. Option bit 11 brings the advance in although no row sets the eject flag.
        param.roll_advance = 100;
        SetOptions(c.options);
        job.paper_source = c.source;
        job.copy_count = c.copies;
        Make().SetLastRasterAbsVPos(c.last);
        writer->WritePageEnd();
        EXPECT_EQ(Events(), page_end(c.bytes));
    }
}

TEST_F(WriterTest, RollFeedCount) {
    // Roll paper, W bits 5 and 14, option bit 9: n = (page x L - last) / L
    // with L = 20 x 3800 / 10 = 7600.  A pair LF FF for every i < n but the
    // first when n equals the page number.
    const Bytes pair = {0x0A, 0x0C};
    const struct {
        const char* name;
        // Page 3 at 100 gives (22800 - 100) / 7600 = 2 in whole numbers, so both pairs stay. Page
        // 2 at 7601 leaves 7599, one short of a full page, and gives 0.
        int page;
        // Unsigned, so page x L - last would wrap to a huge count for a position past the page
        // end; the expected count there is 0.
        uint32_t last;
        // A height of 0 makes the divisor L zero, so that case must be caught before the division.
        // The form feed alone is expected, as for a negative height.
        int height;
        Bytes bytes;
    } cases[] = {
        {"page 1 at 0", 1, 0, 3800, {0x0C}},
        {"page 2 at 0", 2, 0, 3800, cat({{0x0C}, pair})},
        {"page 3 at 0", 3, 0, 3800, cat({{0x0C}, pair, pair})},
        {"page 3 at 100", 3, 100, 3800, cat({{0x0C}, pair, pair})},   // n = 2 < 3: both
        {"page 2 at 7601", 2, 7601, 3800, {0x0C}},                   // n = 0
        {"position past the page end", 1, 99999, 3800, {0x0C}},      // n = 0, no wrap
        {"position past the 32-bit range", 1, 0xFFFFFFFFu, 3800, {0x0C}},
        {"zero page length", 2, 0, 0, {0x0C}},
        {"negative page length", 2, 0, -10, {0x0C}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.bytes.clear();
        param.flag_w |= 0x4020;
        SetOptions(1 | (1u << 9));
        job.image_height = c.height;
        Make().SetPageNum(c.page);
        writer->SetLastRasterAbsVPos(c.last);
        writer->WritePageEnd();
        EXPECT_EQ(Events(), page_end(c.bytes));
    }
}

TEST_F(WriterTest, JobEnds) {
    const Bytes ir2 = cat({"IR", {2, 0, 0, 2}});
    const Bytes ld = cat({"LD", {0, 0}});
    const Bytes je = cat({"JE", {1, 0, 0}});
    const Bytes dp = cat({"DP", {2, 0, 0, 0}});
    const struct {
        const char* name;
        uint16_t f2_set;
        uint32_t options;
        int eject;
        // Under F2 bit 10, LD is missing with option bit 12 alone. With option bits 12 and 15, or
        // with bit 22 and eject, it is there and DP comes before it. Roll paper turns the IR value
        // from 2 to 0.
        Bytes remote;
        Bytes tail;
    } cases[] = {
        {"shipped cut sheet", 0, 0, 0, cat({ir2, ld, je}), {}},
        {"shipped roll", 0, 1, 0, cat({"IR", {2, 0, 0, 0}, ld, je}), {}},
        {"F2 bit 10, option bit 12, no eject", 0x400, 1u << 12, 0, cat({ir2, je}), {}},
        {"F2 bit 10, option bit 22, eject", 0x400, 1u << 22, 1, cat({ir2, dp, ld, je}), {}},
        {"F2 bit 10, option bit 12, bit 15", 0x400, (1u << 12) | (1u << 15), 0, cat({ir2, dp, ld, je}), {}},
        {"option bit 23: no JE", 0, 1u << 23, 0, cat({ir2, ld}), {}},
        {"F2 bit 13: three zeros", 0x2000, 0, 0, cat({ir2, ld, je}), zeros(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.bytes.clear();
        param = shipped_param();
        param.flag_f2 |= c.f2_set;
        SetOptions(c.options);
        Make().SetEjectFlag(c.eject);
        writer->WriteJobEnd();
        // The job end flushes by itself: nothing waits afterwards.
        EXPECT_EQ(spooler->GetFill(), 0u);
        const Bytes d = cat({{0x1B, 0x40}, enter_remote(), c.remote, exit_remote(), c.tail});
        EXPECT_EQ(decode(capture.bytes), (std::vector<Event>{M(1), D(d), M(2)}));
    }
}

TEST_F(WriterTest, JobEndWithoutIR) {
    // Clearing the whole F2 word also takes JE away, so LD is the only remote command left.
    param.flag_f2 = 0;
    Make().WriteJobEnd();
    EXPECT_EQ(decode(capture.bytes),
              (std::vector<Event>{M(1), D(cat({{0x1B, 0x40}, enter_remote(), "LD", {0, 0}, exit_remote()})), M(2)}));
}

TEST_F(WriterTest, PlainModeShowsNoMarkers) {
    // The writer gets a raw pointer, so the new spooler is made first and has to stay alive for
    // the calls below.
    spooler = std::make_unique<Spooler>(0, capture_write, &capture);
    writer = std::make_unique<PageCommandWriter>(&job, &param, spooler.get(), nullptr);
    writer->WritePageEnd();
    writer->WriteJobEnd();
    // The raw bytes are compared without decoding: the form feed of the page end is followed
    // directly by the ESC @ of the job end.
    EXPECT_EQ(capture.bytes, cat({{0x0C, 0x1B, 0x40}, enter_remote(), "IR", {2, 0, 0, 2}, "LD", {0, 0},
                                  "JE", {1, 0, 0}, exit_remote()}));
}

}  // namespace
}  // namespace testing_writer
}  // namespace inkdrv
