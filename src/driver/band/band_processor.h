// What the print job needs of a page's band processor, and the records it
// builds for one.
//
// For every page PrintJob::PageInit builds a BAND_PARAM_STRUCT_tag and asks
// the job's band-processor factory for a HalftoneBandProcessor (unless the
// previous page's processor agrees to serve again).  Every block of host rows
// of the page goes to HalftoneBandProcessor::OutputBand, which halftones the
// rows into RasterGeometry's two-line buffer and announces the lines to the
// BandSinkBase of the record.
#pragma once

#include <cstdint>

#include "driver/output/sink/band_sink.h"
#include "driver/output/geometry/raster_geometry.h"
#include "libinkdrv.h"

// Rectangle in pixels and rows.
struct RECT_STRUCT_tag {
    uint32_t left;
    uint32_t top;
    uint32_t right;
    uint32_t bottom;
};

// Page record built by libprt_page_init (14 words).
struct PAGE_PARAM_STRUCT_tag {
    uint16_t version;       // 1
    int32_t page_kind;      // keyword table 6
    int32_t band_order;     // 0: rows top to bottom
    int32_t halftone;       // halftone code (keyword table 7)
    int32_t brightness;     // the six colour adjustments, each -50 to 50
    int32_t contrast;
    int32_t saturation;
    int32_t offset0;        // channel offsets
    int32_t offset1;
    int32_t offset2;
    int32_t gamma;          // gamma x 100
    int32_t must_be_zero;   // a processor refuses a non-zero value
    const void* cw_rows;    // head-ID rows, null from the function interface
    int32_t reserved;       // 0
};

// Page-end record given to PrintJob::PageEndWith.
struct PAGE_END_PARAM_STRUCT_tag {
    uint16_t version;  // 1
    int32_t eject;     // 1 when the host asked for an eject
};

// Construction record of a page's band processor (22 words).
struct BAND_PARAM_STRUCT_tag {
    int32_t source_format;    // 0: pixel layout of the host's rows (job colour flag)
    int32_t ink_kind;         // 1
    int32_t image_width;      // 2: pixels, the right clip limit
    int32_t image_height;     // 3: rows
    int32_t media_index;      // 4: decision item 10000
    int32_t weave_on;         // 5
    int32_t super;            // 6
    int32_t mirror;           // 7: option bit 7
    int32_t band_order;       // 8: option bit 8
    int32_t sub_type;         // 9: decision item 11014, sign-extended
    int32_t bits_per_dot;     // 10: decision item 11015, sign-extended
    int32_t ink_kind_value;   // 11: decision item 11016, sign-extended
    int32_t color_kind;       // 12: decision item 12000, zero-extended
    int32_t halving_switch;   // 13: decision item 12001, zero-extended
    int32_t option_bits;      // 14: (item 12002 << 8) + item 12003, 16 bits
    inkdrv::RasterGeometry* geometry;     // 15: not owned
    const PAGE_PARAM_STRUCT_tag* page;    // 16: valid during PageInit; the processor copies it
    inkdrv::BandSinkBase* sink;           // 17: not owned
    int32_t correction_mode;  // 18: 1 option bit 17 alone, 2 option bit 20 alone, else 0
    int32_t grey_widening;    // 19: option bit 18
    int32_t has_device_value; // 20: the device extension holds its value 0x01
    int32_t device_value;     // 21: that value, 0 when absent
};

namespace inkdrv {

// Bytes per pixel of the host's rows in a pixel layout (the job's colour
// flag, the band record's source_format): 1 grey, 3 for the three-byte
// layouts 1 and 2, 4 for the four-byte layouts 3, 4 and 7; 0 for any layout
// the band processors do not take.
constexpr int SourceBytesPerPixel(int32_t layout) {
    switch (layout) {
        case 0: return 1;
        case 1:
        case 2: return 3;
        case 3:
        case 4:
        case 7: return 4;
        default: return 0;
    }
}

class HalftoneBandProcessor {
public:
    virtual ~HalftoneBandProcessor() = default;

    // Non-zero when this processor can serve the page described by next.
    virtual int Reuse(const BAND_PARAM_STRUCT_tag* next) = 0;

    // One block of host rows: request and band are the rectangle of the block
    // ({0, 0, width, rows} from the function interface), image its rows,
    // selector the second image of two-table pages (or null).  False when the
    // rows could not be processed.
    virtual bool OutputBand(const RECT_STRUCT_tag* request, const IMAGE_BUF_STRUCT_tag* image,
                            const IMAGE_BUF_STRUCT_tag* selector, const RECT_STRUCT_tag* band,
                            void* user) = 0;

    // The page ends: halftones and feeds whatever row the processor still
    // keeps back for a partner.  False when that row could not be printed.
    virtual bool FlushRows() { return true; }
};

// Builds the band processor of a page; throws a message string (or
// std::bad_alloc) when it cannot.  user is the factory's own pointer.
using BandProcessorFactory = HalftoneBandProcessor* (*)(const BAND_PARAM_STRUCT_tag* param,
                                                        void* user);

// The library's factory: a ColumnBandProcessor when the page's band order
// is non-zero, else a RowBandProcessor (band_processors.h).  user is null for
// the library's colour-table builder, halftone selector and resources, or
// points to a BandBackend to use instead, which must outlive the processor.
// Throws what the constructors throw.
HalftoneBandProcessor* CreateBandProcessor(const BAND_PARAM_STRUCT_tag* param, void* user);

}  // namespace inkdrv
