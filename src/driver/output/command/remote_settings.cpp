// The remote settings block of the job header and the paper-code map of its
// MS command.

#include <cstring>
#include <memory>

#include "driver/foundation/errors.h"
#include "driver/foundation/memory/memory.h"
#include "driver/output/command/page_command_writer.h"
#include "driver/output/command/printer_command.h"

using inkdrv::PrinterCommand;

namespace {

// Ends a pair table early. It is compared with the whole kind before the kind is cut to a byte, so
// a kind of 0x00FF is still an ordinary key.
constexpr uint16_t kEndOfPairs = 0xFFFF;

// One row of the map: the job's paper code and the two bytes that the MS command sends for it.
struct PaperCodeEntry {
    int code;
    uint8_t byte;
    uint8_t flag;
};

// The flag is part of the result: codes 9 and 288 share byte 0x03, 13 and 292 share 0x04, and 1
// and 293 share 0x08, and only the flag tells them apart. Codes must stay unique, as the search
// takes the first match.
constexpr PaperCodeEntry kPaperCodes[] = {
    {1, 0x08, 0},   {5, 0x0A, 0},   {7, 0x1C, 0},   {8, 0x01, 0},   {9, 0x03, 0},
    {11, 0x05, 0},  {12, 0x02, 0},  {13, 0x04, 0},  {20, 0x23, 0},  {27, 0x27, 0},
    {28, 0x2A, 0},  {31, 0x2B, 0},  {258, 0x20, 0}, {260, 0x0C, 0}, {262, 0x2D, 0},
    {263, 0x06, 0}, {264, 0x07, 0}, {266, 0x09, 0}, {267, 0x2F, 0}, {268, 0x30, 0},
    {269, 0x33, 0}, {270, 0x34, 0}, {288, 0x03, 1}, {292, 0x04, 1}, {293, 0x08, 1},
};

// PP parameters by paper source.
void paper_source_pp(int source, uint8_t* a, uint8_t* b) {
    // Each branch sets both outputs, and a source not listed falls to 2 and 1, so there is always
    // a pair to send.
    switch (source) {
    case 1: *a = 1; *b = 1; return;
    case 2: *a = 1; *b = 2; return;
    case 7: case 258: case 259: *a = 1; *b = 0xFF; return;
    case 8: case 256: case 257: case 260: case 261: case 262: case 263: case 267: case 268:
    case 512: case 513: case 514: case 515: case 516: case 517: case 518: case 530: case 531:
        *a = 3; *b = 1; return;
    default: *a = 2; *b = 1; return;
    }
}

// Lets unique_ptr hand a block from mem_zalloc back to mem_release, also when a spooler write
// throws.
struct ReleaseBlock {
    void operator()(uint8_t* p) const { mem_release(p); }
};

}  // namespace

// Searches the table from the front; 258 gives 0x20 and 0. Either output pointer may be null when
// the caller needs just the other value.
void PageCommandWriter::MapPaperCode(int paper_code, uint8_t* paper_byte, uint8_t* flag) {
    uint8_t b = 0xFF;
    uint8_t f = 0xFF;
    for (const PaperCodeEntry& e : kPaperCodes) {
        if (e.code == paper_code) {
            b = e.byte;
            f = e.flag;
            break;
        }
    }
    if (paper_byte != nullptr) *paper_byte = b;
    if (flag != nullptr) *flag = f;
}

// Tests only what WriteSnGroup is going to use, under the same two flags, so unused table settings
// do not reject a job.
void PageCommandWriter::CheckRemoteSettings() const {
    // The dot tables hold 100 bytes; a longer length cannot be sent.
    if (W(kWSettingsGroup) && F2(kF2DotTable)) {
        if (param_.dot_table_length > kDotTableSize) throw inkdrv::kIllegalParameter;
        // -1 selects the single table, 0 to 2 is the number of separate tables. WriteSnGroup
        // indexes a two-element array with this count and relies on the limit.
        if (param_.two_source_count < -1 || param_.two_source_count > 2) throw inkdrv::kIllegalParameter;
    }
}

