// inkprint from arguments to exit code, over a driver double that records
// its calls and writes marker bytes to the stream: pages and jobs in the
// right order, the rows as read, and every failure (bad image, bad keyword,
// unwritable output, a result code of the library) as one line, a non-zero
// exit and no partial output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "inkprint/inkprint.h"
#include "png_writer.h"

namespace inkprint {
namespace {

using Bytes = std::vector<uint8_t>;

// Everything the fake driver is told or sent, plus the one failure a test may ask for. A test
// replaces the whole object to start afresh, which also sets the call counts back to zero.
struct DriverLog {
    std::vector<std::string> calls;
    std::vector<PRT_INIT_STRUCT_tag> inits;
    // Joined into one string during the call, so a test checks all seven keywords with one
    // comparison.
    std::vector<std::string> init_words;  // "paper color resolution media quality weave direction"
    std::vector<Bytes> pages;             // rows of every page
    std::vector<Bytes> selectors;         // selector rows of every page (out_at)
    // Left empty, it matches no call name and nothing fails.
    std::string fail_call;                // the call that answers fail_code
    // With the default 1 the first such call fails; with 2 the first succeeds and the second
    // fails, which reaches a second page or job.
    int fail_on = 1;                      // ... the n-th time it is made
    int fail_code = 4;
    // One slot per call: 0 init, 1 page_init, 2 out and out_at together, 3 page_end, 4 end. Only
    // the slot of the call named in fail_call ever moves.
    int counts[5] = {0, 0, 0, 0, 0};
};

// The driver is a table of plain function pointers with no context argument for init, so the fakes
// and the tests meet in this one process-wide object. It outlives each test, which is why SetUp
// resets it.
DriverLog& Log() {
    static DriverLog log;
    return log;
}

// What the fake passes off as the library's handle. Only the stream is kept, because page_end and
// end get no init struct and still have to write their markers.
struct FakeHandle {
    std::FILE* stream;
};
// The library's struct is never read through this pointer; FromHandle turns it back before the
// fakes use it.
PRT_HANDLE_STRUCT_tag* AsHandle(FakeHandle* h) { return reinterpret_cast<PRT_HANDLE_STRUCT_tag*>(h); }
FakeHandle* FromHandle(PRT_HANDLE_STRUCT_tag* h) { return reinterpret_cast<FakeHandle*>(h); }

bool Fails(const char* call, int index) {
    DriverLog& l = Log();
    // The order of the && matters: the count goes up only when the name matches. The equality
    // makes exactly one call fail, so calls of the same name after the n-th succeed again.
    return l.fail_call == call && ++l.counts[index] == l.fail_on;
}

// Writes a marker the way the library writes: pushed out at once, a refused
// write answered with 4.
int Put(std::FILE* f, const char* text) {
    // Without the flush a short marker would sit in the stdio buffer and a full device would go
    // unnoticed until the stream is closed. The flush makes /dev/full answer here, during the
    // driver call.
    if (std::fwrite(text, 1, std::strlen(text), f) != std::strlen(text) || std::fflush(f) != 0) return 4;
    return 0;
}

// The call is logged before the failure check, so a refused init still shows in calls; the failure
// test counts on this when it compares inits with ends. A refused init leaves *handle alone, while
// one whose marker cannot be written has already handed out a handle that must be ended.
int FakeInit(PRT_HANDLE_STRUCT_tag** handle, const PRT_INIT_STRUCT_tag* init) {
    Log().inits.push_back(*init);
    Log().init_words.push_back(std::string(init->paper_size) + " " + init->color + " " + init->resolution + " " +
                               init->media + " " + init->quality + " " + init->weave + " " + init->direction);
    Log().calls.push_back("init " + std::to_string(init->image_width) + "x" + std::to_string(init->image_height));
    if (Fails("init", 0)) return Log().fail_code;
    *handle = AsHandle(new FakeHandle{init->stream});
    return Put(init->stream, "H");
}

int FakePageInit(PRT_HANDLE_STRUCT_tag*, const PRT_PAGE_STRUCT_tag* page) {
    Log().calls.push_back(std::string("page_init ") + page->page_kind);
    // A refused page adds no entry to pages or selectors. Out and out_at append to the last entry,
    // so they need a page_init that succeeded before them.
    if (Fails("page_init", 1)) return Log().fail_code;
    Log().pages.emplace_back();
    Log().selectors.emplace_back();
    return 0;
}

int FakeOut(PRT_HANDLE_STRUCT_tag*, const PRT_OUT_STRUCT_tag* out) {
    Log().calls.push_back("out " + std::to_string(out->rows));
    if (Fails("out", 2)) return Log().fail_code;
    Bytes& page = Log().pages.back();
    for (int r = 0; r < out->rows; ++r) {
        // Each row starts a whole stride after the previous one; the cast has the product computed
        // at pointer width. The full stride is stored, so padding at the end of a row would show
        // up in the comparison.
        const unsigned char* row = out->data + static_cast<ptrdiff_t>(r) * out->bytes_per_row;
        page.insert(page.end(), row, row + out->bytes_per_row);
    }
    return 0;
}

int FakeOutAt(PRT_HANDLE_STRUCT_tag*, const PRT_OUT_AT_STRUCT_tag* out) {
    Log().calls.push_back("out_at " + std::to_string(out->rows));
    // Shares the name "out" and its count with FakeOut, so a test asks for a failing row call in
    // the same way for both kinds of page.
    if (Fails("out", 2)) return Log().fail_code;
    Bytes& page = Log().pages.back();
    Bytes& selectors = Log().selectors.back();
    for (int r = 0; r < out->rows; ++r) {
        const unsigned char* row = out->data + static_cast<ptrdiff_t>(r) * out->bytes_per_row;
        page.insert(page.end(), row, row + out->bytes_per_row);
        const unsigned char* sel = out->second->data + static_cast<ptrdiff_t>(r) * out->second->bytes_per_row;
        // Takes width bytes, one per pixel, although the rows are stepped by the selector stride;
        // padding in the selector rows is left out. The image row above is copied by its full
        // stride.
        selectors.insert(selectors.end(), sel, sel + out->width);
    }
    return 0;
}

int FakePageEnd(PRT_HANDLE_STRUCT_tag* h, int eject) {
    Log().calls.push_back("page_end " + std::to_string(eject));
    if (Fails("page_end", 3)) return Log().fail_code;
    return Put(FromHandle(h)->stream, "P");
}

// The handle is freed even when the call answers a failure, so the caller must not use it or end
// it again. On a requested failure the "E" marker is not written.
int FakeEnd(PRT_HANDLE_STRUCT_tag* h) {
    Log().calls.push_back("end");
    FakeHandle* f = FromHandle(h);
    const int r = Fails("end", 4) ? Log().fail_code : Put(f->stream, "E");
    delete f;
    return r;
}

// The entries are positional and must follow the member order of DriverApi.
const DriverApi kFakeDriver = {&FakeInit, &FakePageInit, &FakeOut, &FakeOutAt, &FakePageEnd, &FakeEnd};

std::string ReadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A missing file gives a text of its own, so the tests can tell it from an empty file, which
    // gives "".
    if (f == nullptr) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

Bytes ReadBytes(const std::string& path) {
    const std::string s = ReadFile(path);
    return Bytes(s.begin(), s.end());
}

void WriteFile(const std::string& path, const Bytes& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT needs a function returning void, and it leaves only this helper: the test goes on
    // after a failed open, already marked as failed.
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class InkprintRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is shared by all tests in the process, so calls or a requested failure left by
        // an earlier test would leak into this one.
        Log() = DriverLog{};
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char dir[] = "/tmp/inkprint_test_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        err_ = std::tmpfile();
        ASSERT_NE(err_, nullptr);
        io_.err = err_;
        io_.out = nullptr;
        // A 3 x 2 RGB PNG and a stream of two PGM pages, the first as large.
        testing::PngImage image;
        image.width = 3;
        image.height = 2;
        // 3 x 2 pixels of 3 bytes make 18 bytes, valued 0, 10, ... 170. All differ, so swapped
        // channels, pixels or rows would be noticed.
        for (int i = 0; i < 18; ++i) image.rows.push_back(static_cast<uint8_t>(i * 10));
        png_rows_ = image.rows;
        WriteFile(Path("a.png"), testing::EncodePng(image));
        // The second header follows straight after the 6 pixel bytes of the first page; its 20
        // bytes are 5 x 4 pixels of value 9.
        WriteFile(Path("b.pgm"), Concat(Concat(Text("P5 3 2 255\n"), Bytes{1, 2, 3, 4, 5, 6}),
                                        Concat(Text("P5 5 4 255\n"), Bytes(20, 9))));
    }
    void TearDown() override {
        std::fclose(err_);
        std::string cmd = "rm -rf " + dir_;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    int Run(const std::vector<std::string>& args) { return RunInkprint(args, kFakeDriver, io_); }

    // Reads from the start and ends at the end of the file, so a further run would append. Tests
    // that check the messages of several runs rewind and truncate the file between them.
    std::string Err() const {
        std::rewind(err_);
        std::string s;
        int c;
        while ((c = std::fgetc(err_)) != EOF) s.push_back(static_cast<char>(c));
        return s;
    }

    // The directory holds exactly these names.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // -A lists names starting with a dot too, so a forgotten temporary file cannot hide. ls
        // sorts its output, which lets the tests compare against a fixed order.
        std::string cmd = "ls -A " + dir_;
        std::FILE* p = popen(cmd.c_str(), "r");
        char line[512];
        while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) {
            std::string s(line);
            if (!s.empty() && s.back() == '\n') s.pop_back();
            names.push_back(s);
        }
        if (p != nullptr) pclose(p);
        return names;
    }

