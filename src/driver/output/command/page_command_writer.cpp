/*
 * Writes the command bytes that open a print job, end its pages and close it. Commands are built
 * in the shared buf_ and passed to the spooler by Put before the next one is built, so the order
 * of calls is the order in the stream. Model switches read through W, F2 and F3 and job options
 * read through Option choose which commands go out and in which form. The eject flag, page number
 * and last raster position must be set before WritePageEnd, which reads them; WriteJobEnd reads
 * the eject flag too.
 */
#include "driver/output/command/page_command_writer.h"

#include "driver/foundation/errors.h"
#include "driver/output/command/printer_command.h"

using inkdrv::PrinterCommand;

PageCommandWriter::PageCommandWriter(const JOB_SETTING_STRUCT_tag* settings,
                                     const PRINTER_PARAM_STRUCT_tag* param,
                                     inkdrv::Spooler* spooler, inkdrv::DeviceExtension* device)
    : device_(device), spooler_(spooler) {
    // The settings, parameters and spooler are required, while the device may be null and is
    // tested before use. Both structures are copied, but the geometry that the settings point to
    // is not, so it must stay valid while the job start is written.
    if (settings == nullptr || param == nullptr || spooler == nullptr) throw inkdrv::kIllegalParameter;
    job_ = *settings;
    param_ = *param;
}

PageCommandWriter::~PageCommandWriter() = default;

// Bits below kOptionBitFields index the option array, the source-given option has its own field,
// and other numbers read as off.
bool PageCommandWriter::Option(JobOptionBit bit) const {
    if (bit >= 0 && bit < kOptionBitFields) return param_.option_bit[bit] != 0;
    if (bit == kOptionSourceGiven) return param_.source_given != 0;
    return false;
}

bool PageCommandWriter::Roll() const { return Option(kOptionRoll); }

// CheckSettings and WriteJobStart both ask this, so they agree on whether a top offset is needed.
bool PageCommandWriter::RollMoveSkipped() const {
    return W(kWShortRollOffset) && (!W(kWRollMoveUnweaved) || param_.weave_on != 0);
}

// The scale is in tenths, so callers divide by 10 after multiplying: 720 over 360 gives 20, and
// 360 over 720 gives 5. The zero answer avoids a division by zero in WritePageEnd, which does not
// call CheckSettings.
int64_t PageCommandWriter::VScale() const {
    if (job_.input_v_res <= 0) return 0;
    return 10 * int64_t{job_.print_v_res} / job_.input_v_res;
}

void PageCommandWriter::SetEjectFlag(int eject) { eject_ = eject; }
void PageCommandWriter::SetPageNum(int page) { page_num_ = page; }
void PageCommandWriter::SetLastRasterAbsVPos(uint32_t position) { last_raster_pos_ = position; }

void PageCommandWriter::SetClock(inkdrv::ClockFunc clock, void* user) {
    clock_ = clock;
    clock_user_ = user;
}

void PageCommandWriter::WriteBuffer(uint16_t n) {
    if (n > kBufferSize) throw inkdrv::kIllegalParameter;
    spooler_->Write(buf_, n);
}

// A length of 0 throws, so a builder that produced nothing stops the job instead of leaving a gap
// in the commands.
void PageCommandWriter::Put(uint16_t n) {
    if (n == 0) throw inkdrv::kIllegalParameter;
    WriteBuffer(n);
}

void PageCommandWriter::PutZeros(int n) {
    WriteBuffer(PrinterCommand::ZeroFill(buf_, kBufferSize, n));
}

namespace {

// Roll-paper top offsets in input dots by input vertical resolution; false
// for a resolution without an entry.
bool roll_top_offset(int input_v_res, bool long_table, int64_t* offset) {
    // The three arrays run in parallel: 360 pairs with 283 in the long table and 42 in the short
    // one. The offset is left untouched when there is no entry.
    static constexpr int res[5] = {120, 180, 360, 720, 1440};
    static constexpr int long_offsets[5] = {94, 141, 283, 566, 1133};
    static constexpr int short_offsets[5] = {14, 21, 42, 84, 168};
    for (int i = 0; i < 5; ++i) {
        if (res[i] == input_v_res) {
            *offset = long_table ? long_offsets[i] : short_offsets[i];
            return true;
        }
    }
    return false;
}

}  // namespace

