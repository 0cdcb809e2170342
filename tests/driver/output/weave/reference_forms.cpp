// The straightforward forms of the engine's hot paths (see reference_forms.h).
#include "reference_forms.h"

#include <cstring>

namespace inkdrv::test {

namespace {

// Length of the run of bytes equal to source[pos], at most 128.
size_t run_length(const uint8_t* source, size_t length, size_t pos) {
    size_t r = 1;
    while (pos + r < length && r < 128 && source[pos + r] == source[pos]) ++r;
    return r;
}

}  // namespace

size_t reference_packbits(const uint8_t* source, uint8_t* destination, size_t length, int write,
                          int threshold) {
    if (source == nullptr || length == 0) return 0;
    if (write && destination == nullptr) write = 0;
    size_t t = static_cast<size_t>(threshold < 0 ? -threshold : threshold);
    if (t < 1) t = 1;
    if (t > 128) t = 128;
    const bool positive = threshold > 0;

    size_t pos = 0;
    size_t out = 0;
    auto literal = [&](size_t n) {
        if (write) {
            destination[out] = static_cast<uint8_t>(n - 1);
            std::memcpy(destination + out + 1, source + pos, n);
        }
        out += 1 + n;
        pos += n;
    };

    while (pos < length) {
        const size_t remain = length - pos;
        if (remain < t) {
            literal(remain);
            break;
        }
        const size_t r = run_length(source, length, pos);
        if (r >= t) {
            if (write) {
                destination[out] = static_cast<uint8_t>(1 - static_cast<int>(r));
                destination[out + 1] = source[pos];
            }
            out += 2;
            pos += r;
            continue;
        }
        size_t n = positive ? t : r;
        while (pos + n < length && n < 128) {
            const size_t next = run_length(source, length, pos + n);
            if (next >= t) break;
            n += next;
        }
        if (n >= 128) n = 127;
        literal(n);
    }
    return out;
}

}  // namespace inkdrv::test
