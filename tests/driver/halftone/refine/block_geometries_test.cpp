// The block cores of modes 1 and 3 against the exported dot generators: the
// same block, once through refine_block_1x2 / refine_block_4x1 and once as
// the mask stage plus the exported generators called slot by slot, medium
// before small, must leave the same dot words, error lines, carries,
// counters, histories, generator word and random source.  This holds the
// cores' bindings (instances, error lines, masks, penalty) and the exports'
// argument order together.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/halftone/refine/refine_band_modes.h"
#include "driver/halftone/refine/refine_dot_gen_4x1.h"
#include "driver/halftone/refine/refine_random.h"
#include "inkdrv_dot_generators.h"

namespace inkdrv::refine {
namespace {

constexpr int kMaskEntries = 64;  // an 8 x 8 mask

struct Block {
    std::vector<int32_t> lines = std::vector<int32_t>(14 * 120, 0);
    std::vector<uint16_t> mask = std::vector<uint16_t>(kMaskEntries + 2, 0);
    std::vector<SMB_STRUCT_tag> smb = std::vector<SMB_STRUCT_tag>(512, SMB_STRUCT_tag{0, 0, 0});
    std::vector<int32_t> curve = std::vector<int32_t>(512, 0);
    REFINE_ERR_LINES_STRUCT_tag err{};
    MT_STATE_STRUCT_tag mt{};
    RefineBandCall c{};
    int32_t ink[4][12] = {};
    int32_t x = 40;

    Block() {
        for (int j = 0; j < 14; ++j) err.line[j] = lines.data() + j * 120 + 40;
        mt_seed_array(MT_SEED_KEY, 4, &mt);
        c.mask = mask.data();
        c.smb = smb.data();
        c.curve = curve.data();
        c.mt = &mt;
        c.err = &err;
        refine_make_masks(DOT_SHIFT_TABLE, c.small, c.medium, c.big);
    }
    Block(const Block& o)
        : lines(o.lines), mask(o.mask), smb(o.smb), curve(o.curve), err(o.err), mt(o.mt), c(o.c), x(o.x) {
        for (int j = 0; j < 14; ++j) err.line[j] = lines.data() + (o.err.line[j] - o.lines.data());
        c.mask = mask.data();
        c.smb = smb.data();
        c.curve = curve.data();
        c.mt = &mt;
        c.err = &err;
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < 12; ++i) ink[p][i] = o.ink[p][i];
    }
    Block& operator=(const Block&) = delete;

    void randomise(std::mt19937& rng) {
        for (auto& v : lines) v = static_cast<int32_t>(rng() % 6001) - 3000;
        for (auto& v : mask) v = static_cast<uint16_t>(rng() % 4081);
        for (size_t i = 1; i < smb.size(); ++i) {
            const int32_t b = static_cast<int32_t>(rng() % 1200), m = b + static_cast<int32_t>(rng() % 1500);
            smb[i] = SMB_STRUCT_tag{std::min(4080, m + static_cast<int32_t>(rng() % 2000)), m, b};
        }
        for (int i = 0; i < 512; ++i) curve[static_cast<size_t>(i)] = 32 * i + static_cast<int32_t>(rng() % 900);
        for (int s = 0; s < 7; ++s) c.offsets.offset[s] = static_cast<int32_t>(rng() % (kMaskEntries / 2)) * 2;
        for (auto& v : c.counters) v = rng() % 4 == 0 ? 0 : 1u << (rng() % 12);
        for (auto& v : c.carries) v = static_cast<int32_t>(rng() % 4001) - 2000;
        for (auto& v : c.histories) v = rng() & 0xFFF;
        for (auto& v : c.words) v = 0;
        c.g = rng();
        x = 20 + static_cast<int32_t>(rng() % 40);
        // Mostly light to middle levels, some empty and full.
        for (int p = 0; p < 4; ++p) {
            for (int s = 0; s < 6; ++s) {
                const uint32_t pick = rng() % 10;
                ink[p][s] = pick == 0 ? 0 : pick == 1 ? 510 : static_cast<int32_t>(rng() % 511);
            }
        }
    }

