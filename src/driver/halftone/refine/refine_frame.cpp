// Helpers of the band halftoners' frame.
#include "driver/halftone/refine/refine_frame.h"

#include <cstring>
#include <initializer_list>

namespace inkdrv::refine {

// What is cleared depends on how this call follows the last one: a jump of more than two lines
// resets everything, the same lines restarted further right reset the gap, and the next line of a
// full group resets one side of the previous end. Other cases keep the lines untouched, so errors
// carry over.
void refine_clear_err_lines(REFINE_STATE_STRUCT_tag* s) {
    const REFINE_BAND_STRUCT_tag& b = s->band;
    const int64_t L = b.line_no, P = b.prev_line_no, E = b.prev_end, X = b.x0, W = b.width_limit;
    // The lines of ink slots 0-5: small-dot pointers 0-5, medium-dot 7-12.
    auto clear = [&](int64_t from, int64_t to) {  // columns from..to-1
        for (int slot = 0; slot < 6; ++slot) {
            for (int32_t* line : {s->err.line[slot], s->err.line[7 + slot]})
                for (int64_t col = from; col < to; ++col) line[col] = 0;
        }
    };
    if (L > P + 2) {
        std::memset(s->err.base, 0, static_cast<size_t>(s->err.size));
    } else if (L == P && E < X) {
        // With previous end 100 and x0 110, a line whose group bits are all set clears columns 100
        // to 109. Other lines clear just 100 and 109, the columns at the two edges of the gap.
        if ((L & LINE_GROUP_MASK) == LINE_GROUP_MASK) {
            clear(E, X);
        } else {
            clear(E, E + 1);
            clear(X - 1, X);
        }
    } else if (L == P + 1 && (L & LINE_GROUP_MASK) == LINE_GROUP_MASK) {
        if (E != 0) clear(E, W);
        else if (X != 0) clear(0, X);
    }
}

void refine_decay_start(uint32_t counters[14], int32_t mode) {
    uint32_t start = 0;
    switch (mode) {
    case 0: start = 16; break;
    case 1: start = 8; break;
    case 2:
    case 5: start = 64; break;
    case 3: start = 2048; break;
    default: break;
    }
    for (int j = 0; j < 14; ++j) counters[j] = start;
}

void refine_store_err_tail(int32_t x, const int32_t carries[70], const REFINE_ERR_LINES_STRUCT_tag* err) {
    for (int slot : {0, 1, 3, 4, 5}) {
        int32_t* medium = err->line[slot + 7];
        int32_t* small = err->line[slot];
        medium[x - 2] = carries[10 * slot];
        medium[x - 1] = carries[10 * slot + 1];
        small[x - 2] = carries[10 * slot + 5];
        small[x - 1] = carries[10 * slot + 6];
    }
}

void refine_merge_dots(uint8_t bytes[12], uint8_t* const planes[14], int32_t first_dot, const int32_t* shift,
                       uint32_t lines) {
    uint32_t keep = 0;
    for (int i = 0; i < first_dot; ++i) keep |= 3u << shift[i];
    // Only the first byte of each plane is read back, so mask bits beyond it must go.
    keep &= 0xFF;
    for (int k = 0; k < 6; ++k) {
        for (uint32_t n = 0; n < lines && n < 2; ++n) {
            uint8_t& byte = bytes[2 * k + n];
            byte = static_cast<uint8_t>((byte & ~keep) | (planes[2 * k + n][0] & keep));
        }
    }
}

void refine_put_dots(uint8_t* const planes[14], int32_t first_dot, const int32_t* shift, uint32_t lines,
                     uint32_t words[14]) {
    uint8_t bytes[12];
    for (int j = 0; j < 12; ++j) bytes[j] = static_cast<uint8_t>(words[j]);
    refine_merge_dots(bytes, planes, first_dot, shift, lines);
    // Bits above the low byte are lost here, so this must run before dots of later bytes are set.
    // Words 12 and 13 are not touched.
    for (int j = 0; j < 12; ++j) words[j] = bytes[j];
}

void refine_color_convert4(const RefinePixels& p, const COLOR_PRE_PAIR_STRUCT_tag* pre, const uint8_t* const luts[2],
                           int32_t d, int32_t ink[4][12]) {
    for (int i = 0; i < 4; ++i) {
        // Doubling the bytes gives even amounts from 0 to 510.
        const uint8_t* e = lut_entry(luts[p.S[i] == 1 ? 0 : 1], dithered_node(pre, p.R[i], d),
                                     dithered_node(pre, p.G[i], d), dithered_node(pre, p.B[i], d));
        // Word 0 holds the bytes of slots 0, 4, 1, 5 from its high byte down,
        // word 1 those of slots 3 and 2.
        ink[i][0] = 2 * e[3];
        ink[i][1] = 2 * e[1];
        ink[i][2] = 2 * e[6];
        ink[i][3] = 2 * e[7];
        ink[i][4] = 2 * e[2];
        ink[i][5] = 2 * e[0];
    }
}

void refine_make_masks(const int32_t* shift, uint32_t small[20], uint32_t medium[20], uint32_t big[20]) {
    for (int i = 0; i < 20; ++i) small[i] = medium[i] = big[i] = 0;
    // The first negative shift ends the dot list, and the entries after it keep their zero masks.
    for (int i = 0; i < 19 && shift[i] >= 0; ++i) {
        small[i] = 1u << shift[i];
        medium[i] = 2u << shift[i];
        big[i] = 3u << shift[i];
    }
}

}  // namespace inkdrv::refine
