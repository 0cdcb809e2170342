// Image adjustment: curve construction, line and pixel application,
// sharpening, tone curves and the integer gamma function.
#include "driver/color/adjust/image_adjust.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "driver/color/builder/color_table.h"
#include "common/bytes.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

// round(5000 x ln p) for the primes 2..509.  Every value lies at least
// 0.0029 away from a rounding tie (the closest are 317, 439 and 479), so a
// double-precision logarithm reproduces the table on any platform.
const int32_t kLogPrimes[97] = {
    3466,  5493,  8047,  9730,  11989, 12825, 14166, 14722, 15677, 16836, 17170, 18055, 18568, 18806, 19251,
    19851, 20388, 20554, 21023, 21313, 21452, 21847, 22094, 22443, 22874, 23076, 23174, 23364, 23457, 23637,
    24221, 24376, 24600, 24672, 25020, 25086, 25281, 25469, 25590, 25766, 25937, 25992, 26261, 26313, 26416,
    26467, 26759, 27036, 27125, 27169, 27255, 27382, 27424, 27627, 27745, 27861, 27974, 28011, 28120, 28192,
    28227, 28401, 28634, 28699, 28731, 28795, 29011, 29100, 29247, 29275, 29332, 29417, 29527, 29608, 29688,
    29740, 29818, 29920, 29970, 30069, 30189, 30213, 30331, 30354, 30422, 30468, 30535, 30623, 30667, 30689,
    30732, 30859, 30941, 30982, 31063, 31103, 31162,
};

namespace {

// The trial divisors of fixed_log: the first nine primes.
constexpr int32_t kTrialPrimes[9] = {2, 3, 5, 7, 11, 13, 17, 19, 23};

// The primes 2..509 in order, index for index with kLogPrimes.  A number up
// to 509 is prime when none of the trial primes below it divides it
// (23 x 23 = 529 is the first composite the trial divisors cannot see).
constexpr std::array<int32_t, 97> make_primes() {
    std::array<int32_t, 97> primes{};
    size_t n = 0;
    for (int32_t c = 2; c <= 509; ++c) {
        bool prime = true;
        for (int32_t p : kTrialPrimes) {
            if (p < c && c % p == 0) prime = false;
        }
        if (prime) primes[n++] = c;
    }
    return primes;
}
constexpr std::array<int32_t, 97> kPrimes = make_primes();
static_assert(kPrimes[0] == 2 && kPrimes[9] == 29 && kPrimes[96] == 509);

int32_t clamp255(int64_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v);
}

bool adjustment_in_range(int32_t v) {
    return v >= -50 && v <= 50;
}

bool gamma_in_range(int32_t v) {
    return v >= 100 && v <= 300;
}

// Page gamma (key 1; 150 when absent or 0) and the curve blob (key 0x100)
// of the settings list.
struct CurveSettings {
    int32_t gamma = 150;
    const TONE_BLOB_STRUCT_tag* blob = nullptr;
};

CurveSettings read_curve_settings(const DEVICE_INFO_STRUCT_tag& device) {
    CurveSettings s;
    if (device.settings == nullptr) return s;
    if (const void* g = find_setting(kSettingGamma, device.settings)) {
        const int32_t v = *static_cast<const int32_t*>(g);
        if (v != 0) s.gamma = v;
    }
    s.blob = static_cast<const TONE_BLOB_STRUCT_tag*>(find_setting(kSettingToneBlob, device.settings));
    return s;
}

// The three 256-byte curves of a blob, or null when the blob cannot hold
// them.  A blob that begins "TUNA" carries its header length as LE32 at byte
// 100; the curves follow the header, and header plus curves must lie inside
// the blob.
const uint8_t* blob_curves(const TONE_BLOB_STRUCT_tag& blob) {
    if (blob.data == nullptr) return nullptr;
    size_t start = 0;
    if (blob.size >= 4 && std::memcmp(blob.data, "TUNA", 4) == 0) {
        if (blob.size < 104) return nullptr;
        start = read_le32(blob.data + 100);
    }
    if (start > blob.size || blob.size - start < 3 * 256) return nullptr;
    return blob.data + start;
}

