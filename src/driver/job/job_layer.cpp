/*
 * Passes C calls on to PrintJob and turns exceptions into kJobFailed, so that none crosses the C
 * boundary. The layer keeps no state; everything between calls lives in the PrintJob. Settings are
 * upgraded into a local record before a job is created or started again. A job is then driven
 * through page start, bands and page end until job_end deletes it. Calls on a null job answer
 * kJobNoJob without reaching a method.
 */
#include "driver/job/job_layer.h"

#include <new>

#include "driver/job/records/device_extension.h"
#include "driver/job/records/job_settings.h"

namespace {

// The version-6 settings with an upgraded device record; the device record
// lives beside the settings that point to it.
struct UpgradedRecords {
    JOB_SETTING_STRUCT_tag settings;
    DEVICE_EXT_STRUCT_tag device;
};

bool Upgrade(const void* source, UpgradedRecords* out) {
    if (upgrade_job_param(source, &out->settings) == 0) return false;
    if (out->settings.device_ext != nullptr) {
        if (upgrade_device_ext(out->settings.device_ext, &out->device) == 0) return false;
        // The settings now point into the same UpgradedRecords, so the record must stay where it
        // is while they are in use; a copy would still point to the original's device record.
        out->settings.device_ext = &out->device;
    }
    return true;
}

}  // namespace

namespace inkdrv {

int job_init_with(PrintJob** job, const void* settings, const OUTPUT_CALLBACK_STRUCT_tag* output,
                  const PrintJobHooks* hooks) {
    try {
        if (job == nullptr) return inkdrv::kJobNoObject;
        *job = nullptr;
        // These records end with this call, so whatever the job needs later has to be copied
        // during Init.
        UpgradedRecords records{};
        if (!Upgrade(settings, &records) || output == nullptr) return inkdrv::kJobRefused;
        PrintJob* created = new (std::nothrow) PrintJob(hooks);
        if (created == nullptr) return inkdrv::kJobNoObject;
        const int status = created->Init(&records.settings, output);
        if (status != kJobOk) {
            delete created;
            return status;
        }
        *job = created;
        return status;
    } catch (...) {
        return inkdrv::kJobFailed;
    }
}

}  // namespace inkdrv

using inkdrv::PrintJob;

extern "C" int job_init(PrintJob** job, const void* settings,
                        const OUTPUT_CALLBACK_STRUCT_tag* output, FILE*) {
    return inkdrv::job_init_with(job, settings, output, nullptr);
}

extern "C" int job_page_init(PrintJob* job, const PAGE_PARAM_STRUCT_tag* page) {
    if (job == nullptr) return inkdrv::kJobNoJob;
    try {
        return job->PageInit(page);
    } catch (...) {
        return inkdrv::kJobFailed;
    }
}

extern "C" int job_output_band(PrintJob* job, const RECT_STRUCT_tag* rect,
                               const IMAGE_BUF_STRUCT_tag* image, const IMAGE_BUF_STRUCT_tag* image2,
                               const RECT_STRUCT_tag* rect2, void* user) {
    if (job == nullptr) return inkdrv::kJobNoJob;
    try {
        return job->OutputBand(rect, image, image2, rect2, user);
    } catch (...) {
        return inkdrv::kJobFailed;
    }
}

// No try block here: RefuseBand does no page work and only reports through Fail.
extern "C" int job_refuse_band(PrintJob* job) {
    if (job == nullptr) return inkdrv::kJobNoJob;
    return job->RefuseBand();
}

extern "C" int job_finish_page(PrintJob* job) {
    if (job == nullptr) return inkdrv::kJobNoJob;
    try {
        return job->FinishPage();
    } catch (...) {
        return inkdrv::kJobFailed;
    }
}

extern "C" int job_page_end_with(PrintJob* job, const PAGE_END_PARAM_STRUCT_tag* record) {
    if (job == nullptr) return inkdrv::kJobNoJob;
    try {
        return job->PageEndWith(record);
    } catch (...) {
        return inkdrv::kJobFailed;
    }
}

extern "C" int job_end(PrintJob* job) {
    if (job == nullptr) return inkdrv::kJobNoJob;
    int status = inkdrv::kJobFailed;
    try {
        status = job->End();
    } catch (...) {
        status = inkdrv::kJobFailed;
    }
    // The object goes even when End failed, so the caller must not use the pointer again, whatever
    // the status.
    delete job;
    return status;
}

extern "C" int job_reinit(PrintJob** job, const void* settings,
                          const OUTPUT_CALLBACK_STRUCT_tag* output) {
    try {
        UpgradedRecords records{};
        // The records are checked before the job, so bad settings answer kJobRefused even without
        // a job, and leave an existing job untouched.
        if (!Upgrade(settings, &records) || output == nullptr) return inkdrv::kJobRefused;
        if (job == nullptr || *job == nullptr) return inkdrv::kJobNoJob;
        // Unlike job_init, a failure here does not delete the job; the caller still has to pass it
        // to job_end.
        return (*job)->Reinit(&records.settings, output);
    } catch (...) {
        return inkdrv::kJobFailed;
    }
}
