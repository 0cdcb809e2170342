/*
 * Feeds halftoned buffer lines and blank lines to the page's weave engine through a table of entry
 * points. The constructor works out once what stays the same for the job: page descriptor, start
 * position, flags and head code. After that each page runs from OpenPage through any mix of
 * FeedLines and SkipLines to ClosePage. All three send lines through one shared line block, which
 * they update before Put hands it to the engine. The running count lines_fed_ gives each block its
 * position on the page and decides when the leading blank lines are over.
 */
#include <cstdint>
#include <limits>

#include "driver/foundation/errors.h"
#include "driver/output/sink/band_sink.h"

namespace inkdrv {

namespace {

constexpr int64_t kMaxLine = std::numeric_limits<int32_t>::max();

// Set in every flag word the writer builds; the engine does not read it.
constexpr uint32_t kWriterFlag = 0x40;

}  // namespace

// Kind 2 wins when both weave fields are 1, and SUPER counts only together with one of the two
// weave kinds.
uint32_t BandWriter::MakeWeaveFlags(const BAND_SINK_PARAM_STRUCT_tag& param, int bits_per_pixel) {
    uint32_t flags = kWriterFlag;
    if (param.weave_kind2 == 1) {
        flags |= WEAVE_FLAG_KIND2;
        if (param.super == 1) flags |= WEAVE_FLAG_SUPER;
    } else if (param.weave_on == 1) {
        flags |= WEAVE_FLAG_KIND1;
        if (param.super == 1) flags |= WEAVE_FLAG_SUPER;
    }
    if (param.mirror == 1) flags |= WEAVE_FLAG_MIRROR;
    if (bits_per_pixel > 1) flags |= WEAVE_FLAG_2BPP;
    if (param.roll == 1) flags |= param.roll_weave_option;
    if (param.t4auto == 1) flags |= WEAVE_FLAG_ZONE8;
    if (param.six_zone_page == 1) flags |= WEAVE_FLAG_ZONE106;
    return flags;
}

TAG_HEAD BandWriter::MapHeadCode(int planes) {
    switch (planes) {
        case 1: return 0;
        case 3: return 2;
        case 4: return 1;
        case 6: return 3;
        case 7: return 7;
        default: return -1;
    }
}

// A left edge of 13 at a horizontal ratio of 2 gives 26, which drops to 24 without T4AUTO and
// stays 26 with it. When horizontal_unit is 0 the vertical ratio scales the position instead.
int64_t BandWriter::CalcOutputX(const RasterGeometry& geometry, int32_t horizontal_unit,
                                int32_t left, int32_t extra_x_offset, int32_t t4auto) {
    int64_t base = left;
    if (t4auto) base += extra_x_offset;
    if (base < 0) base = 0;
    int64_t x = horizontal_unit ? geometry.ScaleX(base, 0) : geometry.ScaleY(base);
    // Without the T4AUTO geometry the start sits on a whole byte of 8 dots.
    if (!t4auto) x &= ~int64_t{7};
    return x;
}

BandWriter::BandWriter(const BAND_SINK_PARAM_STRUCT_tag* param, const WeaveEngineApi& engine)
    : geometry_(param != nullptr ? param->geometry : nullptr), planes_(0), engine_(engine) {
    // open_kept is not checked because OpenPage falls back to open2 without it.
    if (param == nullptr || geometry_ == nullptr || engine_.open2 == nullptr ||
        engine_.put_lines == nullptr || engine_.close == nullptr)
        throw kIllegalParameter;
    planes_ = geometry_->GetPlanes();
    host_.unused = 0;
    host_.user = param->spooler;
    host_.write = param->spool_write;
    leading_blank_lines_ = param->leading_blank_lines > 0 ? param->leading_blank_lines : 0;
    media_ = param->weave_media;
    extra_x_offset_ = param->extra_x_offset;
    initial_blank_lines_ = param->initial_blank_lines;

    nominal_lines_ = ToOutputLines(param->page_height);
    const int64_t page_lines = ToOutputLines(param->image_height);
    // Checked in 64 bits, so the later casts of both line counts to 32 bits lose nothing.
    if (nominal_lines_ < 0 || nominal_lines_ > kMaxLine || page_lines < 0 || page_lines > kMaxLine)
        throw kIllegalParameter;
    // Keeps the low 16 bits, so -2 is stored as 65534.
    const uint16_t page_extra = static_cast<uint16_t>(param->page_extra);
    page_data0_ = {static_cast<int32_t>(page_lines), page_extra};
    page_data1_ = {static_cast<int32_t>(page_lines), page_extra, param->settings_string, nullptr};
    if (param->settings_string != nullptr) {
        page_info_.kind = 1;
        page_info_.data = &page_data1_;
    } else {
        page_info_.kind = 0;
        page_info_.data = &page_data0_;
    }

    InitLineBlock(geometry_->GetBytesPerLine());

    const int64_t x = CalcOutputX(*geometry_, param->horizontal_unit, geometry_->GetLeft(),
                                  extra_x_offset_, param->t4auto);
    if (x > kMaxLine) throw kIllegalParameter;
    output_x_ = static_cast<uint32_t>(x);
    flags_ = MakeWeaveFlags(*param, geometry_->GetBitsPerPixel());
    head_code_ = MapHeadCode(planes_);
    if (head_code_ < 0) throw kIllegalParameter;
}

// Runs before the members are destroyed, so kept_slots_ and engine_ still exist while the page
// closes.
BandWriter::~BandWriter() {
    if (context_ != nullptr) ClosePage();
}

// raster_input_ points at line_block_ from here on, so later changes to the block reach the engine
// without setting it up again.
void BandWriter::InitLineBlock(int32_t bytes_per_line) {
    line_block_ = {};
    line_block_.leading_blank_bytes = 0;
    line_block_.bytes_per_row = bytes_per_line;
    line_block_.first_line = 0;
    line_block_.line_count = 1;
    raster_input_.kind = 1;
    raster_input_.data = &line_block_;
}

// With 2 lines of 100 bytes the stride is 200, and plane 2 starts 400 bytes after first. A null
// first clears every entry, as blank lines need.
void BandWriter::SetPlanes(const uint8_t* first) {
    // Plane p of buffer line i: p x lines + i lines into the plane-major buffer.
    const int64_t stride = static_cast<int64_t>(geometry_->GetBytesPerLine()) *
                           geometry_->GetLineNum();
    for (int p = 0; p < kWeaveMaxPlanes; ++p) {
        line_block_.planes[p] =
            (first != nullptr && p < planes_) ? first + p * stride : nullptr;
    }
}

int BandWriter::Put(int end, int may_print, int blank) {
    return engine_.put_lines(context_, &raster_input_, end, may_print, blank) ? 1 : 0;
}

// Drops the context without draining it and ignores the close result; ClosePage is the path for a
// finished page.
void BandWriter::CloseContext() {
    WEAVE_CONTEXT_STRUCT_tag* context = context_;
    context_ = nullptr;
    if (context != nullptr) engine_.close(context);
}

int BandWriter::OpenPage() {
    CloseContext();  // a context left over from an unfinished page
    lines_fed_ = 0;
    line_block_.first_line = 0;
    last_raster_pos_ = 0;
    const RES_PAIR_STRUCT_tag out = geometry_->GetOutRes();
    WEAVE_CONTEXT_STRUCT_tag* context = nullptr;
    const auto hres = static_cast<uint16_t>(out.horizontal);
    const auto vres = static_cast<uint16_t>(out.vertical);
    const auto bytes = static_cast<uint32_t>(line_block_.bytes_per_row);
    const auto lines = static_cast<long>(nominal_lines_);
    const int ok = engine_.open_kept != nullptr
                       ? engine_.open_kept(&context, head_code_, hres, vres, media_, flags_, output_x_,
                                           bytes, lines, &host_, &page_info_, &kept_slots_)
                       : engine_.open2(&context, head_code_, hres, vres, media_, flags_, output_x_,
                                       bytes, lines, &host_, &page_info_);
    // Stored before the result is checked, so that CloseContext also releases a context left
    // behind by a failed open.
    context_ = context;
    if (!ok) {
        CloseContext();
        return 0;
    }
    // MakeWeaveFlags sets this flag only for T4AUTO. The count is in input lines, so 10 becomes 20
    // at a vertical ratio of 2. SkipLines adds these to lines_fed_, so they also use up leading
    // blank lines.
    if ((flags_ & WEAVE_FLAG_ZONE8) != 0 && initial_blank_lines_ > 0) {
        const int64_t blank = ToOutputLines(initial_blank_lines_);
        if (blank > kMaxLine || !SkipLines(static_cast<unsigned long>(blank))) {
            CloseContext();
            return 0;
        }
    }
    return 1;
}

int BandWriter::ClosePage() {
    if (context_ == nullptr) return 1;
    SetPlanes(nullptr);
    line_block_.first_line = static_cast<int32_t>(nominal_lines_);
    const int drained = Put(1, 1, 1);
    WEAVE_CONTEXT_STRUCT_tag* context = context_;
    context_ = nullptr;
    // Closes even when draining failed, so the context is never kept for a retry.
    const int closed = engine_.close(context) ? 1 : 0;
    return drained && closed ? 1 : 0;
}

int BandWriter::FeedLines(unsigned long n) {
    if (context_ == nullptr) return 0;
    const int64_t lines = geometry_->GetLineNum();
    if (n > static_cast<unsigned long>(lines) || lines_fed_ + static_cast<int64_t>(n) > kMaxLine)
        return 0;
    const int32_t count = static_cast<int32_t>(n);
    if (lines_fed_ >= leading_blank_lines_) {
        if (count > 0) {
            SetPlanes(geometry_->GetLineAddress(0));
            line_block_.first_line = static_cast<int32_t>(lines_fed_);
            line_block_.line_count = count;
            // Counted before the call, so lines the engine refuses still move the position, while
            // last_raster_pos_ keeps its old value.
            lines_fed_ += count;
            if (!Put(0, 1, 0)) return 0;
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            if (lines_fed_ < leading_blank_lines_) {
                if (!SkipLines(1)) return 0;
                continue;
            }
            // Line i lies in plane 0, since i is below the buffer's line count; SetPlanes derives
            // the other planes from it.
            SetPlanes(geometry_->GetLineAddress(i));
            line_block_.first_line = static_cast<int32_t>(lines_fed_);
            line_block_.line_count = 1;
            lines_fed_ += 1;
            if (!Put(0, 1, 0)) return 0;
        }
    }
    // Includes blank lines sent earlier: skipping 5 and then feeding 2 gives 7. SkipLines alone
    // leaves this value unchanged.
    last_raster_pos_ = static_cast<uint32_t>(lines_fed_);
    return 1;
}

int BandWriter::SkipLines(unsigned long n) {
    if (context_ == nullptr) return 0;
    // lines_fed_ never exceeds kMaxLine, so the subtraction cannot go negative, and comparing this
    // way avoids overflow for a huge n.
    if (n > static_cast<unsigned long>(kMaxLine - lines_fed_)) return 0;
    SetPlanes(nullptr);
    line_block_.first_line = static_cast<int32_t>(lines_fed_);
    line_block_.line_count = static_cast<int32_t>(n);
    lines_fed_ += static_cast<int64_t>(n);
    return Put(0, 1, 1);
}

// Construction either yields a writer or throws, so the forwarding methods use writer_ without a
// null check.
BandSink::BandSink(const BAND_SINK_PARAM_STRUCT_tag* param, const WeaveEngineApi& engine)
    : writer_(std::make_unique<BandWriter>(param, engine)) {}

BandSink::~BandSink() = default;

}  // namespace inkdrv
