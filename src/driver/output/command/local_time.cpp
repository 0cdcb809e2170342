/*
 * Breaks a clock's instant down into eight words of local time; get_local_time picks the clock and
 * local_time_at does the conversion.
 */
#include "driver/output/command/local_time.h"

namespace inkdrv {

time_t system_clock(void*) {
    return time(nullptr);
}

void local_time_at(time_t t, uint16_t out[8]) {
    // Cleared first so that a failed conversion leaves zeros; word 7 is not written again.
    for (int i = 0; i < 8; ++i) out[i] = 0;
    struct tm tm_local;
    if (localtime_r(&t, &tm_local) == nullptr) return;
    out[0] = static_cast<uint16_t>(tm_local.tm_year + 1900);
    out[1] = static_cast<uint16_t>(tm_local.tm_mon + 1);
    out[2] = static_cast<uint16_t>(tm_local.tm_wday);
    out[3] = static_cast<uint16_t>(tm_local.tm_mday);
    out[4] = static_cast<uint16_t>(tm_local.tm_hour);
    out[5] = static_cast<uint16_t>(tm_local.tm_min);
    out[6] = static_cast<uint16_t>(tm_local.tm_sec);
}

void get_local_time(uint16_t out[8], ClockFunc clock, void* user) {
    local_time_at(clock != nullptr ? clock(user) : system_clock(nullptr), out);
}

}  // namespace inkdrv
