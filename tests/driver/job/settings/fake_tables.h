// Small hand-built decision tables for the loader and settings tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "driver/job/settings/table_loader.h"

namespace inkdrv::testing {

class FakeDirectory {
public:
    // Little-endian 16-bit words, each given as a signed or unsigned value.
    void Put(int id, std::initializer_list<int> words) { Put(id, std::vector<int>(words)); }
    void Put(int id, const std::vector<int>& words) {
        std::vector<uint8_t>& bytes = tables_[id];
        bytes.clear();
        for (int w : words) {
            bytes.push_back(static_cast<uint8_t>(w & 0xFF));
            bytes.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
        }
    }
    void Remove(int id) { tables_.erase(id); }

    // One chain node.
    void Node(int id, int key, int value, int next = 0xFFFF) { Put(id, {key, value, next}); }

    // A chain of nodes, one per (key, value); the first has the root id, the
    // others take fresh ids.
    void Chain(int root, const std::vector<std::pair<int, int>>& nodes) {
        int id = root;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const int next = i + 1 < nodes.size() ? next_id_++ : 0xFFFF;
            Node(id, nodes[i].first, nodes[i].second, next);
            id = next;
        }
    }

    // A row table: key ids, item ids, rows of key cells then value cells.
    void Rows(int id, const std::vector<int>& keys, const std::vector<int>& items,
              const std::vector<std::vector<int>>& rows) {
        std::vector<int> w = {0, 0, static_cast<int>(rows.size()), static_cast<int>(keys.size()),
                              static_cast<int>(items.size())};
        w.insert(w.end(), keys.begin(), keys.end());
        w.insert(w.end(), items.begin(), items.end());
        for (const auto& r : rows) w.insert(w.end(), r.begin(), r.end());
        Put(id, w);
    }

    // A selection table: default, one or two dimensions {key id, values},
    // then the cells.
    void Select(int id, int fallback, const std::vector<std::pair<int, std::vector<int>>>& dims,
                const std::vector<int>& cells) {
        std::vector<int> w = {fallback, static_cast<int>(dims.size())};
        for (const auto& d : dims) {
            w.push_back(d.first);
            w.push_back(static_cast<int>(d.second.size()));
            w.insert(w.end(), d.second.begin(), d.second.end());
        }
        w.insert(w.end(), cells.begin(), cells.end());
        Put(id, w);
    }

    // A lookup that records every id asked for.
    TableLookup Lookup() {
        return [this](int id) -> const uint8_t* {
            asked.push_back(id);
            auto it = tables_.find(id);
            return it == tables_.end() ? nullptr : it->second.data();
        };
    }

    std::vector<int> asked;

private:
    std::map<int, std::vector<uint8_t>> tables_;
    int next_id_ = 30000;
};

}  // namespace inkdrv::testing
