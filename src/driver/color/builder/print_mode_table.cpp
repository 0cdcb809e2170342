// Print-mode table parser and matcher.
#include "driver/color/builder/print_mode_table.h"

#include "driver/color/builder/color_table_seam.h"
#include "driver/color/builder/table_text.h"

namespace inkdrv {

namespace {

// Limits of the parser's working memory (terminating NUL included).
constexpr size_t kLineSize = 512;
constexpr size_t kTokenSize = 256;
constexpr size_t kMediaNames = 256;
constexpr size_t kMediaNameSize = 50;
// Slot counts are hard limits: ReadList fails the whole table on a 14th halftone name or a 13th
// DocType name.
constexpr size_t kHalftoneNames = 13;
constexpr size_t kDocTypeNames = 12;
constexpr size_t kShortNameSize = 12;

// The parser's working block.
struct ParserScratch {
    char line[kLineSize];
    // Every token read overwrites this buffer, so a value must be converted or copied out before
    // the next read.
    char token[kTokenSize];
    char media[kMediaNames][kMediaNameSize];
    char halftones[kHalftoneNames][kShortNameSize];
    char doc_types[kDocTypeNames][kShortNameSize];
};

// A name list read into fixed slots.
struct NameList {
    // Borrowed memory inside ParserScratch; the list owns nothing and is valid only while the
    // working block is.
    char* slots;
    size_t slot_size;
    size_t capacity;
    size_t count;

    const char* at(size_t i) const { return slots + i * slot_size; }

    // Index of a name, 0 when it is not in the list.
    int32_t index_of(const char* name) const {
        // With duplicate names the lowest slot is returned. A same_text result of 0 means equal.
        for (size_t i = 0; i < count; ++i) {
            if (same_text(at(i), name) == 0) return static_cast<int32_t>(i);
        }
        return 0;
    }
};

// One-pass reader over the text: pos_ only moves forward, so the methods must be called in the
// order of the text's blocks. w_.token also serves as a hidden argument, since Run reads the first
// token of a row and ReadRow or ReadOldRow picks it up from there.
class Parser {
public:
    Parser(ParserScratch& w, COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* text, size_t size)
        : w_(w), ctx_(ctx), pos_(text_pos(text, size)) {}

    int Run(MODE_ROW_STRUCT_tag* rows, size_t capacity, int* count);

private:
    int Token() { return read_text_token(pos_, w_.token, sizeof w_.token); }
    int SkipLine() { return read_text_line(pos_, w_.line, sizeof w_.line); }
    // out is written even when the read fails, so its value counts only when 0 is returned.
    int NextInt(int32_t& out) {
        const int rc = Token();
        out = text_to_int(w_.token);
        return rc;
    }
    int NextName(char* out, size_t capacity) {
        const int rc = Token();
        return rc != 0 ? rc : copy_text(out, capacity, w_.token);
    }
    int FindVersion();
    int ReadRow(MODE_ROW_STRUCT_tag& row, bool has_ink_set);
    int ReadOldRow(MODE_ROW_STRUCT_tag& row);
    int ReadKeys(MODE_ROW_STRUCT_tag& row);
    int ReadList(NameList& list, int32_t* media_offset);
    int ReadRegions();