    std::string dir_;
    std::FILE* err_ = nullptr;
    HostIo io_;
    // The pixel bytes of a.png, which a colour page of it must deliver unchanged.
    Bytes png_rows_;
};

TEST_F(InkprintRun, EveryImageIsAPageAndEverySizeAJob) {
    ASSERT_EQ(Run({Path("a.png"), Path("b.pgm"), "-o", Path("out.prn")}), kExitOk);
    EXPECT_EQ(Err(), "");
    // The PNG and the first PGM page have one size and share a job; the
    // second PGM page has its own.  Each page is sent as tall as it is.
    const std::vector<std::string> calls = {"init 3x2", "page_init PHOTO", "out 2", "page_end 1",
                                            "page_init PHOTO", "out 2", "page_end 1", "end",
                                            "init 5x4", "page_init PHOTO", "out 4", "page_end 1", "end"};
    EXPECT_EQ(Log().calls, calls);
    // Each init writes H, each page_end P and each end E: two pages in the first job give HPPE,
    // one page in the second gives HPE.
    EXPECT_EQ(ReadFile(Path("out.prn")), "HPPEHPE");
    EXPECT_EQ(Files(), std::vector<std::string>({"a.png", "b.pgm", "out.prn"}));
    // The rows as read: RGB as it is, grey widened for the colour job.
    ASSERT_EQ(Log().pages.size(), 3u);
    EXPECT_EQ(Log().pages[0], png_rows_);
    // Each grey value appears three times, as equal R, G and B. Likewise the 5 x 4 page below
    // comes to 5 * 4 * 3 = 60 bytes.
    EXPECT_EQ(Log().pages[1], (Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6}));
    EXPECT_EQ(Log().pages[2], Bytes(60, 9));
    // A4 at 360 dpi, centred; the mode's words in full.
    const PRT_INIT_STRUCT_tag& i = Log().inits[0];
    // 210 mm / 25.4 * 360 is 2976.4 and 297 mm / 25.4 * 360 is 4209.4, both cut to whole dots. The
    // margins halve what the image leaves free, here 1486 and 2103.
    EXPECT_EQ(i.paper_width, 2976);
    EXPECT_EQ(i.paper_length, 4209);
    EXPECT_EQ(i.left_margin, (2976 - 3) / 2);
    EXPECT_EQ(i.top_margin, (4209 - 2) / 2);
    EXPECT_EQ(Log().init_words[0], "A4 COLOR 360 PURVO STD360 ON OFF");
}

