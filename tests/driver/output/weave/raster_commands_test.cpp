// Raster command formatter: the bytes of every code and emitter, the
// raster-form refusals, and the moves that must never lose part of a feed.
#include "driver/output/weave/emit/raster_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace inkdrv {
namespace {

using Bytes = std::vector<uint8_t>;

// Records what command_sink hands to the host block's write function.
struct Recorder {
    Bytes bytes;
    std::vector<int> flushes;  // flush flag of every piece
    int answer = 1;            // 0: the write fails
};

// The piece is copied before the answer is given, so with answer 0 the recorder still holds the
// bytes of a write reported as failed. The tests with a failing sink therefore check results and
// state, not bytes.
int record_write(const void* data, unsigned count, int flush, void* user) {
    auto* r = static_cast<Recorder*>(user);
    const auto* p = static_cast<const uint8_t*>(data);
    r->bytes.insert(r->bytes.end(), p, p + count);
    r->flushes.push_back(flush);
    return r->answer;
}

// One weave context wired to a recorder. The emitters leave errors, head positions and changed
// options behind in the context, so each test, and each row of a table, starts from a new one.
struct Formatter {
    Recorder recorder;
    HOST_BLOCK_STRUCT_tag host{0, &recorder, record_write};
    std::unique_ptr<WEAVE_CONTEXT_STRUCT_tag> owned = std::make_unique<WEAVE_CONTEXT_STRUCT_tag>();
    // Members are initialised in declaration order, so owned has to stand above ctx for get() to
    // return the new context.
    WEAVE_CONTEXT_STRUCT_tag* ctx = owned.get();

