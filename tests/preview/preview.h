// The preview check's harness: the modes of the compiled mode tables, the
// chart printed through inkprint and the library's six functions with the
// weave engine and the band back end watched (every call passes through to
// the library's own unless a test double is asked for), the stream decoded
// by the independent decoder, and the decoded page compared with the chart.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "decoder/stream_decoder.h"
#include "driver/api/tables/mode_tables.h"
#include "driver/output/weave/weave_records.h"
#include "libinkdrv.h"

namespace inkdrv::preview {

// One print mode: a row of a compiled mode table and the keywords that
// select it.
struct Mode {
    bool color = true;
    const MEDIA_MODE_ROW_STRUCT_tag* row = nullptr;
    std::string media;
    std::string resolution;
    std::string quality;
    std::string weave;      // OFF for a row without weave, else ON
    std::string direction;  // what the row requires, else OFF

    // "COLOR_LUDRA_720_PHOTO1440"
    std::string Name() const;
    // "COLOR LUDRA 720 dpi PHOTO1440 (1440 x 720)"
    std::string Text() const;
};

// For test names and messages.
inline void PrintTo(const Mode& m, std::ostream* os) { *os << m.Text(); }

// Every row of both compiled tables (colour, then monochrome).
std::vector<Mode> CompiledModes();

// What the test's seams saw of the one page.
struct Seen {
    int planes = 0;
    int bits_per_pixel = 0;
    int32_t out_hres = 0;
    int32_t out_vres = 0;
    int engine_kind = -1;  // 0 Original, 1 Refine, -1 not reached
    PRINT_MODE_STRUCT_tag mode{};
    bool closed = false;
    std::string failure;  // the first refusal behind the band seam, if any
    int failure_code = 0;  // its result code (-1: a resource that is not there)
};

enum class Backend { kLibrary, kSeparationDouble };

struct Printed {
    int exit = -1;
    std::string error;  // inkprint's standard error
    std::vector<uint8_t> stream;
    Seen seen;
    PRT_INIT_STRUCT_tag init{};  // the numbers inkprint gave libprt_init (no words)
    std::string source;          // its paper-source word
};

// Prints the chart as one page of the mode on the paper through inkprint.
Printed PrintChart(const Mode& mode, const inkchart::Chart& chart, const std::string& paper, Backend backend);

// Why a mode's page did not print, from what the seams saw: the engine and
// the step that refused (or inkprint's own message).
std::string FailureReason(const Mode& mode, const Printed& printed);

// "Original", "Refine" or "no": the engine the page reached.
std::string EngineName(const Printed& printed);

// The page measured against the chart.
struct PatchReading {
    std::string name;
    double coverage[4] = {0, 0, 0, 0};  // cyan, magenta, yellow, black families
    double total = 0;
    double solids = 0;  // ink laid, in solids (the print model's drops)
    double density = 0;  // neutral density of that ink: solids by each ink's mean density
    uint64_t dots = 0;
    int32_t first_x = -1;  // the first dot found (page dots), if any
    int32_t first_y = -1;
    std::string first_ink;
};

struct Review {
    std::vector<std::string> problems;  // empty: the page is right
    std::vector<PatchReading> patches;
    inkchart::Rect placed;    // where the chart's frame is expected, in dots
    inkchart::Rect printed;   // the box around every dot printed
    std::string summary;      // one line on the page
};

// Decodes the stream and checks the page: no anomaly, one page at the
// mode's resolution and length, the chart where it was asked, every ramp
// rising step by step (the grey ramp in neutral density, the others in
// coverage), the primaries and secondaries on their own inks (colour
// modes), no dot on white.
Review ReviewPage(const Mode& mode, const inkchart::Chart& chart, const Printed& printed);

// Ink family of a decoded ink key: 0 cyan, 1 magenta, 2 yellow, 3 black,
// -1 unknown; and its strength (light inks a third).
int InkFamily(uint32_t key);
double InkStrength(uint32_t key);

}  // namespace inkdrv::preview
