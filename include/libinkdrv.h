/*
 * libinkdrv: raster printer driver for the six-ink inkjet photo printer.
 *
 * A host opens a job with libprt_init, then for each page calls
 * libprt_page_init, any number of libprt_out / libprt_out_at and
 * libprt_page_end, and closes the job with libprt_end.  The complete printer
 * byte stream is written to the stdio stream given at libprt_init.
 *
 * Result codes: 0 success; 1 the handle or the job could not be allocated;
 * 2 an unknown keyword, no matching print mode, or a halftone the mode does
 * not allow; 3 a call in the wrong state; 4 any other failure.
 *
 * Results are sticky: once a call of a job answers 3 or 4, every later call
 * of that job answers the code of its last failure, even a call that did
 * its work (a page record refused with 2 is not counted).  After one call
 * in the wrong state (3), for instance rows before the first
 * libprt_page_init, every later call answers 3 while the job goes on and
 * its pages print in full; a host that stops at the first non-zero result
 * ends the job (libprt_end) instead.
 *
 * libprt_init stores a handle for every result but 1 and 2: when it answers
 * 4 (numbers the job cannot print, or the job header could not be written)
 * the handle carries no job, every call on it answers 4, and it must still
 * be released with libprt_end.  On 1 and 2 nothing is stored and nothing
 * stays allocated.
 *
 * Page size: sizes and margins are 0 to 2^23 dots at the input resolution,
 * and the image must lie on the paper: left margin + image width at most the
 * paper width (source "TROLL" ignores the left margin), top margin +
 * image height at most the paper length (with page extent "2" the image is
 * the paper's whole length).  The image is at most 12 inches wide (8640
 * dots at 720 dpi), which keeps a job under 64 MB in every mode, and the
 * paper length and image height at most 262144 lines at the print mode's
 * vertical resolution (QV_MAX_PAGE_LINES of libinkdrv_weave.h): 182 inches
 * (4.6 m) at 1440 dpi, 364 inches (9.2 m) at 720 dpi, 728 inches at 360 dpi.
 * libprt_init refuses anything else with 4.
 *
 * Paper source "T4AUTO" is refused with 2: no print mode serves it (its
 * weave takes the paper's length as the page and needs an image at least
 * that long, while the image is placed 42 dots below the paper's top edge,
 * so none of its pages fits on its paper).
 *
 * Rows: a page takes as many rows as its image is high (each page of a roll
 * job its own); a block that runs past them -- rows with pixels or a block
 * of width 0, which prints blank rows -- fails the page with 4.  Every call
 * returns in work bounded by the page it prints.
 *
 * The library never writes through the string pointers it is given and keeps
 * no pointer into the caller's records after a call returns.
 */
#ifndef LIBINKDRV_H
#define LIBINKDRV_H

#include <stdio.h>

#if defined(INKDRV_BUILDING) && defined(__GNUC__)
#define LIBPRT_API __attribute__((visibility("default")))
#else
#define LIBPRT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The job handle; its contents belong to the library. */
typedef struct PRT_HANDLE_STRUCT_tag PRT_HANDLE_STRUCT_tag;

/* Job description given to libprt_init.  Keywords are matched exactly. */
typedef struct PRT_INIT_STRUCT_tag {
    FILE *stream;            /* every printer byte goes here */
    const char *paper_size;  /* "A4", "LT", ... */
    const char *color;       /* "COLOR" or "MONO" */
    const char *resolution;  /* input resolution: "120", "360", "720" */
    const char *direction;   /* "OFF" or "ON" */
    const char *paper_source;/* "AUTO", "ROLL", "TROLL" ("T4AUTO" is refused) */
    const char *media;       /* media keyword */
    const char *quality;     /* "DRAFT" ... "SPHOTO2880" */
    int left_margin;         /* dots at the input resolution, from the paper's edge */
    int top_margin;          /* dots at the input resolution, from the paper's edge */
    int paper_width;         /* dots */
    int paper_length;        /* dots */
    int image_width;         /* dots */
    int image_height;        /* dots */
    const char *weave;       /* "OFF", "ON", "SUPER" */
    const char *ink_set;     /* "DEFAULT", "CMYK", ... */
    const char *page_extent; /* "NONE", "1", "2" */
} PRT_INIT_STRUCT_tag;

/* Page description given to libprt_page_init. */
typedef struct PRT_PAGE_STRUCT_tag {
    const char *page_kind;   /* "PHOTO", "GRAPH", "AUTO", "NONE" */
    const char *halftone;    /* "ED" */
    int brightness;          /* the six colour adjustments, each -50 to 50 */
    int contrast;
    int saturation;
    int offset0;             /* channel offsets */
    int offset1;
    int offset2;
} PRT_PAGE_STRUCT_tag;

/* A block of rows: width in pixels, bytes per row, row count, row 0.  A
   width of 0 stands for blank rows (no bytes are read). */
typedef struct PRT_OUT_STRUCT_tag {
    int width;
    int bytes_per_row;
    int rows;
    const unsigned char *data;
} PRT_OUT_STRUCT_tag;

/* A second image buffer: bytes per row and row 0. */
typedef struct IMAGE_BUF_STRUCT_tag {
    int bytes_per_row;
    const unsigned char *data;
} IMAGE_BUF_STRUCT_tag;

/* A block of rows with a second image buffer (page kinds with two images). */
typedef struct PRT_OUT_AT_STRUCT_tag {
    int width;
    int bytes_per_row;
    int rows;
    const unsigned char *data;
    const IMAGE_BUF_STRUCT_tag *second;
} PRT_OUT_AT_STRUCT_tag;

LIBPRT_API int libprt_init(PRT_HANDLE_STRUCT_tag **handle, const PRT_INIT_STRUCT_tag *init);
LIBPRT_API int libprt_page_init(PRT_HANDLE_STRUCT_tag *handle, const PRT_PAGE_STRUCT_tag *page);
LIBPRT_API int libprt_out(PRT_HANDLE_STRUCT_tag *handle, const PRT_OUT_STRUCT_tag *out);
LIBPRT_API int libprt_out_at(PRT_HANDLE_STRUCT_tag *handle, const PRT_OUT_AT_STRUCT_tag *out);
LIBPRT_API int libprt_page_end(PRT_HANDLE_STRUCT_tag *handle, int eject);
LIBPRT_API int libprt_end(PRT_HANDLE_STRUCT_tag *handle);

#ifdef __cplusplus
}
#endif

#endif /* LIBINKDRV_H */
