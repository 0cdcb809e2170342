// Data contract of the built-in tables the Original engine reads (directory A
// ids 200-205 and the dot-size split tables 210-293): every table is checked
// against the rules of each reader that takes it, this engine's and the
// Refine engine's.
#include <set>

#include "common/bytes.h"
#include "original_fixture.h"

namespace {

using namespace original_test;
using namespace inkdrv;
using namespace inkdrv::original;
using inkdrv::read_le16;
using inkdrv::read_le16s;
using inkdrv::read_le32;

const int kColourIds[] = {210, 211, 214, 220, 222, 230, 231, 234, 235, 237, 240, 241, 242};
const int kGreyIds[] = {260, 261, 262, 264, 270, 272, 273, 274, 280, 281, 282, 283, 284, 287, 290, 291, 292, 293};

TEST(BuiltinTables, SetListAndNodeList) {
    const inkdrv::ResourceBlob list = inkdrv::find_resource(200);
    ASSERT_EQ(list.size, 12u);
    int16_t ids[16];
    ASSERT_EQ(orig_read_set_list(list.data, list.size, ids), kResultOk);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ids[i], 201 + i);

    const inkdrv::ResourceBlob nodes = inkdrv::find_resource(201);
    ASSERT_EQ(nodes.size, 34u);
    EXPECT_EQ(read_le16(nodes.data), 32);
    const std::vector<uint8_t> expected = builtin_nodes();
    EXPECT_EQ(std::vector<uint8_t>(nodes.data + 2, nodes.data + 34), expected);
}

// Each matrix: power-of-two sides, a permutation of 0..N-1, and every
// quarter of the rank range spread over the whole matrix.
TEST(BuiltinTables, ThresholdMatrices) {
    struct Case {
        int id, width_byte, width, height;
    };
    const Case cases[] = {{202, 128, 128, 128}, {203, 128, 128, 128}, {204, 255, 256, 128}, {205, 128, 128, 128}};
    std::set<std::vector<uint8_t>> distinct;
    for (const Case& c : cases) {
        const inkdrv::ResourceBlob m = inkdrv::find_resource(c.id);
        ASSERT_NE(m.data, nullptr) << c.id;
        const int n = c.width * c.height;
        ASSERT_EQ(m.size, 4u + 2u * static_cast<size_t>(n)) << c.id;
        EXPECT_EQ(m.data[0], c.width_byte);
        EXPECT_EQ(m.data[1], c.height);
        std::vector<uint8_t> seen(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            const int v = read_le16(m.data + 4 + 2 * i);
            ASSERT_LT(v, n) << c.id;
            ASSERT_EQ(seen[static_cast<size_t>(v)], 0) << c.id << " value " << v;
            seen[static_cast<size_t>(v)] = 1;
        }
        // In every 32 x 32 tile each quarter of the ranks holds about a quarter of the cells.
        for (int ty = 0; ty < c.height; ty += 32)
            for (int tx = 0; tx < c.width; tx += 32) {
                int quarter[4] = {0, 0, 0, 0};
                for (int y = ty; y < ty + 32; ++y)
                    for (int x = tx; x < tx + 32; ++x) ++quarter[read_le16(m.data + 4 + 2 * (y * c.width + x)) * 4 / n];
                for (int q : quarter) {
                    EXPECT_GE(q, 200) << c.id;
                    EXPECT_LE(q, 312) << c.id;
                }
            }
        distinct.insert(std::vector<uint8_t>(m.data, m.data + m.size));
    }
    EXPECT_EQ(distinct.size(), 4u);
}

struct Smb {
    int s, m, b;
};

