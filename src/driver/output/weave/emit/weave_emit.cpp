// Pass emission: turns a planned pass into printer commands (prologue, plane
// check, vertical move, direction, and per plane the horizontal start, the
// colour, a raster block of all nozzle lines and a carriage return).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "driver/output/weave/emit/dot_masks.h"
#include "driver/output/weave/emit/raster_commands.h"
#include "driver/output/weave/emit/weave_packbits.h"
#include "driver/output/weave/plan/weave_planner.h"
#include "driver/output/weave/plan/weave_planner_internal.h"
#include "driver/output/weave/slots/weave_slots.h"

namespace inkdrv {

using weave::fail;
using weave::mod_floor;

namespace {

// Largest encoded line a raster block can declare.
constexpr size_t kMaxRasterLine = 65535;

// Horizontal scale between the output resolutions: positions are counted at
// h = min(hres, 720) against the vertical resolution.
struct Scale {
    bool none;       // option word 7: no rescaling
    bool divide;     // h below vres: pixels are divided by `ratio`
    int64_t ratio;   // vres / h or h / vres
};

int make_scale(WEAVE_CONTEXT_STRUCT_tag* c, Scale* s) {
    s->none = c->options.no_hpos_rescale != 0;
    s->divide = false;
    s->ratio = 1;
    if (s->none) return 1;
    const int64_t h = std::min<int64_t>(c->mode.hres, 720);
    const int64_t v = c->mode.vres;
    if (h < 1 || v < 1) return fail(c, WEAVE_ERR_PLAN);
    s->divide = h < v;
    s->ratio = s->divide ? v / h : h / v;
    if (s->ratio < 1) return fail(c, WEAVE_ERR_PLAN);
    return 1;
}

int64_t pixels_of(const Scale& s, int64_t bytes, int64_t bpp) {
    int64_t p = bytes * 8 / bpp;
    if (!s.none) p = s.divide ? p / s.ratio : p * s.ratio;
    return p;
}

int64_t bytes_of(const Scale& s, int64_t pixels, int64_t bpp) {
    int64_t b = pixels * bpp / 8;
    if (!s.none) b = s.divide ? b * s.ratio : b / s.ratio;
    return b;
}

// Column phase of the pass mask: the offset of the first printed column
// within a group of `packing` columns.
int32_t mask_column_phase(uint16_t mask, int32_t phases, int32_t packing) {
    if (packing < 2) return 0;
    int32_t ph = 0;
    switch (phases) {
        case 2:
            ph = (mask == 0x5555 || mask == 0x3333) ? 1 : 0;
            break;
        case 4:
            ph = (mask == 0x4444 || mask == 0x3030)   ? 1
                 : (mask == 0x2222 || mask == 0x0C0C) ? 2
                 : (mask == 0x1111 || mask == 0x0303) ? 3
                                                      : 0;
            break;
        case 8:
            ph = (mask == 0x4040 || mask == 0x3000)   ? 1
                 : (mask == 0x2020 || mask == 0x0C00) ? 2
                 : (mask == 0x1010 || mask == 0x0300) ? 3
                 : (mask == 0x0808 || mask == 0x00C0) ? 4
                 : (mask == 0x0404 || mask == 0x0030) ? 5
                 : (mask == 0x0202 || mask == 0x000C) ? 6
                 : (mask == 0x0101 || mask == 0x0003) ? 7
                                                      : 0;
            break;
        default:
            break;
    }
    return ph % packing;
}

class PassEmitter {
public:
    explicit PassEmitter(WEAVE_CONTEXT_STRUCT_tag* c)
        : c_(c),
          st_(c->pass_state),
          pass_(*c->pass),
          layout_(c->layouts[c->pass_state.zone]),
          nozzles_(weave::layout_nozzles(c->layouts[c->pass_state.zone])) {}