// Offsets, gamma and smoothing on top of the brightness and contrast curve.
// With offsets null the three curves come out equal (the tone curves).
void finish_curves(const int32_t c[256], int32_t gamma, int32_t base, const int32_t* offsets,
                   int32_t out[3][256]) {
    const int32_t percent = gamma * 100 / base;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t g = gamma != base ? gamma_level(i, percent) - i : 0;
        for (int k = 0; k < 3; ++k) {
            const int32_t offset = offsets != nullptr ? offsets[k] : 0;
            out[k][i] = clamp255(static_cast<int64_t>(offset) + c[i] + g);
        }
    }
    // Running three-point average: each step sees the already smoothed
    // entry below it; entries 0, 254 and 255 stay.
    for (int k = 0; k < 3; ++k) {
        for (int32_t i = 1; i <= 253; ++i) out[k][i] = (out[k][i] + out[k][i - 1] + out[k][i + 1]) / 3;
    }
}

// Saturation of one non-neutral pixel: the smallest channel stays, the other
// two move away from it (p2 when blue is the smallest, p1 otherwise).
void saturate(int32_t& r, int32_t& g, int32_t& b, int32_t s) {
    const int32_t p1 = 100 + s;
    const int32_t p2 = 100 + s * 80 / 100;
    if (b < r && b < g) {
        r = std::min(255, (r - b) * p2 / 100 + b);
        g = std::min(255, (g - b) * p2 / 100 + b);
    } else if (g < r && g <= b) {
        r = std::min(255, (r - g) * p1 / 100 + g);
        b = std::min(255, (b - g) * p1 / 100 + g);
    } else {
        g = std::min(255, (g - r) * p1 / 100 + r);
        b = std::min(255, (b - r) * p1 / 100 + r);
    }
}

// Sharpening of a line: base holds the pixels the luminance is taken from
// and the values the correction is added to; the result goes to dst (which
// may be base).  Pixels whose luminance differs from neither neighbour's by
// more than 20 keep their value, as do the two pixels at each end; with
// guard95 a pixel also keeps its value when any channel differs from the
// same channel of a neighbour by more than 95.  All decisions are taken on
// the unchanged line before anything is written, so dst may equal base.
int sharpen_pixels(uint32_t count, const uint8_t* base, uint8_t* dst, const int32_t pos[3], size_t bpp,
                   int32_t mode, bool guard95) {
    if (base != dst) std::memmove(dst, base, static_cast<size_t>(count) * bpp);
    if (count < 5) return 0;
    if (count > MEM_MAX_BLOCK / 2) return kResultAllocFailed;
    void* handle = nullptr;
    uint8_t* buffer = nullptr;
    const int rc = mem_alloc_locked_array(static_cast<size_t>(count) * 2, &handle, &buffer);
    if (rc != 0) return rc;
    uint8_t* y = buffer;
    uint8_t* keep = buffer + count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = base + i * bpp;
        y[i] = static_cast<uint8_t>((59 * p[pos[1]] + 30 * p[pos[0]] + 11 * p[pos[2]]) / 100);
    }
    for (uint32_t i = 2; i + 2 < count; ++i) {
        const int32_t dl = y[i] - y[i - 1];
        const int32_t dr = y[i] - y[i + 1];
        bool unchanged = dl >= -20 && dl <= 20 && dr >= -20 && dr <= 20;
        if (!unchanged && guard95) {
            const uint8_t* p = base + i * bpp;
            for (int k = 0; k < 3; ++k) {
                const int32_t v = p[pos[k]];
                const int32_t l = p[pos[k] - static_cast<int32_t>(bpp)];
                const int32_t r = p[pos[k] + bpp];
                if (v - l > 95 || l - v > 95 || v - r > 95 || r - v > 95) unchanged = true;
            }
        }
        keep[i] = unchanged ? 1 : 0;
    }
    for (uint32_t i = 2; i + 2 < count; ++i) {
        if (keep[i] != 0) continue;
        int32_t e = 0;
        switch (mode) {
            case 1: e = 2 * y[i] - y[i - 1] - y[i + 1]; break;
            case 2: e = 2 * y[i] - y[i - 2] - y[i + 2]; break;
            default: e = 4 * y[i] - y[i - 1] - y[i + 1] - y[i - 2] - y[i + 2]; break;
        }
        uint8_t* d = dst + i * bpp;
        for (int k = 0; k < 3; ++k) d[pos[k]] = static_cast<uint8_t>(clamp255(d[pos[k]] + e));
    }
    return mem_unlock_free(handle);
}

}  // namespace

