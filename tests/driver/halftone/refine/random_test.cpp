/*
 * Checks the random generator against fixed words for a four-word key and against std::mt19937 for
 * one-word and default seeding, then the little-endian byte readers.
 */
#include "driver/halftone/refine/refine_random.h"

#include <gtest/gtest.h>

#include <random>

#include "common/bytes.h"

namespace inkdrv::refine {
namespace {

TEST(RefineRandom, SeededWithTheEngineKey) {
    MT_STATE_STRUCT_tag mt{};
    mt_seed_array(MT_SEED_KEY, 4, &mt);
    EXPECT_EQ(random_word(&mt), 1067595299u);
    EXPECT_EQ(random_word(&mt), 955945823u);
    EXPECT_EQ(random_word(&mt), 477289528u);
}

TEST(RefineRandom, UnseededStatesDrawTheDefaultSequence) {
    // A cleared state and a zero-filled one (left 0) both seed with 5489 on
    // the first draw; the sequence crosses several regenerations.
    MT_STATE_STRUCT_tag cleared{}, zeroed{};
    mt_clear(&cleared);
    std::mt19937 reference(5489u);
    // 2000 draws use up the 624 state words three times over.
    for (int i = 0; i < 2000; ++i) {
        const uint32_t want = reference();
        ASSERT_EQ(random_word(&cleared), want) << i;
        ASSERT_EQ(random_word(&zeroed), want) << i;
    }
}

TEST(RefineRandom, SeedingOneWordMatchesTheStandardEngine) {
    MT_STATE_STRUCT_tag mt{};
    mt_seed(&mt, 12345u);
    std::mt19937 reference(12345u);
    // 700 draws go past the 624 state words, so a second regeneration is compared too.
    for (int i = 0; i < 700; ++i) ASSERT_EQ(random_word(&mt), reference()) << i;
}

TEST(RefineRandom, ByteReaders) {
    const uint8_t b[4] = {0xFE, 0xFF, 0x01, 0x80};
    EXPECT_EQ(read_le16(b), 65534u);
    // The same two bytes, 0xFFFE, are sign-extended here: 65534 - 65536 = -2.
    EXPECT_EQ(read_le16s(b), -2);
    EXPECT_EQ(read_le32(b), 0x8001FFFEu);
}

}  // namespace
}  // namespace inkdrv::refine
