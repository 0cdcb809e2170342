// Raster command formatter of the weave engine.
#include "driver/output/weave/emit/raster_commands.h"

#include "common/bytes.h"
#include "driver/output/spool/spooler.h"

// Builds printer command byte strings for the weave engine and hands them to command_sink. The
// put_ methods derive parameter bytes from the context's mode, options and zone layouts, then pass
// through send to put_command, which places the code's fixed bytes in front. Failures come back as
// 0, and those that go through send or fail7 also leave error 7 in pass_state. The raster headers
// read the layout of pass_state.zone, so the zone must be set before them. Vertical moves advance
// pass_state.head_position as they are sent. The plane number indexes the colour tables here,
// after a range check by the caller.
const INK_COLOR_CODES_STRUCT_tag ink_color_codes = {
    {0x00, 0x02, 0x01, 0x04, 0x12, 0x11, 0x24},
    {0x00, 0x02, 0x01, 0x04, 0x12, 0x11, 0x10},
    {0x00, 0x02, 0x01, 0x04, 0x40, 0x42, 0x41, 0x44},
    {0x40, 0x02, 0x01, 0x04, 0x07, 0x08, 0x09},
    {0x00, 0x02, 0x01, 0x04, 0x07, 0x08, 0x09},
    {{0x00, 0x00}, {0x00, 0x02}, {0x00, 0x01}, {0x00, 0x04}, {0x01, 0x02}, {0x01, 0x01}},
    {0x00, 0x02, 0x01, 0x04},
    {0x02, 0x01, 0x04},
};

