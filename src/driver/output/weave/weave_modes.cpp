// Mode records, mode parameters, option words, plane offsets and the line
// layout of the weave engine.
#include "driver/output/weave/weave_modes.h"

#include <climits>

#include "driver/output/weave/emit/dot_masks.h"
#include "driver/output/weave/weave_internal.h"
#include "driver/resources/weave/weave_tables.h"

namespace inkdrv {

using weave::fits_int32;
using weave::kTopStartDerived;

namespace {

// Mode-table directory by head code: {valid, planes, table id, alternative id}.
struct ModeTableRow {
    // Rows with 0 here are holes in the code range: codes 4 to 6 pass the range check of
    // weave_mode_directory and are turned away by this field.
    int32_t valid;
    int32_t planes;
    int32_t table_id;
    int32_t alternative_id;
};
constexpr ModeTableRow kModeTableDirectory[8] = {
    {1, 1, 1101, 1105}, {1, 4, 1102, 1104}, {1, 3, 1102, 1104}, {1, 6, 1103, 1104},
    {0, 0, 0, 0},       {0, 0, 0, 0},       {0, 0, 0, 0},       {1, 7, 1103, 1104},
};

// Ids of the weave-id remap tables.
constexpr int kRemapWeaveIds = 1015;
constexpr int kRemapSecondIds = 1016;

// Parameters are numbered 0 to 16. weave_load_mode_parameters ignores items past this count and
// gives each missing item a default.
constexpr int kModeParameterCount = 17;

}  // namespace

// --- Mode-table directory ----------------------------------------------------

int weave_mode_directory(int form, int head_code, int32_t* planes, int32_t* table_id) {
    // The bound must match the eight rows of kModeTableDirectory, because head_code indexes it
    // directly.
    if (head_code < 0 || head_code > 7) return 0;
    const ModeTableRow& row = kModeTableDirectory[head_code];
    if (!row.valid) return 0;
    if (planes) *planes = row.planes;
    // Only form 1 takes the alternative id. weave_select_mode_record turns form 1 away before it
    // asks here.
    if (table_id) *table_id = form == 1 ? row.alternative_id : row.table_id;
    return 1;
}

// --- Mode records ------------------------------------------------------------

int weave_record_length(int form) {
    // Lengths are in 16-bit words: 13 words common to the forms, then one extra word for forms 2
    // and 3, two for form 5 and three for form 4. The result 0 marks a form without records, and
    // callers must test it before they use the length as a stride.
    switch (form) {
        case 0: return 13;
        case 2:
        case 3: return 14;
        case 4: return 16;
        case 5: return 15;
        default: return 0;
    }
}

// Code -1 accepts any page. Codes 0 and 1 compare only super_flag, and -4 and -8 only bit10. The
// positive codes 4, 5, 8 and 9 test both: with bit10 set f is 8, so code 9 gives 1 and needs
// super_flag 1, while code 5 gives -3 and matches neither 0 nor 1.
bool weave_dot_code_matches(int32_t dot_code, int32_t super_flag, int32_t bit10) {
    const int32_t f = bit10 ? 8 : 4;
    switch (dot_code) {
        case -1: return true;
        case -4:
        case -8: return dot_code == -f;
        case 0:
        case 1: return dot_code == super_flag;
        case 4:
        case 5:
        case 8:
        case 9: return dot_code - f == super_flag;
        // An unknown code makes the record match no page; the search then goes on with the next
        // record.
        default: return false;
    }
}

// The flag sits in the last extra word of the form: extra[2] for form 4, extra[1] for form 5.
// Forms without such a word answer 0, which weave_find_mode_record relies on when it compares the
// flag with bit14.
int32_t weave_record_flag(int form, const MODE_RECORD_STRUCT_tag& record) {
    if (form == 4) return record.extra[2] >= 1 ? 1 : 0;
    if (form == 5) return record.extra[1] >= 1 ? 1 : 0;
    return 0;
}

// Word 0 of the table is the record count and the records follow without gaps. Record 2 of form 4
// starts at word 1 + 2 * 16 = 33 and ends with word 48, so the table must hold at least 98 bytes.
// The record is written only on success.
int weave_read_mode_record(const uint8_t* table, size_t bytes, int form, int index,
                           MODE_RECORD_STRUCT_tag* record) {
    const int length = weave_record_length(form);
    if (!table || length == 0 || bytes < 2 || index < 0) return 0;
    const int count = weave_value(table, 0);
    if (index >= count) return 0;
    const size_t first = 1 + static_cast<size_t>(index) * static_cast<size_t>(length);
    if ((first + static_cast<size_t>(length)) * 2 > bytes) return 0;
    // Cleared first, so that the extra words a shorter form does not have read as 0.
    int32_t v[16] = {};
    for (int i = 0; i < length; ++i) v[i] = weave_value(table, first + static_cast<size_t>(i));
    *record = MODE_RECORD_STRUCT_tag{v[0], v[1], v[2],  v[3],  v[4],  v[5],
                                     v[6], v[7], v[8],  v[9],  v[10], v[11],
                                     v[12], {v[13], v[14], v[15]}};
    return 1;
}

// The first record that passes every test wins, so the order of records in the table matters: a
// record with wildcards hides later, more specific ones. A record cut off by the table's end fails
// the whole search, not just that entry. The output is untouched unless a record matches.
int weave_find_mode_record(const uint8_t* table, size_t bytes, int form,
                           const MODE_MATCH_STRUCT_tag& match, MODE_RECORD_STRUCT_tag* record) {
    if (!table || bytes < 2) return 0;
    const int count = weave_value(table, 0);
    for (int i = 0; i < count; ++i) {
        MODE_RECORD_STRUCT_tag r;
        if (!weave_read_mode_record(table, bytes, form, i, &r)) return 0;
        // Media matches by wildcard from either side: -1 in the record, or any_media in the
        // request.
        if (!(r.media == -1 || match.any_media || r.media == match.media)) continue;
        if (r.hres != match.hres || r.vres != match.vres || r.weave != match.weave_kind) continue;
        if (!weave_dot_code_matches(r.dot_code, match.super_flag, match.bit10)) continue;
        // A bit depth below 1 in the record stands for any depth.
        if (!(r.bits < 1 || r.bits == match.bits_per_pixel)) continue;
        // The option word has three cases: 0 accepts only a page without option bits, -1 accepts
        // both, and any other value needs non-zero option bits. The value itself is not compared
        // with the bits.
        if (r.option == 0 && match.option_bits != 0) continue;
        if (r.option != 0 && r.option != -1 && match.option_bits == 0) continue;
        // Forms 2 and 3 have a record flag of 0, so a page with bit14 set finds nothing in their
        // tables. Form 0 skips this test.
        if (form >= 2 && weave_record_flag(form, r) != (match.bit14 ? 1 : 0)) continue;
        *record = r;
        return 1;
    }
    return 0;
}

// Each entry is a key, an index rule, a count n and then n values. Entries vary in length, so the
// table can only be walked from the start. The page extra, shaped by the rule, picks a value
// counted from 1.
int weave_remap_id(const uint8_t* table, size_t bytes, int32_t id, uint16_t page_extra,
                   int32_t remap_index_rule, int32_t* out) {
    if (!table || bytes < 2) return 0;
    const size_t total = bytes / 2;
    const int count = weave_value(table, 0);
    size_t pos = 1;
    for (int e = 0; e < count; ++e) {
        if (pos + 3 > total) return 0;
        const int32_t key = weave_value(table, pos);
        const int32_t rule = weave_value(table, pos + 1);
        const int32_t n = weave_value(table, pos + 2);
        // Checked before the key is compared, so both the value read below and the step to the
        // next entry stay inside the table.
        if (n < 0 || pos + 3 + static_cast<size_t>(n) > total) return 0;
        if (key == id) {
            int32_t index = page_extra;
            // 0xFFFF is what weave_load_page_descriptor stores when the page gives no extra. The
            // default 5 has bits 0 and 2 set, so it yields index 1 under mask 3 (5 & 3) and also
            // under mask 12 ((5 & 12) >> 2).
            if (page_extra == 0xFFFF) index = remap_index_rule == 1 ? 5 : 1;
            if (remap_index_rule == 1) {
                // Here the rule word is a bit mask. With page extra 6, rule 3 gives index 2 and
                // rule 12 gives 4 >> 2 = 1.
                index &= rule;
                if (rule == 12) index >>= 2;
            } else if (rule == 3) {
                // Cycles through 1 to 3: an extra of 3 gives remainder 0 and so index 3, and an
                // extra of 4 gives index 1 again.
                index %= 3;
                if (index == 0) index = 3;
            } else if (rule == 12) {
                // Groups of three share an index: extras 3 to 5 give 2. Rule -1 skips both
                // formulas and uses the extra as it is; other rules fail.
                index = index / 3 + 1;
            } else if (rule != -1) {
                return 0;
            }
            if (n < 1) return 0;
            // An index outside the entry falls back to the first value instead of failing; the
            // test above guarantees that there is one.
            if (index < 1 || index > n) index = 1;
            *out = weave_value(table, pos + 3 + static_cast<size_t>(index - 1));
            return 1;
        }
        pos += 3 + static_cast<size_t>(n);
    }
    return 0;
}

// Expects weave_load_page_descriptor and weave_load_mode_parameters to have run, since it reads
// the page extra, the record form, the remap index rule and the possibly replaced option bits they
// leave behind. A failure can come after some mode fields have been changed, so the context must
// not be used for printing then.
int weave_select_mode_record(WEAVE_CONTEXT_STRUCT_tag* context, WEAVE_SELECTION_STRUCT_tag* out) {
    if (!context || !out) return 0;
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    HEAD_PARAM_STRUCT_tag& head = context->head;

    // 1. The record extras start cleared.
    mode.body_start_line = 0;
    // Only some record forms carry these values, so they are reset here; otherwise a form without
    // them would keep whatever the context held before.
    mode.plane_offset_switch = 0;
    mode.odd_even_split = 0;
    mode.top_start_line = kTopStartDerived;
    head.record_flag = 0;

    // 2. Find the record.  Form 1 needs tables that are not built in.
    const int form = mode.record_form;
    if (form == 1 || weave_record_length(form) == 0) return 0;
    int32_t table_id = 0;
    if (!weave_mode_directory(form, mode.head_code, nullptr, &table_id)) return 0;
    const uint8_t* table = weave_table(context, table_id);
    if (!table) return 0;
    const MODE_MATCH_STRUCT_tag match{mode.media,      head.any_media,       mode.hres,
                                      mode.vres,       mode.weave_kind,      mode.super_flag,
                                      mode.zone8_page, mode.zone_table_six_zones,      mode.bits_per_pixel,
                                      head.option_bits};
    MODE_RECORD_STRUCT_tag r;
    if (!weave_find_mode_record(table, weave_table_size(context, table_id), form, match, &r))
        return 0;

    // 3. Take what the record decides.
    out->weave_id = r.weave_id;
    out->second_id = r.second_id;
    // Must stay after the search, because the record is matched against the weave kind the page
    // asked for.
    if (r.weave_id != 0) mode.weave_kind = 1;
    mode.record_byte = static_cast<uint8_t>(r.record_byte & 0xFF);
    if (r.weave_id == 0) {
        mode.nozzle_pitch = 1;
    } else {
        // Rejected before it is used as a divisor. The pitch is the number of page lines between
        // nozzles: vres 720 with nozzle resolution 180 gives 4. A nozzle resolution above vres
        // gives 0 and fails.
        if (r.nozzle_resolution < 1) return 0;
        const int32_t pitch = mode.vres / r.nozzle_resolution;
        if (pitch < 1) return 0;
        mode.nozzle_pitch = pitch;
    }
    mode.byte_list = WEAVE_BYTE_LIST_STRUCT_tag{};
    mode.byte_list.count = 1;
    mode.byte_list.bytes[0] = static_cast<uint8_t>(r.byte_list & 0xFF);
    head.head_word = r.head_word;
    switch (form) {
        // Forms 2 and 3 have the same length but give the same word a different meaning: the body
        // start in form 2, the top start in form 3. Only form 3 replaces kTopStartDerived.
        case 2: mode.body_start_line = static_cast<int16_t>(r.extra[0]); break;
        case 3: mode.top_start_line = static_cast<int16_t>(r.extra[0]); break;
        case 4:
            mode.body_start_line = static_cast<int16_t>(r.extra[0]);
            // One word packs two settings: bits 0 and 1 are the switch, bit 2 is the split. The
            // value 5 gives switch 1 and split 1.
            mode.plane_offset_switch = static_cast<uint16_t>(r.extra[1] & 3);
            mode.odd_even_split = (r.extra[1] >> 2) & 1;
            head.record_flag = weave_record_flag(form, r);
            break;
        case 5:
            mode.body_start_line = static_cast<int16_t>(r.extra[0]);
            head.record_flag = weave_record_flag(form, r);
            break;
        default: break;
    }

    // 4. Remapped ids: their tables are not built in, so such ids fail here.
    if (out->weave_id < 2000) {
        // Ids below 1000 are used as they are and 1000 to 1999 are remapped. A weave id of 2000 or
        // more skips this whole step, so the second id is not remapped either.
        if (out->weave_id >= 1000) {
            if (!weave_remap_id(weave_table(context, kRemapWeaveIds),
                                weave_table_size(context, kRemapWeaveIds), out->weave_id,
                                mode.page_extra, mode.remap_index_rule, &out->weave_id))
                return 0;
        }
        if (out->second_id > 999) {
            if (!weave_remap_id(weave_table(context, kRemapSecondIds),
                                weave_table_size(context, kRemapSecondIds), out->second_id,
                                mode.page_extra, mode.remap_index_rule, &out->second_id))
                return 0;
        }
    }

    // 5. Weave ids 8 and 76 have a variant for non-zero option bits.
    if ((out->weave_id == 8 || out->weave_id == 76) && head.option_bits != 0) out->weave_id = 100;

    // 6. The zone-row option tail starts cleared.
    head.window_mode = 0;
    mode.vertical_base = 0;
    mode.bottom_margin = 0;
    return 1;
}

// Row -1 makes weave_load_plane_offsets use zero offsets for a page that brings none of its own,
// so this has to run before it. It also needs the top transition's feed code, so the zones must be
// filled in first.
void weave_clear_offsets_without_weave(WEAVE_CONTEXT_STRUCT_tag* context, int32_t weave_id) {
    if (!context) return;
    if (weave_id == 0 || context->zones[ZONE_TOP_TRANSITION].feed_code == weave::kFeedNone9) {
        context->mode.plane_offset_row = -1;
        context->mode.top_offset = 0;
        context->mode.second_offset = 0;
    }
}

// --- Mode parameters and option words ---------------------------------------

int64_t weave_scale_length(int64_t value, int32_t vres) {
    // Lengths in the tables are in 1/360 inch units and come out in page lines: 10 becomes 20 at
    // vres 720 and 5 at vres 180. The ratio is cut to a whole number, so at vres 600 the value
    // stays 10.
    if (vres <= 0) return 0;
    if (vres < 360) return value / (360 / vres);
    return value * (vres / 360);
}

// Run this after weave_load_page_descriptor: it reads long_page, plane_offset_flag and page_lines,
// which that method sets. It must come before weave_select_mode_record, which needs the record
// form and the remap rule. Word 0 of the table is the item count; an absent item takes its
// default.
int weave_load_mode_parameters(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (!context) return 0;
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    HEAD_PARAM_STRUCT_tag& head = context->head;
    if (mode.vres < 1) return 0;
    const uint8_t* table = weave_table(context, kWeaveModeParameters);
    const size_t bytes = weave_table_size(context, kWeaveModeParameters);
    if (!table || bytes < 2) return 0;
    int count = weave_value(table, 0);
    if (count < 0) return 0;
    // The count is checked against the real table size before it is clipped, so a table that
    // claims more items than it holds is refused even if the first 17 are there.
    if (static_cast<size_t>(count) + 1 > bytes / 2) return 0;
    if (count > kModeParameterCount) count = kModeParameterCount;
    auto has = [&](int item) { return item < count; };
    auto item = [&](int i) { return static_cast<int32_t>(weave_value(table, 1 + static_cast<size_t>(i))); };
    auto scaled = [&](int i) { return weave_scale_length(item(i), mode.vres); };
    // bit10 and bit14 are the local names of zone8_page and zone_table_six_zones.
    const bool bit10 = mode.zone8_page != 0;
    const bool bit14 = mode.zone_table_six_zones != 0;

    // 0: PackBits threshold, a signed byte.
    const int32_t threshold = has(0) ? item(0) : -3;
    // The low byte is read as two's complement, so 253 gives -3. A negative threshold also turns
    // option_flag on; a non-negative one leaves the flag as it was.
    head.packbits_threshold = static_cast<int8_t>(threshold & 0xFF);
    if (head.packbits_threshold < 0) head.option_flag = 1;

    // 1 and 5: top offset.
    int64_t top = has(1) ? scaled(1) : 0;
    // With bit 10, item 5 replaces item 1 rather than adding to it.
    if (bit10 && has(5)) top = scaled(5);
    if (top < 0 || top > 0xFFFF) return 0;
    mode.top_offset = static_cast<uint16_t>(top);

    // 2 and 3, read as one pair: the second offset (3 for a long page).
    int64_t second = 0;
    // The pair counts only when item 3 exists: a table that ends with item 2 gives a second offset
    // of 0, even for a page of normal length.
    if (has(3)) second = head.long_page ? scaled(3) : scaled(2);
    if (second < INT16_MIN || second > INT16_MAX) return 0;
    mode.second_offset = static_cast<int16_t>(second);

    // 4: selects the index rule of the weave-id remap.
    mode.remap_index_rule = static_cast<uint16_t>(has(4) ? item(4) : 1);

    // 6: first printable line, only with bit 10.
    const int64_t first = (bit10 && has(6)) ? scaled(6) : 0;
    if (!fits_int32(first)) return 0;
    mode.first_printable_line = static_cast<int32_t>(first);

    // 7 and 8: record form and plane-offset row.
    mode.record_form = static_cast<int16_t>(has(7) ? item(7) : 0);
    mode.plane_offset_row = static_cast<int16_t>(has(8) ? item(8) : -1);

    // 9: replaces non-zero option bits.
    if (has(9) && head.option_bits != 0) head.option_bits = item(9) & 0xFFFF;

    // 10: alignment word, replaced by the layout rule.
    mode.align_unit = has(10) ? item(10) : -1;

    // 11: resolution of the plane-offset margin.
    mode.offset_margin_hres = static_cast<uint16_t>(has(11) ? item(11) : mode.hres);

    // 12: base bit offset, only with a plane-offset string.
    mode.base_bit_offset =
        (head.plane_offset_flag && has(12)) ? item(12) * mode.bits_per_pixel : 0;

    // 13: bottom-start override, 0 with bit 10.
    mode.bottom_fit_override = (!bit10 && has(13)) ? item(13) : 0;

    // 14 and 15: nominal page lines shortened by a bottom margin.
    auto shorten = [&](int i) -> bool {
        // A missing item or one below 1 means no margin: the nominal length stays and this is no
        // error.
        if (!has(i) || item(i) < 1) return true;
        // The margin is taken from page_lines, not from the nominal length. If both bits are set,
        // item 15 therefore replaces the result of item 14 and the two margins do not add up.
        const int64_t nominal = int64_t{mode.page_lines} - scaled(i);
        if (nominal < 1) return false;
        mode.nominal_page_lines = static_cast<int32_t>(nominal);
        return true;
    };
    if (bit10 && !shorten(14)) return 0;
    if (bit14 && !shorten(15)) return 0;

    // 16: extra bottom lines, only for a plain weave-kind-1 page.
    int64_t extra = 0;
    // Tests the option bits after item 9 may have replaced them.
    if (has(16) && mode.weave_kind == 1 && !bit10 && !bit14 && head.option_bits == 0)
        extra = scaled(16);
    if (extra < 0 || extra > 0xFFFF) return 0;
    mode.extra_bottom_lines = static_cast<uint16_t>(extra);
    return 1;
}

// Items a short table lacks read as 0, while a count above 12 is refused, not clipped. The flags
// are built in a local copy, so a failure leaves the caller's options unchanged.
int weave_decode_option_items(const uint8_t* table, size_t bytes,
                              OPTION_FLAGS_STRUCT_tag* options, int32_t* hpos_flag) {
    if (!table || bytes < 2 || !options) return 0;
    const int count = weave_value(table, 0);
    if (count < 0 || count > 12) return 0;
    if (static_cast<size_t>(count) + 1 > bytes / 2) return 0;
    int32_t item[12] = {};
    for (int i = 0; i < count; ++i) item[i] = weave_value(table, 1 + static_cast<size_t>(i));
    OPTION_FLAGS_STRUCT_tag o{};
    o.two_byte_color = item[0] == 12 ? 1 : 0;
    o.hpos_by_paren_e = item[2] != 0;
    o.cr_after_plane = item[1] != 0;
    o.extended_raster = item[3] != 0;
    o.abs_hpos = item[4] != 0;
    o.vpos32 = item[5] != 0;
    o.no_hpos_rescale = item[6] != 0;
    o.esc06_mode = item[7];
    o.paren_e_prologue = item[9] != 0;
    o.prologue_kind = item[8];
    o.first_right_blank = 0;
    o.direction_commands = item[10] != 0;
    o.color_layout = item[11];
    *options = o;
    // The inverse of hpos_by_paren_e. weave_split_output_x positions whole units only when this
    // flag is 1; an empty but valid table therefore turns it on.
    if (hpos_flag) *hpos_flag = item[2] == 0 ? 1 : 0;
    return 1;
}

// Fills both the options and head.hpos_flag. weave_split_output_x reads both, so this must come
// before weave_apply_layout_rule.
int weave_load_option_flags(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (!context) return 0;
    return weave_decode_option_items(weave_table(context, kWeaveOptionItems),
                                     weave_table_size(context, kWeaveOptionItems),
                                     &context->options, &context->head.hpos_flag);
}

// --- Page descriptor and plane offsets ---------------------------------------

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // A character that is no hex digit counts as 0 and is not reported.
    return 0;
}

}  // namespace

