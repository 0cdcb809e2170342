#include "driver/foundation/fast_paths.h"

#include <atomic>

namespace inkdrv {
namespace {

FastPath widest_supported() {
#if INKDRV_HAVE_SSE2
    // Asked once per process: the answer cannot change while it runs.
    static const FastPath widest = __builtin_cpu_supports("avx2") ? FastPath::kAvx2 : FastPath::kSse2;
    return widest;
#else
    return FastPath::kPlain;
#endif
}

// The tests' switch: a process-wide flag, read with every choice (a band, a
// line); jobs read it and never write it.
std::atomic<bool> force_plain{false};

}  // namespace

bool fast_path_supported(FastPath path) {
    return static_cast<uint8_t>(path) <= static_cast<uint8_t>(widest_supported());
}

FastPath fast_path() {
    return force_plain.load(std::memory_order_relaxed) ? FastPath::kPlain : widest_supported();
}

void fast_path_force_plain(bool force) { force_plain.store(force, std::memory_order_relaxed); }

}  // namespace inkdrv
