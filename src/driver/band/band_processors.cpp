/*
 * Turns blocks of host rows into halftoned print lines and announces them to the sink.
 * Construction fixes the geometry, builds one or two colour tables and then the halftone engine
 * that uses them. OutputBand clips a block and hands it to RenderBand, which sets the output span
 * and calls Walk; Walk fetches lines through PrepareLine, halftones them in ones or twos into the
 * geometry's two-line buffer and feeds them before the buffer is used again. The row and column
 * classes differ in how they clip a block and fetch a line. An odd last row can stay held between
 * blocks, so FlushRows must end the page.
 */
#include "driver/band/band_processors.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "driver/color/builder/color_table.h"
#include "driver/foundation/errors.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

namespace {

constexpr int kOk = 0;
constexpr int32_t kAbsent = -1;  // a print-settings value that is not there

// Widens before multiplying, so that row and pixel offsets are computed in 64 bits and do not wrap
// at 32.
int64_t ToInt64(uint32_t v) { return static_cast<int64_t>(v); }

// Whether an image holds `pixels` pixels of `bpp` bytes in each of its rows.
bool ImageCovers(const IMAGE_BUF_STRUCT_tag& image, int64_t pixels, int bpp) {
    if (image.data == nullptr || image.bytes_per_row < 0) return false;
    return int64_t{image.bytes_per_row} >= pixels * bpp;
}

// Address of pixel x of row `row`.
const uint8_t* PixelAt(const IMAGE_BUF_STRUCT_tag& image, uint32_t row, uint32_t x, int bpp) {
    return image.data + static_cast<ptrdiff_t>(ToInt64(row) * image.bytes_per_row + ToInt64(x) * bpp);
}

}  // namespace

// ---------------------------------------------------------------------------
// Owned memory

BandBuffer::~BandBuffer() { mem_release(data_); }

// Drops the old block first, so the buffer can be allocated again and is empty after a failure.
// Dividing the limit by unit tests the size without forming a product that could overflow; a zero
// or negative count or unit fails.
bool BandBuffer::Allocate(int64_t count, int64_t unit) {
    mem_release(data_);
    data_ = nullptr;
    if (count <= 0 || unit <= 0 || count > static_cast<int64_t>(MEM_MAX_BLOCK) / unit) return false;
    data_ = static_cast<uint8_t*>(mem_zalloc(static_cast<long>(count * unit)));
    return data_ != nullptr;
}

// Destroys everything even after a failure and returns the first non-zero code. Each handle is
// cleared once destroyed, so a second call finds nothing to do and returns 0.
int HalftoneResources::Release() {
    int first = kOk;
    for (void*& t : table) {
        if (t == nullptr) continue;
        const int code = backend_.table_destroy(t);
        t = nullptr;
        if (first == kOk) first = code;
    }
    if (engine != nullptr) {
        const int code = backend_.halftone_destroy(engine);
        engine = nullptr;
        if (first == kOk) first = code;
    }
    return first;
}

// ---------------------------------------------------------------------------
// Construction

