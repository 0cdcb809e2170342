/*
 * Works out the printer values of a job by querying a chain of decision records, each chosen with
 * keys that can include results of earlier ones. Build copies and checks the job settings, resets
 * param_ and calls Load record by record; Load has MakeQuery build the keys, fetches the matching
 * list through loader_ and hands it to ParseRecord, which stores the items in param_ for later
 * queries. Parsers answer 0 for an unusable list and Load turns that into a throw, so a
 * constructor that returns has loaded every record it needed.
 */
#include "driver/job/settings/print_settings.h"

#include <cstring>
#include <new>

#include "common/bytes.h"
#include "driver/foundation/errors.h"

namespace inkdrv {

namespace {

// Decision records the settings know.
constexpr uint16_t kRecordResolution = 20050;
constexpr uint16_t kRecordMedia = 20000;
constexpr uint16_t kRecordFlagsColour = 20500;
constexpr uint16_t kRecordFlagsMono = 20520;
constexpr uint16_t kRecordStream = 21000;
constexpr uint16_t kRecordPaper = 25000;
constexpr uint16_t kRecordDotSelect = 25020;
constexpr uint16_t kRecordDotGroup = 25040;
constexpr uint16_t kRecordDotTable = 26000;
constexpr uint16_t kRecordAf = 27000;
constexpr uint16_t kRecordAf7 = 27500;

// Lengths in the decision records are in 1/360 inch.
constexpr int64_t kUnitsPerInch = 360;

// Bytes of a dot table the settings write over what the record gives: the
// DP level, the paper kind (second size, fourth tray), the dot option and
// byte 11 of the later kinds.
constexpr int kDotByteDp = 6;
constexpr int kDotBytePaper = 8;
constexpr int kDotByteOption = 10;
constexpr int kDotByte11 = 11;

// The settings before any decision record is loaded: "u16" items read
// 0xFFFF, the others -1, tables and pair tables all 0xFF, AF values 0.
constexpr PRINTER_PARAM_STRUCT_tag UnloadedParam() {
    PRINTER_PARAM_STRUCT_tag p{};
    p.reserved_key50 = -1;
    p.media_index = -1;
    p.weave_media_code = -1;
    p.ph_value = p.mt_value = 0xFFFF;
    p.resolution_code = -1;
    p.resolution_subcode = -1;
    p.esc_e_value = p.weave_kind_code = 0xFFFF;
    p.flag_w = p.flag_f2 = 0xFFFF;
    p.flag_f3 = 0xFFFFFFFFu;
    p.top_correction = p.bottom_correction = 0xFFFF;
    p.t4auto_top_correction = p.t4auto_bottom_correction = 0xFFFF;
    p.band_sub_type = p.band_bits_per_dot = p.band_ink_kind = 0xFFFF;
    p.esc_k_value = -1;
    p.stream_key = p.dot_table_key = 0xFFFF;
    p.band_color_kind = p.band_halving_switch = 0xFFFF;
    p.option_word = 0xFFFF;
    p.dot_table_kind = -1;
    p.media_dot_key = -1;
    p.paper_dot_key = p.dot_select_key = p.dot_group_key = p.paper_dot_row = -1;
    p.dot_table_option = -1;
    p.dot_table_length = 0xFFFF;
    for (int i = 0; i < kDotTableSize; ++i) {
        p.dot_table[i] = p.dot_table_first[i] = p.dot_table_second[i] = 0xFF;
    }
    p.two_source_count = -1;
    for (int i = 0; i < kPairTableSize; ++i) {
        p.first_pairs[i] = p.second_pairs[i] = SETTING_PAIR_STRUCT_tag{0xFFFF, 0xFFFF};
    }
    p.fp_value = -1;
    for (uint8_t& b : p.ex_bytes) b = 0xFF;
    p.ik_value = 0xFFFF;
    p.roll_advance = -1;
    p.spare_stream_value = -1;
    return p;
}

constexpr PRINTER_PARAM_STRUCT_tag kUnloadedParam = UnloadedParam();

bool is_dot_table_record(uint16_t id) {
    return id == kRecordPaper || id == kRecordDotSelect || id == kRecordDotGroup ||
           id == kRecordDotTable || id == kRecordAf || id == kRecordAf7;
}

bool is_known_record(uint16_t id) {
    return id == kRecordResolution || id == kRecordMedia || id == kRecordFlagsColour ||
           id == kRecordFlagsMono || id == kRecordStream || is_dot_table_record(id);
}

// A missing item's -1 becomes 0xFFFF, the same value the unloaded "u16" fields hold, so both read
// as not given.
uint16_t u16(int16_t v) { return static_cast<uint16_t>(v); }
// Keeps bits 0 to 7: 0x0102 gives 2, and a missing item's -1 gives 0xFF.
uint8_t low_byte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFF); }
int32_t bit(uint32_t word, int n) { return static_cast<int32_t>((word >> n) & 1u); }

