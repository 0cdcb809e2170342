// Events, threads, critical sections and CloseHandle.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "oscompat/oscompat.h"

namespace {

using Clock = std::chrono::steady_clock;

// Works on the steady clock, so a change of the wall clock during a test cannot falsify a measured
// time.
double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Lets a unique_ptr own an event handle. The handle closes when the scope ends, so any thread
// still using the event must be joined or finished before that. A null handle is never passed to
// CloseHandle here, since unique_ptr skips its deleter for null.
struct EventDeleter {
    void operator()(void* h) const { CloseHandle(h); }
};
using Event = std::unique_ptr<void, EventDeleter>;

Event make_event(bool manual, bool initial) {
    return Event(CreateEvent(nullptr, manual, initial, nullptr));
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

// Each row: the event's kind and initial state, the operations on it ('S' set,
// 'R' reset, 'W' a 30-ms wait) and the results of the waits in order.
struct EventCase {
    const char* name;
    bool manual;
    bool initial;
    const char* ops;
    // One entry for each 'W' in ops: 0 when the event satisfied the wait, 258 when the time ran
    // out.
    std::vector<DWORD> waits;
};

// Takes the first row as example: two sets on an auto-reset event leave it set once, the first
// wait consumes that and gives 0, and the second runs its 30 ms and gives 258.
TEST(Event, SequencesOfSetResetAndWait) {
    const EventCase cases[] = {
        {"auto-reset set twice satisfies one wait", false, false, "SSWW", {0, 258}},
        {"auto-reset created signalled", false, true, "WW", {0, 258}},
        {"manual-reset stays set until reset", true, false, "SWWWRW", {0, 0, 0, 258}},
        {"manual-reset created signalled", true, true, "WWRW", {0, 0, 258}},
        {"a timed-out event is usable at once", false, false, "WSWRW", {258, 0, 258}},
        {"reset before wait", false, false, "SRW", {258}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        Event e = make_event(c.manual, c.initial);
        ASSERT_NE(e.get(), nullptr);
        // The first byte of the object behind a handle holds its kind.
        EXPECT_EQ(*static_cast<char*>(e.get()), OID_EVENT);
        std::vector<DWORD> got;
        for (const char* op = c.ops; *op; ++op) {
            if (*op == 'S') {
                // SetEvent and ResetEvent give 0 for success and 1 for a refused handle, the
                // reverse of the TRUE and FALSE that CloseHandle gives.
                EXPECT_EQ(SetEvent(e.get()), 0);
            } else if (*op == 'R') {
                EXPECT_EQ(ResetEvent(e.get()), 0);
            } else {
                // The limit must not be 0 here, because 0 means waiting without limit and a row
                // that expects 258 would hang.
                got.push_back(WaitForSingleObject(e.get(), 30));
            }
        }
        EXPECT_EQ(got, c.waits);
    }
}

TEST(Event, ZeroMillisecondsWaitsUntilAnotherThreadSets) {
    Event e = make_event(false, false);
    std::atomic<bool> set{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        // Set before SetEvent, so a wait that really blocked must find the flag true. A wait that
        // treated 0 as a mere poll would return about 80 ms early and find it false.
        set = true;
        SetEvent(e.get());
    });
    EXPECT_EQ(WaitForSingleObject(e.get(), 0), 0u);
    EXPECT_TRUE(set.load());
    setter.join();
}

TEST(Event, ManualResetReleasesEveryWaiter) {
    // One SetEvent must release all threads that wait without limit.
    Event e = make_event(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            // These waits have no limit, so an event that released only one thread would show as a
            // hang in the joins below, not as a wrong count.
            if (WaitForSingleObject(e.get(), 0) == 0) ++released;
        });
    // Gives the threads time to block first. One that arrives late still passes, because a
    // manual-reset event stays set.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(e.get());
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 4);
}

