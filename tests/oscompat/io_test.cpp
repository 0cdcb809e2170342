// Memory, time and file calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "oscompat/oscompat.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Both ends of a stream socket; the first is the host's descriptor.
struct Line {
    // Tests pass the address of host as the file handle, so the Line must outlive every call on
    // it. The value -1 marks an end that is not open.
    int host = -1, device = -1;
    Line() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) {
            host = sv[0];
            device = sv[1];
        }
    }
    // A test that closes an end itself must set it to -1, or the same number would be closed twice
    // and might by then belong to another file.
    ~Line() {
        if (host >= 0) close(host);
        if (device >= 0) close(device);
    }
    // Fills the host's send buffer until nothing more fits.
    size_t fill_host_send_buffer() {
        std::vector<uint8_t> chunk(4096, 0x55);
        size_t total = 0;
        for (;;) {
            // MSG_DONTWAIT makes a full buffer return -1 instead of blocking, which ends the loop.
            // A send may take only part of a chunk, so the accepted bytes are added up.
            const ssize_t n = send(host, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (n <= 0) break;
            total += static_cast<size_t>(n);
        }
        return total;
    }
};

TEST(Memory, BlocksAreZeroFilled) {
    uint8_t* a = static_cast<uint8_t*>(LocalAlloc(0, 1000));
    ASSERT_NE(a, nullptr);
    // ASSERT stops at the first wrong byte, so a block that is not cleared gives one failure and
    // not a thousand.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a[i], 0);
    // LocalFree reports success with a null pointer.
    EXPECT_EQ(LocalFree(a), nullptr);
    uint8_t* v = static_cast<uint8_t*>(VirtualAlloc(nullptr, 70000, 0x3000, 4));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 70000; ++i) ASSERT_EQ(v[i], 0);
    EXPECT_EQ(VirtualFree(v, 0, 0x8000), TRUE);
    EXPECT_EQ(VirtualFree(nullptr, 0, 0x8000), TRUE);
}

TEST(Time, SleepAndTickCount) {
    auto t0 = Clock::now();
    Sleep(0);
    EXPECT_LT(seconds_since(t0), 0.05);
    const DWORD before = GetTickCount();
    t0 = Clock::now();
    Sleep(120);
    const double slept = seconds_since(t0);
    // Unsigned subtraction stays right even if the tick counter wraps between the two readings.
    const DWORD ticks = GetTickCount() - before;
    EXPECT_GE(slept, 0.119);
    EXPECT_GE(ticks, 119u);
    EXPECT_LT(ticks, 1000u);
}

TEST(ReadFile, TakesWhatIsWaitingAfterOneTry) {
    Line line;
    const uint8_t sent[4] = {1, 2, 3, 4};
    ASSERT_EQ(write(line.device, sent, 4), 4);
    uint8_t got[9] = {};
    // Starts at a value the call cannot produce, so the 4 below must have been written by
    // ReadFile.
    DWORD count = 99;
    const auto t0 = Clock::now();
    // Nine bytes are asked for and four are waiting: the call returns TRUE with the four and does
    // not wait for the rest.
    EXPECT_EQ(ReadFile(&line.host, got, 9, &count, nullptr), TRUE);
    EXPECT_LT(seconds_since(t0), 0.5);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::memcmp(got, sent, 4), 0);
}

TEST(ReadFile, QuietLineFailsAfterTwoBoundedTries) {
    Line line;
    uint8_t got[6];
    DWORD count = 99;
    const auto t0 = Clock::now();
    EXPECT_EQ(ReadFile(&line.host, got, 6, &count, nullptr), FALSE);
    const double took = seconds_since(t0);
    // A failed read sets the count to 0, whereas the failed writes below leave it untouched.
    EXPECT_EQ(count, 0u);
    EXPECT_NEAR(took, 2.1, 0.2);
}

TEST(ReadFile, ClosedPeerGivesTrueAndNothing) {
    Line line;
    close(line.device);
    line.device = -1;
    uint8_t got[6];
    DWORD count = 99;
    const auto t0 = Clock::now();
    // The count is 0 here as on a quiet line, so only the result tells them apart: TRUE for a
    // closed peer, FALSE for silence.
    EXPECT_EQ(ReadFile(&line.host, got, 6, &count, nullptr), TRUE);
    EXPECT_EQ(count, 0u);
    EXPECT_LT(seconds_since(t0), 0.5);
}

TEST(ReadFile, TriesOfTwoThreadsAreBoundedIndependently) {
    // Each quiet line costs its own 2.1 s; a process-wide bound would cut one
    // short or stretch the other.
    Line a, b;
    double took[2] = {};
    BOOL result[2] = {};
    auto reader = [&](int i, Line& l) {
        uint8_t got[6];
        DWORD count = 0;
        const auto t0 = Clock::now();
        result[i] = ReadFile(&l.host, got, 6, &count, nullptr);
        took[i] = seconds_since(t0);
    };
    const auto t0 = Clock::now();
    std::thread ta(reader, 0, std::ref(a));
    // The offset start makes the two reads overlap without coinciding, so a time limit shared
    // between threads would disturb at least one of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::thread tb(reader, 1, std::ref(b));
    ta.join();
    tb.join();
    EXPECT_EQ(result[0], FALSE);
    EXPECT_EQ(result[1], FALSE);
    EXPECT_NEAR(took[0], 2.1, 0.2);
    EXPECT_NEAR(took[1], 2.1, 0.2);
    // Overlapping reads take about 0.3 + 2.1 = 2.4 s; run one after the other they would need 4.2
    // s.
    EXPECT_LT(seconds_since(t0), 3.0);
}