// The Refine engine's reading of a split table into 512 records on the
// 0..4080 scale: the direct form for 512 entries of 16 bits (shift up to 4) or
// bytes, otherwise the full header with 256-entry tables widened.  Answers
// the code its reader gives.
int refine_read(const uint8_t* t, size_t size, std::vector<Smb>& out) {
    if (size < 32) return kResultBadTable;
    const int count = read_le16s(t + 18), bits = read_le16s(t + 20), shift = read_le16s(t + 22);
    out.assign(512, Smb{});
    auto value = [&](int offset, int width, int i, int c) -> int {
        return width == 16 ? read_le16s(t + offset + (i * 3 + c) * 2) : t[offset + i * 3 + c];
    };
    if (count == 512 && ((bits == 16 && shift <= 4) || ((bits == 0 || bits == 8) && shift == 0))) {
        const int width = bits == 16 ? 16 : 8;
        if (size < 32u + 512u * 3u * static_cast<size_t>(width / 8)) return kResultBadTable;
        for (int i = 0; i < 512; ++i)
            out[static_cast<size_t>(i)] = {value(32, width, i, 0) << (4 - shift), value(32, width, i, 1) << (4 - shift),
                                           value(32, width, i, 2) << (4 - shift)};
        return 0;
    }
    int type, channels, n, width, sh = 0, flag = 0, offset = 32;
    if (read_le32(t + 4) == 0xDCF769FBu) {
        type = static_cast<int>(read_le32(t + 8));
        switch (type) {
        case 0: channels = read_le16(t + 16), n = read_le16(t + 18), width = 8; break;
        case 2: channels = t[16], n = read_le16(t + 18), width = t[20] * 8; break;
        case 3:
            channels = read_le16(t + 16), n = read_le16(t + 18), width = read_le16(t + 20);
            sh = read_le16(t + 22), flag = read_le16(t + 24);
            break;
        default: return kSmbBadForm;
        }
    } else if (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] < 21) {
        channels = 3, n = 256, width = 8, offset = 0;
    } else {
        return kSmbBadForm;
    }
    if (channels != 3 || (width != 8 && width != 16)) return kSmbBadForm;
    if (flag != 0 || sh > 4 || (n != 256 && n != 512)) return kSmbBadValues;
    if (size < static_cast<size_t>(offset) + static_cast<size_t>(n) * 3u * static_cast<size_t>(width / 8)) return kResultBadTable;
    std::vector<Smb> r(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        r[static_cast<size_t>(i)] = {value(offset, width, i, 0) << (4 - sh), value(offset, width, i, 1) << (4 - sh),
                                     value(offset, width, i, 2) << (4 - sh)};
    if (n == 512) {
        out = r;
        return 0;
    }
    for (int i = 0; i < 255; ++i) {
        const Smb a = r[static_cast<size_t>(i)], b = r[static_cast<size_t>(i) + 1];
        out[2 * static_cast<size_t>(i)] = a;
        out[2 * static_cast<size_t>(i) + 1] = {(a.s + b.s) >> 1, (a.m + b.m) >> 1, (a.b + b.b) >> 1};
    }
    out[510] = out[511] = r[255];
    return 0;
}

void check_split_table(int id, bool colour) {
    SCOPED_TRACE(id);
    const inkdrv::ResourceBlob blob = inkdrv::find_resource(id);
    ASSERT_NE(blob.data, nullptr);
    const uint8_t* t = blob.data;
    const int count = colour ? 512 : 256, scale = colour ? 4080 : 255, bytes = colour ? 2 : 1;

    // Header, size and trailer.
    ASSERT_EQ(blob.size, colour ? 3116u : 810u);
    EXPECT_EQ(read_le32(t), blob.size);
    EXPECT_EQ(read_le32(t + 4), 0xDCF769FBu);
    EXPECT_EQ(read_le32(t + 8), colour ? 3u : 0u);
    EXPECT_EQ(read_le32(t + 12), 0u);
    EXPECT_EQ(read_le16(t + 16), 3);
    EXPECT_EQ(read_le16(t + 18), count);
    EXPECT_EQ(read_le16(t + 20), colour ? 16 : 0);
    EXPECT_EQ(read_le16(t + 22), colour ? 4 : 0);
    EXPECT_EQ(read_le16(t + 24), 0);
    const std::vector<int> trailer = colour ? std::vector<int>{300, 100, 70, 140, 420, 420}
                                            : std::vector<int>{250, 100, 70, 140, 420};
    const size_t end = 32u + static_cast<size_t>(count) * 3u * static_cast<size_t>(bytes);
    for (size_t i = 0; i < trailer.size(); ++i) EXPECT_EQ(read_le16s(t + end + 2 * i), trailer[i]);

    // The entries: non-negative, within the scale, empty at level 0, big dots
    // only at the last level, small dots before medium before big.
    auto entry = [&](int i, int c) { return colour ? read_le16s(t + 32 + (i * 3 + c) * 2) : t[32 + i * 3 + c]; };
    int first[3] = {-1, -1, -1};
    for (int i = 0; i < count; ++i) {
        int sum = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = entry(i, c);
            ASSERT_GE(v, 0) << "entry " << i;
            sum += v;
            if (first[c] < 0 && v > 0) first[c] = i;
        }
        ASSERT_LE(sum, scale) << "entry " << i;
    }
    EXPECT_EQ(entry(0, 0) + entry(0, 1) + entry(0, 2), 0);
    EXPECT_EQ(entry(count - 1, 0), 0);
    EXPECT_EQ(entry(count - 1, 1), 0);
    EXPECT_EQ(entry(count - 1, 2), scale);
    EXPECT_LT(first[0], first[1]);
    EXPECT_LT(first[1], first[2]);

    // This engine's readers.
    SPLIT_ENTRY_STRUCT_tag lut[256], ml[256], split[512];
    SMB_HEADER_STRUCT_tag h;
    ASSERT_EQ(orig_read_smb_lut(t, blob.size, lut), kResultOk);
    ASSERT_EQ(orig_read_smb_split(t, blob.size, split, &h), kResultOk);
    EXPECT_EQ(orig_read_smb_ml(t, blob.size, ml), colour ? kResultBadTable : kResultOk);
    for (int v = 0; v < 256; ++v) {
        // LUT modes: amounts index 256-entry level tables.
        ASSERT_LE(lut[v].small + lut[v].medium + lut[v].big, 255) << v;
        // Mode 12 reads big amounts on the table's scale.
        const int big = split[h.count == 512 ? (v < 255 ? 2 * v : 511) : v].big;
        ASSERT_LE(static_cast<int64_t>(big) * (h.shift == 4 ? 65535 : 257) / (h.shift == 4 ? 4080 : 1), 65535);
    }

    // The head-ID correction's reader: size, bits and shift limits.
    EXPECT_GE(blob.size, static_cast<size_t>(count) * static_cast<size_t>(bytes) * 3u + 42u);

    // The Refine engine's reader: accepted, amounts on 0..4080, cumulative
    // amounts {s + m + b, m + b, b} within the scale, full big dots last.
    std::vector<Smb> refine;
    ASSERT_EQ(refine_read(t, blob.size, refine), 0);
    for (int i = 0; i < 512; ++i) {
        const Smb r = refine[static_cast<size_t>(i)];
        ASSERT_GE(r.s, 0);
        ASSERT_GE(r.m, 0);
        ASSERT_GE(r.b, 0);
        ASSERT_LE(r.s + r.m + r.b, 4080) << "record " << i;
    }
    EXPECT_EQ(refine[0].s + refine[0].m + refine[0].b, 0);
    EXPECT_EQ(refine[511].b, 4080);
    EXPECT_EQ(refine[511].s + refine[511].m, 0);
}

