// The engine's processing calls against the plain reference routines of
// oracle_lines.cpp: many random calls per configuration (every mode, every
// kernel and resolution, repeat codes, built-in and random tables), each run
// through both from the same state.  After every call the output rows (all
// planes, bytes around the span included), the error lines with their
// margins, the generator state and the span record must agree exactly; the
// state then carries on to the next call, so error carried across calls,
// segments of one row and row pairs are compared too.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "oracle_lines.h"
#include "original_fixture.h"

namespace {

using namespace original_test;
using namespace inkdrv::original;

// Small deterministic generator (the same numbers on every platform).
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 16);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
};

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

Bytes random_matrix(Rng& r, int w, int h) {
    const int n = w * h;
    std::vector<int> cells(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) cells[static_cast<size_t>(i)] = i;
    for (int i = n - 1; i > 0; --i) std::swap(cells[static_cast<size_t>(i)], cells[static_cast<size_t>(r.below(i + 1))]);
    Bytes b{static_cast<uint8_t>(w == 256 ? 255 : w), static_cast<uint8_t>(h == 256 ? 255 : h), 0, 0};
    for (int c : cells) put16(b, c);
    return b;
}

// Matrix sizes (width, height) for the random tables.
const std::pair<int, int> kMatrixSizes[] = {{1, 1}, {8, 4}, {32, 2}, {16, 16}, {64, 32}, {128, 64}, {256, 16}};

// Split entries with s + m + b <= 255, leaning on the forms real tables take:
// empty levels, one dot size only, and mixtures.
std::array<int, 3> random_split_entry(Rng& r) {
    switch (r.below(5)) {
    case 0: return {0, 0, 0};
    case 1: return {r.below(256), 0, 0};
    case 2: return {0, r.below(256), 0};
    case 3: return {0, 0, r.below(256)};
    default: {
        const int b = r.below(256), m = r.below(256 - b), s = r.below(256 - b - m);
        return {s, m, b};
    }
    }
}

Bytes random_grey_split(Rng& r) {
    std::vector<std::array<int, 3>> e(256);
    for (auto& v : e) v = random_split_entry(r);
    return smb_table(SmbLayout{0, 256, 8}, [&](int i) { return e[static_cast<size_t>(i)]; });
}

// A grey curve with a fall into the last few levels somewhere (the padded
// curve needs one); `tail` sets how long the lightest stretch is.
void random_grey_curve(Rng& r, uint8_t c[256]) {
    const int knee = r.between(120, 252);
    const int low = r.between(0, 3);
    for (int g = 0; g < 256; ++g) {
        if (g < knee) c[g] = static_cast<uint8_t>(255 - (255 - 4) * g / knee);
        else c[g] = static_cast<uint8_t>(low > 0 && g > knee ? r.between(0, low) : low);
        if (r.chance(10)) c[g] = static_cast<uint8_t>(std::min(255, c[g] + r.below(5)));
    }
    c[knee - 1] = static_cast<uint8_t>(std::max<int>(c[knee - 1], 4));
    c[knee] = static_cast<uint8_t>(std::min<int>(c[knee], 3));
    for (int g = knee + 1; g < 256; ++g) c[g] = static_cast<uint8_t>(std::min<int>(c[g], 3));
    if (r.chance(50)) c[255] = 0;
}

std::vector<uint8_t> random_nodes(Rng& r) {
    if (r.chance(40)) return builtin_nodes();
    std::vector<uint8_t> n(kLutNodes);
    for (;;) {
        std::set<int> s{0, 255};
        while (static_cast<int>(s.size()) < kLutNodes) s.insert(r.between(1, 254));
        int i = 0;
        for (int v : s) n[static_cast<size_t>(i++)] = static_cast<uint8_t>(v);
        return n;
    }
}

// ---------------------------------------------------------------------------
// One configuration: an engine loaded with its tables
// ---------------------------------------------------------------------------

struct Config {
    int mode;
    int h, v;
    int repeat;
    int tables;  // 0: built-in tables; otherwise the seed of random ones
    int width;   // line width of the engine
};

std::string describe(const Config& c) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "mode %d %dx%d repeat %d tables %d width %d", c.mode, c.h, c.v, c.repeat, c.tables,
                  c.width);
    return buf;
}

struct Setup {
    std::unique_ptr<Lut> lut1, lut2;
    std::unique_ptr<Engine> engine;
    Resources res;
};

int ink_of_mode(int mode) {
    return mode == 6 || mode == 12 ? 0 : mode == 10 ? 5 : 3;
}
int bits_of_mode(int mode) {
    return mode == 12 || mode == 13 ? 1 : 2;
}
int planes_of_mode(int mode) {
    return mode == 6 || mode == 12 ? 1 : mode == 10 ? 4 : 6;
}

