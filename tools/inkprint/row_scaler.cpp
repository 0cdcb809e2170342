/*
 * Resamples an image on both axes and streams it out row by row. The constructor builds integer
 * weights for each axis whose size changes. NextRow then pulls input rows as an output row needs
 * them, and ReadInputRow converts their channels and scales them horizontally into a small ring.
 * NextRow sums the ring rows with the vertical weights; the horizontal result is already rounded
 * to bytes when it enters that sum. Rows are read strictly forward, so Drain belongs after the
 * last output row wanted.
 */
#include "inkprint/row_scaler.h"

#include <algorithm>
#include <cstring>

namespace inkprint {

namespace {

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// Both sizes must be at least 1, as they serve as divisors and clamp bounds. The weights of each
// output index add up to total, so one constant divides every sum; the taps of all indexes lie end
// to end in weights, found through offset.
ScaleAxis ScaleAxis::Build(int32_t in, int32_t out) {
    ScaleAxis a;
    a.first.resize(static_cast<size_t>(out));
    a.count.resize(static_cast<size_t>(out));
    a.offset.resize(static_cast<size_t>(out));
    const int64_t n = in;
    const int64_t m = out;
    a.total = m >= n ? 2 * m : n;
    for (int64_t o = 0; o < m; ++o) {
        const size_t k = static_cast<size_t>(o);
        a.offset[k] = static_cast<int32_t>(a.weights.size());
        if (m >= n) {
            // Enlarging (or the same size): the output pixel's centre at
            // ((2o + 1) n - m) / 2m input pixels, between i0 and i0 + 1, at
            // frac / 2m past i0.
            const int64_t num = (2 * o + 1) * n - m;
            // For 2 samples to 4, output 0 gives num -2, so i0 is -1 and both neighbours clamp to
            // input 0; output 1 gives num 2, frac 2 and weights 6 and 2 out of 8. Plain division
            // would turn -2 / 8 into 0 and leave frac negative.
            const int64_t i0 = FloorDiv(num, 2 * m);
            const int64_t frac = num - i0 * 2 * m;
            const int64_t lo = std::clamp<int64_t>(i0, 0, n - 1);
            const int64_t hi = std::clamp<int64_t>(i0 + 1, 0, n - 1);
            // Beyond the outermost centres, or exactly on an input sample, a single tap carries
            // the whole weight.
            if (lo == hi || frac == 0) {
                a.first[k] = static_cast<int32_t>(lo);
                a.count[k] = 1;
                a.weights.push_back(static_cast<int32_t>(a.total));
            } else {
                a.first[k] = static_cast<int32_t>(lo);
                a.count[k] = 2;
                a.weights.push_back(static_cast<int32_t>(2 * m - frac));
                a.weights.push_back(static_cast<int32_t>(frac));
            }
        } else {
            // Shrinking: the output pixel covers [o n, (o + 1) n) in units of
            // 1/m input pixel; each input pixel weighs what it overlaps, n in
            // all.
            const int64_t lo = o * n;
            const int64_t hi = (o + 1) * n;
            // For 5 samples to 2, output 0 gets weights 2, 2, 1 from inputs 0 to 2, and output 1
            // gets 1, 2, 2 from inputs 2 to 4. The - 1 keeps out an input that only begins at hi.
            const int64_t i_first = lo / m;
            const int64_t i_last = (hi - 1) / m;
            a.first[k] = static_cast<int32_t>(i_first);
            a.count[k] = static_cast<int32_t>(i_last - i_first + 1);
            for (int64_t i = i_first; i <= i_last; ++i)
                a.weights.push_back(static_cast<int32_t>(std::min((i + 1) * m, hi) - std::max(i * m, lo)));
        }
        a.max_count = std::max(a.max_count, a.count[k]);
    }
    return a;
}

// The reader is held by reference and must outlive the scaler.
RowScaler::RowScaler(ImageReader& reader, const ImageInfo& info, int32_t out_width, int32_t out_height,
                     int out_channels)
    : reader_(reader),
      info_(info),
      out_width_(std::max(out_width, 1)),
      out_height_(std::max(out_height, 1)),
      out_channels_(out_channels == 1 ? 1 : 3),
      h_identity_(out_width_ == info.width),
      v_identity_(out_height_ == info.height) {
    // An axis that keeps its size gets no table, so ScaleRow and NextRow must take their copying
    // branch before touching h_ or v_.
    if (!h_identity_) h_ = ScaleAxis::Build(info.width, out_width_);
    if (!v_identity_) v_ = ScaleAxis::Build(info.height, out_height_);
    // Output rows are summed tap by tap as the input rows arrive, so only the
    // row being read and the one before it (shared by neighbouring output
    // rows) are kept, however many input rows an output row covers.
    ring_rows_ = v_identity_ ? 1 : 2;
    if (!v_identity_) sums_.resize(static_cast<size_t>(out_width_) * static_cast<size_t>(out_channels_));
    input_.resize(static_cast<size_t>(info.width) * static_cast<size_t>(info.channels));
    converted_.resize(static_cast<size_t>(info.width) * static_cast<size_t>(out_channels_));
    ring_.resize(static_cast<size_t>(ring_rows_) * static_cast<size_t>(out_width_) *
                 static_cast<size_t>(out_channels_));
}

void RowScaler::ScaleRow(const uint8_t* in, uint8_t* out) const {
    const int ch = out_channels_;
    if (h_identity_) {
        std::memcpy(out, in, static_cast<size_t>(out_width_) * static_cast<size_t>(ch));
        return;
    }
    const uint64_t total = static_cast<uint64_t>(h_.total);
    // Adding half rounds to nearest; sum is at most 255 * total, so the quotient still fits a
    // byte.
    const uint64_t half = total / 2;
    for (int32_t x = 0; x < out_width_; ++x) {
        const size_t k = static_cast<size_t>(x);
        const int32_t* w = h_.weights.data() + h_.offset[k];
        const uint8_t* p = in + static_cast<size_t>(h_.first[k]) * static_cast<size_t>(ch);
        for (int c = 0; c < ch; ++c) {
            uint64_t sum = 0;
            for (int32_t t = 0; t < h_.count[k]; ++t) sum += static_cast<uint64_t>(w[t]) * p[t * ch + c];
            out[k * static_cast<size_t>(ch) + static_cast<size_t>(c)] = static_cast<uint8_t>((sum + half) / total);
        }
    }
}

bool RowScaler::ReadInputRow() {
    if (rows_read_ >= info_.height) return false;
    if (!reader_.ReadRow(input_.data())) return false;
    const uint8_t* row = input_.data();
    const size_t w = static_cast<size_t>(info_.width);
    if (info_.channels != out_channels_) {
        uint8_t* c = converted_.data();
        if (out_channels_ == 3) {
            for (size_t x = 0; x < w; ++x) c[3 * x] = c[3 * x + 1] = c[3 * x + 2] = row[x];
        } else {
            // The weights add up to 256, so white stays white: (255 * 256 + 128) >> 8 is 255.
            for (size_t x = 0; x < w; ++x)
                c[x] = static_cast<uint8_t>((77u * row[3 * x] + 150u * row[3 * x + 1] + 29u * row[3 * x + 2] + 128u) >> 8);
        }
        row = c;
    }
    const size_t bytes = static_cast<size_t>(out_width_) * static_cast<size_t>(out_channels_);
    // Input row r goes to slot r % ring_rows_, the same formula NextRow uses to find it again.
    ScaleRow(row, ring_.data() + static_cast<size_t>(rows_read_ % ring_rows_) * bytes);
    ++rows_read_;
    return true;
}

bool RowScaler::NextRow(uint8_t* out) {
    if (out_row_ >= out_height_) return false;
    const size_t bytes = static_cast<size_t>(out_width_) * static_cast<size_t>(out_channels_);
    if (v_identity_) {
        if (!ReadInputRow()) return false;
        std::memcpy(out, ring_.data(), bytes);
        ++out_row_;
        return true;
    }
    const size_t k = static_cast<size_t>(out_row_);
    const int32_t first = v_.first[k];
    const int32_t n = v_.count[k];
    const int32_t* w = v_.weights.data() + v_.offset[k];
    std::fill(sums_.begin(), sums_.end(), uint64_t{0});
    for (int32_t t = 0; t < n; ++t) {
        const int32_t r = first + t;
        // Rows read for an earlier output row are not read again: the first tap is at the lowest
        // the row before the newest, which the ring still holds.
        while (rows_read_ <= r)
            if (!ReadInputRow()) return false;
        const uint8_t* row = ring_.data() + static_cast<size_t>(r % ring_rows_) * bytes;
        const uint64_t weight = static_cast<uint64_t>(w[t]);
        for (size_t i = 0; i < bytes; ++i) sums_[i] += weight * row[i];
    }
    const uint64_t total = static_cast<uint64_t>(v_.total);
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((sums_[i] + total / 2) / total);
    ++out_row_;
    return true;
}

// The rows skip the ring, so NextRow must not be called afterwards. The last output row already
// reaches the last input row, so this reads something only when the caller stopped early.
bool RowScaler::Drain() {
    while (rows_read_ < info_.height) {
        if (!reader_.ReadRow(input_.data())) return false;
        ++rows_read_;
    }
    return true;
}

}  // namespace inkprint