// Appends to a pair table of 16 entries; further entries are not stored.
void append_pair(SETTING_PAIR_STRUCT_tag* table, int& used, uint16_t kind, uint16_t value) {
    if (used >= kPairTableSize) return;
    table[used].kind = kind;
    table[used].value = value;
    ++used;
}

// Moves to the next pair, which must carry the item id.
bool take_next(KeyValueList& list, int16_t item, int16_t* value) {
    // The list stays on the new pair after success, so the caller's own Next goes on behind both
    // halves.
    list.Next();
    if (!list.HasMore() || list.CurrentKey() != item) return false;
    *value = list.CurrentValue();
    return true;
}

}  // namespace

PrintSettings::PrintSettings(const JOB_SETTING_STRUCT_tag* settings, TableLookup lookup)
    : loader_(std::move(lookup)) {
    Build(settings);
}

PrintSettings::~PrintSettings() = default;

// Answers 0 for a kind without a plane count, kind 5 included; Build refuses the job on that
// answer.
int PrintSettings::GetInkCount(int ink_kind) {
    switch (ink_kind) {
        case 0: return 1;
        case 1: return 4;
        case 2: return 3;
        case 3: return 6;
        case 4: case 6: case 7: return 7;
        default: return 0;
    }
}

bool PrintSettings::Option(JobOptionBit b) const { return bit(job_.Get()->option_bits, b) != 0; }

