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

fs::path KindDir(const std::string& kind) { return fs::path(INKDRV_SOURCE_DIR) / "tests" / "fuzz" / kind; }

// The files of tests/fuzz/<kind>/<target>.
std::vector<fs::path> Inputs(const std::string& kind, const std::string& target) {
    std::vector<fs::path> files;
    const fs::path dir = KindDir(kind) / target;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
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

// Inputs in a folder named after no target would never be replayed nor
// fuzzed: every folder under corpus/ and regressions/ is a target's.
TEST(FuzzReplay, EveryInputFolderBelongsToATarget) {
    for (const std::string kind : {"corpus", "regressions"}) {
        ASSERT_TRUE(fs::is_directory(KindDir(kind))) << kind;
        for (const auto& e : fs::directory_iterator(KindDir(kind))) {
            const std::string name = e.path().filename().string();
            const bool known = std::any_of(std::begin(kTargets), std::end(kTargets),
                                           [&](const Target& t) { return name == t.name; });
            EXPECT_TRUE(known && e.is_directory()) << kind << "/" << name << " belongs to no fuzz target";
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
