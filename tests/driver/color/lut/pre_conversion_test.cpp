/*
 * Checks the colour steps that run ahead of the main table: choosing a clut resource, parsing
 * grids and matrices out of tagged resources, applying them to four-byte points, and rebuilding a
 * whole table through them. Resource, clut_body and the grid helpers make the input bytes in
 * memory, so a test can damage one field and expect a particular refusal. The readers fill
 * structures reached through the context; the apply functions then change points in place and
 * leave the first byte of each alone. A grid must be read before it is applied, and Tables hands
 * both structures to free_clut_tables when a test ends.
 */
#include "driver/color/lut/pre_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/color/alloc_fault.h"
#include "driver/color/builder/color_stages.h"
#include "common/bytes.h"
#include "driver/color/maths_fixture.h"

namespace {

using namespace inkdrv;
using maths_test::TableFixture;

// A table resource: the container header, a directory of {tag, offset}
// entries and the chunks, each beginning with its tag and padded to 4 bytes.
class Resource {
public:
    // Returns the object itself so that calls can be chained. The tag must be exactly four
    // characters: build() copies four bytes of it into the directory but writes the whole string
    // in front of the body.
    Resource& chunk(const std::string& tag, const std::vector<uint8_t>& body) {
        chunks_.push_back({tag, body});
        return *this;
    }
    std::vector<uint8_t> build() const {
        // Header and directory get their full size up front, so chunks can simply be appended
        // behind them. With one entry the first chunk starts at 24 + 8 = 32. The start is a
        // multiple of 4, and the padding keeps it so for later chunks.
        std::vector<uint8_t> out(24 + 8 * chunks_.size(), 0);
        out[0] = 'T';
        out[1] = 'A';
        // The six characters fill bytes 14 to 19 and end right before the entry count at 20.
        std::memcpy(out.data() + 14, "355000", 6);
        write_le32(out.data() + 20, static_cast<uint32_t>(chunks_.size()));
        for (size_t e = 0; e < chunks_.size(); ++e) {
            std::memcpy(out.data() + 24 + 8 * e, chunks_[e].first.data(), 4);
            // The offset must be taken before the chunk is appended, while out.size() is still the
            // position of its tag. out.data() is fetched afresh for each write because the inserts
            // below may move the buffer.
            write_le32(out.data() + 28 + 8 * e, static_cast<uint32_t>(out.size()));
            out.insert(out.end(), chunks_[e].first.begin(), chunks_[e].first.end());
            out.insert(out.end(), chunks_[e].second.begin(), chunks_[e].second.end());
            while (out.size() % 4 != 0) out.push_back(0);
        }
        return out;
    }

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks_;
};

// The body of a three-input "clut" chunk after its tag.
std::vector<uint8_t> clut_body(uint8_t channels, const std::vector<std::vector<uint8_t>>& pos,
                               const std::vector<uint8_t>& grid) {
    // Six fixed bytes come first, then one byte per channel, the positions of the three axes and
    // the grid. For the 2 x 2 x 2 cube with three channels that is 6 + 3 + 6 + 24 = 39 bytes.
    // Nothing is checked here, so tests can pass bodies that contradict themselves.
    std::vector<uint8_t> b = {3, channels, 3, static_cast<uint8_t>(pos[0].size()), static_cast<uint8_t>(pos[1].size()),
                              static_cast<uint8_t>(pos[2].size())};
    for (uint8_t c = 0; c < channels; ++c) b.push_back(c);
    for (const auto& p : pos) b.insert(b.end(), p.begin(), p.end());
    b.insert(b.end(), grid.begin(), grid.end());
    return b;
}

// 2 x 2 x 2 grids of three channels: node (i, j, k) holds (255i, 255j, 255k),
// or with the first and last channels swapped.
std::vector<uint8_t> cube_grid(bool swap) {
    std::vector<uint8_t> g;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                const uint8_t v[3] = {static_cast<uint8_t>(255 * i), static_cast<uint8_t>(255 * j),
                                      static_cast<uint8_t>(255 * k)};
                // The last axis varies fastest, so node (i, j, k) starts at byte 3 * (4i + 2j +
                // k).
                g.insert(g.end(), {swap ? v[2] : v[0], v[1], swap ? v[0] : v[2]});
            }
    return g;
}
const std::vector<std::vector<uint8_t>> kCubePos = {{0, 255}, {0, 255}, {0, 255}};

