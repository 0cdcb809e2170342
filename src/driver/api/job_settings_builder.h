// Turns the host's job description into the version-4 job settings record,
// the page extent and the matched print-mode row.  Pure: nothing is
// allocated and nothing is written to the stream.
#pragma once

#include <cstdint>

#include "driver/api/interface_result.h"
#include "driver/api/tables/mode_tables.h"
#include "driver/job/records/job_settings.h"
#include "libinkdrv.h"

namespace inkdrv {

// Sizes and margins from the host are dots at 120 to 720 dpi; anything
// beyond this bound (about 11000 inches) is refused, so that every later
// conversion to print lines stays within 32 bits.
inline constexpr int32_t kMaxJobDots = 1 << 23;

// The widest image a job prints, in inches (dots at the input resolution:
// 8640 at 720 dpi).  A job's memory grows with the width it prints (most of
// it the weave's stored lines, a head's height of them); at this width the
// most demanding mode (2880 x 1440) stays under 64 MB.
inline constexpr int32_t kMaxImageInches = 12;

// What libprt_init hands to the job layer.  settings.page_extent points to
// extent (or is null), so the record must not be copied member-wise without
// re-pointing it; BuildJobSettings sets it.
struct JobDescription {
    JOB_SETTING_STRUCT_tag settings;
    PAGE_EXTENT_STRUCT_tag extent;
    const MEDIA_MODE_ROW_STRUCT_tag* row;
};

// Fills out from the host's record: kResultOk; kResultUnknownWord for a
// keyword not found (a null record or a null keyword counts as one), no
// matching mode row, or the source "T4AUTO" (no mode prints it);
// kResultFailed for a size or margin outside 0..kMaxJobDots, an image that
// does not lie on the paper (left margin + image width beyond the paper
// width, top margin + image height beyond the paper length), an image wider
// than kMaxImageInches, or a page longer than the weave engine's
// QV_MAX_PAGE_LINES lines at the print resolution.  out is written in every
// case (zeroed first).
int BuildJobSettings(const PRT_INIT_STRUCT_tag* init, JobDescription* out);

// The first row of the table selected by the settings' ink kind that matches
// the quality word and the settings; may set the settings' ink set to 3.
const MEDIA_MODE_ROW_STRUCT_tag* find_mode_row(const char* quality,
                                               JOB_SETTING_STRUCT_tag* settings);

// Left margin in dots after the printer's own margin of 42/360 inch: 0 for the
// sources kSourceTrayRoll to kSourceT4Auto and for a left margin of 0.
int32_t left_margin_dots(int32_t left, int32_t source, int32_t resolution);

// Top margin in dots: 42 for kSourceT4Auto; otherwise at least the printer's own
// margin for the paper and source, or the requested margin when larger.
int32_t top_margin_dots(int32_t top, int32_t paper, int32_t source, int32_t resolution);

}  // namespace inkdrv
