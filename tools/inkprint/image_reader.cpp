// PNG and PNM/PAM readers (see image_reader.h).
#include "inkprint/image_reader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace inkprint {

// ---------------------------------------------------------------------------
// Byte streams

namespace {
// Turns a byte stream into rows of 8-bit grey or RGB. OpenImageReader peeks at one byte and hands
// the stream, with that byte still in it, to a reader; the caller then uses Next() to parse a
// header and fill an ImageInfo, and ReadRow() once per row. Both image readers pull their input
// through ByteStream. The PNG side works through a plain state struct that libpng's callbacks
// reach by pointer. Failures stick: the first message stays in error_, and later calls to the same
// reader fail at once.
constexpr size_t kFileBuffer = 1 << 16;
}  // namespace

ByteStream::ByteStream(std::FILE* file) : file_(file), buffer_(kFileBuffer) {}

// A null pointer counts as empty memory whatever size is given. file_ stays null here, which is
// what the other methods test to tell memory from a file.
ByteStream::ByteStream(const uint8_t* data, size_t size) : data_(data), size_(data != nullptr ? size : 0) {}

// Refills the buffer once each byte in it has been consumed, so a byte seen by Peek() is still
// there for Get(). False means end of file or a read error; Failed() tells the two apart.
bool ByteStream::Fill() {
    if (file_ == nullptr) return false;
    if (pos_ < buffered_) return true;
    buffered_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    pos_ = 0;
    return buffered_ > 0;
}

size_t ByteStream::Read(uint8_t* out, size_t n) {
    if (file_ == nullptr) {
        // Cannot wrap below zero: pos_ moves by k, which is at most what remains, or by one in
        // Get() after Peek() found a byte.
        const size_t k = std::min(n, size_ - pos_);
        // Skipping a zero-length copy keeps a null data_ out of memcpy, which does not allow null
        // even for zero bytes.
        if (k > 0) std::memcpy(out, data_ + pos_, k);
        pos_ += k;
        return k;
    }
    size_t done = 0;
    // Loops because n may exceed one buffer. Reading 100000 bytes from a long file takes 65536
    // from the first fill and 34464 from a full second one, leaving 31072 for the next call.
    while (done < n && Fill()) {
        const size_t k = std::min(n - done, buffered_ - pos_);
        std::memcpy(out + done, buffer_.data() + pos_, k);
        pos_ += k;
        done += k;
    }
    return done;
}

// Bytes come back as 0 to 255 in an int, so a 0xFF byte stays distinct from the -1 at the end.
int ByteStream::Peek() {
    if (file_ == nullptr) return pos_ < size_ ? data_[pos_] : -1;
    return Fill() ? buffer_[pos_] : -1;
}

int ByteStream::Get() {
    const int c = Peek();
    if (c >= 0) ++pos_;
    return c;
}

bool ByteStream::Failed() const { return file_ != nullptr && std::ferror(file_) != 0; }

namespace {

// Composites one row of `in_channels` 8-bit samples (1 grey, 2 grey + alpha,
// 3 RGB, 4 RGB + alpha) on white into 1 or 3 channels.
void CompositeRow(const uint8_t* in, int in_channels, uint32_t width, uint8_t* out) {
    switch (in_channels) {
        case 1: std::memcpy(out, in, width); break;
        case 3: std::memcpy(out, in, size_t{width} * 3); break;
        // With grey 100 and alpha 128 of 255, the sum is 100 * 128 + 255 * 127 = 45185, and
        // dividing by 255 with rounding gives 177.
        case 2:
            for (uint32_t x = 0; x < width; ++x) out[x] = CompositeOnWhite(in[2 * x], in[2 * x + 1], 255);
            break;
        case 4:
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = CompositeOnWhite(in[4 * x + c], in[4 * x + 3], 255);
            break;
        default: break;
    }
}

// Takes a row index from 0 and prints it from 1: index 0 with height 10 reads "row 1 of 10".
std::string RowText(uint32_t row, int32_t height) {
    return "row " + std::to_string(row + 1) + " of " + std::to_string(height);
}

// The message for an image of more than kMaxImagePixels pixels, or empty.
std::string TooManyPixels(const std::string& format, int64_t width, int64_t height) {
    // Callers have already held each side to kMaxImageSide (2^20), so the product is at most 2^40
    // and fits. Exactly 2^28 pixels pass: 16384 x 16384 is accepted, 16385 x 16384 is not.
    if (width * height <= kMaxImagePixels) return {};
    return format + " image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels: more than " +
           std::to_string(kMaxImagePixels) + " pixels";
}

// ---------------------------------------------------------------------------
// PNM and PAM

class PnmReader final : public ImageReader {
public:
    explicit PnmReader(ByteStream& in) : in_(in) {}

