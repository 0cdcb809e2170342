// The colour-table selector of AUTO pages.
//
// An AUTO page prints with two colour tables, the graphics table and the
// photo table, and every pixel names its table in a selector byte handed over
// with the rows (libprt_out_at's second image): 1 picks the graphics table,
// 2 the photo table.  The rule is local and streaming:
//
//   The rows as sent (scaled, RGB) are cut into cells of 8 x 8 pixels.  A
//   cell is photographic when it holds more than 16 distinct colours, or
//   when at least 8 pairs of neighbouring pixels in it (across or down)
//   differ by a soft step, a change of at most 12 in every channel:
//   photographs vary from pixel to pixel and smooth tones change in small
//   steps, while text, lines and flat graphics are drawn in a few flat
//   colours with sharp edges.  A pixel takes the photo table when its own
//   cell or one of the eight cells around it is photographic, and the
//   graphics table otherwise; so a photograph keeps one table up to its
//   edges and over small flat spots inside it (a highlight, a shadow), and
//   graphics take their own table from a cell's width away from it on.
//
// A cell row is known once its 8 rows are in, and its selectors once the
// cell row below it is: rows come back out 8 to 16 rows after they went in.
// Memory: 16 rows of pixels, a selector row and a few bytes per cell,
// whatever the page's length; the work per pixel is a handful of compares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inkprint {

class TableSelector {
public:
    static constexpr uint8_t kGraphics = 1;  // the page's first table (graphics)
    static constexpr uint8_t kPhoto = 2;     // the second table (photo)
    static constexpr int kCell = 8;          // cell side in pixels
    static constexpr int kFlatColours = 16;  // more colours in a cell: photographic
    static constexpr int kSoftStep = 12;     // largest channel change of a soft step
    static constexpr int kSoftSteps = 8;     // as many soft steps in a cell: photographic

    // For RGB rows of `width` pixels (at least 1).
    explicit TableSelector(int32_t width);

    // Takes the next row (width x 3 bytes).  Every ready row must have been
    // taken (Pop) before the next Push or Finish.
    void Push(const uint8_t* rgb);
    // No row follows: every row pushed becomes ready (Pop until false).
    void Finish();
    // Copies the oldest ready row into rgb (width x 3 bytes) and its selector
    // row into selector (width bytes); false when no row is ready.
    bool Pop(uint8_t* rgb, uint8_t* selector);

    int32_t width() const { return width_; }

private:
    // Judges the cells of the cell row being filled: photographic, or next
    // to a photographic cell of the same cell row.
    void JudgeCells(std::vector<uint8_t>* near) const;
    // Makes `rows` rows of a ring slot ready, with the selectors their cell
    // row gets from its own cells and those above and below (null: none).
    void Release(int slot, int rows, const std::vector<uint8_t>* above, const std::vector<uint8_t>& own,
                 const std::vector<uint8_t>* below);

    int32_t width_;
    size_t cells_;
    size_t row_bytes_;
    // Two cell rows of pixels: the one being filled and the one before it.
    std::vector<uint8_t> ring_;
    int slot_ = 0;     // ring slot of the cell row being filled
    int filled_ = 0;   // rows in it so far
    int previous_ = 0;  // cell rows closed so far, up to 2
    // Distinct colours seen per cell of the cell row being filled (up to
    // kFlatColours + 1 of them).
    std::vector<uint32_t> colours_;
    std::vector<uint8_t> counts_;
    std::vector<uint8_t> soft_;   // soft steps seen per cell (up to 255)
    std::vector<uint8_t> photo_;  // 1: the cell is photographic
    // Per cell, 1 when it or a neighbour in its cell row is photographic:
    // the cell row two above the one being filled, and the one just above.
    std::vector<uint8_t> near_above_, near_previous_, near_current_;
    // The rows ready to go out: ready_ rows of ready_slot_, next_ the first
    // not yet taken; all share the selector row.
    int ready_slot_ = 0;
    int ready_ = 0;
    int next_ = 0;
    std::vector<uint8_t> selector_;
    // After Finish: the last cell row, released once the one before it is
    // taken.
    bool finished_ = false;
    bool final_pending_ = false;
    int final_slot_ = 0;
    int final_rows_ = 0;
};

}  // namespace inkprint
