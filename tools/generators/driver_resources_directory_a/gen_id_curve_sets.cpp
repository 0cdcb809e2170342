// gen_id_curve_sets <output.cpp>
//
// Writes the 20 ID curve sets of directory A (ids 911-925, 927, 928, 930,
// 931, 934, one per print mode): 51 tone curves of 256 bytes each, curve r
// at byte 256 r, used by the head-ID density correction for a head of
// rank r.
//
// A head of rank r puts down (25 - r) steps more ink than a nominal head
// needs, each step worth A/25 of the ink amount, where A is the set's
// amplitude (per mille, by print mode: finer dots react more strongly to a
// head's drop volume).  The curve rescales the LUT's ink amounts by
//   s = 1 + A (25 - r) / 25000
// so that the head prints the nominal density:
//   - r > 25 (a heavy head): out = s x, every value lowered, full ink ending
//     below 255;
//   - r < 25 (a light head): out = s x as far as it goes, rounded into 255
//     by a short quadratic shoulder (a smooth minimum of s x and 255 whose
//     half-width is half the overshoot 255 (s - 1)), so that full ink is
//     reached before the last input level without a kink;
//   - r = 25: the identity.
// Everything is computed in 64-bit integers (rationals with denominator
// 50000 and exact rounding to nearest), so both platforms write the same
// bytes.
//
// Constraints the output meets (checked here before anything is written):
//   - 20 sets of exactly 51 x 256 = 13056 bytes, ids as listed above;
//   - curve 25 is the identity; every curve maps 0 to 0 and never falls;
//   - the curves of a set are ordered by rank: curve r >= curve r + 1 at
//     every input;
//   - curves below 25 never lower a value, raise some mid-tone (64..191)
//     and reach 255 at input 254 at the latest;
//   - curves above 25 never raise a value, lower some mid-tone and end
//     below 255;
//   - set 911: curve 0 maps 128 to 137, curve 50 maps 128 to 119 and 255
//     to 237.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "gen_id_curve_sets: %s\n", why.c_str());
    std::exit(1);
}

constexpr int kRanks = 51;
constexpr int kIdentity = 25;
constexpr size_t kSetSize = kRanks * 256;

// The sets in id order with their amplitudes (per mille): 360 dpi modes
// about 7 %, 720 dpi about 8 %, 1440 dpi about 9 %, 2880 dpi about 10 %.
struct SetParams {
    int id;
    int amplitude;
};
constexpr SetParams kSets[] = {
    {911, 70}, {912, 80}, {913, 72},  {914, 74}, {915, 82}, {916, 90}, {917, 100},
    {918, 105}, {919, 80}, {920, 88}, {921, 98}, {922, 102}, {923, 74}, {924, 82},
    {925, 90}, {927, 86}, {928, 92}, {930, 88}, {931, 89}, {934, 104},
};
constexpr size_t kSetCount = sizeof kSets / sizeof kSets[0];
static_assert(kSetCount == 20);

// Denominator of the scale factor: s = S / kScale.
constexpr int64_t kScale = 25000;

// Rounds num / den (both non-negative, den positive) to the nearest integer.
int64_t round_div(int64_t num, int64_t den) {
    return (2 * num + den) / (2 * den);
}

uint8_t curve_value(int amplitude, int rank, int x) {
    const int64_t s = kScale + static_cast<int64_t>(amplitude) * (kIdentity - rank);
    if (rank >= kIdentity) return static_cast<uint8_t>(round_div(x * s, kScale));
    // In units of 1 / (2 kScale): u = s x, t = 255, k = half the overshoot.
    const int64_t u = 2 * x * s;
    const int64_t t = 2 * 255 * kScale;
    const int64_t k = 255 * (s - kScale);
    const int64_t d = u - t;
    const int64_t low = u < t ? u : t;
    int64_t out = 0;
    if (d <= -k) {
        out = round_div(u, 2 * kScale);
    } else if (d >= k) {
        out = 255;
    } else {
        // low - (k - |d|)^2 / (4k), over the common denominator 4k.
        const int64_t gap = k - (d < 0 ? -d : d);
        const int64_t num = low * 4 * k - gap * gap;
        out = round_div(num, 4 * k * 2 * kScale);
    }
    if (out < 0 || out > 255) fail("curve value outside 0..255");
    return static_cast<uint8_t>(out);
}

