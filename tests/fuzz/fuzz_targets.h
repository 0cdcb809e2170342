// The fuzz targets: each takes arbitrary bytes, answers 0, and must neither
// crash, overrun, leak nor hang whatever the bytes are.  libFuzzer runs them
// (built with clang, see cmake/Fuzz.cmake and scripts/fuzz.sh); the replay
// test runs every committed seed and every regression input through them in
// the ordinary test builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace inkfuzz {

// Whole small jobs through the six libprt_ functions, calls in any order,
// records with any keywords and numbers, row blocks of any shape.
int FuzzLibprtJob(const uint8_t* data, size_t size);
// The same scripts on real pages (the library's band processor, but on the
// Refine engine's pages, and its weave engine): slower.
int FuzzLibprtPage(const uint8_t* data, size_t size);
// The weave engine's exported QV_ entry points: open, lines, options,
// information, memory sizes, close.
int FuzzWeave(const uint8_t* data, size_t size);
// The stream decoder on arbitrary bytes.
int FuzzDecoder(const uint8_t* data, size_t size);
// inkprint's image readers (and its row scaler) on arbitrary bytes.
int FuzzImageReader(const uint8_t* data, size_t size);

// Takes values from the front of the input; past its end every value is 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(data != nullptr ? size : 0) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Low byte first: the two reads are sequenced, so every compiler reads
    // the same value from the same bytes.
    uint16_t U16() {
        const uint16_t low = U8();
        return static_cast<uint16_t>(low | (U8() << 8));
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | (static_cast<uint32_t>(U16()) << 16);
    }
    bool Bit() { return (U8() & 1) != 0; }
    // A value in [0, n) (n > 0).
    uint32_t Below(uint32_t n) { return n <= 256 ? U8() % n : U32() % n; }
    // Up to n bytes of the input (zeros past its end).
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> out(n, 0);
        const size_t k = pos_ < size_ ? (size_ - pos_ < n ? size_ - pos_ : n) : 0;
        if (k > 0) std::memcpy(out.data(), data_ + pos_, k);
        pos_ += k;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace inkfuzz