TEST(ReadFile, RefusesNullHandles) {
    uint8_t got[4];
    DWORD count = 99;
    EXPECT_EQ(ReadFile(nullptr, got, 4, &count, nullptr), FALSE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(WriteFile(nullptr, got, 4, &count, nullptr), FALSE);
}

TEST(WriteFile, WritesEveryByte) {
    Line line;
    std::vector<uint8_t> data(5000);
    // The low byte of i * 7 runs through all 256 values before it repeats, so lost or shifted
    // bytes show up in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    DWORD count = 0;
    EXPECT_EQ(WriteFile(&line.host, data.data(), 5000, &count, nullptr), TRUE);
    EXPECT_EQ(count, 5000u);
    std::vector<uint8_t> got(5000);
    size_t have = 0;
    // A stream socket may hand over the data in pieces, so reading goes on until all 5000 bytes
    // are there.
    while (have < got.size()) {
        const ssize_t n = read(line.device, got.data() + have, got.size() - have);
        ASSERT_GT(n, 0);
        have += static_cast<size_t>(n);
    }
    EXPECT_EQ(got, data);
}

TEST(WriteFile, ShortWriteIsSuccessWithTheSmallerCount) {
    Line line;
    // The socket takes part of a large buffer, then stays full: the bounded
    // try ends with what went out.
    std::vector<uint8_t> big(1 << 20, 0xAB);
    DWORD count = 0;
    const auto t0 = Clock::now();
    // Nothing reads the device end, so 1 MiB cannot all go out. The caller has to compare the
    // count with what it asked for, as TRUE alone does not mean everything was written.
    EXPECT_EQ(WriteFile(&line.host, big.data(), static_cast<DWORD>(big.size()), &count, nullptr), TRUE);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, big.size());
    EXPECT_LT(seconds_since(t0), 1.6);  // one bounded try
}

// Writing to a closed socket normally raises SIGPIPE, which would end the whole test process; the
// call has to return FALSE instead.
TEST(WriteFile, ClosedPeerFailsWithoutSignal) {
    Line line;
    close(line.device);
    line.device = -1;
    const uint8_t b[3] = {1, 2, 3};
    DWORD count = 77;
    EXPECT_EQ(WriteFile(&line.host, b, 3, &count, nullptr), FALSE);
    EXPECT_EQ(count, 77u);
}

TEST(SlowWriteFile, UnwritableDescriptorFailsAfterTwoWaits) {
    Line line;
    // With the buffer full beforehand not one byte can go out, unlike the short write above, which
    // counts as success.
    line.fill_host_send_buffer();
    const uint8_t b[3] = {1, 2, 3};
    DWORD count = 77;
    const auto t0 = Clock::now();
    EXPECT_EQ(WriteFile(&line.host, b, 3, &count, nullptr), FALSE);
    // The two waits take 10 s together, so this test is slow by design.
    EXPECT_NEAR(seconds_since(t0), 10.0, 0.5);
    EXPECT_EQ(count, 77u);
}

TEST(SetFilePointer, MovesFromStartCurrentAndEnd) {
    char path[] = "/tmp/oscompat_seek_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The name goes at once while the open descriptor keeps the file alive, so nothing stays in
    // /tmp even if an assertion ends the test early.
    unlink(path);
    const char text[] = "0123456789";
    ASSERT_EQ(write(fd, text, 10), 10);
    EXPECT_EQ(SetFilePointer(&fd, 3, nullptr, 0), 3u);
    // Counts from the position the call before left: 3 + 4 = 7. The next one counts from the end:
    // 10 - 2 = 8.
    EXPECT_EQ(SetFilePointer(&fd, 4, nullptr, 1), 7u);
    EXPECT_EQ(SetFilePointer(&fd, -2, nullptr, 2), 8u);
    // A target before the start of the file is refused with 0xFFFFFFFF.
    EXPECT_EQ(SetFilePointer(&fd, -20, nullptr, 0), 0xFFFFFFFFu);
    close(fd);
}

TEST(SetFilePointerDeathTest, CallerErrorsStopTheProcess) {
#if defined(__i386__)
    // The 32-bit tests may run under a user-mode emulator, where the
    // threadsafe style's re-execution of the test binary fails ("Exec format
    // error"): the child is forked only.
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    // This style runs the test binary anew for the child, which avoids forking a process that may
    // have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    int fd = 0;
    LONG high = 0;
    // The pattern is matched against the child's error output, so it has to repeat the parameter's
    // spelling in the assertion exactly.
    EXPECT_DEATH(SetFilePointer(&fd, 0, &high, 0), "!lpDistenceToMoveHigh");
    // Only the methods 0, 1 and 2 (start, current, end) are used above; 3 runs into an assertion
    // and gives no error result.
    EXPECT_DEATH(SetFilePointer(&fd, 0, nullptr, 3), "SetFilePointer.*Assertion `0' failed");
}

}  // namespace