namespace inkdrv {
namespace {

// Fixed bytes and parameter byte count of each code (code 3 and 23 aside).
struct CommandForm {
    // Zero bytes occur inside the sequences, so fixed_count, not a zero, marks where the fixed
    // part ends.
    uint8_t fixed[8];
    uint8_t fixed_count;
    uint8_t param_count;
};
// Indexed directly by command code, so the row order must follow COMMAND_ENUM_TAG. In rows with
// five or more fixed bytes, the fourth and fifth are a low-byte-first count of what follows them:
// row 10 counts 4, two fixed bytes plus two parameters. Changing param_count there means changing
// that count too.
constexpr CommandForm kForms[24] = {
    {{0x1B, 0x72}, 2, 1},                                // 0
    {{0x1B, 0x28, 0x72, 0x02, 0x00}, 5, 2},              // 1
    {{}, 0, 0},                                          // 2: refused
    {{}, 0, 0},                                          // 3: raster data
    {{0x1B, 0x2E}, 2, 6},                                // 4
    {{0x1B, 0x28, 0x69, 0x01, 0x00}, 5, 1},              // 5
    {{0x1B, 0x28, 0x56, 0x02, 0x00}, 5, 2},              // 6
    {{0x1B, 0x28, 0x76, 0x02, 0x00}, 5, 2},              // 7
    {{0x1B, 0x24}, 2, 2},                                // 8
    {{0x1B, 0x5C}, 2, 2},                                // 9
    {{0x1B, 0x28, 0x5C, 0x04, 0x00, 0xA0, 0x05}, 7, 2},  // 10
    {{0x0C}, 1, 0},                                      // 11
    {{0x0D}, 1, 0},                                      // 12
    {{0x1B, 0x06}, 2, 0},                                // 13
    {{0x1B, 0x28, 0x64, 0x04, 0x00, 0xA0, 0x05}, 7, 2},  // 14
    {{0x1B, 0x28, 0x65, 0x02, 0x00}, 5, 2},              // 15
    {{0x1B, 0x28, 0x44, 0x04, 0x00}, 5, 4},              // 16
    {{0x1B, 0x69}, 2, 7},                                // 17
    {{0x1B, 0x28, 0x56, 0x04, 0x00}, 5, 4},              // 18
    {{0x1B, 0x28, 0x76, 0x04, 0x00}, 5, 4},              // 19
    {{0x1B, 0x28, 0x24, 0x04, 0x00}, 5, 4},              // 20
    {{0x1B, 0x28, 0x4B, 0x03, 0x00, 0x00}, 6, 2},        // 21
    {{0x1B, 0x55}, 2, 1},                                // 22
    {{0x1B, 0x28, 0x69}, 3, 0},                          // 23: count and data follow
};

// Largest single 32-bit vertical step, 2^27 - 1; longer feeds are split into several commands.
constexpr int64_t kMaxVpos32 = 134217727;
// Largest single 16-bit step, 2^14 - 1, shared by the vertical and the relative horizontal moves.
constexpr int64_t kMaxStep16 = 16383;
// Same value as the vertical limit, but a position beyond it is refused, because an absolute
// position cannot be split.
constexpr int64_t kMaxAbsHpos = 134217727;
// Data bytes only; the two count bytes in front come on top, so the parameter record must hold 18
// bytes.
constexpr int kByteListCapacity = 16;

// Returns 0 so that a caller can set the error and leave in one statement.
int fail7(WEAVE_CONTEXT_STRUCT_tag* context) {
    context->pass_state.error = WEAVE_ERR_COMMAND;
    return 0;
}

// put_command, setting error 7 when it fails.
int send(WEAVE_CONTEXT_STRUCT_tag* context, COMMAND_ENUM_TAG code,
         const COMMAND_PARAM_STRUCT_tag* params) {
    // A code refused for the current raster mode ends here too, so it sets the same error as a
    // failing sink.
    if (!put_command(context, code, params)) return fail7(context);
    return 1;
}

// Null when the zone index is out of range; callers must test it before reading the layout.
const ZONE_LAYOUT_STRUCT_tag* current_layout(const WEAVE_CONTEXT_STRUCT_tag* context) {
    const int32_t z = context->pass_state.zone;
    if (z < 0 || z >= kWeaveZones) return nullptr;
    return &context->layouts[z];
}

// A relative vertical move of `feed` lines in steps of at most `step`.
int vertical_move(WEAVE_CONTEXT_STRUCT_tag* context, long feed, COMMAND_ENUM_TAG code,
                  int64_t step) {
    if (!context) return 0;
    const int64_t total = feed;
    if (total < 0) return fail7(context);
    if (total == 0) return 1;
    // The whole feed is checked before the first command goes out, so head_position cannot
    // overflow halfway through a split move.
    if (int64_t{context->pass_state.head_position} + total > INT32_MAX) return fail7(context);
    int64_t remaining = total;
    // A feed of 40000 with a step of 16383 goes out as 16383, 16383 and 7234.
    while (remaining > 0) {
        const int64_t move = remaining < step ? remaining : step;
        COMMAND_PARAM_STRUCT_tag p{};
        // The width written has to match the parameter count of the code's row in kForms.
        if (code == CMD_REL_VPOS32) write_le32(p.bytes, static_cast<uint32_t>(move));
        else write_le16(p.bytes, static_cast<uint32_t>(move));
        if (!send(context, code, &p)) return 0;
        // Updated only after a step was accepted, so a failure midway leaves the position at the
        // sum of the steps already sent.
        context->pass_state.head_position += static_cast<int32_t>(move);
        remaining -= move;
    }
    return 1;
}

}  // namespace

// Does not set the error itself; send does that for the put_ methods. The range test must stay
// ahead of the kForms lookup, which uses the code as its index.
int put_command(WEAVE_CONTEXT_STRUCT_tag* context, COMMAND_ENUM_TAG code,
                const COMMAND_PARAM_STRUCT_tag* params) {
    if (!context) return 0;
    const int c = static_cast<int>(code);
    if (c < 0 || c > 23 || code == CMD_NONE) return 0;
    const bool extended = context->options.extended_raster != 0;
    // With extended raster the colour travels in the raster header, so the separate colour
    // selections are refused along with the standard header.
    if (extended && (code == CMD_COLOR_SELECT || code == CMD_COLOR_SELECT_2 ||
                     code == CMD_RASTER_HEADER_STD))
        return 0;
    if (!extended && (code == CMD_RESOLUTION || code == CMD_RASTER_HEADER_EXT)) return 0;

    // Raster data has no fixed bytes and skips the buffer: the sink receives the caller's pointer.
    // A null pointer is accepted only with a count of 0.
    if (code == CMD_RASTER_DATA) {
        if (!params || (!params->data && params->data_count > 0)) return 0;
        return command_sink(context->host, c, params->data, params->data_count, 0, params) ? 1 : 0;
    }

    const CommandForm& form = kForms[c];
    // The longest command is the byte list with 3 fixed, 2 count and 16 data bytes, 21 in all; the
    // table rows need at most 9.
    uint8_t buffer[32];
    size_t n = 0;
    for (int i = 0; i < form.fixed_count; ++i) buffer[n++] = form.fixed[i];
    if (code == CMD_PAREN_I_DATA) {
        if (!params) return 0;
        // The count comes from the parameters themselves, so it is bounded before it controls the
        // copy into the buffer.
        const int count = read_le16s(params->bytes);
        if (count < 0 || count > kByteListCapacity) return 0;
        for (int i = 0; i < 2 + count; ++i) buffer[n++] = params->bytes[i];
    } else if (form.param_count > 0) {
        if (!params) return 0;
        for (int i = 0; i < form.param_count; ++i) buffer[n++] = params->bytes[i];
    }
    return command_sink(context->host, c, buffer, static_cast<unsigned>(n), 0, params) ? 1 : 0;
}

// Divides a base by the nozzle resolution, vres / pitch. With vres 720 and pitch 4 that is 180,
// giving 20 from base 3600 or 80 from base 14400.
int weave_unit_byte(const WEAVE_CONTEXT_STRUCT_tag* context, uint8_t* unit) {
    if (!context || !unit) return 0;
    const int32_t pitch = context->mode.nozzle_pitch;
    if (pitch < 1) return 0;
    const int32_t nozzle_resolution = context->mode.vres / pitch;
    // A pitch larger than vres divides to 0, which would then be the divisor below.
    if (nozzle_resolution < 1) return 0;
    const int32_t base = context->options.extended_raster ? 14400 : 3600;
    *unit = static_cast<uint8_t>((base / nozzle_resolution) & 0xFF);
    return 1;
}

// Adds the five parts of the current zone's layout. The answer 0 also stands for a null context or
// an invalid zone, and the extended header treats it as a failure.
uint16_t weave_block_lines(const WEAVE_CONTEXT_STRUCT_tag* context) {
    if (!context) return 0;
    const ZONE_LAYOUT_STRUCT_tag* layout = current_layout(context);
    if (!layout) return 0;
    const int64_t n = int64_t{layout->parts[0]} + layout->parts[1] + layout->parts[2] +
                      layout->parts[4] + layout->parts[3];
    return static_cast<uint16_t>(n & 0xFFFF);
}

int put_color_select(WEAVE_CONTEXT_STRUCT_tag* context, int plane) {
    if (!context) return 0;
    COMMAND_PARAM_STRUCT_tag p{};
    // The two-byte form takes precedence over the head code. The limits 6, 3 and 4 keep the plane
    // inside the table each branch reads.
    if (context->options.two_byte_color) {
        if (plane < 0 || plane >= 6) return fail7(context);
        p.bytes[0] = ink_color_codes.two_byte[plane][0];
        p.bytes[1] = ink_color_codes.two_byte[plane][1];
        return send(context, CMD_COLOR_SELECT_2, &p);
    }
    if (context->mode.head_code == 2) {
        if (plane < 0 || plane >= 3) return fail7(context);
        p.bytes[0] = ink_color_codes.one_byte_head2[plane];
    } else {
        if (plane < 0 || plane >= 4) return fail7(context);
        p.bytes[0] = ink_color_codes.one_byte[plane];
    }
    return send(context, CMD_COLOR_SELECT, &p);
}

// The extended form drops vertical_unit, while the standard form drops plane, since there the
// colour is chosen by put_color_select.
int put_raster_header(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t width, uint8_t vertical_unit,
                      uint16_t lines, int plane, uint8_t compression) {
    if (!context) return 0;
    if (context->options.extended_raster)
        return put_raster_header_ext(context, width, plane, compression, lines);
    return put_raster_header_std(context, width, vertical_unit, lines, compression);
}

int put_raster_header_std(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t width,
                          uint8_t vertical_unit, uint16_t lines, uint8_t compression) {
    if (!context) return 0;
    // The header has one byte for the line count. This refusal returns 0 without setting the
    // error.
    if (lines > 255) return 0;
    const ZONE_LAYOUT_STRUCT_tag* layout = current_layout(context);
    if (!layout || layout->packing < 1 || context->mode.hres < 1) return fail7(context);
    const int64_t k = layout->packing;
    // Width is in bytes, and packing divides the dot count: 100 bytes with packing 2 are 400 dots.
    const int64_t dots = int64_t{width} * 8 / k;
    if (dots > 0xFFFF) return fail7(context);
    // At hres 720 this is 5 with packing 1 and 10 with packing 2.
    const uint8_t horizontal_unit = static_cast<uint8_t>((3600 * k / context->mode.hres) & 0xFF);
    COMMAND_PARAM_STRUCT_tag p{};
    p.bytes[0] = compression;
    p.bytes[1] = vertical_unit;
    p.bytes[2] = horizontal_unit;
    p.bytes[3] = static_cast<uint8_t>(lines);
    write_le16(p.bytes + 4, static_cast<uint32_t>(dots));
    return send(context, CMD_RASTER_HEADER_STD, &p);
}

int put_raster_header_ext(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t width, int plane,
                          uint8_t compression, uint16_t lines) {
    if (!context) return 0;
    const ZONE_LAYOUT_STRUCT_tag* layout = current_layout(context);
    if (!layout || layout->packing < 1) return fail7(context);
    // Unlike the standard header, this counts bytes, not dots: 100 bytes with packing 2 give 50.
    const int64_t count = int64_t{width} / layout->packing;
    if (count > 0xFFFF) return fail7(context);
    // The layout's line count must be nonzero even in the cases below that replace it with
    // `lines`.
    uint16_t n = weave_block_lines(context);
    if (n == 0 || count == 0) return fail7(context);

    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    uint8_t colour = 0;
    switch (context->options.color_layout) {
        case 0:
            if (plane < 0 || plane > 6) return fail7(context);
            colour = ink_color_codes.extended0[plane];
            break;
        case 1:
            if (plane < 0 || plane > 6) return fail7(context);
            colour = ink_color_codes.extended1[plane];
            break;
        case 2:
            if (plane < 0 || plane > 7) return fail7(context);
            colour = ink_color_codes.extended2[plane];
            n = lines;
            break;
        case 3:
            // Switch value 3 bypasses the tables: plane 4 of a one-plane mode and plane 0 have
            // fixed codes, and other planes fail.
            if (mode.plane_offset_switch == 3) {
                if (plane == 4 && mode.planes == 1) colour = 0x00;
                else if (plane == 0) colour = 0x40;
                else return fail7(context);
                if (mode.odd_even_split == 1) n = lines;
            } else {
                if (plane < 0 || plane > 6) return fail7(context);
                colour = mode.plane_offset_switch == 1 ? ink_color_codes.extended3b[plane]
                                                       : ink_color_codes.extended3a[plane];
            }
            break;
        default: return fail7(context);
    }
    COMMAND_PARAM_STRUCT_tag p{};
    p.bytes[0] = colour;
    p.bytes[1] = compression;
    p.bytes[2] = static_cast<uint8_t>(mode.bits_per_pixel);
    write_le16(p.bytes + 3, static_cast<uint32_t>(count));
    write_le16(p.bytes + 5, n);
    return send(context, CMD_RASTER_HEADER_EXT, &p);
}

int put_raster_data(WEAVE_CONTEXT_STRUCT_tag* context, PASS_STRUCT_tag* /*pass*/, uint32_t count,
                    const uint8_t* data, int /*nozzle_line*/) {
    if (!context) return 0;
    // data_count has 16 bits, so a larger count must be refused before the cast below would cut
    // it.
    if (count > 0xFFFF || (!data && count > 0)) return fail7(context);
    COMMAND_PARAM_STRUCT_tag p{};
    p.data = data;
    p.data_count = static_cast<uint16_t>(count);
    return send(context, CMD_RASTER_DATA, &p);
}

int put_weave_mode(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (!context) return 0;
    COMMAND_PARAM_STRUCT_tag p{};
    // Sends just the first byte of the list that put_esc_paren_i_data sends whole.
    p.bytes[0] = context->mode.byte_list.bytes[0];
    return send(context, CMD_WEAVE_MODE, &p);
}

int put_esc_paren_i_data(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (!context) return 0;
    const WEAVE_BYTE_LIST_STRUCT_tag& list = context->mode.byte_list;
    if (list.count > kByteListCapacity) return fail7(context);
    COMMAND_PARAM_STRUCT_tag p{};
    // put_command reads the count back from these two bytes to know how much to copy, so the data
    // must start at byte 2.
    write_le16(p.bytes, list.count);
    for (int i = 0; i < list.count; ++i) p.bytes[2 + i] = list.bytes[i];
    return send(context, CMD_PAREN_I_DATA, &p);
}

// The resolution command is accepted only with extended raster; otherwise put_command refuses it
// and error 7 is set.
int put_raster_resolution(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (!context) return 0;
    uint8_t v = 0;
    if (!weave_unit_byte(context, &v)) return fail7(context);
    if (context->options.color_layout == 2 || context->mode.odd_even_split)
        v = static_cast<uint8_t>(v * 2);
    // Taken from the body zone, not the current one, so this does not depend on pass_state.zone.
    const int32_t packing = context->layouts[ZONE_BODY].packing;
    if (packing < 1 || context->mode.hres < 1) return fail7(context);
    // At hres 1440 this is 10 with packing 1 and 20 with packing 2.
    const uint8_t h = static_cast<uint8_t>((14400 * int64_t{packing} / context->mode.hres) & 0xFF);
    COMMAND_PARAM_STRUCT_tag p{};
    write_le16(p.bytes, 14400);
    p.bytes[2] = v;
    p.bytes[3] = h;
    return send(context, CMD_RESOLUTION, &p);
}

int put_rel_vpos(WEAVE_CONTEXT_STRUCT_tag* context, long feed) {
    if (!context) return 0;
    return context->options.vpos32 ? put_rel_vpos32(context, feed) : put_rel_vpos16(context, feed);
}

int put_rel_vpos32(WEAVE_CONTEXT_STRUCT_tag* context, long feed) {
    return vertical_move(context, feed, CMD_REL_VPOS32, kMaxVpos32);
}

int put_rel_vpos16(WEAVE_CONTEXT_STRUCT_tag* context, long feed) {
    return vertical_move(context, feed, CMD_REL_VPOS16, kMaxStep16);
}

int put_esc_06(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (!context) return 0;
    // Other weave kinds need no command, so skipping it counts as success.
    if (context->mode.weave_kind != 1) return 1;
    return send(context, CMD_ESC_06, nullptr);
}

int put_cr(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (!context) return 0;
    if (!context->options.cr_after_plane) return 1;
    return send(context, CMD_CARRIAGE_RETURN, nullptr);
}

int put_esc_paren_e(WEAVE_CONTEXT_STRUCT_tag* context, uint16_t position) {
    if (!context) return 0;
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    int64_t value = position;
    if (mode.hres != 1440) {
        if (mode.vres < 1) return fail7(context);
        // At vres 720 the factor is 2, so position 3 becomes 6. Only the low byte of the result is
        // sent.
        value = (1440 / mode.vres) * value;
    }
    COMMAND_PARAM_STRUCT_tag p{};
    p.bytes[0] = static_cast<uint8_t>(value & 0xFF);
    p.bytes[1] = mode.record_byte;
    return send(context, CMD_PAREN_E, &p);
}

// `force` matters only to the absolute form; the relative form has nothing to send for a zero
// move.
int put_hpos(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t position, int force) {
    if (!context) return 0;
    if (context->options.abs_hpos) return put_abs_hpos32(context, position, force);
    return put_rel_hpos(context, position);
}

int put_abs_hpos32(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t position, int force) {
    if (!context) return 0;
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    int64_t x = mode.output_x;
    // Nothing is sent when offset and position are both 0, unless `force` asks for an explicit
    // position 0.
    if (x == 0 && position == 0 && force == 0) return 1;
    if (!context->options.no_hpos_rescale && mode.hres == 1440) {
        if (mode.vres < 1) return fail7(context);
        // Only the page offset is scaled, not the position: output_x 100 at vres 720 becomes 200.
        x *= 1440 / mode.vres;
    }
    const int64_t value = int64_t{position} + x;
    if (value < 0 || value > kMaxAbsHpos) return 0;
    COMMAND_PARAM_STRUCT_tag p{};
    write_le32(p.bytes, static_cast<uint32_t>(value));
    return send(context, CMD_ABS_HPOS32, &p);
}

int put_rel_hpos(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t position) {
    if (!context) return 0;
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    const int64_t x = mode.output_x;
    if (x == 0 && position == 0) return 1;
    const bool fine = mode.hres == 1440;
    // At hres 1440 the offset counts double while the position is used as given: offset 100 and
    // position 50 make 250.
    int64_t remaining = int64_t{position} + (fine ? 2 * x : x);
    if (remaining < 0) return fail7(context);
    const COMMAND_ENUM_TAG code = fine ? CMD_REL_HPOS_1440 : CMD_REL_HPOS;
    // Runs at least once, so an offset and position that cancel out still send a zero move. A move
    // of 20000 goes out as 16383 and 3617.
    do {
        const int64_t move = remaining < kMaxStep16 ? remaining : kMaxStep16;
        COMMAND_PARAM_STRUCT_tag p{};
        write_le16(p.bytes, static_cast<uint32_t>(move));
        if (!send(context, code, &p)) return 0;
        remaining -= move;
    } while (remaining > 0);
    return 1;
}

int put_esc_paren_k(WEAVE_CONTEXT_STRUCT_tag* context, uint8_t a, uint8_t b) {
    if (!context) return 0;
    COMMAND_PARAM_STRUCT_tag p{};
    p.bytes[0] = a;
    p.bytes[1] = b;
    return send(context, CMD_PAREN_K, &p);
}

int put_direction(WEAVE_CONTEXT_STRUCT_tag* context, int first_parity) {
    if (!context) return 0;
    // Both the option and the head flag must be set; otherwise nothing is sent and the call still
    // succeeds.
    if (!context->options.direction_commands || !context->head.plane_offset_flag) return 1;
    COMMAND_PARAM_STRUCT_tag p{};
    p.bytes[0] = first_parity ? 0x31 : 0x33;
    return send(context, CMD_DIRECTION, &p);
}

}  // namespace inkdrv