// The non-uniform 3 x 3 x 3 table of the interpolation tests, three channels.
std::vector<uint8_t> odd_grid() {
    // Sums are taken modulo 256, so neighbouring nodes can jump: node (1, 1, 1) holds 188, 33 and
    // 134, the last two wrapped from 289 and 390. Such jumps make results depend strongly on which
    // nodes are blended.
    std::vector<uint8_t> g;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int ch = 0; ch < 3; ++ch) g.push_back(static_cast<uint8_t>((37 * i + 91 * j + 53 * k + 101 * ch + 7 * i * j * k) % 256));
    return g;
}

// A context with both pre-conversion structures, released at the end.
struct Tables {
    TableFixture f;
    // Zeroed so that both grid pointers start out null; the context only points at these
    // structures, so they must live as long as it is used.
    CLUT_STRUCT_tag clut[2]{};
    Tables() {
        f.ctx.clut[0] = &clut[0];
        f.ctx.clut[1] = &clut[1];
    }
    // Runs before clut and f are destroyed, so the context and both structures are still valid.
    // EXPECT is needed because a fatal assertion cannot be used in a destructor.
    ~Tables() { EXPECT_EQ(free_clut_tables(&f.ctx), 0); }
};

// The id is the base clut_id plus one of three region offsets: with base 500, pick 2 gives 500 +
// 10 = 510. Without text the result is 0 and clut_id itself becomes -1, so the base is set again
// before each call.
TEST(ClutResourceId, SwitchAndOffsets) {
    TableFixture f;
    f.ctx.region_offset[1] = 0;
    f.ctx.region_offset[2] = 10;
    f.ctx.region_offset[3] = 20;
    const char on[] = "on";
    const char empty[] = "";
    struct Case {
        const char* what;
        const char* text;
        int pick;  // -1: no key 0x120
        int id;
        int clut_id_after;
    };
    const Case cases[] = {
        {"no text", nullptr, 3, 0, -1},
        {"empty text", empty, 3, 0, -1},
        {"pick 2: second offset", on, 2, 510, 500},
        {"pick 3: third offset", on, 3, 520, 500},
        {"pick 1: first offset", on, 1, 500, 500},
        {"pick 7: first offset", on, 7, 500, 500},
        {"no pick: first offset", on, -1, 500, 500},
    };
    for (const Case& c : cases) {
        // For -1 the cast gives 255, but that value is not used, as no offset entry is added
        // below. The variable must outlive the call because the entry stores its address.
        uint8_t pick = static_cast<uint8_t>(c.pick);
        // This also drops the gamma entry the fixture added. use_settings() has to follow the
        // pushes, since they may move the vector and the list keeps a raw pointer and a count.
        f.entries.clear();
        if (c.text != nullptr) f.entries.push_back({kSettingClutText, c.text});
        if (c.pick >= 0) f.entries.push_back({kSettingClutOffset, &pick});
        f.use_settings();
        f.ctx.clut_id = 500;
        EXPECT_EQ(clut_resource_id(&f.ctx), c.id) << c.what;
        EXPECT_EQ(f.ctx.clut_id, c.clut_id_after) << c.what;
    }
    // A missing settings list must behave like missing text.
    f.ctx.device.settings = nullptr;
    f.ctx.clut_id = 500;
    EXPECT_EQ(clut_resource_id(&f.ctx), 0);
    EXPECT_EQ(f.ctx.clut_id, -1);
}

