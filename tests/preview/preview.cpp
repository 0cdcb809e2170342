/*
 * Prints one chart page per call through inkprint and records what happens inside the library on
 * the way. Wrapper functions stand in for the driver's init call, the band back end and the weave
 * engine; each forwards to the real function and writes what it saw into the file's globals.
 * PrintChart clears the record, picks the back end, runs inkprint and copies the record into its
 * result, and FailureReason later turns that into a message. Because the record is global, pages
 * must be printed one at a time, and a result must be copied out before the next page starts.
 */
#include "preview.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "driver/api/interface.h"
#include "driver/api/tables/option_tables.h"
#include "driver/band/band_backend.h"
#include "driver/band/band_processor.h"
#include "driver/band/halftone_selector.h"
#include "driver/job/print_job.h"
#include "inkprint/inkprint.h"
#include "separation_double.h"

namespace inkdrv::preview {

namespace {

// Walks the option table up to its entry with a null keyword. The first entry with the value wins,
// so a value listed under two keywords yields the earlier one; a value not listed yields "?".
std::string KeywordOf(int table, int32_t value) {
    for (const OPTION_ENTRY_STRUCT_tag* e = option_tables[table]; e->keyword != nullptr; ++e)
        if (e->value == value) return e->keyword;
    return "?";
}

// --- The seams -------------------------------------------------------------

Seen g_seen;
PRT_INIT_STRUCT_tag g_init{};
std::string g_source;
std::string g_stage;  // who asks for the resources being fetched
// Back end for the page being printed. PrintChart sets it before inkprint runs, because SpyInit
// reads it when it builds the hooks.
const void* g_backend_user = nullptr;
// Id of the latest fetch. The step functions receive only bytes, not an id, so their failure
// messages take it from here.
int g_last_resource = -1;

// Keeps only the first failure of a page. A missing resource, for instance, may make the next step
// fail too, and the later message must not hide the cause.
void Note(const std::string& what, int code) {
    if (!g_seen.failure.empty()) return;
    g_seen.failure = what;
    g_seen.failure_code = code;
}

// Two-way choice: any kind other than kRefineEngine reads "Original", even -1. The overload taking
// a Printed tells the unreached case apart.
const char* EngineName(int kind) { return kind == kRefineEngine ? "Refine" : "Original"; }

const BandBackend& Library() { return DefaultBandBackend(); }

int SpyTableCreate(const DEVICE_INFO_STRUCT_tag* device, const HALFTONE_PARAM_STRUCT_tag* halftone,
                   const void* reserved, int* next_id, void** handle) {
    // Set before the library call, so that a fetch from here on is blamed on the table builder
    // until a halftone engine takes over the stage.
    g_stage = "the colour-table builder";
    const int code = Library().table_create(device, halftone, reserved, next_id, handle);
    if (code != 0) Note("the colour-table builder refused to start (" + std::to_string(code) + ")", code);
    return code;
}

int SpyTableStep(void* handle, const void* resource, size_t size, int* next_id) {
    const int code = Library().table_step(handle, resource, size, next_id);
    if (code != 0)
        Note("the colour-table builder answered " + std::to_string(code) + " to resource " +
                 std::to_string(g_last_resource),
             code);
    return code;
}

// A null table carries no result code, so the failure is noted with code 0.
COLOR_LUT_STRUCT_tag* SpyTableLut(void* handle) {
    COLOR_LUT_STRUCT_tag* lut = Library().table_lut(handle);
    if (lut == nullptr) Note("the colour-table builder gave no colour table", 0);
    return lut;
}

int SpyHalftoneCreate(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* lut1,
                      const COLOR_LUT_STRUCT_tag* lut2, const void* reserved, int* first_id, void** handle) {
    // Recorded before the engine is created: the refusal message below and those of the later
    // steps all take the engine's name from it.
    g_seen.engine_kind = halftone_engine_for(*param);
    g_stage = std::string("the ") + EngineName(g_seen.engine_kind) + " halftone engine";
    const int code = Library().halftone_create(param, lut1, lut2, reserved, first_id, handle);
    if (code != 0)
        Note(std::string("the ") + EngineName(g_seen.engine_kind) + " halftone engine refused to start (" +
                 std::to_string(code) + ")",
             code);
    return code;
}

int SpyHalftoneSetTable(void* handle, const void* resource, size_t size, int* next_id) {
    const int code = Library().halftone_set_table(handle, resource, size, next_id);
    if (code != 0)
        Note(std::string("the ") + EngineName(g_seen.engine_kind) + " halftone engine answered " +
                 std::to_string(code) + " to resource " + std::to_string(g_last_resource),
             code);
    return code;
}

int SpyHalftoneProcess(void* handle, const uint8_t* const* in, uint8_t* const* out, uint32_t stride, int phase,
                       uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no, int r1, const void* r2) {
    const int code = Library().halftone_process(handle, in, out, stride, phase, width, x0, lines, line_no, r1, r2);
    if (code != 0)
        Note(std::string("the ") + EngineName(g_seen.engine_kind) + " halftone engine answered " +
                 std::to_string(code) + " to rows at line " + std::to_string(line_no),
             code);
    return code;
}

// Every fetch of the watched back end passes here. If id 12 were missing while the tables are
// built, the note would read "the colour-table builder asks for built-in resource 12, which is not
// there", with code -1.
ResourceBlob SpyFetch(int id) {
    g_last_resource = id;
    const ResourceBlob blob = Library().fetch(id);
    if (blob.data == nullptr)
        Note(g_stage + " asks for built-in resource " + std::to_string(id) + ", which is not there", -1);
    return blob;
}

// The initialiser is positional and must follow the field order of BandBackend. The two destroy
// entries are the library's own, as there is nothing to record in them.
const BandBackend& SpyBackend() {
    static const BandBackend backend = {&SpyTableCreate,      &SpyTableStep,      &SpyTableLut,
                                        Library().table_destroy, &SpyHalftoneCreate, &SpyHalftoneSetTable,
                                        &SpyHalftoneProcess,  Library().halftone_destroy, &SpyFetch};
    return backend;
}

HalftoneBandProcessor* SpyFactory(const BAND_PARAM_STRUCT_tag* param, void* user) {
    if (param != nullptr && param->geometry != nullptr) {
        g_seen.planes = param->geometry->GetPlanes();
        g_seen.bits_per_pixel = param->geometry->GetBitsPerPixel();
        g_seen.out_hres = param->geometry->GetOutRes().horizontal;
        g_seen.out_vres = param->geometry->GetOutRes().vertical;
        // The separation double learns the page's plane count here, before the band processor that
        // may use it is created.
        DoublePlanes() = g_seen.planes;
    }
    return CreateBandProcessor(param, user);
}

// The weave engine's convention is the reverse of the band back end's: zero means refusal here,
// while there zero means success.
int SpyOpen2(WEAVE_CONTEXT_STRUCT_tag** context, TAG_HEAD head, uint16_t hres, uint16_t vres, TAG_MEDIA media,
             uint32_t flags, uint32_t output_x, uint32_t bytes_per_line, long lines, HOST_BLOCK_STRUCT_tag* host,
             const PAGE_INFO_STRUCT_tag* info) {
    const int ok = DefaultWeaveEngine().open2(context, head, hres, vres, media, flags, output_x, bytes_per_line, lines,
                                              host, info);
    if (!ok)
        Note("the weave engine refused to open the page (head " + std::to_string(head) + ", " + std::to_string(hres) +
                 " x " + std::to_string(vres) + " dpi, " + std::to_string(lines) + " lines of " +
                 std::to_string(bytes_per_line) + " bytes)",
             0);
    return ok;
}

int SpyPutLines(WEAVE_CONTEXT_STRUCT_tag* context, const RASTER_INPUT_STRUCT_tag* input, int end, int may_print,
                int blank) {
    const int ok = DefaultWeaveEngine().put_lines(context, input, end, may_print, blank);
    // The error number is read from the context, so a refusal with a null context goes unnoted.
    if (!ok && context != nullptr)
        Note("the weave engine refused lines (error " + std::to_string(context->pass_state.error) + ")", 0);
    return ok;
}

int SpyClose(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (context != nullptr) {
        // The mode is copied before the real close runs, while the context is still valid.
        // ReviewPage needs it for offsets and tolerances, and reports a page whose closed flag was
        // never set.
        g_seen.mode = context->mode;
        g_seen.closed = true;
    }
    return DefaultWeaveEngine().close(context);
}

const WeaveEngineApi kSpyEngine = {&SpyOpen2, &SpyPutLines, &SpyClose};

// A constant time keeps the hooked clock from varying between runs.
time_t FixedClock(void*) { return 1700000000; }

int SpyInit(PRT_HANDLE_STRUCT_tag** handle, const PRT_INIT_STRUCT_tag* init) {
    if (init != nullptr) {
        // A shallow copy, so the numbers can be kept but every pointer in it must be cleared. Only
        // the paper source survives, as an owned string, because ReviewPage looks it up to find
        // the left margin.
        g_init = *init;
        g_source = init->paper_source != nullptr ? init->paper_source : "";
        // The words point into the caller's strings: not kept.
        g_init.stream = nullptr;
        g_init.paper_size = g_init.color = g_init.resolution = g_init.direction = g_init.paper_source = nullptr;
        g_init.media = g_init.quality = g_init.weave = g_init.ink_set = g_init.page_extent = nullptr;
    }
    const PrintJobHooks hooks{&SpyFactory, const_cast<void*>(g_backend_user), &kSpyEngine, &FixedClock, nullptr};
    return InitWithHooks(handle, init, &hooks);
}

// Only init is replaced; the hooks it installs bring in the other wrappers, so the remaining five
// entries are the library's own.
const inkprint::DriverApi kDriver = {&SpyInit, &libprt_page_init, &libprt_out, &libprt_out_at, &libprt_page_end,
                                     &libprt_end};

std::string ReadAll(std::FILE* f) {
    std::string s;
    // The stream was just written through the same handle in the case of inkprint's error output,
    // so reading must start again from the beginning.
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

}  // namespace

std::string Mode::Name() const {
    return std::string(color ? "COLOR" : "MONO") + "_" + media + "_" + resolution + "_" + quality;
}

std::string Mode::Text() const {
    return std::string(color ? "COLOR" : "MONO") + " " + media + " " + resolution + " dpi " + quality + " (" +
           std::to_string(row->print_hres) + " x " + std::to_string(row->print_vres) + ")";
}

std::vector<Mode> CompiledModes() {
    std::vector<Mode> modes;
    for (bool color : {true, false}) {
        // A row with a negative media ends each table. Modes keep a pointer to their row rather
        // than a copy.
        for (const MEDIA_MODE_ROW_STRUCT_tag* r = color ? color_mode_table : mono_mode_table; r->media >= 0; ++r) {
            Mode m;
            m.color = color;
            m.row = r;
            m.media = KeywordOf(kOptMedia, r->media);
            m.resolution = KeywordOf(kOptResolution, r->input_res);
            m.quality = KeywordOf(kOptQuality, r->quality);
            m.weave = r->weave != 0 ? "ON" : "OFF";
            // Only direction rule 1 asks for ON; every other rule is passed as OFF.
            m.direction = r->direction_rule == 1 ? "ON" : "OFF";
            modes.push_back(m);
        }
    }
    return modes;
}

// With the separation double the table and halftone wrappers are bypassed, so the engine kind
// stays -1 and only the weave wrappers can note a failure.
Printed PrintChart(const Mode& mode, const inkchart::Chart& chart, const std::string& paper, Backend backend) {
    Printed p;
    g_seen = Seen{};
    g_init = PRT_INIT_STRUCT_tag{};
    g_last_resource = -1;
    g_stage.clear();
    g_backend_user = backend == Backend::kLibrary ? &SpyBackend() : &SeparationBackend();

    // The process id and mode name keep the temporary files of test processes running side by side
    // apart.
    const std::string base = ::testing::TempDir() + "/preview_" + std::to_string(getpid()) + "_" + mode.Name();
    const std::string image = base + ".ppm";
    const std::string stream = base + ".prn";
    if (!inkchart::WriteChart(chart, image)) {
        p.error = "cannot write " + image;
        return p;
    }
    std::FILE* err = std::tmpfile();
    inkprint::HostIo io;
    io.err = err;
    io.out = nullptr;
    const std::vector<std::string> args = {image,          "--color",     mode.color ? "COLOR" : "MONO",
                                           "--media",      mode.media,    "--resolution",
                                           mode.resolution, "--quality",  mode.quality,
                                           "--weave",      mode.weave,    "--direction",
                                           mode.direction, "--paper",     paper,
                                           "-o",           stream};
    p.exit = inkprint::RunInkprint(args, kDriver, io);
    p.error = ReadAll(err);
    std::fclose(err);
    // If inkprint left no stream file, the stream stays empty and the exit code and error text
    // tell why.
    if (std::FILE* f = std::fopen(stream.c_str(), "rb")) {
        const std::string s = ReadAll(f);
        p.stream.assign(s.begin(), s.end());
        std::fclose(f);
    }
    std::remove(image.c_str());
    std::remove(stream.c_str());
    p.seen = g_seen;
    p.init = g_init;
    p.source = g_source;
    return p;
}

std::string EngineName(const Printed& printed) {
    return printed.seen.engine_kind == kRefineEngine     ? "Refine"
           : printed.seen.engine_kind == kOriginalEngine ? "Original"
                                                         : "no";
}

// Prefers the failure noted inside the library, then inkprint's error text, then the bare exit
// code. With nothing noted, no text and exit 2, the reason reads "inkprint exited 2". Trailing
// newlines go so that the engine name stays on the same line.
std::string FailureReason(const Mode& mode, const Printed& printed) {
    std::string why = printed.seen.failure;
    if (why.empty()) why = printed.error.empty() ? "inkprint exited " + std::to_string(printed.exit) : printed.error;
    while (!why.empty() && why.back() == '\n') why.pop_back();
    return mode.Text() + ": " + why + " [" + EngineName(printed) + " engine]";
}

}  // namespace inkdrv::preview
