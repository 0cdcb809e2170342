// Printer stream decoder.
//
// How the decoder reads the points the command language leaves open (each
// settled the way the driver's encoder writes them):
//
// Units and the dot grid.  ESC ( U 05 00 P V H base: vertical positions and
// moves count in V / base inch, horizontal positions in H / base inch; P is
// only recorded.  The one-byte form ESC ( U 01 00 n gives n / 3600 inch for
// both.  The dot grid is base / H by base / V dots per inch unless the caller
// fixes it, so with the job header's unit (base / hres, base / vres) one unit
// is one dot.  Positions are kept in dots; a unit or spacing that is not a
// whole number of dots is reported as off-grid and truncated.  Before any
// unit command a position value is taken as dots.
//
// Vertical.  ESC ( v (u16 or u32, unsigned) moves down; ESC ( V sets the
// position; ESC ( C (page length) puts the head back on row 0, which
// forgives the roll-paper move of the job header that precedes it.  A form
// feed ends the page and starts the next one at row 0.  LF places nothing.
// Raster rows are the vertical position minus the caller's top offset (the
// weave engine starts its passes that far below the origin so that nozzles
// above the page have room; the offset is not in the stream).
//
// Horizontal.  ESC ( $ (u32) and ESC $ (u16) set the position, ESC \ (s16)
// moves it, all in the horizontal unit; ESC ( \ 04 00 base value moves it
// by value / base inch.  The carriage return puts the head at column 0; a
// raster block does not move the head.
//
// Raster blocks.  Extended form: ESC ( D base v h sets the nozzle spacing
// (v / base inch) and the pixel spacing (h / base inch); ESC i c comp bpp
// count lines then sends `lines` nozzle lines of `count` bytes each (after
// PackBits decoding when comp is 1), bpp bits per pixel, first pixel in the
// high bits.  Nozzle line i prints row head + i x nozzle spacing, pixel m of
// it column x + m x pixel spacing: the column phase of a packed pass is
// already in x.  Standard form: ESC . comp v h lines dots: nozzle spacing
// v / 3600 inch, pixel spacing h / 3600 inch, lines of ceil(dots / 8) bytes
// with the caller's bits per pixel, ink of the last colour selection.
//
// Line lengths.  The declared count governs: each nozzle line is PackBits
// coded on its own and decodes to exactly `count` bytes; a run that crosses
// the line end is packbits-overflow (the surplus is dropped), control 0x80 is
// a packbits error and skipped, literals of 128 bytes are accepted.
//
// Inks.  ESC r n, ESC ( r 02 00 d c and the colour byte of ESC i each
// select an ink, keyed by the form and the code as sent.  With odd/even
// split, the second block of a pair is the odd half of the first: same ink,
// its lines one half spacing below the first block's.
//
// Job-level blocks.  ESC ( R 08 00 00 "REMOTE1" enters remote mode; until
// 1B 00 00 00 every command is two ASCII letters, a u16 count and that many
// bytes, skipped by its count (the first parameter byte must be 00).
// Each remote command's count is checked against the counts it allows.
// 1B 00 00 00 outside remote mode, ESC 01 with its 22 text bytes, and runs
// of 00 or 11 bytes are skipped (a run of zeros other than 3, 24 or 45 bytes,
// or of 11 bytes other than 16384, is reported as fill); every other
// parenthesised command is read by its count, recorded, and checked where
// its count is fixed.  Packet
// framing is not decoded: the input is the plain stream.
#include "decoder/stream_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>

namespace inkdecode {

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint8_t kEsc = 0x1B;
// Grids finer than this are refused (keeps the unit arithmetic in 64 bits).
constexpr int32_t kMaxGrid = 1 << 20;


// A length unit: num / den inch.
struct Unit {
    int64_t num = 0;
    int64_t den = 0;
    bool valid() const { return num > 0 && den > 0; }
};

// Dots of the grid building up a page: one row vector per row, grown on use.
struct PlaneBuild {
    uint32_t key = 0;
    int bits = 1;
    std::vector<std::vector<uint8_t>> rows;
};

class Decoder {
public:
    Decoder(const uint8_t* data, size_t size, const DecodeOptions& options)
        : d_(data), n_(data ? size : 0), o_(options) {
        o_.top_offset = std::clamp(o_.top_offset, -kMaxPosition, kMaxPosition);
        o_.max_page_cells = std::clamp<int64_t>(o_.max_page_cells, 0, kMaxPageCells);
        o_.max_side = std::clamp(o_.max_side, 1, kMaxGrid);
        o_.page_width = std::min(o_.page_width, o_.max_side);
        o_.page_height = std::min(o_.page_height, o_.max_side);
        o_.hres = std::min(o_.hres, kMaxGrid);
        o_.vres = std::min(o_.vres, kMaxGrid);
        if (o_.hres > 0) hres_ = o_.hres;
        if (o_.vres > 0) vres_ = o_.vres;
    }