void PrintSettings::Build(const JOB_SETTING_STRUCT_tag* settings) {
    try {
        if (!job_.Assign(settings)) throw kIllegalParameter;
    } catch (const std::bad_alloc&) {
        throw kMemoryAllocation;
    }
    const JOB_SETTING_STRUCT_tag& s = *job_.Get();
    // The record is already upgraded to version 2, or is all zero if it had version 0, in which
    // case no GetExt getter gives a value.
    device_.Reset(s.device_ext);

    param_ = kUnloadedParam;
    param_.plane_count = GetInkCount(s.ink_kind);
    if (param_.plane_count == 0) throw kIllegalParameter;

    param_.weave_on = bit(s.print_flags, kPrintFlagWeave);
    param_.super_flag = bit(s.print_flags, kPrintFlagSuper);
    param_.direction = bit(s.print_flags, kPrintFlagDirection);
    param_.print_flag_selector = bit(s.print_flags, kPrintFlagSelector);
    param_.print_flag_spare = bit(s.print_flags, kPrintFlagSpare);
    for (int n = 0; n < kOptionBitFields; ++n) param_.option_bit[n] = bit(s.option_bits, n);
    param_.source_given = bit(s.option_bits, kOptionSourceGiven);

    // Combinations the printer cannot do; every paper source sets the
    // source bit.
    if ((Option(kOptionDpOne) && Option(kOptionDpTwo)) ||
        (Option(kOptionDotOptionZero) && Option(kOptionDotOptionOne)) ||
        (Option(kOptionRoll) && Option(kOptionSixZonePage)) || !Option(kOptionSourceGiven))
        throw kIllegalParameter;

    // The values before any decision record is loaded that depend on the job.
    param_.dot_table_pass = s.ink_kind != 0 ? 1 : 0;
    // MakeQuery takes the dot-table source from here rather than from the job, so that Build can
    // change it between loads.
    param_.dot_table_source = s.paper_source;
    first_pairs_used_ = 0;
    second_pairs_used_ = 0;

    // The order matters: the resolution record gives codes that later queries carry, the flag
    // record gives the command flags, esc_e_value and stream_key for the stream query, and the
    // stream record gives the dot-table kind, length and option used below.
    Load(kRecordResolution);
    Load(kRecordMedia);
    Load(s.ink_kind != 0 ? kRecordFlagsColour : kRecordFlagsMono);
    param_.horizontal_unit = (param_.flag_w & kWWideCommands) != 0 ? 1 : 0;
    // Weave kind 0 counts only when weave is on; a job with weave off gets 0 whatever the record
    // says.
    param_.weave_kind2 = (param_.weave_on != 0 && param_.weave_kind_code == 0) ? 1 : 0;
    Load(kRecordStream);

    // Without this flag the dot-table and AF records are not loaded, and the tables stay all 0xFF.
    if ((param_.flag_f2 & kF2DotTable) == 0) return;
    const int kind = param_.dot_table_kind;
    // When both flags are set the first one wins; with neither, no AF record is loaded.
    auto load_af = [this]() {
        if (param_.flag_f3 & kF3Af)
            Load(kRecordAf);
        else if (param_.flag_f3 & kF3Af7)
            Load(kRecordAf7);
    };
    switch (kind) {
        case 0:
            // Each of the three records supplies keys for the next: the paper record gives
            // paper_dot_key and paper_dot_row, the select record dot_select_key and the group
            // record dot_group_key, and the dot-table query carries them all.
            Load(kRecordPaper);
            Load(kRecordDotSelect);
            Load(kRecordDotGroup);
            // Replaces the pass set from the ink kind: pass 0 fills the first half of dot_table
            // and pass 1 the second, each from its own query.
            for (int pass = 0; pass < 2; ++pass) {
                param_.dot_table_pass = pass;
                Load(kRecordDotTable);
            }
            break;
        case 1: case 2: case 3: case 4: case 6: case 7: case 9: case 10: case 11: case 12:
            Load(kRecordPaper);
            Load(kRecordDotSelect);
            Load(kRecordDotGroup);
            Load(kRecordDotTable);
            load_af();
            break;
        case 8:
            Load(kRecordPaper);
            Load(kRecordDotSelect);
            Load(kRecordDotGroup);
            // The automatic source needs a table for each of two sources. Source 1 fills
            // dot_table_first and source 2 dot_table_second; the source then stays 2, so the AF
            // query that follows is made with 2 as well.
            if (s.paper_source == 7) {
                param_.two_source_count = 2;
                for (int source = 1; source <= 2; ++source) {
                    param_.dot_table_source = source;
                    Load(kRecordDotTable);
                }
            } else {
                param_.two_source_count = 1;
                Load(kRecordDotTable);
            }
            load_af();
            break;
        default:
            // No dot table: neither the dot table nor the SN group that
            // carries it is sent (the decision tables set both bits together).
            param_.flag_f2 = static_cast<uint16_t>(param_.flag_f2 & ~kF2DotTable);
            param_.flag_w = static_cast<uint16_t>(param_.flag_w & ~kWSettingsGroup);
            break;
    }
}

void PrintSettings::Load(uint16_t id) {
    if (!LoadRecord(id)) throw kLoadResource;
}

int PrintSettings::LoadRecord(uint16_t id) {
    SelectKeyRecord record;
    if (!MakeQuery(&record, id)) return 0;
    std::unique_ptr<KeyValueList> list = loader_.LoadList(id, record);
    return ParseRecord(*list, id);
}

