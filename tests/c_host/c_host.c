/* A C host of libinkdrv: initialises the records positionally, links the
   shared library and drives the interface and the weave engine.  Exit status
   0 when every call answers as expected. */
#include <stdio.h>
#include <string.h>

#include "inkdrv_dot_generators.h"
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

    /* The exported dot generators: a full block puts a dot at each of the
       four positions (the small-dot generators only where no medium or big
       dot stands); a zero-filled random state seeds itself. */
    {
        static MT_STATE_STRUCT_tag mt;
        RE_STRUCT_tag unused = {0};
        int32_t line[80] = {0}, carries[5] = {0}, curve[256] = {0};
        uint32_t counter = 0, history = 0, r = 0x10, dots[2] = {0, 0};
        const uint32_t medium[2] = {8, 2}, small[2] = {4, 1};
        dotm1x2(40, &mt, 4080, 4080, 4080, 4080, &r, 192, line, &counter, carries, curve, &history, dots, medium);
        failures += check("dotm1x2 full block", (int)(dots[0] == 10 && dots[1] == 10 && counter == 8), 1);
        dots[0] = 8;
        dots[1] = 0;
        dots1x2(40, &mt, 4080, 4080, 4080, 4080, &r, 192, line, &counter, carries, curve, &history, 4, dots, small,
                medium);
        failures += check("dots1x2 full block", (int)(dots[0] == 9 && dots[1] == 5), 1);
        dots[0] = dots[1] = 0;
        dotm4x1(40, &mt, 4080, 4080, 4080, 4080, &r, 192, line, &counter, carries, curve, &history, &unused, dots,
                medium);
        failures += check("dotm4x1 full block", (int)(dots[0] == 10 && counter == 2048), 1);
        dots[0] = dots[1] = 0;
        dots4x1(40, &mt, 4080, 4080, 4080, 4080, &r, 192, line, &counter, carries, curve, &history, &unused, dots,
                small, medium);
        failures += check("dots4x1 full block", (int)(dots[0] == 5 && dots[1] == 5), 1);
        failures += check("random word refilled", r != 0, 1);
    }
    return failures;
}
