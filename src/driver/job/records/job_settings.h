// The versioned job settings record and the caller records it points to.
//
// The function interface builds a job settings record of some version (1 to
// 6; each version adds fields at the end) and the job layer upgrades it on
// entry into a version-6 copy, in which the fields an older version lacks
// read as 0.  Field order is the record's word order, so a C host can
// initialise these records positionally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/job/records/device_extension.h"

// Page extent built by the function interface for the extent words "1" and
// "2"; read while the job header is written.
struct PAGE_EXTENT_STRUCT_tag {
    uint16_t version;      // 1
    uint16_t extent_kind;  // 1 or 2
    int32_t start;
    int32_t end;
};

// Bytes appended unchanged to the end of the remote settings block.
struct RAW_BYTES_STRUCT_tag {
    const uint8_t* bytes;  // null: nothing is sent
    uint32_t count;
};

// Selection bytes and job texts.  When `bytes` is not null and `count` is 1
// to 7, byte i becomes selection key 15 + i of the decision tables.  The job
// texts go into the remote settings block; the low 16 bits of `text_flag`
// are 0 when the record carries no job texts.
struct SELECTION_BYTES_STRUCT_tag {
    uint32_t text_flag;
    const uint8_t* bytes;
    int32_t count;
    const char* ju_text;
    uint32_t ju_length;
    const char* js_text;
    uint32_t js_length;
};

// Geometry block of the T4AUTO source: replaces the page and image sizes
// and gives an extra horizontal offset and initial blank lines.
struct GEOMETRY_BLOCK_STRUCT_tag {
    int32_t reserved;
    int32_t page_width;
    int32_t page_height;
    int32_t image_width;
    int32_t image_height;
    int32_t extra_x_offset;
    int32_t initial_blank_lines;
};

// Bits of the job settings' print flags, by bit number.
enum PrintFlagBit : int {
    kPrintFlagWeave = 0,      // weave ON
    kPrintFlagSuper = 1,      // SUPER weave
    kPrintFlagDirection = 2,  // direction ON (bidirectional printing)
    kPrintFlagSelector = 3,   // read only as a selection key of the decision tables
    kPrintFlagSpare = 4,      // kept, read by nothing
};

// Bits of the job settings' option word, by bit number (OptionMask gives the
// bit's value).  The function interface sets bits 0, 4, 10, 16 and 31 from
// the paper-source word, bit 5 from the page-extent word and bit 18 for a
// mode row that prints grey with the colour inks; a host that builds the
// record itself may set any of them.  The comment says what each bit does.
enum JobOptionBit : int {
    kOptionRoll = 0,            // roll paper: pages run on to the job end, roll page ends
    kOptionPacketMode = 1,      // the spooler frames the stream in packets
    kOptionCopyCommands = 2,    // a copy count above 1 is sent as copy commands
    kOptionPcOne = 3,           // the PC remote command carries 1 (no PC 0 before MT)
    kOptionSecondSize = 4,      // the image size is image_width2 x image_height2
    kOptionPageExtent = 5,      // a page extent was asked for
    kOptionAcTwo = 6,           // EX 14 carries 1 and the first AC carries 2
    kOptionMirror = 7,          // lines are printed mirrored
    kOptionBottomUp = 8,        // the band processor walks the rows bottom-up
    kOptionFeedOut = 9,         // page ends feed out pages that printed nothing
    kOptionTraySource = 10,     // the sources "TROLL" and "TAUTO"
    kOptionRollAdvance = 11,    // a roll page ends with the roll advance, not a form feed
    kOptionDpOne = 12,          // DP 1, dot-table byte 6; refused with bit 22
    kOptionDpLevelTwo = 13,     // with bit 12: dot-table byte 6 and SN 07 carry 2
    kOptionDpAtEnd = 15,        // the job end sends DP 0 before LD
    kOptionT4Auto = 16,         // the source "T4AUTO": geometry block, six-zone weave
    kOptionCorrectionOne = 17,  // alone: correction mode 1 of the band processor
    kOptionGreyWidening = 18,   // grey rows are printed with the colour inks
    kOptionRollLoadC = 19,      // with bit 5: ESC EM 'C' after a roll page
    kOptionCorrectionTwo = 20,  // alone: correction mode 2 of the band processor
    kOptionDotOptionZero = 21,  // dot-table option value 0; refused with bit 24
    kOptionDpTwo = 22,          // DP 2, dot-table byte 6 = 3
    kOptionNoJobTexts = 23,     // no JS/JU job texts and no JE
    kOptionDotOptionOne = 24,   // dot-table option value 1
    kOptionDotByte11 = 25,      // dot-table byte 11 of the dot-table kinds 9 to 12
    kOptionSixZonePage = 26,    // six-zone weave page, EX 05 carries 2; refused with bit 0
    kOptionSourceGiven = 31,    // set by every paper-source word; required
};

