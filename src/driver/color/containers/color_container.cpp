// Reader of the tagged colour container: a "TA" header, a directory of
// {tag, offset} entries and one chunk per entry (lookup table, mono list,
// grey axis, grey balance, ink table, dot-gain pairs, gamma and the colour
// adjustment parameters).  Every chunk the reader uses is checked against
// the resource's size and the limits of the descriptor before anything is
// written; a container that breaks them answers kResultBadTable and leaves
// the builder context as it was.
#include <cstring>

#include "driver/color/containers/color_resource_common.h"
#include "driver/color/builder/color_stages.h"
#include "driver/color/containers/dot_gain.h"
#include "driver/color/lut/maths_internal.h"
#include "common/bytes.h"

namespace inkdrv {

namespace {

using namespace color_resource;

constexpr size_t kDirectoryAt = 24;   // first directory entry
constexpr size_t kCountAt = 20;       // LE32 entry count
constexpr int32_t kGraphicsDocument = 2;

// Where a chunk sits: its offset from the start of the resource.
struct ChunkRef {
    // Kept apart from the offset because an entry may state offset 0, which therefore can't stand
    // for "absent".
    bool present = false;
    // Holds a 32-bit offset from the file in 64 bits, so adding header and list lengths to it
    // can't wrap before fits sees the sum.
    uint64_t at = 0;
};

// The entries of the directory the reader acts on; a repeated tag replaces
// the earlier entry, and "cspc" and "csin" fill the same matrix.
struct Directory {
    ChunkRef clut, mlut, cgry, gmcn, egry, cdbg, mdbg, gama, hucn, chcn, dncn, encd, matrix;
};

// A view into the resource: the pointers own nothing and hold only as long as the resource bytes
// do. For a three-input table the fourth axis keeps its defaults, one node and a null position
// list, and both the grid size and the copy into the descriptor depend on that.
struct ClutView {
    int channels = 0;
    int kind = 0;
    int nodes[4] = {1, 1, 1, 1};
    const uint8_t* codes = nullptr;
    const uint8_t* positions[4] = {};
    const uint8_t* grid = nullptr;
    size_t grid_bytes = 0;
};

// Like ClutView, this points into the resource. The values stay raw little-endian bytes there,
// with no alignment promised, so they are read through read_le16.
struct EgryView {
    int channels = 0;
    int levels = 0;
    int32_t gamma = 0;
    int depth = 0;
    const uint8_t* level_pos = nullptr;
    const uint8_t* values = nullptr;  // levels x channels LE16
};

bool same_tag(const uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

// Records where the chunks are without checking the offsets; each chunk is measured later, when
// its size is known. Entries with a tag outside kNames are passed over.
int read_directory(const uint8_t* res, size_t size, Directory* dir) {
    if (!fits(size, 0, kDirectoryAt)) return kResultBadTable;
    const uint64_t count = read_le32(res + kCountAt);
    // Dividing the space left avoids multiplying the count from the file. The check above keeps
    // the subtraction from going below zero. A resource of 100 bytes has room for (100 - 24) / 8 =
    // 9 entries.
    if (count > (size - kDirectoryAt) / 8) return kResultBadTable;
    struct Name {
        const char* tag;
        ChunkRef Directory::*ref;
    };
    static constexpr Name kNames[] = {
        {"dncn", &Directory::dncn}, {"hucn", &Directory::hucn}, {"chcn", &Directory::chcn},
        {"cdbg", &Directory::cdbg}, {"mdbg", &Directory::mdbg}, {"encd", &Directory::encd},
        {"clut", &Directory::clut}, {"mlut", &Directory::mlut}, {"cgry", &Directory::cgry},
        {"gmcn", &Directory::gmcn}, {"cspc", &Directory::matrix}, {"csin", &Directory::matrix},
        {"gama", &Directory::gama}, {"egry", &Directory::egry},
    };
    for (uint64_t e = 0; e < count; ++e) {
        const uint8_t* entry = res + kDirectoryAt + e * 8;
        for (const Name& n : kNames) {
            if (same_tag(entry, n.tag)) {
                // The table holds pointers to members, so a new tag needs one more row in kNames
                // and a member in Directory, with no change to this loop.
                ChunkRef& r = dir->*n.ref;
                r.present = true;
                r.at = read_le32(entry + 4);
                break;
            }
        }
    }
    return kResultOk;
}

// Lookup table chunk: the three-input form (byte 4 = 3) or the four-input
// form (any other byte 4).  Counts, channel codes, position lists and the
// grid must fit, with 1..16 channels, 2..64 equal node counts and valid
// position lists.
int read_clut(const uint8_t* res, size_t size, uint64_t at, ClutView* v) {
    // Ten bytes reach up to the third node count at byte 9; the four-input form has its fourth
    // count at byte 10 and needs one byte more.
    if (!fits(size, at, 10)) return kResultBadTable;
    const uint8_t* c = res + at;
    const bool four = c[4] != 3;
    const int axes = four ? 4 : 3;
    if (four && !fits(size, at, 11)) return kResultBadTable;
    v->channels = c[5];
    v->kind = c[6];
    for (int a = 0; a < axes; ++a) v->nodes[a] = c[7 + a];
    if (v->channels < 1 || v->channels > kMaxChannels) return kResultBadTable;
    // Once the counts are known to be equal, the range check on nodes[0] below covers every axis,
    // and the other chunk readers may compare with nodes[0] alone.
    for (int a = 0; a < axes; ++a) {
        if (v->nodes[a] != v->nodes[0]) return kResultBadTable;
    }
    if (v->nodes[0] < 2 || v->nodes[0] > kMaxNodes) return kResultBadTable;
    uint64_t p = at + (four ? 11 : 10);
    if (!fits(size, p, static_cast<uint64_t>(v->channels))) return kResultBadTable;
    v->codes = res + p;
    p += static_cast<uint64_t>(v->channels);
    for (int a = 0; a < axes; ++a) {
        if (!fits(size, p, static_cast<uint64_t>(v->nodes[a]))) return kResultBadTable;
        v->positions[a] = res + p;
        // Runs after the fits test of the same list, since it reads the list's bytes.
        if (!maths::node_list_valid(v->positions[a], v->nodes[a])) return kResultBadTable;
        p += static_cast<uint64_t>(v->nodes[a]);
    }
    uint64_t bytes = static_cast<uint64_t>(v->channels);
    // Covers four axes for both forms, as the unused one counts 1 node. Three inputs with 17 nodes
    // and 4 channels give 4 x 17 x 17 x 17 = 19652 bytes. The limits checked above cap the product
    // at 16 x 64^4 = 2^28, far from overflow.
    for (int a = 0; a < 4; ++a) bytes *= static_cast<uint64_t>(v->nodes[a]);
    if (!fits(size, p, bytes)) return kResultBadTable;
    v->grid = res + p;
    v->grid_bytes = static_cast<size_t>(bytes);
    return kResultOk;
}

// Mono list: one K amount per node of the table.
int read_mlut(const uint8_t* res, size_t size, uint64_t at, int nodes, const uint8_t** k_amounts) {
    if (!fits(size, at, 8)) return kResultBadTable;
    const int m = res[at + 7];
    if (m != nodes) return kResultBadTable;
    // Two runs of m bytes follow the 8-byte head; the amounts handed back are the second run.
    if (!fits(size, at + 8, 2 * static_cast<uint64_t>(m))) return kResultBadTable;
    *k_amounts = res + at + 8 + m;
    return kResultOk;
}

// Grey-axis block: the table's node count and channel count.
int read_cgry(const uint8_t* res, size_t size, uint64_t at, const ClutView& clut, const uint8_t** amounts) {
    if (!fits(size, at, 8)) return kResultBadTable;
    const int channels = res[at + 5];
    const int m = res[at + 7];
    if (channels != clut.channels || m != clut.nodes[0]) return kResultBadTable;
    // The amounts start behind the 8-byte head, one byte per channel and one byte per node. With 4
    // channels and 17 nodes that is at + 29, and the block holds 17 x 4 = 68 bytes.
    const uint64_t data = at + 8 + static_cast<uint64_t>(channels) + static_cast<uint64_t>(m);
    if (!fits(size, data, static_cast<uint64_t>(m) * static_cast<uint64_t>(channels))) return kResultBadTable;
    *amounts = res + data;
    return kResultOk;
}

// Ink table: L levels at positions 0..255, strictly increasing, of the
// table's channel count; every value within the stated bit depth (the
// halftone engines index tables with them).
int read_egry(const uint8_t* res, size_t size, uint64_t at, const ClutView& clut, EgryView* v) {
    if (!fits(size, at, 14)) return kResultBadTable;
    const uint8_t* c = res + at;
    v->channels = c[5];
    v->levels = c[7];
    v->gamma = read_le16s(c + 8);
    v->depth = c[10];
    // The channel count must equal the table's; the depth range keeps the shift that forms the
    // limit below within 32 bits.
    if (v->channels != clut.channels || v->depth < 1 || v->depth > 16) return kResultBadTable;
    const uint64_t levels_at = at + 14 + static_cast<uint64_t>(v->channels);
    if (!fits(size, levels_at, static_cast<uint64_t>(v->levels))) return kResultBadTable;
    v->level_pos = res + levels_at;
    // The test for two levels has to come first: with 0 levels the last one would be read at index
    // -1. Starting at 0 and ending at 255 makes the levels span the whole byte range.
    if (v->levels < 2 || v->level_pos[0] != 0 || v->level_pos[v->levels - 1] != 255) return kResultBadTable;
    for (int l = 1; l < v->levels; ++l) {
        if (v->level_pos[l] <= v->level_pos[l - 1]) return kResultBadTable;
    }
    const uint64_t count = static_cast<uint64_t>(v->levels) * static_cast<uint64_t>(v->channels);
    const uint64_t values_at = levels_at + static_cast<uint64_t>(v->levels);
    if (!fits(size, values_at, 2 * count)) return kResultBadTable;
    v->values = res + values_at;
    // The first value that is too large: depth 8 allows 0..255. At depth 16 the limit is 65536, so
    // no 16-bit value is turned down.
    const uint32_t limit = 1u << v->depth;
    for (uint64_t i = 0; i < count; ++i) {
        if (read_le16(v->values + 2 * i) >= limit) return kResultBadTable;
    }
    return kResultOk;
}

}  // namespace

// Works in stages: check the chunks, set the plain fields, hang the blocks, copy the data, then
// run the mono path. The ids, halftone settings and document kind must already be in the context,
// because they are copied or steer the choices here. An error from the block stage returns with
// the plain fields already replaced.
int read_tagged_color_resource(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* res, size_t size) {
    if (ctx == nullptr || ctx->lut == nullptr || res == nullptr) return kResultBadTable;
    COLOR_LUT_STRUCT_tag* lut = ctx->lut;

    // Everything is checked first; nothing is written before the container
    // has been found sound.
    Directory dir;
    if (const int code = read_directory(res, size, &dir); code != kResultOk) return code;
    // The table is the one chunk that must be there; it is read first because the mono list, grey
    // axis and ink table are checked against its node and channel counts.
    if (!dir.clut.present) return kResultBadTable;
    ClutView clut;
    if (const int code = read_clut(res, size, dir.clut.at, &clut); code != kResultOk) return code;
    const uint8_t* k_amounts = nullptr;
    if (dir.mlut.present) {
        const int code = read_mlut(res, size, dir.mlut.at, clut.nodes[0], &k_amounts);
        if (code != kResultOk) return code;
    }
    const uint8_t* grey_axis = nullptr;
    if (dir.cgry.present) {
        if (const int code = read_cgry(res, size, dir.cgry.at, clut, &grey_axis); code != kResultOk) return code;
    }
    // The curve is 256 bytes behind a head of 6.
    if (dir.gmcn.present && !fits(size, dir.gmcn.at, 6 + 256)) return kResultBadTable;
    EgryView egry;
    if (dir.egry.present) {
        if (const int code = read_egry(res, size, dir.egry.at, clut, &egry); code != kResultOk) return code;
    }
    // The least size of each small chunk, counted from its start; the values read from it begin at
    // byte 4. The matrix needs 4 + 9 x 2 = 22 bytes, the hue shifts 4 + 3 = 7.
    const struct {
        const ChunkRef& ref;
        uint64_t bytes;
    } kFixed[] = {{dir.cdbg, 8}, {dir.mdbg, 8}, {dir.gama, 6}, {dir.hucn, 7},
                  {dir.chcn, 5}, {dir.dncn, 8}, {dir.encd, 8}, {dir.matrix, 22}};
    for (const auto& f : kFixed) {
        if (f.ref.present && !fits(size, f.ref.at, f.bytes)) return kResultBadTable;
    }
    const bool colour = ctx->halftone.color_kind != 0;
    const bool graphics = ctx->device.doc_kind == kGraphicsDocument;
    // The ink kind picks which of the two pairs counts; the other chunk is checked for size and
    // otherwise ignored.
    const ChunkRef& pair = ctx->halftone.ink_kind != 0 ? dir.cdbg : dir.mdbg;
    // Without the chosen chunk the pair already in the descriptor stays in force, and it goes
    // through the same check as one from the file.
    int32_t gain_a = lut->dot_gain_a;
    int32_t gain_b = lut->dot_gain_b;
    if (pair.present) {
        gain_a = read_le16s(res + pair.at + 4);
        gain_b = read_le16s(res + pair.at + 6);
    }
    // The mono path divides by values derived from this pair and relies on its caller for the
    // check, so it must stay ahead of every write.
    if (!dot_gain_pair_usable(gain_a, gain_b)) return kResultBadTable;
    // A colour build of a graphics document copies the grey axis at the end, so a missing block
    // has to be refused while nothing has been written.
    if (graphics && colour && grey_axis == nullptr) return kResultBadTable;

    // Directory values.
    lut->cmm_id = ctx->cmm_id;
    lut->ht_id = ctx->ht_id;
    // Kind 2 is stored as kind 1, which also lets it through mono_path_applies; that test does not
    // accept a 2.
    lut->table_kind = clut.kind == 2 ? 1 : clut.kind;
    lut->channels = clut.channels;
    // Entries past the channel count get 0xFF, so no codes of an earlier table remain there.
    for (int i = 0; i < 16; ++i) lut->channel_codes[i] = i < clut.channels ? clut.codes[i] : 0xFF;
    ctx->k_channel = clut.channels - 1;  // the last channel when none carries code 0
    // The first channel with code 0 wins: codes 1, 2, 3, 0 give channel 3, and codes 0, 1, 0 give
    // channel 0.
    for (int i = 0; i < clut.channels; ++i) {
        if (clut.codes[i] == 0) {
            ctx->k_channel = i;
            break;
        }
    }
    for (int a = 0; a < 4; ++a) {
        lut->nodes[a] = clut.nodes[a];
        for (int i = 0; i < kMaxNodes; ++i) {
            // Positions past the node count are zeroed, and so is the whole fourth list of a
            // three-input table, whose pointer is null.
            lut->node_pos[a][i] = (clut.positions[a] != nullptr && i < clut.nodes[a]) ? clut.positions[a][i] : 0;
        }
    }
    lut->dot_gain_a = gain_a;
    lut->dot_gain_b = gain_b;
    // From here to the encd values, a chunk that is absent leaves the current setting as it is.
    if (dir.gama.present) ctx->gamma = read_le16s(res + dir.gama.at + 4);
    if (dir.hucn.present) {
        // The bytes are signed: 0xF6 becomes -10.
        for (int i = 0; i < 3; ++i) ctx->hue_shift[i] = static_cast<int8_t>(res[dir.hucn.at + 4 + i]);
    }
    if (dir.chcn.present) ctx->saturation_boost = static_cast<int8_t>(res[dir.chcn.at + 4]);
    if (dir.dncn.present) {
        for (int i = 0; i < 4; ++i) ctx->max_reduction[i] = static_cast<int8_t>(res[dir.dncn.at + 4 + i]);
    }
    if (dir.matrix.present) {
        // Nine signed 16-bit values, stored one after the other from byte 4 of the chunk.
        for (int i = 0; i < 9; ++i) ctx->input_matrix[i] = read_le16s(res + dir.matrix.at + 4 + 2 * i);
        ctx->has_input_matrix = 1;
    }
    if (dir.encd.present) {
        for (int i = 0; i < 3; ++i) lut->encd[i] = res[dir.encd.at + 4 + i];
    }
    lut->smb_id = ctx->smb_id;
    lut->smb_ex = ctx->smb_ex;
    lut->data_header = nullptr;
    lut->data_header_handle = nullptr;
    // Must be set before the mono path is considered, since mono_path_applies reads this field.
    lut->color_output = colour ? 1 : 0;

    // Blocks: the grid, the ink table (or none), the grey-axis block.
    void* grid = lut->grid;
    // hang_block works on a void pointer, hence the local copy. It is written back before the code
    // is tested, so that the descriptor also learns of an address cleared by a call that then
    // failed.
    int code = hang_block(clut.grid_bytes, &lut->grid_handle, &grid);
    lut->grid = static_cast<uint8_t*>(grid);
    if (code != kResultOk) return code;
    const size_t grey_bytes = static_cast<size_t>(clut.nodes[0]) * static_cast<size_t>(clut.channels);
    if (!dir.egry.present) {
        // A table left from an earlier build must go, or it would be taken for part of this
        // resource.
        if ((code = drop_ink_table(lut)) != kResultOk) return code;
    } else {
        // A table structure that is already hung is used again; its value block is replaced below
        // in either case.
        if (lut->ink_table == nullptr) {
            void* table = nullptr;
            code = hang_block(sizeof(INK_TABLE_STRUCT_tag), &lut->ink_table_handle, &table);
            lut->ink_table = static_cast<INK_TABLE_STRUCT_tag*>(table);
            if (code != kResultOk) return code;
        }
        INK_TABLE_STRUCT_tag* ink = lut->ink_table;
        ink->depth = egry.depth;
        ink->levels = egry.levels;
        ink->channels = egry.channels;
        ink->gamma = egry.gamma;
        for (int l = 0; l < 256; ++l) ink->level_pos[l] = l < egry.levels ? egry.level_pos[l] : 0;
        // Passes the old value block to hang_block, which releases it before allocating one for
        // the new level and channel counts.
        void* values = ink->values;
        const size_t count = static_cast<size_t>(egry.levels) * static_cast<size_t>(egry.channels);
        code = hang_block(count * sizeof(uint16_t), &ink->values_handle, &values);
        ink->values = static_cast<uint16_t*>(values);
        if (code != kResultOk) return code;
    }
    void* axis = ctx->grey_axis;
    // Hung for every kind of build, although only a colour build of a graphics document fills it;
    // otherwise it keeps the zeros it was allocated with.
    code = hang_block(grey_bytes, &ctx->grey_axis_handle, &axis);
    ctx->grey_axis = static_cast<uint8_t*>(axis);
    if (code != kResultOk) return code;

    // Copying starts once every block is in place. The mono path below changes this copy, not the
    // resource.
    std::memcpy(lut->grid, clut.grid, clut.grid_bytes);
    if (dir.egry.present) {
        const size_t count = static_cast<size_t>(egry.levels) * static_cast<size_t>(egry.channels);
        // Converted one by one, because the source is little-endian and may lie at an odd address.
        for (size_t i = 0; i < count; ++i) lut->ink_table->values[i] = read_le16(egry.values + 2 * i);
    }

    // Needs the grid, node counts, table kind and dot-gain pair set above. Without a mono list the
    // grid stays as it was copied.
    if (k_amounts != nullptr && mono_path_applies(lut)) {
        run_mono_path(lut, ctx->k_channel, k_amounts, ctx->halftone.ink_kind);
    }
    // The source can't be null here: this same combination without a grey axis was refused during
    // the checks.
    if (graphics && colour) std::memcpy(ctx->grey_axis, grey_axis, grey_bytes);
    // Has to come before the copy below, which replaces all 256 entries, this one included, when a
    // graphics document brings its own curve.
    ctx->grey_balance[0] = 255;
    if (dir.gmcn.present && graphics) std::memcpy(ctx->grey_balance, res + dir.gmcn.at + 6, 256);
    return kResultOk;
}

}  // namespace inkdrv
