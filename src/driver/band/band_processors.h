// The library's band processors: they turn the host's rows of one page into
// halftoned dot lines.
//
// A processor is built for every page from the page's BAND_PARAM_STRUCT_tag.
// Its constructor derives the halftone and device records and the settings
// list, picks the line pre-filter, builds one colour table (two for page kinds
// 10 and 11) through the colour-table builder and creates a halftone engine
// through the halftone selector.  Each block of host rows then reaches
// OutputBand, which clips the block and walks it two rows at a time
// (RowBandProcessor) or two columns at a time (ColumnBandProcessor, for
// rotated pages), pre-filters each line, halftones the lines into
// RasterGeometry's two-line dot buffer and announces them to the
// BandSinkBase (FeedLines), or announces blank lines (SkipLines).
//
// Line accounting: a row (or column) inside the request gives `repeat` output
// lines, the geometry's vertical ratio, exactly as many as a skipped one, so
// the length of a page never depends on its content.  The line counter runs
// over the page and is the line number the engine gets.
//
// Row pairs are the page's, not the call's: at one output line per row, a
// block that ends on an odd drawn row keeps that row (copied: the host's rows
// are only read during the call) and pairs it with the first row of the next
// block when that row is drawn on the same span.  A block that cannot take it
// (a skipped block, another span) and the page end (FlushRows) halftone the
// kept row alone first.  So the engines see the same calls, and the page the
// same dots, whatever rows the host hands over per call; the engines' rule for
// lines that do not follow on keeps its meaning for pages that really skip.
//
// The host's rows are only read.  A line that the pre-filter changes, or
// that the engine reads one pixel beyond (halving an odd width), is first
// copied into a buffer of the processor; the extra pixel there repeats the
// line's last pixel.  Column lines are always gathered into the processor's
// buffers and end in a white pixel, as widened lines do.
//
// Everything a processor makes belongs to a member that releases it, so a
// constructor that fails part way leaks nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/band/band_backend.h"
#include "driver/band/band_processor.h"
#include "driver/foundation/records/color_records.h"
#include "driver/color/prefilter/line_prefilter.h"

namespace inkdrv {

// A zero-filled block of working memory (mem_zalloc), released with its owner.
class BandBuffer {
public:
    BandBuffer() = default;
    ~BandBuffer();
    BandBuffer(const BandBuffer&) = delete;
    BandBuffer& operator=(const BandBuffer&) = delete;

    // count x unit bytes; false when the size is out of range or the memory
    // cannot be had.
    bool Allocate(int64_t count, int64_t unit);
    uint8_t* get() const { return data_; }

private:
    uint8_t* data_ = nullptr;
};

// The colour tables and the halftone engine of a page, released through the
// backend that made them: the tables first, then the engine.
class HalftoneResources {
public:
    explicit HalftoneResources(const BandBackend& backend) : backend_(backend) {}
    ~HalftoneResources() { Release(); }
    HalftoneResources(const HalftoneResources&) = delete;
    HalftoneResources& operator=(const HalftoneResources&) = delete;

    // Releases everything held; the first non-zero code, or 0.  Every
    // release is attempted even when an earlier one failed.
    int Release();

    void* table[2] = {nullptr, nullptr};
    void* engine = nullptr;

private:
    const BandBackend& backend_;
};

class BandProcessor : public HalftoneBandProcessor {
public:
    ~BandProcessor() override = default;

    // Never serves a second page: every page gets a new processor.
    int Reuse(const BAND_PARAM_STRUCT_tag* next) override;
    bool OutputBand(const RECT_STRUCT_tag* request, const IMAGE_BUF_STRUCT_tag* image,
                    const IMAGE_BUF_STRUCT_tag* selector, const RECT_STRUCT_tag* band, void* user) final;
    bool FlushRows() final;

    // Skips n rows: n blank lines per unit of vertical repeat.
    bool SkipRows(uint32_t n);
    // Skips the image's height (nothing in the job calls it).
    bool FinishRows();

