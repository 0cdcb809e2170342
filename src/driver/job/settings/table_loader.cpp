/*
 * Turns chains of word tables into a flat KeyValueList, using the values in a SelectKeyRecord to
 * choose between alternatives. LoadList walks the chain, hands key 0 nodes to MatchRow, and both
 * pass values that are table references to Resolve, which may follow further references. These
 * methods only read the record, through GetByKey, so the key numbers in FieldOf are the link
 * between table contents and job choices. Bytes are fetched through Table, which throws instead of
 * returning null.
 */
#include "driver/job/settings/table_loader.h"

#include "common/bytes.h"
#include "driver/foundation/errors.h"

namespace inkdrv {

namespace {

// Pairs a loaded record may hold (its list has room for one more).
constexpr int kListCapacity = 100;
constexpr int kMaxPairs = kListCapacity - 1;
// Guards against reference cycles in the tables: no shipped chain has more
// than a handful of nodes and no selection nests more than a few levels.
constexpr int kMaxChainNodes = 1000;
constexpr int kMaxSelectionDepth = 32;

// The index counts words, not bytes: index 5 reads the bytes at offsets 10 and 11.
int16_t word_at(const uint8_t* table, size_t index) { return read_le16s(table + 2 * index); }
uint16_t uword_at(const uint8_t* table, size_t index) { return read_le16(table + 2 * index); }

}  // namespace

// ---------------------------------------------------------------------------
// KeyValueList
// ---------------------------------------------------------------------------

KeyValueList::KeyValueList(int capacity) : pairs_(capacity > 0 ? static_cast<size_t>(capacity) : 0) {
    // The count and cursor are int16_t, so a larger capacity would let them overflow. A capacity
    // of zero or less gives a list that refuses each Append.
    if (pairs_.size() > 0x7FFF) pairs_.resize(0x7FFF);
}

bool KeyValueList::Append(uint16_t key, uint16_t value) {
    if (count_ >= Capacity()) return false;
    pairs_[static_cast<size_t>(count_)] = Pair{key, value};
    ++count_;
    return true;
}

// Keys are stored unsigned but compared signed, so key -1 finds a stored 0xFFFF. A stored value of
// 0xFFFF also comes back as -1, so that answer alone does not prove the key is absent.
int16_t KeyValueList::Find(int16_t key) const {
    for (int i = 0; i < count_; ++i) {
        if (static_cast<int16_t>(pairs_[static_cast<size_t>(i)].key) == key)
            return static_cast<int16_t>(pairs_[static_cast<size_t>(i)].value);
    }
    return -1;
}

int16_t KeyValueList::KeyAt(int index) const {
    if (index < 0 || index >= count_) return 0;
    return static_cast<int16_t>(pairs_[static_cast<size_t>(index)].key);
}

int16_t KeyValueList::ValueAt(int index) const {
    if (index < 0 || index >= count_) return 0;
    return static_cast<int16_t>(pairs_[static_cast<size_t>(index)].value);
}

// The cursor may stop one past the last pair. With two pairs, three calls answer 1, 1, 0; after
// the second the cursor is 2, HasMore is 0 and CurrentKey reads 0. A 1 here therefore does not
// promise a current pair.
int KeyValueList::Next() {
    if (cursor_ >= count_) return 0;
    ++cursor_;
    return 1;
}

// ---------------------------------------------------------------------------
// SelectKeyRecord
// ---------------------------------------------------------------------------

void SelectKeyRecord::Reset() {
    // The fields have no initialisers and the constructor relies on this method, so a new field
    // must be set here too. A field left at -1 reads the same as an unknown key.
    ink_kind = media_code = paper_size = print_h_res = print_v_res = paper_source = -1;
    weave_on = super_flag = direction = bits_per_dot = ink_set = selection_value = -1;
    tray_or_t4auto = 0;
    device_value_20 = -1;
    ResetTail();
    resolution_code = resolution_subcode = -1;
    second_size = -1;
    dot_option_zero = 0;
    dp_choice = -1;
    reserved_key50 = -1;
    dot_option_one = 0;
    print_flag_selector = -1;
    device_value_80 = -1;
    dot_table_pass = media_dot_key = -1;
    paper_dot_key = dot_select_key = dot_group_key = paper_dot_row = dot_table_option = -1;
    // Held as 65535, not -1, in the 32-bit field, yet GetByKey still reads it as -1 because it
    // keeps the low 16 bits.
    esc_e_value = 0xFFFF;
    settings_string_flag = 0;
    stream_key = dot_table_key = -1;
}

void SelectKeyRecord::ResetTail() {
    for (int32_t& b : selection_byte) b = -1;
}

// The single map from key number to field. The pointer leads into this record, so callers can
// write through it and must not keep it longer than the record lives.
int32_t* SelectKeyRecord::FieldOf(int16_t key) {
    switch (key) {
        case 10: return &ink_kind;
        case 1: return &media_code;
        case 2: return &paper_size;
        case 3: return &print_h_res;
        case 4: return &print_v_res;
        case 5: return &paper_source;
        case 7: return &weave_on;
        case 8: return &super_flag;
        case 9: return &direction;
        case 6: return &bits_per_dot;
        case 11: return &ink_set;
        case 12: return &selection_value;
        case 13: return &tray_or_t4auto;
        case 14: return &device_value_20;
        case 15: case 16: case 17: case 18: case 19: case 20: case 21:
            // Key 15 is element 0 and key 21 is element 6.
            return &selection_byte[key - 15];
        case 10100: return &resolution_code;
        case 10101: return &resolution_subcode;
        case 47: return &second_size;
        case 48: return &dot_option_zero;
        case 49: return &dp_choice;
        case 50: return &reserved_key50;
        case 51: return &dot_option_one;
        case 52: return &print_flag_selector;
        case 53: return &device_value_80;
        // Key 0 is a real field here; it has nothing to do with the key 0 that marks a row-table
        // node in a chain.
        case 0: return &dot_table_pass;
        case 10002: return &media_dot_key;
        case 20000: return &paper_dot_key;
        case 20001: return &dot_select_key;
        case 20002: return &dot_group_key;
        case 20003: return &paper_dot_row;
        case 20004: return &dot_table_option;
        case 11000: return &esc_e_value;
        case 11018: return &settings_string_flag;
        case 11019: return &stream_key;
        case 11020: return &dot_table_key;
        default: return nullptr;
    }
}

// The const_cast lets reading share FieldOf's map; the field is not written.
int16_t SelectKeyRecord::GetByKey(int16_t key) const {
    const int32_t* field = const_cast<SelectKeyRecord*>(this)->FieldOf(key);
    if (field == nullptr) return -1;
    // Wider values lose their upper half: 70000 reads as 4464, and 40000 reads as -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(*field) & 0xFFFF));
}

// ---------------------------------------------------------------------------
// ResourceTableLoader
// ---------------------------------------------------------------------------

ResourceTableLoader::ResourceTableLoader(TableLookup lookup) : lookup_(std::move(lookup)) {}

// An empty lookup function is treated like an unknown id, so callers may use the result without a
// null check.
const uint8_t* ResourceTableLoader::Table(uint16_t id) const {
    const uint8_t* table = lookup_ ? lookup_(id) : nullptr;
    if (table == nullptr) throw kLoadResource;
    return table;
}

std::unique_ptr<KeyValueList> ResourceTableLoader::LoadList(uint16_t root,
                                                           const SelectKeyRecord& record) const {
    auto list = std::make_unique<KeyValueList>(kListCapacity);
    // Throws when a 100th pair is asked for, so a result is not silently cut short. The check also
    // means the list has a free slot, which is why Append's answer can be ignored.
    auto append = [&list](uint16_t key, uint16_t value) {
        if (list->Count() >= kMaxPairs) throw kLoadResource;
        list->Append(key, value);
    };
    uint16_t id = root;
    for (int nodes = 0;; ++nodes) {
        // Nodes are counted apart from pairs because a key 0 node without a matching row adds no
        // pair, so a cycle of such nodes would not reach the pair limit.
        if (nodes >= kMaxChainNodes) throw kLoadResource;
        const uint8_t* node = Table(id);
        const uint16_t key = uword_at(node, 0);
        uint16_t value = uword_at(node, 1);
        const uint16_t next = uword_at(node, 2);
        if (key == 0) {
            // The node stands for the matching row of a row table.
            if (!IsTableReference(value)) throw kLoadResource;
            // No match adds nothing and the chain goes on. Row values are already resolved by
            // MatchRow, so they are appended as they are.
            std::unique_ptr<KeyValueList> row = MatchRow(value, record);
            if (row) {
                for (int i = 0; i < row->Count(); ++i)
                    append(static_cast<uint16_t>(row->KeyAt(i)), static_cast<uint16_t>(row->ValueAt(i)));
            }
        } else {
            if (IsTableReference(value)) value = static_cast<uint16_t>(ResolveSelection(value, record));
            append(key, value);
        }
        // The end mark is tested after the node's own item is handled, so the last node still
        // counts.
        if (next == 0xFFFF) return list;
        id = next;
    }
}

// Words 2 to 4 give the numbers of rows, key columns and value columns. The key ids start at word
// 5, then come the item ids, then the rows, each with its key cells before its values. With 2 keys
// and 3 values the items start at word 7, row 0 at word 10 and row 1 at word 15.
std::unique_ptr<KeyValueList> ResourceTableLoader::MatchRow(uint16_t id,
                                                           const SelectKeyRecord& record) const {
    const uint8_t* table = Table(id);
    const int rows = word_at(table, 2);
    const int keys = word_at(table, 3);
    const int values = word_at(table, 4);
    if (rows < 0 || keys < 0 || values < 0) throw kLoadResource;

    // The record's value for each key column, looked up once.
    std::vector<int16_t> wanted(static_cast<size_t>(keys));
    for (int c = 0; c < keys; ++c) wanted[static_cast<size_t>(c)] = record.GetByKey(word_at(table, 5 + c));

    const size_t items = 5 + static_cast<size_t>(keys);
    const size_t cells = items + static_cast<size_t>(values);
    const size_t width = static_cast<size_t>(keys) + static_cast<size_t>(values);
    for (int r = 0; r < rows; ++r) {
        const size_t row = cells + static_cast<size_t>(r) * width;
        bool match = true;
        for (int c = 0; c < keys && match; ++c) {
            const int16_t cell = word_at(table, row + static_cast<size_t>(c));
            // A cell of -1 accepts whatever the record holds. The first matching row wins, so
            // specific rows must stand before general ones.
            match = cell == -1 || cell == wanted[static_cast<size_t>(c)];
        }
        if (!match) continue;
        // Sized to the row, so each Append below has room.
        auto list = std::make_unique<KeyValueList>(values);
        for (int j = 0; j < values; ++j) {
            uint16_t value = uword_at(table, row + static_cast<size_t>(keys) + static_cast<size_t>(j));
            if (IsTableReference(value)) value = static_cast<uint16_t>(ResolveSelection(value, record));
            list->Append(uword_at(table, items + static_cast<size_t>(j)), value);
        }
        return list;
    }
    // Null means no row matched; a matching row with no value columns gives an empty list instead.
    return nullptr;
}

int16_t ResourceTableLoader::ResolveSelection(uint16_t id, const SelectKeyRecord& record) const {
    return Resolve(id, record, 0);
}

// Looks up the record in a table of one or two dimensions. Word 0 is the default, word 1 the
// number of dimensions; each dimension then holds a key id, a count and that many accepted values,
// and the cells follow. Depth counts nested tables, and the 33rd throws.
int16_t ResourceTableLoader::Resolve(uint16_t id, const SelectKeyRecord& record, int depth) const {
    if (depth >= kMaxSelectionDepth) throw kLoadResource;
    const uint8_t* table = Table(id);
    const int16_t fallback = word_at(table, 0);
    const int dims = word_at(table, 1);
    if (dims != 1 && dims != 2) throw kLoadResource;

    size_t pos = 2;
    size_t cell = 0;
    size_t stride = 1;
    // With counts 3 and 2 and matches at indices 2 and 1, cell becomes 2 + 1 x 3 = 5 while pos
    // moves from 2 to 7 to 11, so the result is read from word 16.
    for (int d = 0; d < dims; ++d) {
        const int16_t key = word_at(table, pos);
        const int count = word_at(table, pos + 1);
        if (count < 0) throw kLoadResource;
        const int16_t want = record.GetByKey(key);
        int index = -1;
        for (int i = 0; i < count; ++i) {
            if (word_at(table, pos + 2 + static_cast<size_t>(i)) == want) {
                index = i;
                break;
            }
        }
        if (index < 0) return fallback;  // a miss gives the default as it stands
        // Cell of indices (a, b) is b x (first count) + a.
        cell += static_cast<size_t>(index) * stride;
        stride *= static_cast<size_t>(count);
        pos += 2 + static_cast<size_t>(count);
    }
    const uint16_t value = uword_at(table, pos + cell);
    // The nested table is searched with the same record, and its own default applies if it misses.
    if (IsTableReference(value)) return Resolve(value, record, depth + 1);
    return static_cast<int16_t>(value);
}

}  // namespace inkdrv
