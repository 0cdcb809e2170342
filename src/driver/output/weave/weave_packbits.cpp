// TIFF PackBits encoder of the raster data.
//
// The encoder makes one pass over the line.  At each token it finds the end
// of the run of bytes equal to the first one; a run of at least T bytes is a
// repeat token.  Otherwise the literal token reaches to the first place
// where T equal bytes start (a run of T or more equal bytes that is not
// joined to the literal) or to 127 bytes, whichever comes first.  Both
// searches look at several positions at once: on 64-bit words (an XOR with
// the neighbour, then the lowest zero byte), or with SSE2 compares of 16
// positions on x86-64.
#include "driver/output/weave/weave_packbits.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define INKDRV_PACKBITS_SSE2 1
#endif

namespace inkdrv {

namespace {

constexpr size_t kMaxRun = 128;      // bytes of a repeat token
constexpr size_t kMaxLiteral = 127;  // bytes of a literal token

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Index of the lowest zero byte of v (8 when there is none).  The borrow of
// the classic zero-byte test can only flag bytes above a real zero byte, so
// its lowest flag is exact.
unsigned lowest_zero_byte(uint64_t v) {
    const uint64_t flags = (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
    return flags == 0 ? 8u : static_cast<unsigned>(std::countr_zero(flags)) / 8u;
}

// First index i in [from, limit) with source[i] != value, or limit.
size_t run_end_bytes(const uint8_t* s, size_t from, size_t limit, uint8_t value) {
    size_t i = std::min(from, limit);
    while (i < limit && s[i] == value) ++i;
    return i;
}

// First j in [from, to) where `t` equal bytes start (j + t <= length), or
// `to`, byte by byte.
size_t window_bytes(const uint8_t* s, size_t from, size_t to, size_t length, size_t t) {
    if (from >= to) return to;
    if (t <= 1) return from;
    size_t run = 1;
    const size_t last = std::min(length, to + t - 1);
    for (size_t i = from + 1; i < last; ++i) {
        run = s[i] == s[i - 1] ? run + 1 : 1;
        if (run >= t) return i + 1 - t;
    }
    return to;
}

// The portable word-at-a-time searches.
struct WordScan {
    static size_t run_end(const uint8_t* s, size_t from, size_t limit, size_t length) {
        const uint8_t value = s[from - 1];
        size_t i = from;
        if constexpr (kLittleEndian) {
            const uint64_t pattern = 0x0101010101010101ull * value;
            while (i < limit && i + 8 <= length) {
                const uint64_t x = load64(s + i) ^ pattern;
                if (x != 0) return std::min(limit, i + static_cast<size_t>(std::countr_zero(x)) / 8);
                i += 8;
            }
        }
        return run_end_bytes(s, i, limit, value);
    }

    // Windows of up to 9 equal bytes are tested 8 positions at a time: byte
    // i of the OR of the neighbour differences is zero where t equal bytes
    // start at position i.
    static size_t window(const uint8_t* s, size_t from, size_t to, size_t length, size_t t) {
        if (t <= 1) return from < to ? from : to;
        size_t j = from;
        if constexpr (kLittleEndian) {
            if (t <= 9) {
                while (j < to && j + 8 + t - 1 <= length) {
                    uint64_t z = 0;
                    for (size_t k = 0; k + 1 < t; ++k) z |= load64(s + j + k) ^ load64(s + j + k + 1);
                    const unsigned i = lowest_zero_byte(z);
                    if (i < 8) return std::min(to, j + i);
                    j += 8;
                }
            }
        }
        return window_bytes(s, j, to, length, t);
    }
};

#ifdef INKDRV_PACKBITS_SSE2
// The same searches with SSE2 compares of 16 positions.
struct Sse2Scan {
    static size_t run_end(const uint8_t* s, size_t from, size_t limit, size_t length) {
        const uint8_t value = s[from - 1];
        const __m128i pattern = _mm_set1_epi8(static_cast<char>(value));
        size_t i = from;
        while (i < limit && i + 16 <= length) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, pattern))) & 0xFFFFu;
            if (differ != 0) return std::min(limit, i + static_cast<size_t>(std::countr_zero(differ)));
            i += 16;
        }
        return WordScan::run_end(s, i, limit, length);
    }

    static size_t window(const uint8_t* s, size_t from, size_t to, size_t length, size_t t) {
        if (t <= 1) return from < to ? from : to;
        size_t j = from;
        if (t <= 17) {
            while (j < to && j + 16 + t - 1 <= length) {
                __m128i all = _mm_set1_epi8(-1);
                __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
                for (size_t k = 1; k < t; ++k) {
                    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j + k));
                    all = _mm_and_si128(all, _mm_cmpeq_epi8(prev, next));
                    prev = next;
                }
                const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(all));
                if (hits != 0) return std::min(to, j + static_cast<size_t>(std::countr_zero(hits)));
                j += 16;
            }
        }
        return WordScan::window(s, j, to, length, t);
    }
};
#endif

template <typename Scan>
size_t encode(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
              int threshold) {
    if (source == nullptr || length == 0) return 0;
    if (destination == nullptr) capacity = 0;
    size_t t = static_cast<size_t>(threshold < 0 ? -threshold : threshold);
    t = std::clamp<size_t>(t, 1, kMaxRun);
    const bool positive = threshold > 0;

    size_t pos = 0;
    size_t out = 0;
    while (pos < length) {
        size_t n = length - pos;
        if (n >= t) {
            const size_t run = Scan::run_end(source, pos + 1, std::min(length, pos + kMaxRun), length) - pos;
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
            const size_t end = first >= limit ? first : Scan::window(source, first, limit, length, t);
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

size_t packbits_encode_portable(const uint8_t* source, size_t length, uint8_t* destination,
                                size_t capacity, int threshold) {
    return encode<WordScan>(source, length, destination, capacity, threshold);
}

size_t packbits_encode(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                       int threshold) {
#ifdef INKDRV_PACKBITS_SSE2
    return encode<Sse2Scan>(source, length, destination, capacity, threshold);
#else
    return encode<WordScan>(source, length, destination, capacity, threshold);
#endif
}

}  // namespace inkdrv
