// Whole small jobs through the six libprt_ functions.  The input is a
// script of up to 48 calls on two handle slots, in any order: jobs opened
// with keywords from the library's tables (or unknown, empty or null
// words) and small pages -- sizes, margins and paper that mostly fit,
// now and then any 32-bit value --, pages with any kind, halftone and
// adjustments, row blocks of any shape (always backed by as many bytes as
// they declare; blocks of blank rows of any count), page ends, job ends and
// calls without a handle or record.  Every handle still open at the end is
// closed, so a leak is the library's.
//
// Speed: a page's set-up dwarfs its rows.  Under the sanitizers and the
// coverage counters the Refine engine builds its ink tables in about 50 ms,
// the Original engine its colour table in about 5 ms, and the weave engine
// plans a small page (lengthened to one it can plan) in 20 to 500 ms, so
// with every page real the target ran a few inputs a second.  The
// libprt_job target therefore prints through stand-ins, at a thousand
// inputs a second and more: a band processor that takes each block as the
// real one does (state rules, row counts, blank rows, vertical repeat) and
// hands the sink dots drawn from the rows themselves, and a weave engine
// that takes the lines in order; the job control, the records, the row
// blocks, the band sink and the job's commands are fuzzed on every input.
// The libprt_page target runs the same scripts on real pages: the
// Original engine's, and the weave of every mode (with the stand-in
// processor on the Refine engine's pages, whose halftoning has its own
// tests).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/api/interface.h"
#include "driver/api/tables/option_tables.h"
#include "driver/band/band_processor.h"
#include "driver/output/sink/band_sink.h"
#include "fuzz_targets.h"
#include "libinkdrv.h"

namespace inkfuzz {

namespace {

std::FILE* Sink() {
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    return sink;
}

// A keyword of the table, or now and then a word no table has.
const char* Word(Input& in, int table) {
    const uint8_t pick = in.U8();
    if (pick >= 250) {
        static const char* const kOdd[] = {"", "color", "TAUTO", "A4 ", "X", nullptr};
        return kOdd[pick - 250];
    }
    int n = 0;
    while (inkdrv::option_tables[table][n].keyword != nullptr) ++n;
    return inkdrv::option_tables[table][pick % n].keyword;
}

// A value: mostly below `small`, now and then an extreme or any 32-bit
// value (the largest the library takes and the first it refuses among them).
int32_t Value(Input& in, int32_t small) {
    const uint8_t pick = in.U8();
    switch (pick) {
        case 255: return -1;
        case 254: return INT_MAX;
        case 253: return INT_MIN;
        case 252: return (1 << 23) + 1;
        case 251: return static_cast<int32_t>(in.U32());
        default: return static_cast<int32_t>(pick % static_cast<uint32_t>(small + 1));
    }
}

// Draws dots from the host's rows: each output line of the block takes the
// bytes of its row, as many as the geometry's line holds, for every plane.
// The real processor's walk is kept where it matters to the sink: blank
// rows for an empty block, the vertical repeat, pairs of lines.
class DotCopier : public inkdrv::HalftoneBandProcessor {
public:
    explicit DotCopier(const BAND_PARAM_STRUCT_tag* p)
        : geometry_(p->geometry), sink_(p->sink), width_(p->image_width) {}
    int Reuse(const BAND_PARAM_STRUCT_tag*) override { return 0; }
    bool OutputBand(const RECT_STRUCT_tag* request, const IMAGE_BUF_STRUCT_tag* image, const IMAGE_BUF_STRUCT_tag*,
                    const RECT_STRUCT_tag* band, void*) override {
        if (request == nullptr || band == nullptr || image == nullptr) return false;
        const uint32_t rows = band->bottom - band->top;
        const uint32_t repeat = static_cast<uint32_t>(geometry_->GetVScale());
        const uint32_t width = std::min<uint32_t>(request->right, static_cast<uint32_t>(std::max(width_, 0)));
        if (width == 0) {
            for (uint32_t r = 0; r < repeat; ++r)
                if (!sink_->SkipLines(rows)) return false;
            return true;
        }
        const int64_t line_bytes = geometry_->GetBytesPerLine();
        const int64_t lines = geometry_->GetLineNum();
        const int planes = geometry_->GetPlanes();
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* row = image->data + static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_row);
            for (uint32_t fed = 0; fed < repeat;) {
                const uint32_t n = std::min<uint32_t>(repeat - fed, static_cast<uint32_t>(lines));
                geometry_->Clear();
                for (int p = 0; p < planes; ++p) {
                    for (uint32_t i = 0; i < n; ++i) {
                        uint8_t* line = geometry_->GetLineAddress(int64_t{p} * lines + i);
                        if (line == nullptr) return false;
                        const size_t k = std::min<size_t>(static_cast<size_t>(line_bytes), width);
                        for (size_t x = 0; x < k; ++x) line[x] = static_cast<uint8_t>(row[x] >> (p % 4));
                    }
                }
                if (!sink_->FeedLines(n)) return false;
                fed += n;
            }
        }
        return true;
    }

private:
    inkdrv::RasterGeometry* geometry_;
    inkdrv::BandSinkBase* sink_;
    int32_t width_;
};

