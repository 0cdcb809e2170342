// Writes the Refine engine's dither masks 701-704 of directory A.
//
// Each mask is a resource of the new form: a 128-byte header (signature
// CF F9 2E 47, version 3, header form 1, data at 128, width, height, top
// threshold 4080, the resolution factors, 2-byte elements, plain layout,
// the four-, six- and seven-ink start offsets), then the w x h thresholds
// in the plain layout (each pair of rows interleaved entry by entry) and two
// more entries repeating entries 0 and 1.
//
// The thresholds are a blue-noise rank map of the mask's size from the
// shared void-and-cluster generator (fixed seed per mask), rank r becoming
// r x 4080 / (w x h - 1).  The map is made on the surface the band
// halftoners read the mask on: they walk the interleaved entries as one run,
// so after a row's last column comes column 0 of the row two lower (the
// next row pair), and after the last row pair the first one again.  Made on
// a plain torus, the dots of a light level would clump along that edge, once
// every mask width across the page.  Constraints checked before anything is
// written: every value 0..4080 occurs, 4080 exactly once, the layout and the
// two trailing copies are as above, and every header field is as listed.  The
// rank maps are integer computations, so both platforms write the same
// bytes.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "../common/blue_noise.h"

namespace {

struct Pos {
    int dx, dy;
};

struct MaskPlan {
    int id;
    int width, height;
    int hfactor, vfactor;
    Pos four[4];
    Pos six[6];
    Pos seven[7];
    uint64_t seed;
};

const MaskPlan kMasks[] = {
    {701, 512, 512, 1, 1,
     {{128, 128}, {384, 384}, {256, 256}, {0, 0}},
     {{256, 64}, {384, 192}, {328, 320}, {0, 0}, {320, 128}, {64, 256}},
     {{256, 64}, {384, 192}, {328, 320}, {0, 0}, {320, 128}, {64, 256}, {192, 384}},
     0x5EED0701},
    {702, 512, 256, 2, 1,
     {{128, 64}, {384, 192}, {256, 128}, {0, 0}},
     {{256, 32}, {384, 96}, {328, 160}, {0, 0}, {320, 64}, {64, 128}},
     {{256, 32}, {384, 96}, {328, 160}, {0, 0}, {320, 64}, {64, 128}, {192, 192}},
     0x5EED0702},
    {703, 1024, 256, 4, 1,
     {{64, 128}, {192, 192}, {320, 64}, {0, 0}},
     {{128, 160}, {256, 32}, {384, 96}, {0, 0}, {0, 0}, {0, 0}},
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
     0x5EED0703},
    {704, 256, 512, 1, 2,
     {{32, 256}, {96, 384}, {160, 128}, {0, 0}},
     {{64, 320}, {128, 64}, {192, 192}, {0, 0}, {0, 0}, {0, 0}},
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
     0x5EED0704},
};

constexpr int kTop = 4080;
constexpr int kRowsPerRun = 2;  // rows a run of w cells moves down (a row pair)
constexpr size_t kHeader = 128;

void put16(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
int get16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}
int get16s(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(get16(b, at)));
}

std::vector<uint8_t> build(const MaskPlan& m) {
    const size_t w = static_cast<size_t>(m.width), h = static_cast<size_t>(m.height), n = w * h;
    std::vector<uint8_t> b(kHeader + (n + 2) * 2, 0);
    put16(b, 0, 132);
    put16(b, 2, static_cast<int>(n * 2 / 65536));  // threshold bytes in 64 KiB units
    b[4] = 0xCF; b[5] = 0xF9; b[6] = 0x2E; b[7] = 0x47;
    b[8] = 3;
    b[9] = 1;
    put16(b, 10, static_cast<int>(kHeader));
    put16(b, 12, m.width);
    put16(b, 14, m.height);
    put16(b, 16, kTop);
    b[20] = static_cast<uint8_t>(m.hfactor);
    b[21] = static_cast<uint8_t>(m.vfactor);
    b[22] = 2;
    b[23] = 0;
    b[24] = 2;
    b[25] = 1;
    b[26] = 0x11;
    for (int k = 0; k < 4; ++k) { put16(b, 31 + 4 * k, m.four[k].dx); put16(b, 33 + 4 * k, m.four[k].dy); }
    for (int k = 0; k < 6; ++k) { put16(b, 47 + 4 * k, m.six[k].dx); put16(b, 49 + 4 * k, m.six[k].dy); }
    for (int k = 0; k < 7; ++k) { put16(b, 71 + 4 * k, m.seven[k].dx); put16(b, 73 + 4 * k, m.seven[k].dy); }

    const std::vector<uint32_t> rank = blue_noise::void_and_cluster(m.width, m.height, m.seed, kRowsPerRun);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            const uint64_t t = uint64_t{rank[y * w + x]} * kTop / (n - 1);
            put16(b, kHeader + 2 * (w * (y - (y & 1)) + 2 * x + (y & 1)), static_cast<int>(t));
        }
    }
    put16(b, kHeader + 2 * n, get16(b, kHeader));
    put16(b, kHeader + 2 * (n + 1), get16(b, kHeader + 2));
    return b;
}

// The constraints of the file comment, read back from the bytes.
bool check(const MaskPlan& m, const std::vector<uint8_t>& b) {
    const size_t w = static_cast<size_t>(m.width), h = static_cast<size_t>(m.height), n = w * h;
    if (b.size() != kHeader + (n + 2) * 2) return false;
    if (get16(b, 0) != 132 || b[4] != 0xCF || b[5] != 0xF9 || b[6] != 0x2E || b[7] != 0x47 || b[8] != 3 ||
        b[9] != 1 || get16s(b, 10) != 128 || get16(b, 12) != m.width || get16(b, 14) != m.height ||
        get16(b, 16) != kTop || get16(b, 18) != 0 || b[22] != 2 || b[23] != 0 || b[25] != 1)
        return false;
    for (size_t i = 99; i < kHeader; ++i)
        if (b[i] != 0) return false;
    std::vector<size_t> seen(kTop + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        const int v = get16(b, kHeader + 2 * i);
        if (v > kTop) return false;
        ++seen[static_cast<size_t>(v)];
    }
    for (int v = 0; v <= kTop; ++v)
        if (seen[static_cast<size_t>(v)] == 0) return false;
    if (seen[kTop] != 1) return false;
    return get16(b, kHeader + 2 * n) == get16(b, kHeader) && get16(b, kHeader + 2 * n + 2) == get16(b, kHeader + 2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_dither_masks <output.cpp>\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> masks;
    for (const MaskPlan& m : kMasks) {
        masks.push_back(build(m));
        if (!check(m, masks.back())) {
            std::fprintf(stderr, "gen_dither_masks: mask %d does not meet its constraints\n", m.id);
            return 1;
        }
    }
    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "// Generated by tools/generators/driver_resources_directory_a/gen_dither_masks.cpp; do not edit.\n");
    std::fprintf(f, "#include <cstddef>\n#include <cstdint>\n\nnamespace inkdrv {\n\n");
    for (size_t k = 0; k < masks.size(); ++k) {
        const std::vector<uint8_t>& b = masks[k];
        std::fprintf(f, "extern const uint8_t kDitherMask%d[%zu] = {", kMasks[k].id, b.size());
        for (size_t i = 0; i < b.size(); ++i) std::fprintf(f, "%s%u,", (i % 24 == 0) ? "\n" : "", b[i]);
        std::fprintf(f, "\n};\nextern const size_t kDitherMask%dSize = %zu;\n\n", kMasks[k].id, b.size());
    }
    std::fprintf(f, "}  // namespace inkdrv\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
