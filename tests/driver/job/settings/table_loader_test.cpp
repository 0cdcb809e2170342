#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/foundation/errors.h"
#include "driver/job/settings/table_loader.h"
#include "fake_tables.h"

namespace {

using inkdrv::KeyValueList;
using inkdrv::ResourceTableLoader;
using inkdrv::SelectKeyRecord;
using inkdrv::testing::FakeDirectory;

template <typename F>
std::string thrown(F&& f) {
    try {
        f();
    } catch (const char* message) {
        return message;
    }
    return "";
}

std::vector<std::pair<int, int>> pairs_of(const KeyValueList& list) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < list.Count(); ++i) out.emplace_back(list.KeyAt(i), list.ValueAt(i));
    return out;
}

using Pairs = std::vector<std::pair<int, int>>;

TEST(KeyValueList, CursorStopsAtTheCountAndReadsZeroThere) {
    KeyValueList list(2);  // a full row list: capacity = pairs
    ASSERT_TRUE(list.Append(12001, 1));
    ASSERT_TRUE(list.Append(12002, 0xFFFF));
    EXPECT_FALSE(list.Append(12003, 3));
    EXPECT_EQ(1, list.Find(12001));
    EXPECT_EQ(-1, list.Find(12002));  // 0xFFFF reads as absent
    EXPECT_EQ(-1, list.Find(12003));

    EXPECT_EQ(1, list.HasMore());
    EXPECT_EQ(12001, list.CurrentKey());
    EXPECT_EQ(1, list.Next());
    EXPECT_EQ(1, list.Next());  // onto the count
    EXPECT_EQ(2, list.Cursor());
    EXPECT_EQ(0, list.HasMore());
    EXPECT_EQ(0, list.CurrentKey());
    EXPECT_EQ(0, list.CurrentValue());
    EXPECT_EQ(0, list.Next());  // stays at the count
    EXPECT_EQ(2, list.Cursor());
    EXPECT_EQ(0, list.KeyAt(-1));
    EXPECT_EQ(0, list.ValueAt(7));
    list.ResetIndex();
    EXPECT_EQ(12001, list.CurrentKey());
}

TEST(SelectKeyRecord, ResetValuesAndSixteenBitKeys) {
    SelectKeyRecord r;
    // Reset to -1 except keys 13, 48, 51, 11018 (0).
    for (int key : {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 14, 15, 21, 10100, 10101, 47, 49, 50, 52, 53, 0,
                     10002, 20000, 20003, 20004, 11000, 11019, 11020})
        EXPECT_EQ(-1, r.GetByKey(static_cast<int16_t>(key))) << key;
    for (int key : {13, 48, 51, 11018}) EXPECT_EQ(0, r.GetByKey(static_cast<int16_t>(key))) << key;
    EXPECT_EQ(0xFFFF, r.esc_e_value);
    EXPECT_EQ(-1, r.GetByKey(22));     // not a key
    EXPECT_EQ(-1, r.GetByKey(10003));  // not a key

    r.print_h_res = 70000;  // the low 16 bits, signed
    EXPECT_EQ(4464, r.GetByKey(3));
    r.media_code = 0xFFFE;
    EXPECT_EQ(-2, r.GetByKey(1));
    r.selection_byte[6] = 9;
    EXPECT_EQ(9, r.GetByKey(21));
    r.ResetTail();
    EXPECT_EQ(-1, r.GetByKey(21));
}

TEST(ResourceTableLoader, ChainNodesRowsAndNestedSelections) {
    FakeDirectory dir;
    // 21000: {12001, 1} -> key-0 row node -> {12100, select 25021}.
    dir.Node(21000, 12001, 1, 21010);
    dir.Node(21010, 0, 21001, 21020);
    dir.Node(21020, 12100, 25021);
    // Row table keyed by (media, weave): the first matching row wins, -1 is a
    // wildcard; its second value is a reference to another selection.
    dir.Rows(21001, {1, 7}, {12002, 12003},
             {{260, 1, 10, 11}, {1, -1, 20, 25022}, {-1, -1, 30, 31}});
    // 25021 refers on to 25023, whose cell is the value.
    dir.Select(25021, 0xFFFF, {{1, {1, 260}}}, {25023, 5});
    dir.Select(25023, 0xFFFF, {{3, {360, 720}}}, {34, 68});
    dir.Select(25022, 0xFFFF, {{4, {720}}}, {7});

    ResourceTableLoader loader(dir.Lookup());
    SelectKeyRecord r;
    r.media_code = 1;
    r.weave_on = 0;
    r.print_h_res = 720;
    r.print_v_res = 720;
    auto list = loader.LoadList(21000, r);
    EXPECT_EQ((Pairs{{12001, 1}, {12002, 20}, {12003, 7}, {12100, 68}}), pairs_of(*list));

    r.media_code = 260;
    r.weave_on = 1;
    list = loader.LoadList(21000, r);
    EXPECT_EQ((Pairs{{12001, 1}, {12002, 10}, {12003, 11}, {12100, 5}}), pairs_of(*list));

    // A media no row names falls to the all-wildcard row; a print resolution
    // the nested selection lacks gives its default, which reads as absent.
    r.media_code = 302;
    r.print_h_res = 1440;
    list = loader.LoadList(21000, r);
    EXPECT_EQ((Pairs{{12001, 1}, {12002, 30}, {12003, 31}, {12100, -1}}), pairs_of(*list));
    EXPECT_EQ(-1, list->Find(12100));

    // A single node gives exactly one pair.
    dir.Node(20050, 12001, 1);
    EXPECT_EQ((Pairs{{12001, 1}}), pairs_of(*loader.LoadList(20050, r)));
}

