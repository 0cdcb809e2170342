/*
 * libinkdrv_weave: the weave engine of libinkdrv, for hosts that drive it
 * themselves.
 *
 * The weave engine turns the dot rows of one page into print-head passes with
 * paper feeds between them and hands every printer command to the write
 * function of the host block.  A host opens a context for a page with
 * QV_Open2, hands it rows with QV_PutLines (or QV_PutBlock), drains the page
 * with a QV_PutLines whose end flag is set, and frees the context with
 * QV_Close.  Every entry point answers 1 for success and 0 for failure; the
 * reason of a failure stays in the context (see the error codes below).
 *
 * Line numbers are raster lines of the page at the vertical resolution.
 * Lines must arrive in order; a block that starts after the last stored line
 * first stores the lines between as blank lines.
 */
#ifndef LIBINKDRV_WEAVE_H
#define LIBINKDRV_WEAVE_H

#include <stdint.h>

#if defined(INKDRV_BUILDING) && defined(__GNUC__)
#define QV_API __attribute__((visibility("default")))
#else
#define QV_API
#endif

/* The flag bits are unsigned 32-bit values, as the flag word is; the error
   codes are signed, as the context's error word is. */
#ifdef __cplusplus
#define QV_ENUM_U32 enum : uint32_t
#define QV_ENUM_I32 enum : int32_t
#else
#define QV_ENUM_U32 enum
#define QV_ENUM_I32 enum
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The longest page the engine opens, in lines at the vertical resolution
   (nominal and descriptor page lines alike): 182 inches at 1440 lines per
   inch, 364 at 720.  The open plans the whole page once, in work that grows
   with its length, so longer pages are refused at once. */
#define QV_MAX_PAGE_LINES 262144

/* Head code 0, 1, 2, 3 or 7: heads of 1, 4, 3, 6 and 7 planes. */
typedef int32_t TAG_HEAD;
/* Media code matched against the media field of the print modes. */
typedef int32_t TAG_MEDIA;
/* The weave flag word (WEAVE_FLAG_ bits). */
typedef uint32_t TAG_WEAVE_FLAGS;
/* Selector of QV_SetOption (0 option flag, 1 horizontal output position,
   2 limit line, 3 right blank dots of the first pass). */
typedef int32_t TAG_OPTION;
/* Selector of QV_GetInfo (0 top offset, 1 second offset, 2 nominal page
   lines, 3 first byte of the byte list, 4 record byte). */
typedef int32_t TAG_INFO;

/* Bits of the weave flag word; bits not listed have no effect. */
QV_ENUM_U32 {
    WEAVE_FLAG_SUPER = 0x1,         /* matched against the dot code of the print modes */
    WEAVE_FLAG_MIRROR = 0x4,        /* lines are stored right to left */
    WEAVE_FLAG_OPTION_8 = 0x8,      /* option row {3, 1, 0} */
    WEAVE_FLAG_KIND1 = 0x10,        /* interleaved page with edge and transition zones */
    WEAVE_FLAG_KIND2 = 0x20,        /* weave kind 2 (before bit 4) */
    WEAVE_FLAG_2BPP = 0x80,         /* 2 bits per pixel (otherwise 1) */
    WEAVE_FLAG_OPTION_100 = 0x100,  /* option row {3, 0, 0} */
    WEAVE_FLAG_OPTION_200 = 0x200,  /* option row {0, 0, 1} */
    WEAVE_FLAG_ZONE8 = 0x400,       /* zone family 8: the six-zone page */
    WEAVE_FLAG_NO_PUT = 0x800,      /* QV_PutLines refuses every call */
    WEAVE_FLAG_ANY_MEDIA = 0x1000,  /* the media field of the print modes is ignored */
    WEAVE_FLAG_OPTION_2000 = 0x2000,/* option row {3, 0, 1} */
    WEAVE_FLAG_ZONE106 = 0x4000     /* six-zone page from the zone tables, record flag 1 */
};

