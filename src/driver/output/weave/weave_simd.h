// Vector paths of the weave engine: SSE2 on every x86-64 processor, AVX2
// where the processor has it (asked once, at run time); 32-bit builds and
// other processors take the plain paths, which give the same bytes.
#pragma once

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#define INKDRV_WEAVE_SSE2 1

namespace inkdrv::weave {

inline bool cpu_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

}  // namespace inkdrv::weave
#endif