// One job text as JS or JU: the parameter bytes are two 00 bytes followed by
// the text (zeros when the text has no pointer); JS ends with one more 00.
// The head goes through the command buffer and the parameter bytes straight
// to the spooler, so texts of any length that the 16-bit count can state are
// sent whole.  A longer text, or one whose block cannot be allocated, is not
// sent.
void PageCommandWriter::WriteJobText(bool js, const char* text, uint32_t length) {
    // The two 00 bytes count as parameters, and the head builder adds its own 00 and, for JS, the
    // closing one. A text of 5 bytes gives n = 7 and a count field of 9 for JS or 8 for JU.
    const uint64_t n = uint64_t{length} + 2;
    if (n > 0xFFFF) return;
    const uint32_t count = static_cast<uint32_t>(n);
    const uint16_t head = js ? PrinterCommand::SetRemoteJSHead(buf_, kBufferSize, count)
                             : PrinterCommand::SetRemoteJUHead(buf_, kBufferSize, count);
    if (head == 0) return;
    // Allocated before the head is sent, so a failed allocation leaves no head in the stream
    // without its parameters. The zero fill supplies the two leading 00 bytes and stands in for a
    // text without a pointer.
    std::unique_ptr<uint8_t, ReleaseBlock> block(static_cast<uint8_t*>(mem_zalloc(static_cast<long>(count))));
    if (!block) return;
    if (text != nullptr && length != 0) std::memcpy(block.get() + 2, text, length);
    WriteBuffer(head);
    spooler_->Write(block.get(), count);
    if (js) {
        // The count in the head includes this byte, so it has to follow the text.
        buf_[0] = 0;
        WriteBuffer(1);
    }
}

