// Events, threads, critical sections and CloseHandle on POSIX threads.
//
// Waits are cancellation-safe: a thread cancelled while it waits on an event
// or a critical section releases the object's mutex on its way out, so no
// later user of the object deadlocks.  A thread is never cancelled after its
// function has ended: every thread carries a small reference-counted control
// block whose "ended" flag is set, under the block's mutex, by the thread's
// own start routine.
#include "oscompat/oscompat.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

struct _THREAD_CONTROL {
    pthread_mutex_t mutex;   // guards refs and ended
    int refs;                // the handle and the running thread each hold one
    int ended;               // the thread's function has returned or it has exited
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

namespace {

// Stacks below this size are raised to it: current systems refuse very small
// stacks (the transport asks for 16 KiB), and sanitizer builds need room.
constexpr size_t kMinimumStack = 256 * 1024;

void unlock_mutex(void* mutex) {
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
}

// Drops one reference to a thread's control block; the last one frees it.
void release_control(_THREAD_CONTROL* control, bool thread_ended) {
    pthread_mutex_lock(&control->mutex);
    if (thread_ended) control->ended = 1;
    const int left = --control->refs;
    pthread_mutex_unlock(&control->mutex);
    if (left == 0) {
        pthread_mutex_destroy(&control->mutex);
        free(control);
    }
}

// Runs on the thread itself when its function returns, when it calls
// ExitThread and when it is cancelled.
void thread_finished(void* arg) {
    // From here on the thread runs none of its caller's code: a cancellation
    // requested now is not acted on.
    int previous;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    release_control(static_cast<_THREAD_CONTROL*>(arg), true);
}

void* thread_start(void* arg) {
    _THREAD_CONTROL* control = static_cast<_THREAD_CONTROL*>(arg);
    pthread_cleanup_push(thread_finished, control);
    control->start(control->parameter);
    pthread_cleanup_pop(1);
    return nullptr;
}

// Releases a thread handle.  The thread is cancelled first unless it has
// ended; holding the block's mutex keeps an unended thread alive (its finish
// step needs the mutex), so the cancellation never names a thread that is gone.
void release_thread_handle(LP_WIN_THREAD_OBJECT object) {
    _THREAD_CONTROL* control = object->control;
    pthread_mutex_lock(&control->mutex);
    if (!control->ended) pthread_cancel(object->thread);
    const int left = --control->refs;
    pthread_mutex_unlock(&control->mutex);
    if (left == 0) {
        pthread_mutex_destroy(&control->mutex);
        free(control);
    }
    free(object);
}

char kind_of(HANDLE handle) {
    return *static_cast<const char*>(handle);
}

timespec deadline_after(DWORD milliseconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t nsec = static_cast<int64_t>(now.tv_nsec) + static_cast<int64_t>(milliseconds % 1000) * 1000000;
    int64_t sec = static_cast<int64_t>(now.tv_sec) + milliseconds / 1000 + nsec / 1000000000;
    nsec %= 1000000000;
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(sec);
    deadline.tv_nsec = static_cast<long>(nsec);
    return deadline;
}

DWORD wait_event(LP_WIN_EVENT_OBJECT event, DWORD milliseconds) {
    const int locked = pthread_mutex_lock(&event->mutex);
    if (locked != 0) return locked == ETIMEDOUT ? WAIT_TIMEOUT : WAIT_FAILED;
    DWORD result = WAIT_OBJECT_0;
    // One deadline for the whole wait: wake-ups that find the event clear
    // (spurious ones, or a reset) go back to sleep until the same moment.
    const timespec deadline = deadline_after(milliseconds);
    pthread_cleanup_push(unlock_mutex, &event->mutex);
    while (!event->state_flag) {
        const int rc = milliseconds == 0 ? pthread_cond_wait(&event->cond, &event->mutex)
                                         : pthread_cond_timedwait(&event->cond, &event->mutex, &deadline);
        if (event->state_flag) break;
        if (rc == ETIMEDOUT) {
            result = WAIT_TIMEOUT;
            break;
        }
        if (rc != 0) {
            result = WAIT_FAILED;
            break;
        }
    }
    if (result == WAIT_OBJECT_0 && !event->manual_reset) event->state_flag = 0;
    pthread_cleanup_pop(1);
    return result;
}

}  // namespace

extern "C" {

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                   LPCTSTR lpName) {
    (void)lpEventAttributes;
    (void)lpName;
    LP_WIN_EVENT_OBJECT event = static_cast<LP_WIN_EVENT_OBJECT>(calloc(1, sizeof(WIN_EVENT_OBJECT)));
    if (event == nullptr) return nullptr;
    event->id = OID_EVENT;
    event->manual_reset = bManualReset;
    event->state_flag = bInitialState ? 1 : 0;
    if (pthread_mutex_init(&event->mutex, nullptr) != 0) {
        free(event);
        return nullptr;
    }
    pthread_condattr_t attr;
    bool made = pthread_condattr_init(&attr) == 0;
    if (made) {
        made = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 &&
               pthread_cond_init(&event->cond, &attr) == 0;
        pthread_condattr_destroy(&attr);
    }
    if (!made) {
        pthread_mutex_destroy(&event->mutex);
        free(event);
        return nullptr;
    }
    return event;
}

BOOL SetEvent(HANDLE hEvent) {
    if (hEvent == nullptr || kind_of(hEvent) != OID_EVENT) return 1;
    LP_WIN_EVENT_OBJECT event = static_cast<LP_WIN_EVENT_OBJECT>(hEvent);
    if (pthread_mutex_lock(&event->mutex) != 0) return 1;
    event->state_flag = 1;
    // A manual-reset event releases every waiter; an auto-reset one admits one.
    if (event->manual_reset)
        pthread_cond_broadcast(&event->cond);
    else
        pthread_cond_signal(&event->cond);
    pthread_mutex_unlock(&event->mutex);
    return 0;
}

BOOL ResetEvent(HANDLE hEvent) {
    if (hEvent == nullptr || kind_of(hEvent) != OID_EVENT) return 1;
    LP_WIN_EVENT_OBJECT event = static_cast<LP_WIN_EVENT_OBJECT>(hEvent);
    if (pthread_mutex_lock(&event->mutex) != 0) return 1;
    event->state_flag = 0;
    pthread_mutex_unlock(&event->mutex);
    return 0;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    if (hHandle == nullptr) return WAIT_FAILED;
    switch (kind_of(hHandle)) {
        case OID_THREAD:
            return WAIT_OBJECT_0;
        case OID_EVENT:
            return wait_event(static_cast<LP_WIN_EVENT_OBJECT>(hHandle), dwMilliseconds);
        default:
            return WAIT_FAILED;
    }
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpTreadAttributes, DWORD dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                    LPDWORD lpThreadId) {
    (void)lpTreadAttributes;
    (void)dwCreationFlags;
    (void)lpThreadId;
    if (lpStartAddress == nullptr) return nullptr;
    LP_WIN_THREAD_OBJECT object = static_cast<LP_WIN_THREAD_OBJECT>(calloc(1, sizeof(WIN_THREAD_OBJECT)));
    _THREAD_CONTROL* control = static_cast<_THREAD_CONTROL*>(calloc(1, sizeof(_THREAD_CONTROL)));
    if (object == nullptr || control == nullptr || pthread_mutex_init(&control->mutex, nullptr) != 0) {
        free(object);
        free(control);
        return nullptr;
    }
    object->id = OID_THREAD;
    object->count = 0;
    object->control = control;
    control->refs = 2;
    control->start = lpStartAddress;
    control->parameter = lpParameter;

    pthread_attr_t attr;
    bool started = false;
    if (pthread_attr_init(&attr) == 0) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        if (dwStackSize != 0) {
            size_t stack = dwStackSize;
            const long system_minimum = sysconf(_SC_THREAD_STACK_MIN);
            if (system_minimum > 0 && stack < static_cast<size_t>(system_minimum))
                stack = static_cast<size_t>(system_minimum);
            if (stack < kMinimumStack) stack = kMinimumStack;
            const long page = sysconf(_SC_PAGESIZE);
            if (page > 0) stack = (stack + static_cast<size_t>(page) - 1) / static_cast<size_t>(page) *
                                  static_cast<size_t>(page);
            pthread_attr_setstacksize(&attr, stack);
        }
        started = pthread_create(&object->thread, &attr, thread_start, control) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        pthread_mutex_destroy(&control->mutex);
        free(control);
        free(object);
        return nullptr;
    }
    return object;
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode) {
    (void)dwExitCode;
    if (hThread != nullptr && kind_of(hThread) == OID_THREAD)
        release_thread_handle(static_cast<LP_WIN_THREAD_OBJECT>(hThread));
    return TRUE;
}

