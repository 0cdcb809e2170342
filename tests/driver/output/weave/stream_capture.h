// A host write callback that keeps every byte the weave engine sends.
#pragma once

#include <cstdint>
#include <vector>

namespace inkdrv::test {

struct Capture {
    std::vector<uint8_t> bytes;
    static int write(const void* b, unsigned n, int, void* user) {
        auto* self = static_cast<Capture*>(user);
        const auto* p = static_cast<const uint8_t*>(b);
        self->bytes.insert(self->bytes.end(), p, p + n);
        return 1;
    }
};

}  // namespace inkdrv::test