int PrintSettings::MakeQuery(SelectKeyRecord* record, uint16_t id) const {
    if (record == nullptr || !is_known_record(id)) return 0;
    const JOB_SETTING_STRUCT_tag& s = *job_.Get();
    const bool dot = is_dot_table_record(id);
    record->Reset();

    record->ink_kind = s.ink_kind;
    record->media_code = s.media_code;
    record->paper_size = s.paper_size;
    record->print_h_res = s.print_h_res;
    record->print_v_res = s.print_v_res;
    record->paper_source = dot ? param_.dot_table_source : s.paper_source;
    record->weave_on = param_.weave_on;
    record->super_flag = param_.super_flag;
    record->direction = param_.direction;
    record->bits_per_dot = s.bits_per_dot;
    record->ink_set = s.ink_set;
    record->selection_value = s.selection_value;
    record->tray_or_t4auto = (Option(kOptionTraySource) || Option(kOptionT4Auto)) ? 1 : 0;
    int value20 = 0;
    // An absent value 0x20 is sent as -1, so it differs from a given 0; an absent value 0x80 is
    // sent as 0 further down.
    record->device_value_20 = device_.GetExt20(&value20) ? value20 : -1;
    const SELECTION_BYTES_STRUCT_tag* sel = s.selection_bytes;
    if (sel != nullptr && sel->bytes != nullptr && sel->count >= 1 && sel->count <= 7) {
        for (int i = 0; i < sel->count; ++i) record->selection_byte[i] = sel->bytes[i];
    }
    // The resolution record's own query cannot carry these, being their source. The media query
    // gets the subcode but not the code.
    if (id == kRecordStream || dot) record->resolution_code = param_.resolution_code;
    if (id == kRecordMedia || id == kRecordStream || dot) record->resolution_subcode = param_.resolution_subcode;
    // T4Auto counts only together with the second size: both bits give 2, the second size alone 1,
    // T4Auto alone 0.
    record->second_size = Option(kOptionSecondSize) ? (Option(kOptionT4Auto) ? 2 : 1) : 0;
    record->dot_option_zero = Option(kOptionDotOptionZero) ? 1 : 0;
    record->dp_choice = Option(kOptionDpOne) ? 1 : (Option(kOptionDpTwo) ? 2 : 0);
    record->reserved_key50 = param_.reserved_key50;
    record->dot_option_one = Option(kOptionDotOptionOne) ? 1 : 0;
    record->print_flag_selector = param_.print_flag_selector;
    unsigned short value80 = 0;
    record->device_value_80 = device_.GetExt80(&value80) ? value80 : 0;

    if (dot) {
        record->dot_table_pass = param_.dot_table_pass;
        record->media_dot_key = param_.media_dot_key;
        // This key is -1 until its record has been parsed: the paper query still carries -1, the
        // select query the value just read. The select and group keys follow the same pattern.
        record->paper_dot_key = param_.paper_dot_key;
        record->dot_select_key = param_.dot_select_key;
        record->dot_group_key = param_.dot_group_key;
        record->paper_dot_row = param_.paper_dot_row;
        record->dot_table_option = param_.dot_table_option;
        record->dot_table_key = param_.dot_table_key;
    }
    if (id == kRecordStream) {
        record->esc_e_value = param_.esc_e_value;
        record->settings_string_flag = s.settings_string != nullptr ? param_.settings_string_flag : 0;
        record->stream_key = param_.stream_key;
    }
    return 1;
}

// Answers 0 when a required item is missing and otherwise stores the items in param_. Items read
// here without a -1 test are optional: their field then holds -1, 0xFFFF or 0xFF, by its width.
int PrintSettings::ParseRecord(KeyValueList& list, uint16_t id) {
    switch (id) {
        case kRecordResolution: {
            const int16_t code = list.Find(10100);
            if (code == -1) return 0;
            param_.resolution_code = code;
            param_.resolution_subcode = list.Find(10101);
            return 1;
        }
        case kRecordMedia: {
            const int16_t v10000 = list.Find(10000);
            const int16_t v10001 = list.Find(10001);
            if (v10000 == -1 || v10001 == -1) return 0;
            param_.media_index = v10000;
            param_.weave_media_code = v10001;
            param_.media_dot_key = list.Find(10002);
            param_.ph_value = u16(list.Find(10003));
            param_.mt_value = u16(list.Find(10004));
            return 1;
        }
        case kRecordFlagsColour:
        case kRecordFlagsMono:
            return ParseFlagRecord(list);
        case kRecordStream:
            return ParseStream(list);
        case kRecordPaper: {
            const int16_t v20000 = list.Find(20000);
            const int16_t v20003 = list.Find(20003);
            if (v20000 == -1 || v20003 == -1) return 0;
            param_.paper_dot_key = v20000;
            param_.paper_dot_row = v20003;
            return 1;
        }
        case kRecordDotSelect: {
            const int16_t v = list.Find(20001);
            if (v == -1) return 0;
            param_.dot_select_key = v;
            return 1;
        }
        case kRecordDotGroup: {
            const int16_t v = list.Find(20002);
            if (v == -1) return 0;
            param_.dot_group_key = v;
            return 1;
        }
        case kRecordDotTable:
            return ParseDotRecord(list);
        case kRecordAf:
            param_.af.byte_base = low_byte(list.Find(24000));
            param_.af.first_value = u16(list.Find(24001));
            param_.af.second_value = u16(list.Find(24002));
            param_.af.byte_add = low_byte(list.Find(24003));
            return 1;
        case kRecordAf7:
            param_.af7.byte1_base = low_byte(list.Find(24100));
            param_.af7.byte2_base = low_byte(list.Find(24101));
            param_.af7.first_value = u16(list.Find(24102));
            param_.af7.second_value = u16(list.Find(24103));
            param_.af7.byte1_add = low_byte(list.Find(24104));
            param_.af7.byte2_add = low_byte(list.Find(24105));
            return 1;
        default:
            return 0;
    }
}

