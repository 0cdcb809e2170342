/*
 * Carries a command line through to a finished printer stream. RunInkprint parses the options and
 * settles the print mode, then Printer::Run opens the inputs, reads the first image header, opens
 * the output and prints each image as one page. Rows flow from an ImageReader through a RowScaler
 * into a block buffer, for two-table pages by way of a TableSelector, and on to the driver. The
 * open job (handle_) and its layout (layout_) are shared between pages. Errors inside Printer end
 * in Fail, which closes the job and abandons the output, so success needs both the final end call
 * and Commit.
 */
#include "inkprint/inkprint.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "driver/api/tables/option_tables.h"
#include "inkprint/image_reader.h"
#include "inkprint/options.h"
#include "common/output_file.h"
#include "inkprint/row_scaler.h"
#include "inkprint/table_selector.h"

namespace inkprint {

// The table is a function-local static, so the returned reference stays valid for a Printer that
// keeps it.
const DriverApi& LibraryDriver() {
    static const DriverApi api = {&libprt_init,     &libprt_page_init, &libprt_out,
                                  &libprt_out_at,   &libprt_page_end,  &libprt_end};
    return api;
}

// LibraryFailure words result 4 by the call that gave it and takes only the other codes from here.
const char* ResultText(int code) {
    switch (code) {
        case 1: return "out of memory";
        case 2: return "a keyword or print mode the library does not accept";
        case 3: return "a call in the wrong state";
        case 4: return "the library failed";
        default: return "an unknown result";
    }
}

// Aims at blocks of about 1 MiB, held between 1 and 64 rows. Rows of 8640 bytes would give 121 and
// are cut to 64; rows of 30000 bytes give 34. A row longer than 1 MiB divides to 0 and is raised
// to 1, so the caller's loop still advances.
int RowsPerBlock(size_t bytes_per_row) {
    constexpr size_t kBlockBytes = size_t{1} << 20;
    constexpr size_t kMaxRows = 64;
    if (bytes_per_row == 0) return 1;
    return static_cast<int>(std::clamp<size_t>(kBlockBytes / bytes_per_row, 1, kMaxRows));
}

namespace {

// One opened input and the chain that reads it: the reader draws on bytes, and bytes on file.
// Standard input is borrowed, so owned stays false for it and it is left open.
struct Input {
    std::string name;
    std::FILE* file = nullptr;
    bool owned = false;
    std::unique_ptr<ByteStream> bytes;
    std::unique_ptr<ImageReader> reader;

    // Members are destroyed only after this body has run, which would be after fclose. The resets
    // take the chain down from the top while the file is still open.
    ~Input() {
        reader.reset();
        bytes.reset();
        if (owned && file != nullptr) std::fclose(file);
    }
};

// Prints one set of inputs as one stream. It keeps references to the driver table and the streams,
// so both must outlive it.
class Printer {
public:
    Printer(Options options, const DriverApi& driver, const HostIo& io)
        : o_(std::move(options)), driver_(driver), io_(io) {}

    // Covers an object that goes away with its job still open, as when an exception unwinds. Run
    // and Fail set handle_ to null when they end a job, so end is not called twice on one handle.
    ~Printer() {
        if (handle_ != nullptr) driver_.end(handle_);
    }

