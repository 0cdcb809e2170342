// Directory A: exact-id lookup over a constant table sorted by id.
#include "driver/resources/directory_a/directory_a.h"

#include <algorithm>
#include <iterator>

namespace inkdrv {

namespace {

// Every id of the directory with the address of its table.  The colour,
// halftone, dot-size, dither, curve and head-ID tables join here as they are
// built in; until then their ids answer null.
constexpr RESOURCE_ENTRY_STRUCT_tag kEntries[] = {
    // print-mode text table
    {0, nullptr},
    // colour containers
    {11, nullptr}, {12, nullptr}, {13, nullptr}, {14, nullptr}, {15, nullptr},
    {16, nullptr}, {17, nullptr}, {18, nullptr}, {19, nullptr}, {20, nullptr},
    {21, nullptr}, {22, nullptr}, {23, nullptr}, {24, nullptr}, {25, nullptr},
    {27, nullptr}, {28, nullptr}, {30, nullptr}, {31, nullptr}, {34, nullptr},
    {51, nullptr}, {52, nullptr}, {53, nullptr}, {54, nullptr}, {55, nullptr},
    {56, nullptr}, {57, nullptr}, {58, nullptr}, {59, nullptr}, {60, nullptr},
    {61, nullptr}, {62, nullptr}, {63, nullptr}, {64, nullptr}, {65, nullptr},
    {67, nullptr}, {68, nullptr}, {70, nullptr}, {71, nullptr}, {74, nullptr},
    {111, nullptr}, {112, nullptr}, {113, nullptr}, {114, nullptr}, {115, nullptr},
    {116, nullptr}, {117, nullptr}, {118, nullptr}, {119, nullptr}, {120, nullptr},
    {121, nullptr}, {122, nullptr}, {123, nullptr}, {124, nullptr}, {125, nullptr},
    {127, nullptr}, {128, nullptr}, {130, nullptr}, {131, nullptr}, {134, nullptr},
    // halftone set list, LUT node list, threshold matrices
    {200, nullptr}, {201, nullptr},
    {202, nullptr}, {203, nullptr}, {204, nullptr}, {205, nullptr},
    // dot-size split tables
    {210, nullptr}, {211, nullptr}, {214, nullptr}, {220, nullptr}, {222, nullptr},
    {230, nullptr}, {231, nullptr}, {234, nullptr}, {235, nullptr}, {237, nullptr},
    {240, nullptr}, {241, nullptr}, {242, nullptr}, {260, nullptr}, {261, nullptr},
    {262, nullptr}, {264, nullptr}, {270, nullptr}, {272, nullptr}, {273, nullptr},
    {274, nullptr}, {280, nullptr}, {281, nullptr}, {282, nullptr}, {283, nullptr},
    {284, nullptr}, {287, nullptr}, {290, nullptr}, {291, nullptr}, {292, nullptr},
    {293, nullptr},
    // colour containers
    {411, nullptr}, {412, nullptr}, {413, nullptr}, {414, nullptr}, {415, nullptr},
    {416, nullptr}, {417, nullptr}, {418, nullptr}, {419, nullptr}, {420, nullptr},
    {421, nullptr}, {422, nullptr}, {423, nullptr}, {424, nullptr}, {425, nullptr},
    {427, nullptr}, {428, nullptr}, {430, nullptr}, {431, nullptr}, {434, nullptr},
    // dither masks
    {701, nullptr}, {702, nullptr}, {703, nullptr}, {704, nullptr},
    // ID curve sets
    {911, nullptr}, {912, nullptr}, {913, nullptr}, {914, nullptr}, {915, nullptr},
    {916, nullptr}, {917, nullptr}, {918, nullptr}, {919, nullptr}, {920, nullptr},
    {921, nullptr}, {922, nullptr}, {923, nullptr}, {924, nullptr}, {925, nullptr},
    {927, nullptr}, {928, nullptr}, {930, nullptr}, {931, nullptr}, {934, nullptr},
    // ink-order records, head-ID parameter text
    {980, nullptr}, {990, nullptr},
};

constexpr bool sorted_by_id() {
    for (size_t i = 1; i < std::size(kEntries); ++i) {
        if (kEntries[i - 1].id >= kEntries[i].id) return false;
    }
    return true;
}
static_assert(sorted_by_id(), "the directory must be sorted by id without repeats");

const RESOURCE_ENTRY_STRUCT_tag* find_entry(int id) {
    const auto* end = std::end(kEntries);
    const auto* it = std::lower_bound(
        std::begin(kEntries), end, id,
        [](const RESOURCE_ENTRY_STRUCT_tag& e, int key) { return e.id < key; });
    return (it != end && it->id == id) ? it : nullptr;
}

}  // namespace

bool resource_id_listed(int id) {
    return find_entry(id) != nullptr;
}

const RESOURCE_ENTRY_STRUCT_tag* resource_entries() {
    return kEntries;
}

size_t resource_entry_count() {
    return std::size(kEntries);
}

}  // namespace inkdrv

extern "C" const void* get_resource(int id) {
    const auto* e = inkdrv::find_entry(id);
    return e != nullptr ? e->table : nullptr;
}
