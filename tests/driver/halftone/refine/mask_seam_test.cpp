// The built-in dither masks tile without a seam as the band halftoners read
// them: after a mask's last column the traversal goes on at column 0 two rows
// lower, and the dots of a light flat level must be as well spread across
// that edge as across any other column boundary.  A mask made on the plain
// torus (column 0 of the same row after the last column) clumps its dots
// there: a line of touching dots every mask width, plain to see in a light
// yellow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/halftone/refine/refine_setup.h"
#include "driver/resources/directory_a/directory_a.h"
#include "engine_fixture.h"

namespace inkdrv::refine {
namespace {

using testing::Engine;
using testing::LutFixture;
using testing::Params;
using testing::SmbTable3;

// Touching dot pairs across the column boundaries of slot 2's plane: at the
// boundaries where the mask's last column meets column 0, and at all others.
struct BoundaryCounts {
    long seam_pairs = 0;
    int seams = 0;
    long other_pairs = 0;
    int others = 0;
    double coverage = 0;
    double per_seam() const { return static_cast<double>(seam_pairs) / seams; }
    double per_other() const { return static_cast<double>(other_pairs) / others; }
};

// Prints a flat level that only slot 2 takes, as big dots in `amount`/4080
// of the cells (slot 2 takes its dots from the mask alone), over two mask
// widths and one mask height, and counts the touching pairs (side by side or
// diagonal) across every column boundary.
BoundaryCounts CountPairs(int hres, int vres, int amount) {
    Engine e;
    e.lut0 = LutFixture(17, 6, 300, 100, [](int, int, int, int c) { return c == 4 ? 50 : 0; });
    const ResourceBlob mask = find_resource(refine_mask_id(refine_mode_of(hres, vres)));
    EXPECT_NE(mask.data, nullptr);
    if (mask.data == nullptr) return {};
    const int w = read_le16(mask.data + 12), h = read_le16(mask.data + 14);
    const int width = 2 * w;
    EXPECT_EQ(e.create(Params(hres, vres, 0, width)), 0);
    EXPECT_EQ(e.step_null(), 0);
    EXPECT_EQ(Refine_HalftoneSetTable(e.handle, mask.data, mask.size, &e.next), 0);
    EXPECT_EQ(e.step(SmbTable3([amount](int i) { return SMB_STRUCT_tag{0, 0, i == 0 ? 0 : amount}; })), 0);
    if (e.inst() == nullptr || e.inst()->ready != 1) return {};

    const uint32_t stride = static_cast<uint32_t>(width) / 4;
    std::vector<uint8_t> dot(static_cast<size_t>(width) * h);  // row by row
    const std::vector<uint8_t> rgb(3 * static_cast<size_t>(width) + 64, 128);
    std::vector<uint8_t> out[2];
    for (auto& o : out) o.assign(6 * static_cast<size_t>(stride), 0);
    for (int y = 0; y < h; y += 2) {
        const uint8_t* in[4] = {rgb.data(), rgb.data(), nullptr, nullptr};
        uint8_t* o[2] = {out[0].data(), out[1].data()};
        EXPECT_EQ(Refine_HalftoneProcess(e.handle, in, o, stride, 0, static_cast<uint32_t>(width), 0, 2,
                                         static_cast<uint32_t>(y), 0, nullptr),
                  0);
        for (int l = 0; l < 2; ++l)
            for (int x = 0; x < width; ++x) {
                const uint8_t b = out[l][2 * static_cast<size_t>(stride) + static_cast<size_t>(x / 4)];
                dot[static_cast<size_t>(y + l) * width + x] = ((b >> (6 - 2 * (x % 4))) & 3) != 0;
            }
    }

    BoundaryCounts c;
    const int dx = e.state()->mask_info.start[2].dx;
    for (int x = 0; x + 1 < width; ++x) {
        long pairs = 0;
        for (int y = 0; y < h; ++y) {
            if (!dot[static_cast<size_t>(y) * width + x]) continue;
            for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
                pairs += dot[static_cast<size_t>(yy) * width + x + 1];
        }
        if ((x + dx) % w == w - 1) {
            c.seam_pairs += pairs;
            ++c.seams;
        } else {
            c.other_pairs += pairs;
            ++c.others;
        }
    }
    long dots = 0;
    for (uint8_t v : dot) dots += v;
    c.coverage = static_cast<double>(dots) / static_cast<double>(dot.size());
    return c;
}

// Each mask through its own band halftoner at 10 % and 20 % of the cells:
// the pairs across a seam stay within the spread of ordinary boundaries.  (The
// masks made on the plain torus gave 4 to 9 pairs a seam at 10 % against 0.02
// to 0.06 elsewhere, and 24 to 56 at 20 % against 10 to 20.)
TEST(RefineMaskSeams, LightLevelsDoNotClumpWhereTheMaskRepeats) {
    const struct {
        int hres, vres;
    } modes[] = {{360, 360}, {720, 720}, {2880, 720}, {360, 720}};
    for (const auto& m : modes) {
        for (int amount : {408, 816}) {
            SCOPED_TRACE(std::to_string(m.hres) + " x " + std::to_string(m.vres) + " amount " + std::to_string(amount));
            const BoundaryCounts c = CountPairs(m.hres, m.vres, amount);
            ASSERT_EQ(c.seams, 2);
            EXPECT_NEAR(c.coverage, amount / 4080.0, 0.002);
            EXPECT_LE(c.per_seam(), 1.5 * c.per_other() + 2.0);
        }
    }
}

}  // namespace
}  // namespace inkdrv::refine
