// The colour-resource readers: the tagged container (with the built-in
// containers 11 and 64 and hand-built ones) and the fixed-layout resource.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "color_resource_fixture.h"
#include "driver/color/containers/dot_gain.h"
#include "driver/resources/directory_a/directory_a.h"

namespace {

using namespace inkdrv;

using namespace color_test;
using inkdrv::dot_gain_divisor;
using inkdrv::gain_corrected_amount;

// Copies a built-in resource into a vector. An id without a resource gives an empty vector, which
// the loop over container ids uses to skip it.
Bytes builtin(int id) {
    const inkdrv::ResourceBlob blob = inkdrv::find_resource(id);
    return Bytes(blob.data, blob.data + blob.size);
}

const Bytes kCodes6 = {1, 4, 2, 5, 3, 0};
// The node positions expected on each of the three axes of container 11. They are not evenly
// spread: the middle node stands at 110, where even steps would give 127.
const Bytes kPos17 = {0, 8, 20, 33, 47, 62, 77, 93, 110, 127, 144, 162, 180, 198, 217, 235, 255};

// --- dot gain -------------------------------------------------------------------

TEST(DotGain, DivisorAndGainCorrection) {
    // These values fit (255 * b + (a - b) * (255 - v)^2 / 255) / 100. For v = 128 that is 25500 +
    // 200 * 16129 / 255 = 38150, and 381 after the division; at v = 255 the second term vanishes
    // and b alone counts.
    EXPECT_EQ(dot_gain_divisor(300, 100, 0), 765);
    EXPECT_EQ(dot_gain_divisor(300, 100, 128), 381);
    EXPECT_EQ(dot_gain_divisor(300, 100, 255), 255);
    // The corrected amount is 255 * v / divisor, rounded to nearest: 32640 / 381 = 85.67 becomes
    // 86.
    EXPECT_EQ(gain_corrected_amount(128, 381), 86);
    for (int v : {0, 1, 77, 200, 255}) {
        // With a equal to b the divisor no longer depends on v, and at 100 percent it is 255, so
        // amounts pass through unchanged.
        EXPECT_EQ(dot_gain_divisor(100, 100, v), 255);
        EXPECT_EQ(gain_corrected_amount(v, 255), v);
    }
    EXPECT_TRUE(inkdrv::dot_gain_pair_usable(600, 200));
    EXPECT_FALSE(inkdrv::dot_gain_pair_usable(0, 0));
    // Here the divisor at v = 0 would be 255 * -300 / 100 = -765, and a usable pair needs positive
    // divisors.
    EXPECT_FALSE(inkdrv::dot_gain_pair_usable(-300, 100));
    // Signed 16-bit extremes are formed without overflow.
    EXPECT_EQ(dot_gain_divisor(32767, -32768, 0), (255 * -32768 + (65535LL * 65025 + 1) / 255) / 100);
    // A gain below 100 percent at full ink would exceed one byte: held at 255.
    EXPECT_EQ(gain_corrected_amount(255, dot_gain_divisor(50, 50, 255)), 255);
}

// --- the built-in containers -------------------------------------------------------

TEST(TaggedContainer, Container11OnAGraphicsPage) {
    const Bytes r = builtin(11);
    ASSERT_FALSE(r.empty());
    ReaderBench bench(1, 3, kGraphics);
    ASSERT_EQ(bench.read_tagged(r), 0);
    const COLOR_LUT_STRUCT_tag& lut = *bench.lut;
    const COLOR_TABLE_STRUCT_tag& ctx = *bench.ctx;
    EXPECT_EQ(lut.table_kind, 3);
    EXPECT_EQ(lut.channels, 6);
    EXPECT_EQ(lut.color_output, 1);
    EXPECT_EQ(lut.nodes[0], 17);
    EXPECT_EQ(lut.nodes[1], 17);
    EXPECT_EQ(lut.nodes[2], 17);
    // A three-input table has one node on the fourth axis, so the product of the four counts is
    // still the number of grid nodes.
    EXPECT_EQ(lut.nodes[3], 1);
    // K is the channel whose code is 0, here the sixth in the code list below.
    EXPECT_EQ(ctx.k_channel, 5);
    EXPECT_EQ(lut.dot_gain_a, 300);
    EXPECT_EQ(lut.dot_gain_b, 100);
    // Entries past the six channels in use are filled with 255, because 0 is itself a valid code.
    const uint8_t codes[16] = {1, 4, 2, 5, 3, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(0, std::memcmp(lut.channel_codes, codes, 16));
    for (int a = 0; a < 3; ++a) EXPECT_EQ(0, std::memcmp(lut.node_pos[a], kPos17.data(), 17)) << a;
    EXPECT_EQ(lut.node_pos[3][0], 0);
    // The container does not supply these four ids; they are the values the bench put into the
    // context, carried over to the descriptor.
    EXPECT_EQ(lut.cmm_id, 11);
    EXPECT_EQ(lut.ht_id, 200);
    EXPECT_EQ(lut.smb_id, 214);
    EXPECT_EQ(lut.smb_ex, 1);
    EXPECT_EQ(lut.encd[0], 1);
    EXPECT_EQ(lut.encd[1], 1);
    EXPECT_EQ(lut.encd[2], 1);
    EXPECT_EQ(lut.data_header_handle, nullptr);
    EXPECT_EQ(ctx.gamma, 180);
    EXPECT_EQ(ctx.hue_shift[0], -25);
    EXPECT_EQ(ctx.hue_shift[1], 9);
    EXPECT_EQ(ctx.hue_shift[2], -29);
    EXPECT_EQ(ctx.saturation_boost, 20);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ctx.max_reduction[i], 0);
    const uint8_t curve_start[6] = {0, 0, 1, 1, 2, 2};
    EXPECT_EQ(0, std::memcmp(ctx.grey_balance, curve_start, 6));

    // The grid, the grey-axis block and the ink table are the chunks' bytes.
    const int64_t clut = find_chunk(r.data(), r.size(), "clut");
    // The grid follows the 4-byte tag, 6 bytes of counts and kind, 6 channel codes and 3 * 17 node
    // positions, so it starts 67 bytes into the chunk.
    EXPECT_EQ(0, std::memcmp(lut.grid, r.data() + clut + 10 + 6 + 51, 6 * 17 * 17 * 17));
    const int64_t cgry = find_chunk(r.data(), r.size(), "cgry");
    // Here the tag and 4 header bytes are followed by 6 channel bytes and 17 node bytes, then by
    // 17 rows of 6 amounts.
    EXPECT_EQ(0, std::memcmp(ctx.grey_axis, r.data() + cgry + 8 + 6 + 17, 17 * 6));
    const int64_t egry = find_chunk(r.data(), r.size(), "egry");
    ASSERT_NE(lut.ink_table, nullptr);
    const INK_TABLE_STRUCT_tag& ink = *lut.ink_table;
    EXPECT_EQ(ink.depth, 8);
    EXPECT_EQ(ink.levels, 64);
    EXPECT_EQ(ink.channels, 6);
    EXPECT_EQ(ink.gamma, 180);
    EXPECT_EQ(0, std::memcmp(ink.level_pos, r.data() + egry + 14 + 6, 64));
    // The values come after 14 bytes of tag and header, 6 channel bytes and 64 level positions.
    // They are read byte by byte as little-endian numbers, since a 16-bit load from this address
    // would be misaligned.
    const uint8_t* values = r.data() + egry + 14 + 6 + 64;  // not 2-byte aligned
    for (int i = 0; i < 64 * 6; ++i) ASSERT_EQ(ink.values[i], inkdrv::read_le16(values + 2 * i)) << i;
}

TEST(TaggedContainer, Container11ElsewhereAndForMonoInk) {
    const Bytes r = builtin(11);
    // Not a graphics page: no grey-balance curve, no grey axis copied.
    ReaderBench photo(1, 3, kPhotoPage);
    ASSERT_EQ(photo.read_tagged(r), 0);
    // Without a curve the tagged reader puts 255 in the first entry. The fixed-layout reader
    // leaves the whole curve zero in the same case, so the two are told apart here.
    EXPECT_EQ(photo.ctx->grey_balance[0], 255);
    EXPECT_EQ(photo.ctx->grey_balance[1], 0);
    // The block must still exist at its full size of 17 * 6 bytes, because later code can read it;
    // it is just left zeroed.
    for (int i = 0; i < 17 * 6; ++i) ASSERT_EQ(photo.ctx->grey_axis[i], 0);
    EXPECT_EQ(photo.lut->dot_gain_a, 300);
    // Ink kind 0 takes the mono pair.
    ReaderBench black(1, 0, kNone);
    ASSERT_EQ(black.read_tagged(r), 0);
    // The pair follows the ink kind, not the colour kind, which is 1 in both benches.
    EXPECT_EQ(black.lut->dot_gain_a, 250);
    EXPECT_EQ(black.lut->dot_gain_b, 100);
}

TEST(TaggedContainer, InkTablesByContainer) {
    const struct {
        int id;
        int levels;  // 0: none
    } cases[] = {{64, 0}, {52, 18}, {51, 32}, {74, 32}, {111, 64}, {434, 64}};
    for (const auto& c : cases) {
        ReaderBench bench(1, 3, kPhotoPage);
        ASSERT_EQ(bench.read_tagged(builtin(c.id)), 0) << c.id;
        if (c.levels == 0) {
            // With no ink table in the container, the block the bench hung on the descriptor is
            // released. Pointer and handle must both be null, or the bench would free the block a
            // second time.
            EXPECT_EQ(bench.lut->ink_table, nullptr) << c.id;
            EXPECT_EQ(bench.lut->ink_table_handle, nullptr) << c.id;
        } else {
            ASSERT_NE(bench.lut->ink_table, nullptr) << c.id;
            EXPECT_EQ(bench.lut->ink_table->levels, c.levels) << c.id;
        }
    }
}

TEST(TaggedContainer, GraphicsPageWithoutGreyAxisIsRefused) {
    int refused = 0;
    for (int base = 11; base <= 34; ++base) {
        // Each base id from 11 to 34 is tried in three families, 72 ids in all.
        for (int family : {40, 100, 400}) {
            const Bytes r = builtin(base + family);
            if (r.empty()) continue;
            ReaderBench bench(1, 3, kGraphics);
            // Taken before the read, so that comparing it afterwards shows a refusal wrote nothing
            // to the context, the descriptor or the ink table header.
            const std::vector<uint8_t> before = bench.snapshot();
            EXPECT_EQ(bench.read_tagged(r), kResultBadTable) << base + family;
            EXPECT_EQ(bench.snapshot(), before) << base + family;
            ++refused;
        }
    }
    // Ids without a resource are skipped, so the count proves that the loop really tested
    // containers.
    EXPECT_EQ(refused, 60);
    // A mono build of a graphics page needs no grey axis.
    ReaderBench mono(0, 0, kGraphics);
    // 55 is 15 + 40, one of the ids refused above for a colour build.
    EXPECT_EQ(mono.read_tagged(builtin(55)), 0);
}

TEST(TaggedContainer, MonoBuildPutsTheMonoListOnTheDiagonal) {
    const Bytes r = builtin(11);
    const int64_t mlut = find_chunk(r.data(), r.size(), "mlut");
    // The mono list comes after the tag, 4 header bytes and 17 node positions. It runs from full
    // ink at node 0 to none at node 16.
    const uint8_t* k = r.data() + mlut + 8 + 17;
    EXPECT_EQ(k[0], 255);
    EXPECT_EQ(k[16], 0);
    const int64_t clut = find_chunk(r.data(), r.size(), "clut");
    const uint8_t* grid = r.data() + clut + 10 + 6 + 51;
    for (int ink_kind : {0, 3}) {
        ReaderBench bench(0, ink_kind, kNone);
        ASSERT_EQ(bench.read_tagged(r), 0);
        EXPECT_EQ(bench.lut->color_output, 0);
        for (int i = 0; i < 17; ++i) {
            uint8_t want = k[i];
            // The gain correction applies for ink kind 3 but not for ink kind 0, which takes the
            // list as stored. Both ends stay put: 0 remains 0 and 255 remains 255.
            if (ink_kind != 0) want = gain_corrected_amount(want, dot_gain_divisor(300, 100, want));
            EXPECT_EQ(bench.node(i, i, i, 5), want) << i;
            // A grey node is printed with K alone, so the other five channels are cleared.
            for (int ch = 0; ch < 5; ++ch) EXPECT_EQ(bench.node(i, i, i, ch), 0) << i;
        }
        // Off the diagonal the table stays as stored.
        EXPECT_EQ(bench.node(3, 4, 5, 0), grid[((3 * 17 + 4) * 17 + 5) * 6]);
    }
}

// --- hand-built containers -------------------------------------------------------------

// A small colour table: 3 nodes, 2 channels (codes 7 and 0), table kind 3.
Bytes small_clut(int salt = 0) {
    // The grid has 27 nodes of 2 bytes. A different salt shifts all of them, so the result shows
    // which of several such chunks was used.
    return clut3(3, {7, 0}, positions(3), pattern_grid(27, 2, salt));
}

TEST(TaggedContainer, MonoDiagonalGainCorrection) {
    // Four header bytes with the node count 3 last, then the positions 0, 127, 255 and the K
    // amounts 255, 128, 0.
    const Bytes mlut = {1, 1, 0, 3, 0, 127, 255, 255, 128, 0};
    const Bytes r = container({{"clut", small_clut()}, {"mlut", mlut}, {"cdbg", pair_body(300, 100)}});
    ReaderBench bench(0, 3, kNone);
    ASSERT_EQ(bench.read_tagged(r), 0);
    EXPECT_EQ(bench.ctx->k_channel, 1);
    EXPECT_EQ(bench.node(0, 0, 0, 1), 255);
    EXPECT_EQ(bench.node(1, 1, 1, 1), 86);
    EXPECT_EQ(bench.node(2, 2, 2, 1), 0);
    // The stored byte was 26 * 37 modulo 256 = 194, so the zero shows that the channel was
    // cleared.
    EXPECT_EQ(bench.node(1, 1, 1, 0), 0);
    // Table kind 1 (or a stored 2) takes the list as it is.
    const Bytes kind2 = container(
        {{"clut", clut3(2, {7, 0}, positions(3), pattern_grid(27, 2))}, {"mlut", mlut}, {"cdbg", pair_body(300, 100)}});
    ReaderBench plain(0, 3, kNone);
    ASSERT_EQ(plain.read_tagged(kind2), 0);
    // A stored kind of 2 is turned into 1, and with it the 128 stays as it is instead of becoming
    // 86.
    EXPECT_EQ(plain.lut->table_kind, 1);
    EXPECT_EQ(plain.node(1, 1, 1, 1), 128);
}

TEST(TaggedContainer, UnknownTagsAreSkippedAndRepeatedTagsReplace) {
    const Bytes plain = container({{"cdbg", pair_body(300, 100)}, {"clut", small_clut(5)}});
    Bytes inkd;
    for (int i = 0; i < 12; ++i) put16(inkd, 1000 + i);
    Bytes rstp;
    put32(rstp, 77);
    // Holds the same final pair and grid as the plain container, surrounded by chunks that must
    // leave no trace. The directory is read in order, so the expected result depends on the
    // position of the repeated entries.
    const Bytes busy = container({
        {"zzzz", {}, 0x7FFFFFF0},  // unknown, pointing far outside
        {"rstp", rstp},
        {"inkd", inkd},
        {"cdbg", pair_body(600, 200)},
        {"clut", small_clut(9)},
        {"cdbg", pair_body(300, 100)},  // the later entry wins
        {"clut", small_clut(5)},
        {"Clut", small_clut(1)},  // tags are compared exactly
    });
    ReaderBench a(1, 3, kPhotoPage);
    ReaderBench b(1, 3, kPhotoPage);
    ASSERT_EQ(a.read_tagged(plain), 0);
    ASSERT_EQ(b.read_tagged(busy), 0);
    EXPECT_EQ(b.lut->dot_gain_a, 300);
    EXPECT_EQ(b.lut->dot_gain_b, 100);
    EXPECT_EQ(0, std::memcmp(a.lut->grid, b.lut->grid, 54));
    // Byte 2 of the grid with salt 5 is 2 * 37 + 5 = 79; salt 9 would give 83.
    EXPECT_EQ(b.node(0, 0, 1, 0), pattern_grid(27, 2, 5)[2]);
    // Both reads leave the same descriptor and context, block addresses aside.
    auto without_blocks = [](const ReaderBench& x) {
        COLOR_TABLE_STRUCT_tag ctx;
        COLOR_LUT_STRUCT_tag lut;
        std::memcpy(&ctx, x.ctx, sizeof ctx);
        std::memcpy(&lut, x.lut, sizeof lut);
        // Block addresses differ between two benches and would spoil the byte comparison. The ink
        // table fields can stay, because neither container has an "egry" chunk and both are null
        // by then.
        ctx.own_handle = ctx.lut_handle = ctx.grey_axis_handle = nullptr;
        ctx.lut = nullptr;
        ctx.grey_axis = nullptr;
        lut.own_handle = lut.grid_handle = nullptr;
        lut.grid = nullptr;
        Bytes out(sizeof ctx + sizeof lut);
        std::memcpy(out.data(), &ctx, sizeof ctx);
        std::memcpy(out.data() + sizeof ctx, &lut, sizeof lut);
        return out;
    };
    EXPECT_EQ(without_blocks(a), without_blocks(b));
}

TEST(TaggedContainer, MatrixAndAdjustmentChunks) {
    Bytes matrix;
    // The negative entries check that the 16-bit values are sign-extended when they are read.
    for (int v : {4096, -1, 2, 0, 4096, 0, -4096, 0, 4095}) put16(matrix, v);
    // The adjustment bytes are signed: 0xF6 is -10, 0x80 is -128, 0xFB is -5 and 0xFF is -1. The
    // gamma is a little-endian 16-bit number, 0x012C = 300.
    const Bytes r = container({{"cdbg", pair_body(100, 100)},
                               {"clut", small_clut()},
                               {"csin", matrix},
                               {"hucn", {0xF6, 12, 0x80, 0}},
                               {"chcn", {0xFB, 0, 0, 0}},
                               {"dncn", {5, 6, 0xFF, 8, 0, 0, 0, 0}},
                               {"gama", {0x2C, 0x01, 0, 0}}});
    ReaderBench bench(1, 3, kPhotoPage);
    ASSERT_EQ(bench.read_tagged(r), 0);
    const int want[9] = {4096, -1, 2, 0, 4096, 0, -4096, 0, 4095};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(bench.ctx->input_matrix[i], want[i]);
    EXPECT_EQ(bench.ctx->has_input_matrix, 1);
    EXPECT_EQ(bench.ctx->hue_shift[0], -10);
    EXPECT_EQ(bench.ctx->hue_shift[2], -128);
    EXPECT_EQ(bench.ctx->saturation_boost, -5);
    EXPECT_EQ(bench.ctx->max_reduction[2], -1);
    EXPECT_EQ(bench.ctx->max_reduction[3], 8);
    EXPECT_EQ(bench.ctx->gamma, 300);
    // No egry: the builder's ink table is released.
    EXPECT_EQ(bench.lut->ink_table, nullptr);
}

// The inverse of D(j) = 255 j / t(j) at x, by search: the step j where D
// first reaches x, interpolated from the step below.
int inverse_by_search(int x, int a, int b) {
    // D(0) is 0, so the first step interpolates from zero.
    double prev = 0.0;
    for (int j = 1; j < 256; ++j) {
        const double d = 255.0 * j / dot_gain_divisor(a, b, j);
        // Weights steps j - 1 and j by their distance from x and cuts off the fraction. For x = 86
        // with the pair 300, 100, D(128) = 85.67 and D(129) = 86.79 give 128.29, so 128: the
        // reverse of the correction from 128 to 86. The divisor d - prev is positive, since D
        // rises with j.
        if (d >= x) return static_cast<int>((j * (x - prev) + (j - 1) * (d - x)) / (d - prev));
        prev = d;
    }
    // Reached when D(255) stays below x. With b = 100, D(255) is 255, so a byte value is found
    // inside the loop.
    return 255;
}

TEST(TaggedContainer, FourInputForm) {
    // Four inputs of 3 nodes, 2 channels; byte 4 = 4 selects the form.
    const int n = 3;
    Bytes body = {4, 2, 3, n, n, n, n, 9, 0};
    // The middle position differs from the 127 of the other axes, so swapped axis lists would be
    // noticed.
    const Bytes fourth = {0, 100, 255};
    for (int a = 0; a < 3; ++a) append(body, positions(n));
    append(body, fourth);
    const Bytes grid = pattern_grid(81, 2, 3);
    append(body, grid);
    // The 9s differ from the K amounts expected below, so using this list by mistake would show.
    const Bytes mlut = {1, 1, 0, 3, 0, 127, 255, 9, 9, 9};
    for (int pair_a : {300, 100}) {
        const Bytes r = container({{"clut", body}, {"mlut", mlut}, {"cdbg", pair_body(pair_a, 100)}});
        ReaderBench colour(1, 3, kPhotoPage);
        ASSERT_EQ(colour.read_tagged(r), 0);
        EXPECT_EQ(colour.lut->nodes[3], 3);
        EXPECT_EQ(0, std::memcmp(colour.lut->node_pos[3], fourth.data(), 3));
        EXPECT_EQ(0, std::memcmp(colour.lut->node_pos[2], positions(n).data(), 3));
        EXPECT_EQ(colour.ctx->k_channel, 1);
        EXPECT_EQ(0, std::memcmp(colour.lut->grid, grid.data(), grid.size()));

        ReaderBench mono(0, 3, kNone);
        ASSERT_EQ(mono.read_tagged(r), 0);
        // The fourth input varies fastest, so the first three nodes are those with the other
        // inputs at 0. Their channel 0 is cleared, and their K is mapped back through the inverse
        // gain curve, the opposite direction to the three-input diagonal.
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(mono.lut->grid[2 * s], 0);
            const int old = grid[2 * s + 1];
            // An equal pair at 100 percent has the identity as its curve, so the stored K stays.
            const int want = pair_a == 100 ? old : inverse_by_search(old, pair_a, 100);
            EXPECT_EQ(mono.lut->grid[2 * s + 1], want) << s;
        }
        // The rest of the table, and the mono list, are not used.
        EXPECT_EQ(0, std::memcmp(mono.lut->grid + 6, grid.data() + 6, grid.size() - 6));
    }
}

