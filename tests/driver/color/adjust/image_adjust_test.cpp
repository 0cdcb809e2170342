/*
 * Pins the numbers of the image adjustment: the integer logarithm and gamma levels, the brightness
 * and contrast curve, the per-channel curves built from them, saturation, sharpening and the
 * separate tone curves. Most tests fill a Page with settings, let adjust_create turn it into a
 * state, and run short pixel lines through adjust_line or look at the curves directly. Expected
 * values are exact integers, so a change in rounding, clamping or order of steps shows up.
 * Allocation failures are requested through alloc_fault, whose countdown is global and must be set
 * back to 0 afterwards.
 */
#include "driver/color/adjust/image_adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "driver/color/alloc_fault.h"
#include "driver/color/builder/color_table.h"
#include "driver/color/maths_fixture.h"

namespace {

using namespace inkdrv;

// A device record with chosen adjustments and a settings list holding the
// page gamma.
struct Page {
    // The records point at each other and at gamma, blob and entries inside the same object, so a
    // Page must not be copied or moved: the copy would still point into the old one.
    DEVICE_INFO_STRUCT_tag device{};
    int32_t gamma = 180;
    TONE_BLOB_STRUCT_tag blob{};
    std::vector<SETTINGS_ENTRY_STRUCT_tag> entries;
    SETTINGS_LIST_STRUCT_tag list{};
    ADJUST_OPTION_STRUCT_tag options{};

