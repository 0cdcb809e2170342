// Image readers of inkprint: PNG (through libpng), and the PNM family
// (PBM, PGM, PPM in their plain and raw forms) with PAM for pipes.
//
// Images are read one row at a time, so a page never has to be held whole:
// every row comes out as 8-bit grey (one byte per pixel) or 8-bit RGB (three
// bytes), with any alpha channel composited on white paper and samples of
// more than 8 bits scaled to 8 with rounding.  A PNM or PAM stream may hold
// several images one after the other (a pipe of pages); a PNG file holds one.
//
// Every failure (a truncated file, a malformed header, a size out of range, a
// damaged PNG) ends reading with one message that says what is wrong; nothing
// a reader is given can make it read or write outside its buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace inkprint {

// Largest image side accepted, in pixels, and the most pixels in all (an
// image of 16384 x 16384, 23 inches square at 720 dpi), so that reading one
// image is bounded whatever its header says.
inline constexpr int32_t kMaxImageSide = 1 << 20;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 28;
// Lines of a PAM header, and characters of its tuple type.
inline constexpr int kMaxPamHeaderLines = 1000;
inline constexpr size_t kMaxPamTupleType = 256;
// Interlaced PNG images are read whole; this bounds the memory they may take.
inline constexpr size_t kMaxInterlacedBytes = size_t{1} << 28;

// Bytes to read from: a stdio stream or a block of memory, with a few bytes
// of look-ahead for format detection.
class ByteStream {
public:
    // Reads from a stream the caller keeps open.
    explicit ByteStream(std::FILE* file);
    // Reads from memory the caller keeps alive.
    ByteStream(const uint8_t* data, size_t size);

    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Up to n bytes into out; fewer only at the end of the data or on a read
    // error.
    size_t Read(uint8_t* out, size_t n);
    // The next byte without consuming it, or -1 at the end.
    int Peek();
    // The next byte, or -1 at the end.
    int Get();
    // True once a read of the stream failed (as opposed to its end).
    bool Failed() const;

private:
    bool Fill();

    std::FILE* file_ = nullptr;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    std::vector<uint8_t> buffer_;  // file reads only
    size_t buffered_ = 0;
};

struct ImageInfo {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 0;      // rows as read: 1 grey, 3 RGB
    bool had_alpha = false;  // an alpha channel was composited on white
    std::string format;    // "PNG", "PBM", "PGM", "PPM", "PAM"
    // What the reader read past in the image's header (a damaged chunk of
    // information inkprint does not use); damage to the image data is an
    // error instead.
    std::vector<std::string> warnings;
};

class ImageReader {
public:
    enum Status { kImage, kEnd, kError };

    virtual ~ImageReader() = default;

    // Reads the header of the next image: kImage (info filled), kEnd when the
    // stream holds no further image, kError (see Error()).
    virtual Status Next(ImageInfo* info) = 0;
    // The next row of the current image: width x channels bytes.  False on
    // an error, or when every row of the image has been read.
    virtual bool ReadRow(uint8_t* out) = 0;
    const std::string& Error() const { return error_; }

protected:
    // Keeps the first message of a failure.
    bool Fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }
    Status Refuse(std::string message) {
        Fail(std::move(message));
        return kError;
    }
    std::string error_;
};

// A reader for the image data of the stream, chosen by its first bytes; on a
// stream that is neither PNG nor PNM/PAM the reader's first Next() answers
// kError.  The stream must outlive the reader.
std::unique_ptr<ImageReader> OpenImageReader(ByteStream& stream);

// 8-bit sample of a value with the given maximum (1 to 65535), rounded.
inline uint8_t ScaleSample(uint32_t value, uint32_t maxval) {
    return static_cast<uint8_t>((value * 255u * 2u + maxval) / (2u * maxval));
}

// A colour sample c with alpha a, both out of maxval, composited on white,
// as an 8-bit sample.
inline uint8_t CompositeOnWhite(uint32_t c, uint32_t a, uint32_t maxval) {
    const uint64_t m = maxval;
    const uint64_t v = uint64_t{c} * a + m * (m - a);  // out of m * m
    return static_cast<uint8_t>((v * 255u * 2u + m * m) / (2u * m * m));
}

}  // namespace inkprint
