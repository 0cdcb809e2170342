// Marks the functions that libinkdrv exports; everything else is hidden.
#pragma once

#if defined(__GNUC__)
#define INKDRV_EXPORT __attribute__((visibility("default")))
#else
#define INKDRV_EXPORT
#endif
