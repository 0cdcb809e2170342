// Local calendar time for the printer's remote date-and-time command.
//
// The time comes from a clock that callers may replace (tests use a fixed
// instant) and is broken down with localtime_r, so several jobs may read it
// on several threads at once.
#pragma once

#include <cstdint>
#include <ctime>

namespace inkdrv {

// A clock: answers the current calendar time for its user pointer.
using ClockFunc = time_t (*)(void* user);

// The system clock (time()); user is not read.
time_t system_clock(void* user);

// Fills out with {year, month 1-12, day of the week 0-6 (Sunday 0), day of
// the month, hour, minute, second, 0} of the local time at t.  An instant
// that cannot be broken down gives eight zeros.
void local_time_at(time_t t, uint16_t out[8]);

// The same for the current time of the clock (the system clock when clock
// is null).
void get_local_time(uint16_t out[8], ClockFunc clock = nullptr, void* user = nullptr);

}  // namespace inkdrv