bool pixel_layout(int32_t layout, int32_t pos[3], int32_t* bytes_per_pixel) {
    switch (layout) {
        case 1: pos[0] = 0; pos[1] = 1; pos[2] = 2; *bytes_per_pixel = 3; return true;
        case 2: pos[0] = 2; pos[1] = 1; pos[2] = 0; *bytes_per_pixel = 3; return true;
        case 3: pos[0] = 1; pos[1] = 2; pos[2] = 3; *bytes_per_pixel = 4; return true;
        case 7: pos[0] = 0; pos[1] = 1; pos[2] = 2; *bytes_per_pixel = 4; return true;
        default: return false;
    }
}

void brightness_contrast_curve(int32_t b, int32_t a, int32_t c[256]) {
    for (int32_t i = 0; i < 256; ++i) c[i] = i;
    // The cubic pieces multiply a curve value three times by a slope factor.
    // In 32 bits these products wrap at strong settings (contrast 40 or more
    // with a brightness of 42 or more either way), which would put isolated
    // 255s into a black run or 0s into a white run.  They are formed in 64
    // bits, which gives the exact value (and so the clamped 0 and 255) and
    // agrees with 32 bits wherever 32 bits do not overflow.  Every division
    // truncates toward zero, in the order written.
    constexpr int64_t kScale = 100 * 65536;
    if (b > 0) {
        const int32_t k = 10000 / (100 - b);
        const int32_t j = ((300 - k) * 256) / (2 * k);
        const int64_t q = static_cast<int64_t>(k) * 65536 / ((3 * j - 768) * (j - 256));
        for (int32_t i = 0; i < 256; ++i) {
            if (i < j) {
                c[i] = k * c[i] / 100;
            } else {
                const int64_t t = c[i] - 256;
                c[i] = static_cast<int32_t>(t * q * t * t / kScale + 256);
            }
        }
        for (int32_t i = 0; i < 256; ++i) c[i] = clamp255(c[i]);
    } else if (b < 0) {
        const int32_t k = 10000 / (b + 100);
        const int32_t j = (768 * k - 76800) / (2 * k);
        const int64_t q = static_cast<int64_t>(k) * 65536 / (3 * j * j);
        for (int32_t i = 0; i < 256; ++i) {
            if (i < j) {
                const int64_t v = c[i];
                c[i] = static_cast<int32_t>(v * q * v * v / kScale);
            } else {
                c[i] = (k * c[i] + (100 - k) * 256) / 100;
            }
        }
        for (int32_t i = 0; i < 256; ++i) c[i] = clamp255(c[i]);
    }
    if (a < 0) {
        for (int32_t i = 0; i < 256; ++i) c[i] = ((a + 100) * c[i] - 128 * a) / 100;
        for (int32_t i = 0; i < 256; ++i) c[i] = clamp255(c[i]);
    } else if (a > 0) {
        const int32_t k = 10000 / (100 - a);
        const int32_t j1 = (384 * k - 38400) / (2 * k);
        const int32_t j2 = (128 * k + 38400) / (2 * k);
        const int64_t q1 = static_cast<int64_t>(k) * 65536 / (3 * j1 * j1);
        const int64_t q2 = static_cast<int64_t>(k) * 65536 / ((3 * j2 - 768) * (j2 - 256));
        for (int32_t i = 0; i < 256; ++i) {
            if (i < j1) {
                const int64_t v = c[i];
                c[i] = static_cast<int32_t>(v * q1 * v * v / kScale);
            } else if (i < j2) {
                c[i] = (k * c[i] + (100 - k) * 128) / 100;
            } else {
                const int64_t t = c[i] - 256;
                c[i] = static_cast<int32_t>(t * q2 * t * t / kScale + 256);
            }
        }
        for (int32_t i = 0; i < 256; ++i) c[i] = clamp255(c[i]);
    }
}