void PageCommandWriter::CheckSettings() const {
    // The resolutions are divisors in WriteJobStart and are narrowed to 16 bits for the extended
    // unit command, hence both limits.
    if (job_.input_h_res <= 0 || job_.input_v_res <= 0 || job_.print_h_res <= 0 ||
        job_.print_v_res <= 0 || job_.print_h_res > 0xFFFF || job_.print_v_res > 0xFFFF) {
        throw inkdrv::kIllegalParameter;
    }
    // Roll paper needs the top offset of its input resolution, except in the
    // one form of the header that moves nothing.
    const bool moves = W(kWSecondCommandSet) || !RollMoveSkipped();
    int64_t offset = 0;
    const bool long_offset = !W(kWShortRollOffset) && !W(kWSecondCommandSet);
    if (Roll() && moves && !roll_top_offset(job_.input_v_res, long_offset, &offset)) {
        throw inkdrv::kIllegalParameter;
    }
}

void PageCommandWriter::WriteJobStart() {
    // Both checks come before the first marker and command, so settings refused here throw before
    // this method has written part of a job.
    CheckSettings();
    if (!W(kWNoRemoteBlock)) CheckRemoteSettings();

    const int64_t print_v = job_.print_v_res;
    // Converts widths to units of the print vertical resolution, the same units as page_length,
    // because both go out in one paper size command.
    const int64_t hscale = 10 * print_v / job_.input_h_res;
    const int64_t vscale = VScale();
    const bool wide = W(kWWideCommands);  // 32-bit page commands and the extended unit

    // The opening marker, the wake-up run and the packet-mode string.
    if (!W(kWNoMarkers)) spooler_->Marker(9);
    if (W(kWSecondCommandSet) && F3(kF3WakeUpRun)) {
        const uint8_t wake = 0x11;
        for (int i = 0; i < 16384; ++i) spooler_->Write(&wake, 1);
    }
    if (F2(kF2PacketString)) Put(PrinterCommand::PacketModeString(buf_, kBufferSize));

    // The printer is reset twice before the remote settings block.
    Put(PrinterCommand::Initialize(buf_, kBufferSize));
    Put(PrinterCommand::Initialize(buf_, kBufferSize));
    if (!W(kWNoRemoteBlock)) {
        WriteRemoteSettings();
        if (W(kWNoMarkers)) PutZeros(24);
    }

    // Graphics mode, unit and print direction.
    Put(PrinterCommand::SetGraphicsMode(buf_, kBufferSize));
    if (!wide) {
        // The unit is given in 1/3600 inch, so 720 gives 5 and 360 gives 10.
        Put(PrinterCommand::SetUnit(buf_, kBufferSize, static_cast<uint8_t>(3600 / print_v)));
    } else {
        Put(PrinterCommand::SetUnitEx(buf_, kBufferSize, static_cast<uint16_t>(job_.print_v_res),
                                      static_cast<uint16_t>(job_.print_h_res)));
    }
    unsigned short ext80 = 0;
    // A nonzero extension value forces direction 1 whatever the parameters say. With no device, a
    // failed read or a zero value, param_.direction decides.
    const bool uni =
        !W(kWSecondCommandSet) && device_ != nullptr && device_->GetExt80(&ext80) && ext80 != 0;
    Put(PrinterCommand::SetDirection(buf_, kBufferSize, (uni || param_.direction == 0) ? 1 : 0));

    // Weave mode, paper load and ESC ( e.
    if (!W(kWSecondCommandSet)) {
        Put(PrinterCommand::SetWeaveMode(buf_, kBufferSize, param_.weave_kind2 != 0 ? 1 : 0));
    }
    if (!W(kWPaperHandling) && !W(kWSecondCommandSet) && !F3(kF3PaperCommands)) {
        // Source 2 loads '2', source 8 loads 'F', and other sources load '1'.
        const uint8_t load = job_.paper_source == 2 ? '2' : job_.paper_source == 8 ? 'F' : '1';
        Put(PrinterCommand::SetPaperLoad(buf_, kBufferSize, load));
    }
    if (!W(kWSecondCommandSet)) {
        Put(wide ? PrinterCommand::SetEscParenEAlt(buf_, kBufferSize, param_.esc_e_value)
                 : PrinterCommand::SetEscParenE(buf_, kBufferSize, param_.esc_e_value));
    }

    // Page length in units of the print vertical resolution.
    const uint32_t page_length = static_cast<uint32_t>(Scaled(job_.paper_length, vscale));
    // Kept as a lambda because one roll-paper path sends the page length a second time after its
    // move.
    auto put_page_length = [&] {
        Put(wide ? PrinterCommand::SetPageLength32(buf_, kBufferSize, page_length)
                 : PrinterCommand::SetPageLength(buf_, kBufferSize, static_cast<uint16_t>(page_length)));
    };
    put_page_length();

    // Page format: the top and bottom of the printable area.  Negative tops
    // are sent as two's complement.
    int64_t height = job_.image_height;
    // With the second size, the geometry's height is used only when T4 auto is also on and a
    // geometry exists; otherwise image_height2 applies.
    if (Option(kOptionSecondSize) && Option(kOptionT4Auto) && job_.geometry != nullptr) {
        height = job_.geometry->image_height;
    } else if (Option(kOptionSecondSize)) {
        height = job_.image_height2;
    }
    // A top of -14 goes out as 0xFFF2 in the 16-bit form and 0xFFFFFFF2 in the wide one.
    auto put_format = [&](int64_t top, int64_t bottom) {
        const uint32_t t = static_cast<uint32_t>(top);
        const uint32_t b = static_cast<uint32_t>(bottom);
        Put(wide ? PrinterCommand::SetPageFormat32(buf_, kBufferSize, t, b)
                 : PrinterCommand::SetPageFormat(buf_, kBufferSize, static_cast<uint16_t>(t),
                                                 static_cast<uint16_t>(b)));
    };
    if (!Roll()) {
        const bool t4 = Option(kOptionT4Auto);
        const int64_t m1 = t4 ? param_.t4auto_top_correction : param_.top_correction;
        const int64_t m2 = t4 ? param_.t4auto_bottom_correction : param_.bottom_correction;
        const int64_t top = job_.top_margin;
        // Positive corrections widen the area at both ends. With vscale 20, a top margin of 42 and
        // a height of 1000, the top is 84 - m1 and the bottom 2084 + m2.
        put_format(vscale * top / 10 - m1, vscale * (height + top) / 10 + m2);
    } else if (W(kWSecondCommandSet)) {
        int64_t s = 0;
        // The answer can be ignored because CheckSettings has already refused resolutions without
        // an entry. The bottom below counts the height alone, without this offset.
        roll_top_offset(job_.input_v_res, false, &s);
        put_format(vscale * s / 10 - param_.top_correction,
                   vscale * height / 10 + param_.bottom_correction);
    } else {
        put_format(0, vscale * height / 10);
        // Here the format starts at 0 and the top offset becomes a relative move instead. From 360
        // to 720 with the long table, the move is 20 x 283 / 10 = 566, less the top correction.
        if (!RollMoveSkipped()) {
            int64_t s = 0;
            roll_top_offset(job_.input_v_res, !W(kWShortRollOffset), &s);
            const int64_t move = vscale * s / 10 - param_.top_correction;
            Put(PrinterCommand::SetRelVPos(buf_, kBufferSize, static_cast<uint16_t>(move)));
            put_page_length();
        }
    }

    // Paper size, ESC ( S, and ESC ( K or the black colour of a grey job.
    if (W(kWPaperSize)) {
        Put(PrinterCommand::SetPaperSize(buf_, kBufferSize, static_cast<uint32_t>(Scaled(job_.paper_width, hscale)),
                                         page_length));
    }
    if (F2(kF2EscS)) Put(PrinterCommand::SetEscParenS(buf_, kBufferSize, 2));
    // A value of 0 still counts as set. Only a negative one lets the ink kind choose the colour
    // command.
    if (param_.esc_k_value >= 0) {
        Put(PrinterCommand::SetEscParenK(buf_, kBufferSize, static_cast<uint16_t>(param_.esc_k_value)));
    } else if (job_.ink_kind == 0) {
        Put(PrinterCommand::SetColor(buf_, kBufferSize, PrinterCommand::ColorCode(3)));
    }

    // The closing escape and zeros, or the closing marker.
    if (W(kWNoMarkers)) {
        Put(PrinterCommand::Escape(buf_, kBufferSize));
        PutZeros(27);
    } else {
        spooler_->Marker(10);
    }
}