// Malformed containers: each answers kResultBadTable and leaves everything
// as it was.
TEST(TaggedContainer, RefusesMalformedContainers) {
    const Bytes pair = pair_body(300, 100);
    // Adds a usable dot-gain pair to the table under test, so that a refusal cannot come from a
    // missing pair.
    auto with_clut = [&](const Bytes& clut, std::vector<Entry> more = {}) {
        std::vector<Entry> e = {{"cdbg", pair}, {"clut", clut}};
        e.insert(e.end(), more.begin(), more.end());
        return container(e);
    };
    Bytes positions_unsorted = positions(3);
    positions_unsorted[1] = 0;
    Bytes positions_short = positions(3);
    positions_short[2] = 254;
    Bytes nodes65;
    // Runs from 0 to 255 in rising steps, so the node count is the one thing wrong with this list.
    for (int i = 0; i < 65; ++i) put8(nodes65, i * 255 / 64);
    Bytes unequal = small_clut();
    unequal[5] = 2;  // N3 = 2
    const Bytes whole = with_clut(small_clut());
    // The end of the grid, not of the container: tag and body make 75 bytes and one padding byte
    // follows. Cutting just the padding would leave the table complete.
    const size_t grid_end = static_cast<size_t>(find_chunk(whole.data(), whole.size(), "clut")) + 4 + small_clut().size();
    const Bytes truncated(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(grid_end - 1));  // one grid byte short
    Bytes huge_count = with_clut(small_clut());
    // Bytes 20 to 23 hold the entry count, which becomes 0x7F0000FF. It is still positive as a
    // signed number, so a check for negative counts would miss it.
    huge_count[20] = 0xFF;
    huge_count[23] = 0x7F;
    // Ten header bytes, with the gamma 180 at offset 4 and the depth 8 at offset 6, then two
    // channel codes and two level positions. The 16-bit values are appended below.
    Bytes egry_wide = {1, 2, 3, 2, 180, 0, 8, 2, 0, 0, 7, 0, 0, 255};
    put16(egry_wide, 0);
    put16(egry_wide, 0);
    put16(egry_wide, 256);  // beyond 8 bits
    put16(egry_wide, 0);
    Bytes egry_channels = egry_wide;
    egry_channels[1] = 3;
    // The two level positions are swapped to 255, 0, while the values appended are within the
    // depth.
    Bytes egry_levels = {1, 2, 3, 2, 180, 0, 8, 2, 0, 0, 7, 0, 255, 0};
    for (int i = 0; i < 4; ++i) put16(egry_levels, 1);

    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"too short for a directory", Bytes(23, 0)},
        {"entry count past the end", huge_count},
        {"no clut", container({{"cdbg", pair}})},
        {"no channels", with_clut(clut3(3, {}, positions(3), {}))},
        {"17 channels", with_clut(clut3(3, Bytes(17, 1), positions(2), pattern_grid(8, 17)))},
        {"65 nodes", with_clut(clut3(3, {0}, nodes65, {}))},
        {"one node", with_clut(clut3(3, {0}, {0}, {9}))},
        {"unequal node counts", with_clut(unequal)},
        {"positions not increasing", with_clut(clut3(3, {7, 0}, positions_unsorted, pattern_grid(27, 2)))},
        {"last position below 255", with_clut(clut3(3, {7, 0}, positions_short, pattern_grid(27, 2)))},
        {"grid past the end", truncated},
        {"clut past the end", container({{"cdbg", pair}, {"clut", {}, 4000}})},
        {"dot-gain pair past the end", container({{"clut", small_clut()}, {"cdbg", {}, 10000}})},
        {"no dot-gain pair", container({{"clut", small_clut()}})},
        {"dot-gain pair with t(v) = 0", container({{"clut", small_clut()}, {"cdbg", pair_body(0, 0)}})},
        {"dot-gain pair with t(0) < 0", container({{"clut", small_clut()}, {"cdbg", pair_body(-300, 100)}})},
        {"mlut of another node count", with_clut(small_clut(), {{"mlut", {1, 1, 0, 2, 0, 255, 255, 0}}})},
        {"cgry of another channel count", with_clut(small_clut(), {{"cgry", {1, 3, 3, 3, 7, 0, 1}}})},
        {"gmcn cut short", with_clut(small_clut(), {{"gmcn", {}, 24}})},
        {"egry value beyond its depth", with_clut(small_clut(), {{"egry", egry_wide}})},
        {"egry of another channel count", with_clut(small_clut(), {{"egry", egry_channels}})},
        {"egry levels not from 0", with_clut(small_clut(), {{"egry", egry_levels}})},
    };
    for (const auto& c : cases) {
        ReaderBench bench(1, 3, kPhotoPage);
        const std::vector<uint8_t> before = bench.snapshot();
        EXPECT_EQ(bench.read_tagged(c.bytes), kResultBadTable) << c.name;
        EXPECT_EQ(bench.snapshot(), before) << c.name;
    }
    ReaderBench bench(1, 3, kPhotoPage);
    // A null pointer is refused even when the size given with it is not zero.
    EXPECT_EQ(inkdrv::read_tagged_color_resource(bench.ctx, nullptr, 100), kResultBadTable);
}

