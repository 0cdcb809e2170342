// Threshold curves and dot-size tables.
#include "driver/halftone/refine/refine_curves.h"

#include <iterator>

#include "common/bytes.h"
#include "driver/halftone/refine/refine_work.h"

namespace inkdrv::refine {

namespace {

// The x and y arrays pair up by index. Knots one apart in x make a step: here the curve falls from
// 4 x 297 = 1188 at 12 to 4 x 177 = 708 at 13.
constexpr int32_t kX0[] = {0, 12, 13, 20, 21, 36, 37, 45, 55, 70, 102, 125, 145, 160, 180, 200, 255};
constexpr int32_t kY0[] = {105, 297, 177, 220, 223, 265, 274, 298, 285, 300, 344, 389, 420, 463, 550, 550, 650};
constexpr int32_t kX1[] = {0, 5, 6, 10, 11, 16, 17, 24, 25, 29, 35, 45, 50, 55, 70, 85, 102, 125, 145, 160, 180, 200, 255};
constexpr int32_t kY1[] = {120, 195, 255, 292, 169, 201, 213, 237, 241, 250, 269, 295,
                           293, 286, 297, 324, 342, 390, 415, 463, 547, 550, 650};
constexpr int32_t kX2[] = {0, 1, 2, 5, 8, 14, 23, 40, 41, 48, 49, 102, 180, 255};
constexpr int32_t kY2[] = {70, 80, 100, 183, 242, 170, 190, 220, 280, 280, 290, 340, 550, 640};
// The repeated 255 at the end is harmless to build_dot_curve: at i = 255 the walk is still on the
// segment 200..255, so the zero-width last segment never becomes a divisor.
constexpr int32_t kX2b[] = {0,  4,  5,  7,  9,  13, 14, 16,  17,  21,  22,  28,  29,  32,
                            48, 49, 51, 52, 55, 60, 70, 102, 120, 150, 180, 200, 255, 255};
constexpr int32_t kY2b[] = {60,  150, 160, 210, 210, 100, 105, 112, 115, 130, 260, 273, 275, 282,
                            280, 294, 294, 286, 288, 294, 300, 350, 390, 430, 548, 553, 640, 640};
constexpr int32_t kX3[] = {0, 5, 8, 9, 16, 17, 24, 28, 29, 38, 48, 49, 55, 70, 85, 100, 120, 135, 150, 165, 180, 200,
                           220, 230, 255};
constexpr int32_t kY3[] = {48,  127, 171, 204, 302, 208, 236, 241, 243, 271, 277, 294, 287,
                           294, 327, 341, 382, 402, 430, 482, 546, 549, 586, 605, 645};

// N is deduced from both arrays, so a knot added to only one of them does not compile. The result
// points into the arrays, which must outlive it.
template <size_t N>
constexpr DotCurveKnots knots(const int32_t (&x)[N], const int32_t (&y)[N]) {
    return DotCurveKnots{static_cast<int>(N), x, y};
}

constexpr uint8_t kSmbSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};

}  // namespace

DotCurveKnots dot_curve_knots(int kind, int bits_per_dot) {
    switch (kind) {
    case 0: return knots(kX0, kY0);
    case 1: return knots(kX1, kY1);
    // Only these kinds depend on the bit depth, and they share their tables.
    case 2:
    case 4:
    case 5:
        if (bits_per_dot == 2) return knots(kX2, kY2);
        if (bits_per_dot == 1) return knots(kX2b, kY2b);
        return {0, nullptr, nullptr};
    case 3: return knots(kX3, kY3);
    default: return {0, nullptr, nullptr};
    }
}

void build_dot_curve(int kind, int bits_per_dot, int32_t* curve) {
    const DotCurveKnots t = dot_curve_knots(kind, bits_per_dot);
    // A single knot spans no segment, and an empty table has null pointers.
    if (t.n < 2) return;
    int k = 0;
    for (int i = 0; i < 256; ++i) {
        // One step per level is enough because the knots are integers that ascend strictly up to
        // the first 255. The bound on k keeps k + 1 a valid index.
        if (k + 2 < t.n && i > t.x[k + 1]) ++k;
        // y0 + (i - x0)(y1 - y0)/(x1 - x0) + 1/2, truncated, in exact integers
        // (the values are positive, so truncation is the floor).
        const int64_t x0 = t.x[k], dx = t.x[k + 1] - t.x[k];
        const int64_t y0 = 4 * int64_t{t.y[k]}, dy = 4 * (int64_t{t.y[k + 1]} - t.y[k]);
        // Numerator and divisor are doubled so that the added half stays an integer. For kind 0 at
        // i = 14: y0 = 708, dy = 172, dx = 7 give 10263 / 14, so 733 for the exact 732.57.
        curve[i] = static_cast<int32_t>((2 * y0 * dx + 2 * (i - x0) * dy + dx) / (2 * dx));
    }
}

