// The one choice of the code's vector paths.  Every hot loop with a vector
// form (the weave's PackBits compares and phase split, the Refine engine's
// mask tests) asks here which form to run, once per line, band or block and
// never per pixel; all forms write the same bytes.
//
// The forms are compiled only where the compiler targets them: SSE2 on
// x86-64 (INKDRV_HAVE_SSE2), AVX2 there as functions built for it.  The
// processor's support is read once; 32-bit builds have no vector forms and
// run the plain ones.
#pragma once

#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__)
#define INKDRV_HAVE_SSE2 1
#endif

namespace inkdrv {

// Whether this build compiles the SSE2 forms, for code that picks a form
// with a constant.
#if INKDRV_HAVE_SSE2
inline constexpr bool kFastPathSse2Built = true;
#else
inline constexpr bool kFastPathSse2Built = false;
#endif

// The forms, from the plain one to the widest.
enum class FastPath : uint8_t {
    kPlain = 0,  // portable code, the form of every build
    kSse2 = 1,
    kAvx2 = 2,
};

// Whether this build has form `path` and this processor runs it.
bool fast_path_supported(FastPath path);

// The form to run: the widest one supported, or kPlain while the plain forms
// are forced.
FastPath fast_path();

// Forces the plain forms (true) or returns to the widest one (false).  For
// the tests, which run the suites a second time with the plain forms on
// processors that have the others; the library itself never calls it and
// does not export it.
void fast_path_force_plain(bool force);

}  // namespace inkdrv