int PrintSettings::ParseFlagRecord(const KeyValueList& list) {
    // The three command flag words are made of byte items that must all be
    // present; they are put together in unsigned arithmetic.
    int16_t parts[7];
    const int16_t part_ids[7] = {11002, 11003, 11004, 11005, 11007, 11008, 11009};
    for (int i = 0; i < 7; ++i) {
        parts[i] = list.Find(part_ids[i]);
        if (parts[i] == -1) return 0;
    }
    // The first byte goes high: 0x12 and 0x34 make 0x1234. The third word below takes three bytes
    // the same way, so 0x01, 0x02 and 0x03 make 0x010203.
    const uint32_t w = (static_cast<uint32_t>(u16(parts[0])) << 8) + u16(parts[1]);
    const uint32_t f2 = (static_cast<uint32_t>(u16(parts[2])) << 8) + u16(parts[3]);
    const uint32_t f3 = (static_cast<uint32_t>(u16(parts[4])) << 16) +
                        (static_cast<uint32_t>(u16(parts[5])) << 8) + u16(parts[6]);

    const int16_t v11000 = list.Find(11000);
    const int16_t v11001 = list.Find(11001);
    const int16_t v11010 = list.Find(11010);
    const int16_t v11011 = list.Find(11011);
    if (v11001 == -1 || v11010 == -1 || v11011 == -1) return 0;
    // Item 11000 may be missing when the second command set is in use; esc_e_value is then 0xFFFF.
    if ((w & kWSecondCommandSet) == 0 && v11000 == -1) return 0;

    // All checks come before this first store, so a refused list leaves param_ as it was.
    param_.esc_e_value = u16(v11000);
    param_.weave_kind_code = u16(v11001);
    param_.flag_w = static_cast<uint16_t>(w);
    param_.flag_f2 = static_cast<uint16_t>(f2);
    param_.flag_f3 = f3;
    param_.top_correction = u16(v11010);
    param_.bottom_correction = u16(v11011);
    param_.t4auto_top_correction = u16(list.Find(11012));
    param_.t4auto_bottom_correction = u16(list.Find(11013));
    param_.band_sub_type = u16(list.Find(11014));
    param_.band_bits_per_dot = u16(list.Find(11015));
    param_.band_ink_kind = u16(list.Find(11016));
    const int16_t esc_k = list.Find(11017);
    // A value of 0 or above from the record wins. Otherwise the flag decides between 1 and -1,
    // which needs param_.flag_f2 to be stored already.
    param_.esc_k_value = esc_k >= 0 ? esc_k : static_cast<int16_t>((param_.flag_f2 & kF2EscKOne) ? 1 : -1);
    param_.settings_string_flag = list.Find(11018) == 1 ? 1 : 0;
    param_.stream_key = u16(list.Find(11019));
    param_.dot_table_key = u16(list.Find(11020));
    return 1;
}

