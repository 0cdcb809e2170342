// A small, independent reader of the three decision-table layouts, used to
// check the tables of directory B.  Every read is bounds-checked against the
// table's length; any layout fault throws TableFault.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "driver/resources/decision/decision_tables.h"

namespace decision_test {

// Turns raw resource tables into (item id, value) pairs for a given set of selection keys.
// load_list follows a chain of three-word nodes; a node either carries one item directly or names
// a row table, which match_row searches for its first fitting row. A value that is itself a table
// reference goes through resolve_selection, which looks the keys up in a one- or two-dimensional
// grid and may follow further references. find then reads single items from the resulting list.
struct TableFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Cells are read signed, so the cast restores ids above 32767 before the range test. 20000 is
// still a plain value, 20001 is a reference, and -1 becomes 65535, just outside the range, so it
// keeps its plain meaning.
inline bool is_reference(int value) {
    const unsigned u = static_cast<uint16_t>(value);
    return u >= 20001 && u <= 65534;
}

// View of one table as little-endian 16-bit words. It keeps a pointer to the table's bytes and
// copies nothing.
class Words {
public:
    explicit Words(int id) : id_(id) {
        bytes_ = get_resource_table(id, 0);
        size_ = inkdrv::decision_table_size(id);
        if (bytes_ == nullptr || size_ == 0) throw TableFault("table " + std::to_string(id) + " missing");
        if (size_ % 2 != 0) throw TableFault("table " + std::to_string(id) + " has an odd length");
    }
    int16_t at(size_t word) const {
        // Tests the second byte of the word, so both bytes lie inside the table: in a 6-byte table
        // word 2 uses bytes 4 and 5 and passes, while word 3 would need byte 7 and throws.
        if (2 * word + 1 >= size_)
            throw TableFault("table " + std::to_string(id_) + ": word " + std::to_string(word) + " beyond its end");
        return inkdrv::read_le16s(bytes_ + 2 * word);
    }
    size_t count() const { return size_ / 2; }
    int id() const { return id_; }

private:
    int id_;
    const unsigned char* bytes_;
    size_t size_;
};

// Selection key values; an id not set reads -1 (low 16 bits, signed).
using Keys = std::map<int, int>;
inline int key_value(const Keys& keys, int id) {
    auto it = keys.find(id);
    // Narrowing makes a key comparable with the signed table cells: 65535 reads as -1, which is
    // also what an unset key gives.
    return it == keys.end() ? -1 : static_cast<int16_t>(it->second);
}

using Pairs = std::vector<std::pair<int, int>>;  // (item id, value as u16)

struct RowTable {
    int rows = 0, k = 0, v = 0;
    std::vector<int> key_ids, item_ids;
    std::vector<std::vector<int>> cells;  // per row: k key cells then v value cells
};

// Words 2 to 4 give the row, key and value counts; the key ids, the item ids and then the rows
// follow. Two rows with one key and two values take 5 + 1 + 2 + 2 x 3 = 14 words. Item ids are
// widened unsigned, cells stay signed so that -1 survives.
inline RowTable parse_row_table(int id) {
    Words w(id);
    RowTable t;
    t.rows = w.at(2);
    t.k = w.at(3);
    t.v = w.at(4);
    if (t.rows < 0 || t.k < 0 || t.v <= 0) throw TableFault("row table " + std::to_string(id) + ": bad header");
    size_t at = 5;
    for (int i = 0; i < t.k; ++i) t.key_ids.push_back(w.at(at++));
    for (int i = 0; i < t.v; ++i) t.item_ids.push_back(static_cast<uint16_t>(w.at(at++)));
    for (int r = 0; r < t.rows; ++r) {
        std::vector<int> row;
        for (int c = 0; c < t.k + t.v; ++c) row.push_back(w.at(at++));
        t.cells.push_back(row);
    }
    // A table that is too short has already thrown in at(); this catches surplus words.
    if (at != w.count()) throw TableFault("row table " + std::to_string(id) + ": length does not match its header");
    return t;
}

// values[d] lists the key values known to dimension d; cells is the flattened grid, with the first
// dimension running fastest.
struct SelectTable {
    int default_value = 0;
    std::vector<int> key_ids;
    std::vector<std::vector<int>> values;
    std::vector<int> cells;
};

inline SelectTable parse_select_table(int id) {
    Words w(id);
    SelectTable t;
    t.default_value = w.at(0);
    const int dims = w.at(1);
    if (dims != 1 && dims != 2) throw TableFault("selection table " + std::to_string(id) + ": dims");
    size_t at = 2;
    // The cell count is the product of the dimension sizes, so a dimension without values leaves
    // no cells, and each lookup then ends at the default value.
    size_t cells = 1;
    for (int d = 0; d < dims; ++d) {
        t.key_ids.push_back(w.at(at++));
        const int n = w.at(at++);
        if (n < 0) throw TableFault("selection table " + std::to_string(id) + ": negative count");
        std::vector<int> vals;
        for (int i = 0; i < n; ++i) vals.push_back(w.at(at++));
        t.values.push_back(vals);
        cells *= static_cast<size_t>(n);
    }
    for (size_t i = 0; i < cells; ++i) t.cells.push_back(w.at(at++));
    if (at != w.count()) throw TableFault("selection table " + std::to_string(id) + ": length does not match");
    return t;
}

// Parsed tables are kept: the tables are constant for the life of the process.
inline const SelectTable& select_table(int id) {
    // Map entries stay where they are when others are added, so returned references remain valid.
    // A parse that throws stores nothing, and the next call parses again.
    static std::map<int, SelectTable> cache;
    auto it = cache.find(id);
    if (it == cache.end()) it = cache.emplace(id, parse_select_table(id)).first;
    return it->second;
}
inline const RowTable& row_table(int id) {
    static std::map<int, RowTable> cache;
    auto it = cache.find(id);
    if (it == cache.end()) it = cache.emplace(id, parse_row_table(id)).first;
    return it->second;
}

inline int resolve_selection(int id, const Keys& keys, int depth = 0) {
    // Bounds the recursion, so references that form a loop end in a fault; depths 0 to 8 allow
    // nine tables in a row.
    if (depth > 8) throw TableFault("selection chain too deep");
    const SelectTable& t = select_table(id);
    size_t cell = 0, stride = 1;
    for (size_t d = 0; d < t.key_ids.size(); ++d) {
        const int want = key_value(keys, t.key_ids[d]);
        size_t index = t.values[d].size();
        for (size_t i = 0; i < t.values[d].size(); ++i)
            if (t.values[d][i] == want) {
                index = i;
                break;
            }
        // One key value missing from its dimension is enough to give the default, which is
        // returned as stored.
        if (index == t.values[d].size()) return t.default_value;
        // With sizes 3 and 4, indexes 2 and 1 select cell 2 + 1 x 3 = 5.
        cell += index * stride;
        stride *= t.values[d].size();
    }
    const int value = t.cells[cell];
    return is_reference(value) ? resolve_selection(static_cast<uint16_t>(value), keys, depth + 1) : value;
}

// The pairs of the first matching row, or nothing.
inline Pairs match_row(int id, const Keys& keys, bool* matched = nullptr) {
    const RowTable& t = row_table(id);
    if (matched) *matched = false;
    for (const auto& row : t.cells) {
        bool ok = true;
        // A cell of -1 accepts any key value. An unset key reads -1, so it fits only such cells.
        for (int c = 0; c < t.k; ++c)
            if (row[c] != -1 && row[c] != key_value(keys, t.key_ids[c])) ok = false;
        if (!ok) continue;
        if (matched) *matched = true;
        Pairs out;
        for (int j = 0; j < t.v; ++j) {
            int value = row[t.k + j];
            if (is_reference(value)) value = resolve_selection(static_cast<uint16_t>(value), keys);
            out.emplace_back(t.item_ids[j], static_cast<uint16_t>(value));
        }
        return out;
    }
    return {};
}

inline Pairs load_list(int root, const Keys& keys) {
    Pairs out;
    int id = root;
    for (int nodes = 0;; ++nodes) {
        // Stops a chain that links back to itself; 33 nodes pass, the next one throws.
        if (nodes > 32) throw TableFault("chain too long");
        Words w(id);
        if (w.count() != 3) throw TableFault("chain node " + std::to_string(id) + ": not 3 words");
        const int key = static_cast<uint16_t>(w.at(0));
        int value = w.at(1);
        const int next = static_cast<uint16_t>(w.at(2));
        if (key == 0) {
            if (!is_reference(value)) throw TableFault("key-0 node without a table");
            // A row table without a fitting row adds nothing, and the walk goes on to the next
            // node.
            for (const auto& p : match_row(static_cast<uint16_t>(value), keys)) out.push_back(p);
        } else {
            if (is_reference(value)) value = resolve_selection(static_cast<uint16_t>(value), keys);
            out.emplace_back(key, static_cast<uint16_t>(value));
        }
        if (out.size() > 99) throw TableFault("more than 99 pairs");
        if (next == 0xFFFF) return out;
        id = next;
    }
}

// Value of the first pair with the item, as a signed 16-bit number; -1 when absent.
inline int find(const Pairs& pairs, int item) {
    // Pairs stand in chain order, so the earliest node wins when an item occurs twice. A stored
    // 65535 also reads -1, so only the list itself tells it from an absent item.
    for (const auto& p : pairs)
        if (p.first == item) return static_cast<int16_t>(p.second);
    return -1;
}

}  // namespace decision_test