    Status Next(ImageInfo* info) override {
        if (!error_.empty()) return kError;
        if (images_ > 0) {
            // The next header is found by stream position, just after the last raster byte, so
            // skipping rows would make pixel data parse as a header.
            if (row_ < static_cast<uint32_t>(height_)) return Refuse("the previous image was not read to its end");
            // Between images only white space and comments may stand.
            SkipSpaceAndComments();
            if (in_.Peek() < 0) return in_.Failed() ? Refuse("read error") : kEnd;
            if (in_.Peek() != 'P') return Refuse("unexpected data after image " + std::to_string(images_));
        }
        // ReadHeader() overwrites the members as it goes, but info is filled after it succeeds, so
        // a bad header leaves the caller's info untouched.
        if (!ReadHeader()) return kError;
        ++images_;
        row_ = 0;
        info->width = width_;
        info->height = height_;
        info->channels = (depth_ >= 3) ? 3 : 1;
        info->had_alpha = alpha_;
        info->format = format_;
        info->warnings.clear();
        const size_t sample_bytes = maxval_ > 255 ? 2 : 1;
        // Bytes of one row as stored. Raw bitmaps pack eight pixels to a byte and pad the row:
        // width 10 takes (10 + 7) / 8 = 2 bytes. A PAM row of width 10, depth 4 and two-byte
        // samples takes 10 * 4 * 2 = 80.
        raw_.assign(kind_ == 4 ? (static_cast<size_t>(width_) + 7) / 8
                               : static_cast<size_t>(width_) * static_cast<size_t>(depth_) * sample_bytes,
                    0);
        return kImage;
    }

    bool ReadRow(uint8_t* out) override {
        if (!error_.empty()) return false;
        // Asking past the last row is a failure like the others: it sets error_, so a following
        // Next() answers kError instead of reading the next image. Callers should count rows by
        // info->height.
        if (images_ == 0 || row_ >= static_cast<uint32_t>(height_)) return Fail("no row left to read");
        const bool ok = plain_ ? ReadPlainRow(out) : ReadRawRow(out);
        if (ok) ++row_;
        return ok;
    }

private:
    static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    // Stops a comment at its line end but leaves that byte, which the next round takes as white
    // space. At the end of the data Peek() gives -1, which is neither space nor '#', so the loop
    // returns.
    void SkipSpaceAndComments() {
        for (;;) {
            const int c = in_.Peek();
            if (IsSpace(c)) {
                in_.Get();
            } else if (c == '#') {
                while (in_.Peek() >= 0 && in_.Peek() != '\n' && in_.Peek() != '\r') in_.Get();
            } else {
                return;
            }
        }
    }

    // A decimal number of the header or of a plain raster: digits only,
    // at most `limit`.
    bool Number(const char* what, uint32_t limit, uint32_t* out) {
        SkipSpaceAndComments();
        int c = in_.Peek();
        if (c < '0' || c > '9') {
            if (c < 0) return Fail(std::string("truncated ") + format_ + " header: no " + what);
            return Fail(std::string("malformed ") + format_ + " header: " + what + " is not a number");
        }
        // The limit is tested after each digit, so a long run of digits is refused before v can
        // overflow. With limit 65535, "65536" passes as 6553 and fails on its last digit. Leading
        // zeros are accepted, and the byte that ends the number stays in the stream for the raster
        // check in ReadHeader().
        uint64_t v = 0;
        while ((c = in_.Peek()) >= '0' && c <= '9') {
            in_.Get();
            v = v * 10 + static_cast<uint64_t>(c - '0');
            if (v > limit) return Fail(std::string(format_) + " " + what + " out of range");
        }
        *out = static_cast<uint32_t>(v);
        return true;
    }

