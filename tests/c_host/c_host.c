/* A C host of libinkdrv: initialises the records positionally, links the
   shared library and drives the interface.  Exit status 0 when every call
   answers as expected. */
#include <stdio.h>

#include "libinkdrv.h"

static int check(const char *what, int got, int want) {
    if (got != want) {
        fprintf(stderr, "%s: got %d, want %d\n", what, got, want);
        return 1;
    }
    return 0;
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
    return failures;
}