    // The shipped option words and a 720 x 720 weave with nozzle pitch 6.
    Formatter() {
        ctx->host = &host;
        ctx->options.two_byte_color = 1;
        ctx->options.cr_after_plane = 1;
        ctx->options.extended_raster = 1;
        ctx->options.abs_hpos = 1;
        ctx->options.vpos32 = 1;
        ctx->options.no_hpos_rescale = 1;
        ctx->mode.head_code = 3;
        ctx->mode.hres = 720;
        ctx->mode.vres = 720;
        ctx->mode.weave_kind = 1;
        ctx->mode.planes = 6;
        ctx->mode.bits_per_pixel = 2;
        ctx->mode.nozzle_pitch = 6;
        ctx->mode.record_byte = 0x22;
        ctx->pass_state.zone = ZONE_BODY;
        for (auto& l : ctx->layouts) {
            l.packing = 1;
            l.phases = 1;
        }
        // 85 + 5 makes the 90 nozzle lines that the extended header reports for the body when no
        // other part is set.
        ctx->layouts[ZONE_BODY].parts[0] = 85;
        ctx->layouts[ZONE_BODY].parts[1] = 5;
    }
    // Empties the recorder while reading it, so an expectation sees only what was sent since the
    // last call. The flush flags go too and must be checked before calling this.
    Bytes take() {
        Bytes b = recorder.bytes;
        recorder.bytes.clear();
        recorder.flushes.clear();
        return b;
    }
};

// Fills the parameter bytes from the start and leaves the rest of the record zero. The count is
// not checked against the array, so the list must fit it.
COMMAND_PARAM_STRUCT_tag params(std::initializer_list<int> bytes) {
    COMMAND_PARAM_STRUCT_tag p{};
    int i = 0;
    for (int b : bytes) p.bytes[i++] = static_cast<uint8_t>(b);
    return p;
}

// Every code of put_command with its exact bytes, in both raster forms.
TEST(PutCommand, CodesAndBytes) {
    struct Row {
        int code;
        // The array behind each list lives as long as rows, because rows is brace-initialised in
        // place. A Row copied out of that scope would hold a dangling list.
        std::initializer_list<int> params;
        bool extended;  // option word 4
        Bytes expected; // empty: refused
    };
    // Numbers go low byte first. Codes 10 and 14 put A0 05, which is 1440, before their own two
    // bytes and so announce a length of 4; code 21 puts a zero before its two. Code 23 takes its
    // first two bytes as the count: 02 00 AB CD sends two data bytes, while 11 00 asks for 17 and
    // is refused.
    const Row rows[] = {
        {0, {0x04}, false, {0x1B, 0x72, 0x04}},
        {0, {0x04}, true, {}},
        {1, {0x01, 0x02}, false, {0x1B, 0x28, 0x72, 0x02, 0x00, 0x01, 0x02}},
        {1, {0x01, 0x02}, true, {}},
        {2, {}, false, {}},
        {2, {}, true, {}},
        {4, {1, 2, 3, 4, 0x34, 0x12}, false, {0x1B, 0x2E, 1, 2, 3, 4, 0x34, 0x12}},
        {4, {1, 2, 3, 4, 0x34, 0x12}, true, {}},
        {5, {0x07}, true, {0x1B, 0x28, 0x69, 0x01, 0x00, 0x07}},
        {6, {0x34, 0x12}, true, {0x1B, 0x28, 0x56, 0x02, 0x00, 0x34, 0x12}},
        {7, {0x34, 0x12}, true, {0x1B, 0x28, 0x76, 0x02, 0x00, 0x34, 0x12}},
        {8, {0x34, 0x12}, false, {0x1B, 0x24, 0x34, 0x12}},
        {9, {0x34, 0x12}, true, {0x1B, 0x5C, 0x34, 0x12}},
        {10, {0x34, 0x12}, true, {0x1B, 0x28, 0x5C, 0x04, 0x00, 0xA0, 0x05, 0x34, 0x12}},
        {12, {}, true, {0x0D}},
        {13, {}, false, {0x1B, 0x06}},
        {14, {0x34, 0x12}, true, {0x1B, 0x28, 0x64, 0x04, 0x00, 0xA0, 0x05, 0x34, 0x12}},
        {15, {0x06, 0x22}, true, {0x1B, 0x28, 0x65, 0x02, 0x00, 0x06, 0x22}},
        {16, {0x40, 0x38, 0x78, 0x14}, true, {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x78, 0x14}},
        {16, {0x40, 0x38, 0x78, 0x14}, false, {}},
        {17, {0x11, 1, 2, 0x2D, 0x00, 0x5A, 0x00}, true,
         {0x1B, 0x69, 0x11, 1, 2, 0x2D, 0x00, 0x5A, 0x00}},
        {17, {0x11, 1, 2, 0x2D, 0x00, 0x5A, 0x00}, false, {}},
        {18, {1, 2, 3, 4}, true, {0x1B, 0x28, 0x56, 0x04, 0x00, 1, 2, 3, 4}},
        {19, {1, 2, 3, 4}, true, {0x1B, 0x28, 0x76, 0x04, 0x00, 1, 2, 3, 4}},
        {20, {1, 2, 3, 4}, false, {0x1B, 0x28, 0x24, 0x04, 0x00, 1, 2, 3, 4}},
        {21, {0x01, 0x05}, true, {0x1B, 0x28, 0x4B, 0x03, 0x00, 0x00, 0x01, 0x05}},
        {22, {0x31}, true, {0x1B, 0x55, 0x31}},
        {23, {0x02, 0x00, 0xAB, 0xCD}, true, {0x1B, 0x28, 0x69, 0x02, 0x00, 0xAB, 0xCD}},
        {23, {0x11, 0x00}, true, {}},  // more than 16 data bytes
        {24, {}, true, {}},
        {-1, {}, true, {}},
    };
    for (const Row& r : rows) {
        Formatter f;
        f.ctx->options.extended_raster = r.extended;
        const COMMAND_PARAM_STRUCT_tag p = params(r.params);
        const int result = put_command(f.ctx, static_cast<COMMAND_ENUM_TAG>(r.code), &p);
        SCOPED_TRACE(r.code);
        EXPECT_EQ(result, r.expected.empty() ? 0 : 1);
        EXPECT_EQ(f.take(), r.expected);
        // put_command reports a refusal by its result alone and leaves the error word at 0;
        // setting it is left to emitters such as put_color_select.
        EXPECT_EQ(f.ctx->pass_state.error, 0);
    }
}

TEST(PutCommand, RasterDataFormFeedAndFlush) {
    Formatter f;
    const uint8_t data[] = {0x80, 0x00, 0x7F};
    COMMAND_PARAM_STRUCT_tag p{};
    p.data = data;
    p.data_count = 3;
    EXPECT_EQ(put_command(f.ctx, CMD_RASTER_DATA, &p), 1);
    EXPECT_EQ(f.recorder.flushes, std::vector<int>{0});
    EXPECT_EQ(f.take(), (Bytes{0x80, 0x00, 0x7F}));
    // The form feed is dropped by the sink but reported sent.
    EXPECT_EQ(put_command(f.ctx, CMD_FORM_FEED, nullptr), 1);
    EXPECT_TRUE(f.take().empty());
    // Only the carriage return asks for a flush.
    EXPECT_EQ(put_cr(f.ctx), 1);
    EXPECT_EQ(f.recorder.flushes, std::vector<int>{1});
    EXPECT_EQ(f.take(), Bytes{0x0D});
    // A code that needs parameters refuses a null record.
    EXPECT_EQ(put_command(f.ctx, CMD_REL_VPOS32, nullptr), 0);
    // A null context is answered with 0 as well, even for a code that needs no parameters.
    EXPECT_EQ(put_command(nullptr, CMD_ESC_06, nullptr), 0);
}

TEST(Emitters, ResolutionAndUnitByte) {
    Formatter f;
    uint8_t unit = 0;
    ASSERT_EQ(weave_unit_byte(f.ctx, &unit), 1);
    EXPECT_EQ(unit, 120);  // 14400 / (720 / 6)
    EXPECT_EQ(put_raster_resolution(f.ctx), 1);
    // 14400 is 0x3840, sent as 40 38. Then come the vertical unit 120 as 78 and the horizontal
    // unit 14400 / 720 = 20 as 14.
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x78, 0x14}));
    // Doubled vertical unit for the odd/even split; the body's packing in h.
    f.ctx->mode.odd_even_split = 1;
    f.ctx->layouts[ZONE_BODY].packing = 2;
    // Packing and resolution double together, so the horizontal unit stays 14400 x 2 / 1440 = 20,
    // while the vertical one goes from 120 to 240, sent as F0.
    f.ctx->mode.hres = 1440;
    EXPECT_EQ(put_raster_resolution(f.ctx), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0xF0, 0x14}));
    f.ctx->options.extended_raster = 0;
    // The split flag is still set, yet the answer is 30 and not 60: the doubling belongs to the
    // resolution command, not to this byte.
    ASSERT_EQ(weave_unit_byte(f.ctx, &unit), 1);
    EXPECT_EQ(unit, 30);  // 3600 / 120
    // The pitch is a divisor in the unit, so 0 has to be refused before the division.
    f.ctx->mode.nozzle_pitch = 0;
    EXPECT_EQ(weave_unit_byte(f.ctx, &unit), 0);
}

