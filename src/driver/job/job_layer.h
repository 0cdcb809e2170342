// The thin C layer between the function interface and PrintJob.  Each
// function returns a job status (JobStatus; kJobNoJob when there is no job)
// and lets no exception pass.  Internal to the library.
#pragma once

#include <cstdio>

#include "driver/band/band_processor.h"
#include "driver/job/print_job.h"
#include "driver/output/spool/output_callback.h"

extern "C" {

// Upgrades the settings record (any version) to version 6 and its device
// record to version 2 (kJobRefused when either cannot be upgraded), creates a
// PrintJob (kJobNoObject when it cannot be allocated) and initialises it; a
// job whose Init fails is deleted.  *job is the job on success and null on
// every failure.  The stream is not used.
int job_init(inkdrv::PrintJob** job, const void* settings,
             const OUTPUT_CALLBACK_STRUCT_tag* output, FILE* stream);
int job_page_init(inkdrv::PrintJob* job, const PAGE_PARAM_STRUCT_tag* page);
int job_output_band(inkdrv::PrintJob* job, const RECT_STRUCT_tag* rect,
                    const IMAGE_BUF_STRUCT_tag* image, const IMAGE_BUF_STRUCT_tag* image2,
                    const RECT_STRUCT_tag* rect2, void* user);
// A block of rows the interface refused before handing it on.
int job_refuse_band(inkdrv::PrintJob* job);
int job_finish_page(inkdrv::PrintJob* job);
int job_page_end_with(inkdrv::PrintJob* job, const PAGE_END_PARAM_STRUCT_tag* record);
// Ends the job and deletes it whatever the end answered.
int job_end(inkdrv::PrintJob* job);
// Upgrades the records as job_init does, then PrintJob::Reinit.
int job_reinit(inkdrv::PrintJob** job, const void* settings,
               const OUTPUT_CALLBACK_STRUCT_tag* output);

}  // extern "C"

namespace inkdrv {

// job_init with hooks for the job (null: the library's own).
int job_init_with(PrintJob** job, const void* settings, const OUTPUT_CALLBACK_STRUCT_tag* output,
                  const PrintJobHooks* hooks);

}  // namespace inkdrv
