// The straightforward forms of the engine's hot paths (see reference_forms.h).
#include "reference_forms.h"

#include <cstring>

namespace inkdrv::test {

namespace {

// Length of the run of bytes equal to source[pos], at most 128.
size_t run_length(const uint8_t* source, size_t length, size_t pos) {
    // The byte at pos counts itself, so pos must lie inside the source. 128 is the longest run one
    // PackBits repeat can hold.
    size_t r = 1;
    while (pos + r < length && r < 128 && source[pos + r] == source[pos]) ++r;
    return r;
}

}  // namespace

// Returns the encoded length. Counting runs through the same steps as writing and only leaves
// destination alone, so a first pass with write clear gives the room a second pass needs.
size_t reference_packbits(const uint8_t* source, uint8_t* destination, size_t length, int write,
                          int threshold) {
    if (source == nullptr || length == 0) return 0;
    if (write && destination == nullptr) write = 0;
    size_t t = static_cast<size_t>(threshold < 0 ? -threshold : threshold);
    if (t < 1) t = 1;
    if (t > 128) t = 128;
    // The size of the threshold is the shortest run stored as a repeat; its sign decides how a
    // literal starts. 0 acts as size 1, not positive.
    const bool positive = threshold > 0;

    size_t pos = 0;
    size_t out = 0;
    auto literal = [&](size_t n) {
        if (write) {
            destination[out] = static_cast<uint8_t>(n - 1);
            std::memcpy(destination + out + 1, source + pos, n);
        }
        out += 1 + n;
        pos += n;
    };

    while (pos < length) {
        const size_t remain = length - pos;
        // Fewer than t bytes cannot hold a long enough run. At most 127 are left here, so one
        // literal takes them.
        if (remain < t) {
            literal(remain);
            break;
        }
        const size_t r = run_length(source, length, pos);
        if (r >= t) {
            if (write) {
                // A run of 3 gives -2, stored as FE, and 128 gives -127, stored as 81, so the
                // no-op header 80 never comes out.
                destination[out] = static_cast<uint8_t>(1 - static_cast<int>(r));
                destination[out + 1] = source[pos];
            }
            out += 2;
            pos += r;
            continue;
        }
        // A positive threshold takes t bytes without looking for a run among them: A B B B B C
        // with 3 becomes one literal of 6. With -3 the literal ends after A and the four B become
        // a repeat.
        size_t n = positive ? t : r;
        while (pos + n < length && n < 128) {
            const size_t next = run_length(source, length, pos + n);
            if (next >= t) break;
            n += next;
        }
        // Short runs are added whole, so n can pass 128. The bytes cut off are scanned again from
        // the new pos.
        if (n >= 128) n = 127;
        literal(n);
    }
    return out;
}

namespace {

// Grid and phase of an extraction mask (1 full, 2 even half, 3 odd half).
struct Selection {
    int grid;
    int phase;
    int odd;  // 2 bits, 8 phases: the odd bytes
};

bool select_tables(uint16_t mask, int phases, int bpp, Selection* s) {
    const bool two = bpp == 2;
    if (phases == 1 || phases == 2) {
        // The two halves of a phase add up to its full mask, as in 0x3030 | 0x0303 = 0x3333.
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
            const auto full = static_cast<uint16_t>(two ? 0x0303 << (2 * p) : 0x1111 << p);
            const auto even = static_cast<uint16_t>(two ? 0x0300 << (2 * p) : 0x1010 << p);
            const auto odd = static_cast<uint16_t>(two ? 0x0003 << (2 * p) : 0x0101 << p);
            if (mask == full) *s = {1, p, 0};
            else if (mask == even) *s = {2, p, 0};
            else if (mask == odd) *s = {3, p, 0};
            else continue;
            return true;
        }
        return false;
    }
    if (phases == 8) {
        // With 2 bits a byte has four pixel places, so eight phases are four places times even or
        // odd bytes. The high mask byte stands for the even bytes.
        for (int p = 0; p < (two ? 4 : 8); ++p) {
            if (!two && mask == static_cast<uint16_t>(0x0101 << p)) *s = {1, p, 0};
            else if (two && mask == static_cast<uint16_t>(0x0003 << (2 * p))) *s = {1, p, 1};
            else if (two && mask == static_cast<uint16_t>(0x0300 << (2 * p))) *s = {1, p, 0};
            else continue;
            return true;
        }
    }
    return false;
}

}  // namespace

