// Readers of the dot-size split tables: the forms and codes they accept and
// refuse, and how each reduces 512 entries to 256 levels.
#include "original_fixture.h"

namespace {

using namespace original_test;
using namespace inkdrv;
using namespace inkdrv::original;

// Entry generator for tables whose values can't be the cause of a refusal: every entry is {0, 0,
// 0}, so only the header words or the size are left to decide the code.
std::array<int, 3> zero(int) {
    return {0, 0, 0};
}

// The wrappers drop the decoded entries and hand back only the result code. Each output array has
// to fit its reader: 256 levels here, 512 entries in read_split, which keeps every entry
// unreduced.
int read_lut(const Bytes& t) {
    SPLIT_ENTRY_STRUCT_tag out[256];
    return orig_read_smb_lut(t.data(), t.size(), out);
}
int read_split(const Bytes& t) {
    SPLIT_ENTRY_STRUCT_tag out[512];
    SMB_HEADER_STRUCT_tag h;
    return orig_read_smb_split(t.data(), t.size(), out, &h);
}
int read_ml(const Bytes& t) {
    SPLIT_ENTRY_STRUCT_tag out[256];
    return orig_read_smb_ml(t.data(), t.size(), out);
}

TEST(SmbReaders, FormsAndCodes) {
    struct Case {
        const char* what;
        Bytes table;
        int lut_and_split;  // orig_read_smb_lut and orig_read_smb_split
        int ml;             // orig_read_smb_ml
    };
    // The layouts copied from this accepted one change a single header field each, so the code a
    // case expects belongs to that field alone.
    SmbLayout type3{3, 512, 16, 4};
    SmbLayout type1 = type3;
    type1.type = 1;
    SmbLayout four_channels = type3;
    four_channels.channels = 4;
    SmbLayout bits12 = type3;
    bits12.bits = 12;
    SmbLayout flagged = type3;
    flagged.flag = 1;
    SmbLayout count300{0, 300, 8};
    SmbLayout shift16 = type3;
    shift16.shift = 16;
    SmbLayout small_size_word{0, 256, 8};
    // 32 + 3 * 255 = 797, one three-byte entry short of the 800 bytes that the header and 256
    // entries take.
    small_size_word.size_word = 32 + 3 * 255;
    SmbLayout grey{0, 256, 8};
    SmbLayout type2{2, 256, 16};
    SmbLayout headerless{-1, 256, 8};

    Bytes truncated = smb_table(type3, zero);
    // The header still announces 512 entries, but 32 + 3 * 2 * 511 = 3098 bytes hold only 511
    // entries of three 16-bit values.
    truncated.resize(32 + 3 * 2 * 511);
    // Entry 8 is the one that level 4 takes when 512 entries are halved, and -16 stays negative
    // (-1) after the shift by 4.
    Bytes negative = smb_table(type3, [](int i) { return std::array<int, 3>{i == 8 ? -16 : 0, 0, 0}; });
    Bytes garbage(800, 0x11);
    Bytes grey809 = smb_table(grey, zero);
    grey809.resize(809);
    // The size word is rewritten low byte first (809 gives 0x29, 0x03, 0, 0) to agree with the
    // shortened table, so a mismatch between word and length can't explain the refusal.
    for (int i = 0; i < 4; ++i) grey809[static_cast<size_t>(i)] = static_cast<uint8_t>(809 >> (8 * i));
    // 200 and 56 each fit a byte, but their sum of 256 is one more than the ml reader accepts.
    Bytes grey_sum256 = smb_table(grey, [](int i) { return std::array<int, 3>{i == 9 ? 200 : 0, i == 9 ? 56 : 0, 0}; });

    const Case cases[] = {
        {"type 1", smb_table(type1, zero), kSmbBadForm, kResultBadTable},
        {"4 channels", smb_table(four_channels, zero), kSmbBadForm, kResultBadTable},
        {"12 bits", smb_table(bits12, zero), kSmbBadForm, kResultBadTable},
        {"flag set", smb_table(flagged, zero), kSmbBadValues, kResultBadTable},
        {"300 entries", smb_table(count300, zero), kSmbBadValues, kResultBadTable},
        {"shift 16", smb_table(shift16, zero), kSmbBadValues, kResultBadTable},
        {"size word below the entries", smb_table(small_size_word, zero), kSmbBadValues, kResultBadTable},
        {"entries cut short", truncated, kResultBadTable, kResultBadTable},
        {"negative value", negative, kResultBadTable, kResultBadTable},
        {"neither signature nor headerless", garbage, kSmbBadForm, kResultBadTable},
        {"colour table", smb_table(type3, zero), kResultOk, kResultBadTable},
        {"type 2", smb_table(type2, zero), kResultOk, kResultBadTable},
        {"headerless", smb_table(headerless, zero), kResultOk, kResultBadTable},
        {"grey table of 810 bytes", smb_table(grey, zero), kResultOk, kResultOk},
        {"grey table of 809 bytes", grey809, kResultOk, kResultBadTable},
        {"grey sum above 255", grey_sum256, kResultOk, kResultBadTable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_lut(c.table), c.lut_and_split) << c.what;
        EXPECT_EQ(read_split(c.table), c.lut_and_split) << c.what;
        EXPECT_EQ(read_ml(c.table), c.ml) << c.what;
    }
    // 32 header bytes, 3 * 256 entry bytes and 10 more; the 809-byte case above depends on this
    // size.
    EXPECT_EQ(smb_table(grey, zero).size(), 810u);
    EXPECT_EQ(orig_read_smb_lut(nullptr, 0, nullptr), kResultBadTable);
    EXPECT_EQ(orig_read_smb_ml(nullptr, 0, nullptr), kResultBadTable);
}

// One 512-entry table whose entries tell their index: each reader takes the
// level of its own rule.
TEST(SmbReaders, FiveHundredTwelveEntriesReduceByReader) {
    const SmbLayout layout{0, 512, 8};
    // One byte can't hold an index up to 511, so it is split: entry 511 is {127, 3, 0}, and
    // index_of gives 127 + 128 * 3 = 511. The entry sums stay at 130 or less, within the limit of
    // the ml reader.
    const Bytes t = smb_table(layout, [](int i) { return std::array<int, 3>{i & 127, i >> 7, 0}; });
    auto index_of = [](const SPLIT_ENTRY_STRUCT_tag& e) { return e.small + 128 * e.medium; };

    SPLIT_ENTRY_STRUCT_tag lut[256], ml[256], split[512];
    SMB_HEADER_STRUCT_tag h;
    ASSERT_EQ(orig_read_smb_lut(t.data(), t.size(), lut), kResultOk);
    ASSERT_EQ(orig_read_smb_ml(t.data(), t.size(), ml), kResultOk);
    ASSERT_EQ(orig_read_smb_split(t.data(), t.size(), split, &h), kResultOk);
    for (int level : {0, 1, 100, 254}) {
        EXPECT_EQ(index_of(lut[level]), 2 * level);
        EXPECT_EQ(index_of(ml[level]), 2 * level);
    }
    // The two readers differ only here among the levels checked: the LUT reader takes the very
    // last entry for level 255, while the ml reader keeps to 2 * 255 = 510.
    EXPECT_EQ(index_of(lut[255]), 511);
    EXPECT_EQ(index_of(ml[255]), 510);
    // Level 100 is entry 200, {72, 1, 0}, so extra is 73.
    EXPECT_EQ(ml[100].extra, ml[100].small + ml[100].medium + ml[100].big);
    // The mode-12 reader keeps every entry as stored, with the header.
    for (int i : {0, 1, 255, 510, 511}) EXPECT_EQ(index_of(split[i]), i);
    EXPECT_EQ(h.type, 0);
    EXPECT_EQ(h.count, 512);
    EXPECT_EQ(h.bits, 8);
    EXPECT_EQ(h.data_offset, 32);
}

TEST(SmbReaders, ColourTableThroughTheLutReader) {
    const inkdrv::ResourceBlob t = inkdrv::find_resource(210);
    ASSERT_NE(t.data, nullptr);
    SPLIT_ENTRY_STRUCT_tag lut[256];
    ASSERT_EQ(orig_read_smb_lut(t.data, t.size, lut), kResultOk);
    // Entry 511 {0, 0, 4080} shifted right by 4; level 64 is entry 128.
    EXPECT_EQ(lut[255].small, 0);
    EXPECT_EQ(lut[255].medium, 0);
    EXPECT_EQ(lut[255].big, 255);
    // The shift drops the fraction: 1224 / 16 = 76.5 gives 76, and 836 / 16 = 52.25 gives 52.
    EXPECT_EQ(lut[64].small, 1224 >> 4);
    EXPECT_EQ(lut[64].medium, 836 >> 4);
    EXPECT_EQ(lut[0].small + lut[0].medium + lut[0].big, 0);

    SPLIT_ENTRY_STRUCT_tag split[512];
    SMB_HEADER_STRUCT_tag h;
    ASSERT_EQ(orig_read_smb_split(t.data, t.size, split, &h), kResultOk);
    EXPECT_EQ(h.shift, 4);
    // The index here is the entry number, not a level, and the caller has to apply h.shift itself.
    EXPECT_EQ(split[400].big, 2613);  // stored without the shift
    EXPECT_EQ(split[256].medium, 1224);
}

TEST(SmbReaders, HeaderlessTable) {
    // With 256 entries a level is its own entry number, so level 200 reads 200 / 3 = 66, 200 / 5 =
    // 40 and 200 / 7 = 28.
    const Bytes t = smb_table(SmbLayout{-1, 256, 8}, [](int i) { return std::array<int, 3>{i / 3, i / 5, i / 7}; });
    EXPECT_EQ(t.size(), 768u + 10u);
    SPLIT_ENTRY_STRUCT_tag lut[256];
    ASSERT_EQ(orig_read_smb_lut(t.data(), t.size(), lut), kResultOk);
    EXPECT_EQ(lut[200].small, 66);
    EXPECT_EQ(lut[200].medium, 40);
    EXPECT_EQ(lut[200].big, 28);
    // A fourth byte of 21 is no headerless table.
    Bytes not_headerless = t;
    not_headerless[3] = 21;
    EXPECT_EQ(orig_read_smb_lut(not_headerless.data(), not_headerless.size(), lut), kSmbBadForm);
}

}  // namespace