// Sends nothing for a single copy. CE and CG go out in separate remote sessions with zeros between
// them, and CG carries the copies beyond the first, so a count of 3 sends 2.
void PageCommandWriter::WriteCopyCommands() {
    if (!Option(kOptionCopyCommands) || job_.copy_count <= 1) return;
    Put(PrinterCommand::Initialize(buf_, kBufferSize));
    Put(PrinterCommand::EnterRemoteMode(buf_, kBufferSize));
    Put(PrinterCommand::SetRemoteCE(buf_, kBufferSize));
    Put(PrinterCommand::ExitRemoteMode(buf_, kBufferSize));
    PutZeros(45);
    Put(PrinterCommand::EnterRemoteMode(buf_, kBufferSize));
    Put(PrinterCommand::SetRemoteCG(buf_, kBufferSize, static_cast<uint16_t>(job_.copy_count - 1)));
    Put(PrinterCommand::ExitRemoteMode(buf_, kBufferSize));
    PutZeros(24);
}

void PageCommandWriter::AdvancePaper() {
    // The roll advance is a signed 16-bit decision item.
    const int d = static_cast<int16_t>(param_.roll_advance);
    if (d < 0) {
        Put(PrinterCommand::LineFeed(buf_, kBufferSize));
        Put(PrinterCommand::LineFeed(buf_, kBufferSize));
        return;
    }
    if (d <= 255) {
        Put(PrinterCommand::SetLineSpacing(buf_, kBufferSize, static_cast<uint8_t>(d)));
        Put(PrinterCommand::LineFeed(buf_, kBufferSize));
    } else {
        // The spacing is a single byte, so longer advances are split: 600 becomes two feeds of 255
        // and one of 90, while 510 needs no remainder feed.
        Put(PrinterCommand::SetLineSpacing(buf_, kBufferSize, 255));
        for (int i = 0; i < d / 255; ++i) Put(PrinterCommand::LineFeed(buf_, kBufferSize));
        const int r = d % 255;
        if (r != 0) {
            Put(PrinterCommand::SetLineSpacing(buf_, kBufferSize, static_cast<uint8_t>(r)));
            Put(PrinterCommand::LineFeed(buf_, kBufferSize));
        }
    }
    // Line spacing stays in force for later line feeds, so it is put back to 60 after the advance.
    Put(PrinterCommand::SetLineSpacing(buf_, kBufferSize, 60));
}

