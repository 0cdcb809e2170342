// TIFF PackBits encoder of the raster data.
//
// The encoder makes one pass over the line.  At each token it finds the end
// of the run of bytes equal to the first one; a run of at least T bytes is a
// repeat token.  Otherwise the literal token reaches to the first place
// where T equal bytes start (a run of T or more equal bytes that is not
// joined to the literal) or to 127 bytes, whichever comes first.
//
// Both questions are answered from two bit masks over a window of the line,
// built before its tokens are cut: bit i of the first tells whether byte i
// equals byte i + 1, bit i of the second whether T equal bytes start at i.
// A run end is then the first clear bit of the first mask and a literal end
// the first set bit of the second, a few word operations per token however
// short the tokens are.  The masks are built 64 positions at a time, with
// AVX2 compares where the processor has them (as fast_path() chooses), SSE2
// compares on other x86-64 processors and 64-bit word arithmetic elsewhere;
// all give the same masks.
#include "driver/output/weave/emit/weave_packbits.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "driver/output/weave/emit/weave_simd.h"

namespace inkdrv {

namespace {

constexpr size_t kMaxRun = 128;      // bytes of a repeat token
constexpr size_t kMaxLiteral = 127;  // bytes of a literal token

// Positions a token may start at before the masks are rebuilt further on.
// A token looks at most kMaxRun positions past its start, and a start bit
// at most kMaxRun - 1 equal-pair bits past its own position: the masks
// cover the window and 256 positions more.
constexpr size_t kWindow = 4096;
constexpr size_t kMaskWords = kWindow / 64 + 4;

// Tokens are cut without capacity checks while the destination has this
// much room: the longest token and the copy's overrun.
constexpr size_t kFastRoom = 160;

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Bit k (k < 8) set where byte k of x is zero, exactly.
unsigned zero_bytes(uint64_t x) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t high = ~(((x & low7) + low7) | x | low7);  // 0x80 in each zero byte
    return static_cast<unsigned>(((high >> 7) * 0x0102040810204080ull) >> 56);
}

// Equal-pair bits of positions base + i (i < 64 x words) with the portable
// word arithmetic, from word `w` on: bit i set when s[base + i] equals
// s[base + i + 1]; 0 where base + i + 1 reaches the line end.
void equal_bits_portable(const uint8_t* s, size_t length, size_t base, uint64_t* words, size_t w,
                         size_t count) {
    for (; w < count; ++w) {
        const size_t p = base + 64 * w;
        uint64_t bits = 0;
        size_t i = 0;
        for (; i < 64 && p + i + 9 <= length; i += 8)
            bits |= uint64_t{zero_bytes(load64(s + p + i) ^ load64(s + p + i + 1))} << i;
        for (; i < 64 && p + i + 1 < length; ++i)
            if (s[p + i] == s[p + i + 1]) bits |= uint64_t{1} << i;
        words[w] = bits;
    }
}

#if INKDRV_HAVE_SSE2
// Equal-pair bits from word `w` on where the word reaching the line end may
// be among them: 16 positions at a time while their next bytes lie in the
// line, the rest as the portable form.
void equal_bits_end_sse2(const uint8_t* s, size_t length, size_t base, uint64_t* words, size_t w,
                         size_t count) {
    for (; w < count && base + 64 * w + 65 <= length; ++w) {
        const uint8_t* p = s + base + 64 * w;
        uint64_t bits = 0;
        for (int q = 0; q < 4; ++q) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q + 1));
            bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))} << (16 * q);
        }
        words[w] = bits;
    }
    if (w < count) {
        const uint8_t* p = s + base + 64 * w;
        const size_t left = length - (base + 64 * w);
        uint64_t bits = 0;
        size_t i = 0;
        for (; i < 64 && i + 17 <= left; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))} << i;
        }
        for (; i < 64 && i + 9 <= left; i += 8)
            bits |= uint64_t{zero_bytes(load64(p + i) ^ load64(p + i + 1))} << i;
        for (; i < 64 && i + 1 < left; ++i)
            if (p[i] == p[i + 1]) bits |= uint64_t{1} << i;
        words[w++] = bits;
    }
    equal_bits_portable(s, length, base, words, w, count);
}

void equal_bits_sse2(const uint8_t* s, size_t length, size_t base, uint64_t* words, size_t count) {
    equal_bits_end_sse2(s, length, base, words, 0, count);
}

