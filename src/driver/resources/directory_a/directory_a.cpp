// Directory A: exact-id lookup over a constant table sorted by id.
#include "driver/resources/directory_a/directory_a.h"

#include <algorithm>
#include <iterator>

namespace inkdrv {

namespace {

// Every id of the directory with the group whose provider holds its table.
constexpr RESOURCE_ENTRY_STRUCT_tag kEntries[] = {
    // print-mode text table
    {0, kPrintModeTable},
    // colour containers
    {11, kColorContainers}, {12, kColorContainers}, {13, kColorContainers}, {14, kColorContainers}, {15, kColorContainers},
    {16, kColorContainers}, {17, kColorContainers}, {18, kColorContainers}, {19, kColorContainers}, {20, kColorContainers},
    {21, kColorContainers}, {22, kColorContainers}, {23, kColorContainers}, {24, kColorContainers}, {25, kColorContainers},
    {27, kColorContainers}, {28, kColorContainers}, {30, kColorContainers}, {31, kColorContainers}, {34, kColorContainers},
    {51, kColorContainers}, {52, kColorContainers}, {53, kColorContainers}, {54, kColorContainers}, {55, kColorContainers},
    {56, kColorContainers}, {57, kColorContainers}, {58, kColorContainers}, {59, kColorContainers}, {60, kColorContainers},
    {61, kColorContainers}, {62, kColorContainers}, {63, kColorContainers}, {64, kColorContainers}, {65, kColorContainers},
    {67, kColorContainers}, {68, kColorContainers}, {70, kColorContainers}, {71, kColorContainers}, {74, kColorContainers},
    {111, kColorContainers}, {112, kColorContainers}, {113, kColorContainers}, {114, kColorContainers}, {115, kColorContainers},
    {116, kColorContainers}, {117, kColorContainers}, {118, kColorContainers}, {119, kColorContainers}, {120, kColorContainers},
    {121, kColorContainers}, {122, kColorContainers}, {123, kColorContainers}, {124, kColorContainers}, {125, kColorContainers},
    {127, kColorContainers}, {128, kColorContainers}, {130, kColorContainers}, {131, kColorContainers}, {134, kColorContainers},
    // halftone set list, LUT node list, threshold matrices
    {200, kOriginalTables}, {201, kOriginalTables},
    {202, kOriginalTables}, {203, kOriginalTables}, {204, kOriginalTables}, {205, kOriginalTables},
    // dot-size split tables
    {210, kSmbTables}, {211, kSmbTables}, {214, kSmbTables}, {220, kSmbTables}, {222, kSmbTables},
    {230, kSmbTables}, {231, kSmbTables}, {234, kSmbTables}, {235, kSmbTables}, {237, kSmbTables},
    {240, kSmbTables}, {241, kSmbTables}, {242, kSmbTables}, {260, kSmbTables}, {261, kSmbTables},
    {262, kSmbTables}, {264, kSmbTables}, {270, kSmbTables}, {272, kSmbTables}, {273, kSmbTables},
    {274, kSmbTables}, {280, kSmbTables}, {281, kSmbTables}, {282, kSmbTables}, {283, kSmbTables},
    {284, kSmbTables}, {287, kSmbTables}, {290, kSmbTables}, {291, kSmbTables}, {292, kSmbTables},
    {293, kSmbTables},
    // colour containers
    {411, kColorContainers}, {412, kColorContainers}, {413, kColorContainers}, {414, kColorContainers}, {415, kColorContainers},
    {416, kColorContainers}, {417, kColorContainers}, {418, kColorContainers}, {419, kColorContainers}, {420, kColorContainers},
    {421, kColorContainers}, {422, kColorContainers}, {423, kColorContainers}, {424, kColorContainers}, {425, kColorContainers},
    {427, kColorContainers}, {428, kColorContainers}, {430, kColorContainers}, {431, kColorContainers}, {434, kColorContainers},
    // dither masks
    {701, kDitherMasks}, {702, kDitherMasks}, {703, kDitherMasks}, {704, kDitherMasks},
    // ID curve sets
    {911, kIdCurveSets}, {912, kIdCurveSets}, {913, kIdCurveSets}, {914, kIdCurveSets}, {915, kIdCurveSets},
    {916, kIdCurveSets}, {917, kIdCurveSets}, {918, kIdCurveSets}, {919, kIdCurveSets}, {920, kIdCurveSets},
    {921, kIdCurveSets}, {922, kIdCurveSets}, {923, kIdCurveSets}, {924, kIdCurveSets}, {925, kIdCurveSets},
    {927, kIdCurveSets}, {928, kIdCurveSets}, {930, kIdCurveSets}, {931, kIdCurveSets}, {934, kIdCurveSets},
    // ink-order records, head-ID parameter text
    {980, kHeadIdData}, {990, kHeadIdData},
};

// Compares neighbours, starting at 1 so that i - 1 stays inside the table. Gaps are fine, since 25
// followed by 27 passes, but the >= refuses an equal pair as well as a descending one, so a
// repeated id fails too.
constexpr bool sorted_by_id() {
    for (size_t i = 1; i < std::size(kEntries); ++i) {
        if (kEntries[i - 1].id >= kEntries[i].id) return false;
    }
    return true;
}
// The check runs during compilation because find_entry searches by halving. An entry added out of
// order would otherwise build normally and then make some listed ids impossible to find at run
// time.
static_assert(sorted_by_id(), "the directory must be sorted by id without repeats");

// Binary search over kEntries. The result points into that static table, so it stays valid and
// must not be freed; null means the id is not listed.
const RESOURCE_ENTRY_STRUCT_tag* find_entry(int id) {
    const auto* end = std::end(kEntries);
    // Yields the first entry whose id is not below the key, which need not be a match: 26 lands on
    // the entry for 27, and 1000 lands on end.
    const auto* it = std::lower_bound(
        std::begin(kEntries), end, id,
        [](const RESOURCE_ENTRY_STRUCT_tag& e, int key) { return e.id < key; });
    // The end test has to come first, because end must not be dereferenced. The equality test then
    // turns a near miss such as 26 into null.
    return (it != end && it->id == id) ? it : nullptr;
}

}  // namespace

// Consults the directory alone and calls no provider, so true does not promise that find_resource
// returns data.
bool resource_id_listed(int id) {
    return find_entry(id) != nullptr;
}

// The array has no closing entry, so a caller walking it must stop after resource_entry_count()
// entries.
const RESOURCE_ENTRY_STRUCT_tag* resource_entries() {
    return kEntries;
}

size_t resource_entry_count() {
    return std::size(kEntries);
}

}  // namespace inkdrv

