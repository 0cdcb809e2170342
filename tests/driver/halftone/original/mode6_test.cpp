// Mode 6, grey multilevel error diffusion: the load (requested ids, padded
// grey curve, cascade amounts, curve by resolution, zones), the diffusion
// pattern each kernel applies for each amount, and the row-level rules.
#include "original_fixture.h"

namespace {

using namespace original_test;
using namespace inkdrv;
using namespace inkdrv::original;

// ---------------------------------------------------------------------------
// Rig: every resolution loads the same 32 x 1 matrix whose cell x holds x
// (so m is even at even columns), a grey curve c[g] = g with c[255] = 0
// (spread 1: the level is the input byte), and a probe split table:
//   levels 1..127    {0, 0, L}        big amount L
//   levels 128..191  {0, L - 127, 0}  medium amount L - 127
//   levels 192..254  {L - 191, 0, 0}  small amount L - 191
// ---------------------------------------------------------------------------

Bytes probe_split() {
    return smb_table(SmbLayout{0, 256, 8}, [](int l) {
        if (l == 0 || l == 255) return std::array<int, 3>{0, 0, 0};
        if (l <= 127) return std::array<int, 3>{0, 0, l};
        if (l <= 191) return std::array<int, 3>{0, l - 127, 0};
        return std::array<int, 3>{l - 191, 0, 0};
    });
}

Resources rig() {
    std::map<int, int> identity;
    for (int i = 0; i < 32; ++i) identity[i] = i;
    return {{200, set_list({201, 202, 202, 202, 202})}, {202, matrix(32, 1, identity)}, {210, probe_split()}};
}

struct Rig {
    Lut lut;
    std::unique_ptr<Engine> owned;
    Engine& engine;
    Rig(int h, int v, int repeat = 0, int width = 200)
        : lut(4, {0, 255}, [](int, int, int, int) { return 0; }), owned(make(lut, h, v, repeat, width)),
          engine(*owned) {}
    // The curve is set before the engine copies the descriptor.
    static std::unique_ptr<Engine> make(Lut& lut, int h, int v, int repeat, int width) {
        for (int g = 0; g < 255; ++g) lut.desc.grey_curve[g] = static_cast<uint8_t>(g);
        lut.desc.grey_curve[255] = 0;
        return std::make_unique<Engine>(make_param(0, 2, h, v, width, repeat), &lut.desc);
    }
    // Loads with the probe resources.
    int load(const Resources& extra = {}) {
        Resources r = rig();
        for (const auto& [id, bytes] : extra) r[id] = bytes;
        return engine.load(r);
    }
    int32_t* line(int i) const { return orig_err_line(engine.inst(), i); }
    void clear_lines() const {
        for (int i = 0; i < 3; ++i)
            std::fill(line(i) - kErrMargin, line(i) + engine.inst()->param.line_width + kErrMargin, 0);
    }
};

// The input byte that reaches a line with an amount.
int input_for(int line, int amount) {
    if (amount == 0) return 0;
    return line == 0 ? amount : line == 1 ? 127 + amount : 191 + amount;
}

// ---------------------------------------------------------------------------
// The patterns as the diffusion rules state them, in 32nds of the error e;
// half runs take e >> 1.
// ---------------------------------------------------------------------------

struct Span {
    int from, to, weight;
    bool half = false;
};
struct Expected {
    std::vector<Span> spans;  // this row (positive offsets) and next row (negative)
    int at_x;                 // next row 0
    int next;                 // next row +1 (the carry)
    bool half_ends = false;   // at_x and next take e >> 1
    bool drop = false;
};

const Expected S1{{{1, 1, 8}, {2, 2, 4}, {-2, -2, 4}, {-1, -1, 4}}, 8, 4};
const Expected S2_even{{{1, 1, 4}, {2, 2, 4}, {3, 3, 2}, {4, 4, 2}, {5, 5, 2}, {-4, -2, 2}, {-1, -1, 4}}, 4, 4};
const Expected S2_odd{{{1, 1, 4}, {2, 2, 4}, {3, 3, 2}, {4, 4, 2}, {-4, -2, 2}, {-1, -1, 4}}, 6, 4};
const Expected S3{{{1, 3, 3}, {4, 7, 1}, {-7, -6, 1}, {-5, -2, 2}, {-1, -1, 3}}, 3, 3};
const Expected S4_even{{{1, 4, 2}, {5, 9, 1}, {10, 10, 1}, {-10, -5, 1}, {-4, -1, 2}}, 2, 2};
const Expected S4_odd{{{1, 4, 2}, {5, 9, 1}, {11, 11, 1}, {-10, -5, 1}, {-4, -1, 2}}, 2, 2};
const Expected T1{{{1, 1, 4}, {2, 2, 4}, {-1, -1, 8}}, 8, 8};
const Expected T2{{{1, 1, 4}, {2, 2, 2}, {-2, -2, 2}, {-1, -1, 4}}, 16, 4};
const Expected T3{{{1, 4, 2}, {-4, -2, 2}, {-1, -1, 4}}, 8, 6};
const Expected T4{{{1, 4, 2}, {5, 11, 1}, {-9, -5, 1}, {-4, -1, 2}}, 2, 2};
const Expected R1{{{1, 1, 4}, {2, 2, 4}, {3, 3, 2}, {4, 4, 2}, {-4, -4, 2}, {-3, -3, 2}, {-2, -2, 4}, {-1, -1, 4}}, 4, 4};
const Expected R2{{{1, 1, 4}, {2, 2, 4}, {3, 6, 2}, {-6, -2, 2}, {-1, -1, 4}}, 4, 0};
const Expected R3{{{1, 4, 2}, {5, 9, 1}, {-11, -5, 1}, {-4, -1, 2}}, 2, 2};
const Expected W2{{{1, 3, 3}, {4, 5, 2}, {6, 7, 1}, {-7, -6, 1}, {-5, -4, 2}, {-3, -1, 3}}, 2, 0};
const Expected W3{{{1, 5, 2}, {6, 10, 1}, {-10, -6, 1}, {-5, -1, 2}}, 2, 0};
const Expected E3{{{1, 1, 2}, {2, 13, 1}, {-13, -2, 1}, {-1, -1, 2}}, 2, 2};
const Expected E4{{{1, 9, 1}, {10, 21, 1, true}, {-23, -10, 1, true}, {-9, -1, 1}}, 1, 1, true};
const Expected S0m{{{1, 1, 8}, {2, 2, 4}, {-2, -2, 4}, {-1, -1, 8}}, 8, 0};
const Expected S0s{{{1, 1, 8}, {2, 2, 4}, {-2, -2, 4}, {-1, -1, 4}}, 12, 0};
const Expected T0{{{1, 1, 8}, {-1, -1, 8}}, 16, 0};
const Expected R0{{{1, 1, 16}, {2, 3, 2}, {-3, -1, 2}}, 4, 2};
const Expected W0_even{{{1, 1, 8}, {2, 2, 4}, {-3, -1, 4}}, 8, 0};
const Expected W0_odd{{{1, 3, 4}, {-2, -2, 4}, {-1, -1, 8}}, 8, 0};
const Expected E0a{{{1, 2, 8}, {3, 3, 4}, {4, 4, 2}, {-4, -1, 2}}, 2, 0};
const Expected E0b{{{1, 1, 16}, {2, 3, 2}, {-4, -1, 2}}, 4, 0};
const Expected Drop{{}, 0, 0, false, true};

// Sum of a pattern in 32nds (half runs count half).
double total(const Expected& p) {
    double sum = p.half_ends ? (p.at_x + p.next) / 2.0 : p.at_x + p.next;
    for (const Span& s : p.spans) sum += (s.to - s.from + 1) * s.weight * (s.half ? 0.5 : 1.0);
    return sum;
}

TEST(Mode6Patterns, WeightsAddUp) {
    for (const Expected* p : {&S1, &S2_even, &S2_odd, &S3, &S4_even, &S4_odd, &T1, &T2, &T3, &T4, &R1, &R3, &W2,
                              &W3, &E3, &E4, &S0m, &S0s, &T0, &R0, &W0_even, &W0_odd, &E0a, &E0b})
        EXPECT_EQ(total(*p), 32.0);
    EXPECT_EQ(total(R2), 34.0);
}

// One pixel at column x (even or odd matrix value) sends a known error down
// one line: every position of that line holds its share, the other lines
// stay empty; a white pixel at x + 1 then shows the carry.
struct PatternCase {
    int line;     // 0 big, 1 medium, 2 small
    bool dot;
    int amount;
    bool odd;
    const Expected* expected;
};

void check_pattern(Rig& rig, const PatternCase& c) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << (c.dot ? " dot" : " no dot") << " amount " << c.amount
                                    << (c.odd ? " odd" : " even"));
    const int x = c.odd ? 65 : 64;
    const int32_t e = c.dot ? 21 : -37;
    const int32_t h = e >> 1;
    // The accumulator that, with the amount, gives the error e.
    const int32_t preload = 32 * (c.dot ? 255 + e - c.amount : e - c.amount);
    const uint8_t g = static_cast<uint8_t>(input_for(c.line, c.amount));

    for (int width : {1, 2}) {
        rig.clear_lines();
        rig.line(c.line)[x] = c.expected->drop ? 32 * 100 : preload;
        // Same line number, span starting at the last end: nothing is reset.
        rig.engine.inst()->prev_line = 0;
        rig.engine.inst()->prev_end = x;
        const uint8_t row[2] = {g, 255};
        Output out(1, 8);
        ASSERT_EQ(process(rig.engine, row, nullptr, nullptr, nullptr, out, 0, static_cast<uint32_t>(width),
                          static_cast<uint32_t>(x), 1, 0),
                  0);
        const int code = c.dot ? 3 - c.line : 0;
        EXPECT_EQ(out.code(0, 0, 0), code);

        std::map<int, int32_t> want;
        if (!c.expected->drop) {
            for (const Span& s : c.expected->spans)
                for (int k = s.from; k <= s.to; ++k) want[k] += s.weight * (s.half ? h : e);
            want[0] = c.expected->at_x * (c.expected->half_ends ? h : e);
        }
        if (width == 2) want[1] = c.expected->drop ? 0 : c.expected->next * (c.expected->half_ends ? h : e);
        for (int l = 0; l < 3; ++l)
            for (int k = -kErrMargin; k < kErrMargin; ++k) {
                const int32_t expected = l == c.line && want.count(k) ? want[k] : 0;
                ASSERT_EQ(rig.line(l)[x + k], expected) << "width " << width << " line " << l << " offset " << k;
            }
    }
}

