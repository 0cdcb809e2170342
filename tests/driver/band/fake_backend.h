// A recording stand-in for the colour-table builder, the halftone selector
// and the resource lookup behind a band processor.  Tables and engines are
// heap objects, so anything left unreleased shows up under LeakSanitizer and
// in the live counts.  The engine reads its input rows the way the real ones
// do (one pixel, or two when halving, per output dot), so a row handed on
// too short shows up under AddressSanitizer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/band/band_backend.h"
#include "driver/band/band_processor.h"
#include "driver/halftone/original/original_engine.h"

namespace inkdrv::testing {

struct ProcessCall {
    uint32_t lines = 0;
    uint32_t line_no = 0;
    uint32_t width = 0;
    uint32_t x0 = 0;
    uint32_t plane_stride = 0;
    int phase = 0;
    const uint8_t* out[2] = {nullptr, nullptr};
    std::vector<uint8_t> in[4];  // the bytes the engine read; empty for a null row
    bool null_in[4] = {true, true, true, true};
    bool same_rows = false;  // in[1] is in[0]
};

struct FakeBand {
    // What the builder asks for after its create (then -1), and the engine.
    std::vector<int> table_ids = {0, 11};
    std::vector<int> engine_ids = {200, 201};
    // Failures: the index of the call that fails (-1 none).
    int fail_table_create = -1;
    int fail_table_step = -1;
    int fail_fetch = -1;  // a resource id without a table
    bool null_lut = false;
    int fail_engine_create = 0;  // the code the engine's create answers
    int fail_engine_step = -1;
    int fail_process = -1;
    int fail_destroy = 0;  // the code every destroy answers

    // Log.
    std::vector<std::string> events;
    std::vector<ProcessCall> calls;
    std::vector<DEVICE_INFO_STRUCT_tag> devices;  // at each table create
    HALFTONE_PARAM_STRUCT_tag halftone{};         // at the engine create
    const COLOR_LUT_STRUCT_tag* luts[2] = {nullptr, nullptr};
    int live_tables = 0;
    int live_engines = 0;
    int table_creates = 0;
    int table_steps = 0;
    int engine_steps = 0;

