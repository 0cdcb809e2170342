/*
 * Carries one print job from its settings to the end of its output. BuildJob links the parts: rows
 * go through the band processor into the sink and on to the spooler, into which the command writer
 * also puts the job and page commands. The order is Init, then PageInit, OutputBand and FinishPage
 * for each page, then End, and job_open_ and page_open_ guard it. Errors go through Fail, while
 * the normal paths answer status_, so an earlier failure can still show. For roll output deferred_
 * keeps one page open until End.
 */
#include "driver/job/print_job.h"

#include <cstring>
#include <new>

#include "driver/foundation/errors.h"
#include "driver/job/settings/print_settings.h"
#include "driver/output/command/page_command_writer.h"
#include "driver/output/geometry/raster_geometry.h"
#include "driver/output/spool/spooler.h"

namespace inkdrv {

namespace {

// Lines of the dot buffer the band processors fill.
constexpr int64_t kBufferLines = 2;

std::unique_ptr<char[]> CopyString(const char* s) {
    const size_t n = std::strlen(s) + 1;
    auto copy = std::make_unique<char[]>(n);
    std::memcpy(copy.get(), s, n);
    return copy;
}

}  // namespace

// Only values are filled in here; the spooler, its write function, the geometry and the settings
// string stay null until BuildJob sets them.
BAND_SINK_PARAM_STRUCT_tag MakeBandSinkParam(const JOB_SETTING_STRUCT_tag& js,
                                             const PRINTER_PARAM_STRUCT_tag& pp) {
    BAND_SINK_PARAM_STRUCT_tag p{};
    p.weave_kind2 = pp.weave_kind2;
    p.weave_on = pp.weave_on;
    p.super = pp.super_flag;
    p.mirror = pp.option_bit[kOptionMirror];
    p.horizontal_unit = pp.horizontal_unit;
    p.roll = pp.option_bit[kOptionRoll];
    const bool t4auto = pp.option_bit[kOptionT4Auto] != 0;
    // The geometry block is used only when the T4 option is on and the settings carry one.
    // Otherwise the sizes come from the settings and both offsets are 0, though t4auto still
    // reports the option.
    const GEOMETRY_BLOCK_STRUCT_tag* block = t4auto ? js.geometry : nullptr;
    p.page_width = block ? block->page_width : js.image_width;
    p.page_height = block ? block->page_height : js.image_height;
    p.image_width = block ? block->image_width : js.image_width2;
    p.image_height = block ? block->image_height : js.image_height2;
    p.weave_media = pp.weave_media_code;
    p.page_extra = static_cast<int16_t>(js.page_extra);
    p.leading_blank_lines = pp.leading_blank_lines;
    p.t4auto = t4auto ? 1 : 0;
    p.roll_weave_option = (pp.flag_f3 & kF3RollWeave2000) != 0 ? WEAVE_FLAG_OPTION_2000
                                                               : WEAVE_FLAG_OPTION_200;
    p.extra_x_offset = block ? block->extra_x_offset : 0;
    p.initial_blank_lines = block ? block->initial_blank_lines : 0;
    p.six_zone_page = pp.option_bit[kOptionSixZonePage];
    return p;
}

PrintJob::PrintJob(const PrintJobHooks* hooks) {
    if (hooks != nullptr) hooks_ = *hooks;
    // The function and its user pointer are replaced as a pair, so the default maker is not handed
    // a pointer meant for another.
    if (hooks_.make_processor == nullptr) {
        hooks_.make_processor = &CreateBandProcessor;
        hooks_.processor_user = nullptr;
    }
}

// Explicit, because the parts must go in the order ReleaseAll keeps.
PrintJob::~PrintJob() { ReleaseAll(); }

int PrintJob::GetSourceBytesPerPixel() const {
    // There are no settings before the first Init or after a completed End, hence 0.
    if (settings_ == nullptr) return 0;
    return SourceBytesPerPixel(settings_->GetJobSettings()->color_flag);
}

// Reports failure by throwing. Parts already built stay in their members until ReleaseAll, which
// Init calls before the next build and the destructor calls at the end.
void PrintJob::BuildJob(const JOB_SETTING_STRUCT_tag* settings,
                        const OUTPUT_CALLBACK_STRUCT_tag* output) {
    if (settings == nullptr || output == nullptr) throw kIllegalParameter;
    settings_ = std::make_unique<PrintSettings>(settings);
    // Both pointers come from settings_, and the writer is given them below, so settings_ must
    // outlive the writer.
    const JOB_SETTING_STRUCT_tag* js = settings_->GetJobSettings();
    const PRINTER_PARAM_STRUCT_tag* pp = settings_->GetPrinterParam();

    spooler_ = std::make_unique<Spooler>(pp->option_bit[kOptionPacketMode], output->write,
                                         output->user);

    writer_ = std::make_unique<PageCommandWriter>(js, pp, spooler_.get(),
                                                  settings_->GetDeviceExtension());
    if (hooks_.clock != nullptr) writer_->SetClock(hooks_.clock, hooks_.clock_user);

    // Selects the same width as FillBandParam does; the two must agree, or the geometry and the
    // band processor would work with different line widths.
    const bool second_size = pp->option_bit[kOptionSecondSize] != 0;
    geometry_ = std::make_unique<RasterGeometry>(
        settings_->GetPlaneCount(), js->bits_per_dot, js->left_margin,
        second_size ? js->image_width2 : js->image_width,
        RES_PAIR_STRUCT_tag{js->input_h_res, js->input_v_res},
        RES_PAIR_STRUCT_tag{js->print_h_res, js->print_v_res}, kBufferLines, 1);

    // Without the flag or the string, settings_string_ stays null and so does the sink's pointer.
    if (pp->settings_string_flag == 1 && js->settings_string != nullptr)
        settings_string_ = CopyString(js->settings_string);

    BAND_SINK_PARAM_STRUCT_tag p = MakeBandSinkParam(*js, *pp);
    p.spooler = spooler_.get();
    p.spool_write = &spool_write_cb;
    p.geometry = geometry_.get();
    p.settings_string = settings_string_.get();
    sink_ = std::make_unique<BandSink>(&p, hooks_.engine != nullptr ? *hooks_.engine
                                                                     : DefaultWeaveEngine());
}

int PrintJob::Init(const JOB_SETTING_STRUCT_tag* settings,
                   const OUTPUT_CALLBACK_STRUCT_tag* output) {
    // A job already open is refused before ReleaseAll, so its parts stay intact.
    if (job_open_) return Fail(kJobWrongState);
    // Whatever an earlier failed Init left behind goes first.
    ReleaseAll();
    try {
        BuildJob(settings, output);
    } catch (...) {
        return Fail(kJobFailed);
    }
    // Kept apart from the build above so that the caller can tell a write failure from a set-up
    // failure. In both cases job_open_ stays false.
    try {
        writer_->WriteJobStart();
    } catch (...) {
        return Fail(kJobWriteFailed);
    }
    deferred_ = settings_->GetPrinterParam()->option_bit[kOptionRoll] != 0;
    job_open_ = true;
    // Answers the stored status rather than kJobOk, because ReleaseAll does not clear it.
    return status_;
}

void PrintJob::FillBandParam(BAND_PARAM_STRUCT_tag* bp, const PAGE_PARAM_STRUCT_tag* page) const {
    const JOB_SETTING_STRUCT_tag* js = settings_->GetJobSettings();
    const PRINTER_PARAM_STRUCT_tag* pp = settings_->GetPrinterParam();
    *bp = {};
    bp->source_format = js->color_flag;
    bp->ink_kind = js->ink_kind;
    const bool second_size = pp->option_bit[kOptionSecondSize] != 0;
    bp->image_width = second_size ? js->image_width2 : js->image_width;
    bp->image_height = second_size ? js->image_height2 : js->image_height;
    bp->media_index = pp->media_index;
    bp->weave_on = pp->weave_on;
    bp->super = pp->super_flag;
    bp->mirror = pp->option_bit[kOptionMirror];
    bp->band_order = pp->option_bit[kOptionBottomUp];
    bp->sub_type = static_cast<int16_t>(pp->band_sub_type);
    bp->bits_per_dot = static_cast<int16_t>(pp->band_bits_per_dot);
    bp->ink_kind_value = static_cast<int16_t>(pp->band_ink_kind);
    bp->color_kind = pp->band_color_kind;
    bp->halving_switch = pp->band_halving_switch;
    bp->option_bits = pp->option_word;
    // The processor gets plain pointers to the geometry and the sink, which the job goes on
    // owning; this is why ReleaseAll drops the processor first.
    bp->geometry = geometry_.get();
    bp->page = page;
    bp->sink = sink_.get();
    const bool first = pp->option_bit[kOptionCorrectionOne] != 0;
    const bool second = pp->option_bit[kOptionCorrectionTwo] != 0;
    // With both corrections set, or neither, the mode is 0; 1 and 2 stand for exactly one of them.
    bp->correction_mode = (first && !second) ? 1 : (second && !first) ? 2 : 0;
    bp->grey_widening = pp->option_bit[kOptionGreyWidening];
    int value = 0;
    // The separate flag tells a device value of 0 from no value at all.
    bp->has_device_value = settings_->GetDeviceExtension()->GetExt01(&value) ? 1 : 0;
    bp->device_value = value;
}

int PrintJob::PageInit(const PAGE_PARAM_STRUCT_tag* page) {
    if (!job_open_) return Fail(kJobWrongState);
    // Counted before the checks below, so a refused page uses up a number too, and on a roll each
    // image counts.
    ++page_num_;
    if (page_open_) {
        // A roll page continues with the next image's rows; a stored
        // failure stays.
        if (deferred_) {
            page_rows_ = 0;
            return status_;
        }
        return Fail(kJobWrongState);
    }
    if (page == nullptr) return Fail(kJobRefused);
    BAND_PARAM_STRUCT_tag bp;
    FillBandParam(&bp, page);
    page_rows_ = 0;
    // A height of zero or less gives a limit of 0, so TakeRows then accepts no rows.
    page_row_limit_ = bp.image_height > 0 ? bp.image_height : 0;
    if (bp.grey_widening != 0 && (page->page_kind == 10 || page->page_kind == 11))
        return Fail(kJobRefused);
    try {
        // The processor of the previous page is kept if it accepts the new parameters; an answer
        // of 0 from Reuse means that a new one has to be made.
        if (processor_ != nullptr && processor_->Reuse(&bp) == 0) processor_.reset();
        if (processor_ == nullptr) {
            processor_.reset(hooks_.make_processor(&bp, hooks_.processor_user));
            // Thrown so that a null result ends in the same kJobFailed as an exception from the
            // maker.
            if (processor_ == nullptr) throw kHalftoneFailure;
        }
    } catch (...) {
        return Fail(kJobFailed);
    }
    // The page counts as open only once the sink has opened it, so every failure up to here leaves
    // page_open_ false.
    if (!sink_->OpenPage()) return Fail(kJobFailed);
    page_open_ = true;
    return status_;
}

int PrintJob::OutputBand(const RECT_STRUCT_tag* rect, const IMAGE_BUF_STRUCT_tag* image,
                         const IMAGE_BUF_STRUCT_tag* image2, const RECT_STRUCT_tag* rect2,
                         void* user) {
    if (!page_open_) return Fail(kJobWrongState);
    bool ok = false;
    try {
        ok = processor_ != nullptr && processor_->OutputBand(rect, image, image2, rect2, user);
    } catch (...) {
        ok = false;
    }
    // The page stays open after a failed band, so FinishPage can still drain and close it.
    if (!ok) return Fail(kJobFailed);
    return status_;
}

bool PrintJob::TakeRows(int64_t rows) {
    // Without a page nothing is counted and the answer is true; OutputBand then reports the wrong
    // state itself.
    if (!page_open_) return true;
    // Comparing with the rows left avoids adding rows to the count, which could overflow. With a
    // limit of 100 and 90 taken, 10 more are accepted and 11 are refused, leaving the count as it
    // was.
    if (rows < 0 || rows > page_row_limit_ - page_rows_) return false;
    page_rows_ += rows;
    return true;
}

int PrintJob::RefuseBand() {
    if (!page_open_) return Fail(kJobWrongState);
    return Fail(kJobFailed);
}

int PrintJob::FinishPage() {
    if (!page_open_) return Fail(kJobWrongState);
    // A roll page stays open until the job ends; a stored failure stays.
    if (deferred_) return status_;
    // A row the processor keeps for a partner is printed alone; the page's
    // other lines are drained and closed even when it cannot be.
    bool flushed = false;
    try {
        flushed = processor_ == nullptr || processor_->FlushRows();
    } catch (...) {
        flushed = false;
    }
    // The failure is recorded without returning, so the page is still closed and its end written;
    // the final return then answers status_.
    if (!flushed) Fail(kJobFailed);
    if (!sink_->ClosePage()) return Fail(kJobFailed);
    // Read only after ClosePage, since draining the last lines can still move the raster position.
    // The writer needs all three values before WritePageEnd.
    writer_->SetLastRasterAbsVPos(sink_->GetLastRasterAbsVPos());
    writer_->SetPageNum(page_num_);
    writer_->SetEjectFlag(page_end_.eject);
    try {
        writer_->WritePageEnd();
    } catch (...) {
        return Fail(kJobWriteFailed);
    }
    // Cleared only once the page end is written. An earlier return leaves the page open, which End
    // uses to detect that it was not finished.
    page_open_ = false;
    return status_;
}

int PrintJob::PageEndWith(const PAGE_END_PARAM_STRUCT_tag* record) {
    // A null record keeps the values of the last one given. On a roll page they are stored now but
    // used only when End finishes the page.
    if (record != nullptr) {
        page_end_.version = record->version;
        page_end_.eject = record->eject;
    }
    return FinishPage();
}

int PrintJob::End() {
    if (!job_open_) return Fail(kJobWrongState);
    if (page_open_) {
        // Every open page, roll or sheet, is finished first, so that its
        // passes reach the stream before the job end.
        deferred_ = false;
        const int r = FinishPage();
        // A page still open means that closing it or writing its end failed, so no job end is
        // written. After a mere flush failure the page is closed and the job end still follows.
        if (page_open_) return r != kJobOk ? r : Fail(kJobFailed);
    }
    try {
        writer_->WriteJobEnd();
    } catch (...) {
        // The parts are not released on this path and job_open_ stays true; the destructor
        // releases them.
        return Fail(kJobWriteFailed);
    }
    ReleaseAll();
    return status_;
}

int PrintJob::Reinit(const JOB_SETTING_STRUCT_tag* settings,
                     const OUTPUT_CALLBACK_STRUCT_tag* output) {
    const int r = End();
    // End answers the stored status, so a failure from earlier in the job also prevents the new
    // Init, even though the old parts may already be released.
    if (r != kJobOk) return r;
    return Init(settings, output);
}

void PrintJob::ReleaseAll() {
    // Users before what they use: the processor feeds the sink; the sink
    // drains a page still open through the geometry's buffer into the
    // spooler; the writer writes into the spooler; the settings and the
    // plane-offset string (which the sink's page descriptor points to) go
    // last.
    processor_.reset();
    sink_.reset();
    geometry_.reset();
    writer_.reset();
    spooler_.reset();
    settings_string_.reset();
    settings_.reset();
    // The status, the page-end values and the hooks are left alone here, so they carry over into a
    // following Init.
    job_open_ = false;
    page_open_ = false;
    deferred_ = false;
    page_num_ = 0;
}

}  // namespace inkdrv