// Sends the dot tables with their AF command, then the SN pairs, and finally three SN settings
// that are sent only when there is no dot table.
void PageCommandWriter::WriteSnGroup() {
    if (F2(kF2DotTable)) {
        const uint8_t kind = static_cast<uint8_t>(param_.dot_table_kind);
        if (param_.two_source_count == -1) {
            Put(PrinterCommand::SetRemoteSNData(buf_, kBufferSize, kind, param_.dot_table_length,
                                                param_.dot_table));
        } else {
            const uint8_t* tables[2] = {param_.dot_table_first, param_.dot_table_second};
            // A count of 0 sends no table at all, though the AF command below can still follow.
            for (int i = 0; i < param_.two_source_count; ++i) {
                Put(PrinterCommand::SetRemoteSNData(buf_, kBufferSize, kind, param_.dot_table_length,
                                                    tables[i]));
            }
        }
        // AF takes precedence when both flags are set; at most one of the two forms is sent.
        if (F3(kF3Af)) {
            const AF_VALUES_STRUCT_tag& af = param_.af;
            Put(PrinterCommand::SetRemoteAF(buf_, kBufferSize, af.byte_base, af.first_value,
                                            af.second_value, af.byte_add));
        } else if (F3(kF3Af7)) {
            const AF7_VALUES_STRUCT_tag& af = param_.af7;
            Put(PrinterCommand::SetRemoteAF7(buf_, kBufferSize, af.byte1_base, af.byte2_base,
                                             af.first_value, af.second_value, af.byte1_add,
                                             af.byte2_add));
        }
    }

    const PAGE_EXTENT_STRUCT_tag* extent = job_.page_extent;
    // Stops at the end mark or after kPairTableSize entries, so a completely filled table needs no
    // mark.
    for (int i = 0; i < kPairTableSize; ++i) {
        const SETTING_PAIR_STRUCT_tag& pair = param_.first_pairs[i];
        if (pair.kind == kEndOfPairs) break;
        const uint8_t key = static_cast<uint8_t>(pair.kind);
        const int v = pair.value;
        // The table's value stands unless the key's case replaces it, so a missing device, a
        // failed query or a device value out of range falls back to the table.
        int value = v;
        unsigned short u = 0;
        short s = 0;
        switch (key) {
        case 0x01:
            if (device_ != nullptr && device_->GetExt80(&u) && u <= 4) value = u;
            break;
        case 0x05:
            // Takes u as a percentage, capped at 100, of the distance of v above 1. With v = 11
            // and u = 50, scaled is 20 * 50 / 100 = 10 and the value is 6. The cap on scaled
            // limits the result to 51.
            if (device_ != nullptr && device_->GetExt10(&u)) {
                const int p = u < 100 ? u : 100;
                int scaled = (2 * v - 2) * p / 100;
                if (scaled > 100) scaled = 100;
                value = (scaled + 2) / 2;
            }
            break;
        case 0x82:
            // Adds the device's signed offset to v around a centre of 71 and holds the sum within
            // 1 to 141: s = 0 and v = 0 give 71, s = -80 gives 1. Without a device value v is sent
            // as it is, with no offset of 71.
            if (device_ != nullptr && device_->GetExt02(&s)) {
                const int sum = s + v + 71;
                value = sum <= 0 ? 1 : sum > 141 ? 141 : sum;
            }
            break;
        case 0x84:
            // Ignores the table's value. Extent kinds 1 and 2 are passed on; kind 3, a record of
            // another version or a job without the option gives 0.
            value = 0;
            if (Option(kOptionPageExtent) && extent != nullptr && extent->version == 1) {
                if (extent->extent_kind == 1) value = 1;
                if (extent->extent_kind == 2) value = 2;
            }
            break;
        case 0x85:
            if (device_ != nullptr && device_->GetExt100(&u) && u <= 3) value = u;
            break;
        default:
            break;
        }
        Put(PrinterCommand::SetRemoteSN(buf_, kBufferSize, key, static_cast<uint8_t>(value)));
    }

    if (!F2(kF2DotTable)) {
        if (F2(kF2Sn06)) {
            Put(PrinterCommand::SetRemoteSN(buf_, kBufferSize, 0x06, job_.print_h_res > 720 ? 1 : 0));
        }
        if (F2(kF2Dp)) {
            // Level two counts only together with kOptionDpOne; without that option the value is
            // 0. Unlike the DP command, this SN is sent even when neither DP option is set.
            const uint8_t v = Option(kOptionDpOne) ? (Option(kOptionDpLevelTwo) ? 2 : 1) : 0;
            Put(PrinterCommand::SetRemoteSN(buf_, kBufferSize, 0x07, v));
        }
        if (F2(kF2FpSn09)) {
            Put(PrinterCommand::SetRemoteSN(buf_, kBufferSize, 0x09, Option(kOptionT4Auto) ? 1 : 0));
        }
    }
}

// Sends the second pair table as DR commands, with some values shifted by signed offsets from the
// device.
void PageCommandWriter::WriteDrPairs() {
    for (int i = 0; i < kPairTableSize; ++i) {
        const SETTING_PAIR_STRUCT_tag& pair = param_.second_pairs[i];
        if (pair.kind == kEndOfPairs) break;
        const uint8_t key = static_cast<uint8_t>(pair.kind);
        uint32_t value = pair.value;
        short s = 0;
        if (device_ != nullptr) {
            // The key whose offset counts in hundreds depends on the command set: 0x40 in the
            // second, 0x00 otherwise. Keys 0x01 and 0x42 are handled alike in both.
            const bool scaled_key = W(kWSecondCommandSet) ? key == 0x40 : key == 0x00;
            if (scaled_key && device_->GetExt04(&s)) {
                // The unsigned addition wraps, so negative offsets subtract: 500 with s = -2 gives
                // 300. The cast to 16 bits when sending keeps that result.
                value += static_cast<uint32_t>(100 * s);
            } else if (key == 0x01 && device_->GetExt40(&s)) {
                value += static_cast<uint32_t>(s);
            } else if (key == 0x42 && device_->GetExt200(&s)) {
                value += static_cast<uint32_t>(s);
            }
        }
        Put(PrinterCommand::SetRemoteDR(buf_, kBufferSize, key, static_cast<uint16_t>(value)));
    }
}