    DecodeResult run() {
        while (pos_ < n_ && !stop_) step();
        if (!stop_ && remote_) {
            anomaly("truncated", remote_start_, "remote block not closed");
            r_.malformed = true;
        }
        if (has_page_) finish_page();
        r_.bytes_read = pos_;
        return std::move(r_);
    }

private:
    // --- bookkeeping ----------------------------------------------------------

    // Counts an anomaly and keeps it while the list has room; `detail` is
    // only turned into text then (a const char* or a callable that answers
    // the text), so anomalies past the list cost a count.
    template <typename Detail>
    void anomaly(const char* kind, size_t offset, Detail&& detail, uint32_t ink = 0,
                 int64_t row = -1, int64_t col = -1) {
        ++r_.anomaly_count;
        if (r_.anomalies.size() >= o_.max_anomalies) return;
        if constexpr (std::is_invocable_v<Detail>)
            keep_anomaly(kind, offset, std::string(detail()), ink, row, col);
        else
            keep_anomaly(kind, offset, std::string(std::forward<Detail>(detail)), ink, row, col);
    }

    void keep_anomaly(const char* kind, size_t offset, std::string detail, uint32_t ink, int64_t row,
                      int64_t col) {
        Anomaly a;
        a.kind = kind;
        a.offset = offset;
        a.page = static_cast<int>(r_.pages.size());
        a.ink = ink;
        a.row = row;
        a.col = col;
        a.detail = std::move(detail);
        r_.anomalies.push_back(std::move(a));
    }

    // Stops decoding: the rest of the stream cannot be read.
    void fatal(const char* kind, size_t offset, std::string detail) {
        anomaly(kind, offset, std::move(detail));
        r_.malformed = true;
        stop_ = true;
    }

    bool need(size_t count, size_t offset, const char* what) {
        if (count > n_ - pos_) {
            fatal("truncated", offset, what);
            return false;
        }
        return true;
    }

    void skipped(const char* kind, size_t offset, size_t length) {
        r_.skipped.push_back(SkippedBlock{kind, offset, length});
    }

    void setting(const char* name, size_t offset, const uint8_t* p, size_t count) {
        r_.settings.push_back(SettingCommand{name, offset, std::vector<uint8_t>(p, p + count)});
    }

    // --- units ----------------------------------------------------------------

    int64_t hgrid() const { return hres_ > 0 ? hres_ : 360; }
    int64_t vgrid() const { return vres_ > 0 ? vres_ : 360; }

    // value x (unit) inch in dots of a grid of `grid` dpi.
    int64_t to_dots(int64_t value, const Unit& unit, int64_t grid, size_t offset, const char* what) {
        if (!unit.valid()) return value;
        const int64_t scaled = value * unit.num * grid;
        if (scaled % unit.den != 0)
            anomaly("off-grid", offset, std::string(what) + " is not a whole number of dots");
        return scaled / unit.den;
    }
    int64_t hdots(int64_t value, size_t offset) {
        return to_dots(value, hunit_, hgrid(), offset, "horizontal position");
    }
    int64_t vdots(int64_t value, size_t offset) {
        return to_dots(value, vunit_, vgrid(), offset, "vertical position");
    }

    // Applies a new head position, checked before it moves: one beyond
    // kMaxPosition dots is not applied.  The positions the decoder applies
    // stay far from the 64-bit limits, so rows and columns computed from them
    // cannot overflow.
    void move_to(int64_t* position, int64_t to, size_t offset, const char* which) {
        if (to > kMaxPosition || to < -kMaxPosition) {
            anomaly("bad-value", offset, [which] {
                return std::string(which) + " position beyond the decoder's range (not applied)";
            });
            return;
        }
        *position = to;
    }

