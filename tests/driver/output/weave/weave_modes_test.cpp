// Mode records, mode parameters, option words, plane offsets and the line
// layout, checked against the shipped weave tables and hand-computed cases.
#include "driver/output/weave/weave_modes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/resources/weave/weave_tables.h"

namespace inkdrv {
namespace {

// Both callbacks ignore the user pointer, so ModeContext can pass nullptr as the third provider
// field. Data and size are looked up by the same id and have to describe the same table, because
// the decoders take the two together.
const uint8_t* built_in(int id, void*) { return get_weave_table(id, nullptr); }
size_t built_in_size(int id, void*) { return get_weave_table_size(id); }

// A context as it stands just before the mode steps run. make_unique value-initialises it, so the
// fields a test depends on but does not set here, such as option_bits, start at zero. Each test
// changes the few fields its case is about, before calling the function that reads them.
struct ModeContext {
    std::unique_ptr<WEAVE_CONTEXT_STRUCT_tag> owned = std::make_unique<WEAVE_CONTEXT_STRUCT_tag>();
    // Must stay declared after owned: members are initialised in declaration order, and this
    // pointer is taken from it.
    WEAVE_CONTEXT_STRUCT_tag* ctx = owned.get();
    // Head code 3, media 0, 2 bits per pixel, a 720 x 720 weave page.
    ModeContext() {
        ctx->tables = {built_in, built_in_size, nullptr};
        ctx->mode.head_code = 3;
        ctx->mode.hres = 720;
        ctx->mode.vres = 720;
        ctx->mode.weave_kind = 1;
        ctx->mode.bits_per_pixel = 2;
        ctx->mode.planes = 6;
        ctx->mode.nominal_page_lines = 7920;
        // Equal to the nominal length, so the page starts out neither short nor long.
        ctx->mode.page_lines = 7920;
        ctx->mode.record_form = 3;
        ctx->mode.page_extra = 0xFFFF;
        ctx->mode.remap_index_rule = 1;
    }
};

// The same head can lead to a different table under another record form: head 3 has six planes in
// both forms, but table 1103 in form 0 and 1104 in form 1. Heads 4, 6, 8 and -1 must be refused,
// which covers both ends of the range and holes inside it.
TEST(ModeDirectory, Rows) {
    struct Row {
        int form, head, ok, planes, table;
    };
    const Row rows[] = {{0, 0, 1, 1, 1101}, {0, 1, 1, 4, 1102}, {0, 2, 1, 3, 1102},
                        {0, 3, 1, 6, 1103}, {0, 7, 1, 7, 1103}, {1, 0, 1, 1, 1105},
                        {1, 3, 1, 6, 1104}, {0, 4, 0, 0, 0},    {0, 6, 0, 0, 0},
                        {0, 8, 0, 0, 0},    {0, -1, 0, 0, 0}};
    for (const Row& r : rows) {
        int32_t planes = 0, table = 0;
        EXPECT_EQ(weave_mode_directory(r.form, r.head, &planes, &table), r.ok) << r.head;
        // A refused pair promises nothing about the two outputs, so they are left unchecked.
        if (!r.ok) continue;
        EXPECT_EQ(planes, r.planes) << r.head;
        EXPECT_EQ(table, r.table) << r.head;
    }
}

// The rows fit this reading of the code: -1 accepts everything; in codes from 0 up the lowest bit
// must equal super; 4 asks for bit10 clear and 8 for bit10 set; -4 and -8 test bit10 without
// super. For example 9 is 8 + 1, so it matches super 1 with bit10 1 and fails once bit10 is 0.
// Codes outside these forms, such as 2, 3 and -2, match nothing.
TEST(ModeRecords, DotCodeRule) {
    struct Row {
        int code, super, bit10;
        bool match;
    };
    const Row rows[] = {{-1, 0, 0, true},  {-1, 1, 1, true},  {-4, 0, 0, true}, {-4, 0, 1, false},
                        {-8, 0, 1, true},  {-8, 1, 0, false}, {0, 0, 0, true},  {0, 1, 0, false},
                        {1, 1, 1, true},   {4, 0, 0, true},   {5, 1, 0, true},  {5, 0, 0, false},
                        {4, 0, 1, false},  {8, 0, 1, true},   {9, 1, 1, true},  {9, 1, 0, false},
                        {2, 0, 0, false},  {-2, 0, 0, false}, {3, 0, 0, false}};
    for (const Row& r : rows)
        EXPECT_EQ(weave_dot_code_matches(r.code, r.super, r.bit10), r.match)
            << r.code << " super " << r.super << " bit10 " << r.bit10;
}

// Searches the table directly, without a context, so a failure here points at the record search
// and not at the directory or the selection. Bit10 alone can change the result: 720 x 720 weave
// gives id 210 with it clear and 208 with it set.
TEST(ModeRecords, LookupOfTheShippedRecords) {
    struct Row {
        int hres, vres, weave, super, bit10, bit14, bits, option_bits;
        int weave_id;  // 0: no match
        int top_start;
    };
    const Row rows[] = {
        {360, 120, 0, 0, 0, 0, 2, 0, 186, 32767},  {360, 120, 0, 1, 1, 0, 2, 0, 186, 32767},
        {360, 360, 0, 0, 0, 0, 2, 0, 180, 32767},  {360, 360, 1, 0, 0, 0, 2, 0, 208, -34},
        {360, 360, 1, 0, 1, 0, 2, 0, 206, 9},      {360, 720, 1, 0, 0, 0, 2, 0, 209, -79},
        {720, 720, 1, 0, 0, 0, 2, 0, 210, -79},    {720, 720, 1, 0, 1, 0, 2, 0, 208, 6},
        {1440, 720, 1, 0, 0, 0, 2, 0, 224, -73},   {1440, 720, 1, 1, 1, 0, 2, 0, 218, 12},
        {2880, 720, 1, 0, 0, 0, 2, 0, 212, -85},   {2880, 720, 1, 0, 1, 0, 2, 0, 210, 0},
        {2880, 1440, 1, 0, 0, 0, 2, 0, 213, -289}, {2880, 1440, 1, 0, 1, 0, 2, 0, 211, -118},
        // No shipped record takes 1 bit per pixel, option bits, or bit 14.
        {720, 720, 1, 0, 0, 0, 1, 0, 0, 0},        {720, 720, 1, 0, 0, 0, 2, 3, 0, 0},
        {720, 720, 1, 0, 0, 1, 2, 0, 0, 0},        {720, 720, 0, 0, 0, 0, 2, 0, 0, 0},
        {720, 360, 1, 0, 0, 0, 2, 0, 0, 0},
    };
    const uint8_t* table = get_weave_table(1101, nullptr);
    const size_t bytes = get_weave_table_size(1101);
    for (const Row& r : rows) {
        const MODE_MATCH_STRUCT_tag match{0,      0,       r.hres,  r.vres,
                                          r.weave, r.super, r.bit10, r.bit14,
                                          r.bits, r.option_bits};
        MODE_RECORD_STRUCT_tag rec{};
        const int found = weave_find_mode_record(table, bytes, 3, match, &rec);
        SCOPED_TRACE(testing::Message() << r.hres << "x" << r.vres << " bit10 " << r.bit10);
        // The bool is promoted to int for the comparison, so a match has to answer exactly 1, not
        // just some non-zero value.
        EXPECT_EQ(found, r.weave_id != 0);
        if (!found) continue;
        EXPECT_EQ(rec.weave_id, r.weave_id);
        // The weave id does not identify a record by itself: 208 is found at 360 x 360 with top
        // start -34 and at 720 x 720 with top start 6. Checking this value too shows that the
        // right one of the two was taken.
        EXPECT_EQ(rec.extra[0], r.top_start);
    }
}

// Runs the whole selection: from head code and form to a table, from the print mode to a record,
// and from the record into both the selection and the context. The default context is head 3 at
// 720 x 720, and its weave id 210 and top start -79 agree with the lookup test's row for that
// mode.
TEST(ModeRecords, SelectFillsTheRecords) {
    ModeContext m;
    WEAVE_SELECTION_STRUCT_tag sel{};
    ASSERT_EQ(weave_select_mode_record(m.ctx, &sel), 1);
    EXPECT_EQ(sel.weave_id, 210);
    EXPECT_EQ(sel.second_id, -1002);
    EXPECT_EQ(m.ctx->mode.nozzle_pitch, 6);
    EXPECT_EQ(m.ctx->mode.record_byte, 0xFF);
    EXPECT_EQ(m.ctx->mode.byte_list.count, 1);
    EXPECT_EQ(m.ctx->mode.byte_list.bytes[0], 0xFF);
    EXPECT_EQ(m.ctx->head.head_word, -1);
    EXPECT_EQ(m.ctx->mode.top_start_line, -79);
    EXPECT_EQ(m.ctx->head.record_flag, 0);

    // Without weave: record 1 still names weave id 180, so the page becomes weave kind 1.
    ModeContext n;
    // The mode has to be changed before the selection, which reads it to find the record and then
    // writes weave_kind back.
    n.ctx->mode.hres = 360;
    n.ctx->mode.vres = 360;
    n.ctx->mode.weave_kind = 0;
    ASSERT_EQ(weave_select_mode_record(n.ctx, &sel), 1);
    EXPECT_EQ(sel.weave_id, 180);
    EXPECT_EQ(n.ctx->mode.weave_kind, 1);
    EXPECT_EQ(n.ctx->mode.nozzle_pitch, 3);
    EXPECT_EQ(n.ctx->mode.top_start_line, 32767);

    // Heads with four and three planes have no mode-record table; form 1 fails.
    for (int head : {1, 2}) {
        // A new context for each head keeps anything a failed selection wrote out of the next
        // case.
        ModeContext h;
        h.ctx->mode.head_code = head;
        EXPECT_EQ(weave_select_mode_record(h.ctx, &sel), 0) << head;
    }
    ModeContext f1;
    // Head 3 does have a directory entry in form 1, table 1104, so this failure comes after the
    // directory lookup has an answer to give.
    f1.ctx->mode.record_form = 1;
    EXPECT_EQ(weave_select_mode_record(f1.ctx, &sel), 0);
}

// A remap entry turns a key into one of its n values. The page extra and the entry's rule give an
// index that counts from 1, so index 1 of key 1000 is 11 and index 3 is 13. The last argument
// chooses between two ways of computing that index: division and remainder for 0, bit masks for 1.
TEST(ModeRecords, RemapTable) {
    // {count; {key; rule; n; values}}: key 1000 by rule 3, key 1001 by rule 12,
    // key 1002 by rule -1, key 1003 by an unknown rule.
    std::vector<int16_t> v = {4,    1000, 3, 3, 11, 12, 13, 1001, 12, 3, 21, 22, 23,
                              1002, -1,   2, 31, 32, 1003, 7,  1, 41};
    // The tables are read as 16-bit words with the low byte first. A rule of -1 therefore becomes
    // the bytes FF FF, and the decoder has to read it back as signed.
    std::vector<uint8_t> t;
    for (int16_t x : v) {
        t.push_back(static_cast<uint8_t>(x & 0xFF));
        t.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
    }
    struct Row {
        int id;
        uint16_t extra;
        int index_rule;
        int ok, out;
    };
    // The index rule changes the result for the same entry. Key 1000 with extra 6 takes the
    // remainder 0, which becomes index 3 and value 13, while under index rule 1 the extra 65535
    // counts as 5, and 5 AND 3 gives index 1 and value 11.
    const Row rows[] = {
        {1000, 4, 0, 1, 11},      // 4 mod 3 = 1
        {1000, 6, 0, 1, 13},      // 0 becomes 3
        {1001, 7, 0, 1, 23},      // 7 / 3 + 1 = 3
        {1001, 9, 0, 1, 21},      // 4 is outside 1..3: 1
        {1002, 2, 0, 1, 32},      // kept
        {1002, 0xFFFF, 0, 1, 31}, // page extra 65535 gives 1
        {1003, 1, 0, 0, 0},       // unknown rule
        {1000, 0xFFFF, 1, 1, 11}, // 5 AND 3 = 1
        {1001, 13, 1, 1, 23},     // (13 AND 12) >> 2 = 3
        {1004, 1, 0, 0, 0},       // no entry
    };
    for (const Row& r : rows) {
        int32_t out = 0;
        const int ok = weave_remap_id(t.data(), t.size(), r.id, r.extra, r.index_rule, &out);
        EXPECT_EQ(ok, r.ok) << r.id << " " << r.extra;
        // The output is meaningful only after success; for an unknown rule or a missing key just
        // the return value counts.
        if (ok) {
            EXPECT_EQ(out, r.out) << r.id << " " << r.extra;
        }
    }
    // A weave id that needs the remap table fails: the table is not built in.
    ModeContext m;
    EXPECT_EQ(weave_remap_id(weave_table(m.ctx, 1015), weave_table_size(m.ctx, 1015), 1000, 1, 1,
                             nullptr),
              0);
}

// Lengths in the parameter table are scaled to the page's vertical resolution while loading, so
// vres, zone8_page and option_bits must be set before the call. The first context has the option
// bits clear, the second has a zone8 page with option bits 3.
TEST(ModeParameters, ShippedValuesWithAndWithoutBit10) {
    ModeContext m;
    m.ctx->head.option_bits = 0;
    ASSERT_EQ(weave_load_mode_parameters(m.ctx), 1);
    EXPECT_EQ(m.ctx->head.packbits_threshold, -3);
    EXPECT_EQ(m.ctx->head.option_flag, 1);
    EXPECT_EQ(m.ctx->mode.top_offset, 620);  // 310 x 720 / 360
    EXPECT_EQ(m.ctx->mode.second_offset, 0);
    EXPECT_EQ(m.ctx->mode.remap_index_rule, 1);
    EXPECT_EQ(m.ctx->mode.first_printable_line, 0);
    EXPECT_EQ(m.ctx->mode.record_form, 3);
    EXPECT_EQ(m.ctx->mode.plane_offset_row, -1);
    EXPECT_EQ(m.ctx->mode.offset_margin_hres, 2880);
    EXPECT_EQ(m.ctx->mode.nominal_page_lines, 7920);
    EXPECT_EQ(m.ctx->mode.extra_bottom_lines, 0);

    ModeContext b;
    b.ctx->mode.zone8_page = 1;
    b.ctx->head.option_bits = 3;
    ASSERT_EQ(weave_load_mode_parameters(b.ctx), 1);
    EXPECT_EQ(b.ctx->mode.top_offset, 620);
    EXPECT_EQ(b.ctx->mode.first_printable_line, 68);
    // The nominal length shrinks by 188 lines here, which equals 94 x 720 / 360. Code that uses
    // nominal_page_lines has to run after this load to see the shortened page.
    EXPECT_EQ(b.ctx->mode.nominal_page_lines, 7920 - 188);
    EXPECT_EQ(b.ctx->head.option_bits, 3);

    // Below 360 dpi lengths are divided: 310 / 3 at 120 dpi.
    ModeContext low;
    low.ctx->mode.vres = 120;
    ASSERT_EQ(weave_load_mode_parameters(low.ctx), 1);
    // 310 / 3 is 103.33, and the fraction is dropped.
    EXPECT_EQ(low.ctx->mode.top_offset, 103);
    EXPECT_EQ(weave_scale_length(94, 1440), 376);
    // 180 dpi is half of 360, so 94 is divided by 2; at 1440 dpi it is multiplied by 4.
    EXPECT_EQ(weave_scale_length(94, 180), 47);
}

// Covers the shipped option table through the context, then hand-made tables passed straight to
// the decoder. The first word is the item count and the items follow in order.
TEST(OptionWords, ShippedItemsAndLimits) {
    ModeContext m;
    ASSERT_EQ(weave_load_option_flags(m.ctx), 1);
    const OPTION_FLAGS_STRUCT_tag& o = m.ctx->options;
    EXPECT_EQ(o.two_byte_color, 1);
    EXPECT_EQ(o.hpos_by_paren_e, 0);
    // This flag lives in the head record and is the opposite of hpos_by_paren_e: 0 there gives 1
    // here, and the hand-made table below shows the reverse pair, 1 and 0.
    EXPECT_EQ(m.ctx->head.hpos_flag, 1);
    EXPECT_EQ(o.cr_after_plane, 1);
    EXPECT_EQ(o.extended_raster, 1);
    EXPECT_EQ(o.abs_hpos, 1);
    EXPECT_EQ(o.vpos32, 1);
    EXPECT_EQ(o.no_hpos_rescale, 1);
    EXPECT_EQ(o.esc06_mode, 0);
    EXPECT_EQ(o.paren_e_prologue, 0);
    EXPECT_EQ(o.prologue_kind, 0);
    EXPECT_EQ(o.first_right_blank, 0);
    EXPECT_EQ(o.direction_commands, 0);
    EXPECT_EQ(o.color_layout, 0);

    // Items are numbered 0 to 11: a twelfth item is fine, a thirteenth fails.
    auto table = [](std::vector<int16_t> v) {
        // Low byte first, the word layout the decoder reads.
        std::vector<uint8_t> t;
        for (int16_t x : v) {
            t.push_back(static_cast<uint8_t>(x & 0xFF));
            t.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
        }
        return t;
    };
    OPTION_FLAGS_STRUCT_tag out{};
    // Starts at -1, so the 0 expected below proves that the decoder wrote it.
    int32_t hpos = -1;
    // After the count 12 come items 0 to 11. The values 2 and 3 occur once each, as items 7 and
    // 11, and are expected in esc06_mode and color_layout, so an index that is off by one shows
    // up.
    auto t12 = table({12, 0, 0, 5, 0, 0, 0, 0, 2, 1, 7, 1, 3});
    ASSERT_EQ(weave_decode_option_items(t12.data(), t12.size(), &out, &hpos), 1);
    EXPECT_EQ(out.two_byte_color, 0);
    EXPECT_EQ(out.hpos_by_paren_e, 1);
    EXPECT_EQ(hpos, 0);
    EXPECT_EQ(out.esc06_mode, 2);
    EXPECT_EQ(out.prologue_kind, 1);
    EXPECT_EQ(out.paren_e_prologue, 1);
    EXPECT_EQ(out.direction_commands, 1);
    EXPECT_EQ(out.color_layout, 3);
    // The table really holds 13 items after its count, so it is refused for the count and not for
    // being cut short.
    auto t13 = table({13, 12, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(weave_decode_option_items(t13.data(), t13.size(), &out, &hpos), 0);
    EXPECT_EQ(weave_decode_option_items(nullptr, 0, &out, &hpos), 0);
}

// The first three characters are skipped, then two hex digits per plane are read as a signed byte
// and multiplied by the bits per pixel. For "xyz01FF" at 2 bits, 01 gives 1 x 2 = 2 and FF gives
// -1 x 2 = -2. Bad or missing digits count as 0 one by one, so "1z" is 16.
TEST(PlaneOffsets, StringIsReadUpToItsEnd) {
    struct Row {
        const char* text;
        int planes, bpp;
        std::vector<int32_t> expected;
    };
    const Row rows[] = {
        {"xyz01FF", 2, 1, {1, -1}},
        {"xyz01FF", 2, 2, {2, -2}},
        {"abc7f80", 2, 1, {127, -128}},
        {"abc0G1z", 2, 1, {0, 16}},         // characters that are not hex digits count 0
        {"abc1", 3, 1, {16, 0, 0}},         // missing digits count 0
        {"ab", 2, 1, {0, 0}},               // shorter than the skipped prefix
        {"", 1, 2, {0}},
        {"xyz0102030405060708090A0B0C0D", 12, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Row& r : rows) {
        // Deliberately without initial values: the parser has to write every entry up to
        // kWeaveMaxPlanes, and the loop expects 0 for planes beyond the ones asked for.
        int32_t offsets[kWeaveMaxPlanes];
        weave_parse_plane_offset_string(r.text, r.planes, r.bpp, offsets);
        for (int p = 0; p < kWeaveMaxPlanes; ++p) {
            const int32_t want = p < static_cast<int>(r.expected.size()) ? r.expected[p] : 0;
            EXPECT_EQ(offsets[p], want) << r.text << " plane " << p;
        }
    }
}

// One context goes through several descriptors in turn, so every successful load must replace what
// the previous one left. The cases cover no descriptor, kind 0, an unknown kind and kind 1.
TEST(PlaneOffsets, PageDescriptor) {
    // A null descriptor is a kind-0 page of the nominal length.
    ModeContext m;
    ASSERT_EQ(weave_load_page_descriptor(m.ctx, nullptr), 1);
    EXPECT_EQ(m.ctx->mode.page_lines, 7920);
    EXPECT_EQ(m.ctx->mode.page_extra, 0xFFFF);
    EXPECT_EQ(m.ctx->head.long_page, 0);
    EXPECT_EQ(m.ctx->head.plane_offset_flag, 0);
    // -1 marks a vertical offset as not given yet, which lets weave_load_plane_offsets fill it
    // from its table later. A 0 here would count as given and be kept.
    EXPECT_EQ(m.ctx->mode.vertical_offset[0], -1);
    EXPECT_EQ(m.ctx->mode.window_step, 7920);

    // Shorter than nominal fails, longer is a long page (not with option bits).
    PAGE_INFO0_STRUCT_tag short_page{7919, 2};
    PAGE_INFO_STRUCT_tag d0{0, {&short_page}};
    EXPECT_EQ(weave_load_page_descriptor(m.ctx, &d0), 0);
    PAGE_INFO0_STRUCT_tag long_page{9000, 2};
    d0.data = &long_page;
    ASSERT_EQ(weave_load_page_descriptor(m.ctx, &d0), 1);
    EXPECT_EQ(m.ctx->head.long_page, 1);
    EXPECT_EQ(m.ctx->mode.page_extra, 2);
    m.ctx->head.option_bits = 3;
    EXPECT_EQ(weave_load_page_descriptor(m.ctx, &d0), 0);
    // Cleared again so that the next refusal is due to kind 2 and not to the option bits, since
    // the same long page is used.
    m.ctx->head.option_bits = 0;
    PAGE_INFO_STRUCT_tag d2{2, {&long_page}};
    EXPECT_EQ(weave_load_page_descriptor(m.ctx, &d2), 0);

    // Kind 1: the string and a list given at 360 dpi (scaled to 720).
    const int16_t list[13] = {360, 1, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0};
    PAGE_INFO1_STRUCT_tag k1{7920, 0, "xyz0102", list};
    PAGE_INFO_STRUCT_tag d1{1, {&k1}};
    ASSERT_EQ(weave_load_page_descriptor(m.ctx, &d1), 1);
    EXPECT_EQ(m.ctx->head.plane_offset_flag, 1);
    // Horizontal offsets come from the string: 01 and 02 times 2 bits per pixel give 2 and 4 bits.
    // Vertical offsets come from the list and are in lines.
    EXPECT_EQ(m.ctx->mode.horizontal_offset[0], 2);
    EXPECT_EQ(m.ctx->mode.horizontal_offset[1], 4);
    EXPECT_EQ(m.ctx->mode.vertical_offset[0], 2);
    EXPECT_EQ(m.ctx->mode.vertical_offset[2], 4);
    EXPECT_EQ(m.ctx->mode.vertical_offset[5], 6);
    // A list with resolution 0 is refused.
    const int16_t zero[13] = {0, 1};
    PAGE_INFO1_STRUCT_tag kz{7920, 0, nullptr, zero};
    d1.data = &kz;
    EXPECT_EQ(weave_load_page_descriptor(m.ctx, &d1), 0);
}

// Vertical offsets are filled from a table row and the planes are then ordered by them. The
// offsets are set to -1 first, because a value that is already given is not replaced.
TEST(PlaneOffsets, RowsOfTable107AndThePlaneOrder) {
    ModeContext m;
    for (int p = 0; p < kWeaveMaxPlanes; ++p) m.ctx->mode.vertical_offset[p] = -1;
    m.ctx->mode.plane_offset_row = 1;
    ASSERT_EQ(weave_load_plane_offsets(m.ctx), 1);
    const int32_t expected[6] = {2, 0, 0, 0, 2, 2};
    for (int p = 0; p < 6; ++p) EXPECT_EQ(m.ctx->mode.vertical_offset[p], expected[p]) << p;
    // Planes with the larger offset come first and equal offsets keep their index order: 0, 4 and
    // 5 have offset 2, then 1, 2 and 3 have 0.
    const int32_t order[6] = {0, 4, 5, 1, 2, 3};
    for (int p = 0; p < 6; ++p) EXPECT_EQ(m.ctx->mode.plane_order[p], order[p]) << p;

    // Row 5 with plane-offset switch 1: plane 0 takes plane 7's offset.
    ModeContext s;
    for (int p = 0; p < kWeaveMaxPlanes; ++p) s.ctx->mode.vertical_offset[p] = -1;
    s.ctx->mode.plane_offset_row = 5;
    s.ctx->mode.plane_offset_switch = 1;
    s.ctx->mode.vres = 360;
    ASSERT_EQ(weave_load_plane_offsets(s.ctx), 1);
    EXPECT_EQ(s.ctx->mode.vertical_offset[0], 1);
    EXPECT_EQ(s.ctx->mode.vertical_offset[7], 1);

    // Row -1: all zero, order by index.  Offsets already given stay.
    ModeContext z;
    for (int p = 0; p < kWeaveMaxPlanes; ++p) z.ctx->mode.vertical_offset[p] = -1;
    z.ctx->mode.plane_offset_row = -1;
    ASSERT_EQ(weave_load_plane_offsets(z.ctx), 1);
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(z.ctx->mode.vertical_offset[p], 0);
        EXPECT_EQ(z.ctx->mode.plane_order[p], p);
    }
    ModeContext bad;
    for (int p = 0; p < kWeaveMaxPlanes; ++p) bad.ctx->mode.vertical_offset[p] = -1;
    bad.ctx->mode.plane_offset_row = 7;
    EXPECT_EQ(weave_load_plane_offsets(bad.ctx), 0);

    int32_t v = 0;
    EXPECT_EQ(weave_scale_plane_offset(3, 180, 720, &v), 1);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(weave_scale_plane_offset(3, 720, 360, &v), 1);
    EXPECT_EQ(v, 6);  // times the larger, divided by the smaller
    // A resolution of 0 must be refused, as the scaling divides by the smaller of the two.
    EXPECT_EQ(weave_scale_plane_offset(3, 0, 360, &v), 0);
}

// The layout rule takes the body packing, the horizontal position x in pixels and the bytes of a
// line. It splits x into a positioned part and a bit offset inside the line, then widens the line
// to hold the shifted data. Each case has its own context, as the rule writes its results into the
// mode.
TEST(LineLayout, HandComputedCases) {
    // 2 bits per pixel, body packing 4, positioned output, no rescale:
    // u = 64; x 100 = 64 positioned + 36 pixels = 72 bits; line 1000 + 16
    // (one packed group beats 9 bytes), aligned to 8; 6 planes: slot pad 48.
    ModeContext m;
    m.ctx->head.hpos_flag = 1;
    m.ctx->options.no_hpos_rescale = 1;
    ASSERT_EQ(weave_apply_layout_rule(m.ctx, 4, 100, 1000), 1);
    EXPECT_EQ(m.ctx->mode.output_x, 64);
    EXPECT_EQ(m.ctx->mode.left_bit_offset, 72);
    EXPECT_EQ(m.ctx->mode.line_bytes, 1016);
    EXPECT_EQ(m.ctx->mode.align_unit, 8);
    EXPECT_EQ(m.ctx->mode.bytes_added, 16);
    // Of the 16 added bytes, the 72-bit left offset uses 9, which leaves 7 on the right.
    EXPECT_EQ(m.ctx->mode.right_pad, 7);
    EXPECT_EQ(m.ctx->mode.slot_pad, 48);
    // At 2 bits per pixel the two masks take alternate pixels: CCCC is 1100 repeated and 3333 is
    // 0011 repeated. Together they cover all 16 bits and share none, so a dot is neither lost nor
    // printed twice between them.
    EXPECT_EQ(m.ctx->default_masks[0], 0xCCCC);
    EXPECT_EQ(m.ctx->default_masks[1], 0x3333);

    // Rescaled at 2880 x 1440 (h capped at 720): x / 2 = 50 is below u, so it
    // all goes back (x 2) to the left offset: 100 pixels = 200 bits = 25 bytes.
    ModeContext r;
    r.ctx->mode.hres = 2880;
    r.ctx->mode.vres = 1440;
    r.ctx->head.hpos_flag = 1;
    ASSERT_EQ(weave_apply_layout_rule(r.ctx, 4, 100, 1000), 1);
    EXPECT_EQ(r.ctx->mode.output_x, 0);
    EXPECT_EQ(r.ctx->mode.left_bit_offset, 200);
    // 25 bytes no longer fit one group of 16, so two groups are added: 1000 + 32, already a
    // multiple of 8.
    EXPECT_EQ(r.ctx->mode.line_bytes, 1032);
    EXPECT_EQ(r.ctx->mode.right_pad, 32 - 25);

    // Without horizontal positioning the whole x is a bit offset.
    ModeContext w;
    w.ctx->options.no_hpos_rescale = 1;
    ASSERT_EQ(weave_apply_layout_rule(w.ctx, 1, 100, 1000), 1);
    EXPECT_EQ(w.ctx->mode.output_x, 0);
    EXPECT_EQ(w.ctx->mode.left_bit_offset, 200);
    // 200 bits are 25 bytes, giving 1025, and alignment rounds that up to 1026.
    EXPECT_EQ(w.ctx->mode.line_bytes, 1026);

    // A plane-offset margin: base 16 pixels x 2 bits = 32 bits = 4 bytes,
    // at 720 dpi with mode parameter 11 = 2880: 4 / 4 = 1 byte each side.
    ModeContext p;
    p.ctx->head.hpos_flag = 1;
    p.ctx->options.no_hpos_rescale = 1;
    p.ctx->head.plane_offset_flag = 1;
    p.ctx->mode.base_bit_offset = 32;
    p.ctx->mode.offset_margin_hres = 2880;
    // As large as the base offset of 32 bits but to the left, which is still accepted.
    p.ctx->mode.horizontal_offset[1] = -32;
    ASSERT_EQ(weave_apply_layout_rule(p.ctx, 1, 0, 1000), 1);
    EXPECT_EQ(p.ctx->mode.line_bytes, 1000 + 4 + 2);
    // Six bytes were added, none is used by x = 0 and two are the margins, so 4 remain.
    EXPECT_EQ(p.ctx->mode.right_pad, 6 - 0 - 2);
    p.ctx->mode.horizontal_offset[1] = 34;
    // 34 bits is one 2-bit pixel more than the base offset of 32, and the rule refuses the layout
    // instead of letting the plane run past its margin.
    EXPECT_EQ(weave_apply_layout_rule(p.ctx, 1, 0, 1000), 0);

    // Bits per pixel below 1 fail.
    ModeContext z;
    z.ctx->mode.bits_per_pixel = 0;
    EXPECT_EQ(weave_apply_layout_rule(z.ctx, 1, 0, 1000), 0);
}

}  // namespace
}  // namespace inkdrv
