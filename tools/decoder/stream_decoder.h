// Printer stream decoder: reads the byte stream the driver writes (job
// header, remote blocks, raster passes, page ends) back into ink planes of
// dot codes, one page at a time, and reports every place where the stream
// is malformed or prints a dot position more than once.
//
// The decoder is an independent reading of the printer command language; it
// shares no code with the driver.  See stream_decoder.cpp for how it reads
// the points the command language leaves open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace inkdecode {

// How an ink was selected: the colour-select command (one byte or two
// bytes) or the colour byte of the extended raster header.  Inks are keyed
// by the form and the code as sent.
enum class InkForm : uint8_t {
    kSelect1 = 1,  // ESC r n: code n
    kSelect2 = 2,  // ESC ( r 02 00 d c: code (d << 8) | c
    kRaster = 3,   // ESC i c ...: code c
};

constexpr uint32_t ink_key(InkForm form, uint32_t code) {
    return (static_cast<uint32_t>(form) << 16) | (code & 0xFFFF);
}

// Display name and RGB colour of an ink key ("cyan", "light magenta", ...).
std::string ink_name(uint32_t key);
void ink_rgb(uint32_t key, uint8_t rgb[3]);

// One ink of a page: dot codes (0 = no dot; 1 to 3 with 2 bits per dot)
// stored by row for what was printed: row r holds columns 0 to
// rows[r].size() - 1, every other place of the page is 0.
struct InkPlane {
    uint32_t key = 0;
    int bits_per_dot = 1;  // the largest bits per pixel of its raster data
    uint64_t dot_count = 0;  // non-zero dots
    std::vector<std::vector<uint8_t>> rows;

    uint8_t at(int32_t row, int32_t col) const;
};

struct Page {
    int32_t width = 0;   // dots
    int32_t height = 0;  // rows
    int32_t hres = 0;    // dots per inch of the dot grid
    int32_t vres = 0;
    int64_t declared_length = -1;  // rows, from the page-length command (-1: none)
    int64_t raster_blocks = 0;
    std::vector<InkPlane> inks;  // in order of first use
    // The dot-size table in force for the page: the first "SN" data command
    // (00, kind, table bytes) of the last remote block before the page's
    // first raster data.  Kind -1 and no bytes when the stream sent none.
    int dot_table_kind = -1;
    std::vector<uint8_t> dot_table;

    const InkPlane* find(uint32_t key) const;
    uint8_t at(uint32_t key, int32_t row, int32_t col) const;
};

// Something wrong in the stream.  Kinds:
//   double-dot         a non-zero dot where a non-zero dot already was
//   truncated          the stream ends inside a command or block
//   unknown-command    a byte or escape the decoder does not know
//   bad-count          a parameter count the command does not allow
//   bad-value          a parameter value that cannot be applied
//   packbits           control byte 0x80 (skipped)
//   packbits-overflow  a run that crosses the declared line length
//   outside-page       a dot outside the page (or beyond the decoder's limits)
//   off-grid           a unit or spacing that is not a whole number of dots
//   no-colour          raster data before any colour selection
//   no-resolution      extended raster data before the resolution command
//   remote             a malformed or unknown remote command
//   fill               a run of padding bytes of an unusual length
struct Anomaly {
    std::string kind;
    size_t offset = 0;  // byte offset of the command
    int page = 0;       // page index (0 = first)
    uint32_t ink = 0;   // ink key, when it concerns dots
    int64_t row = -1;
    int64_t col = -1;
    std::string detail;
};

// A job-level block the decoder stepped over: "remote" (enter remote mode to
// exit remote mode, commands skipped by their counts), "packet-string",
// "fill" (runs of 00 or 11), "exit-remote" (1B 00 00 00 outside remote mode).
struct SkippedBlock {
    std::string kind;
    size_t offset = 0;
    size_t length = 0;
};

// One two-letter command of a remote block.
struct RemoteCommand {
    std::string name;   // the two letters
    size_t offset = 0;
    std::vector<uint8_t> params;
};

// A job-level command that was read and recorded but places no dot
// (ESC ( e, ESC ( K, ESC ( i, ESC ( c, ESC ( S, ESC ( G, ESC U, ESC EM ...).
struct SettingCommand {
    std::string name;  // e.g. "ESC ( K", "ESC U"
    size_t offset = 0;
    std::vector<uint8_t> params;
};

