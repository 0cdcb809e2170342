// inkprint: prints images through the library and writes the printer's byte
// stream (see inkprint --help).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "inkprint/inkprint.h"
#include "common/output_file.h"

int main(int argc, char** argv) {
    // A reader that went away is a write error with a message, not a silent
    // death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    inktools::OutputFile::RemoveOnSignals();
    inkprint::HostIo io;
    io.in_is_terminal = isatty(fileno(stdin)) != 0;
    io.out_is_terminal = isatty(fileno(stdout)) != 0;
    io.progress = isatty(fileno(stderr)) != 0;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return inkprint::RunInkprint(args, inkprint::LibraryDriver(), io);
}