// Resets arrive about every 10 ms during a wait of 150 ms. If a wake-up restarted the full time,
// the wait would not end while the resets go on, so the deadline has to be fixed once at the
// start.
TEST(Event, ResetsDoNotStretchTheDeadline) {
    Event e = make_event(false, false);
    std::atomic<bool> done{false};
    std::thread resetter([&] {
        while (!done) {
            ResetEvent(e.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto t0 = Clock::now();
    EXPECT_EQ(WaitForSingleObject(e.get(), 150), 258u);
    const double took = ms_since(t0);
    done = true;
    resetter.join();
    // The lower bound leaves 10 ms for timer inaccuracy; the upper one is wide enough for a loaded
    // machine yet still catches a stretched deadline.
    EXPECT_GE(took, 140.0);
    EXPECT_LT(took, 600.0);
}

TEST(Event, NullAndForeignHandles) {
    EXPECT_EQ(SetEvent(nullptr), 1);
    EXPECT_EQ(ResetEvent(nullptr), 1);
    // Failure has its own value, distinct from 0 (signalled) and 258 (timed out).
    EXPECT_EQ(WaitForSingleObject(nullptr, 10), 0xFFFFFFFFu);
    EXPECT_EQ(CloseHandle(nullptr), FALSE);
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EXPECT_EQ(SetEvent(&cs), 1);  // a critical section is not an event
    // The refused call must not have written into the section as if it were an event.
    EXPECT_EQ(cs.state_flag, 0);
    DeleteCriticalSection(&cs);
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

struct ThreadArgs {
    HANDLE started = nullptr;
    HANDLE go = nullptr;
    std::atomic<int> steps{0};
    std::atomic<bool> cancelled{false};
};

// Counts its step only after go is set, so a step count of 0 tells the test that the thread has
// not passed the wait.
DWORD run_until_go(LPVOID p) {
    ThreadArgs* a = static_cast<ThreadArgs*>(p);
    SetEvent(a->started);
    WaitForSingleObject(a->go, 0);
    ++a->steps;
    return 0;
}

DWORD exits_early(LPVOID p) {
    ThreadArgs* a = static_cast<ThreadArgs*>(p);
    // Counted before the signal, so a test that has seen started is sure to read at least 1; a 2
    // would mean that ExitThread returned.
    ++a->steps;
    SetEvent(a->started);
    ExitThread(7);
    ++a->steps;  // never reached
    return 0;
}

void mark_cancelled(void* p) {
    static_cast<ThreadArgs*>(p)->cancelled = true;
}

DWORD waits_forever(LPVOID p) {
    ThreadArgs* a = static_cast<ThreadArgs*>(p);
    // The push and pop macros must stand in pairs in the same block. The handler runs if the
    // thread is cancelled between them.
    pthread_cleanup_push(mark_cancelled, a);
    SetEvent(a->started);
    WaitForSingleObject(a->go, 0);
    // The 0 removes the handler without running it, so an ordinary return leaves cancelled false.
    pthread_cleanup_pop(0);
    return 0;
}

// Bounded polling, so a cancellation that never happens fails the test and does not hang it. The
// flag is read once more at the end, so one set just at the deadline still counts.
bool wait_flag(const std::atomic<bool>& flag, int ms) {
    const auto t0 = Clock::now();
    while (!flag && ms_since(t0) < ms) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return flag;
}

TEST(Thread, RunsAtOnceAndItsHandleNeverWaits) {
    ThreadArgs a;
    Event started = make_event(false, false), go = make_event(false, false);
    a.started = started.get();
    a.go = go.get();
    // Creation flags 4 (start suspended) are ignored; a 16-KiB stack is raised.
    HANDLE t = CreateThread(nullptr, 16384, run_until_go, &a, 4, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(*static_cast<char*>(t), OID_THREAD);
    // The signal arrives without any ResumeThread call, which shows that the thread was not left
    // suspended.
    EXPECT_EQ(WaitForSingleObject(started.get(), 5000), 0u);
    const auto t0 = Clock::now();
    EXPECT_EQ(WaitForSingleObject(t, 5000), 0u);  // at once, although the thread still runs
    EXPECT_LT(ms_since(t0), 100.0);
    EXPECT_EQ(ResumeThread(t), 0u);
    EXPECT_EQ(SetThreadPriority(t, 2), TRUE);
    // Setting a priority reports success but has no effect on what is read back: 2 was set and 0
    // is returned.
    EXPECT_EQ(GetThreadPriority(t), 0);
    EXPECT_EQ(GetCurrentThread(), nullptr);
    SetEvent(go.get());
    while (a.steps.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CloseHandle(t), TRUE);  // an ended thread is not cancelled
}

TEST(Thread, ExitThreadEndsTheCallerOnly) {
    ThreadArgs a;
    Event started = make_event(false, false);
    a.started = started.get();
    HANDLE t = CreateThread(nullptr, 0, exits_early, &a, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(started.get(), 5000), 0u);
    // Leaves time for the increment after ExitThread to show, should that call ever return.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(a.steps.load(), 1);
    EXPECT_EQ(CloseHandle(t), TRUE);
}

// A thread cancelled inside a pthread condition wait takes the mutex again before its cleanup
// handlers run. Unless one of them unlocks it, the event stays locked and the next SetEvent blocks
// for good.
TEST(Thread, TerminateReleasesTheMutexOfTheEventItWaitedOn) {
    ThreadArgs a;
    Event started = make_event(false, false), go = make_event(true, false);
    a.started = started.get();
    a.go = go.get();
    HANDLE t = CreateThread(nullptr, 16384, waits_forever, &a, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(WaitForSingleObject(started.get(), 5000), 0u);
    // The thread signals started just before it waits on go; the pause lets it get into that wait
    // before it is cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(TerminateThread(t, 0), TRUE);
    // Cleanup handlers run last pushed first. This flag's handler was pushed before the wait
    // began, so once the flag is true any handler pushed inside the wait has already run.
    ASSERT_TRUE(wait_flag(a.cancelled, 5000));
    LP_WIN_EVENT_OBJECT ev = static_cast<LP_WIN_EVENT_OBJECT>(go.get());
    // A trylock reports a mutex left locked as a failure, where a plain lock would hang.
    ASSERT_EQ(pthread_mutex_trylock(&ev->mutex), 0);
    pthread_mutex_unlock(&ev->mutex);
    SetEvent(go.get());
    EXPECT_EQ(WaitForSingleObject(go.get(), 10), 0u);
    // Null is accepted with TRUE here, while CloseHandle gives FALSE for it.
    EXPECT_EQ(TerminateThread(nullptr, 0), TRUE);
}

struct SectionArgs {
    LPCRITICAL_SECTION cs = nullptr;
    HANDLE started = nullptr;
    std::atomic<bool> cancelled{false};
};

void mark_section_cancelled(void* p) {
    static_cast<SectionArgs*>(p)->cancelled = true;
}

DWORD enters(LPVOID p) {
    SectionArgs* a = static_cast<SectionArgs*>(p);
    pthread_cleanup_push(mark_section_cancelled, a);
    SetEvent(a->started);
    EnterCriticalSection(a->cs);
    LeaveCriticalSection(a->cs);
    pthread_cleanup_pop(0);
    return 0;
}

TEST(Thread, TerminateReleasesTheMutexOfTheSectionItWaitedFor) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // Held by this thread so that the new one has to block in EnterCriticalSection.
    EnterCriticalSection(&cs);
    Event started = make_event(false, false);
    SectionArgs a;
    a.cs = &cs;
    a.started = started.get();
    HANDLE t = CreateThread(nullptr, 0, enters, &a, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(WaitForSingleObject(started.get(), 5000), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(CloseHandle(t), TRUE);  // a running thread is cancelled
    ASSERT_TRUE(wait_flag(a.cancelled, 5000));
    EXPECT_EQ(cs.state_flag, 1);  // still held by this thread, never taken by the cancelled one
    // Leaving and entering again would hang here if the cancelled thread had kept the section's
    // inner mutex.
    LeaveCriticalSection(&cs);
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

// ---------------------------------------------------------------------------
// Critical sections
// ---------------------------------------------------------------------------

TEST(CriticalSection, ExcludesConcurrentIncrements) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EXPECT_EQ(cs.id, OID_CRITICAL);
    EXPECT_EQ(cs.state_flag, 0);
    constexpr int kThreads = 8, kIncrements = 20000;
    // A plain counter: only the section keeps the increments apart.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < kIncrements; ++k) {
                EnterCriticalSection(&cs);
                // Read and write are separate steps, so without exclusion two threads could read
                // the same value and lose an increment. The full total is 8 * 20000 = 160000.
                long v = counter;
                counter = v + 1;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kIncrements);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, AnyThreadMayLeave) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The section keeps no owner that Leave would check: a thread that never entered it can free
    // it, and state_flag goes back to 0.
    std::thread other([&] { LeaveCriticalSection(&cs); });
    other.join();
    EXPECT_EQ(cs.state_flag, 0);
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

// Follows state_flag through its three values: 0 free, 1 held, -1 deleted. Handle calls refuse the
// section both before and after deletion.
TEST(CriticalSection, IsNoHandleAndReadsDeletedAfterDeletion) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EXPECT_EQ(CloseHandle(&cs), FALSE);
    EXPECT_EQ(WaitForSingleObject(&cs, 10), 0xFFFFFFFFu);
    EnterCriticalSection(&cs);  // still usable
    EXPECT_EQ(cs.state_flag, 1);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
    // The cast makes the comparison with 255 hold whether or not plain char is signed.
    EXPECT_EQ(static_cast<unsigned char>(cs.id), 255u);
    EXPECT_EQ(cs.state_flag, -1);
    EXPECT_EQ(CloseHandle(&cs), FALSE);
    EXPECT_EQ(WaitForSingleObject(&cs, 10), 0xFFFFFFFFu);
    EnterCriticalSection(&cs);  // refused, does not block
    EXPECT_EQ(cs.state_flag, -1);
    // Null sections have no result to check; the calls only have to return.
    EnterCriticalSection(nullptr);
    LeaveCriticalSection(nullptr);
    DeleteCriticalSection(nullptr);
    InitializeCriticalSection(nullptr);
}

}  // namespace
