/*
 * Reads a caller's device record without going past the end its version implies, and gives out its
 * optional values. Both ways in share copy_device_prefix: upgrade_device_ext then rewrites the
 * copy as version 2, while DeviceExtension::Reset keeps the version it finds. The getters pass
 * through Has, which decides presence, and give, which writes the value or a zero, so a value can
 * be asked for at any time, even before Reset.
 */
#include "driver/job/records/device_extension.h"

#include <cstring>

namespace {

// Copies a device record at its own version's size into a zeroed record; the
// version and flags are kept as they are.
void copy_device_prefix(const void* source, DEVICE_EXT_STRUCT_tag* destination) {
    uint16_t version = 0;
    std::memcpy(&version, source, sizeof version);
    *destination = DEVICE_EXT_STRUCT_tag{};
    // A version-1 record ends before value_80, so copying the full structure would read past it;
    // the fields not copied keep the zeros just set.
    std::memcpy(destination, source, device_ext_size(version));
}

}  // namespace

size_t device_ext_size(uint16_t version) {
    if (version == 0) return sizeof(uint16_t);  // nothing of it is ever read
    return version == 1 ? offsetof(DEVICE_EXT_STRUCT_tag, value_80) : sizeof(DEVICE_EXT_STRUCT_tag);
}

extern "C" int upgrade_device_ext(const void* source, DEVICE_EXT_STRUCT_tag* destination) {
    if (source == nullptr || destination == nullptr) return 0;
    uint16_t version = 0;
    std::memcpy(&version, source, sizeof version);
    if (version == 0) return 0;
    copy_device_prefix(source, destination);
    if (version == 1) {
        // Bits from 0x80 up have no value behind them in version 1: flags 0x1C1 become 0x41.
        destination->flags &= 0x7F;
        destination->value_80 = 0;
        destination->value_100 = 0;
        destination->value_200 = 0;
    }
    // A version above 2 is also marked 2 here, with its flags kept.
    destination->version = 2;
    return 1;
}

namespace inkdrv {

DeviceExtension::DeviceExtension() : record_{}, initialised_(0) {}

void DeviceExtension::Reset(const DEVICE_EXT_STRUCT_tag* record) {
    if (record == nullptr) {
        record_ = DEVICE_EXT_STRUCT_tag{};
        initialised_ = 0;
        return;
    }
    copy_device_prefix(record, &record_);
    initialised_ = 1;
}

int DeviceExtension::Get_version(uint16_t* out) const {
    if (out == nullptr) return 0;
    *out = initialised_ ? record_.version : 0;
    return initialised_ ? 1 : 0;
}

// Reset does not mask a version-1 record's flags, so the minimum version is what hides a stray
// 0x80 bit there.
bool DeviceExtension::Has(uint32_t flag, uint16_t min_version) const {
    return initialised_ && record_.version != 0 && record_.version >= min_version &&
           (record_.flags & flag) != 0;
}

namespace {

template <typename T, typename V>
int give(bool present, T* out, V value) {
    // A null target answers 0 even when the value is present.
    if (out == nullptr) return 0;
    *out = present ? static_cast<T>(value) : T{};
    return present ? 1 : 0;
}

}  // namespace

int DeviceExtension::GetExt01(int* out) const { return give(Has(0x01, 1), out, record_.value_01); }
int DeviceExtension::GetExt02(short* out) const { return give(Has(0x02, 1), out, record_.value_02); }
int DeviceExtension::GetExt04(short* out) const { return give(Has(0x04, 1), out, record_.value_04); }
int DeviceExtension::GetExt08(unsigned short* out) const { return give(Has(0x08, 1), out, record_.value_08); }
int DeviceExtension::GetExt10(unsigned short* out) const { return give(Has(0x10, 1), out, record_.value_10); }
int DeviceExtension::GetExt20(int* out) const { return give(Has(0x20, 1), out, record_.value_20); }
int DeviceExtension::GetExt40(short* out) const { return give(Has(0x40, 1), out, record_.value_40); }
int DeviceExtension::GetExt80(unsigned short* out) const { return give(Has(0x80, 2), out, record_.value_80); }
int DeviceExtension::GetExt100(unsigned short* out) const { return give(Has(0x100, 2), out, record_.value_100); }
int DeviceExtension::GetExt200(short* out) const { return give(Has(0x200, 2), out, record_.value_200); }

}  // namespace inkdrv