// Each plane takes two hex digits read as a signed byte and scaled to bits: FE is 254, so -2, and
// with 2 bits per pixel the offset is -4. If the text ends early, the missing digits count as 0;
// planes beyond the given count keep offset 0.
void weave_parse_plane_offset_string(const char* text, int planes, int bits_per_pixel,
                                     int32_t offsets[kWeaveMaxPlanes]) {
    for (int p = 0; p < kWeaveMaxPlanes; ++p) offsets[p] = 0;
    if (!text) return;
    if (planes > kWeaveMaxPlanes) planes = kWeaveMaxPlanes;
    // Three leading characters are skipped; reading never passes the NUL.
    const char* s = text;
    for (int i = 0; i < 3 && *s; ++i) ++s;
    for (int p = 0; p < planes; ++p) {
        int value = 0;
        for (int d = 0; d < 2; ++d) {
            value <<= 4;
            if (*s) {
                value |= hex_digit(*s);
                ++s;
            }
        }
        if (value >= 128) value -= 256;
        offsets[p] = value * bits_per_pixel;
    }
}

int weave_scale_plane_offset(int32_t offset, int32_t resolution, int32_t vres, int32_t* out) {
    if (resolution <= 0 || vres <= 0) return 0;
    const int64_t larger = resolution > vres ? resolution : vres;
    const int64_t smaller = resolution > vres ? vres : resolution;
    // Multiplied in 64 bits before dividing, so that a ratio that is not whole is not cut first:
    // offset 10 with 600 and 360 gives 16, where 600 / 360 alone would be cut to 1.
    const int64_t v = int64_t{offset} * larger / smaller;
    if (!fits_int32(v)) return 0;
    *out = static_cast<int32_t>(v);
    return 1;
}

