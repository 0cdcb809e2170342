// The weave tables of directory C, laid out at compile time as runs of
// little-endian 16-bit values.  The feed and dot-mask sequences (resources
// 101 and 102) come from gen_weave_sequences, the column tables (103, 104)
// from gen_column_tables.
//
// Zone rows and zone tables of weave ids that no mode record selects, and the
// bottom-edge rows that no second id reaches, repeat a valid row (the row of
// weave 186, the zone table of weave 206, a 90-nozzle edge) so that every id
// of the directory opens; the rows the mode records reach are the printer's
// fixed weave layouts and are kept exactly.
#include "driver/resources/weave/weave_data.h"

#include <array>
#include <span>

#include "driver/resources/weave/weave_tables.h"

namespace inkdrv::weave_data {
namespace {

// A list of 16-bit values filled at compile time; running past the capacity
// stops the compilation.
template <size_t Capacity>
struct Values {
    std::array<int16_t, Capacity> v{};
    size_t n = 0;
    constexpr void push(int x) {
        if (n >= Capacity) throw "weave table capacity exceeded";
        v[n++] = static_cast<int16_t>(x);
    }
    constexpr void push_all(std::span<const int16_t> s) {
        for (int16_t x : s) push(x);
    }
};

template <size_t N, size_t Capacity>
constexpr std::array<uint8_t, 2 * N> le_image(const Values<Capacity>& values) {
    std::array<uint8_t, 2 * N> out{};
    for (size_t i = 0; i < N; ++i) {
        const auto u = static_cast<uint16_t>(values.v[i]);
        out[2 * i] = static_cast<uint8_t>(u & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Resource 1: zone rows by weave id (21 values per row, weave ids 0 to 224).
// Values: body parts 1-4; top feed, top mask; body feed, body mask; bottom
// feed, bottom mask, bottom rule; body phases, body part 5, body packing;
// body rule, top passes; option bits, window mode, base override, bottom
// margin; one value that is not read.
// ---------------------------------------------------------------------------
constexpr int kZoneRowLength = kWeaveZoneRowLength;
constexpr int kZoneRowCount = kWeaveZoneRowCount;

struct ZoneRow {
    int weave_id;
    int16_t v[kZoneRowLength];
};

constexpr ZoneRow kZoneRows[] = {
    {180, {90, 0, 0, 0, -12, -1, 86, -1, -7, -1, 100, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1}},
    {186, {90, 0, 0, 0, -12, -1, -1, -1, -7, -1, 100, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1}},
    {206, {85, 85, 0, 0, 40, -1, -1, -1, -2, -1, 100, -1, 10, -1, -1, -1, 48, -1, 720, 712, -1}},
    {207, {180, 0, 0, 0, -12, -1, 102, -1, -7, -1, 100, -1, -1, -1, -1, -1, -1, -1, 402, -1, -1}},
    {208, {85, 5, 0, 0, 68, -1, 87, -1, 107, -1, 100, -1, -1, -1, -1, -1, -1, -1, 310, -1, -1}},
    {209, {85, 5, 0, 0, 68, -1, 87, -1, 108, -1, 100, -1, -1, -1, -1, -1, -1, -1, 619, -1, -1}},
    {210, {0, 76, 0, 0, 35, -1, 110, -1, 83, -1, 100, 2, 14, -1, -1, -1, -1, -1, 619, -1, -1}},
    {211, {0, 89, 1, 0, 83, 86, 90, 80, 108, -1, 100, 4, -1, -1, -1, -1, -1, -1, 619, -1, -1}},
    {212, {0, 88, 2, 0, 98, 87, 91, 77, 108, -1, 100, 8, -1, -1, -1, -1, -1, -1, 619, -1, -1}},
    {213, {0, 88, 2, 0, 94, 89, 95, 82, 109, -1, 100, 8, -1, -1, -1, 153, -1, -1, 1237, -1, -1}},
    {218, {85, 85, 0, 0, -12, -1, -1, -1, -2, -1, 100, -1, 10, -1, -1, -1, -1, -1, 804, -1, -1}},
    {224, {0, 80, 0, 0, 83, 96, 115, 97, 108, -1, 100, 4, 10, -1, -1, -1, -1, -1, 619, -1, -1}},
};

// Row for the weave ids no mode record selects: one pass per
// head height without interleaving (the row of weave id 186).
constexpr int kUnselectedZoneRow = 186;

constexpr const ZoneRow* find_zone_row(int weave_id) {
    for (const ZoneRow& r : kZoneRows)
        if (r.weave_id == weave_id) return &r;
    return nullptr;
}

constexpr auto build_zone_rows() {
    Values<1 + kZoneRowCount * kZoneRowLength> out;
    out.push(kZoneRowLength);
    for (int id = 0; id < kZoneRowCount; ++id) {
        const ZoneRow* r = find_zone_row(id);
        if (!r) r = find_zone_row(kUnselectedZoneRow);
        out.push_all(r->v);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Resource 105: bottom-edge zone rows by second id (10 values per row, 49
// rows).  No mode record selects one; every row is a 90-nozzle
// edge with no feed or mask sequence.
// ---------------------------------------------------------------------------
constexpr int kBottomRowLength = kWeaveBottomRowLength;
constexpr int kBottomRowCount = kWeaveBottomRowCount;
constexpr int16_t kBottomRowUnselected[kBottomRowLength] = {90, 0, 0, 0, -1, -1, 0, -1, -1, -1};

constexpr auto build_bottom_rows() {
    Values<1 + kBottomRowCount * kBottomRowLength> out;
    out.push(kBottomRowLength);
    for (int i = 0; i < kBottomRowCount; ++i) out.push_all(kBottomRowUnselected);
    return out;
}

// ---------------------------------------------------------------------------
// Resource 106: zone tables by weave id, 6 rows (zones 0 to 5) of 15 values:
// parts 1-5, phases, feed, mask, packing, passes, rule, base override,
// bottom margin, two values that are not read.
// ---------------------------------------------------------------------------
constexpr int kZoneTableRows = kWeaveZoneTableRows;
constexpr int kZoneTableColumns = kWeaveZoneTableColumns;

struct ZoneTable {
    int id;
    int16_t rows[kZoneTableRows][kZoneTableColumns];
};

constexpr ZoneTable kZoneTables[] = {
    {206,
     {{85, 5, 0, 0, 0, -1, 68, -1, -1, 0, -400, 225, -1, -1, -1},
      {85, 5, 0, 0, 0, -1, 68, -1, -1, -1, -400, 225, -1, -1, -1},
      {85, 5, 0, 0, 0, -1, -8, -1, -1, -2, -400, 225, -1, -1, -1},
      {85, 5, 0, 0, 0, -1, 66, -1, -1, -1, -301, 225, -1, -1, -1},
      {0, 0, 0, 0, 0, -1, -1, -1, -1, 0, -400, 225, -1, -1, -1},
      {19, 0, 71, 0, 0, -1, 66, -1, -1, -2, -400, 225, -1, -1, -1}}},
    {207,
     {{85, 5, 0, 0, 0, -1, 68, -1, -1, 0, -400, 450, -1, -1, -1},
      {85, 5, 0, 0, 0, -1, 68, -1, -1, -1, -400, 450, -1, -1, -1},
      {85, 5, 0, 0, 0, -1, -8, -1, -1, -2, -400, 450, -1, -1, -1},
      {85, 5, 0, 0, 0, -1, 66, -1, -1, -1, -301, 450, -1, -1, -1},
      {0, 0, 0, 0, 0, -1, -1, -1, -1, 0, -400, 450, -1, -1, -1},
      {19, 0, 71, 0, 0, -1, 66, -1, -1, -2, -400, 450, -1, -1, -1}}},
    {208,
     {{0, 76, 0, 0, 14, 2, 35, -1, -1, 0, -400, 450, -1, -1, -1},
      {0, 76, 0, 0, 14, 2, 35, -1, -1, -1, -400, 450, -1, -1, -1},
      {0, 76, 0, 0, 14, 2, 110, -1, -1, -2, -400, 450, -1, -1, -1},
      {0, 76, 0, 0, 14, 2, 111, -1, -1, -1, -500, 450, -1, -1, -1},
      {0, 0, 0, 0, 0, 2, -1, -1, -1, 0, -400, 450, -1, -1, -1},
      {0, 22, 68, 0, 0, 2, 111, -1, -1, -2, -500, 450, -1, -1, -1}}},
    {210,
     {{0, 88, 2, 0, 0, 8, 98, 87, -1, 0, -400, 450, -1, -1, -1},
      {0, 88, 2, 0, 0, 8, 98, 87, -1, -1, -400, 450, -1, -1, -1},
      {0, 88, 2, 0, 0, 8, 91, 77, -1, -2, -400, 450, -1, -1, -1},
      {0, 88, 2, 0, 0, 8, 84, 77, -1, 63, -500, 450, -1, -1, -1},
      {0, 0, 0, 0, 0, 8, -1, -1, -1, 0, -400, 450, -1, -1, -1},
      {0, 20, 70, 0, 0, 8, 84, 77, -1, -2, -500, 450, -1, -1, -1}}},
    {211,
     {{0, 88, 2, 0, 0, 8, 94, 89, -1, 0, -400, 898, -1, -1, -1},
      {0, 88, 2, 0, 0, 8, 94, 89, -1, 153, -400, 898, -1, -1, -1},
      {0, 88, 2, 0, 0, 8, 95, 82, -1, -2, -400, 898, -1, -1, -1},
      {0, 90, 0, 0, 0, 8, 84, 82, -1, 127, -500, 898, -1, -1, -1},
      {0, 0, 0, 0, 0, 8, -1, -1, -1, 0, -400, 898, -1, -1, -1},
      {0, 20, 70, 0, 0, 8, 84, 82, -1, -2, -500, 898, -1, -1, -1}}},
    {218,
     {{0, 80, 0, 0, 10, 4, 83, 96, -1, 0, -400, 450, -1, -1, -1},
      {0, 80, 0, 0, 10, 4, 83, 96, -1, -1, -400, 450, -1, -1, -1},
      {0, 80, 0, 0, 10, 4, 115, 97, -1, -2, -400, 450, -1, -1, -1},
      {0, 80, 0, 0, 10, 4, 35, 97, -1, 30, -500, 450, -1, -1, -1},
      {0, 0, 0, 0, 0, 4, -1, -1, -1, 0, -400, 450, -1, -1, -1},
      {0, 22, 68, 0, 0, 4, 35, 97, -1, -2, -500, 450, -1, -1, -1}}},
};

// The ids of the 80 tables, in the order of the list.
constexpr auto zone_table_ids() {
    std::array<int, 80> ids{};
    size_t n = 0;
    for (int id : {29, 53, 31, 33, 73, 81, 82, 83, 64, 84, 79}) ids[n++] = id;
    for (int id = 2000; id <= 2013; ++id) ids[n++] = id;
    for (int id : {95, 106, 110, 112, 114, 116, 118}) ids[n++] = id;
    for (int id = 122; id <= 140; id += 2) ids[n++] = id;
    ids[n++] = 2014;
    for (int id = 142; id <= 170; id += 2) ids[n++] = id;
    for (int id : {2015, 2016, 191}) ids[n++] = id;
    for (int id = 200; id <= 218; ++id) ids[n++] = id;
    if (n != ids.size()) throw "zone table id count";
    return ids;
}
constexpr auto kZoneTableIds = zone_table_ids();

// The tables no mode record selects repeat the zones of table 206.
constexpr int kUnselectedZoneTable = 206;

constexpr const ZoneTable* find_zone_table(int id) {
    for (const ZoneTable& t : kZoneTables)
        if (t.id == id) return &t;
    return nullptr;
}

constexpr auto build_zone_tables() {
    Values<kZoneTableIds.size() * (3 + kZoneTableRows * kZoneTableColumns) + 1> out;
    for (int id : kZoneTableIds) {
        const ZoneTable* t = find_zone_table(id);
        if (!t) t = find_zone_table(kUnselectedZoneTable);
        out.push(id);
        out.push(kZoneTableRows);
        out.push(kZoneTableColumns);
        for (const auto& row : t->rows) out.push_all(row);
    }
    out.push(-1);
    return out;
}

// ---------------------------------------------------------------------------
// Resource 107: plane vertical-offset rows {resolution; reserved; offsets of
// planes 0 to 11; six reserved values}.
// ---------------------------------------------------------------------------
constexpr int kPlaneOffsetRowLength = kWeavePlaneOffsetRowLength;
constexpr int16_t kPlaneOffsetRows[kWeavePlaneOffsetRowCount][kPlaneOffsetRowLength] = {
    {360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1},
    {360, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1},
    {360, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1},
    {360, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1},
    {180, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1},
    {360, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1},
    {360, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1},
};

constexpr auto build_plane_offset_rows() {
    Values<1 + 7 * kPlaneOffsetRowLength> out;
    out.push(kPlaneOffsetRowLength);
    for (const auto& row : kPlaneOffsetRows) out.push_all(row);
    return out;
}

// ---------------------------------------------------------------------------
// Resources 1001, 1014, 1101 and 1103.
// ---------------------------------------------------------------------------
constexpr int16_t kModeParameters[] = {-3, 310, 0, 0, 1, 310, 34, 3, -1,
                                       3,  0,   2880, 0, 0, 94, 0, 0};
constexpr int16_t kOptionItems[] = {12, 1, 0, 1, 1, 1, 1};

// Mode records of form 3: media, h-res, v-res, weave, dot code, weave id,
// record byte, bits, nozzle resolution, second id, byte list, option, head
// word, top start line.
constexpr int kModeRecordLength = 14;
constexpr int16_t kModeRecords[][kModeRecordLength] = {
    {-1, 360, 120, 0, -1, 186, -1, 2, 120, -1002, -1, 0, -1, 32767},
    {-1, 360, 360, 0, -1, 180, -1, 2, 120, -1002, -1, 0, -1, 32767},
    {-1, 360, 360, 1, -4, 208, -1, 2, 120, -1002, -1, 0, -1, -34},
    {-1, 360, 360, 1, -8, 206, -1, 2, 120, -1002, -1, 0, -1, 9},
    {-1, 360, 720, 1, -4, 209, -1, 2, 120, -1002, -1, 0, -1, -79},
    {-1, 360, 720, 1, -8, 207, -1, 2, 120, -1002, -1, 0, -1, 6},
    {-1, 720, 720, 1, -4, 210, -1, 2, 120, -1002, -1, 0, -1, -79},
    {-1, 720, 720, 1, -8, 208, -1, 2, 120, -1002, -1, 0, -1, 6},
    {-1, 1440, 720, 1, -4, 224, -1, 2, 120, -1002, -1, 0, -1, -73},
    {-1, 1440, 720, 1, -8, 218, -1, 2, 120, -1002, -1, 0, -1, 12},
    {-1, 2880, 720, 1, -4, 212, -1, 2, 120, -1002, -1, 0, -1, -85},
    {-1, 2880, 720, 1, -8, 210, -1, 2, 120, -1002, -1, 0, -1, 0},
    {-1, 2880, 1440, 1, -4, 213, -1, 2, 120, -1002, -1, 0, -1, -289},
    {-1, 2880, 1440, 1, -8, 211, -1, 2, 120, -1002, -1, 0, -1, -118},
};

template <size_t N>
constexpr auto build_counted(const int16_t (&values)[N]) {
    Values<N + 1> out;
    out.push(static_cast<int>(N));
    out.push_all(values);
    return out;
}

constexpr auto build_mode_records() {
    constexpr size_t count = sizeof(kModeRecords) / sizeof(kModeRecords[0]);
    Values<1 + count * kModeRecordLength> out;
    out.push(static_cast<int>(count));
    for (const auto& r : kModeRecords) out.push_all(r);
    return out;
}

// ---------------------------------------------------------------------------
// Byte images.
// ---------------------------------------------------------------------------
constexpr auto kZoneRowValues = build_zone_rows();
constexpr auto kZoneRowImage = le_image<kZoneRowValues.n>(kZoneRowValues);

constexpr auto kBottomRowValues = build_bottom_rows();
constexpr auto kBottomRowImage = le_image<kBottomRowValues.n>(kBottomRowValues);

constexpr auto kZoneTableValues = build_zone_tables();
constexpr auto kZoneTableImage = le_image<kZoneTableValues.n>(kZoneTableValues);

constexpr auto kPlaneOffsetValues = build_plane_offset_rows();
constexpr auto kPlaneOffsetImage = le_image<kPlaneOffsetValues.n>(kPlaneOffsetValues);

constexpr auto kModeParameterValues = build_counted(kModeParameters);
constexpr auto kModeParameterImage = le_image<kModeParameterValues.n>(kModeParameterValues);

constexpr auto kOptionItemValues = build_counted(kOptionItems);
constexpr auto kOptionItemImage = le_image<kOptionItemValues.n>(kOptionItemValues);

constexpr auto kModeRecordValues = build_mode_records();
constexpr auto kModeRecordImage = le_image<kModeRecordValues.n>(kModeRecordValues);

template <size_t N>
TableImage image(const std::array<uint8_t, N>& a) {
    return TableImage{a.data(), a.size()};
}

}  // namespace

TableImage zone_rows() { return image(kZoneRowImage); }
TableImage feed_sequences() { return TableImage{kFeedSequenceList, kFeedSequenceListSize}; }
TableImage mask_sequences() { return TableImage{kMaskSequenceList, kMaskSequenceListSize}; }
TableImage bottom_rows() { return image(kBottomRowImage); }
TableImage zone_tables() { return image(kZoneTableImage); }
TableImage plane_offset_rows() { return image(kPlaneOffsetImage); }
TableImage mode_parameters() { return image(kModeParameterImage); }
TableImage option_items() { return image(kOptionItemImage); }
TableImage mode_records() { return image(kModeRecordImage); }

}  // namespace inkdrv::weave_data
