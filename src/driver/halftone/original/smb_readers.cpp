// Readers of the dot-size split tables (SmbTable): a 32-byte header
// {size, signature FB 69 F7 DC, type, 0, channels, count, bits, shift, flag}
// followed by count entries {small, medium, big} of 8- or 16-bit values, or a
// headerless table of 256 three-byte entries.  Each mode of the engine reads
// the tables its own way; none reads past the size it receives.
#include <cstring>

#include "common/bytes.h"
#include "driver/halftone/original/original_engine.h"

namespace inkdrv::original {

namespace {

constexpr uint8_t kSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};

bool has_signature(const uint8_t* t, size_t size) {
    return size >= 8 && std::memcmp(t + 4, kSignature, 4) == 0;
}

// Header of a table for the LUT and mode-12 readers: kSmbBadForm for a form
// they cannot read (type, channels, bits), kSmbBadValues for a count, flag
// or shift they refuse or a count the table's size word cannot hold,
// kResultBadTable when the values lie beyond the bytes received.
int parse_header(const uint8_t* t, size_t size, SMB_HEADER_STRUCT_tag* h) {
    if (t == nullptr) return kResultBadTable;
    *h = SMB_HEADER_STRUCT_tag{};
    if (has_signature(t, size)) {
        if (size < 32) return kResultBadTable;
        const uint32_t type = read_le32(t + 8);
        h->data_offset = 32;
        h->count = read_le16(t + 18);
        switch (type) {
        case 0:
            h->type = 0;
            h->channels = read_le16(t + 16);
            h->bits = 8;
            break;
        case 2:
            h->type = 2;
            h->channels = t[16];
            h->bits = t[20] * 8;
            break;
        case 3:
            h->type = 3;
            h->channels = read_le16(t + 16);
            h->bits = read_le16(t + 20);
            h->shift = read_le16(t + 22);
            h->flag = read_le16(t + 24);
            break;
        default: return kSmbBadForm;
        }
    } else if (size >= 4 && t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] < 21) {
        h->type = -1;
        h->channels = 3;
        h->count = 256;
        h->bits = 8;
        h->data_offset = 0;
    } else {
        return kSmbBadForm;
    }
    if (h->channels != 3) return kSmbBadForm;
    if (h->bits != 8 && h->bits != 16) return kSmbBadForm;
    if (h->flag != 0) return kSmbBadValues;
    if (h->count != 256 && h->count != 512) return kSmbBadValues;
    if (h->shift >= 16) return kSmbBadValues;
    const size_t need = static_cast<size_t>(h->data_offset) + static_cast<size_t>(h->count) * 3u * static_cast<size_t>(h->bits / 8);
    if (h->type != -1 && read_le32(t) < need) return kSmbBadValues;
    if (size < need) return kResultBadTable;
    return kResultOk;
}

// Component c (0 small, 1 medium, 2 big) of entry i, as stored: bytes
// unsigned, 16-bit values signed.
int32_t value_at(const uint8_t* t, const SMB_HEADER_STRUCT_tag& h, int i, int c) {
    if (h.bits == 8) return t[h.data_offset + i * 3 + c];
    return read_le16s(t + h.data_offset + (i * 3 + c) * 2);
}

}  // namespace

int orig_read_smb_lut(const uint8_t* table, size_t size, SPLIT_ENTRY_STRUCT_tag out[256]) {
    SMB_HEADER_STRUCT_tag h;
    const int rc = parse_header(table, size, &h);
    if (rc != kResultOk) return rc;
    for (int level = 0; level < 256; ++level) {
        // 512 entries: every second one, and the last entry for the last level.
        const int entry = h.count == 256 ? level : (level < 255 ? 2 * level : 511);
        int32_t v[3];
        for (int c = 0; c < 3; ++c) {
            v[c] = value_at(table, h, entry, c);
            if (v[c] < 0) return kResultBadTable;
            v[c] >>= h.shift;
        }
        out[level] = {static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]), 0};
    }
    return kResultOk;
}

int orig_read_smb_ml(const uint8_t* table, size_t size, SPLIT_ENTRY_STRUCT_tag out[256]) {
    if (table == nullptr || size < 32 || !has_signature(table, size)) return kResultBadTable;
    if (read_le32(table + 8) != 0 || read_le16(table + 16) != 3) return kResultBadTable;
    const int count = read_le16(table + 18);
    if (count != 256 && count != 512) return kResultBadTable;
    // Header, entries and the five trailer words.
    const size_t need = 3u * static_cast<size_t>(count) + 42u;
    if (read_le32(table) < need || size < need) return kResultBadTable;
    for (int level = 0; level < 256; ++level) {
        // 512 entries: every second one, and the second-last for the last level.
        const int entry = count == 256 ? level : (level < 255 ? 2 * level : 510);
        const uint8_t* e = table + 32 + entry * 3;
        const int sum = e[0] + e[1] + e[2];
        if (sum > 255) return kResultBadTable;
        out[level] = {e[0], e[1], e[2], static_cast<int16_t>(sum)};
    }
    return kResultOk;
}

int orig_read_smb_split(const uint8_t* table, size_t size, SPLIT_ENTRY_STRUCT_tag out[512],
                        SMB_HEADER_STRUCT_tag* header) {
    const int rc = parse_header(table, size, header);
    if (rc != kResultOk) return rc;
    for (int i = 0; i < header->count; ++i) {
        int32_t v[3];
        for (int c = 0; c < 3; ++c) {
            v[c] = value_at(table, *header, i, c);
            if (v[c] < 0) return kResultBadTable;
        }
        out[i] = {static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]), 0};
    }
    return kResultOk;
}

}  // namespace inkdrv::original
