// Where the band processors deliver their halftoned lines.
//
// The band processors halftone two rows at a time into RasterGeometry's
// two-line dot buffer and announce them through BandSinkBase.  BandSink is
// the job's sink: it owns a BandWriter, which hands the buffer's lines to the
// weave engine of the page (QV_Open2 at the page start, QV_PutLines for every
// announcement, a draining QV_PutLines and QV_Close at the page end).  The
// writer owns the slot memory the weave keeps between the job's pages.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/output/geometry/raster_geometry.h"
#include "driver/output/spool/spooler.h"
#include "driver/output/weave/weave_engine.h"
#include "driver/output/weave/weave_records.h"
#include "driver/output/weave/slots/weave_slots.h"

// Construction record of BandSink and BandWriter, filled by the print job.
struct BAND_SINK_PARAM_STRUCT_tag {
    int32_t weave_kind2;           // weave ON with the weave-kind code 0: weave kind 2
    int32_t weave_on;              // print flag weave ON
    int32_t super;                 // print flag SUPER
    int32_t mirror;                // option bit kOptionMirror
    int32_t horizontal_unit;       // the wide-command bit of the W flag word
    int32_t roll;                  // option bit kOptionRoll
    int32_t page_width;            // input dots
    int32_t page_height;           // input lines: the weave engine's nominal page
    int32_t image_width;
    int32_t image_height;          // input lines: the page descriptor's page lines
    int32_t weave_media;           // media code of the weave mode records
    int32_t page_extra;            // signed 16-bit value for the page descriptor
    inkdrv::Spooler* spooler;
    SPOOL_WRITE_FUNC spool_write;  // spool_write_cb
    inkdrv::RasterGeometry* geometry;  // not owned
    int32_t leading_blank_lines;   // output lines sent blank at every page top
    int32_t t4auto;                // option bit kOptionT4Auto
    uint32_t roll_weave_option;    // WEAVE_FLAG_OPTION_2000 or WEAVE_FLAG_OPTION_200
    const char* settings_string;   // the plane-offset string, or null
    int32_t extra_x_offset;        // the T4AUTO geometry block's, or 0
    int32_t initial_blank_lines;   // the T4AUTO geometry block's, or 0
    int32_t six_zone_page;         // option bit kOptionSixZonePage
};

namespace inkdrv {

// The interface through which band processors deliver halftoned lines.  Both
// operations answer 1 for success and 0 for failure.
class BandSinkBase {
public:
    virtual ~BandSinkBase() = default;
    // n lines of the geometry's buffer are ready (n at most the buffer's lines).
    virtual int FeedLines(unsigned long n) = 0;
    // n blank lines.
    virtual int SkipLines(unsigned long n) = 0;
};

// The weave engine entry points BandWriter calls.  DefaultWeaveEngine gives
// the real engine (QV_Open2, QV_PutLines, QV_Close, and the open that takes
// the writer's kept slot memory); tests hand in their own.  Without
// open_kept pages open through open2 and keep nothing between them.
struct WeaveEngineApi {
    decltype(&QV_Open2) open2;
    decltype(&QV_PutLines) put_lines;
    decltype(&QV_Close) close;
    decltype(&weave_open_kept) open_kept = nullptr;
};
const WeaveEngineApi& DefaultWeaveEngine();

class BandWriter {
public:
    // Throws "Illegal Parameter Exception" for a null record or geometry, an
    // incomplete engine table, or a plane count without a head code.
    BandWriter(const BAND_SINK_PARAM_STRUCT_tag* param, const WeaveEngineApi& engine);
    ~BandWriter();  // an open page is drained and closed first

    BandWriter(const BandWriter&) = delete;
    BandWriter& operator=(const BandWriter&) = delete;

    // Opens the page's weave context (and sends the initial blank lines of a
    // T4AUTO page).  1, or 0 with no context left open.
    int OpenPage();
    // Drains and closes the context.  1 when both succeeded (or there was no
    // context to close), else 0; the context is gone afterwards either way.
    int ClosePage();
    // n buffer lines are ready; lines inside the page's leading blank lines
    // are sent blank instead.  0 without a context or for n above the buffer.
    int FeedLines(unsigned long n);
    // n blank lines.  0 without a context.
    int SkipLines(unsigned long n);

    // Bytes of the slot block kept from the last page closed (0 when none):
    // the job's pages take it again, and it is freed with the writer.
    size_t GetKeptSlotBytes() const { return kept_slots_.bytes(); }

    // Lines fed up to the end of the last FeedLines of the page.
    uint32_t GetLastRasterAbsVPos() const { return last_raster_pos_; }

    bool HasContext() const { return context_ != nullptr; }
    TAG_HEAD GetHeadCode() const { return head_code_; }

    // Weave flag word for the construction record and the bits per pixel.
    static uint32_t MakeWeaveFlags(const BAND_SINK_PARAM_STRUCT_tag& param, int bits_per_pixel);
    // Head code of a plane count: 1 -> 0, 3 -> 2, 4 -> 1, 6 -> 3, 7 -> 7, else -1.
    static TAG_HEAD MapHeadCode(int planes);
    // Horizontal position of the first dot, in output dots.
    // A negative start counts as 0.
    static int64_t CalcOutputX(const RasterGeometry& geometry, int32_t horizontal_unit,
                               int32_t left, int32_t extra_x_offset, int32_t t4auto);

private:
    int64_t ToOutputLines(int64_t lines) const { return geometry_->ScaleY(lines); }
    void InitLineBlock(int32_t bytes_per_line);
    void SetPlanes(const uint8_t* first);
    int Put(int end, int may_print, int blank);
    void CloseContext();

    RasterGeometry* geometry_;
    WEAVE_CONTEXT_STRUCT_tag* context_ = nullptr;
    int64_t lines_fed_ = 0;
    int32_t planes_;
    HOST_BLOCK_STRUCT_tag host_{};
    PAGE_INFO0_STRUCT_tag page_data0_{};
    PAGE_INFO1_STRUCT_tag page_data1_{};
    PAGE_INFO_STRUCT_tag page_info_{};
    int64_t nominal_lines_ = 0;
    LINE_BLOCK_STRUCT_tag line_block_{};
    RASTER_INPUT_STRUCT_tag raster_input_{};
    uint32_t output_x_ = 0;
    uint32_t flags_ = 0;
    TAG_HEAD head_code_ = 0;
    TAG_MEDIA media_ = 0;
    int64_t leading_blank_lines_ = 0;
    uint32_t last_raster_pos_ = 0;
    int32_t extra_x_offset_ = 0;
    int32_t initial_blank_lines_ = 0;
    WeaveEngineApi engine_;
    KeptSlotMemory kept_slots_;  // after engine_: closed pages give their block back
};

class BandSink : public BandSinkBase {
public:
    // Creates the BandWriter; its exception passes on.
    BandSink(const BAND_SINK_PARAM_STRUCT_tag* param, const WeaveEngineApi& engine);
    ~BandSink() override;  // the writer drains and closes an open page

    BandSink(const BandSink&) = delete;
    BandSink& operator=(const BandSink&) = delete;

    int FeedLines(unsigned long n) override { return writer_->FeedLines(n); }
    int SkipLines(unsigned long n) override { return writer_->SkipLines(n); }

    int OpenPage() { return writer_->OpenPage(); }
    int ClosePage() { return writer_->ClosePage(); }
    uint32_t GetLastRasterAbsVPos() const { return writer_->GetLastRasterAbsVPos(); }

private:
    std::unique_ptr<BandWriter> writer_;
};

}  // namespace inkdrv