BandProcessor::BandProcessor(const BAND_PARAM_STRUCT_tag* param, const BandBackend& backend)
    : backend_(backend),
      param_(param != nullptr ? *param : BAND_PARAM_STRUCT_tag{}),
      page_{},
      geometry_(param_.geometry),
      sink_(param_.sink),
      halftone_res_(backend) {
    // A null param became an empty record in the initialiser list, so a missing record, geometry
    // or sink is caught here before anything is dereferenced.
    if (param == nullptr || param_.page == nullptr || geometry_ == nullptr || sink_ == nullptr)
        throw kIllegalParameter;
    page_ = *param_.page;
    param_.page = &page_;  // the caller's record is valid during construction only

    // The engine writes lines 0 and 1 of the geometry's buffer.
    if (geometry_->GetLineNum() < 2) throw kIllegalParameter;
    line_addr_[0] = geometry_->GetLineAddress(0);
    line_addr_[1] = geometry_->GetLineAddress(1);
    if (line_addr_[0] == nullptr || line_addr_[1] == nullptr) throw kIllegalParameter;

    bits_per_pixel_ = geometry_->GetBitsPerPixel();
    // Bits that precede the first pixel in an output line: the pad bits when mirrored, else the
    // phase bits. SetBandSpan adds them to each start position.
    first_bit_ = param_.mirror != 0 ? geometry_->GetPadBits() : geometry_->GetPhaseBits();
    ink_kind_ = param_.ink_kind;
    image_width_ = param_.image_width;
    band_order_ = param_.band_order;
    input_width_ = geometry_->GetWidth();
    scale_step_ = geometry_->GetScaleStep();
    v_repeat_ = geometry_->GetVScale();
    // Ink kind 0 forces colour kind 0 and no plane stride. Otherwise a plane takes up the whole
    // line buffer: 2 lines of 300 bytes give a stride of 600.
    if (ink_kind_ == 0) {
        color_kind_ = 0;
        plane_stride_ = 0;
    } else {
        color_kind_ = param_.color_kind;
        plane_stride_ = static_cast<uint32_t>(geometry_->GetLineNum()) *
                        static_cast<uint32_t>(geometry_->GetBytesPerLine());
    }

    // FillRecords clears device_, so it must run before BuildSettingsList stores the settings
    // pointer there. Both must precede CreateHalftone, which passes the records on.
    FillRecords();
    BuildSettingsList();

    if (page_.must_be_zero != 0) throw kIllegalParameter;

    if (param_.grey_widening == 1) {
        // Grey rows widen into a colour layout of three or four bytes.
        widen_bpp_ = SourceBytesPerPixel(color_kind_);
        // Ink kind 0 has set color_kind_ to 0, a one-byte layout, so widening is refused for it
        // here.
        if (widen_bpp_ < 3) throw kIllegalParameter;
        // The one pixel beyond the input width takes the end pixel that Widen writes after the
        // line.
        for (BandBuffer& b : widen_)
            if (!b.Allocate(int64_t{input_width_} + 1, widen_bpp_)) throw kMemoryAllocation;
    }

    prefilter_ = CreatePreFilter(param_.source_format, color_kind_, param_.correction_mode, param_.grey_widening);

    int ids[2];
    TableIds(page_.page_kind, ids, &two_table_);

    // Bytes per pixel of the host's rows and of the selector rows: none beside
    // grey rows, one beside three-byte rows, four beside four-byte rows.
    src_bpp_ = SourceBytesPerPixel(param_.source_format);
    if (src_bpp_ == 0) throw kIllegalParameter;
    sel_bpp_ = src_bpp_ == 3 ? 1 : src_bpp_ == 4 ? 4 : 0;
    // Two tables need a selector byte per pixel; four-byte rows have none to
    // give, and an engine reading one would be handed null rows.
    if (two_table_ && sel_bpp_ == 4) throw kIllegalParameter;

    CreateHalftone(ids);
}

// Fills the two records handed to the table builder and the engine. It reads color_kind_,
// bits_per_pixel_ and scale_step_, so those must be set first. A decision value of -1 counts as
// absent and is replaced by the page's or geometry's own value, or by 0 for the sub type.
void BandProcessor::FillRecords() {
    halftone_ = {};
    halftone_.halftone_code = page_.halftone;
    halftone_.color_kind = color_kind_;
    halftone_.ink_kind = param_.ink_kind_value != kAbsent ? param_.ink_kind_value : param_.ink_kind;
    halftone_.hres = geometry_->GetOutRes().horizontal;
    halftone_.vres = geometry_->GetOutRes().vertical;
    halftone_.bits_per_dot = param_.bits_per_dot != kAbsent ? param_.bits_per_dot : bits_per_pixel_;
    halftone_.repeat_code = scale_step_;
    // Rounds the width up to a multiple of 8: 2401 gives 2408, while 2400 stays 2400. The sum is
    // made in 64 bits so that the range test below sees the true value.
    const int64_t width = (int64_t{geometry_->GetPhasedWidth()} + 7) / 8 * 8;
    if (width > std::numeric_limits<int32_t>::max()) throw kIllegalParameter;
    halftone_.line_width = static_cast<int32_t>(width);
    const bool tag = param_.halving_switch == 1;
    // Halving needs three things together: the switch at 1, bit 0 of the option bits, and a scale
    // step of -1. The tag depends on the switch alone.
    halftone_.halving = (tag && (param_.option_bits & 1) != 0 && scale_step_ == -1) ? 1 : 0;
    halftone_.tag = tag ? kHalvingTag : 0;

    device_ = {};
    device_.brightness = page_.brightness;
    device_.contrast = page_.contrast;
    device_.saturation = page_.saturation;
    device_.channel_offset[0] = page_.offset0;
    device_.channel_offset[1] = page_.offset1;
    device_.channel_offset[2] = page_.offset2;
    device_.sub_type = param_.sub_type == kAbsent ? 0 : param_.sub_type;
    device_.media_index = param_.media_index;
    device_.page_check = page_.must_be_zero;
    device_.doc_kind = 0;
}