// The same 64 positions at a time with two 32-byte compares.
__attribute__((target("avx2"))) void equal_bits_avx2(const uint8_t* s, size_t length, size_t base,
                                                     uint64_t* words, size_t count) {
    size_t w = 0;
    for (; w < count && base + 64 * w + 65 <= length; ++w) {
        const uint8_t* p = s + base + 64 * w;
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
        const auto lo = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a0, b0)));
        const auto hi = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a1, b1)));
        words[w] = uint64_t{lo} | (uint64_t{hi} << 32);
    }
    // The upper halves cleared before any SSE code runs: left set, every
    // later SSE instruction would wait on them.
    _mm256_zeroupper();
    equal_bits_end_sse2(s, length, base, words, w, count);
}

#endif

// dst[w] &= (src shifted down by `shift` bits), over `count` words; bits
// shifted in from beyond the array are 0.  Ascending order, so src may be
// dst itself.
void and_shifted(uint64_t* dst, const uint64_t* src, size_t shift, size_t count) {
    const size_t q = shift / 64;
    const unsigned r = static_cast<unsigned>(shift % 64);
    for (size_t w = 0; w < count; ++w) {
        const uint64_t lo = w + q < count ? src[w + q] : 0;
        const uint64_t hi = w + q + 1 < count ? src[w + q + 1] : 0;
        dst[w] &= r == 0 ? lo : (lo >> r) | (hi << (64 - r));
    }
}

// The masks of one window of the line.
struct Masks {
    size_t base = 0;
    size_t words = 0;  // words in use: the window, or less at the line end
    bool valid = false;
    // One word more than in use, always 0, so that 64 bits from any
    // position in use can be read.
    uint64_t equal[kMaskWords + 1];
    uint64_t start[kMaskWords + 1];  // bit i: t equal bytes start at base + i
    uint64_t scratch[kMaskWords + 1];

    // Start bits: t - 1 equal pairs in a row; two and three bytes directly,
    // longer runs by doubling.
    void build_starts(size_t t) {
        if (t == 2) {
            std::copy(equal, equal + words, start);
            return;
        }
        if (t == 3) {
            for (size_t w = 0; w < words; ++w)
                start[w] = equal[w] & ((equal[w] >> 1) | (equal[w + 1] << 63));
            return;
        }
        size_t ones = t - 1;
        std::fill(start, start + words, ~uint64_t{0});
        std::copy(equal, equal + words, scratch);
        size_t have = 0;   // start holds "have" pairs in a row
        size_t power = 1;  // scratch holds "power" pairs in a row
        while (ones != 0) {
            if (ones & 1) {
                and_shifted(start, scratch, have, words);
                have += power;
            }
            ones >>= 1;
            if (ones != 0) {
                and_shifted(scratch, scratch, power, words);
                power *= 2;
            }
        }
    }
};

// The 64 bits of `words` from bit i on (the next word shifted in twice, so
// that a whole-word position needs no branch).
uint64_t bits_from(const uint64_t* words, size_t i) {
    const unsigned r = static_cast<unsigned>(i % 64);
    return (words[i / 64] >> r) | ((words[i / 64 + 1] << 1) << (63 - r));
}

// Consecutive set bits of `words` from bit i on, at most `most`.
size_t ones_from(const uint64_t* words, size_t i, size_t most) {
    size_t count = 0;
    while (count < most) {
        const size_t b = i + count;
        const uint64_t clear = ~words[b / 64] >> (b % 64);
        if (clear != 0) return std::min(most, count + static_cast<size_t>(std::countr_zero(clear)));
        count += 64 - b % 64;
    }
    return most;
}

// First set bit of `words` in [from, to), or `to`.
size_t next_set(const uint64_t* words, size_t from, size_t to) {
    size_t j = from;
    while (j < to) {
        const uint64_t bits = words[j / 64] >> (j % 64);
        if (bits != 0) return std::min(to, j + static_cast<size_t>(std::countr_zero(bits)));
        j += 64 - j % 64;
    }
    return to;
}