    Page() {
        entries.push_back({kSettingGamma, &gamma});
        attach();
    }
    // Has to run after each change to entries: push_back may move the array, and the count is a
    // copy.
    void attach() {
        list.count = static_cast<int32_t>(entries.size());
        list.entries = entries.data();
        device.settings = &list;
    }
    // Stores only the address of the bytes, so the vector must outlive the Page's use and must not
    // be resized meanwhile.
    void add_blob(const std::vector<uint8_t>& bytes) {
        blob.data = bytes.data();
        blob.size = bytes.size();
        entries.push_back({kSettingToneBlob, &blob});
        attach();
    }
};

// adjust_create with destroy on scope exit.
struct State {
    // Must stay declared before rc. Members are initialised in declaration order, and rc's
    // initialiser writes st; the other way round, the nullptr here would overwrite the new state
    // and leak it.
    ADJUST_STATE_STRUCT_tag* st = nullptr;
    int rc;
    State(const Page& page, int32_t layout, int32_t base)
        : rc(adjust_create(&page.device, &page.options, layout, &st, base)) {}
    // Runs after a refused create too, because a refusal still delivers a state to destroy.
    ~State() { EXPECT_EQ(adjust_destroy(st), 0); }
};

std::vector<uint8_t> random_line(size_t bytes, uint32_t seed) {
    maths_test::Bytes gen(seed);
    std::vector<uint8_t> line(bytes);
    for (auto& b : line) b = gen.next();
    return line;
}

TEST(FixedLog, PrimeTableAndFactorSums) {
    // The table is round(5000 ln p) for the primes up to 509.
    std::vector<int32_t> primes;
    // Trial division yields the primes in order, so index i here is index i of kLogPrimes; there
    // are 97 of them up to 509.
    for (int32_t p = 2; p <= 509; ++p) {
        bool prime = true;
        for (int32_t q = 2; q * q <= p; ++q) prime = prime && p % q != 0;
        if (prime) primes.push_back(p);
    }
    ASSERT_EQ(primes.size(), 97u);
    for (size_t i = 0; i < primes.size(); ++i) {
        EXPECT_EQ(kLogPrimes[i], std::lround(5000.0 * std::log(static_cast<double>(primes[i])))) << primes[i];
    }
    EXPECT_EQ(kLogPrimes[0], 3466);   // 2
    EXPECT_EQ(kLogPrimes[1], 5493);   // 3
    EXPECT_EQ(kLogPrimes[9], 16836);  // 29
    EXPECT_EQ(kLogPrimes[91], 30859); // 479, 0.003 above a tie
    EXPECT_EQ(kLogPrimes[96], 31162); // 509

    EXPECT_EQ(fixed_log(1), 0);
    // 12 = 2 * 2 * 3, and a repeated factor counts each time: 3466 + 3466 + 5493 = 12425.
    EXPECT_EQ(fixed_log(12), 2 * 3466 + 5493);
    EXPECT_EQ(fixed_log(12), 12425);
    EXPECT_EQ(fixed_log(29), 16836);
    EXPECT_EQ(fixed_log(29 * 4), 16836 + 2 * 3466);
    EXPECT_EQ(fixed_log(479), 30859);
    // Once the 3 is taken out, 509 is itself in the table and counts. In 31 * 37 below, what
    // remains is 1147, which is no table prime, so nothing is added although both factors are in
    // the table.
    EXPECT_EQ(fixed_log(509 * 3), 31162 + 5493);
    EXPECT_EQ(fixed_log(521), 0);       // a prime above the table adds nothing
    EXPECT_EQ(fixed_log(521 * 2), 3466);
    EXPECT_EQ(fixed_log(31 * 37), 0);   // no factor below 29, above 509
    EXPECT_EQ(fixed_log(0), 0);
}

TEST(GammaLevel, PinnedValues) {
    EXPECT_EQ(gamma_level(128, 100), 128);
    // 255 * (128 / 255)^0.83 is about 143.9, hence 144: a percentage below 100 brightens.
    EXPECT_EQ(gamma_level(128, 83), 144);
    EXPECT_EQ(gamma_level(64, 83), 81);
    for (int32_t p : {33, 83, 100, 180, 300}) {
        EXPECT_EQ(gamma_level(0, p), 0);
        EXPECT_EQ(gamma_level(255, p), 255);
    }
    // Percent 100 is the identity over the whole range, and the levels stay
    // within one of the power function elsewhere.
    for (int32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(gamma_level(i, 100), i) << i;
        for (int32_t p : {60, 83, 150, 250}) {
            // The bound of 1.5 is one level of error plus the half level that rounding the ideal
            // value may cost.
            const double ideal = 255.0 * std::pow(i / 255.0, p / 100.0);
            EXPECT_NEAR(gamma_level(i, p), ideal, 1.5) << i << " " << p;
        }
    }
    // Absurd percentages end in range instead of looping or overflowing.
    EXPECT_EQ(gamma_level(128, -1000000), 255);
    EXPECT_EQ(gamma_level(128, 1000000), 0);
}

TEST(BrightnessContrastCurve, ValuesBeforeSmoothing) {
    int32_t c[256];
    // The arguments are brightness, then contrast. The curve is raw here, while the curves in a
    // state have been smoothed as well.
    brightness_contrast_curve(50, 0, c);
    EXPECT_EQ(c[64], 129);
    EXPECT_EQ(c[128], 219);
    brightness_contrast_curve(0, 50, c);
    EXPECT_EQ(c[64], 18);
    EXPECT_EQ(c[160], 193);
    // Contrast -50 pulls both ends towards the middle: 64 to 191 spans 127 levels, about half of
    // 255.
    brightness_contrast_curve(0, -50, c);
    EXPECT_EQ(c[0], 64);
    EXPECT_EQ(c[255], 191);
    brightness_contrast_curve(0, 0, c);
    for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(c[i], i);
}

TEST(BrightnessContrastCurve, StrongSettingsKeepTheirRuns) {
    // The cubic products pass 2^31 here; wrapping would put 255s into the
    // black run of (-50, 50) and 0s into the white run of (50, 50).
    int32_t c[256];
    brightness_contrast_curve(-50, 50, c);
    // The level next to the run is pinned as well, so the run cannot start early: the curve falls
    // from 16 straight to 0.
    EXPECT_EQ(c[159], 16);
    for (int32_t i = 160; i <= 171; ++i) EXPECT_EQ(c[i], 0) << i;
    brightness_contrast_curve(50, 50, c);
    for (int32_t i = 85; i <= 95; ++i) EXPECT_EQ(c[i], 255) << i;
    EXPECT_EQ(c[96], 238);
}

TEST(AdjustCreate, NeutralSettingsCopyEveryPixel) {
    Page page;
    for (int32_t layout : {1, 2, 3, 7}) {
        // Base 180 equals the default page gamma, so gamma correction drops out and the curves are
        // the identity.
        State s(page, layout, 180);
        ASSERT_EQ(s.rc, 0);
        // 1200 bytes divide evenly into pixels of 3 or of 4 bytes, giving 400 or 300 pixels with
        // no remainder.
        const auto src = random_line(4 * 300, 7u + static_cast<uint32_t>(layout));
        std::vector<uint8_t> dst(src.size(), 0xEE);
        const uint32_t count = static_cast<uint32_t>(src.size() / s.st->bytes_per_pixel);
        ASSERT_EQ(adjust_line(s.st, count, src.data(), dst.data()), 0);
        for (size_t n = 0; n < count; ++n) {
            for (int k = 0; k < 3; ++k) {
                // Compares only the three channel bytes, located through channel_pos; what happens
                // to a fourth byte is not part of this check.
                const size_t at = n * s.st->bytes_per_pixel + s.st->channel_pos[k];
                ASSERT_EQ(dst[at], src[at]) << "layout " << layout << " pixel " << n;
            }
        }
    }
}

TEST(AdjustCreate, GammaOffsetsAndBlob) {
    // Page gamma 150 on a base of 180: percent 83, smoothed.
    Page page;
    // 150 * 100 / 180 is 83.3, cut to 83.
    page.gamma = 150;
    {
        State s(page, 1, 180);
        ASSERT_EQ(s.rc, 0);
        // Smoothing shows at 64: gamma_level(64, 83) alone is 81, but the finished curve holds 80.
        const int32_t expect[][2] = {{0, 0}, {1, 2}, {2, 4}, {16, 25}, {64, 80}, {128, 144}, {200, 209},
                                     {253, 254}, {254, 255}, {255, 255}};
        for (const auto& e : expect) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(s.st->curve[k][e[0]], e[1]) << e[0];
        }
    }
    // Equal gammas: no correction whatever the value.
    page.gamma = 250;
    {
        State s(page, 1, 250);
        ASSERT_EQ(s.rc, 0);
        for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(s.st->curve[1][i], i);
    }
    // A channel offset of +10: clamped at the top, then smoothed.
    page.gamma = 180;
    page.device.channel_offset[0] = 10;
    {
        State s(page, 1, 180);
        ASSERT_EQ(s.rc, 0);
        // Before smoothing, 244 gives 254 and 245 gives 255. Averaging with the lower neighbour
        // brings 245 down to 254, while 254 has only 255s around it and keeps 255.
        const int32_t expect[][2] = {{0, 10}, {1, 11}, {100, 110}, {244, 254}, {245, 254}, {254, 255}};
        for (const auto& e : expect) EXPECT_EQ(s.st->curve[0][e[0]], e[1]) << e[0];
        // An offset affects its own channel only.
        for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(s.st->curve[2][i], i);
    }
    page.device.channel_offset[0] = 0;