// Collects the optional settings into a list that device_ points to. The entries hold addresses,
// so gamma_, entries_ and list_ are members and must stay in place while the list is in use. A
// non-zero reserved word or a present device value alone gives a list with no entries, which is
// not the same as a null list.
void BandProcessor::BuildSettingsList() {
    gamma_ = page_.gamma;
    cw_rows_ = page_.cw_rows;
    device_value_ = param_.device_value;  // kept beside the list; no key carries it
    list_.count = 0;
    list_.entries = entries_;
    // Nothing to say: no list at all.
    if (cw_rows_ == nullptr && gamma_ == 0 && page_.reserved == 0 && param_.has_device_value != 1) {
        device_.settings = nullptr;
        return;
    }
    if (gamma_ != 0) entries_[list_.count++] = {kSettingGamma, &gamma_};
    if (cw_rows_ != nullptr) entries_[list_.count++] = {kSettingHeadIdRows, cw_rows_};
    device_.settings = &list_;
}

// Page kinds 10 and 11 use two colour tables and need a selector: 11 gives ids 2 and 5, 10 gives 2
// and 0. Another kind is itself the id of a single table, so 5 gives 5 and kNoColorTable.
void BandProcessor::TableIds(int32_t page_kind, int ids[2], bool* two_table) {
    if (page_kind == 10 || page_kind == 11) {
        ids[0] = 2;
        ids[1] = page_kind == 10 ? 0 : 5;
        *two_table = true;
    } else {
        ids[0] = page_kind;
        ids[1] = kNoColorTable;
        *two_table = false;
    }
}

// Ids outside this set fall back to 0, as does the second table of page kind 10.
int32_t BandProcessor::MapDocKind(int id) {
    return (id == 2 || id == 4 || id == 5 || id == 6) ? id : 0;
}

// Keeps the low 16 bits of a failing code in last_code_; a success leaves the earlier code there.
bool BandProcessor::Check(int code) {
    if (code == kOk) return true;
    last_code_ = static_cast<uint16_t>(code);
    return false;
}

// Builds the colour tables and then the engine, which takes their lookup tables. Both builders
// work by request: they name a resource id in next, get that resource, and name another until they
// need no more. An unknown id or a failing call throws.
void BandProcessor::CreateHalftone(const int ids[2]) {
    const COLOR_LUT_STRUCT_tag* luts[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        if (ids[i] == kNoColorTable) continue;
        // Both tables share the one device record, so its document kind is set again before each
        // creation.
        device_.doc_kind = MapDocKind(ids[i]);
        int next = -1;
        void* table = nullptr;
        if (!Check(backend_.table_create(&device_, &halftone_, nullptr, &next, &table))) throw kHalftoneFailure;
        // Recorded before the steps below can throw, so that Release can find the table.
        halftone_res_.table[i] = table;
        while (next != -1) {
            const ResourceBlob blob = backend_.fetch(next);
            if (blob.data == nullptr) throw kHalftoneFailure;
            if (!Check(backend_.table_step(table, blob.data, blob.size, &next))) throw kHalftoneFailure;
        }
        // Asked for only after the last resource has gone in; the engine gets null for a table
        // that is not used.
        luts[i] = backend_.table_lut(table);
        if (luts[i] == nullptr) throw kHalftoneFailure;
    }

    int next = -1;
    void* engine = nullptr;
    if (!Check(backend_.halftone_create(&halftone_, luts[0], luts[1], nullptr, &next, &engine)))
        throw kHalftoneFailure;
    halftone_res_.engine = engine;
    // Here any negative id ends the requests, while the colour-table loop stops at -1 only.
    while (next >= 0) {
        const ResourceBlob blob = backend_.fetch(next);
        if (blob.data == nullptr) throw kHalftoneFailure;
        if (!Check(backend_.halftone_set_table(engine, blob.data, blob.size, &next))) throw kHalftoneFailure;
    }
}

