// Line-slot store: the slot pool, slot lookup and the forward and mirrored
// shifted stores of a plane line.
#include "driver/output/weave/slots/weave_slots.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "driver/foundation/memory/memory.h"
#include "driver/output/weave/emit/dot_masks.h"
#include "driver/output/weave/weave_internal.h"
#include "driver/output/weave/plan/weave_zones.h"

namespace inkdrv {

using weave::fail;
using weave::mod_floor;

namespace {

// Bytes the line buffers keep beyond a line and an eighth of a line.
constexpr int64_t kLineBufferSlack = 64;

// A new zero-filled block of `bytes` bytes, or null.
uint8_t* fresh_slot_block(size_t bytes) {
    if (bytes > static_cast<size_t>(std::numeric_limits<long>::max())) return nullptr;
    return static_cast<uint8_t*>(buf_alloc(static_cast<long>(bytes)));
}

// A block of `bytes` bytes: from the kept memory when there is one, else a
// new zero-filled block.
uint8_t* take_slot_block(KeptSlotMemory* kept, size_t bytes, bool* stale) {
    if (kept != nullptr) return kept->Take(bytes, stale);
    *stale = false;
    return fresh_slot_block(bytes);
}

// Slots per phase group.
int64_t group_size(const WEAVE_CONTEXT_STRUCT_tag* context) {
    const int64_t pitch = context->mode.nozzle_pitch;
    if (pitch < 1 || context->pool.slots == nullptr) return 0;
    return context->pool.slot_count / pitch;
}

// Bytes with their pixels in reverse order: bits reversed (1 bit per pixel)
// or the four 2-bit pixels reversed.
struct ReversedPixels {
    uint8_t one[256];
    uint8_t two[256];
    constexpr ReversedPixels() : one(), two() {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned r = 0;
            for (int i = 0; i < 8; ++i)
                if (b & (1u << i)) r |= 0x80u >> i;
            one[b] = static_cast<uint8_t>(r);
            two[b] = static_cast<uint8_t>(((b & 0x03) << 6) | ((b & 0x0C) << 2) | ((b & 0x30) >> 2) |
                                          ((b & 0xC0) >> 6));
        }
    }
};
constexpr ReversedPixels kReversed;

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Index of the first non-zero byte of bytes[0, n), or n.
size_t first_nonzero(const uint8_t* bytes, size_t n) {
    size_t i = 0;
    while (i + 8 <= n && load64(bytes + i) == 0) i += 8;
    while (i < n && bytes[i] == 0) ++i;
    return i;
}

// Zero bytes at the end of bytes[0, n).
size_t trailing_zeros(const uint8_t* bytes, size_t n) {
    size_t i = n;
    while (i >= 8 && load64(bytes + i - 8) == 0) i -= 8;
    while (i > 0 && bytes[i - 1] == 0) --i;
    return n - i;
}

}  // namespace

uint8_t* KeptSlotMemory::Take(size_t bytes, bool* stale) {
    *stale = false;
    if (data_ != nullptr && bytes_ >= bytes && bytes_ / 2 <= bytes) {
        uint8_t* block = data_;
        data_ = nullptr;
        bytes_ = 0;
        *stale = true;
        return block;
    }
    Release();
    return fresh_slot_block(bytes);
}

void KeptSlotMemory::Keep(uint8_t* block, size_t bytes) {
    Release();
    data_ = block;
    bytes_ = block != nullptr ? bytes : 0;
}

void KeptSlotMemory::Release() {
    if (data_ != nullptr) buf_free(data_);
    data_ = nullptr;
    bytes_ = 0;
}

int input_plane_of(int32_t head_code, int plane) {
    static constexpr int kFourColourOrder[7] = {3, 0, 1, 2, 4, 5, 6};
    switch (head_code) {
        case 1:
        case 3:
        case 5:
        case 6:
        case 7:
            return plane < 7 ? kFourColourOrder[plane] : plane;
        default:
            return plane;  // head code 2 reads planes 0, 1, 2 in order; 0 and 4 likewise
    }
}

