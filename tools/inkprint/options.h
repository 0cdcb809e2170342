// Command line of inkprint: the library's own keywords with the defaults a
// user expects, the page layout (paper size, fitting, centring) and the
// help text, which lists the keywords and print modes the library accepts
// from the very tables it matches them against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libinkdrv.h"

namespace inkprint {

// How an image is sized on the paper.
enum class Fit {
    kAuto,  // its own size at the input resolution, shrunk when it does not fit
    kFill,  // enlarged or shrunk to fill the printable area
};

struct Options {
    // Keywords of the job (table of each in parentheses); an empty word is
    // filled in by ResolveMode.
    std::string paper = "A4";        // paper size
    std::string color = "COLOR";     // COLOR or MONO
    std::string resolution;          // input resolution: 120, 360, 720
    std::string direction;           // OFF or ON
    std::string source = "AUTO";     // paper source
    std::string media;               // media
    std::string quality;             // print quality
    std::string weave;               // OFF, ON, SUPER
    std::string ink_set = "DEFAULT";  // ink set
    std::string extent = "NONE";     // page extent
    // Keywords and adjustments of every page.
    std::string page_kind = "PHOTO";
    std::string halftone = "ED";
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    int offset[3] = {0, 0, 0};

    Fit fit = Fit::kAuto;
    std::string output;               // empty or "-": standard output
    std::vector<std::string> inputs;  // "-": standard input
    bool help = false;
};

// Parses the arguments (without the program name).  False with one line of
// explanation on a malformed or unknown option or value; keywords are only
// checked by ResolveMode.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

// Checks every keyword against the library's tables and picks the print mode:
// the first mode-table row matching what was given, preferring the first
// media and an input resolution of 360 where they were not given; then
// fills in the resolution, quality, media, weave and direction words the
// user left open.  False with one line of explanation for an unknown word or
// a combination no mode serves (the line names the modes there are).
bool ResolveMode(Options* options, std::string* error);

// The help text: usage, options, the keywords of every table, the print
// modes of both mode tables, exit codes.
std::string HelpText();

// Paper width and length in tenths of a millimetre for a paper keyword, or
// false for a word the paper table does not know.
bool PaperSize(const std::string& keyword, int32_t* width_tenth_mm, int32_t* length_tenth_mm);

// Where one image lands on the paper, in dots at the input resolution.
struct PageLayout {
    int32_t paper_width = 0;
    int32_t paper_length = 0;
    int32_t image_width = 0;   // the image as printed
    int32_t image_height = 0;
    int32_t left = 0;          // from the paper's left edge
    int32_t top = 0;           // from the paper's top edge
    int32_t rows = 0;          // rows sent: the image's

    bool operator==(const PageLayout&) const = default;
};

// The printer's own margin on every side: 42/360 inch in dots.
int32_t MinimumMargin(int32_t resolution);

// Sizes an image of width x height pixels for the paper at the resolution
// and centres it.  False when the paper leaves no printable area.
bool LayOut(int32_t paper_width_tenth_mm, int32_t paper_length_tenth_mm, int32_t resolution, int32_t width,
            int32_t height, Fit fit, PageLayout* layout);

// The job description for libprt_init: keywords from the options (which
// must outlive it), sizes from the layout.
PRT_INIT_STRUCT_tag MakeInitRecord(const Options& options, const PageLayout& layout, std::FILE* stream);

// Whether the pages print with two colour tables, each pixel naming its
// table in a selector byte: AUTO on a colour job.  Grey rows carry no
// selector; an AUTO page of a monochrome job prints with the photo table
// alone (on PURVO the two tables print grey alike).
bool TwoTablePages(const Options& options);

// The page description for libprt_page_init (AUTO of a monochrome job sent
// as PHOTO, see TwoTablePages).
PRT_PAGE_STRUCT_tag MakePageRecord(const Options& options);

}  // namespace inkprint
