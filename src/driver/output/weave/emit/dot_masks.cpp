// Dot masks and column extraction of the weave engine.
#include "driver/output/weave/emit/dot_masks.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "driver/output/weave/emit/weave_simd.h"

#include "driver/foundation/memory/memory.h"
#include "driver/output/weave/weave_internal.h"
#include "driver/resources/weave/weave_tables.h"

namespace inkdrv {

using weave::mod_floor;

namespace {

// Rows {left half, full, right half} of the conversion sets.
struct MaskRow {
    uint16_t column[3];
};
constexpr MaskRow kDepth2[] = {
    {{0x2222, 0xAAAA, 0x8888}}, {{0x1111, 0x5555, 0x4444}},
    {{0x0C0C, 0xCCCC, 0xC0C0}}, {{0x0303, 0x3333, 0x3030}},
};
constexpr MaskRow kDepth4[] = {
    {{0x0808, 0x8888, 0x8080}}, {{0x0404, 0x4444, 0x4040}}, {{0x0202, 0x2222, 0x2020}},
    {{0x0101, 0x1111, 0x1010}}, {{0x00C0, 0xC0C0, 0xC000}}, {{0x0030, 0x3030, 0x3000}},
    {{0x000C, 0x0C0C, 0x0C00}}, {{0x0003, 0x0303, 0x0300}},
};
constexpr uint16_t kDepth8[] = {0x8080, 0x4040, 0x2020, 0x1010, 0x0808, 0x0404, 0x0202, 0x0101,
                                0xC000, 0x3000, 0x0C00, 0x0300, 0x00C0, 0x0030, 0x000C, 0x0003};

template <size_t N>
const MaskRow* find_row(const MaskRow (&rows)[N], uint16_t mask, int* column) {
    for (const MaskRow& r : rows)
        for (int c = 0; c < 3; ++c)
            if (r.column[c] == mask) {
                if (column) *column = c;
                return &r;
            }
    return nullptr;
}

// Sequence value at k mod count, or 0 when the zone has no mask sequence.
int sequence_mask(const MASK_SEQUENCE_STRUCT_tag& seq, int32_t k, uint16_t* mask) {
    if (!seq.values || seq.count < 1) return 0;
    *mask = seq.values[mod_floor(k, seq.count)];
    return 1;
}

// Weave ids whose bottom zones take the complement of the printed columns.
bool complement_flag(int32_t weave_id, bool bit10) {
    if (!bit10) return weave_id == 211;
    switch (weave_id) {
        case 205:
        case 209:
        case 210:
        case 211:
        case 216:
        case 218: return true;
        default: return false;
    }
}

// Phases and packing of the tables a layout gets: 8 becomes 4 for both with
// 2 bits per pixel, and one phase without packing is treated as two.
bool table_dimensions(const ZONE_LAYOUT_STRUCT_tag& layout, int bpp, int* phases, int* packing) {
    int d = layout.phases;
    int e = layout.packing;
    if (bpp != 1 && bpp != 2) return false;
    if (bpp == 2) {
        if (d == 8) d = 4;
        if (e == 8) e = 4;
    }
    if (d == 1 && e == 1) d = 2;
    if (d < 1 || d > 8 || e < 1 || e > d) return false;
    *phases = d;
    *packing = e;
    return true;
}

// Output byte of table `index` of the block at `offset` for input byte b.
uint8_t table_entry(const uint8_t* resource, size_t offset, int index, unsigned b) {
    return static_cast<uint8_t>(
        weave_value(resource, (offset + static_cast<size_t>(index) * kColumnTableBytes) / 2 + b) &
        0xFF);
}

size_t mask_block(int phases) {
    if (phases == 2) return kColumnBlockMask2;
    if (phases == 4) return kColumnBlockMask4;
    return 0;
}

size_t packing_block(int packing) {
    switch (packing) {
        case 2: return kColumnBlockPack2;
        case 4: return kColumnBlockPack4;
        case 8: return kColumnBlockPack8;
        default: return 0;
    }
}

// Whether every part of phase i's tables takes the pixel at bit `shift` of
// its input byte and puts it at the part's place in the output byte; then
// the phase can be gathered from words.
bool single_pixel_rule(const ZONE_LAYOUT_STRUCT_tag& layout, int phase, int parts, int bpp,
                       int shift) {
    const unsigned pixel = (1u << bpp) - 1;
    for (int j = 0; j < parts; ++j)
        for (unsigned b = 0; b < 256; ++b)
            if (layout.grid_full[phase][j][b] != static_cast<uint8_t>(((b >> shift) & pixel)
                                                                      << (8 - bpp * (j + 1))))
                return false;
    return true;
}

// Records the word rule of a layout whose tables follow it for every phase.
void find_word_rule(ZONE_LAYOUT_STRUCT_tag* layout, int phases, int parts, int bpp) {
    layout->word_extract = 0;
    if (bpp * parts != 8) return;
    for (int i = 0; i < phases; ++i) {
        int found = -1;
        for (int shift = 0; shift < 8 && found < 0; shift += bpp)
            if (single_pixel_rule(*layout, i, parts, bpp, shift)) found = shift;
        if (found < 0) return;
        layout->pixel_shift[i] = static_cast<uint8_t>(found);
    }
    layout->word_extract = 1;
}

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Output bytes of one 64-bit word of input (little-endian order: input byte
// i in bits 8i to 8i + 7).  Each input byte's pixel at `shift` is masked in
// place, then one multiply moves the pixels of a group next to each other
// in the top byte of their lane: no two partial products overlap, so no
// carry disturbs them.
struct WordGather {
    int bpp;
    int stride;  // 2: every second byte (2 bits per pixel, 8 phases)
    int shift;   // bits the word moves down first: the pixel's place (+ 8 for the odd bytes)

    // Writes 8 / (group bytes) output bytes.
    void operator()(uint64_t x, uint8_t* out) const {
        x >>= shift;
        if (bpp == 1) {
            // Bits 8i to bit 63 - i.
            out[0] = static_cast<uint8_t>(((x & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
        } else if (stride == 2) {
            // Pixels at 16i to bits 62 - 2i.
            out[0] = static_cast<uint8_t>(((x & 0x0003000300030003ull) * 0x4000100004000100ull) >> 56);
        } else {
            // Pixels at 8i to bits 30 - 2i of each 32-bit lane.
            const uint64_t p = (x & 0x0303030303030303ull) * 0x0000000040100401ull;
            out[0] = static_cast<uint8_t>(p >> 24);
            out[1] = static_cast<uint8_t>(p >> 56);
        }
    }
};

// The columns of one phase gathered from words.  `odd` selects the odd
// bytes in the every-second-byte form; `keep` masks the output bytes (the
// half-phase grids).
size_t extract_words(const uint8_t* line, size_t width, int bpp, int stride, int odd, int shift,
                     uint8_t keep, uint8_t* out) {
    const WordGather gather{bpp, stride, shift + 8 * odd};
    const size_t per_word = (bpp == 2 && stride == 1) ? 2 : 1;  // output bytes per 8 input bytes
    const size_t group = 8 / per_word;
    const size_t n = (width + group - 1) / group;
    size_t i = 0, k = 0;
    for (; i + 8 <= width; i += 8, k += per_word) gather(load64(line + i), out + k);
    if (k < n) {
        // The last bytes, padded with zeros (no pixel).
        uint8_t tail[8] = {};
        std::memcpy(tail, line + i, width - i);
        uint8_t last[2] = {};
        gather(load64(tail), last);
        for (size_t j = 0; k < n; ++j, ++k) out[k] = last[j];
    }
    if (keep != 0xFF)
        for (size_t j = 0; j < n; ++j) out[j] &= keep;
    return n;
}

// Splits a line into the arrays of a split, word by word.
template <int Bpp, int Stride>
void split_words(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, const uint8_t* line, size_t bytes,
                 uint8_t* out) {
    const size_t per_array = bytes / static_cast<size_t>(split.group);
    constexpr size_t kOutPerWord = (Bpp == 2 && Stride == 1) ? 2 : 1;
    const int arrays = split.arrays;
    for (int a = 0; a < arrays; ++a) {
        const WordGather gather{Bpp, Stride, split.shift[a]};
        uint8_t* to = out + static_cast<size_t>(a) * per_array;
        for (size_t i = 0, k = 0; i + 8 <= bytes; i += 8, k += kOutPerWord) gather(load64(line + i), to + k);
    }
}

#if INKDRV_HAVE_SSE2
// The four phases of 2-bit pixels, one pixel per byte and phase, with SSE2.
// The four bytes of a 32-bit lane are a 4 x 4 matrix of pixels (byte r,
// pixel c at bits 7 - 2c and 6 - 2c of byte r); transposing it in two
// exchanges (the off-diagonal 2 x 2 blocks 20 bits apart, then the
// off-diagonal pixels of each block 10 bits apart) leaves in byte c the c-th
// pixels of the four bytes, first byte highest: the output byte of phase c.
// Byte c of every lane is then packed into phase c's array.  `to` holds the
// arrays of the pixels at bits 6, 4, 2 and 0; the line is split from byte
// `from` (a multiple of 4) on.
void split_four_sse2_from(uint8_t* const to[4], const uint8_t* line, size_t bytes, size_t from) {
    const __m128i blocks = _mm_set1_epi32(0x00000F0F);
    const __m128i pixels = _mm_set1_epi32(0x00330033);
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    size_t i = from, k = from / 4;
    for (; i + 64 <= bytes; i += 64, k += 16) {
        __m128i v[4];
        for (int q = 0; q < 4; ++q) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i + 16 * q));
            __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi32(x, 20), x), blocks);
            x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi32(t, 20)));
            t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi32(x, 10), x), pixels);
            v[q] = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi32(t, 10)));
        }
        for (int c = 0; c < 4; ++c) {
            __m128i w[4];
            for (int q = 0; q < 4; ++q) {
                const __m128i shifted = _mm_srl_epi32(v[q], _mm_cvtsi32_si128(8 * c));
                w[q] = c == 3 ? shifted : _mm_and_si128(shifted, low_byte);
            }
            const __m128i packed =
                _mm_packus_epi16(_mm_packs_epi32(w[0], w[1]), _mm_packs_epi32(w[2], w[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to[c] + k), packed);
        }
    }
    // The rest word by word.
    for (int p = 0; p < 4; ++p) {
        const WordGather gather{2, 1, 6 - 2 * p};
        for (size_t j = i, kk = k; j + 8 <= bytes; j += 8, kk += 2) gather(load64(line + j), to[p] + kk);
    }
}