void PageCommandWriter::WritePageEnd() {
    const bool roll = Roll();
    const bool roll_forms = W(kWEx05) && W(kWShortRollOffset);

    // The two eject forms return early and so send no copy commands. In other cases the eject flag
    // does not change the page end.
    if (eject_ != 0 && W(kWSecondCommandSet)) {
        spooler_->Marker(3);
        Put(PrinterCommand::Initialize(buf_, kBufferSize));
        Put(PrinterCommand::EnterRemoteMode(buf_, kBufferSize));
        Put(PrinterCommand::SetRemoteAC(buf_, kBufferSize, 0x41));
        Put(PrinterCommand::ExitRemoteMode(buf_, kBufferSize));
        Put(PrinterCommand::FormFeed(buf_, kBufferSize));
        spooler_->Marker(4);
        return;
    }
    if (eject_ != 0 && roll_forms && roll) {
        spooler_->Marker(3);
        AdvancePaper();
        spooler_->Marker(4);
        return;
    }

    spooler_->Marker(3);
    if (W(kWSecondCommandSet)) {
        // The second command set asks for paper source 7 before adding this line feed; the sheet
        // branch below needs only the option and a raster position of 0.
        if (job_.paper_source == 7 && Option(kOptionFeedOut) && last_raster_pos_ == 0) {
            Put(PrinterCommand::LineFeed(buf_, kBufferSize));
        }
        Put(PrinterCommand::FormFeed(buf_, kBufferSize));
    } else if (!roll) {
        if (Option(kOptionFeedOut) && last_raster_pos_ == 0) Put(PrinterCommand::LineFeed(buf_, kBufferSize));
        Put(PrinterCommand::FormFeed(buf_, kBufferSize));
        WriteCopyCommands();
    } else if (roll_forms && Option(kOptionRollAdvance)) {
        AdvancePaper();
        WriteCopyCommands();
    } else if (roll_forms) {
        Put(PrinterCommand::FormFeed(buf_, kBufferSize));
        if (Option(kOptionFeedOut)) {
            // Line feeds and form feeds for the pages of the roll that have
            // not been fed out yet.  A raster position past the end of the
            // pages printed so far leaves nothing to feed; a zero page length
            // feeds nothing.
            const int64_t length = Scaled(job_.image_height, VScale());
            if (length > 0) {
                // Signed 64-bit arithmetic keeps a raster position past the pages negative instead
                // of wrapping. With 3 pages of length 1000 and a last position of 1200, rest is
                // 1800 and one more page is fed.
                const int64_t rest = int64_t{page_num_} * length - int64_t{last_raster_pos_};
                const int64_t n = rest > 0 ? rest / length : 0;
                for (int64_t i = 0; i < n; ++i) {
                    // The form feed above already covers one page. With 3 pages and position 0, n
                    // is 3 and the first round is skipped, leaving two pairs of feeds.
                    if (i == 0 && n == page_num_) continue;
                    Put(PrinterCommand::LineFeed(buf_, kBufferSize));
                    Put(PrinterCommand::FormFeed(buf_, kBufferSize));
                }
            }
        }
        if (Option(kOptionPageExtent) && Option(kOptionRollLoadC)) {
            Put(PrinterCommand::SetPaperLoad(buf_, kBufferSize, 'C'));
        }
        WriteCopyCommands();
    } else {
        // Roll paper without both roll switches gets no feed at all, only the copy commands.
        WriteCopyCommands();
    }
    spooler_->Marker(4);
}

