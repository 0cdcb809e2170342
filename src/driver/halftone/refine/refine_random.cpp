// MT19937 as published: N = 624, M = 397, matrix 0x9908b0df.
#include "driver/halftone/refine/refine_random.h"

#include <algorithm>
#include <iterator>

namespace inkdrv::refine {

namespace {

constexpr int N = 624;
constexpr int M = 397;
constexpr uint32_t kMatrix = 0x9908b0dfu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7fffffffu;

// Joins the top bit of u to the low 31 bits of v, and the parity of v decides whether the matrix
// is mixed in.
inline uint32_t twist(uint32_t u, uint32_t v) {
    return (((u & kUpper) | (v & kLower)) >> 1) ^ ((v & 1u) ? kMatrix : 0u);
}

}  // namespace

void mt_clear(MT_STATE_STRUCT_tag* mt) {
    std::fill(std::begin(mt->words), std::end(mt->words), 0u);
    // With left at 1, the next random_word counts down to 0 and regenerates before it reads a
    // word.
    mt->left = 1;
    mt->seeded = 0;
    mt->next = 0;
}

void mt_seed(MT_STATE_STRUCT_tag* mt, uint32_t seed) {
    mt->words[0] = seed;
    for (int i = 1; i < N; ++i) {
        const uint32_t prev = mt->words[i - 1];
        mt->words[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
    }
    mt->left = 1;
    mt->seeded = 1;
}

void mt_seed_array(const uint32_t* key, int length, MT_STATE_STRUCT_tag* mt) {
    mt_clear(mt);
    mt_seed(mt, 19650218u);
    uint32_t* w = mt->words;
    int i = 1, j = 0;
    // Runs long enough to use every key word and reach every state word. key[0] is read before any
    // length check, so length must be at least 1.
    for (int k = std::max(N, length); k > 0; --k) {
        const uint32_t prev = w[i - 1];
        w[i] = (w[i] ^ ((prev ^ (prev >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
        ++i;
        ++j;
        if (i >= N) {
            // Carries the last word over as the predecessor of word 1.
            w[0] = w[N - 1];
            i = 1;
        }
        if (j >= length) j = 0;
    }
    for (int k = N - 1; k > 0; --k) {
        const uint32_t prev = w[i - 1];
        w[i] = (w[i] ^ ((prev ^ (prev >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
        ++i;
        if (i >= N) {
            w[0] = w[N - 1];
            i = 1;
        }
    }
    // Guarantees a state that is not all zero, from which the generator could never leave zero.
    w[0] = 0x80000000u;
    mt->left = 1;
    mt->seeded = 1;
}

void mt_next_state(MT_STATE_STRUCT_tag* mt) {
    if (!mt->seeded) mt_seed(mt, 5489u);
    uint32_t* w = mt->words;
    mt->left = N;
    mt->next = 0;
    int k = 0;
    for (; k < N - M; ++k) w[k] = w[k + M] ^ twist(w[k], w[k + 1]);
    // From here the M-offset words are ones already renewed in this call, so the update must run
    // in ascending order.
    for (; k < N - 1; ++k) w[k] = w[k + M - N] ^ twist(w[k], w[k + 1]);
    w[N - 1] = w[M - 1] ^ twist(w[N - 1], w[0]);
}

}  // namespace inkdrv::refine
