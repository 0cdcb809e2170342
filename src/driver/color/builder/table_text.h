// Small text functions for the built-in text tables (TAB- or space-separated
// tokens, CR LF line ends) and for the tags of the colour resources.
//
// A text is read through a TextPos: the current byte and the end of the
// resource.  The text ends at that end or at its first NUL byte, whichever
// comes first; nothing is ever read past either.  Every copy is bounded by
// the capacity of its destination (terminating NUL included) and answers
// kResultBadTable when the text does not fit.  Characters compare as
// unsigned char.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/foundation/results.h"

namespace inkdrv {

// Reading position inside a text resource.
struct TextPos {
    const uint8_t* at = nullptr;   // next byte to read
    const uint8_t* end = nullptr;  // one past the last byte of the resource
};

inline TextPos text_pos(const void* text, size_t size) {
    const auto* p = static_cast<const uint8_t*>(text);
    return {p, p == nullptr ? p : p + size};
}

// The byte at the position, 0 at the end of the text.
inline unsigned char text_peek(const TextPos& pos) {
    return pos.at < pos.end ? *pos.at : 0;
}

// True at a NUL byte, at the end of the resource or at the end-of-file byte
// 0x1A: nothing more can be read.
bool text_at_end(const TextPos& pos);

// Reads the next token: skips TABs and spaces, then copies up to TAB, space,
// CR, LF, NUL, 0x1A or "@".  At CR, LF or 0x1A the token is empty and the
// position stays there.  A token that stops at "@" continues on the next
// line: the "@", the rest of the line and its line break are skipped, and
// *continued (when not null) is set.  Answers 0, or kResultBadTable when the
// token needs more than capacity - 1 characters.
int read_text_token(TextPos& pos, char* token, size_t capacity, bool* continued = nullptr);

// Copies the rest of the current line (up to CR, LF, NUL or 0x1A; "@" is
// copied as a space), then skips every CR and LF that follow, blank lines
// included.  Answers 0, or kResultBadTable when the line does not fit.
int read_text_line(TextPos& pos, char* line, size_t capacity);

// Length of the next token, without consuming it.
size_t token_length(TextPos pos);

// Decimal value of a text: every character but "-" adds (c - '0') after a
// multiplication by 10; a "-" anywhere makes the result negative.  There is
// no validation ("1-2" is -12).  Arithmetic wraps in 32 bits.
int32_t text_to_int(const char* text);

// Copies a NUL-terminated text; kResultBadTable (and an empty destination)
// when it needs more than capacity - 1 characters.
int copy_text(char* destination, size_t capacity, const char* source);

// 0 when the two texts are equal, 1 when they differ.
int same_text(const char* a, const char* b);

// Index of the token `name` among the TAB- or space-separated tokens of a
// header line, -1 when absent.
int find_column(const char* header, const char* name);

// 0 when the first n bytes of a and b are equal (n = 0 compares nothing),
// else 1.  Both areas must hold n bytes.
int stringcmpn(const void* a, const void* b, uint8_t n);

}  // namespace inkdrv
