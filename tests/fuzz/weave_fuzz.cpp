// The weave engine's exported entry points (the public weave header) on
// the built-in weave tables: an open with any head, resolutions, media,
// flags, output x, line length, page lines (any 32-bit value now and then)
// and page descriptor; then up to 40 calls of lines (both block forms, blank
// or not, at the next line or any 32-bit line, with the end flag), options
// and information; the memory sizes of the same page; and the close.  Every
// line block is backed by the bytes its plane pointers, row length and line
// count describe.
//
// Input layout: head index, [flag, hres], [flag, vres], media u16, flags u16,
// output x u16, line bytes u16, [page-lines kind: >= 248 a u32 follows, else
// a u16 (modulo 2400)], write-failure flag, then the page descriptor and the
// calls (see below).
#include <algorithm>
#include <climits>
#include <vector>

#include "fuzz_targets.h"
#include "libinkdrv_weave.h"

namespace inkfuzz {

namespace {

int Accept(const void*, unsigned, int, void* user) {
    // Now and then a refused write, as from a full disk.
    int* calls = static_cast<int*>(user);
    return calls != nullptr && *calls >= 0 && ++*calls % 997 == 0 ? 0 : 1;
}

}  // namespace

int FuzzWeave(const uint8_t* data, size_t size) {
    Input in(data, size);
    static const TAG_HEAD kHeads[] = {0, 1, 2, 3, 4, 7, -1, 5};
    static const uint16_t kHres[] = {360, 720, 1440, 2880, 180, 0};
    static const uint16_t kVres[] = {120, 360, 720, 1440, 180, 0};
    const TAG_HEAD head = kHeads[in.U8() % 8];
    const uint16_t hres = in.Bit() ? in.U16() : kHres[in.U8() % 6];
    const uint16_t vres = in.Bit() ? in.U16() : kVres[in.U8() % 6];
    const TAG_MEDIA media = static_cast<TAG_MEDIA>(in.U16() % 400);
    const uint32_t flags = in.U16();
    const uint32_t output_x = in.U16() % 3000;
    const uint32_t bytes_per_line = in.U16() % 400;
    const uint8_t lines_kind = in.U8();
    const long page_lines = lines_kind >= 248 ? static_cast<long>(static_cast<int32_t>(in.U32()))
                                              : static_cast<long>(in.U16() % 2400);
    int writes = in.Bit() ? 0 : -1;
    HOST_BLOCK_STRUCT_tag host{0, &writes, &Accept};

    // The page descriptor: none, kind 0, kind 1 with offsets, or a bad kind.
    const PAGE_INFO0_STRUCT_tag info0{static_cast<int32_t>(in.U16() % 2400), in.U16()};
    int16_t offsets[13];
    for (int16_t& o : offsets) o = static_cast<int16_t>(static_cast<int8_t>(in.U8()));
    offsets[0] = static_cast<int16_t>(in.Bit() ? 360 : in.U16());
    static const char* const kOffsetStrings[] = {nullptr, "", "0,1,2,3", "x", "12345678901234567890"};
    const PAGE_INFO1_STRUCT_tag info1{info0.page_lines, info0.page_extra, kOffsetStrings[in.U8() % 5],
                                      in.Bit() ? offsets : nullptr};
    PAGE_INFO_STRUCT_tag info{};
    const uint8_t info_kind = in.U8() % 4;
    info.kind = info_kind == 3 ? 2 : info_kind == 2 ? 1 : 0;
    if (info_kind == 1) info.data = &info0;
    if (info_kind == 2) info.data = &info1;

    unsigned long sizes[4] = {0, 0, 0, 0};
    QV_MemSize2(head, hres, vres, media, flags, bytes_per_line, page_lines, &host, info_kind == 0 ? nullptr : &info,
                sizes);

    WEAVE_CONTEXT_STRUCT_tag* ctx = nullptr;
    if (!QV_Open2(&ctx, head, hres, vres, media, flags, output_x, bytes_per_line, page_lines, &host,
                  info_kind == 0 ? nullptr : &info)) {
        QV_Close(ctx);
        return 0;
    }
    int32_t next_line = 0;
    for (int call = 0; call < 40 && !in.empty(); ++call) {
        const uint8_t op = in.U8();
        if (op % 4 == 2) {
            QV_SetOption(ctx, static_cast<TAG_OPTION>(in.U8() % 6), static_cast<long>(static_cast<int16_t>(in.U16())));
            continue;
        }
        if (op % 4 == 3) {
            uint8_t buffer[16];
            QV_GetInfo(ctx, static_cast<TAG_INFO>(in.U8() % 8), buffer, static_cast<long>(in.U8() % 17));
            continue;
        }
        // Lines: mostly the next ones, sometimes any.
        const int32_t count = 1 + static_cast<int32_t>(in.U8() % 16);
        const int32_t row = static_cast<int32_t>(bytes_per_line) + static_cast<int32_t>(in.U8() % 8);
        const std::vector<uint8_t> bytes = in.Bytes(static_cast<size_t>(row) * static_cast<size_t>(count) + 8);
        const int32_t first = in.U8() == 255 ? static_cast<int32_t>(in.U32()) : next_line;
        next_line = static_cast<int32_t>(std::min<int64_t>(int64_t{first} + count, INT32_MAX));
        const bool end = in.U8() >= 240;
        const int may_print = in.Bit() ? 1 : 0;
        const int blank = in.U8() >= 224 ? 1 : 0;
        if (op % 4 == 0) {
            LINE_BLOCK_STRUCT_tag block{};
            block.leading_blank_bytes = static_cast<int32_t>(in.U8() % 4);
            block.bytes_per_row = row;
            block.first_line = first;
            block.line_count = count;
            for (const uint8_t*& p : block.planes) p = bytes.data();
            const RASTER_INPUT_STRUCT_tag input{in.U8() == 255 ? 7 : 1, &block};
            QV_PutLines(ctx, &input, end ? 1 : 0, may_print, blank);
        } else {
            LINE_BLOCK6_STRUCT_tag block{};
            block.leading_blank_bytes = static_cast<int32_t>(in.U8() % 4);
            block.bytes_per_row = row;
            block.first_line = first;
            block.line_count = count;
            for (const uint8_t*& p : block.planes) p = bytes.data();
            QV_PutBlock(ctx, &block, end ? 1 : 0, may_print, blank);
        }
        if (end) break;
    }
    QV_Close(ctx);
    return 0;
}

}  // namespace inkfuzz
