// Directory C: ids, formats, the fixed values, and the column tables
// checked against their rule.
#include "driver/resources/weave/weave_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace inkdrv {
namespace {

// Reads a whole table as 16-bit values, any leading count included. An unknown id has size 0, so
// the loop does not run and the null pointer is never read.
std::vector<int> values_of(int id) {
    const uint8_t* t = get_weave_table(id, nullptr);
    const size_t n = get_weave_table_size(id) / 2;
    std::vector<int> v;
    for (size_t i = 0; i < n; ++i) v.push_back(weave_value(t, i));
    return v;
}

// Fetches one sequence from list 101 (feeds) or 102 (dot masks). A failed lookup is recorded as a
// test failure but does not stop the caller, so callers that index the result check its size
// first.
std::vector<int> sequence(int list_id, int id) {
    int count = 0;
    const uint8_t* values = nullptr;
    EXPECT_EQ(weave_find_sequence(get_weave_table(list_id, nullptr), get_weave_table_size(list_id),
                                  id, &count, &values),
              1)
        << "sequence " << id << " of " << list_id;
    // weave_value is signed, so a mask with its top bit set comes back negative: 0xC000 reads as
    // -16384. Callers that compare 16-bit masks cut the value with 0xFFFF.
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(weave_value(values, i));
    return v;
}

// An index past the last row gives an empty vector without recording a failure, which lets the
// tests probe the end of a table with empty().
std::vector<int> row(int table_id, int r) {
    int n = 0;
    const uint8_t* p =
        weave_row(get_weave_table(table_id, nullptr), get_weave_table_size(table_id), r, &n);
    std::vector<int> v;
    if (!p) return v;
    for (int i = 0; i < n; ++i) v.push_back(weave_value(p, i));
    return v;
}

TEST(WeaveDirectory, KnownAndUnknownIds) {
    for (int id : {1, 101, 102, 103, 104, 105, 106, 107, 1001, 1014, 1101, 1103}) {
        EXPECT_NE(get_weave_table(id, nullptr), nullptr) << id;
        EXPECT_GT(get_weave_table_size(id), 0u) << id;
    }
    for (int id : {0, 2, 100, 108, 1000, 1015, 1016, 1102, 1104, 1105, 1106, 1107, -1}) {
        EXPECT_EQ(get_weave_table(id, nullptr), nullptr) << id;
        EXPECT_EQ(get_weave_table_size(id), 0u) << id;
    }
    // Two ids, one content: a change to 1101 must reach 1103 as well.
    EXPECT_EQ(values_of(1101), values_of(1103));
}

TEST(WeaveDirectory, ModeParametersOptionItemsAndRecords) {
    EXPECT_EQ(values_of(1001), (std::vector<int>{17, -3, 310, 0, 0, 1, 310, 34, 3, -1, 3, 0, 2880,
                                                 0, 0, 94, 0, 0}));
    EXPECT_EQ(values_of(1014), (std::vector<int>{7, 12, 1, 0, 1, 1, 1, 1}));
    const std::vector<int> r = values_of(1101);
    // One leading count, then 14 records of 14 values. The pointer arithmetic below depends on
    // this size, so the test stops if it differs.
    ASSERT_EQ(r.size(), 1u + 14 * 14);
    EXPECT_EQ(r[0], 14);
    // {h-res, v-res, weave, dot code, weave id, top start line} per record.
    const int expected[14][6] = {
        {360, 120, 0, -1, 186, 32767}, {360, 360, 0, -1, 180, 32767},
        {360, 360, 1, -4, 208, -34},   {360, 360, 1, -8, 206, 9},
        {360, 720, 1, -4, 209, -79},   {360, 720, 1, -8, 207, 6},
        {720, 720, 1, -4, 210, -79},   {720, 720, 1, -8, 208, 6},
        {1440, 720, 1, -4, 224, -73},  {1440, 720, 1, -8, 218, 12},
        {2880, 720, 1, -4, 212, -85},  {2880, 720, 1, -8, 210, 0},
        {2880, 1440, 1, -4, 213, -289}, {2880, 1440, 1, -8, 211, -118}};
    for (int k = 0; k < 14; ++k) {
        // Record k starts at 1 + 14k, so the last one begins at 183 and ends at 196, the final
        // index. Fields 1 to 5 and 13 vary between records, while the others must be the same in
        // each.
        const int* rec = &r[1 + 14 * k];
        SCOPED_TRACE(k);
        EXPECT_EQ(rec[0], -1);
        EXPECT_EQ(rec[1], expected[k][0]);
        EXPECT_EQ(rec[2], expected[k][1]);
        EXPECT_EQ(rec[3], expected[k][2]);
        EXPECT_EQ(rec[4], expected[k][3]);
        EXPECT_EQ(rec[5], expected[k][4]);
        EXPECT_EQ(rec[6], -1);
        EXPECT_EQ(rec[7], 2);
        EXPECT_EQ(rec[8], 120);
        EXPECT_EQ(rec[9], -1002);
        EXPECT_EQ(rec[10], -1);
        EXPECT_EQ(rec[11], 0);
        EXPECT_EQ(rec[12], -1);
        EXPECT_EQ(rec[13], expected[k][5]);
    }
}

TEST(WeaveDirectory, PlaneOffsetRows) {
    EXPECT_EQ(row(107, 1), (std::vector<int>{360, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, -1, -1,
                                             -1, -1, -1, -1}));
    EXPECT_EQ(row(107, 4)[0], 180);
    EXPECT_EQ(row(107, 5), (std::vector<int>{360, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, -1, -1,
                                             -1, -1, -1, -1}));
    EXPECT_TRUE(row(107, 7).empty());
}

TEST(WeaveDirectory, GivenSequences) {
    EXPECT_EQ(sequence(101, 86), (std::vector<int>{268, 1, 1}));
    EXPECT_EQ(sequence(101, 87), (std::vector<int>{85}));
    EXPECT_EQ(sequence(101, 102), (std::vector<int>{359, 1}));
    EXPECT_EQ(sequence(101, 110), (std::vector<int>{34, 39, 40, 39}));
    const std::vector<int> f115 = sequence(101, 115);
    // The feeds differ from pass to pass, so only their number and range are pinned here. Their
    // sum is checked with the transition sequences.
    ASSERT_EQ(f115.size(), 24u);
    for (int f : f115) EXPECT_TRUE(f >= 15 && f <= 22) << f;
    EXPECT_EQ(sequence(102, 90), (std::vector<int>{0x33, 0x33, 0xCC, 0xCC}));
    EXPECT_EQ(sequence(102, 80), (std::vector<int>{0xC0, 0x30, 0x0C, 0x03, 0x0C, 0x03, 0xC0, 0x30}));
}

// The designed transitions: the top, bottom and extra zones step one line
// per pass, and pass k of a top transition prints phase k / pitch.
TEST(WeaveDirectory, TransitionSequences) {
    for (int id : {35, 66, 68, 83, 84, 94, 98, 107, 108, 109, 111})
        EXPECT_EQ(sequence(101, id), (std::vector<int>{1})) << id;
    int sum = 0;
    for (int f : sequence(101, 115)) sum += f;
    // The mean feed has to be nozzles divided by phases for each line to be met once per phase: 80
    // / 4 = 20 lines for sequence 115, and 88 / 8 = 11 for sequences 91 and 95.
    EXPECT_EQ(sum, 24 * 20);
    EXPECT_EQ(sequence(101, 91), (std::vector<int>{11}));
    EXPECT_EQ(sequence(101, 95), (std::vector<int>{11}));
    const int four[4] = {0x03, 0x0C, 0x30, 0xC0};
    const int eight[8] = {0xC000, 0x3000, 0x0C00, 0x0300, 0x00C0, 0x0030, 0x000C, 0x0003};
    struct Top {
        int id, pitch, phases;
    };
    for (const Top t : {Top{96, 6, 4}, Top{87, 6, 8}, Top{89, 12, 8}}) {
        const std::vector<int> m = sequence(102, t.id);
        ASSERT_EQ(m.size(), static_cast<size_t>(t.pitch * t.phases)) << t.id;
        for (size_t k = 0; k < m.size(); ++k) {
            // Each phase is held for pitch passes before the next begins. For id 87, with pitch 6,
            // pass 13 is in phase 13 / 6 = 2 and must print 0x0C00. The size check above already
            // keeps the quotient below phases.
            const int phase = static_cast<int>(k) / t.pitch % t.phases;
            EXPECT_EQ(m[k] & 0xFFFF, t.phases == 4 ? four[phase] : eight[phase]) << t.id << "/" << k;
        }
    }
}

TEST(WeaveDirectory, SequenceLookupEdges) {
    const uint8_t* feeds = get_weave_table(101, nullptr);
    const size_t bytes = get_weave_table_size(101);
    // Both outputs start with values that cannot be right, so the checks show that the lookup
    // itself cleared them.
    int count = 7;
    const uint8_t* values = feeds;
    // The id -1 stands for no sequence and counts as a successful lookup with nothing in it. Other
    // negative ids are refused, as -2 shows below.
    EXPECT_EQ(weave_find_sequence(feeds, bytes, -1, &count, &values), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(values, nullptr);
    // List 101 holds ids 0 to 115, so 116 is the first one past its end.
    EXPECT_EQ(weave_find_sequence(feeds, bytes, 116, &count, &values), 0);
    EXPECT_EQ(weave_find_sequence(feeds, bytes, -2, &count, &values), 0);
    // A truncated list finds nothing past its end.
    EXPECT_EQ(weave_find_sequence(feeds, 40, 115, &count, &values), 0);
    // A sequence of no values is refused.
    const uint8_t empty[] = {1, 0, 5, 0, 0, 0};
    // The bytes read as one sequence with id 5 and a count of 0. The id matches, so the refusal
    // comes from the count alone.
    EXPECT_EQ(weave_find_sequence(empty, sizeof empty, 5, &count, &values), 0);
}

// Declared ahead because the feed check comes before the definition, which stands further down.
bool sequence_exists(int list, int id);
bool sequence_exists_feed(int id) { return sequence_exists(101, id); }

// Every sequence list holds its ids in order with counts in range.
TEST(WeaveDirectory, SequenceListsKeepTheirRanges) {
    // A list is its number of sequences, followed for each one by id, count and that many values.
    // The test walks this chain by hand, without the lookup function, so it checks the layout the
    // lookup relies on.
    struct List {
        int id, sequences, min_count, max_count;
    };
    for (const List l : {List{101, 116, 1, 64}, List{102, 98, 2, 152}}) {
        const std::vector<int> v = values_of(l.id);
        ASSERT_EQ(v[0], l.sequences);
        size_t pos = 1;
        for (int s = 0; s < l.sequences; ++s) {
            // Both the id and the count must lie inside the list before they are read.
            ASSERT_LT(pos + 1, v.size());
            EXPECT_EQ(v[pos], s);
            const int n = v[pos + 1];
            EXPECT_GE(n, l.min_count) << l.id << "/" << s;
            EXPECT_LE(n, l.max_count) << l.id << "/" << s;
            for (int i = 0; i < n; ++i)
                if (l.id == 101) {
                    // Feeds inside a sequence may not be negative. Masks are left out of this
                    // check because one with its top bit set reads as a negative number.
                    EXPECT_GE(v[pos + 2 + i], 0) << s;
                }
            // Steps over id, count and values: a sequence of 4 values moves pos by 6.
            pos += 2 + n;
        }
        // Ending exactly at the size proves that the counts chain through the whole list and
        // nothing trails it.
        EXPECT_EQ(pos, v.size());
    }
}

// Negative feeds of the zone rows are feed codes of the planner.
bool valid_feed(int feed) {
    // Zero and above is an id in list 101, and below zero only the listed codes pass. The gaps are
    // deliberate parts of the check: -5 and -10 are refused.
    if (feed >= 0) return sequence_exists_feed(feed);
    for (int code : {-12, -11, -9, -8, -7, -6, -4, -3, -2, -1})
        if (feed == code) return true;
    return false;
}

bool sequence_exists(int list, int id) {
    // A row uses -1 where it names no sequence, so that is accepted without a lookup.
    if (id == -1) return true;
    int count = 0;
    const uint8_t* values = nullptr;
    return weave_find_sequence(get_weave_table(list, nullptr), get_weave_table_size(list), id,
                               &count, &values) == 1;
}

TEST(WeaveDirectory, ZoneRows) {
    // One leading value, then 225 rows of 21 columns, which makes 224 the last valid row index.
    EXPECT_EQ(values_of(1).size(), 1u + 225 * 21);
    EXPECT_EQ(row(1, 213), (std::vector<int>{0, 88, 2, 0, 94, 89, 95, 82, 109, -1, 100, 8, -1, -1,
                                             -1, 153, -1, -1, 1237, -1, -1}));
    EXPECT_EQ(row(1, 206), (std::vector<int>{85, 85, 0, 0, 40, -1, -1, -1, -2, -1, 100, -1, 10,
                                             -1, -1, -1, 48, -1, 720, 712, -1}));
    EXPECT_EQ(row(1, 180)[6], 86);
    EXPECT_EQ(row(1, 180)[17], 1);
    EXPECT_EQ(row(1, 224)[6], 115);
    EXPECT_TRUE(row(1, 225).empty());
    // Every sequence a row names exists (negative top and bottom feeds are feed codes).
    for (int w = 0; w < 225; ++w) {
        const std::vector<int> r = row(1, w);
        // Columns 4 and 8 may hold a feed code instead of a sequence id. The body feed in column 6
        // may not: it must be -1 or exist in list 101. Columns 5, 7 and 9 are looked up in the
        // mask list 102.
        for (int feed : {r[4], r[8]}) EXPECT_TRUE(valid_feed(feed)) << w << " feed " << feed;
        EXPECT_TRUE(sequence_exists(101, r[6])) << w << " body feed " << r[6];
        for (int mask : {r[5], r[7], r[9]}) EXPECT_TRUE(sequence_exists(102, mask)) << w;
    }
    const std::vector<int> b = values_of(105);
    EXPECT_EQ(b.size(), 1u + 49 * 10);
    // The leading value is the row width, so row r of table 105 starts at value 1 + 10r.
    EXPECT_EQ(b[0], 10);
    EXPECT_TRUE(row(105, 48).size() == 10u && row(105, 49).empty());
}

TEST(WeaveDirectory, ZoneTables) {
    const uint8_t* list = get_weave_table(106, nullptr);
    const size_t bytes = get_weave_table_size(106);
    std::vector<int> ids;
    for (int id : {29, 53, 31, 33, 73, 81, 82, 83, 64, 84, 79}) ids.push_back(id);
    for (int id = 2000; id <= 2013; ++id) ids.push_back(id);
    for (int id : {95, 106, 110, 112, 114, 116, 118}) ids.push_back(id);
    for (int id = 122; id <= 140; id += 2) ids.push_back(id);
    ids.push_back(2014);
    for (int id = 142; id <= 170; id += 2) ids.push_back(id);
    for (int id : {2015, 2016, 191}) ids.push_back(id);
    for (int id = 200; id <= 218; ++id) ids.push_back(id);
    // Guards the list typed above: 11 + 14 + 7 + 10 + 1 + 15 + 3 + 19 ids.
    ASSERT_EQ(ids.size(), 80u);
    // The list holds exactly these tables, in this order, then an id below 0.
    size_t pos = 0;
    for (int id : ids) {
        ASSERT_EQ(weave_value(list, pos), id);
        EXPECT_EQ(weave_value(list, pos + 1), 6);
        EXPECT_EQ(weave_value(list, pos + 2), 15);
        int rows = 0, columns = 0;
        const uint8_t* t = weave_find_zone_table(list, bytes, id, &rows, &columns);
        // The lookup must point just past the three header values (id, 6 rows, 15 columns).
        // Positions count 16-bit values while the list is a byte pointer, hence the factor 2: the
        // first table starts at byte 6.
        ASSERT_EQ(t, list + 2 * (pos + 3));
        for (int z = 0; z < 6; ++z) {
            // In a zone table the feed is in column 6 and its mask sequence in column 7, unlike
            // the rows of table 1.
            EXPECT_TRUE(valid_feed(weave_value(t, 15 * z + 6))) << id << "/" << z;
            EXPECT_TRUE(sequence_exists(102, weave_value(t, 15 * z + 7))) << id << "/" << z;
        }
        // Three header values and 6 * 15 entries, so each table takes 93 values. After 80 tables
        // the closing negative id stands at position 7440.
        pos += 3 + 90;
    }
    EXPECT_LT(weave_value(list, pos), 0);
    EXPECT_EQ(2 * (pos + 1), bytes);
    int rows = 0, columns = 0;
    // An id that the list does not hold runs into the closing mark and gives null.
    EXPECT_EQ(weave_find_zone_table(list, bytes, 186, &rows, &columns), nullptr);

    const uint8_t* t211 = weave_find_zone_table(list, bytes, 211, &rows, &columns);
    ASSERT_NE(t211, nullptr);
    // Only the first 13 of the 15 columns are pinned, so a change in the last two would not show
    // here.
    const int expected211[6][13] = {{0, 88, 2, 0, 0, 8, 94, 89, -1, 0, -400, 898, -1},
                                    {0, 88, 2, 0, 0, 8, 94, 89, -1, 153, -400, 898, -1},
                                    {0, 88, 2, 0, 0, 8, 95, 82, -1, -2, -400, 898, -1},
                                    {0, 90, 0, 0, 0, 8, 84, 82, -1, 127, -500, 898, -1},
                                    {0, 0, 0, 0, 0, 8, -1, -1, -1, 0, -400, 898, -1},
                                    {0, 20, 70, 0, 0, 8, 84, 82, -1, -2, -500, 898, -1}};
    for (int z = 0; z < 6; ++z)
        for (int c = 0; c < 13; ++c)
            EXPECT_EQ(weave_value(t211, 15 * z + c), expected211[z][c]) << z << "," << c;
    const uint8_t* t206 = weave_find_zone_table(list, bytes, 206, &rows, &columns);
    // Row 5, column 2. The pointer needs no null check, because the loop above has already found
    // ids 206 and 218.
    EXPECT_EQ(weave_value(t206, 15 * 5 + 2), 71);
    EXPECT_EQ(weave_value(t206, 15 * 3 + 10), -301);
    const uint8_t* t218 = weave_find_zone_table(list, bytes, 218, &rows, &columns);
    EXPECT_EQ(weave_value(t218, 15 * 2 + 6), 115);
    EXPECT_EQ(weave_value(t218, 15 * 3 + 9), 30);
}

// The body weaves that the mode records reach (feed sequence, widened mask
// sequence, nozzles, pitch): over many passes every line is printed once in
// each column phase and the masks of a line add up to 0xFFFF.
TEST(WeaveDirectory, ReachedBodySequencesFormWeaves) {
    struct Body {
        int feed, mask, nozzles, pitch, phases;
    };
    for (const Body b : {Body{91, 77, 88, 6, 8}, Body{95, 82, 88, 12, 8}, Body{115, 97, 80, 6, 4}}) {
        SCOPED_TRACE(b.feed);
        const std::vector<int> feeds = sequence(101, b.feed);
        std::vector<int> masks = sequence(102, b.mask);
        for (int& m : masks) {
            m &= 0xFFFF;
            // Four-phase masks cover 8 columns, so the low byte is repeated to fill 16: 0x03
            // becomes 0x0303. That lets both kinds be held against 0xFFFF.
            if (b.phases < 5) m = (m & 0xFF) * 0x101;
        }
        std::map<long, std::vector<int>> lines;
        long head = 0;
        const int passes = 600;
        for (int k = 0; k < passes; ++k) {
            if (k > 0) head += feeds[k % feeds.size()];
            for (int j = 0; j < b.nozzles; ++j)
                lines[head + static_cast<long>(j) * b.pitch].push_back(masks[k % masks.size()]);
        }
        const long first = static_cast<long>(b.nozzles) * b.pitch;
        int checked = 0;
        for (const auto& [line, ms] : lines) {
            if (line < first || line > head) continue;
            int seen = 0;
            for (int m : ms) {
                // An overlap would mean a column printed twice on the same line. Together with the
                // full sum and the pass count below, this makes each pass add its own share of the
                // columns.
                EXPECT_EQ(seen & m, 0) << "line " << line;
                seen |= m;
            }
            EXPECT_EQ(seen, 0xFFFF) << "line " << line;
            EXPECT_EQ(ms.size(), static_cast<size_t>(b.phases)) << "line " << line;
            if (++checked > 2000) break;
        }
        // Keeps the test from passing with few or no lines compared.
        EXPECT_GT(checked, 1000);
    }
}

// --- Column tables -----------------------------------------------------------

// Pixel value of pixel p of byte b with `bits` bits per pixel (pixel 0 on the left).
unsigned pixel(unsigned b, int bits, int p) {
    const int per_byte = 8 / bits;
    // Shifts the wanted pixel to the right end and cuts it out: for b = 0x1B with 2 bits, pixels 0
    // to 3 are 0, 1, 2 and 3.
    return (b >> ((per_byte - 1 - p) * bits)) & ((1u << bits) - 1);
}

// The output byte of a mask table: pixels of the phase stay, others become 0.
unsigned expect_mask(unsigned b, int bits, int d, int phase) {
    const int per_byte = 8 / bits;
    unsigned out = 0;
    for (int p = 0; p < per_byte; ++p) {
        // Phases count from the right: phase 0 keeps the last pixel of each group of d. With 1 bit
        // and d = 2 those are the odd pixels, so 0xFF gives 0x55.
        const unsigned v = (p % d == d - 1 - phase) ? pixel(b, bits, p) : 0;
        out = (out << bits) | v;
    }
    return out;
}

// The output byte of a packing table: the output byte seen as E parts; part j
// receives the phase's pixels of the input byte from left to right.
unsigned expect_packed(unsigned b, int bits, int e, int phase, int part) {
    const int per_byte = 8 / bits;
    std::vector<unsigned> picked;
    // Takes every e-th pixel, phase 0 again being the rightmost of each group. For 1 bit, e = 4
    // and phase 1 these are pixels 2 and 6.
    for (int p = e - 1 - phase; p < per_byte; p += e) picked.push_back(pixel(b, bits, p));
    unsigned out = 0;
    const int part_pixels = per_byte / e;
    for (int q = 0; q < per_byte; ++q) {
        const int in_part = q / part_pixels;
        // Places the picked pixels in one part and zeros in the others. Continuing with e = 4 and
        // phase 1, input 0x22 has both pixels set, and part 2 covers output pixels 4 and 5, which
        // gives 0x0C.
        const unsigned v = (in_part == part) ? picked[q % part_pixels] : 0;
        out = (out << bits) | v;
    }
    return out;
}

TEST(WeaveColumnTables, EveryEntryFollowsTheRule) {
    for (int bits : {1, 2}) {
        const int id = bits == 1 ? 103 : 104;
        const uint8_t* t = get_weave_table(id, nullptr);
        // A leading value and then tables of 512 bytes. With 1 bit there are 4 + 16 + 64 packing
        // and 2 + 4 mask tables, so 2 + 90 * 512 = 46082. With 2 bits the 64 are absent, so 2 + 26
        // * 512 = 13314.
        ASSERT_EQ(get_weave_table_size(id), bits == 1 ? 46082u : 13314u);
        EXPECT_EQ(weave_value(t, 0), 26);
        // The block offset is in bytes and a table is 256 two-byte entries, so the sum is halved
        // to get a value index before b is added.
        auto entry = [&](size_t offset, int table, unsigned b) {
            return static_cast<unsigned>(
                weave_value(t, (offset + static_cast<size_t>(table) * 512) / 2 + b) & 0xFFFF);
        };
        for (unsigned b = 0; b < 256; ++b) {
            for (int e : {2, 4, 8}) {
                // A byte holds only four 2-bit pixels, so it cannot be split into eight parts;
                // expect_packed would divide by a part size of zero.
                if (e == 8 && bits == 2) continue;
                const size_t offset = e == 2 ? kColumnBlockPack2
                                             : e == 4 ? kColumnBlockPack4 : kColumnBlockPack8;
                // Tables in a packing block are ordered by phase first, then by part: for e = 4,
                // phase 2 and part 1 is table 9.
                for (int i = 0; i < e; ++i)
                    for (int j = 0; j < e; ++j)
                        ASSERT_EQ(entry(offset, i * e + j, b), expect_packed(b, bits, e, i, j))
                            << "bits " << bits << " E " << e << " (" << i << "," << j << ") "
                            << b;
            }
            for (int d : {2, 4}) {
                const size_t offset = d == 2 ? kColumnBlockMask2 : kColumnBlockMask4;
                for (int i = 0; i < d; ++i)
                    ASSERT_EQ(entry(offset, i, b), expect_mask(b, bits, d, i))
                        << "bits " << bits << " D " << d << " phase " << i << " " << b;
            }
        }
    }
}

TEST(WeaveColumnTables, WorkedValues) {
    const uint8_t* t1 = get_weave_table(103, nullptr);
    const uint8_t* t2 = get_weave_table(104, nullptr);
    // These results are written out by hand, so a mistake shared by the tables and the rule
    // functions above would still show.
    auto at = [](const uint8_t* t, size_t offset, int table, unsigned b) {
        return weave_value(t, (offset + static_cast<size_t>(table) * 512) / 2 + b);
    };
    // Phase masks of the full byte.
    EXPECT_EQ(at(t1, kColumnBlockMask2, 0, 0xFF), 0x55);
    EXPECT_EQ(at(t1, kColumnBlockMask2, 1, 0xFF), 0xAA);
    EXPECT_EQ(at(t1, kColumnBlockMask4, 0, 0xFF), 0x11);
    EXPECT_EQ(at(t1, kColumnBlockMask4, 3, 0xFF), 0x88);
    EXPECT_EQ(at(t2, kColumnBlockMask2, 0, 0xFF), 0x33);
    // Phase 2 of four keeps the second pixel from the left, which for 2-bit pixels is 0x30.
    EXPECT_EQ(at(t2, kColumnBlockMask4, 2, 0xFF), 0x30);
    // Phase 1 of two (0xAA) packed: the even byte fills the high part, the odd byte the low.
    EXPECT_EQ(at(t1, kColumnBlockPack2, 1 * 2 + 0, 0xFF) | at(t1, kColumnBlockPack2, 1 * 2 + 1, 0xFF),
              0xFF);
    EXPECT_EQ(at(t1, kColumnBlockPack2, 1 * 2 + 0, 0xFF), 0xF0);
    EXPECT_EQ(at(t1, kColumnBlockPack2, 1 * 2 + 1, 0xFF), 0x0F);
    // The 4-phase mask table of phase 2 keeps both pixels of 0x44: no dot is
    // dropped for the 24 bytes with bit 6 set and a low nibble of 5, 6 or 7.
    for (unsigned b = 0; b < 256; ++b)
        if ((b & 0x40) && ((b & 0x0F) >= 5 && (b & 0x0F) <= 7)) {
            EXPECT_EQ(at(t1, kColumnBlockMask4, 2, b), 0x44) << b;
        }
}

}  // namespace
}  // namespace inkdrv
