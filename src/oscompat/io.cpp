// Memory, time and file calls on the standard library and POSIX descriptors.
//
// Reads and writes bound each try with poll time-outs on the descriptor
// itself, so tries of different threads on different ports never cut each
// other short, and no signal handler of the host is touched.
#include "oscompat/oscompat.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Bounds of one read or write try.
constexpr int kTryMilliseconds = 1000;
constexpr int kWritableWaitMilliseconds = 5000;
constexpr DWORD kPauseAfterEmptyRead = 50;
constexpr int kTries = 2;

int64_t monotonic_ms() {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until the descriptor reports one of `events` or the time runs out.
// Returns the reported events (non-zero), 0 on time-out, -1 when the wait
// itself fails or the descriptor is not open.
int wait_for(int fd, short events, int milliseconds) {
    const int64_t deadline = monotonic_ms() + milliseconds;
    for (;;) {
        pollfd p{};
        p.fd = fd;
        p.events = events;
        int64_t left = deadline - monotonic_ms();
        if (left < 0) left = 0;
        const int rc = poll(&p, 1, static_cast<int>(left));
        if (rc > 0) return (p.revents & POLLNVAL) ? -1 : p.revents;
        if (rc == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

// Stops the process on a caller error, with the message of a failed
// assertion, whether or not assertions are compiled in.
[[noreturn]] void assertion_failed(const char* expression, unsigned line) {
    fprintf(stderr, "oscompat:%u: SetFilePointer: Assertion `%s' failed.\n", line, expression);
    abort();
}

size_t clamp_count(DWORD count) {
    return count > static_cast<DWORD>(SSIZE_MAX) ? static_cast<size_t>(SSIZE_MAX) : count;
}

// One read try: bytes read (> 0), 0 at end of file, -1 on failure or when
// nothing arrived within the bound.
ssize_t read_try(int fd, void* buffer, size_t count) {
    if (wait_for(fd, POLLIN, kTryMilliseconds) <= 0) return -1;
    for (;;) {
        const ssize_t got = read(fd, buffer, count);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

// One write try: writes as much of the buffer as the bound allows, looping
// over short writes.  Sockets are written without blocking; other
// descriptors with a plain write once poll reports room.  Returns the bytes
// written (0 when nothing could be written).
size_t write_try(int fd, const uint8_t* data, size_t count) {
    const int64_t deadline = monotonic_ms() + kTryMilliseconds;
    size_t done = 0;
    bool socket = true;
    while (done < count) {
        ssize_t put;
        if (socket) {
            put = send(fd, data + done, count - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (put < 0 && errno == ENOTSOCK) {
                socket = false;
                continue;
            }
        } else {
            put = write(fd, data + done, count - done);
        }
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
        const int64_t left = deadline - monotonic_ms();
        if (left <= 0) break;
        const int ready = wait_for(fd, POLLOUT, static_cast<int>(left));
        if (ready <= 0 || (ready & (POLLERR | POLLHUP))) break;
    }
    return done;
}

}  // namespace

extern "C" {

HANDLE LocalAlloc(UINT uFlags, UINT uBytes) {
    (void)uFlags;
    return calloc(1, uBytes);
}

HANDLE LocalFree(HANDLE hMem) {
    free(hMem);
    return nullptr;
}

LPVOID VirtualAlloc(LPVOID lpAddress, DWORD dwSize, DWORD flAllocationType, DWORD flProtect) {
    (void)lpAddress;
    (void)flAllocationType;
    (void)flProtect;
    return calloc(1, dwSize);
}

BOOL VirtualFree(LPVOID lpAddress, DWORD dwSize, DWORD dwFreeType) {
    (void)dwSize;
    (void)dwFreeType;
    free(lpAddress);
    return TRUE;
}

VOID Sleep(DWORD dmMilliseconds) {
    if (dmMilliseconds == 0) {
        sched_yield();
        return;
    }
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    int64_t nsec = static_cast<int64_t>(until.tv_nsec) + static_cast<int64_t>(dmMilliseconds % 1000) * 1000000;
    until.tv_sec += static_cast<time_t>(dmMilliseconds / 1000 + nsec / 1000000000);
    until.tv_nsec = static_cast<long>(nsec % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

DWORD GetTickCount(void) {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToResd, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    (void)lpOverlapped;
    if (hFile == nullptr || (lpBuffer == nullptr && nNumberOfBytesToResd != 0)) {
        if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
        return FALSE;
    }
    if (nNumberOfBytesToResd == 0) {
        if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
        return TRUE;
    }
    const int fd = *static_cast<const int*>(hFile);
    const size_t count = clamp_count(nNumberOfBytesToResd);
    ssize_t last = -1;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        last = read_try(fd, lpBuffer, count);
        if (last > 0) break;
        Sleep(kPauseAfterEmptyRead);
    }
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = last > 0 ? static_cast<DWORD>(last) : 0;
    return last >= 0 ? TRUE : FALSE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    (void)lpOverlapped;
    if (hFile == nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite != 0)) return FALSE;
    if (nNumberOfBytesToWrite == 0) {
        if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
        return TRUE;
    }
    const int fd = *static_cast<const int*>(hFile);
    const size_t count = clamp_count(nNumberOfBytesToWrite);
    size_t written = 0;
    for (int attempt = 0; attempt < kTries && written == 0; ++attempt) {
        const int ready = wait_for(fd, POLLOUT, kWritableWaitMilliseconds);
        if (ready < 0) break;
        if (ready == 0) continue;
        written = write_try(fd, static_cast<const uint8_t*>(lpBuffer), count);
    }
    if (written == 0) return FALSE;
    fsync(fd);
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = static_cast<DWORD>(written);
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistenceToMove, PLONG lpDistenceToMoveHigh, DWORD dwMoveMethod) {
    if (lpDistenceToMoveHigh != nullptr) assertion_failed("!lpDistenceToMoveHigh", __LINE__);
    int whence = SEEK_SET;
    switch (dwMoveMethod) {
        case 0: whence = SEEK_SET; break;
        case 1: whence = SEEK_CUR; break;
        case 2: whence = SEEK_END; break;
        default: assertion_failed("0", __LINE__);
    }
    if (hFile == nullptr) return 0xFFFFFFFFu;
    const int fd = *static_cast<const int*>(hFile);
    const off64_t moved = lseek64(fd, static_cast<off64_t>(lDistenceToMove), whence);
    if (moved < 0 || moved >= static_cast<off64_t>(0xFFFFFFFFu)) return 0xFFFFFFFFu;
    return static_cast<DWORD>(moved);
}

}  // extern "C"
