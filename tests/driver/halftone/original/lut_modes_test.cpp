// Colour LUT modes 10, 13 and 14 on a small rig: a 256 x 2 threshold matrix
// whose cells are chosen where a case needs them, a split table of big dots
// only (level v: {0, 0, v}), and LUTs whose inks mark the node they belong to.
// With N = 512 cells an ink a prints a big dot exactly where
// floor(512 a / 255) exceeds the threshold.
#include "original_fixture.h"

namespace {

using namespace original_test;
using namespace inkdrv;
using namespace inkdrv::original;

// Matrix cells the cases rely on (row 0 unless noted):
//   columns 0, 1, 2 with their second taps 48, 49, 50 tell the four
//   thresholds apart for ink 128 (limit 257);
//   columns 10 and 11 (479, 480) tell the averaging's rounding apart for the
//   average of 224 and 255 (limits 479 and 481);
//   row 1, columns 0 and 9 (300, 301).
Bytes rig_matrix() {
    return matrix(256, 2, {{0, 0}, {48, 500}, {1, 490}, {49, 5}, {2, 10}, {50, 20}, {10, 479}, {11, 480},
                           {256 + 0, 300}, {256 + 9, 301}});
}

Bytes big_only_split() {
    return smb_table(SmbLayout{0, 256, 8}, [](int v) { return std::array<int, 3>{0, 0, v}; });
}

Resources rig(const std::vector<uint8_t>& nodes = builtin_nodes()) {
    return {{201, node_list(nodes)}, {202, rig_matrix()}, {210, big_only_split()}};
}

int mode_ink(int mode) {
    return mode == 10 ? 5 : 3;
}
int mode_bits(int mode) {
    return mode == 13 ? 1 : 2;
}
int mode_channels(int mode) {
    return mode == 10 ? 4 : 6;
}

// Threshold signatures over columns 0, 1, 2 for ink 128 (2-bit codes).
enum Threshold { kT1, kInvT1, kInvT2, kT2 };
const int kSignature[4][3] = {{3, 0, 3}, {0, 3, 0}, {3, 0, 0}, {0, 3, 3}};

TEST(LutModes, PlaneTable) {
    struct Rule {
        int channel;
        Threshold threshold;
    };
    const std::vector<Rule> planes10 = {{0, kT1}, {1, kInvT1}, {2, kInvT2}, {3, kT2}};
    const std::vector<Rule> planes13 = {{0, kT1}, {2, kInvT1}, {4, kInvT2}, {5, kT2}, {1, kInvT1}, {3, kT2}};
    const std::vector<Rule> planes14 = {{0, kT1}, {2, kInvT1}, {4, kInvT2}, {5, kT2}, {1, kInvT1}, {3, kInvT1}};
    const std::pair<int, const std::vector<Rule>*> modes[] = {{10, &planes10}, {13, &planes13}, {14, &planes14}};
    const uint8_t black[9] = {};
    for (const auto& [mode, rules] : modes) {
        const int channels = mode_channels(mode);
        for (int c = 0; c < channels; ++c) {
            Lut lut(channels, builtin_nodes(), [c](int, int, int, int ch) { return ch == c ? 128 : 0; });
            Engine e(make_param(mode_ink(mode), mode_bits(mode), 360, 360, 64), &lut.desc);
            ASSERT_EQ(e.create_rc, kResultOk);
            ASSERT_EQ(e.inst()->mode, mode);
            ASSERT_EQ(e.load(rig()), kResultOk);
            Output out(channels, 8);
            ASSERT_EQ(process(e, black, nullptr, nullptr, nullptr, out, 0, 3, 0, 1, 0), kResultOk);
            for (int p = 0; p < channels; ++p) {
                const Rule r = (*rules)[static_cast<size_t>(p)];
                for (int x = 0; x < 3; ++x) {
                    int expected = r.channel == c ? kSignature[r.threshold][x] : 0;
                    if (mode == 13 && expected) expected = 1;
                    EXPECT_EQ(out.code(0, p, x, mode_bits(mode)), expected)
                        << "mode " << mode << " ink " << c << " plane " << p << " column " << x;
                }
            }
        }
    }
}

// The matrix row is the line number modulo the matrix height.
TEST(LutModes, MatrixRowByLineNumber) {
    Lut lut(4, builtin_nodes(), [](int, int, int, int ch) { return ch == 0 ? 128 : 0; });
    Engine e(make_param(5, 2, 360, 360, 64), &lut.desc);
    ASSERT_EQ(e.load(rig()), kResultOk);
    const uint8_t black[3] = {};
    for (uint32_t line : {0u, 1u, 2u, 3u}) {
        Output out(4, 8);
        ASSERT_EQ(process(e, black, nullptr, nullptr, nullptr, out, 0, 1, 0, 1, line), kResultOk);
        // Row 0 column 0 holds 0 (a dot), row 1 column 0 holds 300 (none).
        EXPECT_EQ(out.code(0, 0, 0), line % 2 == 0 ? 3 : 0) << line;
    }
}

// Inside a cell the node moves up where the matrix value (even part) reaches
// the value's fraction; a value on a node never moves.
TEST(LutModes, NodeDither) {
    Lut lut(4, builtin_nodes(), [](int i, int j, int k, int ch) { return ch == 0 && i == 1 && j == 1 && k == 1 ? 255 : 0; });
    Engine e(make_param(5, 2, 360, 360, 300), &lut.desc);
    ASSERT_EQ(e.load(rig()), kResultOk);
    const Bytes m = rig_matrix();
    int moved = 0;
    for (uint32_t col = 0; col < 256; ++col) {
        const int t1 = m[4 + 2 * col] | (m[5 + 2 * col] << 8);
        const uint8_t on_node[3] = {8, 8, 8};   // node 1 exactly
        const uint8_t inside[3] = {4, 4, 4};    // between nodes 0 and 8: fraction 127
        Output a(4, 8), b(4, 8);
        ASSERT_EQ(process(e, on_node, nullptr, nullptr, nullptr, a, 0, 1, col, 1, 0), kResultOk);
        ASSERT_EQ(process(e, inside, nullptr, nullptr, nullptr, b, 0, 1, col, 1, 0), kResultOk);
        EXPECT_EQ(a.code(0, 0, 0), 3) << col;
        EXPECT_EQ(b.code(0, 0, 0), (t1 & 254) >= 127 ? 3 : 0) << col;
        moved += b.code(0, 0, 0) == 3;
    }
    // Both outcomes occur along the row.
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, 256);
}