struct KernelCases {
    int h, v;
    std::vector<PatternCase> cases;
};

TEST(Mode6Patterns, PatternPerKernelAndAmount) {
    const KernelCases kernels[] = {
        // Kernel S, zones 15, 3, 1.
        {1440, 1440,
         {{0, true, 16, false, &S1},      {0, true, 15, false, &S2_even}, {0, true, 15, true, &S2_odd},
          {0, true, 4, false, &S2_even},  {0, true, 3, false, &S3},       {0, true, 2, true, &S3},
          {0, true, 1, false, &S4_even},  {0, true, 1, true, &S4_odd},    {1, true, 16, false, &S1},
          {2, true, 2, false, &S3},       {0, false, 5, false, &S1},      {0, false, 0, false, &Drop},
          {1, false, 16, false, &S1},     {1, false, 15, true, &S0m},     {1, false, 0, false, &Drop},
          {2, false, 7, false, &S0s}}},
        // Kernel S, zones 111, 8, 2.
        {360, 120,
         {{0, true, 112, false, &S1}, {0, true, 111, false, &S2_even}, {0, true, 9, true, &S2_odd},
          {0, true, 8, false, &S3},   {0, true, 3, false, &S3},        {0, true, 2, false, &S4_even}}},
        // Kernel T, zones 111, 8, 2.
        {360, 720,
         {{0, true, 112, false, &T1}, {0, true, 111, false, &T2}, {0, true, 9, true, &T2},
          {0, true, 8, false, &T3},   {0, true, 3, false, &T3},   {0, true, 2, false, &T4},
          {0, true, 1, true, &T4},    {0, false, 9, false, &T2},  {0, false, 8, false, &T0},
          {0, false, 0, false, &Drop}, {1, false, 9, false, &T2}, {1, false, 8, false, &T0},
          {2, false, 8, false, &T0},  {2, false, 9, false, &T2},  {1, true, 2, false, &T4}}},
        // Kernel R, fixed zones 12 and 7; no drop.
        {720, 360,
         {{0, true, 12, false, &R1}, {0, true, 11, false, &R2}, {0, true, 7, true, &R2},
          {0, true, 6, false, &R3},  {0, true, 1, false, &R3},  {0, false, 5, false, &R0},
          {0, false, 0, false, &R0}, {1, false, 3, false, &R0}, {2, false, 3, true, &R0},
          {2, true, 12, false, &R1}}},
        // Kernel W, zones 14 and 3.
        {720, 720,
         {{0, true, 15, false, &R1},    {0, true, 14, false, &W2},     {0, true, 4, true, &W2},
          {0, true, 3, false, &W3},     {0, true, 1, true, &W3},       {0, false, 5, false, &W0_even},
          {0, false, 5, true, &W0_odd}, {0, false, 0, false, &Drop},   {1, false, 5, false, &W0_even},
          {2, false, 5, true, &W0_odd}, {2, false, 1, false, &W0_even}}},
        {1440, 720, {{0, true, 15, false, &R1}, {0, true, 14, false, &W2}, {0, true, 3, false, &W3}}},
        // Kernel E, fixed zones 16, 6, 2.
        {2880, 720,
         {{0, true, 16, false, &W3},     {0, true, 15, false, &R3},     {0, true, 6, false, &R3},
          {0, true, 5, false, &E3},      {0, true, 2, true, &E3},       {0, true, 1, false, &E4},
          {0, false, 0, false, &Drop},   {0, false, 1, true, &W0_odd},  {0, false, 2, false, &E0b},
          {0, false, 15, false, &E0b},   {0, false, 16, false, &E0a},   {1, false, 1, false, &W0_even},
          {1, false, 16, false, &E0a},   {2, false, 1, false, &W0_even}, {2, false, 2, false, &E0b},
          {2, false, 16, false, &E0a}}},
    };
    for (const KernelCases& k : kernels) {
        SCOPED_TRACE(testing::Message() << k.h << "x" << k.v);
        Rig rig(k.h, k.v);
        ASSERT_EQ(rig.engine.create_rc, 0);
        ASSERT_EQ(rig.load(), 0);
        for (const PatternCase& c : k.cases) check_pattern(rig, c);
    }
}