TEST(Emitters, VerticalMovesKeepTheWholeFeed) {
    Formatter f;
    f.ctx->options.vpos32 = 0;
    f.ctx->pass_state.head_position = 100;
    EXPECT_EQ(put_rel_vpos(f.ctx, 40000), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x28, 0x76, 0x02, 0x00, 0xFF, 0x3F,   // 16383
                               0x1B, 0x28, 0x76, 0x02, 0x00, 0xFF, 0x3F,   // 16383
                               0x1B, 0x28, 0x76, 0x02, 0x00, 0x42, 0x1C}));  // 7234
    // The position grows by the whole feed, 2 x 16383 + 7234 = 40000, on top of the 100 it started
    // from.
    EXPECT_EQ(f.ctx->pass_state.head_position, 40100);
    // A feed beyond 16 bits is sent whole, never by its low 16 bits.
    EXPECT_EQ(put_rel_vpos16(f.ctx, 65536 + 5), 1);
    // 65541 = 4 x 16383 + 9, hence five commands of 7 bytes. The low 16 bits alone would have been
    // a feed of 5.
    EXPECT_EQ(f.take().size(), 5u * 7);
    EXPECT_EQ(f.ctx->pass_state.head_position, 40100 + 65541);
    // Zero sends nothing; negative is refused with error 7.
    EXPECT_EQ(put_rel_vpos16(f.ctx, 0), 1);
    EXPECT_EQ(put_rel_vpos32(f.ctx, 0), 1);
    EXPECT_TRUE(f.take().empty());
    EXPECT_EQ(put_rel_vpos16(f.ctx, -1), 0);
    EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);
    // Cleared by hand, so that the next check proves the 32-bit emitter sets the error itself.
    f.ctx->pass_state.error = 0;
    EXPECT_EQ(put_rel_vpos32(f.ctx, -3), 0);
    EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);
    EXPECT_TRUE(f.take().empty());
    // 32-bit moves split at 134217727.
    f.ctx->pass_state.error = 0;
    f.ctx->pass_state.head_position = 0;
    f.ctx->options.vpos32 = 1;
    // 134217727 is 0x07FFFFFF, sent as FF FF FF 07; the remaining 9 needs a second command.
    EXPECT_EQ(put_rel_vpos(f.ctx, 134217727L + 9), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x28, 0x76, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0x07,
                               0x1B, 0x28, 0x76, 0x04, 0x00, 0x09, 0x00, 0x00, 0x00}));
    EXPECT_EQ(f.ctx->pass_state.head_position, 134217736);
    // A failing sink stops the move; the head position holds what went out.
    f.ctx->options.vpos32 = 0;
    f.ctx->pass_state.head_position = 0;
    f.recorder.answer = 0;
    // 20000 would take two pieces, 16383 and 3617. The first already fails, so the position stays
    // at 0.
    EXPECT_EQ(put_rel_vpos(f.ctx, 20000), 0);
    EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);
    EXPECT_EQ(f.ctx->pass_state.head_position, 0);
}

