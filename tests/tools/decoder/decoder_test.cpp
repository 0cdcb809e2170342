// The stream decoder on hand-built streams: PackBits, moves and units, inks,
// passes that complete each other, dots printed twice, truncated and
// malformed input, remote blocks skipped by their counts, several pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "decoder/stream_decoder.h"

namespace inkdecode {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a stream command by command.
struct Stream {
    Bytes b;
    Stream& raw(std::initializer_list<int> v) {
        for (int x : v) b.push_back(static_cast<uint8_t>(x));
        return *this;
    }
    Stream& bytes(const Bytes& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Stream& le16(uint32_t v) { return raw({int(v & 0xFF), int((v >> 8) & 0xFF)}); }
    Stream& le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    // ESC ( U 05 00 P V H base
    Stream& unit(int v, int h, int base) { return raw({0x1B, 0x28, 0x55, 5, 0, v, v, h}).le16(uint32_t(base)); }
    // ESC ( D base v h
    Stream& resolution(int v, int h) { return raw({0x1B, 0x28, 0x44, 4, 0}).le16(14400).raw({v, h}); }
    Stream& vmove32(uint32_t v) { return raw({0x1B, 0x28, 0x76, 4, 0}).le32(v); }
    Stream& vmove16(uint32_t v) { return raw({0x1B, 0x28, 0x76, 2, 0}).le16(v); }
    Stream& xabs(uint32_t x) { return raw({0x1B, 0x28, 0x24, 4, 0}).le32(x); }
    Stream& cr() { return raw({0x0D}); }
    Stream& ff() { return raw({0x0C}); }
    // ESC i colour comp bpp count lines, then the lines as given.
    Stream& block(int colour, int comp, int bpp, uint32_t count, const std::vector<Bytes>& lines) {
        raw({0x1B, 0x69, colour, comp, bpp}).le16(count).le16(uint32_t(lines.size()));
        for (const Bytes& l : lines) bytes(l);
        return *this;
    }
    Stream& enter_remote() { return raw({0x1B, 0x28, 0x52, 8, 0, 0, 'R', 'E', 'M', 'O', 'T', 'E', '1'}); }
    Stream& exit_remote() { return raw({0x1B, 0, 0, 0}); }
};

// The job-level set-up of the shipped 360 x 360 dpi mode: unit 1/360 inch
// both ways, nozzles 1/120 inch apart (3 rows), pixels 1/360 inch apart.
Stream setup360(int pixel_unit = 40) {
    Stream s;
    s.raw({0x1B, 0x40, 0x1B, 0x40}).unit(4, 4, 1440).resolution(120, pixel_unit);
    return s;
}

constexpr uint32_t kBlack = ink_key(InkForm::kRaster, 0x00);
constexpr uint32_t kCyan = ink_key(InkForm::kRaster, 0x02);

size_t count_kind(const DecodeResult& r, const std::string& kind) {
    size_t n = 0;
    for (const Anomaly& a : r.anomalies) n += a.kind == kind;
    return n;
}

TEST(PackBits, LinesDecodeToTheirDeclaredLength) {
    struct Case {
        Bytes in;
        size_t length;
        Bytes out;
        int flags;
        size_t used;
    };
    Bytes lit128{0x7F};
    for (int i = 0; i < 128; ++i) lit128.push_back(uint8_t(i));
    Bytes out128;
    for (int i = 0; i < 128; ++i) out128.push_back(uint8_t(i));
    const Case cases[] = {
        {{0xFD, 0x00, 0x01, 0x41, 0x42}, 6, {0, 0, 0, 0, 0x41, 0x42}, 0, 5},
        {{0x81, 0xAA, 0xB9, 0xAA}, 200, Bytes(200, 0xAA), 0, 4},
        {lit128, 128, out128, 0, 129},                           // a literal of 128 bytes
        {{0x80, 0x00, 0x55}, 1, {0x55}, 2, 3},                   // 0x80 is skipped
        {{0xFE, 0x11, 0x00, 0x22}, 2, {0x11, 0x11}, 1, 2},       // a run crossing the end
        {{0x02, 0x01, 0x02, 0x03}, 2, {0x01, 0x02}, 1, 4},       // a literal crossing the end
        {{0x03, 0x01, 0x02}, 4, {0, 0, 0, 0}, 4, 3},             // data ends inside a literal
        {{0xFE}, 3, {0, 0, 0}, 4, 1},                            // data ends before the run byte
        {{}, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        size_t pos = 0;
        Bytes out;
        const int flags = packbits_decode_line(c.in.data(), c.in.size(), &pos, c.length, &out);
        EXPECT_EQ(flags, c.flags) << "case of " << c.in.size() << " bytes";
        EXPECT_EQ(pos, c.used);
        if (!(c.flags & 4)) {
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST(Decoder, PlacesNozzleLinesAndPixelsOnTheGrid) {
    // Two nozzle lines, 2 bits per pixel: line 0 packed, line 1 raw in a packed block.
    Stream s = setup360();
    s.vmove32(10).xabs(5);
    s.block(0x02, 1, 2, 2, {{0x01, 0xC0, 0x1B}, {0xFF, 0x40}});  // literal C0 1B; run of 2 x 40
    s.cr().ff();
    const DecodeResult r = decode_stream(s.b, DecodeOptions{});
    ASSERT_EQ(r.anomaly_count, 0u) << r.anomalies[0].kind << " " << r.anomalies[0].detail;
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& p = r.pages[0];
    EXPECT_EQ(p.hres, 360);
    EXPECT_EQ(p.vres, 360);
    ASSERT_NE(p.find(kCyan), nullptr);
    EXPECT_EQ(p.find(kCyan)->bits_per_dot, 2);
    // C0 1B: pixels 3,0,0,0 | 0,1,2,3 at columns 5..12 of row 10.
    const uint8_t row10[] = {3, 0, 0, 0, 0, 1, 2, 3};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.at(kCyan, 10, 5 + i), row10[i]) << i;
    // 40 40: pixels 1,0,0,0,1,0,0,0 on row 13 (one nozzle = 3 rows lower).
    EXPECT_EQ(p.at(kCyan, 13, 5), 1);
    EXPECT_EQ(p.at(kCyan, 13, 9), 1);
    EXPECT_EQ(p.find(kCyan)->dot_count, 6u);
    EXPECT_EQ(p.width, 13);
    EXPECT_EQ(p.height, 14);
}

TEST(Decoder, FollowsMovesUnitsAndCarriageReturns) {
    // Unit 1/720 vertical, 1/1440 horizontal (the header's unit of 1440 x 720 dpi).
    Stream s;
    s.unit(2, 1, 1440).resolution(120, 10);
    s.vmove16(4).vmove32(3);                             // row 7
    s.raw({0x1B, 0x28, 0x5C, 4, 0, 0xA0, 0x05}).le16(6);  // 6/1440 inch: column 6
    s.raw({0x1B, 0x5C}).le16(0xFFFE);                     // -2 units: column 4
    s.block(0x00, 0, 1, 1, {{0x80}});                     // one dot at (7, 4)
    s.cr();
    s.raw({0x1B, 0x24}).le16(100);                        // ESC $: column 100
    s.raw({0x1B, 0x28, 0x56, 2, 0}).le16(2);              // ESC ( V: row 2
    s.block(0x00, 0, 1, 1, {{0x01}});                     // dot at (2, 107)
    s.cr();
    s.block(0x00, 0, 1, 1, {{0x40}});                     // after CR: (2, 1)
    const DecodeResult r = decode_stream(s.b, DecodeOptions{});
    ASSERT_EQ(r.anomaly_count, 0u) << r.anomalies[0].kind;
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& p = r.pages[0];
    EXPECT_EQ(p.hres, 1440);
    EXPECT_EQ(p.vres, 720);
    EXPECT_EQ(p.at(kBlack, 7, 4), 1);
    EXPECT_EQ(p.at(kBlack, 2, 107), 1);
    EXPECT_EQ(p.at(kBlack, 2, 1), 1);
    EXPECT_EQ(p.find(kBlack)->dot_count, 3u);
}

TEST(Decoder, StandardFormUsesTheSelectedColour) {
    // ESC ( U 01 00 0A: 1/360 inch; ESC . comp v h lines dots with ESC r and ESC ( r.
    Stream s;
    s.raw({0x1B, 0x28, 0x55, 1, 0, 10});
    s.raw({0x1B, 0x72, 0x04});                                // yellow
    s.raw({0x1B, 0x2E, 0, 30, 10, 2}).le16(8).raw({0xF0, 0x0F});  // 2 lines 3 rows apart
    s.cr();
    s.raw({0x1B, 0x28, 0x72, 2, 0, 1, 2});                     // light cyan
    s.raw({0x1B, 0x2E, 1, 10, 20, 1}).le16(16).raw({0xFF, 0x81});  // run of 2 x 81, pixels 2 apart
    const DecodeResult r = decode_stream(s.b, DecodeOptions{});
    ASSERT_EQ(r.anomaly_count, 0u) << r.anomalies[0].kind;
    const Page& p = r.pages.at(0);
    const uint32_t yellow = ink_key(InkForm::kSelect1, 4);
    const uint32_t light_cyan = ink_key(InkForm::kSelect2, 0x0102);
    EXPECT_EQ(ink_name(yellow), "yellow");
    EXPECT_EQ(ink_name(light_cyan), "light cyan");
    EXPECT_EQ(p.find(yellow)->dot_count, 8u);
    EXPECT_EQ(p.at(yellow, 0, 3), 1);
    EXPECT_EQ(p.at(yellow, 3, 4), 1);
    EXPECT_EQ(p.at(yellow, 3, 3), 0);
    // 81 81: pixels 0, 7, 8, 15 at columns 0, 14, 16, 30.
    EXPECT_EQ(p.find(light_cyan)->dot_count, 4u);
    for (int col : {0, 14, 16, 30}) EXPECT_EQ(p.at(light_cyan, 0, col), 1) << col;
}

// Two passes with packing 2: the first prints the even columns, the second,
// started one column later, the odd ones.  Together they print every column
// of the reference exactly once.
TEST(Decoder, PassesOfComplementaryColumnsCompleteTheLine) {
    std::mt19937 rng(7);
    const int width = 64, rows = 6;
    std::vector<Bytes> ref(rows, Bytes(width / 4, 0));  // 2 bits per pixel
    for (auto& r : ref)
        for (auto& b : r) b = uint8_t(rng());
    auto packed_line = [&](int row, int phase) {
        // Pixels phase, phase + 2, ... packed 4 to a byte.
        Bytes out(width / 8, 0);
        for (int m = 0; m < width / 2; ++m) {
            const int px = 2 * m + phase;
            const int code = (ref[size_t(row)][size_t(px / 4)] >> (6 - 2 * (px % 4))) & 3;
            out[size_t(m / 4)] = uint8_t(out[size_t(m / 4)] | (code << (6 - 2 * (m % 4))));
        }
        // One literal run of the whole line.
        Bytes lit(out.size() + 1, 0);
        lit[0] = uint8_t(out.size() - 1);
        std::copy(out.begin(), out.end(), lit.begin() + 1);
        return lit;
    };
    Stream s = setup360(80);  // pixels of a block 2 columns apart
    for (int pass = 0; pass < 2; ++pass) {
        // Nozzles 3 rows apart: the block covers rows 0, 3 and the next one 1, 4 ...
        for (int offset = 0; offset < 3; ++offset) {
            s.raw({0x1B, 0x28, 0x56, 4, 0}).le32(uint32_t(offset));
            s.xabs(uint32_t(pass));
            s.block(0x02, 1, 2, width / 8, {packed_line(offset, pass), packed_line(offset + 3, pass)});
            s.cr();
        }
    }
    s.ff();
    const DecodeResult r = decode_stream(s.b, DecodeOptions{});
    EXPECT_EQ(r.anomaly_count, 0u);
    ASSERT_EQ(r.pages.size(), 1u);
    const Comparison c = compare_page(r.pages[0], {reference_from_rows(kCyan, ref, 2)});
    EXPECT_TRUE(c.equal()) << c.missing << " missing, " << c.extra << " extra";

    // One pass left out: its dots are reported missing, one by one.
    Stream half = setup360(80);
    half.block(0x02, 1, 2, width / 8, {packed_line(0, 0), packed_line(3, 0)});
    const DecodeResult h = decode_stream(half.b, DecodeOptions{});
    const Comparison hc = compare_page(h.pages.at(0), {reference_from_rows(kCyan, ref, 2)});
    EXPECT_GT(hc.missing, 0u);
    EXPECT_EQ(hc.extra, 0u);
    EXPECT_EQ(hc.differences.size(), hc.missing);
    for (const DotDifference& d : hc.differences) EXPECT_NE(d.expected, 0);
}

TEST(Decoder, ReportsEveryDotPrintedTwice) {
    Stream s = setup360();
    for (int pass = 0; pass < 2; ++pass) {
        s.raw({0x1B, 0x28, 0x56, 4, 0}).le32(4).xabs(8);
        s.block(0x00, 0, 1, 2, {{0x81, 0x00}, {0x00, 0x10}});
        s.cr();
    }
    const DecodeResult r = decode_stream(s.b, DecodeOptions{});
    EXPECT_FALSE(r.malformed);
    ASSERT_EQ(count_kind(r, "double-dot"), 3u);
    EXPECT_EQ(r.anomaly_count, 3u);
    const Anomaly& a = r.anomalies[0];
    EXPECT_EQ(a.ink, kBlack);
    EXPECT_EQ(a.row, 4);
    EXPECT_EQ(a.col, 8);
    EXPECT_EQ(r.anomalies[2].row, 7);
    EXPECT_EQ(r.anomalies[2].col, 19);
    EXPECT_EQ(r.pages.at(0).find(kBlack)->dot_count, 3u);
}

TEST(Decoder, ReportsTruncatedAndMalformedCommands) {
    // Ends of the whole commands, noted while building.
    std::vector<size_t> ends;
    Stream good;
    good.raw({0x1B, 0x40});
    ends.push_back(good.b.size());
    good.unit(4, 4, 1440);
    ends.push_back(good.b.size());
    good.resolution(120, 40);
    ends.push_back(good.b.size());
    good.vmove32(2);
    ends.push_back(good.b.size());
    good.xabs(1);
    ends.push_back(good.b.size());
    good.block(0x02, 1, 2, 4, {{0xFD, 0x55}, {0x03, 1, 2, 3, 4}});
    ends.push_back(good.b.size());
    good.cr();
    ends.push_back(good.b.size());
    good.ff();
    ASSERT_EQ(decode_stream(good.b, DecodeOptions{}).anomaly_count, 0u);
    // Every cut inside a command is a truncation, and nothing else goes wrong.
    for (size_t cut = 1; cut < good.b.size(); ++cut) {
        const Bytes part(good.b.begin(), good.b.begin() + long(cut));
        const DecodeResult r = decode_stream(part, DecodeOptions{});
        const bool whole = std::find(ends.begin(), ends.end(), cut) != ends.end();
        if (whole) {
            EXPECT_EQ(r.anomaly_count, 0u) << "cut " << cut;
        } else {
            EXPECT_TRUE(r.malformed) << "cut " << cut;
            EXPECT_EQ(count_kind(r, "truncated"), 1u) << "cut " << cut;
        }
    }
    struct Case {
        Bytes bytes;
        const char* kind;
        bool stops;
    };
    const Case cases[] = {
        {{0x1B, 0x28, 0x76, 3, 0, 1, 2, 3}, "bad-count", false},
        {{0x1B, 0x69, 0, 2, 2, 1, 0, 1, 0, 0}, "bad-value", true},      // compression 2
        {{0x1B, 0x69, 0, 0, 2, 1, 0, 1, 0, 0x40}, "no-resolution", false},
        {{0x1B, 0x2E, 0, 10, 10, 1, 8, 0, 0xFF}, "no-colour", false},
        {{0x1B, 0x7A}, "unknown-command", true},
        {{0x42}, "unknown-command", true},
        {{0x1B, 0x28, 0x5A, 1, 0, 0}, "unknown-command", false},         // skipped by its count
        {{0x1B, 0x00, 0x01, 0x00}, "unknown-command", true},
        {{0x00, 0x00, 0x1B, 0x40}, "fill", false},
        {{0x11, 0x11}, "fill", false},
        {{0x1B, 0x28, 0x52, 8, 0, 0, 'R', 'E', 'M', 'O', 'T', 'E', '1', 'C', 'B', 3, 0, 0, 0, 0, 0x1B, 0, 0, 0},
         "bad-count", false},
        {{0x1B, 0x28, 0x52, 8, 0, 0, 'R', 'E', 'M', 'O', 'T', 'E', '1', 'E', 'X', 6, 0, 0, 0, 0, 0, 0x99, 1, 0x1B, 0, 0, 0},
         "bad-count", false},
        {{0x1B, 0x28, 0x52, 8, 0, 0, 'R', 'E', 'M', 'O', 'T', 'E', '1', 'Q', 'Q', 0, 0, 0x1B, 0, 0, 0}, "remote", false},
    };
    for (const Case& c : cases) {
        const DecodeResult r = decode_stream(c.bytes, DecodeOptions{});
        EXPECT_EQ(count_kind(r, c.kind), 1u) << c.kind;
        EXPECT_EQ(r.malformed, c.stops) << c.kind;
    }
}

TEST(Decoder, SkipsRemoteBlocksByTheirCounts) {
    Stream s;
    s.raw({0, 0, 0, 0x1B, 0x01});
    for (char ch : std::string("@KRX 1284.4\n@KRX     \n")) s.raw({ch});
    s.raw({0x1B, 0x40, 0x1B, 0x40});
    s.enter_remote();
    s.raw({'J', 'S', 4, 0, 0, 0, 0, 0});
    s.raw({'S', 'N', 8, 0, 0, 0x1B, 0, 0, 0, 0x1B, 0x69, 0x0C});  // escape-like parameter bytes
    s.raw({'L', 'D', 0, 0});
    s.raw({'T', 'I', 8, 0, 0, 0x07, 0xD4, 3, 9, 14, 5, 7});
    s.exit_remote();
    s.raw(std::initializer_list<int>{}).bytes(Bytes(24, 0));
    s.raw({0x1B}).bytes(Bytes(27, 0));
    s.raw({0x1B, 0x28, 0x47, 1, 0, 1});
    const size_t raster_at = s.b.size();
    s.unit(4, 4, 1440).resolution(120, 40).block(0x00, 0, 1, 1, {{0x01}});
    const DecodeResult r = decode_stream(s.b, DecodeOptions{});
    ASSERT_EQ(r.anomaly_count, 0u) << r.anomalies[0].kind << " " << r.anomalies[0].detail;
    ASSERT_EQ(r.remote.size(), 4u);
    EXPECT_EQ(r.remote[0].name, "JS");
    EXPECT_EQ(r.remote[1].name, "SN");
    EXPECT_EQ(r.remote[1].params.size(), 8u);
    EXPECT_EQ(r.remote[2].name, "LD");
    EXPECT_EQ(r.remote[3].params, (Bytes{0, 0x07, 0xD4, 3, 9, 14, 5, 7}));
    size_t remote_blocks = 0;
    for (const SkippedBlock& b : r.skipped)
        if (b.kind == "remote") {
            ++remote_blocks;
            EXPECT_EQ(b.offset, 31u);
            EXPECT_EQ(b.length, 13u + 8 + 12 + 4 + 12 + 4);
        }
    EXPECT_EQ(remote_blocks, 1u);
    EXPECT_EQ(r.pages.at(0).at(kBlack, 0, 7), 1);
    EXPECT_LT(raster_at, r.bytes_read + 1);

    // A remote block without its end, or with a command running past the end.
    Stream open;
    open.enter_remote().raw({'L', 'D', 0, 0});
    EXPECT_EQ(count_kind(decode_stream(open.b, DecodeOptions{}), "truncated"), 1u);
    Stream long_count;
    long_count.enter_remote().raw({'S', 'N', 9, 0, 0, 1});
    EXPECT_EQ(count_kind(decode_stream(long_count.b, DecodeOptions{}), "truncated"), 1u);
    Stream not_zero;
    not_zero.enter_remote().raw({'C', 'B', 2, 0, 1, 0}).exit_remote();
    EXPECT_EQ(count_kind(decode_stream(not_zero.b, DecodeOptions{}), "remote"), 1u);
}

TEST(Decoder, FormFeedsSeparatePages) {
    Stream s = setup360();
    s.vmove16(0xFDE8);                         // the roll header's move, undone by ESC ( C
    s.raw({0x1B, 0x28, 0x43, 4, 0}).le32(20);  // page length 20 rows, head back on row 0
    s.vmove32(19).block(0x00, 0, 1, 1, {{0x80}}).cr().ff();
    s.vmove32(1).block(0x02, 0, 1, 1, {{0x01}}).cr().ff();
    s.vmove32(20).block(0x00, 0, 1, 1, {{0x80}}).cr().ff();  // below the page
    const DecodeResult r = decode_stream(s.b, DecodeOptions{});
    ASSERT_EQ(r.pages.size(), 3u);
    EXPECT_EQ(r.pages[0].at(kBlack, 19, 0), 1);
    EXPECT_EQ(r.pages[0].find(kCyan), nullptr);
    EXPECT_EQ(r.pages[1].at(kCyan, 1, 7), 1);  // the new page starts at row 0
    EXPECT_EQ(r.pages[1].find(kBlack), nullptr);
    EXPECT_EQ(r.pages[0].height, 20);
    ASSERT_EQ(r.anomaly_count, 1u);
    EXPECT_EQ(r.anomalies[0].kind, "outside-page");
    EXPECT_EQ(r.anomalies[0].page, 2);
    EXPECT_EQ(r.anomalies[0].row, 20);
}

TEST(Decoder, OddHalfOfASplitBlockLiesBetweenTheEvenLines) {
    // Spacing of the halves 2 x 3 rows: even lines at 0, 6, the odd ones at 3, 9.
    Stream s;
    s.unit(4, 4, 1440).resolution(240, 40);
    s.xabs(2).block(0x02, 0, 1, 1, {{0x80}, {0x80}});
    s.xabs(2).block(0x42, 0, 1, 1, {{0x80}, {0x40}});
    s.cr();
    DecodeOptions o;
    o.odd_even_split = true;
    const DecodeResult r = decode_stream(s.b, o);
    ASSERT_EQ(r.anomaly_count, 0u);
    const Page& p = r.pages.at(0);
    EXPECT_EQ(p.inks.size(), 1u);
    EXPECT_EQ(p.at(kCyan, 0, 2), 1);
    EXPECT_EQ(p.at(kCyan, 6, 2), 1);
    EXPECT_EQ(p.at(kCyan, 3, 2), 1);
    EXPECT_EQ(p.at(kCyan, 9, 3), 1);
}

TEST(Decoder, OffGridSpacingIsReported) {
    // Packing 8 at 360 dpi: 14400 x 8 / 360 = 320 does not fit the byte.
    Stream s;
    s.unit(4, 4, 1440).resolution(120, 320 & 0xFF);
    s.block(0x00, 0, 1, 1, {{0x80}});
    const DecodeResult r = decode_stream(s.b, DecodeOptions{});
    EXPECT_EQ(count_kind(r, "off-grid"), 1u);
}

TEST(Decoder, RandomBytesNeverCrash) {
    std::mt19937 rng(12345);
    Stream good = setup360(80);
    good.enter_remote().raw({'L', 'D', 0, 0}).exit_remote();
    good.vmove32(3).xabs(4).block(0x02, 1, 2, 8, {{0xF9, 0x55}, {0x07, 1, 2, 3, 4, 5, 6, 7, 8}}).cr().ff();
    for (int round = 0; round < 3000; ++round) {
        Bytes b;
        if (round % 2 == 0) {
            b.resize(rng() % 200);
            for (auto& x : b) x = uint8_t(rng() % 4 == 0 ? 0x1B : rng());
        } else {
            b = good.b;
            for (int k = 0; k < 1 + int(rng() % 4); ++k) b[rng() % b.size()] = uint8_t(rng());
            b.resize(rng() % (b.size() + 1));
        }
        const DecodeResult r = decode_stream(b, DecodeOptions{});
        EXPECT_LE(r.bytes_read, b.size());
        if (!r.pages.empty()) compare_page(r.pages[0], {}, 10);
    }
    EXPECT_EQ(decode_stream(nullptr, 10, DecodeOptions{}).bytes_read, 0u);
}

TEST(Decoder, WritesAPng) {
    Stream s = setup360();
    s.block(0x02, 0, 2, 1, {{0xFF}}).cr();
    s.raw({0x1B, 0x28, 0x24, 4, 0}).le32(0).block(0x11, 0, 2, 1, {{0x55}});
    const DecodeResult r = decode_stream(s.b, DecodeOptions{});
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(ink_name(ink_key(InkForm::kRaster, 0x11)), "light magenta");
    const std::string path = ::testing::TempDir() + "decoder_test_page.png";
    ASSERT_TRUE(write_page_png(r.pages[0], path));
    std::ifstream f(path, std::ios::binary);
    char sig[8] = {};
    f.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    std::remove(path.c_str());
    EXPECT_FALSE(write_page_png(Page{}, path));
}

// Hostile streams: each finishes with the documented result and its work
// and memory bounded by what it prints, never by the values it states.

// Dots held by a page's planes (every stored row from column 0 to its end).
size_t stored_cells(const Page& p) {
    size_t n = 0;
    for (const InkPlane& ink : p.inks)
        for (const auto& row : ink.rows) n += row.size();
    return n;
}

// The streams of this test, also kept as fuzz seeds.
Bytes vertical_overflow() {
    // A 65535 dpi grid, then a unit of 255 inches, then 130 moves of 2^32 - 1
    // units: each would move the head 7 x 10^16 rows.
    Stream s;
    s.raw({0x1B, 0x28, 0x55, 5, 0, 1, 1, 1}).le16(65535);
    s.raw({0x1B, 0x28, 0x55, 5, 0, 255, 255, 255}).le16(1);
    for (int i = 0; i < 130; ++i) s.vmove32(0xFFFFFFFFu);
    s.resolution(120, 40).block(0x02, 0, 1, 1, {{0x80}});
    return s.b;
}

Bytes far_dot(uint32_t rows, uint32_t col) {
    // A page length of `rows` rows and one dot at (row - 1, col).
    Stream s;
    s.unit(4, 4, 1440).raw({0x1B, 0x28, 0x43, 4, 0}).le32(rows).resolution(120, 40);
    s.vmove32(rows - 1).xabs(col).block(0x02, 0, 1, 1, {{0x80}});
    return s.b;
}

TEST(HostileStreams, PositionsAreCheckedBeforeTheyMove) {
    const DecodeResult r = decode_stream(vertical_overflow(), DecodeOptions{});
    EXPECT_GE(count_kind(r, "bad-value"), 130u);
    ASSERT_EQ(r.pages.size(), 1u);
    // The dot lands at the row the head never left.
    EXPECT_EQ(r.pages[0].at(kCyan, 0, 0), 1);
    // A top offset at the 64-bit limit is limited, not subtracted.
    DecodeOptions o;
    o.top_offset = INT64_MIN;
    EXPECT_EQ(decode_stream(setup360().block(0x02, 0, 1, 1, {{0x80}}).b, o).pages.size(), 1u);
}

TEST(HostileStreams, PlanesHoldWhatWasPrinted) {
    // One dot at column 65535 of a 65536-row page: the page is that large,
    // its planes hold one row, and no PNG of 2^32 dots is written.
    const DecodeResult big = decode_stream(far_dot(65536, 65535), DecodeOptions{});
    ASSERT_EQ(big.pages.size(), 1u);
    EXPECT_EQ(big.pages[0].height, 65536);
    EXPECT_EQ(big.pages[0].width, 65536);
    EXPECT_EQ(big.pages[0].at(kCyan, 65535, 65535), 1);
    EXPECT_LE(stored_cells(big.pages[0]), 65536u);
    EXPECT_FALSE(write_page_png(big.pages[0], ::testing::TempDir() + "decoder_test_big.png"));
    // Six pages with one dot at row and column 16383 each: six rows.
    Bytes six;
    for (int i = 0; i < 6; ++i) {
        const Bytes page = far_dot(16384, 16383);
        six.insert(six.end(), page.begin(), page.end());
        six.push_back(0x0C);
    }
    const DecodeResult r = decode_stream(six, DecodeOptions{});
    ASSERT_EQ(r.pages.size(), 6u);
    size_t cells = 0;
    for (const Page& p : r.pages) cells += stored_cells(p);
    EXPECT_LE(cells, 6u * 16384u);
}

TEST(HostileStreams, PagesBeyondTheLimitsKeepWhatTheyHave) {
    // Dots far apart on many rows would need more than the page limit: the
    // page stops growing and says so once.
    Stream s;
    s.unit(4, 4, 1440).resolution(120, 40);
    for (int i = 0; i < 40; ++i) s.vmove32(1).xabs(120000).block(0x02, 0, 1, 1, {{0x80}});
    DecodeOptions o;
    o.max_page_cells = int64_t{1} << 20;
    const DecodeResult r = decode_stream(s.b, o);
    EXPECT_EQ(count_kind(r, "outside-page"), 1u);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_LE(static_cast<int64_t>(stored_cells(r.pages[0])), o.max_page_cells);
}

TEST(HostileStreams, EmptyLinesAndAnomaliesPastTheListCostNothing) {
    // 400 blocks of 65535 lines of no bytes: no dot, no anomaly.
    Stream empty = setup360();
    for (int i = 0; i < 400; ++i) empty.raw({0x1B, 0x69, 0x02, 0, 1}).le16(0).le16(65535);
    const DecodeResult e = decode_stream(empty.b, DecodeOptions{});
    EXPECT_EQ(e.anomaly_count, 0u);
    EXPECT_EQ(e.bytes_read, empty.b.size());
    // 64 KB of dots printed twice: all counted, ten kept.
    Stream twice = setup360();
    const Bytes line(8000, 0xFF);
    for (int i = 0; i < 8; ++i) twice.block(0x02, 0, 1, 8000, {line});
    DecodeOptions o;
    o.max_anomalies = 10;
    const DecodeResult t = decode_stream(twice.b, o);
    EXPECT_EQ(t.anomaly_count, 7u * 8000u * 8u);
    EXPECT_EQ(t.anomalies.size(), 10u);
}

// The large-value streams above are the decoder's fuzz seeds.
TEST(HostileStreams, SeedCorpusHoldsTheStreams) {
    const std::string dir = std::string(INKDRV_SOURCE_DIR) + "/tests/fuzz/corpus/fuzz_decoder/";
    const std::pair<const char*, Bytes> seeds[] = {
        {"vertical_overflow.bin", vertical_overflow()},
        {"far_dot_65536.bin", far_dot(65536, 65535)},
        {"far_dot_16384.bin", far_dot(16384, 16383)},
    };
    for (const auto& [name, bytes] : seeds) {
        std::ifstream f(dir + name, std::ios::binary);
        const Bytes kept((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, bytes) << name;
    }
}

}  // namespace
}  // namespace inkdecode

namespace inkdecode {
namespace {

// An "SN" dot-size table command: 00, kind, then the table, whose last two
// bytes are the 16-bit sum of the others (plus `skew`).
Bytes sn_table(int kind, Bytes table, int skew = 0) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 2 < table.size(); ++i) sum += table[i];
    sum = (sum + static_cast<uint32_t>(skew)) & 0xFFFF;
    table[table.size() - 2] = static_cast<uint8_t>(sum & 0xFF);
    table[table.size() - 1] = static_cast<uint8_t>(sum >> 8);
    Stream s;
    s.raw({'S', 'N'}).le16(static_cast<uint32_t>(table.size() + 2)).raw({0, kind}).bytes(table);
    return s.b;
}

TEST(Decoder, KeepsTheDotSizeTableOfEachPage) {
    Bytes first(78, 0), second(78, 0);
    for (size_t i = 0; i < 76; ++i) {
        first[i] = static_cast<uint8_t>(i + 1);
        second[i] = static_cast<uint8_t>(200 - i);
    }
    Stream s;
    s.enter_remote().raw({'S', 'N', 3, 0, 0, 6, 1});  // a setting pair, not a table
    s.bytes(sn_table(12, first)).bytes(sn_table(12, second)).exit_remote();  // the second: another source's
    s.raw({0x1B, 0x40}).unit(4, 4, 1440).resolution(120, 40).block(0x02, 0, 1, 1, {{0x80}}).ff();
    s.enter_remote().bytes(sn_table(12, second, 1)).exit_remote();  // a checksum one off
    s.block(0x02, 0, 1, 1, {{0x80}}).ff();
    const DecodeResult r = decode_stream(s.b, DecodeOptions{});
    ASSERT_EQ(r.pages.size(), 2u);
    EXPECT_EQ(r.pages[0].dot_table_kind, 12);
    ASSERT_EQ(r.pages[0].dot_table.size(), 78u);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 76, r.pages[0].dot_table.begin()));
    EXPECT_EQ(r.pages[0].dot_table[76] | (r.pages[0].dot_table[77] << 8), 76 * 77 / 2);
    // The page after the second block takes its table, which is reported.
    EXPECT_TRUE(std::equal(second.begin(), second.begin() + 76, r.pages[1].dot_table.begin()));
    ASSERT_EQ(r.anomaly_count, 1u);
    EXPECT_EQ(r.anomalies[0].kind, "remote");
    EXPECT_NE(r.anomalies[0].detail.find("checksum"), std::string::npos);
    // No table: kind -1, nothing kept.
    const DecodeResult none = decode_stream(setup360().block(0x02, 0, 1, 1, {{0x80}}).b, DecodeOptions{});
    ASSERT_EQ(none.pages.size(), 1u);
    EXPECT_EQ(none.pages[0].dot_table_kind, -1);
    EXPECT_TRUE(none.pages[0].dot_table.empty());
}

}  // namespace
}  // namespace inkdecode
