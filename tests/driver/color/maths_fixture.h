// A builder context with a hand-made colour table, for the colour maths
// tests: the grid, the ink table and the grey-axis block live in handle
// blocks as the builder and the container reader make them, so the stages
// can replace and release them.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "driver/color/builder/color_table.h"
#include "driver/foundation/memory/memory.h"

namespace maths_test {

// The node positions of the built-in containers.
inline const std::vector<uint8_t> kBuiltInNodes = {0,   8,   20,  33,  47,  62,  77,  93, 110,
                                                   127, 144, 162, 180, 198, 217, 235, 255};

inline void* block(size_t size) {
    return mem_lock(mem_alloc(static_cast<unsigned long>(size), 0));
}

class TableFixture {
public:
    COLOR_TABLE_STRUCT_tag ctx{};
    COLOR_LUT_STRUCT_tag lut{};
    int32_t page_gamma = 180;
    std::vector<SETTINGS_ENTRY_STRUCT_tag> entries;
    SETTINGS_LIST_STRUCT_tag list{};

    TableFixture() {
        ctx.lut = &lut;
        ctx.channel_order[0] = 4;
        ctx.channel_order[1] = 1;
        ctx.channel_order[2] = 2;
        ctx.channel_order[3] = 3;
        ctx.mode_table_version = 500;
        ctx.gamma = 180;
        ctx.clut_id = ctx.ecnv_id = ctx.csmat_id = -1;
        ctx.device.doc_kind = 5;
        ctx.halftone.color_kind = 1;
        ctx.halftone.ink_kind = 1;
        ctx.grey_balance[0] = 255;
        lut.table_kind = 3;
        lut.color_output = 1;
        lut.dot_gain_a = 300;
        lut.dot_gain_b = 100;
        entries.push_back({kSettingGamma, &page_gamma});
        use_settings();
    }
    TableFixture(const TableFixture&) = delete;
    TableFixture& operator=(const TableFixture&) = delete;

    ~TableFixture() {
        if (lut.ink_table != nullptr) mem_free(lut.ink_table->values_handle);
        mem_free(lut.ink_table_handle);
        mem_free(lut.grid_handle);
        mem_free(ctx.grey_axis_handle);
    }

    // Points the device record at the current settings entries.
    void use_settings() {
        list.count = static_cast<int32_t>(entries.size());
        list.entries = entries.data();
        ctx.device.settings = &list;
    }

    // Sets the three axes and allocates a zeroed grid of C bytes per node.
    void set_axes(const std::vector<uint8_t>& p1, const std::vector<uint8_t>& p2, const std::vector<uint8_t>& p3,
                  int32_t channels) {
        mem_free(lut.grid_handle);
        const std::vector<uint8_t>* axes[3] = {&p1, &p2, &p3};
        for (int ax = 0; ax < 3; ++ax) {
            lut.nodes[ax] = static_cast<int32_t>(axes[ax]->size());
            std::memset(lut.node_pos[ax], 0, 64);
            std::memcpy(lut.node_pos[ax], axes[ax]->data(), axes[ax]->size());
        }
        lut.nodes[3] = 1;
        lut.channels = channels;
        lut.grid = static_cast<uint8_t*>(block(grid_size()));
        lut.grid_handle = lut.grid;
    }
    void set_cube(const std::vector<uint8_t>& pos, int32_t channels) {
        set_axes(pos, pos, pos, channels);
    }

    size_t nodes() const {
        return static_cast<size_t>(lut.nodes[0]) * lut.nodes[1] * lut.nodes[2] * lut.nodes[3];
    }
    size_t grid_size() const {
        return nodes() * static_cast<size_t>(lut.channels);
    }
    std::vector<uint8_t> grid_copy() const {
        return std::vector<uint8_t>(lut.grid, lut.grid + grid_size());
    }
    uint8_t* node(size_t i, size_t j, size_t k) {
        return lut.grid + ((i * lut.nodes[1] + j) * lut.nodes[2] + k) * lut.channels;
    }
    void fill(const std::function<uint8_t(size_t i, size_t j, size_t k, int32_t ch)>& f) {
        for (size_t i = 0; i < static_cast<size_t>(lut.nodes[0]); ++i)
            for (size_t j = 0; j < static_cast<size_t>(lut.nodes[1]); ++j)
                for (size_t k = 0; k < static_cast<size_t>(lut.nodes[2]); ++k)
                    for (int32_t ch = 0; ch < lut.channels; ++ch) node(i, j, k)[ch] = f(i, j, k, ch);
    }

    // An ink table at `levels` with C channels, filled by f(level, ch).
    void add_ink_table(const std::vector<uint8_t>& levels, int32_t channels,
                       const std::function<uint16_t(size_t l, int32_t ch)>& f) {
        auto* ink = static_cast<INK_TABLE_STRUCT_tag*>(block(sizeof(INK_TABLE_STRUCT_tag)));
        lut.ink_table = ink;
        lut.ink_table_handle = ink;
        ink->depth = 8;
        ink->levels = static_cast<int32_t>(levels.size());
        ink->channels = channels;
        ink->gamma = 180;
        std::memcpy(ink->level_pos, levels.data(), levels.size());
        ink->values = static_cast<uint16_t*>(block(levels.size() * channels * sizeof(uint16_t)));
        ink->values_handle = ink->values;
        for (size_t l = 0; l < levels.size(); ++l)
            for (int32_t ch = 0; ch < channels; ++ch) ink->values[l * channels + ch] = f(l, ch);
    }
    std::vector<uint16_t> ink_copy() const {
        const INK_TABLE_STRUCT_tag* ink = lut.ink_table;
        return std::vector<uint16_t>(ink->values, ink->values + ink->levels * ink->channels);
    }

    // The grey-axis block: N1 x C bytes filled by f(node, ch).
    void add_grey_axis(const std::function<uint8_t(size_t n, int32_t ch)>& f) {
        const size_t n = static_cast<size_t>(lut.nodes[0]);
        ctx.grey_axis = static_cast<uint8_t*>(block(n * lut.channels));
        ctx.grey_axis_handle = ctx.grey_axis;
        for (size_t i = 0; i < n; ++i)
            for (int32_t ch = 0; ch < lut.channels; ++ch) ctx.grey_axis[i * lut.channels + ch] = f(i, ch);
    }
};

// Deterministic bytes (a 32-bit linear congruential sequence), the same on
// every platform.
class Bytes {
public:
    explicit Bytes(uint32_t seed) : state_(seed) {}
    uint8_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state_ >> 24);
    }

private:
    uint32_t state_;
};

}  // namespace maths_test