// --- fixed layout ------------------------------------------------------------------------

struct FixedShape {
    // Decides which blocks follow the K list: '1' has none, '2' has the grey axis, and '3' has the
    // grey axis and a 256-byte curve. 0x80 is the form with four inputs and has neither.
    uint8_t format = '3';
    int kind = 3;
    int n = 3;
    int channels = 6;
    Bytes header;  // copied when not empty
};

// A fixed-layout resource; the data header (if any) sits after the layout.
Bytes fixed(const FixedShape& s, int salt = 0) {
    // Each resize pads with zeros up to the fixed offset of the next field. The refusal test
    // patches bytes by these offsets, so a field moved here has to be moved there too.
    Bytes r(15, 0);
    put8(r, s.format);
    // The header offset and length are little-endian, while the density pair and the four 16-bit
    // values further on are big-endian.
    put32(r, 0);  // header offset, patched below
    put32(r, static_cast<uint32_t>(s.header.size()));
    put8(r, s.kind);
    r.resize(32, 0);
    append(r, {10, 20, 200, 40});  // maximum reductions (unsigned)
    append(r, {0xF6, 7, 0x80});    // hue shifts (signed)
    put8(r, 0xEC);                 // saturation -20
    r.resize(42, 0);
    append(r, {3, 0xFD, 9});  // two-component reductions
    r.resize(48, 0);
    append(r, {0x01, 0x2C, 0x00, 0x64});  // density 300, 100
    r.resize(64, 0);
    for (int v : {1, -2, 300, -32768}) put16be(r, v);
    const bool four = s.format == 0x80;
    append(r, {static_cast<uint8_t>(s.n), static_cast<uint8_t>(s.n), static_cast<uint8_t>(s.n)});
    // The extra node count moves the channel count from byte 75 to 76 and the position lists from
    // 76 to 77.
    if (four) put8(r, s.n);
    put8(r, s.channels);
    const int axes = four ? 4 : 3;
    for (int a = 0; a < axes; ++a) {
        Bytes p = positions(s.n);
        if (a == 3) p[1] = static_cast<uint8_t>(p[1] + 1);  // the fourth list differs
        append(r, p);
    }
    size_t nodes = static_cast<size_t>(s.n) * s.n * s.n * (four ? s.n : 1);
    append(r, pattern_grid(nodes, static_cast<size_t>(s.channels), salt));
    for (int i = 0; i < s.n; ++i) put8(r, i * 127 < 255 ? 255 - i * 127 : 0);  // K list: 255, 128, 1, ...
    // The salt 77 makes the first grey-axis byte 77; the test by format relies on it not being
    // zero.
    if (s.format == '2' || s.format == '3') append(r, pattern_grid(static_cast<size_t>(s.n), static_cast<size_t>(s.channels), 77));
    if (s.format == '3') {
        for (int i = 0; i < 256; ++i) put8(r, 255 - i);
    }
    if (!s.header.empty()) {
        const uint32_t at = static_cast<uint32_t>(r.size());
        // The header is appended last, so its offset is the size the resource has before that.
        inkdrv::write_le32(r.data() + 16, at);
        append(r, s.header);
    }
    return r;
}

