// Head-ID correction parameters: the "CW:" rows, the ink-order records, the
// parameter text and ID-byte forms, the colour-conversion merge, the rank
// and the correction's dot-size table reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/color/head_id/head_id.h"
#include "common/bytes.h"
#include "driver/resources/directory_a/directory_a.h"
#include "driver/color/head_id/cw_rows.h"

namespace {

using inkdrv::test::cw_rows;

using namespace inkdrv;
using Bytes = std::vector<uint8_t>;

// Copying a row of a fixed-size table into a vector lets a test compare it whole and has gtest
// print both sides on a mismatch. The caller must keep n within the row, since nothing here can
// check it.
Bytes row_bytes(const uint8_t* row, int n) {
    return Bytes(row, row + n);
}

// A correction whose "CW:" rows are set, over a six-channel descriptor, for a
// build at 360 x 720 dpi with ink kind 1.
struct Params {
    COLOR_TABLE_STRUCT_tag ctx{};
    COLOR_LUT_STRUCT_tag lut{};
    ID_CORRECT_STRUCT_tag ic{};

    // The default row holds the same six values as the reference ids of the built-in text, so a
    // test that needs to tell H from R passes rows of its own.
    explicit Params(const std::vector<Bytes>& cw = {{50, 51, 49, 50, 49, 51}}) {
        ctx.halftone.ink_kind = 1;
        ctx.halftone.hres = 360;
        ctx.halftone.vres = 720;
        lut.channels = 6;
        // The correction points at this object's own ctx and lut. A copied Params would therefore
        // still use the members of the object it was copied from, so tests change ctx and lut in
        // place and build a new Params instead of copying one.
        ic.ctx = &ctx;
        ic.lut = &lut;
        const Bytes rows = cw_rows(cw);
        // ASSERT_TRUE cannot be used here, because it returns a value-less result and a
        // constructor does not allow that. A bad row is therefore reported, but the test goes on.
        EXPECT_TRUE(ic_read_cw_rows(&ic, rows.data()));
    }
    // Parses a copy of exactly the text's bytes (no NUL), so that a read
    // past the end is caught.
    int parse(const std::string& text) {
        const Bytes bytes(text.begin(), text.end());
        return ic_parse(&ic, bytes.data(), bytes.size());
    }
    int parse(const Bytes& bytes) {
        const Bytes copy(bytes);
        return ic_parse(&ic, copy.data(), copy.size());
    }
};

// The header names the key columns up to "mode", and each "&" closes a row. A "*" in a key column
// fits any resolution, so this row suits any build. Item "n 1" takes row 1 of the CW rows and of
// the reference rows.
const std::string kSingle = "<mode>\r\nh_res\tv_res\tmode\t&\r\n*\t*\tsingle\tn\t1\t&\r\n</mode>\r\n";

// The body comes before the mode block, so the ids and id_row have already been read when an item
// names a row. A caller can replace the mode block but keeps the "zzzz" mark and the enclosing
// tag.
std::string text(const std::string& body, const std::string& mode = kSingle) {
    return "zzzz\r\n<ic_data>\r\n" + body + mode + "</ic_data>\r\n";
}

TEST(HeadIdParams, BuiltInTextParses) {
    const ResourceBlob blob = find_resource(990);
    ASSERT_NE(blob.data, nullptr);
    // Seventeen CR LF lines and the NUL that ends every scan.
    const std::string body(reinterpret_cast<const char*>(blob.data), blob.size - 1);
    EXPECT_EQ(blob.data[blob.size - 1], 0);
    // strlen stops at the first NUL, so equal lengths prove that no NUL sits inside the text,
    // where it would end the parse early.
    EXPECT_EQ(std::strlen(body.c_str()), body.size());
    size_t lines = 0;
    // Stepping by 2 moves past the pair just found, so each line end is counted once. At npos the
    // condition ends the loop before the step is applied.
    for (size_t at = 0; (at = body.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 17u);
    EXPECT_EQ(body.substr(body.size() - 12), "</ic_data>\r\n");
    EXPECT_NE(body.find("<default_rank_lower_limmt=0>\r\n<default_rank_upper_limmt=50>"), std::string::npos);
    EXPECT_NE(body.find("h_res\tv_res\tmode\t&\r\n*\t*\tsingle\tn\t1\t&\r\n"), std::string::npos);

    // These CW values share no number with the reference ids 49 to 51, so mixing up the head and
    // reference rows would show below.
    Params p({{60, 61, 62, 63, 64, 65}});
    // The size passed here counts the closing NUL as well, so this covers a text that ends by its
    // NUL, not by its size.
    ASSERT_EQ(ic_parse(&p.ic, blob.data, blob.size), 0);
    const ID_CORRECT_STRUCT_tag& ic = p.ic;
    EXPECT_EQ(ic.ref_count, 6);  // ink_num 6, and min(6 ids, 6 CW values)
    EXPECT_EQ(ic.id_row, 1);
    EXPECT_EQ(ic.ref_id_count, 6);
    EXPECT_EQ(row_bytes(ic.ref_rows[0], 6), (Bytes{50, 51, 49, 50, 49, 51}));
    EXPECT_EQ(ic.step, 1);
    EXPECT_EQ(ic.lowest, 25);
    EXPECT_EQ(ic.lower_limit, 0);
    EXPECT_EQ(ic.upper_limit, 50);
    EXPECT_EQ(ic.nc_range, 0);
    EXPECT_EQ(ic.mode, 1);
    // Item "n 1": H is CW row 1, R reference row 1.
    EXPECT_EQ(ic.head_rows, 1);
    EXPECT_EQ(ic.ref_block_rows, 1);
    EXPECT_EQ(ic.head_count, 6);
    EXPECT_EQ(row_bytes(ic.head[0], 6), (Bytes{60, 61, 62, 63, 64, 65}));
    EXPECT_EQ(row_bytes(ic.ref[0], 6), (Bytes{50, 51, 49, 50, 49, 51}));
    // The color_cnv entry is for ink kind 3 only.
    EXPECT_EQ(ic.cnv_applied, 0);
}

TEST(HeadIdParams, BuiltInTextWithInkKind3TakesTheColourConversion) {
    Params p({{10, 11, 12, 13, 14, 15}});
    p.ctx.halftone.ink_kind = 3;
    p.ic.ink_map[0] = 5;  // the merge resets the ink order
    const ResourceBlob blob = find_resource(990);
    ASSERT_EQ(ic_parse(&p.ic, blob.data, blob.size), 0);
    EXPECT_EQ(p.ic.cnv_applied, 1);
    // Channels 0..5 take inks 1, 4, 2, 5, 3, 0.
    EXPECT_EQ(row_bytes(p.ic.head[0], 6), (Bytes{11, 14, 12, 15, 13, 10}));
    // The ids 50, 51, 49, 50, 49, 51 read at positions 1, 4, 2, 5, 3, 0 give this row, so the
    // reference values are reordered exactly like the CW values and each head value still meets
    // its own reference.
    EXPECT_EQ(row_bytes(p.ic.ref[0], 6), (Bytes{51, 49, 49, 51, 50, 50}));
    EXPECT_EQ(p.ic.head_count, 6);
    EXPECT_EQ(p.ic.ref_count, 6);
    for (int i = 0; i < kIdMaxInks; ++i) EXPECT_EQ(p.ic.ink_map[i], i);

    // The six groups need six CW values.
    Params short_rows({{10, 11, 12, 13, 14}});
    short_rows.ctx.halftone.ink_kind = 3;
    EXPECT_EQ(ic_parse(&short_rows.ic, blob.data, blob.size), kResultBadTable);
}

TEST(HeadIdParams, TextEndsAtItsNulOrItsSize) {
    const ResourceBlob blob = find_resource(990);
    const std::string full(reinterpret_cast<const char*>(blob.data), blob.size - 1);
    // Every cut short of the closing tag's ">" is refused; the line end after
    // it is not read.
    const size_t closed = full.size() - 2;
    for (size_t n = 0; n < full.size(); ++n) {
        // A fresh object for each length keeps values of an earlier parse from completing a
        // shorter text. At n = 0 the vector is empty and its data() may be null, so the size alone
        // has to stop the parser.
        Params p;
        EXPECT_EQ(p.parse(full.substr(0, n)), n < closed ? kResultBadTable : 0) << n;
    }
    // A NUL ends the text even when the rest would complete it.
    std::string cut = full;
    // The count-and-character form of insert is needed, because a "\0" literal would be taken as
    // an empty C string and insert nothing. The closing tag stays within the size but behind the
    // NUL.
    cut.insert(cut.find("</ic_data>"), 1, '\0');
    Params p;
    EXPECT_EQ(p.parse(cut), kResultBadTable);
}

TEST(HeadIdParams, FormsByFirstBytes) {
    // A first byte of 2, 3 or 5 selects a set of defaults and the ids follow it, while 30 or 40 is
    // itself the first id and takes the same defaults as 5. So {5, 41..46} and {40..45} both yield
    // six ids, the first from its second byte on.
    const struct {
        const char* what;
        Bytes data;
        int channels;
        int rc;
        // These four are compared with step, nc_range, lowest and upper_limit. Refused cases leave
        // them 0 because the loop does not reach the comparison.
        int32_t type_step, nc, lowest, upper;
        Bytes ids;
    } cases[] = {
        {"zzzy", {'z', 'z', 'z', 'y', '<'}, 6, kResultBadTable, 0, 0, 0, 0, {}},
        {"zzz only", {'z', 'z', 'z'}, 6, kResultBadTable, 0, 0, 0, 0, {}},
        {"byte 10", {10, 40, 40, 40, 40, 40, 40}, 6, kResultBadTable, 0, 0, 0, 0, {}},
        {"byte 71", {71, 40, 40, 40, 40, 40}, 6, kResultBadTable, 0, 0, 0, 0, {}},
        {"byte 5", {5, 41, 42, 43, 44, 45, 46}, 6, 0, 2, 3, 30, 20, {41, 42, 43, 44, 45, 46}},
        {"byte 2", {2, 41, 42, 43, 44, 45, 46}, 6, 0, 1, 0, 32, 36, {41, 42, 43, 44, 45, 46}},
        {"byte 3", {3, 41, 42, 43, 44, 45, 46}, 6, 0, 1, 0, 25, 50, {41, 42, 43, 44, 45, 46}},
        {"byte 40", {40, 41, 42, 43, 44, 45}, 6, 0, 2, 3, 30, 20, {40, 41, 42, 43, 44, 45}},
        {"byte 30, 8 channels", {30, 31, 32, 33, 34, 35, 36}, 8, 0, 2, 3, 30, 20, {30, 31, 32, 33, 34, 35, 36}},
        {"one id short", {5, 41, 42, 43, 44, 45}, 6, kResultBadTable, 0, 0, 0, 0, {}},
        {"byte 70, one id short", {70, 41, 42, 43, 44}, 6, kResultBadTable, 0, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Params p;
        // The channel count decides how many ids are expected: six channels need six, and eight
        // channels need seven. The same bytes can therefore be complete for one descriptor and
        // short for another.
        p.lut.channels = c.channels;
        ASSERT_EQ(p.parse(c.data), c.rc);
        if (c.rc != 0) continue;
        EXPECT_EQ(p.ic.step, c.type_step);
        EXPECT_EQ(p.ic.nc_range, c.nc);
        EXPECT_EQ(p.ic.lowest, c.lowest);
        EXPECT_EQ(p.ic.upper_limit, c.upper);
        EXPECT_EQ(p.ic.lower_limit, 0);
        EXPECT_EQ(p.ic.mode, 1);
        // In this form the reference count follows the ids alone. With eight channels it is 7
        // while head_count stays 6, whereas the text form cuts both to the smaller count.
        EXPECT_EQ(p.ic.ref_count, static_cast<int32_t>(c.ids.size()));
        EXPECT_EQ(p.ic.ref_block_rows, 1);
        EXPECT_EQ(row_bytes(p.ic.ref[0], static_cast<int>(c.ids.size())), c.ids);
        // H is CW row 1 with the CW value count.
        EXPECT_EQ(p.ic.head_count, 6);
        EXPECT_EQ(row_bytes(p.ic.head[0], 6), (Bytes{50, 51, 49, 50, 49, 51}));
    }
}

TEST(HeadIdParams, TextGrammar) {
    // A valid body that most cases extend by one tag or pair with another mode block, so that a
    // refusal comes from that one change.
    const std::string ids = "<id=0:50-51-49-50-49-51>\r\n<id_row=1>\r\n<default_id_step=1>\r\n";
    // Limits are tested on both sides: 20 ids pass and 21 fail, seven key columns pass and eight
    // fail, and a tag name may have 40 characters but not 41 ("default_nc_range" is 16, plus 24 or
    // 25). Numbers are limited by digits and by value: 00000000001 has one digit too many, and
    // 4294967297 would wrap to 1 in 32 bits.
    const struct {
        const char* what;
        // The member has the same name as the helper above, but a member's name is in scope only
        // inside the struct, so the initialisers still call the function.
        std::string text;
        int rc;
    } cases[] = {
        {"minimal", text(ids), 0},
        {"comments between tags", "zzzz <ic_data> < !-- id list --> " + ids + "<!>" + kSingle + "<!a<b></ic_data>", 0},
        {"comment before the opening tag", "zzzz <!x> <ic_data>" + ids + kSingle + "</ic_data>", kResultBadTable},
        {"closing tags by prefix", "zzzz<ic_data>" + ids +
                                       "<mode>h_res mode & * single n 1 &</mo></ic>", 0},
        {"closing tag of another name", "zzzz<ic_data>" + ids + "<mode>h_res mode & * single n 1 &</mods></ic_data>", kResultBadTable},
        {"unknown key", text(ids + "<colour=1>"), kResultBadTable},
        {"correctly spelt limit key", text(ids + "<default_rank_upper_limit=50>"), kResultBadTable},
        {"misspelt limit keys", text(ids + "<default_rank_upper_limmt=50><default_rank_lower_limmt=0>"), 0},
        {"version 10_01", text("<version=\"10_01\">" + ids), 0},
        {"version 11_01", text("<version=\"11_01\">" + ids), kResultBadTable},
        {"version cut short", "zzzz<ic_data><version=\"10_0", kResultBadTable},
        {"no mode block", "zzzz<ic_data>" + ids + "</ic_data>", kResultBadTable},
        {"no ids", text("<id_row=1><default_id_step=1>"), kResultBadTable},
        {"20 ids", text("<id=0:1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16-17-18-19-20><id_row=1>"), 0},
        {"21 ids", text("<id=0:1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16-17-18-19-20-21><id_row=1>"), kResultBadTable},
        {"reference row 4", text("<id=4:50-51><id_row=1>"), kResultBadTable},
        {"id above a byte", text("<id=0:50-256><id_row=1>"), kResultBadTable},
        {"ink_num 21", text(ids + "<ink_num=21>"), kResultBadTable},
        {"ten digits", text(ids + "<default_nc_range=2147483647>"), 0},
        {"ten digits above INT32_MAX", text(ids + "<default_nc_range=4294967297>"), kResultBadTable},
        {"eleven digits", text(ids + "<default_nc_range=00000000001>"), kResultBadTable},
        {"no number", text(ids + "<default_nc_range=>"), kResultBadTable},
        {"no equals sign", text(ids + "<default_nc_range 1>"), kResultBadTable},
        {"item row 0", text(ids, "<mode>h_res mode & * single n 0 &</mode>"), kResultBadTable},
        {"item row above id_row", text(ids, "<mode>h_res mode & * single n 2 &</mode>"), kResultBadTable},
        {"unknown item letter", text(ids, "<mode>h_res mode & * single x 1 &</mode>"), kResultBadTable},
        {"unknown mode word", text(ids, "<mode>h_res mode & * triple n 1 &</mode>"), kResultBadTable},
        {"unknown column", text(ids, "<mode>h_res x_res mode & * * single n 1 &</mode>"), kResultBadTable},
        {"eight key columns", text(ids, "<mode>h_res h_res h_res h_res h_res h_res h_res h_res mode & "
                                        "* * * * * * * * single n 1 &</mode>"), kResultBadTable},
        {"seven key columns", text(ids, "<mode>h_res h_res h_res h_res h_res h_res v_res mode & "
                                        "* * * * * * * single n 1 &</mode>"), 0},
        {"no row matches", text(ids, "<mode>h_res v_res mode & 720 * single n 1 & 360 360 single n 1 &</mode>"), kResultBadTable},
        {"column name of 21 characters", text(ids, "<mode>h_resxxxxxxxxxxxxxxxx mode & * single n 1 &</mode>"), kResultBadTable},
        {"tag name of 40 characters", text(ids + "<default_nc_range" + std::string(24, 'x') + "=1>"), 0},
        {"tag name of 41 characters", text(ids + "<default_nc_range" + std::string(25, 'x') + "=1>"), kResultBadTable},
        {"bytes above 0x7F are no white space", text(ids + "\xA0<default_nc_range=1>"), kResultBadTable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Params p;
        EXPECT_EQ(p.parse(c.text), c.rc);
    }
}

TEST(HeadIdParams, KeysMatchByPrefixInTableOrder) {
    Params p;
    // Both "id" and "id_row" are prefixes of "id_rowing", so the longer key has to be tried first.
    // Otherwise <id_rowing=3> would be read as an id list and refused.
    ASSERT_EQ(p.parse(text("<identity=2:7-8-9><id_rowing=3><ink_number=4><id=0:50-51-49-50-49-51>"
                           "<default_id_steps=2><default_nc_range_x=5>")),
              0);
    // "identity" is the key "id", "id_rowing" the key "id_row".
    EXPECT_EQ(row_bytes(p.ic.ref_rows[2], 3), (Bytes{7, 8, 9}));
    // An id_row of 3 is accepted although there is only one CW row, because the mode block's
    // single item names row 1. The CW limit applies to the rows that items use.
    EXPECT_EQ(p.ic.id_row, 3);
    EXPECT_EQ(p.ic.step, 2);
    EXPECT_EQ(p.ic.nc_range, 5);
    // The mode block sets the counts after ink_num.
    EXPECT_EQ(p.ic.ref_count, 6);
    EXPECT_EQ(p.ic.ref_id_count, 6);
}

TEST(HeadIdParams, ModeTableRowsByResolution) {
    // Rows: 720 x any, 360 x 720, any; the build is 360 x 720.
    Params p({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}});
    ASSERT_EQ(p.parse(text("<id=0:1-2-3><id=1:4-5-6><id=2:7-8-9><id_row=3>",
                           "<mode>\r\nh_res\tv_res\tmode\t&\r\n"
                           "720\t*\tsingle\tn\t1\t&\r\n"
                           "360\t720\tdual\tn\t3\tn\t2\tn\t1\t&\r\n"
                           "*\t*\tsingle\tn\t2\t&\r\n</mode>")),
              0);
    // Both the second and the third row fit 360 x 720, and the earlier one is taken: mode 2 with
    // three items. The last row would have given mode 1 and a single head row.
    EXPECT_EQ(p.ic.mode, 2);
    EXPECT_EQ(p.ic.head_rows, 3);
    // Item numbers count from 1 and keep the order of the text, so the items 3, 2, 1 put CW row
    // index 2 first and index 0 last. The reference rows are picked by the same numbers.
    EXPECT_EQ(row_bytes(p.ic.head[0], 3), (Bytes{70, 80, 90}));
    EXPECT_EQ(row_bytes(p.ic.head[1], 3), (Bytes{40, 50, 60}));
    EXPECT_EQ(row_bytes(p.ic.head[2], 3), (Bytes{10, 20, 30}));
    EXPECT_EQ(row_bytes(p.ic.ref[0], 3), (Bytes{7, 8, 9}));
    EXPECT_EQ(row_bytes(p.ic.ref[2], 3), (Bytes{1, 2, 3}));

    // Counts are the smaller of the id and CW value counts; an item may not
    // name a row beyond the CW rows.
    Params q({{10, 20}});
    ASSERT_EQ(q.parse(text("<id=0:1-2-3><id_row=2>")), 0);
    EXPECT_EQ(q.ic.ref_count, 2);
    EXPECT_EQ(q.ic.head_count, 2);
    // This table has no key column before "mode", so its row fits any build. Row 2 is within
    // id_row but there is one CW row, and that alone causes the refusal.
    EXPECT_EQ(q.parse(text("<id=0:1-2-3><id_row=2>", "<mode>mode & single n 2 &</mode>")), kResultBadTable);
}

TEST(HeadIdParams, MeanShiftAndScaleItems) {
    // Letter a shifts the values so that their mean becomes 50: {10, 20, 30} has mean 20 and gains
    // 30. For {0, 127, 127} the shift is -34, so 127 becomes 93 and 0 would become -34, which is
    // 222 in a byte. Letter m spreads the values: 60 and 70 each move one further from 65.
    const struct {
        const char* what;
        char letter;
        Bytes values;
        Bytes result;
    } cases[] = {
        {"a", 'a', {10, 20, 30}, {40, 50, 60}},
        {"m", 'm', {60, 70}, {59, 71}},
        // Results below 0 stay 0 instead of wrapping to 222 / 248.
        {"a clamped", 'a', {0, 127, 127}, {0, 93, 93}},
        {"m clamped", 'm', {0, 127}, {0, 135}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Params p({c.values});
        // The ids are the same numbers as the CW values, so a single expected list checks the head
        // row and the reference row.
        std::string ids = "<id=0:";
        // The dash goes only between values. to_string promotes the byte to int, so 10 is written
        // as the digits "10" and not as a character.
        for (size_t i = 0; i < c.values.size(); ++i) ids += (i ? "-" : "") + std::to_string(c.values[i]);
        ids += "><id_row=1>";
        ASSERT_EQ(p.parse(text(ids, std::string("<mode>mode & single ") + c.letter + " 1 &</mode>")), 0);
        const int n = static_cast<int>(c.values.size());
        EXPECT_EQ(row_bytes(p.ic.head[0], n), c.result);
        EXPECT_EQ(row_bytes(p.ic.ref[0], n), c.result);
    }
}

TEST(HeadIdParams, ColourConversionEntries) {
    const std::string ids = "<id=0:50-51-49><id_row=1>";
    // The groups follow the double colon, and each group makes one output channel from one ink or
    // from the average of two. In "3::1,2:0" the CW values 20 and 30 give 25, then ink 0 gives 10.
    // An ink set name may stand between the kind and the double colon and must match in full: SIX
    // does not fit SIXINK.
    const struct {
        const char* what;
        int ink_kind;
        std::string entries;
        int rc;
        bool applied;
        Bytes head;  // H row 1 after the merge
    } cases[] = {
        {"average of two inks", 3, "<color_cnv=3::1,2:0>", 0, true, {25, 10}},
        {"other ink kind", 1, "<color_cnv=3::1,2:0>", 0, false, {10, 20, 30}},
        {"named, matching ink set", 3, "<color_cnv=3:SIXINK::2:1:0>", 0, true, {30, 20, 10}},
        {"named, other ink set", 3, "<color_cnv=3:SIX::2:1:0>", 0, false, {10, 20, 30}},
        {"first applying of several", 3, "<color_cnv=2::0><color_cnv=3::2><color_cnv=3:X::1>", 0, true, {30}},
        {"two applying entries", 3, "<color_cnv=3::2><color_cnv=3::1>", kResultBadTable, false, {}},
        {"three colons", 3, "<color_cnv=3:::1,2:0>", kResultBadTable, false, {}},
        {"three numbers in a group", 3, "<color_cnv=3::1,2,0>", kResultBadTable, false, {}},
        {"ink 20", 3, "<color_cnv=3::20>", kResultBadTable, false, {}},
        {"ink past the CW values", 3, "<color_cnv=3::3>", kResultBadTable, false, {}},
        {"second ink past the CW values", 3, "<color_cnv=3::0,3>", kResultBadTable, false, {}},
        {"more groups than CW values", 3, "<color_cnv=3::0:1:2:0>", kResultBadTable, false, {}},
        {"as many groups as CW values", 3, "<color_cnv=3::0:1:2>", 0, true, {10, 20, 30}},
        {"21 groups", 3, "<color_cnv=3::0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0>", kResultBadTable, false, {}},
        {"no groups", 3, "<color_cnv=3::>", kResultBadTable, false, {}},
        {"skipped entry needs no valid groups", 1, "<color_cnv=3::x,y,z>", 0, false, {10, 20, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Params p({{10, 20, 30}});
        p.ctx.halftone.ink_kind = c.ink_kind;
        // Every case runs with this ink set, so the entries without a name show that leaving it
        // out accepts any set.
        std::strcpy(p.ctx.ink_set, "SIXINK");
        ASSERT_EQ(p.parse(text(ids + c.entries)), c.rc);
        if (c.rc != 0) continue;
        EXPECT_EQ(p.ic.cnv_applied, c.applied ? 1 : 0);
        // An applied entry changes the value count to its number of groups, so three CW values can
        // become two or one. A skipped entry leaves all three, and both counts have to agree
        // either way.
        const int n = static_cast<int>(c.head.size());
        EXPECT_EQ(p.ic.head_count, n);
        EXPECT_EQ(p.ic.ref_count, n);
        EXPECT_EQ(row_bytes(p.ic.head[0], n), c.head);
    }
    // The reference rows follow the same pairs: {(51 + 49) >> 1, 50}.
    Params p({{10, 20, 30}});
    p.ctx.halftone.ink_kind = 3;
    ASSERT_EQ(p.parse(text(ids + "<color_cnv=3::1,2:0>")), 0);
    EXPECT_EQ(row_bytes(p.ic.ref[0], 2), (Bytes{50, 50}));
}

TEST(HeadIdParams, CwRows) {
    const Bytes six = {50, 51, 49, 50, 49, 51};
    // Parentheses give 20 and 21 copies of the value 40. Braces would make two-element lists
    // instead.
    Bytes twenty(20, 40), twenty_one(21, 40);
    const struct {
        const char* what;
        Bytes rows;
        bool ok;
        int count, n_rows;
    } cases[] = {
        {"one record", cw_rows({six}), true, 6, 1},
        {"four records", cw_rows({six, six, six, six}), true, 6, 4},
        {"twenty values", cw_rows({twenty}), true, 20, 1},
        {"values 0 and 127", cw_rows({{0, 127}}), true, 2, 1},
        {"five records", cw_rows({six, six, six, six, six}), false, 0, 0},
        {"value 128", cw_rows({{50, 128, 50}}), false, 0, 0},
        {"value 255", cw_rows({{50, 255, 50}}), false, 0, 0},
        {"21 values", cw_rows({twenty_one}), false, 0, 0},
        {"no values", cw_rows({{}}), false, 0, 0},
        {"no records", {0xFF}, false, 0, 0},
        {"different counts", cw_rows({six, {50, 51, 49}}), false, 0, 0},
        {"wrong mark", {'C', 'X', ':', 1, 50, 0xFE, 0xFF}, false, 0, 0},
        {"no end mark", {'C', 'W', ':', 1, 50, 0xFE, 0x00}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ID_CORRECT_STRUCT_tag ic{};
        // The reader gets a pointer without a size, so the marks in the data are all that stops
        // it. A malformed list has to be refused at the first byte that does not fit.
        const Bytes copy = c.rows;  // exactly the bytes: no read beyond them
        EXPECT_EQ(ic_read_cw_rows(&ic, copy.data()), c.ok);
        // The counts are checked for refused lists too. In the case with different counts the
        // first record is sound, yet both counts must still be 0, so a partly read list does not
        // look usable.
        EXPECT_EQ(ic.cw_count, c.count);
        EXPECT_EQ(ic.cw_rows, c.n_rows);
    }
    // Records must share their key.
    Bytes mixed = cw_rows({six}, 3);
    // Removing the closing 0xFF leaves the list open, so the record with key 4 continues it and
    // brings its own list end.
    mixed.pop_back();
    const Bytes second = cw_rows({six}, 4);
    mixed.insert(mixed.end(), second.begin(), second.end());
    ID_CORRECT_STRUCT_tag ic{};
    EXPECT_FALSE(ic_read_cw_rows(&ic, mixed.data()));
    const Bytes keyed = cw_rows({six, {1, 2, 3, 4, 5, 6}}, 3);
    // This is the object that has just refused the mixed list, so a refusal must not stop a later
    // good list from being read.
    ASSERT_TRUE(ic_read_cw_rows(&ic, keyed.data()));
    EXPECT_EQ(ic.cw_key, 3);
    EXPECT_EQ(row_bytes(ic.cw[1], 6), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(HeadIdParams, InkOrderRecords) {
    const ResourceBlob blob = find_resource(980);
    // A record is a key, its entries and 0xFE, and 0xFF ends the list. The four records take 5, 6,
    // 8 and 9 bytes, and the list end makes 29.
    ASSERT_EQ(blob.size, 29u);
    const Bytes expected = {0x01, 0x00, 0x01, 0x02, 0xFE, 0x02, 0x03, 0x00, 0x01, 0x02, 0xFE, 0x03, 0x05, 0x00, 0x02,
                            0x04, 0x01, 0x03, 0xFE, 0x04, 0x05, 0x00, 0x02, 0x04, 0x01, 0x03, 0x06, 0xFE, 0xFF};
    EXPECT_EQ(Bytes(blob.data, blob.data + blob.size), expected);

    // The entry at position i is the channel that ink i goes to, and it must be below the value
    // count. Key 2 starts with 3, so it works for four values but not for three. Positions the
    // record does not cover keep their own number, which the longer expected maps check.
    const struct {
        int key, count, rc;
        Bytes map;
    } cases[] = {
        {3, 6, 0, {5, 0, 2, 4, 1, 3, 6, 7}},
        {1, 3, 0, {0, 1, 2, 3}},
        {2, 4, 0, {3, 0, 1, 2, 4}},
        {4, 7, 0, {5, 0, 2, 4, 1, 3, 6, 7}},
        {4, 6, 0, {5, 0, 2, 4, 1, 3, 6, 7}},  // entry 6 belongs to no CW value
        {9, 6, 0, {0, 1, 2, 3, 4, 5, 6, 7}},  // no record: identity
        {3, 5, kResultBadTable, {}},                      // ink 0 would go to channel 5 of 5
        {2, 3, kResultBadTable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << ", " << c.count << " values");
        ID_CORRECT_STRUCT_tag ic{};
        ic.cw_key = c.key;
        ic.cw_count = c.count;
        ASSERT_EQ(ic_load_ink_order(&ic, blob.data, blob.size), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(row_bytes(ic.ink_map, static_cast<int>(c.map.size())), c.map);
        }
    }

    ID_CORRECT_STRUCT_tag ic{};
    ic.cw_key = 7;
    ic.cw_count = 20;
    Bytes long_record = {7};
    // With the key in front this makes 21 entries, one more than allowed. Dropping one below
    // leaves 20, which pass although they are all 0, so repeated channels are not refused.
    for (int i = 0; i < 21; ++i) long_record.push_back(0);
    long_record.insert(long_record.end(), {0xFE, 0xFF});
    EXPECT_EQ(ic_load_ink_order(&ic, long_record.data(), long_record.size()), kResultBadTable);
    long_record.erase(long_record.begin() + 1);
    EXPECT_EQ(ic_load_ink_order(&ic, long_record.data(), long_record.size()), 0);
    // A list without its end mark is refused within its size.
    for (size_t n = 0; n < blob.size; ++n) {
        const Bytes cut(blob.data, blob.data + n);
        ic.cw_key = 3;
        ic.cw_count = 6;
        // The record for key 3 is complete after 19 bytes, but cuts of 19 to 28 bytes are refused
        // as well. Finding the record is therefore not enough: the list must be intact up to its
        // 0xFF.
        EXPECT_EQ(ic_load_ink_order(&ic, cut.data(), cut.size()), kResultBadTable) << n;
    }
}

TEST(HeadIdParams, Rank) {
    ID_CORRECT_STRUCT_tag ic{};
    ic_set_defaults(&ic, 3);  // step 1, lowest 25, limits 0 / 50
    // The results fit (first - second + 50 - lowest) / step, held to the limits afterwards. Equal
    // values with lowest 25 and step 1 give 50 - 25 = 25.
    EXPECT_EQ(ic_rank(&ic, 50, 50), 25);
    EXPECT_EQ(ic_rank(&ic, 60, 50), 35);
    EXPECT_EQ(ic_rank(&ic, 80, 50), 50);  // 55, at most the upper limit
    EXPECT_EQ(ic_rank(&ic, 20, 50), 0);   // -5, at least the lower limit
    ic_set_defaults(&ic, 5);               // step 2, lowest 30, limits 0 / 20
    // With lowest 30 the offset is 20, and step 2 halves it to 10.
    EXPECT_EQ(ic_rank(&ic, 50, 50), 10);
    EXPECT_EQ(ic_rank(&ic, 53, 50), 11);  // 23 / 2
    // 27 + 20 = 47, halved to 23, is above this type's upper limit of 20.
    EXPECT_EQ(ic_rank(&ic, 77, 50), 20);
    // Limits outside the curve set still give a curve of it.
    ic.upper_limit = 80;
    ic.step = 1;
    ic.lowest = 25;
    // 127 + 25 = 152 would be held to 80 by the limit alone, but the result is still capped at 50.
    EXPECT_EQ(ic_rank(&ic, 127, 0), 50);
    // Crossed limits: the lower one wins.
    ic.upper_limit = 20;
    ic.lower_limit = 30;
    EXPECT_EQ(ic_rank(&ic, 0, 127), 30);
    ic.step = 0;
    // A step of 0 cannot be divided by, so it is answered with -1, which lies outside the range of
    // ranks.
    EXPECT_EQ(ic_rank(&ic, 50, 50), -1);
}

// A dot-size split table with header: count entries of {s, m, b}, bytes or
// 16-bit values, then the trailer.
Bytes smb_table(uint32_t type, int count, const std::vector<int>& trailer, int bits = 16, int shift = 4,
                int channels = 3) {
    const size_t bytes = type == 3 ? 2 : 1;
    // The size covers the 32-byte header, the entries and the 16-bit trailer words: 32 + 256 * 3 +
    // 2 * 5 = 810 for bytes, and 32 + 512 * 3 * 2 + 2 * 6 = 3116 for 16-bit values.
    const size_t size = 32 + static_cast<size_t>(count) * 3 * bytes + 2 * trailer.size();
    Bytes t(size, 0);
    write_le32(t.data(), static_cast<uint32_t>(size));
    t[4] = 0xFB;
    t[5] = 0x69;
    t[6] = 0xF7;
    t[7] = 0xDC;
    write_le32(t.data() + 8, type);
    write_le16(t.data() + 16, static_cast<uint32_t>(channels));
    write_le16(t.data() + 18, static_cast<uint32_t>(count));
    if (type == 3) {
        write_le16(t.data() + 20, static_cast<uint32_t>(bits));
        write_le16(t.data() + 22, static_cast<uint32_t>(shift));
    }
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            // Each value encodes its own position, so a reader that swaps columns or strides
            // wrongly returns a different number. In byte tables it wraps: entry 255 starts at
            // 765, stored as 253.
            const uint32_t v = static_cast<uint32_t>(i * 3 + c);
            uint8_t* p = t.data() + 32 + (static_cast<size_t>(i) * 3 + c) * bytes;
            if (bytes == 1) {
                *p = static_cast<uint8_t>(v);
            } else {
                write_le16(p, v);
            }
        }
    }
    for (size_t k = 0; k < trailer.size(); ++k) {
        write_le16(t.data() + size - 2 * trailer.size() + 2 * k, static_cast<uint32_t>(trailer[k]));
    }
    return t;
}

TEST(HeadIdParams, DotSizeTableReader) {
    IC_SMB_STRUCT_tag out{};
    const Bytes grey = smb_table(0, 256, {250, 100, 70, 140, 420});
    ASSERT_EQ(grey.size(), 810u);
    ASSERT_EQ(ic_read_smb(grey.data(), grey.size(), &out), 0);
    EXPECT_EQ(out.count, 256);
    EXPECT_EQ(out.entries[1][2], 5);
    EXPECT_EQ(out.entries[255][0], (255 * 3) & 0xFF);
    // The weights are the first three trailer words, found right behind the entries. The words
    // after them are there so that the size is right.
    EXPECT_EQ(out.weights[0], 250);
    EXPECT_EQ(out.weights[1], 100);
    EXPECT_EQ(out.weights[2], 70);

    Bytes colour = smb_table(3, 512, {300, 100, 70, 140, 420, 420});
    ASSERT_EQ(colour.size(), 3116u);
    write_le16(colour.data() + 32 + 2 * (511 * 3 + 2), 0xFFFF);  // signed, not shifted
    ASSERT_EQ(ic_read_smb(colour.data(), colour.size(), &out), 0);
    EXPECT_EQ(out.count, 512);
    // 100 * 3 + 1 = 301 comes back unchanged although the header gives a shift of 4.
    EXPECT_EQ(out.entries[100][1], 301);
    EXPECT_EQ(out.entries[511][2], -1);
    EXPECT_EQ(out.weights[0], 300);
    EXPECT_EQ(out.weights[2], 70);

    // The table is taken by value, so each case edits a copy and grey and colour stay intact.
    // Channels and count are neighbouring 16-bit fields, and a 32-bit write to one would overwrite
    // the other.
    const auto with = [](Bytes t, size_t at, uint32_t v, bool wide) {
        if (wide) {
            write_le32(t.data() + at, v);
        } else {
            write_le16(t.data() + at, v);
        }
        return t;
    };
    const struct {
        const char* what;
        Bytes table;
        // The size is kept apart from the table so that a case can hand over fewer bytes than the
        // size word claims, as with 809 bytes of an 810-byte table.
        size_t size;
    } refused[] = {
        {"type 1", with(grey, 8, 1, true), 810},
        {"type 2", with(grey, 8, 2, true), 810},
        {"no signature", with(grey, 4, 0x12345678, true), 810},
        {"4 channels", with(grey, 16, 4, false), 810},
        {"count 300", with(grey, 18, 300, false), 810},
        {"12 bits", with(colour, 20, 12, false), 3116},
        {"shift 5", with(colour, 22, 5, false), 3116},
        {"size word 809", with(grey, 0, 809, true), 810},
        {"size word past the resource", grey, 809},
        {"size word 31", with(grey, 0, 31, true), 810},
        {"count 512 in a 256-entry size", with(grey, 18, 512, false), 810},
        {"header only", Bytes(grey.begin(), grey.begin() + 31), 31},
        {"headerless", Bytes(810, 0), 810},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // Cutting the copy to the given size puts the missing bytes outside the vector, so a read
        // beyond the size can be caught by a memory checker.
        const Bytes copy(c.table.begin(), c.table.begin() + static_cast<ptrdiff_t>(c.size));
        EXPECT_EQ(ic_read_smb(copy.data(), copy.size(), &out), kResultBadTable);
    }
    // A shift of 4 or below is accepted (the values are not shifted).
    EXPECT_EQ(ic_read_smb(with(colour, 22, 0, false).data(), 3116, &out), 0);
}

}  // namespace
