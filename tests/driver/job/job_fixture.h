// Shared fixture of the print job tests: settings records as the function
// interface builds them, a capturing output callback, a weave engine that
// records its calls and a band processor that writes known dot rows.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "driver/band/band_processor.h"
#include "driver/job/print_job.h"
#include "support/job_settings.h"

namespace inkdrv::testing {

struct Capture {
    std::vector<uint8_t> bytes;
    int pieces = 0;
    long fail_after = -1;  // refuse once this many bytes were taken
};

inline int CaptureWrite(void* user, char* bytes, unsigned count) {
    Capture* c = static_cast<Capture*>(user);
    if (c->fail_after >= 0 && static_cast<long>(c->bytes.size() + count) > c->fail_after) return 0;
    c->bytes.insert(c->bytes.end(), bytes, bytes + count);
    ++c->pieces;
    return 1;
}

inline OUTPUT_CALLBACK_STRUCT_tag OutputTo(Capture* c) {
    return OUTPUT_CALLBACK_STRUCT_tag{{0, 0, 0, 0}, &CaptureWrite, c};
}

// Weave engine that records its calls.
struct EngineLog {
    int opens = 0;
    int closes = 0;
    int drains = 0;
    int data_puts = 0;
    int blank_puts = 0;
    int fail_drain = 0;       // drains still to refuse
    int fail_open = 0;
    size_t bytes_at_drain = 0;  // captured stream size when the last drain came
    Capture* stream = nullptr;
    std::vector<std::vector<uint8_t>> rows;  // plane-0 bytes of every data line
};

EngineLog& Engine();
const WeaveEngineApi& FakeEngine();

// Band processor writing known rows: row r of a block fills every byte of its
// buffer line with the low byte of (first row of the page + r + 1).
struct ProcessorLog {
    int built = 0;
    int destroyed = 0;
    int bands = 0;
    bool fail_band = false;
    bool throw_on_build = false;
    BAND_PARAM_STRUCT_tag param{};
    PAGE_PARAM_STRUCT_tag page{};
    std::vector<RECT_STRUCT_tag> requests;
    std::vector<const IMAGE_BUF_STRUCT_tag*> selectors;
    // When set, byte b of buffer line `row` of plane p holds pattern(page, p, row, b)
    // instead of the row number; page counts the processors built (0 first).
    uint8_t (*pattern)(int page, int plane, uint32_t row, int32_t byte) = nullptr;
};

ProcessorLog& Processors();
HalftoneBandProcessor* MakeFakeProcessor(const BAND_PARAM_STRUCT_tag* param, void* user);

inline PrintJobHooks FakeHooks() {
    return PrintJobHooks{&MakeFakeProcessor, nullptr, &FakeEngine(), nullptr, nullptr};
}

inline PAGE_PARAM_STRUCT_tag Page(int kind = 5) {
    return PAGE_PARAM_STRUCT_tag{1, kind, 0, 1, 0, 0, 0, 0, 0, 0, 180, 0, nullptr, 0};
}

}  // namespace inkdrv::testing