TEST(FixedLayout, FieldsAndBlocks) {
    ReaderBench bench(1, 3, kGraphics);
    const uint8_t sentinel = 0;
    // A recognisable address, to show that the reader leaves this field alone when there is no
    // header.
    bench.lut->data_header = &sentinel;
    const Bytes r = fixed({});
    ASSERT_EQ(bench.read_fixed(r), 0);
    const COLOR_LUT_STRUCT_tag& lut = *bench.lut;
    const COLOR_TABLE_STRUCT_tag& ctx = *bench.ctx;
    // Header length 0: no header block, the address word untouched.
    EXPECT_EQ(lut.data_header_handle, nullptr);
    EXPECT_EQ(lut.data_header, &sentinel);
    bench.lut->data_header = nullptr;
    EXPECT_EQ(lut.dot_gain_a, 300);
    EXPECT_EQ(lut.dot_gain_b, 100);
    const int fixed_values[4] = {1, -2, 300, -32768};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lut.fixed_values[i], fixed_values[i]);
    // The maximum reductions are unsigned here, so 200 stays 200, whereas the tagged container
    // reads the byte 0xFF as -1.
    EXPECT_EQ(ctx.max_reduction[2], 200);
    EXPECT_EQ(ctx.hue_shift[0], -10);
    EXPECT_EQ(ctx.hue_shift[2], -128);
    EXPECT_EQ(ctx.saturation_boost, -20);
    EXPECT_EQ(ctx.two_reduction[1], -3);
    EXPECT_EQ(ctx.resource_format, '3');
    EXPECT_EQ(lut.table_kind, 3);
    EXPECT_EQ(lut.channels, 6);
    EXPECT_EQ(ctx.k_channel, 5);
    EXPECT_EQ(lut.nodes[3], 1);
    EXPECT_EQ(lut.cmm_id, 11);
    EXPECT_EQ(lut.smb_id, 214);
    // Never an ink table.
    EXPECT_EQ(lut.ink_table, nullptr);
    EXPECT_EQ(lut.ink_table_handle, nullptr);
    // Graphics page, format '3': grey axis and grey-balance curve copied.
    const size_t grid_at = 76 + 9;
    EXPECT_EQ(0, std::memcmp(lut.grid, r.data() + grid_at, 27 * 6));
    EXPECT_EQ(0, std::memcmp(ctx.grey_axis, r.data() + grid_at + 27 * 6 + 3, 18));
    EXPECT_EQ(ctx.grey_balance[0], 255);
    EXPECT_EQ(ctx.grey_balance[255], 0);
}