ReferenceStore reference_store_forward(uint8_t* out, int32_t line_bytes, const uint8_t* source,
                                       int32_t source_bytes, int32_t leading_bytes,
                                       int32_t bit_offset) {
    ReferenceStore r{false, false, 0, 0};
    if (line_bytes < 0 || source_bytes < 0 || leading_bytes < 0 || bit_offset < 0) return r;
    const int64_t lb = line_bytes;
    // Whole bytes of the bit offset join the leading zeros, summed in 64 bits so that large
    // arguments cannot overflow.
    const int64_t zeros = int64_t{bit_offset / 8} + leading_bytes;
    const int shift = bit_offset % 8;
    if (zeros > lb) return r;
    std::memset(out, 0, static_cast<size_t>(zeros));
    int64_t pos = zeros;
    int64_t first = -1;
    int64_t last = -1;
    for (int64_t i = 0; i < source_bytes; ++i) {
        const uint8_t b = source[i];
        if (pos >= lb) return r;
        if (shift == 0) {
            out[pos] = b;
        } else {
            // With a shift each byte spills into the next one, so the line needs one byte beyond
            // the last source byte, even for a zero spill.
            if (pos + 1 >= lb) return r;
            // Only the first target is cleared, since later ones already hold the spill of the
            // byte before. With shift 2, FF stores 3F and then C0.
            if (i == 0) out[pos] = 0;
            out[pos] = static_cast<uint8_t>(out[pos] | (b >> shift));
            out[pos + 1] = static_cast<uint8_t>(b << (8 - shift));
        }
        ++pos;
        if (b != 0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (shift != 0 && source_bytes > 0) ++pos;
    std::memset(out + pos, 0, static_cast<size_t>(lb - pos));
    r.ok = true;
    if (first < 0) {
        r.left_blank = line_bytes;
        r.right_blank = line_bytes;
        return r;
    }
    r.has_data = true;
    // Blanks are counted from the source bytes, and the spill byte counts as used. Source 00 80 00
    // in a line of 10 with 1 leading byte and offset 10 gives zeros 2, shift 2 and pos 6, so left
    // is 2 + 1 = 3 and right is 1 + 4 = 5.
    r.left_blank = static_cast<int32_t>(zeros + first);
    r.right_blank = static_cast<int32_t>((source_bytes - 1 - last) + (lb - pos));
    return r;
}

ReferenceStore reference_store_mirrored(uint8_t* out, int32_t line_bytes, const uint8_t* source,
                                        int32_t source_bytes, int32_t leading_bytes,
                                        int32_t bit_offset, int32_t right_pad,
                                        int32_t bits_per_pixel) {
    ReferenceStore r{false, false, 0, 0};
    if (line_bytes < 0 || source_bytes < 0 || leading_bytes < 0 || bit_offset < 0 || right_pad < 0)
        return r;
    // Reverses the pixels of a byte. With 2 bits per pixel the pairs move whole, so 1B becomes E4;
    // otherwise single bits are reversed.
    auto reverse = [bits_per_pixel](uint8_t b) {
        if (bits_per_pixel == 2)
            return static_cast<uint8_t>(((b & 0x03) << 6) | ((b & 0x0C) << 2) | ((b & 0x30) >> 2) |
                                        ((b & 0xC0) >> 6));
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1u << i)) v = static_cast<uint8_t>(v | (0x80u >> i));
        return v;
    };
    const int64_t lb = line_bytes;
    const int64_t zeros = int64_t{bit_offset / 8} + leading_bytes;
    const int shift = bit_offset % 8;
    if (right_pad + zeros > lb) return r;
    std::memset(out, 0, static_cast<size_t>(lb));
    const int64_t right = lb - 1 - right_pad - zeros;
    for (int64_t i = 0; i < source_bytes; ++i) {
        const int64_t t = right - i;
        if (t < 0) return r;
        const uint8_t v = reverse(source[i]);
        // The line fills from right to left, so the spill goes to the byte before: with shift 2,
        // FF stores FC here and 03 at t - 1. The OR keeps the spill of the previous source byte.
        out[t] = static_cast<uint8_t>(out[t] | (v << shift));
        if (shift != 0) {
            if (t - 1 < 0) return r;
            out[t - 1] = static_cast<uint8_t>(v >> (8 - shift));
        }
    }
    r.ok = true;
    // Unlike the forward store, this one measures blanks on the stored line, so a byte left empty
    // by the shift counts as blank.
    int64_t left = 0;
    while (left < lb && out[left] == 0) ++left;
    if (left == lb) {
        r.left_blank = line_bytes;
        r.right_blank = line_bytes;
        return r;
    }
    int64_t trailing = 0;
    while (out[lb - 1 - trailing] == 0) ++trailing;
    r.has_data = true;
    r.left_blank = static_cast<int32_t>(left);
    r.right_blank = static_cast<int32_t>(trailing);
    return r;
}

