// The remote settings block, one row per condition: every row starts from
// all command flags clear (the block is then enter, PM, exit) and gives the
// exact bytes between the enter and exit commands.

#include "writer_fixture.h"

#include <functional>

namespace inkdrv {
namespace testing_writer {
namespace {

// Each command here is a two-letter name, a 16-bit byte count with the low byte first, then that
// many parameter bytes. PM has count 2 and two zero bytes. It is expected in the rows without W
// bit 15; rows that set that bit expect the group built by w15_group instead.
const Bytes kPM = cat({"PM", {2, 0, 0, 0}});

// The references point at the fixture's own records, so what a row writes is what the writer built
// afterwards will read. Option bits have to go through options, because they live both in the job
// record and, decoded, in the parameter record. Each call replaces the whole set of bits, so a row
// needing several passes them in one call.
struct RowRecords {
    JOB_SETTING_STRUCT_tag& job;
    PRINTER_PARAM_STRUCT_tag& param;
    DEVICE_EXT_STRUCT_tag& device;
    std::function<void(uint32_t)> options;
};

// A row is applied to freshly reset records, so its result does not depend on its place in the
// list. Its middle must hold the whole block body, including commands that a flag brings along
// besides the one being tested.
struct Row {
    const char* name;
    std::function<void(RowRecords&)> change;
    Bytes middle;
    // Without this the writer gets a null device pointer, and edits to the device record have no
    // effect on the output. Being last with a default, it can be left out of a row.
    bool use_device = false;
};

// Overwrites only the leading entries. The rest keep the 0xFFFF keys set by blank_param, which
// send nothing, so a short list needs no end entry. The list must not be longer than the table.
void pairs(SETTING_PAIR_STRUCT_tag* table, std::initializer_list<SETTING_PAIR_STRUCT_tag> list) {
    int i = 0;
    for (const auto& p : list) table[i++] = p;
}

// Static records some rows point the job at.
const uint8_t kRaw[] = {0x52, 0x41, 0x57};
// The row using this record expects the three bytes alone after PM, with no command name or count
// around them.
const RAW_BYTES_STRUCT_tag kRawRecord = {kRaw, 3};
// A non-zero length with no pointer: nothing is to be sent.
const RAW_BYTES_STRUCT_tag kRawNull = {nullptr, 3};
// Both texts are present, but the first member has its low 16 bits clear although the whole value
// is not zero. The row expects no text at all, not even the empty JS that is sent when the job has
// no selection record.
const SELECTION_BYTES_STRUCT_tag kNoTexts = {0x10000, nullptr, 0, "U", 1, "S", 1};
// The JU text and its length come before the JS pair in the record, while the stream has JS first.
// The different lengths make a swap visible.
const SELECTION_BYTES_STRUCT_tag kTexts = {1, nullptr, 0, "ju!", 3, "Hi", 2};
const SELECTION_BYTES_STRUCT_tag kNullText = {1, nullptr, 0, nullptr, 0, nullptr, 3};
// The second member is the extent kind, which selects the leading bytes of the CO commands and
// also appears as the value of SN key 0x84. The last two members give the CO distances.
const PAGE_EXTENT_STRUCT_tag kExtent1 = {1, 1, 42, 4042};
const PAGE_EXTENT_STRUCT_tag kExtent2 = {1, 2, 42, 4042};
const PAGE_EXTENT_STRUCT_tag kExtent3 = {1, 3, 42, 4042};
const PAGE_EXTENT_STRUCT_tag kExtent4 = {1, 4, 42, 4042};
// Same as kExtent1 except for the version, so the missing CO in its row can only come from the
// version.
const PAGE_EXTENT_STRUCT_tag kExtentV2 = {2, 1, 42, 4042};

// The helper type B keeps just the low byte of each number, so key and value must be given as they
// should appear in the stream.
Bytes sn(int key, int value) { return cat({"SN", {3, 0, 0, key, value}}); }
// The value takes two bytes, low byte first. A negative result is given as its 16-bit pattern, for
// example 0xFFFB for -5.
Bytes dr(int key, int value) { return cat({"DR", {4, 0, 0, key, value & 0xFF, (value >> 8) & 0xFF}}); }
Bytes co(int a, int b, int c, uint32_t d) {
    // The casts are needed because a braced list of int does not accept an unsigned 32-bit value
    // without one. The distance goes out in four bytes, low byte first: 336 becomes 0x50, 0x01, 0,
    // 0.
    return cat({"CO", {8, 0, 0, a, b, c, int(d & 0xFF), int((d >> 8) & 0xFF), int((d >> 16) & 0xFF), int(d >> 24)}});
}
Bytes pp(int a, int b) { return cat({"PP", {3, 0, 0, a, b}}); }
Bytes ms(int a, int b, int w, int l) {
    return cat({"MS", {8, 0, 0, 0, a, b, w & 0xFF, w >> 8, l & 0xFF, l >> 8}});
}

// Parameter bytes of the W bit 15 group with its defaults.
Bytes w15_group(int ik = 0, int ex14 = 0, int ac1 = 0, int ac2 = 0x40, int ph = 1) {
    // The group is sent as a unit, so a changed value alters one byte and leaves the order as it
    // is. The defaults are what the writer sends while ik_value and ph_value are still 0xFFFF and
    // no option bit is set.
    return cat({"IK", {2, 0, 0, ik}, "EX", {6, 0, 0, 0, 0, 0, 0x14, ex14}, "AC", {2, 0, 0, ac1},
                "AC", {2, 0, 0, ac2}, "PH", {2, 0, 0, ph}});
}

// Expected bytes follow the writer's fixed command order, not the order in which a row sets its
// flags. A new row that sets an extra bit must therefore insert that command at its own position.
std::vector<Row> rows() {
    const Bytes dot5 = cat({"SN", {7, 0, 0, 12, 10, 11, 12, 13, 14}});
    auto dot_table = [](RowRecords& s) {
        // W bit 0 alone sends the SN pairs. Together with F2 bit 14 it sends the dot table, as
        // kind followed by entries, with a count of length plus 2: five entries give 7.
        s.param.flag_w = 0x0001;
        s.param.flag_f2 = 0x4000;
        s.param.dot_table_kind = 12;
        s.param.dot_table_length = 5;
        for (int i = 0; i < 5; ++i) s.param.dot_table[i] = static_cast<uint8_t>(10 + i);
    };
    return {
        {"nothing set", [](RowRecords&) {}, kPM},
        // Row 2: job texts.
        {"JS without a selection record", [](RowRecords& s) { s.param.flag_f3 = 0x4; },
         cat({"JS", {4, 0, 0, 0, 0, 0}, kPM})},
        {"JS and JU with W15", [](RowRecords& s) { s.param.flag_f3 = 0x4; s.param.flag_w = 0x8000; s.job.paper_source = 1; },
         cat({"JS", {4, 0, 0, 0, 0, 0}, "JU", {3, 0, 0, 0, 0}, w15_group(), pp(1, 1)})},
        {"no texts with option bit 23", [](RowRecords& s) { s.param.flag_f3 = 0x4; s.options(1u << 23); }, kPM},
        {"record without texts", [](RowRecords& s) { s.param.flag_f3 = 0x4; s.job.selection_bytes = &kNoTexts; }, kPM},
        {"JS and JU texts", [](RowRecords& s) { s.param.flag_f3 = 0x4; s.param.flag_w = 0x8000; s.job.selection_bytes = &kTexts; },
         cat({"JS", {6, 0, 0, 0, 0}, "Hi", {0}, "JU", {6, 0, 0, 0, 0}, "ju!", w15_group(), pp(2, 1)})},
        {"JS text without pointer", [](RowRecords& s) { s.param.flag_f3 = 0x4; s.job.selection_bytes = &kNullText; },
         cat({"JS", {7, 0, 0, 0, 0, 0, 0, 0, 0}, kPM})},
        // Rows 3 to 9.
        {"TI", [](RowRecords& s) { s.param.flag_w = 0x4; }, cat({kPM, ti_bytes()})},
        {"DP 1 with option bit 12", [](RowRecords& s) { s.param.flag_f2 = 0x400; s.options(1u << 12); },
         cat({kPM, "DP", {2, 0, 0, 1}})},
        {"DP 2 with option bit 22", [](RowRecords& s) { s.param.flag_f2 = 0x400; s.options(1u << 22); },
         cat({kPM, "DP", {2, 0, 0, 2}})},
        {"no DP without bits 12 and 22", [](RowRecords& s) { s.param.flag_f2 = 0x400; }, kPM},
        {"DN", [](RowRecords& s) { s.param.flag_f2 = 0x8000; s.job.copy_count = 0x10003; },
         cat({kPM, "DN", {5, 0, 0, 3, 0, 0, 0}})},
        {"PN", [](RowRecords& s) { s.param.flag_f2 = 0x40; }, cat({kPM, "PN", {2, 0, 0, 1}})},
        {"CB", [](RowRecords& s) { s.param.flag_w = 0x8; }, cat({kPM, "CB", {2, 0, 0, 0}})},
        {"IR cut sheet", [](RowRecords& s) { s.param.flag_f2 = 0x8; }, cat({kPM, "IR", {2, 0, 0, 3}})},
        {"IR roll", [](RowRecords& s) { s.param.flag_f2 = 0x8; s.options(1); }, cat({kPM, "IR", {2, 0, 0, 1}})},
        // Row 10: the SN group.
        {"SN dot table", dot_table, cat({kPM, dot5})},
        {"SN two-source dot tables", [&](RowRecords& s) {
             dot_table(s);
             // With a count of 2 the first and second tables are sent in place of dot_table, each
             // in its own SN with the same kind and length. The distinct values 0x20 and 0x30 show
             // which table each command came from.
             s.param.two_source_count = 2;
             for (int i = 0; i < 5; ++i) {
                 s.param.dot_table_first[i] = static_cast<uint8_t>(0x20 + i);
                 s.param.dot_table_second[i] = static_cast<uint8_t>(0x30 + i);
             }
         },
         cat({kPM, "SN", {7, 0, 0, 12, 0x20, 0x21, 0x22, 0x23, 0x24}, "SN", {7, 0, 0, 12, 0x30, 0x31, 0x32, 0x33, 0x34}})},
        {"SN dot table then AF", [&](RowRecords& s) {
             dot_table(s);
             // Bits 3 and 6 together go with the six-byte AF, whose 16-bit values are sent low
             // byte first, so 0x0102 becomes 2, 1. The next row sets bit 6 alone and expects the
             // seven-byte form.
             s.param.flag_f3 = 0x8 | 0x40;
             s.param.af = {250, 0x0102, 0x0304, 10};
         },
         cat({kPM, dot5, "AF", {6, 0, 0, 4, 2, 1, 4, 3}})},
        {"SN dot table then AF7", [&](RowRecords& s) {
             dot_table(s);
             s.param.flag_f3 = 0x40;
             s.param.af7 = {1, 2, 0x0304, 0x0506, 3, 4};
         },
         cat({kPM, dot5, "AF", {7, 0, 0, 4, 6, 4, 3, 6, 5}})},
        {"first pair kind 0xFFFF sends no pair", [](RowRecords& s) { s.param.flag_w = 0x1; }, kPM},
        {"pairs without device values", [](RowRecords& s) {
             s.param.flag_w = 0x1;
             // Only the low byte of key and value is sent: 0x0101 becomes key 1 and 0x1FF becomes
             // 0xFF. Key 0x84 ignores its table value 9 and gives 0, since the job has no page
             // extent.
             pairs(s.param.first_pairs, {{0x0101, 7}, {0x05, 50}, {0x82, 0}, {0x84, 9}, {0x85, 9}, {0x33, 0x1FF}});
         },
         cat({kPM, sn(1, 7), sn(5, 50), sn(0x82, 0), sn(0x84, 0), sn(0x85, 9), sn(0x33, 0xFF)})},
        {"pairs with device values", [](RowRecords& s) {
             s.param.flag_w = 0x1;
             // Bit 5 without bit 0 keeps CO out of the block, as the page extent brings CO only on
             // a roll. The extent kind still arrives as the value of key 0x84.
             s.options(1u << 5);
             s.job.page_extent = &kExtent2;
             pairs(s.param.first_pairs, {{0x01, 7}, {0x05, 50}, {0x82, 0}, {0x84, 9}, {0x85, 9}});
             // Each flag makes one device value count. The value for 0x80 replaces that of key 1,
             // and the one for 0x100 that of key 0x85. The value for 0x10 scales key 5 as a
             // percentage, 50 x 50 / 100 = 25. For 0x02, -100 becomes 1 under key 0x82.
             s.device.flags = 0x80 | 0x10 | 0x02 | 0x100;
             s.device.value_80 = 3;
             s.device.value_10 = 50;
             s.device.value_02 = -100;
             s.device.value_100 = 2;
         },
         cat({kPM, sn(1, 3), sn(5, 25), sn(0x82, 1), sn(0x84, 2), sn(0x85, 2)}), true},
        {"device values out of range", [](RowRecords& s) {
             s.param.flag_w = 0x1;
             s.options(1u << 5);
             s.job.page_extent = &kExtent1;
             pairs(s.param.first_pairs, {{0x01, 7}, {0x82, 0}, {0x84, 9}, {0x85, 9}});
             s.device.flags = 0x80 | 0x02 | 0x100;
             // 5 for key 1 and 4 for key 0x85 are not accepted, so the table values 7 and 9 stay
             // although the flags are set. The 100 below is accepted and becomes 141.
             s.device.value_80 = 5;
             s.device.value_02 = 100;
             s.device.value_100 = 4;
         },
         cat({kPM, sn(1, 7), sn(0x82, 141), sn(0x84, 1), sn(0x85, 9)}), true},
        {"sixteen pairs at most", [](RowRecords& s) {
             s.param.flag_w = 0x1;
             // Keys 0x40 to 0x4F are all valid, so sixteen commands must come out in table order.
             for (int i = 0; i < 16; ++i) s.param.first_pairs[i] = {static_cast<uint16_t>(0x40 + i), 1};
         },
         [] {
             Bytes b = kPM;
             for (int i = 0; i < 16; ++i) b = cat({b, sn(0x40 + i, 1)});
             return b;
         }()},
        {"SN keys 06, 07, 09 without the dot table", [](RowRecords& s) {
             s.param.flag_w = 0x1;
             s.param.flag_f2 = 0x800 | 0x400 | 0x1000;
             s.job.print_h_res = 1440;
             s.options((1u << 12) | (1u << 13) | (1u << 16));
         },
         // F2 bits 10 and 12 also bring DP and FP.
         cat({kPM, "DP", {2, 0, 0, 1}, sn(6, 1), sn(7, 2), sn(9, 1), "FP", {3, 0, 0, 0xB0, 0xFF}})},
        {"SN key 07 = 1", [](RowRecords& s) {
             s.param.flag_w = 0x1;
             s.param.flag_f2 = 0x400;
             s.options(1u << 12);
         },
         cat({kPM, "DP", {2, 0, 0, 1}, sn(7, 1)})},
        // Rows 11 to 15.
        {"NS for media 2", [](RowRecords& s) { s.param.flag_w = 0x10; s.job.media_code = 2; }, cat({kPM, "NS", {2, 0, 0, 1}})},
        {"NS for media 1", [](RowRecords& s) { s.param.flag_w = 0x10; }, cat({kPM, "NS", {2, 0, 0, 0}})},
        {"EX05 roll", [](RowRecords& s) { s.param.flag_w = 0x20; s.options(1); }, cat({kPM, "EX", {6, 0, 0, 0, 0, 0, 5, 1}})},
        {"EX05 option bit 26", [](RowRecords& s) { s.param.flag_w = 0x20; s.options(1u << 26); },
         cat({kPM, "EX", {6, 0, 0, 0, 0, 0, 5, 2}})},
        {"EX05 and FP value", [](RowRecords& s) { s.param.flag_w = 0x4020; s.param.fp_value = 0x1234; },
         cat({kPM, "EX", {6, 0, 0, 0, 0, 0, 5, 0}, "FP", {3, 0, 0, 0x12, 0x34}})},
        {"FP absent", [](RowRecords& s) { s.param.flag_f2 = 0x1000; }, cat({kPM, "FP", {3, 0, 0, 0, 0}})},
        {"FP absent with option bit 10", [](RowRecords& s) { s.param.flag_f2 = 0x1000; s.options(1u << 10); },
         cat({kPM, "FP", {3, 0, 0, 0xB0, 0xFF}})},
        {"EX block of 3", [](RowRecords& s) {
             // The command has eight data places whatever the count: three bytes, then five zeros.
             // The unused ex_bytes still hold 0xFF here, so the padding must not be read from the
             // table. A count of 9 does not fit and sends nothing, as the next row shows.
             s.param.ex_count = 3;
             s.param.ex_bytes[0] = 0x11;
             s.param.ex_bytes[1] = 0x22;
             s.param.ex_bytes[2] = 0x33;
         },
         cat({kPM, "EX", {0x0D, 0, 0, 0, 0, 0, 0x1A, 0x11, 0x22, 0x33, 0, 0, 0, 0, 0}})},
        {"EX count 9", [](RowRecords& s) { s.param.ex_count = 9; }, kPM},
        {"DR pairs", [](RowRecords& s) {
             s.param.flag_f2 = 0x100;
             // Device values are added to the table values: 100 + 2 x 100 = 300 for key 0, 10 - 3
             // = 7 for key 1, and 5 - 10 = -5 for key 0x42. Key 0x40 stays at 1, and 0x0105 is cut
             // to key 5.
             pairs(s.param.second_pairs, {{0x00, 100}, {0x01, 10}, {0x42, 5}, {0x40, 1}, {0x0105, 7}});
             s.device.flags = 0x04 | 0x40 | 0x200;
             s.device.value_04 = 2;
             s.device.value_40 = -3;
             s.device.value_200 = -10;
         },
         cat({kPM, dr(0, 300), dr(1, 7), dr(0x42, 0xFFFB), dr(0x40, 1), dr(5, 7)}), true},
        {"DR key 0x40 with W15", [](RowRecords& s) {
             s.param.flag_f2 = 0x100;
             // W bit 15 moves the value_04 adjustment from key 0 to key 0x40: key 0 stays at 100
             // and key 0x40 becomes 1 + 2 x 100 = 201.
             s.param.flag_w = 0x8000;
             pairs(s.param.second_pairs, {{0x00, 100}, {0x40, 1}});
             s.device.flags = 0x04;
             s.device.value_04 = 2;
         },
         cat({dr(0, 100), dr(0x40, 201), w15_group(), pp(2, 1)}), true},
        // Rows 16 to 20.
        {"W15 group with values", [](RowRecords& s) {
             s.param.flag_w = 0x8000;
             s.param.ik_value = 5;
             s.param.ph_value = 2;
             s.options((1u << 6) | 1 | (1u << 11));
         },
         cat({w15_group(5, 1, 2, 0x41, 2), pp(2, 1)})},
        {"W15 group IK from F2 bit 9, PH limited", [](RowRecords& s) {
             s.param.flag_w = 0x8000;
             // While ik_value is still 0xFFFF, F2 bit 9 makes IK 1 instead of 0.
             s.param.flag_f2 = 0x200;
             s.options(1u << 5);
             s.device.flags = 0x08;
             // PH is a single byte, so 300 is limited to 255; plain truncation would give 44.
             s.device.value_08 = 300;
         },
         cat({w15_group(1, 0, 1, 0x40, 255), pp(2, 1)}), true},
        // Rows 21 to 23.
        {"PC and MT", [](RowRecords& s) { s.param.flag_w = 0x100; s.param.mt_value = 4; },
         // W bit 8 also brings MS (paper code 9).
         cat({kPM, "PC", {2, 0, 0, 0}, "MT", {3, 0, 0, 0, 4}, pp(2, 1), ms(3, 0, 2880, 3960)})},
        {"MT alone with option bit 3", [](RowRecords& s) { s.param.flag_w = 0x100; s.options(1u << 3); },
         cat({kPM, "MT", {3, 0, 0, 0, 0}, pp(2, 1), ms(3, 0, 2880, 3960)})},
        {"PC by F3 bit 5", [](RowRecords& s) { s.param.flag_f3 = 0x20; s.options(1u << 3); },
         cat({kPM, "PC", {2, 0, 0, 1}, pp(2, 1)})},
        {"PP source 1", [](RowRecords& s) { s.param.flag_f3 = 0x200; s.job.paper_source = 1; }, cat({kPM, pp(1, 1)})},
        {"PP source 2", [](RowRecords& s) { s.param.flag_f3 = 0x200; s.job.paper_source = 2; }, cat({kPM, pp(1, 2)})},
        {"PP source 7", [](RowRecords& s) { s.param.flag_f3 = 0x200; s.job.paper_source = 7; }, cat({kPM, pp(1, 0xFF)})},
        {"PP source 259", [](RowRecords& s) { s.param.flag_f3 = 0x200; s.job.paper_source = 259; }, cat({kPM, pp(1, 0xFF)})},
        {"PP source 8", [](RowRecords& s) { s.param.flag_f3 = 0x200; s.job.paper_source = 8; }, cat({kPM, pp(3, 1)})},
        {"PP source 531", [](RowRecords& s) { s.param.flag_f3 = 0x200; s.job.paper_source = 531; }, cat({kPM, pp(3, 1)})},
        {"PP source 264", [](RowRecords& s) { s.param.flag_f3 = 0x200; s.job.paper_source = 264; }, cat({kPM, pp(2, 1)})},
        {"out tray 2", [](RowRecords& s) { s.param.flag_f3 = 0x10; s.job.out_tray = 2; },
         cat({kPM, "EX", {6, 0, 0, 0, 0, 0, 0x17, 2}})},
        {"out tray 5", [](RowRecords& s) { s.param.flag_f3 = 0x10; s.job.out_tray = 5; },
         cat({kPM, "EX", {6, 0, 0, 0, 0, 0, 0x17, 0}})},
        // Rows 24 to 27.
        {"MS paper 292", [](RowRecords& s) { s.param.flag_w = 0x200; s.job.paper_size = 292; s.job.input_h_res = 360; },
         cat({kPM, ms(4, 1, 2880, 3960)})},
        {"MS paper 3", [](RowRecords& s) { s.param.flag_w = 0x200; s.job.paper_size = 3; },
         cat({kPM, ms(0xFF, 0xFF, 2880, 3960)})},
        {"MS halved at 720", [](RowRecords& s) {
             s.param.flag_w = 0x200;
             s.job.paper_size = 1;
             // MS sizes are in units of 1/360 inch, so sizes at 720 dpi are halved: 5950 becomes
             // 2975.
             s.job.input_h_res = 720;
             s.job.paper_width = 5950;
             // The length is cut to 16 bits before it is halved: 0x18421 becomes 0x8421, then
             // 0x4210. Halving first would give 0xC210.
             s.job.paper_length = 0x18421;
         },
         cat({kPM, ms(8, 0, 2975, 0x4210)})},
        {"MS doubled at 180", [](RowRecords& s) {
             s.param.flag_w = 0x200;
             s.job.paper_size = 293;
             s.job.input_h_res = 180;
             s.job.paper_width = 1000;
             // Doubling gives 0x12000, of which the low 16 bits, 0x2000, are sent.
             s.job.paper_length = 0x9000;
         },
         cat({kPM, ms(8, 1, 2000, 0x2000)})},
        {"CS", [](RowRecords& s) { s.options(1u << 2); s.job.copy_count = 2; }, cat({kPM, "CS", {2, 0, 0, 0}})},
        {"no CS for one copy", [](RowRecords& s) { s.options(1u << 2); s.job.copy_count = 1; }, kPM},
        // Row 26: A = 20 x 42 / 10 = 84, B = 20 x 4042 / 10 = 8084.
        {"CO extent kind 1", [](RowRecords& s) { s.options(1 | (1u << 5)); s.job.page_extent = &kExtent1; },
         cat({kPM, co(0, 1, 1, 84), co(0, 0, 1, 8084)})},
        {"CO extent kind 2", [](RowRecords& s) { s.options(1 | (1u << 5)); s.job.page_extent = &kExtent2; },
         cat({kPM, co(0, 0, 1, 84), co(0, 0, 1, 8084)})},
        {"CO extent kind 3 at 2880", [](RowRecords& s) {
             s.options(1 | (1u << 5));
             s.job.page_extent = &kExtent3;
             // Four times the 720 dpi of the base job, so the distances grow from 84 to 336 and
             // from 8084 to 32336.
             s.job.print_v_res = 2880;
         },
         cat({kPM, co(0, 1, 3, 336), co(0, 2, 3, 32336)})},
        {"no CO for extent kind 4", [](RowRecords& s) { s.options(1 | (1u << 5)); s.job.page_extent = &kExtent4; }, kPM},
        {"no CO for extent version 2", [](RowRecords& s) { s.options(1 | (1u << 5)); s.job.page_extent = &kExtentV2; }, kPM},
        {"no CO at 600 dpi", [](RowRecords& s) {
             s.options(1 | (1u << 5));
             s.job.page_extent = &kExtent1;
             // The kind 1 extent on a roll would send CO at 720 dpi, so the resolution alone
             // suppresses it here.
             s.job.print_v_res = 600;
         },
         kPM},
        {"no CO on cut sheets", [](RowRecords& s) { s.options(1u << 5); s.job.page_extent = &kExtent1; }, kPM},
        {"raw bytes", [](RowRecords& s) { s.job.raw_bytes = &kRawRecord; }, cat({kPM, "RAW"})},
        {"raw record without bytes", [](RowRecords& s) { s.job.raw_bytes = &kRawNull; }, kPM},
    };
}

TEST_F(WriterTest, RemoteSettingsBlockRows) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // The capture outlives the writer and spooler of a row, so bytes of the previous row would
        // otherwise be compared again.
        capture.bytes.clear();
        job = base_job();
        param = blank_param();
        param.flag_w = 0;
        param.flag_f2 = 0;
        param.flag_f3 = 0;
        // Source 9 gives PP 2, 1, which is why rows that bring in PP without choosing a source
        // expect that pair. The base job's source 1 would give 1, 1.
        job.paper_source = 9;
        device_record = blank_device();
        // Must follow the resets of job and param, since it writes to both; a later reset would
        // undo half of it.
        SetOptions(0);
        RowRecords s{job, param, device_record, [this](uint32_t bits) { SetOptions(bits); }};
        // The edits come before Make, so the writer is constructed over the final records and the
        // device record is handed over complete.
        row.change(s);
        Make(row.use_device).WriteRemoteSettings();
        // Events flushes first, so nothing is left in the spooler. It also merges neighbouring
        // data packets, so the comparison does not depend on where packets are split, while any
        // marker would make it fail.
        EXPECT_EQ(Events(), std::vector<Event>{D(cat({enter_remote(), row.middle, exit_remote()}))});
    }
}

// Texts longer than the command buffer go out whole; a text whose count
// does not fit in 16 bits is left out.
TEST_F(WriterTest, LongJobTexts) {
    // Replaces the shipped values from SetUp, whose flags would add more commands to the block.
    param = blank_param();
    param.flag_w = 0x8000;
    param.flag_f3 = 0x4;
    job.paper_source = 9;
    // JS counts three leading zeros and one closing zero besides its text, JU only the three
    // leading zeros. The longest text that fits is therefore one byte shorter for JS.
    const std::string js(65531, 'j');  // JS count 65531 + 4 = 0xFFFF
    const std::string ju(65532, 'u');  // JU count 65532 + 3 = 0xFFFF
    SELECTION_BYTES_STRUCT_tag sel = {1, nullptr, 0, ju.c_str(), 65532, js.c_str(), 65531};
    job.selection_bytes = &sel;
    Make().WriteRemoteSettings();
    const Bytes expected = cat({enter_remote(), "JS", {0xFF, 0xFF, 0, 0, 0}, Bytes(js.begin(), js.end()), {0},
                                "JU", {0xFF, 0xFF, 0, 0, 0}, Bytes(ju.begin(), ju.end()), w15_group(), pp(2, 1),
                                exit_remote()});
    // The block is longer than the 32765 bytes one packet can carry, so it arrives in several
    // packets that decode joins into one run.
    EXPECT_EQ(Events(), std::vector<Event>{D(expected)});

    // One byte more each: neither is sent.
    capture.bytes.clear();
    // Both counts would now be 65536: 65532 + 4 and 65533 + 3. The job still points at sel, so
    // changing it in place is enough for the next writer.
    sel.js_length = 65532;
    sel.ju_length = 65533;
    // A new string is needed because the record holds only a pointer and a length, and the length
    // must not exceed the text behind it.
    const std::string ju2(65533, 'u');
    sel.ju_text = ju2.c_str();
    const std::string js2(65532, 'j');
    sel.js_text = js2.c_str();
    Make().WriteRemoteSettings();
    // Leaving out both texts does not end the block: the W bit 15 group and PP still follow.
    EXPECT_EQ(Events(), std::vector<Event>{D(cat({enter_remote(), w15_group(), pp(2, 1), exit_remote()}))});

    // A 1000-byte text: head, two zeros, the text and the closing zero.
    capture.bytes.clear();
    const std::string mid(1000, 'm');
    // The count is 1000 + 4 = 1004, or 0x03EC, sent as 0xEC, 0x03. Assigning to sel keeps its
    // address, so the job sees the new contents.
    sel = {1, nullptr, 0, nullptr, 0, mid.c_str(), 1000};
    // Clearing W bit 15 removes JU, the group and PP, and PM comes back after the text.
    param.flag_w = 0;
    Make().WriteRemoteSettings();
    EXPECT_EQ(Events(), std::vector<Event>{D(cat({enter_remote(), "JS", {0xEC, 0x03, 0, 0, 0},
                                                  Bytes(mid.begin(), mid.end()), {0}, kPM, exit_remote()}))});
}

// Codes 1 and 293 share byte 0x08 and differ only in the flag, so both outputs are needed to tell
// them apart. An unlisted code, negative ones included, gives 0xFF in both.
TEST(PaperCodeMap, TableAndMisses) {
    const struct {
        int code;
        uint8_t byte, flag;
    } cases[] = {{1, 0x08, 0}, {5, 0x0A, 0}, {31, 0x2B, 0}, {258, 0x20, 0}, {270, 0x34, 0},
                 {288, 0x03, 1}, {292, 0x04, 1}, {293, 0x08, 1}, {3, 0xFF, 0xFF}, {-1, 0xFF, 0xFF}};
    for (const auto& c : cases) {
        // Starting from zero shows that a miss really writes 0xFF to both outputs and does not
        // leave them untouched.
        uint8_t b = 0, f = 0;
        PageCommandWriter::MapPaperCode(c.code, &b, &f);
        EXPECT_EQ(b, c.byte) << c.code;
        EXPECT_EQ(f, c.flag) << c.code;
    }
}

}  // namespace
}  // namespace testing_writer
}  // namespace inkdrv
