// A small weave context built by hand: one head of `nozzles` nozzles at a
// given pitch, a body that feeds by its main nozzle count, a bottom
// transition fed from a sequence, and every page line stored up front in the
// slot pool.  The printer stream goes into `stream` through command_sink.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "driver/output/spool/spooler.h"
#include "driver/output/weave/plan/weave_planner.h"
#include "driver/output/weave/weave_records.h"

namespace inkdrv::test {

struct SyntheticWeave {
    int32_t pitch = 1;
    int32_t nozzles = 8;
    int32_t page = 30;
    int32_t line_bytes = 16;
    int32_t top_offset = 40;
    std::unique_ptr<WEAVE_CONTEXT_STRUCT_tag> ctx = std::make_unique<WEAVE_CONTEXT_STRUCT_tag>();
    PASS_STRUCT_tag pass{};
    std::vector<PASS_ENTRY_STRUCT_tag> entries;
    std::vector<LINE_SLOT_STRUCT_tag> slots;
    std::vector<uint8_t> slot_data;
    std::vector<uint8_t> line_buffer, packed_buffer, blank_buffer, encoded_lines;
    std::vector<size_t> encoded_lengths;
    std::vector<int16_t> bottom_feeds;
    std::vector<std::vector<uint8_t>> lines;  // the page, one plane
    std::vector<uint8_t> stream;
    HOST_BLOCK_STRUCT_tag host{0, this, &SyntheticWeave::capture};

    static int capture(const void* bytes, unsigned count, int, void* user) {
        auto* self = static_cast<SyntheticWeave*>(user);
        const auto* b = static_cast<const uint8_t*>(bytes);
        self->stream.insert(self->stream.end(), b, b + count);
        return 1;
    }

    // Builds the context; `fill` gives the page's lines (line_bytes each).
    void build() {
        WEAVE_CONTEXT_STRUCT_tag& c = *ctx;
        c.host = &host;
        c.head.packbits_threshold = -3;
        c.head.head_word = -1;
        c.options.extended_raster = 1;
        c.options.abs_hpos = 1;
        c.options.vpos32 = 1;
        c.options.no_hpos_rescale = 1;
        c.options.cr_after_plane = 1;
        c.default_masks[0] = 0xCCCC;
        c.default_masks[1] = 0x3333;
        PRINT_MODE_STRUCT_tag& m = c.mode;
        m.head_code = 0;
        m.hres = m.vres = 360;
        m.weave_kind = 1;
        m.top_offset = static_cast<uint16_t>(top_offset);
        m.line_bytes = line_bytes;
        m.nominal_page_lines = m.page_lines = page;
        m.planes = 1;
        m.bits_per_pixel = 2;
        m.nozzle_pitch = pitch;
        m.align_unit = 2;
        m.window_step = page;
        for (int p = 0; p < kWeaveMaxPlanes; ++p) m.plane_order[p] = p;
        for (int z = 0; z < kWeaveZones; ++z) {
            ZONE_STRUCT_tag& zone = c.zones[z];
            zone.zone = z;
            zone.feeds.id = zone.masks.id = -1;
            zone.feed_code = -12;
            zone.rule_zone = (z == ZONE_TOP_TRANSITION) ? ZONE_BODY : z;
            zone.end_line = page;
            zone.limit_line = page;
            ZONE_LAYOUT_STRUCT_tag& l = c.layouts[z];
            l.parts[0] = nozzles;
            l.pitch = pitch;
            l.packing = 1;
            l.phases = 1;
            l.phases_given = -1;
            l.packing_override = -1;
        }
        ZONE_STRUCT_tag& body = c.zones[ZONE_BODY];
        body.start_line = -(pitch - 1) * nozzles;
        body.pass_count = ZONE_PASSES_OPEN;
        body.feed_code = -8;
        body.rule_value = 100;
        ZONE_STRUCT_tag& bottom = c.zones[ZONE_BOTTOM_TRANSITION];
        bottom_feeds.assign(1, static_cast<int16_t>(nozzles));
        bottom.feed_code = -5;
        bottom.feeds.id = 1;
        bottom.feeds.count = static_cast<int32_t>(bottom_feeds.size());
        bottom.feeds.values = bottom_feeds.data();
        bottom.pass_count = pitch;
        bottom.rule_value = 100;
        bottom.start_line = page - pitch * nozzles;
        c.layouts[ZONE_BOTTOM_EDGE].parts[0] = 0;
        c.layouts[ZONE_EXTRA].parts[0] = 0;

        entries.assign(static_cast<size_t>(nozzles), PASS_ENTRY_STRUCT_tag{});
        pass.entry_count = nozzles;
        pass.entries = entries.data();
        c.pass = &pass;

        const size_t b = static_cast<size_t>(line_bytes);
        line_buffer.assign(b / 8 + b + 64, 0);
        packed_buffer.assign(b / 8 + b + 64, 0);
        blank_buffer.assign(b / 8 + b + 64, 0);
        c.line_buffer = line_buffer.data();
        c.packed_buffer = packed_buffer.data();
        c.blank_buffer = blank_buffer.data();
        c.line_buffer_size = line_buffer.size();
        c.packed_buffer_size = packed_buffer.size();
        c.blank_buffer_size = blank_buffer.size();
        c.slot_bytes = b;
        // Room to encode every nozzle line of a plane (two bytes per byte at
        // most), as the engine allocates it for layouts without packing.
        encoded_lines.assign(static_cast<size_t>(nozzles) * (2 * b + 2), 0);
        encoded_lengths.assign(static_cast<size_t>(nozzles), 0);
        c.encoded_lines = encoded_lines.data();
        c.encoded_lengths = encoded_lengths.data();
        c.encoded_stride = 2 * b + 2;
        c.encoded_count = nozzles;
    }