PlaneStoreResult store_plane_forward(uint8_t* out, int32_t line_bytes, const uint8_t* source,
                                     int32_t source_bytes, int32_t leading_bytes,
                                     int32_t bit_offset) {
    PlaneStoreResult r{false, false, 0, 0};
    if (line_bytes < 0 || source_bytes < 0 || leading_bytes < 0 || bit_offset < 0) return r;
    const int64_t lb = line_bytes;
    const int64_t n = source_bytes;
    const int64_t zeros = int64_t{bit_offset / 8} + leading_bytes;
    const int shift = bit_offset % 8;
    // The source lands after the zero bytes; with a bit shift its last byte
    // spills into one more byte, which must lie in the line as well.
    const int64_t end = zeros + n + (shift != 0 && n > 0 ? 1 : 0);
    if (end > lb) return r;
    const auto count = static_cast<size_t>(n);
    std::memset(out, 0, static_cast<size_t>(zeros));
    uint8_t* to = out + zeros;
    if (shift == 0) {
        if (count > 0) std::memcpy(to, source, count);
    } else if (count > 0) {
        to[0] = static_cast<uint8_t>(source[0] >> shift);
        for (size_t i = 1; i < count; ++i)
            to[i] = static_cast<uint8_t>((source[i] >> shift) | (source[i - 1] << (8 - shift)));
        to[count] = static_cast<uint8_t>(source[count - 1] << (8 - shift));
    }
    std::memset(out + end, 0, static_cast<size_t>(lb - end));
    r.ok = true;
    // Blank margins are counted in source bytes.
    const size_t first = first_nonzero(source, count);
    if (first == count) {
        r.left_blank = line_bytes;
        r.right_blank = line_bytes;
        return r;
    }
    r.has_data = true;
    r.left_blank = static_cast<int32_t>(zeros + static_cast<int64_t>(first));
    r.right_blank = static_cast<int32_t>(static_cast<int64_t>(trailing_zeros(source, count)) + (lb - end));
    return r;
}

PlaneStoreResult store_plane_mirrored(uint8_t* out, int32_t line_bytes, const uint8_t* source,
                                      int32_t source_bytes, int32_t leading_bytes,
                                      int32_t bit_offset, int32_t right_pad,
                                      int32_t bits_per_pixel) {
    PlaneStoreResult r{false, false, 0, 0};
    if (line_bytes < 0 || source_bytes < 0 || leading_bytes < 0 || bit_offset < 0 ||
        right_pad < 0)
        return r;
    const int64_t lb = line_bytes;
    const int64_t n = source_bytes;
    const int64_t zeros = int64_t{bit_offset / 8} + leading_bytes;
    const int shift = bit_offset % 8;
    if (right_pad + zeros > lb) return r;
    // Source byte 0 lands at the right end, left of the pad and the zero
    // bytes; each following byte one further left (with a shift, the last
    // one spills one byte further).
    const int64_t right = lb - 1 - right_pad - zeros;
    if (n > 0 && right - (n - 1) - (shift != 0 ? 1 : 0) < 0) return r;
    std::memset(out, 0, static_cast<size_t>(lb));
    const uint8_t* reversed = bits_per_pixel == 2 ? kReversed.two : kReversed.one;
    uint8_t* at = out + right;
    if (shift == 0) {
        for (int64_t i = 0; i < n; ++i) at[-i] = reversed[source[i]];
    } else {
        for (int64_t i = 0; i < n; ++i) {
            const unsigned v = reversed[source[i]];
            at[-i] = static_cast<uint8_t>(at[-i] | (v << shift));
            at[-i - 1] = static_cast<uint8_t>(v >> (8 - shift));
        }
    }
    r.ok = true;
    const size_t left = first_nonzero(out, static_cast<size_t>(lb));
    if (left == static_cast<size_t>(lb)) {
        r.left_blank = line_bytes;
        r.right_blank = line_bytes;
        return r;
    }
    r.has_data = true;
    r.left_blank = static_cast<int32_t>(left);
    r.right_blank = static_cast<int32_t>(trailing_zeros(out, static_cast<size_t>(lb)));
    return r;
}

