// Test helpers for the Original engine: parameter records, colour table
// descriptors with their own LUT data, hand-made resources (set lists, node
// lists, threshold matrices, split tables) and an engine that is created,
// loaded and destroyed through the engine's entry points.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "driver/foundation/records/color_records.h"
#include "driver/halftone/halftone_engines.h"
#include "driver/halftone/original/original_engine.h"
#include "driver/resources/directory_a/directory_a.h"

namespace original_test {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Halftone record of a page.
inline HALFTONE_PARAM_STRUCT_tag make_param(int ink_kind, int bits, int hres, int vres, int line_width,
                                            int repeat = 0) {
    HALFTONE_PARAM_STRUCT_tag p{};
    p.halftone_code = 1;
    p.color_kind = ink_kind == 0 ? 0 : 1;
    p.ink_kind = ink_kind;
    p.hres = hres;
    p.vres = vres;
    p.bits_per_dot = bits;
    p.repeat_code = repeat;
    p.line_width = line_width;
    if (repeat == -1) p.tag = kHalvingTag;
    return p;
}

// The built-in node list of resource 201.
inline std::vector<uint8_t> builtin_nodes() {
    return {0,   8,   17,  26,  35,  44,  53,  62,  71,  80,  89,  98,  107, 116, 125, 134,
            143, 152, 161, 170, 179, 188, 197, 206, 215, 224, 233, 239, 244, 248, 252, 255};
}

// A colour table descriptor owning its LUT data: n nodes per axis at
// `positions`, c channels per node, channel ch of node (i, j, k) from f.
struct Lut {
    COLOR_LUT_STRUCT_tag desc{};
    std::vector<uint8_t> data;

    Lut(int channels, const std::vector<uint8_t>& positions,
        const std::function<int(int i, int j, int k, int ch)>& f, int smb_id = 210) {
        const int n = static_cast<int>(positions.size());
        desc.table_kind = 1;
        desc.channels = channels;
        desc.color_output = 1;
        for (int a = 0; a < 3; ++a) {
            desc.nodes[a] = n;
            std::memcpy(desc.node_pos[a], positions.data(), positions.size());
        }
        desc.nodes[3] = 1;
        std::memset(desc.channel_codes, 0xFF, sizeof desc.channel_codes);
        for (int ch = 0; ch < channels && ch < 16; ++ch) desc.channel_codes[ch] = static_cast<uint8_t>(ch + 1);
        for (int g = 0; g < 256; ++g) desc.grey_curve[g] = static_cast<uint8_t>(255 - g);
        data.resize(static_cast<size_t>(channels) * n * n * n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k)
                    for (int ch = 0; ch < channels; ++ch)
                        data[((static_cast<size_t>(i) * n + j) * n + k) * channels + ch] =
                            static_cast<uint8_t>(f(i, j, k, ch));
        desc.grid = data.data();
        desc.grid_handle = data.data();
        desc.ht_id = 200;
        desc.smb_id = smb_id;
    }
    Lut(const Lut&) = delete;
    Lut& operator=(const Lut&) = delete;
};

// ---------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------

inline Bytes set_list(const std::vector<int>& ids, bool end_mark = true) {
    Bytes b;
    for (int id : ids) put16(b, id);
    if (end_mark) put16(b, 0xFFFF);
    return b;
}

inline Bytes node_list(const std::vector<uint8_t>& nodes, int count = -1) {
    const int n = count < 0 ? static_cast<int>(nodes.size()) : count;
    Bytes b(2 + nodes.size());
    b[0] = static_cast<uint8_t>(n & 0xFF);
    b[1] = static_cast<uint8_t>(n >> 8);
    for (size_t i = 0; i < nodes.size(); ++i) b[2 + i] = nodes[i];
    return b;
}

// Threshold matrix w x h: the listed cells take the listed values, the others
// the unused values in increasing order.
inline Bytes matrix(int w, int h, const std::map<int, int>& fixed = {}) {
    const int n = w * h;
    std::vector<int> cell(static_cast<size_t>(n), -1);
    std::set<int> used;
    for (const auto& [i, v] : fixed) {
        cell[static_cast<size_t>(i)] = v;
        used.insert(v);
    }
    int next = 0;
    for (int& c : cell) {
        if (c >= 0) continue;
        while (used.count(next)) ++next;
        c = next++;
    }
    Bytes b{static_cast<uint8_t>(w == 256 ? 255 : w), static_cast<uint8_t>(h == 256 ? 255 : h), 0, 0};
    for (int c : cell) put16(b, c);
    return b;
}

struct SmbLayout {
    int type = 0;       // 0, 2, 3 or -1 (headerless)
    int count = 256;
    int bits = 8;
    int shift = 0;
    int flag = 0;
    int channels = 3;
    int64_t size_word = -1;  // -1: the table's real size
    int trailer = 5;         // 16-bit trailer words
};

// Split table with entries e(i) = {small, medium, big}.
inline Bytes smb_table(const SmbLayout& s, const std::function<std::array<int, 3>(int)>& e) {
    Bytes b;
    if (s.type != -1) {
        put32(b, 0);
        b.insert(b.end(), {0xFB, 0x69, 0xF7, 0xDC});
        put32(b, static_cast<uint32_t>(s.type));
        put32(b, 0);
        if (s.type == 2) {
            b.push_back(static_cast<uint8_t>(s.channels));
            b.push_back(0);
            put16(b, s.count);
            b.push_back(static_cast<uint8_t>(s.bits / 8));
            b.push_back(0);
        } else {
            put16(b, s.channels);
            put16(b, s.count);
            put16(b, s.type == 3 ? s.bits : 0);
        }
        put16(b, s.type == 3 ? s.shift : 0);
        put16(b, s.type == 3 ? s.flag : 0);
        while (b.size() < 32) b.push_back(0);
    }
    for (int i = 0; i < s.count; ++i) {
        const auto v = e(i);
        for (int c = 0; c < 3; ++c) {
            if (s.bits == 16) put16(b, v[static_cast<size_t>(c)]);
            else b.push_back(static_cast<uint8_t>(v[static_cast<size_t>(c)]));
        }
    }
    for (int i = 0; i < s.trailer; ++i) put16(b, 100);
    if (s.type != -1) {
        const auto size = static_cast<uint32_t>(s.size_word < 0 ? static_cast<int64_t>(b.size()) : s.size_word);
        for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    }
    return b;
}

// ---------------------------------------------------------------------------
// An engine driven through its entry points
// ---------------------------------------------------------------------------

// Resources by id: the test's own first, then directory A.
using Resources = std::map<int, Bytes>;

struct Engine {
    void* handle = nullptr;
    int create_rc = -1;
    int first_id = -1;
    std::vector<int> requested;  // ids the load asked for, in order
    int load_rc = -1;

