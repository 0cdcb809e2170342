// inkprint through the library: the stream does not depend on how many rows
// inkprint hands over per call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/api/interface.h"
#include "driver/job/print_job.h"
#include "inkprint/inkprint.h"

namespace inkprint {
namespace {

// Prints one generated image through RunInkprint in three print modes, and within a mode repeats
// the run with different values of rows_per_block. The run with 0 comes first and gives the
// reference stream, which the later runs must match byte for byte. InitAtFixedTime replaces the
// driver's init, so the clock cannot make two streams differ. The runs share one output path, so a
// stream is read into memory before the next run starts.
time_t FixedClock(void*) { return 1'700'000'000; }

// libprt_init with the job header's clock fixed, so that streams compare.
int InitAtFixedTime(PRT_HANDLE_STRUCT_tag** handle, const PRT_INIT_STRUCT_tag* init) {
    inkdrv::PrintJobHooks hooks{};
    hooks.clock = &FixedClock;
    return inkdrv::InitWithHooks(handle, init, &hooks);
}

std::string ReadAll(const std::string& path) {
    std::string s;
    // A file that cannot be opened reads as an empty string, which the size check in the test then
    // rejects.
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// A textured 97 x 131 colour image (odd sizes, so blocks end on odd rows).
std::string WriteImage(const std::string& path) {
    const int w = 97, h = 131;
    std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    uint32_t state = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Unsigned arithmetic wraps, so the fixed seed gives the same pixels in every run.
                // The top four bits add 0 to 15 to a gradient, and the mask wraps the sum: x 96, y
                // 130, c 2 gives 582 plus noise, stored as 70 plus noise.
                state = state * 1664525u + 1013904223u;
                data.push_back(static_cast<char>((x * 2 + y * (c + 1) + static_cast<int>(state >> 28)) & 0xFF));
            }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return "";
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    return path;
}

TEST(InkprintRowBlocks, EveryBlockSizePrintsTheSameStream) {
    // The process id keeps test processes that share the temporary directory off each other's
    // files.
    const std::string base = ::testing::TempDir() + "/inkprint_blocks_" + std::to_string(getpid());
    const std::string image = WriteImage(base + ".ppm");
    ASSERT_FALSE(image.empty());
    DriverApi driver = LibraryDriver();
    driver.init = &InitAtFixedTime;
    const std::vector<std::vector<std::string>> modes = {
        {"--color", "COLOR", "--media", "LUDRA", "--resolution", "720", "--quality", "SFINE720"},
        {"--color", "MONO", "--media", "PURVO", "--resolution", "360", "--quality", "STD360"},
        {"--color", "COLOR", "--media", "PURVO", "--resolution", "360", "--quality", "STD360", "--page-kind", "AUTO"},
    };
    for (const auto& mode : modes) {
        std::string first;
        // The 131 image rows leave remainders of 1, 2 and 5 for blocks of 2, 3 and 7.
        for (int rows : {0, 1, 2, 3, 7}) {
            std::vector<std::string> args = {image, "--paper", "A6", "-o", base + ".prn"};
            args.insert(args.end(), mode.begin(), mode.end());
            std::FILE* err = std::tmpfile();
            ASSERT_NE(err, nullptr);
            HostIo io;
            io.err = err;
            io.out = nullptr;
            io.rows_per_block = rows;
            EXPECT_EQ(RunInkprint(args, driver, io), kExitOk) << mode.back() << " " << rows;
            std::fclose(err);
            const std::string stream = ReadAll(base + ".prn");
            ASSERT_GT(stream.size(), 1000u);
            if (rows == 0)
                first = stream;
            else
                EXPECT_TRUE(stream == first) << mode.back() << ": " << rows << " rows per call";
        }
    }
    std::remove(image.c_str());
    std::remove((base + ".prn").c_str());
}

}  // namespace
}  // namespace inkprint