TEST(FixedLayout, GreyAxisAndCurveByFormat) {
    for (uint8_t format : {'1', '2'}) {
        FixedShape shape;
        shape.format = format;
        ReaderBench bench(1, 3, kGraphics);
        ASSERT_EQ(bench.read_fixed(fixed(shape)), 0);
        EXPECT_EQ(bench.ctx->grey_balance[0], 0) << format;  // no curve: stays zero
        EXPECT_EQ(bench.ctx->grey_axis[0] != 0, format == '2') << format;
    }
    // Not a graphics page: nothing copied.
    ReaderBench photo(1, 3, kPhotoPage);
    ASSERT_EQ(photo.read_fixed(fixed({})), 0);
    EXPECT_EQ(photo.ctx->grey_balance[0], 0);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(photo.ctx->grey_axis[i], 0);
}

TEST(FixedLayout, FourInputFormat) {
    FixedShape s;
    s.format = 0x80;
    s.n = 5;
    s.channels = 2;
    const Bytes r = fixed(s);
    ReaderBench bench(1, 3, kPhotoPage);
    ASSERT_EQ(bench.read_fixed(r), 0);
    EXPECT_EQ(bench.lut->channels, 2);
    for (int a = 0; a < 4; ++a) EXPECT_EQ(bench.lut->nodes[a], 5);
    // The grid starts at 77 + 4 x 5 = 97.
    EXPECT_EQ(0, std::memcmp(bench.lut->grid, r.data() + 97, 2 * 625));
    EXPECT_EQ(0, std::memcmp(bench.lut->node_pos[3], r.data() + 77 + 15, 5));
    EXPECT_EQ(0, std::memcmp(bench.lut->node_pos[2], r.data() + 77 + 10, 5));
    // Makes sure the two lists really differ; otherwise the comparisons above could pass with the
    // axes mixed up.
    EXPECT_NE(bench.lut->node_pos[3][1], bench.lut->node_pos[2][1]);
    EXPECT_EQ(bench.ctx->resource_format, 0x80);
}

