// Every committed seed of the fuzz targets and every input a fuzz run ever
// found a fault with (tests/fuzz/regressions/<target>/) goes through its
// target in the ordinary test builds, under their sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_targets.h"

namespace inkfuzz {
namespace {

namespace fs = std::filesystem;

struct Target {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};

const Target kTargets[] = {{"libprt_job", &FuzzLibprtJob},
                           {"libprt_page", &FuzzLibprtPage},
                           {"weave", &FuzzWeave},
                           {"decoder", &FuzzDecoder},
                           {"image_reader", &FuzzImageReader}};

// The files of tests/fuzz/<kind>/<target> and of tests/fuzz/<kind>/fuzz_<target>
// (seeds kept under the target's program name).
std::vector<fs::path> Inputs(const std::string& kind, const std::string& target) {
    std::vector<fs::path> files;
    for (const std::string& name : {target, "fuzz_" + target}) {
        const fs::path dir = fs::path(INKDRV_SOURCE_DIR) / "tests" / "fuzz" / kind / name;
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void Replay(const Target& t, const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    ASSERT_TRUE(f) << file;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(t.run(bytes.data(), bytes.size()), 0) << file;
}

TEST(FuzzReplay, SeedsRunClean) {
    for (const Target& t : kTargets) {
        const std::vector<fs::path> seeds = Inputs("corpus", t.name);
        EXPECT_GE(seeds.size(), 3u) << "the seed corpus of " << t.name;
        for (const fs::path& p : seeds) {
            SCOPED_TRACE(p.string());
            Replay(t, p);
        }
    }
}

TEST(FuzzReplay, FoundFaultsStayFixed) {
    for (const Target& t : kTargets) {
        for (const fs::path& p : Inputs("regressions", t.name)) {
            SCOPED_TRACE(p.string());
            Replay(t, p);
        }
    }
}

TEST(FuzzReplay, EmptyAndTinyInputs) {
    const uint8_t bytes[4] = {0xFF, 0x00, 0x89, 'P'};
    for (const Target& t : kTargets)
        for (size_t n = 0; n <= sizeof bytes; ++n) EXPECT_EQ(t.run(n == 0 ? nullptr : bytes, n), 0) << t.name;
}

}  // namespace
}  // namespace inkfuzz
