// Whole pages through the weave engine's exported entry points, read back by
// the independent stream decoder: every dot of every plane must be printed
// exactly once, at its place, in the ink of its plane.  The modes cover one
// and six planes, pages without weave, interleaved pages, and the packed
// column phases of the fine horizontal resolutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoder/stream_decoder.h"
#include "driver/output/weave/weave_records.h"
#include "stream_capture.h"

namespace inkdrv::test {
namespace {

struct RoundTrip {
    int head;
    uint16_t hres;
    uint16_t vres;
    uint32_t flags;
    long lines;
    int32_t bytes;
    // Vertical plane offsets of the page descriptor (resolution, then one
    // offset per plane), or null for none.
    const int16_t* vertical = nullptr;
};

// Planes printed a few lines apart on interleaved pages, given at the print
// resolution and at a coarser one (360 dpi offsets scale by 2 at 720 dpi).
constexpr int16_t kOffsetsAtPrint[13] = {720, 0, 3, 6, 1, 9, 2, 0, 0, 0, 0, 0, 0};
constexpr int16_t kOffsetsAt360[13] = {360, 4, 0, 2, 1, 3, 5, 0, 0, 0, 0, 0, 0};

// Colour bytes of the extended raster header by plane (colour layout 0).
constexpr uint8_t kPlaneColour[] = {0x00, 0x02, 0x01, 0x04, 0x12, 0x11, 0x24};

// The input plane that feeds engine plane p: heads 1, 3, 5, 6 and 7 take
// black from input plane 3.
int input_plane(int head, int p) {
    static constexpr int kFourColour[7] = {3, 0, 1, 2, 4, 5, 6};
    const bool four = head == 1 || head == 3 || head == 5 || head == 6 || head == 7;
    return four && p < 7 ? kFourColour[p] : p;
}

class DecoderRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(DecoderRoundTrip, EveryDotIsPrintedExactlyOnce) {
    const RoundTrip& rt = GetParam();
    Capture cap;
    HOST_BLOCK_STRUCT_tag host{0, &cap, &Capture::write};
    WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
    const PAGE_INFO1_STRUCT_tag info{static_cast<int32_t>(rt.lines), 0xFFFF, nullptr, rt.vertical};
    const PAGE_INFO_STRUCT_tag page{1, &info};
    ASSERT_EQ(QV_Open2(&c, rt.head, rt.hres, rt.vres, 0, rt.flags, 0, static_cast<uint32_t>(rt.bytes),
                       rt.lines, &host, rt.vertical != nullptr ? &page : nullptr),
              1);
    // Closes the context on every way out of the test.
    struct Closer {
        WEAVE_CONTEXT_STRUCT_tag*& ctx;
        ~Closer() {
            if (ctx != nullptr) QV_Close(ctx);
        }
    } closer{c};
    const int planes = std::min<int>(c->mode.planes, 7);
    ASSERT_GE(planes, 1);
    // Where each engine plane's dots land: its input plane, its vertical
    // offset in lines and its horizontal offset in bits (whose sign follows
    // the line's parity against the first pass), after the common bit offset.
    std::vector<int32_t> offset(static_cast<size_t>(planes)), hbits(static_cast<size_t>(planes));
    for (int p = 0; p < planes; ++p) {
        offset[size_t(p)] = c->mode.vertical_offset[p];
        hbits[size_t(p)] = c->mode.horizontal_offset[p];
    }
    // Plane p's line L goes out with the pass whose nozzle prints row
    // L - offset[p] on the stream's grid: the first lines of a lower plane
    // come from passes above the page.  The decoder reads the stream from
    // the largest offset above the page top, on a page that much longer.
    const int32_t highest = *std::max_element(offset.begin(), offset.end());
    const int32_t common_bits = c->mode.base_bit_offset + c->mode.left_bit_offset;
    const int32_t parity = c->mode.first_pass_parity;