    // Replacement curves: bare, and after a "TUNA" header of 120 bytes.
    std::vector<uint8_t> bare(768);
    // The blob is three runs of 256 bytes, one per channel, and each channel gets a different
    // shape so that mixed-up runs would be noticed: input 200 gives 55, 100 and 200.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i) bare[k * 256 + i] = static_cast<uint8_t>(k == 0 ? 255 - i : k == 1 ? i / 2 : i);
    std::vector<uint8_t> tuna(120, 0);
    std::memcpy(tuna.data(), "TUNA", 4);
    // The header length sits at bytes 100 to 103, lowest byte first, and tells where the curves
    // start. It has to match the 120 bytes put before them.
    tuna[100] = 120;
    tuna.insert(tuna.end(), bare.begin(), bare.end());
    for (const auto* bytes : {&bare, &tuna}) {
        Page p;
        p.add_blob(*bytes);
        State s(p, 1, 180);
        ASSERT_EQ(s.rc, 0);
        EXPECT_EQ(s.st->curve[0][0], 255);
        EXPECT_EQ(s.st->curve[0][200], 55);
        EXPECT_EQ(s.st->curve[1][200], 100);
        EXPECT_EQ(s.st->curve[2][200], 200);
    }
}

// Each case changes one thing on a neutral page, so the code returned can only come from that
// change. Even then the caller receives a state and has to destroy it.
TEST(AdjustCreate, RefusalsDeliverTheState) {
    struct Case {
        const char* what;
        void (*edit)(Page&);
        int32_t layout;
        int32_t base;
        int rc;
    };
    // Static, because the edit functions are lambdas without captures and the Page keeps a pointer
    // to the bytes.
    static std::vector<uint8_t> short_blob(767, 1);
    static std::vector<uint8_t> long_header = [] {
        std::vector<uint8_t> b(104 + 768, 0);
        std::memcpy(b.data(), "TUNA", 4);
        // The blob has 872 bytes, but 105 + 768 needs 873: one too many.
        b[100] = 105;  // 105 + 768 bytes do not fit
        return b;
    }();
    static std::vector<uint8_t> huge_header = [] {
        std::vector<uint8_t> b(104 + 768, 0);
        std::memcpy(b.data(), "TUNA", 4);
        // Sets the top byte of the length. Taken as a signed 32-bit number it would be negative,
        // and adding 768 would seem to fit.
        b[103] = 0xFF;
        return b;
    }();
    const Case cases[] = {
        {"layout 4", [](Page&) {}, 4, 180, kColorBadLayout},
        {"layout 0", [](Page&) {}, 0, 180, kColorBadLayout},
        {"word 0", [](Page& p) { p.device.reserved0 = 1; }, 1, 180, kColorBadArgument},
        {"brightness 51", [](Page& p) { p.device.brightness = 51; }, 1, 180, kColorBadArgument},
        {"contrast -51", [](Page& p) { p.device.contrast = -51; }, 1, 180, kColorBadArgument},
        {"saturation 60", [](Page& p) { p.device.saturation = 60; }, 1, 180, kColorBadArgument},
        {"offset 2 = -51", [](Page& p) { p.device.channel_offset[2] = -51; }, 1, 180, kColorBadArgument},
        {"sharpening 4", [](Page& p) { p.options.sharpen_mode = 4; }, 1, 180, kColorBadSetting},
        {"gamma 99", [](Page& p) { p.gamma = 99; }, 1, 180, kColorBadSetting},
        {"gamma 301", [](Page& p) { p.gamma = 301; }, 1, 180, kColorBadSetting},
        {"base 0", [](Page&) {}, 1, 0, kColorBadSetting},
        {"blob of 767 bytes", [](Page& p) { p.add_blob(short_blob); }, 1, 180, kResultBadTable},
        {"header past the blob", [](Page& p) { p.add_blob(long_header); }, 1, 180, kResultBadTable},
        {"header length 0xFF000000", [](Page& p) { p.add_blob(huge_header); }, 1, 180, kResultBadTable},
    };
    for (const Case& c : cases) {
        Page page;
        c.edit(page);
        ADJUST_STATE_STRUCT_tag* st = nullptr;
        EXPECT_EQ(adjust_create(&page.device, &page.options, c.layout, &st, c.base), c.rc) << c.what;
        ASSERT_NE(st, nullptr) << c.what;
        // An unfinished state refuses to convert.
        uint8_t px[4] = {1, 2, 3, 4};
        EXPECT_NE(adjust_line(st, 1, px, px), 0) << c.what;
        EXPECT_EQ(adjust_destroy(st), 0);
    }
    // Gamma 0 or no key means 150.
    Page page;
    page.gamma = 0;
    {
        // With base 150, only a page gamma that is also taken as 150 gives the identity, so this
        // proves the default.
        State s(page, 1, 150);
        EXPECT_EQ(s.rc, 0);
        for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(s.st->curve[0][i], i);
    }
    page.device.settings = nullptr;
    {
        State s(page, 1, 150);
        EXPECT_EQ(s.rc, 0);
    }
    EXPECT_EQ(adjust_line(nullptr, 1, nullptr, nullptr), kResultLockFailed);
    EXPECT_EQ(adjust_destroy(nullptr), 0);
}