    bool CheckSize() {
        // Number() lets 0 through, so zero sides are refused here. Casts of width_ and height_ to
        // unsigned rely on both being at least 1.
        if (width_ < 1 || height_ < 1) return Fail(format_ + " image of zero size");
        return CheckPixels(format_, width_, height_);
    }

    bool ReadHeader() {
        // The plain and raw PNM paths do not set this, so without the reset a PGM following a PAM
        // with alpha would report alpha too.
        alpha_ = false;
        if (in_.Get() != 'P') return Fail("not a PNG, PNM or PAM image");
        const int k = in_.Get();
        if (k < '1' || k > '7') return Fail("not a PNG, PNM or PAM image");
        // The digit after P: 1 to 3 are the plain forms, 4 to 6 the raw ones, 7 is PAM. Plain and
        // raw forms share a name, so '5' picks entry 4, "PGM".
        kind_ = k - '0';
        static const char* const kFormats[] = {"PBM", "PGM", "PPM", "PBM", "PGM", "PPM", "PAM"};
        format_ = kFormats[kind_ - 1];
        plain_ = kind_ <= 3;
        if (kind_ == 7) return ReadPamHeader();
        uint32_t w = 0, h = 0, maxval = 1;
        if (!Number("width", kMaxImageSide, &w) || !Number("height", kMaxImageSide, &h)) return false;
        // Bitmaps carry no maximum value in their header, so maxval keeps its initial 1.
        if (kind_ != 1 && kind_ != 4) {
            if (!Number("maximum value", 65535, &maxval)) return false;
            if (maxval == 0) return Fail(format_ + " maximum value of 0");
        }
        width_ = static_cast<int32_t>(w);
        height_ = static_cast<int32_t>(h);
        maxval_ = maxval;
        depth_ = (kind_ == 3 || kind_ == 6) ? 3 : 1;
        if (!CheckSize()) return false;
        // Raw rasters start after exactly one white-space byte.
        if (!plain_ && !IsSpace(in_.Get())) return Fail("malformed " + format_ + " header: no white space before the raster");
        return true;
    }

    // One header line of a PAM file, without its line end; false at the end
    // of the data.
    bool Line(std::string* line) {
        line->clear();
        for (;;) {
            const int c = in_.Get();
            // A last line without a line end is still returned once; the call after it finds
            // nothing and gives false.
            if (c < 0) return !line->empty();
            if (c == '\n') return true;
            if (line->size() > 1024) return Fail("malformed PAM header: line too long");
            line->push_back(static_cast<char>(c));
        }
    }

