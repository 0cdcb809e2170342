// A job's memory is the job's: the weave's slot block of a page is kept for
// the job's next page, and nothing is left on the heap once libprt_end has
// returned, even on a thread that lives on (a spooler's).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "init_fixture.h"
#include "libinkdrv.h"

namespace inkdrv {
namespace {

// Bytes the process holds on the heap.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

struct Figures {
    size_t before = 0;        // before libprt_init
    size_t page1_before = 0;  // before the first page's libprt_page_init
    size_t page1_open = 0;    // after it
    size_t page1_done = 0;    // after the first page's libprt_page_end
    size_t page2_open = 0;    // after the second page's libprt_page_init
    size_t after = 0;         // after libprt_end
    bool ok = false;
};

// A two-page colour job at 1440 x 720 dpi with weave, pages of 48 grey
// rows across the A4 width.
Figures TwoPageJob(FILE* stream) {
    Figures f;
    PRT_INIT_STRUCT_tag init = ColorInit(stream);
    init.image_height = 48;
    const int width = init.image_width;
    std::vector<unsigned char> row(size_t(width) * 3);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>(i * 37);
    const PRT_PAGE_STRUCT_tag page{"PHOTO", "ED", 0, 0, 0, 0, 0, 0};

    f.before = HeapInUse();
    PRT_HANDLE_STRUCT_tag* h = nullptr;
    if (libprt_init(&h, &init) != 0) return f;
    bool ok = true;
    for (int p = 0; p < 2 && ok; ++p) {
        if (p == 0) f.page1_before = HeapInUse();
        ok = libprt_page_init(h, &page) == 0;
        (p == 0 ? f.page1_open : f.page2_open) = HeapInUse();
        for (int y = 0; y < init.image_height && ok; ++y) {
            const PRT_OUT_STRUCT_tag out{width, width * 3, 1, row.data()};
            ok = libprt_out(h, &out) == 0;
        }
        ok = ok && libprt_page_end(h, 1) == 0;
        if (p == 0) f.page1_done = HeapInUse();
    }
    ok = libprt_end(h) == 0 && ok;
    f.after = HeapInUse();
    f.ok = ok;
    return f;
}

TEST(JobMemory, SecondPageReusesTheSlotBlockAndTheEndFreesIt) {
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fputc(0, stream);  // the stream's buffer exists before the count starts
    Figures f;
    // The job runs on a thread of its own and is measured before the thread
    // ends: memory kept per thread would still be held.
    std::thread([&] { f = TwoPageJob(stream); }).join();
    std::fclose(stream);
    ASSERT_TRUE(f.ok);

    // The first page's open takes the slot block (megabytes at this width);
    // the second page's takes it again and allocates far less.
    const size_t first_open = f.page1_open - f.page1_before;
    const size_t second_open = f.page2_open > f.page1_done ? f.page2_open - f.page1_done : 0;
    EXPECT_GT(first_open, size_t{4} << 20);
    EXPECT_LT(second_open, first_open / 4) << "first page open " << first_open;
    // Nothing of the job is left.
    EXPECT_LT(f.after > f.before ? f.after - f.before : 0, size_t{64} << 10)
        << "before " << f.before << ", after " << f.after;
}

}  // namespace
}  // namespace inkdrv