int slots_needed(WEAVE_CONTEXT_STRUCT_tag* context, int64_t* count) {
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    int64_t n = int64_t{layouts_max_nozzles(context)} * mode.nozzle_pitch + mode.extra_bottom_lines;
    // Planes printed some lines apart: a pass reads plane p of the line its
    // offset away, so the lines between the highest and the lowest plane's
    // stay stored as well -- that many more lines of every phase, or the
    // pass would wait for a line that finds no free slot.
    int32_t highest = 0, lowest = 0;
    const int planes = std::min<int32_t>(mode.planes, kWeaveMaxPlanes);
    for (int p = 0; p < planes; ++p) {
        highest = std::max(highest, mode.vertical_offset[p]);
        lowest = std::min(lowest, mode.vertical_offset[p]);
    }
    if (mode.nozzle_pitch >= 1 && highest > lowest) {
        const int64_t spread = int64_t{highest} - lowest;
        n += (spread + mode.nozzle_pitch - 1) / mode.nozzle_pitch * mode.nozzle_pitch;
    }
    if (mode.extra_bottom_lines != 0) {
        const ZONE_STRUCT_tag& bottom = context->zones[ZONE_BOTTOM_TRANSITION];
        if (bottom.pass_count - 1 >= 1) {
            int32_t s = 0;
            if (!weave_feed_sum(context, ZONE_BOTTOM_TRANSITION, 0, bottom.pass_count - 1, &s))
                return 0;
            n += s;
        }
    }
    *count = n;
    return 1;
}

