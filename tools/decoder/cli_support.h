// What inkdecode's command line needs beside the decoder: reading a stream
// file whole, and the bounds of the PNG pages one run writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/stream_decoder.h"

namespace inkdecode {

// Reads the file at `path` whole.  False with a message ("cannot read PATH:
// reason") when it cannot be opened or read, or is a directory; an empty
// file reads as no bytes.
bool read_stream_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// PNG pages of one run: at most kMaxPngPages of them and kMaxPngRunDots
// dots in all (two pages of the largest size a PNG may have), so that a few
// bytes of stream cannot ask for gigabytes of images.
inline constexpr int64_t kMaxPngPages = 64;
inline constexpr int64_t kMaxPngRunDots = 2 * kMaxPngDots;

class PngBudget {
public:
    PngBudget() = default;
    PngBudget(int64_t pages, int64_t dots) : max_pages_(pages), max_dots_(dots), pages_(pages), dots_(dots) {}

    // Whether the page is written: it is no larger than one PNG may be and
    // fits in what is left of the run's pages and dots (which it then
    // takes).  False with the reason otherwise.
    bool take(const Page& page, std::string* why);

private:
    int64_t max_pages_ = kMaxPngPages;
    int64_t max_dots_ = kMaxPngRunDots;
    int64_t pages_ = kMaxPngPages;
    int64_t dots_ = kMaxPngRunDots;
};

}  // namespace inkdecode
