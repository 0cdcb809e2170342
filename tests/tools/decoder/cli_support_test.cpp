// What inkdecode's command line relies on: a stream file read whole (a
// directory or a missing file refused with the reason, an empty file read as
// no bytes), the PNG pages of one run bounded in number and dots, and a PNG
// whose write fails leaves nothing behind.
#include "decoder/cli_support.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace inkdecode {
namespace {

TEST(InkdecodeCli, StreamFilesAreReadWholeOrRefusedWithTheReason) {
    char dir[] = "/tmp/inkdecode_cli_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    std::vector<uint8_t> bytes = {1};
    std::string error;
    EXPECT_FALSE(read_stream_file(d, &bytes, &error));
    EXPECT_EQ(error, "cannot read " + d + ": Is a directory");
    EXPECT_FALSE(read_stream_file(d + "/none.prn", &bytes, &error));
    EXPECT_EQ(error, "cannot read " + d + "/none.prn: No such file or directory");
    std::FILE* f = std::fopen((d + "/empty.prn").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(read_stream_file(d + "/empty.prn", &bytes, &error));
    EXPECT_TRUE(bytes.empty());
    f = std::fopen((d + "/some.prn").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 100000; ++i) std::fputc(i % 251, f);
    std::fclose(f);
    EXPECT_TRUE(read_stream_file(d + "/some.prn", &bytes, &error));
    ASSERT_EQ(bytes.size(), 100000u);
    EXPECT_EQ(bytes[99999], 99999 % 251);
    std::remove((d + "/empty.prn").c_str());
    std::remove((d + "/some.prn").c_str());
    EXPECT_EQ(rmdir(dir), 0);
}

Page Sized(int32_t width, int32_t height) {
    Page p;
    p.width = width;
    p.height = height;
    return p;
}

TEST(InkdecodeCli, PngPagesOfARunAreBounded) {
    std::string why;
    // The defaults: any page up to the largest PNG, 64 pages, and two pages
    // of the largest size in all.
    PngBudget run;
    EXPECT_FALSE(run.take(Sized(1 << 15, (1 << 14) + 1), &why));
    EXPECT_EQ(why, "larger than a PNG of 536870912 dots");
    EXPECT_TRUE(run.take(Sized(1 << 15, 1 << 14), &why));
    EXPECT_TRUE(run.take(Sized(1 << 15, 1 << 14), &why));
    EXPECT_FALSE(run.take(Sized(1, 1), &why));
    EXPECT_EQ(why, "the PNG pages of one run hold at most 1073741824 dots");
    PngBudget pages;
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(pages.take(Sized(100, 100), &why));
    EXPECT_FALSE(pages.take(Sized(1, 1), &why));
    EXPECT_EQ(why, "--png writes at most 64 pages");
    // A refused page takes nothing: a smaller one may still be written.
    PngBudget small(3, 1000);
    EXPECT_TRUE(small.take(Sized(20, 30), &why));
    EXPECT_FALSE(small.take(Sized(20, 21), &why));
    EXPECT_TRUE(small.take(Sized(20, 20), &why));
}

TEST(InkdecodeCli, AFailedPngWriteLeavesNothingBehind) {
    // A page written in a child whose files may not grow past 4 KB, as on a
    // full disk: the write fails with its reason, an older file of the name
    // stays whole and no partial PNG is left.
    char dir[] = "/tmp/inkdecode_png_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/page.png";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("an older page", f);
    std::fclose(f);
    Page page = Sized(600, 400);
    InkPlane ink;
    ink.key = ink_key(InkForm::kSelect1, 2);
    uint32_t random = 1;  // dots that do not compress to a few bytes
    for (int32_t r = 0; r < 400; ++r) {
        std::vector<uint8_t> row(600);
        for (uint8_t& dot : row) {
            random = random * 1103515245u + 12345u;
            dot = static_cast<uint8_t>((random >> 16) & 1);
        }
        ink.rows.push_back(row);
    }
    page.inks.push_back(ink);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        std::string error;
        if (write_page_png(page, path, &error)) _exit(4);
        _exit(error == "cannot write " + path + ": File too large" ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    EXPECT_EQ(std::string(buf, std::fread(buf, 1, sizeof buf, f)), "an older page");
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(rmdir(dir), 0);  // nothing else was left in it
}

}  // namespace
}  // namespace inkdecode
