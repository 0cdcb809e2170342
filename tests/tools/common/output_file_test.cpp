// The tools' output file: a run stopped by a signal leaves no partial output
// (the temporary file beside a named file is removed, a regular file on
// standard output is cut back to what it held), and an output that cannot
// be made is reported with the target's own reason.
#include "common/output_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace inktools {
namespace {

std::string ReadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/output_file_test_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        const std::string cmd = "rm -rf " + dir_;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        const std::string cmd = "ls -A " + dir_;
        std::FILE* p = popen(cmd.c_str(), "r");
        char line[512];
        while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) {
            std::string s(line);
            if (!s.empty() && s.back() == '\n') s.pop_back();
            names.push_back(s);
        }
        if (p != nullptr) pclose(p);
        return names;
    }
    std::string dir_;
};

// In a child process: opens `path` ("-": standard output on `stdout_path`,
// opened for appending), writes a part of an output, and is stopped by
// SIGINT.  True when the child died of the signal.
bool StoppedMidway(const std::string& path, const std::string& stdout_path) {
    const pid_t pid = fork();
    if (pid == 0) {
        OutputFile::RemoveOnSignals();
        std::FILE* standard = stdout_path.empty() ? nullptr : std::fopen(stdout_path.c_str(), "ab");
        OutputFile out;
        std::string error;
        if (!out.Open(path, standard, false, &error)) _exit(3);
        std::fputs("a partial output", out.stream());
        std::fflush(out.stream());
        std::raise(SIGINT);
        _exit(4);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
}

TEST_F(OutputFileTest, ASignalLeavesNoPartialOutput) {
    // A named file: the temporary file goes, the older file stays.
    WriteFile(Path("out.prn"), "an older output");
    ASSERT_TRUE(StoppedMidway(Path("out.prn"), ""));
    EXPECT_EQ(ReadFile(Path("out.prn")), "an older output");
    EXPECT_EQ(Files(), std::vector<std::string>{"out.prn"});
    // A regular file on standard output is cut back to what it held.
    WriteFile(Path("stdout.prn"), "KEEP");
    ASSERT_TRUE(StoppedMidway("-", Path("stdout.prn")));
    EXPECT_EQ(ReadFile(Path("stdout.prn")), "KEEP");
}

TEST_F(OutputFileTest, AnOutputThatCannotBeMadeIsNamedWithItsReason) {
    OutputFile out;
    std::string error;
    // A file that exists but whose folder takes no new file: the file's own
    // reason when it cannot be written, else the folder's.
    EXPECT_FALSE(out.Open("/proc/version", nullptr, false, &error));
    EXPECT_EQ(error, geteuid() == 0 ? "cannot write /proc/version: no file can be made beside it in /proc (No such "
                                      "file or directory)"
                                    : "cannot write /proc/version: Permission denied");
    EXPECT_FALSE(out.Open(Path("none/out.prn"), nullptr, false, &error));
    EXPECT_EQ(error, "cannot write " + Path("none/out.prn") + ": No such file or directory");
    EXPECT_TRUE(Files().empty());
}

}  // namespace
}  // namespace inktools
