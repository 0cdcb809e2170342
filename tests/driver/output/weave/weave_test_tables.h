// Small weave tables built in a test, handed to the engine through the
// context's table source, and a hand-built context to load zones into.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "driver/foundation/memory/memory.h"
#include "driver/output/weave/weave_engine.h"
#include "driver/output/weave/weave_records.h"
#include "driver/output/weave/plan/weave_zones.h"

namespace inkdrv::test {

class WeaveTables {
public:
    static constexpr int kRowLength = 21;
    static constexpr int kRows = 225;

    WeaveTables() {
        // Every zone row: 10 main nozzles, no weave, no sequences.
        std::vector<int16_t> rows{kRowLength};
        for (int r = 0; r < kRows; ++r) append(rows, default_row());
        values_[1] = rows;
        values_[101] = {0};
        values_[102] = {0};
        std::vector<int16_t> bottom{10};
        for (int r = 0; r < 49; ++r)
            for (int i = 0; i < 10; ++i) bottom.push_back(i < 4 ? 4 : -1);
        values_[105] = bottom;
        values_[106] = {-1};
    }

    static std::vector<int16_t> default_row() {
        return {10, 0, 0, 0, -12, -1, -1, -1, -7, -1, 100, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    }

    // Replaces the zone row of a weave id (21 values).
    void set_row(int weave_id, const std::vector<int16_t>& row) {
        for (int i = 0; i < kRowLength; ++i) values_[1][1 + weave_id * kRowLength + i] = row[i];
    }

    void add_feeds(int id, std::initializer_list<int16_t> feeds) { add_sequence(101, id, feeds); }
    void add_masks(int id, std::initializer_list<int16_t> masks) { add_sequence(102, id, masks); }

    // Adds a zone table of 6 rows x 15 columns to table 106.
    void add_zone_table(int id, const std::vector<std::vector<int16_t>>& rows) {
        std::vector<int16_t>& list = values_[106];
        list.pop_back();  // the terminator
        list.push_back(static_cast<int16_t>(id));
        list.push_back(6);
        list.push_back(15);
        for (const auto& r : rows) append(list, r);
        list.push_back(-1);
    }

    WEAVE_TABLE_PROVIDER_STRUCT_tag provider() {
        bytes_.clear();
        for (const auto& [id, v] : values_) {
            std::vector<uint8_t>& b = bytes_[id];
            for (int16_t x : v) {
                const auto u = static_cast<uint16_t>(x);
                b.push_back(static_cast<uint8_t>(u & 0xFF));
                b.push_back(static_cast<uint8_t>(u >> 8));
            }
        }
        return {&WeaveTables::get, &WeaveTables::size, this};
    }

private:
    static void append(std::vector<int16_t>& to, const std::vector<int16_t>& from) {
        to.insert(to.end(), from.begin(), from.end());
    }
    void add_sequence(int table, int id, std::initializer_list<int16_t> values) {
        std::vector<int16_t>& list = values_[table];
        list[0] = static_cast<int16_t>(list[0] + 1);
        list.push_back(static_cast<int16_t>(id));
        list.push_back(static_cast<int16_t>(values.size()));
        list.insert(list.end(), values.begin(), values.end());
    }
    static const uint8_t* get(int id, void* user) {
        auto* self = static_cast<WeaveTables*>(user);
        auto it = self->bytes_.find(id);
        return it == self->bytes_.end() ? nullptr : it->second.data();
    }
    static size_t size(int id, void* user) {
        auto* self = static_cast<WeaveTables*>(user);
        auto it = self->bytes_.find(id);
        return it == self->bytes_.end() ? 0 : it->second.size();
    }

    std::map<int, std::vector<int16_t>> values_;
    std::map<int, std::vector<uint8_t>> bytes_;
};

// A zero-filled context with the print-mode values the zone loading reads,
// freed with the engine's own destroy.
struct ZoneContext {
    WEAVE_CONTEXT_STRUCT_tag* ctx =
        static_cast<WEAVE_CONTEXT_STRUCT_tag*>(buf_alloc(sizeof(WEAVE_CONTEXT_STRUCT_tag)));

    ZoneContext(const WEAVE_TABLE_PROVIDER_STRUCT_tag& tables, int32_t pitch, int32_t page_lines) {
        ctx->tables = tables;
        PRINT_MODE_STRUCT_tag& m = ctx->mode;
        m.nozzle_pitch = pitch;
        m.nominal_page_lines = page_lines;
        m.page_lines = page_lines;
        m.window_step = page_lines;
        m.planes = 1;
        m.bits_per_pixel = 2;
        m.weave_kind = 1;
        m.top_start_line = 32767;
    }
    ~ZoneContext() { weave_destroy(ctx); }
    ZoneContext(const ZoneContext&) = delete;
    ZoneContext& operator=(const ZoneContext&) = delete;

    // Loads the zones of a weave id, creates the pass record and runs the
    // initialisers; answers the first step that failed (0 = none).
    int load(int32_t weave_id, int32_t second_id = -1) {
        if (!zones_load(ctx, weave_id, second_id)) return 1;
        ctx->pass = static_cast<PASS_STRUCT_tag*>(buf_alloc(sizeof(PASS_STRUCT_tag)));
        ctx->pass->entry_count = layouts_max_nozzles(ctx);
        ctx->pass->entries = static_cast<PASS_ENTRY_STRUCT_tag*>(
            buf_alloc(static_cast<long>(sizeof(PASS_ENTRY_STRUCT_tag)) * ctx->pass->entry_count));
        if (!zones_initialise(ctx)) return 2;
        if (!zones_bounds(ctx)) return 3;
        return 0;
    }
};

}  // namespace inkdrv::test