TEST(ReadClutTag, LastEntryWinsAndNothingLeaks) {
    Tables t;
    // An unrelated chunk comes first and two differing "clut" chunks follow, so the reader has to
    // search by tag and keep the later match.
    const auto res = Resource()
                         .chunk("rstp", {1, 2, 3, 4})
                         .chunk("clut", clut_body(3, kCubePos, cube_grid(false)))
                         .chunk("clut", clut_body(3, {{0, 100, 255}, {0, 60, 255}, {0, 200, 255}}, odd_grid()))
                         .build();
    ASSERT_EQ(read_clut_tag(&t.f.ctx, res.data(), res.size(), &t.clut[0]), 0);
    EXPECT_EQ(t.clut[0].channels, 3);
    EXPECT_EQ(t.clut[0].nodes[0], 3);
    EXPECT_EQ(t.clut[0].node_pos[1][1], 60);
    EXPECT_EQ(t.clut[0].node_pos[2][1], 200);
    // Position slots beyond the three nodes of the axis read as zero.
    EXPECT_EQ(t.clut[0].node_pos[2][5], 0);
    // 3 x 3 x 3 nodes of three channels make 81 bytes.
    EXPECT_EQ(std::vector<uint8_t>(t.clut[0].grid, t.clut[0].grid + 81), odd_grid());
    // Reading again into the same structure releases the first grid.
    const auto cube = Resource().chunk("clut", clut_body(3, kCubePos, cube_grid(true))).build();
    ASSERT_EQ(read_clut_tag(&t.f.ctx, cube.data(), cube.size(), &t.clut[0]), 0);
    EXPECT_EQ(t.clut[0].nodes[2], 2);
    EXPECT_EQ(t.clut[0].grid[3], 255);  // node (0, 0, 1), first channel
    alloc_fault::fail_nth(1);
    // The same bytes were accepted above, so this refusal comes from the allocation and not from
    // the data. The grid must stay null, because the context still points at this structure when
    // Tables releases it.
    EXPECT_EQ(read_clut_tag(&t.f.ctx, res.data(), res.size(), &t.clut[1]), kResultAllocFailed);
    alloc_fault::fail_nth(0);
    EXPECT_EQ(t.clut[1].grid, nullptr);
}

TEST(ReadClutTag, MalformedResources) {
    const auto good = Resource().chunk("clut", clut_body(3, kCubePos, cube_grid(false))).build();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case breaks one rule and keeps the rest consistent. The two-channel body, for instance,
    // carries the matching 8 x 2 = 16 grid bytes, and the axis with a repeated 9 has 4 x 2 x 2 x 3
    // = 48. Cutting five bytes removes one byte of padding and four of the grid; cutting one would
    // lose only padding.
    std::vector<Case> cases = {
        {"no clut entry", Resource().chunk("gama", {180, 0, 0, 0}).build()},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24)},
        {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"grid cut short", std::vector<uint8_t>(good.begin(), good.end() - 5)},
        {"two channels", Resource().chunk("clut", clut_body(2, kCubePos, std::vector<uint8_t>(16))).build()},
        {"last position 254", Resource().chunk("clut", clut_body(3, {{0, 255}, {0, 254}, {0, 255}}, cube_grid(false))).build()},
        {"positions not rising", Resource().chunk("clut", clut_body(3, {{0, 9, 9, 255}, {0, 255}, {0, 255}}, std::vector<uint8_t>(48))).build()},
    };
    auto many = good;
    // A directory of 1000 entries would need 8024 bytes, while the resource has 76.
    write_le32(many.data() + 20, 1000);
    cases.push_back({"entry count past the end", many});
    auto far = good;
    // Byte 28 is the offset field of the first entry. A value this close to 2^32 wraps to 0 in
    // 32-bit arithmetic once 16 is added, so a bounds check that adds in 32 bits would miss it.
    write_le32(far.data() + 28, 0xFFFFFFF0u);
    cases.push_back({"chunk offset past the end", far});
    for (const Case& c : cases) {
        // A fresh structure per case ensures that a null grid afterwards was left by this read.
        Tables t;
        EXPECT_EQ(read_clut_tag(&t.f.ctx, c.bytes.data(), c.bytes.size(), &t.clut[0]), kResultBadTable) << c.what;
        EXPECT_EQ(t.clut[0].grid, nullptr) << c.what;
    }
    Tables t;
    // A null resource counts as a bad table even with a nonzero length, whereas a null destination
    // has its own code.
    EXPECT_EQ(read_clut_tag(&t.f.ctx, nullptr, 100, &t.clut[0]), kResultBadTable);
    EXPECT_EQ(read_clut_tag(&t.f.ctx, good.data(), good.size(), nullptr), kColorBadArgument);
}