    void set_unit(int64_t h, int64_t v, int64_t base, size_t offset) {
        if (h <= 0 || v <= 0 || base <= 0) {
            anomaly("bad-value", offset, "unit of zero");
            return;
        }
        hunit_ = Unit{h, base};
        vunit_ = Unit{v, base};
        // The grid follows the first unit the stream states, unless fixed.
        if (o_.hres <= 0 && hres_ <= 0) {
            if (base % h != 0) anomaly("off-grid", offset, "horizontal unit is not 1/n inch");
            hres_ = static_cast<int32_t>(std::max<int64_t>(base / h, 1));
        }
        if (o_.vres <= 0 && vres_ <= 0) {
            if (base % v != 0) anomaly("off-grid", offset, "vertical unit is not 1/n inch");
            vres_ = static_cast<int32_t>(std::max<int64_t>(base / v, 1));
        }
    }

    // --- pages ------------------------------------------------------------------

    void start_page() {
        if (has_page_) return;
        has_page_ = true;
        planes_.clear();
        cells_ = 0;
        page_full_ = false;
        page_ = Page{};
        page_.declared_length = declared_length_;
        page_.dot_table_kind = dot_table_kind_;
        page_.dot_table = dot_table_;
    }

    void finish_page() {
        start_page();
        page_.hres = static_cast<int32_t>(hgrid());
        page_.vres = static_cast<int32_t>(vgrid());
        int64_t width = o_.page_width > 0 ? o_.page_width : 0;
        int64_t height = o_.page_height > 0 ? o_.page_height : 0;
        if (o_.page_height <= 0 && page_.declared_length > 0)
            height = std::min<int64_t>(page_.declared_length, o_.max_side);
        for (const PlaneBuild& p : planes_) {
            height = std::max<int64_t>(height, static_cast<int64_t>(p.rows.size()));
            for (const auto& row : p.rows) width = std::max<int64_t>(width, static_cast<int64_t>(row.size()));
        }
        page_.width = static_cast<int32_t>(width);
        page_.height = static_cast<int32_t>(height);
        // The planes keep the rows as they were built: memory for what was
        // printed, not for the page's area.
        for (PlaneBuild& p : planes_) {
            InkPlane ink;
            ink.key = p.key;
            ink.bits_per_dot = p.bits;
            for (const auto& row : p.rows)
                for (uint8_t v : row) ink.dot_count += v != 0;
            ink.rows = std::move(p.rows);
            page_.inks.push_back(std::move(ink));
        }
        planes_.clear();
        r_.pages.push_back(std::move(page_));
        page_ = Page{};
        has_page_ = false;
    }

    PlaneBuild& plane(uint32_t key) {
        for (PlaneBuild& p : planes_)
            if (p.key == key) return p;
        planes_.push_back(PlaneBuild{});
        planes_.back().key = key;
        return planes_.back();
    }

    void put_dot(PlaneBuild& p, int64_t row, int64_t col, uint8_t code, size_t offset) {
        const int64_t max_rows =
            o_.page_height > 0 ? o_.page_height
                               : (declared_length_ > 0 ? std::min<int64_t>(declared_length_, o_.max_side)
                                                       : o_.max_side);
        const int64_t max_cols = o_.page_width > 0 ? o_.page_width : o_.max_side;
        if (row < 0 || col < 0 || row >= max_rows || col >= max_cols) {
            anomaly("outside-page", offset, "dot outside the page", p.key, row, col);
            return;
        }
        if (page_full_) return;
        int64_t grow = 0;
        if (static_cast<int64_t>(p.rows.size()) <= row) grow += (row + 1 - static_cast<int64_t>(p.rows.size())) * 8;
        const int64_t have = static_cast<int64_t>(p.rows.size()) > row
                                 ? static_cast<int64_t>(p.rows[static_cast<size_t>(row)].size())
                                 : 0;
        if (have <= col) grow += col + 1 - have;
        if (grow > 0 && (cells_ + grow > o_.max_page_cells || stream_cells_ + grow > kMaxStreamCells)) {
            // Once per page: the page keeps what it has.
            page_full_ = true;
            anomaly("outside-page", offset, "page larger than the decoder's limits; its further dots are dropped",
                    p.key, row, col);
            return;
        }
        cells_ += grow;
        stream_cells_ += grow;
        if (static_cast<int64_t>(p.rows.size()) <= row) p.rows.resize(static_cast<size_t>(row) + 1);
        auto& r = p.rows[static_cast<size_t>(row)];
        if (static_cast<int64_t>(r.size()) <= col) r.resize(static_cast<size_t>(col) + 1, 0);
        uint8_t& dst = r[static_cast<size_t>(col)];
        if (dst != 0) anomaly("double-dot", offset, "dot printed twice", p.key, row, col);
        dst = static_cast<uint8_t>(dst | code);
    }