void PageCommandWriter::WriteJobEnd() {
    spooler_->Marker(1);
    Put(PrinterCommand::Initialize(buf_, kBufferSize));
    Put(PrinterCommand::EnterRemoteMode(buf_, kBufferSize));
    // Roll paper sends 0, other paper 2.
    if (F2(kF2Ir)) Put(PrinterCommand::SetRemoteIR(buf_, kBufferSize, Roll() ? 0 : 2));
    const bool dp = F2(kF2Dp) && (Option(kOptionDpOne) || Option(kOptionDpTwo));
    // There are three outcomes: without DP only LD is sent; with DP at the job end or an eject, DP
    // goes before LD; with DP otherwise, neither is sent.
    if (!dp) {
        Put(PrinterCommand::SetRemoteLD(buf_, kBufferSize));
    } else if (Option(kOptionDpAtEnd) || eject_ != 0) {
        Put(PrinterCommand::SetRemoteDP(buf_, kBufferSize, 0));
        Put(PrinterCommand::SetRemoteLD(buf_, kBufferSize));
    }
    if (F2(kF2Je) && !Option(kOptionNoJobTexts)) Put(PrinterCommand::SetRemoteJE(buf_, kBufferSize));
    Put(PrinterCommand::ExitRemoteMode(buf_, kBufferSize));
    if (F2(kF2TrailingZeros)) PutZeros(3);
    spooler_->Marker(2);
    // Flushed after the last marker so that the marker is covered too.
    spooler_->Flush();
}