int slots_allocate(WEAVE_CONTEXT_STRUCT_tag* context) {
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    SLOT_POOL_STRUCT_tag& pool = context->pool;
    int64_t count = 0;
    if (!slots_needed(context, &count)) return 0;
    const int64_t pitch = mode.nozzle_pitch;
    if (pitch < 1 || pitch > kWeavePhaseCursors) return fail(context, WEAVE_ERR_RULE);
    if (count < pitch || count > std::numeric_limits<int32_t>::max())
        return fail(context, WEAVE_ERR_RULE);
    pool.slot_count = static_cast<int32_t>(count);
    if (context->head.put_refused) return 1;

    // Slot bytes: every plane's line, then the pad to a multiple of 256.
    if (mode.planes < 1 || mode.planes > kWeaveMaxPlanes || mode.line_bytes < 1 ||
        mode.slot_pad < 0)
        return fail(context, WEAVE_ERR_MEMORY);
    // Lines whose phases the body gathers from words are kept split into
    // their phases, so that a pass reads only the columns it prints.  When
    // the split holds every bit of the line, the slot keeps the split form
    // alone and the few readers of the whole line rebuild the part they
    // read; otherwise the line is kept as well (as many bytes again).
    const int64_t lines_bytes = int64_t{mode.planes} * mode.line_bytes + mode.slot_pad;
    weave_phase_split(context->layouts[ZONE_BODY], mode.bits_per_pixel, mode.line_bytes, &context->split);
    context->split.only = context->split.arrays > 0 && weave_split_whole(context->split) ? 1 : 0;
    context->split.offset = context->split.only ? 0 : static_cast<size_t>(lines_bytes);
    const int64_t slot_bytes =
        lines_bytes + (context->split.arrays > 0 && !context->split.only ? int64_t{mode.planes} * mode.line_bytes : 0);
    const int64_t line_bytes = mode.line_bytes;
    const int64_t max_block = static_cast<int64_t>(MEM_MAX_BLOCK);
    if (slot_bytes > max_block || count > max_block / slot_bytes)
        return fail(context, WEAVE_ERR_MEMORY);

    const int64_t line_buffer = slot_bytes / 8 + slot_bytes + kLineBufferSlack;
    const int64_t small_buffer = line_bytes / 8 + line_bytes + kLineBufferSlack;
    context->line_buffer = static_cast<uint8_t*>(buf_alloc(static_cast<long>(line_buffer)));
    context->packed_buffer = static_cast<uint8_t*>(buf_alloc(static_cast<long>(small_buffer)));
    context->blank_buffer = static_cast<uint8_t*>(buf_alloc(static_cast<long>(small_buffer)));
    if (context->split.only)
        context->whole_line = static_cast<uint8_t*>(buf_alloc(static_cast<long>(line_bytes)));
    if (context->line_buffer == nullptr || context->packed_buffer == nullptr ||
        context->blank_buffer == nullptr || (context->split.only && context->whole_line == nullptr))
        return 0;
    context->line_buffer_size = static_cast<size_t>(line_buffer);
    context->packed_buffer_size = static_cast<size_t>(small_buffer);
    context->blank_buffer_size = static_cast<size_t>(small_buffer);
    context->slot_bytes = static_cast<size_t>(slot_bytes);

    // Lines measured for the compression decision: a PackBits line takes at
    // most two bytes per byte.
    int64_t measured_lines = 0;
    for (const ZONE_LAYOUT_STRUCT_tag& layout : context->layouts)
        if (layout.packing < 2 && layout_nozzles(layout) >= 1)
            measured_lines = std::max<int64_t>(measured_lines, int64_t{layout_nozzles(layout)} + layout.parts[3]);
    if (measured_lines > 0) {
        const int64_t stride = 2 * line_bytes + 2;
        if (measured_lines > max_block / stride) return fail(context, WEAVE_ERR_MEMORY);
        context->encoded_lines = static_cast<uint8_t*>(buf_alloc(static_cast<long>(measured_lines * stride)));
        context->encoded_lengths = static_cast<size_t*>(
            buf_alloc(static_cast<long>(measured_lines * static_cast<int64_t>(sizeof(size_t)))));
        if (context->encoded_lines == nullptr || context->encoded_lengths == nullptr)
            return fail(context, WEAVE_ERR_MEMORY);
        context->encoded_stride = static_cast<size_t>(stride);
        context->encoded_count = static_cast<int32_t>(measured_lines);
    }

    const auto records_bytes = static_cast<int64_t>(sizeof(LINE_SLOT_STRUCT_tag)) * count;
    if (records_bytes > max_block) return fail(context, WEAVE_ERR_MEMORY);
    pool.slots = static_cast<LINE_SLOT_STRUCT_tag*>(buf_alloc(static_cast<long>(records_bytes)));
    if (pool.slots == nullptr) return fail(context, WEAVE_ERR_MEMORY);

    // Every slot must live in memory: the platform has no secondary storage
    // and no swap file.
    const long quota = heap_quota();
    const int64_t resident = quota < 0 ? count : std::min<int64_t>(count, quota / slot_bytes);
    if (resident < count) return fail(context, WEAVE_ERR_MEMORY);
    // A context that only tries a plan stores blank lines, whose data is
    // never written or read: its slots get no data.  A printing page takes
    // the block its owner kept from the last page; its slots are zeroed one
    // by one as the page first takes them, so that the open does not touch
    // the whole block at once.
    bool stale = false;
    uint8_t* block = nullptr;
    if (!context->trial_only) {
        block = take_slot_block(context->kept_slots, static_cast<size_t>(count * slot_bytes), &stale);
        if (block == nullptr) return fail(context, WEAVE_ERR_MEMORY);
    }
    for (int64_t i = 0; i < count; ++i) {
        LINE_SLOT_STRUCT_tag& slot = pool.slots[i];
        slot.data = block != nullptr ? block + i * slot_bytes : nullptr;
        slot.flags = static_cast<uint8_t>(SLOT_RESIDENT | SLOT_FREE | (stale ? SLOT_STALE : 0));
    }
    pool.slots[0].flags |= SLOT_OWNER;
    return 1;
}

