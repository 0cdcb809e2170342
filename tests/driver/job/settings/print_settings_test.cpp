/*
 * Builds PrintSettings from a job and small in-memory decision tables, then checks the resulting
 * printer parameters, the order in which records are read, the selection keys offered for a record
 * and the errors thrown. MiniTables starts as a complete set that a test alters before building;
 * changes to its flag and stream lists reach the loader only once they are written back to the
 * directory. The item-stream test also feeds lists straight into an object that is already built,
 * so results of one list carry over to the next. The dot-table tests work out the expected bytes
 * and checksums on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "driver/foundation/errors.h"
#include "driver/job/settings/print_settings.h"
#include "fake_tables.h"
#include "support/job_settings.h"

namespace {

using inkdrv::KeyValueList;
using inkdrv::PrintSettings;
using inkdrv::SelectKeyRecord;
using inkdrv::testing::FakeDirectory;
using Pairs = std::vector<std::pair<int, int>>;

// Turns an error into text that can be compared; an empty string means that nothing was thrown.
// Only C string exceptions are caught, so one of another type passes through and fails the test.
template <typename F>
std::string thrown(F&& f) {
    try {
        f();
    } catch (const char* message) {
        return message;
    }
    return "";
}

// A colour job at 360 x 360 dpi, weave ON, cut sheet from the automatic tray.
JOB_SETTING_STRUCT_tag colour_job() {
    // The tests rely on the shared job for ink kind 3, paper source 7 and option bit 31, without
    // which the job is refused. Version 6 is needed for the later fields, such as the device
    // record and the output tray, to be read.
    JOB_SETTING_STRUCT_tag j = inkdrv::testing::ColorSheetSettings();
    j.version = 6;
    j.input_h_res = j.input_v_res = 360;
    j.print_h_res = j.print_v_res = 360;
    j.media_code = 1;
    return j;
}

// Decision records made of plain item nodes, shaped like the shipped ones.
struct MiniTables {
    FakeDirectory dir;
    // Some items are the high and low byte of one word: 11002 and 11003 give W = 24 * 256 + 5 =
    // 0x1805, 11004 and 11005 give F2 = 84 * 256 + 44 = 0x542C, and 11008 and 11009 give F3 = 3 *
    // 256 + 4 = 0x304. The checks below are written in terms of these words.
    Pairs flags = {{11000, 16}, {11001, 1},  {11002, 24}, {11003, 5}, {11004, 84},  {11005, 44},
                   {11006, 0},  {11007, 0},  {11008, 3},  {11009, 4}, {11010, 310}, {11011, 0},
                   {11012, 310}, {11013, 0}, {11014, -1}};
    // Items 12600, 12601 and 12602 are the kind, length and option of the dot table, so the
    // default is kind 12 with 78 bytes.
    Pairs stream = {{12000, 1},  {12001, 1},  {12002, 0}, {12003, 1},
                    {12103, 0},  {12100, 34}, {12600, 12}, {12601, 78}, {12602, 1}};

    MiniTables() {
        // A test replaces one of these records by calling Chain again with the same root. The root
        // node is overwritten and later nodes take fresh ids, so the old followers stay in the
        // directory but are no longer reached.
        dir.Chain(20050, {{10100, 1542}, {10101, 0}});
        dir.Chain(20000, {{10000, 0}, {10001, 0}, {10002, 0}, {10003, 1}, {10004, 1}});
        dir.Chain(25000, {{20000, 0}, {20003, 0}});
        dir.Chain(25020, {{20001, 3}});
        dir.Chain(25040, {{20002, 5}});
        dir.Chain(26000, {{21000, 0x1234}});
        dir.Chain(27000, {{24000, 0x1FF}, {24001, 0x2222}, {24002, 3}, {24003, 4}});
        dir.Chain(27500, {{24100, 1}, {24101, 2}, {24102, 0x303}, {24103, 4}, {24104, 5}, {24105, 6}});
        Commit();
    }
    // Writes the flag and stream records after a test changed them.
    void Commit() {
        // Monochrome jobs read record 20520, which differs only in item 11005: 44 | 1 = 45 sets
        // bit 0 of F2, giving 0x542D.
        Pairs mono = flags;
        for (auto& p : mono)
            if (p.first == 11005) p.second |= 1;
        dir.Chain(20500, flags);
        dir.Chain(20520, mono);
        dir.Chain(21000, stream);
    }
    // Pass flags or stream of this same object, since Commit writes only those two. The first
    // match is changed; an item not yet present goes to the end of the list, which is also its
    // place in the chain.
    void Set(Pairs& record, int item, int value) {
        for (auto& p : record)
            if (p.first == item) {
                p.second = value;
                Commit();
                return;
            }
        record.emplace_back(item, value);
        Commit();
    }
    void Drop(Pairs& record, int item) {
        // Dropping an item that is not there changes nothing.
        record.erase(std::remove_if(record.begin(), record.end(), [&](auto& p) { return p.first == item; }),
                     record.end());
        Commit();
    }
    std::unique_ptr<PrintSettings> Build(const JOB_SETTING_STRUCT_tag& job) {
        // The lookup holds a pointer to dir, so this object must outlive any use of it. Ids asked
        // for by several builds pile up in dir.asked.
        return std::make_unique<PrintSettings>(&job, dir.Lookup());
    }
    // The decision records asked for, in order.
    std::vector<int> Records() const {
        std::vector<int> out;
        // Follower nodes have ids from 30000 and the row table of the kind 8 test has id 26001, so
        // the filter keeps just the roots. A record that is loaded twice appears twice.
        for (int id : dir.asked)
            if (id >= 20000 && id <= 27500 && id % 10 == 0) out.push_back(id);
        return out;
    }
};

KeyValueList list_of(const Pairs& pairs) {
    KeyValueList list(100);
    // The casts store negative values as 16-bit words, -1 as 0xFFFF and -5 as 0xFFFB, just as the
    // fake directory does.
    for (auto& p : pairs) list.Append(static_cast<uint16_t>(p.first), static_cast<uint16_t>(p.second));
    return list;
}

TEST(PrintSettings, RefusedJobs) {
    // The tables are complete, so a refusal can only come from the job. It must carry
    // kIllegalParameter, while a faulty table gives kLoadResource.
    MiniTables t;
    struct Case {
        const char* name;
        void (*change)(JOB_SETTING_STRUCT_tag&);
    } cases[] = {
        {"ink kind 5", [](JOB_SETTING_STRUCT_tag& j) { j.ink_kind = 5; }},
        {"ink kind -1", [](JOB_SETTING_STRUCT_tag& j) { j.ink_kind = -1; }},
        {"bits 12 and 22", [](JOB_SETTING_STRUCT_tag& j) { j.option_bits |= (1u << 12) | (1u << 22); }},
        {"bits 21 and 24", [](JOB_SETTING_STRUCT_tag& j) { j.option_bits |= (1u << 21) | (1u << 24); }},
        {"roll and bit 26", [](JOB_SETTING_STRUCT_tag& j) { j.option_bits |= 1u | (1u << 26); }},
        {"bit 31 clear", [](JOB_SETTING_STRUCT_tag& j) { j.option_bits = 0x10; }},
        {"version 0", [](JOB_SETTING_STRUCT_tag& j) { j.version = 0; }},
    };
    for (const Case& c : cases) {
        // A fresh job for each case keeps one change from adding to the next.
        JOB_SETTING_STRUCT_tag job = colour_job();
        c.change(job);
        EXPECT_EQ(std::string(inkdrv::kIllegalParameter), thrown([&] { t.Build(job); })) << c.name;
    }
    EXPECT_EQ(std::string(inkdrv::kIllegalParameter),
              thrown([&] { PrintSettings s(nullptr, t.dir.Lookup()); }));
    // Each bit of a refused pair is fine alone.
    for (int b : {0, 12, 21, 22, 24, 26}) {
        JOB_SETTING_STRUCT_tag job = colour_job();
        job.option_bits |= 1u << b;
        EXPECT_EQ("", thrown([&] { t.Build(job); })) << b;
    }
}

TEST(PrintSettings, PlaneCounts) {
    // Indexed by ink kind: kind 3 has 6 planes. A count of 0 answers kinds without planes, among
    // them 5 and -1, which the test above sees refused as jobs.
    const int want[] = {1, 4, 3, 6, 7, 0, 7, 7, 0};
    for (int kind = 0; kind < 9; ++kind) EXPECT_EQ(want[kind], PrintSettings::GetInkCount(kind)) << kind;
    EXPECT_EQ(0, PrintSettings::GetInkCount(-1));
}

// The first four records are the same for each colour job; what follows depends on F2 bit 14, the
// dot-table kind and F3. Bit 3 of F3 (value 8) asks for the AF record 27000 and bit 6 (value 64)
// for the AF7 record 27500; with both set (72) only 27000 is read. The kind 0 case reads neither,
// although bit 3 is set.
TEST(PrintSettings, RecordOrderByDotTableKind) {
    const std::vector<int> head = {20050, 20000, 20500, 21000};
    // The first three records supply items 20000 to 20003, which then serve as selection keys for
    // 26000, so they have to be read before it.
    const std::vector<int> dots = {25000, 25020, 25040, 26000};
    struct Case {
        const char* name;
        int ink_kind, kind, f2_low, f3_low, paper_source;
        // Record 26000 appears twice where two passes are made: for the two halves of kind 0, and
        // for the two sources of kind 8 when the paper source is 7.
        std::vector<int> tail;
        // Kinds 5 and 13 have no dot records. They clear bit 14 of F2 (0x542C becomes 0x142C) and
        // bit 0 of W (0x1805 becomes 0x1804).
        int w, f2, two_source;
    } cases[] = {
        {"kind 12", 3, 12, 44, 4, 7, dots, 0x1805, 0x542C, -1},
        {"kind 12 + AF", 3, 12, 44, 8 | 4, 7, {25000, 25020, 25040, 26000, 27000}, 0x1805, 0x542C, -1},
        {"kind 12 + AF7", 3, 12, 44, 64 | 4, 7, {25000, 25020, 25040, 26000, 27500}, 0x1805, 0x542C, -1},
        {"AF over AF7", 3, 3, 44, 72, 7, {25000, 25020, 25040, 26000, 27000}, 0x1805, 0x542C, -1},
        {"kind 0", 3, 0, 44, 8, 7, {25000, 25020, 25040, 26000, 26000}, 0x1805, 0x542C, -1},
        {"kind 8 auto tray", 3, 8, 44, 4, 7, {25000, 25020, 25040, 26000, 26000}, 0x1805, 0x542C, 2},
        {"kind 8 other tray", 3, 8, 44, 4, 1, dots, 0x1805, 0x542C, 1},
        {"kind 5", 3, 5, 44, 4, 7, {}, 0x1804, 0x142C, -1},
        {"kind 13", 3, 13, 44, 4, 7, {}, 0x1804, 0x142C, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new set per case also starts with an empty list of asked ids.
        MiniTables t;
        t.Set(t.stream, 12600, c.kind);
        t.Set(t.flags, 11005, c.f2_low);
        t.Set(t.flags, 11009, c.f3_low);
        JOB_SETTING_STRUCT_tag job = colour_job();
        job.ink_kind = c.ink_kind;
        job.paper_source = c.paper_source;
        auto s = t.Build(job);
        std::vector<int> want = head;
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(want, t.Records());
        EXPECT_EQ(c.w, s->GetPrinterParam()->flag_w);
        EXPECT_EQ(c.f2, s->GetPrinterParam()->flag_f2);
        EXPECT_EQ(c.two_source, s->GetPrinterParam()->two_source_count);
    }

    // Monochrome jobs take the other flag record; F2 bit 14 clear ends the
    // load after the item stream.
    MiniTables t;
    JOB_SETTING_STRUCT_tag mono = colour_job();
    mono.ink_kind = 0;
    auto s = t.Build(mono);
    EXPECT_EQ((std::vector<int>{20050, 20000, 20520, 21000, 25000, 25020, 25040, 26000}), t.Records());
    EXPECT_EQ(0x542D, s->GetPrinterParam()->flag_f2);
    EXPECT_EQ(1, s->GetPlaneCount());

    MiniTables u;
    // 0x14 is 0x54 without 0x40, which is bit 14 of F2. Here the table itself clears the bit, so W
    // keeps its bit 0, unlike with kinds 5 and 13.
    u.Set(u.flags, 11004, 0x14);
    s = u.Build(colour_job());
    EXPECT_EQ(head, u.Records());
    EXPECT_EQ(0x142C, s->GetPrinterParam()->flag_f2);
    EXPECT_EQ(0x1805, s->GetPrinterParam()->flag_w);
}

// Each case starts from a complete set and spoils it in one respect, so the error can be traced to
// that record. Dot lengths 2 and 101 lie just outside the accepted range, and item 22100 would
// address byte 100, one past the last byte of the table.
TEST(PrintSettings, FailingRecordsThrowLoadResource) {
    struct Case {
        const char* name;
        void (*change)(MiniTables&);
    } cases[] = {
        {"no resolution row", [](MiniTables& t) { t.dir.Chain(20050, {{10101, 0}}); }},
        {"missing media item", [](MiniTables& t) { t.dir.Chain(20000, {{10000, 0}}); }},
        {"missing 11003", [](MiniTables& t) { t.Drop(t.flags, 11003); }},
        {"missing 11007", [](MiniTables& t) { t.Drop(t.flags, 11007); }},
        {"missing 11000 with W bit 15 clear", [](MiniTables& t) { t.Drop(t.flags, 11000); }},
        {"missing 11010", [](MiniTables& t) { t.Drop(t.flags, 11010); }},
        {"missing 12003", [](MiniTables& t) { t.Drop(t.stream, 12003); }},
        {"12102 negative", [](MiniTables& t) { t.Set(t.stream, 12102, -5); }},
        {"missing 20003", [](MiniTables& t) { t.dir.Chain(25000, {{20000, 0}}); }},
        {"missing 20001", [](MiniTables& t) { t.dir.Chain(25020, {{20009, 0}}); }},
        {"missing 20002", [](MiniTables& t) { t.dir.Chain(25040, {{20009, 0}}); }},
        {"dot length 2", [](MiniTables& t) { t.Set(t.stream, 12601, 2); }},
        {"dot length 101", [](MiniTables& t) { t.Set(t.stream, 12601, 101); }},
        {"dot length absent", [](MiniTables& t) { t.Drop(t.stream, 12601); }},
        {"dot value 0xFFFF", [](MiniTables& t) { t.dir.Chain(26000, {{22001, 0xFFFF}}); }},
        {"dot item outside the ranges", [](MiniTables& t) { t.dir.Chain(26000, {{22100, 1}}); }},
        {"AF record missing", [](MiniTables& t) { t.Set(t.flags, 11009, 8); t.dir.Remove(27000); }},
    };
    for (const Case& c : cases) {
        MiniTables t;
        c.change(t);
        EXPECT_EQ(std::string(inkdrv::kLoadResource), thrown([&] { t.Build(colour_job()); })) << c.name;
    }
    // W bit 15 set makes item 11000 optional.
    MiniTables t;
    // 0x98 as the high byte makes W = 0x9805, whose top bit is set, so the build succeeds without
    // item 11000.
    t.Set(t.flags, 11002, 0x98);
    t.Drop(t.flags, 11000);
    EXPECT_EQ(0x9805, t.Build(colour_job())->GetPrinterParam()->flag_w);
}

TEST(PrintSettings, DefaultsAndFlagRecordValues) {
    MiniTables t;
    // Stored as 0xFFFF, which reads as absent; with bit 0 of F2 clear the value then stays -1.
    t.Set(t.flags, 11017, -1);
    t.Set(t.flags, 11018, 1);
    JOB_SETTING_STRUCT_tag job = colour_job();
    // 0x1D has bits 0, 2, 3 and 4 set, so the flag of bit 1, super_flag, is the one that must read
    // 0.
    job.print_flags = 0x1D;  // weave ON, direction, bits 3 and 4
    // This replaces the option bits as a whole, so bit 31 has to be given again. Bit 26 is
    // accepted because the roll bit, bit 0, is clear.
    job.option_bits = 0x80000000u | (1u << 7) | (1u << 26);
    auto s = t.Build(job);
    const PRINTER_PARAM_STRUCT_tag& p = *s->GetPrinterParam();
    EXPECT_EQ(6, p.plane_count);
    EXPECT_EQ(-1, p.reserved_key50);
    EXPECT_EQ((std::array<int, 5>{1, 0, 1, 1, 1}),
              (std::array<int, 5>{p.weave_on, p.super_flag, p.direction, p.print_flag_selector, p.print_flag_spare}));
    EXPECT_EQ(1, p.option_bit[7]);
    EXPECT_EQ(1, p.option_bit[26]);
    EXPECT_EQ(0, p.option_bit[0]);
    EXPECT_EQ(1, p.source_given);
    EXPECT_EQ(1, p.horizontal_unit);  // W = 0x1805 has bit 11
    EXPECT_EQ(0, p.weave_kind2);      // item 11001 = 1
    EXPECT_EQ(1542, p.resolution_code);
    EXPECT_EQ(1, p.ph_value);
    EXPECT_EQ(0x304u, p.flag_f3);
    EXPECT_EQ(16, p.esc_e_value);
    EXPECT_EQ(310, p.top_correction);
    EXPECT_EQ(0xFFFF, p.band_sub_type);
    EXPECT_EQ(0xFFFF, p.band_bits_per_dot);  // absent
    EXPECT_EQ(-1, p.esc_k_value);     // absent, F2 bit 0 clear
    EXPECT_EQ(1, p.settings_string_flag);
    EXPECT_EQ(1, p.band_color_kind);
    EXPECT_EQ(1, p.option_word);
    EXPECT_EQ(0, p.spare_stream_value);
    EXPECT_EQ(0, p.leading_blank_lines);  // no T4AUTO
    EXPECT_EQ(-1, p.roll_advance);
    EXPECT_EQ(0xFFFF, p.ik_value);
    EXPECT_EQ(-1, p.fp_value);
    EXPECT_EQ(0, p.ex_count);
    // Unused pair entries hold 0xFFFF in both members, from the first entry to the sixteenth.
    EXPECT_EQ(0xFFFF, p.first_pairs[0].kind);
    EXPECT_EQ(0xFFFF, p.second_pairs[15].value);
    EXPECT_EQ(7, p.dot_table_source);
    // Kind 12 fills dot_table only, so the table for the first source keeps its 0xFF fill. The AF
    // block stays zero because bit 3 of F3 is clear.
    EXPECT_EQ(0xFF, p.dot_table_first[0]);
    EXPECT_EQ(0, p.af.byte_base);

    // Monochrome: F2 bit 0 set turns an absent 11017 into 1; 0 and above stay.
    JOB_SETTING_STRUCT_tag mono = colour_job();
    mono.ink_kind = 0;
    EXPECT_EQ(1, t.Build(mono)->GetPrinterParam()->esc_k_value);
    t.Set(t.flags, 11017, 0);
    EXPECT_EQ(0, t.Build(mono)->GetPrinterParam()->esc_k_value);
    // Weave ON with item 11001 = 0 is the second weave kind.
    t.Set(t.flags, 11001, 0);
    EXPECT_EQ(1, t.Build(colour_job())->GetPrinterParam()->weave_kind2);

    // AF and AF7 values take low bytes and 16-bit words.
    t.Set(t.flags, 11009, 8);
    // The result is kept in a variable because several values are read from it; the builds above
    // live only to the end of their statement.
    auto af = t.Build(colour_job());
    // Item 24000 holds 0x1FF and only its low byte is kept, while the 0x2222 of item 24001 is
    // taken as a full word.
    EXPECT_EQ(0xFF, af->GetPrinterParam()->af.byte_base);
    EXPECT_EQ(0x2222, af->GetPrinterParam()->af.first_value);
    EXPECT_EQ(4, af->GetPrinterParam()->af.byte_add);
    t.Set(t.flags, 11009, 64);
    auto af7 = t.Build(colour_job());
    EXPECT_EQ(0x303, af7->GetPrinterParam()->af7.first_value);
    EXPECT_EQ(6, af7->GetPrinterParam()->af7.byte2_add);
}

TEST(PrintSettings, ItemStreamOfRecord21000) {
    MiniTables t;
    JOB_SETTING_STRUCT_tag job = colour_job();
    // At a print resolution of 720 the 34 lines of item 12100 become 68. Both this and T4AUTO are
    // needed for that result.
    job.print_v_res = 720;
    job.option_bits |= 0x10010;  // T4AUTO
    auto s = t.Build(job);
    EXPECT_EQ(68, s->GetPrinterParam()->leading_blank_lines);

    // Lists applied directly; the three required items lead every list.
    const Pairs head = {{12000, 1}, {12001, 2}, {12002, 0x12}, {12003, 0x34}};
    // Puts the extra items after the required ones in the order given and parses them into the
    // object built above. The order matters because some items take their partner from the very
    // next entry. Nothing is reset between calls, so pairs from an earlier list remain.
    auto apply = [&](Pairs extra) {
        Pairs all = head;
        all.insert(all.end(), extra.begin(), extra.end());
        KeyValueList list = list_of(all);
        return s->ParseRecord(list, 21000);
    };
    // Item 12220 announces three EX entries and the next three items are used up for them: 12221
    // sets byte 0, the unknown 12999 sets nothing and 12223 sets byte 2. Item 12228 then comes too
    // late. Items 12210 and 12211 join to 0xB0FF, and the unknown 4711 is skipped without failing
    // the list.
    ASSERT_EQ(1, apply({{12100, 34}, {12101, 600}, {12102, 3}, {12103, 9}, {12210, 0xB0}, {12211, 0xFF},
                        {12220, 3}, {12221, 0xAB}, {12999, 1}, {12223, 0xCD}, {12228, 0x77},
                        {12300, 5}, {12304, 6}, {12500, 0x82}, {12501, 71}, {12200, 0x40}, {12201, 300},
                        {12601, 50}, {12600, 9}, {12602, 4}, {4711, 1}}));
    const PRINTER_PARAM_STRUCT_tag& p = *s->GetPrinterParam();
    EXPECT_EQ(0x1234, p.option_word);
    EXPECT_EQ(2, p.band_halving_switch);
    EXPECT_EQ(68, p.leading_blank_lines);
    EXPECT_EQ(600, p.roll_advance);
    EXPECT_EQ(3, p.ik_value);
    EXPECT_EQ(9, p.spare_stream_value);
    EXPECT_EQ(0xB0FF, p.fp_value);
    EXPECT_EQ(3, p.ex_count);
    EXPECT_EQ((std::array<int, 8>{0xAB, 0xFF, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
              (std::array<int, 8>{p.ex_bytes[0], p.ex_bytes[1], p.ex_bytes[2], p.ex_bytes[3], p.ex_bytes[4],
                                  p.ex_bytes[5], p.ex_bytes[6], p.ex_bytes[7]}));  // 12228 came after the 3
    EXPECT_EQ(0, p.first_pairs[0].kind);
    EXPECT_EQ(5, p.first_pairs[0].value);
    EXPECT_EQ(0x81, p.first_pairs[1].kind);
    // Here the kind comes from the value of item 12500 and the value from item 12501, whereas
    // items 12300 and 12304 imply their kind by their own number.
    EXPECT_EQ(0x82, p.first_pairs[2].kind);
    EXPECT_EQ(71, p.first_pairs[2].value);
    EXPECT_EQ(0xFFFF, p.first_pairs[3].kind);
    EXPECT_EQ(0x40, p.second_pairs[0].kind);
    EXPECT_EQ(300, p.second_pairs[0].value);
    EXPECT_EQ(50, p.dot_table_length);
    EXPECT_EQ(9, p.dot_table_kind);
    EXPECT_EQ(4, p.dot_table_option);

    // Without T4AUTO, or with a negative value, no leading blank lines.
    MiniTables u;
    JOB_SETTING_STRUCT_tag plain = colour_job();
    plain.print_v_res = 720;
    EXPECT_EQ(0, u.Build(plain)->GetPrinterParam()->leading_blank_lines);
    // The list holds 0xFFFE, which has to be read as a signed number to count as negative.
    ASSERT_EQ(1, apply({{12100, -2}}));
    EXPECT_EQ(0, s->GetPrinterParam()->leading_blank_lines);

    // A pair table keeps 16 entries.
    Pairs many;
    // Entries 0 to 2 are taken, so i = 0 lands in entry 3 and i = 12 in entry 15. The values 13 to
    // 19 are dropped and the list is still accepted.
    for (int i = 0; i < 20; ++i) many.emplace_back(12301, i);
    ASSERT_EQ(1, apply(many));
    EXPECT_EQ(12, s->GetPrinterParam()->first_pairs[15].value);  // 3 entries were there already

    struct Bad {
        const char* name;
        Pairs extra;
    } bad[] = {
        {"12102 negative", {{12102, -5}}},
        {"12200 last", {{12200, 1}}},
        {"12200 without 12201", {{12200, 1}, {12211, 1}}},
        {"12210 last", {{12210, 1}}},
        {"12500 without 12501", {{12500, 1}, {12300, 1}}},
    };
    // Called directly, the parser answers 0 for a bad list; the same fault met during a build is
    // thrown as kLoadResource.
    for (const Bad& b : bad) EXPECT_EQ(0, apply(b.extra)) << b.name;
    // EX bytes at the end of the list: the stream simply ends.
    ASSERT_EQ(1, apply({{12220, 2}, {12222, 0x42}}));
    EXPECT_EQ(2, s->GetPrinterParam()->ex_count);
    EXPECT_EQ(0x42, s->GetPrinterParam()->ex_bytes[1]);
    KeyValueList missing = list_of({{12000, 1}, {12001, 1}, {12003, 1}});
    EXPECT_EQ(0, s->ParseRecord(missing, 21000));
    KeyValueList any = list_of(head);
    EXPECT_EQ(0, s->ParseRecord(any, 12345));
}

TEST(PrintSettings, DotTableOptionValue) {
    struct Case {
        uint32_t bits;
        // Bit 21 forces the option to 0 and bit 24 forces it to 1, whatever the item says. With
        // neither bit the item decides, and -1 stands for an absent item.
        int item, want;
    } cases[] = {{0, 4, 4}, {1u << 21, 4, 0}, {1u << 24, 4, 1}, {0, -1, -1}};
    for (const Case& c : cases) {
        MiniTables t;
        if (c.item == -1)
            t.Drop(t.stream, 12602);
        else
            t.Set(t.stream, 12602, c.item);
        JOB_SETTING_STRUCT_tag job = colour_job();
        job.option_bits |= c.bits;
        auto s = t.Build(job);
        EXPECT_EQ(c.want, s->GetPrinterParam()->dot_table_option);
        // Byte 10 of the dot table carries it, 0 when it is absent.
        EXPECT_EQ(c.want == -1 ? 0 : c.want, s->GetPrinterParam()->dot_table[10]);
    }
}

// Adds the bytes before the last two, which hold the sum with the low byte first: for length 78,
// bytes 0 to 75 are added and the sum goes to 76 and 77. The length must be at least 3. At the
// greatest length, 100, the sum is at most 98 * 255 = 24990, so the cast loses nothing.
uint16_t checksum(const uint8_t* table, int length) {
    uint32_t sum = 0;
    for (int i = 0; i <= length - 3; ++i) sum += table[i];
    return static_cast<uint16_t>(sum);
}

TEST(PrintSettings, DotTableKind12Bytes) {
    MiniTables t;
    // Items 22000 + n set byte n, 21000 + n a word at byte 2n, and 23001 + n a word at byte 2n +
    // 1, low byte first. Items 22006, 22011 and 22076 aim at bytes that the code sets itself, to
    // show that its own values are written after those of the record.
    t.dir.Chain(26000, {{21000, 0x1234}, {22006, 0x99}, {22007, 7}, {21006, 0x4BCD}, {23005, 0x0102},
                        {22011, 0x55}, {22075, 0x75}, {22076, 0x66}});
    JOB_SETTING_STRUCT_tag job = colour_job();
    job.option_bits |= (1u << 12) | (1u << 13) | 0x10010;  // byte 6 = 2, byte 8 = 3 (T4AUTO)
    auto s = t.Build(job);
    const PRINTER_PARAM_STRUCT_tag& p = *s->GetPrinterParam();
    std::array<uint8_t, 100> want;
    // Bytes that nothing sets keep 0xFF, including those from 78 to 99 beyond the table's length.
    want.fill(0xFF);
    want[0] = 0x34, want[1] = 0x12;  // 21000 + 0: bytes 0, 1
    want[7] = 7;                     // 22000 + 7: byte 7
    want[12] = 0xCD, want[13] = 0x4B;  // 21000 + 6: bytes 12, 13
    want[9] = 0x02;                  // 23001 + 4: bytes 9, 10 (10 is then set by the code)
    want[75] = 0x75;
    want[6] = 2, want[8] = 3, want[10] = 1, want[11] = 0;  // F3 = 0x304: bit 8 set, bit 7 clear
    // Taken once the other bytes are final, since it covers bytes 6, 8, 10 and 11 as well.
    const uint16_t sum = checksum(want.data(), 78);
    want[76] = static_cast<uint8_t>(sum), want[77] = static_cast<uint8_t>(sum >> 8);  // over 22076's byte
    EXPECT_EQ(0, std::memcmp(want.data(), p.dot_table, 100));
    EXPECT_EQ(sum, p.dot_table[76] | (p.dot_table[77] << 8));

    // Byte 11 by F3 bits 7 and 8 and option bit 25; byte 6 with bit 22.
    struct Case {
        // Holds bit 8 as well, so 0x104 is split into 1 for item 11008 and 4 for item 11009. In
        // these cases bit 7 alone gives byte 11 = 1; option bit 25 does so too, but not when bit 8
        // is set.
        int f3_low;
        uint32_t bits;
        int byte6, byte11;
    } cases[] = {
        {0x84, 0, 0, 1}, {0x04, 1u << 25, 0, 1}, {0x04, 0, 0, 0}, {0x104, 1u << 25, 0, 0}, {0x04, 1u << 22, 3, 0},
        {0x04, 1u << 12, 1, 0},
    };
    for (const Case& c : cases) {
        MiniTables u;
        u.Set(u.flags, 11008, c.f3_low >> 8);
        u.Set(u.flags, 11009, c.f3_low & 0xFF);
        JOB_SETTING_STRUCT_tag j = colour_job();
        j.option_bits |= c.bits;
        auto v = u.Build(j);
        EXPECT_EQ(c.byte6, v->GetPrinterParam()->dot_table[6]) << c.f3_low;
        EXPECT_EQ(c.byte11, v->GetPrinterParam()->dot_table[11]) << c.f3_low;
    }

    // The shortest table: the checksum covers byte 0 alone.
    MiniTables w;
    w.Set(w.stream, 12601, 3);
    w.dir.Chain(26000, {{22000, 0x40}});
    auto x = w.Build(colour_job());
    EXPECT_EQ(0x40, x->GetPrinterParam()->dot_table[0]);
    EXPECT_EQ(0x40, x->GetPrinterParam()->dot_table[1]);
    EXPECT_EQ(0x00, x->GetPrinterParam()->dot_table[2]);
}

TEST(PrintSettings, DotTableKind0TwoHalvesAndKind8TwoSources) {
    MiniTables t;
    t.Set(t.stream, 12600, 0);
    // Forty bytes make two halves of 20, and the second pass writes the same items 20 bytes
    // further on: item 21001 sets bytes 2 and 3, then 22 and 23.
    t.Set(t.stream, 12601, 40);
    t.dir.Chain(26000, {{22000, 0x11}, {21001, 0x2233}});
    JOB_SETTING_STRUCT_tag job = colour_job();
    job.option_bits |= (1u << 12) | 0x10;  // byte 6 = 1, byte 8 = 1
    auto s = t.Build(job);
    const uint8_t* d = s->GetPrinterParam()->dot_table;
    for (int half : {0, 20}) {
        SCOPED_TRACE(half);
        EXPECT_EQ(0x11, d[half + 0]);
        EXPECT_EQ(0x33, d[half + 2]);
        EXPECT_EQ(0x22, d[half + 3]);
        EXPECT_EQ(1, d[half + 6]);
        EXPECT_EQ(1, d[half + 8]);
    }
    EXPECT_EQ(0xFF, d[38]);  // no checksum
    EXPECT_EQ(0xFF, d[39]);
    EXPECT_EQ(0xFF, d[40]);

    // Pass 1 of a 100-byte table: 22000 + 50 would land on byte 100.
    MiniTables u;
    u.Set(u.stream, 12600, 0);
    u.Set(u.stream, 12601, 100);
    // In the first pass the item is byte 50 and fits, so the failure comes from the second pass.
    u.dir.Chain(26000, {{22050, 1}});
    EXPECT_EQ(std::string(inkdrv::kLoadResource), thrown([&] { u.Build(colour_job()); }));

    // Kind 8 from the automatic tray: the first table for dot-table source 1,
    // the second for source 2, each with its own checksum; the selection key
    // 5 carries the dot-table source.
    MiniTables v;
    v.Set(v.stream, 12600, 8);
    v.Set(v.stream, 12601, 20);
    // One row for each source: key 5 equal to 1 gives 0x10 for item 22000, equal to 2 gives 0x20.
    v.dir.Rows(26001, {5}, {22000}, {{1, 0x10}, {2, 0x20}});
    // The root node carries key 0 and the id of the row table, where plain chains carry an item
    // and its value.
    v.dir.Node(26000, 0, 26001);
    auto k8 = v.Build(colour_job());
    const PRINTER_PARAM_STRUCT_tag& p = *k8->GetPrinterParam();
    EXPECT_EQ(2, p.two_source_count);
    EXPECT_EQ(0x10, p.dot_table_first[0]);
    EXPECT_EQ(0x20, p.dot_table_second[0]);
    EXPECT_EQ(checksum(p.dot_table_first, 20), p.dot_table_first[18] | (p.dot_table_first[19] << 8));
    EXPECT_EQ(checksum(p.dot_table_second, 20), p.dot_table_second[18] | (p.dot_table_second[19] << 8));
    // With two sources the single table is left at its fill.
    EXPECT_EQ(0xFF, p.dot_table[0]);
}

TEST(PrintSettings, SelectionKeysByRecord) {
    MiniTables t;
    // Three bytes feed keys 15 to 17, so key 18, past the count, must read -1.
    uint8_t bytes[] = {4, 5, 6};
    SELECTION_BYTES_STRUCT_tag sel{0, bytes, 3, nullptr, 0, nullptr, 0};
    // Flags 0xA0 mark just value_20 and value_80 as present; they come back under key 14 as 32 and
    // key 53 as 3.
    DEVICE_EXT_STRUCT_tag device{2, 0xA0, 0, 0, 0, 0, 0, 32, 0, 3, 0, 0};
    JOB_SETTING_STRUCT_tag job = colour_job();
    // Bits 21 and 22 may stand together, because each is refused only beside its own partner, 24
    // and 12.
    job.option_bits |= 0x10010 | (1u << 22) | (1u << 21);
    job.print_flags |= 8;
    job.selection_value = 77;
    job.selection_bytes = &sel;
    job.device_ext = &device;
    job.settings_string = "PLANES";
    t.Set(t.flags, 11018, 1);
    auto s = t.Build(job);

    SelectKeyRecord r;
    EXPECT_EQ(0, s->MakeQuery(&r, 12345));
    ASSERT_EQ(1, s->MakeQuery(&r, 21000));
    // The value -1 means that the record gets no such key. Items 20000 and up are among these,
    // since the dot records are read after 21000.
    const std::pair<int, int> stream_keys[] = {
        {10, 3}, {1, 1}, {2, 9}, {3, 360}, {4, 360}, {5, 7}, {7, 1}, {8, 0}, {9, 0}, {6, 2}, {11, 3},
        {12, 77}, {13, 1}, {14, 32}, {15, 4}, {17, 6}, {18, -1}, {10100, 1542}, {10101, 0}, {47, 2},
        {48, 1}, {49, 2}, {50, -1}, {51, 0}, {52, 1}, {53, 3}, {11000, 16}, {11018, 1}, {11019, -1},
        {0, -1}, {20000, -1}, {11020, -1},
    };
    for (auto [key, want] : stream_keys) EXPECT_EQ(want, r.GetByKey(static_cast<int16_t>(key))) << key;

    // The object is fully loaded by now, yet the query for this early record hides later results:
    // key 11000 reads -1 although the flag record gave 16.
    ASSERT_EQ(1, s->MakeQuery(&r, 20000));
    for (auto [key, want] : {std::pair{10100, -1}, {10101, 0}, {11000, -1}, {11018, 0}, {0, -1}})
        EXPECT_EQ(want, r.GetByKey(static_cast<int16_t>(key))) << key;

    // The dot record sees the media item 10002 and the items 20000 to 20003, but not item 11000 of
    // the flag record.
    ASSERT_EQ(1, s->MakeQuery(&r, 26000));
    for (auto [key, want] : {std::pair{0, 1}, {10002, 0}, {20000, 0}, {20001, 3}, {20002, 5}, {20003, 0},
                             {20004, 0}, {10100, 1542}, {11000, -1}, {5, 7}})
        EXPECT_EQ(want, r.GetByKey(static_cast<int16_t>(key))) << key;

    // Without a device record key 14 reads -1 and key 53 reads 0; without
    // the settings string key 11018 reads 0.
    JOB_SETTING_STRUCT_tag plain = colour_job();
    // The tables still have item 11018 = 1, so the 0 read for that key is due to the job having no
    // settings string.
    auto p = t.Build(plain);
    ASSERT_EQ(1, p->MakeQuery(&r, 21000));
    EXPECT_EQ(-1, r.GetByKey(14));
    EXPECT_EQ(0, r.GetByKey(53));
    EXPECT_EQ(0, r.GetByKey(11018));
    EXPECT_EQ(0, r.GetByKey(13));
    EXPECT_EQ(0, r.GetByKey(47));
    EXPECT_EQ(-1, r.GetByKey(15));
}

TEST(PrintSettings, KeepsCopiesOfTheCallersRecords) {
    MiniTables t;
    // Declared outside the block so that it outlives the job and both records, which are gone when
    // the checks run.
    std::unique_ptr<PrintSettings> s;
    {
        PAGE_EXTENT_STRUCT_tag extent{1, 2, 42, 1000};
        DEVICE_EXT_STRUCT_tag device{1, 0xFF, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        JOB_SETTING_STRUCT_tag job = colour_job();
        job.page_extent = &extent;
        job.device_ext = &device;
        s = t.Build(job);
    }
    ASSERT_NE(nullptr, s->GetJobSettings()->page_extent);
    EXPECT_EQ(1000, s->GetJobSettings()->page_extent->end);
    int v01 = 0;
    EXPECT_EQ(1, s->GetDeviceExtension()->GetExt01(&v01));
    EXPECT_EQ(5, v01);
    // The device record is version 1, so GetExt80 must answer 0 although flag 0x80 is set in 0xFF.
    unsigned short v80 = 1;
    EXPECT_EQ(0, s->GetDeviceExtension()->GetExt80(&v80));
}

}  // namespace