// The library's processor, except on the Refine engine's pages (colour
// inks at more than 359 lines per inch); with `user` set, the stand-in on
// every page.
inkdrv::HalftoneBandProcessor* MakeProcessor(const BAND_PARAM_STRUCT_tag* p, void* user) {
    const bool refine = p->ink_kind != 0 && p->ink_kind != 5 && p->geometry != nullptr &&
                        p->geometry->GetOutRes().vertical > 359;
    if (refine || user != nullptr) return new DotCopier(p);
    return inkdrv::CreateBandProcessor(p, nullptr);
}

// The stand-in weave engine: one context per page, lines taken in order,
// every byte of them read (so that a bad line shows under the sanitizers).
struct StandInPage {
    int64_t next_line = 0;
};
int StandInOpen(WEAVE_CONTEXT_STRUCT_tag** context, TAG_HEAD, uint16_t, uint16_t, TAG_MEDIA, uint32_t, uint32_t,
                uint32_t, long, HOST_BLOCK_STRUCT_tag* host, const PAGE_INFO_STRUCT_tag*) {
    if (context == nullptr || host == nullptr) return 0;
    *context = reinterpret_cast<WEAVE_CONTEXT_STRUCT_tag*>(new StandInPage);
    return 1;
}
int StandInPut(WEAVE_CONTEXT_STRUCT_tag* context, const RASTER_INPUT_STRUCT_tag* input, int end, int, int blank) {
    auto* page = reinterpret_cast<StandInPage*>(context);
    if (page == nullptr || input == nullptr || input->kind != 1 || input->data == nullptr) return 0;
    if (end != 0) return 1;
    const auto* block = static_cast<const LINE_BLOCK_STRUCT_tag*>(input->data);
    if (block->first_line < page->next_line || block->line_count < 0) return 0;
    unsigned sum = 0;
    for (int p = 0; blank == 0 && p < 12; ++p) {
        if (block->planes[p] == nullptr) continue;
        for (int32_t i = 0; i < block->line_count; ++i)
            for (int32_t x = 0; x < block->bytes_per_row; ++x)
                sum += block->planes[p][static_cast<size_t>(i) * static_cast<size_t>(block->bytes_per_row) +
                                        static_cast<size_t>(x)];
    }
    page->next_line = int64_t{block->first_line} + block->line_count;
    return sum != 0xFFFFFFFFu;
}
int StandInClose(WEAVE_CONTEXT_STRUCT_tag* context) {
    delete reinterpret_cast<StandInPage*>(context);
    return 1;
}
const inkdrv::WeaveEngineApi kStandInEngine{&StandInOpen, &StandInPut, &StandInClose};

int Open(PRT_HANDLE_STRUCT_tag** handle, const PRT_INIT_STRUCT_tag* init, bool real_pages) {
    static int stand_in = 0;
    const inkdrv::PrintJobHooks hooks{&MakeProcessor, real_pages ? nullptr : &stand_in,
                                      real_pages ? nullptr : &kStandInEngine, nullptr, nullptr};
    try {
        return inkdrv::InitWithHooks(handle, init, &hooks);
    } catch (...) {
        return 4;
    }
}

int32_t Adjustment(Input& in) {
    const uint8_t v = in.U8();
    return v >= 240 ? (v % 2 == 0 ? 51 : -51) : static_cast<int32_t>(v % 101) - 50;
}

struct Rows {
    PRT_OUT_STRUCT_tag out{};
    std::vector<uint8_t> bytes;
};

// A block of rows with bytes behind everything it declares; a block without
// pixels may have any row count.
Rows MakeRows(Input& in) {
    Rows r;
    const uint8_t shape = in.U8();
    r.out.width = shape == 255 ? -1 : static_cast<int>(in.U8() % 72);
    r.out.rows = shape == 254 ? -2 : static_cast<int>(in.U8() % 17);
    if (shape == 250 || shape == 249) {  // blank rows: many, or any count
        r.out.width = 0;
        r.out.rows = shape == 250 ? static_cast<int>(in.U16()) : static_cast<int>(in.U32() & 0x7FFFFFFF);
    }
    const int bpp = 1 + static_cast<int>(in.U8() % 3);  // 1 to 3 bytes a pixel
    int bpr = r.out.width > 0 ? r.out.width * bpp : 0;
    if (shape == 253) bpr -= 1;  // one byte short of the width
    if (shape == 252) bpr = -3;
    r.out.bytes_per_row = bpr + static_cast<int>(in.U8() % 4);
    if (r.out.bytes_per_row > 0 && r.out.rows > 0 && r.out.width > 0)
        r.bytes = in.Bytes(static_cast<size_t>(r.out.bytes_per_row) * static_cast<size_t>(r.out.rows) + 3);
    r.out.data = shape == 251 || r.bytes.empty() ? nullptr : r.bytes.data();
    return r;
}

}  // namespace