    bool ReadPamHeader() {
        if (in_.Get() != '\n') return Fail("malformed PAM header: no line end after P7");
        uint32_t w = 0, h = 0, depth = 0, maxval = 0;
        std::string tuple;
        std::string line;
        for (int lines = 0;; ++lines) {
            if (lines == kMaxPamHeaderLines)
                return Fail("malformed PAM header: more than " + std::to_string(kMaxPamHeaderLines) + " lines");
            // Line() also gives false after refusing an overlong line. Fail() keeps the first
            // message, so "line too long" is what gets reported then.
            if (!Line(&line)) return Fail("truncated PAM header: no ENDHDR");
            if (!error_.empty()) return false;
            size_t p = 0;
            while (p < line.size() && IsSpace(line[p])) ++p;
            if (p == line.size() || line[p] == '#') continue;
            size_t e = p;
            while (e < line.size() && !IsSpace(line[e])) ++e;
            const std::string key = line.substr(p, e - p);
            while (e < line.size() && IsSpace(line[e])) ++e;
            std::string value = line.substr(e);
            while (!value.empty() && IsSpace(value.back())) value.pop_back();
            // Line() has consumed the line end, so the stream now stands at the first raster byte.
            if (key == "ENDHDR") break;
            // Repeated TUPLTYPE lines are joined with a space: "RGB" and then "ALPHA" give "RGB
            // ALPHA", which matches no entry of kTuples and is refused below.
            if (key == "TUPLTYPE") {
                if (!tuple.empty()) tuple += ' ';
                tuple += value;
                if (tuple.size() > kMaxPamTupleType)
                    return Fail("unsupported PAM tuple type of more than " + std::to_string(kMaxPamTupleType) +
                                " characters");
                continue;
            }
            uint32_t* field = key == "WIDTH" ? &w : key == "HEIGHT" ? &h : key == "DEPTH" ? &depth
                            : key == "MAXVAL" ? &maxval : nullptr;
            if (field == nullptr) return Fail("malformed PAM header: unknown line " + key);
            const uint32_t limit = key == "MAXVAL" ? 65535u : key == "DEPTH" ? 4u : static_cast<uint32_t>(kMaxImageSide);
            // Digits alone, ten at most, keep std::stoull from throwing: the largest value,
            // 9999999999, fits 64 bits and is then held against the limit.
            if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos)
                return Fail("malformed PAM header: " + key + " is not a number");
            const uint64_t v = std::stoull(value);
            if (v > limit) return Fail("PAM " + key + " out of range");
            *field = static_cast<uint32_t>(v);
        }
        // The fields start at 0, so these checks catch a missing line as well as an explicit zero.
        // When a field is given twice, the last value counts.
        if (w == 0 || h == 0) return Fail("PAM image of zero size");
        if (!CheckPixels("PAM", w, h)) return false;
        if (depth == 0) return Fail("PAM header without DEPTH (1 to 4)");
        if (maxval == 0) return Fail("PAM header without MAXVAL (1 to 65535)");
        struct Tuple {
            const char* name;
            uint32_t depth;
        };
        // Black and white here is an ordinary sample, so 1 out of MAXVAL 1 becomes 255, white.
        // That is the reverse of PBM, where a 1 becomes 0.
        static const Tuple kTuples[] = {{"BLACKANDWHITE", 1}, {"GRAYSCALE", 1}, {"RGB", 3},
                                        {"BLACKANDWHITE_ALPHA", 2}, {"GRAYSCALE_ALPHA", 2}, {"RGB_ALPHA", 4}};
        // Without a tuple type the depth alone decides: 2 is read as grey with alpha, 4 as RGB
        // with alpha.
        if (!tuple.empty()) {
            const Tuple* t = std::find_if(std::begin(kTuples), std::end(kTuples),
                                          [&](const Tuple& x) { return tuple == x.name; });
            if (t == std::end(kTuples)) return Fail("unsupported PAM tuple type " + tuple);
            if (t->depth != depth) return Fail("PAM tuple type " + tuple + " with DEPTH " + std::to_string(depth));
        }
        width_ = static_cast<int32_t>(w);
        height_ = static_cast<int32_t>(h);
        depth_ = static_cast<int>(depth);
        maxval_ = maxval;
        alpha_ = depth == 2 || depth == 4;
        return true;
    }

    // Needs v to be at most maxval_, since a larger result would be cut to 8 bits; the row readers
    // check that first. With maximum 15, a 7 becomes (7 * 510 + 15) / 30 = 119.
    uint8_t Sample8(uint32_t v) const { return maxval_ == 255 ? static_cast<uint8_t>(v) : ScaleSample(v, maxval_); }

    // One pixel of `depth_` samples (each at most maxval) into out.
    void Pixel(const uint32_t* s, uint8_t* out) const {
        switch (depth_) {
            case 1: out[0] = Sample8(s[0]); break;
            case 2: out[0] = CompositeOnWhite(s[0], s[1], maxval_); break;
            case 3:
                for (int c = 0; c < 3; ++c) out[c] = Sample8(s[c]);
                break;
            default:
                for (int c = 0; c < 3; ++c) out[c] = CompositeOnWhite(s[c], s[3], maxval_);
                break;
        }
    }