TEST(ResourceTableLoader, AllWildcardRowMatchesFirstAndNoRowIsNoFailure) {
    FakeDirectory dir;
    dir.Rows(20001, {1, 2}, {10000}, {{-1, -1, 5}, {1, 9, 6}});
    dir.Rows(20002, {1}, {10000}, {{7, 1}});
    dir.Rows(20003, {}, {12002, 12003}, {{0, 1}, {4, 4}});
    ResourceTableLoader loader(dir.Lookup());
    SelectKeyRecord r;
    r.media_code = 1;
    r.paper_size = 9;
    EXPECT_EQ((Pairs{{10000, 5}}), pairs_of(*loader.MatchRow(20001, r)));
    EXPECT_EQ(nullptr, loader.MatchRow(20002, r));
    EXPECT_EQ((Pairs{{12002, 0}, {12003, 1}}), pairs_of(*loader.MatchRow(20003, r)));

    // A key-0 node whose row table has no matching row yields nothing.
    dir.Node(20000, 0, 20002, 20010);
    dir.Node(20010, 10001, 3);
    EXPECT_EQ((Pairs{{10001, 3}}), pairs_of(*loader.LoadList(20000, r)));
}

TEST(ResourceTableLoader, TwoDimensionalCellIsSecondTimesFirstCountPlusFirst) {
    FakeDirectory dir;
    // First dimension: horizontal resolution (3 values); second: vertical (2).
    // Cell (a, b) = b x 3 + a holds 10 x a + b, so a transposed reading shows.
    dir.Select(25041, 0xFFFF, {{3, {360, 720, 1440}}, {4, {120, 720}}}, {0, 10, 20, 1, 11, 21});
    ResourceTableLoader loader(dir.Lookup());
    struct Case {
        int h, v, want;
    } cases[] = {
        {360, 120, 0}, {720, 120, 10}, {1440, 120, 20}, {360, 720, 1}, {720, 720, 11}, {1440, 720, 21},
        {2880, 720, -1},  // first dimension misses: the default
        {720, 360, -1},   // second dimension misses
    };
    SelectKeyRecord r;
    for (const Case& c : cases) {
        r.print_h_res = c.h;
        r.print_v_res = c.v;
        EXPECT_EQ(c.want, loader.ResolveSelection(25041, r)) << c.h << "x" << c.v;
    }
    // A count of 0 gives the default, which is not resolved further.
    dir.Select(25042, 25041, {{3, {}}}, {});
    EXPECT_EQ(25041, static_cast<uint16_t>(loader.ResolveSelection(25042, r)));
}

TEST(ResourceTableLoader, RefusedTables) {
    FakeDirectory dir;
    ResourceTableLoader loader(dir.Lookup());
    SelectKeyRecord r;
    const std::string load = inkdrv::kLoadResource;

    EXPECT_EQ(load, thrown([&] { loader.LoadList(20000, r); }));  // missing table

    dir.Node(20000, 0, 20000);  // key 0 needs a reference above 20000
    EXPECT_EQ(load, thrown([&] { loader.LoadList(20000, r); }));
    dir.Node(20000, 0, 0xFFFF);
    EXPECT_EQ(load, thrown([&] { loader.LoadList(20000, r); }));
    dir.Node(20000, 0, 20001);  // reference to a missing row table
    EXPECT_EQ(load, thrown([&] { loader.LoadList(20000, r); }));

    dir.Select(25021, 0, {{3, {1}}, {4, {1}}}, {1});
    dir.Put(25021, {0, 3, 3, 1, 1, 4, 1, 1, 5, 1, 1, 7});  // three dimensions
    dir.Node(25000, 20000, 25021);
    EXPECT_EQ(load, thrown([&] { loader.LoadList(25000, r); }));
    dir.Put(25021, {0, 0});
    EXPECT_EQ(load, thrown([&] { loader.LoadList(25000, r); }));

    // 99 pairs load; the 100th throws.
    std::vector<int> items(99), cells(99);
    for (int j = 0; j < 99; ++j) {
        items[static_cast<size_t>(j)] = 12300;
        cells[static_cast<size_t>(j)] = j;
    }
    dir.Rows(21001, {}, items, {cells});
    dir.Node(21000, 0, 21001);
    EXPECT_EQ(99, loader.LoadList(21000, r)->Count());
    dir.Node(21000, 0, 21001, 21010);
    dir.Node(21010, 12001, 1);
    EXPECT_EQ(load, thrown([&] { loader.LoadList(21000, r); }));

    // A chain that runs in a circle ends in a failure, not a hang.
    dir.Rows(21002, {1}, {12001}, {{5, 1}});
    dir.Node(21100, 0, 21002, 21100);
    EXPECT_EQ(load, thrown([&] { loader.LoadList(21100, r); }));
    dir.Select(25030, 0, {{3, {-1}}}, {25030});
    EXPECT_EQ(load, thrown([&] { loader.ResolveSelection(25030, r); }));
}

}  // namespace