namespace {

int RunJobs(const uint8_t* data, size_t size, bool real_pages) {
    Input in(data, size);
    PRT_HANDLE_STRUCT_tag* handles[2] = {nullptr, nullptr};
    int jobs = 0;
    for (int call = 0; call < 48 && !in.empty(); ++call) {
        const uint8_t op = in.U8();
        PRT_HANDLE_STRUCT_tag*& h = handles[op >> 7];
        switch (op % 8) {
            case 0: {  // libprt_init (a live handle in the slot is ended first)
                // A job's set-up is most of its cost: four jobs an input.
                if (++jobs > 4) break;
                if (h != nullptr) {
                    libprt_end(h);
                    h = nullptr;
                }
                PRT_INIT_STRUCT_tag init{};
                init.stream = Sink();
                init.paper_size = Word(in, inkdrv::kOptPaperSize);
                init.color = Word(in, inkdrv::kOptColorFlag);
                init.resolution = Word(in, inkdrv::kOptResolution);
                init.direction = Word(in, inkdrv::kOptDirection);
                init.paper_source = Word(in, inkdrv::kOptSourceCode);
                init.media = Word(in, inkdrv::kOptMedia);
                init.quality = Word(in, inkdrv::kOptQuality);
                // A small page, mostly on its paper: the paper is the margins
                // and the image, give or take a few dots.
                const int32_t left = Value(in, 40);
                init.left_margin = in.U8() == 255 && left >= 0 ? left - 20 : left;
                init.top_margin = Value(in, 40);
                init.image_width = Value(in, 64);
                init.image_height = Value(in, 48);
                const int64_t more_width = int64_t{Value(in, 40)} - 4, more_length = int64_t{Value(in, 40)} - 4;
                const int64_t pw = int64_t{init.left_margin} + init.image_width + more_width;
                const int64_t pl = int64_t{init.top_margin} + init.image_height + more_length;
                init.paper_width = static_cast<int32_t>(std::clamp<int64_t>(pw, INT32_MIN, INT32_MAX));
                init.paper_length = static_cast<int32_t>(std::clamp<int64_t>(pl, INT32_MIN, INT32_MAX));
                init.weave = Word(in, inkdrv::kOptWeave);
                init.ink_set = Word(in, inkdrv::kOptInkSet);
                init.page_extent = Word(in, inkdrv::kOptExtentKind);
                PRT_HANDLE_STRUCT_tag* opened = nullptr;
                const uint8_t flags = in.U8();
                const bool no_handle = flags == 255;
                const bool no_record = flags == 254;
                const int r = Open(no_handle ? nullptr : &opened, no_record ? nullptr : &init, real_pages);
                if (r == 0 || r == 4) h = opened;
                break;
            }
            case 1: {  // libprt_page_init
                const PRT_PAGE_STRUCT_tag page{Word(in, inkdrv::kOptPageKind), Word(in, inkdrv::kOptHalftone),
                                               Adjustment(in), Adjustment(in), Adjustment(in), Adjustment(in),
                                               Adjustment(in), Adjustment(in)};
                libprt_page_init(h, in.U8() == 255 ? nullptr : &page);
                break;
            }
            case 2: {  // libprt_out
                Rows rows = MakeRows(in);
                libprt_out(h, in.U8() == 255 ? nullptr : &rows.out);
                break;
            }
            case 3: {  // libprt_out_at with a selector image
                Rows rows = MakeRows(in);
                const std::vector<uint8_t> second = in.Bytes(rows.bytes.size());
                const IMAGE_BUF_STRUCT_tag buf{rows.out.bytes_per_row, second.empty() ? nullptr : second.data()};
                const PRT_OUT_AT_STRUCT_tag at{rows.out.width, rows.out.bytes_per_row, rows.out.rows, rows.out.data,
                                               in.Bit() ? &buf : nullptr};
                libprt_out_at(h, &at);
                break;
            }
            case 4: libprt_page_end(h, in.U8()); break;
            case 5:
                if (h != nullptr) {
                    libprt_end(h);
                    h = nullptr;
                }
                break;
            case 6:  // no handle at all
                libprt_page_init(nullptr, nullptr);
                libprt_out(nullptr, nullptr);
                libprt_page_end(nullptr, 1);
                libprt_end(nullptr);
                break;
            default: {  // a block of nothing
                const PRT_OUT_STRUCT_tag none{static_cast<int>(in.U8() % 8), 0, 0, nullptr};
                libprt_out(h, &none);
                break;
            }
        }
    }
    for (PRT_HANDLE_STRUCT_tag*& h : handles)
        if (h != nullptr) libprt_end(h);
    return 0;
}

}  // namespace

int FuzzLibprtJob(const uint8_t* data, size_t size) { return RunJobs(data, size, false); }
int FuzzLibprtPage(const uint8_t* data, size_t size) { return RunJobs(data, size, true); }

}  // namespace inkfuzz