    bool ReadRawRow(uint8_t* out) {
        // The whole stored row is read before any pixel is converted, so a short read leaves out
        // untouched.
        if (in_.Read(raw_.data(), raw_.size()) != raw_.size())
            return Fail(std::string(in_.Failed() ? "read error in " : "truncated ") + format_ + " data at " +
                        RowText(row_, height_));
        const uint32_t w = static_cast<uint32_t>(width_);
        if (kind_ == 4) {
            // The leftmost pixel is the highest bit, and a set bit is black. Byte 0xA0 (10100000)
            // starts a row with 0, 255, 0, 255; pixel 10 is bit 0x20 of the second byte.
            for (uint32_t x = 0; x < w; ++x) out[x] = (raw_[x / 8] & (0x80u >> (x % 8))) ? 0 : 255;
            return true;
        }
        const bool wide = maxval_ > 255;
        const int out_channels = depth_ >= 3 ? 3 : 1;
        const uint8_t* p = raw_.data();
        uint32_t s[4];
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < depth_; ++c) {
                // Two-byte samples are stored high byte first: 0x01 0x2C is 300.
                s[c] = wide ? (uint32_t{p[0]} << 8 | p[1]) : p[0];
                p += wide ? 2 : 1;
                // Must come before Pixel(): CompositeOnWhite() computes maximum minus alpha in
                // unsigned arithmetic, which would wrap for a larger alpha. A failure here can
                // leave out partly written.
                if (s[c] > maxval_) return Fail(format_ + " sample above the maximum value at " + RowText(row_, height_));
            }
            Pixel(s, out + size_t{x} * static_cast<size_t>(out_channels));
        }
        return true;
    }

    bool ReadPlainRow(uint8_t* out) {
        const uint32_t w = static_cast<uint32_t>(width_);
        if (kind_ == 1) {
            // Plain bitmap digits need no separating white space.
            for (uint32_t x = 0; x < w; ++x) {
                SkipSpaceAndComments();
                const int c = in_.Get();
                // The -1 at the end of the data lands here too and is reported as truncated.
                if (c != '0' && c != '1')
                    return Fail(std::string(c < 0 ? "truncated " : "malformed ") + format_ + " data at " +
                                RowText(row_, height_));
                out[x] = c == '1' ? 0 : 255;
            }
            return true;
        }
        const int out_channels = depth_ >= 3 ? 3 : 1;
        uint32_t s[4];
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < depth_; ++c) {
                // The fault comes back as a literal, so the row text is built just when something
                // went wrong, not for each sample.
                const char* fault = PlainSample(&s[c]);
                if (fault != nullptr) return Fail(std::string(fault) + " at " + RowText(row_, height_));
            }
            Pixel(s, out + size_t{x} * static_cast<size_t>(out_channels));
        }
        return true;
    }

    // One sample of a plain raster, or what is wrong with it.
    const char* PlainSample(uint32_t* out) {
        SkipSpaceAndComments();
        int c = in_.Peek();
        if (c < 0) return kind_ == 2 ? "truncated PGM data" : "truncated PPM data";
        if (c < '0' || c > '9') return kind_ == 2 ? "malformed PGM data" : "malformed PPM data";
        uint32_t v = 0;
        while ((c = in_.Peek()) >= '0' && c <= '9') {
            in_.Get();
            v = v * 10 + static_cast<uint32_t>(c - '0');
            // Testing after each digit keeps v at or below 65535 * 10 + 9, well within 32 bits.
            if (v > maxval_) return kind_ == 2 ? "PGM sample above the maximum value" : "PPM sample above the maximum value";
        }
        *out = v;
        return nullptr;
    }

    bool CheckPixels(const std::string& format, int64_t width, int64_t height) {
        const std::string e = TooManyPixels(format, width, height);
        return e.empty() || Fail(e);
    }

    ByteStream& in_;
    int images_ = 0;
    int kind_ = 0;
    bool plain_ = false;
    bool alpha_ = false;
    std::string format_ = "PNM";
    int32_t width_ = 0;
    int32_t height_ = 0;
    int depth_ = 1;
    uint32_t maxval_ = 1;
    // Index of the next row to read; equal to height_ once the image is complete, which is what
    // lets Next() go on.
    uint32_t row_ = 0;
    std::vector<uint8_t> raw_;
};

