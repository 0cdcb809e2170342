// Decision-table loader.
//
// A decision record is a chain of nodes in directory B.  Each node yields an
// item (key, value), or, with key 0, the value pairs of the matching row of a
// row table; values that are table references are resolved through
// selection tables.  Every table field is a 16-bit little-endian word read
// byte by byte; ids and values compare as signed 16-bit numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace inkdrv {

// Maps a table id to the table's bytes, or null when the id is unknown.
using TableLookup = std::function<const uint8_t*(int id)>;

// The directory-B lookup of the library.
TableLookup DefaultTableLookup();

// A value is a table reference when, unsigned, it lies in 20001..65534.
inline bool IsTableReference(uint16_t value) { return value >= 20001 && value != 0xFFFF; }

// Bounded list of (item id, value) pairs with a read cursor.  Accessors at or
// past the end answer item 0 and value 0.
class KeyValueList {
public:
    explicit KeyValueList(int capacity);

    int Capacity() const { return static_cast<int>(pairs_.size()); }
    int Count() const { return count_; }

    // Appends a pair; false when the list is full.
    bool Append(uint16_t key, uint16_t value);

    // Value of the first pair with the id, or -1 when there is none.
    int16_t Find(int16_t key) const;

    int16_t KeyAt(int index) const;
    int16_t ValueAt(int index) const;
    int16_t CurrentKey() const { return KeyAt(cursor_); }
    int16_t CurrentValue() const { return ValueAt(cursor_); }
    int Cursor() const { return cursor_; }

    void ResetIndex() { cursor_ = 0; }
    // Moves the cursor on by one pair; answers 1 while it is at most the
    // count.  At the count it stays there and answers 0.
    int Next();
    // 1 while the cursor is below the count.
    int HasMore() const { return cursor_ < count_ ? 1 : 0; }

private:
    struct Pair {
        uint16_t key;
        uint16_t value;
    };
    std::vector<Pair> pairs_;
    int16_t count_ = 0;
    int16_t cursor_ = 0;
};

// The job's current choices, reached by selection key id.  A key reads the
// low 16 bits of its field as a signed value; an unknown key reads -1.
struct SelectKeyRecord {
    int32_t ink_kind;              // key 10
    int32_t media_code;            // key 1
    int32_t paper_size;            // key 2
    int32_t print_h_res;           // key 3
    int32_t print_v_res;           // key 4
    int32_t paper_source;          // key 5
    int32_t weave_on;              // key 7
    int32_t super_flag;            // key 8
    int32_t direction;             // key 9
    int32_t bits_per_dot;          // key 6
    int32_t ink_set;               // key 11
    int32_t selection_value;       // key 12
    int32_t tray_or_t4auto;        // key 13: kOptionTraySource or kOptionT4Auto (reset 0)
    int32_t device_value_20;       // key 14
    int32_t selection_byte[7];     // keys 15 to 21
    int32_t resolution_code;       // key 10100
    int32_t resolution_subcode;    // key 10101
    int32_t second_size;           // key 47
    int32_t dot_option_zero;       // key 48: kOptionDotOptionZero (reset 0)
    int32_t dp_choice;             // key 49: 1 kOptionDpOne, 2 kOptionDpTwo
    int32_t reserved_key50;        // key 50
    int32_t dot_option_one;        // key 51: kOptionDotOptionOne (reset 0)
    int32_t print_flag_selector;   // key 52
    int32_t device_value_80;       // key 53
    int32_t dot_table_pass;        // key 0
    int32_t media_dot_key;         // key 10002
    int32_t paper_dot_key;         // key 20000
    int32_t dot_select_key;        // key 20001
    int32_t dot_group_key;         // key 20002
    int32_t paper_dot_row;         // key 20003
    int32_t dot_table_option;      // key 20004
    int32_t esc_e_value;           // key 11000 (16-bit, reset 0xFFFF)
    int32_t settings_string_flag;  // key 11018 (reset 0)
    int32_t stream_key;            // key 11019
    int32_t dot_table_key;         // key 11020

    SelectKeyRecord() { Reset(); }
    // Every field to its reset value.
    void Reset();
    // Selection-byte keys 15 to 21 to -1.
    void ResetTail();
    int16_t GetByKey(int16_t key) const;
    // The field of a key, or null for an unknown key.
    int32_t* FieldOf(int16_t key);
};

// Walks decision chains, row tables and selection tables.  Every failure
// throws "Load Resource Exception".
class ResourceTableLoader {
public:
    ResourceTableLoader();  // directory B
    explicit ResourceTableLoader(TableLookup lookup);

    // The pairs of the chain that starts at the root id (at most 99).
    std::unique_ptr<KeyValueList> LoadList(uint16_t root, const SelectKeyRecord& record) const;
    // The pairs of the first matching row, or null when no row matches.
    std::unique_ptr<KeyValueList> MatchRow(uint16_t id, const SelectKeyRecord& record) const;
    // The value a selection table gives for the record.
    int16_t ResolveSelection(uint16_t id, const SelectKeyRecord& record) const;

private:
    const uint8_t* Table(uint16_t id) const;
    int16_t Resolve(uint16_t id, const SelectKeyRecord& record, int depth) const;

    TableLookup lookup_;
};

}  // namespace inkdrv