// Refuses each page, so the base class never serves a second one.
int BandProcessor::Reuse(const BAND_PARAM_STRUCT_tag*) { return 0; }

// ---------------------------------------------------------------------------
// Blocks of rows

bool BandProcessor::OutputBand(const RECT_STRUCT_tag* request, const IMAGE_BUF_STRUCT_tag* image,
                               const IMAGE_BUF_STRUCT_tag* selector, const RECT_STRUCT_tag* band, void*) {
    if (request == nullptr || band == nullptr || image == nullptr) return false;
    if (band->right < band->left || band->bottom < band->top) return false;
    // rows_ counts the units the block advances on paper, which are rows or columns depending on
    // the subclass. It covers the whole block, since clipped units must still be skipped.
    rows_ = BandRows(*band);
    image_ = image;
    selector_image_ = nullptr;
    x0_ = request->left;
    // The request is clipped to the block's own size, so x0_ to y1_ count from the block's corner
    // and not from the page's.
    x1_ = std::min(request->right, band->right - band->left);
    y0_ = request->top;
    y1_ = std::min(request->bottom, band->bottom - band->top);
    ClipBand(*band);

    if (two_table_) {
        if (src_bpp_ == 1) return false;  // grey rows carry no selector
        if (selector == nullptr) return false;
        selector_image_ = selector;
    }
    if (scale_step_ == -1) x0_ &= ~1u;  // halving reads pixel pairs from an even column

    // Nothing is drawn, but the paper position must still move on. The held row comes before this
    // block, so it is printed before the skip.
    if (x1_ <= x0_ || y1_ <= y0_) return FlushHeld() && SkipRows(rows_);
    if (!RowsReadable()) return false;

    // The kept row pairs with this block's first row only when that row is
    // drawn on the kept row's span.
    if (held_ && (y0_ != 0 || x0_ != held_x0_ || x1_ - x0_ != held_width_) && !FlushHeld()) return false;

    geometry_->Clear();
    return RenderBand(*band);
}

bool BandProcessor::FlushRows() { return FlushHeld(); }

// Prints the held row alone. held_ is cleared first, so a failure does not lead to a second try.
// The span is set again from the saved values because the members may describe another block; a
// caller that goes on drawing must therefore set its own span afterwards, as RenderBand does.
bool BandProcessor::FlushHeld() {
    if (!held_) return true;
    held_ = false;
    if (!SetBandSpan(held_x0_, held_width_)) return false;
    geometry_->Clear();
    if (!HalftoneLines(1, held_line_.pixels, nullptr, held_line_.selector, nullptr, held_width_)) return false;
    return FeedLines(1);
}

// Turns host rows into output lines: 10 rows at a repeat of 2 skip 20 lines, in two calls of 10.
bool BandProcessor::SkipRows(uint32_t n) {
    if (n == 0) return true;
    for (int32_t i = 0; i < v_repeat_; ++i)
        if (!SkipLines(n)) return false;
    return true;
}

// Skips the full image height, whatever has been fed before; a height of zero or less succeeds
// without a skip.
bool BandProcessor::FinishRows() {
    if (param_.image_height <= 0) return true;
    return SkipRows(static_cast<uint32_t>(param_.image_height));
}

// The counter moves for fed and skipped lines alike, because HalftoneLines passes it to the engine
// as the line number. It moves even when the sink reports a failure.
bool BandProcessor::FeedLines(uint32_t n) {
    line_counter_ += n;
    return sink_->FeedLines(n) != 0;
}

bool BandProcessor::SkipLines(uint32_t n) {
    line_counter_ += n;
    return sink_->SkipLines(n) != 0;
}

