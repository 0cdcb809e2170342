// TIFF PackBits encoder used for the raster data of the weave engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace inkdrv {

// Answer of the encoder when the encoded line would not fit its capacity.
inline constexpr size_t kPackBitsTooLarge = SIZE_MAX;

// Encodes `length` bytes of `source` with PackBits into `destination`, which
// holds `capacity` bytes: a control byte c followed by c + 1 literal bytes (c
// from 0 to 126), or by one byte repeated 1 - c times (c from -127 to -1).  A
// run of at least T = |threshold| equal bytes (T limited to 1..128) becomes a
// repeat run; shorter runs are gathered into literal runs of at most 127
// bytes.  With a positive threshold a literal run starts with at least T
// bytes.  Answers the encoded length, or kPackBitsTooLarge when the encoding
// needs more than `capacity` bytes; nothing is ever written past the
// capacity.  The line is read and encoded in one pass: runs and the start of
// the next run of T equal bytes are read from bit masks of the line.
size_t packbits_encode(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                       int threshold);

// The forms of the encoder's equal-byte compares this build runs on this
// processor, as bits: the portable word arithmetic always, SSE2 on x86-64,
// AVX2 where the processor has it.  packbits_encode runs the one
// fast_path() chooses; all answer the same bytes.
inline constexpr unsigned kPackBitsPortable = 1;
inline constexpr unsigned kPackBitsSse2 = 2;
inline constexpr unsigned kPackBitsAvx2 = 4;
unsigned packbits_forms();

// The encoder with one form (a form the build or processor lacks runs the
// portable one).  Exposed for tests.
size_t packbits_encode_form(const uint8_t* source, size_t length, uint8_t* destination,
                            size_t capacity, int threshold, unsigned form);

}  // namespace inkdrv