    int Run() {
        std::string error;
        if (o_.inputs.empty()) o_.inputs.push_back("-");
        // Standard input can be read through only once, so a second '-' would have nothing left.
        if (std::count(o_.inputs.begin(), o_.inputs.end(), "-") > 1)
            return Fail(kExitUsage, "standard input ('-') given more than once");
        // All inputs are opened before the first page, so a missing last file stops the run before
        // the output is opened.
        for (size_t i = 0; i < o_.inputs.size(); ++i) {
            // The Input joins the list before its file is opened, so its destructor closes the
            // file on each later exit.
            inputs_.push_back(std::make_unique<Input>());
            Input& in = *inputs_.back();
            if (o_.inputs[i] == "-") {
                if (io_.in_is_terminal)
                    return Fail(kExitUsage, "no image given, and standard input is a terminal (see inkprint --help)");
                in.name = "standard input";
                in.file = io_.in;
            } else {
                in.name = o_.inputs[i];
                in.file = std::fopen(in.name.c_str(), "rb");
                if (in.file == nullptr) return Fail(kExitImage, "cannot open " + in.name + ": " + std::strerror(errno));
                in.owned = true;
            }
            // Opening a directory for reading can succeed and fail only at the first read; this
            // check reports it early. If fstat itself fails, the input is simply tried.
            struct stat st {};
            if (fstat(fileno(in.file), &st) == 0 && S_ISDIR(st.st_mode))
                return Fail(kExitImage, "cannot read " + in.name + ": " + std::strerror(EISDIR));
            in.bytes = std::make_unique<ByteStream>(in.file);
        }
        // ResolveMode has already accepted the colour, resolution and paper, so these lookups rely
        // on it having run and PaperSize's result is not tested.
        channels_ = inkdrv::find_option(inkdrv::kOptColorFlag, o_.color.c_str()) == 1 ? 3 : 1;
        resolution_ = inkdrv::find_option(inkdrv::kOptResolution, o_.resolution.c_str());
        PaperSize(o_.paper, &paper_w_, &paper_l_);

        // The first image is read before anything is written.
        Input& first = *inputs_[0];
        first.reader = OpenImageReader(*first.bytes);
        ImageInfo info;
        // An input that ends without an image fails as well; ImageFailure then says "no image".
        if (first.reader->Next(&info) != ImageReader::kImage) return ImageFailure(first);
        Warn(first, info);
        if (!output_.Open(o_.output, io_.out, io_.out_is_terminal, &error)) return Fail(kExitOutput, error);

        // For the first input the reader and info are already set up above, so only later ones
        // open a reader here.
        for (size_t i = 0; i < inputs_.size(); ++i) {
            Input& in = *inputs_[i];
            if (i > 0) {
                in.reader = OpenImageReader(*in.bytes);
                if (in.reader->Next(&info) != ImageReader::kImage) return ImageFailure(in);
                Warn(in, info);
            }
            // Counts images within this input for error messages, while page_ counts across all
            // inputs.
            int image = 0;
            for (;;) {
                ++image;
                const int code = PrintPage(in, info, image);
                if (code != kExitOk) return code;
                const ImageReader::Status next = in.reader->Next(&info);
                if (next == ImageReader::kEnd) break;
                if (next == ImageReader::kError) return ImageFailure(in);
                Warn(in, info);
            }
        }
        if (handle_ != nullptr) {
            PRT_HANDLE_STRUCT_tag* h = handle_;
            // Cleared before the call, so that a failing end does not make Fail end the same
            // handle again. The job must end before Commit, since the library was given the
            // output's stream to write to.
            handle_ = nullptr;
            if (const int r = driver_.end(h); r != 0) return LibraryFailure("libprt_end", r);
        }
        if (!output_.Commit(&error)) return Fail(kExitOutput, error);
        return kExitOk;
    }

private:
    // The common way out for errors. The progress line goes first so the message starts on a clean
    // line, and the job is ended while the output's stream still exists. It returns the code it
    // was given, so callers can write return Fail(...).
    int Fail(int code, const std::string& message) {
        ClearProgress();
        if (handle_ != nullptr) {
            driver_.end(handle_);
            handle_ = nullptr;
        }
        output_.Abandon();
        std::fprintf(io_.err, "inkprint: %s\n", message.c_str());
        return code;
    }

    // What the reader read past in an image's header, one line each.
    void Warn(const Input& in, const ImageInfo& info) {
        for (const std::string& w : info.warnings)
            std::fprintf(io_.err, "inkprint: %s: warning: %s\n", in.name.c_str(), w.c_str());
    }

    // Needs in.reader to be set, as its error text is the message.
    int ImageFailure(const Input& in) {
        const std::string& e = in.reader->Error();
        return Fail(kExitImage, in.name + ": " + (e.empty() ? std::string("no image") : e));
    }

    // A result code of the library; a stream that refused bytes is reported
    // as the output failure it is.
    int LibraryFailure(const char* call, int result) {
        // Saved before another call can change it. The init, page and row calls clear errno
        // beforehand, and a value of 0 is reported as EIO.
        const int err = errno;
        std::FILE* s = output_.stream();
        if (s != nullptr && std::ferror(s))
            return Fail(kExitOutput, "cannot write " + output_.name() + ": " + std::strerror(err != 0 ? err : EIO));
        // Reached when the driver has no out_at: send then uses out for a two-table page, and a
        // plain answer of 4 would not tell the user why.
        if (result == 4 && std::strcmp(call, "libprt_out") == 0 && TwoTablePages(o_))
            return Fail(kExitLibrary, std::string(call) + " answered 4 (the rows could not be printed: an AUTO page "
                                                          "prints with two colour tables and needs a table selector "
                                                          "with its rows, which libprt_out cannot carry) for " +
                                          JobText());
        const char* what = result != 4                               ? ResultText(result)
                           : std::strcmp(call, "libprt_init") == 0      ? "the job could not be started"
                           : std::strcmp(call, "libprt_page_init") == 0 ? "the page could not be started"
                           : std::strncmp(call, "libprt_out", 10) == 0  ? "the rows could not be printed"
                           : std::strcmp(call, "libprt_page_end") == 0  ? "the page could not be finished"
                                                                        : "the job could not be finished";
        return Fail(kExitLibrary,
                    std::string(call) + " answered " + std::to_string(result) + " (" + what + ") for " + JobText());
    }

