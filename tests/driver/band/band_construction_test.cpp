// Building a page's band processor: the records it derives, the colour tables
// and engine it makes, and its failures, none of which leaves anything behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "band_fixture.h"
#include "driver/color/builder/color_table.h"

namespace inkdrv::testing {
namespace {

using Events = std::vector<std::string>;

// The page is halved across and kept as it is down. Left edge and width are both odd, so halving
// has to round: the left edge 13 becomes 6 dots and the right edge 13 + 101 = 114 becomes 57,
// which leaves 51 dots between them.
Geo Halving() {
    Geo g;
    g.in = {720, 720};
    g.out = {360, 720};
    g.left = 13;
    g.width = 101;
    return g;
}

// The message a construction throws, or "" when it succeeds.
std::string BuildError(Harness& h) {
    // Only thrown strings are caught; any other exception passes through and fails the test. On
    // success the processor is dropped at the end of the statement, so its releases have already
    // happened when the caller looks at the events.
    try {
        h.Make();
    } catch (const char* message) {
        return message;
    }
    return "";
}

TEST(BandConstruction, HalftoneRecord) {
    struct Case {
        const char* name;
        void (*change)(Harness&);
        // halving is 1 only where both the switch and option bit 0 are on, whereas tag follows the
        // switch alone: with option bits 0x100 the tag stays and halving drops to 0.
        int32_t color_kind, ink_kind, bits, repeat, halving, tag;
        uint32_t plane_stride;
    };
    // 720 -> 360 dpi across, 720 down; left 13 at 2 bits: 6 + 51 dots, line width 64.
    const Case cases[] = {
        {"halving with the switch and option bit 0", [](Harness&) {}, 1, 3, 2, -1, 1, kHalvingTag, 30},
        {"switch off: no halving, no tag", [](Harness& h) { h.param.halving_switch = 0; }, 1, 3, 2, -1, 0, 0, 30},
        {"option bit 0 clear: the tag alone", [](Harness& h) { h.param.option_bits = 0x100; }, 1, 3, 2, -1, 0,
         kHalvingTag, 30},
        {"black ink only: colour kind and plane stride 0", [](Harness& h) { h.param.ink_kind = 0; }, 0, 0, 2, -1,
         1, kHalvingTag, 0},
        {"print settings override ink kind and bits",
         [](Harness& h) {
             // Both settings replace values in the record, ink kind 3 by 5 and 2 bits by 1, while
             // the colour kind and the plane stride stay as they were.
             h.param.ink_kind_value = 5;
             h.param.bits_per_dot = 1;
         },
         1, 5, 1, -1, 1, kHalvingTag, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(Halving(), {});
        c.change(h);
        auto p = h.Make();
        const HALFTONE_PARAM_STRUCT_tag& r = p->GetHalftoneParam();
        EXPECT_EQ(r.halftone_code, 1);
        EXPECT_EQ(r.reserved1, 0);
        EXPECT_EQ(r.color_kind, c.color_kind);
        EXPECT_EQ(r.ink_kind, c.ink_kind);
        EXPECT_EQ(r.hres, 360);
        EXPECT_EQ(r.vres, 720);
        EXPECT_EQ(r.bits_per_dot, c.bits);
        EXPECT_EQ(r.repeat_code, c.repeat);
        EXPECT_EQ(r.second_line, 0);
        EXPECT_EQ(r.line_width, 64);
        EXPECT_EQ(r.halving, c.halving);
        EXPECT_EQ(r.tag, c.tag);
        EXPECT_EQ(p->GetPlaneStride(), c.plane_stride);
        // The builder and the engine see the same record.
        EXPECT_EQ(std::memcmp(&Fake().halftone, &r, sizeof r), 0);
    }
}

TEST(BandConstruction, DeviceRecordAndSettingsList) {
    static const char kRows[] = "CW:1";
    struct Case {
        const char* name;
        int32_t gamma;
        const void* cw_rows;
        int32_t reserved, has_value;
        // has_value or reserved alone is enough to get a list but adds no entry to it, so a list
        // with count 0 has to be told apart from no list.
        bool list;  // a list at all
        std::vector<uint32_t> keys;
    };
    const Case cases[] = {
        {"gamma only", 180, nullptr, 0, 0, true, {kSettingGamma}},
        {"nothing to say: no list", 0, nullptr, 0, 0, false, {}},
        {"head-ID rows only", 0, kRows, 0, 0, true, {kSettingHeadIdRows}},
        {"gamma and rows", 180, kRows, 0, 0, true, {kSettingGamma, kSettingHeadIdRows}},
        {"the device value alone: an empty list", 0, nullptr, 0, 1, true, {}},
        {"page word 13 alone: an empty list", 0, nullptr, 1, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({}, {});
        // Values and signs differ between neighbouring adjustment fields, so two mixed-up fields
        // would show in the checks below. The word before cw_rows stays 0 because a page with
        // must_be_zero set is refused.
        h.page = PAGE_PARAM_STRUCT_tag{1, 2, 0, 1, -7, 8, -9, 10, -11, 12, c.gamma, 0, c.cw_rows, c.reserved};
        h.param.has_device_value = c.has_value;
        h.param.device_value = 77;
        h.param.sub_type = 3;
        auto p = h.Make();
        ASSERT_EQ(Fake().devices.size(), 1u);
        const DEVICE_INFO_STRUCT_tag& d = Fake().devices[0];
        EXPECT_EQ(d.reserved0, 0);
        EXPECT_EQ(d.brightness, -7);
        EXPECT_EQ(d.contrast, 8);
        EXPECT_EQ(d.saturation, -9);
        EXPECT_EQ(d.channel_offset[0], 10);
        EXPECT_EQ(d.channel_offset[1], -11);
        EXPECT_EQ(d.channel_offset[2], 12);
        EXPECT_EQ(d.sub_type, 3);
        EXPECT_EQ(d.media_index, 23);
        EXPECT_EQ(d.page_check, 0);
        EXPECT_EQ(d.doc_kind, 2);
        ASSERT_EQ(d.settings != nullptr, c.list);
        if (!c.list) continue;
        ASSERT_EQ(d.settings->count, static_cast<int32_t>(c.keys.size()));
        for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(d.settings->entries[i].key, c.keys[i]);
        const void* gamma = find_setting(kSettingGamma, d.settings);
        if (c.gamma != 0) {
            ASSERT_NE(gamma, nullptr);
            EXPECT_EQ(*static_cast<const int32_t*>(gamma), 180);
        }
        if (c.cw_rows != nullptr) {
            // Compares addresses, not text: the list hands on the caller's own pointer to the
            // rows.
            EXPECT_EQ(find_setting(kSettingHeadIdRows, d.settings), kRows);
        }
    }
    // A missing sub-type reads 0.
    Harness h({}, {});
    auto p = h.Make();
    EXPECT_EQ(p->GetDeviceInfo().sub_type, 0);
}

TEST(BandConstruction, TablesPerPageKind) {
    struct Case {
        int32_t page_kind;
        std::vector<int32_t> doc_kinds;  // one per table built
    };
    // Kinds 5, 2, 4 and 6 use a table of their own number, and 3 falls to table 0. Kinds 10 and 11
    // build two, the first for 2 and the second for 0 or 5, in that order.
    const Case cases[] = {{5, {5}}, {2, {2}}, {4, {4}}, {6, {6}}, {3, {0}}, {10, {2, 0}}, {11, {2, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "page kind " << c.page_kind);
        Job j;
        j.page_kind = c.page_kind;
        Harness h({}, j);
        auto p = h.Make();
        EXPECT_EQ(p->IsTwoTable(), c.doc_kinds.size() == 2);
        ASSERT_EQ(Fake().devices.size(), c.doc_kinds.size());
        for (size_t i = 0; i < c.doc_kinds.size(); ++i) {
            EXPECT_EQ(Fake().devices[i].doc_kind, c.doc_kinds[i]);
            ASSERT_NE(Fake().luts[i], nullptr);
            EXPECT_EQ(Fake().luts[i]->cmm_id, c.doc_kinds[i]);
        }
        if (c.doc_kinds.size() == 1) {
            EXPECT_EQ(Fake().luts[1], nullptr);
        }
    }
}

TEST(BandConstruction, ResourcesAreFetchedAndHandedOnWithTheirSize) {
    Harness h({}, {});
    {
        // The block ends the processor's life early, so that its releases can be read from the
        // event list afterwards.
        auto p = h.Make();
        // The table asks for resources 0 and 11 one after the other, and each is fetched and
        // handed over before the next. Only then is the descriptor taken and the engine made,
        // which goes through the same rounds with 200 and 201.
        EXPECT_EQ(Fake().events,
                  (Events{"table_create 5", "fetch 0", "table_step 0 size 4", "fetch 11", "table_step 11 size 4",
                          "table_lut", "engine_create", "fetch 200", "engine_step 200 size 4", "fetch 201",
                          "engine_step 201 size 4"}));
        EXPECT_EQ(p->Reuse(&h.param), 0);  // every page gets a new processor
        Fake().events.clear();
    }
    // The tables go first, then the engine.
    EXPECT_EQ(Fake().events, (Events{"table_destroy 5", "engine_destroy"}));
    EXPECT_EQ(Fake().live_tables, 0);
    EXPECT_EQ(Fake().live_engines, 0);

    // An engine that needs nothing more is used as created.
    Harness h2({}, {});
    // With no ids to ask for, table and engine skip the fetch and step rounds. The lists have to
    // be emptied before Make, which runs those rounds.
    Fake().engine_ids = {};
    Fake().table_ids = {};
    auto p = h2.Make();
    EXPECT_EQ(Fake().events, (Events{"table_create 5", "table_lut", "engine_create"}));
}

TEST(BandConstruction, FailuresLeaveNothingBehind) {
    struct Case {
        const char* name;
        void (*setup)(Harness&);
        std::string message;
        // Listed in order of release; an object that was never created must not appear.
        Events destroyed;
    };
    // fail_table_create holds the position of the failing call counted from 0, fail_fetch a
    // resource id, and fail_engine_create and fail_destroy a result code.
    const Case cases[] = {
        {"first table cannot be created", [](Harness&) { Fake().fail_table_create = 0; }, "HT Exception", {}},
        {"a table step fails", [](Harness&) { Fake().fail_table_step = 1; }, "HT Exception", {"table_destroy 5"}},
        {"a table resource is missing", [](Harness&) { Fake().fail_fetch = 11; }, "HT Exception",
         {"table_destroy 5"}},
        {"no descriptor", [](Harness&) { Fake().null_lut = true; }, "HT Exception", {"table_destroy 5"}},
        {"second table cannot be created",
         [](Harness& h) {
             // Kind 11 builds the tables for 2 and 5; the second one fails, so only the first is
             // there to release.
             h.page.page_kind = 11;
             Fake().fail_table_create = 1;
         },
         "HT Exception", {"table_destroy 2"}},
        {"engine cannot be created",
         [](Harness& h) {
             // Both tables exist by now but the engine does not, so no engine_destroy is expected.
             h.page.page_kind = 11;
             Fake().fail_engine_create = kResultUnsupported;
         },
         "HT Exception", {"table_destroy 2", "table_destroy 5"}},
        {"an engine step fails",
         [](Harness& h) {
             // Kind 10 builds tables 2 and 0. The engine was created before its step failed, so it
             // is released too, after them.
             h.page.page_kind = 10;
             Fake().fail_engine_step = 1;
         },
         "HT Exception", {"table_destroy 2", "table_destroy 0", "engine_destroy"}},
        {"an engine resource is missing", [](Harness&) { Fake().fail_fetch = 201; }, "HT Exception",
         {"table_destroy 5", "engine_destroy"}},
        {"failing releases still release everything",
         [](Harness& h) {
             // Releases report an error here, yet the remaining ones still run and the message
             // stays that of the failed build.
             h.page.page_kind = 11;
             Fake().fail_engine_step = 0;
             Fake().fail_destroy = kResultFreeFailed;
         },
         "HT Exception", {"table_destroy 2", "table_destroy 5", "engine_destroy"}},
        {"page word 11 set", [](Harness& h) { h.page.must_be_zero = 1; }, "Illegal Parameter Exception", {}},
        {"widening into a kind without a rule",
         [](Harness& h) {
             h.param.grey_widening = 1;
             h.param.color_kind = 5;
         },
         "Illegal Parameter Exception", {}},
        {"widening for black ink only",
         [](Harness& h) {
             h.param.grey_widening = 1;
             h.param.ink_kind = 0;
         },
         "Illegal Parameter Exception", {}},
        {"unknown source format", [](Harness& h) { h.param.source_format = 5; }, "Illegal Parameter Exception", {}},
        {"two tables from four-byte rows",
         [](Harness& h) {
             // Format 3 with colour kind 3 gets as far as building a table in
             // ColumnBuffersThatCannotBeHad, and kind 11 builds two tables from the default rows.
             // It is the combination that is refused.
             h.param.source_format = 3;
             h.param.color_kind = 3;
             h.page.page_kind = 11;
         },
         "Illegal Parameter Exception", {}},
        {"no sink", [](Harness& h) { h.param.sink = nullptr; }, "Illegal Parameter Exception", {}},
        {"no page record", [](Harness& h) { h.param.page = nullptr; }, "Illegal Parameter Exception", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({}, {});
        c.setup(h);
        EXPECT_EQ(BuildError(h), c.message);
        Events destroyed;
        for (const std::string& e : Fake().events)
            if (e.find("destroy") != std::string::npos) destroyed.push_back(e);
        EXPECT_EQ(destroyed, c.destroyed);
        EXPECT_EQ(Fake().live_tables, 0);
        EXPECT_EQ(Fake().live_engines, 0);
        // Parameters are checked before the first table is made, so a refusal has nothing to
        // release.
        if (c.message == "Illegal Parameter Exception") {
            EXPECT_EQ(Fake().table_creates, 0);
        }
    }
}

// The column buffers come after the tables and the engine; when they cannot
// be had, the tables and the engine go.
TEST(BandConstruction, ColumnBuffersThatCannotBeHad) {
    Geo g;
    g.planes = 1;
    g.bpp = 1;
    g.width = 270'000'000;  // four bytes a pixel: beyond the largest block
    Job j = {};
    j.source_format = 3;
    j.color_kind = 3;
    j.columns = 1;
    Harness h(g, j);
    EXPECT_EQ(BuildError(h), "Memory Allocation Exception");
    // One creation proves that the build got past the table before it failed, so the zero counts
    // below come from releasing and not from never having started.
    EXPECT_EQ(Fake().table_creates, 1);
    EXPECT_EQ(Fake().live_tables, 0);
    EXPECT_EQ(Fake().live_engines, 0);
}

TEST(BandConstruction, FactoryPicksTheWalk) {
    Harness rows({}, {});
    auto r = rows.Make();
    EXPECT_NE(dynamic_cast<RowBandProcessor*>(r.get()), nullptr);
    Job j;
    j.columns = 1;
    Harness columns({}, j);
    auto c = columns.Make();
    EXPECT_NE(dynamic_cast<ColumnBandProcessor*>(c.get()), nullptr);
    // Null arguments are answered with a thrown string, like the other refusals, and not with a
    // null processor.
    EXPECT_THROW(CreateBandProcessor(nullptr, nullptr), const char*);
}

TEST(BandConstruction, PreFilterOfThePage) {
    Job j;
    j.source_format = 2;
    j.correction = 1;
    Harness h({}, j);
    auto p = h.Make();
    EXPECT_EQ(p->GetPreFilter().Kind(), PreFilterKind::kSwap);
    EXPECT_EQ(p->GetPreFilter().GetMode(), 1);
    // Widened grey pages are never corrected.
    Job w;
    w.source_format = 0;
    w.widening = 1;
    // A correction is asked for here, so the mode of 0 below shows that widening drops it.
    w.correction = 2;
    Harness hw({}, w);
    auto pw = hw.Make();
    EXPECT_EQ(pw->GetPreFilter().GetMode(), 0);
    EXPECT_EQ(pw->GetWideningBytes(), 3);
}

// With the library's own back end the colour-table builder is not there yet:
// the page cannot start, and says so.
TEST(BandConstruction, LibraryBackEnd) {
    Harness h({}, {});
    try {
        // Built directly instead of through h.Make, so that the library's own back end is used and
        // not the fake one.
        RowBandProcessor p(&h.param);
        // Reached only if the constructor returns; without this line a successful build would pass
        // unnoticed.
        ADD_FAILURE() << "built without a colour-table builder";
    } catch (const char* message) {
        EXPECT_STREQ(message, "HT Exception");
    }
}

}  // namespace
}  // namespace inkdrv::testing