struct DecodeOptions {
    // Dot grid in dots per inch; 0 takes it from the unit command of the
    // stream (base / H and base / V), or 360 when the stream has none.
    int32_t hres = 0;
    int32_t vres = 0;
    // Rows between the head's origin and page row 0 (the weave engine's top
    // offset: its nozzles may start above the page).  Not in the stream.
    int64_t top_offset = 0;
    // Page size in dots when known; 0 lets the page grow to its raster
    // (rows are also bounded by the page-length command when it is sent).
    int32_t page_width = 0;
    int32_t page_height = 0;
    // Bits per pixel of the standard raster form (ESC .), which does not say.
    int std_bits_per_pixel = 1;
    // Raster blocks come in halves: even nozzle lines, then odd nozzle lines
    // one nozzle pitch lower, of the same ink (the header's spacing is that
    // of the halves, twice the pitch).
    bool odd_even_split = false;
    // Anomalies kept in the list (all are counted; past the list only the
    // count grows).
    size_t max_anomalies = 10000;
    // Largest page the decoder builds, in dots per side.
    int32_t max_side = 1 << 17;
    // Dots stored for one page (at most kMaxPageCells).
    int64_t max_page_cells = int64_t{1} << 27;
};

// Limits of the decoder, whatever the stream says.  Positions beyond
// kMaxPosition dots from the origin are not applied (a bad-value anomaly);
// the top offset is limited to it as well.  The dots stored for one page
// (each row from column 0 to its last dot) stay within kMaxPageCells, and for
// all pages of a stream within kMaxStreamCells: a page that would need more
// keeps what it has and reports it once (outside-page).
inline constexpr int64_t kMaxPosition = int64_t{1} << 40;
inline constexpr int64_t kMaxPageCells = int64_t{1} << 27;
inline constexpr int64_t kMaxStreamCells = int64_t{1} << 28;
// Largest page write_page_png writes, in dots (width x height); it writes
// one row at a time.
inline constexpr int64_t kMaxPngDots = int64_t{1} << 29;

struct DecodeResult {
    std::vector<Page> pages;
    std::vector<Anomaly> anomalies;  // at most max_anomalies of them
    uint64_t anomaly_count = 0;      // all of them
    std::vector<SkippedBlock> skipped;
    std::vector<RemoteCommand> remote;
    std::vector<SettingCommand> settings;
    bool malformed = false;  // decoding stopped before the end of the stream
    size_t bytes_read = 0;
};

DecodeResult decode_stream(const uint8_t* data, size_t size, const DecodeOptions& options);
DecodeResult decode_stream(const std::vector<uint8_t>& data, const DecodeOptions& options);

// TIFF PackBits decoding of one line of exactly `length` bytes from data[pos]
// on; pos advances over what was read.  Flags: 1 a run crossed the line end
// (the surplus is dropped), 2 control byte 0x80 was met (skipped), 4 the data
// ended before the line was complete (the rest of the line stays 0).
int packbits_decode_line(const uint8_t* data, size_t size, size_t* pos, size_t length,
                         std::vector<uint8_t>* out);

// Comparison with the dots a page should hold.
struct ReferencePlane {
    uint32_t key = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> dots;  // width x height dot codes, row-major
};

struct DotDifference {
    uint32_t ink = 0;
    int32_t row = 0;
    int32_t col = 0;
    uint8_t expected = 0;
    uint8_t got = 0;
};

struct Comparison {
    uint64_t missing = 0;  // expected a dot, none printed
    uint64_t extra = 0;    // a dot printed where none was expected
    uint64_t changed = 0;  // both non-zero, different codes
    std::vector<DotDifference> differences;  // the first max_listed of them
    bool equal() const { return missing == 0 && extra == 0 && changed == 0; }
};

// Compares every ink of the page with the reference planes: inks of the page
// without a reference plane count all their dots as extra.
Comparison compare_page(const Page& page, const std::vector<ReferencePlane>& reference,
                        size_t max_listed = 1000);

// Reference plane from rows of packed pixels (1 or 2 bits per pixel, first
// pixel in the high bits), as the driver's planes hold them.
ReferencePlane reference_from_rows(uint32_t key, const std::vector<std::vector<uint8_t>>& rows,
                                   int bits_per_pixel);

// Writes the page as an RGB PNG, one row at a time, one pixel per dot: what
// the print model (print_model.h) says the paper shows, sRGB encoded.  The
// file is written beside its name and put in place when complete ("-" is a
// file of that name).  Answers false, with a message in *error, on a write
// error (nothing is left behind, and a file that had the name stays as it
// was), an empty page, a page of more than kMaxPngDots dots or wider than
// 2^20 dots, or one larger than the model draws (kMaxModelWidth,
// kMaxModelCells).
bool write_page_png(const Page& page, const std::string& path, std::string* error = nullptr);

}  // namespace inkdecode