    std::string JobText() const {
        return o_.color + " " + o_.media + " " + o_.resolution + " dpi " + o_.quality + " on " + o_.paper;
    }

    // Ends the current job, if there is one, before starting the next on the same stream. layout_
    // is stored only once init has succeeded, so it describes the open job.
    int StartJob(const PageLayout& layout) {
        if (handle_ != nullptr) {
            PRT_HANDLE_STRUCT_tag* h = handle_;
            handle_ = nullptr;
            if (const int r = driver_.end(h); r != 0) return LibraryFailure("libprt_end", r);
        }
        // The record points into the strings of o_, which stay unchanged while pages are printed.
        const PRT_INIT_STRUCT_tag init = MakeInitRecord(o_, layout, output_.stream());
        PRT_HANDLE_STRUCT_tag* h = nullptr;
        errno = 0;
        const int r = driver_.init(&h, &init);
        if (r == 0 || r == 4) handle_ = h;  // 4 leaves a handle to release
        if (r != 0) return LibraryFailure("libprt_init", r);
        layout_ = layout;
        return kExitOk;
    }

    // Prints one image as one page and returns an exit code. Failures have already been reported
    // through Fail when a code comes back, so callers only pass it on.
    int PrintPage(Input& in, const ImageInfo& info, int image) {
        PageLayout layout;
        if (!LayOut(paper_w_, paper_l_, resolution_, info.width, info.height, o_.fit, &layout))
            return Fail(kExitUsage, "paper " + o_.paper + " has no printable area");
        // Pages of one size share a job; a page of another size starts a new one.
        if (handle_ == nullptr || !(layout == layout_)) {
            if (const int code = StartJob(layout); code != kExitOk) return code;
        }
        ++page_;
        const PRT_PAGE_STRUCT_tag page = MakePageRecord(o_);
        errno = 0;
        if (const int r = driver_.page_init(handle_, &page); r != 0) return LibraryFailure("libprt_page_init", r);

        RowScaler scaler(*in.reader, info, layout.image_width, layout.image_height, channels_);
        const size_t width = static_cast<size_t>(layout.image_width);
        const size_t bpr = width * static_cast<size_t>(channels_);
        // AUTO pages carry a table selector per pixel when the driver takes
        // one; without it the rows go out bare and the page is refused.
        const bool select = TwoTablePages(o_) && driver_.out_at != nullptr;
        // Selector bytes count towards the block size. At 2880 colour pixels a row costs 8640 +
        // 2880 = 11520 bytes, which still gives the full 64 rows.
        const int block = io_.rows_per_block > 0 ? io_.rows_per_block : RowsPerBlock(bpr + (select ? width : 0));
        // The buffers are members so that later pages can reuse their memory.
        rows_.resize(bpr * static_cast<size_t>(block));
        if (select) selectors_.resize(width * static_cast<size_t>(block));

        int32_t made = 0;  // rows read (or made white) so far
        auto next_row = [&](uint8_t* row) -> int {
            if (made++ >= layout.image_height) {
                std::memset(row, 255, bpr);  // white below the image
                return kExitOk;
            }
            if (scaler.NextRow(row)) return kExitOk;
            const std::string& e = in.reader->Error();
            return Fail(kExitImage,
                        in.name + ": image " + std::to_string(image) + ": " + (e.empty() ? std::string("unexpected end") : e));
        };
        int32_t sent = 0;
        // Sends the first n rows of rows_, and of selectors_ when in use. n is below the block
        // size only for the last block.
        auto send = [&](int n) -> int {
            errno = 0;
            if (select) {
                // Selector rows hold one byte per pixel, so they are image_width bytes long, while
                // colour rows are bpr bytes.
                const IMAGE_BUF_STRUCT_tag second{layout.image_width, selectors_.data()};
                const PRT_OUT_AT_STRUCT_tag out{layout.image_width, static_cast<int>(bpr), n, rows_.data(), &second};
                if (const int r = driver_.out_at(handle_, &out); r != 0) return LibraryFailure("libprt_out_at", r);
            } else {
                const PRT_OUT_STRUCT_tag out{layout.image_width, static_cast<int>(bpr), n, rows_.data()};
                if (const int r = driver_.out(handle_, &out); r != 0) return LibraryFailure("libprt_out", r);
            }
            sent += n;
            Progress(sent, layout.rows);
            return kExitOk;
        };

        if (!select) {
            // With 150 rows and blocks of 64 this sends 64, 64 and 22.
            for (int32_t y = 0; y < layout.rows; y += block) {
                const int n = std::min<int32_t>(block, layout.rows - y);
                for (int k = 0; k < n; ++k)
                    if (const int code = next_row(rows_.data() + bpr * static_cast<size_t>(k)); code != kExitOk)
                        return code;
                if (const int code = send(n); code != kExitOk) return code;
            }
        } else {
            // Rows come back from the selector a cell row later, with their
            // selector rows; they are sent in blocks as they come.
            TableSelector selector(layout.image_width);
            line_.resize(bpr);
            int k = 0;
            // Pops each row that is ready into slot k and sends when the block is full. k lives
            // outside the lambda, so a part-filled block carries over to the next call.
            auto collect = [&]() -> int {
                while (selector.Pop(rows_.data() + bpr * static_cast<size_t>(k),
                                    selectors_.data() + width * static_cast<size_t>(k))) {
                    if (++k < block) continue;
                    k = 0;
                    if (const int code = send(block); code != kExitOk) return code;
                }
                return kExitOk;
            };
            for (int32_t y = 0; y < layout.rows; ++y) {
                if (const int code = next_row(line_.data()); code != kExitOk) return code;
                selector.Push(line_.data());
                if (const int code = collect(); code != kExitOk) return code;
            }
            // Releases the rows the selector still holds back; without it the bottom of the page
            // would be missing. The remainder below a full block is sent after the last collect.
            selector.Finish();
            if (const int code = collect(); code != kExitOk) return code;
            if (k > 0)
                if (const int code = send(k); code != kExitOk) return code;
        }
        errno = 0;
        if (const int r = driver_.page_end(handle_, 1); r != 0) return LibraryFailure("libprt_page_end", r);
        ClearProgress();
        // The reader must be done with this image before Run asks it for the next. An error here
        // fails the run even though the page has already ended.
        if (!scaler.Drain()) return ImageFailure(in);
        return kExitOk;
    }