// Sets where the engine writes for input pixels x to x + w, and fails when they pass the input
// width. The start splits into a byte address and a pixel phase within that byte: output pixel 5
// at 2 bits with first_bit_ 4 starts at bit 14, so byte 1 and phase 3.
bool BandProcessor::SetBandSpan(uint32_t x, uint32_t w) {
    if (ToInt64(x) + w > input_width_) return false;
    const int64_t out_x0 = geometry_->ScaleX(x, 0);
    const int64_t out_w = geometry_->ScaleX(w, 1);
    out_x0_ = static_cast<uint32_t>(out_x0);
    out_width_ = static_cast<uint32_t>(out_w);
    const int64_t bit = out_x0 * bits_per_pixel_ + first_bit_;
    phase_ = static_cast<int32_t>((bit % 8) / bits_per_pixel_);
    for (int i = 0; i < 2; ++i) out_[i] = line_addr_[i] + bit / 8;
    return true;
}

// True when a reduced line needs more input than it has: at a ratio of 2, 5 pixels scaled to 3
// dots take 6. It uses out_width_, so SetBandSpan must come first.
bool BandProcessor::ReadsExtraPixel(uint32_t w) const {
    if (scale_step_ >= 0) return false;
    return int64_t{out_width_} * geometry_->GetHRatio() > w;
}

// Highest unit index that Walk touches when hi is the end of the drawn range; hi must be at least
// 1. With 8 units walked backwards and hi 5, unit 4 is at position 3, its partner at position 2 is
// unit 5, and the result is 5.
uint32_t BandProcessor::LastIndexRead(uint32_t count, uint32_t hi) const {
    const uint32_t last = hi - 1;
    if (v_repeat_ > 1) return last;
    // Units are walked in pairs of walk positions (0, 1), (2, 3), ...; the
    // partner of the last drawn unit is read with it.
    const uint32_t pos = band_order_ != 0 ? count - 1 - last : last;
    const uint32_t partner_pos = pos ^ 1u;
    if (partner_pos >= count) return last;
    const uint32_t partner = band_order_ != 0 ? count - 1 - partner_pos : partner_pos;
    return std::max(last, partner);
}

// Visits the block's units in print order, drawing those from lo up to hi and skipping the others,
// so that the sink hears of each unit's lines except those of a row held back. A non-zero band
// order walks from the last unit to the first: with 4 units, position 0 is unit 3.
bool BandProcessor::Walk(uint32_t count, uint32_t lo, uint32_t hi, uint32_t w) {
    const bool up = band_order_ != 0;
    auto index = [&](uint32_t pos) { return up ? count - 1 - pos : pos; };
    auto drawn = [&](uint32_t i) { return i >= lo && i < hi; };

    if (v_repeat_ > 1) {
        const uint32_t repeat = static_cast<uint32_t>(v_repeat_);
        for (uint32_t pos = 0; pos < count; ++pos) {
            const uint32_t i = index(pos);
            if (!drawn(i)) {
                if (!SkipLines(repeat)) return false;
                continue;
            }
            // Fetched once for all repeats; a repeat of 3 prints it as a pair and then a single
            // line.
            const Line line = PrepareLine(i, 0);
            // Exactly `repeat` lines, in pairs and a last single one.
            for (uint32_t fed = 0; fed < repeat;) {
                const uint32_t n = repeat - fed >= 2 ? 2 : 1;
                const bool pair = n == 2;
                if (!HalftoneLines(n, line.pixels, pair ? line.pixels : nullptr, line.selector,
                                   pair ? line.selector : nullptr, w))
                    return false;
                // The lines must be fed before the next pass, which writes over the same two-line
                // buffer.
                if (!FeedLines(n)) return false;
                fed += n;
            }
        }
        return true;
    }

    uint32_t pos = 0;
    if (held_) {
        // OutputBand has checked that unit 0 is drawn on the kept row's span.
        held_ = false;
        // Uses slot 1 because the held row still occupies the copy in slot 0. Taking unit 0 here
        // shifts the pairing: a block of 4 then pairs units 1 and 2 and leaves unit 3 over.
        const Line b = PrepareLine(index(0), 1);
        if (!HalftoneLines(2, held_line_.pixels, b.pixels, held_line_.selector, b.selector, w)) return false;
        if (!FeedLines(2)) return false;
        pos = 1;
    }
    for (; pos + 1 < count; pos += 2) {
        const uint32_t i = index(pos);
        const uint32_t j = index(pos + 1);
        // A pair is skipped only when both units lie outside the range. With one inside, both are
        // fetched and halftoned, which is why LastIndexRead includes the partner.
        if (!drawn(i) && !drawn(j)) {
            if (!SkipLines(2)) return false;
            continue;
        }
        const Line a = PrepareLine(i, 0);
        const Line b = PrepareLine(j, 1);
        if (!HalftoneLines(2, a.pixels, b.pixels, a.selector, b.selector, w)) return false;
        if (!FeedLines(2)) return false;
    }
    if (pos < count) {
        const uint32_t i = index(pos);
        if (!drawn(i)) return SkipLines(1);
        if (KeepsOddRow()) {
            // Its partner is the next block's first row.
            held_line_ = KeepLine(i);
            // The span is saved with the row so that OutputBand can compare it with the next
            // block's. No line is fed yet, so line_counter_ still names the held row's line.
            held_x0_ = x0_;
            held_width_ = w;
            held_ = true;
            return true;
        }
        const Line a = PrepareLine(i, 0);
        if (!HalftoneLines(1, a.pixels, nullptr, a.selector, nullptr, w)) return false;
        if (!FeedLines(1)) return false;
    }
    return true;
}