int PrintSettings::ParseStream(KeyValueList& list) {
    const int16_t v12000 = list.Find(12000);
    const int16_t v12001 = list.Find(12001);
    const int16_t v12002 = list.Find(12002);
    const int16_t v12003 = list.Find(12003);
    if (v12000 == -1 || v12001 == -1 || v12002 == -1 || v12003 == -1) return 0;
    param_.band_color_kind = u16(v12000);
    param_.band_halving_switch = u16(v12001);
    param_.option_word = static_cast<uint16_t>((static_cast<uint32_t>(u16(v12002)) << 8) + u16(v12003));

    const JOB_SETTING_STRUCT_tag& s = *job_.Get();
    // The walk goes in list order because pairs and counted groups depend on which item follows
    // which. A failure midway leaves the values already stored.
    for (list.ResetIndex(); list.HasMore(); list.Next()) {
        const int16_t value = list.CurrentValue();
        int16_t second = 0;
        switch (list.CurrentKey()) {
            case 12100: {
                int64_t lines = 0;
                // Converts 1/360 inch to print lines, rounded down: 90 at 720 dpi gives 90 * 720 /
                // 360 = 180 lines, and 1 at 180 dpi gives 0. The product is formed in 64 bits so
                // that it cannot overflow. Without T4Auto, or with a negative value, the result is
                // 0 lines.
                if (Option(kOptionT4Auto) && value >= 0) lines = static_cast<int64_t>(value) * s.print_v_res / kUnitsPerInch;
                if (lines < 0 || lines > INT32_MAX) return 0;
                param_.leading_blank_lines = static_cast<int32_t>(lines);
                break;
            }
            case 12101:
                param_.roll_advance = value;
                break;
            case 12102:
                // Refusing negatives keeps 0xFFFF free to mean that no value was given.
                if (value < 0) return 0;
                param_.ik_value = u16(value);
                break;
            case 12103:
                param_.spare_stream_value = value;
                break;
            case 12200:
                // The second half must follow directly; a 12200 followed by some other item, or by
                // the end of the list, fails the whole record.
                if (!take_next(list, 12201, &second)) return 0;
                append_pair(param_.second_pairs, second_pairs_used_, u16(value), u16(second));
                break;
            case 12210:
                if (!take_next(list, 12211, &second)) return 0;
                param_.fp_value = static_cast<int32_t>((static_cast<uint32_t>(u16(value)) << 8) + u16(second));
                break;
            case 12220:
                param_.ex_count = value;
                // The n pairs that follow carry the bytes; the list may end first.
                for (int i = 0; i < value; ++i) {
                    list.Next();
                    if (!list.HasMore()) break;
                    const int16_t item = list.CurrentKey();
                    // The id picks the byte, not the position: 12223 goes to ex_bytes[2]. Other
                    // ids use up their turn without being stored, and bytes not given stay 0xFF.
                    if (item >= 12221 && item <= 12228) param_.ex_bytes[item - 12221] = low_byte(list.CurrentValue());
                }
                break;
            // Items 12300 to 12304 carry only a value, their kind being fixed by the id; 12500
            // below gives the kind itself. All append to the same table, so list order becomes the
            // order of first_pairs.
            case 12300: append_pair(param_.first_pairs, first_pairs_used_, 0x00, u16(value)); break;
            case 12301: append_pair(param_.first_pairs, first_pairs_used_, 0x01, u16(value)); break;
            case 12302: append_pair(param_.first_pairs, first_pairs_used_, 0x02, u16(value)); break;
            case 12303: append_pair(param_.first_pairs, first_pairs_used_, 0x80, u16(value)); break;
            case 12304: append_pair(param_.first_pairs, first_pairs_used_, 0x81, u16(value)); break;
            case 12500:
                if (!take_next(list, 12501, &second)) return 0;
                append_pair(param_.first_pairs, first_pairs_used_, u16(value), u16(second));
                break;
            case 12600:
                param_.dot_table_kind = value;
                break;
            case 12601:
                param_.dot_table_length = u16(value);
                break;
            case 12602:
                // The job's option bits override the record's value, which is used only when
                // neither is set. The result also becomes a key of the dot-table queries.
                param_.dot_table_option = Option(kOptionDotOptionZero) ? 0 : (Option(kOptionDotOptionOne) ? 1 : value);
                break;
            default:
                break;  // items of other readers
        }
    }
    return 1;
}

// Writes each item at the place its id names, counted from byte base + 1, so base -1 means the
// start of the table. With base -1, word 21003 fills bytes 6 and 7, item 22005 fills byte 5 and
// word 23001 fills bytes 1 and 2; with base 49, word 21000 fills bytes 50 and 51. Bytes no item
// names keep what they held.
int PrintSettings::ParseDotTable(KeyValueList& list, uint8_t* table, int base) const {
    if (table == nullptr) return 0;
    for (list.ResetIndex(); list.HasMore(); list.Next()) {
        const int item = list.CurrentKey();
        const int16_t value = list.CurrentValue();
        if (value == -1) return 0;
        int64_t at;
        int bytes;
        if (item >= 21000 && item <= 21049) {
            at = static_cast<int64_t>(base) + 1 + 2 * (item - 21000);
            bytes = 2;
        } else if (item >= 22000 && item <= 22099) {
            at = static_cast<int64_t>(base) + 1 + (item - 22000);
            bytes = 1;
        } else if (item >= 23001 && item <= 23025) {
            at = static_cast<int64_t>(base) + 2 + 2 * (item - 23001);
            bytes = 2;
        } else {
            // Unlike in the stream record, an id outside the three ranges fails the table. Items
            // handled before it have already been written.
            return 0;
        }
        if (at < 0 || at + bytes > kDotTableSize) return 0;
        if (bytes == 2)
            write_le16(table + at, u16(value));
        else
            table[at] = low_byte(value);
    }
    return 1;
}

