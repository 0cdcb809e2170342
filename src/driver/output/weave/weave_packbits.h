// TIFF PackBits encoder used for the raster data of the weave engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace inkdrv {

// Encodes `length` bytes of `source` with PackBits: a control byte c followed
// by c + 1 literal bytes (c from 0 to 127), or by one byte repeated 1 - c times
// (c from -127 to -1).  A run of at least T = |threshold| equal bytes becomes a
// repeat run; shorter runs are gathered into literal runs of at most 127 bytes.
// With a positive threshold a literal run starts with at least T bytes.
// With `write` clear nothing is written and `destination` may be null; the
// result is the encoded length in both cases.
size_t packbits_encode(const uint8_t* source, uint8_t* destination, size_t length, int write,
                       int threshold);

}  // namespace inkdrv
