// Scales the rows of an image to the size it prints at, one row at a time.
//
// Shrinking averages the area each output pixel covers; enlarging
// interpolates linearly between the nearest pixels; an unchanged size copies.
// Both axes are separable and computed in exact integer weights (the
// overlap of each input pixel in 1/out units when shrinking, the distance in
// 1/(2 out) units when enlarging), so an output pixel is the true weighted
// mean rounded once, however large the ratio, and every platform gives the
// same bytes.  The rows also change their channel count on
// the way: grey rows are widened to RGB for a colour job, RGB rows are turned
// into grey (luma weights 77, 150, 29 / 256) for a monochrome one.
#pragma once

#include <cstdint>
#include <vector>

#include "inkprint/image_reader.h"

namespace inkprint {

// The taps of one output sample: input indexes first .. first + count - 1,
// weights out of `total` (the same for every sample of the axis).
struct ScaleAxis {
    int64_t total = 1;
    std::vector<int32_t> first;   // per output index
    std::vector<int32_t> count;
    std::vector<int32_t> offset;  // into weights
    std::vector<int32_t> weights;
    int32_t max_count = 0;

    // Taps for in -> out samples (both at least 1).
    static ScaleAxis Build(int32_t in, int32_t out);
};

class RowScaler {
public:
    // Rows of the reader's current image (info as Next() gave it), scaled to
    // out_width x out_height pixels of out_channels (1 or 3).
    RowScaler(ImageReader& reader, const ImageInfo& info, int32_t out_width, int32_t out_height,
              int out_channels);

    // The next output row (out_width x out_channels bytes).  False when the
    // image could not be read (the reader's Error() says why) or every row
    // was given.
    bool NextRow(uint8_t* out);
    // Reads whatever rows of the input image are left, so that a stream of
    // several images stands at the next one.
    bool Drain();

    int32_t RowsDone() const { return out_row_; }

private:
    bool ReadInputRow();
    void ScaleRow(const uint8_t* in, uint8_t* out) const;

    ImageReader& reader_;
    ImageInfo info_;
    int32_t out_width_;
    int32_t out_height_;
    int out_channels_;
    ScaleAxis h_;
    ScaleAxis v_;
    bool h_identity_;
    bool v_identity_;

    std::vector<uint8_t> input_;      // one input row
    std::vector<uint8_t> converted_;  // the input row in the output's channels
    // Horizontally scaled input rows, a ring of two indexed by input row.
    std::vector<uint8_t> ring_;
    std::vector<uint64_t> sums_;  // the output row being summed, out of v_.total
    int32_t ring_rows_ = 1;
    int32_t rows_read_ = 0;  // input rows read so far
    int32_t out_row_ = 0;
};

}  // namespace inkprint