bool build(const Config& c, Setup& s) {
    Rng r(static_cast<uint64_t>(c.tables) * 7919u + static_cast<uint64_t>(c.mode));
    const bool random_tables = c.tables != 0;
    const int smb = random_tables ? 210 : (ink_of_mode(c.mode) == 0 ? 260 : 210);
    if (random_tables) {
        const auto [mw, mh] = kMatrixSizes[static_cast<size_t>(r.below(static_cast<int>(std::size(kMatrixSizes))))];
        s.res[202] = random_matrix(r, mw, mh);
        s.res[200] = set_list({201, 202, 202, 202, 202});
    }
    if (c.mode == 6) {
        s.lut1 = std::make_unique<Lut>(4, std::vector<uint8_t>{0, 255}, [](int, int, int, int) { return 0; }, smb);
        if (random_tables) {
            random_grey_curve(r, s.lut1->desc.grey_curve);
            s.res[210] = random_grey_split(r);
        } else {
            for (int g = 0; g < 256; ++g) s.lut1->desc.grey_curve[g] = static_cast<uint8_t>(255 - g);
        }
    } else if (c.mode == 12) {
        // The K amounts along the grey diagonal of an n-node table, white empty.
        const int n = random_tables ? r.between(2, 9) : 2;
        std::vector<uint8_t> pos(static_cast<size_t>(n));
        std::vector<int> k(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            pos[static_cast<size_t>(i)] = static_cast<uint8_t>(i == n - 1 ? 255 : i * 255 / (n - 1));
            k[static_cast<size_t>(i)] = i == n - 1 ? 0 : random_tables ? r.below(256) : 255;
        }
        s.lut1 = std::make_unique<Lut>(4, pos, [&](int i, int j, int kk, int ch) {
            if (ch == 1 && i == j && j == kk) return k[static_cast<size_t>(i)];
            return 7;
        }, smb);
        s.lut1->desc.channel_codes[1] = 0;
        if (random_tables) {
            // Big amounts rising with the level, with empty levels at the start.
            const int empty = r.below(40);
            s.res[210] = smb_table(SmbLayout{0, 256, 8}, [&](int i) {
                return std::array<int, 3>{0, 0, i < empty ? 0 : std::min(255, (i - empty) * r.between(1, 3))};
            });
        }
    } else {
        const int channels = c.mode == 10 ? 4 : 6;
        auto ink = [&](int) { return r.chance(30) ? 0 : r.below(256); };
        auto make = [&]() {
            const int n = random_tables ? r.between(2, 9) : 17;
            std::vector<uint8_t> pos(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) pos[static_cast<size_t>(i)] = static_cast<uint8_t>(i == n - 1 ? 255 : i * 255 / (n - 1));
            std::vector<int> data(static_cast<size_t>(n * n * n * channels));
            for (int& d : data) d = ink(0);
            return std::make_unique<Lut>(channels, pos, [=](int i, int j, int kk, int ch) {
                return data[static_cast<size_t>(((i * n + j) * n + kk) * channels + ch)];
            }, smb);
        };
        s.lut1 = make();
        if (r.chance(60)) s.lut2 = make();
        s.res[201] = node_list(random_nodes(r));
        if (random_tables) {
            s.res[210] = smb_table(SmbLayout{0, 256, 8}, [&](int) {
                const int b = r.below(256), m = r.below(256 - b);
                return std::array<int, 3>{r.below(256 - b - m), m, b};
            });
        }
    }
    const HALFTONE_PARAM_STRUCT_tag p = make_param(ink_of_mode(c.mode), bits_of_mode(c.mode), c.h, c.v, c.width, c.repeat);
    s.engine = std::make_unique<Engine>(p, &s.lut1->desc, s.lut2 ? &s.lut2->desc : nullptr);
    if (s.engine->create_rc != 0) return false;
    return s.engine->load(s.res) == 0;
}

// ---------------------------------------------------------------------------
// State of an instance that processing changes
// ---------------------------------------------------------------------------

// The error lines (margins included) of the modes that use them, the
// generator and the span record.  Buffers are kept between calls.
struct State {
    std::vector<int32_t> lines;
    uint32_t random_state = 0;
    int32_t prev_line = 0, prev_end = 0;
};