    // Pseudo-random planes with blank margins and blank stretches.
    std::mt19937 rng(rt.hres * 131u + rt.vres * 7u + rt.flags);
    const size_t lines = static_cast<size_t>(rt.lines), bytes = static_cast<size_t>(rt.bytes);
    std::vector<std::vector<std::vector<uint8_t>>> rows(
        static_cast<size_t>(planes), std::vector<std::vector<uint8_t>>(lines, std::vector<uint8_t>(bytes, 0)));
    for (auto& plane : rows)
        for (size_t r = 0; r < lines; ++r) {
            if ((r / 29) % 4 == 3) continue;
            const size_t left = rng() % 12, right = rng() % 12;
            for (size_t i = left; i + right < bytes; ++i) plane[r][i] = static_cast<uint8_t>(rng());
        }
    std::vector<uint8_t> block_data(static_cast<size_t>(planes) * 2 * bytes);
    for (size_t first = 0; first < lines; first += 2) {
        const size_t count = std::min<size_t>(2, lines - first);
        LINE_BLOCK_STRUCT_tag block{};
        block.bytes_per_row = rt.bytes;
        block.first_line = static_cast<int32_t>(first);
        block.line_count = static_cast<int32_t>(count);
        for (int p = 0; p < planes; ++p) {
            uint8_t* dst = block_data.data() + size_t(p) * 2 * bytes;
            for (size_t i = 0; i < count; ++i)
                std::copy(rows[size_t(p)][first + i].begin(), rows[size_t(p)][first + i].end(), dst + i * bytes);
            block.planes[p] = dst;
        }
        RASTER_INPUT_STRUCT_tag input{};
        input.kind = 1;
        input.data = &block;
        ASSERT_EQ(QV_PutLines(c, &input, 0, 1, 0), 1) << "line " << first << " error " << c->pass_state.error << " kind " << c->mode.weave_kind << " body " << c->zones[2].start_line << " top " << c->zones[1].start_line << " " << c->zones[1].pass_count << " " << c->zones[1].feed_code << " fpo " << c->mode.plane_order[0];
    }
    ASSERT_EQ(QV_PutLines(c, nullptr, 1, 1, 0), 1) << "error " << c->pass_state.error;
    const int32_t base = c->mode.vertical_base > 0 ? c->mode.vertical_base : c->mode.top_offset;
    const int32_t line_bytes = c->mode.line_bytes;
    const int32_t bpp = c->mode.bits_per_pixel;
    // Lines above the first printable line are the page's top margin.
    const size_t first_printable = size_t(std::max(c->mode.first_printable_line, 0));
    EXPECT_EQ(QV_Close(c), 1);
    c = nullptr;

    // Around the page, the job-level commands that set the grid and the page
    // length, and a page end and job end: the decoder takes its grid from the
    // unit command (base / H by base / V) and must find one page.
    const uint32_t unit_base = (rt.vres <= 1440 && rt.hres <= 1440) ? 1440 : std::max(rt.vres, rt.hres);
    const uint8_t v_unit = static_cast<uint8_t>(unit_base / rt.vres);
    const uint8_t h_unit = static_cast<uint8_t>(unit_base / rt.hres);
    const uint32_t length = static_cast<uint32_t>(rt.lines + highest);
    std::vector<uint8_t> job = {0x1B, 0x40, 0x1B, 0x40, 0x1B, 0x28, 0x47, 0x01, 0x00, 0x01,
                                0x1B, 0x28, 0x55, 0x05, 0x00, v_unit, v_unit, h_unit,
                                static_cast<uint8_t>(unit_base & 0xFF), static_cast<uint8_t>(unit_base >> 8),
                                0x1B, 0x28, 0x43, 0x04, 0x00, static_cast<uint8_t>(length & 0xFF),
                                static_cast<uint8_t>((length >> 8) & 0xFF), static_cast<uint8_t>(length >> 16), 0x00};
    job.insert(job.end(), cap.bytes.begin(), cap.bytes.end());
    const uint8_t tail[] = {0x0C, 0x1B, 0x40, 0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1',
                            'I',  'R',  0x02, 0x00, 0x00, 0x02, 'L',  'D',  0x00, 0x00, 'J', 'E', 0x01, 0x00, 0x00,
                            0x1B, 0x00, 0x00, 0x00};
    job.insert(job.end(), std::begin(tail), std::end(tail));

    inkdecode::DecodeOptions options;
    options.top_offset = base - highest;
    const inkdecode::DecodeResult d = inkdecode::decode_stream(job, options);
    EXPECT_FALSE(d.malformed);
    EXPECT_EQ(d.anomaly_count, 0u);
    for (size_t i = 0; i < d.anomalies.size() && i < 5; ++i)
        ADD_FAILURE() << d.anomalies[i].kind << " at byte " << d.anomalies[i].offset << " row "
                      << d.anomalies[i].row << " col " << d.anomalies[i].col << ": " << d.anomalies[i].detail;
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].hres, rt.hres);
    EXPECT_EQ(d.pages[0].vres, rt.vres);
    EXPECT_EQ(d.pages[0].height, rt.lines + highest);

