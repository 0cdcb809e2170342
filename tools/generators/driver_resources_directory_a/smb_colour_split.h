// The colour dot-size split tables' shape, shared by the generator that
// writes them (gen_smb_tables) and the colour-container generator, which
// needs the ink each level lays down to place its separations.
#pragma once

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace smb_split {

struct Knot {
    int level;
    int value;
};
using Knots = std::vector<Knot>;

struct Split {
    Knots small, medium, big;
};

// Value of a piecewise-linear component at a level, rounded to nearest.
inline int at(const Knots& k, int level) {
    for (size_t i = 0; i + 1 < k.size(); ++i) {
        const Knot a = k[i], b = k[i + 1];
        if (level < a.level || level > b.level) continue;
        const int64_t den = b.level - a.level;
        const int64_t num = int64_t{a.value} * den + int64_t{b.value - a.value} * (level - a.level);
        return static_cast<int>((2 * num + den) / (2 * den));
    }
    throw std::logic_error("level outside the knots");
}

// Colour table: small dots fill every place by level a2 (the drops spread
// thinnest, so light and middle tones print evenly), then turn into medium
// dots until every place holds a medium dot at a4, then into big dots until
// level 511 is big dots only.  The other parameters (a1, a3, the peaks and
// b3, s4, m4, b4) describe the older split with its three overlapping ramps
// and are kept only to name each table's breaks.
struct ColourParams {
    int id;
    int s_peak, a1, m_peak, a2, a3, b3, a4, s4, m4, b4;
};

inline Split colour_split(const ColourParams& p) {
    return Split{
        {{0, 0}, {p.a2, 4080}, {p.a4, 0}, {511, 0}},
        {{0, 0}, {p.a2, 0}, {p.a4, 4080}, {511, 0}},
        {{0, 0}, {p.a4, 0}, {511, 4080}},
    };
}

// Table 210 runs through its reference entries.
inline Split table_210() {
    return Split{
        {{0, 0}, {1, 16}, {64, 1214}, {65, 1224}, {256, 1224}, {400, 629}, {511, 0}},
        {{0, 0}, {64, 0}, {128, 836}, {158, 1224}, {256, 1224}, {400, 629}, {511, 0}},
        {{0, 0}, {158, 0}, {256, 757}, {400, 2613}, {511, 4080}},
    };
}

inline constexpr ColourParams kColour[] = {
    {211, 1180, 60, 1180, 150, 250, 760, 400, 600, 600, 2650},
    {214, 1300, 70, 1250, 165, 265, 720, 410, 650, 640, 2580},
    {220, 1100, 56, 1150, 140, 240, 800, 390, 560, 560, 2700},
    {222, 1150, 58, 1200, 148, 248, 780, 395, 600, 590, 2660},
    {230, 1260, 66, 1260, 160, 258, 740, 402, 640, 630, 2600},
    {231, 1240, 64, 1240, 156, 254, 750, 400, 630, 620, 2620},
    {234, 1350, 74, 1300, 170, 270, 700, 415, 680, 660, 2550},
    {235, 1320, 72, 1280, 168, 266, 710, 412, 670, 650, 2570},
    {237, 1200, 62, 1220, 152, 252, 770, 398, 610, 610, 2640},
    {240, 1400, 76, 1350, 175, 275, 680, 420, 700, 690, 2500},
    {241, 1380, 75, 1330, 172, 272, 690, 418, 690, 680, 2520},
    {242, 1280, 68, 1270, 162, 260, 735, 405, 650, 640, 2590},
};

// Table 214 prints the 360 x 120 draft, which shares the colour containers
// of the 360 x 360 row and its drops (10, 20 and 35 pl); that row prints
// through table 210.  Table 214 lays 210's drop volume at every level, so
// the draft prints a third of that row's ink at every level, as the
// containers expect, but small dots first: small dots until every place
// holds one, then medium, then big.  Between two knots both volumes are
// linear in the level; the knots are 210's and the levels where the
// volume fills every place with small, then medium dots.
inline Split table_214() {
    constexpr int64_t kSmall = 10, kMedium = 20, kBig = 35;  // pl
    const Split ref = table_210();
    const int ref_levels[] = {0, 1, 64, 65, 128, 158, 256, 400, 511};
    auto volume = [&](int level) {
        return int64_t{at(ref.small, level)} * kSmall + int64_t{at(ref.medium, level)} * kMedium +
               int64_t{at(ref.big, level)} * kBig;
    };
    const int64_t full_small = 4080 * kSmall;
    const int64_t full_medium = 4080 * kMedium;
    std::vector<int> levels;
    for (size_t i = 0; i < std::size(ref_levels); ++i) {
        if (i > 0) {
            const int la = ref_levels[i - 1], lb = ref_levels[i];
            const int64_t va = volume(la), vb = volume(lb);
            for (const int64_t t : {full_small, full_medium}) {
                if (va < t && t < vb) {
                    const int64_t den = vb - va;
                    const int l = la + static_cast<int>((2 * (t - va) * (lb - la) + den) / (2 * den));
                    if (l > la && l < lb) levels.push_back(l);
                }
            }
        }
        levels.push_back(ref_levels[i]);
    }
    Split out;
    for (const int level : levels) {
        const int64_t v = volume(level);
        int64_t sm = 0, md = 0, bg = 0;
        if (v <= full_small) {
            sm = (v + kSmall / 2) / kSmall;
        } else if (v <= full_medium) {
            md = (v - full_small + (kMedium - kSmall) / 2) / (kMedium - kSmall);
            sm = 4080 - md;
        } else {
            bg = (v - full_medium + (kBig - kMedium) / 2) / (kBig - kMedium);
            md = 4080 - bg;
        }
        out.small.push_back({level, static_cast<int>(sm)});
        out.medium.push_back({level, static_cast<int>(md)});
        out.big.push_back({level, static_cast<int>(bg)});
    }
    return out;
}

// The split of colour table `id` (210, 214 or one of kColour; 214's
// parameters there only name its place in the list).
inline Split colour_split_of(int id) {
    if (id == 210) return table_210();
    if (id == 214) return table_214();
    for (const ColourParams& p : kColour)
        if (p.id == id) return colour_split(p);
    throw std::logic_error("no colour split table " + std::to_string(id));
}

}  // namespace smb_split