    // --- raster blocks ------------------------------------------------------------

    struct Block {
        uint32_t key = 0;
        bool have_ink = false;
        int compression = 0;
        int bpp = 1;
        size_t line_bytes = 0;
        int64_t lines = 0;
        int64_t row_step = 1;  // dots between nozzle lines
        int64_t col_step = 1;  // dots between pixels
    };

    // Reads the nozzle lines of a block and places their dots.
    void raster_lines(const Block& b, size_t offset) {
        start_page();
        ++page_.raster_blocks;
        if (b.compression != 0 && b.compression != 1) {
            fatal("bad-value", offset, "unknown compression " + std::to_string(b.compression));
            return;
        }
        const bool place = b.have_ink && (b.bpp == 1 || b.bpp == 2);
        if (!b.have_ink) anomaly("no-colour", offset, "raster data without a colour");
        else if (!place) anomaly("bad-value", offset, "bits per pixel " + std::to_string(b.bpp));

        int64_t head = y_ - o_.top_offset;
        int64_t step = b.row_step;
        if (o_.odd_even_split) {
            if (split_odd_ && split_key_valid_) {
                // The odd half: same ink, half a spacing below the even half.
                head = split_head_ + b.row_step / 2;
                if (b.row_step % 2 != 0) anomaly("off-grid", offset, "odd half between rows");
            } else {
                split_head_ = head;
            }
        }
        const uint32_t key = (o_.odd_even_split && split_odd_ && split_key_valid_) ? split_key_ : b.key;
        PlaneBuild* target = place ? &plane(key) : nullptr;
        if (target && b.bpp > target->bits) target->bits = b.bpp;

        // Lines of no bytes hold no dot and take no byte of the stream.
        std::vector<uint8_t> line;
        const int64_t lines = b.line_bytes == 0 ? 0 : b.lines;
        for (int64_t i = 0; i < lines && !stop_; ++i) {
            const size_t line_offset = pos_;
            if (b.compression == 0) {
                if (!need(b.line_bytes, line_offset, "raster line")) return;
                line.assign(d_ + pos_, d_ + pos_ + b.line_bytes);
                pos_ += b.line_bytes;
            } else {
                const int flags = packbits_decode_line(d_, n_, &pos_, b.line_bytes, &line);
                if (flags & 1) anomaly("packbits-overflow", line_offset, "run crosses the line end");
                if (flags & 2) anomaly("packbits", line_offset, "control byte 0x80");
                if (flags & 4) {
                    fatal("truncated", line_offset, "packed raster line");
                    return;
                }
            }
            if (!target) continue;
            const int64_t row = head + i * step;
            const int bpp = b.bpp;
            const int per_byte = 8 / bpp;
            const uint8_t mask = static_cast<uint8_t>((1 << bpp) - 1);
            for (size_t k = 0; k < line.size(); ++k) {
                const uint8_t byte = line[k];
                if (byte == 0) continue;
                for (int m = 0; m < per_byte; ++m) {
                    const uint8_t code = static_cast<uint8_t>((byte >> (8 - bpp * (m + 1))) & mask);
                    if (code == 0) continue;
                    const int64_t pixel = static_cast<int64_t>(k) * per_byte + m;
                    put_dot(*target, row, x_ + pixel * b.col_step, code, line_offset);
                }
            }
        }
        if (o_.odd_even_split) {
            if (split_odd_) {
                split_odd_ = false;
                split_key_valid_ = false;
            } else {
                split_odd_ = true;
                split_key_ = key;
                split_key_valid_ = place;
            }
        }
    }

    void reset_split() {
        split_odd_ = false;
        split_key_valid_ = false;
    }

    // ESC i c comp bpp count lines
    void raster_ext(size_t offset) {
        if (!need(9, offset, "ESC i")) return;
        const uint8_t* p = d_ + pos_;
        Block b;
        b.key = ink_key(InkForm::kRaster, p[2]);
        b.have_ink = true;
        b.compression = p[3];
        b.bpp = p[4];
        b.line_bytes = le16(p + 5);
        b.lines = le16(p + 7);
        pos_ += 9;
        if (!resolution_set_) {
            anomaly("no-resolution", offset, "ESC i before ESC ( D");
        } else {
            b.row_step = nozzle_step_;
            b.col_step = pixel_step_;
        }
        raster_lines(b, offset);
    }

