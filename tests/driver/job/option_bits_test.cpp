// Which fields of the band sink's record and of the band processor's record
// each option bit sets: every row sets one bit (or one decision flag, or the
// T4AUTO geometry block) on the cut-sheet colour job and lists the fields
// that differ from the job without it; every other field must stay as it was.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "driver/job/settings/print_settings.h"
#include "job_fixture.h"

namespace inkdrv {
namespace {

using namespace inkdrv::testing;
using Fields = std::map<std::string, int64_t>;

// The value fields of the two records (pointers are the job's own objects).
Fields SinkFields(const BAND_SINK_PARAM_STRUCT_tag& p) {
    return {{"weave_kind2", p.weave_kind2},
            {"weave_on", p.weave_on},
            {"super", p.super},
            {"mirror", p.mirror},
            {"horizontal_unit", p.horizontal_unit},
            {"roll", p.roll},
            {"page_width", p.page_width},
            {"page_height", p.page_height},
            {"image_width", p.image_width},
            {"image_height", p.image_height},
            {"weave_media", p.weave_media},
            {"page_extra", p.page_extra},
            {"leading_blank_lines", p.leading_blank_lines},
            {"t4auto", p.t4auto},
            {"roll_weave_option", p.roll_weave_option},
            {"extra_x_offset", p.extra_x_offset},
            {"initial_blank_lines", p.initial_blank_lines},
            {"six_zone_page", p.six_zone_page}};
}

Fields BandFields(const BAND_PARAM_STRUCT_tag& p) {
    return {{"source_format", p.source_format},
            {"ink_kind", p.ink_kind},
            {"image_width", p.image_width},
            {"image_height", p.image_height},
            {"media_index", p.media_index},
            {"weave_on", p.weave_on},
            {"super", p.super},
            {"mirror", p.mirror},
            {"band_order", p.band_order},
            {"sub_type", p.sub_type},
            {"bits_per_dot", p.bits_per_dot},
            {"ink_kind_value", p.ink_kind_value},
            {"color_kind", p.color_kind},
            {"halving_switch", p.halving_switch},
            {"option_bits", p.option_bits},
            {"correction_mode", p.correction_mode},
            {"grey_widening", p.grey_widening},
            {"has_device_value", p.has_device_value},
            {"device_value", p.device_value}};
}

// The T4AUTO geometry block of the rows that use one.
const GEOMETRY_BLOCK_STRUCT_tag kBlock{0, 6000, 8500, 5800, 8300, 24, 30};

struct Records {
    Fields sink;
    Fields band;
};

// The job's two records: the sink's from the job's settings (with the F3
// flag word changed when asked), the band processor's as the job hands it
// to the processor factory at the page start.
Records Build(uint32_t option_bits, bool with_block, bool f3_roll_2000) {
    JOB_SETTING_STRUCT_tag s = ColorSheetSettings();
    s.option_bits |= option_bits;
    if (with_block) {
        s.version = 5;  // the first version with a geometry block
        s.geometry = &kBlock;
    }
    Records r;
    {
        const PrintSettings settings(&s);
        PRINTER_PARAM_STRUCT_tag pp = *settings.GetPrinterParam();
        if (f3_roll_2000) pp.flag_f3 |= kF3RollWeave2000;
        r.sink = SinkFields(MakeBandSinkParam(*settings.GetJobSettings(), pp));
    }
    Processors() = ProcessorLog{};
    Engine() = EngineLog{};
    Capture out;
    const PrintJobHooks hooks = FakeHooks();
    PrintJob job(&hooks);
    const OUTPUT_CALLBACK_STRUCT_tag output = OutputTo(&out);
    EXPECT_EQ(job.Init(&s, &output), kJobOk);
    const PAGE_PARAM_STRUCT_tag page = Page();
    EXPECT_EQ(job.PageInit(&page), kJobOk);
    EXPECT_EQ(Processors().built, 1);
    r.band = BandFields(Processors().param);
    return r;
}

void ExpectChanges(const Fields& base, const Fields& got, const Fields& changed,
                   const char* record) {
    for (const auto& [name, value] : base) {
        const auto it = changed.find(name);
        const int64_t want = it != changed.end() ? it->second : value;
        EXPECT_EQ(got.at(name), want) << record << "." << name;
    }
    for (const auto& [name, value] : changed)
        EXPECT_TRUE(base.count(name) != 0) << record << " has no field " << name;
}

TEST(OptionBits, EachBitSetsItsRecordFields) {
    struct Row {
        const char* what;
        uint32_t bits;
        bool block;
        bool f3_roll_2000;
        Fields sink;
        Fields band;
    };
    const Row rows[] = {
        {"mirror", OptionMask(kOptionMirror), false, false, {{"mirror", 1}}, {{"mirror", 1}}},
        {"bottom-up rows", OptionMask(kOptionBottomUp), false, false, {}, {{"band_order", 1}}},
        {"correction one", OptionMask(kOptionCorrectionOne), false, false, {},
         {{"correction_mode", 1}}},
        {"grey widening", OptionMask(kOptionGreyWidening), false, false, {},
         {{"grey_widening", 1}}},
        {"correction two", OptionMask(kOptionCorrectionTwo), false, false, {},
         {{"correction_mode", 2}}},
        {"both corrections cancel", OptionMask(kOptionCorrectionOne) | OptionMask(kOptionCorrectionTwo),
         false, false, {}, {}},
        {"six-zone page", OptionMask(kOptionSixZonePage), false, false, {{"six_zone_page", 1}}, {}},
        {"roll paper", OptionMask(kOptionRoll), false, false, {{"roll", 1}}, {}},
        {"roll weave option from F3", 0, false, true,
         {{"roll_weave_option", WEAVE_FLAG_OPTION_2000}}, {}},
        {"T4AUTO without a block", OptionMask(kOptionT4Auto), false, false,
         {{"t4auto", 1}, {"leading_blank_lines", 68}}, {}},
        {"T4AUTO geometry block", OptionMask(kOptionT4Auto), true, false,
         {{"t4auto", 1},
          {"leading_blank_lines", 68},
          {"page_width", 6000},
          {"page_height", 8500},
          {"image_width", 5800},
          {"image_height", 8300},
          {"extra_x_offset", 24},
          {"initial_blank_lines", 30}},
         {}},
        {"a geometry block without T4AUTO is not read", 0, true, false, {}, {}},
    };
    const Records base = Build(0, false, false);
    // The plain job, for reference: the roll weave option is the one
    // without F3's bit, and nothing else is switched on.
    EXPECT_EQ(base.sink.at("roll_weave_option"), WEAVE_FLAG_OPTION_200);
    EXPECT_EQ(base.sink.at("roll"), 0);
    EXPECT_EQ(base.band.at("correction_mode"), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Records got = Build(row.bits, row.block, row.f3_roll_2000);
        ExpectChanges(base.sink, got.sink, row.sink, "sink");
        ExpectChanges(base.band, got.band, row.band, "band");
    }
}

}  // namespace
}  // namespace inkdrv