    const HALFTONE_PARAM_STRUCT_tag& GetHalftoneParam() const { return halftone_; }
    const DEVICE_INFO_STRUCT_tag& GetDeviceInfo() const { return device_; }
    const LinePreFilter& GetPreFilter() const { return *prefilter_; }
    uint16_t GetLastCode() const { return last_code_; }
    uint32_t GetLineCounter() const { return line_counter_; }
    uint32_t GetPlaneStride() const { return plane_stride_; }
    int32_t GetVerticalRepeat() const { return v_repeat_; }
    int GetWideningBytes() const { return widen_bpp_; }
    bool IsTwoTable() const { return two_table_; }
    // Whether a row of an earlier block waits for its partner.
    bool HoldsRow() const { return held_; }

    // Colour-table ids of a page kind: {2, 0} for 10, {2, 5} for 11 (two
    // tables), else {kind, kNoColorTable}.
    static void TableIds(int32_t page_kind, int ids[2], bool* two_table);
    // Document kind of a colour-table id: 2, 4, 5 and 6 are their own, any
    // other id 0.
    static int32_t MapDocKind(int id);

protected:
    BandProcessor(const BAND_PARAM_STRUCT_tag* param, const BandBackend& backend);

    // One line handed to the engine: pixels and the selector bytes (or null).
    struct Line {
        const uint8_t* pixels = nullptr;
        const uint8_t* selector = nullptr;
    };

    // Clips x0_, x1_, y0_, y1_ (the call's request, already clipped to the
    // band's size) to the image.
    virtual void ClipBand(const RECT_STRUCT_tag& band) = 0;
    virtual bool RenderBand(const RECT_STRUCT_tag& band) = 0;
    // Walk units of the band: rows, or columns in column order.
    virtual uint32_t BandRows(const RECT_STRUCT_tag& band) const = 0;
    // Whether the call's image (and selector) rows hold every byte the walk
    // will read.
    virtual bool RowsReadable() const = 0;
    // Makes walk unit `index` ready in buffer slot 0 or 1.
    virtual Line PrepareLine(uint32_t index, int slot) = 0;
    // Makes walk unit `index` ready in slot 0 as a copy that outlives the
    // call, to be paired with the first unit of the next call.
    virtual Line KeepLine(uint32_t index) = 0;
    // Whether an odd last unit of a block waits for the next block: rows
    // walked top-down at one output line each (set by RowBandProcessor).
    bool KeepsOddRow() const { return keeps_odd_row_; }
    int32_t GetBandOrder() const { return band_order_; }

    // The band's output span: input x and width to output x0, width, pixel
    // phase and line pointers.  False when the span leaves the geometry's line.
    bool SetBandSpan(uint32_t x, uint32_t w);
    // Walks `count` units in band order; units in [lo, hi) are drawn, lines w
    // pixels long.
    bool Walk(uint32_t count, uint32_t lo, uint32_t hi, uint32_t w);
    // Whether the engine reads one pixel beyond a line of w pixels.
    bool ReadsExtraPixel(uint32_t w) const;
    // The largest unit index a walk of `count` units drawing up to hi - 1
    // reads: the last drawn unit or the partner it is paired with.
    uint32_t LastIndexRead(uint32_t count, uint32_t hi) const;

    // Bytes the source image has per pixel and the selector image per pixel.
    int src_bpp_ = 0;
    int sel_bpp_ = 0;
    int32_t input_width_ = 0;   // the geometry's width in input pixels
    int32_t image_width_ = 0;   // clip limit
    std::unique_ptr<LinePreFilter> prefilter_;
    bool keeps_odd_row_ = false;

    // The current call.
    const IMAGE_BUF_STRUCT_tag* image_ = nullptr;
    const IMAGE_BUF_STRUCT_tag* selector_image_ = nullptr;
    uint32_t x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0;
    uint32_t rows_ = 0;

private:
    void FillRecords();
    void BuildSettingsList();
    void CreateHalftone(const int ids[2]);
    bool Check(int code);
    bool HalftoneLines(uint32_t lines, const uint8_t* in0, const uint8_t* in1, const uint8_t* sel0,
                       const uint8_t* sel1, uint32_t w);
    void Widen(const uint8_t* grey, uint8_t* out, uint32_t n) const;
    bool FeedLines(uint32_t n);
    bool SkipLines(uint32_t n);
    // Halftones and feeds the kept row alone, on its own span.
    bool FlushHeld();

