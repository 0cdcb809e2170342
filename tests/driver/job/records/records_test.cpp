/*
 * Checks how job and device records of older versions are brought to the newest layout, how the
 * getters over a device record decide what to give out, and how a job is copied together with the
 * records it points to. Old-version inputs are cut on the heap to the size of their version and
 * outputs are prefilled with a pattern, so reading too far and leaving a field unwritten both
 * show. The builders give fields telltale values, so a value in the wrong place fails a
 * comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "driver/job/records/device_extension.h"
#include "driver/job/records/job_settings.h"
#include "support/job_settings.h"

namespace {

// A record of exactly `size` bytes on the heap, so that any read beyond the
// caller's record is caught by the address sanitizer.
template <typename T>
std::unique_ptr<uint8_t[]> exact_copy(const T& record, size_t size) {
    // size may be at most sizeof(T), since that many bytes are read from the record. Cutting off
    // the tail is enough to make an older record because the tests treat older layouts as leading
    // parts of the newest one.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    std::memcpy(bytes.get(), &record, size);
    return bytes;
}

// The shared colour job with the fields that only some versions carry set,
// and values that tell fields apart.
JOB_SETTING_STRUCT_tag numbered_record(uint16_t version) {
    // Ink kind 3, paper size 9 and page extra 0xFFFF, which the checks below expect, come from the
    // shared job.
    JOB_SETTING_STRUCT_tag r = inkdrv::testing::ColorSheetSettings();
    r.version = version;
    r.print_v_res = 1440;
    r.ink_set = 6;  // versions 1 and 2 take the ink kind (3) instead
    r.selection_value = 12;
    r.out_tray = 2;
    return r;
}

TEST(JobSettingsUpgrade, EachVersionReadsOnlyItsOwnFields) {
    // The upgrade passes these pointers through, so the checks compare addresses, not contents.
    static const RAW_BYTES_STRUCT_tag raw{nullptr, 0};
    static const PAGE_EXTENT_STRUCT_tag extent{1, 1, 0, 100};
    static const GEOMETRY_BLOCK_STRUCT_tag geometry{};
    static const DEVICE_EXT_STRUCT_tag device{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        uint16_t version;
        bool raw, extent, v4, geometry, tray;
        int32_t ink_set;
    };
    // Fields arrive in steps: raw bytes with version 2, page extent and a separate ink set with 3,
    // selection value, device record and settings string with 4, geometry with 5 and the output
    // tray with 6.
    const Case cases[] = {
        {1, false, false, false, false, false, 3},  // ink set = ink kind
        {2, true, false, false, false, false, 3},
        {3, true, true, false, false, false, 6},
        {4, true, true, true, false, false, 6},
        {5, true, true, true, true, false, 6},
        {6, true, true, true, true, true, 6},
        {7, true, true, true, true, true, 6},  // read as version 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        JOB_SETTING_STRUCT_tag full = numbered_record(c.version);
        full.raw_bytes = &raw;
        full.page_extent = &extent;
        full.settings_string = "abc";
        full.device_ext = &device;
        full.geometry = &geometry;
        auto bytes = exact_copy(full, job_settings_size(c.version));
        JOB_SETTING_STRUCT_tag out;
        // Without the fill, a field that the upgrade left unwritten might hold 0 by chance and
        // pass.
        std::memset(&out, 0x5A, sizeof out);
        ASSERT_EQ(1, upgrade_job_param(bytes.get(), &out));
        EXPECT_EQ(6, out.version);
        EXPECT_EQ(3, out.ink_kind);
        EXPECT_EQ(1440, out.print_v_res);
        EXPECT_EQ(9, out.paper_size);
        EXPECT_EQ(0xFFFF, out.page_extra);
        EXPECT_EQ(c.raw ? &raw : nullptr, out.raw_bytes);
        EXPECT_EQ(c.ink_set, out.ink_set);
        EXPECT_EQ(c.extent ? &extent : nullptr, out.page_extent);
        EXPECT_EQ(c.v4 ? 12 : 0, out.selection_value);
        EXPECT_EQ(c.v4 ? &device : nullptr, out.device_ext);
        EXPECT_EQ(c.v4, out.settings_string != nullptr);
        EXPECT_EQ(nullptr, out.selection_bytes);
        EXPECT_EQ(c.geometry ? &geometry : nullptr, out.geometry);
        EXPECT_EQ(c.tray ? 2 : 0, out.out_tray);
    }
}

TEST(JobSettingsUpgrade, RefusesVersionZeroAndNull) {
    JOB_SETTING_STRUCT_tag in = numbered_record(0), out{};
    EXPECT_EQ(0, upgrade_job_param(&in, &out));
    EXPECT_EQ(0, upgrade_job_param(nullptr, &out));
    // A valid version leaves the null output as the only reason for the refusal.
    in.version = 6;
    EXPECT_EQ(0, upgrade_job_param(&in, nullptr));
}

// Ten values match the ten flag bits 0x001 to 0x200, so flags 0x3FF mark them all present. No two
// values are equal, which exposes a getter that reads its neighbour.
DEVICE_EXT_STRUCT_tag full_device(uint16_t version, uint32_t flags) {
    DEVICE_EXT_STRUCT_tag d{};
    d.version = version;
    d.flags = flags;
    d.value_01 = -7;
    d.value_02 = -100;
    d.value_04 = 4;
    d.value_08 = 300;
    d.value_10 = 50;
    d.value_20 = 32;
    d.value_40 = -40;
    d.value_80 = 3;
    d.value_100 = 2;
    d.value_200 = -2;
    return d;
}

TEST(DeviceUpgrade, VersionOneIsReadAtItsOwnSize) {
    // The flags claim ten values, but version 1 ends at value_40, so the upgrade keeps 0x3FF &
    // 0x7F = 0x7F.
    auto bytes = exact_copy(full_device(1, 0x3FF), device_ext_size(1));
    DEVICE_EXT_STRUCT_tag out;
    std::memset(&out, 0x5A, sizeof out);
    ASSERT_EQ(1, upgrade_device_ext(bytes.get(), &out));
    EXPECT_EQ(2, out.version);
    EXPECT_EQ(0x7Fu, out.flags);
    EXPECT_EQ(-40, out.value_40);
    EXPECT_EQ(0, out.value_80);
    EXPECT_EQ(0, out.value_100);
    EXPECT_EQ(0, out.value_200);

    inkdrv::DeviceExtension ext;
    ext.Reset(&out);
    // Starts nonzero to show that a refused getter still writes 0.
    unsigned short v80 = 9;
    EXPECT_EQ(0, ext.GetExt80(&v80));
    EXPECT_EQ(0, v80);
    short v40 = 0;
    EXPECT_EQ(1, ext.GetExt40(&v40));
    EXPECT_EQ(-40, v40);
}

TEST(DeviceUpgrade, VersionTwoIsCopiedWholeAndZeroRefused) {
    DEVICE_EXT_STRUCT_tag in = full_device(2, 0x3FF), out{};
    ASSERT_EQ(1, upgrade_device_ext(&in, &out));
    EXPECT_EQ(0x3FFu, out.flags);
    EXPECT_EQ(-2, out.value_200);
    in.version = 0;
    EXPECT_EQ(0, upgrade_device_ext(&in, &out));
    EXPECT_EQ(0, upgrade_device_ext(nullptr, &out));
}

TEST(DeviceExtension, GettersFollowPresenceVersionAndFlag) {
    inkdrv::DeviceExtension ext;
    uint16_t version = 7;
    int i = 5;
    short s = 5;
    unsigned short u = 5;

    // Not initialised: every getter answers 0 and writes 0.
    EXPECT_EQ(0, ext.IsInit());
    EXPECT_EQ(0, ext.Get_version(&version));
    EXPECT_EQ(0, version);
    EXPECT_EQ(0, ext.GetExt01(&i));
    EXPECT_EQ(0, i);
    EXPECT_EQ(0, ext.GetExt200(&s));
    EXPECT_EQ(0, s);

    // Only bit 0x20 is set, so value_01 must read as 0 although the record holds -7.
    DEVICE_EXT_STRUCT_tag d = full_device(2, 0x20);
    ext.Reset(&d);
    EXPECT_EQ(1, ext.IsInit());
    EXPECT_EQ(1, ext.GetExt20(&i));
    EXPECT_EQ(32, i);
    EXPECT_EQ(0, ext.GetExt01(&i));  // flag clear
    EXPECT_EQ(0, i);

    d = full_device(2, 0x3FF);
    // Reset is repeated after each change to d, so the test does not depend on whether the object
    // keeps a pointer or a copy.
    ext.Reset(&d);
    struct Got {
        int answer;
        long value;
    };
    // Braced initialisers run left to right, so each getter fills i, s or u before the same pair
    // reads it, and the variables can be reused.
    const Got got[] = {
        {ext.GetExt01(&i), i}, {ext.GetExt02(&s), s},   {ext.GetExt04(&s), s},
        {ext.GetExt08(&u), u}, {ext.GetExt10(&u), u},   {ext.GetExt20(&i), i},
        {ext.GetExt40(&s), s}, {ext.GetExt80(&u), u},   {ext.GetExt100(&u), u},
        {ext.GetExt200(&s), s},
    };
    const long want[] = {-7, -100, 4, 300, 50, 32, -40, 3, 2, -2};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(1, got[k].answer) << k;
        EXPECT_EQ(want[k], got[k].value) << k;
    }
    EXPECT_EQ(1, ext.Get_version(&version));
    EXPECT_EQ(2, version);

    d.version = 0;  // a version-0 record gives nothing
    ext.Reset(&d);
    EXPECT_EQ(0, ext.GetExt20(&i));
    EXPECT_EQ(0, i);

    // A version-1 record handed over directly is read at its own size.
    auto bytes = exact_copy(full_device(1, 0x3FF), device_ext_size(1));
    // The cast claims a full record, but the buffer ends with version 1, so the version has to be
    // looked at before any later field. GetExt80 answers 0 although its flag is set.
    ext.Reset(reinterpret_cast<const DEVICE_EXT_STRUCT_tag*>(bytes.get()));
    EXPECT_EQ(1, ext.GetExt40(&s));
    EXPECT_EQ(0, ext.GetExt80(&u));

    ext.Reset(nullptr);
    EXPECT_EQ(0, ext.IsInit());
    EXPECT_EQ(0, ext.GetExt40(&s));
}

TEST(JobSettingsCopy, OwnsEveryRecordItPointsTo) {
    uint8_t raw_data[] = {1, 2, 3};
    auto raw = std::make_unique<RAW_BYTES_STRUCT_tag>(RAW_BYTES_STRUCT_tag{raw_data, 3});
    auto extent = std::make_unique<PAGE_EXTENT_STRUCT_tag>(PAGE_EXTENT_STRUCT_tag{1, 2, 42, 4242});
    std::string text = "settings";
    // Flag 0x80 does not belong to version 1, hence the 0x7F expected after the copy.
    auto device = std::make_unique<DEVICE_EXT_STRUCT_tag>(full_device(1, 0xFF));
    uint8_t sel_bytes[] = {9, 8};
    std::string ju = "ju-text", js = "js";
    // js has text but length 0, so the copy must go by the length and give a null pointer.
    auto sel = std::make_unique<SELECTION_BYTES_STRUCT_tag>(SELECTION_BYTES_STRUCT_tag{
        1, sel_bytes, 2, ju.data(), static_cast<uint32_t>(ju.size()), js.data(), 0});
    auto geometry = std::make_unique<GEOMETRY_BLOCK_STRUCT_tag>(GEOMETRY_BLOCK_STRUCT_tag{0, 1, 2, 3, 4, 5, 6});

    JOB_SETTING_STRUCT_tag in = numbered_record(6);
    in.raw_bytes = raw.get();
    in.page_extent = extent.get();
    in.settings_string = text.c_str();
    in.device_ext = device.get();
    in.selection_bytes = sel.get();
    in.geometry = geometry.get();

    inkdrv::JobSettingsCopy copy;
    ASSERT_EQ(1, copy.Assign(&in));
    // The caller's records go away.
    raw.reset();
    extent.reset();
    device.reset();
    sel.reset();
    geometry.reset();
    text.assign(100, 'x');
    ju.assign(100, 'y');
    // The arrays behind the records change too, so copying only the records that point to them
    // would not pass.
    raw_data[0] = 0x77;
    sel_bytes[0] = 0x77;

    const JOB_SETTING_STRUCT_tag* s = copy.Get();
    ASSERT_NE(nullptr, s->raw_bytes);
    EXPECT_EQ(3u, s->raw_bytes->count);
    EXPECT_EQ(0, std::memcmp(s->raw_bytes->bytes, "\x01\x02\x03", 3));
    ASSERT_NE(nullptr, s->page_extent);
    EXPECT_EQ(4242, s->page_extent->end);
    EXPECT_STREQ("settings", s->settings_string);
    ASSERT_NE(nullptr, s->device_ext);
    EXPECT_EQ(2, s->device_ext->version);  // upgraded
    EXPECT_EQ(0x7Fu, s->device_ext->flags);
    ASSERT_NE(nullptr, s->selection_bytes);
    EXPECT_EQ(9, s->selection_bytes->bytes[0]);
    EXPECT_EQ(8, s->selection_bytes->bytes[1]);
    EXPECT_EQ(0, std::memcmp(s->selection_bytes->ju_text, "ju-text", 7));
    EXPECT_EQ(7u, s->selection_bytes->ju_length);
    EXPECT_EQ(nullptr, s->selection_bytes->js_text);  // length 0
    ASSERT_NE(nullptr, s->geometry);
    EXPECT_EQ(6, s->geometry->initial_blank_lines);

    // Selection bytes outside 1..7 are never used as keys and are not kept.
    uint8_t eight[8] = {};
    SELECTION_BYTES_STRUCT_tag sel8{0, eight, 8, nullptr, 0, nullptr, 0};
    in = numbered_record(6);
    in.selection_bytes = &sel8;
    ASSERT_EQ(1, copy.Assign(&in));
    // The count stays 8 while the pointer is null, so a reader has to test the pointer and not
    // rely on the count.
    EXPECT_EQ(nullptr, copy.Get()->selection_bytes->bytes);
    EXPECT_EQ(8, copy.Get()->selection_bytes->count);

    in.version = 0;
    EXPECT_EQ(0, copy.Assign(&in));
    EXPECT_EQ(0, copy.Assign(nullptr));
}

}  // namespace