// ---------------------------------------------------------------------------
// Row-level rules
// ---------------------------------------------------------------------------

TEST(Mode6, WhiteRowsBigDotsAndPhase) {
    Rig rig(720, 720);
    ASSERT_EQ(rig.load(), 0);
    // An all-white row: zero codes, and zero error along the span.
    for (int l = 0; l < 3; ++l)
        for (int x = -kErrMargin; x < 201 + kErrMargin; ++x) rig.line(l)[x] = 12345;
    rig.engine.inst()->prev_line = 0;
    rig.engine.inst()->prev_end = 10;
    std::vector<uint8_t> white(100, 255);
    Output out(1, 32, 0xFF);
    ASSERT_EQ(process(rig.engine, white.data(), nullptr, nullptr, nullptr, out, 0, 100, 10, 1, 0), 0);
    for (int b = 0; b < 25; ++b) EXPECT_EQ(out.row[0][static_cast<size_t>(b)], 0) << b;
    for (int l = 0; l < 3; ++l)
        for (int x = 10; x < 110; ++x) ASSERT_EQ(rig.line(l)[x], 0) << l << " " << x;

    // Big amount 255 with no negative error: a big dot whatever the matrix.
    Bytes full = smb_table(SmbLayout{0, 256, 8}, [](int l) { return std::array<int, 3>{0, 0, l == 100 ? 255 : 0}; });
    for (const auto& [h, v] : std::vector<std::pair<int, int>>{{720, 720}, {360, 360}, {2880, 720}, {720, 360}}) {
        Rig r(h, v);
        ASSERT_EQ(r.load({{210, full}}), 0);
        std::vector<uint8_t> row(32, 100);
        Output o(1, 8);
        ASSERT_EQ(process(r.engine, row.data(), nullptr, nullptr, nullptr, o, 0, 32, 0, 1, 0), 0);
        for (int x = 0; x < 32; ++x) EXPECT_EQ(o.code(0, 0, x), 3) << h << "x" << v << " " << x;
    }

    // Phase 1: the top two bits of the first byte are written as 0.
    rig.clear_lines();
    const uint8_t big[1] = {100};
    Output phased(1, 8, 0xFF);
    rig.line(0)[4] = 32 * 250;
    rig.engine.inst()->prev_end = 4;
    ASSERT_EQ(process(rig.engine, big, nullptr, nullptr, nullptr, phased, 1, 1, 4, 1, 0), 0);
    EXPECT_EQ(phased.row[0][0], 0x30);
    EXPECT_EQ(phased.row[0][1], 0xFF);
}

