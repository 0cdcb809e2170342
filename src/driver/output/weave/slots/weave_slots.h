// Line-slot store of the weave engine.
//
// A pass prints lines that lie up to a head's height apart, so every input
// line is kept, all planes together, in a slot until every pass that prints
// it has been sent.  Slots are grouped by line phase (line mod nozzle pitch)
// and handed out round-robin within their group.  Every slot lives in
// memory: this platform has no swap file, so a pool larger than the memory
// quota fails the open with error 4.  The store knows nothing of passes:
// when a line finds no free slot, the planner (slot_get_for_line) prints
// passes until one frees.
//
// Functions that can fail answer 1/0 (or null) and leave the reason in
// context->pass_state.error.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "driver/output/weave/weave_records.h"

namespace inkdrv {

// The slot block of a closed page, kept for the next page of the same owner:
// a job prints its pages one after another, and a block taken again is
// already in memory, where a fresh one costs a page fault for every page of
// memory it covers.  The owner (the job's band writer) hands it to every
// page's open; the page takes the block when it fits and gives it back at
// its close.  At most one block is kept; it is freed when a page needs a
// larger one (or one less than half its size), and when the owner goes.
// Contexts opened without one free their block at their close.
class KeptSlotMemory {
public:
    KeptSlotMemory() = default;
    ~KeptSlotMemory() { Release(); }
    KeptSlotMemory(const KeptSlotMemory&) = delete;
    KeptSlotMemory& operator=(const KeptSlotMemory&) = delete;

    // A block of `bytes` bytes: the kept one when it is large enough and
    // not more than twice as large (*stale set: its bytes are an earlier
    // page's), else a new zero-filled one (null when there is no memory).
    uint8_t* Take(size_t bytes, bool* stale);
    // Keeps a block its page no longer needs (a block kept before is freed).
    void Keep(uint8_t* block, size_t bytes);
    // Frees the kept block.
    void Release();
    // Bytes of the kept block (0 when none is kept).
    size_t bytes() const { return bytes_; }

private:
    uint8_t* data_ = nullptr;
    size_t bytes_ = 0;
};

// Number of slots the page needs: the largest nozzle count of the six
// layouts x the nozzle pitch, plus mode parameter 16 and, when that is not
// 0, the bottom transition's feeds over its passes but the last.
int slots_needed(WEAVE_CONTEXT_STRUCT_tag* context, int64_t* count);

// Allocates the line, packed and blank buffers and the slot pool (after the
// zone bounds); the pool's memory block comes from the context's kept slot
// memory when it has one.  With the PutLines-refused flag only the count is recorded.
int slots_allocate(WEAVE_CONTEXT_STRUCT_tag* context);

// Frees the pool and the buffers; the pool's memory block goes to the
// context's kept slot memory when it has one, else it is freed.
void slots_free(WEAVE_CONTEXT_STRUCT_tag* context);

// Marks every slot free and sets every phase cursor to -1 (page start).
void slots_mark_all_free(WEAVE_CONTEXT_STRUCT_tag* context);

// The next slot of the line's phase group in round-robin order, when it is
// free (a complete slot is freed on the way); null otherwise.
LINE_SLOT_STRUCT_tag* slot_take_free(WEAVE_CONTEXT_STRUCT_tag* context, int64_t line);

// Largest vertical plane offset of the head (0 or more).
inline int32_t max_plane_offset(const WEAVE_CONTEXT_STRUCT_tag* context) {
    int32_t m = 0;
    const int planes = std::min<int32_t>(context->mode.planes, kWeaveMaxPlanes);
    for (int p = 0; p < planes; ++p) m = std::max(m, context->mode.vertical_offset[p]);
    return m;
}

// True when every column and every plane of the slot's line is printed.
inline bool slot_complete(const LINE_SLOT_STRUCT_tag* slot) {
    if (slot->printed_mask != 0xFFFF) return false;
    for (int p = 0; p < kWeaveMaxPlanes; ++p)
        if (!slot->done[p]) return false;
    return true;
}

// Marks complete slots free; true when every slot is free.
bool all_slots_free(WEAVE_CONTEXT_STRUCT_tag* context);

// True when `line` lies in the printable range of the page.
bool line_printable(const WEAVE_CONTEXT_STRUCT_tag* context, int64_t line);

// The slot that holds `line`, or null: for lines before the first line a
// page stores (-largest plane offset), past the last stored line, or no
// longer held.  Line phases use floor modulo, so negative lines work.
LINE_SLOT_STRUCT_tag* slot_find(WEAVE_CONTEXT_STRUCT_tag* context, int64_t line);

// Takes the slot for `line`: printed mask 0 when the line is printable, else
// 0xFFFF; blanks 0; a plane is done when the head has no such plane or the
// line lies above the plane's printable range.
void slot_init_for_line(WEAVE_CONTEXT_STRUCT_tag* context, LINE_SLOT_STRUCT_tag* slot,
                        int64_t line);

// Stores line `index` of the block into the slot (all planes of the head).
// With `blank` only the empty flags are set.  Error 12 when a plane's data
// does not fit into the stored line, or the block lacks a plane's data.
int slot_store_planes(WEAVE_CONTEXT_STRUCT_tag* context, const LINE_BLOCK_STRUCT_tag* block,
                      int32_t index, LINE_SLOT_STRUCT_tag* slot, int blank);

// Slots per phase group (0 without a pool).
int64_t slots_group_size(const WEAVE_CONTEXT_STRUCT_tag* context);

// Moves every slot record `lines` lines down the page, as if each phase had
// taken lines / pitch more slots in turn: the records go round their group
// by that many places (each slot keeps its own memory) and every cursor with
// them.  `lines` is a whole number of pitches; the slot lines stay in the
// 32-bit range (the caller keeps them within the page).
void slots_shift_lines(WEAVE_CONTEXT_STRUCT_tag* context, int64_t lines);

// Whether taking and releasing blank lines needs no pass: every slot is free
// or complete, and a line without dots is released as it is stored (window
// mode with the window at or above the head).
bool slots_all_reusable(WEAVE_CONTEXT_STRUCT_tag* context);

// Address of plane p's line in a slot (null when slots keep lines in their
// split form alone: see WEAVE_PHASE_SPLIT_STRUCT_tag::only).
uint8_t* slot_plane_line(const WEAVE_CONTEXT_STRUCT_tag* context, const LINE_SLOT_STRUCT_tag* slot,
                         int plane);

// Address of plane p's line split into its phases (null when lines are not
// split).
uint8_t* slot_split_plane(const WEAVE_CONTEXT_STRUCT_tag* context, const LINE_SLOT_STRUCT_tag* slot,
                          int plane);

// Input plane of the line block that engine plane p reads, by head code.
int input_plane_of(int32_t head_code, int plane);

// Stores one plane's line.  `line_bytes`: the stored line length; `pad`: the
// right pad bytes (mirror only).  Writes left and right blank counts and
// answers whether the line has a dot; false with *ok = false when a write
// would leave the line.  Exposed for tests.
struct PlaneStoreResult {
    bool ok;
    bool has_data;
    int32_t left_blank;
    int32_t right_blank;
};
PlaneStoreResult store_plane_forward(uint8_t* out, int32_t line_bytes, const uint8_t* source,
                                     int32_t source_bytes, int32_t leading_bytes,
                                     int32_t bit_offset);
PlaneStoreResult store_plane_mirrored(uint8_t* out, int32_t line_bytes, const uint8_t* source,
                                      int32_t source_bytes, int32_t leading_bytes,
                                      int32_t bit_offset, int32_t right_pad, int32_t bits_per_pixel);

}  // namespace inkdrv