TEST_F(InkprintRun, MonoJobsGetGreyRowsAndPipesWork) {
    // Standard input and output, a monochrome job, options after the input.
    std::FILE* in = std::fopen(Path("b.pgm").c_str(), "rb");
    std::FILE* out = std::fopen(Path("stdout.prn").c_str(), "wb");
    io_.in = in;
    io_.out = out;
    ASSERT_EQ(Run({"-", "--mono", "--paper", "L", "--media=PURVO", "--resolution", "720"}), kExitOk);
    // Both streams belong to the test. The output is closed before the file is read back through a
    // second handle.
    std::fclose(in);
    std::fclose(out);
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(ReadFile(Path("stdout.prn")), "HPEHPE");
    // No quality was given: at 720 dpi the job gets SFINE720, where the 360 dpi default gets
    // STD360.
    EXPECT_EQ(Log().init_words[0], "L MONO 720 PURVO SFINE720 ON OFF");
    ASSERT_EQ(Log().pages.size(), 2u);
    // Six bytes for 3 x 2 pixels: grey stays one byte per pixel in a monochrome job instead of
    // being widened to three.
    EXPECT_EQ(Log().pages[0], (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(InkprintRun, AutoPagesCarryATableSelectorPerPixel) {
    // Rows of AUTO pages go to out_at with a selector byte per pixel (these
    // small flat images take the graphics table), in blocks as usual, and
    // come out as read.
    WriteFile(Path("tall.pgm"), Concat(Text("P5 3 360 255\n"), Bytes(3 * 360, 128)));
    ASSERT_EQ(Run({Path("a.png"), Path("tall.pgm"), "--page-kind", "AUTO", "-o", Path("out.prn")}), kExitOk);
    EXPECT_EQ(Err(), "");
    const std::vector<std::string> calls = {
        "init 3x2", "page_init AUTO", "out_at 2",  "page_end 1", "end",      "init 3x360", "page_init AUTO",
        "out_at 64", "out_at 64",     "out_at 64", "out_at 64",  "out_at 64", "out_at 40",  "page_end 1", "end"};
    EXPECT_EQ(Log().calls, calls);
    ASSERT_EQ(Log().pages.size(), 2u);
    EXPECT_EQ(Log().pages[0], png_rows_);
    // One selector per pixel and not per byte: 3 x 2 pixels give 6, while the page itself holds 18
    // bytes.
    EXPECT_EQ(Log().selectors[0], Bytes(6, 1));
    EXPECT_EQ(Log().pages[1], Bytes(3 * 3 * 360, 128));
    EXPECT_EQ(Log().selectors[1], Bytes(3 * 360, 1));

    // A monochrome job's grey rows carry no selector: its AUTO pages print
    // as PHOTO.
    Log() = DriverLog{};
    ASSERT_EQ(Run({Path("a.png"), "--mono", "--page-kind", "AUTO", "-o", Path("out.prn")}), kExitOk);
    EXPECT_EQ(Log().calls, (std::vector<std::string>{"init 3x2", "page_init PHOTO", "out 2", "page_end 1", "end"}));
}

TEST_F(InkprintRun, LargeImagesAreShrunkToThePrintableArea) {
    // 4000 x 10 at 120 dpi on A6 (496 x 699 dots, margin 14): 468 dots wide.
    WriteFile(Path("wide.pgm"), Concat(Text("P5 4000 10 255\n"), Bytes(40000, 77)));
    ASSERT_EQ(Run({Path("wide.pgm"), "--paper", "A6", "--resolution", "120", "-o", Path("o.prn")}), kExitOk);
    ASSERT_EQ(Log().inits.size(), 1u);
    // The margin is taken from both sides: 496 - 2 * 14 = 468. The height shrinks by the same
    // factor, 10 * 468 / 4000 = 1.17, and becomes 1 row.
    EXPECT_EQ(Log().inits[0].image_width, 468);
    EXPECT_EQ(Log().inits[0].image_height, 1);
    EXPECT_EQ(Log().inits[0].left_margin, 14);
    EXPECT_EQ(Log().pages[0], Bytes(468 * 3, 77));
}

TEST_F(InkprintRun, ProgressOnlyWhereAsked) {
    io_.progress = true;
    WriteFile(Path("tall.pgm"), Concat(Text("P5 3 360 255\n"), Bytes(3 * 360, 128)));
    ASSERT_EQ(Run({Path("tall.pgm"), "-o", Path("out.prn")}), kExitOk);
    // One report per block of 64 rows, with the percentage cut and not rounded: 64 / 360 is 17.8
    // and shows as 17. Each report starts with a carriage return to overwrite the last, and the
    // closing \r\033[K wipes the line.
    EXPECT_EQ(Err(),
              "\rinkprint: page 1: row 64 of 360 (17%)\rinkprint: page 1: row 128 of 360 (35%)"
              "\rinkprint: page 1: row 192 of 360 (53%)\rinkprint: page 1: row 256 of 360 (71%)"
              "\rinkprint: page 1: row 320 of 360 (88%)\rinkprint: page 1: row 360 of 360 (100%)\r\033[K");
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;  // {out} stands for the output path
    // An empty name asks for no driver failure; the error then comes from the arguments or files,
    // and fail_on and fail_code have no effect.
    const char* fail_call;
    int fail_on;
    int fail_code;
    int exit;
    const char* message;  // {dir} stands for the directory
};

std::string Expand(std::string s, const std::string& dir, const std::string& out) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir}, {"{out}", out}}) {
        // Searches again from the start after each replacement, so a value must not contain its
        // own placeholder or the loop would not end. {dir} is replaced first, then {out}.
        for (size_t p; (p = s.find(key)) != std::string::npos;) s.replace(p, key.size(), value);
    }
    return s;
}

