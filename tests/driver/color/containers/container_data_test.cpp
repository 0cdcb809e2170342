// Data contract of the 80 built-in colour containers: their layout, the
// values the print modes bind, and the separation's properties, each
// container read through the container reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "color_resource_fixture.h"
#include "driver/resources/directory_a/directory_a.h"

namespace {

using namespace color_test;

enum Ink { kC = 0, kLC = 1, kM = 2, kLM = 3, kY = 4, kK = 5 };

// The mode rows of the BASE family: container id and dot-gain pairs
// (cDbG0, cDbG255, mDbg0, mDbg255).  The other families use the same rows
// at ids + 40 (T-PHOTO), + 100 (PHOTO) and + 400 (T-RGB).
struct Row {
    int id;
    int ca, cb, ma, mb;
};
constexpr Row kRows[] = {
    {11, 300, 100, 250, 100}, {12, 300, 100, 350, 100}, {13, 300, 100, 350, 100}, {14, 300, 100, 250, 100},
    {15, 300, 100, 350, 100}, {16, 300, 100, 328, 100}, {17, 600, 200, 328, 200}, {18, 600, 200, 342, 200},
    {19, 300, 100, 350, 100}, {20, 300, 100, 328, 100}, {21, 600, 200, 328, 200}, {22, 600, 200, 342, 200},
    {23, 300, 100, 350, 100}, {24, 300, 100, 350, 100}, {25, 300, 100, 328, 100}, {27, 300, 100, 171, 100},
    {28, 600, 200, 328, 200}, {34, 600, 200, 328, 200}, {30, 600, 200, 328, 200}, {31, 600, 200, 328, 200},
};
constexpr int kFamilies[] = {0, 40, 100, 400};

const std::vector<std::string> kBaseTags = {"rstp", "inkd", "cdbg", "mdbg", "gama", "encd", "clut",
                                            "mlut", "cgry", "gmcn", "hucn", "chcn", "dncn", "egry"};
const std::vector<std::string> kOtherTags = {"rstp", "inkd", "cdbg", "mdbg", "gama", "encd", "clut", "egry"};
const uint8_t kPos17[17] = {0, 8, 20, 33, 47, 62, 77, 93, 110, 127, 144, 162, 180, 198, 217, 235, 255};

// Largest change of one ink between neighbouring nodes.
constexpr int kMaxStep = 96;

Bytes builtin(int id) {
    const inkdrv::ResourceBlob blob = inkdrv::find_resource(id);
    return Bytes(blob.data, blob.data + blob.size);
}

int expected_levels(int id) {
    if (id == 64) return 0;
    if (id == 52) return 18;
    if (id >= 51 && id <= 74) return 32;
    return 64;
}

// One grid node of a read table.
struct Grid {
    const uint8_t* g;
    int at(int i, int j, int k, int ch) const { return g[((i * 17 + j) * 17 + k) * 6 + ch]; }
};

void check_layout(int id, const Bytes& r) {
    SCOPED_TRACE(id);
    ASSERT_GE(r.size(), 24u);
    EXPECT_EQ(r[0], 'T');
    EXPECT_EQ(r[1], 'A');
    for (int i = 2; i < 14; ++i) EXPECT_EQ(r[i], 0);
    EXPECT_EQ(std::string(r.begin() + 14, r.begin() + 20), "355000");
    std::vector<std::string> tags = id <= 34 ? kBaseTags : kOtherTags;
    if (id == 64) tags.pop_back();
    ASSERT_EQ(inkdrv::read_le32(r.data() + 20), tags.size());
    for (size_t e = 0; e < tags.size(); ++e) {
        const uint8_t* entry = r.data() + 24 + 8 * e;
        EXPECT_EQ(std::string(entry, entry + 4), tags[e]);
        const uint32_t at = inkdrv::read_le32(entry + 4);
        EXPECT_EQ(at % 4, 0u);
        ASSERT_LE(at + 8, r.size());
        EXPECT_EQ(std::string(r.begin() + at, r.begin() + at + 4), tags[e]);  // the chunk's own tag
    }
    const int64_t clut = find_chunk(r.data(), r.size(), "clut");
    const uint8_t head[6] = {3, 6, 3, 17, 17, 17};
    EXPECT_EQ(0, std::memcmp(r.data() + clut + 4, head, 6));
    const int64_t encd = find_chunk(r.data(), r.size(), "encd");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[encd + 4 + i], 1);
    const int64_t gama = find_chunk(r.data(), r.size(), "gama");
    EXPECT_EQ(inkdrv::read_le16(r.data() + gama + 4), 180);
    if (id <= 34) {
        EXPECT_EQ(r[find_chunk(r.data(), r.size(), "chcn") + 4], 20);
        const int64_t dncn = find_chunk(r.data(), r.size(), "dncn");
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r[dncn + 4 + i], 0);
        const int64_t mlut = find_chunk(r.data(), r.size(), "mlut");
        EXPECT_EQ(r[mlut + 7], 17);
        EXPECT_EQ(0, std::memcmp(r.data() + mlut + 8, kPos17, 17));
        const int64_t cgry = find_chunk(r.data(), r.size(), "cgry");
        EXPECT_EQ(r[cgry + 7], 17);
        EXPECT_EQ(0, std::memcmp(r.data() + cgry + 8 + 6, kPos17, 17));
    }
    if (id != 64) {
        const int64_t egry = find_chunk(r.data(), r.size(), "egry");
        const uint8_t egry_head[10] = {1, 6, 3, static_cast<uint8_t>(expected_levels(id)), 180, 0, 8, 2, 0, 0};
        EXPECT_EQ(0, std::memcmp(r.data() + egry + 4, egry_head, 10));
    }
}