// The same transpose on 128 bytes at a time with AVX2: the low lanes hold
// bytes 0 to 63 of the block, the high lanes bytes 64 to 127.  After the
// transpose one byte shuffle gathers, in each 16-byte lane, byte c of its
// four 32-bit lanes into 32-bit lane c, and two rounds of unpacking bring
// lane c of the four vectors together: 16 output bytes of phase c per lane,
// in line order.  The rest of the line goes the SSE2 way.
__attribute__((target("avx2"))) void split_four_avx2(uint8_t* const to[4], const uint8_t* line,
                                                     size_t bytes) {
    const __m256i blocks = _mm256_set1_epi32(0x00000F0F);
    const __m256i pixels = _mm256_set1_epi32(0x00330033);
    const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4,
                                            8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    size_t i = 0, k = 0;
    for (; i + 128 <= bytes; i += 128, k += 32) {
        __m256i v[4];
        for (int q = 0; q < 4; ++q) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i + 16 * q));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i + 64 + 16 * q));
            __m256i x = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
            __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi32(x, 20), x), blocks);
            x = _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi32(t, 20)));
            t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi32(x, 10), x), pixels);
            x = _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi32(t, 10)));
            v[q] = _mm256_shuffle_epi8(x, gather);
        }
        const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]);
        const __m256i t1 = _mm256_unpacklo_epi32(v[2], v[3]);
        const __m256i t2 = _mm256_unpackhi_epi32(v[0], v[1]);
        const __m256i t3 = _mm256_unpackhi_epi32(v[2], v[3]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[0] + k), _mm256_unpacklo_epi64(t0, t1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[1] + k), _mm256_unpackhi_epi64(t0, t1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[2] + k), _mm256_unpacklo_epi64(t2, t3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[3] + k), _mm256_unpackhi_epi64(t2, t3));
    }
    // The upper halves cleared before any SSE code runs: left set, every
    // later SSE instruction would wait on them.
    _mm256_zeroupper();
    if (i < bytes && bytes >= 128) {
        // The last 128 bytes of the line once more: the bytes already
        // split are written again with the same values.
        i = bytes - 128;
        uint8_t* const last[4] = {to[0] + i / 4, to[1] + i / 4, to[2] + i / 4, to[3] + i / 4};
        split_four_avx2(last, line + i, 128);
        return;
    }
    split_four_sse2_from(to, line, bytes, i);
}