    Engine(const HALFTONE_PARAM_STRUCT_tag& p, const COLOR_LUT_STRUCT_tag* lut1, const COLOR_LUT_STRUCT_tag* lut2 = nullptr) {
        const COLOR_LUT_STRUCT_tag* luts[2] = {lut1, lut2};
        create_rc = Original_HalftoneCreate(&p, luts, nullptr, &first_id, &handle);
        if (create_rc != 0) handle = nullptr;
    }
    ~Engine() {
        if (handle != nullptr) {
            EXPECT_EQ(Original_HalftoneDestroy(handle), 0);
        }
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs the load to its end or first failure; answers the last code.
    int load(const Resources& own = {}) {
        int id = first_id;
        load_rc = 0;
        for (int guard = 0; guard < 10 && id >= 0; ++guard) {
            requested.push_back(id);
            const auto it = own.find(id);
            inkdrv::ResourceBlob blob;
            if (it != own.end()) blob = {it->second.data(), it->second.size()};
            else blob = inkdrv::find_resource(id);
            int next = -2;
            load_rc = Original_HalftoneSetTable(handle, blob.data, blob.size, &next);
            if (load_rc != 0) return load_rc;
            id = next;
        }
        return load_rc;
    }

    inkdrv::original::ORIGINAL_INSTANCE_STRUCT_tag* inst() const {
        return static_cast<inkdrv::original::ORIGINAL_INSTANCE_STRUCT_tag*>(handle);
    }
};

// Output of one processing call: two rows of `planes` planes, `stride` bytes
// each, filled with `fill` first.
struct Output {
    uint32_t stride;
    std::vector<uint8_t> row[2];
    Output(int planes, uint32_t stride_bytes, uint8_t fill = 0) : stride(stride_bytes) {
        for (auto& r : row) r.assign(static_cast<size_t>(planes) * stride_bytes, fill);
    }
    uint8_t* const* pointers() {
        ptr[0] = row[0].data();
        ptr[1] = row[1].data();
        return ptr;
    }
    // 2-bit (or 1-bit) code of pixel i (counted from the first byte's first
    // position) of plane p, row r.
    int code(int r, int p, int i, int bits = 2) const {
        const uint8_t byte = row[r][static_cast<size_t>(p) * stride + static_cast<size_t>(i * bits / 8)];
        const int per = 8 / bits;
        const int shift = 8 - bits - (i % per) * bits;
        return (byte >> shift) & ((1 << bits) - 1);
    }
    uint8_t* ptr[2] = {nullptr, nullptr};
};

inline int process(Engine& e, const uint8_t* in0, const uint8_t* in1, const uint8_t* sel0, const uint8_t* sel1,
                   Output& out, int phase, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no) {
    const uint8_t* in[4] = {in0, in1, sel0, sel1};
    return Original_HalftoneProcess(e.handle, in, out.pointers(), out.stride, phase, width, x0, lines, line_no, 0,
                                    nullptr);
}

}  // namespace original_test