    // Random page content: most lines carry dots between zero margins, some
    // are blank.
    void random_page(uint32_t seed) {
        std::mt19937 rng(seed);
        lines.assign(static_cast<size_t>(page), std::vector<uint8_t>(static_cast<size_t>(line_bytes), 0));
        for (auto& l : lines) {
            if (rng() % 6 == 0) continue;
            const size_t left = rng() % (l.size() / 2), right = rng() % (l.size() / 2);
            for (size_t i = left; i < l.size() - right; ++i) l[i] = static_cast<uint8_t>(rng());
            l[left] |= 0x40;
        }
    }

    // Stores every line of the page in the pool: line L of phase p sits in
    // slot p x G + L / pitch, as the round-robin hand-out would place it.
    void store_all() {
        WEAVE_CONTEXT_STRUCT_tag& c = *ctx;
        const int32_t group = page / pitch + 2;
        const int32_t count = group * pitch;
        slots.assign(static_cast<size_t>(count), LINE_SLOT_STRUCT_tag{});
        slot_data.assign(static_cast<size_t>(count) * static_cast<size_t>(line_bytes), 0);
        for (int32_t i = 0; i < count; ++i) {
            slots[static_cast<size_t>(i)].flags = SLOT_FREE | SLOT_RESIDENT;
            slots[static_cast<size_t>(i)].data = slot_data.data() + static_cast<size_t>(i) * line_bytes;
        }
        for (int32_t line = 0; line < page; ++line) {
            LINE_SLOT_STRUCT_tag& s =
                slots[static_cast<size_t>((line % pitch) * group + line / pitch)];
            s.flags = SLOT_RESIDENT;
            s.line = line;
            s.taken = -1;
            s.printed_mask = 0;
            for (int p = 1; p < kWeaveMaxPlanes; ++p) s.done[p] = 1;
            const std::vector<uint8_t>& l = lines[static_cast<size_t>(line)];
            std::memcpy(s.data, l.data(), l.size());
            int32_t left = 0, right = 0;
            while (left < line_bytes && l[static_cast<size_t>(left)] == 0) ++left;
            while (right < line_bytes && l[static_cast<size_t>(line_bytes - 1 - right)] == 0) ++right;
            s.left_blank[0] = left;
            s.right_blank[0] = left == line_bytes ? line_bytes : right;
            s.empty[0] = left == line_bytes;
        }
        c.pool.slot_count = count;
        c.pool.slots = slots.data();
        c.pass_state.last_stored_line = page - 1;
    }

    LINE_SLOT_STRUCT_tag& slot_of(int32_t line) {
        const int32_t group = page / pitch + 2;
        return slots[static_cast<size_t>((line % pitch) * group + line / pitch)];
    }

    // Starts the page with every line already stored.
    bool start() {
        const int32_t last = ctx->pass_state.last_stored_line;
        if (!weave_start_page(ctx.get())) return false;
        ctx->pass_state.last_stored_line = last;
        return true;
    }
};

// Reads the printer stream back: raster blocks become dots on a canvas.
struct DecodedPage {
    std::vector<std::vector<uint8_t>> canvas;
    std::vector<int64_t> pass_rows;  // head row of every raster block
    bool overlap = false;            // a dot was printed twice
    bool malformed = false;
};

// With a packing factor above 1, pixel m of a line's data lies `packing`
// columns after pixel m - 1, the first at the horizontal start.
DecodedPage decode_stream(const std::vector<uint8_t>& s, int32_t page, int32_t line_bytes,
                          int32_t pitch, int32_t top_offset, int32_t bpp, int32_t packing = 1);

}  // namespace inkdrv::test