TEST(AdjustCreate, AllocationFailure) {
    Page page;
    // Starts from a non-null address so that the check for nullptr proves that adjust_create
    // cleared the output. Unlike a refused setting, a failed allocation delivers no state.
    ADJUST_STATE_STRUCT_tag* st = reinterpret_cast<ADJUST_STATE_STRUCT_tag*>(&page);
    alloc_fault::fail_nth(1);
    EXPECT_EQ(adjust_create(&page.device, &page.options, 1, &st, 180), kResultAllocFailed);
    EXPECT_TRUE(alloc_fault::fired());
    EXPECT_EQ(st, nullptr);
    // Disarms the failure for later tests. It also clears the flag behind fired(), so that has to
    // be read first.
    alloc_fault::fail_nth(0);
}

// The smallest channel stays put and the other two move away from it or towards it by a
// percentage. For (200, 100, 50) at 50 the percentage is 140: 50 + 50 * 1.4 = 120, and 50 + 150 *
// 1.4 = 260 is clamped to 255.
TEST(AdjustLine, SaturationBranches) {
    struct Case {
        int32_t s;
        uint8_t in[3];
        uint8_t out[3];
    };
    const Case cases[] = {
        {50, {200, 100, 50}, {255, 120, 50}},   // blue smallest: p2 = 140
        {50, {200, 50, 100}, {255, 50, 125}},   // green smallest: p1 = 150
        {50, {50, 100, 200}, {50, 125, 255}},   // red smallest
        {50, {100, 50, 50}, {125, 50, 50}},     // green and blue tie: green's branch
        {-50, {200, 100, 50}, {140, 80, 50}},   // p2 = 60
        {-50, {50, 100, 200}, {50, 75, 125}},   // p1 = 50
        {50, {77, 77, 77}, {77, 77, 77}},       // neutral
        {-50, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Page page;
        page.device.saturation = c.s;
        State st(page, 1, 180);
        ASSERT_EQ(st.rc, 0);
        uint8_t px[3] = {c.in[0], c.in[1], c.in[2]};
        ASSERT_EQ(adjust_line(st.st, 1, px, px), 0);
        EXPECT_EQ(px[0], c.out[0]) << c.s << " " << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
        EXPECT_EQ(px[1], c.out[1]);
        EXPECT_EQ(px[2], c.out[2]);
    }
}

// adjust_pixel and adjust_line apply the two steps in opposite order and cannot replace each
// other. For the same pixel, red is 50 + 60 * 1.5 = 140 in one and 50 + 50 * 1.5 = 125 plus the
// offset of 10, so 135, in the other.
TEST(AdjustPixel, CurvesComeBeforeSaturation) {
    Page page;
    page.device.saturation = 50;
    page.device.channel_offset[0] = 10;
    State s(page, 1, 180);
    ASSERT_EQ(s.rc, 0);
    uint8_t r, g, b;
    ASSERT_EQ(adjust_pixel(100, 50, 60, &r, &g, &b, s.st), 0);
    EXPECT_EQ(r, 140);  // curve first: (110, 50, 60), then saturation
    EXPECT_EQ(g, 50);
    EXPECT_EQ(b, 65);
    uint8_t px[3] = {100, 50, 60};
    ASSERT_EQ(adjust_line(s.st, 1, px, px), 0);
    EXPECT_EQ(px[0], 135);  // saturation first: (125, 50, 65), then the curve
    EXPECT_EQ(px[1], 50);
    EXPECT_EQ(px[2], 65);
    EXPECT_EQ(adjust_pixel(1, 2, 3, &r, &g, &b, nullptr), kResultLockFailed);
}

// A grey line of eight pixels (layout 1).
std::vector<uint8_t> grey_line(const uint8_t (&values)[8]) {
    std::vector<uint8_t> line;
    for (uint8_t v : values) line.insert(line.end(), 3, v);
    return line;
}
// The edge lies between pixels 3 and 4, whose first bytes are 9 and 12.
std::vector<uint8_t> step_line(uint8_t lo, uint8_t hi) {
    return grey_line({lo, lo, lo, lo, hi, hi, hi, hi});
}

// A pixel moves away from its neighbours by the mode times its bend, 2 * v - left - right. On the
// ramp 100, 130, 160, 160 the value 100 has a bend of -30 and becomes 70, 40 or 10 in modes 1 to
// 3; 130 has a bend of 0 and stays. A bend of 20 is too small to act on. The last case shows that
// two pixels at each end are left alone.
TEST(Sharpening, ModesOnAStepAndARamp) {
    struct Case {
        int32_t mode;
        uint8_t in[8];
        uint8_t expect[8];
    };
    const Case cases[] = {
        {1, {100, 100, 100, 100, 200, 200, 200, 200}, {100, 100, 100, 0, 255, 200, 200, 200}},
        {1, {100, 100, 100, 100, 130, 160, 160, 160}, {100, 100, 100, 70, 130, 190, 160, 160}},
        {2, {100, 100, 100, 100, 130, 160, 160, 160}, {100, 100, 100, 40, 130, 220, 160, 160}},
        {3, {100, 100, 100, 100, 130, 160, 160, 160}, {100, 100, 100, 10, 130, 250, 160, 160}},
        {1, {100, 100, 100, 100, 120, 140, 160, 180}, {100, 100, 100, 100, 120, 140, 160, 180}},  // steps of 20
        {3, {100, 200, 100, 200, 100, 200, 100, 200}, {100, 200, 0, 255, 0, 255, 100, 200}},
    };
    for (const Case& c : cases) {
        Page page;
        page.options.sharpen_mode = c.mode;
        State s(page, 1, 180);
        ASSERT_EQ(s.rc, 0);
        auto line = grey_line(c.in);
        ASSERT_EQ(adjust_line(s.st, 8, line.data(), line.data()), 0);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(line[3 * i], c.expect[i]) << "mode " << c.mode << " pixel " << i;
            EXPECT_EQ(line[3 * i + 2], c.expect[i]);
        }
    }
}