// Sends the block strictly in stream order. Each command is built at the start of the same buffer
// and must be sent before the next one is built. Most groups depend on a flag word, an option or
// both, and the raw bytes of the host come last before the exit.
void PageCommandWriter::WriteRemoteSettings() {
    // Runs before remote mode is entered, so settings it rejects do not leave the printer inside
    // an open block.
    CheckRemoteSettings();
    const bool roll = Roll();

    Put(PrinterCommand::EnterRemoteMode(buf_, kBufferSize));

    // Job texts.
    if (F3(kF3JobTexts) && !Option(kOptionNoJobTexts)) {
        // Three cases: no record sends texts of two 00 bytes, a record whose text_flag has its low
        // 16 bits clear sends nothing, and otherwise the record's own texts are sent. The first
        // case gives the same bytes as WriteJobText with length 0.
        const SELECTION_BYTES_STRUCT_tag* sel = job_.selection_bytes;
        if (sel == nullptr) {
            const uint8_t zeros[2] = {0, 0};
            Put(PrinterCommand::SetRemoteJS(buf_, kBufferSize, zeros, 2));
            if (W(kWSecondCommandSet)) Put(PrinterCommand::SetRemoteJU(buf_, kBufferSize, zeros, 2));
        } else if ((sel->text_flag & 0xFFFFu) != 0) {
            WriteJobText(true, sel->js_text, sel->js_length);
            if (W(kWSecondCommandSet)) WriteJobText(false, sel->ju_text, sel->ju_length);
        }
    }

    // PM, date and time, DP, DN, PN, CB and IR.
    if (!W(kWSecondCommandSet)) Put(PrinterCommand::SetRemotePM(buf_, kBufferSize));
    if (W(kWTime)) {
        // Elements 2 and 7 of the array are not sent, which is why the index jumps from the month
        // in t[1] to the day in t[3].
        uint16_t t[8];
        inkdrv::get_local_time(t, clock_, clock_user_);
        Put(PrinterCommand::SetRemoteTI(buf_, kBufferSize, t[0], static_cast<uint8_t>(t[1]),
                                        static_cast<uint8_t>(t[3]), static_cast<uint8_t>(t[4]),
                                        static_cast<uint8_t>(t[5]), static_cast<uint8_t>(t[6])));
    }
    // kOptionDpOne wins when both options are set; with neither, no DP is sent.
    if (F2(kF2Dp) && (Option(kOptionDpOne) || Option(kOptionDpTwo))) {
        Put(PrinterCommand::SetRemoteDP(buf_, kBufferSize, Option(kOptionDpOne) ? 1 : 2));
    }
    if (F2(kF2Dn)) {
        Put(PrinterCommand::SetRemoteDN(buf_, kBufferSize, static_cast<uint16_t>(job_.copy_count), 0));
    }
    if (F2(kF2Pn)) Put(PrinterCommand::SetRemotePN(buf_, kBufferSize, 1));
    if (W(kWCb)) Put(PrinterCommand::SetRemoteCB(buf_, kBufferSize, 0));
    if (F2(kF2Ir)) Put(PrinterCommand::SetRemoteIR(buf_, kBufferSize, roll ? 1 : 3));

    // SN group, NS, EX 05, FP, the EX byte block and the DR pairs.
    if (W(kWSettingsGroup)) WriteSnGroup();
    if (W(kWNs)) Put(PrinterCommand::SetRemoteNS(buf_, kBufferSize, job_.media_code == 2 ? 1 : 0));
    if (W(kWEx05)) {
        // Roll paper takes precedence over the six-zone option.
        const uint8_t ex05 = roll ? 1 : Option(kOptionSixZonePage) ? 2 : 0;
        Put(PrinterCommand::SetRemoteEX05(buf_, kBufferSize, ex05));
    }
    // Comes down to kF2FpSn09 alone, or kWEx05 and kWShortRollOffset together.
    if ((W(kWEx05) || F2(kF2FpSn09)) && (W(kWShortRollOffset) || F2(kF2FpSn09))) {
        uint8_t a = 0;
        uint8_t b = 0;
        // -1 means no explicit value, and the options then choose between B0 FF and 00 00. Any
        // other value is split high byte first: 0x1234 gives 12 and 34.
        if (param_.fp_value != -1) {
            a = static_cast<uint8_t>(param_.fp_value >> 8);
            b = static_cast<uint8_t>(param_.fp_value);
        } else if (Option(kOptionTraySource) || Option(kOptionT4Auto)) {
            a = 0xB0;
            b = 0xFF;
        }
        Put(PrinterCommand::SetRemoteFP(buf_, kBufferSize, a, b));
    }
    // A count outside 1 to 8 means no block. It is tested here because the builder would send an
    // all-zero block for 0, and Put treats its refusal of other counts as an illegal parameter.
    if (param_.ex_count >= 1 && param_.ex_count <= 8) {
        Put(PrinterCommand::SetRemoteEXBlock(buf_, kBufferSize, param_.ex_count, param_.ex_bytes));
    }
    if (F2(kF2DrPairs)) WriteDrPairs();

    // The settings only the second command set sends.
    if (W(kWSecondCommandSet)) {
        // 0xFFFF marks an unset value, for which the flag decides between 1 and 0.
        const uint8_t ik =
            param_.ik_value != 0xFFFF ? static_cast<uint8_t>(param_.ik_value) : F2(kF2IkOne) ? 1 : 0;
        Put(PrinterCommand::SetRemoteIK(buf_, kBufferSize, ik));
        Put(PrinterCommand::SetRemoteEX14(buf_, kBufferSize, Option(kOptionAcTwo) ? 1 : 0));
        // AC is sent twice, first with this value and then with 0x40 or 0x41 for the roll advance.
        // The page extent wins over kOptionAcTwo here, while EX 14 above looks at kOptionAcTwo
        // alone.
        const uint8_t ac = Option(kOptionPageExtent) ? 1 : Option(kOptionAcTwo) ? 2 : 0;
        Put(PrinterCommand::SetRemoteAC(buf_, kBufferSize, ac));
        const uint8_t ac_roll = (roll && Option(kOptionRollAdvance)) ? 0x41 : 0x40;
        Put(PrinterCommand::SetRemoteAC(buf_, kBufferSize, ac_roll));
        unsigned ph = param_.ph_value == 0xFFFF ? 1u : param_.ph_value;
        unsigned short ext08 = 0;
        // A device value replaces the parameter and is capped, because one byte is sent: 300
        // becomes 255, where a plain cast would give 44.
        if (device_ != nullptr && device_->GetExt08(&ext08)) ph = ext08 > 255 ? 255u : ext08;
        Put(PrinterCommand::SetRemotePH(buf_, kBufferSize, static_cast<uint8_t>(ph)));
    }

    // Paper handling: PC and MT, PP, output tray.
    if (W(kWPaperHandling)) {
        // With paper handling, PC is left out when kOptionPcOne is set; the other branch always
        // sends PC and states the option as 1 or 0.
        if (!Option(kOptionPcOne)) Put(PrinterCommand::SetRemotePC(buf_, kBufferSize, 0));
        const uint8_t mt = param_.mt_value == 0xFFFF ? 0 : static_cast<uint8_t>(param_.mt_value);
        Put(PrinterCommand::SetRemoteMT(buf_, kBufferSize, mt));
    } else if (F3(kF3PaperCommands)) {
        Put(PrinterCommand::SetRemotePC(buf_, kBufferSize, Option(kOptionPcOne) ? 1 : 0));
    }
    if (W(kWPaperHandling) || W(kWSecondCommandSet) || F3(kF3PaperCommands) || F3(kF3Pp)) {
        uint8_t a = 0;
        uint8_t b = 0;
        paper_source_pp(job_.paper_source, &a, &b);
        Put(PrinterCommand::SetRemotePP(buf_, kBufferSize, a, b));
    }
    if (F3(kF3OutTray)) {
        const int tray = job_.out_tray;
        // Tray numbers other than 1 and 2 are sent as 0.
        Put(PrinterCommand::SetOutTray(buf_, kBufferSize, (tray == 1 || tray == 2) ? static_cast<uint8_t>(tray) : 0));
    }

    // Paper size, copies, page extent.
    if (W(kWPaperHandling) || W(kWPaperSizeMs)) {
        uint8_t paper = 0;
        uint8_t flag = 0;
        MapPaperCode(job_.paper_size, &paper, &flag);
        uint16_t width = static_cast<uint16_t>(job_.paper_width);
        uint16_t length = static_cast<uint16_t>(job_.paper_length);
        // Brings sizes at 180 and 720 to the scale of 360: a width of 1530 at 180 and one of 6120
        // at 720 both become 3060. Other resolutions pass unchanged.
        if (job_.input_h_res == 180) {
            width = static_cast<uint16_t>(width << 1);
            length = static_cast<uint16_t>(length << 1);
        } else if (job_.input_h_res == 720) {
            width = static_cast<uint16_t>(width >> 1);
            length = static_cast<uint16_t>(length >> 1);
        }
        Put(PrinterCommand::SetRemoteMS(buf_, kBufferSize, paper, flag, width, length));
    }
    if (Option(kOptionCopyCommands) && job_.copy_count > 1) {
        Put(PrinterCommand::SetRemoteCS(buf_, kBufferSize));
    }
    const PAGE_EXTENT_STRUCT_tag* extent = job_.page_extent;
    const bool has_extent = extent != nullptr && extent->version == 1;
    // With the second command set the extent is reported through AC instead, so CO is limited to
    // the first set and to roll paper.
    if (!W(kWSecondCommandSet) && roll && Option(kOptionPageExtent) && has_extent) {
        // CO states positions with a resolution code, and only these four vertical resolutions
        // have one; for others no CO is sent.
        int r = -1;
        switch (job_.print_v_res) {
        case 360: r = 0; break;
        case 720: r = 1; break;
        case 1440: r = 2; break;
        case 2880: r = 3; break;
        default: break;
        }
        if (r >= 0) {
            const int64_t vscale = VScale();
            // Converts input dots to print dots: from 360 to 720 the scale is 20, so a start of
            // 1000 becomes 2000.
            const uint32_t a = static_cast<uint32_t>(Scaled(extent->start, vscale));
            const uint32_t b = static_cast<uint32_t>(Scaled(extent->end, vscale));
            const uint8_t res = static_cast<uint8_t>(r);
            // The kinds differ only in the second CO parameter, start before end: 1 then 0 for
            // kind 1, 0 and 0 for kind 2, 1 then 2 for kind 3.
            switch (extent->extent_kind) {
            case 1:
                Put(PrinterCommand::SetRemoteCO(buf_, kBufferSize, 0, 1, res, a));
                Put(PrinterCommand::SetRemoteCO(buf_, kBufferSize, 0, 0, res, b));
                break;
            case 2:
                Put(PrinterCommand::SetRemoteCO(buf_, kBufferSize, 0, 0, res, a));
                Put(PrinterCommand::SetRemoteCO(buf_, kBufferSize, 0, 0, res, b));
                break;
            case 3:
                Put(PrinterCommand::SetRemoteCO(buf_, kBufferSize, 0, 1, res, a));
                Put(PrinterCommand::SetRemoteCO(buf_, kBufferSize, 0, 2, res, b));
                break;
            default:
                break;
            }
        }
    }

    // The host's raw bytes, sent unchanged, and the exit.
    const RAW_BYTES_STRUCT_tag* raw = job_.raw_bytes;
    // Must stay ahead of the exit, since the bytes are sent as part of the remote block. They
    // bypass the command buffer, so their length is not bound by its 256 bytes.
    if (raw != nullptr && raw->bytes != nullptr && raw->count != 0) spooler_->Write(raw->bytes, raw->count);
    Put(PrinterCommand::ExitRemoteMode(buf_, kBufferSize));
}
