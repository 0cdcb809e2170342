// Vector paths of the weave engine: SSE2 on every x86-64 processor, AVX2
// where the processor has it; 32-bit builds and other processors take the
// plain paths, which give the same bytes.  Which form runs is the one choice
// of driver/foundation/fast_paths.h, asked once per line.
#pragma once

#include "driver/foundation/fast_paths.h"

#if INKDRV_HAVE_SSE2
#include <emmintrin.h>
#include <immintrin.h>
#endif
