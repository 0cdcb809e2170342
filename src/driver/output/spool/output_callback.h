// The output callback record: where the spooler hands the finished printer
// byte stream.  The function interface fills it with its stream writer and
// the host's stdio stream.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes all count bytes for user; answers non-zero on success, 0 when the
   bytes could not be written. */
typedef int (*OUTPUT_WRITE_FUNC)(void* user, char* bytes, unsigned count);

typedef struct OUTPUT_CALLBACK_STRUCT_tag {
    int32_t reserved[4];      /* 0, not read */
    OUTPUT_WRITE_FUNC write;  /* the write callback */
    void* user;               /* handed to the callback unchanged */
} OUTPUT_CALLBACK_STRUCT_tag;

#ifdef __cplusplus
}
#endif