// Error lines a mode reads and writes (the LUT modes have theirs but never use them).
int used_lines(const ORIGINAL_INSTANCE_STRUCT_tag* inst) {
    return inst->mode == 6 ? 3 : inst->mode == 12 ? 1 : 0;
}
int32_t* line_base(ORIGINAL_INSTANCE_STRUCT_tag* inst, int i) {
    return orig_err_line(inst, i) - kErrMargin;
}
size_t line_words(const ORIGINAL_INSTANCE_STRUCT_tag* inst) {
    return static_cast<size_t>(inst->param.line_width) + 2 * kErrMargin;
}

void save(ORIGINAL_INSTANCE_STRUCT_tag* inst, State& s) {
    const size_t n = line_words(inst);
    s.lines.resize(n * static_cast<size_t>(used_lines(inst)));
    for (int i = 0; i < used_lines(inst); ++i)
        std::memcpy(s.lines.data() + n * static_cast<size_t>(i), line_base(inst, i), n * sizeof(int32_t));
    s.random_state = inst->random_state;
    s.prev_line = inst->prev_line;
    s.prev_end = inst->prev_end;
}

void restore(ORIGINAL_INSTANCE_STRUCT_tag* inst, const State& s) {
    const size_t n = line_words(inst);
    for (int i = 0; i < used_lines(inst); ++i)
        std::memcpy(line_base(inst, i), s.lines.data() + n * static_cast<size_t>(i), n * sizeof(int32_t));
    inst->random_state = s.random_state;
    inst->prev_line = s.prev_line;
    inst->prev_end = s.prev_end;
}

bool same(const State& a, const State& b) {
    return a.lines == b.lines && a.random_state == b.random_state && a.prev_line == b.prev_line &&
           a.prev_end == b.prev_end;
}

// ---------------------------------------------------------------------------
// Inputs
// ---------------------------------------------------------------------------

// Bytes a call reads from an input row (and a selector row) of `width` dots.
struct Reads {
    size_t in, sel;
};
Reads reads_of(const ORIGINAL_INSTANCE_STRUCT_tag* inst, int width) {
    const int repeat = inst->param.repeat_code;
    const size_t w = static_cast<size_t>(width);
    if (width == 0) return {0, 0};
    auto pixels = [&](int per) { return (w + static_cast<size_t>(per) - 1) / static_cast<size_t>(per); };
    switch (inst->mode) {
    case 6: {
        const bool halving = repeat == -1 && 2 * static_cast<int64_t>(inst->param.hres) == inst->param.vres;
        if (halving) return {2 * w, 0};
        const int per = repeat == 1 ? 2 : 1;
        if (inst->replication != 1) {
            const size_t p = pixels(per);
            return {(p - 1) / static_cast<size_t>(inst->replication) + 1, 0};
        }
        return {pixels(per), 0};
    }
    case 12: return {repeat > 0 ? pixels(repeat + 1) : w, 0};
    default:
        if (inst->mode == 10 && repeat == -1) return {6 * w, 2 * w - 1};
        return {3 * (repeat >= 0 ? pixels(repeat + 1) : w), repeat >= 0 ? pixels(repeat + 1) : w};
    }
}

// Grey bytes in stretches: white, solid, noise, ramps and near-white.
void fill_grey(Rng& r, uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        const size_t len = std::min(n - i, static_cast<size_t>(r.between(1, r.chance(20) ? 400 : 40)));
        const int kind = r.below(6);
        const int a = r.below(256), b = r.below(256);
        for (size_t k = 0; k < len; ++k) {
            int v;
            switch (kind) {
            case 0: v = 255; break;
            case 1: v = a; break;
            case 2: v = r.below(256); break;
            case 3: v = a + (b - a) * static_cast<int>(k) / static_cast<int>(len); break;
            case 4: v = r.chance(80) ? 255 : r.between(200, 254); break;
            default: v = r.chance(50) ? 0 : r.chance(50) ? 255 : a; break;
            }
            p[i + k] = static_cast<uint8_t>(v);
        }
        i += len;
    }
}

// RGB pixels in stretches: white, black, solid, noise, smooth gradients (so
// neighbouring pixels share or neighbour their LUT cells), and pairs where
// one pixel is black.
void fill_rgb(Rng& r, uint8_t* p, size_t bytes) {
    const size_t n = bytes / 3;
    size_t i = 0;
    while (i < n) {
        const size_t len = std::min(n - i, static_cast<size_t>(r.between(1, r.chance(20) ? 300 : 30)));
        const int kind = r.below(6);
        int base[3], step[3];
        for (int c = 0; c < 3; ++c) base[c] = r.below(256), step[c] = r.between(-3, 3);
        for (size_t k = 0; k < len; ++k) {
            uint8_t* q = p + 3 * (i + k);
            for (int c = 0; c < 3; ++c) {
                int v;
                switch (kind) {
                case 0: v = 255; break;
                case 1: v = 0; break;
                case 2: v = base[c]; break;
                case 3: v = r.below(256); break;
                case 4: v = std::clamp(base[c] + step[c] * static_cast<int>(k) + r.between(-1, 1), 0, 255); break;
                default: v = r.chance(50) ? 0 : base[c]; break;
                }
                q[c] = static_cast<uint8_t>(v);
            }
            if (kind == 5 && q[0] == 0) q[1] = q[2] = 0;
        }
        i += len;
    }
    for (size_t k = 3 * n; k < bytes; ++k) p[k] = static_cast<uint8_t>(r.below(256));
}

