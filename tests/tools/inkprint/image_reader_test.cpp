// The image readers: every PNM form and PNG colour type that occurs, read to
// the 8-bit grey or RGB rows inkprint prints, alpha composited on white; and
// malformed input refused with a message that says what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "inkprint/image_reader.h"
#include "png_writer.h"

namespace inkprint {
namespace {

using testing::EncodePng;
using testing::PngImage;
using Bytes = std::vector<uint8_t>;

// Feeds small PNM, PAM and PNG inputs, built in memory or in a temporary file, to the reader that
// OpenImageReader picks, and compares sizes, pixels, warnings and error texts with exact
// expectations. Most tests go through ReadAll, which shows the order of calls: Next for an image's
// header, ReadRow once for each of its rows, then Next again until it reports the end or an error.
// Other tests make these calls themselves to look at states between them. The last test checks the
// rounding of the sample arithmetic on its own.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One image as read: pixels holds its rows packed without padding, width times channels bytes to a
// row.
struct Decoded {
    ImageInfo info;
    Bytes pixels;
};

// Reads every image of the bytes; the error, if any, in *error.
std::vector<Decoded> ReadAll(const Bytes& data, std::string* error) {
    ByteStream stream(data.data(), data.size());
    std::unique_ptr<ImageReader> reader = OpenImageReader(stream);
    std::vector<Decoded> images;
    // Callers may reuse one string for several calls, so an earlier message must not survive a
    // clean read.
    error->clear();
    for (;;) {
        Decoded d;
        const ImageReader::Status s = reader->Next(&d.info);
        if (s == ImageReader::kEnd) break;
        if (s == ImageReader::kError) {
            *error = reader->Error();
            break;
        }
        // The operands are widened before they are multiplied, so the product is not formed in 32
        // bits. Channels may change from one image to the next, so the row size is worked out anew
        // here.
        const size_t row = static_cast<size_t>(d.info.width) * static_cast<size_t>(d.info.channels);
        d.pixels.resize(row * static_cast<size_t>(d.info.height));
        for (int32_t y = 0; y < d.info.height; ++y) {
            // A failed row returns before the image is stored, so the result holds complete images
            // only, and those before the failure are kept.
            if (!reader->ReadRow(d.pixels.data() + row * static_cast<size_t>(y))) {
                *error = reader->Error();
                return images;
            }
        }
        images.push_back(std::move(d));
    }
    return images;
}

// A 1 x 1 PNG whose header says width x height (its CRC made right).
Bytes PngOfSize(uint32_t width, uint32_t height) {
    PngImage one;
    one.rows = {1, 2, 3};
    Bytes png = EncodePng(one);
    for (int i = 0; i < 4; ++i) {
        // The signature takes 8 bytes and the header chunk's length and type 4 each, so the width
        // starts at 16 and the height at 20, high byte first: 16385 is stored as 0, 0, 0x40, 1.
        png[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // The checksum covers the 4 type bytes and the 13 data bytes, 17 from offset 12, and is stored
    // right after them at 29. Left stale, it would have the image refused for its checksum before
    // its size could matter.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

// An encoded input and what reading it must give. Channels is 1 or 3, since alpha is composited
// away and palette indexes become RGB.
struct GoodCase {
    const char* name;
    Bytes data;
    int32_t width;
    int32_t height;
    int channels;
    Bytes pixels;
};

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ImageReader, ReadsEveryFormToEightBitRows) {
    // PNG sources.
    PngImage rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.rows = {255, 0, 0, 10, 20, 30};
    PngImage grey16;  // 16-bit grey: 0x8080 -> 128, 0xFFFF -> 255
    grey16.width = 2;
    grey16.color_type = PNG_COLOR_TYPE_GRAY;
    grey16.bit_depth = 16;
    grey16.rows = {0x80, 0x80, 0xFF, 0xFF};
    PngImage grey_alpha;  // black at alpha 0, 128 and 255 on white
    grey_alpha.width = 3;
    grey_alpha.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Samples and alphas alternate. Black at alpha 128 lets 127 parts in 255 of the white paper
    // through, so the three pixels read as 255, 127 and 0.
    grey_alpha.rows = {0, 0, 0, 128, 0, 255};
    PngImage rgba16;  // red at half alpha (0x8000 of 0xFFFF)
    rgba16.width = 1;
    rgba16.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba16.bit_depth = 16;
    // Samples are 16 bits, high byte first. Red is full and stays 255; green and blue get 65535 -
    // 32768 = 32767 from the paper, which scales to 127.
    rgba16.rows = {0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x00};
    PngImage palette;  // 2-bit palette, entry 1 transparent
    palette.width = 4;
    palette.color_type = PNG_COLOR_TYPE_PALETTE;
    palette.bit_depth = 2;
    palette.palette = {{0, 0, 255}, {0, 0, 0}, {0, 255, 0}};
    // The list is shorter than the palette, and entries past its end are opaque, so index 2 stays
    // green while index 1 turns into white paper.
    palette.trns = {255, 0};
    palette.rows = {0x06};  // indexes 0, 0, 1, 2
    PngImage bits;  // 1-bit grey
    bits.width = 9;
    bits.color_type = PNG_COLOR_TYPE_GRAY;
    bits.bit_depth = 1;
    // Nine pixels need a second byte, of which only the top bit counts. A set bit is white here
    // but black in PBM, so the raw PBM case with these same two bytes expects the inverse pixels.
    bits.rows = {0xA5, 0x80};
    PngImage interlaced;  // 3 x 3 RGB, Adam7
    interlaced.width = 3;
    interlaced.height = 3;
    interlaced.interlace = true;
    // The 27 samples run from 0 to 234 without a repeat, so a pixel put in the wrong place by the
    // interlace passes shows up.
    for (int i = 0; i < 27; ++i) interlaced.rows.push_back(static_cast<uint8_t>(i * 9));
    Bytes interlaced_pixels = interlaced.rows;
    PngImage rgb_key;  // RGB with a transparent colour key (0, 0, 1)
    rgb_key.width = 2;
    rgb_key.bit_depth = 8;
    rgb_key.rows = {0, 0, 1, 0, 0, 2};
    // The key is three 16-bit samples even though the image has 8-bit ones. The second pixel
    // differs from it by 1 in blue only and must keep its colour.
    rgb_key.trns = {0, 0, 0, 0, 0, 1};

    // Samples are scaled to 255 by their maximum: with 15, a sample of 8 becomes 136 and 7 becomes
    // 119. The two PAM alpha cases carry the same samples as grey_alpha and rgba16, so both
    // formats must composite alike.
    const GoodCase cases[] = {
        {"plain PBM, digits run together", Text("P1\n# a comment\n3 2\n010 1\n01"), 3, 2, 1, {255, 0, 255, 0, 255, 0}},
        {"raw PBM, 9 pixels a row", Concat(Text("P4 9 1\n"), Bytes{0xA5, 0x80}), 9, 1, 1,
         {0, 255, 0, 255, 255, 0, 255, 0, 0}},
        {"plain PGM, maxval 15", Text("P2 2 2 15 0 15\n# mid\n 8 7"), 2, 2, 1, {0, 255, 136, 119}},
        {"raw PGM, 16-bit", Concat(Text("P5\n2 1\n65535\n"), Bytes{0x80, 0x80, 0xFF, 0xFF}), 2, 1, 1, {128, 255}},
        {"plain PPM", Text("P3 1 1 255 1 2 3"), 1, 1, 3, {1, 2, 3}},
        {"raw PPM", Concat(Text("P6 2 1 255\n"), Bytes{1, 2, 3, 4, 5, 6}), 2, 1, 3, {1, 2, 3, 4, 5, 6}},
        {"PAM grey with alpha",
         Concat(Text("P7\nWIDTH 3\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"),
                Bytes{0, 0, 0, 128, 0, 255}),
         3, 1, 1, {255, 127, 0}},
        {"PAM RGB with alpha, 16-bit",
         Concat(Text("P7\n# x\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n"),
                Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x00}),
         1, 1, 3, {255, 127, 127}},
        {"PAM black and white", Concat(Text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n"), Bytes{0, 1}),
         2, 1, 1, {0, 255}},
        {"PNG RGB", EncodePng(rgb), 2, 1, 3, {255, 0, 0, 10, 20, 30}},
        {"PNG grey, 16-bit", EncodePng(grey16), 2, 1, 1, {128, 255}},
        {"PNG grey with alpha", EncodePng(grey_alpha), 3, 1, 1, {255, 127, 0}},
        {"PNG RGBA, 16-bit", EncodePng(rgba16), 1, 1, 3, {255, 127, 127}},
        {"PNG palette with transparency", EncodePng(palette), 4, 1, 3, {0, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255, 0}},
        {"PNG 1-bit grey", EncodePng(bits), 9, 1, 1, {255, 0, 255, 0, 0, 255, 0, 255, 255}},
        {"PNG interlaced", EncodePng(interlaced), 3, 3, 3, interlaced_pixels},
        {"PNG RGB colour key", EncodePng(rgb_key), 2, 1, 3, {255, 255, 255, 0, 0, 2}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        std::string error;
        const std::vector<Decoded> images = ReadAll(c.data, &error);
        EXPECT_EQ(error, "");
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].info.width, c.width);
        EXPECT_EQ(images[0].info.height, c.height);
        EXPECT_EQ(images[0].info.channels, c.channels);
        EXPECT_EQ(images[0].pixels, c.pixels);
    }
}

TEST(ImageReader, PnmStreamsHoldSeveralPages) {
    // A grey image is followed by a colour one, so the channel count changes within the stream.
    // The blank lines between them must be skipped, as must the newline added at the end below.
    const Bytes stream = Concat(Concat(Text("P5 1 1 255\n"), Bytes{7}), Concat(Text("\n\nP6 1 1 255\n"), Bytes{1, 2, 3}));
    std::string error;
    const std::vector<Decoded> images = ReadAll(Concat(stream, Text("\n")), &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].pixels, Bytes{7});
    EXPECT_EQ(images[1].info.format, "PPM");
    EXPECT_EQ(images[1].pixels, (Bytes{1, 2, 3}));

    // Anything else after an image is refused, not dropped.
    ReadAll(Concat(stream, Text("junk")), &error);
    // The count in the message includes the images already read, here both of them.
    EXPECT_EQ(error, "unexpected data after image 2");
}

TEST(ImageReader, RefusesMalformedInputWithItsReason) {
    PngImage rgb;
    rgb.width = 4;
    rgb.height = 4;
    rgb.rows.assign(48, 100);
    const Bytes png = EncodePng(rgb);
    const Bytes cut_header(png.begin(), png.begin() + 20);
    // The IEND chunk takes 12 bytes and the checksum before it 4, so dropping 18 also removes the
    // last 2 bytes of compressed data.
    const Bytes cut_rows(png.begin(), png.end() - 18);  // inside the compressed rows
    Bytes bad_crc = png;
    // The first 29 bytes stay intact, so the header's fields are still valid and only the stored
    // checksum disagrees.
    bad_crc[29] ^= 0x40;  // inside the header chunk
    Bytes bad_data = png;
    bad_data[png.size() - 20] ^= 0xFF;  // inside the compressed rows
    const Bytes no_end(png.begin(), png.end() - 12);  // without its IEND chunk
    PngImage wild;  // palette indexes past its two colours
    wild.width = 2;
    wild.color_type = PNG_COLOR_TYPE_PALETTE;
    wild.palette = {{0, 0, 0}, {255, 255, 255}};
    // Index 1 is the last colour of the palette and 5 lies past it; the expected message names
    // both the index and the palette's size.
    wild.rows = {1, 5};
    wild.check_palette = false;
    std::string long_header = "P7\n";
    // Comment lines count towards the limit, so this header is refused for its length and not for
    // its missing ENDHDR.
    for (int i = 0; i < 1000; ++i) long_header += "# a comment\n";
    std::string long_tuple = "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\n";
    // The values of repeated TUPLTYPE lines add up: a hundred times RGB is at least 300
    // characters, past the limit of 256, though no single line is long.
    for (int i = 0; i < 100; ++i) long_tuple += "TUPLTYPE RGB\n";

    struct BadCase {
        const char* name;
        Bytes data;
        const char* error;
    };
    // Rows in the messages count from 1: seven bytes of a 2 x 2 PPM fill row 1 and break off in
    // row 2. The size cases sit just past their limits: 16384 x 16384 and 1048576 x 256 are both
    // exactly 268435456 pixels, and the inputs have one column or row more. A width of 1048576
    // passes the side check, 1048577 does not.
    const BadCase cases[] = {
        {"empty", {}, "empty input: no image"},
        {"not an image", Text("GIF89a"), "not a PNG, PNM or PAM image"},
        {"unknown PNM kind", Text("P8 1 1 255\n"), "not a PNG, PNM or PAM image"},
        {"no height", Text("P5 1"), "truncated PGM header: no height"},
        {"letters for a size", Text("P6 x 1 255\n"), "malformed PPM header: width is not a number"},
        {"zero width", Text("P5 0 1 255\n"), "PGM image of zero size"},
        {"side too large", Text("P5 1048577 1 255\n"), "PGM width out of range"},
        {"maxval 0", Text("P2 1 1 0 0"), "PGM maximum value of 0"},
        {"maxval too large", Text("P2 1 1 65536 0"), "PGM maximum value out of range"},
        {"raw raster too short", Concat(Text("P6 2 2 255\n"), Bytes{1, 2, 3, 4, 5, 6, 7}), "truncated PPM data at row 2 of 2"},
        {"sample above maxval", Concat(Text("P5 2 1 100\n"), Bytes{100, 101}), "PGM sample above the maximum value at row 1 of 1"},
        {"plain sample above maxval", Text("P2 1 1 10 11"), "PGM sample above the maximum value at row 1 of 1"},
        {"plain raster too short", Text("P3 2 1 255 1 2 3 4"), "truncated PPM data at row 1 of 1"},
        {"plain bitmap with a letter", Text("P1 2 1 0x"), "malformed PBM data at row 1 of 1"},
        {"no white space before the raster", Text("P5 1 1 255x"), "malformed PGM header: no white space before the raster"},
        {"PAM without ENDHDR", Text("P7\nWIDTH 1\n"), "truncated PAM header: no ENDHDR"},
        {"PAM without DEPTH", Text("P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\n"), "PAM header without DEPTH (1 to 4)"},
        {"PAM depth 5", Text("P7\nDEPTH 5\n"), "PAM DEPTH out of range"},
        {"PAM CMYK", Text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n"),
         "unsupported PAM tuple type CMYK"},
        {"PAM tuple type and depth disagree",
         Text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"), "PAM tuple type RGB with DEPTH 1"},
        {"PAM unknown line", Text("P7\nCOLOURS 3\n"), "malformed PAM header: unknown line COLOURS"},
        {"PNG signature only", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "bad PNG image: truncated PNG file"},
        {"PNG damaged signature", Bytes{0x89, 'P', 'N', 'X', '\r', '\n', 0x1A, '\n', 0, 0}, "bad PNG image: Not a PNG file"},
        {"PNG header CRC", bad_crc, "bad PNG image: IHDR: CRC error"},
        {"PNG cut in its header", cut_header, "bad PNG image: truncated PNG file"},
        {"PNG without its end", no_end, "bad PNG image after its rows: truncated PNG file"},
        {"PNG palette index past the palette", EncodePng(wild),
         "bad PNG image at row 1 of 1: palette index 5 past the 2 colours of its palette"},
        {"PNG of too many pixels", PngOfSize(16385, 16384),
         "PNG image of 16385 x 16384 pixels: more than 268435456 pixels"},
        {"PGM of too many pixels", Text("P5 16384 16385 255\n"),
         "PGM image of 16384 x 16385 pixels: more than 268435456 pixels"},
        {"PAM of too many pixels", Text("P7\nWIDTH 1048576\nHEIGHT 257\nDEPTH 1\nMAXVAL 255\nENDHDR\n"),
         "PAM image of 1048576 x 257 pixels: more than 268435456 pixels"},
        {"PAM header of too many lines", Text(long_header), "malformed PAM header: more than 1000 lines"},
        {"PAM tuple type too long", Text(long_tuple), "unsupported PAM tuple type of more than 256 characters"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::vector<Decoded> images = ReadAll(c.data, &error);
        // This also fixes when an error must appear. For the PNG without its end, the last ReadRow
        // at the latest has to fail; if the following Next reported it, ReadAll would already have
        // kept the image.
        EXPECT_TRUE(images.empty());
        EXPECT_EQ(error, c.error);
    }
    // Damaged or missing compressed rows are refused at the row they spoil.
    for (const Bytes& data : {bad_data, cut_rows}) {
        std::string error;
        EXPECT_TRUE(ReadAll(data, &error).empty());
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the row number and the reason open.
        EXPECT_EQ(error.rfind("bad PNG image at row ", 0), 0u) << error;
    }
}

TEST(ImageReader, DamageInAPngHeaderIsReadPastWithAWarning) {
    // A text chunk with a wrong checksum after the header: the image reads
    // as it is, the damage is reported.
    PngImage rgb;
    rgb.width = 2;
    rgb.rows = {1, 2, 3, 4, 5, 6};
    Bytes png = EncodePng(rgb);
    const Bytes text = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 1, 2, 3, 4};
    // The signature's 8 bytes and the header chunk's 25 end at 33, so the text chunk lands between
    // the header and whatever follows it.
    png.insert(png.begin() + 33, text.begin(), text.end());
    ByteStream stream(png.data(), png.size());
    std::unique_ptr<ImageReader> reader = OpenImageReader(stream);
    ImageInfo info;
    ASSERT_EQ(reader->Next(&info), ImageReader::kImage) << reader->Error();
    // The warning is there as soon as Next returns, before a row has been read.
    EXPECT_EQ(info.warnings, std::vector<std::string>{"tEXt: CRC error"});
    Bytes row(6);
    ASSERT_TRUE(reader->ReadRow(row.data())) << reader->Error();
    EXPECT_EQ(row, rgb.rows);
    EXPECT_EQ(reader->Next(&info), ImageReader::kEnd);
}

TEST(ImageReader, ReadsFromAFile) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // Larger than the stream's buffer, so rows cross buffer refills.
    const int32_t w = 40000;
    std::string header = "P5 " + std::to_string(w) + " 3 255\n";
    std::fwrite(header.data(), 1, header.size(), f);
    // The width is no multiple of 251, so the rows start at different values, 0, 91 and 182, and a
    // row read from the wrong offset is noticed.
    for (int32_t i = 0; i < 3 * w; ++i) std::fputc(i % 251, f);
    // The stream reads on from the file's current position, which after the writes is its end.
    std::rewind(f);
    ByteStream stream(f);
    std::unique_ptr<ImageReader> reader = OpenImageReader(stream);
    ImageInfo info;
    ASSERT_EQ(reader->Next(&info), ImageReader::kImage);
    std::vector<uint8_t> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < 3; ++y) {
        ASSERT_TRUE(reader->ReadRow(row.data()));
        EXPECT_EQ(row[0], (y * w) % 251);
        EXPECT_EQ(row[static_cast<size_t>(w) - 1], (y * w + w - 1) % 251);
    }
    // Asking for a row too many is an error that sticks: the next call to Next reports it instead
    // of the end of the input.
    EXPECT_FALSE(reader->ReadRow(row.data()));
    EXPECT_EQ(reader->Next(&info), ImageReader::kError);
    EXPECT_EQ(reader->Error(), "no row left to read");
    // The test opened the file and closes it itself, after the last read through the stream.
    std::fclose(f);
}

TEST(ImageReader, CompositingAndScalingRoundExactly) {
    EXPECT_EQ(ScaleSample(0, 1), 0);
    EXPECT_EQ(ScaleSample(1, 1), 255);
    // Halves round up: 255 / 2 = 127.5 gives 128. At 16 bits the divisor is 257, so 32767 gives
    // 127.498 and 32768 gives 127.502, which fall on either side of the rounding step.
    EXPECT_EQ(ScaleSample(1, 2), 128);
    EXPECT_EQ(ScaleSample(32767, 65535), 127);
    EXPECT_EQ(ScaleSample(32768, 65535), 128);
    EXPECT_EQ(CompositeOnWhite(0, 0, 255), 255);     // transparent: paper
    EXPECT_EQ(CompositeOnWhite(0, 255, 255), 0);     // opaque black
    EXPECT_EQ(CompositeOnWhite(200, 255, 255), 200);  // opaque: the colour
    // The sample and its alpha share the maximum given last, while the result is always on the
    // 8-bit scale.
    EXPECT_EQ(CompositeOnWhite(65535, 65535, 65535), 255);
    EXPECT_EQ(CompositeOnWhite(0, 65535, 65535), 0);
}

}  // namespace
}  // namespace inkprint