// Cuts tokens from `pos` on while they start within the masks' window and
// the destination has kFastRoom bytes of room, so that no token needs a
// capacity check.  The masks hold no bit past the line end, so runs and
// literals stop there by themselves.  The tokens are those of the checked
// loop in encode().  Answers the position after the last token.
size_t fast_tokens(const Masks& masks, const uint8_t* source, size_t length, uint8_t* destination,
                   size_t capacity, size_t t, bool positive, size_t pos, size_t* out_bytes) {
    const size_t base = masks.base;
    const uint8_t* const line = source + base;
    const size_t end = std::min(kWindow, length - base);
    // Literals starting at or before copy_end may be copied in whole 16-byte
    // moves: those reach at most kMaxRun bytes past their start.
    const bool any_wide_copy = length - base >= kMaxRun;
    const size_t copy_end = any_wide_copy ? length - base - kMaxRun : 0;
    const size_t last_out = capacity - kFastRoom;  // capacity >= kFastRoom here
    const size_t step = positive ? t : 0;
    size_t at = pos - base;
    uint8_t* out = destination + *out_bytes;
    uint8_t* const out_end = destination + last_out;
    if (t >= 2 && t < 64 && length - base >= 32) {
        // Up to 32 bytes before the line end the start bit at the token's
        // own position tells a run (T equal bytes start there) from a
        // literal.  A literal reaches to the next start bit at or past its
        // first T bytes (positive threshold), or past its first byte: the
        // bytes of the short run it begins with hold no start bit.  The
        // equal-pair and start bits of the position are read side by side,
        // and the first 32 bytes of a literal are copied whatever its length
        // (a run's value is the first of them).
        const size_t line_end = length - base;
        const uint64_t later = ~uint64_t{0} << (positive ? t : 1);
        const size_t stop = std::min(end, line_end - 31);
        while (at < stop && out <= out_end) {
            const uint64_t equal = bits_from(masks.equal, at);
            const uint64_t starts = bits_from(masks.start, at);
            std::memcpy(out + 1, line + at, 16);
            std::memcpy(out + 17, line + at + 16, 16);
            if (starts & 1) {
                const uint64_t differ = ~equal;
                const size_t run = differ != 0 ? 1 + static_cast<size_t>(std::countr_zero(differ))
                                               : 65 + ones_from(masks.equal, at + 64, kMaxRun - 65);
                out[0] = static_cast<uint8_t>(1 - static_cast<int>(run));
                out += 2;
                at += run;
                continue;
            }
            const size_t most = std::min(kMaxLiteral, line_end - at);
            const uint64_t next_starts = starts & later;
            const size_t n = next_starts != 0 ? std::min(most, static_cast<size_t>(std::countr_zero(next_starts)))
                             : most > 64      ? next_set(masks.start, at + 64, at + most) - at
                                              : most;
            out[0] = static_cast<uint8_t>(n - 1);
            if (n > 32) {
                if (at + n + 15 <= line_end) {
                    for (size_t k = 32; k < n; k += 16) std::memcpy(out + 1 + k, line + at + k, 16);
                } else {
                    std::memcpy(out + 33, line + at + 32, n - 32);
                }
            }
            out += n + 1;
            at += n;
            // A literal that stops short of its longest ends where T equal
            // bytes start: the run token follows, cut from the equal-pair
            // bits at hand when they hold its end.
            if (n < most && n < 64 && at < stop && out <= out_end) {
                const uint64_t differ = ~equal >> n;
                if (differ != 0) {
                    const size_t run = 1 + static_cast<size_t>(std::countr_zero(differ));
                    out[0] = static_cast<uint8_t>(1 - static_cast<int>(run));
                    out[1] = line[at];
                    out += 2;
                    at += run;
                }
            }
        }
    }
    while (at < end && out <= out_end) {
        // The run: 1 + the equal pairs from here on, at most 128 bytes.
        const uint64_t differ = ~bits_from(masks.equal, at);
        const size_t run = differ != 0 ? 1 + static_cast<size_t>(std::countr_zero(differ))
                                       : 65 + ones_from(masks.equal, at + 64, kMaxRun - 65);
        if (run >= t) {
            out[0] = static_cast<uint8_t>(1 - static_cast<int>(run));
            out[1] = line[at];
            out += 2;
            at += run;
            continue;
        }
        // A literal: to the next start of t equal bytes from `first` on,
        // at most 127 bytes and no further than the line end.
        const size_t first = at + (positive ? step : run);
        size_t n = std::min(kMaxLiteral, length - base - at);
        if (first < at + n) {
            const uint64_t starts = bits_from(masks.start, first);
            const size_t next = starts != 0 ? first + static_cast<size_t>(std::countr_zero(starts))
                                            : next_set(masks.start, first + 64, at + n);
            n = std::min(next - at, n);
        }
        out[0] = static_cast<uint8_t>(n - 1);
        if (any_wide_copy && at <= copy_end) {
            // 16 bytes at a time: the bytes past the literal lie within the
            // room and are overwritten by the next token or left unused.
            for (size_t k = 0; k < n; k += 16) std::memcpy(out + 1 + k, line + at + k, 16);
        } else {
            std::memcpy(out + 1, line + at, n);
        }
        out += n + 1;
        at += n;
    }
    *out_bytes = static_cast<size_t>(out - destination);
    return base + at;
}