TEST(Emitters, HorizontalPositions) {
    Formatter f;
    // Absolute: nothing for x = position = force = 0; force sends a zero.
    EXPECT_EQ(put_hpos(f.ctx, 0, 0), 1);
    EXPECT_TRUE(f.take().empty());
    EXPECT_EQ(put_hpos(f.ctx, 0, 1), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x28, 0x24, 0x04, 0x00, 0, 0, 0, 0}));
    // Option word 7 clear at 1440 dpi: output x counted at 1440 / v-res.
    f.ctx->mode.hres = 1440;
    f.ctx->mode.output_x = 10;
    f.ctx->options.no_hpos_rescale = 0;
    // 3 + 10 x 1440 / 720 = 23.
    EXPECT_EQ(put_abs_hpos32(f.ctx, 3, 0), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x28, 0x24, 0x04, 0x00, 23, 0, 0, 0}));
    // Beyond 134217727: refused, error word unchanged.
    EXPECT_EQ(put_abs_hpos32(f.ctx, 134217727u, 0), 0);
    EXPECT_EQ(f.ctx->pass_state.error, 0);
    EXPECT_TRUE(f.take().empty());
    // Relative at 1440: position + 2 x output x in code 10 moves.
    f.ctx->options.abs_hpos = 0;
    // With abs_hpos clear, put_hpos takes the relative path: 0 + 2 x 10 = 20, sent as 14 00 after
    // the unit 1440.
    EXPECT_EQ(put_hpos(f.ctx, 0, 0), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x28, 0x5C, 0x04, 0x00, 0xA0, 0x05, 0x14, 0x00}));
    // Elsewhere code 9, split at 16383.
    f.ctx->mode.hres = 720;
    f.ctx->mode.output_x = 1;
    // At 720 output x counts once: 16383 + 1 = 16384, one more than a single command carries.
    EXPECT_EQ(put_rel_hpos(f.ctx, 16383), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x5C, 0xFF, 0x3F, 0x1B, 0x5C, 0x01, 0x00}));
    f.ctx->mode.output_x = 0;
    EXPECT_EQ(put_rel_hpos(f.ctx, 0), 1);
    EXPECT_TRUE(f.take().empty());
    // The position byte of ESC ( e.
    EXPECT_EQ(put_esc_paren_e(f.ctx, 3), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x28, 0x65, 0x02, 0x00, 0x06, 0x22}));
    f.ctx->mode.hres = 1440;
    // At 1440 there is no doubling and only the low byte goes out: 0x1FF gives FF, where doubling
    // would have given FE.
    EXPECT_EQ(put_esc_paren_e(f.ctx, 0x1FF), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x28, 0x65, 0x02, 0x00, 0xFF, 0x22}));
}

TEST(Emitters, ColourSelection) {
    struct Row {
        int two_byte, head_code, plane;
        Bytes expected;  // empty: error 7
    };
    // Head code 3 reaches plane 5 in the two-byte form but only plane 3 in the one-byte form,
    // where head code 2 ends at plane 2. A plane past the end, or below 0, must be refused and not
    // looked up.
    const Row rows[] = {
        {1, 3, 0, {0x1B, 0x28, 0x72, 0x02, 0x00, 0x00, 0x00}},
        {1, 3, 4, {0x1B, 0x28, 0x72, 0x02, 0x00, 0x01, 0x02}},
        {1, 3, 5, {0x1B, 0x28, 0x72, 0x02, 0x00, 0x01, 0x01}},
        {1, 3, 6, {}},
        {0, 3, 3, {0x1B, 0x72, 0x04}},
        {0, 3, 4, {}},
        {0, 2, 0, {0x1B, 0x72, 0x02}},
        {0, 2, 2, {0x1B, 0x72, 0x04}},
        {0, 2, 3, {}},
        {0, 0, -1, {}},
    };
    for (const Row& r : rows) {
        Formatter f;
        // The colour commands exist only beside the standard raster form, so with this option set
        // no row could send anything.
        f.ctx->options.extended_raster = 0;
        f.ctx->options.two_byte_color = r.two_byte;
        f.ctx->mode.head_code = r.head_code;
        SCOPED_TRACE(r.plane);
        EXPECT_EQ(put_color_select(f.ctx, r.plane), r.expected.empty() ? 0 : 1);
        EXPECT_EQ(f.take(), r.expected);
        EXPECT_EQ(f.ctx->pass_state.error, r.expected.empty() ? WEAVE_ERR_COMMAND : 0);
    }
    // With the extended raster form the colour commands are refused: error 7.
    Formatter f;
    EXPECT_EQ(put_color_select(f.ctx, 0), 0);
    EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);
}

