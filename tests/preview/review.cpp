// The decoded page against the chart.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "driver/api/job_settings_builder.h"
#include "decoder/print_model.h"
#include "driver/api/tables/option_tables.h"
#include "preview.h"

namespace inkdrv::preview {

namespace {

using inkchart::Rect;

constexpr const char* kFamilies[4] = {"cyan", "magenta", "yellow", "black"};

// Coverage the ramps must gain from white to full strength, and the largest
// fall from one step to the next that halftone noise may cause.
constexpr double kRampRise = 0.25;
constexpr double kRampNoise = 0.01;
// A primary or secondary: at least this much of each of its own inks, at
// most this much of any other.
constexpr double kOwnInk = 0.15;
constexpr double kForeignInk = 0.02;
// Black is dark: its dots take at least half of what the places could
// hold, or (on the finest grids, where one solid of ink is a third of
// that) it lays at least one solid.
constexpr double kBlackCoverage = 0.5;
constexpr double kBlackSolids = 1.0;

std::string Fixed(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

std::string RectText(const Rect& r) {
    return "[" + std::to_string(r.x0) + ", " + std::to_string(r.y0) + ") - (" + std::to_string(r.x1) + ", " +
           std::to_string(r.y1) + ")";
}

// Which families a solid patch prints: bit f for family f.
struct Solid {
    const char* name;
    unsigned own;
};
const Solid kSolids[] = {{"cyan", 1}, {"magenta", 2}, {"yellow", 4}, {"red", 2 | 4}, {"green", 1 | 4}, {"blue", 1 | 2}};

}  // namespace

int InkFamily(uint32_t key) {
    std::string name = inkdecode::ink_name(key);
    for (const char* prefix : {"light ", "dark "})
        if (name.rfind(prefix, 0) == 0) name = name.substr(std::string(prefix).size());
    for (int f = 0; f < 4; ++f)
        if (name == kFamilies[f]) return f;
    return -1;
}

double InkStrength(uint32_t key) { return inkdecode::ink_name(key).rfind("light ", 0) == 0 ? 1.0 / 3.0 : 1.0; }

Review ReviewPage(const Mode& mode, const inkchart::Chart& chart, const Printed& printed) {
    Review rv;
    auto problem = [&](const std::string& s) { rv.problems.push_back(s); };
    if (printed.exit != 0) {
        std::string e = printed.error;
        while (!e.empty() && e.back() == '\n') e.pop_back();
        problem("inkprint exited " + std::to_string(printed.exit) + ": " + e);
        return rv;
    }
    if (!printed.seen.closed) {
        problem("the page's weave context was never closed");
        return rv;
    }
    const int32_t in = mode.row->input_res;
    const int32_t out_h = mode.row->print_hres;
    const int32_t out_v = mode.row->print_vres;
    // Input pixels to dots and rows, as the geometry scales them.
    auto dot_x = [&](int64_t x) { return static_cast<int32_t>(out_h >= in ? x * (out_h / in) : x / (in / out_h)); };
    auto dot_y = [&](int64_t y) { return static_cast<int32_t>(y * (out_v / in)); };

    // Where the chart must land: the host's left margin less the printer's
    // own (the stream's column 0), from the page's first row down.
    const PRT_INIT_STRUCT_tag& init = printed.init;
    const int32_t source = find_option(kOptSourceCode, printed.source.c_str());
    const int32_t left = left_margin_dots(init.left_margin, source, in);
    rv.placed = Rect{dot_x(left), 0, dot_x(left) + dot_x(chart.width), dot_y(chart.height)};

    // Decoded in a window a tenth of an inch larger than the chart: any dot
    // outside it is an anomaly.
    const PRINT_MODE_STRUCT_tag& m = printed.seen.mode;
    inkdecode::DecodeOptions options;
    options.top_offset = m.vertical_base > 0 ? m.vertical_base : m.top_offset;
    options.page_width = rv.placed.x1 + out_h / 10;
    options.page_height = rv.placed.y1 + out_v / 10;
    const inkdecode::DecodeResult d = inkdecode::decode_stream(printed.stream, options);
    for (size_t i = 0; i < d.anomalies.size() && i < 3; ++i) {
        const inkdecode::Anomaly& a = d.anomalies[i];
        problem("stream anomaly " + a.kind + " at byte " + std::to_string(a.offset) +
                (a.row >= 0 ? " (" + inkdecode::ink_name(a.ink) + " row " + std::to_string(a.row) + " column " +
                                  std::to_string(a.col) + ")"
                            : std::string()) +
                ": " + a.detail);
    }
    if (d.anomaly_count > 3) problem(std::to_string(d.anomaly_count) + " stream anomalies in all");
    if (d.malformed) problem("the stream could not be decoded to its end");
    if (d.pages.size() != 1) {
        problem("the stream holds " + std::to_string(d.pages.size()) + " pages, not 1");
        if (d.pages.empty()) return rv;
    }
    const inkdecode::Page& page = d.pages[0];
    if (page.hres != out_h || page.vres != out_v)
        problem("the page is at " + std::to_string(page.hres) + " x " + std::to_string(page.vres) + " dpi, not " +
                std::to_string(out_h) + " x " + std::to_string(out_v));
    // The page length the printer is told: the paper's length.
    const int64_t paper_rows = int64_t{init.paper_length} * (out_v / in);
    if (page.declared_length != paper_rows)
        problem("the page length sent is " + std::to_string(page.declared_length) + " rows, not the paper's " +
                std::to_string(paper_rows));

    // The paper size the printer is told, when the mode sends it: the
    // paper's width and length, both in rows of the print resolution.
    for (const inkdecode::SettingCommand& c : d.settings) {
        if (c.name != "ESC ( S" || c.params.size() != 8) continue;
        auto le32 = [&](size_t i) {
            return static_cast<int64_t>(c.params[i] | (c.params[i + 1] << 8) | (c.params[i + 2] << 16) |
                                        (static_cast<uint32_t>(c.params[i + 3]) << 24));
        };
        const int64_t width = int64_t{init.paper_width} * out_v / in;
        if (le32(0) != width || le32(4) != paper_rows)
            problem("the paper size sent is " + std::to_string(le32(0)) + " x " + std::to_string(le32(4)) + ", not " +
                    std::to_string(width) + " x " + std::to_string(paper_rows));
    }

    // Every ink used, with its family.
    const int levels = printed.seen.bits_per_pixel == 2 ? 3 : 1;
    struct Ink {
        const inkdecode::InkPlane* plane;
        int family;
        double strength;
    };
    std::vector<Ink> inks;
    const inkdecode::DropVolumes drops = inkdecode::page_drop_volumes(page);
    for (const inkdecode::InkPlane& p : page.inks) {
        const int f = InkFamily(p.key);
        if (f < 0) problem("an ink the preview does not know: " + inkdecode::ink_name(p.key));
        if (!mode.color && printed.seen.planes == 1 && f != 3 && p.dot_count > 0)
            problem("a black-ink job prints " + inkdecode::ink_name(p.key));
        inks.push_back(Ink{&p, f, InkStrength(p.key)});
    }
    if (inks.empty()) {
        problem("nothing was printed");
        return rv;
    }

    // The box around every dot.
    int32_t x0 = page.width, y0 = page.height, x1 = -1, y1 = -1;
    for (const Ink& ink : inks) {
        const auto& rows = ink.plane->rows;
        for (size_t y = 0; y < rows.size(); ++y) {
            const std::vector<uint8_t>& row = rows[y];
            for (size_t x = 0; x < row.size(); ++x) {
                if (row[x] == 0) continue;
                x0 = std::min(x0, static_cast<int32_t>(x));
                x1 = std::max(x1, static_cast<int32_t>(x) + 1);
                y0 = std::min(y0, static_cast<int32_t>(y));
                y1 = std::max(y1, static_cast<int32_t>(y) + 1);
            }
        }
    }
    rv.printed = Rect{x0, y0, x1, y1};
    // The frame may sit a plane offset away from its place, no more.
    int32_t tol_x = 2, tol_y = 2;
    for (int p = 0; p < m.planes && p < kWeaveMaxPlanes; ++p) {
        tol_y = std::max(tol_y, std::abs(m.vertical_offset[p]) + 1);
        tol_x = std::max(tol_x, std::abs(m.horizontal_offset[p]) / std::max(m.bits_per_pixel, 1) + 1);
    }
    tol_x = std::max(tol_x, out_h / in);  // a halved or repeated pixel
    if (std::abs(rv.printed.x0 - rv.placed.x0) > tol_x || std::abs(rv.printed.x1 - rv.placed.x1) > tol_x ||
        std::abs(rv.printed.y0 - rv.placed.y0) > tol_y || std::abs(rv.printed.y1 - rv.placed.y1) > tol_y)
        problem("the chart printed at " + RectText(rv.printed) + ", not at " + RectText(rv.placed));

    // Mean coverage of every family over a chart rectangle, shrunk by a
    // margin on every side (edges of halftone cells and plane offsets).
    const int32_t margin_x = std::max(tol_x + 1, out_h / 60);
    const int32_t margin_y = std::max(tol_y + 1, out_v / 60);
    // Patches lose a sixth on every side besides; white areas what plane
    // offsets may move and the 1/200 inch next to printed content where a
    // halftoner's diffused error may still set a dot.
    auto measure = [&](const Rect& r, const std::string& name, bool patch) {
        PatchReading pr;
        pr.name = name;
        Rect d_rect{rv.placed.x0 + dot_x(r.x0), rv.placed.y0 + dot_y(r.y0), rv.placed.x0 + dot_x(r.x1),
                    rv.placed.y0 + dot_y(r.y1)};
        const int32_t sx = patch ? std::max(margin_x, d_rect.width() / 6) : tol_x + out_h / 200;
        const int32_t sy = patch ? std::max(margin_y, d_rect.height() / 6) : tol_y + out_v / 200;
        d_rect = Rect{d_rect.x0 + sx, d_rect.y0 + sy, d_rect.x1 - sx, d_rect.y1 - sy};
        if (d_rect.width() <= 0 || d_rect.height() <= 0) {
            problem(name + " is too small to measure at this resolution");
            return pr;
        }
        const double cells = static_cast<double>(d_rect.width()) * d_rect.height();
        for (const Ink& ink : inks) {
            uint64_t sum = 0;
            for (int32_t y = d_rect.y0; y < d_rect.y1; ++y)
                for (int32_t x = d_rect.x0; x < d_rect.x1; ++x) {
                    const uint8_t v = ink.plane->at(y, x);
                    if (v == 0) continue;
                    sum += v;
                    if (pr.dots++ == 0 || y < pr.first_y || (y == pr.first_y && x < pr.first_x)) {
                        pr.first_x = x;
                        pr.first_y = y;
                        pr.first_ink = inkdecode::ink_name(ink.plane->key);
                    }
                }
            const int model = inkdecode::model_ink(ink.plane->key);
            if (model >= 0) {
                double laid = 0.0;
                for (int32_t y = d_rect.y0; y < d_rect.y1; ++y)
                    for (int32_t x = d_rect.x0; x < d_rect.x1; ++x)
                        laid += drops.picolitres[model][ink.plane->at(y, x) & 3];
                const double solids = inktools::ink::DotSolids(laid / cells, out_h, out_v);
                pr.solids += solids;
                pr.density += solids * inktools::ink::NeutralDensityPerSolid(model);
            }
            const double c = static_cast<double>(sum) / (levels * cells) * ink.strength;
            if (ink.family >= 0) pr.coverage[ink.family] += c;
            pr.total += c;
        }
        return pr;
    };

    // Ramps: coverage of the ramp's own family (all inks for grey and for
    // monochrome jobs) rises from nothing on white to full strength; a
    // monochrome job's ramp rises with the darkness of its full step's grey.
    // The grey ramp rises in neutral density instead: black takes over from
    // cyan, magenta and yellow in the shadows, so fewer dots may lay a
    // darker grey.
    static const char* const kRampNames[inkchart::kRampCount] = {"grey", "cyan", "magenta", "yellow"};
    for (int ramp = 0; ramp < inkchart::kRampCount; ++ramp) {
        std::vector<double> v;
        const bool own_family = mode.color && ramp > 0;
        for (int step = 0; step < inkchart::kRampSteps; ++step) {
            const inkchart::Patch& p = chart.patches[static_cast<size_t>(ramp * inkchart::kRampSteps + step)];
            const PatchReading pr = measure(p.rect, p.name, true);
            rv.patches.push_back(pr);
            v.push_back(own_family ? pr.coverage[ramp - 1] : ramp == 0 ? pr.density : pr.total);
            if (step == 0 && pr.dots != 0)
                problem(p.name + " (white) prints " + std::to_string(pr.dots) + " dots");
            if (step > 0 && v[static_cast<size_t>(step)] < v[static_cast<size_t>(step) - 1] - kRampNoise)
                problem(p.name + ": coverage " + Fixed(v.back()) + " falls below the step before (" +
                        Fixed(v[static_cast<size_t>(step) - 1]) + ")");
        }
        const inkchart::Patch& full = chart.patches[static_cast<size_t>(ramp * inkchart::kRampSteps + inkchart::kRampSteps - 1)];
        const double darkness = own_family ? 1.0 : (255.0 - inkchart::Luma(full.rgb)) / 255.0;
        if (v.back() - v.front() < kRampRise * darkness)
            problem(std::string(kRampNames[ramp]) + " ramp rises only from " + Fixed(v.front()) + " to " + Fixed(v.back()));
    }

    // Primaries and secondaries on their own inks, black dark, white blank.
    for (const inkchart::Patch& p : chart.patches) {
        if (p.ramp >= 0) continue;
        const PatchReading pr = measure(p.rect, p.name, true);
        rv.patches.push_back(pr);
        if (p.name == "white") {
            if (pr.dots != 0) problem("white prints " + std::to_string(pr.dots) + " dots");
            continue;
        }
        if (p.name == "black") {
            if (pr.total < kBlackCoverage && pr.solids < kBlackSolids)
                problem("black prints a coverage of only " + Fixed(pr.total) + " and " + Fixed(pr.solids) + " solids");
            continue;
        }
        if (!mode.color) continue;
        for (const Solid& s : kSolids) {
            if (p.name != s.name) continue;
            for (int f = 0; f < 4; ++f) {
                const bool own = (s.own >> f) & 1;
                if (own && pr.coverage[f] < kOwnInk)
                    problem(p.name + " prints too little " + kFamilies[f] + " (" + Fixed(pr.coverage[f]) + ")");
                if (!own && pr.coverage[f] > kForeignInk)
                    problem(p.name + " prints " + kFamilies[f] + " (" + Fixed(pr.coverage[f]) + ")");
            }
        }
    }

    // White by construction: not a dot.
    for (const Rect& r : chart.white) {
        const PatchReading pr = measure(r, "the white area " + RectText(r), false);
        if (pr.dots != 0)
            problem("the white area " + RectText(r) + " of the chart prints " + std::to_string(pr.dots) + " dots, the first " +
                    pr.first_ink + " at dot " + std::to_string(pr.first_x) + ", row " + std::to_string(pr.first_y) +
                    " (the chart starts at dot " + std::to_string(rv.placed.x0) + ")");
    }

    std::ostringstream s;
    s << mode.Text() << ": chart at " << RectText(rv.printed) << ", " << page.inks.size() << " inks:";
    for (const Ink& ink : inks) s << " " << inkdecode::ink_name(ink.plane->key) << " " << ink.plane->dot_count;
    rv.summary = s.str();
    return rv;
}

}  // namespace inkdrv::preview