void slots_free(WEAVE_CONTEXT_STRUCT_tag* context) {
    SLOT_POOL_STRUCT_tag& pool = context->pool;
    if (pool.slots != nullptr) {
        for (int32_t i = 0; i < pool.slot_count; ++i)
            if ((pool.slots[i].flags & SLOT_OWNER) && pool.slots[i].data != nullptr) {
                if (context->kept_slots != nullptr)
                    context->kept_slots->Keep(pool.slots[i].data,
                                              context->slot_bytes * static_cast<size_t>(pool.slot_count));
                else
                    buf_free(pool.slots[i].data);
            }
        buf_free(pool.slots);
        pool.slots = nullptr;
    }
    if (pool.staging != nullptr) buf_free(pool.staging);
    pool.staging = nullptr;
    for (uint8_t** buffer : {&context->line_buffer, &context->packed_buffer, &context->blank_buffer,
                             &context->encoded_lines, &context->whole_line}) {
        if (*buffer != nullptr) buf_free(*buffer);
        *buffer = nullptr;
    }
    if (context->encoded_lengths != nullptr) buf_free(context->encoded_lengths);
    context->encoded_lengths = nullptr;
    context->encoded_count = 0;
}

void slots_mark_all_free(WEAVE_CONTEXT_STRUCT_tag* context) {
    SLOT_POOL_STRUCT_tag& pool = context->pool;
    for (int32_t& cursor : pool.cursors) cursor = -1;
    if (pool.slots == nullptr) return;
    for (int32_t i = 0; i < pool.slot_count; ++i) pool.slots[i].flags |= SLOT_FREE;
}

bool all_slots_free(WEAVE_CONTEXT_STRUCT_tag* context) {
    SLOT_POOL_STRUCT_tag& pool = context->pool;
    bool all = true;
    for (int32_t i = 0; pool.slots != nullptr && i < pool.slot_count; ++i) {
        LINE_SLOT_STRUCT_tag& s = pool.slots[i];
        if (s.flags & SLOT_FREE) continue;
        if (slot_complete(&s))
            s.flags |= SLOT_FREE;
        else
            all = false;
    }
    return all;
}

bool line_printable(const WEAVE_CONTEXT_STRUCT_tag* context, int64_t line) {
    if (line < int64_t{context->mode.first_printable_line} - max_plane_offset(context))
        return false;
    if (context->head.end_flag) return line < int64_t{context->pass_state.last_stored_line} + 1;
    return line < context->mode.page_lines;
}

LINE_SLOT_STRUCT_tag* slot_take_free(WEAVE_CONTEXT_STRUCT_tag* context, int64_t line) {
    SLOT_POOL_STRUCT_tag& pool = context->pool;
    const int64_t group = group_size(context);
    if (group < 1) return nullptr;
    const int64_t phase = mod_floor(line, context->mode.nozzle_pitch);
    const int64_t next = mod_floor(int64_t{pool.cursors[phase]} + 1, group);
    LINE_SLOT_STRUCT_tag* slot = &pool.slots[phase * group + next];
    if (!(slot->flags & SLOT_FREE) && slot_complete(slot)) slot->flags |= SLOT_FREE;
    if (!(slot->flags & SLOT_FREE)) return nullptr;
    pool.cursors[phase] = static_cast<int32_t>(next);
    return slot;
}

LINE_SLOT_STRUCT_tag* slot_find(WEAVE_CONTEXT_STRUCT_tag* context, int64_t line) {
    SLOT_POOL_STRUCT_tag& pool = context->pool;
    const int64_t group = group_size(context);
    if (group < 1) return nullptr;
    if (line > context->pass_state.last_stored_line) return nullptr;
    if (line < -int64_t{max_plane_offset(context)}) return nullptr;
    const int64_t pitch = context->mode.nozzle_pitch;
    const int64_t base = mod_floor(line, pitch) * group;
    // Lines of one phase take the slots of their group in turn, so the slot
    // follows from the distance to the line the group's first slot holds:
    // a distance of whole pitches within one round of the group is the
    // slot's place directly; any other goes round the group.
    const int64_t span = group * pitch;
    const int64_t first = pool.slots[base].line;
    const int64_t distance = line - first;
    int64_t index = 0;
    if (distance > -span && distance < span && distance % pitch == 0) {
        index = distance / pitch;
        if (index < 0) index += group;
    } else {
        index = mod_floor((span + mod_floor(line, span) - mod_floor(first, span)) / pitch, group);
    }
    LINE_SLOT_STRUCT_tag* slot = &pool.slots[base + index];
    if ((slot->flags & SLOT_FREE) || slot->line != line) return nullptr;
    return slot;
}

