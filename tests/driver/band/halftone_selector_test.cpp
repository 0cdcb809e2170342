/*
 * Checks how the halftone selector picks one of two engines and passes calls on to it. Both
 * engines are replaced by fakes that write each call into the shared g_log, so a test can compare
 * the exact list of calls, in order, with what it asked for. A test creates a handle through
 * halftone_create_with and the table of fakes, drives it through the Halftone_ functions and
 * destroys it. Because g_log is global, a test that reads it has to reset it first. The null
 * argument checks go through the library's own entry points and need no log.
 */
#include "driver/band/halftone_selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/halftone/halftone_engines.h"
#include "driver/halftone/original/original_engine.h"

namespace inkdrv {
namespace {

// Two engines that log every call with their name and answer set codes.
struct EngineLog {
    std::vector<std::string> calls;
    // Anything but 0 makes the fake create fail with this code before it touches its outputs.
    int create_code = 0;
    // Kept for comparing addresses only; nothing reads through these pointers.
    const COLOR_LUT_STRUCT_tag* luts[2] = {nullptr, nullptr};
    const void* reserved = nullptr;
    // Fake handles created and not yet destroyed. It is back at 0 once creates and destroys are
    // paired.
    int live = 0;
};
EngineLog g_log;

// A fake handle is a heap int that holds Kind, which lets a later call prove that it received the
// engine's own handle. SetTable, Process, Destroy and Unlock answer with error constants, so an
// answer swallowed on the way back fails the test.
template <int Kind>
struct Engine {
    static std::string Name(const char* what) { return std::string(Kind == 0 ? "O." : "R.") + what; }
    static int Create(const HALFTONE_PARAM_STRUCT_tag*, const COLOR_LUT_STRUCT_tag* const* luts,
                      const void* reserved, int* first_id, void** handle) {
        g_log.calls.push_back(Name("create"));
        g_log.luts[0] = luts[0];
        g_log.luts[1] = luts[1];
        g_log.reserved = reserved;
        // Leaves before the allocation and before the outputs are written, so a failed create owns
        // nothing and live stays as it was.
        if (g_log.create_code != 0) return g_log.create_code;
        *first_id = Kind == 0 ? 200 : 701;
        *handle = new int(Kind);
        ++g_log.live;
        return 0;
    }
    static int SetTable(void* handle, const void*, size_t size, int* next_id) {
        // Reads the handle back: "R.set 1 7" means engine 1 got its own handle and a size of 7. A
        // wrapper record passed on by mistake would show another number or crash.
        g_log.calls.push_back(Name("set ") + std::to_string(*static_cast<int*>(handle)) + " " +
                              std::to_string(size));
        *next_id = -1;
        return kSmbBadForm;
    }
    static int Process(void*, const uint8_t* const*, uint8_t* const*, uint32_t stride, int phase, uint32_t width,
                       uint32_t x0, uint32_t lines, uint32_t line_no, int, const void*) {
        g_log.calls.push_back(Name("process ") + std::to_string(stride) + " " + std::to_string(phase) + " " +
                              std::to_string(width) + " " + std::to_string(x0) + " " + std::to_string(lines) +
                              " " + std::to_string(line_no));
        return original::kSpanTooWide;
    }
    // The int is freed even though the answer is an error, so a handle must not be destroyed a
    // second time on seeing kResultFreeFailed.
    static int Destroy(void* handle) {
        g_log.calls.push_back(Name("destroy"));
        delete static_cast<int*>(handle);
        --g_log.live;
        return kResultFreeFailed;
    }
    static int Unlock(void*) {
        g_log.calls.push_back(Name("unlock"));
        return kResultUnlockFailed;
    }
    static int MemSize(void*) {
        g_log.calls.push_back(Name("size"));
        return 4096;
    }
};

const HalftoneEngineApi kFakeOriginal = {&Engine<0>::Create,  &Engine<0>::SetTable, &Engine<0>::Process,
                                         &Engine<0>::Destroy, &Engine<0>::Unlock,   &Engine<0>::MemSize};
const HalftoneEngineApi kFakeRefine = {&Engine<1>::Create,  &Engine<1>::SetTable, &Engine<1>::Process,
                                       &Engine<1>::Destroy, &Engine<1>::Unlock,   &Engine<1>::MemSize};
// The order matters: slot 0 has to be the "O." engine and slot 1 the "R." engine, since the tests
// expect kOriginalEngine to reach the first and kRefineEngine the second.
const HalftoneEngineApi* const kFakes[2] = {&kFakeOriginal, &kFakeRefine};

// Only the ink kind and the vertical resolution vary between cases; the other fields are fixed or
// zero, so a different engine can only come from these two.
HALFTONE_PARAM_STRUCT_tag Param(int32_t ink_kind, int32_t vres) {
    HALFTONE_PARAM_STRUCT_tag p{};
    p.halftone_code = 1;
    p.color_kind = 1;
    p.ink_kind = ink_kind;
    p.hres = 720;
    p.vres = vres;
    p.bits_per_dot = 2;
    return p;
}

TEST(HalftoneSelector, EngineByInkKindAndVerticalResolution) {
    struct Case {
        int32_t ink_kind, vres;
        HalftoneEngineKind engine;
    };
    // Pins the edge at 360: ink kind 3 gets the refine engine at 360 and the original one at 359.
    // Ink kinds 0 and 5 stay with the original engine even at 1440, so resolution alone does not
    // decide.
    const Case cases[] = {
        {3, 720, kRefineEngine},    {3, 360, kRefineEngine},    {3, 1440, kRefineEngine},
        {3, 359, kOriginalEngine},  {3, 120, kOriginalEngine},  {5, 720, kOriginalEngine},
        {5, 1440, kOriginalEngine}, {0, 1440, kOriginalEngine}, {0, 360, kOriginalEngine},
        {4, 360, kRefineEngine},    {6, 359, kOriginalEngine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ink kind " << c.ink_kind << " at " << c.vres << " dpi");
        const HALFTONE_PARAM_STRUCT_tag p = Param(c.ink_kind, c.vres);
        EXPECT_EQ(halftone_engine_for(p), c.engine);
        // Reset for each case, or the create and destroy entries of the case before would break
        // the comparison of calls.
        g_log = EngineLog{};
        void* h = nullptr;
        int first = 0;
        ASSERT_EQ(halftone_create_with(kFakes, &p, nullptr, nullptr, nullptr, &first, &h), 0);
        // The kind stored in the handle has to agree with the prediction of halftone_engine_for,
        // and the log shows that the other engine was not tried.
        EXPECT_EQ(halftone_engine_kind(h), c.engine);
        EXPECT_EQ(first, c.engine == kOriginalEngine ? 200 : 701);
        EXPECT_EQ(g_log.calls, std::vector<std::string>{c.engine == kOriginalEngine ? "O.create" : "R.create"});
        Halftone_Destroy(h);
    }
}

// Every call goes to the chosen engine, and its answer comes back unchanged.
TEST(HalftoneSelector, ForwardsToTheChosenEngine) {
    g_log = EngineLog{};
    const HALFTONE_PARAM_STRUCT_tag p = Param(3, 720);
    COLOR_LUT_STRUCT_tag lut1{}, lut2{};
    const int reserved = 0;
    void* h = nullptr;
    int first = 0;
    ASSERT_EQ(halftone_create_with(kFakes, &p, &lut1, &lut2, &reserved, &first, &h), 0);
    // The two separate table arguments reach the engine as one array, in the order given.
    EXPECT_EQ(g_log.luts[0], &lut1);
    EXPECT_EQ(g_log.luts[1], &lut2);
    EXPECT_EQ(g_log.reserved, &reserved);
    const uint8_t b = 0;
    int next = 0;
    // The fake logs the size without reading the table, so 7 may exceed the single byte behind b.
    EXPECT_EQ(Halftone_SetTable(h, &b, 7, &next), kSmbBadForm);
    EXPECT_EQ(next, -1);
    const uint8_t* in[4] = {&b, nullptr, nullptr, nullptr};
    uint8_t o = 0;
    uint8_t* out[2] = {&o, nullptr};
    // Stride 54, phase 3, width 100, x0 8, 2 lines and line number 40 all differ, so two swapped
    // arguments would change the log entry.
    EXPECT_EQ(Halftone_Process(h, in, out, 54, 3, 100, 8, 2, 40, 0, nullptr), original::kSpanTooWide);
    EXPECT_EQ(Halftone_Unlock(h), kResultUnlockFailed);
    // Both unlock entry points end in the engine's one Unlock, hence two "R.unlock" entries below.
    EXPECT_EQ(Halftone_Unlock2(h), kResultUnlockFailed);
    EXPECT_EQ(Halftone_MemSize(h), 4096);
    EXPECT_EQ(Halftone_Destroy(h), kResultFreeFailed);
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{"R.create", "R.set 1 7", "R.process 54 3 100 8 2 40",
                                                     "R.unlock", "R.unlock", "R.size", "R.destroy"}));
    EXPECT_EQ(g_log.live, 0);
}

// A failed create leaves nothing: the engine's code, the record freed (the
// leak checker would see it) and the handle output not written.
TEST(HalftoneSelector, FailedCreateLeavesNothing) {
    g_log = EngineLog{};
    g_log.create_code = original::kBadParameters;
    const HALFTONE_PARAM_STRUCT_tag p = Param(0, 360);
    // A marker that is never dereferenced: starting from null could not tell "not written" from
    // "set to null".
    void* h = reinterpret_cast<void*>(0x10);
    int first = 0;
    EXPECT_EQ(halftone_create_with(kFakes, &p, nullptr, nullptr, nullptr, &first, &h), original::kBadParameters);
    EXPECT_EQ(h, reinterpret_cast<void*>(0x10));
    EXPECT_EQ(g_log.live, 0);

    // The library's engines are not built yet: both refuse, nothing leaks.
    for (int32_t vres : {360, 720}) {
        const HALFTONE_PARAM_STRUCT_tag q = Param(3, vres);
        EXPECT_EQ(Halftone_Create(&q, nullptr, nullptr, nullptr, &first, &h), kResultUnsupported);
    }
}

// A missing parameter record, first id output or handle output is refused, as is a null handle in
// the calls that return a code.
TEST(HalftoneSelector, NullArguments) {
    int first = 0;
    void* h = nullptr;
    EXPECT_EQ(Halftone_Create(nullptr, nullptr, nullptr, nullptr, &first, &h), kSelectorNullArgument);
    const HALFTONE_PARAM_STRUCT_tag p = Param(3, 720);
    EXPECT_EQ(Halftone_Create(&p, nullptr, nullptr, nullptr, nullptr, &h), kSelectorNullArgument);
    EXPECT_EQ(Halftone_Create(&p, nullptr, nullptr, nullptr, &first, nullptr), kSelectorNullArgument);
    int next = 0;
    EXPECT_EQ(Halftone_SetTable(nullptr, nullptr, 0, &next), kSelectorNullArgument);
    EXPECT_EQ(Halftone_Process(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr), kSelectorNullArgument);
    EXPECT_EQ(Halftone_Unlock(nullptr), kSelectorNullArgument);
    // These calls treat a null handle differently: the size is 0, destroying it succeeds, and the
    // kind is -1, which is neither engine.
    EXPECT_EQ(Halftone_MemSize(nullptr), 0);
    EXPECT_EQ(Halftone_Destroy(nullptr), 0);
    EXPECT_EQ(halftone_engine_kind(nullptr), -1);
}

}  // namespace
}  // namespace inkdrv