// Expands n grey pixels to the layout of color_kind_ and adds one end pixel, so out must hold n +
// 1 pixels. Kind 3 puts a zero byte before the three grey bytes; kinds 4 and 7 put it after them.
void BandProcessor::Widen(const uint8_t* grey, uint8_t* out, uint32_t n) const {
    uint8_t* p = out;
    switch (color_kind_) {
        case 1:
        case 2:
            for (uint32_t i = 0; i < n; ++i, p += 3) p[0] = p[1] = p[2] = grey[i];
            p[0] = p[1] = p[2] = 255;
            break;
        case 3:
            for (uint32_t i = 0; i < n; ++i, p += 4) {
                p[0] = 0;
                p[1] = p[2] = p[3] = grey[i];
            }
            p[0] = 0;
            p[1] = p[2] = p[3] = 255;
            break;
        case 7:
            for (uint32_t i = 0; i < n; ++i, p += 4) {
                p[0] = p[1] = p[2] = grey[i];
                p[3] = 0;
            }
            p[0] = p[1] = p[2] = 255;
            p[3] = 0;
            break;
        case 4:
            for (uint32_t i = 0; i < n; ++i, p += 4) {
                p[0] = p[1] = p[2] = grey[i];
                p[3] = 0;
            }
            // Here the end pixel is zero in all four bytes, unlike the 255 used for the other
            // kinds.
            p[0] = p[1] = p[2] = p[3] = 0;
            break;
        default:
            break;  // construction admits no other kind
    }
}

// Halftones one or two prepared lines into the output span. The engine gets four pointers: two
// pixel lines, then their two selectors, null where unused. It must run before FeedLines, since
// line_counter_ has to name the first of these lines.
bool BandProcessor::HalftoneLines(uint32_t lines, const uint8_t* in0, const uint8_t* in1, const uint8_t* sel0,
                                  const uint8_t* sel1, uint32_t w) {
    in_[0] = in0;
    in_[1] = in1;
    in_[2] = sel0;
    in_[3] = sel1;
    if (widen_bpp_ != 0) {
        const uint32_t n = std::min<uint32_t>(w, static_cast<uint32_t>(input_width_));
        if (in0 != nullptr) {
            Widen(in0, widen_[0].get(), n);
            in_[0] = widen_[0].get();
        }
        // A repeated row arrives as the same pointer twice and is widened only once.
        if (in1 != nullptr && in1 == in0) {
            in_[1] = in_[0];
        } else if (in1 != nullptr) {
            Widen(in1, widen_[1].get(), n);
            in_[1] = widen_[1].get();
        }
    }
    return Check(backend_.halftone_process(halftone_res_.engine, in_, out_, plane_stride_, phase_, out_width_,
                                           out_x0_, lines, line_counter_, 0, nullptr));
}

// ---------------------------------------------------------------------------
// Row order