TEST(Emitters, ExtendedRasterHeaderLayouts) {
    struct Row {
        int layout, offset_switch, split, planes, plane;
        uint16_t lines;
        int colour;      // -1: error 7
        uint16_t count;  // nozzle lines sent
    };
    // The current zone has 85 + 5 nozzles and 3 trailing blank lines: 93.
    const Row rows[] = {
        {0, 0, 0, 6, 5, 40, 0x11, 93}, {0, 0, 0, 6, 6, 40, 0x24, 93}, {0, 0, 0, 6, 7, 40, -1, 0},
        {1, 0, 0, 6, 6, 40, 0x10, 93}, {2, 0, 0, 6, 7, 40, 0x44, 40}, {2, 0, 0, 6, 8, 40, -1, 0},
        {3, 0, 0, 6, 0, 40, 0x40, 93}, {3, 1, 0, 6, 0, 40, 0x00, 93}, {3, 2, 0, 6, 6, 40, 0x09, 93},
        {3, 3, 0, 6, 0, 40, 0x40, 93}, {3, 3, 1, 6, 0, 40, 0x40, 40}, {3, 3, 0, 1, 4, 40, 0x00, 93},
        {3, 3, 0, 6, 4, 40, -1, 0},    {3, 3, 0, 1, 1, 40, -1, 0},    {4, 0, 0, 6, 0, 40, -1, 0},
    };
    for (const Row& r : rows) {
        Formatter f;
        // 85 + 5 + 3 = 93. The rows that expect 40 are those where the header takes the caller's
        // line count instead: layout 2 with plane 7, and layout 3 with switch 3 and the split set.
        f.ctx->layouts[ZONE_BODY].parts[3] = 3;
        f.ctx->options.color_layout = r.layout;
        f.ctx->mode.plane_offset_switch = static_cast<uint16_t>(r.offset_switch);
        f.ctx->mode.odd_even_split = r.split;
        f.ctx->mode.planes = r.planes;
        SCOPED_TRACE(testing::Message() << "layout " << r.layout << " switch " << r.offset_switch
                                        << " plane " << r.plane);
        // With packing 1 the 180 goes out unchanged as the byte count, and the last argument
        // becomes the byte after the colour. The 120 appears nowhere in the expected bytes; the
        // standard header is the one that carries this argument.
        const int result = put_raster_header(f.ctx, 180, 120, r.lines, r.plane, 1);
        if (r.colour < 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);
            // A refused plane must leave no partial header in the stream.
            EXPECT_TRUE(f.take().empty());
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(f.take(), (Bytes{0x1B, 0x69, static_cast<uint8_t>(r.colour), 0x01, 0x02, 180, 0,
                                   static_cast<uint8_t>(r.count), 0}));
    }
    // Count of bytes after packing, and the limits of the count.
    Formatter f;
    f.ctx->layouts[ZONE_BODY].packing = 4;
    // 1000 / 4 = 250, sent as FA 00. This formatter has no trailing blank lines, so 90 lines
    // follow.
    EXPECT_EQ(put_raster_header_ext(f.ctx, 1000, 0, 1, 0), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x69, 0x00, 0x01, 0x02, 0xFA, 0x00, 90, 0}));
    EXPECT_EQ(put_raster_header_ext(f.ctx, 3, 0, 1, 0), 0);  // count 0
    EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);
    f.ctx->pass_state.error = 0;
    // 4 x 65536 / 4 = 65536 is one more than the two count bytes can hold.
    EXPECT_EQ(put_raster_header_ext(f.ctx, 4u * 65536, 0, 1, 0), 0);
    EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);
}

