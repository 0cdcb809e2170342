// Test bench for the colour-resource readers: a builder context and its
// descriptor made the way the colour-table builder makes them (zeroed
// moveable blocks, an ink table block hung on the descriptor), and small
// writers for hand-built resources.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/color/builder/color_stages.h"
#include "common/bytes.h"
#include "driver/foundation/memory/memory.h"

namespace color_test {

// Document kinds of the builder context.
inline constexpr int32_t kGraphics = 2;
inline constexpr int32_t kNone = 4;
inline constexpr int32_t kPhotoPage = 5;

class ReaderBench {
public:
    ReaderBench(int32_t color_kind, int32_t ink_kind, int32_t doc_kind) {
        ctx = static_cast<COLOR_TABLE_STRUCT_tag*>(mem_lock(mem_alloc(sizeof(COLOR_TABLE_STRUCT_tag), 0)));
        lut = static_cast<COLOR_LUT_STRUCT_tag*>(mem_lock(mem_alloc(sizeof(COLOR_LUT_STRUCT_tag), 0)));
        ctx->own_handle = ctx;
        ctx->lut = lut;
        ctx->lut_handle = lut;
        lut->own_handle = lut;
        lut->ink_table_handle = mem_alloc(sizeof(INK_TABLE_STRUCT_tag), 0);
        lut->ink_table = static_cast<INK_TABLE_STRUCT_tag*>(mem_lock(lut->ink_table_handle));
        ctx->halftone.color_kind = color_kind;
        ctx->halftone.ink_kind = ink_kind;
        ctx->device.doc_kind = doc_kind;
        ctx->cmm_id = 11;
        ctx->ht_id = 200;
        ctx->smb_id = 214;
        ctx->smb_ex = 1;
    }
    ~ReaderBench() {
        if (lut->ink_table != nullptr) mem_free(lut->ink_table->values_handle);
        mem_free(lut->ink_table_handle);
        mem_free(lut->grid_handle);
        mem_free(lut->data_header_handle);
        mem_free(ctx->grey_axis_handle);
        mem_free(lut);
        mem_free(ctx);
    }
    ReaderBench(const ReaderBench&) = delete;
    ReaderBench& operator=(const ReaderBench&) = delete;

    // Every byte the readers may write: the context, the descriptor and the
    // ink table header.
    std::vector<uint8_t> snapshot() const {
        std::vector<uint8_t> s(sizeof *ctx + sizeof *lut + sizeof(INK_TABLE_STRUCT_tag));
        std::memcpy(s.data(), ctx, sizeof *ctx);
        std::memcpy(s.data() + sizeof *ctx, lut, sizeof *lut);
        if (lut->ink_table != nullptr)
            std::memcpy(s.data() + sizeof *ctx + sizeof *lut, lut->ink_table, sizeof(INK_TABLE_STRUCT_tag));
        return s;
    }

    int read_tagged(const std::vector<uint8_t>& r) {
        return inkdrv::read_tagged_color_resource(ctx, r.data(), r.size());
    }
    int read_fixed(const std::vector<uint8_t>& r) { return inkdrv::read_color_resource(ctx, r.data(), r.size()); }

    // Byte of channel ch at node (i, j, k) of a three-input table.
    uint8_t node(int i, int j, int k, int ch) const {
        const int n = lut->nodes[0];
        return lut->grid[((i * n + j) * n + k) * lut->channels + ch];
    }

    COLOR_TABLE_STRUCT_tag* ctx = nullptr;
    COLOR_LUT_STRUCT_tag* lut = nullptr;
};

// --- byte writers ------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

inline void put8(Bytes& b, int v) { b.push_back(static_cast<uint8_t>(v)); }
inline void put16(Bytes& b, int v) {
    put8(b, v & 0xFF);
    put8(b, (v >> 8) & 0xFF);
}
inline void put16be(Bytes& b, int v) {
    put8(b, (v >> 8) & 0xFF);
    put8(b, v & 0xFF);
}
inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) put8(b, static_cast<int>((v >> (8 * i)) & 0xFF));
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// One directory entry with its chunk body (the bytes from chunk offset 4).
// An entry with `offset` set points there instead of at a chunk of its own.
struct Entry {
    std::string tag;
    Bytes body;
    int64_t offset = -1;
};

// A tagged container: "TA", version "355000", the directory, the chunks
// (each starting with its tag, padded to 4 bytes).
inline Bytes container(const std::vector<Entry>& entries) {
    Bytes out = {'T', 'A'};
    out.resize(14, 0);
    for (char c : std::string("355000")) put8(out, c);
    put32(out, static_cast<uint32_t>(entries.size()));
    size_t at = out.size() + 8 * entries.size();
    std::vector<uint32_t> offsets;
    for (const Entry& e : entries) {
        if (e.offset >= 0) {
            offsets.push_back(static_cast<uint32_t>(e.offset));
            continue;
        }
        offsets.push_back(static_cast<uint32_t>(at));
        at += (4 + e.body.size() + 3) / 4 * 4;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        for (char c : entries[i].tag) put8(out, c);
        put32(out, offsets[i]);
    }
    for (const Entry& e : entries) {
        if (e.offset >= 0) continue;
        for (char c : e.tag) put8(out, c);
        append(out, e.body);
        while (out.size() % 4 != 0) put8(out, 0);
    }
    return out;
}

inline Bytes pair_body(int a, int b) {
    Bytes p;
    put16(p, a);
    put16(p, b);
    return p;
}

// Evenly spread node positions from 0 to 255.
inline Bytes positions(int n) {
    Bytes p;
    for (int i = 0; i < n; ++i) put8(p, i * 255 / (n - 1));
    return p;
}

// Three-input "clut" body: C channels with the given codes, N nodes per axis
// at `pos`, and the grid.
inline Bytes clut3(int kind, const Bytes& codes, const Bytes& pos, const Bytes& grid) {
    const int n = static_cast<int>(pos.size());
    Bytes b = {3, static_cast<uint8_t>(codes.size()), static_cast<uint8_t>(kind), static_cast<uint8_t>(n),
               static_cast<uint8_t>(n), static_cast<uint8_t>(n)};
    append(b, codes);
    for (int a = 0; a < 3; ++a) append(b, pos);
    append(b, grid);
    return b;
}

// Grid whose byte at (node index, channel) is a fixed function of both.
inline Bytes pattern_grid(size_t nodes, size_t channels, int salt = 0) {
    Bytes g(nodes * channels);
    for (size_t i = 0; i < g.size(); ++i) g[i] = static_cast<uint8_t>((i * 37 + static_cast<size_t>(salt)) & 0xFF);
    return g;
}

// --- reading back built resources ---------------------------------------------

// Offset of the chunk the directory names `tag` (the last such entry), or -1.
inline int64_t find_chunk(const uint8_t* r, size_t size, const char* tag) {
    if (size < 24) return -1;
    const uint32_t count = inkdrv::read_le32(r + 20);
    int64_t found = -1;
    for (uint32_t e = 0; e < count && 24 + 8 * (e + 1) <= size; ++e) {
        if (std::memcmp(r + 24 + 8 * e, tag, 4) == 0) found = inkdrv::read_le32(r + 24 + 8 * e + 4);
    }
    return found;
}

}  // namespace color_test
