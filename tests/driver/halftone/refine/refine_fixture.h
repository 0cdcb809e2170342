// Fixtures of the Refine engine tests: synthetic colour LUT descriptors,
// dot-size tables and dither masks in the built-in formats.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "driver/foundation/records/color_records.h"
#include "common/bytes.h"
#include "driver/halftone/refine/refine_records.h"

namespace inkdrv::refine::testing {

// A colour LUT descriptor over n nodes per axis (positions spread 0..255)
// with e channels; entry bytes come from value(i0, i1, i2, c).
struct LutFixture {
    COLOR_LUT_STRUCT_tag desc{};
    std::vector<uint8_t> data;
    INK_TABLE_STRUCT_tag ink{};
    std::vector<uint16_t> ink_values;

    LutFixture(int n, int e, int a, int b, const std::function<int(int, int, int, int)>& value) {
        desc.channels = e;
        desc.dot_gain_a = a;
        desc.dot_gain_b = b;
        for (int axis = 0; axis < 3; ++axis) {
            desc.nodes[axis] = n;
            for (int i = 0; i < n; ++i) desc.node_pos[axis][i] = static_cast<uint8_t>(i == n - 1 ? 255 : i * 256 / (n - 1));
        }
        desc.nodes[3] = 1;
        data.resize(static_cast<size_t>(n) * n * n * e);
        size_t at = 0;
        for (int i0 = 0; i0 < n; ++i0)
            for (int i1 = 0; i1 < n; ++i1)
                for (int i2 = 0; i2 < n; ++i2)
                    for (int c = 0; c < e; ++c) data[at++] = static_cast<uint8_t>(value(i0, i1, i2, c));
        desc.grid = data.data();
        desc.ht_id = 200;
        desc.smb_id = 220;
    }
    void set_positions(const std::vector<int>& pos) {
        for (int axis = 0; axis < 3; ++axis)
            for (size_t i = 0; i < pos.size(); ++i) desc.node_pos[axis][i] = static_cast<uint8_t>(pos[i]);
    }
};

// A dot-size table of type 3 (512 records of 16-bit values, shift 4), the
// built-in colour form, from amounts(level) -> {small, medium, big} on the
// 0..4080 scale.
inline std::vector<uint8_t> SmbTable3(const std::function<SMB_STRUCT_tag(int)>& amounts, int shift = 4) {
    std::vector<uint8_t> t(32 + 512 * 6 + 12, 0);
    write_le32(t.data(), static_cast<uint32_t>(t.size()));
    const uint8_t sig[4] = {0xFB, 0x69, 0xF7, 0xDC};
    std::memcpy(t.data() + 4, sig, 4);
    write_le32(t.data() + 8, 3);
    write_le16(t.data() + 16, 3);
    write_le16(t.data() + 18, 512);
    write_le16(t.data() + 20, 16);
    write_le16(t.data() + 22, static_cast<uint32_t>(shift));
    for (int i = 0; i < 512; ++i) {
        const SMB_STRUCT_tag s = amounts(i);
        write_le16(t.data() + 32 + 6 * i, static_cast<uint32_t>(s.small));
        write_le16(t.data() + 34 + 6 * i, static_cast<uint32_t>(s.medium));
        write_le16(t.data() + 36 + 6 * i, static_cast<uint32_t>(s.big));
    }
    return t;
}

// A dot-size table of type 0 (256 records of bytes, the built-in grey form).
inline std::vector<uint8_t> SmbTable0(const std::function<SMB_STRUCT_tag(int)>& amounts) {
    std::vector<uint8_t> t(32 + 256 * 3 + 10, 0);
    write_le32(t.data(), static_cast<uint32_t>(t.size()));
    const uint8_t sig[4] = {0xFB, 0x69, 0xF7, 0xDC};
    std::memcpy(t.data() + 4, sig, 4);
    write_le16(t.data() + 16, 3);
    write_le16(t.data() + 18, 256);
    for (int i = 0; i < 256; ++i) {
        const SMB_STRUCT_tag s = amounts(i);
        t[32 + 3 * i] = static_cast<uint8_t>(s.small);
        t[33 + 3 * i] = static_cast<uint8_t>(s.medium);
        t[34 + 3 * i] = static_cast<uint8_t>(s.big);
    }
    return t;
}

// A new-form dither mask w x h; layout 1 (plain) takes the thresholds as
// values(x, y) in the interleaved layout, any other layout dot-order values
// in row order.  All six-ink start offsets are `start`.
inline std::vector<uint8_t> MaskResource(int w, int h, int layout, const std::function<int(int, int)>& values,
                                         int dx = 0, int dy = 0) {
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> r(128 + (n + 2) * 2, 0);
    write_le16(r.data(), 132);
    const uint8_t sig[4] = {0xCF, 0xF9, 0x2E, 0x47};
    std::memcpy(r.data() + 4, sig, 4);
    r[8] = 3;
    r[9] = 1;
    write_le16(r.data() + 10, 128);
    write_le16(r.data() + 12, static_cast<uint32_t>(w));
    write_le16(r.data() + 14, static_cast<uint32_t>(h));
    write_le16(r.data() + 16, 4080);
    r[22] = 2;
    r[24] = 2;
    r[25] = static_cast<uint8_t>(layout);
    r[26] = 0x11;
    for (int k = 0; k < 6; ++k) {
        write_le16(r.data() + 47 + 4 * k, static_cast<uint32_t>(dx));
        write_le16(r.data() + 49 + 4 * k, static_cast<uint32_t>(dy));
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = layout == 1 ? static_cast<size_t>(w) * (y - (y & 1)) + 2 * x + (y & 1)
                                          : static_cast<size_t>(y) * w + x;
            write_le16(r.data() + 128 + 2 * at, static_cast<uint32_t>(values(x, y)));
        }
    }
    if (layout == 1) {
        std::memcpy(r.data() + 128 + 2 * n, r.data() + 128, 4);
    } else {
        r.resize(128 + n * 2);
    }
    return r;
}

// The generator state word whose tempered output is y.
inline uint32_t Untemper(uint32_t y) {
    auto unshift_right = [](uint32_t v, int n) {
        uint32_t r = v;
        for (int i = 0; i < 32 / n + 1; ++i) r = v ^ (r >> n);
        return r;
    };
    auto unshift_left = [](uint32_t v, int n, uint32_t mask) {
        uint32_t r = v;
        for (int i = 0; i < 32 / n + 1; ++i) r = v ^ ((r << n) & mask);
        return r;
    };
    y = unshift_right(y, 18);
    y = unshift_left(y, 15, 0xefc60000u);
    y = unshift_left(y, 7, 0x9d2c5680u);
    return unshift_right(y, 11);
}

// A scripted random source: the next random words of mt are `words` (at
// most 624), in order.
inline void ScriptRandom(MT_STATE_STRUCT_tag* mt, const std::vector<uint32_t>& words) {
    for (size_t i = 0; i < words.size() && i < 624; ++i) mt->words[i] = Untemper(words[i]);
    mt->next = 0;
    mt->left = 625;
    mt->seeded = 1;
}

}  // namespace inkdrv::refine::testing