    int run() {
        if (!make_scale(c_, &scale_)) return 0;
        if (nozzles_ < 0 || nozzles_ > pass_.entry_count) return fail(c_, WEAVE_ERR_PLAN);
        const int64_t lines = int64_t{nozzles_} + layout_.parts[3];
        if (lines < 1 || lines > 65535) return fail(c_, WEAVE_ERR_PLAN);
        lines_ = static_cast<int32_t>(lines);
        if (!position_unit()) return 0;
        if (!prologue() || !plane_check() || !vertical_move()) return 0;
        if (!put_direction(c_, st_.pass_number % 2 == 0)) return 0;
        const int planes = std::min<int32_t>(c_->mode.planes, kWeaveMaxPlanes);
        for (int i = 0; i < planes; ++i) {
            const int32_t p = c_->mode.plane_order[i];
            if (p < 0 || p >= planes) return fail(c_, WEAVE_ERR_PLAN);
            if (!emit_plane(p)) return 0;
        }
        if (c_->options.esc06_mode == 1 && !put_esc_06(c_)) return 0;
        return 1;
    }

private:
    int position_unit() {
        if (!weave_position_unit(c_, layout_, &unit_)) return fail(c_, WEAVE_ERR_PLAN);
        return 1;
    }

    int prologue() {
        if (st_.prologue_sent) return 1;
        const int32_t kind = c_->options.prologue_kind;
        if (kind < 0 || kind >= 3) return 0;
        if (kind == 1 && !put_weave_mode(c_)) return 0;
        if (kind == 2 && !put_esc_paren_i_data(c_)) return 0;
        if (c_->options.paren_e_prologue && !put_esc_paren_e(c_, 0)) return 0;
        if (c_->options.extended_raster && !put_raster_resolution(c_)) return 0;
        st_.prologue_sent = 1;
        return 1;
    }

    // Tells the printer whether the coming passes print only plane 0.
    int plane_check() {
        const int32_t pitch = c_->mode.nozzle_pitch;
        if (c_->head.head_word == -1 || c_->mode.planes < 2 || pitch < 1) return 1;
        if (mod_floor(st_.pass_in_zone, pitch) != 0) return 1;
        uint8_t flag = 1;
        const int planes = std::min<int32_t>(c_->mode.planes, kWeaveMaxPlanes);
        for (int32_t o = 0; o < pitch && flag; ++o) {
            int32_t offset = 0;
            if (!weave_feed_sum(c_, st_.zone, st_.pass_in_zone + 1, st_.pass_in_zone + 1 + o,
                                &offset))
                return 0;
            const int64_t base = int64_t{pass_.head_line} + offset;
            for (int32_t i = 0; i < nozzles_ && flag; ++i) {
                const int64_t line = base + int64_t{i} * pitch;
                if (line >= c_->mode.page_lines) break;
                if (c_->head.end_flag && line > st_.last_stored_line) break;
                if (line < 0) continue;
                const LINE_SLOT_STRUCT_tag* s = slot_find(c_, line);
                if (s == nullptr) {
                    // Lines above the last stored one are released when done.
                    if (line > st_.last_stored_line) return 0;
                    continue;
                }
                for (int p = 1; p < planes; ++p)
                    if (!s->empty[p]) flag = 0;
            }
        }
        return put_esc_paren_k(c_, flag, static_cast<uint8_t>(c_->head.head_word));
    }

    int vertical_move() {
        const int64_t base = c_->mode.vertical_base > 0 ? c_->mode.vertical_base : c_->mode.top_offset;
        const int64_t move = base + pass_.head_line - st_.head_position;
        if (move < 0) return 0;
        if (move == 0) {
            if (c_->options.esc06_mode == 2 && st_.raster_sent) {
                if (!put_esc_06(c_)) return 0;
                st_.raster_sent = 0;
            }
            return 1;
        }
        if (move > INT32_MAX) return fail(c_, WEAVE_ERR_PLAN);
        return put_rel_vpos(c_, static_cast<long>(move));
    }