// Unsettles the error lines (values an error line can hold in use) or the
// generator.
void disturb(Rng& r, ORIGINAL_INSTANCE_STRUCT_tag* inst) {
    const int32_t limit = inst->mode == 12 ? 70000 : 32 * 400;
    const int w = inst->param.line_width;
    for (int i = 0; i < used_lines(inst); ++i) {
        int32_t* line = orig_err_line(inst, i);
        const int from = r.between(-kErrMargin, w - 1), count = r.between(1, 64);
        for (int x = from; x < std::min(w + kErrMargin, from + count); ++x) line[x] = r.between(-limit, limit);
    }
    if (inst->mode == 12 && r.chance(50)) inst->random_state = r.next() * 2654435761u + r.next();
}

// ---------------------------------------------------------------------------
// The comparison
// ---------------------------------------------------------------------------

struct Totals {
    int64_t calls = 0, dots = 0;
};

void run_config(const Config& c, int calls, Totals& totals) {
    SCOPED_TRACE(describe(c));
    Setup s;
    ASSERT_TRUE(build(c, s));
    ORIGINAL_INSTANCE_STRUCT_tag* inst = s.engine->inst();
    Rng r(static_cast<uint64_t>(c.mode) * 1000003u + static_cast<uint64_t>(c.h) * 31u + static_cast<uint64_t>(c.v) +
          static_cast<uint64_t>(c.repeat + 2) * 977u + static_cast<uint64_t>(c.tables) * 104729u);
    const int w = inst->param.line_width;  // stored width: spans may end at w
    const int planes = planes_of_mode(c.mode);
    const int bits = bits_of_mode(c.mode);
    const int per_byte = 8 / bits;
    std::vector<uint8_t> replica;
    uint32_t line_no = r.next();
    std::vector<uint8_t> in[2], sel[2], out_fast[2], out_ref[2];
    State before, fast, ref;

    for (int call = 0; call < calls; ++call) {
        // Span: mostly short, sometimes the whole line or up to its end.
        int width;
        const int shape = r.below(10);
        if (shape == 0) width = w;
        else if (shape == 1) width = r.between(0, w);
        else width = std::min(w, r.between(1, 48));
        const int x0 = shape == 0 ? 0 : r.between(0, w - width);
        const int phase = r.below(per_byte);
        const int lines = r.chance(60) ? 2 : 1;
        // Line number: the same rows (another segment), the next pair, or anywhere.
        const int step = r.below(8);
        if (step >= 3 && step < 6) line_no += 2;
        else line_no = r.chance(50) ? r.next() : static_cast<uint32_t>(r.between(-3, 3));
        if (r.chance(5)) disturb(r, inst);

        // Inputs, each exactly as long as the call reads, so reading past them is caught.
        const Reads need = reads_of(inst, width);
        const bool with_sel = c.mode != 6 && c.mode != 12 && r.chance(60);
        for (int k = 0; k < 2; ++k) {
            in[k].resize(std::max<size_t>(need.in, 1));
            if (c.mode == 6 || c.mode == 12) fill_grey(r, in[k].data(), in[k].size());
            else fill_rgb(r, in[k].data(), in[k].size());
            if (with_sel) {
                sel[k].resize(std::max<size_t>(need.sel, 1));
                for (auto& b : sel[k]) b = static_cast<uint8_t>(r.chance(50) ? 1 : r.chance(80) ? 2 : r.below(4));
            }
        }
        const uint8_t* inp[4] = {in[0].data(), in[1].data(), with_sel ? sel[0].data() : nullptr,
                                 with_sel ? sel[1].data() : nullptr};

        // Output rows with room around the span, filled with the same noise.
        const uint32_t stride = static_cast<uint32_t>((phase + width + per_byte - 1) / per_byte + 3);
        for (int k = 0; k < 2; ++k) {
            out_fast[k].resize(static_cast<size_t>(stride) * planes);
            for (auto& b : out_fast[k]) b = static_cast<uint8_t>(r.next());
            out_ref[k] = out_fast[k];
        }

        save(inst, before);
        uint8_t* of[2] = {out_fast[0].data(), out_fast[1].data()};
        ASSERT_EQ(Original_HalftoneProcess(s.engine->handle, inp, of, stride, phase, static_cast<uint32_t>(width),
                                           static_cast<uint32_t>(x0), static_cast<uint32_t>(lines), line_no, 0, nullptr),
                  0);
        save(inst, fast);
        restore(inst, before);
        uint8_t* orf[2] = {out_ref[0].data(), out_ref[1].data()};
        const PROCESS_ARGS_STRUCT_tag a{inp, orf, stride, phase, width, x0, lines, line_no};
        ASSERT_EQ(original_oracle::process(inst, a, replica), 0);
        save(inst, ref);

        auto where = [&] {
            return "call " + std::to_string(call) + ": x0 " + std::to_string(x0) + " width " + std::to_string(width) +
                   " phase " + std::to_string(phase) + " lines " + std::to_string(lines) + " line " +
                   std::to_string(line_no);
        };
        for (int k = 0; k < 2; ++k)
            if (out_fast[k] != out_ref[k]) {
                ASSERT_EQ(out_fast[k], out_ref[k]) << where() << " output row " << k;
            }
        if (!same(fast, ref)) {
            const size_t n = line_words(inst);
            for (size_t x = 0; x < ref.lines.size(); ++x)
                ASSERT_EQ(fast.lines[x], ref.lines[x]) << where() << " error line " << x / n << " position "
                                                       << static_cast<int64_t>(x % n) - kErrMargin;
            ASSERT_EQ(fast.random_state, ref.random_state) << where();
            ASSERT_EQ(fast.prev_line, ref.prev_line) << where();
            ASSERT_EQ(fast.prev_end, ref.prev_end) << where();
        }
        ++totals.calls;
        totals.dots += static_cast<int64_t>(width) * lines;
    }
    // The LUT modes never touch their error lines.
    for (int i = used_lines(inst); i < inst->err_line_count; ++i) {
        const int32_t* b = line_base(inst, i);
        ASSERT_TRUE(std::all_of(b, b + line_words(inst), [](int32_t v) { return v == 0; })) << "error line " << i;
    }
}