TEST(Mode6, RefusedSpanTouchesNothing) {
    Rig rig(720, 720, 0, 100);
    ASSERT_EQ(rig.load(), 0);
    for (int l = 0; l < 3; ++l)
        for (int x = -kErrMargin; x < 101 + kErrMargin; ++x) rig.line(l)[x] = x * 7 + l;
    rig.engine.inst()->prev_line = 40;
    rig.engine.inst()->prev_end = 60;
    std::vector<uint8_t> row(200, 50);
    Output out(1, 64, 0x5A);
    EXPECT_EQ(process(rig.engine, row.data(), nullptr, nullptr, nullptr, out, 0, 50, 52, 1, 7), kSpanTooWide);
    for (uint8_t b : out.row[0]) EXPECT_EQ(b, 0x5A);
    for (int l = 0; l < 3; ++l)
        for (int x = -kErrMargin; x < 101 + kErrMargin; ++x) ASSERT_EQ(rig.line(l)[x], x * 7 + l);
    EXPECT_EQ(rig.engine.inst()->prev_line, 40);
    EXPECT_EQ(rig.engine.inst()->prev_end, 60);
    // Up to the stored width (101) is fine.
    EXPECT_EQ(process(rig.engine, row.data(), nullptr, nullptr, nullptr, out, 0, 49, 52, 1, 7), 0);
}

