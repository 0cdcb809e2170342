// The straightforward forms of the engine's hot paths, kept as oracles for
// the fast forms: PackBits byte by byte with a counting pass, column
// extraction through the column tables byte by byte, and the plane stores
// byte by byte.  Tests compare the engine's answers with these on random
// input; the engine never runs them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/output/weave/weave_records.h"

namespace inkdrv::test {

// PackBits with the same tokens as the engine's encoder; with `write` clear
// only the length is counted and `destination` may be null.
size_t reference_packbits(const uint8_t* source, uint8_t* destination, size_t length, int write,
                          int threshold);

}  // namespace inkdrv::test