TEST(ApplyClut, ThroughTheTables) {
    Tables t;
    const auto odd = Resource().chunk("clut", clut_body(3, {{0, 100, 255}, {0, 60, 255}, {0, 200, 255}}, odd_grid())).build();
    const auto swap = Resource().chunk("clut", clut_body(3, kCubePos, cube_grid(true))).build();
    ASSERT_EQ(read_clut_tag(&t.f.ctx, odd.data(), odd.size(), &t.clut[0]), 0);
    ASSERT_EQ(read_clut_tag(&t.f.ctx, swap.data(), swap.size(), &t.clut[1]), 0);
    // Three points of four bytes. The first call is given a count of 2, so the last point must
    // come through unchanged.
    uint8_t pts[] = {7, 10, 30, 60, 7, 10, 12, 100, 7, 1, 2, 3};
    ASSERT_EQ(apply_clut(&t.f.ctx, pts, 2, &t.clut[0]), 0);
    // (10, 30, 60) lies 0.1, 0.5 and 0.3 into its cell. Weighting nodes (0,0,0), (0,1,0), (0,1,1)
    // and (1,1,1) by 0.5, 0.2, 0.2 and 0.1 gives 18.2 + 28.8 + 18.8 = 65.8 in the first channel,
    // stored as 65: four nodes are blended and the fraction is dropped. The second channel gives
    // 141.2, where blending all eight corners would give about 162.
    const uint8_t want[] = {7, 65, 141, 139, 7, 49, 124, 199, 7, 1, 2, 3};
    EXPECT_EQ(std::vector<uint8_t>(pts, pts + 12), std::vector<uint8_t>(want, want + 12));
    ASSERT_EQ(apply_clut(&t.f.ctx, pts, 3, &t.clut[1]), 0);
    const uint8_t swapped[] = {7, 139, 141, 65, 7, 199, 124, 49, 7, 3, 2, 1};
    EXPECT_EQ(std::vector<uint8_t>(pts, pts + 12), std::vector<uint8_t>(swapped, swapped + 12));
    CLUT_STRUCT_tag empty{};
    // A structure that was never filled has no grid and is refused.
    EXPECT_EQ(apply_clut(&t.f.ctx, pts, 1, &empty), kResultBadTable);
}

TEST(ReadColorMatrix, EntriesAndRefusals) {
    std::vector<uint8_t> matrix(18);
    const int16_t b[9] = {4096, -5, 7, 0, 4096, 0, -4096, 1, 2};
    // Entries are signed 16-bit values, low byte first. -5 is stored as 65531 and must be read
    // back as -5.
    for (int i = 0; i < 9; ++i) write_le16(matrix.data() + 2 * i, static_cast<uint16_t>(b[i]));
    auto ones = matrix;
    // Only the first entry differs from the real matrix, so csmat[0] tells which of the two "clut"
    // chunks was used.
    write_le16(ones.data(), 1);
    TableFixture f;
    const auto res = Resource().chunk("clut", ones).chunk("gama", {220, 0, 0, 0}).chunk("clut", matrix).build();
    ASSERT_EQ(read_color_matrix(&f.ctx, res.data(), res.size()), 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f.ctx.csmat[i], b[i]) << i;
    EXPECT_EQ(f.ctx.csmat_gamma, 220);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"no gama", Resource().chunk("clut", matrix).build()},
        {"no matrix", Resource().chunk("gama", {100, 0, 0, 0}).build()},
        {"output gamma 0", Resource().chunk("clut", matrix).chunk("gama", {0, 0, 0, 0}).build()},
        {"matrix cut short", [&] {
             // The matrix goes last so that the cut reaches it: of the four bytes removed, two are
             // padding and two are its ninth entry.
             const auto r = Resource().chunk("gama", {100, 0, 0, 0}).chunk("clut", matrix).build();
             return std::vector<uint8_t>(r.begin(), r.end() - 4);
         }()},
    };
    for (const Case& c : cases) {
        TableFixture g;
        EXPECT_EQ(read_color_matrix(&g.ctx, c.bytes.data(), c.bytes.size()), kResultBadTable) << c.what;
        // Two of these resources hold a valid gamma of 100, so the gamma may be stored only once
        // the matrix has been accepted too.
        EXPECT_EQ(g.ctx.csmat_gamma, 0) << c.what;
    }
}