// ---------------------------------------------------------------------------
// PNG
//
// libpng reports errors by longjmp; every function below that calls into
// libpng sets its own return point and holds no object with a destructor, so
// nothing is skipped when libpng jumps back.

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ByteStream* in = nullptr;
    char message[256] = {};
    // Warnings: in the header, kept to be reported; in the image data (from
    // the first row on), a fault that ends reading.
    bool in_data = false;
    // Stays set once raised. libpng carries on after a warning, so the read functions test this
    // flag when its calls return.
    bool data_fault = false;
    int warning_count = 0;
    char warnings[8][160] = {};
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;   // after the transformations: 1 to 4
    int passes = 1;
    size_t row_bytes = 0;
    // A palette image is read as indexes (one byte each) and expanded here,
    // so that an index past the palette is found: its colours, with their
    // alpha (255 past the transparency list).
    bool palette = false;
    int palette_size = 0;
    uint8_t colours[256][4] = {};
    bool palette_alpha = false;
};

// libpng requires its error handler not to return. The text is copied before the jump, which lands
// at the latest setjmp on this png_struct.
void PngError(png_structp png, png_const_charp text) {
    auto* s = static_cast<PngState*>(png_get_error_ptr(png));
    if (s != nullptr) std::snprintf(s->message, sizeof s->message, "%s", text != nullptr ? text : "PNG error");
    png_longjmp(png, 1);
}

void PngWarning(png_structp png, png_const_charp text) {
    auto* s = static_cast<PngState*>(png_get_error_ptr(png));
    if (s == nullptr) return;
    if (text == nullptr) text = "PNG warning";
    if (s->in_data) {
        // Keeps the first fault, as later ones tend to follow from it.
        if (!s->data_fault) std::snprintf(s->message, sizeof s->message, "%s", text);
        s->data_fault = true;
    } else if (s->warning_count < 8) {
        std::snprintf(s->warnings[s->warning_count++], sizeof s->warnings[0], "%s", text);
    }
}

void PngRead(png_structp png, png_bytep out, size_t n) {
    auto* s = static_cast<PngState*>(png_get_io_ptr(png));
    // libpng expects all n bytes or no return; png_error() ends in the jump of PngError().
    if (s->in->Read(out, n) != n) png_error(png, s->in->Failed() ? "read error" : "truncated PNG file");
}

// Reads the header and sets the transformations: 8-bit samples, palettes and
// low bit depths expanded, transparency as an alpha channel.
bool PngBegin(PngState* s) {
    // s is passed as the error pointer, so it must stay at the same address for as long as png
    // exists. On a later failure png stays set and the PngReader destructor frees it.
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, &PngError, &PngWarning);
    if (s->png == nullptr) {
        std::snprintf(s->message, sizeof s->message, "out of memory");
        return false;
    }
    s->info = png_create_info_struct(s->png);
    if (s->info == nullptr) {
        std::snprintf(s->message, sizeof s->message, "out of memory");
        return false;
    }
    // A libpng error below returns here a second time with a nonzero value. Results go straight
    // into *s, so nothing depends on locals changed since setjmp.
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_read_fn(s->png, s, &PngRead);
    png_set_user_limits(s->png, kMaxImageSide, kMaxImageSide);
    png_read_info(s->png, s->info);
    s->width = png_get_image_width(s->png, s->info);
    s->height = png_get_image_height(s->png, s->info);
    if (png_get_color_type(s->png, s->info) == PNG_COLOR_TYPE_PALETTE) {
        png_colorp plte = nullptr;
        int n = 0;
        // An absent palette becomes size 0, which Next() refuses.
        if (png_get_PLTE(s->png, s->info, &plte, &n) == 0 || plte == nullptr) n = 0;
        png_bytep alpha = nullptr;
        int n_alpha = 0;
        if (png_get_tRNS(s->png, s->info, &alpha, &n_alpha, nullptr) == 0 || alpha == nullptr) n_alpha = 0;
        s->palette = true;
        s->palette_size = std::clamp(n, 0, 256);
        s->palette_alpha = n_alpha > 0;
        for (int i = 0; i < s->palette_size; ++i) {
            s->colours[i][0] = plte[i].red;
            s->colours[i][1] = plte[i].green;
            s->colours[i][2] = plte[i].blue;
            s->colours[i][3] = i < n_alpha ? alpha[i] : 255;
        }
        // Spreads indexes of 1, 2 or 4 bits to one byte each without changing their values.
        // Expansion is not requested here, as it would turn the indexes into colours before
        // ReadRow() could check them.
        png_set_packing(s->png);
    } else {
        png_set_expand(s->png);
    }
    png_set_scale_16(s->png);
    s->passes = png_set_interlace_handling(s->png);
    // Applies the transformations requested above, so it has to follow them and precede the
    // queries: channels and row_bytes then describe the rows as delivered, not as stored.
    png_read_update_info(s->png, s->info);
    s->channels = png_get_channels(s->png, s->info);
    s->row_bytes = png_get_rowbytes(s->png, s->info);
    // Set last, so that warnings from the header are collected and those from here on count as
    // damage.
    s->in_data = true;
    return true;
}