    // The slot of entry j's line for plane p when it has data to print.
    const LINE_SLOT_STRUCT_tag* data_slot(int32_t j, int32_t p) {
        if (j >= nozzles_) return nullptr;
        const PASS_ENTRY_STRUCT_tag& e = pass_.entries[j];
        if (e.flags & PASS_ENTRY_BLANK) return nullptr;
        // Planes without a vertical offset print the entry's own line, whose
        // slot the readiness check has looked up.
        const int32_t offset = c_->mode.vertical_offset[p];
        const LINE_SLOT_STRUCT_tag* s =
            offset == 0 && e.slot != nullptr ? e.slot : slot_find(c_, int64_t{e.line} + offset);
        if (s == nullptr || s->empty[p] || s->done[p] || s->data == nullptr) return nullptr;
        return s;
    }

    // Common blank margins of the plane's lines, aligned so that the start
    // lies on the position unit.
    int trim(int32_t p) {
        const int32_t lb = c_->mode.line_bytes;
        int32_t left = lb, right = lb;
        bool blank = true;
        for (int32_t j = 0; j < nozzles_; ++j) {
            const LINE_SLOT_STRUCT_tag* s = data_slot(j, p);
            if (s == nullptr) continue;
            left = std::min(left, s->left_blank[p]);
            right = std::min(right, s->right_blank[p]);
            if (s->left_blank[p] < lb) blank = false;
        }
        if (p == 0 && st_.pass_number == 0 && c_->options.first_right_blank != 0) {
            blank = false;
            left = 0;
            right = lb - c_->options.first_right_blank;
        }
        pass_.start_byte = 0;
        pass_.right_trim = 0;
        pass_.width = 0;
        start_position_ = 0;
        if (blank || left >= lb) return 1;
        const int64_t a = std::max<int32_t>(c_->mode.align_unit, 1);
        const int64_t bpp = std::max<int32_t>(c_->mode.bits_per_pixel, 1);
        int64_t start = std::max<int64_t>(left, 0) / a * a;
        const int64_t rtrim = std::max<int64_t>(right, 0) / a * a;
        int64_t pos = pixels_of(scale_, start, bpp);
        while (pos % unit_ != 0) {
            int64_t next = (start - bytes_of(scale_, pos % unit_, bpp)) / a * a;
            if (next < 0) next = 0;
            // Each round must move the start left, or the loop would never end.
            if (next >= start) return fail(c_, WEAVE_ERR_PLAN);
            start = next;
            pos = pixels_of(scale_, start, bpp);
        }
        const int64_t width = lb - rtrim - start;
        if (width <= 0) return 1;
        pass_.start_byte = static_cast<int32_t>(start);
        pass_.right_trim = static_cast<int32_t>(rtrim);
        pass_.width = static_cast<int32_t>(width);
        start_position_ = pos;
        return 1;
    }

    int decide_compression(int32_t p) {
        pass_.compress = 0;
        measured_ = false;
        if (layout_.packing >= 2) {
            pass_.compress = 1;
            return 1;
        }
        measured_ = true;
        // Every stored line is encoded once here; a blank line counts as
        // runs of 128 zero bytes.  The encodings are kept for the lines that
        // are sent as they are.
        const int64_t width = pass_.width;
        if (lines_ > c_->encoded_count || c_->encoded_lines == nullptr ||
            static_cast<size_t>(width) > c_->encoded_stride / 2)
            return fail(c_, WEAVE_ERR_MEMORY);
        int64_t packed = 0;
        for (int32_t i = 0; i < lines_; ++i) {
            c_->encoded_lengths[i] = kPackBitsTooLarge;
            const LINE_SLOT_STRUCT_tag* s = data_slot(i, p);
            if (s == nullptr) {
                packed += 2 * ((width + 127) / 128);
                continue;
            }
            if (!(s->flags & SLOT_RESIDENT)) {
                pass_.compress = 1;
                return 1;
            }
            const uint8_t* line = plane_data(s, p);
            if (line == nullptr) return fail(c_, WEAVE_ERR_MEMORY);
            const size_t n = packbits_encode(line, static_cast<size_t>(width),
                                             c_->encoded_lines + static_cast<size_t>(i) * c_->encoded_stride,
                                             c_->encoded_stride, c_->head.packbits_threshold);
            if (n == kPackBitsTooLarge) return fail(c_, WEAVE_ERR_COMMAND);
            c_->encoded_lengths[i] = n;
            packed += static_cast<int64_t>(n);
        }
        if (packed < width * lines_) pass_.compress = 1;
        return 1;
    }