// One step of a grey path (grid axis, ink table, graphics grey axis) from
// a darker grey to a lighter one: black never grows; cyan, magenta and
// yellow grow only where black gives way to them (in the shadows black
// takes over from the composite grey).  The light inks may grow where their
// dark ink gives way at the node limit; the preview's ramp goals check the
// greys' lightness on paper.
template <typename T>
void expect_grey_step(const T* darker, const T* lighter, int where) {
    EXPECT_LE(lighter[kK], darker[kK]) << "grey step " << where;
    for (int ch : {kC, kM, kY}) {
        if (lighter[ch] > darker[ch]) {
            EXPECT_LT(lighter[kK], darker[kK]) << "grey step " << where << " ink " << ch;
        }
    }
}

// White, the grey axis, neighbours, black, the primaries and the
// light-to-dark hand-over of one table.  The ink limits are in solids,
// which depend on the drops and dot-size split of the mode that prints the
// table: the generator checks them, and the preview's ramp goals measure
// them on paper.
void check_separation(int id, const Grid& t) {
    SCOPED_TRACE(id);
    for (int ch = 0; ch < 6; ++ch) EXPECT_EQ(t.at(16, 16, 16, ch), 0) << "white carries ink " << ch;

    int max_k = 0;
    int worst_step = 0;
    int most[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j)
            for (int k = 0; k < 17; ++k) {
                for (int ch = 0; ch < 6; ++ch) {
                    const int v = t.at(i, j, k, ch);
                    most[ch] = std::max(most[ch], v);
                    if (i < 16) worst_step = std::max(worst_step, std::abs(v - t.at(i + 1, j, k, ch)));
                    if (j < 16) worst_step = std::max(worst_step, std::abs(v - t.at(i, j + 1, k, ch)));
                    if (k < 16) worst_step = std::max(worst_step, std::abs(v - t.at(i, j, k + 1, ch)));
                }
                max_k = std::max(max_k, t.at(i, j, k, kK));
            }
    EXPECT_LE(worst_step, kMaxStep);
    EXPECT_EQ(t.at(0, 0, 0, kK), max_k);
    EXPECT_GT(max_k, 0);

    // Grey axis from black (node 0) to white (node 16).
    for (int i = 1; i < 17; ++i) {
        int darker[6], lighter[6];
        for (int ch = 0; ch < 6; ++ch) {
            darker[ch] = t.at(i - 1, i - 1, i - 1, ch);
            lighter[ch] = t.at(i, i, i, ch);
        }
        expect_grey_step(darker, lighter, i);
    }
    // Black is the darkest neutral: it carries more black than any other grey.
    for (int i = 1; i < 17; ++i) EXPECT_GT(t.at(0, 0, 0, kK), t.at(i, i, i, kK)) << "grey node " << i;

    // Light ink first, the dark ink overtaking it only later, and at the
    // solid the dark ink above the light one: along the grey axis and the
    // ramps from white to cyan and to magenta.
    auto hand_over = [&](auto node, int dark, int light, const char* ramp) {
        EXPECT_GT(node(15, light), 0) << ramp;
        EXPECT_LE(8 * node(15, dark), node(15, light)) << ramp;
        for (int s = 15; s >= 0; --s) {
            if (node(s, dark) > node(s, light)) {
                EXPECT_LT(s, 14) << ramp << ": dark ink overtakes at node " << s;
                break;
            }
        }
    };
    hand_over([&](int s, int ch) { return t.at(s, s, s, ch); }, kC, kLC, "grey, cyan");
    hand_over([&](int s, int ch) { return t.at(s, s, s, ch); }, kM, kLM, "grey, magenta");
    hand_over([&](int s, int ch) { return t.at(s, 16, 16, ch); }, kC, kLC, "cyan ramp");
    hand_over([&](int s, int ch) { return t.at(16, s, 16, ch); }, kM, kLM, "magenta ramp");
    EXPECT_GT(t.at(0, 16, 16, kC), t.at(0, 16, 16, kLC));
    EXPECT_GT(t.at(16, 0, 16, kM), t.at(16, 0, 16, kLM));

    // Primaries and secondaries: their inks near the most the table gives
    // them, no other dark ink.
    const struct {
        int i, j, k;
        int on1, on2;
    } corners[] = {{0, 16, 16, kC, -1}, {16, 0, 16, kM, -1}, {16, 16, 0, kY, -1},
                   {16, 0, 0, kM, kY},  {0, 16, 0, kC, kY},  {0, 0, 16, kC, kM}};
    for (const auto& c : corners) {
        for (int ink : {kC, kM, kY, kK}) {
            const int v = t.at(c.i, c.j, c.k, ink);
            if (ink == c.on1 || ink == c.on2) {
                EXPECT_GE(v, most[ink] * 7 / 10) << c.i << c.j << c.k << " ink " << ink;
            } else {
                EXPECT_EQ(v, 0) << c.i << c.j << c.k << " ink " << ink;
            }
        }
    }
}