// Works out the page length and the offsets the page itself brings. Without a page or its data the
// nominal length applies, with kind 0 and no page extra. Planes, bits per pixel, vres, nominal
// lines and option bits must already be set in the context.
int weave_load_page_descriptor(WEAVE_CONTEXT_STRUCT_tag* context, const PAGE_INFO_STRUCT_tag* page) {
    if (!context) return 0;
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    HEAD_PARAM_STRUCT_tag& head = context->head;

    int32_t kind = 0;
    int32_t page_lines = mode.nominal_page_lines;
    uint16_t page_extra = 0xFFFF;
    const char* offset_string = nullptr;
    const int16_t* vertical = nullptr;
    if (page && page->data) {
        kind = page->kind;
        if (const PAGE_INFO0_STRUCT_tag* info = PageInfo0Of(*page)) {
            page_lines = info->page_lines;
            page_extra = info->page_extra;
        } else if (const PAGE_INFO1_STRUCT_tag* info1 = PageInfo1Of(*page)) {
            page_lines = info1->page_lines;
            page_extra = info1->page_extra;
            offset_string = info1->plane_offset_string;
            vertical = info1->vertical_offsets;
        } else {
            // Data is present but neither accessor recognises the descriptor, so the page is
            // refused rather than printed with defaults.
            return 0;
        }
    }
    // A page may be longer than nominal but not shorter. A longer one becomes a long page, which
    // is not allowed together with option bits.
    if (page_lines < mode.nominal_page_lines || page_lines > QV_MAX_PAGE_LINES) return 0;
    head.long_page = page_lines > mode.nominal_page_lines ? 1 : 0;
    if (head.long_page && head.option_bits != 0) return 0;
    mode.page_lines = page_lines;
    mode.page_extra = page_extra;
    mode.page_info_kind = kind;

    // Horizontal offsets in bits from the plane-offset string.
    head.plane_offset_flag = offset_string ? 1 : 0;
    weave_parse_plane_offset_string(offset_string, mode.planes, mode.bits_per_pixel,
                                    mode.horizontal_offset);

    // Vertical offsets: -1 until a list or table 107 gives them.
    for (int p = 0; p < kWeaveMaxPlanes; ++p) mode.vertical_offset[p] = -1;
    if (vertical) {
        // Word 0 of the list is the resolution of the offsets; the offset of plane p is word 1 +
        // p.
        const int32_t resolution = vertical[0];
        for (int p = 0; p < kWeaveMaxPlanes; ++p)
            if (!weave_scale_plane_offset(vertical[1 + p], resolution, mode.vres,
                                          &mode.vertical_offset[p]))
                return 0;
    }
    mode.window_step = page_lines;
    return 1;
}