RowBandProcessor::RowBandProcessor(const BAND_PARAM_STRUCT_tag* param, const BandBackend& backend)
    : BandProcessor(param, backend) {
    // A row can wait for a partner in the next block only when blocks run top to bottom and rows
    // are not repeated.
    keeps_odd_row_ = GetBandOrder() == 0 && GetVerticalRepeat() <= 1;
    copy_rows_ = prefilter_->ChangesLine();
    // Lines are copied when the pre-filter changes them, when halving may
    // read one pixel beyond a line (the copies hold that pixel) and when a
    // block's odd last row is kept for the next block.
    if (copy_rows_ || GetHalftoneParam().repeat_code < 0 || KeepsOddRow()) {
        for (BandBuffer& b : rows_copy_)
            if (!b.Allocate(int64_t{input_width_} + 1, src_bpp_)) throw kMemoryAllocation;
    }
    // Grey rows carry no selector (a two-table page refuses them).
    if (IsTwoTable() && sel_bpp_ > 0 && (GetHalftoneParam().repeat_code < 0 || KeepsOddRow())) {
        for (BandBuffer& b : sel_copy_)
            if (!b.Allocate(int64_t{input_width_} + 1, sel_bpp_)) throw kMemoryAllocation;
    }
}

uint32_t RowBandProcessor::BandRows(const RECT_STRUCT_tag& band) const { return band.bottom - band.top; }

void RowBandProcessor::ClipBand(const RECT_STRUCT_tag&) {
    // A negative image width counts as 0, which leaves the block empty and has OutputBand skip it.
    x1_ = std::min(x1_, static_cast<uint32_t>(std::max(image_width_, 0)));
}

bool RowBandProcessor::RowsReadable() const {
    // Tested up to x1_, not the drawn width, because reading starts x0_ pixels into the row. The
    // extra pixel of halving is made in the copy and never read from the image.
    if (!ImageCovers(*image_, x1_, src_bpp_)) return false;
    return selector_image_ == nullptr || ImageCovers(*selector_image_, x1_, sel_bpp_);
}

bool RowBandProcessor::RenderBand(const RECT_STRUCT_tag&) {
    width_ = x1_ - x0_;
    // This check also keeps width_ within the input width, so a line and its extra pixel fit the
    // copy buffers.
    if (!SetBandSpan(x0_, width_)) return false;
    pad_rows_ = ReadsExtraPixel(width_);
    return Walk(rows_, y0_, y1_, width_);
}

BandProcessor::Line RowBandProcessor::PrepareLine(uint32_t index, int slot) { return Prepare(index, slot, false); }

BandProcessor::Line RowBandProcessor::KeepLine(uint32_t index) { return Prepare(index, 0, true); }

// Returns a pointer into the host's image when the row can be used as it is, else a copy in the
// given slot. A row to be kept is always copied, since it must outlast this call's image.
// Filtering works on the copy and leaves the host's row unchanged.
BandProcessor::Line RowBandProcessor::Prepare(uint32_t index, int slot, bool keep) {
    Line line;
    const uint8_t* row = PixelAt(*image_, index, x0_, src_bpp_);
    // Widened lines get their extra pixel from the widening.
    const bool pad = pad_rows_ && GetWideningBytes() == 0;
    if (copy_rows_ || pad || keep) {
        uint8_t* copy = rows_copy_[slot].get();
        const size_t bytes = size_t{width_} * src_bpp_;
        std::memcpy(copy, row, bytes);
        if (copy_rows_) prefilter_->Filter(copy, width_);
        // A packing filter has written its own end byte; any other line
        // repeats its last pixel.
        if (pad && prefilter_->OutputBytesPerPixel() == 0)
            std::memcpy(copy + bytes, copy + bytes - src_bpp_, static_cast<size_t>(src_bpp_));
        line.pixels = copy;
    } else {
        line.pixels = row;
    }
    if (selector_image_ != nullptr) {
        const uint8_t* sel = PixelAt(*selector_image_, index, x0_, sel_bpp_);
        // The selector line gets the same extra pixel as the pixel line, even when that line takes
        // its own from the widening.
        if (pad_rows_ || keep) {
            uint8_t* copy = sel_copy_[slot].get();
            const size_t bytes = size_t{width_} * sel_bpp_;
            std::memcpy(copy, sel, bytes);
            if (pad_rows_) std::memcpy(copy + bytes, copy + bytes - sel_bpp_, static_cast<size_t>(sel_bpp_));
            sel = copy;
        }
        line.selector = sel;
    }
    return line;
}

