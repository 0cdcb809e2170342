// A stand-in for the colour tables and the halftone engine behind the band
// processor, for proving the preview check itself: it separates RGB into
// cyan, magenta, yellow and black with light cyan and light magenta for the
// light tones (grey rows into black alone), and screens the amounts into
// 2-bit dots with a 4 x 4 ordered dither.  White stays white.  Faults can be
// switched on to show that the check catches them: two inks swapped, a dot
// sprinkled on white paper, a ramp that folds back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "driver/band/band_backend.h"

namespace inkdrv::preview {

struct SeparationFaults {
    bool swap_cyan_magenta = false;
    bool dots_on_white = false;
    bool fold_ramp = false;  // the darkest tones print lighter again
};

inline SeparationFaults& Faults() {
    static SeparationFaults f;
    return f;
}

struct SeparationEngine {
    HALFTONE_PARAM_STRUCT_tag param{};
    int planes = 6;
};

// Planes of the page being built (set by the test's processor factory).
inline int& DoublePlanes() {
    static int planes = 6;
    return planes;
}

inline int SeparationTableCreate(const DEVICE_INFO_STRUCT_tag*, const HALFTONE_PARAM_STRUCT_tag*, const void*,
                                 int* next_id, void** handle) {
    static COLOR_LUT_STRUCT_tag lut{};
    *next_id = -1;
    *handle = &lut;
    return 0;
}
inline int SeparationTableStep(void*, const void*, size_t, int*) { return 768; }
inline COLOR_LUT_STRUCT_tag* SeparationTableLut(void* handle) { return static_cast<COLOR_LUT_STRUCT_tag*>(handle); }
inline int SeparationTableDestroy(void*) { return 0; }

inline int SeparationCreate(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag*,
                            const COLOR_LUT_STRUCT_tag*, const void*, int* first_id, void** handle) {
    auto* e = new SeparationEngine;
    e->param = *param;
    e->planes = DoublePlanes();
    *first_id = -1;
    *handle = e;
    return 0;
}
inline int SeparationSetTable(void*, const void*, size_t, int*) { return 768; }
inline int SeparationDestroy(void* handle) {
    delete static_cast<SeparationEngine*>(handle);
    return 0;
}

// 2-bit dot code of an amount 0..255 at a dot position.
inline int Screen(int amount, uint32_t x, uint32_t y) {
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    if (amount <= 0) return 0;
    const int level = amount * 3;  // 0 .. 765: three dot sizes
    const int base = level / 255;
    const int rest = level % 255;
    const int threshold = kBayer[y % 4][x % 4] * 16 + 8;
    return std::min(3, base + (rest > threshold ? 1 : 0));
}

inline void PutCode(uint8_t* line, int phase, uint32_t i, int code) {
    const uint32_t pos = static_cast<uint32_t>(phase) + i;
    const int shift = 6 - 2 * static_cast<int>(pos % 4);
    uint8_t& b = line[pos / 4];
    b = static_cast<uint8_t>((b & ~(3 << shift)) | (code << shift));
}

inline int SeparationProcess(void* handle, const uint8_t* const* in, uint8_t* const* out, uint32_t plane_stride,
                             int phase, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no, int,
                             const void*) {
    const auto* e = static_cast<const SeparationEngine*>(handle);
    const int32_t code = e->param.repeat_code;
    const int bpp = e->param.color_kind == 0 ? 1 : e->param.color_kind <= 2 ? 3 : 4;
    const SeparationFaults& f = Faults();
    for (uint32_t l = 0; l < lines && l < 2; ++l) {
        const uint8_t* row = in[l];
        if (row == nullptr) continue;
        const uint32_t y = line_no + l;
        for (uint32_t i = 0; i < width; ++i) {
            // The input pixel of output dot i: two per dot when halving (the
            // first is used), else one for every code + 1 dots.
            const uint32_t px = code < 0 ? 2 * i : i / static_cast<uint32_t>(code + 1);
            const uint8_t* p = row + static_cast<size_t>(px) * static_cast<size_t>(bpp);
            int amount[6] = {0, 0, 0, 0, 0, 0};  // C M Y K c m
            if (bpp == 1) {
                amount[3] = 255 - p[0];
            } else {
                const int c = 255 - p[0], m = 255 - p[1], yy = 255 - p[2];
                const int k = std::min({c, m, yy});
                amount[3] = k;
                const int cm[2] = {c - k, m - k};
                for (int s = 0; s < 2; ++s) {
                    int v = cm[s];
                    if (f.fold_ramp && v > 200) v = 400 - v;
                    // Light ink up to half strength, then the dark ink takes over.
                    amount[4 + s] = v <= 128 ? 2 * v : 255 - 2 * (v - 128);
                    amount[s] = v <= 128 ? 0 : 2 * (v - 128);
                }
                amount[2] = yy - k;
            }
            if (f.swap_cyan_magenta) {
                std::swap(amount[0], amount[1]);
                std::swap(amount[4], amount[5]);
            }
            const uint32_t x = x0 + i;
            for (int plane = 0; plane < e->planes && plane < 6; ++plane) {
                const int a = e->planes == 1 ? amount[3] : amount[plane];
                int dot = Screen(a, x, y);
                if (f.dots_on_white && plane == 3 && x % 13 == 0 && y % 11 == 0) dot = 1;
                PutCode(out[l] + static_cast<size_t>(plane) * plane_stride, phase, i, dot);
            }
        }
    }
    return 0;
}

inline ResourceBlob SeparationFetch(int) { return {}; }

inline const BandBackend& SeparationBackend() {
    static const BandBackend backend = {&SeparationTableCreate, &SeparationTableStep, &SeparationTableLut,
                                        &SeparationTableDestroy, &SeparationCreate,   &SeparationSetTable,
                                        &SeparationProcess,      &SeparationDestroy,  &SeparationFetch};
    return backend;
}

}  // namespace inkdrv::preview
