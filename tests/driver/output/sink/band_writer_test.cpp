/*
 * Tests BandWriter and BandSink against a fake weave engine made of three plain functions that
 * record their arguments and return configurable results. A test calls MakeGeometry to fill
 * param_, adjusts single fields, and builds a writer on kFake. OpenPage then arrives in FakeOpen2,
 * FeedLines and SkipLines in FakePutLines, and ClosePage sends one last put before FakeClose. The
 * fakes reach the current test's FakeEngine through g_engine, and the fixture checks at the end
 * that each context handed out was closed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/output/sink/band_sink.h"

namespace inkdrv {
namespace {

// A weave engine that records every call.
struct PutCall {
    // Position of the put in engine lines, counted from the top of the page over data and blank
    // lines alike.
    int32_t first_line;
    int32_t count;
    // Tests fold the three flags into end + may_print * 2 + blank * 4: 2 is a data put, 6 a skip,
    // 7 the final put of ClosePage.
    int end, may_print, blank;
    // Only the plane pointers are copied, not the raster bytes, so tests compare addresses within
    // the geometry buffer.
    std::vector<const uint8_t*> planes;
};

// FakeOpen2 fills this by position, so the field order has to follow its initializer. The host
// block is kept by value, so the record stays valid after the call returns.
struct OpenCall {
    TAG_HEAD head;
    uint16_t hres, vres;
    TAG_MEDIA media;
    uint32_t flags, output_x, bytes_per_line;
    long nominal;
    HOST_BLOCK_STRUCT_tag host;
    int32_t page_kind;
    int32_t page_lines;
    uint16_t page_extra;
    const char* plane_offset_string;
};

struct FakeEngine {
    std::vector<OpenCall> opens;
    std::vector<PutCall> puts;
    int closes = 0;
    int open_result = 1;
    // Makes a failing open still hand out a context, which the writer then has to close.
    bool store_on_failure = false;
    int put_result = 1;
    // Counts from 0 over the puts recorded so far; -1 matches none.
    int fail_put_at = -1;  // index of the put that fails
    int close_result = 1;
    // Contexts handed out minus contexts closed; has to be 0 when a test ends.
    int live = 0;
};

// The engine functions take no user pointer that could carry the recorder, so they find it here.
// Valid only between SetUp and TearDown.
FakeEngine* g_engine = nullptr;
// A recognisable non-null value that is only compared and must never be dereferenced.
WEAVE_CONTEXT_STRUCT_tag* const kContext = reinterpret_cast<WEAVE_CONTEXT_STRUCT_tag*>(0x1000);

int FakeOpen2(WEAVE_CONTEXT_STRUCT_tag** context, TAG_HEAD head, uint16_t hres, uint16_t vres,
              TAG_MEDIA media, uint32_t flags, uint32_t output_x, uint32_t bpl, long nominal,
              HOST_BLOCK_STRUCT_tag* host, const PAGE_INFO_STRUCT_tag* page) {
    OpenCall c{head, hres, vres, media, flags, output_x, bpl, nominal, *host, page->kind, 0, 0,
               nullptr};
    // The kind tells which descriptor follows: only kind 1 has a plane offset string, so for kind
    // 0 the record keeps nullptr.
    if (page->kind == 1) {
        c.page_lines = PageInfo1Of(*page)->page_lines;
        c.page_extra = PageInfo1Of(*page)->page_extra;
        c.plane_offset_string = PageInfo1Of(*page)->plane_offset_string;
    } else {
        c.page_lines = PageInfo0Of(*page)->page_lines;
        c.page_extra = PageInfo0Of(*page)->page_extra;
    }
    g_engine->opens.push_back(c);
    // A context stored by a failed open counts as live too, so a writer that forgets it fails the
    // leak check.
    if (g_engine->open_result || g_engine->store_on_failure) {
        *context = kContext;
        ++g_engine->live;
    }
    return g_engine->open_result;
}

int FakePutLines(WEAVE_CONTEXT_STRUCT_tag* context, const RASTER_INPUT_STRUCT_tag* input, int end,
                 int may_print, int blank) {
    EXPECT_EQ(context, kContext);
    EXPECT_EQ(input->kind, 1);
    const LINE_BLOCK_STRUCT_tag* b = LineBlockOf(*input);
    EXPECT_EQ(b->leading_blank_bytes, 0);
    PutCall c{b->first_line, b->line_count, end, may_print, blank,
              std::vector<const uint8_t*>(b->planes, b->planes + kWeaveMaxPlanes)};
    // Taken before the push, so the first put has index 0; a put that is made to fail is recorded
    // all the same.
    const int index = static_cast<int>(g_engine->puts.size());
    g_engine->puts.push_back(c);
    return index == g_engine->fail_put_at ? 0 : g_engine->put_result;
}

int FakeClose(WEAVE_CONTEXT_STRUCT_tag* context) {
    EXPECT_EQ(context, kContext);
    ++g_engine->closes;
    // The context counts as released even when close_result reports failure.
    --g_engine->live;
    return g_engine->close_result;
}

const WeaveEngineApi kFake = {&FakeOpen2, &FakePutLines, &FakeClose};

// Only its address matters: the test checks that it arrives in the host block, and the fake engine
// does not call it.
int DummyWrite(const void*, unsigned, int, void*) { return 1; }

class BandWriterTest : public ::testing::Test {
protected:
    void SetUp() override { g_engine = &engine_; }
    void TearDown() override {
        // Runs after the test body, when its local writers are already destroyed, so closes done
        // by destructors count as well.
        EXPECT_EQ(engine_.live, 0) << "weave context leaked";
        g_engine = nullptr;
    }

    // 6 planes, 2 bits per pixel, 100 pixels from left 13, 720 dpi in and out.
    void MakeGeometry(int planes = 6, int bpp = 2, int left = 13, RES_PAIR_STRUCT_tag in = {720, 720},
                      RES_PAIR_STRUCT_tag out = {720, 720}) {
        // The width of 100, two lines and an allocated buffer are fixed. The call replaces
        // geometry_ and resets param_ completely, so tests set their own fields after it.
        geometry_ = std::make_unique<RasterGeometry>(planes, bpp, left, 100, in, out, 2, 1);
        param_ = {};
        param_.weave_on = 1;
        param_.page_height = 1000;
        param_.image_height = 1200;
        param_.weave_media = 5;
        param_.page_extra = -1;
        param_.spooler = reinterpret_cast<Spooler*>(0x2000);
        param_.spool_write = &DummyWrite;
        param_.geometry = geometry_.get();
        param_.roll_weave_option = 0x200;
    }

    const uint8_t* Line(int plane, int line) const {
        return geometry_->GetLineAddress(plane * geometry_->GetLineNum() + line);
    }

    void ExpectDataPlanes(const PutCall& c, int line) const {
        for (int p = 0; p < kWeaveMaxPlanes; ++p) {
            // Slots past the geometry's plane count have to be null.
            EXPECT_EQ(c.planes[p], p < geometry_->GetPlanes() ? Line(p, line) : nullptr) << p;
        }
    }
    static void ExpectNoPlanes(const PutCall& c) {
        for (const uint8_t* p : c.planes) EXPECT_EQ(p, nullptr);
    }

    FakeEngine engine_;
    std::unique_ptr<RasterGeometry> geometry_;
    BAND_SINK_PARAM_STRUCT_tag param_{};
};

TEST_F(BandWriterTest, WeaveFlags) {
    // The rows build up from 0x40: weave_on adds 0x10, or 0x20 with weave_kind2; super adds 0x01
    // and mirror 0x04, and 2 bits per pixel add 0x80. The second row is thus 0x40 + 0x10 + 0x01 +
    // 0x04 + 0x80 = 0xD5. The roll option is merged in only when roll is set.
    struct Case {
        int kind2, weave_on, super, mirror, bpp, roll;
        uint32_t roll_option;
        int t4auto, bit26;
        uint32_t flags;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, 0, 0x200, 0, 0, 0x40},
        {0, 1, 1, 1, 2, 0, 0x200, 0, 0, 0xD5},
        {1, 1, 1, 0, 1, 0, 0x200, 0, 0, 0x61},
        {1, 1, 0, 0, 1, 0, 0x200, 0, 0, 0x60},
        {0, 0, 1, 0, 1, 0, 0x200, 0, 0, 0x40},  // SUPER alone adds nothing
        {0, 1, 0, 0, 1, 1, 0x2000, 0, 0, 0x2050},
        {0, 1, 0, 0, 1, 1, 0x200, 1, 1, 0x4650},
    };
    for (const Case& c : cases) {
        BAND_SINK_PARAM_STRUCT_tag p{};
        p.weave_kind2 = c.kind2;
        p.weave_on = c.weave_on;
        p.super = c.super;
        p.mirror = c.mirror;
        p.roll = c.roll;
        p.roll_weave_option = c.roll_option;
        p.t4auto = c.t4auto;
        p.six_zone_page = c.bit26;
        EXPECT_EQ(BandWriter::MakeWeaveFlags(p, c.bpp), c.flags) << std::hex << c.flags;
    }
}

TEST_F(BandWriterTest, HeadCodes) {
    const int known[][2] = {{1, 0}, {3, 2}, {4, 1}, {6, 3}, {7, 7}};
    for (const auto& k : known) EXPECT_EQ(BandWriter::MapHeadCode(k[0]), k[1]);
    for (int planes : {0, 2, 5, 8, 12, -1}) EXPECT_EQ(BandWriter::MapHeadCode(planes), -1);

    MakeGeometry(3);
    EXPECT_EQ(BandWriter(&param_, kFake).GetHeadCode(), 2);
    // Five planes are legal for RasterGeometry, so the exception below comes from the writer,
    // which has no head code for them.
    MakeGeometry(5);
    try {
        BandWriter w(&param_, kFake);
        FAIL() << "five planes accepted";
    } catch (const char* e) {
        EXPECT_STREQ(e, "Illegal Parameter Exception");
    }
    EXPECT_THROW(BandSink(&param_, kFake), const char*);
    EXPECT_THROW(BandWriter(nullptr, kFake), const char*);
    // Back to a valid geometry, so that the missing put function is the only thing left to refuse.
    MakeGeometry();
    const WeaveEngineApi incomplete = {&FakeOpen2, nullptr, &FakeClose};
    EXPECT_THROW(BandWriter(&param_, incomplete), const char*);
}

TEST_F(BandWriterTest, OutputX) {
    MakeGeometry(6, 2, 13);
    // Without T4AUTO the start is cut down to a multiple of 8, 13 to 8; with it the start stays
    // exact and takes the offset, 13 + 5 = 18.
    EXPECT_EQ(BandWriter::CalcOutputX(*geometry_, 0, 13, 0, 0), 8);
    EXPECT_EQ(BandWriter::CalcOutputX(*geometry_, 0, 13, 0, 1), 13);
    EXPECT_EQ(BandWriter::CalcOutputX(*geometry_, 0, 13, 5, 1), 18);
    EXPECT_EQ(BandWriter::CalcOutputX(*geometry_, 0, 13, 5, 0), 8);  // offset only with T4AUTO
    // 13 - 50 is negative and is held at 0.
    EXPECT_EQ(BandWriter::CalcOutputX(*geometry_, 0, 13, -50, 1), 0);
    // Vertical ratio 2 scales the start unless the horizontal unit is set.
    MakeGeometry(6, 2, 13, {360, 360}, {1440, 720});
    // Vertical ratio 2 gives 26, cut to 24. With the horizontal unit set the ratio is 4, so 52,
    // cut to 48 without T4AUTO.
    EXPECT_EQ(BandWriter::CalcOutputX(*geometry_, 0, 13, 0, 0), 24);
    EXPECT_EQ(BandWriter::CalcOutputX(*geometry_, 1, 13, 0, 0), 48);
    EXPECT_EQ(BandWriter::CalcOutputX(*geometry_, 1, 13, 0, 1), 52);
    MakeGeometry(6, 2, 13, {720, 720}, {360, 720});
    // 13 / 2 truncates to 6; the round-up form of ScaleX would give 7.
    EXPECT_EQ(BandWriter::CalcOutputX(*geometry_, 1, 13, 0, 1), 6);
}

TEST_F(BandWriterTest, OpenPassesGeometryAndDescriptor) {
    MakeGeometry(6, 2, 13, {360, 360}, {1440, 720});
    BandWriter w(&param_, kFake);
    ASSERT_EQ(w.OpenPage(), 1);
    ASSERT_EQ(engine_.opens.size(), 1u);
    const OpenCall& o = engine_.opens[0];
    EXPECT_EQ(o.head, 3);
    EXPECT_EQ(o.hres, 1440);
    EXPECT_EQ(o.vres, 720);
    EXPECT_EQ(o.media, 5);
    EXPECT_EQ(o.flags, 0xD0u);
    EXPECT_EQ(o.output_x, 24u);
    EXPECT_EQ(o.bytes_per_line, static_cast<uint32_t>(geometry_->GetBytesPerLine()));
    // Page height 1000 and, below, image height 1200 reach the engine in output lines, each
    // multiplied by the vertical ratio 2.
    EXPECT_EQ(o.nominal, 2000);
    EXPECT_EQ(o.host.user, param_.spooler);
    EXPECT_EQ(o.host.write, &DummyWrite);
    // No settings string is set, so the short descriptor is used; the second writer sets one and
    // gets kind 1.
    EXPECT_EQ(o.page_kind, 0);
    EXPECT_EQ(o.page_lines, 2400);
    // The -1 from MakeGeometry narrowed to 16 bits.
    EXPECT_EQ(o.page_extra, 0xFFFF);
    EXPECT_TRUE(engine_.puts.empty());
    EXPECT_EQ(w.ClosePage(), 1);

    const char* offsets = "0,2,4";
    param_.settings_string = offsets;
    param_.page_extra = 0x1234;
    BandWriter w2(&param_, kFake);
    ASSERT_EQ(w2.OpenPage(), 1);
    EXPECT_EQ(engine_.opens[1].page_kind, 1);
    // Compares pointers, not text: the string has to be passed through without a copy.
    EXPECT_EQ(engine_.opens[1].plane_offset_string, offsets);
    EXPECT_EQ(engine_.opens[1].page_extra, 0x1234);
    EXPECT_EQ(w2.ClosePage(), 1);
}

TEST_F(BandWriterTest, FeedWithoutLeadingBlanks) {
    MakeGeometry();
    BandWriter w(&param_, kFake);
    ASSERT_EQ(w.OpenPage(), 1);
    ASSERT_EQ(w.FeedLines(2), 1);
    ASSERT_EQ(w.SkipLines(3), 1);
    ASSERT_EQ(w.FeedLines(1), 1);
    ASSERT_EQ(engine_.puts.size(), 3u);
    const PutCall& a = engine_.puts[0];
    EXPECT_EQ(a.first_line, 0);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.end + a.may_print * 2 + a.blank * 4, 2);
    ExpectDataPlanes(a, 0);
    // Plane 1 follows plane 0 after both buffer lines.
    EXPECT_EQ(a.planes[1] - a.planes[0], 2 * geometry_->GetBytesPerLine());
    const PutCall& b = engine_.puts[1];
    EXPECT_EQ(b.first_line, 2);
    EXPECT_EQ(b.count, 3);
    EXPECT_EQ(b.end + b.may_print * 2 + b.blank * 4, 6);
    ExpectNoPlanes(b);
    // The skipped lines advance the position: 2 fed + 3 skipped = 5.
    EXPECT_EQ(engine_.puts[2].first_line, 5);
    // One past the last line that was fed, 5 + 1.
    EXPECT_EQ(w.GetLastRasterAbsVPos(), 6u);
    // Blank lines at the end of the page leave the last raster position.
    ASSERT_EQ(w.SkipLines(10), 1);
    EXPECT_EQ(w.GetLastRasterAbsVPos(), 6u);

    ASSERT_EQ(w.ClosePage(), 1);
    const PutCall& d = engine_.puts.back();
    // The final put sits at the page height, 1000 at vertical ratio 1, although only 16 lines were
    // fed or skipped.
    EXPECT_EQ(d.first_line, 1000);
    EXPECT_EQ(d.end + d.may_print * 2 + d.blank * 4, 7);
    ExpectNoPlanes(d);
    EXPECT_EQ(engine_.closes, 1);
    EXPECT_FALSE(w.HasContext());
}

TEST_F(BandWriterTest, LeadingBlankLines) {
    MakeGeometry();
    // Covers the whole first feed of two lines, so no data put follows the blank ones.
    param_.leading_blank_lines = 2;
    BandWriter w(&param_, kFake);
    ASSERT_EQ(w.OpenPage(), 1);
    ASSERT_EQ(w.FeedLines(2), 1);
    ASSERT_EQ(engine_.puts.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(engine_.puts[i].first_line, i);
        // Leading lines go out one per put, not as a single block of two.
        EXPECT_EQ(engine_.puts[i].count, 1);
        EXPECT_EQ(engine_.puts[i].blank, 1);
        ExpectNoPlanes(engine_.puts[i]);
    }
    // Lines blanked this way were still fed, so unlike skipped lines they move the last raster
    // position.
    EXPECT_EQ(w.GetLastRasterAbsVPos(), 2u);
    ASSERT_EQ(w.FeedLines(2), 1);
    EXPECT_EQ(engine_.puts[2].first_line, 2);
    EXPECT_EQ(engine_.puts[2].count, 2);
    ASSERT_EQ(w.ClosePage(), 1);

    // The next page starts its count again.
    param_.leading_blank_lines = 1;
    BandWriter w1(&param_, kFake);
    engine_.puts.clear();
    ASSERT_EQ(w1.OpenPage(), 1);
    ASSERT_EQ(w1.FeedLines(2), 1);
    ASSERT_EQ(engine_.puts.size(), 2u);
    EXPECT_EQ(engine_.puts[0].blank, 1);
    EXPECT_EQ(engine_.puts[0].first_line, 0);
    const PutCall& data = engine_.puts[1];
    EXPECT_EQ(data.blank, 0);
    EXPECT_EQ(data.first_line, 1);
    EXPECT_EQ(data.count, 1);
    ExpectDataPlanes(data, 1);
    EXPECT_EQ(data.planes[0], geometry_->GetLineAddress(0) + geometry_->GetBytesPerLine());
    EXPECT_EQ(w1.GetLastRasterAbsVPos(), 2u);
    ASSERT_EQ(w1.ClosePage(), 1);
}

TEST_F(BandWriterTest, InitialBlankLinesOfT4AutoPage) {
    MakeGeometry(6, 2, 13, {360, 360}, {720, 720});
    param_.t4auto = 1;
    param_.initial_blank_lines = 3;
    BandWriter w(&param_, kFake);
    ASSERT_EQ(w.OpenPage(), 1);
    ASSERT_EQ(engine_.puts.size(), 1u);
    EXPECT_EQ(engine_.puts[0].first_line, 0);
    // 3 input lines x vertical ratio 2, sent by OpenPage itself before any feed.
    EXPECT_EQ(engine_.puts[0].count, 6);
    EXPECT_EQ(engine_.puts[0].blank, 1);
    EXPECT_EQ(w.GetLastRasterAbsVPos(), 0u);
    ASSERT_EQ(w.FeedLines(1), 1);
    EXPECT_EQ(engine_.puts[1].first_line, 6);
    ASSERT_EQ(w.ClosePage(), 1);

    // When those blank lines fail, the page does not open and nothing leaks.
    engine_.fail_put_at = static_cast<int>(engine_.puts.size());
    EXPECT_EQ(w.OpenPage(), 0);
    EXPECT_FALSE(w.HasContext());
}

TEST_F(BandWriterTest, RefusalsWithoutContextOrRoom) {
    MakeGeometry();
    BandWriter w(&param_, kFake);
    EXPECT_EQ(w.FeedLines(1), 0);
    EXPECT_EQ(w.SkipLines(1), 0);
    EXPECT_EQ(w.ClosePage(), 1);  // nothing to close
    EXPECT_TRUE(engine_.puts.empty());
    EXPECT_EQ(engine_.closes, 0);

    ASSERT_EQ(w.OpenPage(), 1);
    EXPECT_EQ(w.FeedLines(3), 0);  // the buffer holds two lines
    // Moves the position to the largest 32-bit signed line number, so a single further line is
    // refused before it reaches the engine.
    EXPECT_EQ(w.SkipLines(0x7FFFFFFFul), 1);
    EXPECT_EQ(w.SkipLines(1), 0);  // line numbers would overflow
    EXPECT_EQ(w.FeedLines(1), 0);
    EXPECT_EQ(engine_.puts.size(), 1u);
    ASSERT_EQ(w.ClosePage(), 1);
}

TEST_F(BandWriterTest, FailuresCloseTheContext) {
    MakeGeometry();
    {
        BandWriter w(&param_, kFake);
        engine_.open_result = 0;
        engine_.store_on_failure = true;
        EXPECT_EQ(w.OpenPage(), 0);
        EXPECT_FALSE(w.HasContext());
        // The open failed but left a context behind, and OpenPage closed it itself.
        EXPECT_EQ(engine_.closes, 1);
        EXPECT_EQ(w.FeedLines(1), 0);
    }
    // Assigns in place, so g_engine keeps pointing at a valid object with its counts and settings
    // back at their defaults.
    engine_ = FakeEngine{};
    {
        BandWriter w(&param_, kFake);
        ASSERT_EQ(w.OpenPage(), 1);
        engine_.put_result = 0;
        EXPECT_EQ(w.FeedLines(2), 0);
        EXPECT_EQ(w.ClosePage(), 0);  // the drain failed; the context is closed all the same
        EXPECT_EQ(engine_.closes, 1);
        EXPECT_FALSE(w.HasContext());
        const size_t puts = engine_.puts.size();
        EXPECT_EQ(w.ClosePage(), 1);  // a second close finds nothing to drain
        EXPECT_EQ(engine_.puts.size(), puts);
    }
    engine_ = FakeEngine{};
    {
        BandWriter w(&param_, kFake);
        ASSERT_EQ(w.OpenPage(), 1);
        engine_.close_result = 0;
        // The failed close is reported, yet the context is dropped so that it can't be closed
        // twice.
        EXPECT_EQ(w.ClosePage(), 0);
        EXPECT_FALSE(w.HasContext());
    }
    engine_ = FakeEngine{};
    {
        // A page still open when the sink goes is drained and closed.
        BandSink sink(&param_, kFake);
        ASSERT_EQ(sink.OpenPage(), 1);
        // Feeds through the base class to check that the calls reach the sink's own writer.
        BandSinkBase& base = sink;
        ASSERT_EQ(base.FeedLines(2), 1);
        ASSERT_EQ(base.SkipLines(1), 1);
        EXPECT_EQ(sink.GetLastRasterAbsVPos(), 2u);
    }
    EXPECT_EQ(engine_.closes, 1);
    // The destructor sent the final put with the end flag before closing, just as ClosePage does.
    EXPECT_EQ(engine_.puts.back().end, 1);
}

}  // namespace
}  // namespace inkdrv