TEST(Emitters, StandardRasterHeader) {
    Formatter f;
    f.ctx->options.extended_raster = 0;
    f.ctx->layouts[ZONE_BODY].packing = 2;
    // dots = 90 x 8 / 2; horizontal unit 3600 x 2 / 720.
    EXPECT_EQ(put_raster_header(f.ctx, 90, 30, 90, 0, 1), 1);
    // The 360 dots are 0x168, sent as 68 01 at the end. Before them stand the vertical unit 30,
    // the horizontal unit 10 and the 90 lines.
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x2E, 0x01, 30, 10, 90, 0x68, 0x01}));
    // More than 255 lines: refused, error unchanged.
    EXPECT_EQ(put_raster_header_std(f.ctx, 90, 30, 256, 1), 0);
    EXPECT_EQ(f.ctx->pass_state.error, 0);
    // More than 65535 dots: error 7.
    EXPECT_EQ(put_raster_header_std(f.ctx, 16384, 30, 90, 1), 0);
    EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);
    EXPECT_TRUE(f.take().empty());
}

TEST(Emitters, DataPrologueAndConditionalCommands) {
    Formatter f;
    const uint8_t data[] = {1, 2, 3};
    EXPECT_EQ(put_raster_data(f.ctx, nullptr, 3, data, 0), 1);
    EXPECT_EQ(f.take(), (Bytes{1, 2, 3}));
    // data holds three bytes, so the refusal has to come from the count alone, before anything is
    // read.
    EXPECT_EQ(put_raster_data(f.ctx, nullptr, 65536, data, 0), 0);
    EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);
    f.ctx->pass_state.error = 0;

    f.ctx->mode.byte_list.count = 3;
    f.ctx->mode.byte_list.bytes[0] = 0x10;
    f.ctx->mode.byte_list.bytes[1] = 0x20;
    f.ctx->mode.byte_list.bytes[2] = 0x30;
    // put_weave_mode sends 0x10 alone, the value of the first list entry, while
    // put_esc_paren_i_data sends the whole list with its count.
    EXPECT_EQ(put_weave_mode(f.ctx), 1);
    EXPECT_EQ(put_esc_paren_i_data(f.ctx), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x28, 0x69, 0x01, 0x00, 0x10,
                               0x1B, 0x28, 0x69, 0x03, 0x00, 0x10, 0x20, 0x30}));
    f.ctx->mode.byte_list.count = 17;
    EXPECT_EQ(put_esc_paren_i_data(f.ctx), 0);
    EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);

    EXPECT_EQ(put_esc_paren_k(f.ctx, 1, 0xFE), 1);
    EXPECT_EQ(put_esc_06(f.ctx), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x28, 0x4B, 0x03, 0x00, 0x00, 0x01, 0xFE, 0x1B, 0x06}));
    f.ctx->mode.weave_kind = 0;
    f.ctx->options.cr_after_plane = 0;
    // Sending nothing because the mode does not ask for the command counts as success, so the
    // answer is still 1.
    EXPECT_EQ(put_esc_06(f.ctx), 1);
    EXPECT_EQ(put_cr(f.ctx), 1);
    EXPECT_TRUE(f.take().empty());

    // Direction commands need option word 12 and the plane-offset flag.
    EXPECT_EQ(put_direction(f.ctx, 1), 1);
    f.ctx->options.direction_commands = 1;
    // The option alone is not enough: nothing goes out until plane_offset_flag is set as well.
    EXPECT_EQ(put_direction(f.ctx, 1), 1);
    EXPECT_TRUE(f.take().empty());
    f.ctx->head.plane_offset_flag = 1;
    EXPECT_EQ(put_direction(f.ctx, 1), 1);
    EXPECT_EQ(put_direction(f.ctx, 0), 1);
    EXPECT_EQ(f.take(), (Bytes{0x1B, 0x55, 0x31, 0x1B, 0x55, 0x33}));
}

TEST(Emitters, FailedSinkIsError7) {
    Formatter f;
    f.recorder.answer = 0;
    EXPECT_EQ(put_esc_paren_k(f.ctx, 0, 0), 0);
    EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);
    f.ctx->pass_state.error = 0;
    f.ctx->host = nullptr;
    // weave_kind is 1 in a new formatter, so put_esc_06 really tries to send and meets the null
    // host.
    EXPECT_EQ(put_esc_06(f.ctx), 0);
    EXPECT_EQ(f.ctx->pass_state.error, WEAVE_ERR_COMMAND);
}

}  // namespace
}  // namespace inkdrv
