// Optional device values of a job and their wrapper.
//
// The job settings record may point to a device record (version 1 or 2).
// Each value is named by its flag bit and is valid only when that bit is
// set; values 0x80, 0x100 and 0x200 exist from version 2 on.
#pragma once

#include <cstddef>
#include <cstdint>

struct DEVICE_EXT_STRUCT_tag {
    uint16_t version;   // 1 or 2
    uint32_t flags;     // which of the values below are valid
    int32_t value_01;
    int16_t value_02;
    int16_t value_04;
    uint16_t value_08;
    uint16_t value_10;
    int32_t value_20;
    int16_t value_40;
    uint16_t value_80;   // version 2
    uint16_t value_100;  // version 2
    int16_t value_200;   // version 2
};

// Size in bytes of a device record of the given version (version 0: the
// version alone; version 1: up to value 0x40; any other: the whole record).
size_t device_ext_size(uint16_t version);

// Upgrades a device record to version 2.  A version-1 record is read at its
// own size: only flag bits 0x7F are kept and values 0x80, 0x100 and 0x200
// read 0.  Answers 1, or 0 for a null pointer or version 0.
extern "C" int upgrade_device_ext(const void* source, DEVICE_EXT_STRUCT_tag* destination);

namespace inkdrv {

// The job's copy of the device record.  A getter gives its value (answer 1)
// only when the object is initialised, the record's version is not 0, the
// value's flag bit is set and, for values 0x80, 0x100 and 0x200, the version
// is at least 2; otherwise it writes 0 and answers 0.
class DeviceExtension {
public:
    DeviceExtension();

    // Copies the record (read at its own version's size) and marks the
    // object initialised; null clears it and marks it not initialised.
    void Reset(const DEVICE_EXT_STRUCT_tag* record);

    int IsInit() const { return initialised_; }
    int Get_version(uint16_t* out) const;

    int GetExt01(int* out) const;
    int GetExt02(short* out) const;
    int GetExt04(short* out) const;
    int GetExt08(unsigned short* out) const;
    int GetExt10(unsigned short* out) const;
    int GetExt20(int* out) const;
    int GetExt40(short* out) const;
    int GetExt80(unsigned short* out) const;
    int GetExt100(unsigned short* out) const;
    int GetExt200(short* out) const;

private:
    bool Has(uint32_t flag, uint16_t min_version) const;

    DEVICE_EXT_STRUCT_tag record_;
    int initialised_;
};

}  // namespace inkdrv