int adjust_create(const DEVICE_INFO_STRUCT_tag* device, const ADJUST_OPTION_STRUCT_tag* options, int32_t layout,
                  ADJUST_STATE_STRUCT_tag** state, int32_t gamma_base) {
    if (state == nullptr) return kColorBadArgument;
    *state = nullptr;
    void* handle = nullptr;
    ADJUST_STATE_STRUCT_tag* st = nullptr;
    const int rc = mem_alloc_locked_array(1, &handle, &st);
    if (rc != 0) return rc;
    // From here on the state is the caller's, finished or not.
    st->own_handle = handle;
    *state = st;

    if (!pixel_layout(layout, st->channel_pos, &st->bytes_per_pixel)) return kColorBadLayout;
    if (device == nullptr || options == nullptr) return kColorBadArgument;
    const CurveSettings settings = read_curve_settings(*device);

    if (device->reserved0 != 0) return kColorBadArgument;
    const int32_t words[6] = {device->brightness,        device->contrast,          device->saturation,
                              device->channel_offset[0], device->channel_offset[1], device->channel_offset[2]};
    for (int32_t w : words) {
        if (!adjustment_in_range(w)) return kColorBadArgument;
    }
    if (options->sharpen_mode < 0 || options->sharpen_mode > 3) return kColorBadSetting;
    if (!gamma_in_range(settings.gamma) || !gamma_in_range(gamma_base)) return kColorBadSetting;
    const uint8_t* blob = nullptr;
    if (settings.blob != nullptr) {
        blob = blob_curves(*settings.blob);
        if (blob == nullptr) return kResultBadTable;
    }

    int32_t c[256];
    brightness_contrast_curve(device->brightness, device->contrast, c);
    finish_curves(c, settings.gamma, gamma_base, device->channel_offset, st->curve);
    if (blob != nullptr) {
        for (int k = 0; k < 3; ++k) {
            for (int32_t i = 0; i < 256; ++i) st->curve[k][i] = blob[k * 256 + st->curve[k][i]];
        }
    }
    st->device_word0 = device->reserved0;
    st->saturation = device->saturation;
    st->sharpen_mode = options->sharpen_mode;
    st->layout = layout;
    return 0;
}

int adjust_line(ADJUST_STATE_STRUCT_tag* state, uint32_t count, const uint8_t* src, uint8_t* dst) {
    if (state == nullptr) return kResultLockFailed;
    if (count == 0) return 0;
    if (src == nullptr || dst == nullptr) return kColorBadArgument;
    int32_t pos[3];
    int32_t bpp = 0;
    if (!pixel_layout(state->layout, pos, &bpp)) return kColorBadLayout;
    const int32_t s = state->saturation;
    for (size_t n = 0; n < count; ++n) {
        const uint8_t* p = src + n * bpp;
        int32_t r = p[pos[0]];
        int32_t g = p[pos[1]];
        int32_t b = p[pos[2]];
        if (s != 0 && !(r == g && g == b)) saturate(r, g, b, s);
        uint8_t* d = dst + n * bpp;
        d[pos[0]] = static_cast<uint8_t>(state->curve[0][r]);
        d[pos[1]] = static_cast<uint8_t>(state->curve[1][g]);
        d[pos[2]] = static_cast<uint8_t>(state->curve[2][b]);
    }
    if (state->sharpen_mode <= 0) return 0;
    // The sharpening works on the adjusted line, so the curves stay in the
    // result whether or not the line was saturated.
    return sharpen_pixels(count, dst, dst, pos, static_cast<size_t>(bpp), state->sharpen_mode, false);
}

int adjust_pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t* out_r, uint8_t* out_g, uint8_t* out_b,
                 const ADJUST_STATE_STRUCT_tag* state) {
    if (state == nullptr) return kResultLockFailed;
    if (out_r == nullptr || out_g == nullptr || out_b == nullptr) return kColorBadArgument;
    int32_t cr = state->curve[0][r];
    int32_t cg = state->curve[1][g];
    int32_t cb = state->curve[2][b];
    if (state->saturation != 0 && !(cr == cg && cg == cb)) saturate(cr, cg, cb, state->saturation);
    *out_r = static_cast<uint8_t>(cr);
    *out_g = static_cast<uint8_t>(cg);
    *out_b = static_cast<uint8_t>(cb);
    return 0;
}

int adjust_destroy(ADJUST_STATE_STRUCT_tag* state) {
    if (state == nullptr) return 0;
    return mem_unlock_free(state->own_handle);
}

