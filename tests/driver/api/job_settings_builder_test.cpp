/*
 * Checks how BuildJobSettings turns a caller's init record into a JobDescription, and how the two
 * margin helpers convert margins to dots. Each check starts from the same colour A4 job, so a case
 * states just what differs from a job that is accepted. One test compares the built settings with
 * the shared fixture, a table covers refusals, limits and special modes, and the last test calls
 * the margin helpers directly. Results fall into three groups: 0 for success, 2 for a null, a
 * keyword or a combination that cannot be served, and 4 for dimensions or margins out of range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "driver/api/job_settings_builder.h"
#include "init_fixture.h"
#include "support/job_settings.h"

namespace inkdrv {
namespace {

// The stream is null because these tests build settings and print nothing.
PRT_INIT_STRUCT_tag ColorA4() { return ColorInit(nullptr); }

// The shared settings fixture is the record the builder makes of the colour
// A4 job, field by field.
TEST(JobSettingsBuilder, ColourJobRecord) {
    PRT_INIT_STRUCT_tag init = ColorA4();
    // Larger than the 84 dots taken off at 720 dpi, so the subtraction shows in the result instead
    // of being clamped to 0.
    init.left_margin = 100;
    JobDescription d;
    ASSERT_EQ(BuildJobSettings(&init, &d), kResultOk);
    // Compares addresses: the description points at the table's own row and holds no copy of it.
    EXPECT_EQ(d.row, &color_mode_table[3]);
    const JOB_SETTING_STRUCT_tag& s = d.settings;
    JOB_SETTING_STRUCT_tag want = testing::ColorSheetSettings();
    // The one field where this job departs from the fixture: 100 - 84 = 16 dots.
    want.left_margin = 100 - 84;
    EXPECT_EQ(s.version, want.version);
    EXPECT_EQ(s.color_flag, want.color_flag);
    EXPECT_EQ(s.ink_kind, want.ink_kind);
    EXPECT_EQ(s.input_h_res, want.input_h_res);
    EXPECT_EQ(s.input_v_res, want.input_v_res);
    EXPECT_EQ(s.print_h_res, want.print_h_res);
    EXPECT_EQ(s.print_v_res, want.print_v_res);
    EXPECT_EQ(s.paper_width, want.paper_width);
    EXPECT_EQ(s.paper_length, want.paper_length);
    EXPECT_EQ(s.image_width, want.image_width);
    EXPECT_EQ(s.image_height, want.image_height);
    EXPECT_EQ(s.image_width2, want.image_width2);
    EXPECT_EQ(s.image_height2, want.image_height2);
    EXPECT_EQ(s.left_margin, want.left_margin);
    EXPECT_EQ(s.top_margin, want.top_margin);
    EXPECT_EQ(s.media_code, want.media_code);
    EXPECT_EQ(s.bits_per_dot, want.bits_per_dot);
    EXPECT_EQ(s.copy_count, want.copy_count);
    EXPECT_EQ(s.print_flags, want.print_flags);
    EXPECT_EQ(s.option_bits, want.option_bits);
    EXPECT_EQ(s.reserved20, want.reserved20);
    EXPECT_EQ(s.paper_source, want.paper_source);
    EXPECT_EQ(s.paper_size, want.paper_size);
    EXPECT_EQ(s.page_extra, want.page_extra);
    EXPECT_EQ(s.raw_bytes, want.raw_bytes);
    EXPECT_EQ(s.ink_set, want.ink_set);
    EXPECT_EQ(s.page_extent, want.page_extent);
    EXPECT_EQ(s.selection_value, want.selection_value);
    EXPECT_EQ(s.settings_string, want.settings_string);
    EXPECT_EQ(s.device_ext, want.device_ext);
    EXPECT_EQ(s.selection_bytes, want.selection_bytes);
    EXPECT_EQ(s.geometry, want.geometry);
    EXPECT_EQ(s.out_tray, want.out_tray);
}

// Each case changes the colour A4 job and states the result, or checks the record.
TEST(JobSettingsBuilder, Cases) {
    // One row of the table: an edit to a valid job, the result code expected and, for accepted
    // jobs, an optional look at the record.
    struct Case {
        const char* name;
        std::function<void(PRT_INIT_STRUCT_tag&)> change;
        int result;
        // May be nullptr, which makes an empty std::function that tests false, so the loop skips
        // it.
        std::function<void(const JobDescription&)> check;
    };
    // Most edits touch a single field, so that the refusal can be pinned on it. Where a case
    // changes several, the extra ones keep the rest of the job valid, such as a medium and quality
    // that go with a lower resolution.
    const Case cases[] = {
        {"TAUTO is known to the source bits only", [](auto& r) { r.paper_source = "TAUTO"; }, 2,
         nullptr},
        {"unknown direction", [](auto& r) { r.direction = "BOTH"; }, 2, nullptr},
        {"weave NONE", [](auto& r) { r.weave = "NONE"; }, 2, nullptr},
        {"extent 3", [](auto& r) { r.page_extent = "3"; }, 2, nullptr},
        {"unknown quality", [](auto& r) { r.quality = "BEST"; }, 2, nullptr},
        {"lower-case keyword", [](auto& r) { r.media = "ludra"; }, 2, nullptr},
        {"null paper", [](auto& r) { r.paper_size = nullptr; }, 2, nullptr},
        {"null colour", [](auto& r) { r.color = nullptr; }, 2, nullptr},
        {"null quality", [](auto& r) { r.quality = nullptr; }, 2, nullptr},
        {"null weave", [](auto& r) { r.weave = nullptr; }, 2, nullptr},
        {"null ink set", [](auto& r) { r.ink_set = nullptr; }, 2, nullptr},
        {"null extent", [](auto& r) { r.page_extent = nullptr; }, 2, nullptr},
        {"weave OFF has no row at 720", [](auto& r) { r.weave = "OFF"; }, 2, nullptr},
        {"draft: direction ON, weave OFF",
         [](auto& r) {
             r.media = "PURVO";
             r.resolution = "120";
             r.quality = "DRAFT";
             // Draft needs both this and weave OFF. The two cases that follow each leave one of
             // them out and get 2.
             r.direction = "ON";
             r.weave = "OFF";
             // Widths are counted at the input resolution, where 12 inches at 120 dpi allow 1440
             // dots at most.
             r.image_width = 900;
         },
         0,
         [](const JobDescription& d) {
             EXPECT_EQ(d.row, &color_mode_table[0]);
             EXPECT_EQ(d.settings.print_flags, 4u);
             // The print resolution comes from the chosen mode and can differ from the input: 120
             // dpi data is printed at 360 across and 120 down.
             EXPECT_EQ(d.settings.print_h_res, 360);
             EXPECT_EQ(d.settings.print_v_res, 120);
         }},
        {"draft with weave ON",
         [](auto& r) {
             r.media = "PURVO";
             r.resolution = "120";
             r.quality = "DRAFT";
             r.direction = "ON";
         },
         2, nullptr},
        {"draft with direction OFF",
         [](auto& r) {
             r.media = "PURVO";
             r.resolution = "120";
             r.quality = "DRAFT";
             r.weave = "OFF";
         },
         2, nullptr},
        {"MONO on LUDRA is forced to colour", [](auto& r) { r.color = "MONO"; }, 0,
         [](const JobDescription& d) {
             EXPECT_EQ(d.row, &mono_mode_table[3]);
             EXPECT_EQ(d.settings.color_flag, 0);
             EXPECT_EQ(d.settings.ink_kind, 3);
             // Bit 0x00040000 marks the forced case. It is absent for MONO on PURVO below, where
             // ink_kind is 0 as well.
             EXPECT_EQ(d.settings.option_bits, 0x80040000u);
         }},
        {"MONO on PURVO stays monochrome",
         [](auto& r) {
             r.color = "MONO";
             r.media = "PURVO";
             r.quality = "SFINE720";
         },
         0,
         [](const JobDescription& d) {
             EXPECT_EQ(d.row, &mono_mode_table[2]);
             EXPECT_EQ(d.settings.ink_kind, 0);
             EXPECT_EQ(d.settings.option_bits, 0x80000000u);
         }},
        {"SUPER with direction ON",
         [](auto& r) {
             r.weave = "SUPER";
             r.direction = "ON";
         },
         0, [](const JobDescription& d) { EXPECT_EQ(d.settings.print_flags, 2u + 4u + 1u); }},
        // No print mode serves the fourth tray (its pages cannot fit on
        // their paper), whatever the margins.
        {"T4AUTO is refused", [](auto& r) { r.paper_source = "T4AUTO"; }, 2, nullptr},
        {"T4AUTO with the image as long as the paper",
         [](auto& r) {
             r.paper_source = "T4AUTO";
             r.image_height = r.paper_length;
         },
         2, nullptr},
        {"top margin 100 is kept", [](auto& r) { r.top_margin = 100; }, 0,
         [](const JobDescription& d) { EXPECT_EQ(d.settings.top_margin, 100); }},
        {"ROLL: no printer top margin",
         [](auto& r) {
             r.paper_source = "ROLL";
             // Below the 84 dots taken off at 720 dpi, so the left margin ends at 0 and not at
             // -74.
             r.left_margin = 10;
         },
         0,
         [](const JobDescription& d) {
             EXPECT_EQ(d.settings.top_margin, 0);
             EXPECT_EQ(d.settings.left_margin, 0);
             EXPECT_EQ(d.settings.option_bits, 0x80000001u);
         }},
        {"extent 1",
         [](auto& r) { r.page_extent = "1"; }, 0,
         [](const JobDescription& d) {
             // The settings point into the description that holds them, so the extent lives only
             // as long as d does.
             ASSERT_EQ(d.settings.page_extent, &d.extent);
             EXPECT_EQ(d.extent.version, 1);
             EXPECT_EQ(d.extent.extent_kind, 1);
             EXPECT_EQ(d.extent.start, 0);
             // Extent 1 runs from 0 to the paper length, and that length is not extended, unlike
             // with extent 2.
             EXPECT_EQ(d.extent.end, 8418);
             EXPECT_EQ(d.settings.paper_length, 8418);
             EXPECT_EQ(d.settings.option_bits, 0x80000020u);
         }},
        {"extent 2 at 360",
         [](auto& r) {
             r.page_extent = "2";
             r.resolution = "360";
             r.media = "PURVO";
             r.quality = "STD360";
             r.paper_length = 4000;
             r.image_width = 2850;
         },
         0,
         [](const JobDescription& d) {
             ASSERT_EQ(d.settings.page_extent, &d.extent);
             EXPECT_EQ(d.extent.extent_kind, 2);
             EXPECT_EQ(d.extent.start, 42);
             // The end is the start plus the length the caller gave, not the extended length
             // checked next.
             EXPECT_EQ(d.extent.end, 42 + 4000);
             // Extent 2 adds 510 dots at 720 dpi to the paper length, which is 255 at 360: 4000 +
             // 255 = 4255. The image height is replaced by the same figure, while the width stays
             // the caller's.
             EXPECT_EQ(d.settings.paper_length, 4255);
             EXPECT_EQ(d.settings.image_height, 4255);
             EXPECT_EQ(d.settings.image_height2, 4255);
             EXPECT_EQ(d.settings.image_width, 2850);
             EXPECT_EQ(d.settings.option_bits, 0x80000020u);
         }},
        {"negative paper length", [](auto& r) { r.paper_length = -1; }, 4, nullptr},
        {"negative image width", [](auto& r) { r.image_width = INT_MIN; }, 4, nullptr},
        {"huge image height", [](auto& r) { r.image_height = INT_MAX; }, 4, nullptr},
        // The longest page the weave engine opens: 262144 lines at the print
        // resolution (720 lines per inch here, as the input).
        {"longest page", [](auto& r) { r.image_height = r.paper_length = 262144; }, 0, nullptr},
        {"image a line too long", [](auto& r) { r.image_height = 262145; }, 4, nullptr},
        {"paper far too long", [](auto& r) { r.paper_length = 1000000; }, 4, nullptr},
        {"huge top margin", [](auto& r) { r.top_margin = INT_MAX; }, 4, nullptr},
        // The image must lie on the paper.
        {"negative left margin", [](auto& r) { r.left_margin = -5; }, 4, nullptr},
        {"negative top margin", [](auto& r) { r.top_margin = -1; }, 4, nullptr},
        {"left margin far beyond the paper", [](auto& r) { r.left_margin = 8388607; }, 4, nullptr},
        {"image a dot wider than the paper", [](auto& r) { r.left_margin = 253; }, 4, nullptr},
        {"image as wide as the paper", [](auto& r) { r.left_margin = 252; }, 0, nullptr},
        {"image longer than the paper", [](auto& r) { r.paper_length = 512; }, 4, nullptr},
        {"image a row below the paper", [](auto& r) { r.top_margin = 419; }, 4, nullptr},
        {"image down to the paper's end", [](auto& r) { r.top_margin = 418; }, 0, nullptr},
        {"TROLL places the image at the left edge",
         [](auto& r) {
             r.paper_source = "TROLL";
             // With a source that honours the margin this would give 500 - 84 = 416 dots and push
             // the image off the paper, where 252 is the largest margin that fits. It is accepted
             // because the margin is dropped.
             r.left_margin = 500;
         },
         0, nullptr},
        {"extent 2 makes the image the paper's length",
         [](auto& r) {
             r.page_extent = "2";
             r.paper_length = 512;
             // The image already takes the full extended length, 512 + 510 = 1022, and a top
             // margin of 600 still does not get the job refused.
             r.top_margin = 600;
         },
         0, [](const JobDescription& d) { EXPECT_EQ(d.settings.image_height, 512 + 510); }},
        // The widest image: 12 inches at the input resolution.
        {"widest image at 720 dpi",
         [](auto& r) {
             // 12 x 720 = 8640. The paper is widened along with the image, so the 12 inch limit is
             // tested and not the fit on the paper.
             r.image_width = r.paper_width = 8640;
         },
         0, nullptr},
        {"image a dot wider at 720 dpi",
         [](auto& r) {
             r.image_width = r.paper_width = 8641;
         },
         4, nullptr},
        {"image a dot wider at 360 dpi",
         [](auto& r) {
             r.resolution = "360";
             r.media = "PURVO";
             r.quality = "STD360";
             // One dot over 12 x 360 = 4320, which shows that the limit scales with the input
             // resolution.
             r.image_width = r.paper_width = 4321;
         },
         4, nullptr},
        {"widest image at 120 dpi",
         [](auto& r) {
             r.media = "PURVO";
             r.resolution = "120";
             r.quality = "DRAFT";
             r.direction = "ON";
             r.weave = "OFF";
             // 12 x 120 = 1440, the limit at the lowest resolution used here.
             r.image_width = r.paper_width = 1440;
             r.image_height = 1000;
         },
         0, nullptr},
    };
    // Expectations in the loop don't stop it, so one failing case leaves the others to run.
    for (const Case& c : cases) {
        // Adds the case name to any failure below, including those raised inside the check
        // lambdas.
        SCOPED_TRACE(c.name);
        // A fresh job for each case keeps one edit from leaking into the next.
        PRT_INIT_STRUCT_tag init = ColorA4();
        c.change(init);
        JobDescription d;
        EXPECT_EQ(BuildJobSettings(&init, &d), c.result);
        if (c.result == 0 && c.check) c.check(d);
    }
    JobDescription d;
    // A null init record gets the same result as a null keyword.
    EXPECT_EQ(BuildJobSettings(nullptr, &d), 2);
}

// Margins come in at the input resolution, while the fixed distances are stated for 720 dpi and
// scale down with it. The source number decides whether the caller's margin counts at all.
TEST(JobSettingsBuilder, Margins) {
    // left, source, resolution -> dots
    EXPECT_EQ(left_margin_dots(0, 7, 720), 0);
    EXPECT_EQ(left_margin_dots(84, 7, 720), 0);
    // One dot short of the 84 clamps to 0 and never goes negative.
    EXPECT_EQ(left_margin_dots(83, 7, 720), 0);
    EXPECT_EQ(left_margin_dots(85, 7, 720), 1);
    // The 84 dots shrink to 84 x 120 / 720 = 14, so 50 - 14 = 36.
    EXPECT_EQ(left_margin_dots(50, 7, 120), 36);
    // Sources 257 to 259 ignore the caller's left margin, while 256 and 260 on either side still
    // subtract: 500 - 84 = 416.
    EXPECT_EQ(left_margin_dots(500, 257, 720), 0);
    EXPECT_EQ(left_margin_dots(500, 258, 720), 0);  // no keyword, still at the edge
    EXPECT_EQ(left_margin_dots(500, 259, 720), 0);
    EXPECT_EQ(left_margin_dots(500, 256, 720), 416);
    EXPECT_EQ(left_margin_dots(500, 260, 720), 416);
    // top, paper, source, resolution -> dots
    EXPECT_EQ(top_margin_dots(0, 9, 7, 720), 84);
    EXPECT_EQ(top_margin_dots(100, 9, 7, 720), 100);
    // For this source 84 is a minimum: 50 is raised to it, while 100 above is kept.
    EXPECT_EQ(top_margin_dots(50, 9, 7, 720), 84);
    // Paper 272 has a larger minimum of 792 dots at 720 dpi, halved here to 396. Paper 273 has
    // 594.
    EXPECT_EQ(top_margin_dots(0, 272, 7, 360), 396);
    EXPECT_EQ(top_margin_dots(0, 273, 7, 720), 594);
    EXPECT_EQ(top_margin_dots(0, 272, 258, 720), 792);
    // Sources 256 and 257 have no minimum, so the caller's value passes through, even 7 on paper
    // 272.
    EXPECT_EQ(top_margin_dots(0, 9, 256, 720), 0);
    EXPECT_EQ(top_margin_dots(7, 272, 257, 720), 7);
    // Source 259 gives 42 whatever the caller asks for, and the figure does not scale: it is the
    // same at 120 and 720 dpi.
    EXPECT_EQ(top_margin_dots(1000, 9, 259, 120), 42);
    EXPECT_EQ(top_margin_dots(0, 9, 259, 720), 42);
}

}  // namespace
}  // namespace inkdrv
