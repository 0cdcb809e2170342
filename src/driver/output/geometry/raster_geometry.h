// Line geometry of a job: input and output resolutions, the integer ratios
// between them, the printed area in input and output pixels, the bit layout
// of one output line and the dot buffer that the band processors halftone
// into.
//
// Buffer layout: plane-major.  Plane p starts p x lines x bytes-per-line
// bytes into the buffer and each of its lines follows bytes-per-line further
// on.  A line is a run of output pixels of bits-per-pixel bits each, most
// significant bits first, starting at bit (bit phase x bits per pixel) of its
// first byte, so the output left edge keeps its position modulo 8 pixels.
//
// Every value that reaches a size is checked at construction (64-bit
// arithmetic, each field fits 32 bits); bad values throw "Illegal Parameter
// Exception" before anything is allocated.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RES_PAIR_STRUCT_tag {
    int32_t horizontal;  // dpi
    int32_t vertical;    // dpi
};

namespace inkdrv {

class RasterGeometry {
public:
    // planes >= 1; bits per pixel 1..8; left >= 0; width >= 1; resolutions
    // >= 1 with the output vertical resolution at least the input one; lines
    // >= 1 when a buffer is allocated (allocate != 0).  Throws "Illegal
    // Parameter Exception" for anything else or for sizes that do not fit,
    // "Memory Allocation Exception" when the buffer cannot be had.
    RasterGeometry(int planes, int bits_per_pixel, int64_t left, int64_t width,
                   RES_PAIR_STRUCT_tag input, RES_PAIR_STRUCT_tag output, int64_t lines,
                   int allocate);
    ~RasterGeometry();

    RasterGeometry(const RasterGeometry&) = delete;
    RasterGeometry& operator=(const RasterGeometry&) = delete;

    // Sets the horizontal ratio (larger resolution / smaller, integer) and the
    // scale step: ratio - 1 when scaling up, -(ratio - 1) when scaling down.
    // Throws "Illegal Parameter Exception" for a resolution below 1.
    void SetScale(int64_t input_horizontal, int64_t output_horizontal);
    // Input to output horizontal coordinate: x x ratio when scaling up (or
    // equal), else (x + 1) / ratio with round_up 1 and x / ratio without.
    int64_t ScaleX(int64_t x, int round_up) const;
    // Input to output lines: lines x vertical ratio.
    int64_t ScaleY(int64_t lines) const;
    // Zeroes the whole buffer (nothing without a buffer).
    void Clear();
    // buffer + i x bytes per line for 0 <= i < planes x lines; null outside
    // the buffer or without one.
    uint8_t* GetLineAddress(int64_t i) const;

    RES_PAIR_STRUCT_tag GetInRes() const { return {in_h_, in_v_}; }
    RES_PAIR_STRUCT_tag GetOutRes() const { return {out_h_, out_v_}; }
    int32_t GetScaleStep() const { return scale_step_; }
    int32_t GetHRatio() const { return h_ratio_; }
    int32_t GetVScale() const { return v_ratio_; }
    int32_t GetPlanes() const { return planes_; }
    int32_t GetBitsPerPixel() const { return bits_per_pixel_; }
    int32_t GetLeft() const { return left_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetOutLeft() const { return out_left_; }
    int32_t GetOutWidth() const { return out_width_; }
    int32_t GetBitPhase() const { return bit_phase_; }
    int32_t GetPhasedWidth() const { return phased_width_; }
    int32_t GetPhaseBits() const { return phase_bits_; }
    int32_t GetPadBits() const { return pad_bits_; }
    int32_t GetLineBits() const { return line_bits_; }
    int32_t GetBytesPerLine() const { return bytes_per_line_; }
    int32_t GetLineNum() const { return lines_; }
    int32_t GetPlaneLineBytes() const { return plane_line_bytes_; }  // bytes per line x planes
    int32_t GetBufferSize() const { return buffer_size_; }

private:
    int32_t in_h_;               // input horizontal resolution, dpi
    int32_t in_v_;               // input vertical resolution
    int32_t out_h_;              // output horizontal resolution
    int32_t out_v_;              // output vertical resolution
    int32_t planes_;
    int32_t bits_per_pixel_;     // bits per output pixel
    int32_t left_;               // left edge, input pixels
    int32_t width_;              // width, input pixels
    int32_t lines_;              // lines in the buffer
    int32_t scale_step_ = 0;
    int32_t h_ratio_ = 1;
    int32_t v_ratio_ = 1;
    int32_t out_left_ = 0;       // left edge, output pixels
    int32_t out_width_ = 0;      // width, output pixels
    int32_t bit_phase_ = 0;      // output left edge modulo 8
    int32_t phased_width_ = 0;   // bit phase + output width
    int32_t phase_bits_ = 0;     // bit phase x bits per pixel
    int32_t pad_bits_ = 0;       // bytes per line x 8 - line bits
    int32_t line_bits_ = 0;      // phased width x bits per pixel
    int32_t bytes_per_line_ = 0; // (line bits + 7) / 8
    int32_t plane_line_bytes_ = 0;
    int32_t buffer_size_ = 0;
    uint8_t* buffer_ = nullptr;  // owned; null when no buffer was asked for
};

}  // namespace inkdrv
