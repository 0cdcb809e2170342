// Head-ID correction parameters: the "CW:" rows, the ink-order records, the
// parameter data in its text and ID-byte forms, the colour-conversion merge
// and the correction's dot-size table reader.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "driver/color/head_id/head_id.h"
#include "common/bytes.h"

namespace inkdrv {

namespace {

// Both end marks lie above 127, the largest id a "CW:" row may hold, so a mark can never be taken
// for an id. kNone has the same value as the list end but marks an empty slot in a
// colour-conversion pair; ink numbers there stay below 20, so the two cannot clash.
constexpr uint8_t kRecordEnd = 0xFE;
constexpr uint8_t kListEnd = 0xFF;
constexpr uint8_t kNone = 0xFF;

// Longest names: tags and mode-table columns.
constexpr size_t kTagLength = 40;
constexpr size_t kColumnLength = 20;

// Reader over the parameter text.  The text ends at its size or at a NUL,
// whichever comes first; every byte compare is unsigned.
class Lexer {
public:
    Lexer(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool at_end() const { return pos_ >= size_ || data_[pos_] == 0; }
    // The end is reported as -1, which no byte equals, so accept needs no end check of its own.
    int peek() const { return at_end() ? -1 : data_[pos_]; }

    void skip_ws() {
        while (!at_end() && data_[pos_] <= 0x20) ++pos_;
    }
    bool accept(uint8_t c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    // Skips up to and including the next c.
    bool skip_past(uint8_t c) {
        while (!at_end()) {
            if (data_[pos_++] == c) return true;
        }
        return false;
    }
    // Skips up to the next c, which stays unread.
    bool skip_to(uint8_t c) {
        while (!at_end()) {
            if (data_[pos_] == c) return true;
            ++pos_;
        }
        return false;
    }
    // Takes n bytes of any value but the end.
    bool take(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (at_end()) return false;
            ++pos_;
        }
        return true;
    }
    // Compares without consuming. A NUL inside the text cannot match, because the characters of s
    // are nonzero, so the compare does not run past the text's end.
    bool looking_at(const char* s) const {
        for (size_t i = 0; s[i] != '\0'; ++i) {
            const size_t at = pos_ + i;
            if (at >= size_ || data_[at] != static_cast<uint8_t>(s[i])) return false;
        }
        return true;
    }

    // A name: a byte above 0x40, then bytes above 0x40 and digits; at most
    // max_length of them.  out holds max_length + 1 bytes.
    bool name(char* out, size_t max_length) {
        if (at_end() || data_[pos_] <= 0x40) return false;
        size_t n = 0;
        while (!at_end() && (data_[pos_] > 0x40 || is_digit(data_[pos_]))) {
            if (n == max_length) return false;
            out[n++] = static_cast<char>(data_[pos_++]);
        }
        out[n] = '\0';
        return true;
    }

    // A decimal number of 1 to 10 digits, at most INT32_MAX.
    bool number(int32_t& out) {
        int64_t value = 0;
        int digits = 0;
        while (!at_end() && is_digit(data_[pos_])) {
            if (++digits > 10) return false;
            value = value * 10 + (data_[pos_++] - '0');
        }
        if (digits == 0 || value > INT32_MAX) return false;
        out = static_cast<int32_t>(value);
        return true;
    }

private:
    static bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Whether `prefix` begins `text`.
bool is_prefix(const char* prefix, const char* text) {
    const size_t n = std::strlen(prefix);
    return std::strncmp(prefix, text, n) == 0;
}

enum class Key {
    kVersion,
    kInkNum,
    kIdRow,
    kId,
    kColorCnv,
    kStep,
    kLowest,
    kLowerLimit,
    kUpperLimit,
    kNcRange,
    kMode,
};

// The keys in the order they are searched: "id_row" before "id".
struct KeyEntry {
    const char* name;
    Key key;
};
constexpr KeyEntry kKeys[] = {
    {"version", Key::kVersion},
    {"ink_num", Key::kInkNum},
    {"id_row", Key::kIdRow},
    {"id", Key::kId},
    {"color_cnv", Key::kColorCnv},
    {"default_id_step", Key::kStep},
    {"default_id_lowest_value", Key::kLowest},
    {"default_rank_lower_limmt", Key::kLowerLimit},
    {"default_rank_upper_limmt", Key::kUpperLimit},
    {"default_nc_range", Key::kNcRange},
    {"mode", Key::kMode},
};

// The first match wins, so a key that is a prefix of another must stand before or after it with
// care: with "id" ahead of "id_row", the tag "id_row" would be stored as a reference row. Returns
// null for an unknown name, which ends the parse as a bad table.
const KeyEntry* find_key(const char* name) {
    for (const KeyEntry& k : kKeys) {
        if (is_prefix(k.name, name)) return &k;
    }
    return nullptr;
}

// Mode-table columns: the two resolutions, then "mode" ending the keys.
enum Column { kHres, kVres, kModeColumn, kUnknownColumn };

Column find_column(const char* name) {
    if (is_prefix("h_res", name)) return kHres;
    if (is_prefix("v_res", name)) return kVres;
    if (is_prefix("mode", name)) return kModeColumn;
    return kUnknownColumn;
}

uint8_t clamp_byte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// The "a" item: the row moved so that its mean is about 50.
void shift_to_mean(uint8_t* row, int32_t count) {
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += row[i];
    const int64_t d = (count / 2 + 50 * static_cast<int64_t>(count) - sum) / count;
    for (int32_t i = 0; i < count; ++i) row[i] = clamp_byte(row[i] + d);
}

// The "m" item: the row scaled about its mean's distance from 50.
void scale_about_mean(uint8_t* row, int32_t count) {
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += row[i];
    const int64_t e = (sum - 50 * static_cast<int64_t>(count)) / count;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t v = row[i];
        row[i] = clamp_byte(((e + 100) * (v - e + 50) + 50) / 100 - 50);
    }
}

// Parses straight into the correction while it reads, so a refused text can leave some fields
// already changed; the result code decides whether they count. ModeBlock combines what earlier
// tags stored with the "CW:" rows, so those rows must be loaded first, and the "id" and "id_row"
// tags must precede the mode block in the text.
class TextParser {
public:
    TextParser(ID_CORRECT_STRUCT_tag& ic, const uint8_t* data, size_t size) : ic_(ic), lx_(data, size) {}

