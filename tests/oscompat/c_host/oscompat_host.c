/* A C host links the compatibility layer's relocatable object with its C
 * compiler and -pthread alone: no C++ runtime is needed. */
#include <stdio.h>
#include <string.h>

#include "oscompat/oscompat.h"

static HANDLE done;

static DWORD worker(LPVOID parameter) {
    *(int*)parameter = 42;
    SetEvent(done);
    return 0;
}

int main(void) {
    int value = 0;
    CRITICAL_SECTION cs;
    HANDLE thread;
    unsigned char* block;

    done = CreateEvent(NULL, FALSE, FALSE, NULL);
    if (done == NULL) return 1;
    thread = CreateThread(NULL, 16384, worker, &value, 0, NULL);
    if (thread == NULL) return 2;
    if (WaitForSingleObject(done, 5000) != 0 || value != 42) return 3;
    if (WaitForSingleObject(done, 10) != 258) return 4;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    if (CloseHandle(&cs) != FALSE) return 5;
    DeleteCriticalSection(&cs);
    block = (unsigned char*)LocalAlloc(0, 64);
    if (block == NULL || block[63] != 0) return 6;
    LocalFree(block);
    Sleep(1);
    CloseHandle(thread);
    CloseHandle(done);
    puts("oscompat linked from C");
    return 0;
}