std::vector<uint8_t> build_set(int amplitude) {
    std::vector<uint8_t> set(kSetSize);
    for (int r = 0; r < kRanks; ++r) {
        for (int x = 0; x < 256; ++x) set[static_cast<size_t>(r) * 256 + x] = curve_value(amplitude, r, x);
    }
    return set;
}

void check_set(int id, const std::vector<uint8_t>& set) {
    const std::string name = "set " + std::to_string(id);
    if (set.size() != kSetSize) fail(name + ": wrong size");
    const auto at = [&](int r, int x) { return static_cast<int>(set[static_cast<size_t>(r) * 256 + x]); };
    for (int r = 0; r < kRanks; ++r) {
        const std::string curve = name + " curve " + std::to_string(r);
        if (at(r, 0) != 0) fail(curve + ": 0 does not map to 0");
        bool mid_changed = false;
        for (int x = 0; x < 256; ++x) {
            if (x > 0 && at(r, x) < at(r, x - 1)) fail(curve + ": falls");
            if (r + 1 < kRanks && at(r, x) < at(r + 1, x)) fail(curve + ": below the next rank's curve");
            if (r == kIdentity && at(r, x) != x) fail(curve + ": not the identity");
            if (r < kIdentity && at(r, x) < x) fail(curve + ": lowers a value");
            if (r > kIdentity && at(r, x) > x) fail(curve + ": raises a value");
            if (x >= 64 && x <= 191 && at(r, x) != x) mid_changed = true;
        }
        if (r != kIdentity && !mid_changed) fail(curve + ": leaves the mid-tones unchanged");
        if (r < kIdentity && at(r, 254) != 255) fail(curve + ": does not reach 255 early");
        if (r > kIdentity && at(r, 255) >= 255) fail(curve + ": ends at 255");
    }
    if (id == 911 && (at(0, 128) != 137 || at(50, 128) != 119 || at(50, 255) != 237))
        fail(name + ": telling values differ (0: 128 -> 137, 50: 128 -> 119, 255 -> 237)");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_id_curve_sets <output.cpp>\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> sets;
    for (size_t i = 0; i < kSetCount; ++i) {
        if (i > 0 && kSets[i].id <= kSets[i - 1].id) fail("ids out of order");
        sets.push_back(build_set(kSets[i].amplitude));
        check_set(kSets[i].id, sets.back());
    }

    FILE* out = std::fopen(argv[1], "w");
    if (!out) fail(std::string("cannot write ") + argv[1]);
    std::fprintf(out,
                 "// Written by gen_id_curve_sets at build time; do not edit.\n"
                 "#include <cstddef>\n"
                 "#include <cstdint>\n\n"
                 "namespace inkdrv {\n\n"
                 "extern const int32_t kIdCurveSetIds[%zu];\n"
                 "extern const uint8_t kIdCurveSetData[%zu][%zu];\n\n"
                 "const int32_t kIdCurveSetIds[%zu] = {",
                 kSetCount, kSetCount, kSetSize, kSetCount);
    for (size_t i = 0; i < kSetCount; ++i) std::fprintf(out, "%s%d", i ? ", " : "", kSets[i].id);
    std::fprintf(out, "};\n\n// 51 curves of 256 bytes per set, curve r at byte 256 r.\n"
                      "const uint8_t kIdCurveSetData[%zu][%zu] = {\n", kSetCount, kSetSize);
    for (size_t i = 0; i < kSetCount; ++i) {
        std::fprintf(out, "    {  // %d\n", kSets[i].id);
        for (size_t b = 0; b < kSetSize; b += 32) {
            std::fputs("        ", out);
            for (size_t j = b; j < b + 32; ++j) std::fprintf(out, "%u,", static_cast<unsigned>(sets[i][j]));
            std::fputc('\n', out);
        }
        std::fputs("    },\n", out);
    }
    std::fputs("};\n\n}  // namespace inkdrv\n", out);
    if (std::fclose(out) != 0) fail(std::string("cannot write ") + argv[1]);
    return 0;
}