    // The mask stage and the exported generators, step by step.
    template <bool k4x1>
    void by_exports(int k) {
        for (int s = 0; s < 6; ++s) {
            const int32_t o = c.offsets.offset[s];
            const int32_t m[4] = {mask[static_cast<size_t>(o)], mask[static_cast<size_t>(o) + 2],
                                  mask[static_cast<size_t>(o) + 1], mask[static_cast<size_t>(o) + 3]};
            for (int p = 0; p < 4; ++p) {
                const SMB_STRUCT_tag& a = smb[static_cast<size_t>(ink[p][s])];
                uint32_t& w = c.words[2 * s + (p >> 1)];
                const int dot = k + (p & 1);
                if (a.big > m[p]) w |= c.big[dot];
                else if (s == 2 && a.medium > m[p]) w |= c.medium[dot];
                else if (s == 2 && a.small > m[p]) w |= c.small[dot];
            }
        }
        for (int s : {0, 1, 3, 4, 5}) {
            const int32_t pen = 192 + 32 * static_cast<int32_t>(c.g & 31);
            const SMB_STRUCT_tag* t[4] = {&smb[static_cast<size_t>(ink[0][s])], &smb[static_cast<size_t>(ink[1][s])],
                                          &smb[static_cast<size_t>(ink[2][s])], &smb[static_cast<size_t>(ink[3][s])]};
            RE_STRUCT_tag unused{};
            int32_t* medium_line = err.line[s + 7];
            int32_t* small_line = err.line[s];
            if constexpr (k4x1) {
                dotm4x1(x, &mt, t[0]->medium, t[1]->medium, t[2]->medium, t[3]->medium, &c.g, pen, medium_line,
                        &c.counters[2 * s], &c.carries[10 * s], curve.data(), &c.histories[2 * s], &unused,
                        &c.words[2 * s], &c.medium[k]);
                const int32_t a[4] = {t[0]->small, t[1]->small, t[2]->small, t[3]->small};
                block_dots4x1(&mt, a, c.g, pen,
                              GenState{small_line + x, &c.carries[10 * s + 5], &c.counters[2 * s + 1],
                                       &c.histories[2 * s + 1], curve.data()},
                              SmallDots{&c.words[2 * s], &c.small[k], &c.medium[k]});
            } else {
                dotm1x2(x, &mt, t[0]->medium, t[1]->medium, t[2]->medium, t[3]->medium, &c.g, pen, medium_line,
                        &c.counters[2 * s], &c.carries[10 * s], curve.data(), &c.histories[2 * s], &c.words[2 * s],
                        &c.medium[k]);
                dots1x2(x, &mt, t[0]->small, t[1]->small, t[2]->small, t[3]->small, &c.g, pen, small_line,
                        &c.counters[2 * s + 1], &c.carries[10 * s + 5], curve.data(), &c.histories[2 * s + 1], s,
                        &c.words[2 * s], &c.small[k], &c.medium[k]);
            }
        }
    }

