/*
 * Reference dot generators of the Refine halftone engine, exported by
 * libinkdrv.  Each call decides, for one ink of one block of 2 dots x 2
 * lines, which of the block's four positions receive a dot of one size, by
 * error diffusion along the caller's error line.  The library's own band
 * halftoners compute the same dots; nothing in the library calls these.
 *
 * Positions: 0 line 0 left, 1 line 0 right, 2 line 1 left, 3 line 1 right.
 * Common parameters, in order:
 *   x        column of the block's left dot in the error line
 *   mt       random source, refilled into *r when the word runs out (a
 *            zero-filled state is valid: it seeds itself on first use)
 *   a0..a3   ink amounts of the four positions, 0..4080 (held to that range)
 *   r        the shared random word; shifted right by 4 bits every call
 *   penalty  added to a position's threshold where the history shows a
 *            recent dot there
 *   E        the error line, at column 0; the generators of the 4:1
 *            geometry reach columns x - 17 to x + 18, the others x - 11 to
 *            x + 16: the line needs that margin on both sides
 *   counter  run counter of empty blocks
 *   carries  five carried errors, passed from block to block
 *   curve    threshold curve, indexed by the block level >> 6 (255 entries)
 *   history  four bits per block, newest in the low nibble
 *   dots     the two dot words of the block (line 0, line 1)
 *   pm       the generator's dot bits at the block's left and right dot
 *   fm       (small-dot generators) the medium-dot bits: a position whose
 *            word has them holds a medium or big dot and gets no small dot
 *   ink      (1:1 and 1:2 small-dot generators) the ink slot, 0..5; slots 4 and 5
 *            spread their error in their own way at light levels
 * A call with a null pointer does nothing.
 */
#ifndef INKDRV_DOT_GENERATORS_H
#define INKDRV_DOT_GENERATORS_H

#include <stdint.h>

#if defined(INKDRV_BUILDING) && defined(__GNUC__)
#define INKDRV_DOTGEN_API __attribute__((visibility("default")))
#else
#define INKDRV_DOTGEN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* MT19937 state of the random source. */
typedef struct MT_STATE_STRUCT_tag {
    uint32_t words[624];
    int32_t left;   /* words left before the vector is regenerated */
    int32_t seeded; /* 0 until a seeding ran */
    int32_t next;   /* index of the next word to hand out */
} MT_STATE_STRUCT_tag;

/* Result bits of dots0_2x1 (bit k: position k counted a dot). */
typedef struct RE_STRUCT_tag {
    uint32_t bits;
} RE_STRUCT_tag;

/* 2:1 geometry (horizontal resolution twice the vertical). */
INKDRV_DOTGEN_API void dotm2x1(int32_t x, MT_STATE_STRUCT_tag *mt, int32_t a0, int32_t a1, int32_t a2,
                               int32_t a3, uint32_t *r, int32_t penalty, int32_t *E, uint32_t *counter,
                               int32_t *carries, const int32_t *curve, uint32_t *history, uint32_t *dots,
                               const uint32_t *pm);
INKDRV_DOTGEN_API void dots2x1(int32_t x, MT_STATE_STRUCT_tag *mt, int32_t a0, int32_t a1, int32_t a2,
                               int32_t a3, uint32_t *r, int32_t penalty, int32_t *E, uint32_t *counter,
                               int32_t *carries, const int32_t *curve, uint32_t *history, uint32_t *dots,
                               const uint32_t *pm, const uint32_t *fm);
/* The small-dot rules of dots2x1 without dot words: the outcome goes to
 * result->bits and the random word is only read. */
INKDRV_DOTGEN_API void dots0_2x1(int32_t x, int32_t a0, int32_t a1, int32_t a2, int32_t a3, const uint32_t *r,
                                 int32_t penalty, int32_t *E, uint32_t *counter, int32_t *carries,
                                 const int32_t *curve, uint32_t *history, RE_STRUCT_tag *result);

/* 1:1 geometry (equal resolutions). */
INKDRV_DOTGEN_API void dotm1x1(int32_t x, MT_STATE_STRUCT_tag *mt, int32_t a0, int32_t a1, int32_t a2,
                               int32_t a3, uint32_t *r, int32_t penalty, int32_t *E, uint32_t *counter,
                               int32_t *carries, const int32_t *curve, uint32_t *history, uint32_t *dots,
                               const uint32_t *pm);
INKDRV_DOTGEN_API void dots1x1(int32_t x, MT_STATE_STRUCT_tag *mt, int32_t a0, int32_t a1, int32_t a2,
                               int32_t a3, uint32_t *r, int32_t penalty, int32_t *E, uint32_t *counter,
                               int32_t *carries, const int32_t *curve, uint32_t *history, int32_t ink,
                               uint32_t *dots, const uint32_t *pm, const uint32_t *fm);

/* 1:2 geometry (vertical resolution twice the horizontal). */
INKDRV_DOTGEN_API void dotm1x2(int32_t x, MT_STATE_STRUCT_tag *mt, int32_t a0, int32_t a1, int32_t a2,
                               int32_t a3, uint32_t *r, int32_t penalty, int32_t *E, uint32_t *counter,
                               int32_t *carries, const int32_t *curve, uint32_t *history, uint32_t *dots,
                               const uint32_t *pm);
INKDRV_DOTGEN_API void dots1x2(int32_t x, MT_STATE_STRUCT_tag *mt, int32_t a0, int32_t a1, int32_t a2,
                               int32_t a3, uint32_t *r, int32_t penalty, int32_t *E, uint32_t *counter,
                               int32_t *carries, const int32_t *curve, uint32_t *history, int32_t ink,
                               uint32_t *dots, const uint32_t *pm, const uint32_t *fm);

/* 4:1 geometry (horizontal resolution four times the vertical).  `unused`
 * is never read or written. */
INKDRV_DOTGEN_API void dotm4x1(int32_t x, MT_STATE_STRUCT_tag *mt, int32_t a0, int32_t a1, int32_t a2,
                               int32_t a3, uint32_t *r, int32_t penalty, int32_t *E, uint32_t *counter,
                               int32_t *carries, const int32_t *curve, uint32_t *history, RE_STRUCT_tag *unused,
                               uint32_t *dots, const uint32_t *pm);
INKDRV_DOTGEN_API void dots4x1(int32_t x, MT_STATE_STRUCT_tag *mt, int32_t a0, int32_t a1, int32_t a2,
                               int32_t a3, uint32_t *r, int32_t penalty, int32_t *E, uint32_t *counter,
                               int32_t *carries, const int32_t *curve, uint32_t *history, RE_STRUCT_tag *unused,
                               uint32_t *dots, const uint32_t *pm, const uint32_t *fm);

#ifdef __cplusplus
}
#endif

#endif /* INKDRV_DOT_GENERATORS_H */
