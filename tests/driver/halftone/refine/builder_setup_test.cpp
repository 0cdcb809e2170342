// The engine's set-up over the built-in tables, with colour tables from the
// real colour-table builder.  A table that directory A does not serve, or a
// builder that is not built, fails the test with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/color/builder/color_table.h"
#include "driver/halftone/halftone_engines.h"
#include "driver/halftone/refine/refine_records.h"
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv::refine {
namespace {

struct BuiltTable {
    void* handle = nullptr;
    ~BuiltTable() {
        if (handle != nullptr) color_table_destroy(handle);
    }
};

// Builds the colour table of a colour job on the media, or says why not.
std::string BuildColourTable(BuiltTable& t, int media, const HALFTONE_PARAM_STRUCT_tag& ht) {
    DEVICE_INFO_STRUCT_tag dev{};
    dev.media_index = media;
    dev.doc_kind = 2;  // graphics: the BASE rows
    int next = -1;
    int code = color_table_create(&dev, &ht, nullptr, &next, &t.handle);
    if (code == kResultUnsupported) {
        t.handle = nullptr;
        return "the colour-table builder is not built";
    }
    if (code != 0) return "color_table_create answered " + std::to_string(code);
    while (next != -1) {
        const ResourceBlob blob = find_resource(next);
        if (blob.data == nullptr) return "directory A has no table for id " + std::to_string(next);
        const int id = next;
        code = color_table_step(t.handle, blob.data, blob.size, &next);
        if (code != 0) return "color_table_step on id " + std::to_string(id) + " answered " + std::to_string(code);
    }
    return color_table_lut(t.handle) != nullptr ? "" : "the builder gave no descriptor";
}

TEST(RefineBuiltInSetup, ColourJobsReachReady) {
    const struct {
        int h, v, media, repeat, mask;
    } jobs[] = {
        {720, 720, 0, 0, 702},    // PURVO
        {1440, 720, 53, 1, 702},  // RIMKO, 720 dpi input
    };
    for (const auto& j : jobs) {
        SCOPED_TRACE(std::to_string(j.h) + "x" + std::to_string(j.v));
        HALFTONE_PARAM_STRUCT_tag ht{};
        ht.halftone_code = 1;  // ED
        ht.color_kind = 1;
        ht.ink_kind = 3;
        ht.hres = j.h;
        ht.vres = j.v;
        ht.bits_per_dot = 2;
        ht.repeat_code = j.repeat;
        ht.line_width = 5952;
        BuiltTable table;
        const std::string why = BuildColourTable(table, j.media, ht);
        ASSERT_EQ(why, "") << "the colour table over the built-in tables";

        const COLOR_LUT_STRUCT_tag* luts[2] = {color_table_lut(table.handle), nullptr};
        void* engine = nullptr;
        int next = -1;
        ASSERT_EQ(Refine_HalftoneCreate(&ht, luts, nullptr, &next, &engine), 0);
        std::vector<int> ids;
        int code = 0;
        while (next != -1 && code == 0) {
            ids.push_back(next);
            // Step 1 does not read its resource (the first halftone table).
            const ResourceBlob blob = find_resource(next);
            if (blob.data == nullptr && ids.size() > 1) {
                Refine_HalftoneDestroy(engine);
                FAIL() << "directory A has no table for id " << next;
            }
            code = Refine_HalftoneSetTable(engine, blob.data, blob.size, &next);
        }
        EXPECT_EQ(code, 0);
        ASSERT_EQ(ids.size(), 3u);
        EXPECT_EQ(ids[1], j.mask);
        EXPECT_EQ(ids[2], luts[0]->smb_id);
        const auto* inst = static_cast<const REFINE_INSTANCE_STRUCT_tag*>(engine);
        EXPECT_EQ(inst->ready, 1);
        EXPECT_EQ(inst->state->mode, j.h == 720 ? 5 : 2);
        // A mid-grey line pair halftones to dots; white to none.
        for (const uint8_t level : {uint8_t{128}, uint8_t{255}}) {
            const std::vector<uint8_t> row(3 * 400, level);
            std::vector<uint8_t> line0(6 * 128, 0), line1(6 * 128, 0);
            const uint8_t* in[4] = {row.data(), row.data(), nullptr, nullptr};
            uint8_t* out[2] = {line0.data(), line1.data()};
            ASSERT_EQ(Refine_HalftoneProcess(engine, in, out, 128, 0, 400, 0, 2, 0, 0, nullptr), 0);
            size_t inked = 0;
            for (size_t i = 0; i < line0.size(); ++i) inked += (line0[i] | line1[i]) != 0;
            if (level == 255) EXPECT_EQ(inked, 0u);
            else EXPECT_GT(inked, 50u);
        }
        EXPECT_EQ(Refine_HalftoneDestroy(engine), 0);
    }
}

}  // namespace
}  // namespace inkdrv::refine
