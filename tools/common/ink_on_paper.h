// How ink on paper looks: the physical constants and the pointwise maths
// shared by the print model of the stream decoder (what a decoded page shows)
// and the colour-container generator (what a separation should lay down).
//
// Ink is counted in solids: one solid is one full layer of one ink, 11.7 pl
// per (1/720 in)^2 (9.4 nl/mm^2).  Densities add per ink and per channel
// (R, G, B), the paper caps what it can show, reflectance is 10^-D', and
// lightness is measured in CIELAB against the paper as white.
//
// Only + - * / and the functions below, so that a generator built on it
// writes the same bytes on every platform: `ExpApprox`/`Pow10` and
// `CubeRoot` are this file's own, not the C library's.
#pragma once

#include <cstdint>

namespace inktools::ink {

// Inks in the order the decoder reports them.
enum Ink : int { kCyan = 0, kMagenta, kYellow, kBlack, kLightCyan, kLightMagenta, kInkCount };

// One solid: picolitres over a (1/720 in)^2 square.
inline constexpr double kSolidPicolitres = 11.7;
// Dot-size fallback (picolitres of codes 1, 2, 3) for a stream that sends no table.
inline constexpr double kDefaultDropPicolitres[4] = {0.0, 5.0, 10.0, 18.0};

// Ink spread on paper and the eye's blur at about 30 cm, in millimetres (Gaussian sigma).
inline constexpr double kInkSpreadSigmaMm = 0.03;
inline constexpr double kEyeBlurSigmaMm = 0.09;
// The paper's density limit: D' = D / (1 + (D / kDensityLimit)^4)^(1/4).
inline constexpr double kDensityLimit = 2.4;

// Optical density per solid of each ink, per channel R, G, B.
inline constexpr double kDensityPerSolid[kInkCount][3] = {
    {1.40, 0.45, 0.15},         // cyan
    {0.12, 1.30, 0.45},         // magenta
    {0.03, 0.12, 1.10},         // yellow
    {2.00, 2.00, 2.00},         // black
    {0.42, 0.135, 0.045},       // light cyan: 0.3 of cyan
    {0.036, 0.39, 0.135},       // light magenta: 0.3 of magenta
};

// The neutral density one solid of an ink adds: its density averaged over
// R, G and B (how dark it makes a grey, before the paper's limit).
inline constexpr double NeutralDensityPerSolid(int ink) {
    return (kDensityPerSolid[ink][0] + kDensityPerSolid[ink][1] + kDensityPerSolid[ink][2]) / 3.0;
}

// Solids that one dot of `picolitres` lays on its cell at hres x vres dpi.
inline constexpr double DotSolids(double picolitres, int hres, int vres) {
    return picolitres / kSolidPicolitres * (double(hres) * double(vres)) / (720.0 * 720.0);
}

// The paper's limit on a density.
inline double LimitDensity(double d) {
    if (d <= 0.0) return 0.0;
    const double q = d / kDensityLimit;
    const double q4 = q * q * q * q;
    // (1 + q4)^(1/4) by two square roots.
    double s = 1.0 + q4;
    double r = s;  // Newton square roots from above
    for (int i = 0; i < 60; ++i) { double n = 0.5 * (r + s / r); if (n >= r) break; r = n; }
    double t = r; s = r;
    for (int i = 0; i < 60; ++i) { double n = 0.5 * (t + s / t); if (n >= t) break; t = n; }
    return d / t;
}

// e^x for |x| up to about 40, by halving and a Taylor series.
inline double ExpApprox(double x) {
    int halvings = 0;
    while (x > 0.5 || x < -0.5) { x *= 0.5; ++halvings; }
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 20; ++k) { term *= x / k; sum += term; }
    while (halvings-- > 0) sum *= sum;
    return sum;
}

// Reflectance 10^-d of a (limited) density.
inline double Reflectance(double limited_density) {
    return ExpApprox(-limited_density * 2.302585092994046);
}

// Cube root of a non-negative value by Newton steps.
inline double CubeRoot(double v) {
    if (v <= 0.0) return 0.0;
    double r = v > 1.0 ? v : 1.0;
    for (int i = 0; i < 200; ++i) {
        const double n = (2.0 * r + v / (r * r)) / 3.0;
        if (n >= r) break;
        r = n;
    }
    return r;
}

struct Lab { double L, a, b; };

// Linear sRGB reflectances (paper = 1, 1, 1) to CIELAB with the paper as white.
inline Lab LinearRgbToLab(double r, double g, double b) {
    // sRGB primaries; X, Y, Z relative to the paper's own (the rows' sums).
    const double X = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.9504700;
    const double Y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / 1.0000001;
    const double Z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.0888300;
    auto f = [](double t) {
        constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
        return t > e ? CubeRoot(t) : (k * t + 16.0) / 116.0;
    };
    const double fx = f(X), fy = f(Y), fz = f(Z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// What an even layer of inks (solids per ink) looks like: CIELAB, no spread.
inline Lab SolidsToLab(const double solids[kInkCount]) {
    double refl[3];
    for (int c = 0; c < 3; ++c) {
        double d = 0.0;
        for (int i = 0; i < kInkCount; ++i) d += solids[i] * kDensityPerSolid[i][c];
        refl[c] = Reflectance(LimitDensity(d));
    }
    return LinearRgbToLab(refl[0], refl[1], refl[2]);
}

}  // namespace inktools::ink
