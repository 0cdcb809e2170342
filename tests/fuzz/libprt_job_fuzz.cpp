// Whole small jobs through the six libprt_ functions.  The input is a
// script of up to 48 calls on two handle slots, in any order: jobs opened
// with keywords from the library's tables (or unknown, empty or null
// words) and small or out-of-range numbers, pages with any kind, halftone and
// adjustments, row blocks of any shape (always backed by as many bytes as
// they declare), page ends, job ends and calls without a handle or record.
// Every handle still open at the end is closed, so a leak is the library's.
#include <climits>
#include <cstdio>
#include <string>

#include "driver/api/option_tables.h"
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

// A size: mostly small, sometimes at or beyond what the library accepts;
// with `tall`, now and then from tall to one and a half times it (pages
// long enough for the weaves that need a head height and more).
int32_t Size(Input& in, int32_t small, int32_t tall = 0) {
    const uint8_t pick = in.U8();
    switch (pick) {
        case 255: return -1;
        case 254: return INT_MAX;
        case 253: return INT_MIN;
        case 252: return (1 << 23) + 1;
        case 251:
            if (tall > 0) return tall + static_cast<int32_t>(in.U16() % static_cast<uint32_t>(tall / 2 + 1));
            [[fallthrough]];
        default: return static_cast<int32_t>(in.U16() % static_cast<uint32_t>(small + 1));
    }
}

// A margin: small ones from -20 on, or the same extremes.
int32_t Margin(Input& in) {
    const int32_t v = Size(in, 400);
    return v >= 0 && v <= 400 ? v - 20 : v;
}

int32_t Adjustment(Input& in) {
    const uint8_t v = in.U8();
    return v >= 240 ? (v % 2 == 0 ? 51 : -51) : static_cast<int32_t>(v % 101) - 50;
}

struct Rows {
    PRT_OUT_STRUCT_tag out{};
    std::vector<uint8_t> bytes;
};

// A block of rows with bytes behind everything it declares.
Rows MakeRows(Input& in) {
    Rows r;
    const uint8_t shape = in.U8();
    r.out.width = shape == 255 ? -1 : static_cast<int>(in.U16() % 320);
    r.out.rows = shape == 254 ? -2 : static_cast<int>(in.U8() % 17);
    const int bpp = 1 + static_cast<int>(in.U8() % 3);  // 1 to 3 bytes a pixel
    int bpr = r.out.width > 0 ? r.out.width * bpp : 0;
    if (shape == 253) bpr -= 1;  // one byte short of the width
    if (shape == 252) bpr = -3;
    r.out.bytes_per_row = bpr + static_cast<int>(in.U8() % 4);
    if (r.out.bytes_per_row > 0 && r.out.rows > 0)
        r.bytes = in.Bytes(static_cast<size_t>(r.out.bytes_per_row) * static_cast<size_t>(r.out.rows) + 3);
    r.out.data = shape == 251 || r.bytes.empty() ? nullptr : r.bytes.data();
    return r;
}

}  // namespace

int FuzzLibprtJob(const uint8_t* data, size_t size) {
    Input in(data, size);
    PRT_HANDLE_STRUCT_tag* handles[2] = {nullptr, nullptr};
    for (int call = 0; call < 48 && !in.empty(); ++call) {
        const uint8_t op = in.U8();
        PRT_HANDLE_STRUCT_tag*& h = handles[op >> 7];
        switch (op % 8) {
            case 0: {  // libprt_init (a live handle in the slot is ended first)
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
                init.left_margin = Margin(in);
                init.top_margin = Margin(in);
                init.paper_width = Size(in, 1200);
                init.paper_length = Size(in, 600, 1200);
                init.image_width = Size(in, 400);
                init.image_height = Size(in, 100, 520);
                init.weave = Word(in, inkdrv::kOptWeave);
                init.ink_set = Word(in, inkdrv::kOptInkSet);
                init.page_extent = Word(in, inkdrv::kOptExtentKind);
                PRT_HANDLE_STRUCT_tag* opened = nullptr;
                const bool no_handle = in.U8() == 255;
                const bool no_record = in.U8() == 255;
                const int r = libprt_init(no_handle ? nullptr : &opened, no_record ? nullptr : &init);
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

}  // namespace inkfuzz
