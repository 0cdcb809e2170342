// Where the tools write their output (inkprint's printer stream, inkchart's
// chart, inkdecode's pages), so that a failed run leaves no partial file
// behind and never removes a file it did not make.
//
// A named regular file is written as a temporary file beside it and renamed
// over the name only when the whole output was written; on failure (or on
// SIGINT, SIGTERM, SIGHUP) the temporary file is removed and a file that
// had the name before is left as it was.  A name that is a device or a pipe
// is written directly, and never removed.  Standard output is refused when
// it is a terminal (if asked); when it is a regular file, a failure or one
// of those signals cuts it back to the size it had.  A pipe on standard
// output cannot be taken back: its reader sees the output end early.
#pragma once

#include <cstdio>
#include <string>

namespace inktools {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // abandons an output that was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `path` ("" or "-": the given standard output).  False with a
    // message naming the output and the reason.
    bool Open(const std::string& path, std::FILE* standard_output, bool standard_output_is_terminal,
              std::string* error);
    std::FILE* stream() const { return stream_; }
    // The name to use in messages.
    const std::string& name() const { return name_; }

    // Flushes and closes the stream and puts the file in place.  False with a
    // message when the last bytes could not be written (the output is then
    // abandoned).
    bool Commit(std::string* error);
    // Removes what was written (or cuts standard output back).
    void Abandon();

    // Removes the temporary file of the open output (or cuts standard output
    // back) when the process is stopped by SIGINT, SIGTERM or SIGHUP.  Call
    // once at start-up.
    static void RemoveOnSignals();

private:
    std::FILE* stream_ = nullptr;
    std::string name_;
    std::string target_;     // the final name (temporary-file mode)
    std::string temporary_;  // the temporary file, or empty
    bool standard_ = false;
    bool direct_ = false;        // a device or pipe written in place
    long long start_offset_ = -1;  // standard output: a regular file's size at the start
};

}  // namespace inktools