    ParserScratch& w_;
    COLOR_TABLE_STRUCT_tag* ctx_;
    TextPos pos_;
    // Set by FindVersion before anything else is read. The layout of the rest of the text depends
    // on it, with changes at 301, 401, 500 and 501.
    int32_t version_ = 0;
};

// Finds the first "//" and reads the version after it.
int Parser::FindVersion() {
    for (;;) {
        if (text_at_end(pos_)) return kResultBadTable;
        const unsigned char c = text_peek(pos_);
        ++pos_.at;
        if (c == '/' && text_peek(pos_) == '/') {
            ++pos_.at;
            break;
        }
    }
    // This compares a single character, not the number: "//250" and "//1000" both become version
    // 200, while "//501" is read in full. Whatever is left on the line is dropped by the SkipLine
    // at the end.
    if (text_peek(pos_) < '3') {
        version_ = 200;
    } else {
        const int rc = Token();
        if (rc != 0) return rc;
        version_ = text_to_int(w_.token);
        // Keeps the number within 16 bits, so the cast for the context loses nothing and the
        // matcher sees the same version as the parser.
        if (version_ < 0 || version_ > 0xFFFF) return kResultBadTable;
    }
    ctx_->mode_table_version = static_cast<uint16_t>(version_);
    if (ctx_->lut != nullptr) ctx_->lut->mode_table_version = version_;
    return SkipLine();
}

// A row from version 500: CMM-ID (already read), cLUT-ID, eCnv-ID, csMat-ID,
// INK-ID, cSMB-ID, mSMB_ID, HT-ID, Halftone, media, H-RES, V-RES, DocType,
// subType, OUT_BIT, [ink_set], nine columns not read, cSMB_Ex, mSMB_Ex.
int Parser::ReadRow(MODE_ROW_STRUCT_tag& row, bool has_ink_set) {
    int rc = 0;
    // The CMM-ID is still in w_.token from Run and must be taken before the first NextInt replaces
    // it.
    row.cmm_id = text_to_int(w_.token);
    if ((rc = NextInt(row.clut_id)) != 0) return rc;
    if ((rc = NextInt(row.ecnv_id)) != 0) return rc;
    if ((rc = NextInt(row.csmat_id)) != 0) return rc;
    if ((rc = NextInt(row.ink_id)) != 0) return rc;
    if ((rc = NextInt(row.csmb_id)) != 0) return rc;
    if ((rc = NextInt(row.msmb_id)) != 0) return rc;
    if ((rc = NextInt(row.ht_id)) != 0) return rc;
    if ((rc = ReadKeys(row)) != 0) return rc;
    if (has_ink_set && (rc = NextName(row.ink_set, sizeof row.ink_set)) != 0) return rc;
    // The values are dropped, but the columns have to be consumed so that the next two reads land
    // on cSMB_Ex and mSMB_Ex.
    for (int i = 0; i < 9; ++i) {
        if ((rc = Token()) != 0) return rc;
    }
    if ((rc = NextInt(row.csmb_ex)) != 0) return rc;
    return NextInt(row.msmb_ex);
}

// The columns both row forms share after the HT-ID (an HT-ID of 0 reads as
// -1): Halftone, media, H-RES, V-RES, DocType, subType, OUT_BIT.
int Parser::ReadKeys(MODE_ROW_STRUCT_tag& row) {
    // Both callers must have stored ht_id before they call, because it is normalised here for the
    // two row forms alike.
    if (row.ht_id == 0) row.ht_id = -1;
    int rc = 0;
    if ((rc = NextName(row.halftone_name, sizeof row.halftone_name)) != 0) return rc;
    if ((rc = NextName(row.media_name, sizeof row.media_name)) != 0) return rc;
    if ((rc = NextInt(row.hres)) != 0) return rc;
    if ((rc = NextInt(row.vres)) != 0) return rc;
    if ((rc = NextName(row.doc_type_name, sizeof row.doc_type_name)) != 0) return rc;
    if ((rc = NextInt(row.sub_type)) != 0) return rc;
    return NextInt(row.out_bit);
}

// A row below version 500: CMM-ID (already read), HT-ID, Halftone, media,
// H-RES, V-RES, DocType, subType, OUT_BIT.  Such tables name no other
// tables, and their builds use no dot-size table.
int Parser::ReadOldRow(MODE_ROW_STRUCT_tag& row) {
    int rc = 0;
    row.cmm_id = text_to_int(w_.token);
    if ((rc = NextInt(row.ht_id)) != 0) return rc;
    if ((rc = ReadKeys(row)) != 0) return rc;
    // -1 is the "none" value of these ids, so a match on an old row switches the cLUT, eCnv and
    // csMat stages off. ink_set stays empty from the clearing in Run.
    row.clut_id = row.ecnv_id = row.csmat_id = row.ink_id = -1;
    row.csmb_id = row.msmb_id = -1;
    row.csmb_ex = row.msmb_ex = 1;
    return 0;
}

// Reads a name list up to the end of its (last) line.  With media_offset
// set, a first token not beginning with "P" is the media offset.
int Parser::ReadList(NameList& list, int32_t* media_offset) {
    if (text_at_end(pos_)) return kResultBadTable;
    list.count = 0;
    bool first = true;
    for (;;) {
        bool continued = false;
        const int rc = read_text_token(pos_, w_.token, sizeof w_.token, &continued);
        if (rc != 0) return rc;
        if (w_.token[0] == '\0') {
            // An empty token marks the end of a line. With continued set the list carries on with
            // the next line, otherwise it is complete.
            if (continued) continue;
            break;
        }
        // Only the very first token can be the offset. In "100 P1 P2" the offset becomes 100 and
        // P1 still takes slot 0, so rows naming P1 get media index 100. A later token without a
        // leading "P" is stored as a name.
        if (first && media_offset != nullptr && static_cast<unsigned char>(w_.token[0]) != 'P') {
            *media_offset = text_to_int(w_.token);
            first = false;
            continue;
        }
        first = false;
        // A surplus name fails the table instead of being dropped, since index_of would report a
        // dropped name as index 0.
        if (list.count >= list.capacity) return kResultBadTable;
        char* slot = list.slots + list.count * list.slot_size;
        if (copy_text(slot, list.slot_size, w_.token) != 0) return kResultBadTable;
        ++list.count;
    }
    return SkipLine();
}

// The region block: an optional "//" comment line, then a count below 4
// followed by exactly that many offsets on the same line.
int Parser::ReadRegions() {
    if (text_at_end(pos_)) return kResultBadTable;
    int rc = Token();
    if (rc != 0) return rc;
    if (w_.token[0] == '/' && w_.token[1] == '/') {
        if ((rc = SkipLine()) != 0) return rc;
        if ((rc = Token()) != 0) return rc;
    }
    if (w_.token[0] == '\0') return kResultBadTable;
    const int32_t count = text_to_int(w_.token);
    if (count < 0 || count > 3) return kResultBadTable;
    // Offsets beyond the count stay 0: "2 1000 2000" ends as region_offset {0, 1000, 2000, 0}.
    int32_t offset[3] = {0, 0, 0};
    for (int32_t i = 0; i < count; ++i) {
        if ((rc = Token()) != 0) return rc;
        if (w_.token[0] == '\0') return kResultBadTable;
        offset[i] = text_to_int(w_.token);
    }
    // The line must end after the last offset, so a count of 2 followed by three numbers is
    // rejected.
    if ((rc = Token()) != 0) return rc;
    if (w_.token[0] != '\0') return kResultBadTable;
    // The context is written only after the whole block has been checked; a malformed block leaves
    // the zeros that Run stored.
    ctx_->region_offset[0] = 0;
    for (int i = 0; i < 3; ++i) ctx_->region_offset[i + 1] = offset[i];
    return 0;
}

// Rows come before the name lists in the text, so they are first stored with their names and
// turned into indexes at the end. *count is set only on full success, so any failure leaves it at
// 0.
int Parser::Run(MODE_ROW_STRUCT_tag* rows, size_t capacity, int* count) {
    *count = 0;
    int rc = FindVersion();
    if (rc != 0) return rc;

    // Column header: only the position of the optional ink_set column matters.
    bool has_ink_set = false;
    if (version_ >= 500) {
        if ((rc = SkipLine()) != 0) return rc;  // mark line
        if ((rc = SkipLine()) != 0) return rc;  // header line, kept in w_.line
        // ReadRow expects ink_set straight after OUT_BIT, so with OUT_BIT at column 14 only 15 is
        // accepted. The column is also refused in version 500, as it belongs to 501 and later.
        const int out_bit = find_column(w_.line, "OUT_BIT");
        const int ink_set = find_column(w_.line, "ink_set");
        if (ink_set >= 0) {
            if (version_ < 501 || out_bit < 0 || ink_set != out_bit + 1) return kResultBadTable;
            has_ink_set = true;
        }
    } else if ((rc = SkipLine()) != 0) {
        return rc;
    }

    // Mode rows up to the ruler line.
    size_t n = 0;
    for (;;) {
        // The ruler line is mandatory: text that ends while rows are still being read is a bad
        // table.
        if (text_at_end(pos_)) return kResultBadTable;
        bool continued = false;
        if ((rc = read_text_token(pos_, w_.token, sizeof w_.token, &continued)) != 0) return rc;
        if (w_.token[0] == '/') break;
        if (w_.token[0] == '\0') {
            // A line holding only blanks is not a row.
            if (!continued && (rc = SkipLine()) != 0) return rc;
            continue;
        }
        // Checked only once a further row has begun, so a table with exactly capacity rows
        // followed by the ruler still passes.
        if (n >= capacity) return kResultBadTable;
        MODE_ROW_STRUCT_tag& row = rows[n];
        // Clears what the row form may not fill, notably ink_set, whose empty first character
        // tells the matcher there is no text.
        row = MODE_ROW_STRUCT_tag{};
        rc = version_ >= 500 ? ReadRow(row, has_ink_set) : ReadOldRow(row);
        if (rc != 0) return rc;
        // Drops anything after the last column read, so extra columns at the end of a row do no
        // harm.
        if ((rc = SkipLine()) != 0) return rc;
        ++n;
    }
    if ((rc = SkipLine()) != 0) return rc;  // rest of the ruler

    NameList halftones{&w_.halftones[0][0], kShortNameSize, kHalftoneNames, 0};
    NameList media{&w_.media[0][0], kMediaNameSize, kMediaNames, 0};
    NameList doc_types{&w_.doc_types[0][0], kShortNameSize, kDocTypeNames, 0};
    int32_t media_offset = 0;
    if ((rc = ReadList(halftones, nullptr)) != 0) return rc;
    if ((rc = ReadList(media, &media_offset)) != 0) return rc;
    if ((rc = ReadList(doc_types, nullptr)) != 0) return rc;

    // Default DocType.
    if (text_at_end(pos_)) return kResultBadTable;
    if ((rc = Token()) != 0) return rc;
    int32_t default_doc_type = 0;
    // A token beginning with "CA", like any version below 301, leaves the default at index 0
    // without a lookup.
    const bool ca = w_.token[0] == 'C' && w_.token[1] == 'A';
    if (!ca && version_ >= 301) default_doc_type = doc_types.index_of(w_.token);
    ctx_->default_doc_type = static_cast<uint16_t>(default_doc_type);
    if ((rc = SkipLine()) != 0) return rc;

    // Tables up to version 400 have no region block, so the offsets are cleared here to keep
    // values from an earlier parse out.
    for (int32_t& offset : ctx_->region_offset) offset = 0;
    if (version_ > 400 && (rc = ReadRegions()) != 0) return rc;

    // Names to indexes.
    for (size_t i = 0; i < n; ++i) {
        MODE_ROW_STRUCT_tag& row = rows[i];
        row.halftone_index = halftones.index_of(row.halftone_name);
        row.doc_type_index = doc_types.index_of(row.doc_type_name);
        bool found = false;
        // index_of is not used here because the offset applies only to a name that was found: slot
        // 2 with offset 100 gives 102, while an unknown name gives plain 0.
        for (size_t m = 0; m < media.count && !found; ++m) {
            if (same_text(media.at(m), row.media_name) == 0) {
                row.media_index = static_cast<int32_t>(m) + media_offset;
                found = true;
            }
        }
        if (!found) row.media_index = 0;
    }
    *count = static_cast<int>(n);
    return 0;
}

}  // namespace

int release_block(const COLOR_TABLE_STRUCT_tag* ctx, void* handle) {
    // The parser's callers know one release failure: a failed free reads as
    // a failed unlock too.
    const int rc = mem_unlock_free(handle, stages_of(ctx).memory);
    return rc == kResultOk ? kResultOk : kResultUnlockFailed;
}

int parse_print_mode_table(MODE_ROW_STRUCT_tag* rows, size_t capacity, const uint8_t* text, size_t size,
                           COLOR_TABLE_STRUCT_tag* ctx, int* code) {
    int ignored = 0;
    if (code == nullptr) code = &ignored;
    *code = 0;
    if (rows == nullptr || text == nullptr || size == 0 || ctx == nullptr) {
        *code = kResultBadTable;
        return 0;
    }
    void* handle = nullptr;
    ParserScratch* scratch = nullptr;
    // One block of 13868 bytes holds the line, the token and all three name lists.
    if ((*code = mem_alloc_locked_array(1, &handle, &scratch, stages_of(ctx).memory)) != kResultOk) return 0;
    int count = 0;
    int rc = Parser(*scratch, ctx, text, size).Run(rows, capacity, &count);
    // Released before the result is looked at, so the block is freed whether or not the parse
    // succeeded. A parse error takes precedence over a release error.
    const int released = release_block(ctx, handle);
    if (rc == 0) rc = released;
    *code = rc;
    return rc == 0 ? count : 0;
}

int match_print_mode(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* text, size_t size, int* code) {
    int ignored = 0;
    if (code == nullptr) code = &ignored;
    *code = 0;
    if (ctx == nullptr) {
        *code = kResultBadTable;
        return 0;
    }
    void* handle = nullptr;
    MODE_ROW_STRUCT_tag* rows = nullptr;
    if ((*code = mem_alloc_locked_array(kModeRowCapacity, &handle, &rows, stages_of(ctx).memory)) != kResultOk)
        return 0;
    int rc = 0;
    // Must run before the keys are compared, as it also fills the version and the default DocType
    // used below.
    const int n = parse_print_mode_table(rows, kModeRowCapacity, text, size, ctx, &rc);
    if (rc != 0) {
        release_block(ctx, handle);
        *code = rc;
        return 0;
    }

    const int32_t version = ctx->mode_table_version;
    const HALFTONE_PARAM_STRUCT_tag& ht = ctx->halftone;
    const DEVICE_INFO_STRUCT_tag& dev = ctx->device;
    const bool mono = ht.color_kind == 0;
    // A colour build keeps the doc_type_key already in the context, so the caller has to set it
    // beforehand.
    if (mono) ctx->doc_type_key = version >= 301 ? ctx->default_doc_type : 0;

    int32_t cmm_id = 0;
    for (int i = 0; i < n; ++i) {
        const MODE_ROW_STRUCT_tag& row = rows[i];
        if (row.halftone_index != ht.halftone_code || row.doc_type_index != ctx->doc_type_key ||
            row.media_index != dev.media_index || row.sub_type != dev.sub_type || row.hres != ht.hres ||
            row.vres != ht.vres)
            continue;
        // Older tables still carry OUT_BIT and it is parsed, but it does not take part in the
        // match.
        if (version >= 300 && row.out_bit != ht.bits_per_dot) continue;
        // Every match overwrites the last: the last matching row wins.
        cmm_id = row.cmm_id;
        ctx->cmm_id = row.cmm_id;
        ctx->ht_id = row.ht_id;
        ctx->ink_id = row.ink_id;
        ctx->clut_id = row.clut_id;
        ctx->ecnv_id = row.ecnv_id;
        ctx->csmat_id = row.csmat_id;
        ctx->smb_id = mono ? row.msmb_id : row.csmb_id;
        ctx->smb_ex = mono ? row.msmb_ex : row.csmb_ex;
        // Both fields hold 16 bytes, so a text that fitted the row fits here. A row without text
        // leaves the context's ink_set as it was.
        if (row.ink_set[0] != '\0') copy_text(ctx->ink_set, sizeof ctx->ink_set, row.ink_set);
    }
    rc = release_block(ctx, handle);
    // The matched ids are already in the context at this point, so callers must go by *code. A
    // return of 0 with *code 0 means that no row matched, or that the matched row's CMM-ID is
    // itself 0.
    if (rc != 0) {
        *code = rc;
        return 0;
    }
    return cmm_id;
}

}  // namespace inkdrv
