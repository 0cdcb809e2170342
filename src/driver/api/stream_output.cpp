#include "driver/api/stream_output.h"

#include <cstdio>

#include "driver/api/interface_result.h"
#include "driver/job/job_status.h"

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
        case inkdrv::kJobOk: return inkdrv::kResultOk;
        case inkdrv::kJobNoObject: return inkdrv::kResultNoMemory;
        case inkdrv::kJobWrongState: return inkdrv::kResultWrongState;
        default: return inkdrv::kResultFailed;
    }
}