    // The pass window of the plane's stored line; a line kept only in its
    // split form is rebuilt into the context's whole line first.
    const uint8_t* plane_data(const LINE_SLOT_STRUCT_tag* s, int32_t p) const {
        const auto line_bytes = static_cast<size_t>(c_->mode.line_bytes);
        const uint8_t* line = s->data + static_cast<size_t>(p) * line_bytes;
        if (!c_->split.only) return line + static_cast<size_t>(pass_.start_byte);
        if (c_->whole_line == nullptr) return nullptr;
        weave_merge_line(c_->split, line, line_bytes, static_cast<size_t>(pass_.start_byte),
                         static_cast<size_t>(pass_.width), c_->whole_line);
        return c_->whole_line;
    }

    int send_start(int force) {
        if (start_position_ % unit_ != 0) return 0;
        const int64_t x =
            start_position_ + mask_column_phase(pass_.pass_mask, layout_.phases, layout_.packing);
        if (x > UINT32_MAX) return fail(c_, WEAVE_ERR_COMMAND);
        if (c_->options.hpos_by_paren_e)
            return put_esc_paren_e(c_, static_cast<uint16_t>(x));
        return put_hpos(c_, static_cast<uint32_t>(x), force);
    }

    int start_and_colour(int32_t p) {
        const bool colour = !c_->options.extended_raster;
        if (!c_->options.hpos_by_paren_e) {
            if (colour && !put_color_select(c_, p)) return 0;
            return send_start(0);
        }
        if (!start_sent_) {
            if (!send_start(0)) return 0;
            start_sent_ = true;
        }
        return !colour || put_color_select(c_, p);
    }

    int nozzle_line(int32_t i, int32_t p) {
        const LINE_SLOT_STRUCT_tag* s = data_slot(i, p);
        const uint8_t* data = c_->blank_buffer;
        size_t n = static_cast<size_t>(pass_.width);
        if (s == nullptr && (data == nullptr || n > c_->blank_buffer_size)) return 0;
        // whole: the stored line's window is sent as it is; it is read (and
        // rebuilt from its split form) only when its measured encoding is
        // not taken.
        bool whole = false;
        const uint16_t entry_mask = i < pass_.entry_count ? pass_.entries[i].mask : pass_.pass_mask;
        if (pass_.pass_mask != 0xFFFF || entry_mask != 0xFFFF) {
            if (s == nullptr) {
                const int32_t k = layout_.packing > 0 ? layout_.phases / layout_.packing : 0;
                if (k < 1) return 0;
                const size_t d = static_cast<size_t>(layout_.phases / k);
                n = (n + d - 1) / d;
            } else if (split_columns(s, p, entry_mask, &data, &n)) {
                // The columns were split off when the line was stored.
            } else {
                const uint8_t* line = plane_data(s, p);
                size_t out = 0;
                if (line == nullptr || c_->line_buffer == nullptr ||
                    !weave_extract_columns(line, n, entry_mask, layout_, c_->mode.bits_per_pixel,
                                           c_->line_buffer, c_->line_buffer_size, &out))
                    return fail(c_, WEAVE_ERR_RULE);
                data = c_->line_buffer;
                n = out;
            }
        } else if (s != nullptr) {
            whole = true;
        }
        if (pass_.compress) {
            // A line sent as it was measured reuses its encoding; any other
            // line is encoded here, once.
            const size_t capacity = std::min<size_t>(c_->packed_buffer_size, kMaxRasterLine);
            if (measured_ && whole && c_->encoded_lengths[i] != kPackBitsTooLarge) {
                n = c_->encoded_lengths[i];
                data = c_->encoded_lines + static_cast<size_t>(i) * c_->encoded_stride;
            } else {
                if (whole && (data = plane_data(s, p)) == nullptr) return fail(c_, WEAVE_ERR_MEMORY);
                if (c_->packed_buffer == nullptr) return 0;
                n = packbits_encode(data, n, c_->packed_buffer, capacity, c_->head.packbits_threshold);
                data = c_->packed_buffer;
            }
            if (n > capacity) return fail(c_, WEAVE_ERR_COMMAND);
        } else if (whole && (data = plane_data(s, p)) == nullptr) {
            return fail(c_, WEAVE_ERR_MEMORY);
        }
        return put_raster_data(c_, &pass_, static_cast<uint32_t>(n), data, i);
    }

