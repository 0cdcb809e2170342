// The six exported functions of the library.
#include "driver/api/interface.h"

#include <cstdint>
#include <new>

#include "driver/api/interface_result.h"
#include "driver/api/job_settings_builder.h"
#include "driver/api/tables/option_tables.h"
#include "driver/api/stream_output.h"
#include "driver/job/job_layer.h"

namespace inkdrv {

namespace {

// Colour adjustments outside this range are refused like an unknown word.
constexpr int kAdjustLimit = 50;

bool AdjustmentInRange(int v) { return v >= -kAdjustLimit && v <= kAdjustLimit; }

// Common path of libprt_out and libprt_out_at. The block's shape is checked first, then the page's
// state or remaining rows, and only then does the job see the pixels. Each refusal of a block for
// an existing job goes through job_refuse_band, so the job learns of the loss as well as the
// caller.
int OutputRows(PRT_HANDLE_STRUCT_tag* handle, int width, int bytes_per_row, int rows,
               const unsigned char* data, const IMAGE_BUF_STRUCT_tag* second) {
    if (handle == nullptr) return kResultFailed;
    PrintJob* job = handle->job;
    // A handle without a job comes from an init that failed on sizes or margins; the job layer
    // itself picks the status for a null job.
    if (job == nullptr) return map_status(job_output_band(nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr));
    // Two rows at a time per pixel of the host's layout; a selector image
    // holds at least one byte per pixel.
    const int bpp = job->GetSourceBytesPerPixel();
    // The bpp test comes first and short-circuits, so a job that gives no usable pixel size is
    // refused before its value enters any size calculation.
    if (bpp <= 0 || !RowBlockIsUsable(width, bytes_per_row, rows, data, bpp))
        return map_status(job_refuse_band(job));
    // The second image has its own row stride but shares width and rows with the first, at one
    // byte per pixel.
    if (second != nullptr &&
        !RowBlockIsUsable(width, second->bytes_per_row, rows, second->data, 1))
        return map_status(job_refuse_band(job));
    // This stands after the shape checks, so an empty block with a negative width or stride is
    // still refused.
    if (rows == 0) {
        // Nothing to read and nothing to print; the state rules still apply.
        if (!job->IsPageOpen()) return map_status(job_refuse_band(job));
        // Answering the job's own status rather than plain success keeps an earlier failure
        // visible to a host that sends empty blocks.
        return map_status(job->GetStatus());
    }
    // Rows past the page's image height, with or without pixels, fail the
    // page: they would print below the paper, and a block of blank rows
    // would cost work without bound.
    if (!job->TakeRows(rows)) return map_status(job_refuse_band(job));
    // The casts keep their values because RowBlockIsUsable has already refused negative numbers.
    // Width can still be 0 here, and such rows count towards the page all the same.
    const RECT_STRUCT_tag rect{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(rows)};
    const IMAGE_BUF_STRUCT_tag image{bytes_per_row, data};
    IMAGE_BUF_STRUCT_tag image2{};
    if (second != nullptr) image2 = *second;
    return map_status(job_output_band(job, &rect, &image, second != nullptr ? &image2 : nullptr,
                                      &rect, nullptr));
}

// A row call without its record: refused like a malformed block, so the job
// records the loss (or the wrong state).
int RefuseMissingRows(PRT_HANDLE_STRUCT_tag* handle) {
    if (handle == nullptr || handle->job == nullptr) return kResultFailed;
    return map_status(job_refuse_band(handle->job));
}

}  // namespace

// Accepts or refuses by arithmetic alone and never reads through data. The tests build on each
// other: signs first, then the empty block, then the stride, and last the total extent, which
// relies on rows being at least 1.
bool RowBlockIsUsable(int width, int bytes_per_row, int rows, const void* data,
                      int bytes_per_pixel) {
    if (width < 0 || bytes_per_row < 0 || rows < 0 || bytes_per_pixel <= 0) return false;
    // An empty block passes even with a null pointer or a stride shorter than its width.
    if (width == 0 || rows == 0) return true;  // nothing is read
    if (data == nullptr) return false;
    // The product is formed in 64 bits because width times bytes_per_pixel can exceed an int. For
    // width 100 at 3 bytes a row needs 300 bytes, so a stride of 299 is refused and 304 is
    // accepted.
    const int64_t row_bytes = static_cast<int64_t>(width) * bytes_per_pixel;
    if (bytes_per_row < row_bytes) return false;
    // The last byte read must lie within the address space.
    const int64_t span = static_cast<int64_t>(rows - 1) * bytes_per_row + row_bytes;
    // The last row counts only its pixels, not its padding: 10 rows with stride 304 and 300 used
    // bytes span 9 * 304 + 300 = 3036. That span must fit between data and the top of the address
    // space, and within PTRDIFF_MAX so that offsets inside the block stay representable.
    const uint64_t room = UINTPTR_MAX - reinterpret_cast<uintptr_t>(data);
    return static_cast<uint64_t>(span) <= room && static_cast<uint64_t>(span) <= PTRDIFF_MAX;
}

// An unknown word or a missing job object leaves *handle untouched and frees the new handle. Other
// failures past the allocation still store a handle, so a result other than kResultOk does not
// mean there is nothing to release with libprt_end.
int InitWithHooks(PRT_HANDLE_STRUCT_tag** handle, const PRT_INIT_STRUCT_tag* init,
                  const PrintJobHooks* hooks) {
    if (handle == nullptr) return kResultFailed;
    PRT_HANDLE_STRUCT_tag* h = new (std::nothrow) PRT_HANDLE_STRUCT_tag{nullptr, nullptr};
    if (h == nullptr) return kResultNoMemory;
    JobDescription description;
    const int built = BuildJobSettings(init, &description);
    if (built == kResultUnknownWord) {
        delete h;
        return kResultUnknownWord;
    }
    // The row points into a static mode table, so it stays valid after description goes out of
    // scope; libprt_page_init needs it later for the halftone check.
    h->row = description.row;
    if (built != kResultOk) {
        // The description cannot make a job: the handle carries none.
        *handle = h;
        return kResultFailed;
    }
    // init cannot be null here, because BuildJobSettings answers a null record with
    // kResultUnknownWord.
    OUTPUT_CALLBACK_STRUCT_tag output{{0, 0, 0, 0}, &write_stream_bytes, init->stream};
    PrintJob* job = nullptr;
    // settings.page_extent may point into description itself, so the settings go by address and
    // are not copied on the way.
    const int status = job_init_with(&job, &description.settings, &output, hooks);
    // Only this status discards the handle. Any other failing status keeps it, together with the
    // job pointer that was set.
    if (status == kJobNoObject) {
        delete h;
        return map_status(status);
    }
    h->job = job;
    *handle = h;
    return map_status(status);
}

}  // namespace inkdrv