TEST(FixedLayout, MonoDiagonalAndDataHeader) {
    FixedShape s;
    s.header = {9, 8, 7, 6, 5};
    const Bytes r = fixed(s);
    ReaderBench bench(0, 3, kNone);
    ASSERT_EQ(bench.read_fixed(r), 0);
    ASSERT_NE(bench.lut->data_header_handle, nullptr);
    EXPECT_EQ(0, std::memcmp(bench.lut->data_header, s.header.data(), 5));
    EXPECT_EQ(bench.lut->data_header_size, 5);
    // Skips the position lists and the grid to reach the K list, which holds 255, 128, 1.
    const uint8_t* k = r.data() + 76 + 9 + 27 * 6;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bench.node(i, i, i, 5), gain_corrected_amount(k[i], dot_gain_divisor(300, 100, k[i]))) << i;
        EXPECT_EQ(bench.node(i, i, i, 0), 0);
    }
    EXPECT_EQ(bench.node(1, 1, 1, 5), 86);  // 128 -> 86
    // Table kind 4: K is channel 5 whatever the channel count.
    FixedShape four_kind;
    four_kind.kind = 4;
    // With seven channels the last one is 6, so this tells a fixed K channel of 5 from one taken
    // as the last channel.
    four_kind.channels = 7;
    ReaderBench k4(0, 3, kNone);
    ASSERT_EQ(k4.read_fixed(fixed(four_kind)), 0);
    EXPECT_EQ(k4.ctx->k_channel, 5);
    EXPECT_EQ(k4.node(1, 1, 1, 5), 86);
    EXPECT_EQ(k4.node(1, 1, 1, 6), 0);
}

