/*
 * Checks the arithmetic of RasterGeometry, the line addresses of its buffer and the parameters its
 * constructor refuses. Rows of kCases hold constructor inputs next to the expected getter values,
 * and WorkedExamples builds one object per row and compares the two. The remaining tests build
 * small objects of their own for scaling, plane-major addressing and the exception on illegal
 * input. The last constructor argument decides whether the object gets a buffer at all.
 */
#include "driver/output/geometry/raster_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

using inkdrv::RasterGeometry;

// Rows fill this struct by position, so a field added or moved here has to be added or moved in
// each row of kCases as well.
struct GeometryCase {
    int planes, bpp;
    int64_t left, width;
    RES_PAIR_STRUCT_tag in, out;
    int64_t lines;
    // expected
    int step, vscale;
    // Output width, phase and phased width count pixels; line_bits, phase_bits and pad_bits count
    // bits. In the third row left 13 gives phase 13 % 8 = 5, phased width 100 + 5 = 105 and line
    // bits 105 x 2 = 210, which round up to 27 bytes = 216 bits and leave 6 pad bits.
    int out_left, out_width, phase, phased, line_bits, bytes_per_line, phase_bits, pad_bits;
    // Bytes per line x planes x lines. The vertical scale does not enter: the second row has
    // vscale 2 and still needs only 125 x 1 x 2 = 250.
    int buffer_size;
};

// Worked examples of the geometry, one per row.
const GeometryCase kCases[] = {
    // 720 -> 360: ratio 2, step -1; width 1001 rounds up to 501, left 1001 down to 500.
    {1, 1, 1001, 1001, {720, 720}, {360, 720}, 2, -1, 1, 500, 501, 4, 505, 505, 64, 4, 7, 128},
    // 360 -> 1440: ratio 4, step 3; output width 4 x width.
    {1, 1, 0, 250, {360, 360}, {1440, 720}, 2, 3, 2, 0, 1000, 0, 1000, 1000, 125, 0, 0, 250},
    // Output left 13, 2 bits a pixel, output width 100; 6 planes x 2 lines x 27 bytes.
    {6, 2, 13, 100, {720, 720}, {720, 720}, 2, 0, 1, 13, 100, 5, 105, 210, 27, 10, 6, 324},
    // Equal resolutions, byte-aligned line, vertical doubling.
    {4, 1, 16, 64, {360, 360}, {360, 720}, 1, 0, 2, 16, 64, 0, 64, 64, 8, 0, 0, 32},
};

TEST(RasterGeometry, WorkedExamples) {
    for (const GeometryCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "left " << c.left << " width " << c.width << " in "
                                        << c.in.horizontal << " out " << c.out.horizontal);
        RasterGeometry g(c.planes, c.bpp, c.left, c.width, c.in, c.out, c.lines, 1);
        EXPECT_EQ(g.GetScaleStep(), c.step);
        EXPECT_EQ(g.GetVScale(), c.vscale);
        EXPECT_EQ(g.GetOutLeft(), c.out_left);
        EXPECT_EQ(g.GetOutWidth(), c.out_width);
        EXPECT_EQ(g.GetBitPhase(), c.phase);
        EXPECT_EQ(g.GetPhasedWidth(), c.phased);
        EXPECT_EQ(g.GetLineBits(), c.line_bits);
        EXPECT_EQ(g.GetBytesPerLine(), c.bytes_per_line);
        EXPECT_EQ(g.GetPhaseBits(), c.phase_bits);
        EXPECT_EQ(g.GetPadBits(), c.pad_bits);
        EXPECT_EQ(g.GetBufferSize(), c.buffer_size);
        EXPECT_EQ(g.GetLineNum(), c.lines);
        EXPECT_EQ(g.GetInRes().vertical, c.in.vertical);
        EXPECT_EQ(g.GetOutRes().horizontal, c.out.horizontal);
    }
}

TEST(RasterGeometry, ScalingRules) {
    RasterGeometry down(1, 1, 0, 10, {720, 720}, {360, 720}, 2, 0);
    // With 0 the division truncates, 1001 / 2 = 500; with 1 one is added first, (1001 + 1) / 2 =
    // 501. An even 1000 stays at 500 either way.
    EXPECT_EQ(down.ScaleX(1001, 0), 500);
    EXPECT_EQ(down.ScaleX(1001, 1), 501);
    EXPECT_EQ(down.ScaleX(1000, 1), 500);
    EXPECT_EQ(down.ScaleY(7), 7);

    // Scaling down by 3 keeps the (x + 1) / ratio rounding as it stands.
    RasterGeometry third(1, 1, 0, 10, {1080, 360}, {360, 720}, 2, 0);
    // The step is the ratio less one, negative when scaling down: ratio 3 gives -2.
    EXPECT_EQ(third.GetScaleStep(), -2);
    // (10 + 1) / 3 = 3, where a full round-up would give 4.
    EXPECT_EQ(third.ScaleX(10, 1), 3);
    EXPECT_EQ(third.ScaleY(5), 10);

    RasterGeometry up(1, 1, 0, 10, {360, 120}, {1440, 360}, 2, 0);
    EXPECT_EQ(up.ScaleX(25, 1), 100);
    EXPECT_EQ(up.ScaleY(5), 15);
}

