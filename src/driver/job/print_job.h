// The object behind one job handle: builds and owns everything a job needs,
// runs the job and page life cycle and turns every failure into its sticky
// status word.
//
// States: built (no job open) -> job open (Init) -> page open (PageInit) ->
// job open (FinishPage) ... -> built (End).  A roll-paper job is deferred: its
// page stays open across FinishPage and is finished by End.  A call in the
// wrong state stores kJobWrongState and changes nothing else.
//
// Status codes are those of JobStatus.  A method stores a code only when it
// fails and returns the word as it stands at its end, so after a failure
// every later call returns the stored code.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/band/band_processor.h"
#include "driver/job/job_status.h"
#include "driver/job/records/job_settings.h"
#include "driver/job/settings/printer_param.h"
#include "driver/output/sink/band_sink.h"
#include "driver/output/command/local_time.h"
#include "driver/output/spool/output_callback.h"

class PageCommandWriter;

namespace inkdrv {

class PrintSettings;
class Spooler;
class RasterGeometry;

// What a job takes from outside besides its records; any null member means
// the library's own.
struct PrintJobHooks {
    BandProcessorFactory make_processor;  // CreateBandProcessor
    void* processor_user;
    const WeaveEngineApi* engine;         // DefaultWeaveEngine()
    ClockFunc clock;                      // the system clock
    void* clock_user;
};

// The band sink's record for a job's settings: every field but the four the
// job fills in itself (spooler, write callback, geometry and plane-offset
// string, left null here).
BAND_SINK_PARAM_STRUCT_tag MakeBandSinkParam(const JOB_SETTING_STRUCT_tag& settings,
                                             const PRINTER_PARAM_STRUCT_tag& param);

class PrintJob {
public:
    explicit PrintJob(const PrintJobHooks* hooks = nullptr);
    ~PrintJob();  // ReleaseAll

    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Builds the job from a version-6 settings record and writes the job
    // header.  Everything the job keeps of the records is copied.
    int Init(const JOB_SETTING_STRUCT_tag* settings, const OUTPUT_CALLBACK_STRUCT_tag* output);
    // Starts a page (a roll job's open page simply continues).
    int PageInit(const PAGE_PARAM_STRUCT_tag* page);
    // Hands one block of rows to the page's band processor.
    int OutputBand(const RECT_STRUCT_tag* rect, const IMAGE_BUF_STRUCT_tag* image,
                   const IMAGE_BUF_STRUCT_tag* image2, const RECT_STRUCT_tag* rect2, void* user);
    // A block of rows the interface found unusable: kJobWrongState without an
    // open page, else the failure of the page's rows (kJobFailed).
    int RefuseBand();
    // Counts `rows` more host rows on the open page: false, counting
    // nothing, when they would run past the page's image height (each
    // PageInit, a roll page's too, starts a new count).  True without an
    // open page (the state rules answer then).
    bool TakeRows(int64_t rows);
    // Ends the page: drains and closes the weave context, writes the page end.
    int FinishPage();
    // Keeps the record's version and eject flag, then FinishPage.
    int PageEndWith(const PAGE_END_PARAM_STRUCT_tag* record);
    // Finishes an open page, writes the job end and releases everything
    // (ReleaseAll).  A failed job end keeps the job open.
    int End();
    // End, then Init with the new records.
    int Reinit(const JOB_SETTING_STRUCT_tag* settings, const OUTPUT_CALLBACK_STRUCT_tag* output);
    // Deletes every owned object, in the order the job needs, and leaves the
    // job closed (no job, no page, page count 0).
    void ReleaseAll();

    int GetStatus() const { return status_; }
    bool IsJobOpen() const { return job_open_; }
    bool IsPageOpen() const { return page_open_; }
    bool IsDeferred() const { return deferred_; }
    int GetPageNum() const { return page_num_; }
    // Bytes per pixel of the host's rows (from the colour flag), 0 before Init.
    int GetSourceBytesPerPixel() const;

private:
    int Fail(JobStatus code) {
        status_ = code;
        return code;
    }
    void BuildJob(const JOB_SETTING_STRUCT_tag* settings, const OUTPUT_CALLBACK_STRUCT_tag* output);
    void FillBandParam(BAND_PARAM_STRUCT_tag* param, const PAGE_PARAM_STRUCT_tag* page) const;

    int status_ = kJobOk;
    // Owned; ReleaseAll deletes them in the order they depend on each other.
    std::unique_ptr<PrintSettings> settings_;
    std::unique_ptr<char[]> settings_string_;
    std::unique_ptr<Spooler> spooler_;
    std::unique_ptr<PageCommandWriter> writer_;
    std::unique_ptr<RasterGeometry> geometry_;
    std::unique_ptr<BandSink> sink_;
    std::unique_ptr<HalftoneBandProcessor> processor_;
    bool job_open_ = false;
    bool page_open_ = false;
    bool deferred_ = false;
    PAGE_END_PARAM_STRUCT_tag page_end_{1, 0};
    int page_num_ = 0;
    int64_t page_rows_ = 0;       // host rows taken since the last PageInit
    int64_t page_row_limit_ = 0;  // the page's image height
    PrintJobHooks hooks_{};
};

}  // namespace inkdrv