// The four arrays of a 2-bit, one-pixel-per-byte split of four phases, in
// the order of their pixels' places (bits 6, 4, 2, 0); false when the split
// lacks one.
bool four_arrays(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, uint8_t* out, size_t bytes, uint8_t* to[4]) {
    if (split.bits_per_pixel != 2 || split.stride != 1 || split.arrays != 4) return false;
    const size_t per_array = bytes / 4;
    for (int i = 0; i < 4; ++i) {
        to[i] = nullptr;
        for (int a = 0; a < split.arrays; ++a)
            if (split.shift[a] == 6 - 2 * i) to[i] = out + static_cast<size_t>(a) * per_array;
        if (to[i] == nullptr) return false;
    }
    return true;
}
#endif

void clear_grid(uint8_t* (&grid)[8][8]) {
    for (auto& row : grid)
        for (auto& p : row) p = nullptr;
}

void free_grid(uint8_t* (&grid)[8][8]) {
    if (grid[0][0]) buf_free(grid[0][0]);
    clear_grid(grid);
}

bool alloc_grid(uint8_t* (&grid)[8][8], int phases, int packing) {
    uint8_t* block = static_cast<uint8_t*>(buf_alloc(static_cast<long>(phases) * packing * 256));
    if (!block) return false;
    clear_grid(grid);
    for (int i = 0; i < phases; ++i)
        for (int j = 0; j < packing; ++j)
            grid[i][j] = block + (static_cast<size_t>(i) * packing + j) * 256;
    return true;
}