// Resolutions of mode 6, one or more per kernel and zone record:
// E, R, W (720 x 720 and 2:1), S (three zone records), T.
const std::pair<int, int> kMode6Resolutions[] = {{2880, 720}, {720, 360},  {720, 720},  {1440, 720}, {360, 360},
                                                 {1440, 1440}, {360, 120}, {1440, 360}, {360, 720}};

TEST(Differential, Mode6EveryKernel) {
    Totals t;
    for (const auto& [h, v] : kMode6Resolutions) {
        const bool kernel_t = 2 * h == v;
        for (int repeat : {-1, 0, 1, 2, 3, 4}) {
            if (repeat == -1 && !kernel_t && h != 720) continue;
            for (int tables : {0, 1, 2}) {
                const Config c{6, h, v, repeat, tables == 0 ? 0 : tables * 100 + h + v + repeat, 301 + tables * 50};
                run_config(c, 600, t);
                if (HasFatalFailure()) return;
            }
        }
    }
    RecordProperty("calls", std::to_string(t.calls));
    RecordProperty("dots", std::to_string(t.dots));
}

TEST(Differential, Mode12) {
    Totals t;
    for (const auto& [h, v] : {std::pair{360, 360}, {720, 720}, {1440, 720}, {2880, 1440}, {2880, 720}, {360, 720}}) {
        for (int repeat : {-1, 0, 1, 2, 3}) {
            for (int tables : {0, 1, 2, 3}) {
                const Config c{12, h, v, repeat, tables == 0 ? 0 : tables * 100 + h + v + repeat, 257 + 40 * tables};
                run_config(c, 700, t);
                if (HasFatalFailure()) return;
            }
        }
    }
    RecordProperty("calls", std::to_string(t.calls));
}

TEST(Differential, LutModes) {
    Totals t;
    for (int mode : {10, 13, 14}) {
        for (const auto& [h, v] : {std::pair{360, 360}, {720, 720}, {720, 360}, {360, 720}}) {
            for (int repeat : {-1, 0, 1, 2}) {
                for (int tables : {0, 1, 2}) {
                    const Config c{mode, h, v, repeat, tables == 0 ? 0 : tables * 100 + h + v + repeat + mode,
                                   203 + 64 * tables};
                    run_config(c, 500, t);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
    RecordProperty("calls", std::to_string(t.calls));
}

}  // namespace
