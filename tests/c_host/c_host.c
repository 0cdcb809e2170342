/* A C host of libinkdrv: initialises the records positionally, links the
   shared library and drives the interface and the weave engine.  Exit status
   0 when every call answers as expected. */
#include <stdio.h>
#include <string.h>

#include "libinkdrv.h"
#include "libinkdrv_weave.h"

static int check(const char *what, int got, int want) {
    if (got != want) {
        fprintf(stderr, "%s: got %d, want %d\n", what, got, want);
        return 1;
    }
    return 0;
}

/* Counts the weave engine's printer bytes. */
static int count_bytes(const void *bytes, unsigned count, int flush, void *user) {
    (void)bytes;
    (void)flush;
    *(unsigned long *)user += count;
    return 1;
}

/* One page of 360 x 720 dpi interleaved 2-bit dots, two rows per call, then
   the drain: every call succeeds and printer bytes come out. */
static int weave_page(void) {
    enum { kLines = 300, kBytes = 40 };
    static uint8_t rows[2 * kBytes];
    unsigned long written = 0;
    unsigned long sizes[4] = {0, 0, 0, 0};
    uint16_t top = 0xFFFF;
    HOST_BLOCK_STRUCT_tag host = {0, &written, count_bytes};
    PAGE_INFO0_STRUCT_tag lines = {kLines, 0xFFFF};
    PAGE_INFO_STRUCT_tag info;
    WEAVE_CONTEXT_STRUCT_tag *context = NULL;
    int failures = 0;
    int32_t first;
    info.kind = 0;
    info.data = &lines;
    failures += check("weave memory sizes",
                      QV_MemSize2(0, 360, 720, 0, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, kBytes, kLines,
                                  &host, &info, sizes),
                      1);
    failures += check("slots take memory", sizes[0] > sizes[2], 1);
    failures += check("weave open",
                      QV_Open2(&context, 0, 360, 720, 0, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 0, kBytes,
                               kLines, &host, &info),
                      1);
    if (context == NULL) return failures + 1;
    failures += check("top offset", QV_GetInfo(context, 0, &top, sizeof top), 1);
    for (first = 0; first < kLines; first += 2) {
        LINE_BLOCK_STRUCT_tag block;
        RASTER_INPUT_STRUCT_tag input;
        int i;
        memset(&block, 0, sizeof block);
        for (i = 0; i < 2 * kBytes; ++i) rows[i] = (uint8_t)((first * 7 + i * 13) & 0xFF);
        block.bytes_per_row = kBytes;
        block.first_line = first;
        block.line_count = 2;
        block.planes[0] = rows;
        input.kind = 1;
        input.data = &block;
        if (QV_PutLines(context, &input, 0, 1, 0) != 1) {
            failures += check("weave lines", 0, 1);
            break;
        }
    }
    failures += check("weave drain", QV_PutLines(context, NULL, 1, 1, 0), 1);
    failures += check("printer bytes", written > (unsigned long)kLines * kBytes / 2, 1);
    failures += check("weave close", QV_Close(context), 1);
    return failures;
}

int main(void) {
    int failures = 0;
    FILE *out = tmpfile();
    if (out == NULL) return 1;
    PRT_INIT_STRUCT_tag init = {out,  "A4", "COLOR", "360", "ON",  "AUTO", "PURVO", "STD360",
                                0,    0,    2976,    4209,  2976,  4209,   "ON",    "DEFAULT",
                                "NONE"};
    PRT_HANDLE_STRUCT_tag *handle = NULL;

    /* An unknown keyword is refused and the handle is left alone. */
    init.media = "NOSUCH";
    failures += check("unknown media", libprt_init(&handle, &init), 2);
    failures += check("handle untouched", handle == NULL, 1);
    init.media = "PURVO";

    /* A job opens, writes its header and ends cleanly. */
    failures += check("init", libprt_init(&handle, &init), 0);
    failures += check("end", libprt_end(handle), 0);
    failures += check("header written", ftell(out) > 0, 1);

    /* Rows before a page are a call in the wrong state; the job remembers
       it until its end. */
    handle = NULL;
    failures += check("second init", libprt_init(&handle, &init), 0);
    failures += check("out before a page", libprt_out(handle, NULL), 3);
    failures += check("end after the wrong-state call", libprt_end(handle), 3);
    fclose(out);
    failures += weave_page();
    return failures;
}
