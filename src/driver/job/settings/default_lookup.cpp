// The library's own decision tables, kept apart so that code built with an
// injected table lookup does not need directory B.
#include "driver/job/settings/print_settings.h"
#include "driver/job/settings/table_loader.h"
#include "driver/resources/decision/decision_tables.h"

namespace inkdrv {

namespace {

const uint8_t* directory_b(int id) { return get_resource_table(id, 0); }

}  // namespace

TableLookup DefaultTableLookup() { return TableLookup(&directory_b); }

ResourceTableLoader::ResourceTableLoader() : lookup_(&directory_b) {}

PrintSettings::PrintSettings(const JOB_SETTING_STRUCT_tag* settings) : loader_(DefaultTableLookup()) {
    Build(settings);
}

}  // namespace inkdrv
