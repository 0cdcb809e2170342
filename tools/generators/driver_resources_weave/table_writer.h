// Byte-table output shared by the weave generators: little-endian 16-bit
// values and the C++ array they are written as.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Appends the low 16 bits of v, low byte first (negative values as two's
// complement).
inline void put16(std::vector<uint8_t>& out, long v) {
    const auto u = static_cast<uint16_t>(static_cast<unsigned long>(v) & 0xFFFFu);
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

// Writes `const uint8_t name[] = {...}; const size_t nameSize = ...;`.
inline void emit(FILE* f, const char* name, const std::vector<uint8_t>& data) {
    std::fprintf(f, "const uint8_t %s[%zu] = {", name, data.size());
    for (size_t i = 0; i < data.size(); ++i)
        std::fprintf(f, "%s0x%02X,", (i % 16 == 0) ? "\n    " : " ", data[i]);
    std::fprintf(f, "\n};\nconst size_t %sSize = %zu;\n\n", name, data.size());
}

}  // namespace