// Kernel T with repeat -1 reads two bytes per dot: the darker serves, and a
// complementary pair on an empty level still prints a small dot.
TEST(Mode6, KernelTHalving) {
    auto run = [](int repeat, const std::vector<uint8_t>& row, int width) {
        Rig rig(360, 720, repeat);
        EXPECT_EQ(rig.load(), 0);
        Output out(1, 8);
        EXPECT_EQ(process(rig.engine, row.data(), nullptr, nullptr, nullptr, out, 0, static_cast<uint32_t>(width), 0,
                          1, 0),
                  0);
        std::vector<int32_t> lines;
        for (int l = 0; l < 3; ++l) lines.insert(lines.end(), rig.line(l) - kErrMargin, rig.line(l) + 40);
        return std::make_pair(out.row[0], lines);
    };
    // The smaller byte of each pair gives the same dots and errors as that byte alone.
    const auto pairs = run(-1, {200, 100, 30, 90, 255, 120, 60, 61}, 4);
    const auto singles = run(0, {100, 30, 120, 60}, 4);
    EXPECT_EQ(pairs.first, singles.first);
    EXPECT_EQ(pairs.second, singles.second);
    // Complementary pairs on level 0 (input 0): a small dot; a pair that is
    // not complementary: none.
    const auto flagged = run(-1, {0, 255, 255, 0, 0, 254, 0, 0}, 4);
    Output probe(1, 8);
    probe.row[0] = flagged.first;
    EXPECT_EQ(probe.code(0, 0, 0), 1);
    EXPECT_EQ(probe.code(0, 0, 1), 1);
    EXPECT_EQ(probe.code(0, 0, 2), 0);
    EXPECT_EQ(probe.code(0, 0, 3), 0);
}

// Repeat codes above 1 replicate the input: 3 gives factor 2 and repeat 1,
// 2 gives factor 3 and repeat 0.  The dots equal those of the widened row.
TEST(Mode6, Replication) {
    struct Case {
        int repeat, factor, stored_repeat;
    };
    for (const Case& c : {Case{3, 2, 1}, Case{2, 3, 0}, Case{5, 3, 1}, Case{4, 5, 0}}) {
        SCOPED_TRACE(c.repeat);
        Rig wide(720, 720, c.repeat);
        ASSERT_EQ(wide.load(), 0);
        EXPECT_EQ(wide.engine.inst()->replication, c.factor);
        EXPECT_EQ(wide.engine.inst()->param.repeat_code, c.stored_repeat);
        EXPECT_EQ(wide.engine.inst()->blocks[kBlockReplica].size, 201);
        Rig plain(720, 720, 0);
        ASSERT_EQ(plain.load(), 0);
        const std::vector<uint8_t> input = {100, 20, 255, 140, 200, 7, 0, 33, 250, 180, 90, 12};
        for (int width : {24, 23}) {
            std::vector<uint8_t> widened;
            for (int i = 0; i < width; ++i) widened.push_back(input[static_cast<size_t>(i / (c.repeat + 1))]);
            Output a(1, 8), b(1, 8);
            ASSERT_EQ(process(wide.engine, input.data(), nullptr, nullptr, nullptr, a, 0, static_cast<uint32_t>(width),
                              0, 1, 0),
                      0);
            ASSERT_EQ(process(plain.engine, widened.data(), nullptr, nullptr, nullptr, b, 0,
                              static_cast<uint32_t>(width), 0, 1, 0),
                      0);
            EXPECT_EQ(a.row[0], b.row[0]) << width;
            for (int l = 0; l < 3; ++l)
                for (int x = 0; x < 30; ++x) ASSERT_EQ(wide.line(l)[x], plain.line(l)[x]) << width;
        }
    }
}