TEST(RasterGeometry, BufferIsPlaneMajor) {
    RasterGeometry g(6, 2, 13, 100, {720, 720}, {720, 720}, 2, 1);
    uint8_t* base = g.GetLineAddress(0);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(g.GetLineAddress(1) - base, 27);
    EXPECT_EQ(g.GetLineAddress(2) - base, 54);  // plane 1, line 0
    EXPECT_EQ(g.GetLineAddress(11) - base, 297);
    EXPECT_EQ(g.GetLineAddress(12), nullptr);  // past the buffer
    EXPECT_EQ(g.GetLineAddress(-1), nullptr);
    for (int i = 0; i < 324; ++i) ASSERT_EQ(base[i], 0);
    // First and last of the 324 bytes, so a Clear that stops short shows up.
    base[0] = 0xFF;
    base[323] = 0x55;
    g.Clear();
    EXPECT_EQ(base[0], 0);
    EXPECT_EQ(base[323], 0);

    RasterGeometry none(6, 2, 13, 100, {720, 720}, {720, 720}, 2, 0);
    EXPECT_EQ(none.GetBufferSize(), 0);
    EXPECT_EQ(none.GetPlaneLineBytes(), 0);
    EXPECT_EQ(none.GetLineAddress(0), nullptr);
    none.Clear();  // nothing to clear
}

TEST(RasterGeometry, RefusesIllegalParameters) {
    const RES_PAIR_STRUCT_tag r720 = {720, 720};
    const int64_t big = int64_t{1} << 31;
    // The last four rows overflow 32 bits: width 2^31, output width 2^30 x 4, line bits 2^28 x 8,
    // and a buffer of 2^26 bytes x 64 planes x 8 lines. The line bits row asks for no buffer, so
    // its refusal has to come from the range check and not from an allocation.
    const std::function<void()> bad[] = {
        [&] { RasterGeometry(0, 1, 0, 100, r720, r720, 2, 1); },     // no planes
        [&] { RasterGeometry(-3, 1, 0, 100, r720, r720, 2, 1); },    // negative planes
        [&] { RasterGeometry(1, 1, 0, 0, r720, r720, 2, 1); },       // width 0
        [&] { RasterGeometry(1, 1, 0, -1, r720, r720, 2, 1); },      // negative width
        [&] { RasterGeometry(1, 1, -8, 100, r720, r720, 2, 1); },    // negative left
        [&] { RasterGeometry(1, 0, 0, 100, r720, r720, 2, 1); },     // no bits per pixel
        [&] { RasterGeometry(1, 1, 0, 100, {0, 720}, r720, 2, 1); }, // zero resolutions
        [&] { RasterGeometry(1, 1, 0, 100, r720, {0, 720}, 2, 1); },
        [&] { RasterGeometry(1, 1, 0, 100, {720, 0}, r720, 2, 1); },
        [&] { RasterGeometry(1, 1, 0, 100, r720, {720, 0}, 2, 1); },
        [&] { RasterGeometry(1, 1, 0, 100, r720, {720, -720}, 2, 1); },
        [&] { RasterGeometry(1, 1, 0, 100, r720, {720, 360}, 2, 1); },  // vertical output below input
        [&] { RasterGeometry(1, 1, 0, 100, r720, r720, -2, 1); },    // negative lines
        [&] { RasterGeometry(1, 1, 0, 100, r720, r720, 0, 1); },     // buffer of no lines
        [&] { RasterGeometry(1, 1, 0, big, r720, r720, 2, 1); },     // width beyond 32 bits
        [&] { RasterGeometry(1, 1, 0, 1 << 30, {360, 360}, {1440, 360}, 2, 1); },  // output width
        [&] { RasterGeometry(1, 8, 0, 1 << 28, r720, r720, 2, 0); },  // line bits
        [&] { RasterGeometry(64, 2, 0, 1 << 28, r720, r720, 8, 1); }, // buffer size
    };
    int row = 0;
    for (const auto& f : bad) {
        SCOPED_TRACE(row++);
        try {
            f();
            ADD_FAILURE() << "no exception";
        } catch (const char* msg) {
            // The constructor throws a bare const char*, which a handler for std::exception would
            // not catch.
            EXPECT_STREQ(msg, "Illegal Parameter Exception");
        }
    }
}

}  // namespace
