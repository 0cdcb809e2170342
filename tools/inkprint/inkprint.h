// inkprint: images in, the printer stream out, through the library's six
// functions.  main() is a thin shell around RunInkprint, which the tests
// call with a driver of their own and their own streams.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "libinkdrv.h"

namespace inkprint {

// The library functions inkprint calls.  Rows of an AUTO page go to out_at
// with their table selectors; a driver without out_at (null) gets them
// through out alone, which a two-table page refuses.
struct DriverApi {
    int (*init)(PRT_HANDLE_STRUCT_tag** handle, const PRT_INIT_STRUCT_tag* init);
    int (*page_init)(PRT_HANDLE_STRUCT_tag* handle, const PRT_PAGE_STRUCT_tag* page);
    int (*out)(PRT_HANDLE_STRUCT_tag* handle, const PRT_OUT_STRUCT_tag* out);
    int (*out_at)(PRT_HANDLE_STRUCT_tag* handle, const PRT_OUT_AT_STRUCT_tag* out);
    int (*page_end)(PRT_HANDLE_STRUCT_tag* handle, int eject);
    int (*end)(PRT_HANDLE_STRUCT_tag* handle);
};

// libprt_init, libprt_page_init, libprt_out, libprt_out_at, libprt_page_end,
// libprt_end.
const DriverApi& LibraryDriver();

// The process's streams as inkprint sees them.
struct HostIo {
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool in_is_terminal = false;
    bool out_is_terminal = false;
    bool progress = false;  // rows done on err (when it is a terminal)
    int rows_per_block = 0;  // rows per libprt_out call; 0: RowsPerBlock of the row size
};

// Exit codes.
enum Exit : int {
    kExitOk = 0,
    kExitImage = 1,    // an input could not be opened or read as an image
    kExitUsage = 2,    // a bad option or keyword
    kExitOutput = 3,   // the stream could not be written
    kExitLibrary = 4,  // the library answered a result code
};

// Runs inkprint with the arguments (without the program name); every
// failure is one line on io.err starting "inkprint: ".
int RunInkprint(const std::vector<std::string>& args, const DriverApi& driver, const HostIo& io);

// What a library result code means, for messages.
const char* ResultText(int code);

// Rows handed to the library per call for rows of the given size.
int RowsPerBlock(size_t bytes_per_row);

}  // namespace inkprint