    // The split array of `mask`; the answer for the last mask asked is kept,
    // since the lines of a pass mostly share one mask.
    bool split_array_of(uint16_t mask, int* array, uint8_t* keep) {
        if (!array_known_ || mask != array_mask_) {
            array_mask_ = mask;
            array_known_ = true;
            array_ok_ = c_->split.arrays != 0 &&
                        weave_split_array(c_->split, layout_, mask, &array_, &array_keep_) != 0;
        }
        *array = array_;
        *keep = array_keep_;
        return array_ok_;
    }

    // Where the columns `mask` prints of the plane's line lie in the line's
    // phase split, and the bits of each byte they keep: the pass window must
    // cover whole groups of the split.
    bool split_source(const LINE_SLOT_STRUCT_tag* s, int32_t p, uint16_t mask, const uint8_t** from,
                      size_t* count, uint8_t* keep) {
        int array = 0;
        if (!split_array_of(mask, &array, keep)) return false;
        const auto group = static_cast<size_t>(c_->split.group);
        const auto start = static_cast<size_t>(pass_.start_byte);
        const auto width = static_cast<size_t>(pass_.width);
        if (start % group != 0 || width % group != 0) return false;
        const size_t per_array = static_cast<size_t>(c_->mode.line_bytes) / group;
        const uint8_t* split = slot_split_plane(c_, s, p);
        if (split == nullptr) return false;
        *from = split + static_cast<size_t>(array) * per_array + start / group;
        *count = width / group;
        return true;
    }

    // The columns `mask` prints of the plane's line, from the line's phase
    // split.
    bool split_columns(const LINE_SLOT_STRUCT_tag* s, int32_t p, uint16_t mask, const uint8_t** data,
                       size_t* n) {
        const uint8_t* from = nullptr;
        size_t count = 0;
        uint8_t keep = 0xFF;
        if (!split_source(s, p, mask, &from, &count, &keep)) return false;
        if (keep != 0xFF) {
            uint8_t* to = c_->line_buffer;
            if (to == nullptr || count > c_->line_buffer_size) return false;
            const uint64_t keep8 = 0x0101010101010101ull * keep;
            size_t i = 0;
            for (; i + 8 <= count; i += 8) {
                uint64_t v;
                std::memcpy(&v, from + i, sizeof v);
                v &= keep8;
                std::memcpy(to + i, &v, sizeof v);
            }
            for (; i < count; ++i) to[i] = static_cast<uint8_t>(from[i] & keep);
            from = to;
        }
        *data = from;
        *n = count;
        return true;
    }