// Puts the planes in order of falling offset, with equal offsets in plane order: offsets 0, 8, 8,
// 4 give the order 1, 2, 3, 0. Entries past the plane count keep their own index.
void weave_sort_planes(const int32_t offsets[kWeaveMaxPlanes], int planes,
                       int32_t order[kWeaveMaxPlanes]) {
    if (planes < 0) planes = 0;
    if (planes > kWeaveMaxPlanes) planes = kWeaveMaxPlanes;
    for (int p = 0; p < kWeaveMaxPlanes; ++p) order[p] = p;
    // Exchange sort that swaps only strictly smaller offsets forward: stable.
    for (int pass = 0; pass < planes; ++pass)
        for (int i = 0; i + 1 < planes - pass; ++i)
            if (offsets[order[i]] < offsets[order[i + 1]]) {
                const int32_t t = order[i];
                order[i] = order[i + 1];
                order[i + 1] = t;
            }
}

// The vertical offsets come from the page's list if there is one, else from a table row, else they
// are zero; -1 in the first entry means the page gave none. The row is chosen by the mode
// parameters and the switch by the mode record, so both must be settled before this runs. The
// plane order is derived in all three cases.
int weave_load_plane_offsets(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (!context) return 0;
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    if (mode.vertical_offset[0] == -1) {
        if (mode.plane_offset_row == -1) {
            for (int p = 0; p < kWeaveMaxPlanes; ++p) mode.vertical_offset[p] = 0;
        } else {
            const uint8_t* table = weave_table(context, kWeavePlaneOffsetRows);
            int n = 0;
            const uint8_t* row =
                weave_row(table, weave_table_size(context, kWeavePlaneOffsetRows),
                          mode.plane_offset_row, &n);
            if (!row || n < 2 + kWeaveMaxPlanes) return 0;
            // Word 0 of the row is its resolution and the offsets start at word 2, hence the
            // minimum length above.
            const int32_t resolution = weave_value(row, 0);
            for (int p = 0; p < kWeaveMaxPlanes; ++p)
                if (!weave_scale_plane_offset(weave_value(row, 2 + static_cast<size_t>(p)),
                                              resolution, mode.vres, &mode.vertical_offset[p]))
                    return 0;
            // Plane 0 borrows the offset of plane 7 here. It must happen before the sort, or
            // plane_order would follow the old offset.
            if (mode.plane_offset_row == 5 && mode.plane_offset_switch == 1)
                mode.vertical_offset[0] = mode.vertical_offset[7];
        }
    }
    weave_sort_planes(mode.vertical_offset, mode.planes, mode.plane_order);
    return 1;
}

