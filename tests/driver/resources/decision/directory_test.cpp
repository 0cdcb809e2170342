// Directory B: which ids it holds, that every table parses in the layout its
// id is reached by, and the values of the tables the printer fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "decision_reader.h"

namespace {

using namespace decision_test;

// Holds the directory to fixed lists of ids, one per layout, and then to literal values. The
// DirectoryB tests query the tables without keys: first which ids answer and what a miss writes to
// stderr, then a walk from the record roots that must reach exactly the listed ids. The
// GivenTables tests load records through the reader with chosen keys and compare the resulting
// pairs. A table added to or dropped from the directory needs the matching change in these lists.
const std::set<int> kChainIds = {20000, 20050, 20500, 20520, 21000, 21010, 21020, 21030, 21100, 21600,
                                 21610, 21620, 25000, 25020, 25040, 26000, 26010, 26050, 26060};
const std::set<int> kRowIds = {20001, 20051, 20501, 20521, 21001, 21021, 21101, 25001, 26011, 26051, 26061};
const std::set<int> kSelectIds = {25021, 25041, 26001, 26020, 26021, 26022, 26023,
                                  26040, 26041, 26042, 26043, 26070, 26080};
// Starting points of the walk. The ten chain ids not named here must be reached through the next
// links of these nine.
const int kRecordRoots[] = {20050, 20000, 20500, 20520, 21000, 25000, 25020, 25040, 26000};

// The three sets share no id; an id listed under two layouts would make the union smaller than 19
// + 11 + 13 = 43.
std::set<int> all_ids() {
    std::set<int> ids = kChainIds;
    ids.insert(kRowIds.begin(), kRowIds.end());
    ids.insert(kSelectIds.begin(), kSelectIds.end());
    return ids;
}

TEST(DirectoryB, HoldsExactlyTheFortyThreeTables) {
    const std::set<int> ids = all_ids();
    ASSERT_EQ(ids.size(), 43u);
    std::string expected_errors;
    testing::internal::CaptureStderr();
    // The range runs past both ends of the listed ids, so a stray table close to them is noticed
    // too.
    for (int id = 19990; id <= 27600; ++id) {
        const unsigned char* t = get_resource_table(id, 0);
        if (ids.count(id)) {
            EXPECT_NE(t, nullptr) << id;
            EXPECT_GT(inkdrv::decision_table_size(id), 0u) << id;
        } else {
            EXPECT_EQ(t, nullptr) << id;
            EXPECT_EQ(inkdrv::decision_table_size(id), 0u) << id;
            // Both functions are called for a missing id but one line is expected, so the size
            // query must write nothing. The lines are collected in rising id order, the order of
            // the calls.
            expected_errors += "[ " + std::to_string(id) + " ]---ERROR\n";
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected_errors);
}

TEST(DirectoryB, OptionalRecordsAreAbsentWithTheErrorLine) {
    for (int id : {27000, 27500, -1, 0}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(get_resource_table(id, 12345), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ " + std::to_string(id) + " ]---ERROR\n");
    }
    // Known ids write nothing and answer the same table every time.
    testing::internal::CaptureStderr();
    // Compares addresses, not contents: both calls must return the same storage, whatever the
    // second argument is.
    EXPECT_EQ(get_resource_table(26051, 0), get_resource_table(26051, 7));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Walks every record chain without keys, following every reference, and
// checks that each id is reached only in the layout the directory lists it
// under, that each table's length is exactly what its header says, and that
// every value cell is either a plain value below 20001 (or -1) or a
// reference to a listed selection table.
TEST(DirectoryB, EveryTableParsesInItsLayout) {
    std::set<int> chains, rows, selects;
    // Work list of selection tables still to parse. An id enters it only when first added to
    // selects, so tables that refer to each other are parsed once and the loop below ends.
    std::vector<int> pending_selects;
    auto note_value = [&](int owner, int value) {
        if (!is_reference(value)) {
            EXPECT_TRUE(value == -1 || (value >= 0 && value <= 20000)) << owner << ": " << value;
            return;
        }
        const int ref = static_cast<uint16_t>(value);
        EXPECT_TRUE(kSelectIds.count(ref)) << owner << " refers to " << ref;
        // An unlisted reference is reported above but not queued, so the walk can go on and show
        // further faults.
        if (kSelectIds.count(ref) && !selects.count(ref)) {
            selects.insert(ref);
            pending_selects.push_back(ref);
        }
    };
    for (int root : kRecordRoots) {
        for (int id = root; id != 0xFFFF;) {
            // Stops the test at once, as the reader throws on an id that has no table.
            ASSERT_TRUE(kChainIds.count(id)) << id;
            chains.insert(id);
            Words w(id);
            ASSERT_EQ(w.count(), 3u) << id;
            const int key = static_cast<uint16_t>(w.at(0));
            const int value = w.at(1);
            if (key == 0) {
                ASSERT_TRUE(is_reference(value)) << id;
                const int row_id = static_cast<uint16_t>(value);
                ASSERT_TRUE(kRowIds.count(row_id)) << id << " -> " << row_id;
                rows.insert(row_id);
                RowTable t;
                // Parses directly instead of through the cache; the parser's own checks compare
                // the length with the header.
                ASSERT_NO_THROW(t = parse_row_table(row_id)) << row_id;
                EXPECT_GT(t.rows, 0) << row_id;
                for (const auto& r : t.cells)
                    for (int j = 0; j < t.v; ++j) note_value(row_id, r[t.k + j]);
            } else {
                note_value(id, value);
            }
            id = static_cast<uint16_t>(w.at(2));
        }
    }
    while (!pending_selects.empty()) {
        const int id = pending_selects.back();
        pending_selects.pop_back();
        SelectTable t;
        ASSERT_NO_THROW(t = parse_select_table(id)) << id;
        // The default counts as a value cell too: it may name another selection table, which
        // note_value then queues.
        note_value(id, t.default_value);
        for (int c : t.cells) note_value(id, c);
        for (const auto& vals : t.values) EXPECT_FALSE(vals.empty()) << id;
    }
    // Equality works in both directions, so a listed table that no chain or reference reaches
    // fails here as well.
    EXPECT_EQ(chains, kChainIds);
    EXPECT_EQ(rows, kRowIds);
    EXPECT_EQ(selects, kSelectIds);
}

Keys resolution_keys(int h, int v) { return {{3, h}, {4, v}}; }

TEST(GivenTables, ResolutionCodes) {
    // Each code is h / 60 in the high byte and v / 60 in the low byte: 1440x720 gives 24 x 256 +
    // 12 = 6156.
    const std::tuple<int, int, int> rows[] = {
        {120, 120, 514},    {180, 180, 771},   {360, 120, 1538},  {360, 180, 1539},
        {360, 360, 1542},   {360, 720, 1548},  {480, 240, 2052},  {720, 360, 3078},
        {720, 720, 3084},   {1440, 720, 6156}, {2880, 720, 12300}, {2880, 1440, 12312},
    };
    for (const auto& [h, v, code] : rows) {
        const Pairs p = load_list(20050, resolution_keys(h, v));
        ASSERT_EQ(p.size(), 1u) << h << "x" << v;
        EXPECT_EQ(p[0], std::make_pair(10100, code)) << h << "x" << v;
    }
    // Pairs without a row of their own must load nothing, even where the rule for the codes would
    // yield a number.
    for (auto [h, v] : {std::pair{720, 1440}, {1440, 1440}, {360, 240}, {720, 120}})
        EXPECT_TRUE(load_list(20050, resolution_keys(h, v)).empty()) << h << "x" << v;
}

TEST(GivenTables, MediaCodes) {
    // Columns are the media code and then items 10000 to 10004. The size check below demands five
    // pairs, so a -1 here is a stored value and not an absent item.
    const int rows[][6] = {
        {1, 0, 0, 0, 1, 1},       {302, 0, 46, 0, -1, -1},  {257, 1, 2, 1, -1, 4},   {260, 23, 3, 29, 1, 5},
        {271, 23, 16, 5, -1, -1}, {258, 53, 5, 6, 2, 2},    {315, 53, 5, 6, 2, 2},   {272, 18, 17, 11, 2, -1},
        {284, 18, 28, 13, 3, 16}, {275, 18, 25, 12, 2, 13}, {304, 51, 48, 23, -1, -1}, {2, 3, 1, 9, -1, 6},
        {283, 35, 27, 91, -1, -1}, {335, 35, 27, 92, -1, -1},
    };
    for (const auto& r : rows) {
        // Paper and source vary, up to a paper code of 12345 and a source of -1, to show that the
        // media code alone picks the row.
        for (int paper : {9, 260, 285, 12345}) {
            for (int source : {7, 256, 259, -1}) {
                const Pairs p = load_list(20000, {{1, r[0]}, {2, paper}, {5, source}});
                ASSERT_EQ(p.size(), 5u) << r[0];
                for (int i = 0; i < 5; ++i) EXPECT_EQ(find(p, 10000 + i), r[1 + i]) << r[0] << " item " << 10000 + i;
            }
        }
    }
    EXPECT_TRUE(load_list(20000, {{1, 3}}).empty());
}

// Rows of the command-flag tables as the printer's documentation lists them:
// (media, h, v); the first is the only weave-OFF row.
struct FlagRow {
    int media, h, v;
};
std::vector<FlagRow> flag_rows() {
    // The rows add up to 6 + 2 x 3 + 2 x 5 + 3 x 4 + 2 + 3 = 39, the count that the test below
    // expects of both tables.
    std::vector<FlagRow> r = {{1, 360, 120}, {1, 360, 360}, {1, 720, 720}, {302, 360, 360}, {302, 720, 720},
                              {257, 360, 720}};
    for (int m : {260, 271})
        for (auto [h, v] : {std::pair{360, 720}, {720, 720}, {1440, 720}}) r.push_back({m, h, v});
    for (int m : {258, 315})
        for (auto [h, v] : {std::pair{360, 720}, {720, 720}, {1440, 720}, {2880, 720}, {2880, 1440}})
            r.push_back({m, h, v});
    for (int m : {272, 284, 275})
        for (auto [h, v] : {std::pair{720, 720}, {1440, 720}, {2880, 720}, {2880, 1440}}) r.push_back({m, h, v});
    r.push_back({304, 1440, 720});
    r.push_back({304, 2880, 720});
    for (int m : {2, 283, 335}) r.push_back({m, 1440, 720});
    return r;
}

TEST(GivenTables, CommandFlagWords) {
    const std::vector<FlagRow> rows = flag_rows();
    ASSERT_EQ(rows.size(), 39u);
    for (int record : {20500, 20520}) {
        // The row table of each of these two records has the record's id plus one: 20501 and
        // 20521.
        ASSERT_EQ(parse_row_table(record + 1).rows, 39);
        for (const FlagRow& r : rows) {
            const bool draft = r.h == 360 && r.v == 120;
            for (int super_weave : {0, 1}) {
                // The draft row is not tried with super weave on; each other row must give the
                // same items with it on and off.
                if (draft && super_weave) continue;
                Keys k = {{1, r.media}, {3, r.h}, {4, r.v}, {7, draft ? 0 : 1}, {8, super_weave}, {6, 2}};
                const Pairs p = load_list(record, k);
                SCOPED_TRACE(std::to_string(record) + " media " + std::to_string(r.media) + " " +
                             std::to_string(r.h) + "x" + std::to_string(r.v));
                ASSERT_FALSE(p.empty());
                // Each item holds one byte, high byte first: 0x18 and 0x05 make 0x1805. A missing
                // item would read -1 and spoil the sum.
                const int w = (find(p, 11002) << 8) + find(p, 11003);
                const int f2 = (find(p, 11004) << 8) + find(p, 11005);
                const int f3 = (find(p, 11007) << 16) + (find(p, 11008) << 8) + find(p, 11009);
                EXPECT_EQ(w, 0x1805);
                // The two records differ only in the lowest bit of this word.
                EXPECT_EQ(f2, record == 20500 ? 0x542C : 0x542D);
                EXPECT_EQ(f3, (draft || (r.h == 360 && r.v == 360)) ? 0x304 : 0x284);
                EXPECT_EQ(find(p, 11000), draft ? 19 : r.h == 360 ? 16 : r.h == 720 ? 17 : 18);
                EXPECT_EQ(find(p, 11001), draft ? 0 : 1);
                EXPECT_EQ(find(p, 11006), 0);
                // The offset follows v as v x 31 / 36, rounded down: 120 gives 103, 360 gives 310,
                // 720 gives 620 and 1440 gives 1240. Hence 360x720 belongs to the 620 group.
                const int offset = draft ? 103 : (r.h == 360 && r.v == 360) ? 310 : (r.v == 1440) ? 1240 : 620;
                EXPECT_EQ(find(p, 11010), offset);
                EXPECT_EQ(find(p, 11012), offset);
                EXPECT_EQ(find(p, 11011), 0);
                EXPECT_EQ(find(p, 11013), 0);
                // For other media -1 may be stored or the item may be absent; find gives the same
                // answer for both.
                EXPECT_EQ(find(p, 11014), r.media == 283 ? 0 : r.media == 335 ? 1 : -1);
                for (int absent = 11015; absent <= 11020; ++absent) EXPECT_EQ(find(p, absent), -1) << absent;
            }
        }
        // Weave ON is required except on the draft row, where it must be OFF.
        EXPECT_TRUE(load_list(record, {{1, 1}, {3, 360}, {4, 120}, {7, 1}, {8, 0}, {6, 2}}).empty());
        // Each of these loads departs from a working key set in one respect: here weave is off,
        // next key 6 is 1 instead of 2, and last the resolution is one that media 260 has no row
        // for.
        EXPECT_TRUE(load_list(record, {{1, 1}, {3, 720}, {4, 720}, {7, 0}, {8, 0}, {6, 2}}).empty());
        EXPECT_TRUE(load_list(record, {{1, 1}, {3, 720}, {4, 720}, {7, 1}, {8, 0}, {6, 1}}).empty());
        EXPECT_TRUE(load_list(record, {{1, 260}, {3, 720}, {4, 1440}, {7, 1}, {8, 0}, {6, 2}}).empty());
    }
}

TEST(GivenTables, BandOptionChain) {
    for (int paper : {9, 285, -1}) {
        const Pairs p = load_list(21000, {{2, paper}});
        const Pairs expected = {{12000, 1}, {12001, 1},   {12002, 0},  {12003, 1}, {12103, 0},
                                {12100, 34}, {12600, 12}, {12601, 78}, {12602, 1}};
        // Compares the whole list, so the order of the chain nodes and the absence of further
        // items are checked along with the values.
        EXPECT_EQ(p, expected);
    }
    // The first row table answers by key 50 when it is set.
    EXPECT_EQ(find(load_list(21000, {{50, 0}}), 12000), 2);
    // Item 12000 is thus 2, 7 or 1 for key 50 at 0, at 1 or unset; the loop above covers the unset
    // case.
    EXPECT_EQ(find(load_list(21000, {{50, 1}}), 12000), 7);
}

TEST(GivenTables, PaperClasses) {
    // Columns are the paper code and the values of items 20000 and 20003. Papers may share a
    // class, as 269 and 280 do with 10.
    const int rows[][3] = {
        {9, 0, 0},     {1, 1, 0},     {5, 2, 0},     {11, 3, 0},    {260, 4, 1},   {13, 5, 0},    {7, 6, 0},
        {266, 7, 0},   {270, 8, 0},   {285, 9, 0},   {269, 10, 0},  {267, 11, 1},  {268, 12, 1},  {278, 13, 0},
        {279, 14, 0},  {281, 15, 1},  {263, 16, 1},  {264, 17, 1},  {20, 18, 1},   {31, 19, 1},   {27, 20, 1},
        {271, 21, 1},  {272, 22, 1},  {273, 23, 1},  {274, 24, 1},  {275, 25, 1},  {276, 26, 1},  {277, 27, 1},
        {284, 28, 1},  {282, 33, 0},  {297, 35, 1},  {298, 36, 1},  {258, 61, 0},  {8, 62, 0},    {12, 63, 0},
        {262, 64, 0},  {286, 65, 0},  {259, 66, 0},  {257, 67, 0},  {280, 10, 0},  {283, 15, 1},  {256, 99, 1},
    };
    // One row more than the 42 papers listed here. The first fitting row wins, so a row that
    // accepts any paper has to stand after the specific ones.
    EXPECT_EQ(parse_row_table(25001).rows, 43);
    for (const auto& r : rows) {
        const Pairs p = load_list(25000, {{2, r[0]}});
        EXPECT_EQ(p, (Pairs{{20000, r[1]}, {20003, r[2]}})) << "paper " << r[0];
    }
    // Unlisted papers, and an unset paper key, still get both items, with the same values as the
    // listed paper 256.
    for (int other : {2, 3, 300, -1}) EXPECT_EQ(load_list(25000, {{2, other}}), (Pairs{{20000, 99}, {20003, 1}}));
}

}  // namespace
