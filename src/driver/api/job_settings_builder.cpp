#include "driver/api/job_settings_builder.h"

#include <cstring>

#include "driver/api/tables/option_tables.h"
#include "libinkdrv_weave.h"

namespace inkdrv {

namespace {

// Margins and lengths below are in 1/360 inch, turned into dots at the
// job's resolution with DotsAt.
constexpr int32_t kUnitsPerInch = 360;
// The printer's own margin at the paper's left and top edges.
constexpr int32_t kPrinterMargin = 42;
// The papers with a wider top margin of their own (driver paper codes that
// no keyword selects).
struct PaperTopMargin {
    int32_t paper;
    int32_t margin;
};
constexpr PaperTopMargin kPaperTopMargins[] = {{272, 396}, {273, 297}};
// The fourth tray's top margin, in dots at any resolution.
constexpr int32_t kT4AutoTopDots = 42;
// Page extent kinds (keyword table 14): the paper's length, or a page that
// starts at the printer's margin and runs on kRunOnLength past the paper.
constexpr int32_t kExtentPaper = 1;
constexpr int32_t kExtentRunOn = 2;
constexpr int32_t kRunOnLength = 255;

// The record version BuildJobSettings fills, and the page_extra value that
// leaves the choice of page layout to the weave engine.
constexpr uint16_t kBuiltVersion = 4;
constexpr uint16_t kPageExtraNone = 0xFFFF;

int32_t DotsAt(int32_t units, int32_t resolution) { return units * resolution / kUnitsPerInch; }

bool in_size_range(int32_t v) { return v >= 0 && v <= kMaxJobDots; }

// The sources that ignore the host's left margin.
bool at_left_edge(int32_t source) { return source >= kSourceTrayRoll && source <= kSourceT4Auto; }

// Whether the image lies on the paper: margins not negative, the image's
// right edge within the paper's width and its last row within the paper's
// length (in 64 bits: each value is at most kMaxJobDots).  The sources that
// ignore the left margin place the image at the paper's left edge; a run-on
// page extent makes the image the paper's whole length (see below), so only
// its width is checked.
bool fits_paper(const PRT_INIT_STRUCT_tag& init, int32_t source, int32_t extent_kind) {
    if (init.left_margin < 0 || init.top_margin < 0) return false;
    const int64_t left = at_left_edge(source) ? 0 : init.left_margin;
    if (left + init.image_width > init.paper_width) return false;
    if (extent_kind == kExtentRunOn) return true;
    return int64_t{init.top_margin} + init.image_height <= init.paper_length;
}

}  // namespace

int32_t left_margin_dots(int32_t left, int32_t source, int32_t resolution) {
    if (at_left_edge(source) || left == 0) return 0;
    const int32_t m = DotsAt(kPrinterMargin, resolution);
    return left >= m ? left - m : 0;
}

int32_t top_margin_dots(int32_t top, int32_t paper, int32_t source, int32_t resolution) {
    if (source == kSourceT4Auto) return kT4AutoTopDots;
    int32_t base = kPrinterMargin;
    if (source == kSourceRoll || source == kSourceTrayRoll) {
        base = 0;
    } else {
        for (const PaperTopMargin& t : kPaperTopMargins)
            if (paper == t.paper) base = t.margin;
    }
    const int32_t m = DotsAt(base, resolution);
    return (top != 0 && top >= m) ? top : m;
}

const MEDIA_MODE_ROW_STRUCT_tag* find_mode_row(const char* quality,
                                               JOB_SETTING_STRUCT_tag* settings) {
    if (settings == nullptr) return nullptr;
    const MEDIA_MODE_ROW_STRUCT_tag* table =
        settings->ink_kind != 0 ? color_mode_table : mono_mode_table;
    ModeQuery q{settings->media_code, settings->input_h_res, find_option(kOptQuality, quality),
                settings->print_flags, settings->ink_set};
    const MEDIA_MODE_ROW_STRUCT_tag* row = match_mode_row(table, q);
    if (row != nullptr) settings->ink_set = q.ink_set;
    return row;
}

int BuildJobSettings(const PRT_INIT_STRUCT_tag* init, JobDescription* out) {
    if (out == nullptr) return kResultUnknownWord;
    std::memset(out, 0, sizeof *out);
    if (init == nullptr) return kResultUnknownWord;

    const int32_t color_flag = find_option(kOptColorFlag, init->color);
    const int32_t ink_kind = find_option(kOptInkKind, init->color);
    const int32_t ink_set = find_option(kOptInkSet, init->ink_set);
    const int32_t resolution = find_option(kOptResolution, init->resolution);
    const int32_t media = find_option(kOptMedia, init->media);
    const int32_t paper = find_option(kOptPaperSize, init->paper_size);
    const int32_t direction = find_option(kOptDirection, init->direction);
    const int32_t weave = find_option(kOptWeave, init->weave);
    const int32_t source = find_option(kOptSourceCode, init->paper_source);
    const int32_t source_bits = find_option(kOptSourceBits, init->paper_source);
    const int32_t media_bits = find_option(kOptMediaBits, init->media);
    for (int32_t v : {color_flag, ink_kind, ink_set, resolution, media, paper, direction, weave,
                      source, source_bits, media_bits}) {
        if (v == -1) return kResultUnknownWord;
    }
    // No print mode serves the fourth tray: its weave takes the paper's
    // length for the page and needs an image at least that long, while the
    // image is placed kT4AutoTopDots dots below the paper's top edge (and on
    // 120 dpi draft the tray has no weave at all), so none of its pages fits
    // on its paper.
    if (source == kSourceT4Auto) return kResultUnknownWord;

    JOB_SETTING_STRUCT_tag& s = out->settings;
    s.version = kBuiltVersion;
    s.color_flag = color_flag;
    s.ink_kind = ink_kind;
    s.input_h_res = resolution;
    s.input_v_res = resolution;
    s.media_code = media;
    s.print_flags = static_cast<uint32_t>(direction + weave);
    s.option_bits = static_cast<uint32_t>(source_bits) | static_cast<uint32_t>(media_bits);
    s.ink_set = ink_set;

    const MEDIA_MODE_ROW_STRUCT_tag* row = find_mode_row(init->quality, &s);
    if (row == nullptr) return kResultUnknownWord;
    out->row = row;
    s.print_h_res = row->print_hres;
    s.print_v_res = row->print_vres;
    s.print_flags |= static_cast<uint32_t>(static_cast<uint16_t>(row->weave));
    s.bits_per_dot = row->bits_per_dot;
    if (row->force_color == 1) {
        s.option_bits |= OptionMask(kOptionGreyWidening);
        s.ink_kind = find_option(kOptInkKind, "COLOR");
    }

    const int32_t extent_kind = find_option(kOptExtentKind, init->page_extent);
    const int32_t extent_bits = find_option(kOptExtentBits, init->page_extent);
    if (extent_kind == -1 || extent_bits == -1) return kResultUnknownWord;

    // Host numbers: checked before any arithmetic on them.
    if (!in_size_range(init->paper_width) || !in_size_range(init->paper_length) ||
        !in_size_range(init->image_width) || !in_size_range(init->image_height) ||
        !in_size_range(init->left_margin) || !in_size_range(init->top_margin))
        return kResultFailed;
    if (!fits_paper(*init, source, extent_kind)) return kResultFailed;
    // A job's memory grows with the printed width (the weave keeps a head's
    // height of lines): the widest image is bounded like the longest page.
    if (int64_t{init->image_width} > int64_t{kMaxImageInches} * resolution) return kResultFailed;

    s.paper_width = init->paper_width;
    s.paper_length = init->paper_length;
    s.image_width = init->image_width;
    s.image_height = source == kSourceT4Auto ? init->paper_length : init->image_height;
    s.image_width2 = init->image_width;
    s.image_height2 = init->image_height;
    s.left_margin = left_margin_dots(init->left_margin, source, resolution);
    s.top_margin = top_margin_dots(init->top_margin, paper, source, resolution);
    s.copy_count = 0;
    s.reserved20 = 0;
    s.paper_source = source;
    s.paper_size = paper;
    s.page_extra = kPageExtraNone;
    s.raw_bytes = nullptr;
    s.page_extent = nullptr;
    s.selection_value = 0;
    s.settings_string = nullptr;
    s.device_ext = nullptr;
    s.selection_bytes = nullptr;

    if (extent_kind == kExtentPaper || extent_kind == kExtentRunOn) {
        PAGE_EXTENT_STRUCT_tag& e = out->extent;
        e.version = 1;
        e.extent_kind = static_cast<uint16_t>(extent_kind);
        if (extent_kind == kExtentPaper) {
            e.start = 0;
            e.end = s.paper_length;
        } else {
            e.start = DotsAt(kPrinterMargin, resolution);
            e.end = e.start + s.paper_length;
            const int32_t longer = s.paper_length + DotsAt(kRunOnLength, resolution);
            s.paper_length = longer;
            s.image_height = longer;
            s.image_height2 = longer;
        }
        s.page_extent = &out->extent;
        s.option_bits |= static_cast<uint32_t>(extent_bits);
    }
    // Every page is printed through the weave engine, which opens pages of
    // up to QV_MAX_PAGE_LINES lines at the print resolution.
    for (const int32_t rows : {s.paper_length, s.image_height, s.image_height2}) {
        if (int64_t{rows} * row->print_vres > int64_t{QV_MAX_PAGE_LINES} * resolution) return kResultFailed;
    }
    return kResultOk;
}

}  // namespace inkdrv