TEST(Sharpening, KeepsTheCurvesOnSeparateLines) {
    // Brightness and sharpening from one line into another without
    // saturation: the sharpened result is built on the adjusted pixels.
    Page page;
    page.device.brightness = 50;
    page.options.sharpen_mode = 1;
    State s(page, 1, 180);
    ASSERT_EQ(s.rc, 0);
    const auto src = step_line(20, 30);
    std::vector<uint8_t> dst(src.size());
    ASSERT_EQ(adjust_line(s.st, 8, src.data(), dst.data()), 0);
    // Sharpening leaves these four pixels alone, so they must hold the plain curve value; a
    // sharpener that started from src would put 20 and 30 back.
    for (int i : {0, 1, 6, 7}) EXPECT_EQ(dst[3 * i], s.st->curve[0][src[3 * i]]) << i;
}

// Unlike the sharpening inside adjust_line, which turns a step from 100 to 200 into 0 and 255,
// this function leaves such strong edges as they are.
TEST(SharpenLine, GuardsAndCodes) {
    ADJUST_OPTION_STRUCT_tag options{1};
    // A step of 100 exceeds 95 in every channel: nothing changes.
    auto line = step_line(100, 200);
    std::vector<uint8_t> out(line.size());
    ASSERT_EQ(sharpen_line(8, line.data(), out.data(), 0, 1, &options), 0);
    EXPECT_EQ(out, line);
    // A step of 30 is sharpened as in the adjustment.
    line = step_line(100, 130);
    ASSERT_EQ(sharpen_line(8, line.data(), out.data(), 0, 1, &options), 0);
    // Pixel 3 goes down by the step, 100 - 30 = 70, and pixel 4 goes up by it, 130 + 30 = 160.
    EXPECT_EQ(out[9], 70);
    EXPECT_EQ(out[12], 160);
    // In place gives the same.
    ASSERT_EQ(sharpen_line(8, line.data(), line.data(), 0, 1, &options), 0);
    EXPECT_EQ(line, out);
    // Mode 0 copies.
    options.sharpen_mode = 0;
    line = step_line(100, 130);
    ASSERT_EQ(sharpen_line(8, line.data(), out.data(), 0, 1, &options), 0);
    EXPECT_EQ(out, line);
    options.sharpen_mode = 4;
    EXPECT_EQ(sharpen_line(8, line.data(), out.data(), 0, 1, &options), kSharpenBadMode);
    options.sharpen_mode = 1;
    // adjust_create accepts layout 7, but this function does not.
    EXPECT_EQ(sharpen_line(8, line.data(), out.data(), 0, 7, &options), kSharpenBadLayout);
    // Missing options are reported as a bad mode, not under a code of their own.
    EXPECT_EQ(sharpen_line(8, line.data(), out.data(), 0, 1, nullptr), kSharpenBadMode);
    // The luminance buffer cannot be had.
    alloc_fault::fail_nth(1);
    EXPECT_EQ(sharpen_line(8, line.data(), out.data(), 0, 1, &options), kResultAllocFailed);
    alloc_fault::fail_nth(0);
}