// ---------------------------------------------------------------------------
// Load
// ---------------------------------------------------------------------------

TEST(Mode6Load, RequestedIdsAndTables) {
    struct Case {
        int h, v;
        int matrix;
        ThresholdCurve curve;
    };
    const Case cases[] = {{720, 720, 204, kCurve720},   {1440, 720, 204, kCurve720},   {2880, 720, 204, kCurve2880},
                          {360, 720, 205, kCurveComputed}, {360, 360, 202, kCurveComputed}, {720, 360, 203, kCurve720}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "x" << c.v);
        Lut lut(4, {0, 255}, [](int, int, int, int) { return 0; }, 260);
        Engine e(make_param(0, 2, c.h, c.v, 100), &lut.desc);
        ASSERT_EQ(e.create_rc, 0);
        ASSERT_EQ(e.load(), 0);
        EXPECT_EQ(e.requested, (std::vector<int>{200, 201, c.matrix, 260}));
        const auto* t = static_cast<const int32_t*>(e.inst()->blocks[kBlockTableA].ptr);
        const int32_t* want = threshold_curve(c.curve);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], want[i]) << i;
        EXPECT_EQ(e.inst()->err_line_count, 3);
        int next = 0;
        EXPECT_EQ(Original_HalftoneSetTable(e.handle, nullptr, 0, &next), kResultBadTable);
    }
}

// With c[i] = 255 - i the spread is 2: P = {2, c[0], c[0..253], 0, 0}.
TEST(Mode6Load, PaddedGreyCurve) {
    Lut lut(4, {0, 255}, [](int, int, int, int) { return 0; }, 260);
    Engine e(make_param(0, 2, 720, 720, 100), &lut.desc);
    ASSERT_EQ(e.load(), 0);
    const auto* p = static_cast<const uint16_t*>(e.inst()->blocks[kBlockLut1].ptr);
    EXPECT_EQ(e.inst()->blocks[kBlockLut1].size, 520);
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(p[1], 255);
    for (int i = 0; i <= 253; ++i) EXPECT_EQ(p[2 + i], 255 - i) << i;
    EXPECT_EQ(p[256], 0);
    EXPECT_EQ(p[257], 0);

    // A toe at 254: spread floor(2 x 2 / 14) + 1 = 1, kept odd as 1; the
    // curve follows unshifted and ends on c[255] (not 0, so kept).
    Lut ten(4, {0, 255}, [](int, int, int, int) { return 0; }, 260);
    for (int i = 0; i < 256; ++i) ten.desc.grey_curve[i] = static_cast<uint8_t>(i < 253 ? 200 : i == 253 ? 11 : 3);
    Engine e2(make_param(0, 2, 720, 720, 100), &ten.desc);
    ASSERT_EQ(e2.load(), 0);
    const auto* p2 = static_cast<const uint16_t*>(e2.inst()->blocks[kBlockLut1].ptr);
    EXPECT_EQ(p2[0], 1);
    EXPECT_EQ(p2[1], 200);
    EXPECT_EQ(p2[254], 11);
    EXPECT_EQ(p2[255], 3);
    EXPECT_EQ(p2[256], 3);

    // A wide soft toe: spread floor(2 x 56 / 7) + 1 = 17, down to 16.
    Lut toe(4, {0, 255}, [](int, int, int, int) { return 0; }, 260);
    for (int i = 0; i < 256; ++i) toe.desc.grey_curve[i] = static_cast<uint8_t>(i < 200 ? 4 : 3);
    Engine e3(make_param(0, 2, 720, 720, 100), &toe.desc);
    ASSERT_EQ(e3.load(), 0);
    const auto* p3 = static_cast<const uint16_t*>(e3.inst()->blocks[kBlockLut1].ptr);
    EXPECT_EQ(p3[0], 16);
    EXPECT_EQ(e3.inst()->blocks[kBlockLut1].size, ((2 * 16 + 513) & ~3) + 4);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(p3[i], 4);
    EXPECT_EQ(p3[9 + 199], 4);
    EXPECT_EQ(p3[9 + 200], 3);
    for (int i = 9 + 256; i <= 16 + 255; ++i) EXPECT_EQ(p3[i], 3) << i;
}