    const BandBackend& backend_;
    BAND_PARAM_STRUCT_tag param_;
    PAGE_PARAM_STRUCT_tag page_;
    RasterGeometry* geometry_;
    BandSinkBase* sink_;

    // Widening: grey rows made into the colour kind's layout.
    BandBuffer widen_[2];
    int widen_bpp_ = 0;

    uint8_t* line_addr_[2] = {nullptr, nullptr};
    int32_t bits_per_pixel_ = 0;
    int32_t first_bit_ = 0;     // pad bits when mirrored, else phase bits
    uint16_t last_code_ = 0;    // last non-zero code of the builder or the selector
    uint32_t line_counter_ = 0;
    uint32_t plane_stride_ = 0;

    // Settings list storage (device word 14 points here).
    int32_t gamma_ = 0;
    const void* cw_rows_ = nullptr;
    int32_t device_value_ = 0;
    SETTINGS_ENTRY_STRUCT_tag entries_[2] = {};
    SETTINGS_LIST_STRUCT_tag list_ = {0, entries_};

    HALFTONE_PARAM_STRUCT_tag halftone_{};
    DEVICE_INFO_STRUCT_tag device_{};

    // Engine call state.
    const uint8_t* in_[4] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* out_[2] = {nullptr, nullptr};
    int32_t phase_ = 0;
    uint32_t out_width_ = 0;
    uint32_t out_x0_ = 0;

    int32_t ink_kind_ = 0;
    int32_t band_order_ = 0;
    int32_t scale_step_ = 0;
    int32_t v_repeat_ = 1;
    int32_t color_kind_ = 0;
    bool two_table_ = false;

    // A drawn row of an earlier block waiting for its partner (in slot 0 of
    // the copies), with the span it was clipped to.
    bool held_ = false;
    Line held_line_;
    uint32_t held_x0_ = 0;
    uint32_t held_width_ = 0;

    // Declared last, so released first.
    HalftoneResources halftone_res_;
};

class RowBandProcessor : public BandProcessor {
public:
    // Throws "Illegal Parameter Exception", "Memory Allocation Exception" or
    // "HT Exception"; nothing made before the failure is left behind.
    explicit RowBandProcessor(const BAND_PARAM_STRUCT_tag* param,
                              const BandBackend& backend = DefaultBandBackend());

protected:
    void ClipBand(const RECT_STRUCT_tag& band) override;
    bool RenderBand(const RECT_STRUCT_tag& band) override;
    uint32_t BandRows(const RECT_STRUCT_tag& band) const override;
    bool RowsReadable() const override;
    Line PrepareLine(uint32_t index, int slot) override;
    Line KeepLine(uint32_t index) override;

private:
    Line Prepare(uint32_t index, int slot, bool copy);

    // Copies of host rows for the pre-filter, the extra pixel and the row
    // kept for the next block.
    BandBuffer rows_copy_[2];
    BandBuffer sel_copy_[2];
    uint32_t width_ = 0;        // pixels per line of the current band
    bool copy_rows_ = false;    // the pre-filter changes lines
    bool pad_rows_ = false;     // the current band's lines need their extra pixel
};

class ColumnBandProcessor : public BandProcessor {
public:
    explicit ColumnBandProcessor(const BAND_PARAM_STRUCT_tag* param,
                                 const BandBackend& backend = DefaultBandBackend());

    // Copies column `column` of the image from row y1 - 1 up to row y0 into
    // buffer from pixel `at` on, then one white pixel (every byte 255).
    void GatherColumn(const IMAGE_BUF_STRUCT_tag& image, int bpp, uint32_t column, uint8_t* buffer,
                      uint32_t at) const;

protected:
    void ClipBand(const RECT_STRUCT_tag& band) override;
    bool RenderBand(const RECT_STRUCT_tag& band) override;
    uint32_t BandRows(const RECT_STRUCT_tag& band) const override;
    bool RowsReadable() const override;
    Line PrepareLine(uint32_t index, int slot) override;
    Line KeepLine(uint32_t index) override;

private:
    BandBuffer column_[2];
    BandBuffer sel_column_[2];
    uint32_t start_ = 0;   // first pixel of the lines in the column buffers
    uint32_t length_ = 0;  // pixels per line
};

}  // namespace inkdrv
