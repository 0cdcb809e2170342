// An engine instance driven through its entry points with synthetic tables:
// a 17-node colour LUT, a 16 x 16 plain dither mask and a type-3 dot-size
// table.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "driver/halftone/halftone_engines.h"
#include "driver/halftone/refine/refine_records.h"
#include "refine_fixture.h"

namespace inkdrv::refine::testing {

inline HALFTONE_PARAM_STRUCT_tag Params(int h, int v, int repeat = 0, int line_width = 256) {
    HALFTONE_PARAM_STRUCT_tag p{};
    p.halftone_code = 1;
    p.color_kind = 1;
    p.ink_kind = 3;
    p.hres = h;
    p.vres = v;
    p.bits_per_dot = 2;
    p.repeat_code = repeat;
    p.line_width = line_width;
    return p;
}

// Grey-ish separation: every ink byte from the node's channel mean.
inline int DefaultInk(int i0, int i1, int i2, int c) {
    const int mean = (i0 + i1 + i2) * 255 / 48;
    return (255 - mean) * (c + 2) / 8;
}

struct Engine {
    LutFixture lut0{17, 6, 300, 100, DefaultInk};
    LutFixture lut1{17, 6, 300, 100, DefaultInk};
    bool two_luts = false;
    void* handle = nullptr;
    int next = 0;

    ~Engine() { destroy(); }
    void destroy() {
        if (handle != nullptr) {
            EXPECT_EQ(Refine_HalftoneDestroy(handle), 0);
        }
        handle = nullptr;
    }
    REFINE_INSTANCE_STRUCT_tag* inst() const { return static_cast<REFINE_INSTANCE_STRUCT_tag*>(handle); }
    REFINE_STATE_STRUCT_tag* state() const { return inst()->state; }

    int create(const HALFTONE_PARAM_STRUCT_tag& p) {
        const COLOR_LUT_STRUCT_tag* luts[2] = {&lut0.desc, two_luts ? &lut1.desc : nullptr};
        return Refine_HalftoneCreate(&p, luts, nullptr, &next, &handle);
    }
    int step(const std::vector<uint8_t>& resource) {
        return Refine_HalftoneSetTable(handle, resource.data(), resource.size(), &next);
    }
    int step_null() { return Refine_HalftoneSetTable(handle, nullptr, 0, &next); }
};

inline std::vector<uint8_t> Mask16(int dx = 0, int dy = 0) {
    return MaskResource(16, 16, 1, [](int x, int y) { return (x * 7 + y * 11) * 4080 / 255 % 4081; }, dx, dy);
}

// Small dots up to a third of full coverage, then medium, then big.
inline std::vector<uint8_t> SmbRamp() {
    return SmbTable3([](int i) {
        const int a = std::min(8 * i, 4080);
        const int small = std::min(a, 1360), medium = std::min(a - small, 1360);
        return SMB_STRUCT_tag{small, medium, a - small - medium};
    });
}

// Creates the engine at h x v and runs the three load steps to ready.
inline void Ready(Engine& e, const HALFTONE_PARAM_STRUCT_tag& p) {
    ASSERT_EQ(e.create(p), 0);
    ASSERT_EQ(e.next, 200);
    ASSERT_EQ(e.step_null(), 0);
    ASSERT_EQ(e.step(Mask16()), 0);
    ASSERT_EQ(e.next, 220);
    ASSERT_EQ(e.step(SmbRamp()), 0);
    ASSERT_EQ(e.next, -1);
}

// Band harness: two output lines of six planes, 64 bytes each, filled with
// a pattern byte (a sentinel unless told), and one band over them.
constexpr uint32_t kBandStride = 64;  // bytes per plane
constexpr uint8_t kBandSentinel = 0xA5;

struct Planes {
    std::vector<uint8_t> line[2];
    explicit Planes(uint8_t fill = kBandSentinel) {
        for (auto& l : line) l.assign(6 * kBandStride, fill);
    }
    // Dot code at position i (counted from the first output byte's dot 0).
    int code(int l, int plane, int i) const {
        return (line[l][static_cast<size_t>(plane) * kBandStride + static_cast<size_t>(i / 4)] >> (6 - 2 * (i % 4))) &
               3;
    }
    uint8_t byte(int l, int plane, int b) const { return line[l][static_cast<size_t>(plane) * kBandStride + b]; }
};

struct Band {
    int first_dot = 0;
    uint32_t width = 16, x0 = 0, lines = 2, line_no = 0;
};

// Runs one band over uniform grey (or the given) input rows; answers the code.
inline int RunBand(Engine& e, Planes& p, const Band& b, const std::vector<uint8_t>* rows = nullptr) {
    std::vector<uint8_t> grey(3 * 2 * (b.width + 8) + 64, 128);
    const uint8_t* r0 = rows != nullptr ? rows[0].data() : grey.data();
    const uint8_t* r1 = rows != nullptr ? rows[1].data() : grey.data();
    const uint8_t* in[4] = {r0, r1, nullptr, nullptr};
    uint8_t* out[2] = {p.line[0].data(), b.lines == 2 ? p.line[1].data() : nullptr};
    return Refine_HalftoneProcess(e.handle, in, out, kBandStride, b.first_dot, b.width, b.x0, b.lines, b.line_no, 0,
                                  nullptr);
}

}  // namespace inkdrv::refine::testing
