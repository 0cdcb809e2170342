#include "driver/api/stream_output.h"

#include <cstdio>

extern "C" int write_stream_bytes(void* user, char* bytes, unsigned count) {
    std::FILE* stream = static_cast<std::FILE*>(user);
    if (count == 0) return 1;
    if (stream == nullptr || bytes == nullptr) return 0;
    if (std::fwrite(bytes, 1, count, stream) != count) return 0;
    // The spooler hands over large pieces; pushing each one out at once makes
    // a refused write show up at the call that caused it.
    if (std::fflush(stream) != 0) return 0;
    return std::ferror(stream) ? 0 : 1;
}

extern "C" int map_status(int status) {
    switch (status) {
        case 0: return 0;
        case -4: return 1;
        case -2: return 3;
        default: return 4;
    }
}