// Averaging with the last non-white pixel of the row: ink 224 at node 0 and
// 255 at node 1 average to 240 (even matrix value) or 239 (odd).
TEST(LutModes, NeighbourAveraging) {
    Lut lut(4, builtin_nodes(), [](int i, int, int, int ch) { return ch != 0 ? 0 : i == 0 ? 224 : i == 1 ? 255 : 0; });
    Engine e(make_param(5, 2, 360, 360, 300), &lut.desc);
    ASSERT_EQ(e.load(rig()), kResultOk);
    auto last_code = [&](std::vector<std::array<uint8_t, 3>> pixels, uint32_t x0) {
        std::vector<uint8_t> row;
        for (const auto& p : pixels) row.insert(row.end(), p.begin(), p.end());
        Output out(4, 8);
        EXPECT_EQ(process(e, row.data(), nullptr, nullptr, nullptr, out, 0, static_cast<uint32_t>(pixels.size()), x0,
                          1, 0),
                  kResultOk);
        return out.code(0, 0, static_cast<int>(pixels.size()) - 1);
    };
    const std::array<uint8_t, 3> node0{0, 0, 0}, node1{8, 0, 0}, node2{17, 0, 0}, node3{26, 0, 0},
        node5{44, 0, 0}, white{255, 255, 255};
    // Column 10 holds 479 (odd): (224 + 255) >> 1 = 239, limit 479, no dot.
    EXPECT_EQ(last_code({node0, node1}, 9), 0);
    // Column 11 holds 480 (even): (224 + 255 + 1) >> 1 = 240, limit 481, a dot.
    EXPECT_EQ(last_code({node0, node1}, 10), 3);
    // The first pixel of a call is never averaged: 255 prints.
    EXPECT_EQ(last_code({node1}, 10), 3);
    // A white pixel between keeps the state.
    EXPECT_EQ(last_code({node0, white, node1}, 8), 0);
    // One node apart averages (0 and 255 give 127: no dot), two apart does not.
    EXPECT_EQ(last_code({node2, node1}, 9), 0);
    EXPECT_EQ(last_code({node3, node1}, 9), 3);
    EXPECT_EQ(last_code({node5, white, node1}, 8), 3);

    // The state restarts with each row of a pair: row 1's first pixel (row 1,
    // column 9: 301) is not averaged with row 0's last.
    const uint8_t row0[6] = {0, 0, 0, 17, 0, 0};
    const uint8_t row1[6] = {8, 0, 0, 8, 0, 0};
    Output out(4, 8);
    ASSERT_EQ(process(e, row0, row1, nullptr, nullptr, out, 0, 2, 9, 2, 0), kResultOk);
    EXPECT_EQ(out.code(1, 0, 0), 3);
}

