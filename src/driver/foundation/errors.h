// The messages that the classes of the job layer throw.  Every C entry point
// catches them (and everything else) before control returns to C code.
#pragma once

namespace inkdrv {

inline constexpr const char* kIllegalParameter = "Illegal Parameter Exception";
inline constexpr const char* kMemoryAllocation = "Memory Allocation Exception";
inline constexpr const char* kHalftoneFailure = "HT Exception";
inline constexpr const char* kLoadResource = "Load Resource Exception";
inline constexpr const char* kSpoolerFailure = "Spooler Exception";

}  // namespace inkdrv
