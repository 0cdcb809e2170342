// Directory B: the decision tables that bind the print settings.
//
// This file holds the directory itself and every table whose values are
// fixed by the printer: the chains of the eleven decision records, the
// resolution-code table, the media table, the two command-flag tables, the
// band-option chain, the paper table, and the row tables that link the
// dot-table records to their selection tables.  The large selection tables
// and the dot-size row table are written by the build's generator
// (decision_data.h).
//
// Table layouts (all words 16-bit little-endian; a value read as unsigned in
// 20001..65534 is a reference to another table, 0xFFFF is a plain -1):
//   chain node:      key, value, next id (0xFFFF ends the chain)
//   row table:       2 unused words, rows, k, v, k key ids, v item ids, then
//                    rows x (k key cells, v value cells); key cell -1 = any
//   selection table: default, dims, per dimension (key id, n, n values), cells

#include "driver/resources/decision/decision_tables.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "driver/resources/decision/decision_data.h"

namespace inkdrv::decision {
namespace {

constexpr int32_t kEndOfChain = 0xFFFF;
constexpr int32_t kAny = -1;  // wildcard key cell; also "item absent" value

template <size_t N>
constexpr std::array<unsigned char, 2 * N> to_bytes(const std::array<int32_t, N>& words) {
    std::array<unsigned char, 2 * N> out{};
    for (size_t i = 0; i < N; ++i) {
        const uint32_t w = static_cast<uint32_t>(words[i]) & 0xFFFFu;
        out[2 * i] = static_cast<unsigned char>(w & 0xFFu);
        out[2 * i + 1] = static_cast<unsigned char>(w >> 8);
    }
    return out;
}

constexpr std::array<unsigned char, 6> chain_node(int32_t key, int32_t value, int32_t next) {
    return to_bytes(std::array<int32_t, 3>{key, value, next});
}

// Row table from its key ids, item ids and the cells row after row.  The
// first header word carries the table's own id (the reader skips it).
template <size_t K, size_t V, size_t N>
constexpr auto row_table(int32_t id, const std::array<int32_t, K>& keys,
                         const std::array<int32_t, V>& items, const std::array<int32_t, N>& cells) {
    static_assert(K + V > 0 && N % (K + V) == 0, "cells must fill whole rows");
    std::array<int32_t, 5 + K + V + N> w{};
    size_t at = 0;
    w[at++] = id;
    w[at++] = 0;
    w[at++] = static_cast<int32_t>(N / (K + V));
    w[at++] = static_cast<int32_t>(K);
    w[at++] = static_cast<int32_t>(V);
    for (int32_t k : keys) w[at++] = k;
    for (int32_t v : items) w[at++] = v;
    for (int32_t c : cells) w[at++] = c;
    return to_bytes(w);
}

template <size_t K, size_t V, size_t N>
constexpr auto row_table(int32_t id, const int32_t (&keys)[K], const int32_t (&items)[V],
                         const int32_t (&cells)[N]) {
    return row_table(id, std::to_array(keys), std::to_array(items), std::to_array(cells));
}

// Selection keys.
constexpr int32_t kKeyMedia = 1;
constexpr int32_t kKeyPaper = 2;
constexpr int32_t kKeyHorizontalRes = 3;
constexpr int32_t kKeyVerticalRes = 4;
constexpr int32_t kKeySource = 5;
constexpr int32_t kKeyBitsPerDot = 6;
constexpr int32_t kKeyWeaveOn = 7;
constexpr int32_t kKeySuperWeave = 8;
constexpr int32_t kKeyAlwaysUnset = 50;
constexpr int32_t kKeyDeviceThickness = 53;  // device value 0x80, 0 when absent

// ---------------------------------------------------------------------------
// Record 20050: resolution code, item 10100 = (h / 60) * 256 + v / 60, for the
// twelve print resolutions the printer knows.  Any other pair has no row.
// ---------------------------------------------------------------------------
constexpr int32_t resolution_code(int32_t h, int32_t v) { return (h / 60) * 256 + v / 60; }

constexpr auto t20050 = chain_node(0, 20051, kEndOfChain);
constexpr auto t20051 = row_table(20051, {kKeyHorizontalRes, kKeyVerticalRes}, {10100}, {
     120,  120, resolution_code(120, 120),
     180,  180, resolution_code(180, 180),
     360,  120, resolution_code(360, 120),
     360,  180, resolution_code(360, 180),
     360,  360, resolution_code(360, 360),
     360,  720, resolution_code(360, 720),
     480,  240, resolution_code(480, 240),
     720,  360, resolution_code(720, 360),
     720,  720, resolution_code(720, 720),
    1440,  720, resolution_code(1440, 720),
    2880,  720, resolution_code(2880, 720),
    2880, 1440, resolution_code(2880, 1440),
});

// ---------------------------------------------------------------------------
// Record 20000: media codes, keyed by (media, paper, source); paper and source
// match anything.  Items 10000 to 10004.
// ---------------------------------------------------------------------------
constexpr auto t20000 = chain_node(0, 20001, kEndOfChain);
constexpr auto t20001 = row_table(20001, {kKeyMedia, kKeyPaper, kKeySource},
                                  {10000, 10001, 10002, 10003, 10004}, {
    //  media  paper source  10000 10001 10002 10003 10004
          1,  kAny, kAny,      0,    0,    0,    1,    1,
        302,  kAny, kAny,      0,   46,    0,   -1,   -1,
        257,  kAny, kAny,      1,    2,    1,   -1,    4,
        260,  kAny, kAny,     23,    3,   29,    1,    5,
        271,  kAny, kAny,     23,   16,    5,   -1,   -1,
        258,  kAny, kAny,     53,    5,    6,    2,    2,
        315,  kAny, kAny,     53,    5,    6,    2,    2,
        272,  kAny, kAny,     18,   17,   11,    2,   -1,
        284,  kAny, kAny,     18,   28,   13,    3,   16,
        275,  kAny, kAny,     18,   25,   12,    2,   13,
        304,  kAny, kAny,     51,   48,   23,   -1,   -1,
          2,  kAny, kAny,      3,    1,    9,   -1,    6,
        283,  kAny, kAny,     35,   27,   91,   -1,   -1,
        335,  kAny, kAny,     35,   27,   92,   -1,   -1,
});

// ---------------------------------------------------------------------------
// Records 20500 (colour ink kinds) and 20520 (monochrome): the command flag
// words and offsets, keyed by (media, print resolution, weave ON, SUPER,
// output bits).  SUPER matches anything; output bits are 2 in every row.
// Items 11000 to 11014, from the rules below.
// ---------------------------------------------------------------------------
struct ModeRow {
    int32_t media;
    int32_t h;
    int32_t v;
};

// The 39 (media, resolution) rows in table order; only the first row
// (360 x 120 draft) is for weave OFF.
constexpr ModeRow kModeRows[] = {
    {1, 360, 120}, {1, 360, 360}, {1, 720, 720},
    {302, 360, 360}, {302, 720, 720},
    {257, 360, 720},
    {260, 360, 720}, {260, 720, 720}, {260, 1440, 720},
    {271, 360, 720}, {271, 720, 720}, {271, 1440, 720},
    {258, 360, 720}, {258, 720, 720}, {258, 1440, 720}, {258, 2880, 720}, {258, 2880, 1440},
    {315, 360, 720}, {315, 720, 720}, {315, 1440, 720}, {315, 2880, 720}, {315, 2880, 1440},
    {272, 720, 720}, {272, 1440, 720}, {272, 2880, 720}, {272, 2880, 1440},
    {284, 720, 720}, {284, 1440, 720}, {284, 2880, 720}, {284, 2880, 1440},
    {275, 720, 720}, {275, 1440, 720}, {275, 2880, 720}, {275, 2880, 1440},
    {304, 1440, 720}, {304, 2880, 720},
    {2, 1440, 720},
    {283, 1440, 720},
    {335, 1440, 720},
};
constexpr size_t kModeRowCount = sizeof kModeRows / sizeof kModeRows[0];
static_assert(kModeRowCount == 39);

constexpr size_t kFlagKeys = 6;
constexpr size_t kFlagItems = 15;  // items 11000 to 11014

constexpr std::array<int32_t, kModeRowCount*(kFlagKeys + kFlagItems)> flag_cells(int32_t item11005) {
    std::array<int32_t, kModeRowCount*(kFlagKeys + kFlagItems)> c{};
    size_t at = 0;
    for (const ModeRow& r : kModeRows) {
        const bool draft = r.h == 360 && r.v == 120;
        const bool r360 = r.h == 360 && r.v == 360;
        // keys: media, h, v, weave ON, SUPER (any), output bits
        c[at++] = r.media;
        c[at++] = r.h;
        c[at++] = r.v;
        c[at++] = draft ? 0 : 1;
        c[at++] = kAny;
        c[at++] = 2;
        // 11000: horizontal unit code
        c[at++] = draft ? 19 : r.h == 360 ? 16 : r.h == 720 ? 17 : 18;
        c[at++] = draft ? 0 : 1;             // 11001
        c[at++] = 24;                        // 11002 \ W = 0x1805
        c[at++] = 5;                         // 11003 /
        c[at++] = 84;                        // 11004 \ F2 = 0x542C / 0x542D
        c[at++] = item11005;                 // 11005 /
        c[at++] = 0;                         // 11006
        c[at++] = 0;                         // 11007 \  F3 = 0x304 or 0x284
        c[at++] = (draft || r360) ? 3 : 2;   // 11008  |
        c[at++] = (draft || r360) ? 4 : 132; // 11009 /
        const int32_t offset = draft ? 103 : r360 ? 310 : (r.h == 2880 && r.v == 1440) ? 1240 : 620;
        c[at++] = offset;                    // 11010
        c[at++] = 0;                         // 11011
        c[at++] = offset;                    // 11012
        c[at++] = 0;                         // 11013
        c[at++] = r.media == 283 ? 0 : r.media == 335 ? 1 : -1;  // 11014
    }
    return c;
}

constexpr std::array<int32_t, kFlagKeys> kFlagKeyIds = {
    kKeyMedia, kKeyHorizontalRes, kKeyVerticalRes, kKeyWeaveOn, kKeySuperWeave, kKeyBitsPerDot};
constexpr std::array<int32_t, kFlagItems> kFlagItemIds = {
    11000, 11001, 11002, 11003, 11004, 11005, 11006, 11007,
    11008, 11009, 11010, 11011, 11012, 11013, 11014};

constexpr auto t20500 = chain_node(0, 20501, kEndOfChain);
constexpr auto t20501 = row_table(20501, kFlagKeyIds, kFlagItemIds, flag_cells(44));
constexpr auto t20520 = chain_node(0, 20521, kEndOfChain);
constexpr auto t20521 = row_table(20521, kFlagKeyIds, kFlagItemIds, flag_cells(45));

// ---------------------------------------------------------------------------
// Record 21000: band and page options, a chain of eight nodes.
// ---------------------------------------------------------------------------
constexpr auto t21000 = chain_node(0, 21001, 21010);
constexpr auto t21001 = row_table(21001, {kKeyAlwaysUnset}, {12000}, {
       0, 2,
       1, 7,
    kAny, 1,
});
constexpr auto t21010 = chain_node(12001, 1, 21020);
constexpr auto t21020 = chain_node(0, 21021, 21030);
// No key columns: the single row always matches.
constexpr auto t21021 = row_table(21021, std::array<int32_t, 0>{}, std::array<int32_t, 2>{12002, 12003},
                                  std::array<int32_t, 2>{0, 1});
constexpr auto t21030 = chain_node(12103, 0, 21100);
constexpr auto t21100 = chain_node(0, 21101, 21600);
constexpr auto t21101 = row_table(21101, {kKeyPaper}, {12100}, {
    kAny, 34,
});
constexpr auto t21600 = chain_node(12600, 12, 21610);  // dot-table kind
constexpr auto t21610 = chain_node(12601, 78, 21620);  // dot-table length
constexpr auto t21620 = chain_node(12602, 1, kEndOfChain);

// ---------------------------------------------------------------------------
// Record 25000: paper class (item 20000) and small-stock flag (item 20003),
// keyed by the paper size code.
// ---------------------------------------------------------------------------
constexpr auto t25000 = chain_node(0, 25001, kEndOfChain);
constexpr auto t25001 = row_table(25001, {kKeyPaper}, {20000, 20003}, {
    //paper 20000 20003
        9,    0,    0,
        1,    1,    0,
        5,    2,    0,
       11,    3,    0,
      260,    4,    1,
       13,    5,    0,
        7,    6,    0,
      266,    7,    0,
      270,    8,    0,
      285,    9,    0,
      269,   10,    0,
      267,   11,    1,
      268,   12,    1,
      278,   13,    0,
      279,   14,    0,
      281,   15,    1,
      263,   16,    1,
      264,   17,    1,
       20,   18,    1,
       31,   19,    1,
       27,   20,    1,
      271,   21,    1,
      272,   22,    1,
      273,   23,    1,
      274,   24,    1,
      275,   25,    1,
      276,   26,    1,
      277,   27,    1,
      284,   28,    1,
      282,   33,    0,
      297,   35,    1,
      298,   36,    1,
      258,   61,    0,
        8,   62,    0,
       12,   63,    0,
      262,   64,    0,
      286,   65,    0,
      259,   66,    0,
      257,   67,    0,
      280,   10,    0,
      283,   15,    1,
      256,   99,    1,
     kAny,   99,    1,
});

// ---------------------------------------------------------------------------
// Records 25020, 25040 and 26000: the dot-table chain.  The selection tables
// they reach (25021, 25041, 26001, 26020-26023, 26040-26043, 26070, 26080)
// and the dot-size row table 26051 are generated.
// ---------------------------------------------------------------------------
constexpr auto t25020 = chain_node(20001, 25021, kEndOfChain);  // dot-control group
constexpr auto t25040 = chain_node(20002, 25041, kEndOfChain);  // dot-size set

constexpr auto t26000 = chain_node(21000, 26001, 26010);  // dot-table bytes 0 and 1
constexpr auto t26010 = chain_node(0, 26011, 26050);
// Keyed by the small-stock flag (item 20003): bytes 2 to 5, 7 and 9.
constexpr auto t26011 = row_table(26011, {20003}, {21001, 21002, 22007, 22009}, {
    0, 26020, 26021, 26022, 26023,
    1, 26040, 26041, 26042, 26043,
});
constexpr auto t26050 = chain_node(0, 26051, 26060);  // bytes 12 to 74
constexpr auto t26060 = chain_node(0, 26061, kEndOfChain);
// Byte 75 by the device's paper-thickness setting: the first row when the
// setting is absent (0), the second for any other setting.
constexpr auto t26061 = row_table(26061, {kKeyDeviceThickness}, {22075}, {
       0, 26070,
    kAny, 26080,
});

#define ENTRY(id) TableEntry{id, t##id.data(), t##id.size()}

// Sorted by id.
constexpr TableEntry kTypedTables[] = {
    ENTRY(20000), ENTRY(20001), ENTRY(20050), ENTRY(20051), ENTRY(20500), ENTRY(20501),
    ENTRY(20520), ENTRY(20521), ENTRY(21000), ENTRY(21001), ENTRY(21010), ENTRY(21020),
    ENTRY(21021), ENTRY(21030), ENTRY(21100), ENTRY(21101), ENTRY(21600), ENTRY(21610),
    ENTRY(21620), ENTRY(25000), ENTRY(25001), ENTRY(25020), ENTRY(25040), ENTRY(26000),
    ENTRY(26010), ENTRY(26011), ENTRY(26050), ENTRY(26060), ENTRY(26061),
};

#undef ENTRY

const TableEntry* find_entry(int id) {
    for (const TableEntry& e : kTypedTables) {
        if (e.id == id) return &e;
    }
    for (size_t i = 0; i < kGeneratedTableCount; ++i) {
        if (kGeneratedTables[i].id == id) return &kGeneratedTables[i];
    }
    return nullptr;
}

}  // namespace

}  // namespace inkdrv::decision

namespace inkdrv {

size_t decision_table_size(int id) {
    const decision::TableEntry* e = decision::find_entry(id);
    return e ? e->size : 0;
}

}  // namespace inkdrv

extern "C" const unsigned char* get_resource_table(int id, int /*unused*/) {
    const inkdrv::decision::TableEntry* e = inkdrv::decision::find_entry(id);
    if (e == nullptr) {
        std::fprintf(stderr, "[ %d ]---ERROR\n", id);
        return nullptr;
    }
    return e->bytes;
}