VOID ExitThread(DWORD dwExitCode) {
    (void)dwExitCode;
    pthread_exit(nullptr);
}

DWORD ResumeThread(HANDLE hTread) {
    (void)hTread;
    return 0;
}

BOOL SetThreadPriority(HANDLE hTreadPriority, int nPriority) {
    (void)hTreadPriority;
    (void)nPriority;
    return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
    (void)hThread;
    return 0;
}

HANDLE GetCurrentThread(void) {
    return nullptr;
}

VOID InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (lpCriticalSection == nullptr) return;
    lpCriticalSection->id = OID_CRITICAL;
    lpCriticalSection->state_flag = 0;
    if (pthread_mutex_init(&lpCriticalSection->mutex, nullptr) != 0) return;
    if (pthread_cond_init(&lpCriticalSection->cond, nullptr) != 0)
        pthread_mutex_destroy(&lpCriticalSection->mutex);
}

VOID EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (lpCriticalSection == nullptr || lpCriticalSection->id != OID_CRITICAL) return;
    if (pthread_mutex_lock(&lpCriticalSection->mutex) != 0) return;
    pthread_cleanup_push(unlock_mutex, &lpCriticalSection->mutex);
    while (lpCriticalSection->state_flag) pthread_cond_wait(&lpCriticalSection->cond, &lpCriticalSection->mutex);
    lpCriticalSection->state_flag = 1;
    pthread_cleanup_pop(1);
}

