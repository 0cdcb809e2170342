#include "driver/job/settings/print_settings.h"

#include <cstring>
#include <new>

#include "driver/common/bytes.h"
#include "driver/common/errors.h"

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

bool is_dot_table_record(uint16_t id) {
    return id == kRecordPaper || id == kRecordDotSelect || id == kRecordDotGroup ||
           id == kRecordDotTable || id == kRecordAf || id == kRecordAf7;
}

bool is_known_record(uint16_t id) {
    return id == kRecordResolution || id == kRecordMedia || id == kRecordFlagsColour ||
           id == kRecordFlagsMono || id == kRecordStream || is_dot_table_record(id);
}

uint16_t u16(int16_t v) { return static_cast<uint16_t>(v); }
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

bool PrintSettings::Option(int n) const { return bit(job_.Get()->option_bits, n) != 0; }

void PrintSettings::Build(const JOB_SETTING_STRUCT_tag* settings) {
    try {
        if (!job_.Assign(settings)) throw kIllegalParameter;
    } catch (const std::bad_alloc&) {
        throw kMemoryAllocation;
    }
    const JOB_SETTING_STRUCT_tag& s = *job_.Get();
    device_.Reset(s.device_ext);

    param_ = PRINTER_PARAM_STRUCT_tag{};
    param_.plane_count = GetInkCount(s.ink_kind);
    if (param_.plane_count == 0) throw kIllegalParameter;
    param_.reserved_key50 = -1;

    param_.weave_on = bit(s.print_flags, 0);
    param_.super_flag = bit(s.print_flags, 1);
    param_.direction = bit(s.print_flags, 2);
    param_.print_flag_bit3 = bit(s.print_flags, 3);
    param_.print_flag_bit4 = bit(s.print_flags, 4);
    for (int n = 0; n < 27; ++n) param_.option_bit[n] = bit(s.option_bits, n);
    param_.option_bit31 = bit(s.option_bits, 31);

    // Combinations the printer cannot do; every paper source sets bit 31.
    if ((Option(12) && Option(22)) || (Option(21) && Option(24)) || (Option(0) && Option(26)) ||
        !Option(31))
        throw kIllegalParameter;

    // Values before any decision record is loaded.
    param_.item_10000 = -1;
    param_.weave_media_code = -1;
    param_.item_10003 = param_.item_10004 = 0xFFFF;
    param_.resolution_code = -1;
    param_.item_10101 = -1;
    param_.item_11000 = param_.item_11001 = 0xFFFF;
    param_.flag_w = param_.flag_f2 = 0xFFFF;
    param_.flag_f3 = 0xFFFFFFFFu;
    param_.item_11010 = param_.item_11011 = 0xFFFF;
    param_.item_11012 = param_.item_11013 = 0xFFFF;
    param_.item_11014 = param_.item_11015 = 0xFFFF;
    param_.item_11016 = 0xFFFF;
    param_.esc_k_value = -1;
    param_.settings_string_flag = 0;
    param_.item_11019 = param_.item_11020 = 0xFFFF;
    param_.item_12000 = param_.item_12001 = 0xFFFF;
    param_.option_word = 0xFFFF;
    param_.dot_table_kind = -1;
    param_.dot_table_pass = s.ink_kind != 0 ? 1 : 0;
    param_.item_10002 = -1;
    param_.item_20000 = param_.item_20001 = param_.item_20002 = param_.item_20003 = -1;
    param_.dot_table_source = s.paper_source;
    param_.dot_table_option = -1;
    param_.dot_table_length = 0xFFFF;
    std::memset(param_.dot_table, 0xFF, sizeof param_.dot_table);
    std::memset(param_.dot_table_first, 0xFF, sizeof param_.dot_table_first);
    std::memset(param_.dot_table_second, 0xFF, sizeof param_.dot_table_second);
    param_.two_source_count = -1;
    param_.af = AF_VALUES_STRUCT_tag{};
    param_.af7 = AF7_VALUES_STRUCT_tag{};
    for (int i = 0; i < kPairTableSize; ++i) {
        param_.first_pairs[i] = SETTING_PAIR_STRUCT_tag{0xFFFF, 0xFFFF};
        param_.second_pairs[i] = SETTING_PAIR_STRUCT_tag{0xFFFF, 0xFFFF};
    }
    param_.fp_value = -1;
    param_.ex_count = 0;
    std::memset(param_.ex_bytes, 0xFF, sizeof param_.ex_bytes);
    param_.ik_value = 0xFFFF;
    param_.leading_blank_lines = 0;
    param_.roll_advance = -1;
    param_.item_12103 = -1;
    first_pairs_used_ = 0;
    second_pairs_used_ = 0;

    Load(kRecordResolution);
    Load(kRecordMedia);
    Load(s.ink_kind != 0 ? kRecordFlagsColour : kRecordFlagsMono);
    param_.horizontal_unit = bit(param_.flag_w, 11);
    param_.weave_kind2 = (param_.weave_on != 0 && param_.item_11001 == 0) ? 1 : 0;
    Load(kRecordStream);

    if ((param_.flag_f2 & 0x4000u) == 0) return;
    const int kind = param_.dot_table_kind;
    auto load_af = [this]() {
        if (param_.flag_f3 & (1u << 3))
            Load(kRecordAf);
        else if (param_.flag_f3 & (1u << 6))
            Load(kRecordAf7);
    };
    switch (kind) {
        case 0:
            Load(kRecordPaper);
            Load(kRecordDotSelect);
            Load(kRecordDotGroup);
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
            // No dot table: the printer is told so through F2 bit 14, and W's
            // bit 0 (set together with it) goes as well.
            param_.flag_f2 = static_cast<uint16_t>(param_.flag_f2 & ~0x4000u);
            param_.flag_w = static_cast<uint16_t>(param_.flag_w & ~1u);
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
    record->option_10_16 = (Option(10) || Option(16)) ? 1 : 0;
    int value20 = 0;
    record->device_value_20 = device_.GetExt20(&value20) ? value20 : -1;
    const SELECTION_BYTES_STRUCT_tag* sel = s.selection_bytes;
    if (sel != nullptr && sel->bytes != nullptr && sel->count >= 1 && sel->count <= 7) {
        for (int i = 0; i < sel->count; ++i) record->selection_byte[i] = sel->bytes[i];
    }
    if (id == kRecordStream || dot) record->resolution_code = param_.resolution_code;
    if (id == kRecordMedia || id == kRecordStream || dot) record->item_10101 = param_.item_10101;
    record->second_size = Option(4) ? (Option(16) ? 2 : 1) : 0;
    record->option_bit21 = Option(21) ? 1 : 0;
    record->option_12_22 = Option(12) ? 1 : (Option(22) ? 2 : 0);
    record->reserved_key50 = param_.reserved_key50;
    record->option_bit24 = Option(24) ? 1 : 0;
    record->print_flag_bit3 = param_.print_flag_bit3;
    unsigned short value80 = 0;
    record->device_value_80 = device_.GetExt80(&value80) ? value80 : 0;

    if (dot) {
        record->dot_table_pass = param_.dot_table_pass;
        record->item_10002 = param_.item_10002;
        record->item_20000 = param_.item_20000;
        record->item_20001 = param_.item_20001;
        record->item_20002 = param_.item_20002;
        record->item_20003 = param_.item_20003;
        record->dot_table_option = param_.dot_table_option;
        record->item_11020 = param_.item_11020;
    }
    if (id == kRecordStream) {
        record->item_11000 = param_.item_11000;
        record->item_11018 = s.settings_string != nullptr ? param_.settings_string_flag : 0;
        record->item_11019 = param_.item_11019;
    }
    return 1;
}

int PrintSettings::ParseRecord(KeyValueList& list, uint16_t id) {
    switch (id) {
        case kRecordResolution: {
            const int16_t code = list.Find(10100);
            if (code == -1) return 0;
            param_.resolution_code = code;
            param_.item_10101 = list.Find(10101);
            return 1;
        }
        case kRecordMedia: {
            const int16_t v10000 = list.Find(10000);
            const int16_t v10001 = list.Find(10001);
            if (v10000 == -1 || v10001 == -1) return 0;
            param_.item_10000 = v10000;
            param_.weave_media_code = v10001;
            param_.item_10002 = list.Find(10002);
            param_.item_10003 = u16(list.Find(10003));
            param_.item_10004 = u16(list.Find(10004));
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
            param_.item_20000 = v20000;
            param_.item_20003 = v20003;
            return 1;
        }
        case kRecordDotSelect: {
            const int16_t v = list.Find(20001);
            if (v == -1) return 0;
            param_.item_20001 = v;
            return 1;
        }
        case kRecordDotGroup: {
            const int16_t v = list.Find(20002);
            if (v == -1) return 0;
            param_.item_20002 = v;
            return 1;
        }
        case kRecordDotTable:
            return ParseDotRecord(list);
        case kRecordAf:
            param_.af.item_24000 = low_byte(list.Find(24000));
            param_.af.item_24001 = u16(list.Find(24001));
            param_.af.item_24002 = u16(list.Find(24002));
            param_.af.item_24003 = low_byte(list.Find(24003));
            return 1;
        case kRecordAf7:
            param_.af7.item_24100 = low_byte(list.Find(24100));
            param_.af7.item_24101 = low_byte(list.Find(24101));
            param_.af7.item_24102 = u16(list.Find(24102));
            param_.af7.item_24103 = u16(list.Find(24103));
            param_.af7.item_24104 = low_byte(list.Find(24104));
            param_.af7.item_24105 = low_byte(list.Find(24105));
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
    const uint32_t w = (static_cast<uint32_t>(u16(parts[0])) << 8) + u16(parts[1]);
    const uint32_t f2 = (static_cast<uint32_t>(u16(parts[2])) << 8) + u16(parts[3]);
    const uint32_t f3 = (static_cast<uint32_t>(u16(parts[4])) << 16) +
                        (static_cast<uint32_t>(u16(parts[5])) << 8) + u16(parts[6]);

    const int16_t v11000 = list.Find(11000);
    const int16_t v11001 = list.Find(11001);
    const int16_t v11010 = list.Find(11010);
    const int16_t v11011 = list.Find(11011);
    if (v11001 == -1 || v11010 == -1 || v11011 == -1) return 0;
    if ((w & 0x8000u) == 0 && v11000 == -1) return 0;

    param_.item_11000 = u16(v11000);
    param_.item_11001 = u16(v11001);
    param_.flag_w = static_cast<uint16_t>(w);
    param_.flag_f2 = static_cast<uint16_t>(f2);
    param_.flag_f3 = f3;
    param_.item_11010 = u16(v11010);
    param_.item_11011 = u16(v11011);
    param_.item_11012 = u16(list.Find(11012));
    param_.item_11013 = u16(list.Find(11013));
    param_.item_11014 = u16(list.Find(11014));
    param_.item_11015 = u16(list.Find(11015));
    param_.item_11016 = u16(list.Find(11016));
    const int16_t esc_k = list.Find(11017);
    param_.esc_k_value = esc_k >= 0 ? esc_k : static_cast<int16_t>((param_.flag_f2 & 1u) ? 1 : -1);
    param_.settings_string_flag = list.Find(11018) == 1 ? 1 : 0;
    param_.item_11019 = u16(list.Find(11019));
    param_.item_11020 = u16(list.Find(11020));
    return 1;
}

int PrintSettings::ParseStream(KeyValueList& list) {
    const int16_t v12000 = list.Find(12000);
    const int16_t v12001 = list.Find(12001);
    const int16_t v12002 = list.Find(12002);
    const int16_t v12003 = list.Find(12003);
    if (v12000 == -1 || v12001 == -1 || v12002 == -1 || v12003 == -1) return 0;
    param_.item_12000 = u16(v12000);
    param_.item_12001 = u16(v12001);
    param_.option_word = static_cast<uint16_t>((static_cast<uint32_t>(u16(v12002)) << 8) + u16(v12003));

    const JOB_SETTING_STRUCT_tag& s = *job_.Get();
    for (list.ResetIndex(); list.HasMore(); list.Next()) {
        const int16_t value = list.CurrentValue();
        int16_t second = 0;
        switch (list.CurrentKey()) {
            case 12100: {
                int64_t lines = 0;
                if (Option(16) && value >= 0) lines = static_cast<int64_t>(value) * s.print_v_res / 360;
                if (lines < 0 || lines > INT32_MAX) return 0;
                param_.leading_blank_lines = static_cast<int32_t>(lines);
                break;
            }
            case 12101:
                param_.roll_advance = value;
                break;
            case 12102:
                if (value < 0) return 0;
                param_.ik_value = u16(value);
                break;
            case 12103:
                param_.item_12103 = value;
                break;
            case 12200:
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
                    if (item >= 12221 && item <= 12228) param_.ex_bytes[item - 12221] = low_byte(list.CurrentValue());
                }
                break;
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
                param_.dot_table_option = Option(21) ? 0 : (Option(24) ? 1 : value);
                break;
            default:
                break;  // items of other readers
        }
    }
    return 1;
}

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

int PrintSettings::ParseDotRecord(KeyValueList& list) {
    const int length = param_.dot_table_length;
    // The checksum goes into the last two bytes of a table of at most 100.
    if (length < 3 || length > kDotTableSize) return 0;
    const JOB_SETTING_STRUCT_tag& s = *job_.Get();
    const uint8_t byte6_plain = Option(12) ? (Option(13) ? 2 : 1) : 0;
    const uint8_t byte6_full = Option(12) ? (Option(13) ? 2 : 1) : (Option(22) ? 3 : 0);
    const uint8_t byte8 = Option(16) ? 3 : (Option(4) ? 1 : 0);
    const uint8_t byte10 = param_.dot_table_option == -1 ? 0 : low_byte(param_.dot_table_option);
    const bool f3_bit7 = (param_.flag_f3 & (1u << 7)) != 0;
    const bool f3_bit8 = (param_.flag_f3 & (1u << 8)) != 0;

    uint8_t* table = param_.dot_table;
    const int kind = param_.dot_table_kind;
    switch (kind) {
        case 0: {
            // Two passes fill the two halves of the table; no checksum.
            const int64_t start = static_cast<int64_t>(param_.dot_table_pass) * (length / 2);
            if (start < 0 || start + 8 >= kDotTableSize) return 0;
            if (!ParseDotTable(list, table, static_cast<int>(start - 1))) return 0;
            table[start + 6] = byte6_plain;
            table[start + 8] = Option(4) ? 1 : 0;
            return 1;
        }
        case 1: case 2: case 3: case 4: case 6: case 7:
            if (!ParseDotTable(list, table, -1)) return 0;
            table[6] = byte6_plain;
            table[8] = byte8;
            break;
        case 8:
            if (s.paper_source == 7 && param_.dot_table_source != 1) table = param_.dot_table_second;
            else table = param_.dot_table_first;
            if (!ParseDotTable(list, table, -1)) return 0;
            table[6] = byte6_full;
            table[8] = byte8;
            table[10] = byte10;
            table[11] = f3_bit7 ? 1 : 0;
            break;
        case 9: case 10: case 11: case 12:
            if (!ParseDotTable(list, table, -1)) return 0;
            table[6] = byte6_full;
            table[8] = byte8;
            table[10] = byte10;
            table[11] = f3_bit7 ? 1 : (f3_bit8 ? 0 : static_cast<uint8_t>(Option(25) ? 1 : 0));
            break;
        default:
            return 0;
    }
    uint32_t sum = 0;
    for (int i = 0; i <= length - 3; ++i) sum += table[i];
    write_le16(table + length - 2, sum & 0xFFFFu);
    return 1;
}

}  // namespace inkdrv