TEST(ContainerData, AllEightyContainers) {
    int seen = 0;
    for (int family : kFamilies) {
        for (const Row& row : kRows) {
            const int id = row.id + family;
            SCOPED_TRACE(id);
            const Bytes r = builtin(id);
            ASSERT_FALSE(r.empty());
            ++seen;
            check_layout(id, r);

            // A colour page on a six-ink printer.
            ReaderBench bench(1, 3, kPhotoPage);
            ASSERT_EQ(bench.read_tagged(r), 0);
            const COLOR_LUT_STRUCT_tag& lut = *bench.lut;
            EXPECT_EQ(lut.table_kind, 3);
            EXPECT_EQ(lut.channels, 6);
            for (int a = 0; a < 3; ++a) {
                EXPECT_EQ(lut.nodes[a], 17);
                EXPECT_EQ(0, std::memcmp(lut.node_pos[a], kPos17, 17));
            }
            EXPECT_EQ(lut.nodes[3], 1);
            const uint8_t codes[6] = {1, 4, 2, 5, 3, 0};
            EXPECT_EQ(0, std::memcmp(lut.channel_codes, codes, 6));
            EXPECT_EQ(bench.ctx->k_channel, 5);
            EXPECT_EQ(bench.ctx->gamma, 180);
            EXPECT_EQ(lut.dot_gain_a, row.ca);
            EXPECT_EQ(lut.dot_gain_b, row.cb);

            // The node limit in percent of a solid (the "inkd" figures):
            // 162 on plain paper, 225 on photo media.
            const int64_t inkd = find_chunk(r.data(), r.size(), "inkd");
            const int limit_percent = inkdrv::read_le16(r.data() + inkd + 4 + 2 * 6);
            EXPECT_TRUE(limit_percent == 162 || limit_percent == 225) << limit_percent;
            check_separation(id, Grid{lut.grid});

            // The ink table: levels from 0 to 255, 8-bit values, black not
            // growing towards white, and the table's own values where a
            // level meets a grid node.
            const int levels = expected_levels(id);
            if (levels == 0) {
                EXPECT_EQ(lut.ink_table, nullptr);
            } else {
                ASSERT_NE(lut.ink_table, nullptr);
                const INK_TABLE_STRUCT_tag& ink = *lut.ink_table;
                EXPECT_EQ(ink.levels, levels);
                EXPECT_EQ(ink.depth, 8);
                EXPECT_EQ(ink.gamma, 180);
                EXPECT_EQ(ink.channels, 6);
                EXPECT_EQ(ink.level_pos[0], 0);
                EXPECT_EQ(ink.level_pos[levels - 1], 255);
                for (int l = 0; l < levels; ++l) {
                    if (l > 0) {
                        EXPECT_GT(ink.level_pos[l], ink.level_pos[l - 1]);
                    }
                    for (int ch = 0; ch < 6; ++ch) EXPECT_LE(ink.values[l * 6 + ch], 255);
                    if (l > 0) expect_grey_step(&ink.values[(l - 1) * 6], &ink.values[l * 6], l);
                    for (int node = 0; node < 17; ++node) {
                        if (kPos17[node] != ink.level_pos[l]) continue;
                        for (int ch = 0; ch < 6; ++ch)
                            EXPECT_EQ(ink.values[l * 6 + ch], Grid{lut.grid}.at(node, node, node, ch)) << "level " << l;
                    }
                }
            }

            // Ink kind 0 takes the mono pair.
            ReaderBench mono(0, 0, kNone);
            ASSERT_EQ(mono.read_tagged(r), 0);
            EXPECT_EQ(mono.lut->dot_gain_a, row.ma);
            EXPECT_EQ(mono.lut->dot_gain_b, row.mb);
            if (family != 0) continue;

            // BASE: black only along the grey axis of a mono build, from 255
            // at black to 0 at white; a graphics page gets the grey axis
            // and the grey-balance curve.
            for (int i = 0; i < 17; ++i) {
                if (i > 0) {
                    EXPECT_LE(mono.node(i, i, i, kK), mono.node(i - 1, i - 1, i - 1, kK));
                }
                for (int ch = 0; ch < 5; ++ch) EXPECT_EQ(mono.node(i, i, i, ch), 0);
            }
            EXPECT_EQ(mono.node(0, 0, 0, kK), 255);
            EXPECT_EQ(mono.node(16, 16, 16, kK), 0);
            ReaderBench graphics(1, 3, kGraphics);
            ASSERT_EQ(graphics.read_tagged(r), 0);
            const uint8_t* axis = graphics.ctx->grey_axis;
            for (int i = 1; i < 17; ++i) expect_grey_step(&axis[(i - 1) * 6], &axis[i * 6], i);
            for (int ch = 0; ch < 6; ++ch) EXPECT_EQ(axis[16 * 6 + ch], 0);
            const uint8_t* curve = graphics.ctx->grey_balance;
            EXPECT_EQ(curve[0], 0);
            EXPECT_EQ(curve[255], 255);
            for (int x = 1; x < 256; ++x) {
                EXPECT_GE(curve[x], curve[x - 1]);
                EXPECT_LE(curve[x], x);
            }
            for (int h = 0; h < 3; ++h) {
                EXPECT_LT(graphics.ctx->hue_shift[h], 50);
                EXPECT_GT(graphics.ctx->hue_shift[h], -50);
            }
        }
    }
    EXPECT_EQ(seen, 80);
}

}  // namespace