VOID LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (lpCriticalSection == nullptr || lpCriticalSection->id != OID_CRITICAL) return;
    if (pthread_mutex_lock(&lpCriticalSection->mutex) != 0) return;
    lpCriticalSection->state_flag = 0;
    pthread_cond_signal(&lpCriticalSection->cond);
    pthread_mutex_unlock(&lpCriticalSection->mutex);
}

VOID DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (lpCriticalSection == nullptr || lpCriticalSection->id != OID_CRITICAL) return;
    if (pthread_cond_destroy(&lpCriticalSection->cond) != 0) return;
    // A thread still inside the mutex finishes first.
    if (pthread_mutex_lock(&lpCriticalSection->mutex) != 0) return;
    pthread_mutex_unlock(&lpCriticalSection->mutex);
    if (pthread_mutex_destroy(&lpCriticalSection->mutex) != 0) return;
    lpCriticalSection->id = static_cast<char>(OID_DELETED);
    lpCriticalSection->state_flag = -1;
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == nullptr) return FALSE;
    switch (kind_of(handle)) {
        case OID_EVENT: {
            LP_WIN_EVENT_OBJECT event = static_cast<LP_WIN_EVENT_OBJECT>(handle);
            pthread_cond_destroy(&event->cond);
            pthread_mutex_destroy(&event->mutex);
            free(event);
            return TRUE;
        }
        case OID_THREAD:
            release_thread_handle(static_cast<LP_WIN_THREAD_OBJECT>(handle));
            return TRUE;
        default:
            return FALSE;
    }
}

}  // extern "C"