int reference_extract_columns(const uint8_t* line, size_t width, uint16_t mask,
                              const ZONE_LAYOUT_STRUCT_tag& layout, int bits_per_pixel, uint8_t* out,
                              size_t capacity, size_t* out_width) {
    int d = layout.phases, e = layout.packing;
    // A byte holds four 2-bit pixels, so eight phases or parts come down to four.
    if (bits_per_pixel == 2) {
        if (d == 8) d = 4;
        if (e == 8) e = 4;
    }
    // A layout of one phase and one part still accepts the masks of phase 1; with more parts only
    // phase 0 passes the check below.
    if (d == 1 && e == 1) d = 2;
    Selection s{};
    if (!select_tables(mask, layout.phases, bits_per_pixel, &s) || s.phase >= d) return 0;
    const auto& grid = s.grid == 1 ? layout.grid_full : s.grid == 2 ? layout.grid_even : layout.grid_odd;
    // A half grid with fewer parts than phases goes through the full-grid tables, and its input
    // bytes are masked first: even ones with the high mask byte, odd ones with the low.
    const bool premask = s.grid != 1 && e < d;
    const uint8_t* const* tables = premask ? layout.grid_full[s.phase] : grid[s.phase];
    for (int j = 0; j < e; ++j)
        if (tables[j] == nullptr) return 0;
    auto in = [&](size_t i) -> unsigned {
        if (!premask) return line[i];
        return line[i] & ((i % 2 == 0) ? (mask >> 8) : (mask & 0xFF));
    };
    // Every second byte with 2 bits per pixel and 8 phases; otherwise e
    // consecutive bytes make one output byte.
    const bool every_second = bits_per_pixel == 2 && layout.phases == 8;
    const size_t group = every_second ? 8 : static_cast<size_t>(e);
    // Rounded up, so 9 bytes in groups of 4 make 3 output bytes. Places past the width add nothing
    // to the last one.
    const size_t n = (width + group - 1) / group;
    if (n > capacity) return 0;
    for (size_t k = 0; k < n; ++k) {
        uint8_t v = 0;
        for (int p = 0; p < e; ++p) {
            // With odd set, output byte 1 reads the input bytes 9, 11 and so on, one for each
            // part.
            const size_t i = every_second ? 8 * k + 2 * static_cast<size_t>(p) + static_cast<size_t>(s.odd)
                                          : group * k + static_cast<size_t>(p);
            if (i < width) v = static_cast<uint8_t>(v | tables[p][in(i)]);
        }
        out[k] = v;
    }
    *out_width = n;
    return 1;
}

}  // namespace inkdrv::test
