// Arithmetic shared by the analyser's objects.
//
// Truncation: every conversion of a floating-point value to an integer
// truncates toward zero; values beyond the 32-bit range (and NaN) are
// clamped so that no conversion is undefined.
//
// Trigonometry: sine, cosine and arctangent are computed here in plain
// double arithmetic instead of by the mathematics library, whose results
// differ in the last bit between x86-64 and 32-bit x86.  With SSE2 double
// arithmetic on both, these give the same bits on every platform, so the
// angles and rectangles the analyser reports do not depend on the machine.
// Accuracy is within one unit in the last place.
#pragma once

#include <cstdint>

namespace inkdrv::analyzer_math {

inline int32_t trunc32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline double abs_d(double v) { return v < 0 ? -v : v; }

namespace detail {

// Polynomial kernels on [-pi/4, pi/4]; x + y is the reduced argument.
inline double kernel_sin(double x, double y) {
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    const double z = x * x;
    const double v = z * x;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

inline double kernel_cos(double x, double y) {
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                     C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                     C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
    const double z = x * x;
    const double w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    const double u = 1.0 - hz;
    return u + (((1.0 - u) - hz) + (z * r - x * y));
}

// x = n pi/2 + (y0 + y1), |y0 + y1| <= about pi/4.  Exact enough for the
// arguments the analyser uses (a few radians); larger arguments stay
// deterministic but lose accuracy.
inline int32_t reduce(double x, double* y0, double* y1) {
    constexpr double kInvPio2 = 6.36619772367581382433e-01;
    constexpr double kPio2_1 = 1.57079632673412561417e+00;   // first 33 bits of pi/2
    constexpr double kPio2_1t = 6.07710050650619224932e-11;  // pi/2 - kPio2_1
    const double q = x * kInvPio2;
    const double fn = q < 0 ? -static_cast<double>(trunc32(-q + 0.5))
                            : static_cast<double>(trunc32(q + 0.5));
    const double r = x - fn * kPio2_1;
    const double w = fn * kPio2_1t;
    *y0 = r - w;
    *y1 = (r - *y0) - w;
    return static_cast<int32_t>(fn);
}

}  // namespace detail

inline double sin_d(double x) {
    if (abs_d(x) <= 7.85398163397448278999e-01) return detail::kernel_sin(x, 0.0);
    double y0, y1;
    const int32_t n = detail::reduce(x, &y0, &y1);
    switch (n & 3) {
    case 0: return detail::kernel_sin(y0, y1);
    case 1: return detail::kernel_cos(y0, y1);
    case 2: return -detail::kernel_sin(y0, y1);
    default: return -detail::kernel_cos(y0, y1);
    }
}

inline double cos_d(double x) {
    if (abs_d(x) <= 7.85398163397448278999e-01) return detail::kernel_cos(x, 0.0);
    double y0, y1;
    const int32_t n = detail::reduce(x, &y0, &y1);
    switch (n & 3) {
    case 0: return detail::kernel_cos(y0, y1);
    case 1: return -detail::kernel_sin(y0, y1);
    case 2: return -detail::kernel_cos(y0, y1);
    default: return detail::kernel_sin(y0, y1);
    }
}

inline double atan_d(double x) {
    constexpr double kHi[4] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                               9.82793723247329054082e-01, 1.57079632679489655800e+00};
    constexpr double kLo[4] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                               1.39033110312309984516e-17, 6.12323399573676603587e-17};
    constexpr double aT[11] = {
        3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
        -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
        6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
        -3.65315727442169155270e-02, 1.62858201153657823623e-02};
    if (!(x == x)) return x;
    const bool negative = x < 0;
    double a = negative ? -x : x;
    if (a >= 7.378697629483821e19) return negative ? -(kHi[3] + kLo[3]) : kHi[3] + kLo[3];
    int id;
    if (a < 0.4375) {
        if (a < 7.450580596923828e-09) return x;
        id = -1;
    } else if (a < 1.1875) {
        if (a < 0.6875) {
            id = 0;
            a = (2.0 * a - 1.0) / (2.0 + a);
        } else {
            id = 1;
            a = (a - 1.0) / (a + 1.0);
        }
    } else if (a < 2.4375) {
        id = 2;
        a = (a - 1.5) / (1.0 + 1.5 * a);
    } else {
        id = 3;
        a = -1.0 / a;
    }
    const double z = a * a;
    const double w = z * z;
    const double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0) return negative ? -(a - a * (s1 + s2)) : a - a * (s1 + s2);
    const double r = kHi[id] - ((a * (s1 + s2) - kLo[id]) - a);
    return negative ? -r : r;
}

}  // namespace inkdrv::analyzer_math
