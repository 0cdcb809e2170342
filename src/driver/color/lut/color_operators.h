// Colour adjustment operators on three components a, b, c (the complements
// of a node's R, G, B in the graphics-page pass), changed in place.
// Percentages are signed hundredths; divisions truncate toward zero; every
// operator leaves its components in 0..255.
#pragma once

#include <cstdint>

namespace inkdrv {

// Pulls the strict maximum toward the larger of the other two by p percent
// (p1, p2 or p3 by which component is the maximum).
void adjust_max(int32_t* a, int32_t* b, int32_t* c, int32_t p1, int32_t p2, int32_t p3);
// Lowers the two components above the strict minimum by p percent of the
// distance from the minimum to the smaller of them.
void adjust_two(int32_t* a, int32_t* b, int32_t* c, int32_t p1, int32_t p2, int32_t p3);
// Hue shift: moves one of the two components above the strict minimum by p
// percent of that distance, rounded half away from zero.
void adjust_shift(int32_t* a, int32_t* b, int32_t* c, int32_t p1, int32_t p2, int32_t p3);
// Grey balance: the grey part (the minimum) of each component follows the
// 256-entry curve; a component of 0 stays 0.
void blend_curve(int32_t* a, int32_t* b, int32_t* c, const uint8_t curve[256]);
// 3 x 3 matrix in hundredths, row by row, rounded and clamped.
void apply_color_matrix(int32_t* a, int32_t* b, int32_t* c, const int16_t matrix[9]);

}  // namespace inkdrv
