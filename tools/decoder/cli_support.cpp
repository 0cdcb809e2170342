/*
 * Loads a stream file into memory, giving the system's reason for a failure, and counts down the
 * PNG pages and dots one run may still write. The two parts share no state. A budget has to live
 * for the whole run, since a page it accepts lowers what later pages can take.
 */
#include "decoder/cli_support.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace inkdecode {

bool read_stream_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    bytes->clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // On POSIX systems opening a directory for reading can succeed, so it is refused here before a
    // read.
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        *error = "cannot read " + path + ": " + std::strerror(EISDIR);
        return false;
    }
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int err = errno;
    std::fclose(f);
    if (failed) {
        *error = "cannot read " + path + ": " + std::strerror(err != 0 ? err : EIO);
        bytes->clear();
        return false;
    }
    return true;
}

bool PngBudget::take(const Page& page, std::string* why) {
    const int64_t dots = int64_t{page.width} * int64_t{page.height};
    if (dots > kMaxPngDots || page.width > (1 << 20)) {
        *why = "larger than a PNG of " + std::to_string(kMaxPngDots) + " dots";
        return false;
    }
    if (pages_ <= 0) {
        *why = "--png writes at most " + std::to_string(max_pages_) + " pages";
        return false;
    }
    if (dots > dots_) {
        *why = "the PNG pages of one run hold at most " + std::to_string(max_dots_) + " dots";
        return false;
    }
    // Charged after the checks, so a refused page costs nothing.
    --pages_;
    dots_ -= dots;
    return true;
}

}  // namespace inkdecode
