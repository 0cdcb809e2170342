// Raster geometry: scaling between input and output pixels, the bit layout
// of an output line and the plane-major dot buffer.
#include "driver/output/geometry/raster_geometry.h"

#include <cstdint>
#include <limits>

#include "driver/foundation/errors.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

namespace {

constexpr int64_t kMaxField = std::numeric_limits<int32_t>::max();
constexpr int kMaxBitsPerPixel = 8;

// Narrows a value computed in 64 bits; anything that does not fit a field is
// an illegal parameter.
int32_t field(int64_t v) {
    if (v < 0 || v > kMaxField) throw kIllegalParameter;
    return static_cast<int32_t>(v);
}

}  // namespace

RasterGeometry::RasterGeometry(int planes, int bits_per_pixel, int64_t left, int64_t width,
                               RES_PAIR_STRUCT_tag input, RES_PAIR_STRUCT_tag output,
                               int64_t lines, int allocate)
    : in_h_(input.horizontal),
      in_v_(input.vertical),
      out_h_(output.horizontal),
      out_v_(output.vertical),
      planes_(planes),
      bits_per_pixel_(bits_per_pixel),
      left_(field(left)),
      width_(field(width)),
      lines_(field(lines)) {
    if (planes <= 0 || width == 0) throw kIllegalParameter;
    if (bits_per_pixel < 1 || bits_per_pixel > kMaxBitsPerPixel) throw kIllegalParameter;
    if (in_v_ <= 0 || out_v_ <= 0) throw kIllegalParameter;
    if (allocate != 0 && lines == 0) throw kIllegalParameter;

    SetScale(in_h_, out_h_);
    v_ratio_ = out_v_ / in_v_;
    if (v_ratio_ == 0) throw kIllegalParameter;  // output vertical below the input

    out_left_ = field(ScaleX(left_, 0));
    out_width_ = field(ScaleX(width_, 1));
    bit_phase_ = out_left_ % 8;
    phased_width_ = field(int64_t{bit_phase_} + out_width_);
    phase_bits_ = bit_phase_ * bits_per_pixel_;
    line_bits_ = field(int64_t{phased_width_} * bits_per_pixel_);
    bytes_per_line_ = field((int64_t{line_bits_} + 7) / 8);
    pad_bits_ = field(int64_t{bytes_per_line_} * 8 - line_bits_);

    if (allocate == 0) return;
    plane_line_bytes_ = field(int64_t{bytes_per_line_} * planes_);
    buffer_size_ = field(int64_t{plane_line_bytes_} * lines_);
    buffer_ = static_cast<uint8_t*>(mem_zalloc(buffer_size_));
    if (buffer_ == nullptr) throw kMemoryAllocation;
}

RasterGeometry::~RasterGeometry() {
    mem_release(buffer_);
}

void RasterGeometry::SetScale(int64_t input_horizontal, int64_t output_horizontal) {
    if (input_horizontal <= 0 || output_horizontal <= 0) throw kIllegalParameter;
    if (input_horizontal > kMaxField || output_horizontal > kMaxField) throw kIllegalParameter;
    if (input_horizontal <= output_horizontal) {
        h_ratio_ = static_cast<int32_t>(output_horizontal / input_horizontal);
        scale_step_ = h_ratio_ - 1;
    } else {
        h_ratio_ = static_cast<int32_t>(input_horizontal / output_horizontal);
        scale_step_ = -(h_ratio_ - 1);
    }
}

int64_t RasterGeometry::ScaleX(int64_t x, int round_up) const {
    if (scale_step_ >= 0) return x * h_ratio_;
    // Rounding up adds one input pixel, which is a whole output pixel only
    // for a ratio of 2; every print mode scales down by 2 at most.
    if (round_up == 1) return (x + 1) / h_ratio_;
    return x / h_ratio_;
}

int64_t RasterGeometry::ScaleY(int64_t lines) const {
    return lines * v_ratio_;
}

void RasterGeometry::Clear() {
    if (buffer_ != nullptr) mem_zero(buffer_, buffer_size_);
}

uint8_t* RasterGeometry::GetLineAddress(int64_t i) const {
    if (buffer_ == nullptr || i < 0 || i >= int64_t{planes_} * lines_) return nullptr;
    return buffer_ + i * bytes_per_line_;
}

}  // namespace inkdrv