using inkdrv::kResultFailed;
using inkdrv::kResultUnknownWord;

extern "C" {

// Like the other exported functions, this turns every C++ exception into kResultFailed, since none
// may cross into a C host.
LIBPRT_API int libprt_init(PRT_HANDLE_STRUCT_tag** handle, const PRT_INIT_STRUCT_tag* init) {
    try {
        return inkdrv::InitWithHooks(handle, init, nullptr);
    } catch (...) {
        return kResultFailed;
    }
}

// Keywords and ranges are checked before the job is touched, so a refused word leaves the page
// state as it was.
LIBPRT_API int libprt_page_init(PRT_HANDLE_STRUCT_tag* handle, const PRT_PAGE_STRUCT_tag* page) {
    try {
        if (handle == nullptr) return kResultFailed;
        if (page == nullptr) return kResultUnknownWord;
        const int32_t kind = inkdrv::find_option(inkdrv::kOptPageKind, page->page_kind);
        if (kind == -1) return kResultUnknownWord;
        // A result of -1 needs no test here: check_halftone gives unlisted codes no mask bit and
        // so refuses them below.
        const int32_t halftone = inkdrv::find_option(inkdrv::kOptHalftone, page->halftone);
        for (int v : {page->brightness, page->contrast, page->saturation, page->offset0,
                      page->offset1, page->offset2}) {
            // Both ends are allowed: 50 and -50 pass, 51 is refused.
            if (!inkdrv::AdjustmentInRange(v)) return kResultUnknownWord;
        }
        // The fields are filled by position, and the six adjustments share one type, so the
        // compiler would not notice two of them swapped.
        const PAGE_PARAM_STRUCT_tag record{1,
                                           kind,
                                           0,
                                           halftone,
                                           page->brightness,
                                           page->contrast,
                                           page->saturation,
                                           page->offset0,
                                           page->offset1,
                                           page->offset2,
                                           inkdrv::kInterfaceGamma,
                                           0,
                                           nullptr,
                                           0};
        if (inkdrv::check_halftone(halftone, handle->row)) return kResultUnknownWord;
        return map_status(job_page_init(handle->job, &record));
    } catch (...) {
        return kResultFailed;
    }
}

LIBPRT_API int libprt_out(PRT_HANDLE_STRUCT_tag* handle, const PRT_OUT_STRUCT_tag* out) {
    try {
        return out == nullptr ? inkdrv::RefuseMissingRows(handle)
                              : inkdrv::OutputRows(handle, out->width, out->bytes_per_row,
                                                   out->rows, out->data, nullptr);
    } catch (...) {
        return kResultFailed;
    }
}

// With a null second image this does the same as libprt_out.
LIBPRT_API int libprt_out_at(PRT_HANDLE_STRUCT_tag* handle, const PRT_OUT_AT_STRUCT_tag* out) {
    try {
        return out == nullptr ? inkdrv::RefuseMissingRows(handle)
                              : inkdrv::OutputRows(handle, out->width, out->bytes_per_row,
                                                   out->rows, out->data, out->second);
    } catch (...) {
        return kResultFailed;
    }
}

LIBPRT_API int libprt_page_end(PRT_HANDLE_STRUCT_tag* handle, int eject) {
    try {
        if (handle == nullptr) return kResultFailed;
        // Any nonzero eject, negative ones included, becomes exactly 1.
        const PAGE_END_PARAM_STRUCT_tag record{1, eject != 0 ? 1 : 0};
        return map_status(job_page_end_with(handle->job, &record));
    } catch (...) {
        return kResultFailed;
    }
}

// The job is ended while the handle still holds it, and then the handle is freed whatever status
// job_end returned. The host must not use the handle again, even after a failing result.
LIBPRT_API int libprt_end(PRT_HANDLE_STRUCT_tag* handle) {
    try {
        if (handle == nullptr) return kResultFailed;
        const int status = job_end(handle->job);
        delete handle;
        return map_status(status);
    } catch (...) {
        return kResultFailed;
    }
}

}  // extern "C"
