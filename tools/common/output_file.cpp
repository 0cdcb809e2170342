#include "common/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace inktools {

namespace {

// The temporary file of the open output, for the signal handler.
char g_temporary[4096];
volatile sig_atomic_t g_has_temporary = 0;
// Standard output as a regular file: its descriptor and the size to cut it
// back to (set before g_has_start, which the handler reads first).
int g_start_fd = -1;
off_t g_start_size = 0;
volatile sig_atomic_t g_has_start = 0;

void SetTemporary(const std::string& path) {
    g_has_temporary = 0;
    if (path.empty() || path.size() >= sizeof g_temporary) return;
    std::memcpy(g_temporary, path.c_str(), path.size() + 1);
    g_has_temporary = 1;
}

void OnSignal(int sig) {
    if (g_has_temporary) unlink(g_temporary);
    if (g_has_start && ftruncate(g_start_fd, g_start_size) != 0) {
        // Nothing more can be done in a handler.
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::string Reason(int err) { return std::strerror(err); }

// The folder a path names a file in.
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void OutputFile::RemoveOnSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = &OnSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

OutputFile::~OutputFile() {
    if (stream_ != nullptr) Abandon();
}

bool OutputFile::Open(const std::string& path, std::FILE* standard_output, bool standard_output_is_terminal,
                      std::string* error) {
    if (path.empty() || path == "-") {
        name_ = "standard output";
        if (standard_output_is_terminal) {
            *error = "refusing to write the printer stream to a terminal (use -o FILE or a redirection)";
            return false;
        }
        standard_ = true;
        stream_ = standard_output;
        const int fd = fileno(standard_output);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const int flags = fcntl(fd, F_GETFL);
            const off_t here = lseek(fd, 0, SEEK_CUR);
            start_offset_ = (flags >= 0 && (flags & O_APPEND) != 0) || here < 0 ? static_cast<long long>(st.st_size)
                                                                                : static_cast<long long>(here);
            // A signal cuts it back too.
            g_has_start = 0;
            g_start_fd = fd;
            g_start_size = static_cast<off_t>(start_offset_);
            g_has_start = 1;
        }
        return true;
    }
    name_ = path;
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            *error = "cannot write " + path + ": " + Reason(EISDIR);
            return false;
        }
        // A device or a pipe: written in place.
        stream_ = std::fopen(path.c_str(), "wb");
        if (stream_ == nullptr) {
            *error = "cannot write " + path + ": " + Reason(errno);
            return false;
        }
        direct_ = true;
        return true;
    }
    target_ = path;
    std::string temp = path + ".XXXXXX";
    SetTemporary(temp);  // the name is complete once mkstemp has filled it in
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        const int err = errno;
        g_has_temporary = 0;
        *error = "cannot write " + path + ": " + Reason(err);
        if (exists) {
            // Say what is wrong with the file itself when it cannot be
            // written (opened without truncation, so it is not changed);
            // otherwise its folder takes no new file.
            const int probe = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (probe < 0) {
                *error = "cannot write " + path + ": " + Reason(errno);
            } else {
                close(probe);
                *error = "cannot write " + path + ": no file can be made beside it in " + Folder(path) + " (" +
                         Reason(err) + ")";
            }
        }
        return false;
    }
    temporary_ = temp;
    SetTemporary(temporary_);
    // The file gets the permissions an ordinary create (or the file it
    // replaces) would have.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        const int err = errno;
        close(fd);
        unlink(temporary_.c_str());
        temporary_.clear();
        g_has_temporary = 0;
        *error = "cannot write " + path + ": " + Reason(err);
        return false;
    }
    return true;
}

bool OutputFile::Commit(std::string* error) {
    if (stream_ == nullptr) return true;
    int err = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) err = errno != 0 ? errno : EIO;
    if (standard_) {
        if (err != 0) {
            *error = "cannot write " + name_ + ": " + Reason(err);
            Abandon();
            return false;
        }
        stream_ = nullptr;  // standard output stays open
        g_has_start = 0;
        return true;
    }
    std::FILE* f = stream_;
    stream_ = nullptr;
    if (std::fclose(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    if (err == 0 && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) {
        *error = "cannot write " + name_ + ": " + Reason(err);
        if (!temporary_.empty()) unlink(temporary_.c_str());
    }
    temporary_.clear();
    g_has_temporary = 0;
    return err == 0;
}

void OutputFile::Abandon() {
    if (stream_ == nullptr) return;
    std::FILE* f = stream_;
    stream_ = nullptr;
    if (standard_) {
        std::fflush(f);
        g_has_start = 0;
        if (start_offset_ >= 0) {
            const int fd = fileno(f);
            if (ftruncate(fd, static_cast<off_t>(start_offset_)) == 0) lseek(fd, static_cast<off_t>(start_offset_), SEEK_SET);
        }
        return;
    }
    std::fclose(f);
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    g_has_temporary = 0;
}

}  // namespace inktools