TEST(LutModes, HalvingPairsInMode10) {
    // Nodes at every value the pairs produce.
    std::vector<uint8_t> nodes = {0, 10, 11, 20, 30};
    for (int v = 40; v <= 190; v += 10) nodes.push_back(static_cast<uint8_t>(v));
    for (int v : {200, 210, 220, 230, 240, 245, 250, 252, 253, 254, 255}) nodes.push_back(static_cast<uint8_t>(v));
    ASSERT_EQ(nodes.size(), 32u);
    // Ink 0 marks (11, 20, 30), ink 1 black, ink 2 grey 200.
    Lut lut1(4, nodes, [](int i, int j, int k, int ch) {
        if (ch == 0) return i == 2 && j == 3 && k == 4 ? 255 : 0;
        if (ch == 1) return i == 0 && j == 0 && k == 0 ? 255 : 0;
        if (ch == 2) return i == 21 && j == 21 && k == 21 ? 255 : 0;
        return 0;
    });
    Lut lut2(4, nodes, [](int, int, int, int) { return 0; });
    HALFTONE_PARAM_STRUCT_tag p = make_param(5, 2, 360, 360, 64, -1);
    Engine e(p, &lut1.desc, &lut2.desc);
    ASSERT_EQ(e.create_rc, kResultOk);
    ASSERT_EQ(e.load(rig(nodes)), kResultOk);

    struct Case {
        const char* what;
        uint8_t a[3], b[3];
        uint8_t sel[2];
        int plane;  // plane with a big dot, -1 for none
    };
    const Case cases[] = {
        {"black and grey", {0, 0, 0}, {200, 200, 200}, {1, 1}, 1},
        {"black and a dark red", {0, 0, 0}, {10, 0, 0}, {1, 1}, 1},
        {"near colours average", {10, 20, 30}, {11, 20, 30}, {1, 1}, 0},
        {"two blacks", {0, 0, 0}, {0, 0, 0}, {1, 1}, 1},
        {"two greys", {200, 200, 200}, {200, 200, 200}, {1, 1}, 2},
        // A black against any other colour is looked up in LUT 1 whatever the selector.
        {"black and grey, selector 2", {200, 200, 200}, {0, 0, 0}, {2, 2}, 1},
        // Other pairs read the first pixel's selector.
        {"two blacks, selector 2", {0, 0, 0}, {0, 0, 0}, {2, 2}, -1},
        {"near colours, selectors 2 and 1", {10, 20, 30}, {11, 20, 30}, {2, 1}, -1},
        {"near colours, selectors 1 and 2", {10, 20, 30}, {11, 20, 30}, {1, 2}, 0},
    };
    for (const Case& c : cases) {
        const uint8_t row[6] = {c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]};
        Output out(4, 8);
        ASSERT_EQ(process(e, row, nullptr, c.sel, nullptr, out, 0, 1, 0, 1, 0), kResultOk);
        for (int plane = 0; plane < 4; ++plane)
            EXPECT_EQ(out.code(0, plane, 0), plane == c.plane ? 3 : 0) << c.what << " plane " << plane;
    }
}

TEST(LutModes, SelectorPicksTheTable) {
    Lut lut1(4, builtin_nodes(), [](int, int, int, int ch) { return ch == 0 ? 255 : 0; });
    Lut lut2(4, builtin_nodes(), [](int, int, int, int ch) { return ch == 1 ? 255 : 0; });
    Engine two(make_param(5, 2, 360, 360, 64), &lut1.desc, &lut2.desc);
    Engine one(make_param(5, 2, 360, 360, 64), &lut1.desc);
    ASSERT_EQ(two.load(rig()), kResultOk);
    ASSERT_EQ(one.load(rig()), kResultOk);
    const uint8_t black[3] = {};
    // One call per pixel, so no pixel is averaged with another.
    const uint8_t sel[4] = {1, 2, 0, 255};
    const int lut_of[4] = {1, 2, 2, 2};
    for (int x = 0; x < 4; ++x) {
        Output a(4, 8), b(4, 8), c(4, 8);
        ASSERT_EQ(process(two, black, nullptr, &sel[x], nullptr, a, 0, 1, 0, 1, 0), kResultOk);
        ASSERT_EQ(process(one, black, nullptr, &sel[x], nullptr, b, 0, 1, 0, 1, 0), kResultOk);
        ASSERT_EQ(process(two, black, nullptr, nullptr, nullptr, c, 0, 1, 0, 1, 0), kResultOk);
        EXPECT_EQ(a.code(0, 0, 0), lut_of[x] == 1 ? 3 : 0) << x;
        EXPECT_EQ(a.code(0, 1, 0), lut_of[x] == 2 ? 3 : 0) << x;
        EXPECT_EQ(b.code(0, 0, 0), 3) << x;  // one LUT: every selector
        EXPECT_EQ(c.code(0, 0, 0), 3) << x;  // no selector row: LUT 1
    }
}