int64_t slots_group_size(const WEAVE_CONTEXT_STRUCT_tag* context) { return group_size(context); }

void slots_shift_lines(WEAVE_CONTEXT_STRUCT_tag* context, int64_t lines) {
    SLOT_POOL_STRUCT_tag& pool = context->pool;
    const int64_t group = group_size(context);
    const int64_t pitch = context->mode.nozzle_pitch;
    if (group < 1 || lines == 0) return;
    const int64_t turn = mod_floor(lines / pitch, group);
    // Memory and the flags that describe it stay with their slot.
    constexpr uint8_t kMemoryFlags = SLOT_RESIDENT | SLOT_OWNER | SLOT_STALE;
    std::vector<LINE_SLOT_STRUCT_tag> moved(static_cast<size_t>(group));
    for (int64_t phase = 0; phase < pitch; ++phase) {
        LINE_SLOT_STRUCT_tag* slots = pool.slots + phase * group;
        for (int64_t j = 0; j < group; ++j) {
            LINE_SLOT_STRUCT_tag s = slots[j];
            s.line = static_cast<int32_t>(s.line + lines);
            moved[static_cast<size_t>(mod_floor(j + turn, group))] = s;
        }
        for (int64_t j = 0; j < group; ++j) {
            LINE_SLOT_STRUCT_tag& s = slots[j];
            const LINE_SLOT_STRUCT_tag& m = moved[static_cast<size_t>(j)];
            uint8_t* data = s.data;
            const auto memory = static_cast<uint8_t>(s.flags & kMemoryFlags);
            s = m;
            s.data = data;
            s.flags = static_cast<uint8_t>((m.flags & ~kMemoryFlags) | memory);
        }
        int32_t& cursor = pool.cursors[phase];
        if (cursor >= 0) cursor = static_cast<int32_t>(mod_floor(cursor + turn, group));
    }
}

bool slots_all_reusable(WEAVE_CONTEXT_STRUCT_tag* context) {
    const PASS_STATE_STRUCT_tag& state = context->pass_state;
    if (!context->head.window_mode || state.window_line > state.current_head_line) return false;
    const SLOT_POOL_STRUCT_tag& pool = context->pool;
    if (pool.slots == nullptr) return false;
    for (int32_t i = 0; i < pool.slot_count; ++i) {
        const LINE_SLOT_STRUCT_tag& s = pool.slots[i];
        if (!(s.flags & SLOT_FREE) && !slot_complete(&s)) return false;
    }
    return true;
}

void slot_init_for_line(WEAVE_CONTEXT_STRUCT_tag* context, LINE_SLOT_STRUCT_tag* slot,
                        int64_t line) {
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    if (slot->flags & SLOT_STALE) std::memset(slot->data, 0, context->slot_bytes);
    slot->flags = static_cast<uint8_t>(slot->flags & ~(SLOT_FREE | SLOT_STALE));
    slot->line = static_cast<int32_t>(line);
    slot->taken = -1;
    slot->printed_mask = line_printable(context, line) ? 0 : 0xFFFF;
    const int64_t top = int64_t{mode.first_printable_line} - max_plane_offset(context);
    for (int p = 0; p < kWeaveMaxPlanes; ++p) {
        slot->left_blank[p] = 0;
        slot->right_blank[p] = 0;
        slot->empty[p] = 0;
        slot->done[p] = (p >= mode.planes || line < top + mode.vertical_offset[p]) ? 1 : 0;
    }
}

