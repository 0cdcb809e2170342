// Data contract of directory B: every job the keyword and mode tables can
// produce loads the whole record sequence of the print settings, gets every
// required item, and fills the 78-byte dot table completely with values in
// range; and the generated dot-size values behave like a real head's.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "decision_reader.h"

namespace {

using namespace decision_test;

// The compiled mode tables: media, print h, print v, weave column, and
// whether the monochrome table forces colour on that row.
struct ModeRow {
    int media, h, v, weave;
    bool mono_forces_colour;
};
const ModeRow kModeRows[] = {
    {1, 360, 120, 0, false},    {1, 360, 360, 1, false},    {1, 720, 720, 1, false},
    {260, 360, 720, 1, true},   {260, 720, 720, 1, true},   {260, 1440, 720, 1, true},
    {271, 360, 720, 1, true},   {271, 720, 720, 1, true},   {271, 1440, 720, 1, true},
    {258, 360, 720, 1, true},   {258, 720, 720, 1, true},   {258, 1440, 720, 1, true},
    {258, 2880, 720, 1, true},  {258, 2880, 1440, 1, true}, {272, 720, 720, 1, true},
    {272, 1440, 720, 1, true},  {272, 2880, 720, 1, true},  {272, 2880, 1440, 1, true},
    {304, 1440, 720, 1, true},  {304, 2880, 720, 1, true},  {2, 1440, 720, 1, true},
};
// Paper size codes of the paper keyword table.
const int kPapers[] = {260, 11, 9, 13, 5, 1, 281, 284, 7, 266, 267, 268, 20, 27, 31, 271, 278, 279, 285, 270};
// Paper source codes with their option bits: AUTO, ROLL, TROLL, T4AUTO.
struct Source {
    int code;
    bool roll, troll, t4auto;
};
const Source kSources[] = {{7, false, false, false}, {256, true, false, false}, {257, true, true, false},
                           {259, false, false, true}};

struct Job {
    int ink_kind;
    ModeRow mode;
    bool super_weave;
    int paper;
    Source source;
    int device_thickness;  // device value 0x80, 0 when absent
};

constexpr int kDotTableLength = 78;

struct Outcome {
    int w = -1, f2 = -1, f3 = -1;
    std::array<int, kDotTableLength> table{};  // -1 where no item wrote
};

Keys base_keys(const Job& j) {
    Keys k;
    k[10] = j.ink_kind;
    k[1] = j.mode.media;
    k[2] = j.paper;
    k[3] = j.mode.h;
    k[4] = j.mode.v;
    k[5] = j.source.code;
    k[7] = j.mode.weave ? 1 : 0;
    k[8] = j.super_weave ? 1 : 0;
    k[9] = 1;
    k[6] = 2;
    k[11] = 3;
    k[12] = 0;
    k[13] = (j.source.troll || j.source.t4auto) ? 1 : 0;
    k[47] = j.source.t4auto ? 2 : 0;
    k[48] = 0;
    k[49] = 0;
    k[51] = 0;
    k[52] = 0;
    k[53] = j.device_thickness;
    return k;
}

std::string describe(const Job& j) {
    return "ink " + std::to_string(j.ink_kind) + " media " + std::to_string(j.mode.media) + " " +
           std::to_string(j.mode.h) + "x" + std::to_string(j.mode.v) + (j.super_weave ? " super" : "") +
           " paper " + std::to_string(j.paper) + " source " + std::to_string(j.source.code) + " device " +
           std::to_string(j.device_thickness);
}

// Loads the record sequence of the print settings for one job and checks
// every rule the settings apply to the items.
Outcome run_job(const Job& j) {
    SCOPED_TRACE(describe(j));
    Outcome out;
    const Keys base = base_keys(j);

    const Pairs r20050 = load_list(20050, base);
    const int res_code = find(r20050, 10100);
    EXPECT_NE(res_code, -1);
    const int item10101 = find(r20050, 10101);

    Keys k = base;
    k[10101] = item10101;
    const Pairs r20000 = load_list(20000, k);
    EXPECT_NE(find(r20000, 10000), -1);
    EXPECT_NE(find(r20000, 10001), -1);
    const int media_class = find(r20000, 10002);

    const Pairs flags = load_list(j.ink_kind != 0 ? 20500 : 20520, base);
    for (int required : {11000, 11001, 11010, 11011, 11002, 11003}) EXPECT_NE(find(flags, required), -1) << required;
    out.w = (find(flags, 11002) << 8) + find(flags, 11003);
    out.f2 = (find(flags, 11004) << 8) + find(flags, 11005);
    out.f3 = (find(flags, 11007) << 16) + (find(flags, 11008) << 8) + find(flags, 11009);

    k = base;
    k[10100] = res_code;
    k[10101] = item10101;
    k[11000] = find(flags, 11000);
    k[11018] = 0;
    k[11019] = find(flags, 11019);
    const Pairs bands = load_list(21000, k);
    for (int required : {12000, 12001, 12002, 12003}) EXPECT_NE(find(bands, required), -1) << required;
    EXPECT_GE(find(bands, 12102), -1);
    const int kind = find(bands, 12600);
    const int length = find(bands, 12601);
    EXPECT_EQ(kind, 12);
    EXPECT_EQ(length, kDotTableLength);
    if (!(out.f2 & 0x4000)) return out;

    // Dot-table records.
    Keys d = base;
    d[0] = j.ink_kind != 0 ? 1 : 0;
    d[10100] = res_code;
    d[10101] = item10101;
    d[10002] = media_class;
    d[20004] = find(bands, 12602);
    d[11020] = find(flags, 11020);
    d[20000] = d[20001] = d[20002] = d[20003] = -1;

    const Pairs r25000 = load_list(25000, d);
    d[20000] = find(r25000, 20000);
    d[20003] = find(r25000, 20003);
    EXPECT_NE(d[20000], -1);
    EXPECT_NE(d[20003], -1);

    const Pairs r25020 = load_list(25020, d);
    d[20001] = find(r25020, 20001);
    EXPECT_GE(d[20001], 0);
    EXPECT_LE(d[20001], 12);

    const Pairs r25040 = load_list(25040, d);
    d[20002] = find(r25040, 20002);
    EXPECT_GE(d[20002], 0);
    EXPECT_LE(d[20002], 23);

    out.table.fill(-1);
    std::array<int, kDotTableLength> writes{};
    auto put = [&](int byte, int value) {
        EXPECT_GE(byte, 0);
        EXPECT_LT(byte, kDotTableLength - 2) << "item reaches the checksum bytes";
        if (byte < 0 || byte >= kDotTableLength) return;
        out.table[byte] = value & 0xFF;
        ++writes[byte];
    };
    for (const auto& [item, value] : load_list(26000, d)) {
        EXPECT_NE(value, 0xFFFF) << "item " << item;
        if (item >= 21000 && item <= 21049) {
            put(2 * (item - 21000), value);
            put(2 * (item - 21000) + 1, value >> 8);
        } else if (item >= 22000 && item <= 22099) {
            EXPECT_LE(value, 255) << "byte item " << item;
            put(item - 22000, value);
        } else if (item >= 23001 && item <= 23025) {
            put(2 * (item - 23001) + 1, value);
            put(2 * (item - 23001) + 2, value >> 8);
        } else {
            ADD_FAILURE() << "dot-table item " << item << " outside the three ranges";
        }
    }
    // Bytes 6, 8, 10 and 11 are set by the settings code, 76 and 77 are the
    // checksum; every other byte comes from exactly one item.
    for (int b = 0; b < kDotTableLength - 2; ++b) {
        const bool by_code = b == 6 || b == 8 || b == 10 || b == 11;
        EXPECT_EQ(writes[b], by_code ? 0 : 1) << "dot-table byte " << b;
    }
    return out;
}

TEST(DecisionContract, EveryReachableJobLoadsCompleteSettings) {
    int jobs = 0;
    for (int table = 0; table < 2; ++table) {  // 0 colour mode table, 1 monochrome
        for (const ModeRow& m : kModeRows) {
            const int ink_kind = (table == 0 || m.mono_forces_colour) ? 3 : 0;
            for (bool super_weave : {false, true}) {
                if (super_weave && !m.weave) continue;
                for (int paper : kPapers)
                    for (const Source& s : kSources)
                        for (int device : {0, 1, 2, 4}) {
                            const Job j{ink_kind, m, super_weave, paper, s, device};
                            const Outcome o = run_job(j);
                            SCOPED_TRACE(describe(j));
                            EXPECT_EQ(o.w, 0x1805);
                            EXPECT_EQ(o.f2, ink_kind != 0 ? 0x542C : 0x542D);
                            const bool low = m.h == 360 && (m.v == 120 || m.v == 360);
                            EXPECT_EQ(o.f3, low ? 0x304 : 0x284);
                            ++jobs;
                            if (HasFailure()) return;
                        }
            }
        }
    }
    EXPECT_EQ(jobs, 2 * (21 + 20) * 20 * 4 * 4);
}

// Dot table of a colour job on AUTO-fed paper without device values.
std::array<int, kDotTableLength> dot_table(int media, int h, int v, int paper) {
    ModeRow m{media, h, v, (h == 360 && v == 120) ? 0 : 1, true};
    return run_job(Job{3, m, false, paper, kSources[0], 0}).table;
}

// Byte offsets of the dot-size block: drop volumes of ink i (small, medium,
// big) at bytes 14 + 6i + 2s (16 bits), solid-fill densities at 51 + 4i + s,
// the big-dot duty limit at 54 + 4i.
int volume(const std::array<int, kDotTableLength>& t, int ink, int size) {
    return t[14 + 6 * ink + 2 * size] | (t[15 + 6 * ink + 2 * size] << 8);
}
int density(const std::array<int, kDotTableLength>& t, int ink, int size) { return t[51 + 4 * ink + size]; }
int duty(const std::array<int, kDotTableLength>& t, int ink) { return t[54 + 4 * ink]; }

TEST(DecisionContract, DotSizesFollowResolution) {
    const int a4 = 9;
    const std::pair<int, int> ladder[] = {{360, 720}, {720, 720}, {1440, 720}, {2880, 720}, {2880, 1440}};
    std::array<int, kDotTableLength> prev = dot_table(258, ladder[0].first, ladder[0].second, a4);
    for (size_t r = 1; r < std::size(ladder); ++r) {
        const auto cur = dot_table(258, ladder[r].first, ladder[r].second, a4);
        SCOPED_TRACE(std::to_string(ladder[r].first) + "x" + std::to_string(ladder[r].second));
        for (int ink = 0; ink < 6; ++ink) {
            for (int s = 0; s < 3; ++s) {
                EXPECT_LT(volume(cur, ink, s), volume(prev, ink, s)) << "finer grids use smaller drops";
                EXPECT_GE(density(cur, ink, s), density(prev, ink, s)) << "more ink per area, darker fill";
            }
            EXPECT_LE(duty(cur, ink), duty(prev, ink)) << "more dots per area, lower duty limit";
        }
        prev = cur;
    }
    const auto t = dot_table(258, 720, 720, a4);
    for (int ink = 0; ink < 6; ++ink) {
        EXPECT_LT(volume(t, ink, 0), volume(t, ink, 1));
        EXPECT_LT(volume(t, ink, 1), volume(t, ink, 2));
        EXPECT_LT(density(t, ink, 0), density(t, ink, 1));
        EXPECT_LT(density(t, ink, 1), density(t, ink, 2));
        EXPECT_GT(duty(t, ink), 0);
        EXPECT_LE(duty(t, ink), 100);
    }
}

TEST(DecisionContract, DotSizesFollowMediaQuality) {
    const int a4 = 9, envelope = 20;
    const auto plain = dot_table(1, 720, 720, a4);
    const auto matte = dot_table(260, 720, 720, a4);
    const auto glossy = dot_table(258, 720, 720, a4);
    for (int ink = 0; ink < 6; ++ink) {
        EXPECT_LT(density(plain, ink, 2), density(matte, ink, 2)) << ink;
        EXPECT_LT(density(matte, ink, 2), density(glossy, ink, 2)) << ink;
        EXPECT_LE(duty(plain, ink), duty(matte, ink)) << ink;
        EXPECT_LE(duty(matte, ink), duty(glossy, ink)) << ink;
    }
    // Paper thickness (bytes 0-1) and platen gap (byte 7) grow for envelopes.
    const auto env = dot_table(1, 720, 720, envelope);
    EXPECT_GT(env[0] | (env[1] << 8), plain[0] | (plain[1] << 8));
    EXPECT_GT(env[7], plain[7]);
    // A paper-thickness setting of the device selects the thicker class.
    ModeRow m{1, 720, 720, 1, true};
    const auto with_setting = run_job(Job{3, m, false, a4, kSources[0], 1}).table;
    EXPECT_EQ(with_setting[75], plain[75] + 1);
}

}  // namespace