    // ESC . comp v h lines dots
    void raster_std(size_t offset) {
        if (!need(8, offset, "ESC .")) return;
        const uint8_t* p = d_ + pos_;
        Block b;
        b.key = colour_;
        b.have_ink = have_colour_;
        b.compression = p[2];
        const int64_t v = p[3], h = p[4];
        b.lines = p[5];
        const int64_t dots = le16(p + 6);
        pos_ += 8;
        b.bpp = o_.std_bits_per_pixel;
        b.line_bytes = static_cast<size_t>((dots + 7) / 8);
        if (v == 0 || h == 0) anomaly("bad-value", offset, "ESC . with a spacing of 0");
        b.row_step = to_dots(v, Unit{1, 3600}, vgrid(), offset, "nozzle spacing");
        b.col_step = to_dots(h, Unit{1, 3600}, hgrid(), offset, "pixel spacing");
        raster_lines(b, offset);
    }

    // --- commands -------------------------------------------------------------

    void remote_command() {
        const size_t offset = pos_;
        if (d_[pos_] == kEsc) {
            if (!need(4, offset, "exit remote")) return;
            if (d_[pos_ + 1] != 0 || d_[pos_ + 2] != 0 || d_[pos_ + 3] != 0) {
                fatal("remote", offset, "escape inside remote mode");
                return;
            }
            pos_ += 4;
            remote_ = false;
            skipped("remote", remote_start_, pos_ - remote_start_);
            return;
        }
        if (!need(4, offset, "remote command")) return;
        const uint8_t a = d_[pos_], b = d_[pos_ + 1];
        auto letter = [](uint8_t c) { return c >= 'A' && c <= 'Z'; };
        if (!letter(a) || !letter(b)) {
            fatal("remote", offset, "remote command without two letters");
            return;
        }
        const size_t count = le16(d_ + pos_ + 2);
        pos_ += 4;
        if (!need(count, offset, "remote parameters")) return;
        RemoteCommand rc;
        rc.name = std::string{static_cast<char>(a), static_cast<char>(b)};
        rc.offset = offset;
        rc.params.assign(d_ + pos_, d_ + pos_ + count);
        pos_ += count;
        if (count > 0 && rc.params[0] != 0)
            anomaly("remote", offset, rc.name + ": first parameter byte is not 00");
        check_remote_count(rc, offset);
        if (rc.name == "SN" && count >= 4) dot_table(rc, offset);
        r_.remote.push_back(std::move(rc));
    }

    // "SN" 00 kind table...: a dot-size table (the two-byte pairs "SN" 00 key
    // value are settings).  The first of a remote block holds for the pages
    // that follow (a second one is the other paper source's); a page that
    // has not printed yet takes it too.  Tables of kinds 1 to 12 (5 sends
    // none) end with a checksum: the 16-bit sum of the bytes before it, low
    // byte first; other kinds are kept as sent.
    void dot_table(const RemoteCommand& rc, size_t offset) {
        if (table_in_block_) return;
        table_in_block_ = true;
        const int kind = rc.params[1];
        std::vector<uint8_t> table(rc.params.begin() + 2, rc.params.end());
        if (kind >= 1 && kind <= 12 && kind != 5 && table.size() >= 4) {
            uint32_t sum = 0;
            for (size_t i = 0; i + 2 < table.size(); ++i) sum += table[i];
            const uint32_t sent = table[table.size() - 2] | (static_cast<uint32_t>(table[table.size() - 1]) << 8);
            if ((sum & 0xFFFFu) != sent)
                anomaly("remote", offset, [&] {
                    return "SN dot table checksum " + std::to_string(sent) + ", bytes add up to " +
                           std::to_string(sum & 0xFFFFu);
                });
        }
        dot_table_kind_ = kind;
        dot_table_ = std::move(table);
        if (has_page_ && page_.raster_blocks == 0) {
            page_.dot_table_kind = dot_table_kind_;
            page_.dot_table = dot_table_;
        }
    }