    void Progress(int32_t done, int32_t total) {
        if (!io_.progress || total <= 0) return;
        // Widened to 64 bits because done * 100 would overflow 32 bits above about 21 million
        // rows.
        const int percent = static_cast<int>(int64_t{done} * 100 / total);
        // Writes only when the whole percentage changes, so small blocks do not flood the
        // terminal.
        if (percent == last_percent_) return;
        last_percent_ = percent;
        std::fprintf(io_.err, "\rinkprint: page %d: row %d of %d (%d%%)", page_, done, total, percent);
        std::fflush(io_.err);
        shown_ = true;
    }

    // Resets the percentage even when nothing is shown, so the next page reports its first value
    // whatever the last page ended on. The escape sequence erases the line from the cursor to its
    // end.
    void ClearProgress() {
        last_percent_ = -1;
        if (!shown_) return;
        std::fprintf(io_.err, "\r\033[K");
        std::fflush(io_.err);
        shown_ = false;
    }

    Options o_;
    const DriverApi& driver_;
    const HostIo& io_;
    std::vector<std::unique_ptr<Input>> inputs_;
    inktools::OutputFile output_;
    PRT_HANDLE_STRUCT_tag* handle_ = nullptr;
    // Meaningful only while handle_ is set; PrintPage compares against it to decide whether the
    // job can go on.
    PageLayout layout_;
    int channels_ = 3;
    int32_t resolution_ = 360;
    // Paper width and length in tenths of a millimetre, as PaperSize gives them.
    int32_t paper_w_ = 0;
    int32_t paper_l_ = 0;
    int page_ = 0;
    std::vector<uint8_t> rows_;
    std::vector<uint8_t> selectors_;  // the selector rows of rows_ (AUTO pages)
    std::vector<uint8_t> line_;       // a row on its way to the selector
    int last_percent_ = -1;
    bool shown_ = false;
};

}  // namespace

int RunInkprint(const std::vector<std::string>& args, const DriverApi& driver, const HostIo& io) {
    Options options;
    std::string error;
    if (!ParseOptions(args, &options, &error)) {
        std::fprintf(io.err, "inkprint: %s (see inkprint --help)\n", error.c_str());
        return kExitUsage;
    }
    // Help is answered before the mode is resolved, so an unknown keyword beside --help does not
    // hide it; a malformed option still fails first.
    if (options.help) {
        std::fputs(HelpText().c_str(), io.out);
        return kExitOk;
    }
    if (!ResolveMode(&options, &error)) {
        std::fprintf(io.err, "inkprint: %s\n", error.c_str());
        return kExitUsage;
    }
    Printer printer(std::move(options), driver, io);
    return printer.Run();
}

}  // namespace inkprint