namespace inkdrv {

// Works in two steps: the directory gives the group, then that group's provider looks the id up
// again in its own data. Id 203, for example, is listed under kOriginalTables, so
// original_table_resource picks the matrix. A new id therefore needs both an entry in kEntries and
// a table in its provider; with the entry alone, the provider's own result for an unknown id comes
// back.
ResourceBlob find_resource(int id) {
    const auto* e = find_entry(id);
    if (e == nullptr) return {};
    // Each enumerator of ResourceGroup has a case and there is no default, which lets compilers
    // that check enum switches warn when a new group is left out.
    switch (e->group) {
    case kPrintModeTable: return print_mode_table_resource(id);
    case kColorContainers: return color_container_resource(id);
    case kOriginalTables: return original_table_resource(id);
    case kSmbTables: return smb_table_resource(id);
    case kDitherMasks: return dither_mask_resource(id);
    case kIdCurveSets: return id_curve_set_resource(id);
    case kHeadIdData: return head_id_resource(id);
    }
    // Reached when an entry's group matches none of the cases; the caller then sees the same empty
    // blob as for an unlisted id.
    return {};
}

}  // namespace inkdrv

// Entry point with C linkage. It passes on the address and drops the size, so a caller that needs
// bounds should use find_resource instead. An unlisted id gives null because an empty blob's data
// defaults to nullptr.
extern "C" const void* get_resource(int id) {
    return inkdrv::find_resource(id).data;
}
