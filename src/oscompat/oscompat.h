/* Windows-style synchronisation, thread, memory, file and time calls on
 * POSIX threads and file descriptors.
 *
 * Every function has C linkage and keeps its Windows-style name, parameter
 * order and parameter names: the packet transport binds to them by name when
 * a host links both objects.  The layer keeps no global state; each call
 * works only on the object passed to it.
 *
 * A file HANDLE is the address of an int holding an open descriptor of the
 * printer port; the host opens and closes the descriptor itself. */
#ifndef OSCOMPAT_OSCOMPAT_H
#define OSCOMPAT_OSCOMPAT_H

#include "win_def.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OSCOMPAT_API __attribute__((visibility("default")))

/* Events.  SetEvent and ResetEvent return 0 when done and 1 when refused.
 * WaitForSingleObject: 0 signalled, 258 timed out, 0xFFFFFFFF failed; a
 * time-out of 0 ms waits without limit. */
OSCOMPAT_API HANDLE CreateEvent(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                BOOL bInitialState, LPCTSTR lpName);
OSCOMPAT_API BOOL SetEvent(HANDLE hEvent);
OSCOMPAT_API BOOL ResetEvent(HANDLE hEvent);
OSCOMPAT_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

/* Threads.  A thread runs from creation; its handle is released by
 * CloseHandle or TerminateThread. */
OSCOMPAT_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpTreadAttributes, DWORD dwStackSize,
                                 LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                 DWORD dwCreationFlags, LPDWORD lpThreadId);
OSCOMPAT_API BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode);
OSCOMPAT_API VOID ExitThread(DWORD dwExitCode);
OSCOMPAT_API DWORD ResumeThread(HANDLE hTread);
OSCOMPAT_API BOOL SetThreadPriority(HANDLE hTreadPriority, int nPriority);
OSCOMPAT_API int GetThreadPriority(HANDLE hThread);
OSCOMPAT_API HANDLE GetCurrentThread(void);

/* Critical sections (not re-entrant; ownership is not recorded). */
OSCOMPAT_API VOID InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
OSCOMPAT_API VOID EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
OSCOMPAT_API VOID LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
OSCOMPAT_API VOID DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

/* Releases an event or thread handle; FALSE for any other kind. */
OSCOMPAT_API BOOL CloseHandle(HANDLE handle);

/* Memory: zero-filled blocks from the standard allocator. */
OSCOMPAT_API HANDLE LocalAlloc(UINT uFlags, UINT uBytes);
OSCOMPAT_API HANDLE LocalFree(HANDLE hMem);
OSCOMPAT_API LPVOID VirtualAlloc(LPVOID lpAddress, DWORD dwSize, DWORD flAllocationType,
                                 DWORD flProtect);
OSCOMPAT_API BOOL VirtualFree(LPVOID lpAddress, DWORD dwSize, DWORD dwFreeType);

/* Time.  GetTickCount counts milliseconds of a monotonic clock modulo 2^32;
 * measure intervals as the unsigned difference of two counts. */
OSCOMPAT_API VOID Sleep(DWORD dmMilliseconds);
OSCOMPAT_API DWORD GetTickCount(void);

/* Files.  Each try of a read or write is bounded on its own (poll with a
 * time-out), so calls on different descriptors never shorten or stretch each
 * other's tries. */
OSCOMPAT_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToResd,
                           LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
OSCOMPAT_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                            LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
OSCOMPAT_API DWORD SetFilePointer(HANDLE hFile, LONG lDistenceToMove, PLONG lpDistenceToMoveHigh,
                                  DWORD dwMoveMethod);

#ifdef __cplusplus
}
#endif

#endif /* OSCOMPAT_OSCOMPAT_H */
