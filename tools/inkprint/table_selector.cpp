/*
 * Sorts the pixels of a page between two colour tables while its rows stream through. Push stores
 * rows in a ring of two cell rows and gathers colours and soft steps per cell. When a cell row
 * fills up, JudgeCells spreads its verdicts sideways and Release combines them with the rows above
 * and below to make the previous cell row ready for Pop. Finish flushes what is left. The ready
 * rows and their single selector row are shared state, so the caller must empty them with Pop
 * before each Push and before Finish.
 */
#include "inkprint/table_selector.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace inkprint {

namespace {
// Colours kept per cell: one more than a flat cell may hold.
constexpr size_t kKept = TableSelector::kFlatColours + 1;
}  // namespace

// The cell count rounds up: a width of 20 gives 3 cells, the last only 4 pixels wide.
TableSelector::TableSelector(int32_t width)
    : width_(std::max<int32_t>(width, 1)),
      cells_((static_cast<size_t>(width_) + kCell - 1) / kCell),
      row_bytes_(static_cast<size_t>(width_) * 3),
      ring_(2 * kCell * row_bytes_),
      colours_(cells_ * kKept),
      counts_(cells_, 0),
      soft_(cells_, 0),
      photo_(cells_, 0),
      near_above_(cells_, 0),
      near_previous_(cells_, 0),
      near_current_(cells_, 0),
      selector_(static_cast<size_t>(width_), kGraphics) {}

namespace {

// Neighbouring pixels that differ by a little in each channel: a step of a
// smooth tone, not a drawn edge.
bool SoftStep(const uint8_t* a, const uint8_t* b) {
    // The largest channel change decides: differences of 10, 12, 0 make a soft step, while 0, 13,
    // 0 do not, and equal pixels give 0 and do not count.
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int{a[c]} - int{b[c]}));
    return most > 0 && most <= TableSelector::kSoftStep;
}

}  // namespace

void TableSelector::Push(const uint8_t* rgb) {
    uint8_t* row = ring_.data() + (static_cast<size_t>(slot_) * kCell + static_cast<size_t>(filled_)) * row_bytes_;
    std::memcpy(row, rgb, row_bytes_);
    // Null in the first row of a cell row, so no pair is counted across a cell boundary; x > begin
    // does the same sideways.
    const uint8_t* up = filled_ > 0 ? row - row_bytes_ : nullptr;  // the row above, in the same cells
    const size_t w = static_cast<size_t>(width_);
    for (size_t c = 0; c < cells_; ++c) {
        // A photographic verdict is final until the cell row closes, so the remaining rows of the
        // cell need no work.
        if (photo_[c] != 0) continue;
        size_t n = counts_[c];
        int soft = soft_[c];
        uint32_t* set = colours_.data() + c * kKept;
        const size_t begin = c * kCell;
        const size_t end = std::min(w, begin + kCell);
        // Packed colours use only 24 bits, so this value matches none of them.
        uint32_t last = 0xFFFFFFFFu;  // no colour
        for (size_t x = begin; x < end; ++x) {
            const uint8_t* p = row + 3 * x;
            // The pixel of a flat run (as its left and upper neighbours) adds
            // nothing.
            const bool same_left = x > begin && p[0] == p[-3] && p[1] == p[-2] && p[2] == p[-1];
            const uint8_t* q = up != nullptr ? up + 3 * x : nullptr;
            if (same_left && (q == nullptr || (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]))) continue;
            if (x > begin && !same_left) soft += SoftStep(p - 3, p);
            if (q != nullptr) soft += SoftStep(q, p);
            const uint32_t colour = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            if (colour == last || n == kKept) continue;
            last = colour;
            if (std::find(set, set + n, colour) == set + n) set[n++] = colour;
        }
        counts_[c] = static_cast<uint8_t>(n);
        // Capped to fit the byte; kSoftSteps is far below the cap, so the verdict is unaffected.
        soft_[c] = static_cast<uint8_t>(std::min(soft, 255));
        if (n == kKept || soft >= kSoftSteps) photo_[c] = 1;
    }
    if (++filled_ < kCell) return;

    // The cell row is complete: the one above it has all its neighbours.
    JudgeCells(&near_current_);
    // Release the older cell row before the swaps below, while near_above_, near_previous_ and
    // near_current_ still stand for the rows above it, itself and below it. With 16 rows pushed,
    // rows 0 to 7 become ready here.
    if (previous_ > 0) Release(1 - slot_, kCell, previous_ > 1 ? &near_above_ : nullptr, near_previous_, &near_current_);
    std::swap(near_above_, near_previous_);
    std::swap(near_previous_, near_current_);
    previous_ = std::min(previous_ + 1, 2);
    // The slot to be filled next is the one just released, so rows not yet popped would be
    // overwritten by the next Push.
    slot_ = 1 - slot_;
    filled_ = 0;
    std::fill(counts_.begin(), counts_.end(), uint8_t{0});
    std::fill(soft_.begin(), soft_.end(), uint8_t{0});
    std::fill(photo_.begin(), photo_.end(), uint8_t{0});
}

