/*
 * Turns command-line words into a complete print mode, and that mode into the page geometry and
 * records the library takes. ParseOptions stores keywords unchecked; ResolveMode then tests them
 * against the library's tables and fills the open ones from the best matching mode row. Only after
 * that are the options ready for LayOut's resolution and for MakeInitRecord and MakePageRecord.
 * One table of keyword options drives parsing, checking and the help text, so the three stay in
 * step.
 */
#include "inkprint/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/api/tables/mode_tables.h"
#include "driver/api/tables/option_tables.h"

namespace inkprint {

namespace {

using inkdrv::find_option;
using inkdrv::option_tables;

// The number options run from minus this to plus this. The error message and the help text spell
// out 50 themselves and must change with it.
constexpr int kAdjustLimit = 50;

// A keyword option: its name, what it names and its table.
struct KeywordOption {
    const char* name;
    // The wording used in "unknown ..." messages.
    const char* what;
    int table;
    // A pointer to member, so that one loop can store, check or read each keyword option without
    // naming its field.
    std::string Options::*field;
    const char* note;  // for the help text
};

// The order here is the order in the help text and the order in which ResolveMode checks words. A
// new row is parsed, checked and listed at once, but reaches the library only if MakeInitRecord or
// MakePageRecord passes its field on.
const KeywordOption kKeywordOptions[] = {
    {"paper", "paper size", inkdrv::kOptPaperSize, &Options::paper, "paper size (default A4)"},
    {"color", "colour", inkdrv::kOptColorFlag, &Options::color, "colour or grey (default COLOR)"},
    {"resolution", "resolution", inkdrv::kOptResolution, &Options::resolution,
     "input resolution in dpi: one image pixel is one dot (default: from the mode)"},
    {"media", "media", inkdrv::kOptMedia, &Options::media, "media (default: from the mode, PURVO first)"},
    {"quality", "quality", inkdrv::kOptQuality, &Options::quality, "print quality (default: from the mode)"},
    {"weave", "weave", inkdrv::kOptWeave, &Options::weave, "weave (default: ON where the mode has one)"},
    {"direction", "direction", inkdrv::kOptDirection, &Options::direction,
     "ON prints in both directions (default: what the mode requires, else OFF)"},
    {"source", "paper source", inkdrv::kOptSourceCode, &Options::source, "paper source (default AUTO)"},
    {"ink-set", "ink set", inkdrv::kOptInkSet, &Options::ink_set, "ink set (default DEFAULT)"},
    {"extent", "page extent", inkdrv::kOptExtentKind, &Options::extent, "page extent (default NONE)"},
    {"page-kind", "page kind", inkdrv::kOptPageKind, &Options::page_kind, "kind of every page (default PHOTO)"},
    {"halftone", "halftone", inkdrv::kOptHalftone, &Options::halftone, "halftone (default ED)"},
};

// Either field is set and the value goes there, or field is null and index picks the element of
// Options::offset. The index of -1 on the other rows is not used.
struct NumberOption {
    const char* name;
    int Options::*field;
    int index;  // for the offsets
};

const NumberOption kNumberOptions[] = {
    {"brightness", &Options::brightness, -1}, {"contrast", &Options::contrast, -1},
    {"saturation", &Options::saturation, -1}, {"offset0", nullptr, 0},
    {"offset1", nullptr, 1},                  {"offset2", nullptr, 2},
};

// Paper sizes in tenths of a millimetre, width by length.
struct Paper {
    const char* keyword;
    int32_t width;
    int32_t length;
};

// ResolveMode wants a paper keyword both in the library's table and here; one that only the
// library knows ends in "no size known". Width comes first even where it is the longer side, as
// for PP200.
const Paper kPapers[] = {
    {"A6", 1050, 1480},     {"A5", 1480, 2100},     {"A4", 2100, 2970},      {"B5", 1820, 2570},
    {"LGL", 2159, 3556},    {"LT", 2159, 2794},     {"L", 890, 1270},        {"2L", 1270, 1780},
    {"EXE", 1842, 2667},    {"HLT", 1397, 2159},    {"INDEX5", 1270, 2032},  {"INDEX8", 2032, 2540},
    {"ENV10", 1048, 2413},  {"ENVDL", 1100, 2200},  {"ENVC6", 1140, 1620},   {"ENV5X8", 1270, 2032},
    {"PP100", 1000, 1480},  {"PP200", 2000, 1480},  {"4X6FULL", 1016, 1524}, {"PANORAM", 2100, 5940},
};

// A paper source the library knows but refuses: no print mode serves it.
bool RefusedSource(const char* word) { return std::strcmp(word, "T4AUTO") == 0; }

// Whether the source word is one the library prints with: both source tables
// know it and the library does not refuse it.
bool UsableSource(const char* word) {
    // find_option answers -1 for a word that is not in the table. The callers look the word up in
    // the source code table, and this adds the second one.
    return find_option(inkdrv::kOptSourceBits, word) != -1 && !RefusedSource(word);
}

// Keywords of a table, space-separated; for the source, only the usable ones.
std::string Keywords(int table) {
    std::string s;
    // The tables have no stored length; an entry with a null keyword ends them.
    for (const OPTION_ENTRY_STRUCT_tag* e = option_tables[table]; e->keyword != nullptr; ++e) {
        if (table == inkdrv::kOptSourceCode && !UsableSource(e->keyword)) continue;
        if (!s.empty()) s += ' ';
        s += e->keyword;
    }
    return s;
}

// Used for words from the user. The source needs the extra test because its table also holds words
// the library refuses, and Keywords leaves the same ones out of the list it offers.
bool KnownKeyword(int table, const std::string& word) {
    if (find_option(table, word.c_str()) == -1) return false;
    if (table == inkdrv::kOptSourceCode) return UsableSource(word.c_str());
    return true;
}

// The first keyword of a table with the value, or "?".
std::string KeywordOf(int table, int32_t value) {
    // Where several keywords share a value, the earliest wins, so ResolveMode writes back one
    // fixed spelling.
    for (const OPTION_ENTRY_STRUCT_tag* e = option_tables[table]; e->keyword != nullptr; ++e)
        if (e->value == value) return e->keyword;
    return "?";
}

// Tells whether a mode row's rule allows the requested direction: 0 demands OFF, 1 demands ON and
// 2 takes either. An unlisted rule refuses both, so such a row is skipped once a direction is
// given.
bool DirectionHolds(int16_t rule, bool on) {
    switch (rule) {
        case 0: return !on;
        case 1: return on;
        case 2: return true;
        default: return false;
    }
}

// Rules 1 and 2 put no condition on the ink set; the other listed rules each demand one value from
// the ink set table. An unlisted rule matches nothing, so its row cannot be chosen.
bool InkSetHolds(int16_t rule, int32_t ink_set) {
    switch (rule) {
        case 0:
        case 3: return ink_set == 3;
        case 1:
        case 2: return true;
        case 4: return ink_set == 6;
        case 5: return ink_set == 100;
        case 6: return ink_set == 101;
        default: return false;
    }
}

// Shared by the help text and the "no print mode" message, so both name a mode alike. The
// resolution is printed as its number, not looked up as a keyword.
std::string ModeText(const MEDIA_MODE_ROW_STRUCT_tag& r) {
    return KeywordOf(inkdrv::kOptMedia, r.media) + " " + std::to_string(r.input_res) + " " +
           KeywordOf(inkdrv::kOptQuality, r.quality);
}

// Accepts a whole decimal number from lo to hi and leaves *out untouched on failure.
bool ParseInt(const std::string& s, long lo, long hi, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol reports overflow only through errno and does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Testing *end refuses trailing text: "12x" stops at the x and "1.5" at the point.
    if (errno != 0 || end == s.c_str() || *end != 0 || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

// Walks the arguments once, so a repeated option keeps its last value while inputs add up in
// order. On failure *o may be partly filled and should not be used.
bool ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error) {
    bool only_inputs = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is an input, standing for standard input, and so is an empty argument;
        // testing for empty first keeps a[0] meaningful. After "--" even words that start with a
        // dash are inputs.
        if (only_inputs || a == "-" || a.empty() || a[0] != '-') {
            o->inputs.push_back(a);
            continue;
        }
        if (a == "--") {
            only_inputs = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            o->help = true;
            continue;
        }
        // Writes the same field as --color, so whichever of the two comes later wins.
        if (a == "--mono") {
            o->color = "MONO";
            continue;
        }
        // --name value, --name=value, -o value
        std::string name;
        std::string value;
        bool has_value = false;
        if (a == "-o") {
            name = "output";
        } else if (a.rfind("--", 0) == 0) {
            // Splits at the first '=', so the value may contain more of them: "--output=a=b" has
            // its first at 8, giving the six-letter name "output" and the value "a=b".
            const size_t eq = a.find('=');
            name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                // Kept apart from value being empty, so that "--media=" does not swallow the next
                // argument. The empty word it stores counts as not given in ResolveMode.
                has_value = true;
            }
        } else {
            *error = "unknown option " + a;
            return false;
        }
        const KeywordOption* kw = std::find_if(std::begin(kKeywordOptions), std::end(kKeywordOptions),
                                               [&](const KeywordOption& k) { return name == k.name; });
        const NumberOption* num = std::find_if(std::begin(kNumberOptions), std::end(kNumberOptions),
                                               [&](const NumberOption& k) { return name == k.name; });
        // Checked before a value is fetched, so an unknown option at the end is called unknown and
        // not said to need a value.
        const bool known = kw != std::end(kKeywordOptions) || num != std::end(kNumberOptions) ||
                           name == "output" || name == "fit";
        if (!known) {
            *error = "unknown option " + a;
            return false;
        }
        if (!has_value) {
            if (i + 1 >= args.size()) {
                *error = "option " + a + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, which is what lets "--brightness
            // -10" work. Moving i on keeps it from being parsed again as an option.
            value = args[++i];
        }
        if (kw != std::end(kKeywordOptions)) {
            // Stored without a check; ResolveMode tests the word later and can then list the
            // accepted ones.
            o->*(kw->field) = value;
        } else if (num != std::end(kNumberOptions)) {
            int v = 0;
            if (!ParseInt(value, -kAdjustLimit, kAdjustLimit, &v)) {
                *error = "--" + name + " takes a whole number from -50 to 50, not \"" + value + "\"";
                return false;
            }
            if (num->field != nullptr) {
                o->*(num->field) = v;
            } else {
                o->offset[num->index] = v;
            }
        } else if (name == "output") {
            if (value.empty()) {
                *error = "empty output file name";
                return false;
            }
            o->output = value;
        } else {
            if (value == "auto") {
                o->fit = Fit::kAuto;
            } else if (value == "fill") {
                o->fit = Fit::kFill;
            } else {
                *error = "--fit takes auto or fill, not \"" + value + "\"";
                return false;
            }
        }
    }
    return true;
}

// Checks the given words, picks a row of the mode table that satisfies them all and writes its
// values back. On success media, resolution, quality, weave and direction are all filled in; on
// failure *error is set and the options are as they were.
bool ResolveMode(Options* o, std::string* error) {
    // Every word given must be one of its table's.
    for (const KeywordOption& k : kKeywordOptions) {
        const std::string& word = o->*(k.field);
        // An empty word leaves the choice to the mode, so it is not an error.
        if (word.empty()) continue;
        if (!KnownKeyword(k.table, word)) {
            *error = std::string("unknown ") + k.what + " \"" + word + "\" (accepted: " + Keywords(k.table) + ")";
            return false;
        }
    }
    int32_t w = 0, l = 0;
    // Only the answer matters here; the sizes are dropped and Printer asks for them again.
    if (!PaperSize(o->paper, &w, &l)) {
        *error = "no size known for paper \"" + o->paper + "\"";
        return false;
    }

    const int32_t ink_kind = find_option(inkdrv::kOptInkKind, o->color.c_str());
    // The colour word decides which table is searched, so a mode found for one kind of ink says
    // nothing about the other.
    const MEDIA_MODE_ROW_STRUCT_tag* table = ink_kind != 0 ? inkdrv::color_mode_table : inkdrv::mono_mode_table;
    // From here on -1 means "not given". It cannot stand for an unknown word, since those were
    // refused above.
    const int32_t media = o->media.empty() ? -1 : find_option(inkdrv::kOptMedia, o->media.c_str());
    const int32_t res = o->resolution.empty() ? -1 : find_option(inkdrv::kOptResolution, o->resolution.c_str());
    const int32_t quality = o->quality.empty() ? -1 : find_option(inkdrv::kOptQuality, o->quality.c_str());
    const int32_t weave = o->weave.empty() ? -1 : find_option(inkdrv::kOptWeave, o->weave.c_str());
    const int32_t direction = o->direction.empty() ? -1 : find_option(inkdrv::kOptDirection, o->direction.c_str());
    const int32_t ink_set = find_option(inkdrv::kOptInkSet, o->ink_set.c_str());

    const MEDIA_MODE_ROW_STRUCT_tag* best = nullptr;
    int best_score = -1;
    // A row with a negative media value ends the table.
    for (const MEDIA_MODE_ROW_STRUCT_tag* r = table; r->media >= 0; ++r) {
        if (media != -1 && r->media != media) continue;
        if (res != -1 && r->input_res != res) continue;
        if (quality != -1 && r->quality != quality) continue;
        // Both sides are reduced to on or off, so different non-zero weave values count as equal.
        if (weave != -1 && (weave != 0) != (r->weave != 0)) continue;
        if (direction != -1 && !DirectionHolds(r->direction_rule, direction != 0)) continue;
        if (!InkSetHolds(r->ink_rule, ink_set)) continue;
        // Ranks rows only by what the user left open: 2 points for the table's first media, 1 for
        // 360 dpi. With neither given, the first media at 360 scores 3, the first media at another
        // resolution 2, and another media at 360 scores 1. Media therefore outweighs resolution.
        const int score = (media == -1 && r->media == table[0].media ? 2 : 0) + (res == -1 && r->input_res == 360 ? 1 : 0);
        // The strict comparison leaves ties with the earlier row, so table order decides among
        // equals. Starting from -1 lets a row that scores 0 be chosen.
        if (score > best_score) {
            best = r;
            best_score = score;
        }
    }
    if (best == nullptr) {
        std::string given;
        // Names only the words the user gave, separated by commas.
        auto add = [&](const std::string& what, const std::string& word) {
            if (!word.empty()) given += (given.empty() ? "" : ", ") + what + " " + word;
        };
        add("media", o->media);
        add("resolution", o->resolution);
        add("quality", o->quality);
        add("weave", o->weave);
        add("direction", o->direction);
        std::string modes;
        for (const MEDIA_MODE_ROW_STRUCT_tag* r = table; r->media >= 0; ++r) {
            // With a media given, only its own modes are listed; otherwise the whole table is.
            if (media != -1 && r->media != media) continue;
            modes += (modes.empty() ? "" : ", ") + ModeText(*r);
        }
        *error = "no print mode for " + o->color + (given.empty() ? "" : " with " + given) +
                 " (modes: " + modes + "; see --help)";
        return false;
    }
    // These three are replaced even when given. The value is the same, but a second keyword for it
    // becomes the table's first one.
    o->media = KeywordOf(inkdrv::kOptMedia, best->media);
    o->resolution = KeywordOf(inkdrv::kOptResolution, best->input_res);
    o->quality = KeywordOf(inkdrv::kOptQuality, best->quality);
    // Weave and direction keep the user's word, which the filters have already matched to the row.
    // A row that allows either direction yields OFF.
    if (o->weave.empty()) o->weave = best->weave != 0 ? "ON" : "OFF";
    if (o->direction.empty()) o->direction = best->direction_rule == 1 ? "ON" : "OFF";
    return true;
}

// Keywords, notes and modes come from the same tables that parsing and ResolveMode use, so the
// lists follow them. The prose around them is fixed text and has to be edited by hand.
std::string HelpText() {
    std::string h =
        "usage: inkprint [options] [image ...] [-o stream]\n"
        "\n"
        "Prints each image (PNG, or PNM/PAM: PBM, PGM, PPM, PAM; several PNM\n"
        "images may follow one another in one file or pipe) as one page and\n"
        "writes the printer's byte stream.  '-' or no image reads standard\n"
        "input.  Images are 8-bit RGB or grey (16-bit samples are scaled to 8,\n"
        "alpha is composited on white), at most 1048576 pixels a side and\n"
        "268435456 pixels in all.  Each image prints at its own size, one\n"
        "pixel per dot of the input resolution, shrunk to fit the printable area\n"
        "when larger, and centred on the paper.\n"
        "\n"
        "Options (keywords are matched exactly, as the library matches them):\n"
        "  -o, --output FILE     write the stream to FILE (default: standard output,\n"
        "                        never a terminal); nothing is left behind on failure\n"
        "                        or interruption (a regular file on standard output\n"
        "                        is cut back; a pipe's reader sees the stream end)\n"
        "  --fit auto|fill       auto: own size, shrunk to fit; fill: scaled to fill\n"
        "                        the printable area (default auto)\n"
        "  --mono                the same as --color MONO\n";
    for (const KeywordOption& k : kKeywordOptions) {
        std::string line = std::string("  --") + k.name + " WORD";
        // Pads to column 24, where the notes line up: "  --paper WORD" is 14 characters and gets
        // 10 spaces. A longer name would still get one space.
        line.resize(std::max<size_t>(line.size() + 1, 24), ' ');
        h += line + k.note + "\n";
        h += "                        " + Keywords(k.table) + "\n";
    }
    h += "  --brightness N, --contrast N, --saturation N, --offset0 N, --offset1 N,\n"
         "  --offset2 N           colour adjustments of every page, -50 to 50 (default 0)\n"
         "  -h, --help            this text\n"
         "\n"
         "Page kinds: PHOTO prints with the photo colour table, GRAPH with the\n"
         "graphics table, AUTO with both, inkprint choosing one for every pixel\n"
         "from the image as printed: in cells of 8 x 8 pixels, a cell with more\n"
         "than 16 colours, or with 8 soft steps (neighbouring pixels that differ\n"
         "by at most 12 in each channel), is photographic; a pixel in or next to a\n"
         "photographic cell takes the photo table, any other pixel (text, lines,\n"
         "flat graphics) the graphics table.  A MONO job's grey rows carry no\n"
         "table choice: its AUTO pages print as PHOTO.\n"
         "\n"
         "Print modes (media, input resolution, quality: print resolution in dpi);\n"
         "weave OFF only where marked, direction as marked:\n";
    // Only the colour table is listed; the closing text speaks for MONO.
    for (const MEDIA_MODE_ROW_STRUCT_tag* r = inkdrv::color_mode_table; r->media >= 0; ++r) {
        std::string line = "  " + ModeText(*r);
        line.resize(std::max<size_t>(line.size() + 1, 26), ' ');
        line += std::to_string(r->print_hres) + " x " + std::to_string(r->print_vres);
        if (r->weave == 0) line += ", weave OFF";
        // Rules 0 and 1 fix the direction and are marked. A row without a mark leaves it to the
        // user.
        if (r->direction_rule == 1) line += ", direction ON";
        if (r->direction_rule == 0) line += ", direction OFF";
        h += line + "\n";
    }
    h += "MONO uses the same modes; on every media but PURVO it prints with the\n"
         "colour inks.\n"
         "\n"
         "Exit status: 0 printed; 1 an image could not be read; 2 a bad option or\n"
         "keyword; 3 the stream could not be written; 4 the library refused the\n"
         "job or a page (its result code is shown).\n";
    return h;
}

// Matches the keyword exactly, case included. The outputs are left alone when it returns false.
bool PaperSize(const std::string& keyword, int32_t* width, int32_t* length) {
    for (const Paper& p : kPapers) {
        if (keyword == p.keyword) {
            *width = p.width;
            *length = p.length;
            return true;
        }
    }
    return false;
}

// The margin is 42 dots at 360 dpi and grows with the resolution, so it stays the same width on
// paper: 84 dots at 720, 21 at 180.
int32_t MinimumMargin(int32_t resolution) { return 42 * resolution / 360; }

// Sizes an image in dots and centres it on the paper. It returns false, with *layout untouched,
// when the margins leave no room or the image has no pixels.
bool LayOut(int32_t paper_width_tenth_mm, int32_t paper_length_tenth_mm, int32_t resolution, int32_t width,
            int32_t height, Fit fit, PageLayout* layout) {
    PageLayout l;
    // There are 254 tenths of a millimetre to the inch. A4 at 360 dpi gives 2100 * 360 / 254 =
    // 2976 dots by 4209, rounded down; the product is formed in 64 bits.
    l.paper_width = static_cast<int32_t>(int64_t{paper_width_tenth_mm} * resolution / 254);
    l.paper_length = static_cast<int32_t>(int64_t{paper_length_tenth_mm} * resolution / 254);
    const int32_t m = MinimumMargin(resolution);
    // The printable area, with the margin off both sides: 2892 by 4125 dots for A4 at 360 dpi.
    const int64_t aw = int64_t{l.paper_width} - 2 * m;
    const int64_t ah = int64_t{l.paper_length} - 2 * m;
    if (aw < 1 || ah < 1 || width < 1 || height < 1) return false;
    int64_t w = width, h = height;
    // Under kAuto a smaller image skips this and keeps one pixel per dot; kFill scales it up as
    // well.
    if (fit == Fit::kFill || w > aw || h > ah) {
        // The largest size of the image's proportions inside aw x ah.
        if (w * ah <= h * aw) {
            w = std::max<int64_t>(1, (w * ah + h / 2) / h);
            h = ah;
        } else {
            // Adding half the divisor rounds to nearest. For 6000 x 4000 on A4 at 360 dpi this
            // gives 11571000 / 6000 = 1928 rows at 2892 wide. The lower bound of 1 keeps a very
            // flat image, such as 10000 x 1, from vanishing.
            h = std::max<int64_t>(1, (h * aw + w / 2) / w);
            w = aw;
        }
        w = std::min(w, aw);
        h = std::min(h, ah);
    }
    l.image_width = static_cast<int32_t>(w);
    l.image_height = static_cast<int32_t>(h);
    // Halves round down, so an odd spare dot falls on the right or at the bottom. Since w and h
    // fit the printable area, neither offset is below the minimum margin.
    l.left = static_cast<int32_t>((l.paper_width - w) / 2);
    l.top = static_cast<int32_t>((l.paper_length - h) / 2);
    // The rows sent per page equal the image height; the space below is left to the page length.
    l.rows = l.image_height;
    *layout = l;
    return true;
}

// The record borrows its strings from o and copies none, so o must stay alive and unchanged while
// the record is in use. Call it after ResolveMode, which fills in the words the user left out.
PRT_INIT_STRUCT_tag MakeInitRecord(const Options& o, const PageLayout& l, std::FILE* stream) {
    PRT_INIT_STRUCT_tag r{};
    r.stream = stream;
    r.paper_size = o.paper.c_str();
    r.color = o.color.c_str();
    r.resolution = o.resolution.c_str();
    r.direction = o.direction.c_str();
    r.paper_source = o.source.c_str();
    r.media = o.media.c_str();
    r.quality = o.quality.c_str();
    r.left_margin = l.left;
    r.top_margin = l.top;
    r.paper_width = l.paper_width;
    r.paper_length = l.paper_length;
    r.image_width = l.image_width;
    // Takes rows, the number PrintPage actually sends, so the height announced to the library and
    // the rows delivered agree.
    r.image_height = l.rows;
    r.weave = o.weave.c_str();
    r.ink_set = o.ink_set.c_str();
    r.page_extent = o.extent.c_str();
    return r;
}

// The one test for pages that use both colour tables. PrintPage, MakePageRecord and LibraryFailure
// share it, so buffers, page kind and error text cannot disagree.
bool TwoTablePages(const Options& o) {
    return o.page_kind == "AUTO" && find_option(inkdrv::kOptColorFlag, o.color.c_str()) == 1;
}

// Grey rows carry no selectors, so AUTO on a job that is not colour becomes PHOTO here; the other
// kinds pass unchanged. Apart from that literal the strings are borrowed from o, as in
// MakeInitRecord.
PRT_PAGE_STRUCT_tag MakePageRecord(const Options& o) {
    const bool grey_auto = o.page_kind == "AUTO" && !TwoTablePages(o);
    return PRT_PAGE_STRUCT_tag{grey_auto ? "PHOTO" : o.page_kind.c_str(),
                               o.halftone.c_str(),
                               o.brightness,
                               o.contrast,
                               o.saturation,
                               o.offset[0],
                               o.offset[1],
                               o.offset[2]};
}

}  // namespace inkprint