/* Error codes left in the context by a failure. */
QV_ENUM_I32 {
    WEAVE_OK = 0,
    WEAVE_ERR_NO_SLOT = 1,     /* no free line slot and passes may not be printed */
    WEAVE_ERR_NOT_READY = 3,   /* the next pass needs a line that is not stored yet */
    WEAVE_ERR_MEMORY = 4,      /* memory could not be obtained */
    WEAVE_ERR_COMMAND = 7,     /* a printer command could not be formatted or sent */
    WEAVE_ERR_RULE = 8,        /* a zone, feed or mask rule is invalid; a line outside the page */
    WEAVE_ERR_PAGE_DONE = 9,   /* the page is finished (the normal end of the drain) */
    WEAVE_ERR_PLAN = 10,       /* a pass, or the start of the body, could not be planned */
    WEAVE_ERR_SWAP = 11,       /* a swap read or write failed */
    WEAVE_ERR_LINE_STORE = 12  /* a line does not fit into its slot */
};

/* Where the engine's printer bytes go: write(bytes, count, flush, user)
   answers 1 when the bytes were taken, 0 when not (the engine then fails
   with WEAVE_ERR_COMMAND). */
typedef int (*SPOOL_WRITE_FUNC)(const void *bytes, unsigned count, int flush, void *user);
typedef struct HOST_BLOCK_STRUCT_tag {
    int32_t unused;          /* not read */
    void *user;              /* handed to write unchanged */
    SPOOL_WRITE_FUNC write;
} HOST_BLOCK_STRUCT_tag;

/* Rows of a block: line i of input plane q starts at planes[q] + i x
   bytes_per_row.  Which input plane serves which plane of the head follows
   the head code (heads of 4, 6 and 7 planes read input plane 3 first, then
   0, 1, 2, 4, 5, 6). */
typedef struct LINE_BLOCK_STRUCT_tag {
    int32_t leading_blank_bytes;  /* zero bytes before the plane data of every line */
    int32_t bytes_per_row;
    int32_t first_line;           /* raster line of the block's first row */
    int32_t line_count;
    const uint8_t *planes[12];
} LINE_BLOCK_STRUCT_tag;

/* The same with 6 plane pointers (QV_PutBlock). */
typedef struct LINE_BLOCK6_STRUCT_tag {
    int32_t leading_blank_bytes;
    int32_t bytes_per_row;
    int32_t first_line;
    int32_t line_count;
    const uint8_t *planes[6];
} LINE_BLOCK6_STRUCT_tag;

/* Tagged line input: data points to a LINE_BLOCK6_STRUCT_tag when kind is 0,
   to a LINE_BLOCK_STRUCT_tag when kind is 1; other kinds are refused. */
typedef struct RASTER_INPUT_STRUCT_tag {
    int32_t kind;
    const void *data;
} RASTER_INPUT_STRUCT_tag;

/* Page descriptor data of kind 0: the page lines (at least the nominal page
   lines; more make a long page) and the page extra (0xFFFF: none). */
typedef struct PAGE_INFO0_STRUCT_tag {
    int32_t page_lines;
    uint16_t page_extra;
} PAGE_INFO0_STRUCT_tag;

/* Kind 1: kind 0 plus a plane-offset string (three characters, then two hex
   digits per plane) and a vertical-offset list (13 values: the resolution in
   dpi, then one offset per plane), each of which may be null.  Scaled to the
   vertical resolution, each offset and the spread between the planes'
   offsets are at most the head's height (its nozzles at their pitch); the
   open refuses larger ones before it plans anything. */
typedef struct PAGE_INFO1_STRUCT_tag {
    int32_t page_lines;
    uint16_t page_extra;
    const char *plane_offset_string;
    const int16_t *vertical_offsets;
} PAGE_INFO1_STRUCT_tag;

