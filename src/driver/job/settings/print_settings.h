// Print settings of a job: the job settings copy, the decoded option bits,
// the refused option combinations and the decision records loaded from the
// built-in decision tables into PRINTER_PARAM_STRUCT_tag.
#pragma once

#include <cstdint>

#include "driver/job/records/device_extension.h"
#include "driver/job/records/job_settings.h"
#include "driver/job/settings/printer_param.h"
#include "driver/job/settings/table_loader.h"

namespace inkdrv {

class PrintSettings {
public:
    // Builds the settings from a job settings record (upgraded to version 6
    // on the way in) with the library's decision tables.  Throws "Illegal
    // Parameter Exception" for a refused record and "Load Resource
    // Exception" when a decision record cannot be loaded or applied.
    explicit PrintSettings(const JOB_SETTING_STRUCT_tag* settings);
    // The same with another table lookup.
    PrintSettings(const JOB_SETTING_STRUCT_tag* settings, TableLookup lookup);
    ~PrintSettings();

    PrintSettings(const PrintSettings&) = delete;
    PrintSettings& operator=(const PrintSettings&) = delete;

    // The version-6 job settings copy; every record it points to is owned by
    // this object and lives as long as it does.
    const JOB_SETTING_STRUCT_tag* GetJobSettings() const { return job_.Get(); }
    const PRINTER_PARAM_STRUCT_tag* GetPrinterParam() const { return &param_; }
    DeviceExtension* GetDeviceExtension() { return &device_; }
    const DeviceExtension* GetDeviceExtension() const { return &device_; }
    int GetPlaneCount() const { return param_.plane_count; }

    // Planes of an ink kind: 0 -> 1, 1 -> 4, 2 -> 3, 3 -> 6, 4, 6, 7 -> 7,
    // any other kind 0.
    static int GetInkCount(int ink_kind);

    // Loads one decision record and applies its items: 1, or 0 for an
    // unknown record id or items that fail their checks.  Throws "Load
    // Resource Exception" when the tables cannot be read.
    int LoadRecord(uint16_t id);
    // Fills the selection keys for a record: 1, or 0 for an unknown id.
    int MakeQuery(SelectKeyRecord* record, uint16_t id) const;
    // Applies the items of a loaded record: 1, or 0 when they fail.
    int ParseRecord(KeyValueList& list, uint16_t id);
    // Places the items of a dot-table record into a 100-byte table with the
    // given base: 1, or 0 for a value of 0xFFFF, an unknown item id or a
    // byte outside the table.
    int ParseDotTable(KeyValueList& list, uint8_t* table, int base) const;

private:
    void Build(const JOB_SETTING_STRUCT_tag* settings);
    void Load(uint16_t id);
    int ParseFlagRecord(const KeyValueList& list);
    int ParseStream(KeyValueList& list);
    int ParseDotRecord(KeyValueList& list);
    bool Option(JobOptionBit bit) const;

    JobSettingsCopy job_;
    PRINTER_PARAM_STRUCT_tag param_;
    DeviceExtension device_;
    ResourceTableLoader loader_;
    int first_pairs_used_ = 0;
    int second_pairs_used_ = 0;
};

}  // namespace inkdrv
