// The frame shared by the Refine band halftoners: one band of one or two
// output lines, walked in blocks of 2 dot columns x 2 lines.  Per block the
// frame fetches the input pixels by the horizontal repeat code, tests for a
// flat block, converts the colour through the dense ink LUT under an
// alternating colour dither, and hands the six ink amounts to the mode's
// block core, which ORs dot codes into fourteen dot words (16 dots each,
// word 2k + n for ink slot k and line n).  Full words go to the planes four
// bytes at a time; the first and last bytes of a band are merged.
//
// How a mode plugs in.  refine_band_frame<Mode>(state) is the whole band
// halftoner of a mode; Mode is a traits type with
//   static bool flat(const RefinePixels& p);
//   static void flat_colour(const RefinePixels& p, int32_t rgb[3]);
//       the flat-block test and the colour of a flat block: inherit
//       FlatTwoPixels (p0 against p3) or FlatFourPixels (nine comparisons,
//       mean of the four pixels);
//   static constexpr int32_t kFirstBlockStep;
//       columns the partial first block (first dot 1 or 3) advances x0 by:
//       the block makes one dot of the band, so 1;
//   static constexpr bool kClearPastEnd;
//       whether the second dot of a last block that starts on the band's last
//       column (a dot past the band's end, in the band's last byte) is
//       cleared, or left for the next band to merge over;
//   template <bool kFlat>
//   static void block(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k);
//       the block core: the dots of dot indexes k and k + 1 (kFlat: one
//       amount set in ink[0] for all four positions, slots whose amount is 0
//       left out of the mask stage), drawing from c.mt in its fixed order;
//       refine_block_core<Gens, kFlat> (refine_block_core.h) with the
//       geometry's generator pair is the usual body.
// What else differs by mode follows the state's mode word, set at set-up:
// the generators' run-counter start (refine_decay_start), the dither mask
// and the threshold-curve kind.
//
// The random words of a call are drawn in this order: the generator word,
// one discarded word, the colour word; then a colour word on every second
// loop block (the first loop block draws), interleaved with the generators'
// refills inside the block core.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "driver/foundation/fast_paths.h"
#include "driver/halftone/refine/refine_pixel.h"
#include "driver/halftone/refine/refine_random.h"
#include "driver/halftone/refine/refine_records.h"