TEST_F(InkprintRun, FailuresAreOneLineAndLeaveNoOutput) {
    WriteFile(Path("junk.png"), Text("GIF89a....."));
    // The first image is complete and the stray "?" comes where a second would start, so the
    // failure arises after a good page.
    WriteFile(Path("bad2.pgm"), Concat(Concat(Text("P5 3 2 255\n"), Bytes{1, 2, 3, 4, 5, 6}), Text("?")));
    // 3 x 2 RGB pixels need 18 bytes. With 12, row 1 has its 9 and row 2 only 3, hence "row 2 of
    // 2" in the message.
    WriteFile(Path("short.ppm"), Concat(Text("P6 3 2 255\n"), Bytes(12, 0)));
    // Where fail_on is 2, the images are chosen so that the second call falls in the right place.
    // Two copies of a.png share one job and take one out call each, so the second out is on page
    // two. With a.png and b.pgm the second init opens the 5x4 job after the 3x2 job.
    const FailureCase cases[] = {
        {"not an image", {"{dir}/junk.png", "-o", "{out}"}, "", 0, 0, kExitImage,
         "inkprint: {dir}/junk.png: not a PNG, PNM or PAM image"},
        {"no such file", {"{dir}/none.png", "-o", "{out}"}, "", 0, 0, kExitImage,
         "inkprint: cannot open {dir}/none.png: No such file or directory"},
        {"a directory for an image", {"{dir}", "-o", "{out}"}, "", 0, 0, kExitImage,
         "inkprint: cannot read {dir}: Is a directory"},
        {"a bad second image", {"{dir}/bad2.pgm", "-o", "{out}"}, "", 0, 0, kExitImage,
         "inkprint: {dir}/bad2.pgm: unexpected data after image 1"},
        {"rows missing", {"{dir}/a.png", "{dir}/short.ppm", "-o", "{out}"}, "", 0, 0, kExitImage,
         "inkprint: {dir}/short.ppm: image 1: truncated PPM data at row 2 of 2"},
        {"bad keyword", {"{dir}/a.png", "--quality", "BEST", "-o", "{out}"}, "", 0, 0, kExitUsage,
         "inkprint: unknown quality \"BEST\" (accepted: DRAFT STD360 FINE720 SFINE720 PHOTO1440 PHOTO2880 "
         "SPHOTO2880)"},
        {"bad option", {"{dir}/a.png", "--colour", "MONO"}, "", 0, 0, kExitUsage,
         "inkprint: unknown option --colour (see inkprint --help)"},
        {"no such directory", {"{dir}/a.png", "-o", "{dir}/no/out.prn"}, "", 0, 0, kExitOutput,
         "inkprint: cannot write {dir}/no/out.prn: No such file or directory"},
        {"a directory", {"{dir}/a.png", "-o", "{dir}"}, "", 0, 0, kExitOutput, "inkprint: cannot write {dir}: Is a directory"},
        {"a full device", {"{dir}/a.png", "-o", "/dev/full"}, "", 0, 0, kExitOutput,
         "inkprint: cannot write /dev/full: No space left on device"},
        {"job refused", {"{dir}/a.png", "-o", "{out}"}, "init", 1, 2, kExitLibrary,
         "inkprint: libprt_init answered 2 (a keyword or print mode the library does not accept) for COLOR PURVO "
         "360 dpi STD360 on A4"},
        {"page refused", {"{dir}/a.png", "-o", "{out}"}, "page_init", 1, 4, kExitLibrary,
         "inkprint: libprt_page_init answered 4 (the page could not be started) for COLOR PURVO 360 dpi STD360 on A4"},
        {"rows refused on the second page", {"{dir}/a.png", "{dir}/a.png", "-o", "{out}"}, "out", 2, 4, kExitLibrary,
         "inkprint: libprt_out answered 4 (the rows could not be printed) for COLOR PURVO 360 dpi STD360 on A4"},
        {"page end out of order", {"{dir}/a.png", "-o", "{out}"}, "page_end", 1, 3, kExitLibrary,
         "inkprint: libprt_page_end answered 3 (a call in the wrong state) for COLOR PURVO 360 dpi STD360 on A4"},
        {"job end refused", {"{dir}/a.png", "-o", "{out}"}, "end", 1, 4, kExitLibrary,
         "inkprint: libprt_end answered 4 (the job could not be finished) for COLOR PURVO 360 dpi STD360 on A4"},
        {"out of memory between jobs", {"{dir}/a.png", "{dir}/b.pgm", "-o", "{out}"}, "init", 2, 1, kExitLibrary,
         "inkprint: libprt_init answered 1 (out of memory) for COLOR PURVO 360 dpi STD360 on A4"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs once with no file at the output path and once with an older one, which
        // must survive the failure.
        for (bool existing : {false, true}) {
            Log() = DriverLog{};
            Log().fail_call = c.fail_call;
            Log().fail_on = c.fail_on;
            Log().fail_code = c.fail_code;
            const std::string out = Path("out.prn");
            if (existing) WriteFile(out, Text("an older stream"));
            std::vector<std::string> args;
            for (const std::string& a : c.args) args.push_back(Expand(a, dir_, out));
            std::rewind(err_);
            // Rewinding alone would leave the tail of a longer earlier message behind a shorter
            // new one.
            ASSERT_EQ(ftruncate(fileno(err_), 0), 0);
            EXPECT_EQ(Run(args), c.exit);
            EXPECT_EQ(Err(), Expand(c.message, dir_, out) + "\n");
            // Every job that was opened was closed again.
            const auto& calls = Log().calls;
            // rfind with position 0 tests for a prefix, since an init entry also carries its size,
            // as in "init 3x2".
            const long inits = std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("init", 0) == 0; });
            const long ends = std::count(calls.begin(), calls.end(), "end");
            // An init refused on request gives no handle and so gets no end. In the case with two
            // jobs that makes 2 inits and 1 end; in the other cases the numbers are equal.
            EXPECT_EQ(ends, inits - (c.fail_call == std::string("init") ? 1 : 0));
            // No partial output, and an older file of the name untouched.
            EXPECT_EQ(ReadFile(out), existing ? "an older stream" : "<missing>");
            std::vector<std::string> files = Files();
            // out.prn was checked just above and is there in only one of the two rounds. The rest
            // must be the five input files, so any temporary file left behind fails here.
            files.erase(std::remove(files.begin(), files.end(), "out.prn"), files.end());
            EXPECT_EQ(files, std::vector<std::string>({"a.png", "b.pgm", "bad2.pgm", "junk.png", "short.ppm"}));
            // Clears the path so that the next case starts its first round without an output file.
            unlink(out.c_str());
        }
    }
}

