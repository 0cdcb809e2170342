// Open, close, put lines, options, information and memory sizes of the weave
// engine's exported entry points, on the built-in weave tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "driver/output/weave/weave_engine.h"
#include "driver/output/weave/weave_records.h"
#include "driver/output/weave/slots/weave_slots.h"
#include "driver/output/weave/plan/weave_zones.h"
#include "driver/resources/weave/weave_tables.h"

namespace inkdrv::test {
namespace {

int accept_bytes(const void*, unsigned, int, void*) { return 1; }

HOST_BLOCK_STRUCT_tag g_host{0, nullptr, &accept_bytes};

constexpr uint32_t kTwoBits = WEAVE_FLAG_2BPP;

// A page of the mode without weave at 360 x 120 dpi (weave id 186), or
// another resolution.
struct Page {
    TAG_HEAD head = 0;
    uint16_t hres = 360;
    uint16_t vres = 120;
    uint32_t flags = kTwoBits;
    long nominal = 1000;
    uint32_t bytes_per_line = 100;
    HOST_BLOCK_STRUCT_tag* host = &g_host;
    const PAGE_INFO_STRUCT_tag* info = nullptr;
};

struct Opened {
    WEAVE_CONTEXT_STRUCT_tag* ctx = nullptr;
    int result = 0;
    explicit Opened(const Page& p) {
        result = QV_Open2(&ctx, p.head, p.hres, p.vres, 0, p.flags, 0, p.bytes_per_line,
                          p.nominal, p.host, p.info);
    }
    ~Opened() { EXPECT_EQ(QV_Close(ctx), 1); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
};

PAGE_INFO_STRUCT_tag kind0(const PAGE_INFO0_STRUCT_tag* data) {
    PAGE_INFO_STRUCT_tag info{};
    info.kind = 0;
    info.data = data;
    return info;
}

uint32_t nominal_info(WEAVE_CONTEXT_STRUCT_tag* ctx) {
    uint8_t buffer[4] = {};
    EXPECT_EQ(QV_GetInfo(ctx, 2, buffer, 4), 1);
    uint32_t v = 0;
    std::memcpy(&v, buffer, 4);
    return v;
}

TEST(WeaveOpen, PageDescriptorCases) {
    const PAGE_INFO0_STRUCT_tag shorter{999, 0xFFFF};
    const PAGE_INFO0_STRUCT_tag equal{1000, 0xFFFF};
    const PAGE_INFO0_STRUCT_tag longer{1500, 0xFFFF};
    const PAGE_INFO_STRUCT_tag short_info = kind0(&shorter);
    const PAGE_INFO_STRUCT_tag equal_info = kind0(&equal);
    const PAGE_INFO_STRUCT_tag long_info = kind0(&longer);
    PAGE_INFO_STRUCT_tag no_data{};
    PAGE_INFO_STRUCT_tag kind2 = kind0(&equal);
    kind2.kind = 2;
    const PAGE_INFO1_STRUCT_tag with_offsets{1000, 0xFFFF, nullptr, nullptr};
    PAGE_INFO_STRUCT_tag kind1{};
    kind1.kind = 1;
    kind1.data = &with_offsets;

    struct Case {
        const char* name;
        const PAGE_INFO_STRUCT_tag* info;
        int opens;
        uint32_t nominal;
    };
    const Case cases[] = {
        {"null descriptor", nullptr, 1, 1000},
        {"descriptor without data", &no_data, 1, 1000},
        {"fewer page lines than nominal", &short_info, 0, 0},
        {"equal page lines", &equal_info, 1, 1000},
        // The mode's second id -1002 turns a long page into a nominal page.
        {"long page", &long_info, 1, 1500},
        {"kind 1 without offsets", &kind1, 1, 1000},
        {"unknown kind", &kind2, 0, 0},
    };
    for (const Case& c : cases) {
        Page p;
        p.info = c.info;
        Opened o(p);
        EXPECT_EQ(o.result, c.opens) << c.name;
        if (!c.opens) {
            EXPECT_EQ(o.ctx, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(o.ctx, nullptr) << c.name;
        EXPECT_EQ(nominal_info(o.ctx), c.nominal) << c.name;
        EXPECT_EQ(o.ctx->head.long_page, 0) << c.name;
        EXPECT_EQ(o.ctx->mode.page_lines, static_cast<int32_t>(c.nominal)) << c.name;
    }
}

TEST(WeaveOpen, RefusedArguments) {
    struct Case {
        const char* name;
        Page page;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change) {
        Page p;
        change(p);
        cases.push_back({name, p});
    };
    add("zero horizontal resolution", [](Page& p) { p.hres = 0; });
    add("zero vertical resolution", [](Page& p) { p.vres = 0; });
    add("null host block", [](Page& p) { p.host = nullptr; });
    add("negative nominal lines", [](Page& p) { p.nominal = -1; });
    add("head code without mode records", [](Page& p) { p.head = 1; });
    add("head code without a directory row", [](Page& p) { p.head = 4; });
    add("head code above 7", [](Page& p) { p.head = 9; });
    add("one bit per pixel", [](Page& p) { p.flags = 0; });
    add("resolution without a record", [](Page& p) { p.vres = 240; });
    add("option row with option bits", [](Page& p) { p.flags |= WEAVE_FLAG_OPTION_8; });
    for (const Case& c : cases) {
        Opened o(c.page);
        EXPECT_EQ(o.result, 0) << c.name;
        EXPECT_EQ(o.ctx, nullptr) << c.name;
    }
    EXPECT_EQ(QV_Open2(nullptr, 0, 360, 120, 0, kTwoBits, 0, 100, 1000, &g_host, nullptr), 0);
}

TEST(WeaveOpen, ShippedModesWithoutWeave) {
    {
        Opened o(Page{});
        ASSERT_EQ(o.result, 1);
        WEAVE_CONTEXT_STRUCT_tag* c = o.ctx;
        EXPECT_EQ(c->layouts[ZONE_BODY].weave_id, 186);
        EXPECT_EQ(c->mode.weave_kind, 1);  // a weave id makes a zoned page
        EXPECT_EQ(c->mode.nozzle_pitch, 1);
        EXPECT_EQ(c->zones[ZONE_BODY].feed_code, -4);
        EXPECT_EQ(c->pool.slot_count, 90);
        EXPECT_EQ(c->pass->entry_count, 90);
        EXPECT_EQ(c->mode.slot_pad + c->mode.line_bytes, 256);  // one plane, rounded to 256
    }
    {
        Page p;
        p.vres = 360;
        Opened o(p);
        ASSERT_EQ(o.result, 1);
        WEAVE_CONTEXT_STRUCT_tag* c = o.ctx;
        EXPECT_EQ(c->layouts[ZONE_BODY].weave_id, 180);
        EXPECT_EQ(c->mode.nozzle_pitch, 3);
        const ZONE_STRUCT_tag& body = c->zones[ZONE_BODY];
        ASSERT_EQ(body.feeds.count, 3);
        EXPECT_EQ(body.feeds.values[0], 268);
        EXPECT_EQ(body.feeds.values[1], 1);
        EXPECT_EQ(body.feeds.values[2], 1);
        EXPECT_EQ(c->pool.slot_count, 270);
    }
    {
        // The 16-bit form opens the same page.
        WEAVE_CONTEXT_STRUCT_tag* ctx = nullptr;
        EXPECT_EQ(QV_Open(&ctx, 0, 360, 120, 0, kTwoBits, 0, 100, 1000, &g_host), 1);
        EXPECT_NE(ctx, nullptr);
        EXPECT_EQ(QV_Close(ctx), 1);
    }
}

// The built-in tables with some tables replaced by values given here.
struct PatchedTables {
    std::map<int, std::vector<uint8_t>> tables;
    void set(int id, const std::vector<int16_t>& values) {
        std::vector<uint8_t>& b = tables[id];
        b.clear();
        for (int16_t v : values) {
            b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF));
            b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
    }
    static const uint8_t* get(int id, void* user) {
        auto* self = static_cast<PatchedTables*>(user);
        auto it = self->tables.find(id);
        return it != self->tables.end() ? it->second.data() : get_weave_table(id, nullptr);
    }
    static size_t size(int id, void* user) {
        auto* self = static_cast<PatchedTables*>(user);
        auto it = self->tables.find(id);
        return it != self->tables.end() ? it->second.size() : get_weave_table_size(id);
    }
    WEAVE_TABLE_PROVIDER_STRUCT_tag provider() { return {&get, &size, this}; }
};

// With horizontal positions rescaled (option item 6 clear), 1 bit per
// pixel at 360 x 5760 dpi gives a position unit of 8 / 16 pixels: the open
// refuses it.  2 bits per pixel give one pixel and open.
TEST(WeaveOpen, PositionUnitBelowOnePixelIsRefused) {
    PatchedTables t;
    t.set(kWeaveOptionItems, {7, 12, 1, 0, 1, 1, 1, 0});
    // One form-3 record: any media, 360 x 5760, no weave, any dot code,
    // weave id 0 (nozzle pitch 1), any bits, top start derived.
    t.set(kWeaveModeRecordsHead0, {1, -1, 360, 5760, 0, -1, 0, -1, 0, 120, -1, -1, 0, -1, 32767});
    for (const uint32_t flags : {0u, kTwoBits}) {
        WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
        const WEAVE_OPEN_STRUCT_tag args{0, 360, 5760, 0, flags, 0, 100, 1000, &g_host, nullptr};
        EXPECT_EQ(weave_open(&c, args, t.provider()), flags == kTwoBits ? 1 : 0) << flags;
        weave_destroy(c);
    }
}

// A page whose bottom cannot be planned (a page-end rule the planner does
// not know) is refused at open, before any line arrives; the same page with
// the built-in row opens.
TEST(WeaveOpen, PageThatCannotBePlannedIsRefused) {
    const uint8_t* rows = get_weave_table(kWeaveZoneRows, nullptr);
    ASSERT_NE(rows, nullptr);
    const int n = weave_value(rows, 0);
    std::vector<int16_t> values;
    for (int i = 0; i < 1 + 225 * n; ++i) values.push_back(weave_value(rows, static_cast<size_t>(i)));
    PatchedTables t;
    t.set(kWeaveZoneRows, values);
    Page p;
    p.hres = p.vres = 720;
    p.flags = kTwoBits | WEAVE_FLAG_KIND1;
    for (const int16_t rule : {int16_t{100}, int16_t{150}}) {
        values[static_cast<size_t>(1 + 210 * n + 10)] = rule;  // bottom rule of weave 210
        t.set(kWeaveZoneRows, values);
        WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
        const WEAVE_OPEN_STRUCT_tag args{0, 720, 720, 0, p.flags, 0, 100, 2000, &g_host, nullptr};
        EXPECT_EQ(weave_open(&c, args, t.provider()), rule == 100 ? 1 : 0) << rule;
        weave_destroy(c);
    }
}

// Interleaved modes of every zone family for the open-time plan.
struct PlannedMode {
    TAG_HEAD head;
    uint16_t hres;
    uint16_t vres;
    uint32_t flags;
};
constexpr PlannedMode kPlannedModes[] = {
    {0, 1440, 720, kTwoBits | WEAVE_FLAG_KIND1},
    {3, 1440, 720, kTwoBits | WEAVE_FLAG_KIND1 | WEAVE_FLAG_ZONE8},
    {3, 2880, 1440, kTwoBits | WEAVE_FLAG_KIND1},
    {3, 720, 720, kTwoBits | WEAVE_FLAG_KIND1 | WEAVE_FLAG_SUPER},
    {0, 360, 720, kTwoBits | WEAVE_FLAG_KIND1},
    {3, 720, 720, kTwoBits | WEAVE_FLAG_KIND1 | WEAVE_FLAG_ZONE8},
};

WEAVE_OPEN_STRUCT_tag planned_args(const PlannedMode& m, long lines) {
    return WEAVE_OPEN_STRUCT_tag{m.head, m.hres, m.vres, 0, m.flags, 0, 96, lines, &g_host, nullptr};
}

// The open plans a long page as a shorter one with fewer body periods: the
// planner steps and the length planned stay within one body period of the
// same figures from a long page to the longest, well below the page itself.
TEST(WeaveOpen, OpenWorkDoesNotGrowWithThePageLength) {
    for (const PlannedMode& m : kPlannedModes) {
        int64_t fewest_steps = INT64_MAX, most_steps = 0;
        int32_t shortest = INT32_MAX, longest = 0;
        for (const long lines : {30000L, 30001L, 30007L, 100000L, 100003L, long{QV_MAX_PAGE_LINES}}) {
            WEAVE_CONTEXT_STRUCT_tag* c =
                weave_open_page(planned_args(m, lines), weave_builtin_tables(), true);
            ASSERT_NE(c, nullptr) << m.hres << "x" << m.vres << " " << lines;
            EXPECT_EQ(c->mode.page_lines, lines);
            fewest_steps = std::min(fewest_steps, c->trial_steps);
            most_steps = std::max(most_steps, c->trial_steps);
            shortest = std::min(shortest, c->trial_lines);
            longest = std::max(longest, c->trial_lines);
            weave_destroy(c);
        }
        EXPECT_GT(fewest_steps, 0);
        EXPECT_LT(longest, 12000) << m.hres << "x" << m.vres;
        EXPECT_LT(most_steps, 2 * fewest_steps) << m.hres << "x" << m.vres;
        EXPECT_LT(longest - shortest, 2000) << m.hres << "x" << m.vres;
    }
}

// The shortened plan against the plan of the whole page (the straightforward
// form): both open or both refuse, at random page lengths of every mode, and
// a page whose bottom cannot be planned is refused by both at any length.
TEST(WeaveOpen, ShortenedPlanAgreesWithTheWholePage) {
    std::mt19937 rng(30);
    for (const PlannedMode& m : kPlannedModes) {
        for (int trial = 0; trial < 10; ++trial) {
            const long lines = 1 + long(rng() % 9000);
            const WEAVE_OPEN_STRUCT_tag args = planned_args(m, lines);
            WEAVE_CONTEXT_STRUCT_tag* whole = weave_open_page(args, weave_builtin_tables(), false);
            WEAVE_CONTEXT_STRUCT_tag* shortened = weave_open_page(args, weave_builtin_tables(), true);
            EXPECT_EQ(whole != nullptr, shortened != nullptr) << m.hres << "x" << m.vres << " " << lines;
            weave_destroy(whole);
            weave_destroy(shortened);
        }
    }
    const uint8_t* rows = get_weave_table(kWeaveZoneRows, nullptr);
    ASSERT_NE(rows, nullptr);
    const int n = weave_value(rows, 0);
    std::vector<int16_t> values;
    for (int i = 0; i < 1 + 225 * n; ++i) values.push_back(weave_value(rows, static_cast<size_t>(i)));
    values[static_cast<size_t>(1 + 210 * n + 10)] = 150;  // an unknown bottom rule of weave 210
    PatchedTables t;
    t.set(kWeaveZoneRows, values);
    for (const long lines : {2000L, 9000L, 50000L}) {
        const WEAVE_OPEN_STRUCT_tag args{0, 720, 720, 0, kTwoBits | WEAVE_FLAG_KIND1, 0, 100, lines, &g_host, nullptr};
        EXPECT_EQ(weave_open_page(args, t.provider(), false), nullptr) << lines;
        EXPECT_EQ(weave_open_page(args, t.provider(), true), nullptr) << lines;
    }
}

TEST(WeaveClose, NullIsAccepted) { EXPECT_EQ(QV_Close(nullptr), 1); }

// A one-plane line block of `count` lines from `first`, all bytes `value`.
struct Block {
    std::vector<uint8_t> data;
    LINE_BLOCK_STRUCT_tag block{};
    RASTER_INPUT_STRUCT_tag input{};
    Block(int32_t first, int32_t count, uint8_t value = 0x55, int32_t bytes = 100)
        : data(static_cast<size_t>(bytes) * static_cast<size_t>(count), value) {
        block.bytes_per_row = bytes;
        block.first_line = first;
        block.line_count = count;
        block.planes[0] = data.data();
        input.kind = 1;
        input.data = &block;
    }
};

TEST(WeavePutLines, RefusalsLeaveTheErrorWord) {
    Opened o(Page{});
    ASSERT_EQ(o.result, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = o.ctx;
    Block b(0, 1);
    EXPECT_EQ(QV_PutLines(nullptr, &b.input, 0, 1, 0), 0);
    c->pass_state.error = 77;
    EXPECT_EQ(QV_PutLines(c, nullptr, 0, 1, 0), 0);
    EXPECT_EQ(c->pass_state.error, 77);
    RASTER_INPUT_STRUCT_tag unknown = b.input;
    unknown.kind = 2;
    EXPECT_EQ(QV_PutLines(c, &unknown, 0, 1, 0), 0);
    EXPECT_EQ(c->pass_state.error, 77);
    // Lines come in order: a block that starts at or before the last stored
    // line is refused.
    EXPECT_EQ(QV_PutLines(c, &b.input, 0, 0, 0), 1);
    EXPECT_EQ(c->pass_state.last_stored_line, 0);
    EXPECT_EQ(QV_PutLines(c, &b.input, 0, 0, 0), 0);
    Block negative(1, 1);
    negative.block.line_count = -1;
    EXPECT_EQ(QV_PutLines(c, &negative.input, 0, 0, 0), 0);

    Page refused;
    refused.flags |= WEAVE_FLAG_NO_PUT;
    Opened r(refused);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.ctx->pool.slots, nullptr);
    EXPECT_EQ(QV_PutLines(r.ctx, &b.input, 0, 0, 0), 0);
    EXPECT_EQ(QV_PutLines(r.ctx, &b.input, 1, 0, 0), 0);
}

TEST(WeavePutLines, GapBecomesBlankLines) {
    Opened o(Page{});
    ASSERT_EQ(o.result, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = o.ctx;
    c->head.window_mode = 0;  // keep empty lines in their slots
    Block b(5, 2);
    ASSERT_EQ(QV_PutLines(c, &b.input, 0, 0, 0), 1);
    EXPECT_EQ(c->pass_state.last_stored_line, 6);
    for (int64_t line = 0; line < 7; ++line) {
        LINE_SLOT_STRUCT_tag* slot = slot_find(c, line);
        ASSERT_NE(slot, nullptr) << line;
        EXPECT_EQ(slot->empty[0], line < 5 ? 1 : 0) << line;
    }
    // The stored data sits at the start of the line; the rest is zero.
    const uint8_t* stored = slot_plane_line(c, slot_find(c, 5), 0);
    EXPECT_EQ(stored[0], 0x55);
    EXPECT_EQ(stored[99], 0x55);
    EXPECT_EQ(stored[100], 0x00);
    EXPECT_EQ(slot_find(c, 5)->left_blank[0], 0);
    EXPECT_EQ(slot_find(c, 5)->right_blank[0], c->mode.line_bytes - 100);
}

TEST(WeavePutLines, WindowModeReleasesEmptyLinesAtOnce) {
    Opened o(Page{});  // weave 186 releases lines in line order
    ASSERT_EQ(o.result, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = o.ctx;
    ASSERT_EQ(c->head.window_mode, 1);
    ASSERT_EQ(c->pass_state.window_line, c->pass_state.current_head_line);
    Block empty(0, 1, 0x00);
    ASSERT_EQ(QV_PutLines(c, &empty.input, 0, 0, 0), 1);
    EXPECT_EQ(slot_find(c, 0), nullptr);  // nothing to wait for
    Block data(1, 2);
    ASSERT_EQ(QV_PutLines(c, &data.input, 0, 0, 0), 1);
    // The first line with data moves the window; later lines keep it.
    EXPECT_EQ(c->pass_state.window_line, 1);
    EXPECT_NE(slot_find(c, 2), nullptr);
}

TEST(WeavePutLines, FullPhaseWithoutPrintingFailsWithError1) {
    Opened o(Page{});
    ASSERT_EQ(o.result, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = o.ctx;
    Block first(0, 90);
    ASSERT_EQ(QV_PutLines(c, &first.input, 0, 0, 0), 1);
    Block next(90, 1);
    EXPECT_EQ(QV_PutLines(c, &next.input, 0, 0, 0), 0);
    EXPECT_EQ(c->pass_state.error, WEAVE_ERR_NO_SLOT);
    EXPECT_EQ(c->pass_state.last_stored_line, 89);
}

TEST(WeavePutLines, WindowMovesByWholePages) {
    Page p;
    p.nominal = 50;
    Opened o(p);
    ASSERT_EQ(o.result, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = o.ctx;
    Block b(0, 60);
    ASSERT_EQ(QV_PutLines(c, &b.input, 0, 0, 0), 1);
    EXPECT_EQ(c->mode.page_lines, 100);
    EXPECT_EQ(c->mode.nominal_page_lines, 100);
    EXPECT_EQ(c->zones[ZONE_BODY].end_line, 100);
}

// A first line the page cannot hold is refused at once: no gap line is
// stored (the work does not grow with the line number), and the page goes
// on with its own lines.
TEST(WeavePutLines, FirstLineBeyondThePageIsRefusedAtOnce) {
    Opened o(Page{});
    ASSERT_EQ(o.result, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = o.ctx;
    const int32_t before = c->pass_state.last_stored_line;
    for (const int32_t first : {1000, 20000000, INT32_MAX - 1, INT32_MAX}) {
        Block b(first, 1);
        EXPECT_EQ(QV_PutLines(c, &b.input, 0, 1, 0), 0) << first;
        EXPECT_EQ(c->pass_state.error, WEAVE_ERR_RULE) << first;
        EXPECT_EQ(c->pass_state.last_stored_line, before) << first;
    }
    Block last(999, 1);
    EXPECT_EQ(QV_PutLines(c, &last.input, 0, 1, 0), 1);
    EXPECT_EQ(c->pass_state.last_stored_line, 999);
}

// Pages longer than QV_MAX_PAGE_LINES are refused at open, before any plan,
// whether the nominal lines or the descriptor's lines are too many.
TEST(WeaveOpen, PagesBeyondTheLongestPageAreRefused) {
    for (const long lines : {long{QV_MAX_PAGE_LINES} + 1, 1000000L, long{INT32_MAX}}) {
        Page p;
        p.hres = 2880;
        p.vres = 1440;
        p.head = 3;
        p.flags = kTwoBits | WEAVE_FLAG_KIND1;
        p.nominal = lines;
        Opened o(p);
        EXPECT_EQ(o.result, 0) << lines;
        EXPECT_EQ(o.ctx, nullptr);
    }
    const PAGE_INFO0_STRUCT_tag longer{QV_MAX_PAGE_LINES + 1, 0xFFFF};
    const PAGE_INFO_STRUCT_tag info = kind0(&longer);
    Page p;
    p.info = &info;
    Opened o(p);
    EXPECT_EQ(o.result, 0);
}

// Vertical plane offsets of a page descriptor up to the head's height (its
// nozzles at their pitch) open; larger ones, either way or as a spread
// between planes, are refused by the open and the memory sizes alike, before
// anything is planned, however far they reach (an offset of 32767 at 1 dpi
// is 47 million lines at 1440 lines per inch).
TEST(WeaveOpen, PlaneOffsetsBeyondTheHeadAreRefused) {
    struct ModeCase {
        TAG_HEAD head;
        uint16_t hres, vres;
        uint32_t flags;
    };
    const ModeCase modes[] = {{3, 1440, 720, kTwoBits | WEAVE_FLAG_KIND1},
                              {3, 2880, 1440, kTwoBits | WEAVE_FLAG_KIND1},
                              {3, 1440, 720, kTwoBits | WEAVE_FLAG_KIND1 | WEAVE_FLAG_ZONE8},
                              {0, 360, 120, kTwoBits}};
    for (const ModeCase& m : modes) {
        SCOPED_TRACE(testing::Message() << m.hres << "x" << m.vres << " flags " << m.flags);
        Page p;
        p.head = m.head;
        p.hres = m.hres;
        p.vres = m.vres;
        p.flags = m.flags;
        p.nominal = 3000;
        int64_t head = 0;
        int planes = 0;
        {
            Opened o(p);
            ASSERT_EQ(o.result, 1);
            head = int64_t{layouts_max_nozzles(o.ctx)} * o.ctx->mode.nozzle_pitch;
            planes = o.ctx->mode.planes;
        }
        ASSERT_GT(head, 2);
        ASSERT_LT(head, 3000);
        const auto h = static_cast<int16_t>(head);
        struct Case {
            int16_t resolution, first, second;
            int opens;  // -1: not the bound's to say
        };
        const auto v = static_cast<int16_t>(m.vres);
        const Case cases[] = {
            {v, h, 0, 1},
            {v, 0, h, 1},
            {v, static_cast<int16_t>(h + 1), 0, 0},
            {v, static_cast<int16_t>(-h - 1), 0, 0},
            // A spread a line beyond the head (a one-plane head has none).
            {v, static_cast<int16_t>(h / 2 + 1), static_cast<int16_t>(-(h - h / 2)), planes == 1 ? -1 : 0},
            {1, 32767, 0, 0},
            {1, -32768, 32767, 0},
            {v, 32767, -32768, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.resolution << ": " << c.first << ", " << c.second);
            int16_t offsets[13] = {c.resolution, c.first, c.second};
            const PAGE_INFO1_STRUCT_tag data{3000, 0xFFFF, nullptr, offsets};
            PAGE_INFO_STRUCT_tag info{};
            info.kind = 1;
            info.data = &data;
            p.info = &info;
            Opened o(p);
            if (c.opens < 0) continue;
            EXPECT_EQ(o.result, c.opens);
            unsigned long sizes[4] = {};
            EXPECT_EQ(QV_MemSize2(p.head, p.hres, p.vres, 0, p.flags, p.bytes_per_line, p.nominal, &g_host, &info,
                                  sizes),
                      c.opens);
        }
    }
}

TEST(WeavePutLines, PageWithoutLinesRefusesLinesWithError8) {
    Page p;
    p.nominal = 0;
    Opened o(p);
    ASSERT_EQ(o.result, 1);
    Block b(0, 1);
    EXPECT_EQ(QV_PutLines(o.ctx, &b.input, 0, 0, 0), 0);
    EXPECT_EQ(o.ctx->pass_state.error, WEAVE_ERR_RULE);
}

TEST(WeavePutLines, KindZeroBlockIsWidened) {
    Opened o(Page{});
    ASSERT_EQ(o.result, 1);
    std::vector<uint8_t> data(100, 0x0F);
    LINE_BLOCK6_STRUCT_tag small{};
    small.bytes_per_row = 100;
    small.first_line = 0;
    small.line_count = 1;
    small.planes[0] = data.data();
    ASSERT_EQ(QV_PutBlock(o.ctx, &small, 0, 0, 0), 1);
    EXPECT_EQ(slot_plane_line(o.ctx, slot_find(o.ctx, 0), 0)[0], 0x0F);
}

TEST(WeaveInfo, SelectorsAndBufferSizes) {
    Opened o(Page{});
    ASSERT_EQ(o.result, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = o.ctx;
    uint8_t buffer[8] = {};
    EXPECT_EQ(QV_GetInfo(nullptr, 0, buffer, 8), 0);
    EXPECT_EQ(QV_GetInfo(c, 0, nullptr, 8), 0);
    EXPECT_EQ(QV_GetInfo(c, 0, buffer, 0), 0);
    EXPECT_EQ(QV_GetInfo(c, 5, buffer, 8), 0);
    EXPECT_EQ(QV_GetInfo(c, -1, buffer, 8), 0);
    // The buffer must hold the whole value.
    EXPECT_EQ(QV_GetInfo(c, 0, buffer, 1), 0);
    EXPECT_EQ(QV_GetInfo(c, 2, buffer, 3), 0);
    std::memset(buffer, 0xAA, sizeof buffer);
    ASSERT_EQ(QV_GetInfo(c, 4, buffer, 2), 1);
    uint16_t v = 0;
    std::memcpy(&v, buffer, 2);
    EXPECT_EQ(v, 0xFF);  // record byte -1
    EXPECT_EQ(buffer[2], 0xAA);
    ASSERT_EQ(QV_GetInfo(c, 0, buffer, 2), 1);
    std::memcpy(&v, buffer, 2);
    EXPECT_EQ(v, c->mode.top_offset);
}

TEST(WeaveOptions, Selectors) {
    Opened o(Page{});
    ASSERT_EQ(o.result, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = o.ctx;
    EXPECT_EQ(QV_SetOption(nullptr, 0, 1), 0);
    EXPECT_EQ(QV_SetOption(c, 4, 1), 0);
    EXPECT_EQ(QV_SetOption(c, 0, 5), 1);
    EXPECT_EQ(c->head.option_flag, 1);
    EXPECT_EQ(QV_SetOption(c, 2, 40), 1);
    EXPECT_EQ(c->mode.limit_line, 40);
    // Right blank dots rounded up to 8 and turned into bytes (4 dots a byte).
    EXPECT_EQ(QV_SetOption(c, 3, 9), 1);
    EXPECT_EQ(c->options.first_right_blank, 4);
    EXPECT_EQ(QV_SetOption(c, 3, 4L * c->mode.line_bytes + 1), 0);
    EXPECT_EQ(QV_SetOption(c, 3, -8), 0);
    EXPECT_EQ(QV_SetOption(c, 1, 0), 1);

    Page mirror;
    mirror.flags |= WEAVE_FLAG_MIRROR;
    Opened m(mirror);
    ASSERT_EQ(m.result, 1);
    EXPECT_EQ(QV_SetOption(m.ctx, 1, 16), 0);
}

TEST(WeaveOptions, LinesBelowTheLimitLineAreStoredBlank) {
    Opened o(Page{});
    ASSERT_EQ(o.result, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = o.ctx;
    c->head.window_mode = 0;
    ASSERT_EQ(QV_SetOption(c, 2, 2), 1);
    Block b(0, 3);
    ASSERT_EQ(QV_PutLines(c, &b.input, 0, 0, 0), 1);
    EXPECT_EQ(slot_find(c, 1)->empty[0], 1);
    EXPECT_EQ(slot_find(c, 2)->empty[0], 0);
}

TEST(WeaveMemSize, SizesFollowThePoolAndLineLayout) {
    unsigned long sizes[4] = {};
    ASSERT_EQ(QV_MemSize(0, 360, 120, 0, kTwoBits, 100, &g_host, nullptr, sizes), 1);
    Opened o(Page{});
    ASSERT_EQ(o.result, 1);
    const unsigned long line =
        static_cast<unsigned long>(o.ctx->mode.planes * o.ctx->mode.line_bytes + o.ctx->mode.slot_pad);
    // All 90 slots in memory on top of the fixed part.
    EXPECT_EQ(sizes[0] - sizes[2], 90 * line);
    EXPECT_EQ(sizes[1] - sizes[2], sizeof(LINE_SLOT_STRUCT_tag) * 90 + 90 * line);
    EXPECT_EQ(sizes[3] % 65536, 0u);
    // 90 nozzle lines of the packed line bytes, plus 65735, down to 64 KiB.
    const unsigned long block = static_cast<unsigned long>(o.ctx->mode.line_bytes) * 90;
    EXPECT_EQ(sizes[3], (block + 65735) / 65536 * 65536);

    unsigned long sizes2[4] = {};
    ASSERT_EQ(QV_MemSize2(0, 360, 120, 0, kTwoBits, 100, 1000, &g_host, nullptr, sizes2), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sizes2[i], sizes[i]) << i;
    EXPECT_EQ(QV_MemSize(0, 360, 120, 0, kTwoBits, 100, &g_host, nullptr, nullptr), 0);
    EXPECT_EQ(QV_MemSize(0, 0, 120, 0, kTwoBits, 100, &g_host, nullptr, sizes), 0);
}

}  // namespace
}  // namespace inkdrv::test