TEST(ToneCurve, CreateAndLine) {
    Page page;
    page.device.channel_offset[1] = 30;   // offsets do not reach the tone curves
    page.device.saturation = 40;          // nor does the saturation
    // The caller owns this record and tone_curve_create only fills it, so there is nothing to
    // destroy and it can be filled again.
    ADJUST_STATE_STRUCT_tag st{};
    ASSERT_EQ(tone_curve_create(&page.device, nullptr, 3, &st, 180), 0);
    for (int32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(st.tone_curve[0][i], i);
        EXPECT_EQ(st.tone_curve[1][i], i);
    }
    page.device.brightness = 50;
    ASSERT_EQ(tone_curve_create(&page.device, nullptr, 3, &st, 180), 0);
    for (int32_t i = 0; i < 256; ++i) {
        // Brightness is common to the channels, so their curves agree.
        EXPECT_EQ(st.tone_curve[0][i], st.tone_curve[2][i]);
    }
    // Two pixels of four bytes; in layout 3 the channels are bytes 1 to 3, and the leading 9 must
    // come through untouched.
    uint8_t px[8] = {9, 0, 128, 255, 9, 64, 64, 64};
    ASSERT_EQ(tone_curve_line(&st, 2, px, px), 0);
    EXPECT_EQ(px[0], 9);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[3], 255);
    EXPECT_EQ(px[2], st.tone_curve[1][128]);
    EXPECT_EQ(px[5], st.tone_curve[0][64]);

    EXPECT_EQ(tone_curve_create(&page.device, nullptr, 5, &st, 180), kColorBadLayout);
    page.device.contrast = 70;
    EXPECT_EQ(tone_curve_create(&page.device, nullptr, 3, &st, 180), kColorBadArgument);
    page.device.contrast = 0;
    page.device.saturation = 70;  // not checked here
    EXPECT_EQ(tone_curve_create(&page.device, nullptr, 3, &st, 180), 0);
    page.gamma = 400;
    EXPECT_EQ(tone_curve_create(&page.device, nullptr, 3, &st, 180), kColorBadSetting);
    std::vector<uint8_t> blob(768, 0);
    page.add_blob(blob);
    // The gamma of 400 is still set, yet the answer is not kColorBadSetting: the presence of
    // replacement curves is decided before the gamma range is checked.
    EXPECT_EQ(tone_curve_create(&page.device, nullptr, 3, &st, 180), kResultNotApplicable);
    EXPECT_EQ(tone_curve_line(nullptr, 1, px, px), kResultLockFailed);
}

}  // namespace
