// Writer of everything in the printer stream that is not raster data: the
// job header (with the remote settings block), the page-end sequence after
// each page and the job-end sequence.  Each command is built into the
// writer's 256-byte command buffer and handed to the job's Spooler; spooler
// markers frame the three sequences (header 9/10, page end 3/4, job end
// 1/2), which shows in the stream when the spooler frames packets.
//
// What is sent follows the command flag words W, F2 and F3 of the decision
// tables (kW*, kF2*, kF3*) and the job's option bits.  W's second command set
// (kWSecondCommandSet) sends no PM, weave mode, paper load or ESC ( e, adds
// JU, IK, EX 14, AC and PH to the remote block, and ejects a page through
// the remote AC command.
//
// A write that the host's callback refuses makes the Spooler throw "Spooler
// Exception" out of every operation.  Settings that no command can express
// (zero resolutions, roll paper at an input resolution without a top offset,
// a dot table longer than its 100 bytes) throw "Illegal Parameter Exception"
// before the header writes anything.
#pragma once

#include <cstdint>
#include <ctime>

#include "driver/foundation/export.h"
#include "driver/job/records/device_extension.h"
#include "driver/job/records/job_settings.h"
#include "driver/job/settings/printer_param.h"
#include "driver/output/command/local_time.h"
#include "driver/output/spool/spooler.h"

class PageCommandWriter {
public:
    static constexpr unsigned kBufferSize = 256;

    // Copies both settings blocks and keeps the two pointers (neither is
    // owned; device may be null).  Writes nothing.  Throws "Illegal Parameter
    // Exception" for a null settings record, parameter record or spooler.
    PageCommandWriter(const JOB_SETTING_STRUCT_tag* settings, const PRINTER_PARAM_STRUCT_tag* param,
                      inkdrv::Spooler* spooler, inkdrv::DeviceExtension* device);
    ~PageCommandWriter();

    PageCommandWriter(const PageCommandWriter&) = delete;
    PageCommandWriter& operator=(const PageCommandWriter&) = delete;

    // The job header, once per job before the first page.  The records the
    // settings point to (texts, page extent, raw bytes, geometry block) are
    // read here and must still be alive.
    void WriteJobStart();
    // The page-end sequence, after the page's raster data.
    void WritePageEnd();
    // The job-end sequence, ending with a flush of the spooler.
    void WriteJobEnd();

    // The remote settings block of the header (enter remote mode ... exit).
    void WriteRemoteSettings();
    // The roll-paper advance by the roll advance value.
    void AdvancePaper();
    // Spooler::Write of the first n bytes of the command buffer.
    void WriteBuffer(uint16_t n);

    // Members that the job sets right before each page end.
    void SetEjectFlag(int eject);
    INKDRV_EXPORT void SetPageNum(int page);
    INKDRV_EXPORT void SetLastRasterAbsVPos(uint32_t position);

    // Replaces the clock of the remote date-and-time command (null: the
    // system clock).
    void SetClock(inkdrv::ClockFunc clock, void* user);

    // The printer's paper byte and flag for a paper code; codes outside the
    // table give 0xFF and 0xFF.
    static void MapPaperCode(int paper_code, uint8_t* paper_byte, uint8_t* flag);

private:
    // Whether a bit of a command flag word (a kW*, kF2* or kF3* mask) or an
    // option bit of the job is set.
    bool W(uint16_t mask) const { return (param_.flag_w & mask) != 0; }
    bool F2(uint16_t mask) const { return (param_.flag_f2 & mask) != 0; }
    bool F3(uint32_t mask) const { return (param_.flag_f3 & mask) != 0; }
    bool Option(JobOptionBit bit) const;
    bool Roll() const;
    // Whether a roll-paper header without the second command set leaves out
    // the move to the top offset and the repeated page length.
    bool RollMoveSkipped() const;
    // 10 x print vertical resolution / input vertical resolution (0 without
    // an input resolution).
    int64_t VScale() const;
    // A length of d input dots in units of 1/(print vertical resolution)
    // inch, for a scale in tenths; truncates toward zero.
    static int64_t Scaled(int64_t d, int64_t scale) { return d * scale / 10; }
    // Throw "Illegal Parameter Exception" for settings no command can state:
    // of the header, and of the remote settings block.
    void CheckSettings() const;
    void CheckRemoteSettings() const;
    // Sends n bytes of the command buffer; a builder that wrote nothing (the
    // command could not be built) is an illegal parameter.
    void Put(uint16_t n);
    // Sends the builder's bytes, even none (for zero-length fills).
    void PutZeros(int n);
    void WriteJobText(bool js, const char* text, uint32_t length);
    void WriteSnGroup();
    void WriteDrPairs();
    void WriteCopyCommands();

    JOB_SETTING_STRUCT_tag job_;
    PRINTER_PARAM_STRUCT_tag param_;
    int eject_ = 0;
    inkdrv::DeviceExtension* device_;
    int page_num_ = 0;
    uint32_t last_raster_pos_ = 0;
    uint8_t buf_[kBufferSize] = {};
    inkdrv::Spooler* spooler_;
    inkdrv::ClockFunc clock_ = nullptr;
    void* clock_user_ = nullptr;
};
