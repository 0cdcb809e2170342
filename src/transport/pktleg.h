/* Host interface of the packet transport client of the printer port.
 *
 * A host calls DllMain(NULL, 1) once, then PKTL_Open with the address of the
 * int that holds its open descriptor of the printer port, opens channels,
 * writes and reads data, closes the channels and the port, and finally calls
 * DllMain(NULL, 0).  Several ports may be open at once, each used from its
 * own threads.  Results: 0 or a byte count on success, a negative code
 * otherwise (codes at or below -50 are fatal for the port).
 *
 * The transport reaches the operating system only through the Windows-style
 * calls of the compatibility layer; link both objects and -pthread. */
#ifndef PKTLEG_PKTLEG_H
#define PKTLEG_PKTLEG_H

#include "oscompat/win_def.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PKTLEG_API __attribute__((visibility("default")))

/* Reason 1 sets the port table up, reason 0 tears it down; returns 1. */
PKTLEG_API int DllMain(HANDLE hModule, DWORD dwReason);

/* Opens a port; stores the port's context through `context` on success. */
PKTLEG_API int PKTL_Open(HANDLE hFile, LPVOID* context);
PKTLEG_API int PKTL_Close(LPVOID context);

/* Channels: the data channel 0x40, the scan channel 0x50, or any id from 1
 * to 254 with default sizes. */
PKTLEG_API int PKTL_OpenChannel(LPVOID context, BYTE channel);
PKTLEG_API int PKTL_CloseChannel(LPVOID context, BYTE channel);

/* Sends *length bytes; stores the number sent through `length`. */
PKTLEG_API int PKTL_Write(LPVOID context, BYTE channel, LPCVOID data, int* length);

/* With a buffer: takes up to *length received bytes.  Without (NULL): waits
 * for data and stores the number of bytes waiting (when `length` is not
 * NULL). */
PKTLEG_API int PKTL_Read(LPVOID context, BYTE channel, LPVOID buffer, int* length);

/* The table index of the port holding hFile, -22 when none. */
PKTLEG_API int GetPortNumber(HANDLE hFile);

PKTLEG_API extern int iInitFlag;
PKTLEG_API extern const char DATA_SERVICE[11];
PKTLEG_API extern const char SCAN_SERVICE[11];
PKTLEG_API extern int iLastPriority;
PKTLEG_API extern int iCurrentPriority;

#ifdef __cplusplus
}
#endif

#endif /* PKTLEG_PKTLEG_H */
