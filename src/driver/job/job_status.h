// Status codes of a job: what PrintJob keeps in its sticky status word and
// what the job layer answers.  The function interface turns them into its
// results (map_status).
#pragma once

namespace inkdrv {

enum JobStatus : int {
    kJobOk = 0,
    kJobRefused = -1,       // a page kind the job cannot print, or records that cannot be upgraded
    kJobWrongState = -2,    // a call in the wrong state; nothing else changed
    kJobNoObject = -4,      // the job could not be allocated, or there is nowhere to put it
    kJobNoJob = -5,         // a job-layer call without a job
    kJobFailed = -10,       // building the job or a page, processing rows or closing a page failed
    kJobWriteFailed = -15,  // writing the job header, a page end or the job end failed
};

}  // namespace inkdrv
