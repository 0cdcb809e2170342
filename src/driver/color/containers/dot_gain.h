// Dot-gain pair of a colour table: the dot gain in percent at zero ink (a)
// and at full ink (b).  For an 8-bit amount v the divisor
//
//   t(v) = (255 b + ((a - b) (255 - v)^2 + 1) / 255) / 100
//
// runs from 255 a / 100 at v = 0 to 255 b / 100 at v = 255 along a parabola
// in 255 - v; every division truncates toward zero.  The gain-corrected
// amount of v is (t(v) / 2 + 255 v) / t(v): the ink that covers v once the
// dots have spread.  The pair comes from a colour resource as two signed
// 16-bit numbers, so the products are formed in 64 bits; a pair is usable
// only when t(v) > 0 for every v.
#pragma once

#include <cstdint>

namespace inkdrv {

inline int32_t dot_gain_divisor(int32_t a, int32_t b, int32_t v) {
    const int64_t w = 255 - int64_t{v};
    const int64_t t = (255 * int64_t{b} + ((int64_t{a} - b) * w * w + 1) / 255) / 100;
    return static_cast<int32_t>(t);
}

// True when t(v) > 0 for every amount 0..255 (the divisor never vanishes).
inline bool dot_gain_pair_usable(int32_t a, int32_t b) {
    for (int32_t v = 0; v < 256; ++v) {
        if (dot_gain_divisor(a, b, v) <= 0) return false;
    }
    return true;
}

// Gain-corrected amount of v for a divisor t > 0.  Pairs whose gain at full
// ink is below 100 percent would push it past 255; it is held at 255 there.
inline uint8_t gain_corrected_amount(int32_t v, int32_t t) {
    const int64_t r = (int64_t{t} / 2 + 255 * int64_t{v}) / t;
    return static_cast<uint8_t>(r > 255 ? 255 : r);
}

}  // namespace inkdrv