// Grid and phase of an extraction mask.
struct Selection {
    int grid;   // 1 full, 2 masked with 0xAA/0xCC, 3 masked with 0x55/0x33
    int phase;
    int odd;    // 2 bits, 8 phases: read the odd bytes (1) or the even bytes (0)
};

bool select_tables(uint16_t mask, int phases, int bpp, Selection* s) {
    const bool two = bpp == 2;
    if (phases == 1 || phases == 2) {
        const uint16_t full0 = two ? 0x3333 : 0x5555, full1 = two ? 0xCCCC : 0xAAAA;
        const uint16_t even0 = two ? 0x3030 : 0x4444, even1 = two ? 0xC0C0 : 0x8888;
        const uint16_t odd0 = two ? 0x0303 : 0x1111, odd1 = two ? 0x0C0C : 0x2222;
        if (mask == full0) *s = {1, 0, 0};
        else if (mask == full1) *s = {1, 1, 0};
        else if (mask == even0) *s = {2, 0, 0};
        else if (mask == even1) *s = {2, 1, 0};
        else if (mask == odd0) *s = {3, 0, 0};
        else if (mask == odd1) *s = {3, 1, 0};
        else return false;
        return true;
    }
    if (phases == 4) {
        for (int p = 0; p < 4; ++p) {
            const uint16_t full = two ? static_cast<uint16_t>(0x0303 << (2 * p))
                                      : static_cast<uint16_t>(0x1111 << p);
            const uint16_t even = two ? static_cast<uint16_t>(0x0300 << (2 * p))
                                      : static_cast<uint16_t>(0x1010 << p);
            const uint16_t odd = two ? static_cast<uint16_t>(0x0003 << (2 * p))
                                     : static_cast<uint16_t>(0x0101 << p);
            if (mask == full) *s = {1, p, 0};
            else if (mask == even) *s = {2, p, 0};
            else if (mask == odd) *s = {3, p, 0};
            else continue;
            return true;
        }
        return false;
    }
    if (phases == 8) {
        if (!two) {
            for (int p = 0; p < 8; ++p)
                if (mask == static_cast<uint16_t>(0x0101 << p)) {
                    *s = {1, p, 0};
                    return true;
                }
            return false;
        }
        for (int p = 0; p < 4; ++p) {
            if (mask == static_cast<uint16_t>(0x0003 << (2 * p))) *s = {1, p, 1};
            else if (mask == static_cast<uint16_t>(0x0300 << (2 * p))) *s = {1, p, 0};
            else continue;
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace

void weave_default_masks(int bits_per_pixel, uint16_t masks[2]) {
    if (bits_per_pixel == 2) {
        masks[0] = 0xCCCC;
        masks[1] = 0x3333;
    } else {
        masks[0] = 0xAAAA;
        masks[1] = 0x5555;
    }
}

int weave_mask_of_pass(const WEAVE_CONTEXT_STRUCT_tag* context, int zone, int32_t k,
                       uint16_t* mask) {
    if (!context || zone < 0 || zone >= kWeaveZones) return 0;
    if (sequence_mask(context->zones[zone].masks, k, mask)) return 1;
    if (sequence_mask(context->zones[ZONE_BODY].masks, k, mask)) return 1;
    const int phases = context->layouts[zone].phases;
    if (phases != 1 && phases != 2) return 0;
    *mask = mod_floor(k, 2) == 0 ? context->default_masks[1] : context->default_masks[0];
    return 1;
}

int weave_convert_mask(uint16_t mask, int full, int depth, int which, uint16_t* out) {
    if (depth == 2 || depth == 4) {
        int c = 0;
        const MaskRow* r = depth == 2 ? find_row(kDepth2, mask, &c) : find_row(kDepth4, mask, &c);
        if (!r) return 0;
        if (!full) *out = r->column[1];
        else if (which == 3) *out = r->column[c];
        else if (which >= 0 && which <= 2) *out = r->column[which];
        else return 0;
        return 1;
    }
    if (depth == 8) {
        for (uint16_t m : kDepth8)
            if (m == mask) {
                *out = mask;
                return 1;
            }
        return 0;
    }
    *out = mask;
    return 1;
}

int weave_canonical_mask(uint16_t mask, int depth, int bits_per_pixel, uint16_t* out) {
    if (depth == 4 && bits_per_pixel == 1) {
        if (mask == 0x1111 || mask == 0x2222 || mask == 0x4444 || mask == 0x8888) *out = mask;
        else if (mask & 0x1) *out = 0x1111;
        else if (mask & 0x2) *out = 0x2222;
        else if (mask & 0x4) *out = 0x4444;
        else return 0;
        return 1;
    }
    if (depth == 4 && bits_per_pixel == 2) {
        if (mask == 0x0303 || mask == 0x0C0C || mask == 0x3030 || mask == 0xC0C0) *out = mask;
        else if (mask & 0x0003) *out = 0x0303;
        else if (mask & 0x000C) *out = 0x0C0C;
        else if (mask & 0x0030) *out = 0x3030;
        else return 0;
        return 1;
    }
    if (depth == 8 && bits_per_pixel == 2) {
        if (mask == 0) return 0;
        for (int shift = 0; shift < 16; shift += 2)
            if (mask == (0x3u << shift)) {
                *out = mask;
                return 1;
            }
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (mask >> shift) & 0xFu;
            if (nibble == 0) continue;
            // The highest nibble with dots alone makes the mask: a full one is
            // cut to its top pair, any other stays as it is, in its place.
            *out = static_cast<uint16_t>((nibble == 0xF ? 0xCu : nibble) << shift);
            return 1;
        }
        return 0;
    }
    return 0;
}

int weave_adjust_segment_mask(const WEAVE_CONTEXT_STRUCT_tag* context, int zone, int32_t k,
                              uint16_t printed, uint16_t* mask, int segment) {
    if (!context || !mask || zone < 0 || zone >= kWeaveZones) return 0;
    const ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[zone];
    const bool given = layout.phases_given != -1;
    const int depth = given ? layout.phases_given : layout.phases;
    const int32_t n = given ? weave::layout_nozzles(layout) : layout.parts[1];
    // 1. A layout without the nozzles this segment rule needs prints everything.
    if (n < 1) {
        *mask = 0xFFFF;
        return 1;
    }
    const uint16_t p = printed;
    // 2. Two phases: the columns the line still needs, or the mask itself.
    if (depth == 1 || depth == 2) {
        uint16_t m = 0;
        if (p != 0) {
            if (weave_convert_mask(static_cast<uint16_t>(~p), 1, 2, segment, &m)) {
                *mask = m;
                return 1;
            }
            const MaskRow* r = find_row(kDepth2, p, nullptr);
            if (!r) return 0;
            if (!weave_convert_mask(static_cast<uint16_t>(~r->column[1]), 1, 2, segment, &m))
                return 0;
            *mask = m;
            return 1;
        }
        if (weave_convert_mask(*mask, 1, 2, segment, &m)) *mask = m;
        return 1;
    }
    const MASK_SEQUENCE_STRUCT_tag& seq = context->zones[zone].masks;
    // 3. Four or more phases away from the bottom: the zone's own sequence.
    if (zone == ZONE_TOP_EDGE || zone == ZONE_TOP_TRANSITION || zone == ZONE_BODY ||
        zone == ZONE_BOTTOM_EDGE) {
        uint16_t v = 0;
        if (!sequence_mask(seq, k, &v)) return 0;
        uint16_t m = 0;
        if (depth == 4 && weave_convert_mask(v, 1, 4, segment, &m)) v = m;
        *mask = v;
        return 1;
    }
    // 4. Bottom transition and extra zone.
    const bool c = complement_flag(layout.weave_id, context->mode.zone8_page != 0);
    uint16_t v = static_cast<uint16_t>(~p);
    if (!c && seq.values && seq.count >= 1) sequence_mask(seq, k, &v);
    uint16_t m = 0;
    if (depth == 4) {
        if (weave_convert_mask(v, 1, 4, segment, &m)) {
            *mask = m;
            return 1;
        }
        if (*mask & p) return 0;
        if (!weave_convert_mask(*mask, 1, 4, segment, &m)) return 0;
        *mask = m;
        return 1;
    }
    if (c) {
        if (weave_canonical_mask(v, depth, context->mode.bits_per_pixel, &m)) *mask = m;
        return 1;
    }
    if (weave_convert_mask(v, 1, depth, 3, &m)) *mask = m;
    else if (weave_convert_mask(*mask, 1, depth, 3, &m)) *mask = m;
    return 1;
}

void weave_free_column_tables(ZONE_LAYOUT_STRUCT_tag* layout) {
    if (!layout) return;
    free_grid(layout->grid_full);
    free_grid(layout->grid_even);
    free_grid(layout->grid_odd);
}

int weave_build_column_tables(ZONE_LAYOUT_STRUCT_tag* layout, int bits_per_pixel,
                              const uint8_t* resource, size_t bytes) {
    if (!layout || !resource) return 0;
    layout->word_extract = 0;
    clear_grid(layout->grid_full);
    clear_grid(layout->grid_even);
    clear_grid(layout->grid_odd);
    int d = 0, e = 0;
    if (!table_dimensions(*layout, bits_per_pixel, &d, &e)) return 0;

    // 1. The blocks of the resource the tables come from.
    const size_t masks = mask_block(d);
    const size_t packs = e == 1 ? 0 : packing_block(e);
    if (e == 1 && masks == 0) return 0;
    if (e > 1 && packs == 0) return 0;
    if (e > 1 && e < d && masks == 0) return 0;
    auto fits = [&](size_t offset, int tables) {
        return offset != 0 && offset + static_cast<size_t>(tables) * kColumnTableBytes <= bytes;
    };
    if (e == 1 && !fits(masks, d)) return 0;
    if (e > 1 && !fits(packs, e * e)) return 0;
    if (e > 1 && e < d && !fits(masks, d)) return 0;

    // 2. and 3. Grid 1: copied, or composed of the phase mask and the packing.
    if (!alloc_grid(layout->grid_full, d, e)) return 0;
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < e; ++j) {
            uint8_t* t = layout->grid_full[i][j];
            for (unsigned b = 0; b < 256; ++b) {
                if (e == 1) t[b] = table_entry(resource, masks, i, b);
                else if (e == d) t[b] = table_entry(resource, packs, i * e + j, b);
                else
                    t[b] = table_entry(resource, packs, (i % e) * e + j,
                                       table_entry(resource, masks, i, b));
            }
        }

    if constexpr (std::endian::native == std::endian::little) find_word_rule(layout, d, e, bits_per_pixel);

    // 4. Grids 2 and 3 for layouts with edge nozzles.
    if (layout->parts[4] >= 1) {
        const int phases = layout->phases;
        if (phases != 1 && phases != 2 && phases != 4) {
            weave_free_column_tables(layout);
            return 0;
        }
        if (!alloc_grid(layout->grid_even, d, e) || !alloc_grid(layout->grid_odd, d, e)) {
            weave_free_column_tables(layout);
            return 0;
        }
        const uint8_t high = bits_per_pixel == 1 ? 0xAA : 0xCC;
        const uint8_t low = bits_per_pixel == 1 ? 0x55 : 0x33;
        for (int i = 0; i < d; ++i)
            for (int j = 0; j < e; ++j)
                for (unsigned b = 0; b < 256; ++b) {
                    layout->grid_even[i][j][b] = layout->grid_full[i][j][b] & high;
                    layout->grid_odd[i][j][b] = layout->grid_full[i][j][b] & low;
                }
    }
    return 1;
}

int weave_build_layout_tables(const WEAVE_CONTEXT_STRUCT_tag* context,
                              ZONE_LAYOUT_STRUCT_tag* layout) {
    if (!context) return 0;
    const int bpp = context->mode.bits_per_pixel;
    const int id = bpp == 1 ? kWeaveColumnTables1Bit : kWeaveColumnTables2Bit;
    return weave_build_column_tables(layout, bpp, weave_table(context, id),
                                     weave_table_size(context, id));
}

size_t weave_extracted_width(size_t width, uint16_t mask, const ZONE_LAYOUT_STRUCT_tag& layout,
                             int bits_per_pixel) {
    int d = 0, e = 0;
    if (!table_dimensions(layout, bits_per_pixel, &d, &e)) return width;
    (void)mask;
    if (bits_per_pixel == 2 && layout.phases == 8) return (width + 7) / 8;
    if (e == 1) return width;
    return (width + static_cast<size_t>(e) - 1) / static_cast<size_t>(e);
}

int weave_phase_split(const ZONE_LAYOUT_STRUCT_tag& layout, int bits_per_pixel, int32_t line_bytes,
                      WEAVE_PHASE_SPLIT_STRUCT_tag* split) {
    *split = WEAVE_PHASE_SPLIT_STRUCT_tag{};
    int d = 0, e = 0;
    if (!layout.word_extract || !table_dimensions(layout, bits_per_pixel, &d, &e)) return 0;
    if (line_bytes < 8 || line_bytes % 8 != 0) return 0;
    const int stride = (bits_per_pixel == 2 && layout.phases == 8) ? 2 : 1;
    split->stride = stride;
    split->bits_per_pixel = bits_per_pixel;
    split->phases = layout.phases;
    split->packing = layout.packing;
    split->group = stride == 2 ? 8 : e;
    split->arrays = stride == 2 ? 2 * d : d;
    if (split->arrays > 8) return 0;
    for (int a = 0; a < split->arrays; ++a) {
        const int phase = stride == 2 ? a / 2 : a;
        split->shift[a] = static_cast<uint8_t>(layout.pixel_shift[phase] + (stride == 2 ? 8 * (a % 2) : 0));
    }
    return 1;
}

unsigned weave_split_forms() {
    unsigned forms = kSplitPortable;
    if (fast_path_supported(FastPath::kSse2)) forms |= kSplitSse2;
    if (fast_path_supported(FastPath::kAvx2)) forms |= kSplitAvx2;
    return forms;
}

void weave_split_line_form(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, const uint8_t* line,
                           size_t line_bytes, uint8_t* out, unsigned form) {
#if INKDRV_HAVE_SSE2
    uint8_t* to[4];
    if ((form == kSplitSse2 || form == kSplitAvx2) && (weave_split_forms() & form) &&
        four_arrays(split, out, line_bytes, to)) {
        if (form == kSplitAvx2)
            split_four_avx2(to, line, line_bytes);
        else
            split_four_sse2_from(to, line, line_bytes, 0);
        return;
    }
#else
    (void)form;
#endif
    weave_split_line_portable(split, line, line_bytes, out);
}

void weave_split_line(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, const uint8_t* line,
                      size_t line_bytes, uint8_t* out) {
    switch (fast_path()) {
        case FastPath::kAvx2: weave_split_line_form(split, line, line_bytes, out, kSplitAvx2); return;
        case FastPath::kSse2: weave_split_line_form(split, line, line_bytes, out, kSplitSse2); return;
        case FastPath::kPlain: break;
    }
    weave_split_line_portable(split, line, line_bytes, out);
}

void weave_split_line_portable(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, const uint8_t* line,
                               size_t line_bytes, uint8_t* out) {
    if (split.bits_per_pixel == 1) split_words<1, 1>(split, line, line_bytes, out);
    else if (split.stride == 2) split_words<2, 2>(split, line, line_bytes, out);
    else split_words<2, 1>(split, line, line_bytes, out);
}

int weave_split_whole(const WEAVE_PHASE_SPLIT_STRUCT_tag& split) {
    const int b = split.bits_per_pixel;
    if (split.arrays < 1 || split.arrays > 8 || split.arrays != split.group || (b != 1 && b != 2))
        return 0;
    uint8_t cover[2] = {};
    for (int a = 0; a < split.arrays; ++a) {
        const int odd = split.stride == 2 ? a % 2 : 0;
        const int at = split.shift[a] - 8 * odd;
        if (at < 0 || at + b > 8) return 0;
        const auto bits = static_cast<uint8_t>(((1 << b) - 1) << at);
        if (cover[odd] & bits) return 0;
        cover[odd] = static_cast<uint8_t>(cover[odd] | bits);
    }
    if (split.stride == 2) return b == 2 && split.group == 8 && cover[0] == 0xFF && cover[1] == 0xFF;
    return split.stride == 1 && split.group * b == 8 && cover[0] == 0xFF;
}

namespace {

// The pixels of one output byte of a split array moved back to the input
// bytes of their group, each at bit 0 of its place (little-endian word):
// 1 bit per pixel, first pixel (bit 7) to byte 0; 2 bits per pixel, first
// pixel (bits 7-6) to byte 0; 2 bits, every second byte: to bytes 0, 2, 4, 6.
struct SpreadTables {
    uint64_t one[256];
    uint64_t two[256];
    uint64_t two_strided[256];
};

constexpr SpreadTables make_spread_tables() {
    SpreadTables t{};
    for (uint64_t v = 0; v < 256; ++v) {
        for (int r = 0; r < 8; ++r) t.one[v] |= ((v >> (7 - r)) & 1) << (8 * r);
        for (int r = 0; r < 4; ++r) {
            t.two[v] |= ((v >> (6 - 2 * r)) & 3) << (8 * r);
            t.two_strided[v] |= ((v >> (6 - 2 * r)) & 3) << (16 * r);
        }
    }
    return t;
}

constexpr SpreadTables kSpread = make_spread_tables();

}  // namespace

void weave_merge_line(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, const uint8_t* arrays,
                      size_t line_bytes, size_t first, size_t count, uint8_t* out) {
    const auto group = static_cast<size_t>(split.group);
    const size_t per_array = line_bytes / group;
    const uint64_t* spread = split.bits_per_pixel == 1 ? kSpread.one
                             : split.stride == 2     ? kSpread.two_strided
                                                     : kSpread.two;
    const int n = split.arrays;
    const uint8_t* from[8] = {};
    int shift[8] = {};
    for (int a = 0; a < n; ++a) {
        from[a] = arrays + static_cast<size_t>(a) * per_array;
        shift[a] = split.shift[a];
    }
    const size_t end = first + count;
    for (size_t k = first / group; k * group < end; ++k) {
        // The group's input bytes: every array's pixels at their place.
        uint64_t word = 0;
        for (int a = 0; a < n; ++a) word |= spread[from[a][k]] << shift[a];
        uint8_t raw[8];
        std::memcpy(raw, &word, sizeof raw);
        const size_t lo = std::max(first, k * group);
        const size_t hi = std::min(end, (k + 1) * group);
        std::memcpy(out + (lo - first), raw + (lo - k * group), hi - lo);
    }
}

int weave_split_array(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, const ZONE_LAYOUT_STRUCT_tag& layout,
                      uint16_t mask, int* array, uint8_t* keep) {
    if (split.arrays == 0 || !layout.word_extract || layout.phases != split.phases ||
        layout.packing != split.packing)
        return 0;
    for (int a = 0; a < split.arrays; ++a) {
        const int phase = split.stride == 2 ? a / 2 : a;
        if (layout.pixel_shift[phase] + (split.stride == 2 ? 8 * (a % 2) : 0) != split.shift[a]) return 0;
    }
    int d = 0, e = 0;
    Selection s{};
    if (!table_dimensions(layout, split.bits_per_pixel, &d, &e) ||
        !select_tables(mask, layout.phases, split.bits_per_pixel, &s) || s.phase >= d)
        return 0;
    // The half-phase masks of layouts packing fewer columns than phases are
    // masked before packing: not a split array.
    if (s.grid != 1 && e < d) return 0;
    const uint8_t high = split.bits_per_pixel == 1 ? 0xAA : 0xCC;
    *keep = s.grid == 1 ? 0xFF : s.grid == 2 ? high : static_cast<uint8_t>(~high);
    *array = split.stride == 2 ? 2 * s.phase + s.odd : s.phase;
    return 1;
}

int weave_extract_columns(const uint8_t* line, size_t width, uint16_t mask,
                          const ZONE_LAYOUT_STRUCT_tag& layout, int bits_per_pixel, uint8_t* out,
                          size_t capacity, size_t* out_width) {
    if (!line || !out || !out_width) return 0;
    int d = 0, e = 0;
    if (!table_dimensions(layout, bits_per_pixel, &d, &e)) return 0;
    Selection s{};
    if (!select_tables(mask, layout.phases, bits_per_pixel, &s)) return 0;
    const auto& grid = s.grid == 1 ? layout.grid_full : s.grid == 2 ? layout.grid_even
                                                                    : layout.grid_odd;
    if (s.phase >= d) return 0;
    for (int j = 0; j < e; ++j)
        if (!grid[s.phase][j] || !layout.grid_full[s.phase][j]) return 0;
    const uint8_t* const* tables = grid[s.phase];
    // The masked grids are exact only when every byte of a group has its own
    // part of the output byte (packing = phases).  With fewer parts (packing
    // 1, or packing below the phases) masking the packed byte would drop
    // pixels that no other mask prints; there the line byte is masked first
    // and goes through the full table.
    const bool premask = s.grid != 1 && e < d;
    if (layout.word_extract && !premask) {
        // Every pixel of the phase from words; the half-phase grids keep the
        // even or odd pixels of each output byte.
        const int stride = (bits_per_pixel == 2 && layout.phases == 8) ? 2 : 1;
        const size_t group = stride == 2 ? 8 : static_cast<size_t>(e);
        if ((width + group - 1) / group > capacity) return 0;
        const uint8_t high = bits_per_pixel == 1 ? 0xAA : 0xCC;
        const uint8_t keep = s.grid == 1 ? 0xFF : s.grid == 2 ? high : static_cast<uint8_t>(~high);
        *out_width = extract_words(line, width, bits_per_pixel, stride, s.odd,
                                   layout.pixel_shift[s.phase], keep, out);
        return 1;
    }
    if (premask) tables = layout.grid_full[s.phase];
    auto in = [&](size_t i) -> unsigned {
        if (!premask) return line[i];
        const unsigned m = (i % 2 == 0) ? (mask >> 8) : (mask & 0xFF);
        return line[i] & m;
    };

    if (bits_per_pixel == 2 && layout.phases == 8) {
        // Every second byte: the odd bytes for the low-byte masks, the even
        // bytes for the high-byte masks; 8 input bytes make one output byte.
        if (e != 4) return 0;
        const size_t n = (width + 7) / 8;
        if (n > capacity) return 0;
        for (size_t k = 0; k < n; ++k) {
            uint8_t v = 0;
            for (int p = 0; p < 4; ++p) {
                const size_t i = 8 * k + 2 * static_cast<size_t>(p) + static_cast<size_t>(s.odd);
                if (i < width) v |= tables[p][in(i)];
            }
            out[k] = v;
        }
        *out_width = n;
        return 1;
    }
    if (e == 1) {
        if (width > capacity) return 0;
        for (size_t i = 0; i < width; ++i) out[i] = tables[0][in(i)];
        *out_width = width;
        return 1;
    }
    const size_t group = static_cast<size_t>(e);
    const size_t n = (width + group - 1) / group;
    if (n > capacity) return 0;
    for (size_t k = 0; k < n; ++k) {
        uint8_t v = 0;
        for (size_t p = 0; p < group; ++p) {
            const size_t i = group * k + p;
            if (i < width) v |= tables[p][in(i)];
        }
        out[k] = v;
    }
    *out_width = n;
    return 1;
}

}  // namespace inkdrv
