// Image adjustment: the page's brightness, contrast, channel offsets, gamma,
// optional replacement curves, saturation and sharpening, applied to RGB
// pixels through per-channel lookup curves built once per state.
//
// The colour-table builder runs every grid node of a colour table through it
// (adjust_create / adjust_line / adjust_destroy), and the ink-table pass uses
// its curve part alone (tone_curve_create / tone_curve_line).  gamma_level
// replaces a power function by integer logarithms (fixed_log).
//
// Codes: the shared ones (kResultLockFailed also for a null state),
// kColorBadArgument for a bad device record, kColorBadSetting for a bad
// sharpening mode or gamma, kColorBadLayout for an unknown pixel layout,
// kSharpenBadLayout and kSharpenBadMode for what sharpen_line refuses,
// kResultBadTable for a curve blob that does not hold its curves and
// kResultNotApplicable for a curve blob where none is allowed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/foundation/records/color_records.h"
#include "driver/color/builder/color_results.h"

struct ADJUST_OPTION_STRUCT_tag {
    int32_t sharpen_mode;  // 0 none, 1-3
};

// State of one adjustment (zeroed when allocated).
struct ADJUST_STATE_STRUCT_tag {
    int32_t device_word0;       // copy of device word 0
    int32_t reserved1[2];
    int32_t saturation;         // -50..50 (the rebuild may add a boost)
    int32_t reserved4[11];
    int32_t sharpen_mode;
    int32_t reserved16;
    int32_t curve[3][256];      // adjustment curves of channels 0, 1, 2
    int32_t tone_curve[3][256]; // tone curves (tone_curve_create only)
    int32_t channel_pos[3];     // byte positions of channels 0, 1, 2
    int32_t bytes_per_pixel;
    int32_t layout;             // pixel layout code
    void* own_handle;           // set when adjust_create allocated the block
};

namespace inkdrv {

// Pixel layouts: 1 RGB, 2 BGR, 3 xRGB, 7 RGBx.  Fills the three channel
// positions and the bytes per pixel; false for any other code.
bool pixel_layout(int32_t layout, int32_t pos[3], int32_t* bytes_per_pixel);

// The brightness and contrast curve before offsets, gamma and smoothing:
// c[i] for i = 0..255, both adjustments in -50..50.
void brightness_contrast_curve(int32_t brightness, int32_t contrast, int32_t c[256]);

int adjust_create(const DEVICE_INFO_STRUCT_tag* device, const ADJUST_OPTION_STRUCT_tag* options, int32_t layout,
                  ADJUST_STATE_STRUCT_tag** state, int32_t gamma_base);
int adjust_line(ADJUST_STATE_STRUCT_tag* state, uint32_t count, const uint8_t* src, uint8_t* dst);
int adjust_pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t* out_r, uint8_t* out_g, uint8_t* out_b,
                 const ADJUST_STATE_STRUCT_tag* state);
int adjust_destroy(ADJUST_STATE_STRUCT_tag* state);
int sharpen_line(uint32_t count, const uint8_t* src, uint8_t* dst, uint32_t unused, int32_t layout,
                 const ADJUST_OPTION_STRUCT_tag* options);

int tone_curve_create(const DEVICE_INFO_STRUCT_tag* device, const ADJUST_OPTION_STRUCT_tag* options, int32_t layout,
                      ADJUST_STATE_STRUCT_tag* state, int32_t gamma_base);
int tone_curve_line(const ADJUST_STATE_STRUCT_tag* state, uint32_t count, const uint8_t* src, uint8_t* dst);

// 255 x (level / 255) ^ (percent / 100), in integer logarithms; 0..255.
int32_t gamma_level(int32_t level, int32_t percent);
// Sum of round(5000 x ln p) over the prime factors of n (with multiplicity);
// factors above 509 add nothing.  0 for n below 2.
int32_t fixed_log(int32_t n);

// round(5000 x ln p) for the 97 primes p = 2..509, in increasing order.
extern const int32_t kLogPrimes[97];

}  // namespace inkdrv