TEST(LutModes, RepeatWhiteAndPhase) {
    Lut lut(4, builtin_nodes(), [](int, int, int, int) { return 255; });
    const uint8_t row[6] = {0, 0, 0, 255, 255, 255};
    {
        // Repeat code 1: each input pixel serves two dots.
        Engine e(make_param(5, 2, 360, 360, 64, 1), &lut.desc);
        ASSERT_EQ(e.load(rig()), kResultOk);
        Output out(4, 8, 0xAA);
        ASSERT_EQ(process(e, row, nullptr, nullptr, nullptr, out, 0, 4, 0, 1, 0), kResultOk);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(out.row[0][static_cast<size_t>(p) * 8], 0xF0) << p;
        // Phase 1: bits 7 and 6 keep their value, the partial byte ends with zeros.
        Output phased(4, 8, 0xAA);
        ASSERT_EQ(process(e, row, nullptr, nullptr, nullptr, phased, 1, 2, 0, 1, 0), kResultOk);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(phased.row[0][static_cast<size_t>(p) * 8], 0x80 | 0x3C) << p;
            EXPECT_EQ(phased.row[0][static_cast<size_t>(p) * 8 + 1], 0xAA) << p;
        }
    }
    {
        // Mode 13, repeat code -1: one input pixel per dot; phase 3 keeps bits 7-5.
        Lut six(6, builtin_nodes(), [](int, int, int, int) { return 255; });
        Engine e(make_param(3, 1, 360, 360, 64, -1), &six.desc);
        ASSERT_EQ(e.load(rig()), kResultOk);
        Output out(6, 8, 0xFF);
        ASSERT_EQ(process(e, row, nullptr, nullptr, nullptr, out, 3, 2, 0, 1, 0), kResultOk);
        for (int p = 0; p < 6; ++p) EXPECT_EQ(out.row[0][static_cast<size_t>(p) * 8], 0xE0 | 0x10) << p;
    }
}

TEST(LutModes, Mode10MergesPlane2OfARowPair) {
    Lut lut(4, builtin_nodes(), [](int i, int j, int k, int ch) { return ch == 2 && i + j + k == 0 ? 255 : 0; });
    Engine e(make_param(5, 2, 360, 360, 64), &lut.desc);
    ASSERT_EQ(e.load(rig()), kResultOk);
    std::vector<uint8_t> row0, row1;
    for (int i = 0; i < 8; ++i) {
        const uint8_t a = i % 2 == 0 ? 0 : 255, b = i % 2 == 0 ? 255 : 0;
        row0.insert(row0.end(), {a, a, a});
        row1.insert(row1.end(), {b, b, b});
    }
    {
        Output out(4, 8);
        ASSERT_EQ(process(e, row0.data(), row1.data(), nullptr, nullptr, out, 0, 8, 0, 2, 0), kResultOk);
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(out.row[r][16], 0xFF) << r;
            EXPECT_EQ(out.row[r][17], 0xFF) << r;
            EXPECT_EQ(out.row[r][0], 0x00) << r;  // other planes untouched
        }
    }
    {
        // Phase 2: only the bits before the phase are merged in the first
        // byte; the bytes after it are merged whole while the count (2, then
        // 6) is below the width.
        Output out(4, 8);
        out.row[0][16] = 0x80;
        out.row[1][16] = 0x40;
        ASSERT_EQ(process(e, row0.data(), row1.data(), nullptr, nullptr, out, 2, 6, 0, 2, 0), kResultOk);
        EXPECT_EQ(out.row[0][16], 0xCC);
        EXPECT_EQ(out.row[1][16], 0xC3);
        EXPECT_EQ(out.row[0][17], 0xFF);
        EXPECT_EQ(out.row[1][17], 0xFF);
    }
}

}  // namespace
