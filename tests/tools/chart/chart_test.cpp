// The test chart: its patches hold the colours they are listed with, the
// ramps run from white to full strength, the white areas are white, and the
// same size gives the same bytes on every platform; a write that fails
// leaves what had the name before.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "chart/chart.h"

namespace inkchart {
namespace {

// Checks the generated chart in three ways: its pixels against its own lists of patches and white
// areas, its bytes against pinned digests, and the files written from it. The pixel and digest
// tests read the rgb buffer that MakeChart fills and touch no file. The digest folds in one byte
// at a time, xor before multiply, so the order of the bytes counts as well as their values, and
// the pinned literals hold only for these two constants. The file tests hand a chart to WriteChart
// and read back what is on disk, the last one writing from a child process.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

TEST(Chart, PatchesHoldTheirColoursAndTheWhiteIsWhite) {
    for (auto [w, h] : {std::pair{1080, 720}, {180, 120}, {kMinWidth, kMinHeight}, {2520, 1800}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Chart c = MakeChart(w, h);
        ASSERT_EQ(c.rgb.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        ASSERT_EQ(c.patches.size(), static_cast<size_t>(kRampCount * kRampSteps + 8));
        // Rows follow one another at 3 bytes a pixel: at width 180, pixel (2, 1) starts at byte
        // (180 + 2) * 3 = 546.
        auto px = [&](int32_t x, int32_t y) { return c.rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3; };
        for (const Patch& p : c.patches) {
            // An empty rectangle would skip the pixel loops below and pass unnoticed, so both
            // sides must be positive first; x1 and y1 are exclusive.
            ASSERT_GT(p.rect.width(), 0) << p.name;
            ASSERT_GT(p.rect.height(), 0) << p.name;
            for (int32_t y = p.rect.y0; y < p.rect.y1; ++y)
                for (int32_t x = p.rect.x0; x < p.rect.x1; ++x)
                    ASSERT_EQ(std::memcmp(px(x, y), p.rgb, 3), 0) << p.name << " at " << x << "," << y;
        }
        for (const Rect& r : c.white)
            for (int32_t y = r.y0; y < r.y1; ++y)
                for (int32_t x = r.x0; x < r.x1; ++x) {
                    const uint8_t* q = px(x, y);
                    ASSERT_TRUE(q[0] == 255 && q[1] == 255 && q[2] == 255) << x << "," << y;
                }
        // The frame is black on every edge.
        for (int32_t x = 0; x < w; ++x) {
            EXPECT_EQ(px(x, 0)[1], 0);
            EXPECT_EQ(px(x, h - 1)[1], 0);
        }
        for (int32_t y = 0; y < h; ++y) {
            EXPECT_EQ(px(0, y)[0], 0);
            EXPECT_EQ(px(w - 1, y)[0], 0);
        }
    }
}

TEST(Chart, RampsRunFromWhiteToFullStrength) {
    const Chart c = MakeChart(900, 600);
    for (int ramp = 0; ramp < kRampCount; ++ramp) {
        const Patch& white = c.patches[static_cast<size_t>(ramp * kRampSteps)];
        const Patch& full = c.patches[static_cast<size_t>(ramp * kRampSteps + kRampSteps - 1)];
        EXPECT_EQ(white.step, 0);
        EXPECT_EQ(white.rgb[0] + white.rgb[1] + white.rgb[2], 3 * 255);
        // Ramp 0 ends in black, sum 0; the others end at 510, as with one channel at 0 and two at
        // 255.
        EXPECT_EQ(full.rgb[0] + full.rgb[1] + full.rgb[2], ramp == 0 ? 0 : 2 * 255);
        // Neighbours are compared by channel sum and strictly, so two equal steps fail too.
        for (int s = 1; s < kRampSteps; ++s) {
            const Patch& a = c.patches[static_cast<size_t>(ramp * kRampSteps + s - 1)];
            const Patch& b = c.patches[static_cast<size_t>(ramp * kRampSteps + s)];
            EXPECT_EQ(a.ramp, ramp);
            EXPECT_GT(a.rgb[0] + a.rgb[1] + a.rgb[2], b.rgb[0] + b.rgb[1] + b.rgb[2]) << b.name;
        }
    }
    // Stops the test if the name is missing, before the next lines dereference the result.
    ASSERT_NE(c.Find("red"), nullptr);
    EXPECT_EQ(c.Find("red")->rgb[0], 255);
    EXPECT_EQ(c.Find("red")->rgb[1], 0);
    EXPECT_EQ(c.Find("grey 8")->rgb[2], 0);
    EXPECT_EQ(c.Find("nothing"), nullptr);
}

TEST(Chart, SameSizeSameBytes) {
    // Integer arithmetic only: these digests hold on every platform.
    EXPECT_EQ(Fnv1a(MakeChart(1080, 720).rgb), Fnv1a(MakeChart(1080, 720).rgb));
    // The literal catches a change that two builds in the same run would share; an intended change
    // to the pixels needs new literals here.
    EXPECT_EQ(Fnv1a(MakeChart(1080, 720).rgb), 7143215146414567333ull);
    EXPECT_EQ(Fnv1a(MakeChart(333, 222).rgb), 17615177868863302370ull);
}

TEST(Chart, WritesPngAndPpm) {
    const Chart c = MakeChart(120, 80);
    const std::string ppm = ::testing::TempDir() + "/chart_test.ppm";
    ASSERT_TRUE(WriteChart(c, ppm));
    std::FILE* f = std::fopen(ppm.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char head[16] = {};
    ASSERT_EQ(std::fread(head, 1, 14, f), 14u);
    EXPECT_EQ(std::string(head, 14), "P6\n120 80\n255\n");
    std::fseek(f, 0, SEEK_END);
    // The header takes 3 + 7 + 4 = 14 bytes and the pixels 28800, so the file must end at 28814
    // with nothing after them.
    EXPECT_EQ(std::ftell(f), 14 + 120 * 80 * 3);
    std::fclose(f);
    const std::string png = ::testing::TempDir() + "/chart_test.png";
    ASSERT_TRUE(WriteChart(c, png));
    f = std::fopen(png.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Unsigned, so that the first signature byte compares as 137 and not as a negative char.
    unsigned char sig[8] = {};
    ASSERT_EQ(std::fread(sig, 1, 8, f), 8u);
    EXPECT_EQ(sig[0], 0x89);
    EXPECT_EQ(sig[1], 'P');
    std::fclose(f);
    std::remove(ppm.c_str());
    std::remove(png.c_str());
    std::string error;
    EXPECT_FALSE(WriteChart(c, "/nonexistent-dir/chart.png", &error));
    EXPECT_EQ(error, "cannot write /nonexistent-dir/chart.png: No such file or directory");
}

TEST(Chart, AFailedWriteLeavesWhatHadTheName) {
    // In a child whose files may not grow past 4 KB, as on a full disk: the
    // write fails with its reason, and an older file of the name stays
    // whole, with nothing else left beside it.
    char dir[] = "/tmp/chart_test_XXXXXX";
    // mkdtemp replaces the X's in place, which is why dir is a writable array and not a pointer to
    // a literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    for (const char* name : {"old.png", "old.ppm"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(dir) + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("an older chart", f);
        std::fclose(f);
        const pid_t pid = fork();
        // The child must leave through _exit on every path, or it would return into the test
        // runner and carry on with the parent's tests. The size limit set here stays with the
        // child.
        if (pid == 0) {
            // By default this signal kills the process at the limit; ignored, the write fails with
            // an error that WriteChart can report.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            std::string error;
            if (WriteChart(MakeChart(400, 300), path, &error)) _exit(4);
            // The exit code names the step that went wrong: 3 no limit set, 4 the write succeeded,
            // 5 another message.
            _exit(error == "cannot write " + path + ": File too large" ? 0 : 5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // An exit code exists only if the child ended by itself, hence the order of the two tests.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[64] = {};
        // The count read sets the string's length, so a file cut short or grown longer fails as
        // well.
        EXPECT_EQ(std::string(buf, std::fread(buf, 1, sizeof buf, f)), "an older chart");
        std::fclose(f);
        // Must go before the rmdir below, which refuses a directory that still holds a file.
        std::remove(path.c_str());
    }
    EXPECT_EQ(rmdir(dir), 0);  // nothing left in it
}

}  // namespace
}  // namespace inkchart
