// Grey pages halftoned by mode 6 at every resolution pair of the kernels:
// the mean ink of each patch of a step ramp falls as the grey rises, and the
// dots of a smooth ramp can be drawn to a PNG for inspection.
//
// Set INKDRV_RAMP_PNG_DIR to a directory to have the ramps written there as
// ramp_<h>x<v>.png (one dot per pixel, darker for larger dots).
#include <cstdlib>
#include <string>

#include "decoder/stream_decoder.h"
#include "original_fixture.h"

namespace {

using namespace original_test;

struct Resolution {
    int h, v;
};
// One pair per kernel and zone record: E, R, W, S, W, T, S, S.
const Resolution kResolutions[] = {{2880, 720}, {720, 360},  {720, 720}, {1440, 1440},
                                   {1440, 720}, {360, 720},  {360, 120}, {360, 360}};

// Dot codes of a page of grey rows (255 = white) halftoned by mode 6 with a
// linear grey curve and split table 260, two rows per call as the band
// processor feeds them.
std::vector<uint8_t> halftone_page(const Resolution& r, int width, int height,
                                   const std::function<uint8_t(int, int)>& grey) {
    Lut lut(4, {0, 255}, [](int, int, int, int) { return 0; }, 260);
    HALFTONE_PARAM_STRUCT_tag p = make_param(0, 2, r.h, r.v, width);
    Engine e(p, &lut.desc);
    EXPECT_EQ(e.create_rc, 0);
    EXPECT_EQ(e.load(), 0);
    std::vector<uint8_t> codes(static_cast<size_t>(width) * height);
    const size_t bytes = (static_cast<size_t>(width) + 3) / 4;
    std::vector<uint8_t> in[2] = {std::vector<uint8_t>(static_cast<size_t>(width)),
                                  std::vector<uint8_t>(static_cast<size_t>(width))};
    Output out(1, static_cast<uint32_t>(bytes));
    for (int y = 0; y < height; y += 2) {
        for (int k = 0; k < 2; ++k)
            for (int x = 0; x < width; ++x) in[k][static_cast<size_t>(x)] = grey(x, y + k);
        EXPECT_EQ(process(e, in[0].data(), in[1].data(), nullptr, nullptr, out, 0, static_cast<uint32_t>(width), 0, 2,
                          static_cast<uint32_t>(y)),
                  0);
        for (int k = 0; k < 2; ++k)
            for (int x = 0; x < width; ++x)
                codes[static_cast<size_t>(y + k) * width + x] = static_cast<uint8_t>(out.code(k, 0, x));
    }
    return codes;
}

void write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& codes) {
    inkdecode::Page page;
    page.width = width;
    page.height = height;
    inkdecode::InkPlane plane;
    plane.key = 0;  // black
    plane.bits_per_dot = 2;
    plane.rows.resize(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        plane.rows[static_cast<size_t>(y)].assign(codes.begin() + static_cast<ptrdiff_t>(y) * width,
                                                  codes.begin() + static_cast<ptrdiff_t>(y + 1) * width);
    page.inks.push_back(plane);
    EXPECT_TRUE(inkdecode::write_page_png(page, path)) << path;
}

// The whole ramp, and three stretches of it (shadows, mid-tones, highlights)
// magnified, each drawn in the dots' true proportions: a dot of a 2880 x 720
// grid is four pixels high for one wide.
void maybe_write_png(const Resolution& r, int width, int height, const std::vector<uint8_t>& codes) {
    const char* dir = std::getenv("INKDRV_RAMP_PNG_DIR");
    if (dir == nullptr || *dir == '\0') return;
    const std::string base = std::string(dir) + "/ramp_" + std::to_string(r.h) + "x" + std::to_string(r.v);
    auto draw = [&](const std::string& path, int x0, int y0, int w, int h, int zoom) {
        const int zx = zoom * (r.v > r.h ? r.v / r.h : 1), zy = zoom * (r.h > r.v ? r.h / r.v : 1);
        std::vector<uint8_t> big(static_cast<size_t>(w * zx) * static_cast<size_t>(h * zy));
        for (int y = 0; y < h * zy; ++y)
            for (int x = 0; x < w * zx; ++x)
                big[static_cast<size_t>(y) * static_cast<size_t>(w * zx) + static_cast<size_t>(x)] =
                    codes[static_cast<size_t>(y0 + y / zy) * width + static_cast<size_t>(x0 + x / zx)];
        write_png(path, w * zx, h * zy, big);
    };
    draw(base + ".png", 0, 0, width, height, 1);
    const int crop_w = 256, crop_h = r.h > r.v ? 96 / (r.h / r.v) : 96;
    const char* names[3] = {"_dark", "_mid", "_light"};
    for (int c = 0; c < 3; ++c) draw(base + names[c] + ".png", c * (width - crop_w) / 2, height - crop_h, crop_w, crop_h, 4);
}

// Ink of a dot code: coverage of a small, medium and big dot weighing 1 : 2 : 4.
int ink_of(uint8_t code) {
    static const int kInk[4] = {0, 1, 2, 4};
    return kInk[code & 3];
}

TEST(GreyRamp, MeanInkFallsPatchByPatch) {
    // 33 patches of grey 0, 8, ..., 248, 255; each 48 dots wide.
    const int patches = 33, patch_width = 48, width = patches * patch_width, height = 96;
    auto level = [](int patch) { return patch == 32 ? 255 : patch * 8; };
    for (const Resolution& r : kResolutions) {
        SCOPED_TRACE(std::to_string(r.h) + "x" + std::to_string(r.v));
        const std::vector<uint8_t> codes = halftone_page(r, width, height, [&](int x, int) {
            return static_cast<uint8_t>(level(x / patch_width));
        });
        // Measured away from the patch edges and the first rows.
        double previous = 1e9;
        for (int k = 0; k < patches; ++k) {
            int64_t ink = 0, cells = 0;
            for (int y = 16; y < height; ++y)
                for (int x = k * patch_width + 8; x < (k + 1) * patch_width - 8; ++x, ++cells)
                    ink += ink_of(codes[static_cast<size_t>(y) * width + x]);
            const double mean = static_cast<double>(ink) / static_cast<double>(cells);
            EXPECT_LT(mean, previous) << "patch " << k << " (grey " << level(k) << ")";
            if (k == patches - 1) {
                EXPECT_EQ(mean, 0.0);
            }
            previous = mean;
        }
    }
}

TEST(GreyRamp, SmoothRampDrawn) {
    const int width = 1024, height = 256;
    for (const Resolution& r : kResolutions) {
        const std::vector<uint8_t> codes =
            halftone_page(r, width, height, [&](int x, int) { return static_cast<uint8_t>(x * 256 / width); });
        maybe_write_png(r, width, height, codes);
        // The darkest column holds ink, the lightest holds little.
        int64_t dark = 0, light = 0;
        for (int y = 0; y < height; ++y) {
            dark += ink_of(codes[static_cast<size_t>(y) * width]);
            light += ink_of(codes[static_cast<size_t>(y) * width + width - 1]);
        }
        EXPECT_GT(dark, light);
    }
}

}  // namespace