    // Asks the processor to fetch the bytes nozzle line i will read, while
    // the lines before it are encoded: stored lines were written long before
    // their passes and have left the caches.
    void prefetch_line(int32_t i, int32_t p) {
        if (i >= lines_) return;
        const LINE_SLOT_STRUCT_tag* s = data_slot(i, p);
        if (s == nullptr) return;
        const uint16_t entry_mask = i < pass_.entry_count ? pass_.entries[i].mask : pass_.pass_mask;
        const uint8_t* from = nullptr;
        size_t count = 0;
        uint8_t keep = 0xFF;
        if (pass_.pass_mask == 0xFFFF && entry_mask == 0xFFFF) {
            if (c_->split.only) return;
            from = s->data + static_cast<size_t>(p) * static_cast<size_t>(c_->mode.line_bytes) +
                   static_cast<size_t>(pass_.start_byte);
            count = static_cast<size_t>(pass_.width);
        } else if (!split_source(s, p, entry_mask, &from, &count, &keep)) {
            return;
        }
        for (size_t k = 0; k < count; k += 64) __builtin_prefetch(from + k);
        if (count > 0) __builtin_prefetch(from + count - 1);
    }

    int block(int32_t p, int32_t first, int32_t step, int32_t count, int plane_code) {
        uint8_t unit = 0;
        if (!weave_unit_byte(c_, &unit)) return fail(c_, WEAVE_ERR_PLAN);
        if (!put_raster_header(c_, static_cast<uint32_t>(pass_.width), unit,
                                        static_cast<uint16_t>(count), plane_code, pass_.compress))
            return 0;
        prefetch_line(first, p);
        for (int32_t i = first; i < lines_; i += step) {
            prefetch_line(i + step, p);
            if (!nozzle_line(i, p)) return 0;
        }
        return 1;
    }

    int emit_plane(int32_t p) {
        if (!trim(p)) return 0;
        if (pass_.width == 0) return 1;
        if (!decide_compression(p)) return 0;
        if (!start_and_colour(p)) return 0;
        if (c_->options.color_layout == 2 || c_->mode.odd_even_split) {
            if (!block(p, 0, 2, (lines_ + 1) / 2, p)) return 0;
            if (!send_start(1)) return 0;
            if (!block(p, 1, 2, lines_ / 2, p | 4)) return 0;
        } else if (!block(p, 0, 1, lines_, p)) {
            return 0;
        }
        st_.raster_sent = 1;
        return put_cr(c_);
    }

    WEAVE_CONTEXT_STRUCT_tag* c_;
    PASS_STATE_STRUCT_tag& st_;
    PASS_STRUCT_tag& pass_;
    const ZONE_LAYOUT_STRUCT_tag& layout_;
    const int32_t nozzles_;
    int32_t lines_ = 0;
    Scale scale_{};
    int64_t unit_ = 1;
    int64_t start_position_ = 0;
    bool start_sent_ = false;
    bool measured_ = false;  // the plane's lines are encoded in the context's encoded lines
    // The split array of the last mask looked up.
    bool array_known_ = false;
    bool array_ok_ = false;
    uint16_t array_mask_ = 0;
    int array_ = 0;
    uint8_t array_keep_ = 0xFF;
};

}  // namespace

int weave_position_unit(const WEAVE_CONTEXT_STRUCT_tag* context,
                        const ZONE_LAYOUT_STRUCT_tag& layout, int64_t* unit) {
    if (context == nullptr || unit == nullptr) return 0;
    int64_t u = int64_t{context->mode.bits_per_pixel} * layout.packing * 8;
    if (!context->options.no_hpos_rescale) {
        const int64_t h = std::min<int64_t>(context->mode.hres, 720);
        const int64_t v = context->mode.vres;
        if (h < 1 || v < 1) return 0;
        u = (h < v) ? u / (v / h) : u * (h / v);
    }
    // A unit below one pixel has no multiples to align a start to.
    if (u < 1) return 0;
    *unit = u;
    return 1;
}

int weave_emit_pass(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (context == nullptr || context->pass == nullptr || context->pass->entries == nullptr)
        return 0;
    if (context->pass_state.zone < 0 || context->pass_state.zone >= kWeaveZones)
        return fail(context, WEAVE_ERR_PLAN);
    PassEmitter emitter(context);
    return emitter.run();
}

}  // namespace inkdrv