    // The parameter counts each remote command allows.
    void check_remote_count(const RemoteCommand& rc, size_t offset) {
        struct Form {
            const char* name;
            int count;  // -1: variable
            int alt;    // a second allowed count, or 0
        };
        static constexpr Form kForms[] = {
            {"LD", 0, 0},  {"CE", 1, 0},  {"JE", 1, 0},  {"CS", 2, 0},  {"PM", 2, 0},  {"CB", 2, 0},
            {"PI", 2, 0},  {"NS", 2, 0},  {"PC", 2, 0},  {"TO", 2, 0},  {"IK", 2, 0},  {"AC", 2, 0},
            {"PH", 2, 0},  {"IR", 2, 0},  {"PN", 2, 0},  {"DP", 2, 0},  {"MT", 3, 0},  {"PP", 3, 0},
            {"FP", 3, 0},  {"CG", 3, 0},  {"DR", 4, 0},  {"DN", 5, 0},  {"AF", 6, 7},  {"MS", 8, 0},
            {"TI", 8, 0},  {"CO", 8, 0},  {"EX", 6, 13}, {"SN", -1, 0}, {"JS", -1, 0}, {"JU", -1, 0},
        };
        const size_t count = rc.params.size();
        for (const Form& f : kForms) {
            if (rc.name != f.name) continue;
            bool ok = f.count < 0 || static_cast<int>(count) == f.count ||
                      (f.alt > 0 && static_cast<int>(count) == f.alt);
            if (rc.name == "SN") ok = count >= 2;
            if (rc.name == "JS" || rc.name == "JU") ok = count >= 1;
            if (ok && rc.name == "EX") {
                // Sub-codes 05, 14 and 17 with 6 bytes, 1A with 13.
                const uint8_t sub = rc.params[5];
                ok = count == 13 ? sub == 0x1A : (sub == 0x05 || sub == 0x14 || sub == 0x17);
            }
            if (!ok)
                anomaly("bad-count", offset, rc.name + " with " + std::to_string(count) + " parameter bytes");
            return;
        }
        anomaly("remote", offset, "unknown remote command " + rc.name);
    }

    void paren(size_t offset) {
        if (!need(5, offset, "ESC ( command")) return;
        const uint8_t letter = d_[pos_ + 2];
        const size_t count = le16(d_ + pos_ + 3);
        pos_ += 5;
        if (!need(count, offset, "ESC ( parameters")) return;
        const uint8_t* p = d_ + pos_;
        pos_ += count;
        auto bad_count = [&]() {
            anomaly("bad-count", offset,
                    std::string("ESC ( ") + static_cast<char>(letter) + " with count " + std::to_string(count));
        };
        switch (letter) {
            case 'R':
                if (count != 8 || p[0] != 0 || std::memcmp(p + 1, "REMOTE1", 7) != 0) {
                    fatal("remote", offset, "bad enter-remote command");
                    return;
                }
                remote_ = true;
                remote_start_ = offset;
                table_in_block_ = false;
                return;
            case 'U':
                if (count == 1) set_unit(p[0], p[0], 3600, offset);
                else if (count == 5) set_unit(p[2], p[1], le16(p + 3), offset);
                else bad_count();
                setting("ESC ( U", offset, p, count);
                return;
            case 'v':
            case 'V': {
                int64_t value = 0;
                if (count == 2) value = le16(p);
                else if (count == 4) value = le32(p);
                else {
                    bad_count();
                    return;
                }
                const int64_t dots = vdots(value, offset);
                move_to(&y_, letter == 'v' ? y_ + dots : dots, offset, "vertical");
                reset_split();
                return;
            }
            case '$':
                if (count != 4) {
                    bad_count();
                    return;
                }
                move_to(&x_, hdots(le32(p), offset), offset, "horizontal");
                return;
            case '\\': {
                if (count != 4) {
                    bad_count();
                    return;
                }
                const int64_t base = le16(p);
                const int64_t value = static_cast<int16_t>(le16(p + 2));
                if (base == 0) {
                    anomaly("bad-value", offset, "ESC ( \\ with base 0");
                    return;
                }
                move_to(&x_, x_ + to_dots(value, Unit{1, base}, hgrid(), offset, "relative move"), offset,
                        "horizontal");
                return;
            }
            case 'r':
                if (count != 2) {
                    bad_count();
                    return;
                }
                colour_ = ink_key(InkForm::kSelect2, (static_cast<uint32_t>(p[0]) << 8) | p[1]);
                have_colour_ = true;
                reset_split();
                return;
            case 'D': {
                if (count != 4) {
                    bad_count();
                    return;
                }
                const int64_t base = le16(p);
                if (base == 0 || p[2] == 0 || p[3] == 0) {
                    anomaly("bad-value", offset, "ESC ( D with a zero field");
                    return;
                }
                nozzle_step_ = to_dots(p[2], Unit{1, base}, vgrid(), offset, "nozzle spacing");
                pixel_step_ = to_dots(p[3], Unit{1, base}, hgrid(), offset, "pixel spacing");
                resolution_set_ = true;
                setting("ESC ( D", offset, p, count);
                return;
            }
            case 'C':
                if (count == 2) declared_length_ = vdots(le16(p), offset);
                else if (count == 4) declared_length_ = vdots(le32(p), offset);
                else bad_count();
                declared_length_ = std::min(declared_length_, kMaxPosition);
                y_ = 0;
                setting("ESC ( C", offset, p, count);
                return;
            case 'i':
                if (count < 1 || count > 16) bad_count();
                setting("ESC ( i", offset, p, count);
                return;
            case 'e':
                if (count != 2) bad_count();
                setting("ESC ( e", offset, p, count);
                return;
            case 'K':
                if (count != 2 && count != 3) bad_count();
                setting("ESC ( K", offset, p, count);
                return;
            case 'c':
                if (count != 4 && count != 8) bad_count();
                setting("ESC ( c", offset, p, count);
                return;
            case 'S':
                if (count != 8) bad_count();
                setting("ESC ( S", offset, p, count);
                return;
            case 'G':
                if (count != 1) bad_count();
                setting("ESC ( G", offset, p, count);
                return;
            case 's':
                if (count != 1) bad_count();
                setting("ESC ( s", offset, p, count);
                return;
            case 'd':
                if (count != 4) bad_count();
                setting("ESC ( d", offset, p, count);
                return;
            default:
                anomaly("unknown-command", offset,
                        std::string("ESC ( ") + static_cast<char>(letter) + " (skipped by its count)");
                return;
        }
    }

