/*
 * Drives the job interface from start to end and checks result codes, the blocks handed on and the
 * bytes written. Many tests swap parts of the job through PrintJobHooks: a recording band
 * processor and a stub weave engine show which row blocks get through, and a fixed clock makes
 * streams repeatable. The recordings live in the global g_rec, which has to be cleared before each
 * job that is examined. Calls follow the order init, page init, rows, page end, end, and a result
 * of 3 or 4 stays with the job until its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "driver/api/interface.h"
#include "driver/api/tables/mode_tables.h"
#include "driver/api/tables/option_tables.h"
#include "init_fixture.h"
#include "libinkdrv.h"

namespace inkdrv {
namespace {

using Bytes = std::vector<uint8_t>;

// Keeps the paper and image sizes of the colour job, so both jobs announce the same page; rows now
// carry one byte a pixel instead of three.
PRT_INIT_STRUCT_tag MonoInit(FILE* stream) {
    PRT_INIT_STRUCT_tag r = ColorInit(stream);
    r.color = "MONO";
    r.media = "PURVO";
    r.quality = "SFINE720";
    return r;
}

// Returns the stream from its first byte, so a second call gives the earlier bytes again, followed
// by what was written since.
Bytes ReadAll(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    Bytes b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    std::fseek(f, 0, SEEK_END);  // the job may write on after a read
    return b;
}

// A recording weave engine and band processor for the row-block tests.
struct Recorder {
    int bands = 0;
    // The three vectors grow together, one entry per band, so the same index describes the same
    // call. The image records are copies, but their data pointers still lead to the caller's rows.
    std::vector<RECT_STRUCT_tag> rects;
    std::vector<IMAGE_BUF_STRUCT_tag> images;
    std::vector<bool> has_second;
} g_rec;

// A recognisable non-null value that is not a real object; the stub engine functions ignore it,
// and nothing may dereference it.
WEAVE_CONTEXT_STRUCT_tag* const kContext = reinterpret_cast<WEAVE_CONTEXT_STRUCT_tag*>(0x1000);
// The engine answers 1 for success, unlike the job interface, where success is 0.
int Open2(WEAVE_CONTEXT_STRUCT_tag** c, TAG_HEAD, uint16_t, uint16_t, TAG_MEDIA, uint32_t, uint32_t,
          uint32_t, long, HOST_BLOCK_STRUCT_tag*, const PAGE_INFO_STRUCT_tag*) {
    *c = kContext;
    return 1;
}
int PutLines(WEAVE_CONTEXT_STRUCT_tag*, const RASTER_INPUT_STRUCT_tag*, int, int, int) { return 1; }
int Close(WEAVE_CONTEXT_STRUCT_tag*) { return 1; }
const WeaveEngineApi kEngine = {&Open2, &PutLines, &Close};

class RecordingProcessor : public HalftoneBandProcessor {
public:
    int Reuse(const BAND_PARAM_STRUCT_tag*) override { return 0; }
    // The records are copied because the pointers are only known to hold during the call. For a
    // block without width the inner loop does not run, so its null data pointer is not read.
    bool OutputBand(const RECT_STRUCT_tag* request, const IMAGE_BUF_STRUCT_tag* image,
                    const IMAGE_BUF_STRUCT_tag* selector, const RECT_STRUCT_tag*, void*) override {
        ++g_rec.bands;
        g_rec.rects.push_back(*request);
        g_rec.images.push_back(*image);
        g_rec.has_second.push_back(selector != nullptr);
        // Touch every byte the block claims, so a bad block shows under the sanitizers.
        unsigned sum = 0;
        for (uint32_t r = 0; r < request->bottom; ++r)
            for (uint32_t x = 0; x < request->right * 3; ++x)
                sum += image->data[r * static_cast<uint32_t>(image->bytes_per_row) + x];
        // Using the sum in the result obliges the compiler to keep the reads. The test blocks stay
        // far below the limit (900 bytes of 7 give 6300), so the band is reported as processed.
        return sum != 0xFFFFFFFFu;
    }
};
// The test gets no pointer to the processor made here, which is why the recordings go to g_rec and
// not into the object.
HalftoneBandProcessor* MakeRecorder(const BAND_PARAM_STRUCT_tag*, void*) {
    return new RecordingProcessor;
}

// A constant instant makes the date in the header the same in every run within one time zone, so
// whole streams can be compared.
time_t FixedClock(void*) { return 1234567890; }

class InterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // g_rec outlives a test, so bands left by an earlier one would spoil the counts.
        g_rec = Recorder{};
        stream_ = std::tmpfile();
        ASSERT_NE(stream_, nullptr);
    }
    void TearDown() override { std::fclose(stream_); }

    // Returns a job with its first page already started, ready for rows; the caller has to end it.
    // The checks are EXPECT because the ASSERT macros can only be used in functions returning
    // void.
    PRT_HANDLE_STRUCT_tag* OpenWithRecorder() {
        const PrintJobHooks hooks{&MakeRecorder, nullptr, &kEngine, &FixedClock, nullptr};
        const PRT_INIT_STRUCT_tag init = ColorInit(stream_);
        PRT_HANDLE_STRUCT_tag* h = nullptr;
        EXPECT_EQ(InitWithHooks(&h, &init, &hooks), 0);
        const PRT_PAGE_STRUCT_tag page{"PHOTO", "ED", 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(libprt_page_init(h, &page), 0);
        return h;
    }

    FILE* stream_ = nullptr;
};

// Each case spoils a description that is otherwise accepted. A refused description gives 2 and no
// handle, so there is no job to end afterwards.
TEST_F(InterfaceTest, InitRefusals) {
    struct Case {
        // The changes are lambdas without captures, which convert to plain function pointers.
        const char* name;
        void (*change)(PRT_INIT_STRUCT_tag&);
        int result;
    };
    const Case cases[] = {
        {"TAUTO", [](PRT_INIT_STRUCT_tag& r) { r.paper_source = "TAUTO"; }, 2},
        {"unknown direction with weave ON", [](PRT_INIT_STRUCT_tag& r) { r.direction = "UP"; }, 2},
        {"weave NONE", [](PRT_INIT_STRUCT_tag& r) { r.weave = "NONE"; }, 2},
        {"extent 3", [](PRT_INIT_STRUCT_tag& r) { r.page_extent = "3"; }, 2},
        {"draft with weave ON",
         [](PRT_INIT_STRUCT_tag& r) {
             r.media = "PURVO";
             r.resolution = "120";
             r.quality = "DRAFT";
             r.direction = "ON";
         },
         2},
        {"null quality", [](PRT_INIT_STRUCT_tag& r) { r.quality = nullptr; }, 2},
        {"null media", [](PRT_INIT_STRUCT_tag& r) { r.media = nullptr; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PRT_INIT_STRUCT_tag init = ColorInit(stream_);
        c.change(init);
        // A marker other than null tells a handle left alone from one that was set to null.
        PRT_HANDLE_STRUCT_tag* h = reinterpret_cast<PRT_HANDLE_STRUCT_tag*>(0x10);
        EXPECT_EQ(libprt_init(&h, &init), c.result);
        EXPECT_EQ(h, reinterpret_cast<PRT_HANDLE_STRUCT_tag*>(0x10));  // not written
    }
    PRT_HANDLE_STRUCT_tag* h = nullptr;
    EXPECT_EQ(libprt_init(&h, nullptr), 2);
    EXPECT_EQ(h, nullptr);
    const PRT_INIT_STRUCT_tag init = ColorInit(stream_);
    // With no place to store a handle the answer is 4, while a missing description is 2 like any
    // other refused one.
    EXPECT_EQ(libprt_init(nullptr, &init), 4);
    // None of the refused starts may leave a single byte in the stream.
    EXPECT_TRUE(ReadAll(stream_).empty());
}

// Unlike a refused keyword, a size the job cannot be built with gives 4 together with a handle.
// That handle answers 4 to every call here and still has to be passed to libprt_end.
TEST_F(InterfaceTest, AbsurdSizesGiveAHandleWithoutJob) {
    PRT_INIT_STRUCT_tag init = ColorInit(stream_);
    init.image_height = -8000;
    PRT_HANDLE_STRUCT_tag* h = nullptr;
    ASSERT_EQ(libprt_init(&h, &init), 4);
    ASSERT_NE(h, nullptr);
    const PRT_PAGE_STRUCT_tag page{"PHOTO", "ED", 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(libprt_page_init(h, &page), 4);
    // One pixel of three bytes in one row is a consistent block, so the 4 comes from the job and
    // not from the block check.
    const PRT_OUT_STRUCT_tag out{1, 3, 1, reinterpret_cast<const unsigned char*>("abc")};
    EXPECT_EQ(libprt_out(h, &out), 4);
    EXPECT_EQ(libprt_page_end(h, 1), 4);
    EXPECT_EQ(libprt_end(h), 4);
    EXPECT_TRUE(ReadAll(stream_).empty());

    init = ColorInit(stream_);
    init.image_width = 0;  // no printable width: the job cannot be built
    ASSERT_EQ(libprt_init(&h, &init), 4);
    EXPECT_EQ(libprt_end(h), 4);
}

// Covers null arguments and refused page records. The order matters: the early rows put the job in
// status 3, yet each bad page record still answers 2, so a refused record is reported ahead of the
// sticky status.
TEST_F(InterfaceTest, NullHandleAndRecords) {
    const PRT_PAGE_STRUCT_tag page{"PHOTO", "ED", 0, 0, 0, 0, 0, 0};
    const PRT_OUT_STRUCT_tag out{0, 0, 0, nullptr};
    const PRT_OUT_AT_STRUCT_tag out_at{0, 0, 0, nullptr, nullptr};
    EXPECT_EQ(libprt_page_init(nullptr, &page), 4);
    EXPECT_EQ(libprt_out(nullptr, &out), 4);
    EXPECT_EQ(libprt_out_at(nullptr, &out_at), 4);
    EXPECT_EQ(libprt_page_end(nullptr, 0), 4);
    EXPECT_EQ(libprt_end(nullptr), 4);

    PRT_HANDLE_STRUCT_tag* h = nullptr;
    const PRT_INIT_STRUCT_tag init = ColorInit(stream_);
    ASSERT_EQ(libprt_init(&h, &init), 0);
    EXPECT_EQ(libprt_out(h, &out), 3);  // rows before the first page
    EXPECT_EQ(libprt_page_init(h, nullptr), 2);
    const PRT_PAGE_STRUCT_tag null_kind{nullptr, "ED", 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(libprt_page_init(h, &null_kind), 2);
    const PRT_PAGE_STRUCT_tag null_ht{"PHOTO", nullptr, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(libprt_page_init(h, &null_ht), 2);
    const PRT_PAGE_STRUCT_tag other_ht{"PHOTO", "DITHER", 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(libprt_page_init(h, &other_ht), 2);
    const PRT_PAGE_STRUCT_tag bad_kind{"TEXT", "ED", 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(libprt_page_init(h, &bad_kind), 2);
    // The two brightness cases go past the range in opposite directions and in different fields,
    // the first number and the last, so the check has to cover both ends of the record.
    const PRT_PAGE_STRUCT_tag too_bright{"PHOTO", "ED", 51, 0, 0, 0, 0, 0};
    EXPECT_EQ(libprt_page_init(h, &too_bright), 2);
    const PRT_PAGE_STRUCT_tag too_dark{"PHOTO", "ED", 0, 0, 0, 0, 0, -51};
    EXPECT_EQ(libprt_page_init(h, &too_dark), 2);
    // The refused records changed nothing, but the rows sent before the first
    // page left the job's sticky status: every later call reports it.
    EXPECT_EQ(libprt_page_init(h, &page), 3);
    EXPECT_EQ(libprt_page_end(h, 1), 3);
    EXPECT_EQ(libprt_end(h), 3);
}

// On Linux /dev/full opens normally and fails when buffered bytes are really written. The 4 from
// libprt_init therefore shows that the header is flushed during the start and not left in the
// stdio buffer.
TEST_F(InterfaceTest, FullDeviceFailsTheStart) {
    FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    const PRT_INIT_STRUCT_tag init = ColorInit(full);
    PRT_HANDLE_STRUCT_tag* h = nullptr;
    EXPECT_EQ(libprt_init(&h, &init), 4);
    ASSERT_NE(h, nullptr);
    const PRT_PAGE_STRUCT_tag page{"PHOTO", "ED", 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(libprt_page_init(h, &page), 4);
    EXPECT_EQ(libprt_end(h), 4);
    // The test opened this stream, so it closes it, and only after libprt_end.
    std::fclose(full);

    // A null stream refuses every byte the same way.
    const PRT_INIT_STRUCT_tag no_stream = ColorInit(nullptr);
    EXPECT_EQ(libprt_init(&h, &no_stream), 4);
    EXPECT_EQ(libprt_end(h), 4);
}

TEST_F(InterfaceTest, RowBlocksAreCheckedBeforeUse) {
    // Exactly three rows of 300 bytes, so the good block uses the buffer to its last byte and a
    // read beyond it would show under the sanitizers.
    std::vector<unsigned char> rows(3 * 300, 7);
    struct Case {
        const char* name;
        int width, bpr, rows;
        bool data;
        int result;
        int bands;  // blocks that reach the processor
    };
    // A row needs three bytes a pixel: 100 pixels fit 300 bytes exactly and fail with 299, while
    // 50 pixels leave 150 bytes of padding. Null data is accepted only where no pixel would be
    // read, with no rows or no width; blank rows still reach the processor, no rows at all do not.
    const Case cases[] = {
        {"good block", 100, 300, 3, true, 0, 1},
        {"padded rows", 50, 300, 3, true, 0, 1},
        {"negative width", -1, 300, 3, true, 4, 0},
        {"negative bytes per row", 100, -300, 3, true, 4, 0},
        {"negative rows", 100, 300, -3, true, 4, 0},
        {"rows too short", 100, 299, 3, true, 4, 0},
        {"null rows", 100, 300, 3, false, 4, 0},
        {"no rows", 100, 300, 0, false, 0, 0},
        {"no width: blank rows", 0, 0, 3, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case opens its own job, so the recordings of the one before must go first.
        g_rec = Recorder{};
        PRT_HANDLE_STRUCT_tag* h = OpenWithRecorder();
        const PRT_OUT_STRUCT_tag out{c.width, c.bpr, c.rows, c.data ? rows.data() : nullptr};
        EXPECT_EQ(libprt_out(h, &out), c.result);
        EXPECT_EQ(g_rec.bands, c.bands);
        if (c.bands == 1) {
            // The rectangle starts at the origin, and its right and bottom are exclusive, so they
            // equal the width and the row count.
            EXPECT_EQ(g_rec.rects[0].left, 0u);
            EXPECT_EQ(g_rec.rects[0].top, 0u);
            EXPECT_EQ(g_rec.rects[0].right, static_cast<uint32_t>(c.width));
            EXPECT_EQ(g_rec.rects[0].bottom, static_cast<uint32_t>(c.rows));
            // The row stride is handed on unchanged; with padded rows it is larger than the pixels
            // need.
            EXPECT_EQ(g_rec.images[0].bytes_per_row, c.bpr);
            EXPECT_FALSE(g_rec.has_second[0]);
        }
        // A refused block fails the page; the failure stays.
        const PRT_OUT_STRUCT_tag good{100, 300, 3, rows.data()};
        // The same block that passes as the first case now answers with the earlier result. After
        // a success it only adds three more rows, well within the 8000 of the image.
        EXPECT_EQ(libprt_out(h, &good), c.result);
        EXPECT_EQ(libprt_page_end(h, 0), c.result);
        EXPECT_EQ(libprt_end(h), c.result);
    }
    {
        PRT_HANDLE_STRUCT_tag* h = OpenWithRecorder();
        // A missing row record fails the page with 4, whereas a missing page record is refused
        // with 2 and changes nothing.
        EXPECT_EQ(libprt_out(h, nullptr), 4);
        EXPECT_EQ(libprt_end(h), 4);
    }
}

TEST_F(InterfaceTest, SecondImageBuffer) {
    // The selector has one byte a pixel, so for 100 pixels a row of 100 bytes is enough and 99 is
    // one short.
    std::vector<unsigned char> rows(2 * 300, 7), sel(2 * 100, 1);
    struct Case {
        const char* name;
        int bpr;
        bool data;
        int result;
    };
    const Case cases[] = {
        {"good selector", 100, true, 0},
        {"selector too short", 99, true, 4},
        {"negative selector rows", -100, true, 4},
        {"null selector rows", 100, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_rec = Recorder{};
        PRT_HANDLE_STRUCT_tag* h = OpenWithRecorder();
        const IMAGE_BUF_STRUCT_tag second{c.bpr, c.data ? sel.data() : nullptr};
        const PRT_OUT_AT_STRUCT_tag out{100, 300, 2, rows.data(), &second};
        EXPECT_EQ(libprt_out_at(h, &out), c.result);
        // The selector is checked before the band is handed on: a bad one keeps the image rows
        // from the processor too, though they are good.
        EXPECT_EQ(g_rec.bands, c.result == 0 ? 1 : 0);
        if (c.result == 0) {
            EXPECT_TRUE(g_rec.has_second[0]);
        }
        EXPECT_EQ(libprt_end(h), c.result);
    }
    PRT_HANDLE_STRUCT_tag* h = OpenWithRecorder();
    // No second record at all is allowed and acts like libprt_out; a second record whose data is
    // null is the case refused above.
    const PRT_OUT_AT_STRUCT_tag no_second{100, 300, 2, rows.data(), nullptr};
    EXPECT_EQ(libprt_out_at(h, &no_second), 0);
    EXPECT_FALSE(g_rec.has_second.back());
    EXPECT_EQ(libprt_out_at(h, nullptr), 4);
    EXPECT_EQ(libprt_end(h), 4);
}

// A page takes as many rows as its image is high, whether a block carries
// pixels or only a row count (blank rows): rows past the image fail the
// page before anything processes them, however many they are.  Every page
// of a roll job counts its own rows.
TEST_F(InterfaceTest, RowsPastTheImageFailThePage) {
    // Two rows of 100 pixels at three bytes each, the largest block with pixels in the cases
    // below.
    std::vector<unsigned char> rows(3 * 100 * 2, 7);
    struct Block {
        int width, rows;
    };
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        int result;  // of the last block
        int bands;   // blocks that reach the processor
    };
    // The image is 8000 rows high, and a block that crosses its end is refused whole: after 7999
    // rows a block of 2 would make 8001, so it fails and only the first block is recorded,
    // although one of its rows would have fitted. The INT32_MAX case needs the count checked
    // without stepping through the rows.
    const Case cases[] = {
        {"the image's rows, blank", {{0, 8000}}, 0, 1},
        {"a blank row past the image", {{0, 8001}}, 4, 0},
        {"the most blank rows", {{0, INT32_MAX}}, 4, 0},
        {"blank rows, then rows with pixels past the image", {{0, 7999}, {100, 2}}, 4, 1},
        {"rows with pixels up to the image's end", {{0, 7998}, {100, 2}}, 0, 2},
        {"rows with pixels past the image, then blank rows", {{100, 2}, {0, 7999}}, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_rec = Recorder{};
        PRT_HANDLE_STRUCT_tag* h = OpenWithRecorder();
        // Only the last result is kept; that the earlier blocks passed shows in the band count.
        int r = -1;
        for (const Block& b : c.blocks) {
            const PRT_OUT_STRUCT_tag out{b.width, b.width * 3, b.rows, b.width > 0 ? rows.data() : nullptr};
            r = libprt_out(h, &out);
        }
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(g_rec.bands, c.bands);
        EXPECT_EQ(libprt_page_end(h, 1), c.result);
        EXPECT_EQ(libprt_end(h), c.result);
    }

    // A roll page stays open from page to page; each page takes its image.
    const PrintJobHooks hooks{&MakeRecorder, nullptr, &kEngine, &FixedClock, nullptr};
    PRT_INIT_STRUCT_tag init = ColorInit(stream_);
    init.paper_source = "ROLL";
    PRT_HANDLE_STRUCT_tag* h = nullptr;
    ASSERT_EQ(InitWithHooks(&h, &init, &hooks), 0);
    const PRT_PAGE_STRUCT_tag page{"PHOTO", "ED", 0, 0, 0, 0, 0, 0};
    // Each page takes the full image height, so a row count carried over from the page before
    // would already fail the second page.
    const PRT_OUT_STRUCT_tag image{0, 0, 8000, nullptr};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(libprt_page_init(h, &page), 0);
        EXPECT_EQ(libprt_out(h, &image), 0);
        EXPECT_EQ(libprt_page_end(h, 0), 0);
    }
    EXPECT_EQ(libprt_page_init(h, &page), 0);
    const PRT_OUT_STRUCT_tag past{0, 0, 8001, nullptr};
    EXPECT_EQ(libprt_out(h, &past), 4);
    EXPECT_EQ(libprt_end(h), 4);
}

// The result is sticky: after a call in the wrong state every later call
// answers 3, yet the job goes on and its pages print in full -- the stream
// is the one of the same job without the stray call.
TEST_F(InterfaceTest, WrongStateResultStaysWhilePagesPrint) {
    // Runs a whole job of two pages into a temporary file of its own and returns the bytes; the
    // two runs differ only in the stray call.
    auto print = [&](bool stray, std::vector<int>* results) {
        std::FILE* f = std::tmpfile();
        PRT_INIT_STRUCT_tag init = MonoInit(f);
        init.image_width = 64;
        init.image_height = 48;
        // The null entries leave out the recording stubs, so real page data is written. The fixed
        // clock is needed because the header holds the time, which could otherwise differ between
        // the runs.
        const PrintJobHooks hooks{nullptr, nullptr, nullptr, &FixedClock, nullptr};
        PRT_HANDLE_STRUCT_tag* h = nullptr;
        results->push_back(InitWithHooks(&h, &init, &hooks));
        const PRT_OUT_STRUCT_tag early{0, 0, 1, nullptr};
        if (stray) results->push_back(libprt_out(h, &early));  // before the first page
        std::vector<unsigned char> rows(64 * 48);
        // The pattern repeats after 251 pixels, which is no multiple of the 64 pixel row, so
        // neighbouring rows differ and a lost or shifted row would change the stream.
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i * 37 % 251);
        const PRT_PAGE_STRUCT_tag page{"PHOTO", "ED", 0, 0, 0, 0, 0, 0};
        const PRT_OUT_STRUCT_tag out{64, 64, 48, rows.data()};
        for (int p = 0; p < 2; ++p) {
            results->push_back(libprt_page_init(h, &page));
            results->push_back(libprt_out(h, &out));
            results->push_back(libprt_page_end(h, 1));
        }
        results->push_back(libprt_end(h));
        const Bytes bytes = ReadAll(f);
        std::fclose(f);
        return bytes;
    };
    std::vector<int> clean_results, stray_results;
    const Bytes clean = print(false, &clean_results);
    const Bytes stray = print(true, &stray_results);
    // Eight calls: the start, three for each of the two pages, and the end. The stray call makes
    // nine.
    EXPECT_EQ(clean_results, std::vector<int>(8, 0));
    std::vector<int> sticky(9, 3);
    sticky[0] = 0;  // the job opened before the stray call
    EXPECT_EQ(stray_results, sticky);
    // The monochrome header and job end pinned below take less than 300 bytes together, so this
    // shows that page data is present and that the comparison is not between two empty jobs.
    EXPECT_GT(clean.size(), 2000u);
    EXPECT_EQ(stray, clean);
}

// The keyword of a table with the value.
const char* KeywordOf(int table, int32_t value) {
    // The table ends at an entry with a null keyword. If several entries share the value the first
    // one is returned, and null if none has it.
    for (const OPTION_ENTRY_STRUCT_tag* e = option_tables[table]; e->keyword != nullptr; ++e)
        if (e->value == value) return e->keyword;
    return nullptr;
}

// The widest image a job takes (12 inches) prints to its page end in every
// mode of both tables, rows of noise (the least compressible dots) from
// edge to edge: what the page end would refuse, libprt_init refuses.
TEST(InterfaceLimits, WidestImagePrintsInEveryMode) {
    for (const MEDIA_MODE_ROW_STRUCT_tag* table : {color_mode_table, mono_mode_table}) {
        // The rows do not say which table they belong to, so the pointer decides between colour
        // and monochrome.
        const bool colour = table == color_mode_table;
        // A negative media value ends the table.
        for (const MEDIA_MODE_ROW_STRUCT_tag* row = table; row->media >= 0; ++row) {
            SCOPED_TRACE(testing::Message() << (colour ? "COLOR " : "MONO ") << KeywordOf(kOptMedia, row->media)
                                            << " " << KeywordOf(kOptQuality, row->quality));
            // Only the results matter here, so the large output is thrown away.
            std::FILE* f = std::fopen("/dev/null", "wb");
            ASSERT_NE(f, nullptr);
            PRT_INIT_STRUCT_tag init = ColorInit(f);
            init.color = colour ? "COLOR" : "MONO";
            // Turning the row's values back into keywords sends every mode through the same lookup
            // that a caller's description takes.
            init.media = KeywordOf(kOptMedia, row->media);
            init.resolution = KeywordOf(kOptResolution, row->input_res);
            init.quality = KeywordOf(kOptQuality, row->quality);
            init.weave = row->weave != 0 ? "ON" : "OFF";
            init.direction = row->direction_rule == 1 ? "ON" : "OFF";
            // Twelve inches at the mode's own resolution, for example 8640 pixels at 720 dpi; the
            // paper is made equally wide so that the image does not exceed it.
            init.image_width = init.paper_width = 12 * row->input_res;
            init.image_height = 4;
            PRT_HANDLE_STRUCT_tag* h = nullptr;
            ASSERT_EQ(libprt_init(&h, &init), 0);
            const int bpp = colour ? 3 : 1;
            std::vector<unsigned char> rows(static_cast<size_t>(init.image_width) * bpp * 4);
            uint32_t state = 7;
            for (unsigned char& b : rows) {
                // A linear congruential step that relies on unsigned wrap-around. The top byte is
                // used because the low bits of such a generator repeat after short periods.
                state = state * 1664525u + 1013904223u;
                b = static_cast<unsigned char>(state >> 24);
            }
            const PRT_PAGE_STRUCT_tag page{"PHOTO", "ED", 0, 0, 0, 0, 0, 0};
            EXPECT_EQ(libprt_page_init(h, &page), 0);
            const PRT_OUT_STRUCT_tag out{init.image_width, init.image_width * bpp, 4, rows.data()};
            EXPECT_EQ(libprt_out(h, &out), 0);
            // The page end is checked separately because a mode can accept the rows and fail only
            // here.
            EXPECT_EQ(libprt_page_end(h, 1), 0);
            EXPECT_EQ(libprt_end(h), 0);
            std::fclose(f);
        }
    }
}

// The job end of a cut-sheet job with the shipped decision values.
const Bytes kJobEnd = {0x1B, 0x40,                                            // reset
                       0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1',
                       'I',  'R',  0x02, 0x00, 0x00, 0x02,                    // IR 2
                       'L',  'D',  0x00, 0x00,                                // LD
                       'J',  'E',  0x01, 0x00, 0x00,                          // JE
                       0x1B, 0x00, 0x00, 0x00};                               // exit remote mode

// The header of a job with no page, up to and including the head of the
// remote date-and-time command, and after its seven date bytes.
struct PinnedHeader {
    // The header is split at the date because those seven bytes depend on the time zone of the
    // machine and cannot be pinned.
    Bytes before_time;
    Bytes after_time;
};

// Prints twelve bytes a line in the style of the tables below, so a failed comparison can be held
// against them directly.
std::string Hex(const Bytes& b) {
    std::string s;
    char buf[8];
    for (size_t i = 0; i < b.size(); ++i) {
        // Five characters for the byte and its comma, one separator and the terminator make seven,
        // which fits the buffer of eight.
        std::snprintf(buf, sizeof buf, "0x%02X,%s", b[i], (i % 12 == 11) ? "\n" : " ");
        s += buf;
    }
    return s;
}

// The date bytes of the remote date-and-time command for an instant: year
// high byte first, month, day, hour, minute, second of the local time.
Bytes TimeBytes(time_t now) {
    struct tm t;
    // The bytes hold local time, so the expected value has to be worked out on the machine that
    // runs the test.
    localtime_r(&now, &t);
    // tm_year counts from 1900 and tm_mon from 0, so both need an offset before they are written.
    const int year = t.tm_year + 1900;
    return {static_cast<uint8_t>(year >> 8), static_cast<uint8_t>(year),
            static_cast<uint8_t>(t.tm_mon + 1), static_cast<uint8_t>(t.tm_mday),
            static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min),
            static_cast<uint8_t>(t.tm_sec)};
}

// Up to the date: the same for both jobs.
const Bytes kBeforeTime = {
    0x00, 0x00, 0x00, 0x1B, 0x01, 0x40, 0x4B, 0x52, 0x58, 0x20, 0x31, 0x32,
    0x38, 0x34, 0x2E, 0x34, 0x0A, 0x40, 0x4B, 0x52, 0x58, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x0A,  // packet-mode string
    0x1B, 0x40, 0x1B, 0x40,  // reset twice
    0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 0x52, 0x45, 0x4D, 0x4F, 0x54, 0x45,
    0x31,  // enter remote mode
    0x4A, 0x53, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,  // JS without job texts
    0x50, 0x4D, 0x02, 0x00, 0x00, 0x00,  // PM
    0x54, 0x49, 0x08, 0x00, 0x00,  // TI, then the date
};

PinnedHeader ColourHeader() {
    // Some bytes follow from ColorInit, low byte first: 0xE2, 0x20 is the paper length 8418 and
    // 0x40, 0x17 the paper width 5952, so changing those sizes there means changing them here. The
    // length 0x50 after SN is 80, the two bytes that follow it plus the 78 of the table.
    return {kBeforeTime,
            {
            0x49, 0x52, 0x02, 0x00, 0x00, 0x03,  // IR 3
            0x53, 0x4E, 0x50, 0x00, 0x00, 0x0C,  // SN: dot table kind 12, 78 bytes
            0xAA, 0x00, 0x06, 0x00, 0x6C, 0x00, 0x00, 0x01, 0x00, 0x02, 0x01, 0x01,
            0xA0, 0x00, 0xD8, 0x02, 0xB0, 0x05, 0x90, 0x0A, 0xBC, 0x02, 0x78, 0x05,
            0x28, 0x0A, 0xBC, 0x02, 0x78, 0x05, 0x28, 0x0A, 0xA7, 0x02, 0x4E, 0x05,
            0xDA, 0x09, 0xBC, 0x02, 0x78, 0x05, 0x28, 0x0A, 0xBC, 0x02, 0x78, 0x05,
            0x28, 0x0A, 0x07, 0x5E, 0x7B, 0x8E, 0x4A, 0x43, 0x57, 0x66, 0x4D, 0x41,
            0x55, 0x63, 0x4D, 0x2E, 0x3C, 0x46, 0x4F, 0x11, 0x1B, 0x25, 0x64, 0x10,
            0x19, 0x23, 0x64, 0x01, 0x2D, 0x12,
            0x46, 0x50, 0x03, 0x00, 0x00, 0x00, 0x00,  // FP
            0x50, 0x50, 0x03, 0x00, 0x00, 0x01, 0xFF,  // PP by source
            0x1B, 0x00, 0x00, 0x00,  // exit remote mode
            0x1B, 0x28, 0x47, 0x01, 0x00, 0x01,  // graphics mode
            0x1B, 0x28, 0x55, 0x05, 0x00, 0x02, 0x02, 0x04, 0xA0, 0x05,  // unit
            0x1B, 0x55, 0x01,  // direction
            0x1B, 0x28, 0x69, 0x01, 0x00, 0x00,  // weave mode
            0x1B, 0x19, 0x31,  // paper load
            0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x10,  // ESC ( e
            0x1B, 0x28, 0x43, 0x04, 0x00, 0xE2, 0x20, 0x00, 0x00,  // page length
            0x1B, 0x28, 0x63, 0x08, 0x00, 0xE8, 0xFD, 0xFF, 0xFF, 0x94, 0x1F, 0x00,
            0x00,  // page format
            0x1B, 0x28, 0x53, 0x08, 0x00, 0x40, 0x17, 0x00, 0x00, 0xE2, 0x20, 0x00,
            0x00,  // paper size
            }};
}

// Monochrome: another dot table, unit, ESC ( e value, and ESC ( K at the end.
PinnedHeader MonoHeader() {
    // Page length, page format and paper size match the colour header because MonoInit leaves the
    // sizes alone.
    return {kBeforeTime,
            {
            0x49, 0x52, 0x02, 0x00, 0x00, 0x03,  // IR 3
            0x53, 0x4E, 0x50, 0x00, 0x00, 0x0C,  // SN: dot table kind 12, 78 bytes
            0x64, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x01, 0x00, 0x03, 0x01, 0x01,
            0x6E, 0x00, 0x08, 0x02, 0x10, 0x04, 0x50, 0x07, 0xF4, 0x01, 0xE8, 0x03,
            0x08, 0x07, 0xF4, 0x01, 0xE8, 0x03, 0x08, 0x07, 0xE5, 0x01, 0xCA, 0x03,
            0xD2, 0x06, 0xF4, 0x01, 0xE8, 0x03, 0x08, 0x07, 0xF4, 0x01, 0xE8, 0x03,
            0x08, 0x07, 0x07, 0x58, 0x69, 0x73, 0x25, 0x3E, 0x4B, 0x52, 0x26, 0x3D,
            0x49, 0x50, 0x26, 0x2B, 0x34, 0x39, 0x27, 0x13, 0x1B, 0x21, 0x39, 0x12,
            0x19, 0x1F, 0x39, 0x00, 0x3A, 0x11,
            0x46, 0x50, 0x03, 0x00, 0x00, 0x00, 0x00,  // FP
            0x50, 0x50, 0x03, 0x00, 0x00, 0x01, 0xFF,  // PP by source
            0x1B, 0x00, 0x00, 0x00,  // exit remote mode
            0x1B, 0x28, 0x47, 0x01, 0x00, 0x01,  // graphics mode
            0x1B, 0x28, 0x55, 0x05, 0x00, 0x02, 0x02, 0x02, 0xA0, 0x05,  // unit
            0x1B, 0x55, 0x01,  // direction
            0x1B, 0x28, 0x69, 0x01, 0x00, 0x00,  // weave mode
            0x1B, 0x19, 0x31,  // paper load
            0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x11,  // ESC ( e
            0x1B, 0x28, 0x43, 0x04, 0x00, 0xE2, 0x20, 0x00, 0x00,  // page length
            0x1B, 0x28, 0x63, 0x08, 0x00, 0xE8, 0xFD, 0xFF, 0xFF, 0x94, 0x1F, 0x00,
            0x00,  // page format
            0x1B, 0x28, 0x53, 0x08, 0x00, 0x40, 0x17, 0x00, 0x00, 0xE2, 0x20, 0x00,
            0x00,  // paper size
            0x1B, 0x28, 0x4B, 0x02, 0x00, 0x00, 0x01,  // ESC ( K
            }};
}

// The header and the job end of a job with no page, byte for byte (the
// header reaches the stream through its closing flush).
TEST_F(InterfaceTest, HeaderAndJobEndBytes) {
    struct Case {
        const char* name;
        PRT_INIT_STRUCT_tag (*init)(FILE*);
        PinnedHeader (*header)();
    };
    const Case cases[] = {{"colour", &ColorInit, &ColourHeader},
                          {"monochrome", &MonoInit, &MonoHeader}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty stream, since the comparison starts at the first byte; the
        // fixture's own stream is not used.
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        const PRT_INIT_STRUCT_tag init = c.init(f);
        const PrintJobHooks hooks{nullptr, nullptr, nullptr, &FixedClock, nullptr};
        PRT_HANDLE_STRUCT_tag* h = nullptr;
        ASSERT_EQ(InitWithHooks(&h, &init, &hooks), 0);
        const PinnedHeader pinned = c.header();
        Bytes header = pinned.before_time;
        // Takes the instant from the same clock function the job was given, so both sides describe
        // the same second.
        const Bytes time = TimeBytes(FixedClock(nullptr));
        header.insert(header.end(), time.begin(), time.end());
        header.insert(header.end(), pinned.after_time.begin(), pinned.after_time.end());
        // Read before the job ends, so the header must have reached the stream through the start
        // alone.
        const Bytes got = ReadAll(f);
        EXPECT_EQ(got, header) << Hex(got);
        ASSERT_EQ(libprt_end(h), 0);
        // The second read starts again at the first byte, so the expected bytes are the header
        // with the job end directly after it; a job without a page adds nothing between them.
        Bytes whole = header;
        whole.insert(whole.end(), kJobEnd.begin(), kJobEnd.end());
        EXPECT_EQ(ReadAll(f), whole);
        std::fclose(f);
    }
}

// Two jobs are open together and the one opened last ends first, so neither may rely on state
// shared with the other or on the order of closing.
TEST_F(InterfaceTest, SeveralJobsAtOnce) {
    std::FILE* a = std::tmpfile();
    std::FILE* b = std::tmpfile();
    ASSERT_TRUE(a && b);
    const PRT_INIT_STRUCT_tag ia = ColorInit(a), ib = MonoInit(b);
    PRT_HANDLE_STRUCT_tag *ha = nullptr, *hb = nullptr;
    ASSERT_EQ(libprt_init(&ha, &ia), 0);
    ASSERT_EQ(libprt_init(&hb, &ib), 0);
    EXPECT_EQ(libprt_end(hb), 0);
    const Bytes mono = ReadAll(b);
    const Bytes& end = kJobEnd;
    // The tail comparison steps back from the end of the stream by the length of kJobEnd, which is
    // valid only if the stream is at least that long.
    ASSERT_GT(mono.size(), end.size());
    EXPECT_TRUE(std::equal(end.begin(), end.end(), mono.end() - static_cast<long>(end.size())));
    EXPECT_EQ(libprt_end(ha), 0);
    const Bytes colour = ReadAll(a);
    // Only the tails are compared because these jobs start without the fixed clock, so their
    // headers hold the real time.
    EXPECT_TRUE(std::equal(end.begin(), end.end(), colour.end() - static_cast<long>(end.size())));
    EXPECT_NE(colour, mono);
    std::fclose(a);
    std::fclose(b);
}

}  // namespace
}  // namespace inkdrv
