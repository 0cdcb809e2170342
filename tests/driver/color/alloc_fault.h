// Allocation faults for the colour tests: the test executable is linked with
// mem_alloc wrapped, so a test can make the n-th allocation from now fail.
#pragma once

namespace alloc_fault {

// Fails the n-th call of mem_alloc from now (1: the next one); 0 fails none.
void fail_nth(int n);
// Whether the requested failure has happened.
bool fired();
// Calls of mem_alloc since the last fail_nth.
int calls();

// Runs `run` once with no failure, counting its allocations, and then once
// failing each of them in turn.  check(k) is called after the run that
// failed allocation k (k = 0 for the run without failure).
template <typename Run, typename Check>
void each_failure(Run run, Check check) {
    fail_nth(0);
    run();
    const int total = calls();
    check(0);
    for (int k = 1; k <= total; ++k) {
        fail_nth(k);
        run();
        check(k);
    }
    fail_nth(0);
}

}  // namespace alloc_fault