    void escape() {
        const size_t offset = pos_;
        if (!need(2, offset, "escape command")) return;
        const uint8_t c = d_[pos_ + 1];
        auto short_setting = [&](const char* name, size_t length) {
            if (!need(length, offset, name)) return;
            setting(name, offset, d_ + pos_ + 2, length - 2);
            pos_ += length;
        };
        switch (c) {
            case '@':
                pos_ += 2;
                x_ = 0;
                y_ = 0;
                have_colour_ = false;
                reset_split();
                return;
            case 'U': short_setting("ESC U", 3); return;
            case 0x19: short_setting("ESC EM", 3); return;
            case '+': short_setting("ESC +", 3); return;
            case 0x06: pos_ += 2; return;
            case 'r':
                if (!need(3, offset, "ESC r")) return;
                colour_ = ink_key(InkForm::kSelect1, d_[pos_ + 2]);
                have_colour_ = true;
                pos_ += 3;
                reset_split();
                return;
            case '$':
                if (!need(4, offset, "ESC $")) return;
                move_to(&x_, hdots(le16(d_ + pos_ + 2), offset), offset, "horizontal");
                pos_ += 4;
                return;
            case '\\':
                if (!need(4, offset, "ESC \\")) return;
                move_to(&x_, x_ + hdots(static_cast<int16_t>(le16(d_ + pos_ + 2)), offset), offset,
                        "horizontal");
                pos_ += 4;
                return;
            case '(':
                paren(offset);
                return;
            case '.':
                raster_std(offset);
                return;
            case 'i':
                raster_ext(offset);
                return;
            case 0x00:
                if (!need(4, offset, "ESC 00 00 00")) return;
                if (d_[pos_ + 2] != 0 || d_[pos_ + 3] != 0) {
                    fatal("unknown-command", offset, "ESC 00 not followed by 00 00");
                    return;
                }
                pos_ += 4;
                skipped("exit-remote", offset, 4);
                return;
            case 0x01:
                if (!need(24, offset, "packet-mode string")) return;
                pos_ += 24;
                skipped("packet-string", offset, 24);
                return;
            default:
                fatal("unknown-command", offset, "ESC " + std::to_string(c));
                return;
        }
    }