TEST_F(InkprintRun, WhatAnImageHeaderHeldDamagedIsSaid) {
    // A damaged text chunk in a PNG: the page prints, one line says so.
    Bytes png = ReadBytes(Path("a.png"));
    // Chunk layout: length 3, type tEXt, the data 'a', 0, 'b' (keyword, separator, text), then
    // four bytes of CRC that do not match.
    const Bytes text = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 1, 2, 3, 4};
    // 33 is the first place after the header: 8 signature bytes plus the IHDR chunk of 4 length, 4
    // type, 13 data and 4 CRC bytes.
    png.insert(png.begin() + 33, text.begin(), text.end());
    WriteFile(Path("w.png"), png);
    ASSERT_EQ(Run({Path("w.png"), "-o", Path("out.prn")}), kExitOk);
    EXPECT_EQ(Err(), "inkprint: " + Path("w.png") + ": warning: tEXt: CRC error\n");
    ASSERT_EQ(Log().pages.size(), 1u);
    EXPECT_EQ(Log().pages[0], png_rows_);
}

TEST_F(InkprintRun, StandardStreamsAreGuarded) {
    // A regular file as standard output is cut back to what it held.
    std::FILE* out = std::fopen(Path("stdout.prn").c_str(), "wb");
    std::fputs("KEEP", out);
    // Puts the four bytes into the file before the run, so they count as what it held.
    std::fflush(out);
    io_.out = out;
    // By page_end the init marker has already gone out, so there is something to cut back.
    Log().fail_call = "page_end";
    EXPECT_EQ(Run({Path("a.png")}), kExitLibrary);
    std::fclose(out);
    EXPECT_EQ(ReadFile(Path("stdout.prn")), "KEEP");

    // Never a terminal; and no image from a terminal.
    Log() = DriverLog{};
    io_.out_is_terminal = true;
    std::rewind(err_);
    ASSERT_EQ(ftruncate(fileno(err_), 0), 0);
    EXPECT_EQ(Run({Path("a.png")}), kExitOutput);
    EXPECT_EQ(Err(), "inkprint: refusing to write the printer stream to a terminal (use -o FILE or a redirection)\n");
    io_.in_is_terminal = true;
    std::rewind(err_);
    ASSERT_EQ(ftruncate(fileno(err_), 0), 0);
    // With -o given, the output terminal does not matter; with no image named, the input falls to
    // standard input and is refused.
    EXPECT_EQ(Run({"-o", Path("x.prn")}), kExitUsage);
    EXPECT_EQ(Err(), "inkprint: no image given, and standard input is a terminal (see inkprint --help)\n");
    // The log was reset before the two terminal runs, so this shows that neither reached the
    // driver.
    EXPECT_TRUE(Log().calls.empty());
}

TEST_F(InkprintRun, HelpGoesToStandardOutput) {
    std::FILE* out = std::tmpfile();
    io_.out = out;
    EXPECT_EQ(Run({"--help"}), kExitOk);
    // The position after writing is the length of the help text, so it need not be read back.
    EXPECT_GT(std::ftell(out), 1000);
    std::fclose(out);
    EXPECT_EQ(Err(), "");
}

TEST(InkprintBlocks, RowsPerCallStayNearAMegabyte) {
    // A row of 5952 * 3 = 17856 bytes fits 58 times into 1048576 (58.7, cut). Short rows stop at
    // 64 per call, a 4 MiB row still goes as one, and a row of 0 bytes gives 1 without a division
    // by zero.
    EXPECT_EQ(RowsPerBlock(5952 * 3), 58);
    EXPECT_EQ(RowsPerBlock(100), 64);
    EXPECT_EQ(RowsPerBlock(size_t{1} << 22), 1);
    EXPECT_EQ(RowsPerBlock(0), 1);
}

}  // namespace
}  // namespace inkprint