namespace inkdrv::refine {

// a - b within -n..n, for channel values (0..255): one unsigned compare, and
// no branch when several are combined with &.
inline bool within(int32_t a, int32_t b, int32_t n) {
    return static_cast<uint32_t>(a - b + n) <= static_cast<uint32_t>(2 * n);
}

// The four pixels of a block: p0 line 0 first dot, p1 line 0 second dot, p2
// line 1 first dot, p3 line 1 second dot; S the LUT-selector byte.
struct RefinePixels {
    int32_t R[4], G[4], B[4], S[4];
};

// Flat-block policies.  Two pixels: flat when p0 and p3 agree within 23 in
// every channel; the colour is their mean.
struct FlatTwoPixels {
    static bool flat(const RefinePixels& p) {
        return near23(p.R[0], p.R[3]) & near23(p.G[0], p.G[3]) & near23(p.B[0], p.B[3]);
    }
    static void flat_colour(const RefinePixels& p, int32_t rgb[3]) {
        rgb[0] = (p.R[0] + p.R[3]) >> 1;
        rgb[1] = (p.G[0] + p.G[3]) >> 1;
        rgb[2] = (p.B[0] + p.B[3]) >> 1;
    }
    static bool near23(int32_t a, int32_t b) { return within(a, b, 23); }
};

// Four pixels: flat when, in every channel, p0 - p3, p1 - p0 and p1 - p2 lie
// within -23..23; the colour is the mean of the four (rounded down).
struct FlatFourPixels {
    static bool flat(const RefinePixels& p) {
        return close3(p.R) & close3(p.G) & close3(p.B);
    }
    static void flat_colour(const RefinePixels& p, int32_t rgb[3]) {
        rgb[0] = (p.R[0] + p.R[1] + p.R[2] + p.R[3]) >> 2;
        rgb[1] = (p.G[0] + p.G[1] + p.G[2] + p.G[3]) >> 2;
        rgb[2] = (p.B[0] + p.B[1] + p.B[2] + p.B[3]) >> 2;
    }
    static bool close3(const int32_t v[4]) {
        return FlatTwoPixels::near23(v[0], v[3]) & FlatTwoPixels::near23(v[1], v[0]) &
               FlatTwoPixels::near23(v[1], v[2]);
    }
};

// The per-call working state a block core reads and updates.
struct RefineBandCall {
    const uint16_t* mask;
    const SMB_STRUCT_tag* smb;  // cumulative dot-size table
    const int32_t* curve;
    MT_STATE_STRUCT_tag* mt;
    const REFINE_ERR_LINES_STRUCT_tag* err;
    DITHER_MASK_OFFSEST_STRUCT_tag offsets;  // per slot, advanced to the current block
    uint32_t words[14];
    uint32_t small[20], medium[20], big[20];  // 1, 2, 3 at the bits of dot i
    uint32_t g;  // generator word, shared by every generator call of the band
    uint32_t counters[14];
    int32_t carries[70];  // five per generator
    uint32_t histories[14];
    FastPath path;  // the vector form of the band, chosen once per call
};

// Clears error lines where this call's lines do not continue the previous
// call's (line number, previous line number, previous end, x0).
void refine_clear_err_lines(REFINE_STATE_STRUCT_tag* s);
// Start values of the fourteen generator counters of a mode.
void refine_decay_start(uint32_t counters[14], int32_t mode);
// The first two carries of every generator of slots 0, 1, 3, 4, 5 into its
// error line at x - 2 and x - 1.
void refine_store_err_tail(int32_t x, const int32_t carries[70], const REFINE_ERR_LINES_STRUCT_tag* err);
// Dots 0..first_dot-1 of the twelve words' low bytes replaced by the planes'
// first bytes (line 0 and, with two lines, line 1).
void refine_merge_dots(uint8_t bytes[12], uint8_t* const planes[14], int32_t first_dot, const int32_t* shift,
                       uint32_t lines);
// refine_merge_dots on the words' low bytes; each word becomes that byte.
void refine_put_dots(uint8_t* const planes[14], int32_t first_dot, const int32_t* shift, uint32_t lines,
                     uint32_t words[14]);
// Six ink amounts (2 x LUT byte) of each of the four pixels under dither d.
void refine_color_convert4(const RefinePixels& p, const COLOR_PRE_PAIR_STRUCT_tag* pre, const uint8_t* const luts[2],
                           int32_t d, int32_t ink[4][12]);
// Small, medium and big masks of dots 0-15 (entries 16-19 zero).
void refine_make_masks(const int32_t* shift, uint32_t small[20], uint32_t medium[20], uint32_t big[20]);

// Dense-grid node of an 8-bit value under dither d.
inline int32_t dithered_node(const COLOR_PRE_PAIR_STRUCT_tag* pre, int32_t v, int32_t d) {
    return pre[v].index + (pre[v].threshold <= d ? 1 : 0);
}

// The 8-byte LUT entry of a colour.
inline const uint8_t* lut_entry(const uint8_t* lut, int32_t i0, int32_t i1, int32_t i2) {
    return lut + ((static_cast<size_t>(i0) * LUT_GRID_SIZE + static_cast<size_t>(i1)) * LUT_GRID_SIZE +
                  static_cast<size_t>(i2)) * 8;
}

// Whether white (255, 255, 255) converts to no ink in both LUTs whatever
// the colour dither: the dense-grid node of 255 and, when a dither value
// (0..254) reaches it, the node after it.
inline bool white_converts_to_no_ink(const COLOR_PRE_PAIR_STRUCT_tag* pre, const uint8_t* const luts[2]) {
    const int32_t n = pre[255].index;
    for (int l = 0; l < 2; ++l) {
        if (luts[l] == nullptr) return false;
        for (int32_t node = n; node <= n + (pre[255].threshold <= 254 ? 1 : 0); ++node) {
            const uint8_t* e = lut_entry(luts[l], node, node, node);
            // Bytes 0-3 and 5-7 feed the six slots.
            if (read_le32(e) != 0 || (read_le32(e + 4) & 0xFFFFFF00u) != 0) return false;
        }
    }
    return true;
}

// Every channel of the four pixels 255.
inline bool all_white(const RefinePixels& p) {
    int32_t v = 255;
    for (int i = 0; i < 4; ++i) v &= p.R[i] & p.G[i] & p.B[i];
    return v == 255;
}

namespace frame_detail {

inline void take(RefinePixels& p, int pos, const uint8_t* rgb, const uint8_t* sel) {
    p.R[pos] = rgb[0];
    p.G[pos] = rgb[1];
    p.B[pos] = rgb[2];
    p.S[pos] = sel[0];
}

// The darker of two pixels (4R + 8G + B; a tie keeps the first).
inline int darker(const uint8_t* rgb, int first, int second) {
    const uint8_t* a = rgb + 3 * first;
    const uint8_t* b = rgb + 3 * second;
    return 4 * a[0] + 8 * a[1] + a[2] > 4 * b[0] + 8 * b[1] + b[2] ? second : first;
}

inline void step_pattern(const int32_t pattern[9], int& index) {
    ++index;
    if (pattern[index] < 0) index = 0;
}

// Writes `bytes` bytes of every dot word at the byte offset, line 1 before
// line 0 of each slot (with one line both address the same plane, so line 0
// stays).
inline void write_words(uint8_t* const planes[14], size_t offset, const uint32_t words[14], int bytes) {
    for (int k = 0; k < 6; ++k) {
        for (int n = 1; n >= 0; --n) {
            uint8_t* out = planes[2 * k + n] + offset;
            const uint32_t w = words[2 * k + n];
            for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(w >> (8 * i));
        }
    }
}

}  // namespace frame_detail

template <class Mode>
int refine_band_frame(REFINE_STATE_STRUCT_tag* s) {
    using namespace frame_detail;
    const REFINE_BAND_STRUCT_tag& b = s->band;
    if (b.width == 0) return 0;  // an empty band writes nothing

    RefineBandCall c{};
    const DITHER_MASK_INFO_STRUCT_tag info = s->mask_info;
    c.mask = s->mask;
    c.smb = s->smb_cum;
    c.curve = s->curve;
    c.mt = &s->mt;
    c.err = &s->err;
    c.path = fast_path();
    const COLOR_PRE_PAIR_STRUCT_tag* pre = s->pre_pairs;
    const uint8_t* const luts[2] = {s->lut[0], s->lut[1]};
    const int32_t x0 = static_cast<int32_t>(b.x0);
    const int32_t end = x0 + static_cast<int32_t>(b.width);
    int32_t shift[19];
    for (int i = 0; i < 19; ++i) shift[i] = DOT_SHIFT_TABLE[i];

    c.g = random_word(c.mt);
    refine_decay_start(c.counters, s->mode);
    random_word(c.mt);
    c.offsets = init_dither_offsets(info, x0, b.line_no);
    uint8_t* planes[14];
    set_plane_pointers(b.out, b.plane_stride, b.lines, s->ink_count, planes);
    const int32_t wrap = info.width * info.height - 1;
    int32_t r = static_cast<int32_t>(random_word(c.mt));
    int32_t d = r & 0xFE;
    const uint8_t* src[4];
    get_source_lines(src, s);
    int32_t pattern[9];
    get_repeat_pattern(b.repeat_code, pattern);
    refine_make_masks(shift, c.small, c.medium, c.big);
    refine_clear_err_lines(s);
    int pattern_index = 0;
    int k = 0;
    size_t offset = 0;
    int32_t x = x0;
    int32_t repeat = b.repeat_code;
    RefinePixels px{};
    int32_t ink[4][12] = {};

    // Partial first byte.
    const int32_t first_dot = b.first_dot;
    if (first_dot == 1 || first_dot == 3) {
        // One output dot before the byte's next block: one pixel per line
        // (the darker of two with repeat code -1) for both dots of the block.
        for (int l = 0; l < 2; ++l) {
            if (repeat == -1) {
                const int pick = darker(src[l], 0, 1);
                take(px, 2 * l, src[l] + 3 * pick, src[2 + l] + pick);
                src[l] += 6;
                src[2 + l] += 2;
            } else {
                take(px, 2 * l, src[l], src[2 + l]);
                if (pattern[pattern_index] != 0) {
                    src[l] += 3;
                    src[2 + l] += 1;
                }
            }
            px.R[2 * l + 1] = px.R[2 * l];
            px.G[2 * l + 1] = px.G[2 * l];
            px.B[2 * l + 1] = px.B[2 * l];
            px.S[2 * l + 1] = px.S[2 * l];
        }
        if (repeat != -1 && first_dot == 1) step_pattern(pattern, pattern_index);
        x += Mode::kFirstBlockStep;  // one dot of the band was made
        refine_color_convert4(px, pre, luts, d, ink);
        advance_dither_offsets(&c.offsets, wrap);
        Mode::template block<false>(x, ink, c, first_dot - 1);
        refine_put_dots(planes, first_dot, shift, b.lines, c.words);
        if (first_dot == 3) {
            step_pattern(pattern, pattern_index);
            step_pattern(pattern, pattern_index);
        }
        k = first_dot + 1;
    } else if (first_dot == 2) {
        refine_put_dots(planes, first_dot, shift, b.lines, c.words);
        step_pattern(pattern, pattern_index);
        k = 2;
    }

    bool draw = true;
    bool prev_flat = false;
    int32_t prev_rgb[3] = {0, 0, 0};
    uint32_t prev_packed[3] = {0, 0, 0};
    const bool white_no_ink = white_converts_to_no_ink(pre, luts);
    while (x < end) {
        if (draw) {
            draw = false;
            r = static_cast<int32_t>(random_word(c.mt));
            d = r & 0xFE;
        } else {
            draw = true;
            d = 254 - d;
            r >>= 2;
        }
        advance_dither_offsets(&c.offsets, wrap);
        const int kk = k;
        k += 2;
        const bool last_single = x == end - 1;
        if (last_single) repeat = 1;  // the block's second dot lies past the band

        if (repeat == -1) {
            for (int l = 0; l < 2; ++l) {
                const int first = darker(src[l], 0, 1), second = darker(src[l], 2, 3);
                take(px, 2 * l, src[l] + 3 * first, src[2 + l] + first);
                take(px, 2 * l + 1, src[l] + 3 * second, src[2 + l] + second);
                src[l] += 12;
                src[2 + l] += 4;
            }
        } else if (repeat == 0) {
            for (int l = 0; l < 2; ++l) {
                take(px, 2 * l, src[l], src[2 + l]);
                take(px, 2 * l + 1, src[l] + 3, src[2 + l] + 1);
                src[l] += 6;
                src[2 + l] += 2;
            }
        } else {
            const bool advance = pattern[pattern_index] != 0;
            for (int l = 0; l < 2; ++l) {
                take(px, 2 * l, src[l], src[2 + l]);
                take(px, 2 * l + 1, src[l], src[2 + l]);
                if (advance) {
                    src[l] += 3;
                    src[2 + l] += 1;
                }
            }
            step_pattern(pattern, pattern_index);
        }

        // (Tested in order, as branches: within a page's white stretches
        // and its coloured ones the outcome repeats.)
        if (white_no_ink && prev_flat && (prev_rgb[0] & prev_rgb[1] & prev_rgb[2]) == 255 &&
            (prev_packed[0] | prev_packed[1] | prev_packed[2]) == 0 && all_white(px)) {
            // White after white: flat, near the previous block, converted to
            // no ink and averaged with no ink, so every amount is 0 and the
            // running state stays as it is.
            for (int s_ = 0; s_ < 6; ++s_) ink[0][s_] = 0;
            Mode::template block<true>(x, ink, c, kk);
        } else if (Mode::flat(px)) {
            const bool near = prev_flat & within(px.R[0], prev_rgb[0], 8) & within(px.G[0], prev_rgb[1], 8) &
                              within(px.B[0], prev_rgb[2], 20);
            prev_rgb[0] = px.R[0];
            prev_rgb[1] = px.G[0];
            prev_rgb[2] = px.B[0];
            int32_t rgb[3];
            Mode::flat_colour(px, rgb);
            const uint8_t* e = lut_entry(luts[px.S[0] == 1 ? 0 : 1], dithered_node(pre, rgb[0], d),
                                         dithered_node(pre, rgb[1], d), dithered_node(pre, rgb[2], d));
            const uint32_t w0 = read_le32(e), w1 = read_le32(e + 4);
            // Slots 0, 1, 3, 4, 5 as two 10-bit fields a word (4 x byte).
            uint32_t packed[3] = {(w0 & 0xFF00FF00u) >> 6, (w0 & 0x00FF00FFu) << 2, (w1 & 0xFF00FF00u) >> 6};
            {
                // Nearly the colour of the previous flat block: the running
                // mean, rounded up when the colour word's bit 0 is set.
                // Chosen by mask: nearness is data, and mispredicts.
                const uint32_t round = static_cast<uint32_t>(r & 1) * 0x10001u;
                const uint32_t take_mean = 0u - static_cast<uint32_t>(near);
                for (int i = 0; i < 3; ++i) {
                    const uint32_t mean = ((packed[i] + prev_packed[i] + round) >> 1) & 0x03FF03FFu;
                    packed[i] = (mean & take_mean) | (packed[i] & ~take_mean);
                }
            }
            for (int i = 0; i < 3; ++i) prev_packed[i] = packed[i];
            ink[0][0] = static_cast<int32_t>(packed[0] >> 17);
            ink[0][1] = static_cast<int32_t>((packed[0] >> 1) & 0x1FF);
            ink[0][2] = static_cast<int32_t>((w1 & 0x00FF0000u) >> 15);
            ink[0][3] = static_cast<int32_t>(packed[2] >> 17);
            ink[0][4] = static_cast<int32_t>(packed[1] >> 17);
            ink[0][5] = static_cast<int32_t>((packed[1] >> 1) & 0x1FF);
            prev_flat = true;
            Mode::template block<true>(x, ink, c, kk);
        } else {
            prev_flat = false;
            refine_color_convert4(px, pre, luts, d, ink);
            Mode::template block<false>(x, ink, c, kk);
        }
        if (Mode::kClearPastEnd && last_single) {
            // The duplicated dot past the band's end is not printed.
            for (uint32_t& w : c.words) w &= ~c.big[kk + 1];
        }
        // Otherwise it stays in the band's last byte: bands arrive left to
        // right, and the next band's first byte merges over it.
        if (k == 16) {
            k = 0;
            write_words(planes, offset, c.words, 4);
            for (uint32_t& w : c.words) w = 0;
            offset += 4;
        }
        x += 2;
    }

    refine_store_err_tail(x, c.carries, c.err);
    const int n = static_cast<int>(((static_cast<uint32_t>(first_dot) + b.width) % 16 + 3) / 4);
    if (n > 0 && k != 0) write_words(planes, offset, c.words, n);
    return 0;
}

}  // namespace inkdrv::refine