    // Walk events only: P (process), F (feed), S (skip).
    std::vector<std::string> Walk() const {
        std::vector<std::string> w;
        for (const std::string& e : events)
            if (!e.empty() && (e[0] == 'P' || e[0] == 'F' || e[0] == 'S')) w.push_back(e);
        return w;
    }
};

inline FakeBand& Fake() {
    static FakeBand fake;
    return fake;
}

struct FakeTable {
    COLOR_LUT_STRUCT_tag lut{};
    size_t next = 0;
};

struct FakeHalftoneEngine {
    HALFTONE_PARAM_STRUCT_tag param{};
    size_t next = 0;
};

// Resource blobs: four bytes holding the id.
inline ResourceBlob FakeFetch(int id) {
    static uint8_t blobs[1000][4];
    FakeBand& f = Fake();
    f.events.push_back("fetch " + std::to_string(id));
    if (id == f.fail_fetch || id < 0 || id >= 1000) return {};
    uint8_t* b = blobs[id];
    b[0] = static_cast<uint8_t>(id);
    b[1] = static_cast<uint8_t>(id >> 8);
    b[2] = b[3] = 0;
    return {b, 4};
}

inline int BlobId(const void* resource) {
    const uint8_t* b = static_cast<const uint8_t*>(resource);
    return b[0] | (b[1] << 8);
}

inline int FakeTableCreate(const DEVICE_INFO_STRUCT_tag* device, const HALFTONE_PARAM_STRUCT_tag*, const void*,
                           int* next_id, void** handle) {
    FakeBand& f = Fake();
    const int call = f.table_creates++;
    f.devices.push_back(*device);
    f.events.push_back("table_create " + std::to_string(device->doc_kind));
    *next_id = 0;
    if (call == f.fail_table_create) return kResultAllocFailed;
    FakeTable* t = new FakeTable;
    t->lut.cmm_id = device->doc_kind;  // marks whose table it is
    *next_id = f.table_ids.empty() ? -1 : f.table_ids[0];
    t->next = 1;
    *handle = t;
    ++f.live_tables;
    return 0;
}

inline int FakeTableStep(void* handle, const void* resource, size_t size, int* next_id) {
    FakeBand& f = Fake();
    auto* t = static_cast<FakeTable*>(handle);
    f.events.push_back("table_step " + std::to_string(BlobId(resource)) + " size " + std::to_string(size));
    if (f.table_steps++ == f.fail_table_step) return kResultBadTable;
    *next_id = t->next < f.table_ids.size() ? f.table_ids[t->next++] : -1;
    return 0;
}

inline COLOR_LUT_STRUCT_tag* FakeTableLut(void* handle) {
    Fake().events.push_back("table_lut");
    if (Fake().null_lut) return nullptr;
    return &static_cast<FakeTable*>(handle)->lut;
}

inline int FakeTableDestroy(void* handle) {
    FakeBand& f = Fake();
    f.events.push_back("table_destroy " + std::to_string(static_cast<FakeTable*>(handle)->lut.cmm_id));
    delete static_cast<FakeTable*>(handle);
    --f.live_tables;
    return f.fail_destroy;
}

inline int FakeEngineCreate(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* lut1,
                            const COLOR_LUT_STRUCT_tag* lut2, const void*, int* first_id, void** handle) {
    FakeBand& f = Fake();
    f.events.push_back("engine_create");
    f.halftone = *param;
    f.luts[0] = lut1;
    f.luts[1] = lut2;
    if (f.fail_engine_create != 0) return f.fail_engine_create;
    FakeHalftoneEngine* e = new FakeHalftoneEngine;
    e->param = *param;
    *first_id = f.engine_ids.empty() ? -1 : f.engine_ids[0];
    e->next = 1;
    *handle = e;
    ++f.live_engines;
    return 0;
}

inline int FakeEngineStep(void* handle, const void* resource, size_t size, int* next_id) {
    FakeBand& f = Fake();
    auto* e = static_cast<FakeHalftoneEngine*>(handle);
    f.events.push_back("engine_step " + std::to_string(BlobId(resource)) + " size " + std::to_string(size));
    if (f.engine_steps++ == f.fail_engine_step) return kResultBadTable;
    *next_id = e->next < f.engine_ids.size() ? f.engine_ids[e->next++] : -1;
    return 0;
}

inline int PixelBytes(int32_t color_kind) {
    switch (color_kind) {
        case 0: return 1;
        case 1:
        case 2: return 3;
        default: return 4;
    }
}

inline std::string LineId(const std::vector<uint8_t>& bytes, bool null) {
    return null ? "-" : std::to_string(bytes.empty() ? -1 : bytes[0]);
}

inline int FakeProcess(void* handle, const uint8_t* const* in, uint8_t* const* out, uint32_t plane_stride,
                       int phase, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no, int, const void*) {
    FakeBand& f = Fake();
    const auto* e = static_cast<FakeHalftoneEngine*>(handle);
    ProcessCall c;
    c.lines = lines;
    c.line_no = line_no;
    c.width = width;
    c.x0 = x0;
    c.plane_stride = plane_stride;
    c.phase = phase;
    c.out[0] = out[0];
    c.out[1] = out[1];
    // Pixels read for `width` dots: two per dot when halving, else one for
    // every (code + 1) dots, rounded up.
    const int32_t code = e->param.repeat_code;
    const size_t pixels = code < 0 ? size_t{width} * static_cast<size_t>(1 - code)
                                   : (size_t{width} + static_cast<size_t>(code)) / static_cast<size_t>(code + 1);
    const int bpp = PixelBytes(e->param.color_kind);
    for (int k = 0; k < 4; ++k) {
        if (in[k] == nullptr || (k % 2 == 1 && lines < 2)) continue;
        const size_t n = pixels * static_cast<size_t>(k < 2 ? bpp : 1);
        c.in[k].assign(in[k], in[k] + n);
        c.null_in[k] = false;
    }
    c.same_rows = in[0] == in[1];
    std::string ev = "P" + std::to_string(lines) + "@" + std::to_string(line_no) + " " +
                     LineId(c.in[0], c.null_in[0]) + " " + LineId(c.in[1], c.null_in[1]);
    if (!c.null_in[2]) ev += " s" + LineId(c.in[2], false) + " s" + LineId(c.in[3], c.null_in[3]);
    f.events.push_back(ev);
    const bool fail = static_cast<int>(f.calls.size()) == f.fail_process;
    f.calls.push_back(std::move(c));
    return fail ? original::kSpanTooWide : 0;
}

inline int FakeEngineDestroy(void* handle) {
    FakeBand& f = Fake();
    f.events.push_back("engine_destroy");
    delete static_cast<FakeHalftoneEngine*>(handle);
    --f.live_engines;
    return f.fail_destroy;
}

inline const BandBackend& FakeBackend() {
    static const BandBackend backend = {&FakeTableCreate,  &FakeTableStep,  &FakeTableLut,
                                        &FakeTableDestroy, &FakeEngineCreate, &FakeEngineStep,
                                        &FakeProcess,      &FakeEngineDestroy, &FakeFetch};
    return backend;
}

// A sink that logs "F n" and "S n" into the fake's events; it refuses the
// call numbered fail_at (0 first).
class RecordingSink : public BandSinkBase {
public:
    int FeedLines(unsigned long n) override { return Log("F", n); }
    int SkipLines(unsigned long n) override { return Log("S", n); }
    int fail_at = -1;

private:
    int Log(const char* what, unsigned long n) {
        Fake().events.push_back(std::string(what) + std::to_string(n));
        return calls_++ == fail_at ? 0 : 1;
    }
    int calls_ = 0;
};

}  // namespace inkdrv::testing
