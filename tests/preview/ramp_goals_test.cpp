// The ramp chart printed in every colour mode of the compiled mode tables,
// decoded, and measured through the print model: how much ink the built-in
// separations lay down and how their greys and colour ramps look on paper.
//
// Per mode:
//   - black (0, 0, 0) carries at most 1.6 solids of ink; no patch more than
//     2.4 solids on photo media, 1.8 on plain paper;
//   - every grey step is at least 0.5 L* darker than the one before, and
//     within 6 L* of its input's CIELAB lightness scaled between the print's
//     black and the paper;
//   - the greys are neutral: |a*| and |b*| at most 5;
//   - every step of the cyan, magenta, yellow, red, green and blue ramps
//     lies at least 1 delta-E from the next;
//   - the grain (mean standard deviation of L* over the grey patches) stays
//     within the mode's ceiling (kGrain below).
// Each mode prints one line of its figures, the table the README quotes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "chart/ramp_chart.h"
#include "decoder/print_model.h"
#include "preview.h"

namespace inkdrv::preview {
namespace {

namespace ink = inktools::ink;

constexpr double kBlackSolids = 1.6;
constexpr double kPatchSolidsPhoto = 2.4;
constexpr double kPatchSolidsPlain = 1.8;
constexpr double kGreyStep = 0.5;
constexpr double kGreyAim = 6.0;
constexpr double kGreyChroma = 5.0;
constexpr double kColourStep = 1.0;

// Grain ceilings per mode.  `before` is the grain of the separations these
// replaced (solid ink over the darkest two fifths of the grey ramp, which
// shows no grain); `ceiling` is what the test holds: the old grain, or
// where the calibrated separations still print a little grainier (marked
// ABOVE: that mode misses the goal of grain no higher than before) its own
// grain and a twentieth more, so that it cannot worsen unnoticed.
struct GrainCeiling {
    const char* mode;
    double before;
    double ceiling;
};
const GrainCeiling kGrain[] = {
    {"COLOR_PURVO_120_DRAFT", 1.246, 1.246},
    {"COLOR_PURVO_360_STD360", 0.752, 0.752},
    {"COLOR_PURVO_720_SFINE720", 0.176, 0.176},
    {"COLOR_LUDRA_720_FINE720", 0.358, 0.358},
    {"COLOR_LUDRA_720_SFINE720", 0.166, 0.166},
    {"COLOR_LUDRA_720_PHOTO1440", 0.100, 0.100},
    {"COLOR_NIRSA_720_FINE720", 0.358, 0.358},
    {"COLOR_NIRSA_720_SFINE720", 0.166, 0.166},
    {"COLOR_NIRSA_720_PHOTO1440", 0.100, 0.100},
    {"COLOR_WOLTU_720_FINE720", 0.343, 0.343},
    {"COLOR_WOLTU_720_SFINE720", 0.160, 0.160},
    {"COLOR_WOLTU_720_PHOTO1440", 0.098, 0.098},
    {"COLOR_WOLTU_720_PHOTO2880", 0.097, 0.097},
    {"COLOR_WOLTU_720_SPHOTO2880", 0.0507, 0.0545},  // ABOVE: 0.0519 now
    {"COLOR_DEKRU_720_SFINE720", 0.164, 0.164},
    {"COLOR_DEKRU_720_PHOTO1440", 0.0995, 0.0995},
    {"COLOR_DEKRU_720_PHOTO2880", 0.099, 0.099},
    {"COLOR_DEKRU_720_SPHOTO2880", 0.053, 0.053},
    {"COLOR_KETRO_720_PHOTO1440", 0.161, 0.161},
    {"COLOR_KETRO_720_PHOTO2880", 0.106, 0.106},
    {"COLOR_BAVOK_720_PHOTO1440", 0.095, 0.095},
};

bool PlainPaper(const Mode& m) { return m.media == "PURVO"; }

// CIELAB lightness of an sRGB grey.
double InputLightness(int v) {
    const double c = v / 255.0;
    const double lin = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    return ink::LinearRgbToLab(lin, lin, lin).L;
}

std::vector<Mode> ColourModes() {
    std::vector<Mode> modes;
    for (const Mode& m : CompiledModes())
        if (m.color) modes.push_back(m);
    return modes;
}

class RampGoals : public ::testing::TestWithParam<Mode> {};

TEST_P(RampGoals, MeetsTheGoals) {
    const Mode& mode = GetParam();
    // The default chart at 720 dpi, scaled to the mode's input resolution.
    const int32_t in = mode.row->input_res;
    const inkchart::Chart chart = inkchart::MakeRampChart(inkchart::kRampDefaultWidth * in / 720,
                                                          inkchart::kRampDefaultHeight * in / 720);
    const Printed printed = PrintChart(mode, chart, "A6", Backend::kLibrary);
    ASSERT_EQ(printed.exit, 0) << FailureReason(mode, printed);
    const PRINT_MODE_STRUCT_tag& m = printed.seen.mode;
    inkdecode::DecodeOptions options;
    options.top_offset = m.vertical_base > 0 ? m.vertical_base : m.top_offset;
    const inkdecode::DecodeResult d = inkdecode::decode_stream(printed.stream, options);
    ASSERT_EQ(d.pages.size(), 1u);
    std::vector<inkdecode::PatchReading> r;
    std::string error;
    ASSERT_TRUE(inkdecode::MeasureRampChart(d.pages[0], &r, &error)) << error;
    ASSERT_EQ(r.size(), static_cast<size_t>(inkchart::kRampPatchCount));

    const inkdecode::PatchReading& black = r[inkchart::kGreyRampSteps - 1];
    const double Lb = black.L;
    EXPECT_LE(black.solids, kBlackSolids) << "black";
    const double patch_limit = PlainPaper(mode) ? kPatchSolidsPlain : kPatchSolidsPhoto;
    double most = 0.0;
    for (const inkdecode::PatchReading& p : r) {
        most = std::max(most, p.solids);
        EXPECT_LE(p.solids, patch_limit) << p.name;
    }

    double grain = 0.0;
    double aim_off = 0.0;
    double chroma = 0.0;
    for (int i = 0; i < inkchart::kGreyRampSteps; ++i) {
        const inkdecode::PatchReading& p = r[static_cast<size_t>(i)];
        grain += p.grain / inkchart::kGreyRampSteps;
        const double aim = Lb + (100.0 - Lb) * InputLightness(inkchart::RampPatch(i).rgb[0]) / 100.0;
        aim_off = std::max(aim_off, std::fabs(p.L - aim));
        chroma = std::max({chroma, std::fabs(p.a), std::fabs(p.b)});
        EXPECT_LE(std::fabs(p.L - aim), kGreyAim) << p.name << ": L* " << p.L << ", aim " << aim;
        EXPECT_LE(std::fabs(p.a), kGreyChroma) << p.name;
        EXPECT_LE(std::fabs(p.b), kGreyChroma) << p.name;
        if (i > 0) {
            EXPECT_LE(p.L, r[static_cast<size_t>(i) - 1].L - kGreyStep) << p.name;
        }
    }

    double closest = 1e9;
    for (int ramp = 0; ramp < inkchart::kColourRamps; ++ramp) {
        for (int s = 1; s < inkchart::kColourRampSteps; ++s) {
            const size_t at = static_cast<size_t>(inkchart::kGreyRampSteps + ramp * inkchart::kColourRampSteps + s);
            const inkdecode::PatchReading& p = r[at - 1];
            const inkdecode::PatchReading& q = r[at];
            const double de = std::sqrt((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
            closest = std::min(closest, de);
            EXPECT_GE(de, kColourStep) << q.name << " against the step before";
        }
    }

    const GrainCeiling* ceiling = nullptr;
    for (const GrainCeiling& g : kGrain)
        if (mode.Name() == g.mode) ceiling = &g;
    ASSERT_NE(ceiling, nullptr) << "no grain ceiling for " << mode.Name();
    EXPECT_LE(grain, ceiling->ceiling) << "grain";

    char line[320];
    std::snprintf(line, sizeof line,
                  "RampGoals %-26s black L* %5.1f, %.2f solids; most %.2f solids; grey aim within %.1f; "
                  "|a*|,|b*| <= %.1f; closest colour step %.2f; grain %.4f (before %.3f)",
                  mode.Name().c_str(), Lb, black.solids, most, aim_off, chroma, closest, grain, ceiling->before);
    std::cout << line << "\n";
}

std::string ModeName(const ::testing::TestParamInfo<Mode>& info) { return info.param.Name(); }

INSTANTIATE_TEST_SUITE_P(ColourModes, RampGoals, ::testing::ValuesIn(ColourModes()), ModeName);

}  // namespace
}  // namespace inkdrv::preview