// Paper source codes (the job settings' paper_source; the function interface
// takes them from its source keywords).  Code 258, between the tray roll and
// the fourth tray, has no keyword; the sources from kSourceTrayRoll to
// kSourceT4Auto place the image at the paper's left edge.
enum PaperSource : int32_t {
    kSourceAuto = 7,
    kSourceRoll = 256,
    kSourceTrayRoll = 257,
    kSourceT4Auto = 259,
};

inline constexpr uint32_t OptionMask(JobOptionBit bit) { return uint32_t{1} << bit; }
inline constexpr uint32_t PrintFlagMask(PrintFlagBit bit) { return uint32_t{1} << bit; }

// Job settings record, version 6.  The comment after each field gives the
// first version that has it.
struct JOB_SETTING_STRUCT_tag {
    uint16_t version;        // 1: 1 to 6 (a higher version is read as 6)
    int32_t color_flag;      // 1: pixel layout of the host's rows (0 grey, 1 RGB, ...)
    int32_t ink_kind;        // 1: 0 black only, 3 colour, ...
    int32_t input_h_res;     // 1: input resolution, dpi
    int32_t input_v_res;     // 1
    int32_t print_h_res;     // 1: print resolution, dpi
    int32_t print_v_res;     // 1
    int32_t paper_width;     // 1: dots at the input resolution
    int32_t paper_length;    // 1
    int32_t image_width;     // 1: dots
    int32_t image_height;    // 1
    int32_t image_width2;    // 1: used instead of the first size with kOptionSecondSize
    int32_t image_height2;   // 1
    int32_t left_margin;     // 1: dots
    int32_t top_margin;      // 1: dots
    int32_t media_code;      // 1
    int32_t bits_per_dot;    // 1: output bits per dot
    int32_t copy_count;      // 1: above 1 adds the copy commands to each page end
    uint32_t print_flags;    // 1: PrintFlagBit
    uint32_t option_bits;    // 1: JobOptionBit
    int32_t reserved20;      // 1: 0
    int32_t paper_source;    // 1: paper source code
    int32_t paper_size;      // 1: paper size code
    uint16_t page_extra;     // 1: for the weave engine's page descriptor
    const RAW_BYTES_STRUCT_tag* raw_bytes;            // 2: or null
    int32_t ink_set;                                  // 3: versions 1 and 2 copy ink_kind
    const PAGE_EXTENT_STRUCT_tag* page_extent;        // 3: or null
    int32_t selection_value;                          // 4: selection key 12
    const char* settings_string;                      // 4: or null
    const DEVICE_EXT_STRUCT_tag* device_ext;          // 4: or null
    const SELECTION_BYTES_STRUCT_tag* selection_bytes;  // 4: or null
    const GEOMETRY_BLOCK_STRUCT_tag* geometry;        // 5: or null
    int32_t out_tray;                                 // 6: 1 and 2 select a tray
};

// Size in bytes of a job settings record of the given version: the fields
// that version has.  Version 0 has no size; versions above 6 are version 6.
size_t job_settings_size(uint16_t version);

// Upgrades a job settings record of any version into a version-6 record.
// Only the fields of the source's own version are read.  Answers 1, or 0 for
// a null source, a null destination or version 0.
extern "C" int upgrade_job_param(const void* source, JOB_SETTING_STRUCT_tag* destination);

namespace inkdrv {

// A version-6 job settings record that owns copies of every record it points
// to (raw bytes, page extent, settings string, device values, selection
// bytes with their texts, geometry block), so it stays valid after the
// caller's records are gone.  The pointers of `Get()` point into this object.
class JobSettingsCopy {
public:
    JobSettingsCopy();
    JobSettingsCopy(const JobSettingsCopy&) = delete;
    JobSettingsCopy& operator=(const JobSettingsCopy&) = delete;

    // Upgrades the source record (any version) and copies the records it
    // points to.  Answers 1, or 0 (and holds a zero record) for a null source
    // or version 0.  Throws std::bad_alloc when memory runs out.
    int Assign(const void* source);

    const JOB_SETTING_STRUCT_tag* Get() const { return &settings_; }

private:
    JOB_SETTING_STRUCT_tag settings_;
    RAW_BYTES_STRUCT_tag raw_bytes_;
    std::vector<uint8_t> raw_data_;
    PAGE_EXTENT_STRUCT_tag page_extent_;
    std::string settings_string_;
    DEVICE_EXT_STRUCT_tag device_ext_;
    SELECTION_BYTES_STRUCT_tag selection_;
    std::vector<uint8_t> selection_data_;
    std::string ju_text_;
    std::string js_text_;
    GEOMETRY_BLOCK_STRUCT_tag geometry_;
};

}  // namespace inkdrv