/* Tagged page descriptor: data points to a PAGE_INFO0_STRUCT_tag when kind is
   0, to a PAGE_INFO1_STRUCT_tag when kind is 1.  A null descriptor or null
   data means kind 0 with the nominal page lines and no page extra.  Other
   kinds fail the open. */
typedef struct PAGE_INFO_STRUCT_tag {
    int32_t kind;
    const void *data;
} PAGE_INFO_STRUCT_tag;

/* The engine's context for one page; its contents belong to the engine. */
typedef struct WEAVE_CONTEXT_STRUCT_tag WEAVE_CONTEXT_STRUCT_tag;

/* Opens a context for a page of nominal_page_lines lines (0 to
   QV_MAX_PAGE_LINES) of bytes_per_line bytes per plane line.  Stores the
   context, or null on failure. */
QV_API int QV_Open2(WEAVE_CONTEXT_STRUCT_tag **context, TAG_HEAD head, uint16_t hres,
                    uint16_t vres, TAG_MEDIA media, uint32_t flags, uint32_t output_x,
                    uint32_t bytes_per_line, long nominal_page_lines,
                    HOST_BLOCK_STRUCT_tag *host, const PAGE_INFO_STRUCT_tag *page);
/* QV_Open2 with 16-bit words and no page descriptor. */
QV_API int QV_Open(WEAVE_CONTEXT_STRUCT_tag **context, TAG_HEAD head, uint16_t hres,
                   uint16_t vres, TAG_MEDIA media, uint16_t flags, uint16_t output_x,
                   uint16_t bytes_per_line, long nominal_page_lines, HOST_BLOCK_STRUCT_tag *host);
/* With end 0 stores the block's lines (printing passes as needed when
   may_print is set; blank stores them without dots); with end set drains the
   page and ignores the input.  A block whose first line lies beyond the
   page's last line is refused (WEAVE_ERR_RULE); a block that starts on the
   page and runs past its end moves the page window down. */
QV_API int QV_PutLines(WEAVE_CONTEXT_STRUCT_tag *context, const RASTER_INPUT_STRUCT_tag *input,
                       int end, int may_print, int blank);
/* QV_PutLines with a kind-0 block. */
QV_API int QV_PutBlock(WEAVE_CONTEXT_STRUCT_tag *context, const LINE_BLOCK6_STRUCT_tag *block,
                       int end, int may_print, int blank);
/* Frees the context (null is accepted); answers 1. */
QV_API int QV_Close(WEAVE_CONTEXT_STRUCT_tag *context);
QV_API int QV_SetOption(WEAVE_CONTEXT_STRUCT_tag *context, TAG_OPTION selector, long value);
/* Writes the selected value into buffer; 0 when size is smaller than the
   value (2 bytes, 4 for selector 2). */
QV_API int QV_GetInfo(WEAVE_CONTEXT_STRUCT_tag *context, TAG_INFO selector, void *buffer,
                      long size);
/* Memory a page would need: sizes[0] with every line slot in memory,
   sizes[1] with a staging buffer, sizes[2] the fixed part, sizes[3] swap
   space.  The figures follow this platform's record sizes. */
QV_API int QV_MemSize(TAG_HEAD head, uint16_t hres, uint16_t vres, TAG_MEDIA media,
                      uint32_t flags, uint32_t bytes_per_line, HOST_BLOCK_STRUCT_tag *host,
                      const PAGE_INFO_STRUCT_tag *page, unsigned long sizes[4]);
QV_API int QV_MemSize2(TAG_HEAD head, uint16_t hres, uint16_t vres, TAG_MEDIA media,
                       uint32_t flags, uint32_t bytes_per_line, long nominal_page_lines,
                       HOST_BLOCK_STRUCT_tag *host, const PAGE_INFO_STRUCT_tag *page,
                       unsigned long sizes[4]);

#ifdef __cplusplus
}
#endif

#endif /* LIBINKDRV_WEAVE_H */
