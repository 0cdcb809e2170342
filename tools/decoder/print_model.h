// The print model: what paper shows of a decoded page.
//
// Every dot lays its drop (picolitres, from the dot-size table the stream
// sends for the mode; 5, 10 and 18 pl for codes 1, 2 and 3 when it sends
// none; a 1-bit dot is the big drop) on its cell, counted in solids (one
// solid = 11.7 pl per (1/720 in)^2).  On a model grid no coarser than
// 1/1440 in (a 720-dpi page is upsampled, a 2880-dpi page binned) the ink
// spreads (Gaussian, sigma 0.03 mm); density adds per ink and channel R, G,
// B; the paper limits it (D' = D / (1 + (D / 2.4)^4)^(1/4)); reflectance is
// 10^-D'.  For measurements the eye blurs the reflectance (Gaussian, sigma
// 0.09 mm, about 30 cm away) and the result is read in CIELAB with the paper
// as white.  The constants and the pointwise maths are common/ink_on_paper.h.
//
// The Gaussians are separable and run over a ring of rows: memory stays a
// few dozen model rows whatever the page height.  Plain double arithmetic,
// no C library exp/pow/cbrt: the same numbers on every platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ink_on_paper.h"
#include "decoder/stream_decoder.h"

namespace inkdecode {

namespace ink = inktools::ink;

// The model's ink (ink::Ink) of a decoded ink key; -1 for an ink the model
// does not know (it lays nothing).
int model_ink(uint32_t key);

// Drop volumes of a page, per model ink and dot code (code 0: none).
struct DropVolumes {
    double picolitres[ink::kInkCount][4] = {};
    bool from_stream = false;  // read from the page's dot-size table
};

// The drop volumes a page's dot-size table gives (the fallback when it has
// none or one the model cannot read).
DropVolumes page_drop_volumes(const Page& page);

// The model grid of a page: each page column spans up_x model columns
// (bin_x = 1), or bin_x page columns share one model column (up_x = 1);
// the same for rows.
struct ModelGrid {
    int32_t up_x = 1, up_y = 1;
    int32_t bin_x = 1, bin_y = 1;
    double dpi_x = 0, dpi_y = 0;
    int32_t width = 0, height = 0;  // model cells of the whole page
};
ModelGrid model_grid(const Page& page);

// Largest page the preview draws: model rows of at most kMaxModelWidth
// cells (about 91 inches at 1440 dpi; its rings of rows then stay within
// some 50 MB) and kMaxModelCells cells in all (five A4 pages at 1440 dpi),
// so that a page of a coarse grid cannot ask for endless work.
inline constexpr int32_t kMaxModelWidth = 1 << 17;
inline constexpr int64_t kMaxModelCells = int64_t{1} << 30;

// A window of model cells [x0, x1) x [y0, y1).
struct ModelWindow {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The model run over a window of a page, one model row at a time, from the
// window's top row down.  The page must outlive it.
class PrintModel {
public:
    // eye_blur: also compute seen(), the reflectance as the eye sees it, on
    // every seen_step-th row and column of the window from its top-left
    // corner (a measurement needs no more: the eye's blur spans several
    // cells).
    PrintModel(const Page& page, const ModelWindow& window, bool eye_blur, int32_t seen_step = 1);
    ~PrintModel();
    PrintModel(const PrintModel&) = delete;
    PrintModel& operator=(const PrintModel&) = delete;

    const ModelGrid& grid() const;
    const DropVolumes& drops() const;

    // Advances to the next row of the window; false past its last row.
    bool next();
    int32_t row() const;  // the current model row

    // Channel c (0 R, 1 G, 2 B) of the current row, window columns x0 .. x1 - 1:
    // density after the ink spread (before the paper's limit), reflectance,
    // and (with eye_blur, on the rows it is computed for: has_seen()) the
    // eye's view of the reflectance at columns x0, x0 + seen_step, ...
    const double* density(int c) const;
    const double* reflectance(int c) const;
    const double* seen(int c) const;
    bool has_seen() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// sRGB encoding (0 .. 255) of a linear value in [0, 1].
uint8_t srgb_encode(double linear);

// What one patch of the ramp chart measures.
struct PatchReading {
    std::string name;
    double L = 0, a = 0, b = 0;  // mean CIELAB of the patch's middle, after the eye blur
    double grain = 0;            // standard deviation of L* there
    double solids = 0;           // mean ink in solids, all inks together
    double ink_solids[ink::kInkCount] = {};  // the same per ink (ink::Ink order)
};

// Finds the ramp chart (chart/ramp_chart.h) on the page by its black frame
// and measures every patch, in the chart's order.  False with a message in
// *error when the page holds no such frame (or the chart is too small to
// measure).
bool MeasureRampChart(const Page& page, std::vector<PatchReading>* readings, std::string* error);

}  // namespace inkdecode