TEST(MultiplyMatrix, RowsSumToAbout4096) {
    TableFixture f;
    const int32_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    std::memcpy(f.ctx.csmat, identity, sizeof identity);
    int32_t m[9];
    // No input matrix in the container: the product is the csMat matrix.
    multiply_matrix(&f.ctx, m);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], identity[i]) << i;
    // An all-zero input matrix turns every row into (1365, 1365, 1365).
    f.ctx.has_input_matrix = 1;
    // The context was zero-initialised, so the input matrix is all zero here. Each row falls short
    // by 4096, and a third of that, 1365.33 + 0.5, is cut to 1365.
    multiply_matrix(&f.ctx, m);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], 1365) << i;
    // Half the identity in 1/16384, times twice the identity: 4096 again.
    const int32_t half[9] = {8192, 0, 0, 0, 8192, 0, 0, 0, 8192};
    std::memcpy(f.ctx.input_matrix, half, sizeof half);
    // The doubled matrix stays in place for the next step, which relies on its diagonal of 8192.
    for (int i = 0; i < 9; ++i) f.ctx.csmat[i] = 2 * identity[i];
    multiply_matrix(&f.ctx, m);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], identity[i]) << i;
    // Rows above 4096 lose a rounded third of the excess on each entry:
    // 8192 x 16384 >> 14 = 8192, excess 4096, 1365.33 + 0.5 -> 1365.
    f.ctx.has_input_matrix = 0;
    multiply_matrix(&f.ctx, m);
    EXPECT_EQ(m[0], 8192 - 1365);
    EXPECT_EQ(m[1], -1365);
    // A row summing to 4095 gains (int)(1 / 3 + 0.5) = 0.
    f.ctx.csmat[0] = 4095;
    f.ctx.csmat[4] = 4096;
    f.ctx.csmat[8] = 4096;
    multiply_matrix(&f.ctx, m);
    EXPECT_EQ(m[0], 4095);
}

// FNV-1a over 32-bit values, to pin whole tables.
uint32_t fnv(const int32_t* v, size_t n, uint32_t h = 2166136261u) {
    for (size_t i = 0; i < n; ++i) {
        for (int b = 0; b < 4; ++b) {
            // Bytes are taken by shifting, lowest first, so the hash does not depend on the byte
            // order of the machine.
            h ^= (static_cast<uint32_t>(v[i]) >> (8 * b)) & 0xFF;
            h *= 16777619u;
        }
    }
    return h;
}