// ---------------------------------------------------------------------------
// Column order

ColumnBandProcessor::ColumnBandProcessor(const BAND_PARAM_STRUCT_tag* param, const BandBackend& backend)
    : BandProcessor(param, backend) {
    // A column is not contiguous in the image, so its pixels are always gathered here, with room
    // for one end pixel.
    for (BandBuffer& b : column_)
        if (!b.Allocate(int64_t{input_width_} + 1, src_bpp_)) throw kMemoryAllocation;
    if (IsTwoTable()) {
        for (BandBuffer& b : sel_column_)
            if (!b.Allocate(int64_t{input_width_} + 1, sel_bpp_)) throw kMemoryAllocation;
    }
}

uint32_t ColumnBandProcessor::BandRows(const RECT_STRUCT_tag& band) const { return band.right - band.left; }

void ColumnBandProcessor::ClipBand(const RECT_STRUCT_tag& band) {
    // The lines run along the image's rows; rows below the image width's
    // reach from the band bottom are not printed.
    const int64_t width = std::max(image_width_, 0);
    // With a width of 100 and a band bottom of 120, y0_ becomes at least 20. A larger y0_ from the
    // request stays.
    if (width < ToInt64(band.bottom)) y0_ = std::max<uint32_t>(y0_, static_cast<uint32_t>(band.bottom - width));
}

bool ColumnBandProcessor::RowsReadable() const {
    // Adding 1 turns the highest column index into a count of columns. It includes the partner
    // column that Walk may read outside the drawn range.
    const int64_t columns = ToInt64(LastIndexRead(rows_, x1_)) + 1;
    if (!ImageCovers(*image_, columns, src_bpp_)) return false;
    return selector_image_ == nullptr || ImageCovers(*selector_image_, columns, sel_bpp_);
}

bool ColumnBandProcessor::RenderBand(const RECT_STRUCT_tag& band) {
    // Lines run from the band's bottom upwards, so the distance from the bottom is the start
    // position: bottom 120, y1_ 110 and y0_ 20 give start 10 and length 90.
    start_ = band.bottom - y1_;
    length_ = y1_ - y0_;
    if (!SetBandSpan(start_, length_)) return false;
    return Walk(rows_, x0_, x1_, length_);
}

// Copies rows y1_ - 1 down to y0_ of one column into the buffer from pixel at, then adds an end
// pixel of 255 bytes. Counting y one above the row read lets the loop reach row 0 without wrapping
// the unsigned counter.
void ColumnBandProcessor::GatherColumn(const IMAGE_BUF_STRUCT_tag& image, int bpp, uint32_t column,
                                       uint8_t* buffer, uint32_t at) const {
    uint8_t* p = buffer + size_t{at} * bpp;
    for (uint32_t y = y1_; y > y0_; --y, p += bpp) std::memcpy(p, PixelAt(image, y - 1, column, bpp), size_t(bpp));
    std::memset(p, 255, static_cast<size_t>(bpp));
}

// Column lines are gathered into the processor's buffers anyway.
BandProcessor::Line ColumnBandProcessor::KeepLine(uint32_t index) { return PrepareLine(index, 0); }

// Gathers the column at start_, the position SetBandSpan has checked, so line and end pixel fit
// the buffer. The filter runs after gathering and on the drawn pixels only.
BandProcessor::Line ColumnBandProcessor::PrepareLine(uint32_t index, int slot) {
    Line line;
    uint8_t* buffer = column_[slot].get();
    GatherColumn(*image_, src_bpp_, index, buffer, start_);
    uint8_t* pixels = buffer + size_t{start_} * src_bpp_;
    if (prefilter_->ChangesLine()) prefilter_->Filter(pixels, length_);
    line.pixels = pixels;
    if (selector_image_ != nullptr) {
        uint8_t* sel = sel_column_[slot].get();
        // Gathered at the same start as the pixels, so that selector and pixel stay in step.
        GatherColumn(*selector_image_, sel_bpp_, index, sel, start_);
        line.selector = sel + size_t{start_} * sel_bpp_;
    }
    return line;
}

}  // namespace inkdrv