    // Engine plane p prints input line L of its input plane at row
    // L - offset[p], shifted right by the plane's bit offset.
    std::vector<inkdecode::ReferencePlane> reference;
    const int32_t width = line_bytes * 8 / bpp;
    for (int p = 0; p < planes; ++p) {
        const std::vector<std::vector<uint8_t>>& source = rows[size_t(input_plane(rt.head, p))];
        inkdecode::ReferencePlane ref;
        ref.key = inkdecode::ink_key(inkdecode::InkForm::kRaster, kPlaneColour[p]);
        ref.width = width;
        const size_t height = lines + size_t(highest);
        ref.height = static_cast<int32_t>(height);
        ref.dots.assign(size_t(width) * height, 0);
        for (size_t r = first_printable; r < lines; ++r) {
            const int64_t row = int64_t(r) - offset[size_t(p)] + highest;
            ASSERT_TRUE(row >= 0 && row < int64_t(height));
            const bool same = int64_t(r) % 2 == parity;
            const int64_t bits = common_bits + (same ? hbits[size_t(p)] : -hbits[size_t(p)]);
            ASSERT_EQ(bits % bpp, 0);
            for (int64_t px = 0; px < int64_t(bytes) * 8 / bpp; ++px) {
                const int64_t col = px + bits / bpp;
                const int code = (source[r][size_t(px * bpp / 8)] >> (8 - bpp - (px * bpp) % 8)) & ((1 << bpp) - 1);
                if (code == 0) continue;
                ASSERT_TRUE(col >= 0 && col < width) << "plane " << p << " row " << r;
                ref.dots[size_t(row) * size_t(width) + size_t(col)] = uint8_t(code);
            }
        }
        reference.push_back(std::move(ref));
    }
    const inkdecode::Comparison cmp = inkdecode::compare_page(d.pages[0], reference, 5);
    EXPECT_TRUE(cmp.equal()) << cmp.missing << " missing, " << cmp.extra << " extra, " << cmp.changed
                             << " changed dots";
    for (const auto& diff : cmp.differences)
        ADD_FAILURE() << inkdecode::ink_name(diff.ink) << " row " << diff.row << " col " << diff.col
                      << ": expected " << int(diff.expected) << ", printed " << int(diff.got);
}

INSTANTIATE_TEST_SUITE_P(
    ShippedModes, DecoderRoundTrip,
    ::testing::Values(RoundTrip{0, 360, 120, WEAVE_FLAG_2BPP, 300, 40},
                      RoundTrip{0, 360, 360, WEAVE_FLAG_2BPP, 500, 40},
                      RoundTrip{0, 360, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 1200, 48},
                      RoundTrip{0, 360, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 701, 37},
                      RoundTrip{0, 1440, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 2000, 96},
                      RoundTrip{3, 360, 360, WEAVE_FLAG_2BPP, 300, 40},
                      RoundTrip{3, 360, 360, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 600, 40},
                      RoundTrip{3, 720, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1 | WEAVE_FLAG_SUPER, 1001, 64},
                      RoundTrip{3, 2880, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 1200, 96},
                      RoundTrip{3, 2880, 1440, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 1000, 128},
                      RoundTrip{3, 720, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 1001, 64, kOffsetsAt360},
                      RoundTrip{3, 1440, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 2000, 96, kOffsetsAtPrint},
                      RoundTrip{3, 1440, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1 | WEAVE_FLAG_ZONE8, 2000, 96},
                      // Pages shorter than their weaves plan (labels, small
                      // images): planned longer, printed as they are.
                      RoundTrip{3, 1440, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 120, 64},
                      RoundTrip{3, 1440, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1 | WEAVE_FLAG_ZONE8, 300, 64},
                      RoundTrip{3, 2880, 1440, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 1, 64},
                      RoundTrip{3, 720, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 37, 40, kOffsetsAtPrint},
                      RoundTrip{3, 1440, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1 | WEAVE_FLAG_ZONE8, 2000, 96,
                                kOffsetsAt360},
                      // Modes that skip blank stretches, with planes
                      // printed apart: stepped pass by pass.
                      RoundTrip{3, 360, 360, WEAVE_FLAG_2BPP, 300, 40, kOffsetsAt360},
                      RoundTrip{0, 360, 120, WEAVE_FLAG_2BPP, 300, 40, kOffsetsAt360}),
    [](const ::testing::TestParamInfo<RoundTrip>& param) {
        const RoundTrip& p = param.param;
        return "head" + std::to_string(p.head) + "_" + std::to_string(p.hres) + "x" + std::to_string(p.vres) +
               ((p.flags & WEAVE_FLAG_KIND1) ? "weave" : "plain") + std::to_string(p.lines) +
               ((p.flags & WEAVE_FLAG_ZONE8) ? "_sixzones" : "") + (p.vertical != nullptr ? "_offsets" : "");
    });

}  // namespace
}  // namespace inkdrv::test