// The split becomes cascade amounts from the original medium and big:
// {50, 100, 55} gives small 255 x 50 / 100 = 127, medium 255 x 100 / 200 = 127.
TEST(Mode6Load, CascadeAmounts) {
    Bytes t = smb_table(SmbLayout{0, 256, 8}, [](int l) {
        switch (l) {
        case 1: return std::array<int, 3>{50, 100, 55};
        case 2: return std::array<int, 3>{0, 0, 255};
        case 3: return std::array<int, 3>{0, 55, 200};
        default: return std::array<int, 3>{0, 0, 0};
        }
    });
    Lut lut(4, {0, 255}, [](int, int, int, int) { return 0; }, 260);
    Engine e(make_param(0, 2, 720, 720, 100), &lut.desc);
    ASSERT_EQ(e.load({{260, t}}), 0);
    const auto* s = static_cast<const SPLIT_ENTRY_STRUCT_tag*>(e.inst()->blocks[kBlockTableC].ptr);
    EXPECT_EQ(s[1].small, 127);
    EXPECT_EQ(s[1].medium, 127);
    EXPECT_EQ(s[1].big, 55);
    EXPECT_EQ(s[2].small, 0);
    EXPECT_EQ(s[2].medium, 0);
    EXPECT_EQ(s[2].big, 255);
    EXPECT_EQ(s[3].small, 0);
    EXPECT_EQ(s[3].medium, 255);
    EXPECT_EQ(s[3].big, 200);
}

TEST(Mode6Load, FailureAtEveryStage) {
    struct Case {
        const char* what;
        int h, v;
        bool flat_curve;
        int smb_id;
        Resources res;
        int rc;
        size_t stages;
    };
    std::vector<int> ids15(15, 201);
    const Case cases[] = {
        {"set list without end mark", 720, 720, false, 260, {{200, set_list(ids15)}}, kResultBadTable, 1},
        {"no toe in the grey curve", 720, 720, true, 260, {}, kResultBadTable, 2},
        {"matrix id -1", 720, 720, false, 260, {{200, set_list({201, 202, 203, -1, 205})}}, kResultBadTable, 2},
        {"bad matrix", 720, 720, false, 260, {{204, matrix(3, 2)}}, kResultBadTable, 3},
        {"no zone record", 720, 300, false, 260, {}, kBadParameters, 3},
        {"no split table id", 720, 720, false, 0, {}, kResultBadTable, 3},
        {"colour split table", 720, 720, false, 210, {}, kResultBadTable, 4},
        {"sum above 255", 720, 720, false, 260,
         {{260, smb_table(SmbLayout{0, 256, 8}, [](int l) { return std::array<int, 3>{l == 9 ? 200 : 0, l == 9 ? 56 : 0, 0}; })}},
         kResultBadTable, 4},
    };
    for (const Case& c : cases) {
        Lut lut(4, {0, 255}, [](int, int, int, int) { return 0; }, c.smb_id);
        if (c.flat_curve) std::memset(lut.desc.grey_curve, 255, 256);
        Engine e(make_param(0, 2, c.h, c.v, 100), &lut.desc);
        ASSERT_EQ(e.create_rc, 0) << c.what;
        EXPECT_EQ(e.load(c.res), c.rc) << c.what;
        EXPECT_EQ(e.requested.size(), c.stages) << c.what;
        const uint8_t row[4] = {0, 0, 0, 0};
        Output out(1, 8);
        EXPECT_EQ(process(e, row, nullptr, nullptr, nullptr, out, 0, 4, 0, 1, 0), kResultBadTable) << c.what;
    }
}

}  // namespace
