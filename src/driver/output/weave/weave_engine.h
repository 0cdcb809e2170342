// Internal entry points of the weave engine behind the exported QV_ calls.
#pragma once

#include <cstdint>

#include "driver/output/weave/weave_records.h"

namespace inkdrv {

// Arguments of an open, as QV_Open2 takes them.
struct WEAVE_OPEN_STRUCT_tag {
    TAG_HEAD head;
    uint16_t hres;
    uint16_t vres;
    TAG_MEDIA media;
    uint32_t flags;
    uint32_t output_x;
    uint32_t bytes_per_line;
    int64_t nominal_page_lines;
    HOST_BLOCK_STRUCT_tag* host;
    const PAGE_INFO_STRUCT_tag* page;
    // A context opened only to try a plan (it stores blank lines and prints
    // nothing): its slots hold no data.
    bool trial_only = false;
    // Where the page takes its slot block from and gives it back at the
    // close (not owned), or null: the context frees its block.
    KeptSlotMemory* kept = nullptr;
};

// Pages shorter than this that their weave cannot plan are planned as a
// longer page it can (a page's own lines print as they are).
inline constexpr int32_t kShortPageLines = 8192;

// The built-in weave tables (directory C).
WEAVE_TABLE_PROVIDER_STRUCT_tag weave_builtin_tables();

// QV_Open2 with the weave tables taken from `tables`.  Stores the context,
// or null on failure (everything built so far is freed).
int weave_open(WEAVE_CONTEXT_STRUCT_tag** context, const WEAVE_OPEN_STRUCT_tag& args,
               const WEAVE_TABLE_PROVIDER_STRUCT_tag& tables);

// One open of the page as described (no lengthening of short pages): the
// context, or null.  With `shorten` a long interleaved page is planned at
// open as a shorter page with the same top and bottom and fewer body periods
// (the open's work then does not grow with the page length); without it the
// whole page is planned.  Exposed for tests.
WEAVE_CONTEXT_STRUCT_tag* weave_open_page(const WEAVE_OPEN_STRUCT_tag& args,
                                          const WEAVE_TABLE_PROVIDER_STRUCT_tag& tables, bool shorten);

// QV_Open2 for an owner that prints page after page: the page's slot block
// comes from `kept` when it fits there and goes back to it at QV_Close.
// `kept` (null: as QV_Open2) must outlive the context.
int weave_open_kept(WEAVE_CONTEXT_STRUCT_tag** context, TAG_HEAD head, uint16_t hres, uint16_t vres,
                    TAG_MEDIA media, uint32_t flags, uint32_t output_x, uint32_t bytes_per_line,
                    long nominal_page_lines, HOST_BLOCK_STRUCT_tag* host, const PAGE_INFO_STRUCT_tag* page,
                    KeptSlotMemory* kept);

// QV_Close: frees the context and everything it owns (null is accepted).
void weave_destroy(WEAVE_CONTEXT_STRUCT_tag* context);

// QV_MemSize2 with the weave tables taken from `tables`; `with_bottom` adds
// mode parameter 16 and the bottom transition's feeds to the slot count.
int weave_memory_sizes(const WEAVE_OPEN_STRUCT_tag& args,
                       const WEAVE_TABLE_PROVIDER_STRUCT_tag& tables, bool with_bottom,
                       unsigned long sizes[4]);

}  // namespace inkdrv
