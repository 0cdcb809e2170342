// Text functions of the built-in text tables.
#include "driver/color/builder/table_text.h"

namespace inkdrv {

namespace {

constexpr unsigned char kTab = '\t';
constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';
constexpr unsigned char kEof = 0x1A;

bool is_blank(unsigned char c) {
    return c == kTab || c == ' ';
}

// NUL counts as a line end, and text_peek answers 0 at the end of the resource, so a loop that
// stops on this test also stops at the end of the text without a bounds check of its own.
bool is_line_end(unsigned char c) {
    return c == kCr || c == kLf || c == 0 || c == kEof;
}

bool ends_token(unsigned char c) {
    return is_blank(c) || is_line_end(c) || c == '@';
}

// Ends at the end of the text because the 0 from text_peek is not a blank.
void skip_blanks(TextPos& pos) {
    while (is_blank(text_peek(pos))) ++pos.at;
}

void skip_line_breaks(TextPos& pos) {
    for (unsigned char c = text_peek(pos); c == kCr || c == kLf; c = text_peek(pos)) ++pos.at;
}

// Skips the rest of the line and the line breaks after it.
void skip_line(TextPos& pos) {
    while (!is_line_end(text_peek(pos))) ++pos.at;
    skip_line_breaks(pos);
}

}  // namespace

// Blanks are not skipped first: with a trailing space left before the NUL the answer is still
// false.
bool text_at_end(const TextPos& pos) {
    const unsigned char c = text_peek(pos);
    return c == 0 || c == kEof;
}

// When the token is too long, the buffer keeps its first capacity - 1 characters and the position
// stands on the first character that was not copied.
int read_text_token(TextPos& pos, char* token, size_t capacity, bool* continued) {
    if (continued != nullptr) *continued = false;
    if (token == nullptr || capacity == 0) return kResultBadTable;
    token[0] = '\0';
    skip_blanks(pos);
    size_t n = 0;
    for (unsigned char c = text_peek(pos); !ends_token(c); c = text_peek(pos)) {
        // Keeps one byte for the NUL: capacity 4 takes "abc", while "abcd" fails on reaching "d"
        // with n = 3.
        if (n + 1 >= capacity) {
            token[n] = '\0';
            return kResultBadTable;
        }
        token[n++] = static_cast<char>(c);
        ++pos.at;
    }
    token[n] = '\0';
    // Only an "@" directly behind the token is seen here. In "ab @" the token ends at the space,
    // so the first call reports no continuation; the next call skips the space and answers an
    // empty token with *continued set.
    if (text_peek(pos) == '@') {
        ++pos.at;
        skip_line(pos);
        if (continued != nullptr) *continued = true;
    }
    return 0;
}

// On overflow the line is cut at capacity - 1 characters and the position stays inside it, so a
// further call would read the remainder as a line.
int read_text_line(TextPos& pos, char* line, size_t capacity) {
    if (line == nullptr || capacity == 0) return kResultBadTable;
    size_t n = 0;
    for (unsigned char c = text_peek(pos); !is_line_end(c); c = text_peek(pos)) {
        if (n + 1 >= capacity) {
            line[n] = '\0';
            return kResultBadTable;
        }
        line[n++] = c == '@' ? ' ' : static_cast<char>(c);
        ++pos.at;
    }
    line[n] = '\0';
    skip_line_breaks(pos);
    return 0;
}

// The position is passed by value, so the caller's stays put. The count excludes the NUL:
// read_text_token needs a capacity of at least this length plus 1.
size_t token_length(TextPos pos) {
    skip_blanks(pos);
    size_t n = 0;
    while (!ends_token(text_peek(pos))) {
        ++pos.at;
        ++n;
    }
    return n;
}

int32_t text_to_int(const char* text) {
    if (text == nullptr) return 0;
    // Unsigned arithmetic: long digit runs wrap as 32-bit values instead of
    // overflowing.
    uint32_t value = 0;
    bool negative = false;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '-') {
            negative = true;
            continue;
        }
        // A character below "0" subtracts through the wrap: in " 5" the space gives 32 - 48 = -16,
        // then -160 + 5 makes -155.
        value = value * 10u + (static_cast<uint32_t>(c) - static_cast<uint32_t>('0'));
    }
    // Negating as unsigned keeps the wrap defined, also for 2147483648, whose bit pattern stays
    // the same.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

int copy_text(char* destination, size_t capacity, const char* source) {
    if (destination == nullptr || capacity == 0) return kResultBadTable;
    if (source == nullptr) {
        destination[0] = '\0';
        return 0;
    }
    // Measures before copying, so a text that is too long leaves an empty destination and not a
    // cut one. At most capacity characters of the source are looked at.
    size_t n = 0;
    while (source[n] != '\0') {
        if (n + 1 >= capacity) {
            destination[0] = '\0';
            return kResultBadTable;
        }
        ++n;
    }
    for (size_t i = 0; i < n; ++i) destination[i] = source[i];
    destination[n] = '\0';
    return 0;
}

int same_text(const char* a, const char* b) {
    // Two null pointers are equal; a null pointer and an empty text differ.
    if (a == nullptr || b == nullptr) return a == b ? 0 : 1;
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return *x == *y ? 0 : 1;
}

int find_column(const char* header, const char* name) {
    if (header == nullptr || name == nullptr) return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(header);
    const auto* wanted = reinterpret_cast<const unsigned char*>(name);
    int index = 0;
    for (;;) {
        // A header line read with read_text_line holds no "@"; a raw one
        // separates tokens like a blank.
        while (is_blank(*p) || *p == '@') ++p;
        // Past this test the token has at least one character, so an empty name matches nothing
        // and the search ends with -1.
        if (is_line_end(*p)) return -1;
        const unsigned char* start = p;
        while (!ends_token(*p)) ++p;
        // Compare the token [start, p) with the name.
        const unsigned char* q = wanted;
        const unsigned char* s = start;
        while (s < p && *q != 0 && *s == *q) {
            ++s;
            ++q;
        }
        // Both must be used up: the name "RED" matches neither the token "RE" nor "REDX". With
        // duplicate tokens the first one wins.
        if (s == p && *q == 0) return index;
        ++index;
    }
}

int stringcmpn(const void* a, const void* b, uint8_t n) {
    // Tested before the pointers, so null areas count as equal when n is 0. A NUL byte does not
    // stop the comparison below.
    if (n == 0) return 0;
    if (a == nullptr || b == nullptr) return 1;
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (unsigned i = 0; i < n; ++i) {
        if (x[i] != y[i]) return 1;
    }
    return 0;
}

}  // namespace inkdrv