// Form: 0 portable, 1 SSE2, 2 AVX2 equal-pair bits.
template <int Form>
size_t encode(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
              int threshold) {
    if (source == nullptr || length == 0) return 0;
    if (destination == nullptr) capacity = 0;
    size_t t = static_cast<size_t>(threshold < 0 ? -threshold : threshold);
    t = std::clamp<size_t>(t, 1, kMaxRun);
    const bool positive = threshold > 0;

    Masks masks;
    size_t pos = 0;
    size_t out = 0;
    while (pos < length) {
        size_t n = length - pos;
        if (n >= t) {
            if (!masks.valid || pos >= masks.base + kWindow) {
                masks.base = pos;
                masks.valid = true;
                masks.words = std::min(kMaskWords, (length - pos + 63) / 64);
#if INKDRV_HAVE_SSE2
                if constexpr (Form == 2) {
                    equal_bits_avx2(source, length, pos, masks.equal, masks.words);
                } else if constexpr (Form == 1) {
                    equal_bits_sse2(source, length, pos, masks.equal, masks.words);
                } else {
                    equal_bits_portable(source, length, pos, masks.equal, 0, masks.words);
                }
#else
                equal_bits_portable(source, length, pos, masks.equal, 0, masks.words);
#endif
                masks.equal[masks.words] = 0;
                masks.start[masks.words] = 0;
                if (t >= 2) masks.build_starts(t);
            }
            if (capacity - out >= kFastRoom) {
                const size_t before = pos;
                pos = fast_tokens(masks, source, length, destination, capacity, t, positive, pos, &out);
                if (pos != before) continue;
            }
            const size_t at = pos - masks.base;
            const size_t run = 1 + ones_from(masks.equal, at, std::min(n, kMaxRun) - 1);
            if (run >= t) {
                if (capacity - out < 2) return kPackBitsTooLarge;
                destination[out] = static_cast<uint8_t>(1 - static_cast<int>(run));
                destination[out + 1] = source[pos];
                out += 2;
                pos += run;
                continue;
            }
            // The literal reaches to the next place where T equal bytes
            // start, past the run it began with (or T bytes with a positive
            // threshold), and never beyond 127 bytes.
            const size_t first = pos + (positive ? t : run);
            const size_t limit = std::min(length, pos + kMaxLiteral + 1);
            const size_t end =
                first >= limit ? first
                               : masks.base + next_set(masks.start, first - masks.base, limit - masks.base);
            n = std::min(end - pos, kMaxLiteral);
        }
        if (capacity - out < n + 1) return kPackBitsTooLarge;
        destination[out] = static_cast<uint8_t>(n - 1);
        uint8_t* to = destination + out + 1;
        if (n <= 32 && capacity - out - 1 >= 32 && length - pos >= 32) {
            // Short literals as two fixed 16-byte copies: the bytes past the
            // literal lie within the capacity and are overwritten by the
            // next token or left unused.
            std::memcpy(to, source + pos, 16);
            std::memcpy(to + 16, source + pos + 16, 16);
        } else {
            std::memcpy(to, source + pos, n);
        }
        out += n + 1;
        pos += n;
    }
    return out;
}

}  // namespace

unsigned packbits_forms() {
    unsigned forms = kPackBitsPortable;
    if (fast_path_supported(FastPath::kSse2)) forms |= kPackBitsSse2;
    if (fast_path_supported(FastPath::kAvx2)) forms |= kPackBitsAvx2;
    return forms;
}

size_t packbits_encode_form(const uint8_t* source, size_t length, uint8_t* destination,
                            size_t capacity, int threshold, unsigned form) {
#if INKDRV_HAVE_SSE2
    if ((form == kPackBitsSse2 || form == kPackBitsAvx2) && (packbits_forms() & form)) {
        if (form == kPackBitsAvx2) return encode<2>(source, length, destination, capacity, threshold);
        return encode<1>(source, length, destination, capacity, threshold);
    }
#else
    (void)form;
#endif
    return encode<0>(source, length, destination, capacity, threshold);
}

size_t packbits_encode(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                       int threshold) {
#if INKDRV_HAVE_SSE2
    switch (fast_path()) {
        case FastPath::kAvx2: return encode<2>(source, length, destination, capacity, threshold);
        case FastPath::kSse2: return encode<1>(source, length, destination, capacity, threshold);
        case FastPath::kPlain: break;
    }
#endif
    return encode<0>(source, length, destination, capacity, threshold);
}

}  // namespace inkdrv