    int Run();

private:
    bool CloseTag(const char* key_name);
    int Value(Key key);
    int IdValue();
    int ColorCnv();
    int ModeBlock();

    ID_CORRECT_STRUCT_tag& ic_;
    Lexer lx_;
};

// The end of a block: "<", "/", a name that begins `key_name`, ">".
bool TextParser::CloseTag(const char* key_name) {
    char name[kTagLength + 1];
    lx_.skip_ws();
    if (!lx_.accept('<') || !lx_.accept('/')) return false;
    lx_.skip_ws();
    if (!lx_.name(name, kTagLength) || !is_prefix(name, key_name)) return false;
    lx_.skip_ws();
    return lx_.accept('>');
}

int TextParser::Run() {
    for (int i = 0; i < 4; ++i) {
        if (!lx_.accept('z')) return kResultBadTable;
    }
    char name[kTagLength + 1];
    lx_.skip_ws();
    if (!lx_.accept('<')) return kResultBadTable;
    lx_.skip_ws();
    if (!lx_.name(name, kTagLength) || !is_prefix(name, "ic_data")) return kResultBadTable;
    lx_.skip_ws();
    if (!lx_.accept('>')) return kResultBadTable;

    for (;;) {
        lx_.skip_ws();
        if (!lx_.accept('<')) return kResultBadTable;
        lx_.skip_ws();
        // A comment ends at the first '>', so it cannot contain a tag.
        if (lx_.accept('!')) {
            if (!lx_.skip_past('>')) return kResultBadTable;
            continue;
        }
        if (lx_.accept('/')) break;
        if (!lx_.name(name, kTagLength)) return kResultBadTable;
        const KeyEntry* key = find_key(name);
        if (key == nullptr) return kResultBadTable;
        lx_.skip_ws();
        // A mode block has no '=' and brings its own closing tag; the other keys are a single tag
        // whose '>' is left for this loop to read once Value has returned.
        if (key->key == Key::kMode) {
            if (!lx_.accept('>')) return kResultBadTable;
            const int rc = ModeBlock();
            if (rc != 0) return rc;
            if (!CloseTag(key->name)) return kResultBadTable;
        } else {
            if (!lx_.accept('=')) return kResultBadTable;
            const int rc = Value(key->key);
            if (rc != 0) return rc;
            lx_.skip_ws();
            if (!lx_.accept('>')) return kResultBadTable;
        }
    }
    // The closing tag of the body; what follows it is not read.
    lx_.skip_ws();
    if (!lx_.name(name, kTagLength) || !is_prefix(name, "ic_data")) return kResultBadTable;
    lx_.skip_ws();
    if (!lx_.accept('>')) return kResultBadTable;
    // Without a mode block there is nothing to correct by.
    return ic_.mode == 1 || ic_.mode == 2 ? 0 : kResultBadTable;
}

int TextParser::Value(Key key) {
    int32_t n = 0;
    switch (key) {
        case Key::kVersion:
            // A quoted five-character version of the "10_0" family.
            if (!lx_.looking_at("\"10_0")) return kResultBadTable;
            // Seven bytes are the two quotes and the five characters between them, as in "10_01"
            // written with its quotes. Only the first five bytes are compared; the last two may
            // have any value except NUL.
            return lx_.take(7) ? 0 : kResultBadTable;
        case Key::kId:
            return IdValue();
        case Key::kColorCnv:
            return ColorCnv();
        default:
            break;
    }
    if (!lx_.number(n)) return kResultBadTable;
    switch (key) {
        case Key::kInkNum:
            if (n > kIdMaxInks) return kResultBadTable;
            // This count holds only until a mode block is read, which replaces it with the number
            // of ids that can really be compared.
            ic_.ref_count = n;
            break;
        case Key::kIdRow: ic_.id_row = n; break;
        // A text without this tag leaves the step at the zero of the freshly cleared block.
        // ic_rank cannot divide by that, and step_curve_set refuses the table before it changes a
        // value.
        case Key::kStep: ic_.step = n; break;
        case Key::kLowest: ic_.lowest = n; break;
        case Key::kLowerLimit: ic_.lower_limit = n; break;
        case Key::kUpperLimit: ic_.upper_limit = n; break;
        case Key::kNcRange: ic_.nc_range = n; break;
        default: return kResultBadTable;
    }
    return 0;
}

// row:v-v-...-v, a reference row 0..3 and 1..20 byte values.
int TextParser::IdValue() {
    int32_t row = 0;
    if (!lx_.number(row) || row > 3 || !lx_.accept(':')) return kResultBadTable;
    // The array starts at zero and is copied whole, so a shorter row that repeats a row number
    // leaves no ids of the earlier one behind.
    uint8_t values[kIdMaxInks] = {};
    int32_t n = 0;
    for (;;) {
        int32_t v = 0;
        if (n == kIdMaxInks || !lx_.number(v) || v > 255) return kResultBadTable;
        values[n++] = static_cast<uint8_t>(v);
        if (!lx_.accept('-')) break;
    }
    std::memcpy(ic_.ref_rows[row], values, sizeof values);
    ic_.ref_id_count = n;
    return 0;
}

// set:name::groups or set::groups.  Groups are one or two ink numbers below
// 20 ("," between two), separated by ":", at most 20.
int TextParser::ColorCnv() {
    int32_t set = 0;
    if (!lx_.number(set) || !lx_.accept(':')) return kResultBadTable;
    char name[kTagLength + 1] = "";
    bool named = false;
    if (!lx_.accept(':')) {
        if (!lx_.name(name, kTagLength) || !lx_.accept(':') || !lx_.accept(':')) return kResultBadTable;
        named = true;
    }
    const COLOR_TABLE_STRUCT_tag& ctx = *ic_.ctx;
    // ink_set may fill its array without a NUL, hence the bounded length. Requiring equal lengths
    // before the memcmp makes this a whole-name match, not a prefix match, and keeps the compare
    // inside both buffers.
    const size_t ink_set_length = strnlen(ctx.ink_set, sizeof ctx.ink_set);
    const bool applies = set == ctx.halftone.ink_kind &&
                         (!named || (std::strlen(name) == ink_set_length &&
                                     std::memcmp(name, ctx.ink_set, ink_set_length) == 0));
    // An entry for another build is passed over without checking its groups. The '>' stays unread
    // because Run expects to find it.
    if (!applies) return lx_.skip_to('>') ? 0 : kResultBadTable;
    // Two entries for the same build would contradict each other.
    if (ic_.cnv_applied != 0) return kResultBadTable;

    // Slots start as 0xFF, so a one-ink group keeps "no second ink", and the first unused group
    // ends the list for ic_merge_color_cnv. For example "2:0,1" gives {2, none}, {0, 1}, then
    // empty slots.
    uint8_t pairs[kIdMaxInks][2];
    std::memset(pairs, kNone, sizeof pairs);
    int32_t groups = 0;
    for (;;) {
        int32_t first = 0;
        if (groups == kIdMaxInks || !lx_.number(first) || first >= kIdMaxInks) return kResultBadTable;
        pairs[groups][0] = static_cast<uint8_t>(first);
        if (lx_.accept(',')) {
            int32_t second = 0;
            if (!lx_.number(second) || second >= kIdMaxInks) return kResultBadTable;
            pairs[groups][1] = static_cast<uint8_t>(second);
        }
        ++groups;
        if (!lx_.accept(':')) break;
    }
    std::memcpy(ic_.cnv, pairs, sizeof pairs);
    ic_.cnv_applied = 1;
    return 0;
}

// The mode table: a header of key columns ended by "mode" and "&", rows of
// key fields, mode word and items, each ended by "&".  The first row whose
// key fields match the build's resolutions is taken.
int TextParser::ModeBlock() {
    Column columns[7];
    int n_columns = 0;
    char name[kColumnLength + 1];
    for (;;) {
        lx_.skip_ws();
        if (!lx_.name(name, kColumnLength)) return kResultBadTable;
        const Column c = find_column(name);
        if (c == kUnknownColumn) return kResultBadTable;
        if (c == kModeColumn) break;
        if (n_columns == 7) return kResultBadTable;
        columns[n_columns++] = c;
    }
    // The header's item columns after "mode" are not looked at; a row's mode word alone decides
    // how many items are read.
    if (!lx_.skip_past('&')) return kResultBadTable;

    const HALFTONE_PARAM_STRUCT_tag& ht = ic_.ctx->halftone;
    for (;;) {
        bool match = true;
        // The scan stops at the first field that differs and drops the rest of that row. With
        // columns h_res v_res and a 600 x 600 build, the row "300 * dual ..." fails on 300 and is
        // skipped to its '&', then "600 * single n 1 &" matches. More specific rows therefore have
        // to come before wildcard rows.
        for (int c = 0; c < n_columns && match; ++c) {
            lx_.skip_ws();
            if (lx_.peek() == '<') return kResultBadTable;  // the table ended without a match
            if (lx_.accept('*')) continue;
            int32_t v = 0;
            if (!lx_.number(v)) return kResultBadTable;
            match = v == (columns[c] == kHres ? ht.hres : ht.vres);
        }
        if (match) break;
        if (!lx_.skip_past('&')) return kResultBadTable;
    }

    lx_.skip_ws();
    if (!lx_.name(name, kColumnLength)) return kResultBadTable;
    int32_t mode = 0;
    if (std::strcmp(name, "single") == 0) {
        mode = 1;
    } else if (std::strcmp(name, "dual") == 0) {
        mode = 2;
    } else {
        return kResultBadTable;
    }
    // Only ids present on both sides can be compared: 7 reference ids against 6 "CW:" ids give 6.
    // The smaller count is used for both blocks, so step_parameters finds equal counts only if it
    // is also the number of "CW:" ids, or if a colour conversion applies.
    const int32_t count = std::min(ic_.ref_id_count, ic_.cw_count);
    // Without reference IDs there is nothing to compare with.
    if (count <= 0) return kResultBadTable;
    // The dual mode takes three items, which step_smb_table weights as the small, medium and big
    // dots, in that order.
    const int items = mode == 1 ? 1 : 3;
    ic_.head_count = ic_.ref_count = count;
    ic_.head_rows = ic_.ref_block_rows = items;
    for (int k = 0; k < items; ++k) {
        lx_.skip_ws();
        if (!lx_.name(name, kColumnLength)) return kResultBadTable;
        // An item is a one-letter name, so a separator must stand between letter and row number:
        // "n 1" is read, "n1" is one two-character name and is refused.
        const char letter = name[1] == '\0' ? name[0] : '\0';
        if (letter != 'n' && letter != 'a' && letter != 'm') return kResultBadTable;
        lx_.skip_ws();
        int32_t row = 0;
        // Rows are numbered from 1 here but from 0 in the "id" tags, so item row 1 pairs the first
        // "CW:" row with "id=0:...". Since cw_rows is at most 4, the check also bounds the index
        // into ref_rows. Without an earlier "id_row" tag, id_row is 0 and no row passes.
        if (!lx_.number(row) || row < 1 || row > ic_.cw_rows || row > ic_.id_row) return kResultBadTable;
        std::memcpy(ic_.head[k], ic_.cw[row - 1], kIdMaxInks);
        std::memcpy(ic_.ref[k], ic_.ref_rows[row - 1], kIdMaxInks);
        if (letter == 'a') {
            shift_to_mean(ic_.head[k], count);
            shift_to_mean(ic_.ref[k], count);
        } else if (letter == 'm') {
            scale_about_mean(ic_.head[k], count);
            scale_about_mean(ic_.ref[k], count);
        }
    }
    ic_.mode = mode;
    // The remaining rows are skipped unread up to the '<' of the closing tag, which CloseTag
    // consumes.
    return lx_.skip_to('<') ? 0 : kResultBadTable;
}

}  // namespace

bool ic_read_cw_rows(ID_CORRECT_STRUCT_tag* ic, const uint8_t* rows) {
    if (ic == nullptr || rows == nullptr) return false;
    // Rows are collected here and copied only after the end mark is reached, which is what leaves
    // the correction unchanged on failure.
    uint8_t values[4][kIdMaxInks] = {};
    int32_t key = -1;
    int32_t count = -1;
    int32_t n_rows = 0;
    const uint8_t* p = rows;
    // Bytes are read one at a time and the scan stops at the first one out
    // of place, so nothing past a malformed record is read.
    while (*p != kListEnd) {
        if (n_rows == 4) return false;
        if (*p++ != 'C' || *p++ != 'W' || *p++ != ':') return false;
        const int32_t this_key = *p++;
        int32_t n = 0;
        while (*p != kRecordEnd) {
            if (*p >= 128 || n == kIdMaxInks) return false;
            values[n_rows][n++] = *p++;
        }
        ++p;
        // A record without ids gives nothing to correct by.
        if (n == 0) return false;
        if (n_rows > 0 && (this_key != key || n != count)) return false;
        key = this_key;
        count = n;
        ++n_rows;
    }
    if (n_rows == 0) return false;
    ic->cw_key = key;
    ic->cw_count = count;
    ic->cw_rows = n_rows;
    std::memcpy(ic->cw, values, sizeof values);
    return true;
}

int ic_load_ink_order(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size) {
    if (ic == nullptr || data == nullptr) return kResultBadTable;
    for (int i = 0; i < kIdMaxInks; ++i) ic->ink_map[i] = static_cast<uint8_t>(i);
    size_t pos = 0;
    for (;;) {
        if (pos >= size) return kResultBadTable;
        const uint8_t key = data[pos++];
        if (key == kListEnd) break;
        uint8_t record[kIdMaxInks];
        int n = 0;
        for (;;) {
            if (pos >= size) return kResultBadTable;
            const uint8_t b = data[pos++];
            if (b == kRecordEnd) break;
            if (n == kIdMaxInks) return kResultBadTable;
            record[n++] = b;
        }
        // A record replaces only as many entries as it has, and a later record with the same key
        // overwrites an earlier one. With four ids, the record {1, 0} turns the identity into 1,
        // 0, 2, 3.
        if (key == ic->cw_key) std::memcpy(ic->ink_map, record, static_cast<size_t>(n));
    }
    // A map entry picks a 256-byte row of the curve buffer, which create_id_correction sizes to
    // cw_count rows. A larger entry would make step_curve_set write past that buffer.
    for (int32_t i = 0; i < ic->cw_count && i < kIdMaxInks; ++i) {
        if (ic->ink_map[i] >= ic->cw_count) return kResultBadTable;
    }
    return 0;
}

void ic_set_defaults(ID_CORRECT_STRUCT_tag* ic, int32_t type) {
    if (ic == nullptr) return;
    ic->lower_limit = 0;
    switch (type) {
        case 2:
            ic->step = 1;
            ic->nc_range = 0;
            ic->lowest = 32;
            ic->upper_limit = 36;
            break;
        case 3:
            ic->step = 1;
            ic->nc_range = 0;
            ic->lowest = 25;
            ic->upper_limit = 50;
            break;
        default:
            ic->step = 2;
            ic->nc_range = 3;
            ic->lowest = 30;
            ic->upper_limit = 20;
            break;
    }
}

int ic_parse_text(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size) {
    if (ic == nullptr || ic->ctx == nullptr || data == nullptr) return kResultBadTable;
    return TextParser(*ic, data, size).Run();
}

int ic_parse_binary(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size) {
    if (ic == nullptr || ic->lut == nullptr || data == nullptr || size == 0) return kResultBadTable;
    int32_t n = ic->lut->channels;
    if (n == 8) n = 7;  // the eighth byte of an entry is padding
    if (n < 1 || n > kIdMaxInks || ic->cw_count < 1 || ic->cw_count > kIdMaxInks) return kResultBadTable;
    const uint8_t first = data[0];
    // The range of an ID byte does not overlap the type bytes, which ic_parse admits only below
    // 10, so the first byte alone tells whether a type is present. Data without one takes the rank
    // parameters of the default case.
    const bool untyped = first >= 30 && first <= 70;
    const int32_t type = untyped ? 1 : first;
    const size_t offset = untyped ? 0 : 1;
    // size is at least 1 here, so subtracting the offset cannot wrap around.
    if (size - offset < static_cast<size_t>(n)) return kResultBadTable;
    ic_set_defaults(ic, type);
    ic->ref_count = n;
    ic->ref_block_rows = 1;
    std::memset(ic->ref, 0, sizeof ic->ref);
    std::memcpy(ic->ref[0], data + offset, static_cast<size_t>(n));
    // The two counts may differ at this point. step_parameters compares them afterwards and, if
    // they do, ends without a correction instead of reporting an error.
    ic->head_count = ic->cw_count;
    ic->head_rows = 1;
    std::memset(ic->head, 0, sizeof ic->head);
    std::memcpy(ic->head[0], ic->cw[0], kIdMaxInks);
    ic->mode = 1;
    return 0;
}

// Must run once, after blocks H and R are filled, because it rewrites both in place; a second pass
// would combine ids that are already merged. Afterwards entry j of a row belongs to LUT channel j.
int ic_merge_color_cnv(ID_CORRECT_STRUCT_tag* ic) {
    if (ic == nullptr) return kResultBadTable;
    int32_t n = 0;
    while (n < kIdMaxInks && ic->cnv[n][0] != kNone) {
        if (ic->cnv[n][0] >= ic->cw_count) return kResultBadTable;
        if (ic->cnv[n][1] != kNone && ic->cnv[n][1] >= ic->cw_count) return kResultBadTable;
        ++n;
    }
    // One curve-buffer row per CW id: at most as many channels as ids.
    if (n > ic->cw_count) return kResultBadTable;
    const auto merge = [n](uint8_t (*rows)[20], int32_t row_count, const uint8_t (*pairs)[2]) {
        for (int32_t k = 0; k < row_count && k < 3; ++k) {
            uint8_t old[kIdMaxInks];
            // Pairs may name inks in any order, so they read from a copy; otherwise an entry
            // already rewritten could be used as input. For the row 40, 50, 61 and the pairs {1,
            // none}, {0, 2}, the result is 50 and (40 + 61) >> 1 = 50, whereas without the copy
            // the second would be 55.
            std::memcpy(old, rows[k], sizeof old);
            for (int32_t j = 0; j < n; ++j) {
                const uint8_t a = old[pairs[j][0]];
                rows[k][j] = pairs[j][1] == kNone ? a : static_cast<uint8_t>((a + old[pairs[j][1]]) >> 1);
            }
        }
    };
    merge(ic->head, ic->head_rows, ic->cnv);
    merge(ic->ref, ic->ref_block_rows, ic->cnv);
    ic->head_count = ic->ref_count = n;
    // The merged rows are already in channel order, so the map from the ink-order records must not
    // be applied on top of them.
    for (int i = 0; i < kIdMaxInks; ++i) ic->ink_map[i] = static_cast<uint8_t>(i);
    return 0;
}

int ic_parse(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size) {
    if (ic == nullptr || data == nullptr || size == 0) return kResultBadTable;
    const uint8_t first = data[0];
    int rc = kResultBadTable;
    // The text form starts with 'z', which is 122, so the two tests cannot both hold. Data
    // starting with another byte outside these ranges is refused.
    if (first < 10 || (first >= 30 && first <= 70)) {
        rc = ic_parse_binary(ic, data, size);
    } else if (size >= 4 && std::memcmp(data, "zzzz", 4) == 0) {
        rc = ic_parse_text(ic, data, size);
    }
    if (rc != 0) return rc;
    return ic->cnv_applied != 0 ? ic_merge_color_cnv(ic) : 0;
}

int ic_read_smb(const uint8_t* table, size_t size, IC_SMB_STRUCT_tag* out) {
    if (table == nullptr || out == nullptr || size < 32) return kResultBadTable;
    // The table's own size must lie within what was handed over.
    const uint32_t total = read_le32(table);
    if (total <= 31 || total > size) return kResultBadTable;
    static const uint8_t kSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};
    if (std::memcmp(table + 4, kSignature, 4) != 0) return kResultBadTable;
    const uint32_t type = read_le32(table + 8);
    size_t bytes = 0;
    if (type == 0) {
        bytes = 1;
    } else if (type == 3) {
        if (read_le16(table + 20) != 16 || read_le16(table + 22) > 4) return kResultBadTable;
        bytes = 2;
    } else {
        return kResultBadTable;
    }
    const uint16_t channels = read_le16(table + 16);
    const uint16_t count = read_le16(table + 18);
    if (channels != 3 || (count != 256 && count != 512)) return kResultBadTable;
    const size_t data_size = static_cast<size_t>(count) * bytes * 3;
    // Beyond the entries, 32 bytes are the header and 6 the three weights; the other 4 must be
    // present but are not read. A table of 256 byte-sized entries needs 768 + 42 = 810 bytes.
    if (total < data_size + 42) return kResultBadTable;
    const uint8_t* p = table + 32;
    out->count = count;
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c, p += bytes) {
            // Values can stay unshifted because step_smb_table divides the weighted sum of IDs by
            // the sum of the same products, so a common scale cancels out. The 16-bit form is read
            // as signed, as are the weights, which is why that step uses floor division and clamps
            // its result.
            out->entries[i][c] = bytes == 1 ? *p : read_le16s(p);
        }
    }
    // p now stands just behind the last entry, where the weights begin; they are 16-bit in both
    // forms.
    for (int c = 0; c < 3; ++c, p += 2) out->weights[c] = read_le16s(p);
    return 0;
}

}  // namespace inkdrv