// The steps run in a fixed order: the list fills the table, the job's own bytes are written over
// it, and the checksum comes last because it has to cover those bytes.
int PrintSettings::ParseDotRecord(KeyValueList& list) {
    const int length = param_.dot_table_length;
    // The checksum goes into the last two bytes of a table of at most 100.
    if (length < 3 || length > kDotTableSize) return 0;
    const JOB_SETTING_STRUCT_tag& s = *job_.Get();
    const uint8_t dp_level = Option(kOptionDpLevelTwo) ? 2 : 1;
    const uint8_t byte6_plain = Option(kOptionDpOne) ? dp_level : 0;
    // Kinds 8 to 12 also know DpTwo, as 3; the plain form ignores that bit and gives 0.
    const uint8_t byte6_full = Option(kOptionDpOne) ? dp_level : (Option(kOptionDpTwo) ? 3 : 0);
    const uint8_t byte8 = Option(kOptionT4Auto) ? 3 : (Option(kOptionSecondSize) ? 1 : 0);
    const uint8_t byte10 = param_.dot_table_option == -1 ? 0 : low_byte(param_.dot_table_option);
    const bool byte11_one = (param_.flag_f3 & kF3DotByte11One) != 0;
    const bool byte11_zero = (param_.flag_f3 & kF3DotByte11Zero) != 0;

    uint8_t* table = param_.dot_table;
    const int kind = param_.dot_table_kind;
    switch (kind) {
        case 0: {
            // Two passes fill the two halves of the table; no checksum.
            const int64_t start = static_cast<int64_t>(param_.dot_table_pass) * (length / 2);
            // With length 60, pass 0 starts at byte 0 and pass 1 at byte 30; the base is start - 1
            // because ParseDotTable counts from base + 1. The test also covers the paper byte, the
            // furthest one written below.
            if (start < 0 || start + kDotBytePaper >= kDotTableSize) return 0;
            if (!ParseDotTable(list, table, static_cast<int>(start - 1))) return 0;
            table[start + kDotByteDp] = byte6_plain;
            table[start + kDotBytePaper] = Option(kOptionSecondSize) ? 1 : 0;
            return 1;
        }
        case 1: case 2: case 3: case 4: case 6: case 7:
            if (!ParseDotTable(list, table, -1)) return 0;
            table[kDotByteDp] = byte6_plain;
            table[kDotBytePaper] = byte8;
            break;
        case 8:
            // Only the second load of an automatic job goes to dot_table_second; any other source
            // leaves that table all 0xFF.
            if (s.paper_source == kSourceAuto && param_.dot_table_source != 1) table = param_.dot_table_second;
            else table = param_.dot_table_first;
            if (!ParseDotTable(list, table, -1)) return 0;
            table[kDotByteDp] = byte6_full;
            table[kDotBytePaper] = byte8;
            table[kDotByteOption] = byte10;
            table[kDotByte11] = byte11_one ? 1 : 0;
            break;
        case 9: case 10: case 11: case 12:
            if (!ParseDotTable(list, table, -1)) return 0;
            table[kDotByteDp] = byte6_full;
            table[kDotBytePaper] = byte8;
            table[kDotByteOption] = byte10;
            // The record's flags outrank the job: byte11_one gives 1, else byte11_zero gives 0,
            // and only without both does the job's option bit decide.
            table[kDotByte11] = byte11_one ? 1 : (byte11_zero ? 0 : static_cast<uint8_t>(Option(kOptionDotByte11) ? 1 : 0));
            break;
        default:
            return 0;
    }
    uint32_t sum = 0;
    // Sums everything before the last two bytes, including bytes still 0xFF. With length 20, bytes
    // 0 to 17 are added and the sum goes into bytes 18 and 19; even 98 bytes of 0xFF give 24990,
    // which fits 16 bits.
    for (int i = 0; i <= length - 3; ++i) sum += table[i];
    write_le16(table + length - 2, sum & 0xFFFFu);
    return 1;
}

}  // namespace inkdrv