TEST(FixedLayout, RefusesMalformedResources) {
    // Builds a well-formed resource and lets the patch spoil one aspect of it, so each refusal has
    // a single cause.
    auto with = [](FixedShape s, auto patch) {
        Bytes r = fixed(s);
        patch(r);
        return r;
    };
    FixedShape k4;
    k4.kind = 4;
    k4.channels = 4;  // K channel 5 does not exist
    FixedShape wide;
    // The header is the last thing in the resource, so raising its length from 3 to 4 reaches one
    // byte past the end.
    wide.header = {1, 2, 3};
    // The patched bytes are the format at 15, the density pair at 48 to 51, the node counts at 72
    // to 74, the channel count at 75 and the second position of the first axis at 77.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"unknown format", with({}, [](Bytes& r) { r[15] = '4'; })},
        {"too short", Bytes(76, 0)},
        {"unequal node counts", with({}, [](Bytes& r) { r[74] = 2; })},
        {"no channels", with({}, [](Bytes& r) { r[75] = 0; })},
        {"65 nodes", with({}, [](Bytes& r) { r[72] = r[73] = r[74] = 65; })},
        {"positions not increasing", with({}, [](Bytes& r) { r[77] = 0; })},
        {"layout past the end", with({}, [](Bytes& r) { r.pop_back(); })},
        {"header past the end", with(wide, [](Bytes& r) { inkdrv::write_le32(r.data() + 20, 4); })},
        {"K channel beyond the channels", fixed(k4)},
        {"dot-gain pair with t(v) = 0", with({}, [](Bytes& r) { r[48] = r[49] = r[50] = r[51] = 0; })},
    };
    for (const auto& c : cases) {
        // A new bench for each case keeps the result of one from hiding or causing a change in the
        // next.
        ReaderBench bench(1, 3, kGraphics);
        const std::vector<uint8_t> before = bench.snapshot();
        EXPECT_EQ(bench.read_fixed(c.bytes), kResultBadTable) << c.name;
        EXPECT_EQ(bench.snapshot(), before) << c.name;
    }
}

}  // namespace
