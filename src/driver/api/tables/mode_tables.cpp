/*
 * Holds the supported print modes as two constant tables and picks the row that fits a job. One
 * macro builds both tables, so they differ only in the force-colour column, set for monochrome
 * jobs on media other than 1. match_mode_row scans a table from the top and returns the first row
 * whose keys and rules all hold, writing back the ink set that row settles on. check_halftone is
 * applied later, page by page, to the row chosen for the job.
 */
#include "driver/api/tables/mode_tables.h"

#include "driver/job/records/job_settings.h"

namespace inkdrv {

// Columns: media, input resolution, print h/v resolution, weave flag, halftone
// mask, bits per dot, direction rule, quality, force colour, ink-set rule.
#define INKDRV_MODE_ROWS(F1, F2)                     \
    {1, 120, 360, 120, 0, 2, 2, 1, 0, F1, 2},        \
    {1, 360, 360, 360, 1, 2, 2, 2, 1, F1, 2},        \
    {1, 720, 720, 720, 1, 2, 2, 2, 3, F1, 2},        \
    {260, 720, 360, 720, 1, 2, 2, 2, 2, F2, 2},      \
    {260, 720, 720, 720, 1, 2, 2, 2, 3, F2, 2},      \
    {260, 720, 1440, 720, 1, 2, 2, 2, 4, F2, 2},     \
    {271, 720, 360, 720, 1, 2, 2, 2, 2, F2, 2},      \
    {271, 720, 720, 720, 1, 2, 2, 2, 3, F2, 2},      \
    {271, 720, 1440, 720, 1, 2, 2, 2, 4, F2, 2},     \
    {258, 720, 360, 720, 1, 2, 2, 2, 2, F2, 2},      \
    {258, 720, 720, 720, 1, 2, 2, 2, 3, F2, 2},      \
    {258, 720, 1440, 720, 1, 2, 2, 2, 4, F2, 2},     \
    {258, 720, 2880, 720, 1, 2, 2, 2, 5, F2, 2},     \
    {258, 720, 2880, 1440, 1, 2, 2, 2, 6, F2, 2},    \
    {272, 720, 720, 720, 1, 2, 2, 2, 3, F2, 2},      \
    {272, 720, 1440, 720, 1, 2, 2, 2, 4, F2, 2},     \
    {272, 720, 2880, 720, 1, 2, 2, 2, 5, F2, 2},     \
    {272, 720, 2880, 1440, 1, 2, 2, 2, 6, F2, 2},    \
    {304, 720, 1440, 720, 1, 2, 2, 0, 4, F2, 2},     \
    {304, 720, 2880, 720, 1, 2, 2, 0, 5, F2, 2},     \
    {2, 720, 1440, 720, 1, 2, 2, 0, 4, F2, 2},       \
    {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}

// The two arguments fill the force-colour column, for media 1 and for the other media; here both
// are 0.
const MEDIA_MODE_ROW_STRUCT_tag color_mode_table[] = {INKDRV_MODE_ROWS(0, 0)};
// A monochrome job on any media but the first is printed with the colour inks.
const MEDIA_MODE_ROW_STRUCT_tag mono_mode_table[] = {INKDRV_MODE_ROWS(0, 1)};

#undef INKDRV_MODE_ROWS

namespace {

// Rule 0 needs the direction flag clear, 1 needs it set and 2 takes either. The 120 dpi row uses
// 1, so it matches only with the flag set.
bool direction_holds(int16_t rule, uint32_t print_flags) {
    const bool on = (print_flags & PrintFlagMask(kPrintFlagDirection)) != 0;
    switch (rule) {
        case 0: return !on;
        case 1: return on;
        case 2: return true;
        default: return false;
    }
}

// Only rule 1 changes ink_set, forcing it to 3; the others just test it. The rows in both tables
// use rule 2, which accepts any ink set unchanged.
bool ink_set_holds(int16_t rule, int32_t& ink_set) {
    switch (rule) {
        case 0:
        case 3: return ink_set == 3;
        case 1: ink_set = 3; return true;
        case 2: return true;
        case 4: return ink_set == 6;
        case 5: return ink_set == 100;
        case 6: return ink_set == 101;
        default: return false;
    }
}

}  // namespace

const MEDIA_MODE_ROW_STRUCT_tag* match_mode_row(const MEDIA_MODE_ROW_STRUCT_tag* table,
                                                ModeQuery& query) {
    if (table == nullptr) return nullptr;
    // Either flag counts as weave, and a row must agree both ways: a weave job skips the 120 dpi
    // row, and a job without weave can match no other.
    const bool weave =
        (query.print_flags & (PrintFlagMask(kPrintFlagWeave) | PrintFlagMask(kPrintFlagSuper))) != 0;
    // The closing row with media -1 ends the scan; a table without it would be read past its end.
    for (const MEDIA_MODE_ROW_STRUCT_tag* row = table; row->media >= 0; ++row) {
        if (row->media != query.media || row->input_res != query.input_res ||
            row->quality != query.quality)
            continue;
        if (weave != (row->weave != 0)) continue;
        if (!direction_holds(row->direction_rule, query.print_flags)) continue;
        // The rule works on a copy, so the caller's query changes only when a row is accepted.
        int32_t ink_set = query.ink_set;
        if (!ink_set_holds(row->ink_rule, ink_set)) continue;
        query.ink_set = ink_set;
        return row;
    }
    return nullptr;
}

// Returns 0 when the row allows the halftone and 1 when it does not, or when there is no row. With
// the mask 2, code 1 gives bit 2 and passes, while code 0 gives bit 1 and is refused.
int check_halftone(int32_t code, const MEDIA_MODE_ROW_STRUCT_tag* row) {
    if (row == nullptr) return 1;
    int bit = 0;
    switch (code) {
        case 0: bit = 1; break;
        case 1: bit = 2; break;
        case 3: bit = 8; break;
        // Code 2 and the -1 of an unknown keyword end here; with no bit set they fail against any
        // mask.
        default: bit = 0; break;
    }
    return (row->halftone_mask & bit) != 0 ? 0 : 1;
}

}  // namespace inkdrv