bool PngReadRow(PngState* s, uint8_t* row) {
    // The return point set in PngBegin() belongs to a call that has ended, and jumping to it would
    // be undefined; hence a new one for each call.
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_row(s->png, row, nullptr);
    return !s->data_fault;
}

// The end of the image: the chunks after the rows up to IEND, and the checks
// libpng makes once every row is read (a palette index beyond the palette).
bool PngReadEnd(PngState* s) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_end(s->png, nullptr);
    return !s->data_fault;
}

// An interlaced image, every pass into `whole` (height rows of row_bytes).
bool PngReadWhole(PngState* s, uint8_t* whole) {
    // Each pass fills in more pixels of the same rows, so the buffer must keep its contents from
    // one pass to the next.
    if (setjmp(png_jmpbuf(s->png))) return false;
    for (int pass = 0; pass < s->passes; ++pass)
        for (uint32_t y = 0; y < s->height; ++y) png_read_row(s->png, whole + size_t{y} * s->row_bytes, nullptr);
    return !s->data_fault;
}

class PngReader final : public ImageReader {
public:
    explicit PngReader(ByteStream& in) { s_.in = &in; }
    ~PngReader() override {
        if (s_.png != nullptr) png_destroy_read_struct(&s_.png, s_.info != nullptr ? &s_.info : nullptr, nullptr);
    }

    Status Next(ImageInfo* info) override {
        if (!error_.empty()) return kError;
        if (started_) return kEnd;  // one image per PNG file
        started_ = true;
        if (!PngBegin(&s_)) return Refuse(std::string("bad PNG image: ") + s_.message);
        if (s_.width == 0 || s_.height == 0 || s_.width > static_cast<uint32_t>(kMaxImageSide) ||
            s_.height > static_cast<uint32_t>(kMaxImageSide))
            return Refuse("PNG image size out of range");
        if (const std::string e = TooManyPixels("PNG", s_.width, s_.height); !e.empty()) return Refuse(e);
        // Row bytes equal to width times channels means 8-bit samples, which the row buffers and
        // CompositeRow() count on.
        if (s_.channels < 1 || s_.channels > 4 || s_.row_bytes != size_t{s_.width} * static_cast<size_t>(s_.channels) ||
            (s_.palette && s_.channels != 1))
            return Refuse("unsupported PNG sample layout");
        if (s_.palette && s_.palette_size == 0) return Refuse("bad PNG image: a palette image without a palette");
        row_.assign(s_.row_bytes, 0);
        if (s_.palette) expanded_.assign(size_t{s_.width} * 4, 0);
        if (s_.passes > 1) {
            // Divides rather than multiplies so the test itself cannot overflow; height is known
            // to be nonzero by now. An 8192 x 8192 image with four channels needs exactly 2^28
            // bytes and passes, one more row is refused.
            if (s_.row_bytes > kMaxInterlacedBytes / s_.height)
                return Refuse("interlaced PNG image too large to read");
            whole_.assign(s_.row_bytes * s_.height, 0);
            if (!PngReadWhole(&s_, whole_.data())) return Refuse(std::string("bad PNG image: ") + s_.message);
            // With all rows already decoded, damage after them shows up here, before the caller
            // gets any row. Other images meet this check in ReadRow(), at the last row.
            if (!PngReadEnd(&s_)) return Refuse(std::string("bad PNG image after its rows: ") + s_.message);
        }
        info->warnings.clear();
        for (int i = 0; i < s_.warning_count; ++i) info->warnings.emplace_back(s_.warnings[i]);
        info->width = static_cast<int32_t>(s_.width);
        info->height = static_cast<int32_t>(s_.height);
        info->channels = s_.channels >= 3 || s_.palette ? 3 : 1;
        // A palette with a transparency list counts as having alpha even if each entry in it is
        // opaque.
        info->had_alpha = s_.channels == 2 || s_.channels == 4 || (s_.palette && s_.palette_alpha);
        info->format = "PNG";
        return kImage;
    }

