/*
 * Turns a job settings record of any version into a version-6 record that no longer depends on the
 * caller's memory. upgrade_job_param makes the flat copy, whose pointers still lead to the
 * caller's records; JobSettingsCopy::Assign then copies each of those into a member and redirects
 * the pointer to it. A null pointer stays null throughout, so readers can still tell which records
 * were given.
 */
#include "driver/job/records/job_settings.h"

#include <cstring>

// Each size is the offset of the first field the next version added, so version 3 ends before
// selection_value and still includes page_extent.
size_t job_settings_size(uint16_t version) {
    switch (version) {
        case 0: return 0;
        case 1: return offsetof(JOB_SETTING_STRUCT_tag, raw_bytes);
        case 2: return offsetof(JOB_SETTING_STRUCT_tag, ink_set);
        case 3: return offsetof(JOB_SETTING_STRUCT_tag, selection_value);
        case 4: return offsetof(JOB_SETTING_STRUCT_tag, geometry);
        case 5: return offsetof(JOB_SETTING_STRUCT_tag, out_tray);
        default: return sizeof(JOB_SETTING_STRUCT_tag);
    }
}

extern "C" int upgrade_job_param(const void* source, JOB_SETTING_STRUCT_tag* destination) {
    if (source == nullptr || destination == nullptr) return 0;
    uint16_t version = 0;
    std::memcpy(&version, source, sizeof version);
    if (version == 0) return 0;
    // Read only the fields the source's version has; the rest stay 0.
    JOB_SETTING_STRUCT_tag upgraded{};
    std::memcpy(&upgraded, source, job_settings_size(version));
    // The ink_set field starts with version 3, so an older record would otherwise read 0 here
    // instead of its own ink kind.
    if (version <= 2) upgraded.ink_set = upgraded.ink_kind;
    upgraded.version = 6;
    *destination = upgraded;
    return 1;
}

namespace inkdrv {

JobSettingsCopy::JobSettingsCopy()
    : settings_{}, raw_bytes_{}, page_extent_{}, device_ext_{}, selection_{}, geometry_{} {}

int JobSettingsCopy::Assign(const void* source) {
    // Clearing first means a refused source, or an allocation failure further down, leaves Get
    // with a zero record.
    settings_ = JOB_SETTING_STRUCT_tag{};
    raw_data_.clear();
    settings_string_.clear();
    selection_data_.clear();
    ju_text_.clear();
    js_text_.clear();

    JOB_SETTING_STRUCT_tag s{};
    if (!upgrade_job_param(source, &s)) return 0;

    if (s.raw_bytes != nullptr) {
        raw_bytes_ = *s.raw_bytes;
        if (raw_bytes_.bytes != nullptr) {
            raw_data_.assign(raw_bytes_.bytes, raw_bytes_.bytes + raw_bytes_.count);
            raw_bytes_.bytes = raw_data_.data();
        }
        s.raw_bytes = &raw_bytes_;
    }
    if (s.page_extent != nullptr) {
        page_extent_ = *s.page_extent;
        s.page_extent = &page_extent_;
    }
    if (s.settings_string != nullptr) {
        settings_string_ = s.settings_string;
        s.settings_string = settings_string_.c_str();
    }
    if (s.device_ext != nullptr) {
        // Read at its own version's size; a version-0 record stays version 0,
        // which no reader accepts.
        device_ext_ = DEVICE_EXT_STRUCT_tag{};
        if (!upgrade_device_ext(s.device_ext, &device_ext_)) device_ext_ = DEVICE_EXT_STRUCT_tag{};
        s.device_ext = &device_ext_;
    }
    if (s.selection_bytes != nullptr) {
        selection_ = *s.selection_bytes;
        // The bytes are used only as selection keys, and only 1 to 7 of them.
        if (selection_.bytes != nullptr && selection_.count >= 1 && selection_.count <= 7) {
            selection_data_.assign(selection_.bytes, selection_.bytes + selection_.count);
            selection_.bytes = selection_data_.data();
        } else {
            // The count keeps the caller's value, so readers must test the pointer as well.
            selection_.bytes = nullptr;
        }
        if (selection_.ju_text != nullptr && selection_.ju_length != 0) {
            // The length decides where the text ends, not a zero byte, so ju_length must be used
            // with it.
            ju_text_.assign(selection_.ju_text, selection_.ju_length);
            selection_.ju_text = ju_text_.data();
        } else {
            selection_.ju_text = nullptr;
        }
        if (selection_.js_text != nullptr && selection_.js_length != 0) {
            js_text_.assign(selection_.js_text, selection_.js_length);
            selection_.js_text = js_text_.data();
        } else {
            selection_.js_text = nullptr;
        }
        s.selection_bytes = &selection_;
    }
    if (s.geometry != nullptr) {
        geometry_ = *s.geometry;
        s.geometry = &geometry_;
    }
    // Stored last, once its pointers all lead into this object.
    settings_ = s;
    return 1;
}

}  // namespace inkdrv