    void step() {
        if (remote_) {
            remote_command();
            return;
        }
        const size_t offset = pos_;
        const uint8_t b = d_[pos_];
        switch (b) {
            case 0x00:
            case 0x11: {
                size_t end = pos_;
                while (end < n_ && d_[end] == b) ++end;
                const size_t length = end - pos_;
                skipped("fill", offset, length);
                // The job-level sequences pad with 3, 24 or 45 zero bytes
                // (ESC + 27 zeros reads as the exit-remote command and 24),
                // and the wake-up run of 11 bytes is 16384 long.
                const bool usual = b == 0x00 ? (length == 3 || length == 24 || length == 45)
                                             : length == 16384;
                if (!usual)
                    anomaly("fill", offset,
                            "run of " + std::to_string(length) + " bytes " + (b == 0 ? "00" : "11"));
                pos_ = end;
                return;
            }
            case 0x0D:
                ++pos_;
                x_ = 0;
                reset_split();
                return;
            case 0x0A:
                ++pos_;
                return;
            case 0x0C:
                ++pos_;
                finish_page();
                x_ = 0;
                y_ = 0;
                reset_split();
                return;
            case kEsc:
                escape();
                return;
            default:
                fatal("unknown-command", offset, "byte " + std::to_string(b));
                return;
        }
    }

    const uint8_t* d_;
    size_t n_;
    DecodeOptions o_;
    size_t pos_ = 0;
    bool stop_ = false;
    DecodeResult r_;

    int32_t hres_ = 0, vres_ = 0;
    Unit hunit_, vunit_;
    int64_t x_ = 0, y_ = 0;
    int64_t declared_length_ = -1;
    uint32_t colour_ = 0;
    bool have_colour_ = false;
    bool resolution_set_ = false;
    int64_t nozzle_step_ = 1, pixel_step_ = 1;
    bool remote_ = false;
    size_t remote_start_ = 0;
    bool table_in_block_ = false;
    int dot_table_kind_ = -1;
    std::vector<uint8_t> dot_table_;

    bool split_odd_ = false;
    bool split_key_valid_ = false;
    uint32_t split_key_ = 0;
    int64_t split_head_ = 0;

    bool has_page_ = false;
    int64_t cells_ = 0;         // dots stored for this page
    int64_t stream_cells_ = 0;  // and for all pages
    bool page_full_ = false;
    Page page_;
    std::vector<PlaneBuild> planes_;
};

}  // namespace

int packbits_decode_line(const uint8_t* data, size_t size, size_t* pos, size_t length,
                         std::vector<uint8_t>* out) {
    out->assign(length, 0);
    int flags = 0;
    size_t p = *pos, filled = 0;
    if (data == nullptr) size = 0;
    while (filled < length) {
        if (p >= size) {
            flags |= 4;
            break;
        }
        const int8_t c = static_cast<int8_t>(data[p++]);
        if (c == -128) {
            flags |= 2;
            continue;
        }
        if (c >= 0) {
            const size_t n = static_cast<size_t>(c) + 1;
            if (n > size - p) {
                flags |= 4;
                p = size;
                break;
            }
            const size_t take = std::min(n, length - filled);
            if (take < n) flags |= 1;
            std::memcpy(out->data() + filled, data + p, take);
            filled += take;
            p += n;
        } else {
            const size_t n = static_cast<size_t>(1 - c);
            if (p >= size) {
                flags |= 4;
                break;
            }
            const size_t take = std::min(n, length - filled);
            if (take < n) flags |= 1;
            std::memset(out->data() + filled, data[p], take);
            filled += take;
            ++p;
        }
    }
    *pos = p;
    return flags;
}

DecodeResult decode_stream(const uint8_t* data, size_t size, const DecodeOptions& options) {
    Decoder d(data, size, options);
    return d.run();
}

DecodeResult decode_stream(const std::vector<uint8_t>& data, const DecodeOptions& options) {
    return decode_stream(data.data(), data.size(), options);
}

uint8_t InkPlane::at(int32_t row, int32_t col) const {
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= rows.size()) return 0;
    const std::vector<uint8_t>& r = rows[static_cast<size_t>(row)];
    return static_cast<size_t>(col) < r.size() ? r[static_cast<size_t>(col)] : 0;
}

const InkPlane* Page::find(uint32_t key) const {
    for (const InkPlane& p : inks)
        if (p.key == key) return &p;
    return nullptr;
}

uint8_t Page::at(uint32_t key, int32_t row, int32_t col) const {
    const InkPlane* p = find(key);
    if (p == nullptr || row < 0 || col < 0 || row >= height || col >= width) return 0;
    return p->at(row, col);
}

}  // namespace inkdecode
