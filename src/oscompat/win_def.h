/* Windows-style type names and records of the compatibility layer.
 *
 * Plain C, so that C and C++ hosts can include it.  Widths are fixed and the
 * same on 32-bit and 64-bit x86: DWORD, LONG and ULONG are 32 bits wide as
 * on the platform these names come from (LONG is int32_t, not the host's
 * `long`, which is 64 bits on x86-64). */
#ifndef OSCOMPAT_WIN_DEF_H
#define OSCOMPAT_WIN_DEF_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef void VOID;
typedef uint32_t DWORD;
typedef int BOOL;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef LONG* PLONG;
typedef uint32_t ULONG;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef char CHAR;
typedef int16_t SHORT;
typedef int INT;
typedef uint16_t USHORT;
typedef unsigned char UCHAR;
typedef float FLOAT;

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef HANDLE HWND;
typedef HANDLE HINSTANCE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef WORD* LPWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* LPCTSTR;

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

typedef struct _COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagPOINTS {
    SHORT x;
    SHORT y;
} POINTS, *PPOINTS, *LPPOINTS;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

/* Part of the read and write signatures; never read. */
typedef struct _OVERLAPPED {
    DWORD Internal;
    DWORD InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

/* Part of the creation signatures; never read. */
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

/* The kind byte that every object behind a HANDLE begins with.  A deleted
 * critical section reads OID_DELETED. */
enum _OBJECT_ID {
    OID_EVENT = 0,
    OID_THREAD = 1,
    OID_CRITICAL = 2,
    OID_DELETED = 255
};

typedef struct _WIN_EVENT_OBJECT {
    char id;                 /* OID_EVENT */
    pthread_mutex_t mutex;   /* guards state_flag */
    pthread_cond_t cond;     /* waiters sleep here; runs on the monotonic clock */
    int manual_reset;        /* nonzero: stays signalled until ResetEvent */
    int state_flag;          /* 1 signalled, 0 not */
} WIN_EVENT_OBJECT, *LP_WIN_EVENT_OBJECT;

struct _THREAD_CONTROL;

typedef struct _WIN_THREAD_OBJECT {
    char id;                 /* OID_THREAD */
    pthread_t thread;
    int count;               /* 0, not otherwise used */
    /* Shared with the running thread; tells whether its function has ended.
     * Lives until both the handle and the thread have let go of it. */
    struct _THREAD_CONTROL* control;
} WIN_THREAD_OBJECT, *LP_WIN_THREAD_OBJECT;

/* Storage belongs to the caller (the transport embeds it in its port
 * record); the layer never allocates or releases it. */
typedef struct _CRITICAL_OBJECT {
    char id;                 /* OID_CRITICAL; OID_DELETED after deletion */
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int state_flag;          /* 1 held, 0 free, -1 deleted */
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

/* Results of WaitForSingleObject. */
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu

#ifdef __cplusplus
}
#endif

#endif /* OSCOMPAT_WIN_DEF_H */