TEST(BuiltinTables, SplitTablesUnderEveryReader) {
    for (int id : kColourIds) check_split_table(id, true);
    for (int id : kGreyIds) check_split_table(id, false);
    EXPECT_EQ(std::size(kColourIds) + std::size(kGreyIds), 31u);
    // No other id in the range has a table.
    std::set<int> listed(std::begin(kColourIds), std::end(kColourIds));
    listed.insert(std::begin(kGreyIds), std::end(kGreyIds));
    for (int id = 206; id <= 299; ++id)
        if (!listed.count(id)) {
            EXPECT_EQ(inkdrv::find_resource(id).data, nullptr) << id;
        }
}

TEST(BuiltinTables, ReferenceEntries) {
    const inkdrv::ResourceBlob c = inkdrv::find_resource(210);
    const int colour[][4] = {{1, 16, 0, 0},         {64, 1214, 0, 0},     {128, 1224, 836, 0},
                             {256, 1224, 1224, 757}, {400, 629, 629, 2613}, {511, 0, 0, 4080}};
    for (const auto& e : colour)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(read_le16s(c.data + 32 + (e[0] * 3 + k) * 2), e[k + 1]) << e[0];
    const inkdrv::ResourceBlob g = inkdrv::find_resource(260);
    const int grey[][4] = {{1, 2, 0, 0}, {32, 51, 19, 0}, {128, 51, 51, 67}, {200, 34, 34, 169}, {255, 0, 0, 255}};
    for (const auto& e : grey)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(g.data[32 + e[0] * 3 + k], e[k + 1]) << e[0];
}

// Each table's ink (coverage weighted 1 : 2 : 4 for small, medium, big)
// never falls as the level rises: a tone ramp prints without reversals.
TEST(BuiltinTables, InkRisesWithTheLevel) {
    for (int id : kGreyIds) {
        const inkdrv::ResourceBlob g = inkdrv::find_resource(id);
        int prev = -1;
        for (int v = 0; v < 256; ++v) {
            const uint8_t* e = g.data + 32 + v * 3;
            const int ink = e[0] + 2 * e[1] + 4 * e[2];
            ASSERT_GE(ink, prev) << id << " level " << v;
            prev = ink;
        }
    }
    for (int id : kColourIds) {
        const inkdrv::ResourceBlob c = inkdrv::find_resource(id);
        int prev = -1;
        for (int v = 0; v < 512; ++v) {
            const uint8_t* e = c.data + 32 + v * 6;
            const int ink = read_le16s(e) + 2 * read_le16s(e + 2) + 4 * read_le16s(e + 4);
            ASSERT_GE(ink, prev) << id << " level " << v;
            prev = ink;
        }
    }
}

}  // namespace
