// FNV-1a digest of a byte run, for tests that pin generated data: the same
// bytes give the same digest on every platform, so a literal digest in a
// test fails wherever the data drift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace inkdrv::test {

inline uint64_t Fnv1a(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

inline uint64_t Fnv1a(const std::vector<uint8_t>& bytes) { return Fnv1a(bytes.data(), bytes.size()); }

// "0x...ull" for a failure message that shows the row to write.
inline std::string DigestLiteral(uint64_t digest) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%016llxull", static_cast<unsigned long long>(digest));
    return buf;
}

}  // namespace inkdrv::test