void TableSelector::Finish() {
    if (finished_) return;
    finished_ = true;
    if (filled_ > 0) {
        // A last, shorter cell row.
        JudgeCells(&near_current_);
        if (previous_ > 0)
            Release(1 - slot_, kCell, previous_ > 1 ? &near_above_ : nullptr, near_previous_, &near_current_);
        // The last rows wait, because releasing them now would replace the selectors and counters
        // of the cell row just made ready. With 20 rows, rows 8 to 15 go out first and Pop then
        // releases the remaining 4.
        final_pending_ = true;
        final_slot_ = slot_;
        final_rows_ = filled_;
        filled_ = 0;
        std::swap(near_above_, near_previous_);
        std::swap(near_previous_, near_current_);
        previous_ = std::min(previous_ + 1, 2);
        // Nothing is ready when the whole image had fewer than 8 rows, so the short cell row can
        // go out at once.
        if (ready_ == next_) {
            final_pending_ = false;
            Release(final_slot_, final_rows_, previous_ > 1 ? &near_above_ : nullptr, near_previous_, nullptr);
        }
        return;
    }
    // The last cell row was complete and has none below it; if no row was ever pushed, nothing
    // becomes ready.
    if (previous_ > 0) Release(1 - slot_, kCell, previous_ > 1 ? &near_above_ : nullptr, near_previous_, nullptr);
}

bool TableSelector::Pop(uint8_t* rgb, uint8_t* selector) {
    if (next_ == ready_ && final_pending_) {
        final_pending_ = false;
        Release(final_slot_, final_rows_, previous_ > 1 ? &near_above_ : nullptr, near_previous_, nullptr);
    }
    if (next_ == ready_) return false;
    const uint8_t* row =
        ring_.data() + (static_cast<size_t>(ready_slot_) * kCell + static_cast<size_t>(next_)) * row_bytes_;
    std::memcpy(rgb, row, row_bytes_);
    std::memcpy(selector, selector_.data(), selector_.size());
    ++next_;
    return true;
}

// Marks each photographic cell and its left and right neighbours. Combining three such rows in
// Release covers all eight surrounding cells.
void TableSelector::JudgeCells(std::vector<uint8_t>* near) const {
    std::fill(near->begin(), near->end(), uint8_t{0});
    for (size_t c = 0; c < cells_; ++c) {
        if (photo_[c] == 0) continue;
        (*near)[c] = 1;
        if (c > 0) (*near)[c - 1] = 1;
        if (c + 1 < cells_) (*near)[c + 1] = 1;
    }
}

// Overwrites the shared selector row and restarts next_ at 0, so it may run only when the
// previously ready rows are all taken.
void TableSelector::Release(int slot, int rows, const std::vector<uint8_t>* above, const std::vector<uint8_t>& own,
                            const std::vector<uint8_t>* below) {
    const size_t w = static_cast<size_t>(width_);
    for (size_t c = 0; c < cells_; ++c) {
        const bool photo = own[c] != 0 || (above != nullptr && (*above)[c] != 0) || (below != nullptr && (*below)[c] != 0);
        const size_t end = std::min(w, (c + 1) * kCell);
        std::fill(selector_.begin() + static_cast<ptrdiff_t>(c * kCell), selector_.begin() + static_cast<ptrdiff_t>(end),
                  photo ? kPhoto : kGraphics);
    }
    ready_slot_ = slot;
    ready_ = rows;
    next_ = 0;
}

}  // namespace inkprint