int sharpen_line(uint32_t count, const uint8_t* src, uint8_t* dst, uint32_t /*unused*/, int32_t layout,
                 const ADJUST_OPTION_STRUCT_tag* options) {
    if (layout != 1 && layout != 2 && layout != 3) return kSharpenBadLayout;
    if (options == nullptr || options->sharpen_mode < 0 || options->sharpen_mode > 3) return kSharpenBadMode;
    if (count == 0) return 0;
    if (src == nullptr || dst == nullptr) return kColorBadArgument;
    int32_t pos[3];
    int32_t bpp = 0;
    pixel_layout(layout, pos, &bpp);
    if (options->sharpen_mode == 0) {
        if (src != dst) std::memmove(dst, src, static_cast<size_t>(count) * static_cast<size_t>(bpp));
        return 0;
    }
    return sharpen_pixels(count, src, dst, pos, static_cast<size_t>(bpp), options->sharpen_mode, true);
}

int tone_curve_create(const DEVICE_INFO_STRUCT_tag* device, const ADJUST_OPTION_STRUCT_tag* /*options*/,
                      int32_t layout, ADJUST_STATE_STRUCT_tag* state, int32_t gamma_base) {
    if (state == nullptr) return kColorBadArgument;
    if (!pixel_layout(layout, state->channel_pos, &state->bytes_per_pixel)) return kColorBadLayout;
    if (device == nullptr) return kColorBadArgument;
    const CurveSettings settings = read_curve_settings(*device);
    if (settings.blob != nullptr) return kResultNotApplicable;
    if (device->reserved0 != 0 || !adjustment_in_range(device->brightness) ||
        !adjustment_in_range(device->contrast)) {
        return kColorBadArgument;
    }
    if (!gamma_in_range(settings.gamma) || !gamma_in_range(gamma_base)) return kColorBadSetting;
    int32_t c[256];
    brightness_contrast_curve(device->brightness, device->contrast, c);
    finish_curves(c, settings.gamma, gamma_base, nullptr, state->tone_curve);
    return 0;
}

int tone_curve_line(const ADJUST_STATE_STRUCT_tag* state, uint32_t count, const uint8_t* src, uint8_t* dst) {
    if (state == nullptr) return kResultLockFailed;
    if (count == 0) return 0;
    if (src == nullptr || dst == nullptr) return kColorBadArgument;
    const int32_t bpp = state->bytes_per_pixel;
    const int32_t* pos = state->channel_pos;
    if (bpp < 1 || bpp > 4) return kColorBadLayout;
    for (int k = 0; k < 3; ++k) {
        if (pos[k] < 0 || pos[k] >= bpp) return kColorBadLayout;
    }
    // Every pixel of the line is mapped (a 16-bit pixel counter would leave
    // the tail of a longer line untouched).
    for (size_t n = 0; n < count; ++n) {
        const uint8_t* p = src + n * bpp;
        uint8_t* d = dst + n * bpp;
        for (int k = 0; k < 3; ++k) d[pos[k]] = static_cast<uint8_t>(state->tone_curve[k][p[pos[k]]]);
    }
    return 0;
}

int32_t gamma_level(int32_t level, int32_t percent) {
    if (level <= 0) return 0;
    if (level >= 255) return 255;
    // 27706 = round(5000 ln 255) and 63855256 / 2048 is about 5000 ln 512:
    // x runs up to about 512 (level / 255) ^ (percent / 100), and x / 2 is
    // the level.  Once x / 2 passes 255 the clamped result cannot change,
    // which bounds the loop for any percent.
    const int64_t e = static_cast<int64_t>(percent) * 2048 / 100;
    const int64_t a = e * 27706 - 63855256;
    const int64_t t = e * fixed_log(level);
    if (a > t) return 0;
    int32_t x = 1;
    while (x < 513 && a + 2048 * static_cast<int64_t>(fixed_log(x)) <= t) x += 2;
    return clamp255(x / 2);
}

int32_t fixed_log(int32_t n) {
    if (n < 2) return 0;
    int32_t sum = 0;
    for (int q = 0; q < 9; ++q) {
        while (n % kTrialPrimes[q] == 0) {
            n /= kTrialPrimes[q];
            sum += kLogPrimes[q];
        }
    }
    if (n == 1) return sum;
    // What remains has no factor below 29: a prime up to 509 adds its table
    // value; anything larger adds nothing.
    const auto it = std::lower_bound(kPrimes.begin() + 9, kPrimes.end(), n);
    if (it != kPrimes.end() && *it == n) sum += kLogPrimes[it - kPrimes.begin()];
    return sum;
}

}  // namespace inkdrv
