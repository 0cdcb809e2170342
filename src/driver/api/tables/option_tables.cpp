/*
 * Holds the keyword tables and the one search that reads them. A table is an array of value and
 * word pairs closed by a null keyword, and option_tables gathers the arrays under the numbers of
 * the OptionTable enum. find_option picks an array by number and compares words from the front
 * until it meets a match or the closing record. The data is constant, so lookups share no changing
 * state and need no set-up call.
 */
#include "driver/api/tables/option_tables.h"

#include <cstring>

#include "driver/job/records/job_settings.h"

namespace inkdrv {
namespace {

// Braced initialisation rejects a constant above the int32_t range, so the source words pass
// through this cast: 0x80000001 becomes -2147483647.
constexpr int32_t bits(uint32_t v) { return static_cast<int32_t>(v); }

const OPTION_ENTRY_STRUCT_tag kColorFlag[] = {{1, "COLOR"}, {0, "MONO"}, {0, nullptr}};
const OPTION_ENTRY_STRUCT_tag kInkKind[] = {{3, "COLOR"}, {0, "MONO"}, {0, nullptr}};
// DEFAULT and CMYKcm both give 3, so the word cannot be recovered from the number.
const OPTION_ENTRY_STRUCT_tag kInkSet[] = {
    {3, "DEFAULT"}, {1, "CMYK"},        {3, "CMYKcm"},  {4, "CMYKcmDY"},
    {6, "CMYKcmLk"}, {100, "CMYcmMkLk"}, {101, "CMYcmMk"}, {0, nullptr}};
const OPTION_ENTRY_STRUCT_tag kPaperSize[] = {
    {260, "A6"},      {11, "A5"},       {9, "A4"},         {13, "B5"},    {5, "LGL"},
    {1, "LT"},        {281, "L"},       {284, "2L"},       {7, "EXE"},    {266, "HLT"},
    {267, "INDEX5"},  {268, "INDEX8"},  {20, "ENV10"},     {27, "ENVDL"}, {31, "ENVC6"},
    {271, "ENV5X8"},  {278, "PP100"},   {279, "PP200"},    {285, "4X6FULL"},
    {270, "PANORAM"}, {0, nullptr}};
const OPTION_ENTRY_STRUCT_tag kResolution[] = {{120, "120"}, {360, "360"}, {720, "720"}, {0, nullptr}};
const OPTION_ENTRY_STRUCT_tag kMedia[] = {{1, "PURVO"},   {260, "LUDRA"}, {2, "BAVOK"},
                                          {258, "WOLTU"}, {271, "NIRSA"}, {272, "DEKRU"},
                                          {304, "KETRO"}, {0, nullptr}};
const OPTION_ENTRY_STRUCT_tag kPageKind[] = {
    {5, "PHOTO"}, {2, "GRAPH"}, {11, "AUTO"}, {4, "NONE"}, {0, nullptr}};
const OPTION_ENTRY_STRUCT_tag kHalftone[] = {{1, "ED"}, {0, nullptr}};
// ON is 4 rather than 1: the value is bit 2, the direction bit of ModeQuery::print_flags.
const OPTION_ENTRY_STRUCT_tag kDirection[] = {{0, "OFF"}, {4, "ON"}, {0, nullptr}};
const OPTION_ENTRY_STRUCT_tag kSourceCode[] = {
    {kSourceAuto, "AUTO"},     {kSourceRoll, "ROLL"}, {kSourceTrayRoll, "TROLL"},
    {kSourceT4Auto, "T4AUTO"}, {0, nullptr}};
const OPTION_ENTRY_STRUCT_tag kSourceBits[] = {{bits(0x80000000u), "AUTO"},
                                               {bits(0x80000001u), "ROLL"},
                                               {bits(0x80000401u), "TROLL"},
                                               {bits(0x80000400u), "TAUTO"},
                                               {bits(0x80010010u), "T4AUTO"},
                                               {0, nullptr}};
// A known word gives 0 here, while an unknown one still gives -1.
const OPTION_ENTRY_STRUCT_tag kMediaBits[] = {{0, "PURVO"}, {0, "LUDRA"}, {0, "BAVOK"},
                                              {0, "WOLTU"}, {0, "NIRSA"}, {0, "DEKRU"},
                                              {0, "KETRO"}, {0, nullptr}};
const OPTION_ENTRY_STRUCT_tag kQuality[] = {
    {0, "DRAFT"},     {1, "STD360"},    {2, "FINE720"},    {3, "SFINE720"},
    {4, "PHOTO1440"}, {5, "PHOTO2880"}, {6, "SPHOTO2880"}, {0, nullptr}};
const OPTION_ENTRY_STRUCT_tag kWeave[] = {{0, "OFF"}, {1, "ON"}, {2, "SUPER"}, {0, nullptr}};
const OPTION_ENTRY_STRUCT_tag kExtentKind[] = {{0, "NONE"}, {1, "1"}, {2, "2"}, {0, nullptr}};
// Words 1 and 2 share one bit; kExtentKind tells them apart.
const OPTION_ENTRY_STRUCT_tag kExtentBits[] = {{0, "NONE"}, {0x20, "1"}, {0x20, "2"}, {0, nullptr}};

}  // namespace

// The order must follow OptionTable. The entries have one type, so the compiler would accept two
// swapped tables.
const OPTION_ENTRY_STRUCT_tag* const option_tables[kOptionTableCount] = {
    kColorFlag, kInkKind, kInkSet,  kPaperSize,  kResolution, kMedia,
    kPageKind,  kHalftone, kDirection, kSourceCode, kSourceBits, kMediaBits,
    kQuality,   kWeave,   kExtentKind, kExtentBits};

int32_t find_option(int table, const char* word) {
    if (table < 0 || table >= kOptionTableCount || word == nullptr) return -1;
    // The end test is on the keyword because 0 is also a real value, as for MONO.
    for (const OPTION_ENTRY_STRUCT_tag* e = option_tables[table]; e->keyword != nullptr; ++e) {
        if (std::strcmp(e->keyword, word) == 0) return e->value;
    }
    return -1;
}

}  // namespace inkdrv
