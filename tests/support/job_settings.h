// The job settings record the tests start from: the record the function
// interface builds for its most common job (tests/driver/api checks it field
// by field against the builder), and the variants the job tests use.
#pragma once

#include "driver/job/records/job_settings.h"

namespace inkdrv::testing {

// COLOR, A4, 720 dpi, LUDRA, FINE720, weave ON, direction OFF, source AUTO.
inline JOB_SETTING_STRUCT_tag ColorSheetSettings() {
    JOB_SETTING_STRUCT_tag s{};
    s.version = 4;
    s.color_flag = 1;
    s.ink_kind = 3;
    s.input_h_res = 720;
    s.input_v_res = 720;
    s.print_h_res = 360;
    s.print_v_res = 720;
    s.paper_width = 5952;
    s.paper_length = 8418;
    s.image_width = 5700;
    s.image_height = 8000;
    s.image_width2 = 5700;
    s.image_height2 = 8000;
    s.left_margin = 0;
    s.top_margin = 84;
    s.media_code = 260;
    s.bits_per_dot = 2;
    s.print_flags = 1;
    s.option_bits = 0x80000000u;
    s.paper_source = 7;
    s.paper_size = 9;
    s.page_extra = 0xFFFF;
    s.ink_set = 3;
    return s;
}

// The same on roll paper (source ROLL).
inline JOB_SETTING_STRUCT_tag ColorRollSettings() {
    JOB_SETTING_STRUCT_tag s = ColorSheetSettings();
    s.paper_source = 256;
    s.option_bits = 0x80000001u;
    s.top_margin = 0;
    return s;
}

// MONO on LUDRA: printed with the colour inks from widened grey rows.
inline JOB_SETTING_STRUCT_tag WidenedMonoSettings() {
    JOB_SETTING_STRUCT_tag s = ColorSheetSettings();
    s.color_flag = 0;
    s.option_bits = 0x80040000u;
    return s;
}

}  // namespace inkdrv::testing
