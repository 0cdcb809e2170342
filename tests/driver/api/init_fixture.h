// The job description most interface tests start from: a colour A4 job on
// media "LUDRA" at 720 dpi, quality "FINE720", weave on.
#pragma once

#include <cstdio>

#include "libinkdrv.h"

namespace inkdrv {

inline PRT_INIT_STRUCT_tag ColorInit(FILE* stream) {
    PRT_INIT_STRUCT_tag r{};
    r.stream = stream;
    r.paper_size = "A4";
    r.color = "COLOR";
    r.resolution = "720";
    r.direction = "OFF";
    r.paper_source = "AUTO";
    r.media = "LUDRA";
    r.quality = "FINE720";
    r.paper_width = 5952;
    r.paper_length = 8418;
    r.image_width = 5700;
    r.image_height = 8000;
    r.weave = "ON";
    r.ink_set = "DEFAULT";
    r.page_extent = "NONE";
    return r;
}

}  // namespace inkdrv