    bool ReadRow(uint8_t* out) override {
        if (!error_.empty()) return false;
        if (!started_ || row_index_ >= s_.height) return Fail("no row left to read");
        const uint8_t* in = nullptr;
        if (s_.passes > 1) {
            in = whole_.data() + size_t{row_index_} * s_.row_bytes;
        } else {
            if (!PngReadRow(&s_, row_.data()))
                return Fail(std::string("bad PNG image at ") + RowText(row_index_, static_cast<int32_t>(s_.height)) +
                            ": " + s_.message);
            in = row_.data();
        }
        if (s_.palette) {
            // Indexes to colours, with alpha when the palette has some.
            const int channels = s_.palette_alpha ? 4 : 3;
            uint8_t* e = expanded_.data();
            for (uint32_t x = 0; x < s_.width; ++x, e += channels) {
                const int index = in[x];
                // The table has 256 entries, so any byte stays inside it, but entries past the
                // palette are all zero and would pass as black. With 4 colours, index 3 is the
                // last one accepted.
                if (index >= s_.palette_size)
                    return Fail("bad PNG image at " + RowText(row_index_, static_cast<int32_t>(s_.height)) +
                                ": palette index " + std::to_string(index) + " past the " +
                                std::to_string(s_.palette_size) + " colours of its palette");
                std::memcpy(e, s_.colours[index], static_cast<size_t>(channels));
            }
            CompositeRow(expanded_.data(), channels, s_.width, out);
        } else {
            CompositeRow(in, s_.channels, s_.width, out);
        }
        // Advanced before the end check so that the last row can be recognised. If that check
        // fails, ReadRow() returns false although out already holds the row.
        ++row_index_;
        // The image ends well, or it is refused here, at its last row.
        if (row_index_ == s_.height && s_.passes == 1 && !PngReadEnd(&s_))
            return Fail(std::string("bad PNG image after its rows: ") + s_.message);
        return true;
    }

private:
    PngState s_;
    bool started_ = false;
    uint32_t row_index_ = 0;
    std::vector<uint8_t> row_;
    std::vector<uint8_t> whole_;
    std::vector<uint8_t> expanded_;  // a palette row as colours
};

// A stream that is no image at all.
class NoImageReader final : public ImageReader {
public:
    // Sets the message at construction, so Error() has it even before the first Next().
    explicit NoImageReader(std::string message) { error_ = std::move(message); }
    Status Next(ImageInfo*) override { return kError; }
    bool ReadRow(uint8_t*) override { return false; }
};

}  // namespace

std::unique_ptr<ImageReader> OpenImageReader(ByteStream& stream) {
    const int first = stream.Peek();
    // 0x89 is the first byte of the PNG signature; libpng checks the rest when it reads the
    // header, just as PnmReader checks the digit after 'P'.
    if (first == 0x89) return std::make_unique<PngReader>(stream);
    if (first == 'P') return std::make_unique<PnmReader>(stream);
    if (first < 0) return std::make_unique<NoImageReader>(stream.Failed() ? "read error" : "empty input: no image");
    return std::make_unique<NoImageReader>("not a PNG, PNM or PAM image");
}

}  // namespace inkprint