// Both tables need room for 512 entries, even when the resource holds 256 records. A nonzero
// result can leave either table partly written.
int load_smb_table(const uint8_t* res, size_t size, SMB_STRUCT_tag* t0, SMB_STRUCT_tag* t1) {
    if (res == nullptr) return kResultBadTable;
    // Values from `data`: count records of three values, bytes (bytes_per 1,
    // unsigned) or signed little-endian 16-bit values (bytes_per 2).
    auto read_values = [&](size_t data, int count, int bytes_per, int shift) -> int {
        // The whole extent is checked before the first read: 512 records of 16-bit values at
        // offset 32 need 3104 bytes.
        const size_t need = data + static_cast<size_t>(count) * 3 * static_cast<size_t>(bytes_per);
        if (need > size) return kResultBadTable;
        const uint8_t* p = res + data;
        for (int i = 0; i < count; ++i) {
            int32_t v[3];
            for (int c = 0; c < 3; ++c, p += bytes_per) {
                const int32_t raw = bytes_per == 1 ? int32_t{p[0]} : int32_t{read_le16s(p)};
                // Scales to sixteenths of a byte step: with shift 0 a byte of 255 becomes 4080,
                // with shift 4 the value stays as it is. Multiplying keeps negative values well
                // defined.
                v[c] = raw * (int32_t{1} << (4 - shift));
            }
            t0[i] = SMB_STRUCT_tag{v[0], v[1], v[2]};
        }
        return 0;
    };

    int count = 0, result = 0;
    // Direct form: 512 records of 16-bit values with shift 0..4, or of bytes
    // with shift 0; the built-in colour tables take it.
    bool direct = false;
    if (size >= 24) {
        const int d_count = read_le16s(res + 18), d_bits = read_le16s(res + 20), d_shift = read_le16s(res + 22);
        // A mismatch is no error here; the resource then goes on to the signature and headerless
        // tests.
        if (d_count == 512 && ((d_bits == 16 && d_shift >= 0 && d_shift <= 4) ||
                               ((d_bits == 0 || d_bits == 8) && d_shift == 0))) {
            direct = true;
            count = 512;
            result = read_values(32, 512, d_bits == 16 ? 2 : 1, d_shift);
        }
    }
    if (!direct) {
        int type;
        if (size >= 12 && res[4] == kSmbSignature[0] && res[5] == kSmbSignature[1] && res[6] == kSmbSignature[2] &&
            res[7] == kSmbSignature[3]) {
            type = static_cast<int>(read_le32(res + 8));
        } else if (size >= 4 && res[0] == 0 && res[1] == 0 && res[2] == 0 && res[3] < 21) {
            // Headerless form: records start at byte 0, so these bytes are an all-zero first
            // record and a low first value in the second. The -1 selects data offset 0 below.
            type = -1;
        } else {
            return kSmbBadForm;
        }
        int channels = 3, bits = 8, shift = 0, flag = 0;
        size_t data = 32;
        count = 256;
        if (type != -1 && size < 26) return kResultBadTable;  // the header fields must be there
        // Fields a type does not read keep the defaults set above, so type 0 is always 8-bit with
        // shift 0.
        switch (type) {
        case -1: data = 0; break;
        case 0:
            channels = read_le16(res + 16);
            count = read_le16(res + 18);
            break;
        case 2:
            channels = res[16];
            count = read_le16(res + 18);
            // This type stores bytes per value: 1 gives 8 bits, 2 gives 16.
            bits = res[20] * 8;
            break;
        case 3:
            channels = read_le16(res + 16);
            count = read_le16(res + 18);
            bits = read_le16(res + 20);
            shift = read_le16(res + 22);
            flag = read_le16(res + 24);
            break;
        default: return kSmbBadForm;
        }
        if (channels != 3 || (bits != 8 && bits != 16)) return kSmbBadForm;
        // The count limit also keeps read_values within the 512 entries of t0.
        if (flag != 0 || shift > 4 || (count != 256 && count != 512)) return kSmbBadValues;
        result = read_values(data, count, bits / 8, shift);
    }
    if (result != 0) return result;

    if (count == 256) {
        // Widen to 512 levels: even levels copy, odd levels average their
        // neighbours, the last two copy level 255.
        WORK_STRUCT_tag scratch{};
        const int code = alloc_workstruct(&scratch, 12288, 1);
        if (code != 0) return code;
        auto* src = static_cast<SMB_STRUCT_tag*>(scratch.pointer);
        // Widening in place would overwrite records not yet read: writing t0[1] for level 0
        // destroys source level 1.
        for (int i = 0; i < 256; ++i) src[i] = t0[i];
        for (int i = 0; i < 255; ++i) {
            t0[2 * i] = src[i];
            // The halves round down: neighbours 16 and 32 give 24, 3 and 4 give 3.
            t0[2 * i + 1] = SMB_STRUCT_tag{(src[i].small + src[i + 1].small) >> 1,
                                           (src[i].medium + src[i + 1].medium) >> 1,
                                           (src[i].big + src[i + 1].big) >> 1};
        }
        t0[510] = src[255];
        t0[511] = src[255];
        if (const int released = release_workstruct(&scratch); released != kResultOk) return released;
    }

    for (int i = 0; i < 512; ++i) {
        const SMB_STRUCT_tag& s = t0[i];
        // Cumulative from the big dot upwards: {100, 200, 50} becomes {350, 250, 50}. The range
        // check is on these sums, so three amounts that each fit can still be refused together.
        t1[i] = SMB_STRUCT_tag{s.small + s.medium + s.big, s.medium + s.big, s.big};
        for (int32_t v : {t1[i].small, t1[i].medium, t1[i].big}) {
            if (v < 0 || v > FULL_DOT_LEVEL) return kSmbBadValues;
        }
    }
    return 0;
}

}  // namespace inkdrv::refine
