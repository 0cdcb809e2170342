// The Refine engine's random source: MT19937, one state per engine instance,
// seeded once per instance with a fixed key so that a page always halftones
// to the same dots.
#pragma once

#include <cstdint>

#include "driver/halftone/refine/refine_records.h"

namespace inkdrv::refine {

// The fixed seeding key (the generator's customary example key).
inline constexpr uint32_t MT_SEED_KEY[4] = {0x123, 0x234, 0x345, 0x456};

// Zeroes the state: left 1, not seeded.
void mt_clear(MT_STATE_STRUCT_tag* mt);
// Seeds from one word.
void mt_seed(MT_STATE_STRUCT_tag* mt, uint32_t seed);
// Seeds from a key array (the generator's array initialisation).
void mt_seed_array(const uint32_t* key, int length, MT_STATE_STRUCT_tag* mt);
// Recomputes the 624 words (seeding with 5489 first when never seeded) and
// restarts the hand-out at word 0.
void mt_next_state(MT_STATE_STRUCT_tag* mt);

// The next tempered output.
inline uint32_t random_word(MT_STATE_STRUCT_tag* mt) {
    // A zero-filled state has left 0: it regenerates (and seeds) as well.
    if (--mt->left <= 0) mt_next_state(mt);
    uint32_t y = mt->words[mt->next++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

}  // namespace inkdrv::refine