// --- Line layout ------------------------------------------------------------

int weave_split_output_x(const WEAVE_CONTEXT_STRUCT_tag* context, int32_t packing, uint32_t x,
                         int32_t* positioned, int32_t* left_bits) {
    // Splits x into a part to position to and a rest to be shifted in as bits. With hres 360, vres
    // 720, 2 bits per pixel, packing 1, rescaling and hpos_flag on, x = 100 is halved to 50; the
    // unit is 16, so 48 is positioned and 2 remain, which scale back to 4 pixels, or 8 bits.
    if (!context) return 0;
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    const int32_t bpp = mode.bits_per_pixel;
    if (bpp < 1 || packing < 1 || mode.vres < 1 || mode.hres < 1) return 0;
    const bool rescale = !context->options.no_hpos_rescale;
    // The positioning grid is never finer than 720, whatever the horizontal resolution.
    const int64_t h = mode.hres < 720 ? mode.hres : 720;
    const int64_t u = int64_t{8} * packing * bpp;
    // The rescale factor between the positioning grid and the line's pixels.
    const bool below = h < mode.vres;
    const int64_t ratio = below ? mode.vres / h : h / mode.vres;
    int64_t value = x;
    if (rescale) value = below ? value / ratio : value * ratio;
    int64_t pos = 0;
    int64_t left = value;
    // Without this flag nothing is positioned and the whole x goes into the left bit offset.
    if (context->head.hpos_flag) {
        pos = value - value % u;
        left = value % u;
    }
    // Only the rest returns to line pixels; the positioned part stays in grid units.
    if (rescale) left = below ? left * ratio : left / ratio;
    left *= bpp;
    if (!fits_int32(pos) || !fits_int32(left)) return 0;
    *positioned = static_cast<int32_t>(pos);
    *left_bits = static_cast<int32_t>(left);
    return 1;
}