TEST(GammaTables, IdentityPinnedValuesAndTheWholeRange) {
    int32_t linear[256];
    int32_t output[512];
    ASSERT_EQ(build_gamma_tables(linear, output, 100, 100), 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(linear[i], i);
    for (int i = 0; i < 512; ++i) EXPECT_EQ(output[i], i);
    // Gamma 1.8 formed in single precision (1.7999999523...).
    ASSERT_EQ(build_gamma_tables(linear, output, 180, 220), 0);
    // linear[i] is 255 * (i / 255)^1.8 rounded to nearest: 64 gives 21.2, 128 gives 73.7 and 200
    // gives 164.7. The output table uses the inverse exponent over 0 to 511, so 100 gives 511 *
    // (100 / 511)^(1 / 2.2) = 243.4.
    EXPECT_EQ(linear[64], 21);
    EXPECT_EQ(linear[128], 74);
    EXPECT_EQ(linear[200], 165);
    EXPECT_EQ(output[100], 243);
    EXPECT_EQ(output[256], 373);
    EXPECT_EQ(output[511], 511);
    EXPECT_EQ(build_gamma_tables(linear, output, 180, 0), kResultBadTable);
    EXPECT_EQ(build_gamma_tables(linear, output, 0, 100), kResultBadTable);
    // Every table of gammas 0.5-4.0 and output gammas 1-255 is pinned, so
    // both builds must agree to the last rounding.
    uint32_t h_linear = 2166136261u;
    uint32_t h_output = 2166136261u;
    for (int32_t g = 50; g <= 400; ++g) {
        ASSERT_EQ(build_gamma_tables(linear, output, g, 100), 0);
        // Each hash starts from the previous one, so a single value covers the whole run of tables
        // and also depends on their order.
        h_linear = fnv(linear, 256, h_linear);
    }
    for (int32_t g2 = 1; g2 <= 255; ++g2) {
        ASSERT_EQ(build_gamma_tables(linear, output, 100, g2), 0);
        h_output = fnv(output, 512, h_output);
    }
    EXPECT_EQ(h_linear, 2857376272u);
    EXPECT_EQ(h_output, 2257915070u);
}

TEST(MatrixGamma, IdentityAndSwap) {
    TableFixture f;
    int32_t linear[256];
    int32_t output[512];
    ASSERT_EQ(build_gamma_tables(linear, output, 100, 100), 0);
    std::vector<uint8_t> pts;
    maths_test::Bytes gen(3);
    // 1000 bytes are 250 points of four.
    for (int n = 0; n < 1000; ++n) pts.push_back(gen.next());
    const auto before = pts;
    const int32_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    ASSERT_EQ(apply_matrix_gamma(&f.ctx, pts.data(), linear, output, identity, 250), 0);
    EXPECT_EQ(pts, before);
    // Each row yields one output colour. The first row takes everything from the third input, so
    // byte 1 of a point receives the old byte 3, and the last row does the reverse.
    const int32_t swap[9] = {0, 0, 4096, 0, 4096, 0, 4096, 0, 0};
    ASSERT_EQ(apply_matrix_gamma(&f.ctx, pts.data(), linear, output, swap, 250), 0);
    for (size_t n = 0; n < 250; ++n) {
        EXPECT_EQ(pts[4 * n], before[4 * n]);
        EXPECT_EQ(pts[4 * n + 1], before[4 * n + 3]);
        EXPECT_EQ(pts[4 * n + 3], before[4 * n + 1]);
    }
    // Out-of-range sums are clamped to the table.
    const int32_t strong[9] = {40960, 0, 0, -40960, 0, 0, 0, 0, 4096};
    // The factor 40960 / 4096 is 10, so 200 becomes 2000 in the first row and -2000 in the second.
    // These end at 255 and 0 instead of indexing outside the output table.
    uint8_t p[4] = {0, 200, 0, 9};
    ASSERT_EQ(apply_matrix_gamma(&f.ctx, p, linear, output, strong, 1), 0);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 9);
}

TEST(Rebuild, RunsThePreConversionsInOrder) {
    // cLUT identity, eCnv swapping R and B, csMat identity at gamma 1.0:
    // every node then reads the container at its mirrored node.
    Tables t;
    const auto ident = Resource().chunk("clut", clut_body(3, kCubePos, cube_grid(false))).build();
    const auto swap = Resource().chunk("clut", clut_body(3, kCubePos, cube_grid(true))).build();
    ASSERT_EQ(read_clut_tag(&t.f.ctx, ident.data(), ident.size(), &t.clut[0]), 0);
    ASSERT_EQ(read_clut_tag(&t.f.ctx, swap.data(), swap.size(), &t.clut[1]), 0);
    const int32_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    std::memcpy(t.f.ctx.csmat, identity, sizeof identity);
    t.f.ctx.csmat_gamma = 100;
    // The fixture starts these three ids at -1, the value that clut_resource_id leaves when there
    // is no table to use.
    t.f.ctx.clut_id = 300;
    t.f.ctx.ecnv_id = 301;
    t.f.ctx.csmat_id = 302;
    t.f.ctx.gamma = 100;
    t.f.page_gamma = 100;
    // The axes must share one set of positions: only then does a colour with its first and last
    // values exchanged fall exactly on another node, with no interpolation to blur the comparison.
    t.f.set_cube(maths_test::kBuiltInNodes, 4);
    maths_test::Bytes gen(11);
    for (size_t i = 0; i < t.f.grid_size(); ++i) t.f.lut.grid[i] = gen.next();
    // The copy is needed because the rebuild changes the grid, and each expected value comes from
    // a different node than the one checked.
    const auto before = t.f.grid_copy();
    ASSERT_EQ(rebuild_lut(&t.f.ctx), 0);
    for (size_t i = 0; i < 17; ++i)
        for (size_t j = 0; j < 17; ++j)
            for (size_t k = 0; k < 17; ++k)
                for (size_t ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(t.f.node(i, j, k)[ch], before[((k * 17 + j) * 17 + i) * 4 + ch]) << i << j << k;
}

}  // namespace
