// Every shipped weave mode, end to end on the built-in tables: a page of
// pseudo-random dots goes in through QV_Open2 / QV_PutLines / QV_Close, and
// the printer stream, read back twice (by a small reader here and by the
// stream decoder), must put every stored dot of every plane on the paper
// exactly once, with nothing printed twice and no error on the way.  A page
// shorter than the engine can plan is refused at open, and the modes the
// tables make unopenable are listed with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "decoder/stream_decoder.h"
#include "common/bytes.h"
#include "driver/output/weave/emit/raster_commands.h"
#include "driver/output/weave/weave_records.h"
#include "stream_capture.h"

namespace inkdrv::test {
namespace {

// The page the printer would print, one canvas per colour code of the
// extended raster header.
struct Printed {
    std::map<uint8_t, std::vector<std::vector<uint8_t>>> inks;
    std::string fault;   // first malformed command or dot outside the page
    int64_t doubles = 0;  // dots printed where a dot already was
    int64_t passes = 0;  // raster blocks
};

// Reads the raster part of the stream the shipped option words give:
// ESC ( v (32-bit relative move), ESC ( $ (absolute horizontal position in
// pixels), ESC i (extended raster header: colour, compression, bits per
// pixel, bytes per line, lines), CR, ESC 06 and the prologue's ESC ( D.
// Nozzle line n of a block prints row head + n x pitch; packed pixel m of a
// line lies `packing` pixels after pixel m - 1, the first at the position.
Printed read_stream(const std::vector<uint8_t>& s, int32_t rows, int32_t line_bytes,
                    int32_t pitch, int32_t base, int32_t bpp, int32_t packing) {
    Printed out;
    int64_t y = 0, x = 0;
    size_t i = 0;
    const int per_byte = 8 / bpp;
    const uint8_t pixel_mask = static_cast<uint8_t>((1 << bpp) - 1);
    auto fault = [&](const std::string& what) {
        if (out.fault.empty()) out.fault = what + " at byte " + std::to_string(i);
    };
    auto need = [&](size_t n) {
        if (i + n > s.size()) fault("truncated");
        return out.fault.empty();
    };
    while (i < s.size() && out.fault.empty()) {
        if (s[i] == 0x0D) {
            x = 0;
            ++i;
            continue;
        }
        if (s[i] != 0x1B || !need(2)) {
            fault("unknown byte");
            break;
        }
        const uint8_t cmd = s[i + 1];
        if (cmd == 0x06) {
            i += 2;
        } else if (cmd == 0x28) {
            if (!need(5)) break;
            const uint8_t sub = s[i + 2];
            const uint16_t n = read_le16(&s[i + 3]);
            if (!need(5 + size_t{n})) break;
            const uint8_t* p = &s[i + 5];
            if (sub == 0x76 && n == 4) y += read_le32(p);
            else if (sub == 0x24 && n == 4) x = read_le32(p);
            else if (sub != 0x44) fault("unexpected command");
            i += 5 + n;
        } else if (cmd == 0x69) {
            if (!need(9)) break;
            const uint8_t colour = s[i + 2];
            const bool packed = s[i + 3] != 0;
            if (s[i + 4] != bpp) fault("bits per pixel");
            const size_t count = read_le16(&s[i + 5]);
            const size_t lines = read_le16(&s[i + 7]);
            i += 9;
            ++out.passes;
            auto& canvas = out.inks[colour];
            if (canvas.empty())
                canvas.assign(static_cast<size_t>(rows), std::vector<uint8_t>(size_t(line_bytes), 0));
            for (size_t nl = 0; nl < lines && out.fault.empty(); ++nl) {
                std::vector<uint8_t> data;
                if (!packed) {
                    if (!need(count)) break;
                    data.assign(s.begin() + long(i), s.begin() + long(i + count));
                    i += count;
                } else {
                    while (data.size() < count && out.fault.empty()) {
                        if (!need(1)) break;
                        const int8_t c = static_cast<int8_t>(s[i++]);
                        if (c >= 0) {
                            if (!need(size_t(c) + 1)) break;
                            data.insert(data.end(), s.begin() + long(i), s.begin() + long(i + size_t(c) + 1));
                            i += size_t(c) + 1;
                        } else if (c != -128) {
                            if (!need(1)) break;
                            data.insert(data.end(), size_t(1 - c), s[i++]);
                        }
                    }
                    if (data.size() != count) fault("packbits run past the line");
                }
                const int64_t row = y - base + int64_t(nl) * pitch;
                for (size_t k = 0; k < data.size() && out.fault.empty(); ++k) {
                    if (data[k] == 0) continue;
                    for (int px = 0; px < per_byte; ++px) {
                        const int shift = 8 - bpp * (px + 1);
                        const uint8_t v = static_cast<uint8_t>((data[k] >> shift) & pixel_mask);
                        if (v == 0) continue;
                        const int64_t col = x + (int64_t(k) * per_byte + px) * packing;
                        const int64_t byte = col / per_byte;
                        if (row < 0 || row >= rows || byte >= line_bytes) {
                            fault("dot outside the page (row " + std::to_string(row) + ")");
                            break;
                        }
                        const int dshift = 8 - bpp * (int(col % per_byte) + 1);
                        uint8_t& dst = canvas[size_t(row)][size_t(byte)];
                        if ((dst >> dshift) & pixel_mask) ++out.doubles;
                        dst = static_cast<uint8_t>(dst | (v << dshift));
                    }
                }
            }
        } else {
            fault("unknown command");
        }
    }
    return out;
}

struct Mode {
    uint16_t hres;
    uint16_t vres;
    bool weave;     // weave kind 1 (flag bit 4)
    bool zone8;     // flag bit 10
    int32_t weave_id;  // the weave the mode record selects
};

// The mode records that open, one per (resolution, weave, bit 10).
constexpr Mode kModes[] = {
    {360, 120, false, false, 186},  {360, 360, false, false, 180}, {360, 360, true, false, 208},
    {360, 720, true, false, 209},   {720, 720, true, false, 210},  {1440, 720, true, false, 224},
    {2880, 720, true, false, 212},  {2880, 1440, true, false, 213}, {360, 360, true, true, 206},
    {360, 720, true, true, 207},    {720, 720, true, true, 208},   {1440, 720, true, true, 218},
    {2880, 720, true, true, 210},   {2880, 1440, true, true, 211},
};

struct PageCase {
    Mode mode;
    int head;        // head code: 0 one plane, 3 six planes
    int32_t lines;   // page lines
    int32_t bytes;   // bytes per input line
    uint32_t seed;
};

std::string case_name(const PageCase& pc) {
    return std::to_string(pc.mode.hres) + "x" + std::to_string(pc.mode.vres) +
           (pc.mode.weave ? "weave" : "plain") + (pc.mode.zone8 ? "Zone8" : "") + "_id" +
           std::to_string(pc.mode.weave_id) + "_head" + std::to_string(pc.head) + "_" +
           std::to_string(pc.lines) + "lines";
}

uint32_t flags_of(const Mode& m) {
    return WEAVE_FLAG_2BPP | (m.weave ? WEAVE_FLAG_KIND1 : 0u) | (m.zone8 ? WEAVE_FLAG_ZONE8 : 0u);
}

// Pseudo-random dots: lines with random margins, some blank lines and blank
// stretches, and a few lines with a single dot at either end.
std::vector<std::vector<uint8_t>> random_plane(std::mt19937& rng, int32_t lines, int32_t bytes) {
    std::vector<std::vector<uint8_t>> rows(size_t(lines), std::vector<uint8_t>(size_t(bytes), 0));
    for (size_t r = 0; r < rows.size(); ++r) {
        const uint32_t kind = rng() % 16;
        if (kind == 0 || (r / 53) % 7 == 4) continue;
        auto& row = rows[r];
        if (kind == 1) {
            row.front() = 0xC0;
            row.back() = 0x03;
            continue;
        }
        const size_t left = rng() % (row.size() / 2), right = rng() % (row.size() / 2);
        for (size_t b = left; b + right < row.size(); ++b) row[b] = static_cast<uint8_t>(rng());
    }
    return rows;
}

// What became of one page.
struct Outcome {
    std::string failure;  // empty when every dot was printed exactly once
    int64_t passes = 0;
    int32_t planned_lines = 0;  // the page length the engine planned
};

Outcome run_page(const PageCase& pc) {
    Outcome out;
    const int planes = pc.head == 3 ? 6 : 1;
    // Engine plane p reads input plane q: the six-plane head takes input
    // plane 3 first.
    const int input_of[6] = {3, 0, 1, 2, 4, 5};

    std::mt19937 rng(pc.seed);
    std::vector<std::vector<std::vector<uint8_t>>> input;
    for (int q = 0; q < planes; ++q) input.push_back(random_plane(rng, pc.lines, pc.bytes));

    Capture cap;
    HOST_BLOCK_STRUCT_tag host{0, &cap, &Capture::write};
    WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
    if (QV_Open2(&c, pc.head, pc.mode.hres, pc.mode.vres, 0, flags_of(pc.mode), 0,
                 static_cast<uint32_t>(pc.bytes), pc.lines, &host, nullptr) != 1 ||
        c == nullptr) {
        out.failure = "open failed";
        return out;
    }
    out.planned_lines = c->mode.page_lines;

    // Two rows per call, as the band writer hands them over.
    std::vector<std::vector<uint8_t>> pair(size_t(planes), std::vector<uint8_t>(2 * size_t(pc.bytes)));
    for (int32_t first = 0; first < pc.lines && out.failure.empty(); first += 2) {
        const int32_t count = std::min<int32_t>(2, pc.lines - first);
        LINE_BLOCK_STRUCT_tag block{};
        block.bytes_per_row = pc.bytes;
        block.first_line = first;
        block.line_count = count;
        for (int q = 0; q < planes; ++q) {
            for (int32_t k = 0; k < count; ++k)
                std::copy(input[size_t(q)][size_t(first + k)].begin(),
                          input[size_t(q)][size_t(first + k)].end(), pair[size_t(q)].begin() + k * pc.bytes);
            block.planes[q] = pair[size_t(q)].data();
        }
        RASTER_INPUT_STRUCT_tag in{};
        in.kind = 1;
        in.data = &block;
        if (QV_PutLines(c, &in, 0, 1, 0) != 1)
            out.failure = "QV_PutLines failed at line " + std::to_string(first) + " with error " +
                          std::to_string(c->pass_state.error);
    }
    if (out.failure.empty() && QV_PutLines(c, nullptr, 1, 1, 0) != 1)
        out.failure = "the drain failed with error " + std::to_string(c->pass_state.error);

    const int32_t base = c->mode.vertical_base > 0 ? c->mode.vertical_base : c->mode.top_offset;
    const int32_t line_bytes = c->mode.line_bytes;
    const int32_t pitch = c->mode.nozzle_pitch;
    const int32_t packing = c->layouts[ZONE_BODY].packing;
    // Lines above the first printable line are stored blank.
    const int32_t first_printable = c->mode.first_printable_line;
    if (QV_Close(c) != 1 && out.failure.empty()) out.failure = "close failed";
    if (!out.failure.empty()) return out;

    const Printed printed = read_stream(cap.bytes, pc.lines, line_bytes, pitch, base, 2, packing);
    out.passes = printed.passes;
    if (!printed.fault.empty()) return out.failure = "stream: " + printed.fault, out;
    if (printed.doubles != 0) return out.failure = std::to_string(printed.doubles) + " dots printed twice", out;
    if (printed.inks.size() > size_t(planes)) return out.failure = "more inks than planes", out;
    int plane_of_input[6] = {};
    for (int p = 0; p < planes; ++p) plane_of_input[input_of[p] % planes] = p;
    if (planes == 1) plane_of_input[0] = 0;
    for (int q = 0; q < planes; ++q) {
        const uint8_t colour = ink_color_codes.extended0[plane_of_input[q]];
        const auto it = printed.inks.find(colour);
        int64_t wrong = 0, first_wrong = -1;
        for (size_t r = 0; r < size_t(pc.lines); ++r) {
            std::vector<uint8_t> expect = input[size_t(q)][r];
            expect.resize(size_t(line_bytes), 0);
            if (int32_t(r) < first_printable) std::fill(expect.begin(), expect.end(), 0);
            const bool blank = std::all_of(expect.begin(), expect.end(), [](uint8_t v) { return v == 0; });
            const bool ok = it == printed.inks.end() ? blank : it->second[r] == expect;
            if (!ok && wrong++ == 0) first_wrong = int64_t(r);
        }
        if (wrong != 0)
            return out.failure = std::to_string(wrong) + " rows of plane " + std::to_string(q) +
                                 " differ, the first is row " + std::to_string(first_wrong),
                   out;
    }

    // The same page read back by the stream decoder, which shares no code
    // with the engine or the reader above.
    inkdecode::DecodeOptions options;
    options.top_offset = base;
    options.hres = pc.mode.hres;
    options.vres = pc.mode.vres;
    const inkdecode::DecodeResult d = inkdecode::decode_stream(cap.bytes, options);
    if (d.malformed || d.anomaly_count != 0 || d.pages.size() != 1)
        return out.failure = "decoder: " + (d.anomalies.empty() ? std::string("malformed stream")
                                                                  : d.anomalies[0].kind + " " +
                                                                        d.anomalies[0].detail),
               out;
    const int32_t width = line_bytes * 8 / 2;
    std::vector<inkdecode::ReferencePlane> reference;
    for (int p = 0; p < planes; ++p) {
        const auto& source = input[size_t(planes == 1 ? 0 : input_of[p])];
        inkdecode::ReferencePlane ref;
        ref.key = inkdecode::ink_key(inkdecode::InkForm::kRaster, ink_color_codes.extended0[p]);
        ref.width = width;
        ref.height = pc.lines;
        ref.dots.assign(size_t(width) * size_t(pc.lines), 0);
        for (int32_t r = first_printable > 0 ? first_printable : 0; r < pc.lines; ++r)
            for (int32_t px = 0; px < pc.bytes * 4; ++px)
                ref.dots[size_t(r) * size_t(width) + size_t(px)] =
                    uint8_t((source[size_t(r)][size_t(px / 4)] >> (6 - 2 * (px % 4))) & 3);
        reference.push_back(std::move(ref));
    }
    const inkdecode::Comparison cmp = inkdecode::compare_page(d.pages[0], reference, 1);
    if (!cmp.equal())
        out.failure = "decoder: " + std::to_string(cmp.missing) + " missing, " + std::to_string(cmp.extra) +
                      " extra, " + std::to_string(cmp.changed) + " changed dots";
    return out;
}

class ShippedWeave : public ::testing::TestWithParam<PageCase> {};

TEST_P(ShippedWeave, EveryDotIsPrintedExactlyOnce) {
    const Outcome o = run_page(GetParam());
    EXPECT_EQ(o.failure, "");
    EXPECT_GT(o.passes, 0);
}

std::vector<PageCase> page_cases() {
    std::vector<PageCase> cases;
    uint32_t seed = 1;
    for (const Mode& m : kModes) {
        // A page a few head heights long, one plane and six planes; the
        // one-plane page is of odd length.
        const int32_t head_lines = 90 * (m.vres / 120);
        cases.push_back({m, 0, 2 * head_lines + 331, 32, seed++});
        cases.push_back({m, 3, 3 * head_lines + 46, 16, seed++});
        // A short page, shorter than the top transition and the head, for the
        // weaves that can plan one (ShortPagesAreRefusedOrPrinted has the
        // shortest page of the others).
        if (!m.zone8 && m.weave_id != 224) cases.push_back({m, 3, 37, 16, seed++});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllModes, ShippedWeave, ::testing::ValuesIn(page_cases()),
                         [](const ::testing::TestParamInfo<PageCase>& p) { return case_name(p.param); });

// Pages near one head height, which used to be refused at open: the bottom
// transition started above the last pass of the top transition, or above the
// body's first pass.  A body that would start below the bottom transition is
// left out, and a bottom transition that follows the top directly starts no
// higher than its last pass.  Both ends and the inside of each stretch that
// was refused, on both heads.
TEST(ShippedWeave, ShortPagesNearOneHeadHeightPrint) {
    struct Stretch {
        int32_t weave_id;
        std::vector<int32_t> lines;
    };
    const Stretch stretches[] = {
        {208, {234, 235, 237, 321, 322}},
        {209, {456, 460, 465, 546, 550}},
        {210, {450, 460, 471, 495, 505}},
        {212, {408, 440, 465, 466, 490, 512}},
        {213, {696, 780, 858, 859, 953}},
    };
    uint32_t seed = 300;
    for (const Stretch& st : stretches) {
        for (const Mode& m : kModes) {
            if (m.zone8 || !m.weave || m.weave_id != st.weave_id) continue;
            for (const int head : {0, 3}) {
                for (const int32_t lines : st.lines) {
                    const PageCase pc{m, head, lines, 16, seed++};
                    const Outcome o = run_page(pc);
                    EXPECT_TRUE(o.failure.empty()) << case_name(pc) << ": " << o.failure;
                    EXPECT_GT(o.passes, 0) << case_name(pc);
                }
            }
        }
    }
}

// Pages around the shortest page each weave can plan print every dot exactly
// once: the shortest as it is, and shorter ones (one line shorter, a
// quarter) planned as a page at least that long.  The six-zone pages keep a
// bottom margin of 94 / 360 inch outside their nominal lines; weave 224
// needs about one head height and its transitions.
TEST(ShippedWeave, ShortPagesPrintPlannedAsTheShortestPage) {
    struct Shortest {
        int32_t weave_id;
        bool zone8;
        int head;
        int32_t lines;  // the shortest page the weave plans
    };
    const Shortest shortest[] = {
        {224, false, 0, 510}, {206, true, 3, 304}, {207, true, 3, 608},  {208, true, 3, 590},
        {218, true, 3, 777},  {210, true, 3, 587}, {211, true, 3, 1173},
    };
    uint32_t seed = 100;
    for (const Shortest& sh : shortest) {
        for (const Mode& m : kModes) {
            if (m.weave_id != sh.weave_id || m.zone8 != sh.zone8) continue;
            for (const int32_t lines : {sh.lines - 1, sh.lines / 4}) {
                const PageCase shorter{m, sh.head, lines, 16, seed++};
                const Outcome o = run_page(shorter);
                EXPECT_EQ(o.failure, "") << case_name(shorter);
                EXPECT_GE(o.planned_lines, sh.lines) << case_name(shorter);
            }
            const PageCase printed{m, sh.head, sh.lines, 16, seed++};
            const Outcome o = run_page(printed);
            EXPECT_EQ(o.failure, "") << case_name(printed);
            EXPECT_EQ(o.planned_lines, sh.lines) << case_name(printed);
            EXPECT_GT(o.passes, 0) << case_name(printed);
        }
    }
}

// Records the tables cannot open, each with the reason.
struct Unopenable {
    const char* why;
    int head;
    uint16_t hres;
    uint16_t vres;
    uint32_t flags;
};

TEST(ShippedWeave, ModesThatDoNotOpen) {
    const Unopenable cases[] = {
        // Bit 10 takes the zones from the zone tables, which hold no table
        // for the two weaves without interleaving.
        {"360 x 120 with bit 10: weave 186 has no zone table", 0, 360, 120,
         WEAVE_FLAG_2BPP | WEAVE_FLAG_ZONE8},
        {"360 x 360 plain with bit 10: weave 180 has no zone table", 3, 360, 360,
         WEAVE_FLAG_2BPP | WEAVE_FLAG_ZONE8},
        // Every record asks for 2 bits per pixel.
        {"1 bit per pixel, plain", 0, 360, 360, 0},
        {"1 bit per pixel, weave", 3, 720, 720, WEAVE_FLAG_KIND1},
        {"1 bit per pixel, weave, bit 10", 3, 1440, 720, WEAVE_FLAG_KIND1 | WEAVE_FLAG_ZONE8},
        // Resolutions without a record, and the heads without a record table.
        {"720 x 360: no record", 0, 720, 360, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1},
        {"four-plane head: no record table", 1, 720, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1},
        {"three-plane head: no record table", 2, 720, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1},
        // Option rows with option bits 3 meet only records for option 0.
        {"option row of 0x8", 0, 720, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1 | WEAVE_FLAG_OPTION_8},
        // Bit 14 asks for a record flag the form-3 records never carry.
        {"bit 14", 0, 720, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1 | WEAVE_FLAG_ZONE106},
        // Weave kind 2 has no record.
        {"weave kind 2", 0, 720, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND2},
    };
    for (const Unopenable& u : cases) {
        Capture cap;
        HOST_BLOCK_STRUCT_tag host{0, &cap, &Capture::write};
        // A failed open stores null in the out parameter.
        static WEAVE_CONTEXT_STRUCT_tag not_opened{};
        WEAVE_CONTEXT_STRUCT_tag* c = &not_opened;
        EXPECT_EQ(QV_Open2(&c, u.head, u.hres, u.vres, 0, u.flags, 0, 32, 1000, &host, nullptr), 0)
            << u.why;
        EXPECT_EQ(c, nullptr) << u.why;
        if (c != &not_opened) QV_Close(c);
    }
}

}  // namespace
}  // namespace inkdrv::test