// Needs the option flags, the mode parameters and the horizontal offsets in place. It replaces the
// align_unit read from the parameters. output_x and left_bit_offset are already stored when a
// later check fails; the line sizes are stored only after all checks.
int weave_apply_layout_rule(WEAVE_CONTEXT_STRUCT_tag* context, int32_t packing, uint32_t output_x,
                            uint32_t bytes_per_line) {
    if (!context) return 0;
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    const int32_t bpp = mode.bits_per_pixel;
    if (bpp < 1 || packing < 1 || mode.planes < 1) return 0;

    // 1. Split the output x.
    int32_t positioned = 0;
    int32_t left_bits = 0;
    if (!weave_split_output_x(context, packing, output_x, &positioned, &left_bits)) return 0;
    mode.output_x = positioned;
    mode.left_bit_offset = left_bits;

    // 2. Line bytes: the input line, the left offset (at least one packed
    // group), and twice the plane-offset margin.
    const int64_t left_bytes = (int64_t{left_bits} + 7) / 8;
    // With 2 bits per pixel and packing 1 this is 4 bytes, so a left offset of 8 bits (1 byte)
    // still widens the line by 4.
    const int64_t group = int64_t{bpp} * packing * bpp;
    int64_t line_bytes = int64_t{bytes_per_line} + (left_bytes > group ? left_bytes : group);
    int64_t margin = 0;
    if (context->head.plane_offset_flag) {
        const int64_t ratio = mode.hres > 0 ? int64_t{mode.offset_margin_hres} / mode.hres : 0;
        if (ratio < 1) return 0;
        // The base bit offset is rounded up to bytes, then brought to the line's resolution: 64
        // bits at margin resolution 720 and hres 360 give 8 / 2 = 4 bytes, and the line grows by
        // 8.
        margin = ((int64_t{mode.base_bit_offset} + 7) / 8) / ratio;
        const int64_t base = mode.base_bit_offset < 0 ? -int64_t{mode.base_bit_offset}
                                                      : int64_t{mode.base_bit_offset};
        for (int p = 0; p < mode.planes && p < kWeaveMaxPlanes; ++p) {
            const int64_t h = mode.horizontal_offset[p];
            // No plane may shift further than the base offset, so a non-negative base plus a
            // plane's offset cannot fall below 0.
            if ((h < 0 ? -h : h) > base) return 0;
        }
        line_bytes += 2 * margin;
    }

    // 3. Alignment.
    const int64_t align = 2 * int64_t{packing};
    // Rounded up to whole units: 101 input bytes plus 4 make 105, which packing 1 rounds to 106.
    // Then 6 bytes are added, and a left offset of 8 bits leaves 5 of them as the right pad.
    line_bytes = (line_bytes + align - 1) / align * align;
    const int64_t added = line_bytes - bytes_per_line;
    const int64_t right_pad = added - left_bits / 8 - 2 * margin;

    // 4. Slot pad: planes x line bytes rounded up to a multiple of 256.
    const int64_t all = int64_t{mode.planes} * line_bytes;
    // Four planes of 106 bytes take 424, rounded to 512, so the slot pad is 88.
    const int64_t rounded = (all + kWeaveSlotPadUnit - 1) / kWeaveSlotPadUnit * kWeaveSlotPadUnit;
    // There is at least one plane, so line_bytes cannot exceed the rounded size, and this limit
    // covers it too before the 32-bit stores below.
    if (rounded > INT32_MAX || !fits_int32(right_pad)) return 0;

    mode.line_bytes = static_cast<int32_t>(line_bytes);
    mode.align_unit = static_cast<int32_t>(align);
    mode.bytes_added = static_cast<int32_t>(added);
    mode.right_pad = static_cast<int32_t>(right_pad);
    mode.slot_pad = static_cast<int32_t>(rounded - all);

    // 5. Page-start values.
    mode.limit_line = 0;
    context->options.first_right_blank = 0;
    weave_default_masks(bpp, context->default_masks);
    return 1;
}

}  // namespace inkdrv