uint8_t* slot_plane_line(const WEAVE_CONTEXT_STRUCT_tag* context, const LINE_SLOT_STRUCT_tag* slot,
                         int plane) {
    if (slot == nullptr || slot->data == nullptr || context->split.only || plane < 0 ||
        plane >= kWeaveMaxPlanes)
        return nullptr;
    return slot->data + static_cast<size_t>(plane) * static_cast<size_t>(context->mode.line_bytes);
}

uint8_t* slot_split_plane(const WEAVE_CONTEXT_STRUCT_tag* context, const LINE_SLOT_STRUCT_tag* slot,
                          int plane) {
    if (slot == nullptr || slot->data == nullptr || context->split.arrays == 0 || plane < 0 ||
        plane >= kWeaveMaxPlanes)
        return nullptr;
    return slot->data + context->split.offset +
           static_cast<size_t>(plane) * static_cast<size_t>(context->mode.line_bytes);
}

int slot_store_planes(WEAVE_CONTEXT_STRUCT_tag* context, const LINE_BLOCK_STRUCT_tag* block,
                      int32_t index, LINE_SLOT_STRUCT_tag* slot, int blank) {
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    const HEAD_PARAM_STRUCT_tag& head = context->head;
    const int planes = std::clamp<int32_t>(mode.planes, 0, kWeaveMaxPlanes);
    bool has_data = false;
    const bool same_parity = mod_floor(slot->line, 2) == mode.first_pass_parity;
    for (int p = 0; p < planes; ++p) {
        if (blank) {
            slot->empty[p] = 1;
            continue;
        }
        const int q = input_plane_of(mode.head_code, p);
        const uint8_t* plane = (q >= 0 && q < kWeaveMaxPlanes) ? block->planes[q] : nullptr;
        uint8_t* out = context->split.only ? context->whole_line : slot_plane_line(context, slot, p);
        if (plane == nullptr || out == nullptr) return fail(context, WEAVE_ERR_LINE_STORE);
        const uint8_t* source =
            plane + static_cast<size_t>(index) * static_cast<size_t>(block->bytes_per_row);
        const int64_t h = same_parity ? mode.horizontal_offset[p] : -int64_t{mode.horizontal_offset[p]};
        const int64_t bit = int64_t{mode.base_bit_offset} + mode.left_bit_offset + h;
        if (bit < 0 || bit > std::numeric_limits<int32_t>::max())
            return fail(context, WEAVE_ERR_LINE_STORE);
        const PlaneStoreResult r =
            head.mirror ? store_plane_mirrored(out, mode.line_bytes, source, block->bytes_per_row,
                                               block->leading_blank_bytes,
                                               static_cast<int32_t>(bit), mode.right_pad,
                                               mode.bits_per_pixel)
                        : store_plane_forward(out, mode.line_bytes, source, block->bytes_per_row,
                                              block->leading_blank_bytes,
                                              static_cast<int32_t>(bit));
        if (!r.ok) return fail(context, WEAVE_ERR_LINE_STORE);
        if (r.has_data && context->split.arrays > 0)
            weave_split_line(context->split, out, static_cast<size_t>(mode.line_bytes),
                             slot_split_plane(context, slot, p));
        slot->empty[p] = r.has_data ? 0 : 1;
        slot->left_blank[p] = head.hpos_flag ? r.left_blank : 0;
        slot->right_blank[p] = r.right_blank;
        has_data = has_data || r.has_data;
    }
    // In window mode lines are released in line order: a line without data
    // is not waited for, a line with data moves the window to it.
    PASS_STATE_STRUCT_tag& state = context->pass_state;
    if (head.window_mode && state.window_line <= state.current_head_line) {
        if (!has_data)
            slot->flags |= SLOT_FREE;
        else
            state.window_line = slot->line;
    }
    return 1;
}

}  // namespace inkdrv