    template <bool k4x1, bool kFlat>
    void by_core(int k) {
        if constexpr (k4x1)
            refine_block_4x1<kFlat>(x, ink, c, k);
        else
            refine_block_1x2<kFlat>(x, ink, c, k);
    }
};

void ExpectSame(const Block& a, const Block& b) {
    for (int j = 0; j < 14; ++j) EXPECT_EQ(a.c.words[j], b.c.words[j]) << "word " << j;
    EXPECT_EQ(a.lines, b.lines);
    for (int j = 0; j < 70; ++j) EXPECT_EQ(a.c.carries[j], b.c.carries[j]) << "carry " << j;
    for (int j = 0; j < 14; ++j) {
        EXPECT_EQ(a.c.counters[j], b.c.counters[j]) << "counter " << j;
        EXPECT_EQ(a.c.histories[j], b.c.histories[j]) << "history " << j;
    }
    EXPECT_EQ(a.c.g, b.c.g);
    EXPECT_EQ(a.mt.next, b.mt.next);
}

template <bool k4x1>
void CoreMatchesExports() {
    std::mt19937 rng(k4x1 ? 41 : 12);
    for (int n = 0; n < 1500; ++n) {
        Block core;
        core.randomise(rng);
        Block ref(core);
        const int k = 2 * static_cast<int>(rng() % 8);
        core.by_core<k4x1, false>(k);
        ref.by_exports<k4x1>(k);
        SCOPED_TRACE("block " + std::to_string(n));
        ExpectSame(core, ref);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(RefineBlockGeometries, Core1x2MatchesTheExportedGenerators) { CoreMatchesExports<false>(); }
TEST(RefineBlockGeometries, Core4x1MatchesTheExportedGenerators) { CoreMatchesExports<true>(); }

// A flat block (one ink set) equals four equal ink sets while the dot-size
// table's level 0 is {0, 0, 0}; with a level 0 that has amounts, a slot of
// ink 0 still gets no mask dot in a flat block.
template <bool k4x1>
void FlatBlocks() {
    std::mt19937 rng(k4x1 ? 3 : 7);
    for (int n = 0; n < 300; ++n) {
        Block four;
        four.randomise(rng);
        for (int p = 1; p < 4; ++p)
            for (int s = 0; s < 6; ++s) four.ink[p][s] = four.ink[0][s];
        four.ink[0][n % 6] = 0;
        for (int p = 1; p < 4; ++p) four.ink[p][n % 6] = 0;
        Block flat(four);
        four.by_core<k4x1, false>(4);
        flat.by_core<k4x1, true>(4);
        ExpectSame(four, flat);
    }
    Block b;
    for (auto& v : b.mask) v = 100;
    b.smb[0] = SMB_STRUCT_tag{3000, 2000, 1000};  // level 0 with amounts
    Block flat(b);
    b.by_core<k4x1, false>(0);
    flat.by_core<k4x1, true>(0);
    for (int s = 0; s < 6; ++s) {
        EXPECT_NE(b.c.words[2 * s] & (b.c.big[0] | b.c.big[1]), 0u) << s;
        // In the flat block only the generators can place dots, and the
        // medium-dot generator never makes a big one.
        const uint32_t big_dots = flat.c.words[2 * s] & (flat.c.words[2 * s] >> 1) & 0x55555555u;
        EXPECT_EQ(big_dots, 0u) << s;
    }
}

TEST(RefineBlockGeometries, FlatBlocks1x2) { FlatBlocks<false>(); }
TEST(RefineBlockGeometries, FlatBlocks4x1) { FlatBlocks<true>(); }

// The exports hold amounts to one dot's range and ignore calls with a null
// pointer.
TEST(RefineBlockGeometries, ExportsRefuseNullsAndHoldAmounts) {
    std::vector<int32_t> line(100, 0);
    int32_t carries[5] = {1, 2, 3, 4, 5};
    uint32_t counter = 8, history = 0, r = 0x12345678u, dots[2] = {0, 0};
    std::vector<int32_t> curve(512, 0);
    MT_STATE_STRUCT_tag mt{};
    const uint32_t pm[2] = {8, 2}, sm[2] = {4, 1};
    RE_STRUCT_tag unused{};
    dotm1x2(50, nullptr, 100, 0, 0, 0, &r, 0, line.data(), &counter, carries, curve.data(), &history, dots, pm);
    dots1x2(50, &mt, 100, 0, 0, 0, &r, 0, line.data(), &counter, carries, curve.data(), &history, 4, dots, sm,
            nullptr);
    dotm4x1(50, &mt, 100, 0, 0, 0, &r, 0, nullptr, &counter, carries, curve.data(), &history, &unused, dots, pm);
    dots4x1(50, &mt, 100, 0, 0, 0, nullptr, 0, line.data(), &counter, carries, curve.data(), &history, &unused, dots,
            sm, pm);
    EXPECT_EQ(r, 0x12345678u);
    EXPECT_EQ(carries[0], 1);
    EXPECT_EQ(dots[0] | dots[1], 0u);
    // Amounts beyond 4080 make a full block, below 0 an empty one; a
    // zero-filled random state seeds itself when the word runs out.
    r = 0x10;
    dotm4x1(50, &mt, 9000, 4080, 5000, 4081, &r, 0, line.data(), &counter, carries, curve.data(), &history, &unused,
            dots, pm);
    EXPECT_EQ(dots[0], 10u);
    EXPECT_EQ(dots[1], 10u);
    EXPECT_EQ(counter, kCounter4x1);
    r = 0x3;
    dots1x2(50, &mt, -5, -100, 0, -4080, &r, 0, line.data(), &counter, carries, curve.data(), &history, 0, dots, sm,
            pm);
    EXPECT_EQ(counter, kCounter4x1 / 2);  // an empty block
    EXPECT_NE(r, 0u);
}

}  // namespace
}  // namespace inkdrv::refine
