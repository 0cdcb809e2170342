// gen_color_containers <output.cpp>
//
// Writes the 80 colour containers of directory A: ids 11-25, 27, 28, 30, 31,
// 34 (graphics family BASE), 51-74 (T-PHOTO), 111-134 (PHOTO) and 411-434
// (T-RGB), each with the same 20 ids in its family.  Each container maps RGB
// on a 17 x 17 x 17 grid to the driver's six inks.
//
// Which ink each channel feeds, from the container to the printer:
//   container channel   0    1    2    3    4    5
//   channel code        1    4    2    5    3    0
//   Original engine, six inks (LUT entry {ch3, ch2, ch1, ch0, 0, ch5, 0, ch4}):
//                       ch0 -> plane 0, ch2 -> plane 1, ch4 -> plane 2,
//                       ch5 -> plane 3, ch1 -> plane 4, ch3 -> plane 5
//   Refine engine (repacked entry): slot k = plane k, from bytes
//                       b0, b2, b4, b5, b1, b3: the same planes as above
//   band buffer         plane p of the engines is line block plane p
//   weave, head code 3  engine plane p reads line block plane {3,0,1,2,4,5}[p]
//   colour code         extended raster header, colour layout 0 (the shipped
//                       option items): engine plane 0..5 -> 00 02 01 04 12 11
//   so                  ch0 (code 1) -> band plane 0 -> weave plane 1 -> 02 cyan
//                       ch1 (code 4) -> band plane 4 -> weave plane 4 -> 12 light cyan
//                       ch2 (code 2) -> band plane 1 -> weave plane 2 -> 01 magenta
//                       ch3 (code 5) -> band plane 5 -> weave plane 5 -> 11 light magenta
//                       ch4 (code 3) -> band plane 2 -> weave plane 3 -> 04 yellow
//                       ch5 (code 0) -> band plane 3 -> weave plane 0 -> 00 black
// The channel code is the ink's number in the head-ID ink order (0 K, 1 C,
// 2 M, 3 Y, 4 light C, 5 light M).  The builder's channel order per colour
// kind only places R, G and B in the input pixel; the grid's first axis is
// R, the second G, the third B.
//
// The separation model is the physics of ink on paper shared with the
// print model (tools/common/ink_on_paper.h): ink is counted in solids, the
// densities of the inks add per band (R, G, B), the paper limits the sum,
// and lightness is CIELAB against the paper.  What a grid amount lays down
// follows from the row itself: amount a prints level 2a of the row's colour
// dot-size split (smb_colour_split.h), whose small, medium and big shares
// of the places carry the drops the dot table sends for the row's
// resolution and media (solids = drop / 11.7 pl x h v / 720^2).  Per node:
//   1. grey component: the lightest channel is a grey whose aim is its own
//      CIE lightness scaled between the print's black and the paper; its
//      neutral density follows from the aim through the paper's limit;
//      colour: how much darker each channel is than the lightest (by
//      lightness and by the input's own steps, bent so that a colour
//      ramp's steps look even), with part of the inks' side
//      absorptions masked out (less as colours saturate) and no ink a
//      colour does not ask for;
//   2. grey component replacement: cyan, magenta and yellow in grey
//      balance (which keeps every grey neutral in the model) carry the
//      light and middle greys alone, up to the most the node limit lets
//      them lay (on plain paper four fifths of it); from there black takes
//      over smoothly, the composite giving way to it down to the black
//      point's under-colour.  Black dots then first fall on an already
//      dark composite, where they show far less grain than on white; the
//      neutral density still rises all the way, and black never falls;
//   3. cyan and magenta split into light and dark ink: light alone in the
//      highlights, levelling off at a plateau (lower for saturated colours)
//      while the dark ink takes over;
//   4. solids to amounts through the row's dot-size split and drops;
//   5. ink limits in solids: a colour ink at most one solid (0.78 on plain
//      paper, or the row's full layer when that is less), a node at most
//      2.25 solids (1.62 on plain paper): over it, the light inks give way
//      first, then cyan, magenta and yellow shrink together.  The black
//      point is the family's black (0.8 to 1.5 solids, at most the row's
//      full layer) plus the grey-balanced under-colour that brings it to
//      1.57 solids.
// Families: BASE (graphics) clean and saturated: less masking, black from
// the light greys, light inks handing over early; T-PHOTO and PHOTO
// smooth and photographic: black only on the full composite, more light
// ink (PHOTO brighter);
// T-RGB plain: full masking.  Rows differ by media (plain paper or photo
// media, reduced drops on non-absorbent media, light plateau, graphics hue
// shifts) and resolution (drops and split; light inks hand over later at
// 360 dpi, where dots are large).
// Chunks (little-endian), in directory and file order:
//   BASE: rstp inkd cdbg mdbg gama encd clut mlut cgry gmcn hucn chcn dncn egry
//   others: rstp inkd cdbg mdbg gama encd clut egry (id 64 without egry)
//   clut  three inputs, C = 6, table kind 3, 17 nodes on each axis at
//         0 8 20 33 47 62 77 93 110 127 144 162 180 198 217 235 255,
//         channel codes 1 4 2 5 3 0; the grid above
//   cdbg, mdbg  the matched mode row's cDbG0/cDbG255 and mDbg0/mDbg255
//   gama  180; encd 1 1 1 1; chcn 20; dncn 0 0 0 0
//   mlut  black only along the grey axis, 255 at black to 0 at white: the
//         density of each grey with black ink, shaped by the mono pair
//   cgry  the grey axis of graphics pages: the node greys after the
//         grey-balance curve, in the model's inks
//   gmcn  grey-balance curve: x - x h^2 (255 - x) / (510 (h + x)^2) rounded
//         down, lifting the lightest greys of graphics pages; h = 40 +
//         mDbg0 / 25 (50 for id 11: 0 0 1 1 2 2 ...)
//   hucn  hue shifts of graphics pages per media (-25 9 -29 on PURVO, id 11)
//   egry  C = 6, gamma 180, 8 bits, L levels at the Refine engine's dense
//         node positions (every one for L = 64, spread evenly for 32 and 18):
//         L = 64 for 11-34, 111-134, 411-434, 32 for 51-74 except 18 for 52;
//         values: the model's inks at those greys
//   rstp  0 (not read)
//   inkd  the model's figures (not read by the driver): the inks' solid
//         densities in their own band x 1000 (C, Lc, M, Lm, Y), the black
//         point's black in solids x 1000, the node limit in percent of a
//         solid, the black point's under-colour density, Dmax and the
//         neutral density where black starts x 1000, the hand-over x 1000, 0
//
// Constraints, checked here before anything is written and again by the
// data test through the reader: white gives no ink; along the grey axis
// (grid, egry, cgry, mlut) black and the neutral density never fall toward
// black (a colour ink may, where black or its dark ink takes over); neighbouring nodes differ
// by at most kMaxStep in any ink; no colour ink exceeds its cap and no node
// the node limit (in solids, within rounding); black carries the table's
// largest black and the black point at most its 1.57 solids; on the grey
// axis and the ramps from white to cyan and to magenta the first node past
// white is carried by the light ink, the dark ink overtaking it only later
// (and ending above it at the solids); primaries and secondaries
// reach their inks' caps (within the ink limit) without the other inks;
// egry levels strictly increase from 0 to 255 with values of 8 bits; every
// dot-gain pair keeps t(v) > 0; and the written bytes, read back, have the
// header, the chunks in the order above and the bound values.
//
// Only + - * / and comparisons on doubles (exp and log are written out
// below), so the 32-bit and 64-bit builds write the same bytes.  Nothing is
// random.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../common/ink_on_paper.h"
#include "smb_colour_split.h"

namespace {

namespace ink = inktools::ink;

// --- arithmetic ------------------------------------------------------------

constexpr double kLn2 = 0.693147180559945309417232121458;
constexpr double kLn10 = 2.302585092994045684017991454684;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "gen_color_containers: %s\n", what.c_str());
    std::exit(1);
}

double scale2(double v, int k) {
    for (; k > 0; --k) v *= 2.0;
    for (; k < 0; ++k) v *= 0.5;
    return v;
}

double dexp(double x) {
    const double q = x / kLn2;
    const int k = static_cast<int>(q < 0 ? q - 0.5 : q + 0.5);
    const double r = x - k * kLn2;
    double term = 1.0;
    double sum = 1.0;
    for (int i = 1; i < 20; ++i) {  // |r| <= ln 2 / 2: 19 terms reach 1e-17
        term *= r / i;
        sum += term;
    }
    return scale2(sum, k);
}

double dlog(double x) {
    if (!(x > 0.0)) fail("log of a non-positive value");
    int e = 0;
    double m = x;
    while (m >= 2.0) {
        m *= 0.5;
        ++e;
    }
    while (m < 1.0) {
        m *= 2.0;
        --e;
    }
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++e;
    }
    const double z = (m - 1.0) / (m + 1.0);
    const double z2 = z * z;
    double p = z;
    double sum = 0.0;
    for (int i = 1; i < 29; i += 2) {  // |z| < 0.172: 14 terms reach 1e-17
        sum += p / i;
        p *= z2;
    }
    return 2.0 * sum + e * kLn2;
}

double dpow(double x, double y) {
    return x <= 0.0 ? 0.0 : dexp(y * dlog(x));
}
double dexp10(double x) { return dexp(x * kLn10); }
double dlog10(double x) { return dlog(x) / kLn10; }

double clamp01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

int round_amount(double x) {
    const int v = static_cast<int>(x + 0.5);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// --- the binding data ------------------------------------------------------

constexpr int kNodes = 17;
constexpr int kPos[kNodes] = {0, 8, 20, 33, 47, 62, 77, 93, 110, 127, 144, 162, 180, 198, 217, 235, 255};
constexpr int kInks = 6;
constexpr uint8_t kCodes[kInks] = {1, 4, 2, 5, 3, 0};
enum Channel { kC = 0, kLC = 1, kM = 2, kLM = 3, kY = 4, kK = 5 };
constexpr int kGamma = 180;

// The Refine engine's dense node positions: the ink-table levels.
constexpr int kDenseNodes[64] = {0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,
                                 58,  62,  66,  71,  75,  79,  83,  88,  92,  96,  100, 105, 109,
                                 113, 117, 122, 126, 130, 134, 139, 143, 147, 151, 156, 160, 164,
                                 168, 173, 177, 181, 185, 190, 194, 198, 202, 207, 211, 215, 219,
                                 223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255};

enum Family { kBase, kTPhoto, kPhoto, kTRgb };
constexpr int kFamilyOffset[4] = {0, 40, 100, 400};
const char* const kFamilyName[4] = {"BASE", "T-PHOTO", "PHOTO", "T-RGB"};

enum Media { kPurvo, kKadro, kRimko, kKolvi, kVunko, kVibel, kKetro, kDovri };

// The mode rows of the BASE family (the other families add 40, 100, 400 to
// the id); id 11 also serves the 360 x 120 row, which has the same pairs.
struct Row {
    int id;
    Media media;
    int hres, vres, sub_type;
    int cdbg_a, cdbg_b, mdbg_a, mdbg_b;
    int smb;  // the row's colour dot-size split table
};
constexpr Row kRows[] = {
    {11, kPurvo, 360, 360, 0, 300, 100, 250, 100, 210},  {12, kPurvo, 720, 720, 0, 300, 100, 350, 100, 220},
    {13, kKadro, 360, 720, 0, 300, 100, 350, 100, 211},  {14, kRimko, 360, 720, 0, 300, 100, 250, 100, 210},
    {15, kRimko, 720, 720, 0, 300, 100, 350, 100, 222},  {16, kRimko, 1440, 720, 0, 300, 100, 328, 100, 230},
    {17, kRimko, 2880, 720, 0, 600, 200, 328, 200, 240}, {18, kRimko, 2880, 1440, 0, 600, 200, 342, 200, 241},
    {19, kKolvi, 720, 720, 0, 300, 100, 350, 100, 222},  {20, kKolvi, 1440, 720, 0, 300, 100, 328, 100, 231},
    {21, kKolvi, 2880, 720, 0, 600, 200, 328, 200, 240}, {22, kKolvi, 2880, 1440, 0, 600, 200, 342, 200, 241},
    {23, kVunko, 360, 720, 0, 300, 100, 350, 100, 210},  {24, kVunko, 720, 720, 0, 300, 100, 350, 100, 222},
    {25, kVunko, 1440, 720, 0, 300, 100, 328, 100, 230}, {27, kVibel, 1440, 720, 0, 300, 100, 171, 100, 234},
    {28, kKetro, 1440, 720, 0, 600, 200, 328, 200, 235}, {30, kDovri, 1440, 720, 0, 600, 200, 328, 200, 237},
    {31, kDovri, 1440, 720, 1, 600, 200, 328, 200, 237}, {34, kKetro, 2880, 720, 0, 600, 200, 328, 200, 242},
};

// --- the model's own values --------------------------------------------------

// Per media: paper kind (plain paper takes less ink), reduced drops (the
// head's 85 % waveforms on non-absorbent surfaces), light-ink plateau scale,
// the hue shifts of graphics pages (percent), and the black density behind
// the black-only grey axis (mlut) of graphics pages.
struct MediaParams {
    bool plain;
    bool reduced_drops;
    double light;
    int hue[3];
    double mono_black;
};
constexpr MediaParams kMedia[] = {
    /* PURVO */ {true, false, 0.80, {-25, 9, -29}, 1.35},
    /* KADRO */ {true, false, 0.90, {-22, 8, -26}, 1.45},
    /* RIMKO */ {false, false, 1.00, {-18, 6, -22}, 1.75},
    /* KOLVI */ {false, false, 1.00, {-20, 7, -24}, 1.65},
    /* VUNKO */ {false, false, 0.95, {-21, 7, -25}, 1.55},
    /* VIBEL */ {false, true, 1.00, {-24, 9, -28}, 1.60},
    /* KETRO */ {false, false, 1.00, {-19, 6, -23}, 1.70},
    /* DOVRI */ {false, false, 0.85, {-17, 5, -20}, 1.50},
};

// Ink on the page, in solids (one full layer of one ink): the most one
// colour ink carries, the most a node carries in all, and the most the
// black point carries, by paper.
constexpr double kColourSolids[2] = {1.00, 0.78};  // photo media, plain paper
constexpr double kTotalSolids[2] = {2.25, 1.62};
constexpr double kBlackPointSolids = 1.57;
// The share of the node limit the composite grey may reach before black
// takes over (plain paper keeps room for the black point's black).
constexpr double kCompositeShare[2] = {1.00, 0.80};
// The composite's slope where it meets the black point, in units of the
// neutral density's (negative: it is still giving way to black there).
constexpr double kCompositeEndSlope = -1.0;
// How a colour's demand bends along its ramp (c - bend c (1 - c)): the eye
// sees a colour's first drops most, so the light steps take a little less
// ink and the strong ones more, and the steps look even.
constexpr double kRampBend = 0.3;

// Per family: tone gamma, colour gain, masking (the share of the inks'
// side absorptions that is taken out of the colour), black at the black
// point (solids), where black starts (a fraction of the fullest composite
// grey's density), light plateau (solids of light ink),
// hand-over (the share of the plateau the light ink carries alone), and
// how much of the light plateau a saturated colour gives up.
struct FamilyParams {
    double gamma;
    double gain;
    double masking;
    double black;
    double black_start;
    double light_plateau;
    double hand_over;
    double light_loss;
};
constexpr FamilyParams kFamily[] = {
    /* BASE    */ {1.00, 1.10, 0.50, 0.80, 0.40, 0.40, 0.80, 0.70},
    /* T-PHOTO */ {1.00, 1.00, 0.85, 1.50, 1.00, 0.65, 0.90, 0.50},
    /* PHOTO   */ {0.94, 1.05, 0.80, 1.20, 1.00, 0.65, 0.90, 0.50},
    /* T-RGB   */ {1.00, 1.00, 1.00, 1.20, 0.70, 0.40, 0.70, 0.60},
};

// Each grid channel's ink in the physical model.
constexpr int kModelInk[kInks] = {ink::kCyan, ink::kLightCyan, ink::kMagenta, ink::kLightMagenta, ink::kYellow,
                                  ink::kBlack};
// The light inks' density against their dark ink's.
constexpr double kLight = ink::kDensityPerSolid[ink::kLightCyan][0] / ink::kDensityPerSolid[ink::kCyan][0];

// Drops the head fires, per print resolution (0.01 pl: small, medium,
// big), and each ink's share of them in percent (channel order); these are
// the dot table's volumes that the job header sends to the printer.
struct DropSet {
    int hres, vres;
    int volume[3];
};
constexpr DropSet kDrops[] = {
    {360, 360, {1000, 2000, 3500}}, {360, 720, {700, 1400, 2600}},   {720, 720, {500, 1000, 1800}},
    {1440, 720, {350, 700, 1200}},  {2880, 720, {250, 500, 800}},    {2880, 1440, {150, 300, 550}},
};
constexpr int kInkVolumePercent[kInks] = {100, 100, 100, 100, 97, 104};

// Largest difference of one ink between neighbouring grid nodes.
constexpr int kMaxStep = 96;

// Hand-over by horizontal resolution: large dots at low resolutions are
// kept out of the highlights longer.
double resolution_factor(const Row& row) {
    double f = row.hres <= 360 ? 1.2 : row.hres <= 720 ? 1.0 : row.hres <= 1440 ? 0.9 : 0.8;
    if (row.vres >= 1440) f *= 0.95;
    return f;
}

double srgb_linear(double v) {
    return v <= 0.04045 ? v / 12.92 : dpow((v + 0.055) / 1.055, 2.4);
}

// CIE lightness of a relative luminance, and back.
double lightness_of(double y) { return y > 216.0 / 24389.0 ? 116.0 * ink::CubeRoot(y) - 16.0 : 24389.0 / 27.0 * y; }
double luminance_of(double l) {
    const double f = (l + 16.0) / 116.0;
    return l > 8.0 ? f * f * f : l * 27.0 / 24389.0;
}

// What the row's dots lay down: the solids of each ink for every grid
// amount.  The engines take amount a as level 2a of the row's colour
// dot-size split, whose small, medium and big shares of the places weigh
// by their drops.
class Transfer {
public:
    explicit Transfer(const Row& row) {
        const DropSet* drops = nullptr;
        for (const DropSet& d : kDrops)
            if (d.hres == row.hres && d.vres == row.vres) drops = &d;
        if (drops == nullptr) fail("no drops for the row's resolution");
        const smb_split::Split split = smb_split::colour_split_of(row.smb);
        for (int ch = 0; ch < kInks; ++ch) {
            double vol[3];
            for (int s = 0; s < 3; ++s) {
                vol[s] = drops->volume[s] * kInkVolumePercent[ch] / 100.0 / 100.0;
                if (kMedia[row.media].reduced_drops) vol[s] *= 0.85;
            }
            for (int a = 0; a < 256; ++a) {
                const int level = a == 255 ? 511 : 2 * a;
                const double laid = smb_split::at(split.small, level) * vol[0] +
                                    smb_split::at(split.medium, level) * vol[1] +
                                    smb_split::at(split.big, level) * vol[2];
                solids_[ch][a] = ink::DotSolids(laid / 4080.0, row.hres, row.vres);
                if (a > 0 && !(solids_[ch][a] > solids_[ch][a - 1])) fail("dot-size split does not rise");
            }
        }
    }

    double full(int ch) const { return solids_[ch][255]; }

    // Solids of a (fractional) amount.
    double solids(int ch, double a) const {
        if (a <= 0.0) return 0.0;
        if (a >= 255.0) return solids_[ch][255];
        const int i = static_cast<int>(a);
        return solids_[ch][i] + (solids_[ch][i + 1] - solids_[ch][i]) * (a - i);
    }

    // Amount (fractional) that lays s solids.
    double amount(int ch, double s) const {
        if (s <= 0.0) return 0.0;
        if (s >= solids_[ch][255]) return 255.0;
        int lo = 0, hi = 255;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (solids_[ch][mid] > s) hi = mid;
            else lo = mid;
        }
        return lo + (s - solids_[ch][lo]) / (solids_[ch][hi] - solids_[ch][lo]);
    }

private:
    double solids_[kInks][256] = {};
};

class Separation {
public:
    Separation(const Row& row, Family family)
        : row_(row), fam_(kFamily[family]), media_(kMedia[row.media]), transfer_(row) {
        for (int i = 0; i < 3; ++i)
            for (int b = 0; b < 3; ++b) dens_[i][b] = ink::kDensityPerSolid[i][b];
        for (int i = 0; i < 3; ++i) main_[i] = dens_[i][i];
        black_ = ink::kDensityPerSolid[ink::kBlack][0];
        solve_neutral();
        const int paper = media_.plain ? 1 : 0;
        limit_ = kTotalSolids[paper];
        for (int ch = 0; ch < kInks; ++ch) {
            const double full = transfer_.full(ch);
            cap_[ch] = kColourSolids[paper] < full ? kColourSolids[paper] : full;
        }
        hand_over_ = fam_.hand_over * resolution_factor(row);
        if (hand_over_ > 0.9) hand_over_ = 0.9;
        for (int i = 0; i < 2; ++i) {
            double p = fam_.light_plateau * media_.light;
            if (p > cap_[i == 0 ? kLC : kLM]) p = cap_[i == 0 ? kLC : kLM];
            plateau_[i] = kLight * p;  // in dark-ink solids
        }
        k_point_ = fam_.black;
        if (k_point_ > transfer_.full(kK)) k_point_ = transfer_.full(kK);
        cap_[kK] = k_point_;
        find_black_point();
        dmax_ = black_ * k_point_ + under_;
        lstar_min_ = lightness_of(ink::Reflectance(ink::LimitDensity(dmax_)));
        q_ = fam_.gain;
        start_ = fam_.black_start * fullest_composite(kCompositeShare[paper] * limit_);
        // Black starts above the black point's under-colour (the composite
        // only gives way to black from there) and below the black point.
        if (start_ < 1.25 * under_) start_ = 1.25 * under_;
        if (start_ > 0.9 * dmax_) start_ = 0.9 * dmax_;
        if (!(start_ > under_)) fail("black starts below the black point's under-colour");
    }

    double limit() const { return limit_; }
    double under() const { return under_; }
    double dmax() const { return dmax_; }
    double black_start() const { return start_; }
    double hand_over() const { return hand_over_; }
    double black_point() const { return k_point_; }
    double main_density(int ink) const { return main_[ink]; }
    double cap(int ch) const { return cap_[ch]; }
    const Transfer& transfer() const { return transfer_; }

    // Ink amounts (0..255, not rounded) of one RGB input, each channel 0..1.
    std::array<double, kInks> at(double r, double g, double b) const {
        double x[3] = {r, g, b};
        double lightest = 0.0;
        for (int i = 0; i < 3; ++i) {
            if (fam_.gamma != 1.0) x[i] = dpow(x[i], fam_.gamma);
            if (x[i] > lightest) lightest = x[i];
        }
        // Grey component: the density of the lightest channel's grey.
        // Colour: how much darker each channel looks than the lightest one.
        const double neutral = grey_density(lightest);
        const double top = aim_lightness(lightest);
        double c[3];
        double chroma = 0.0;
        for (int i = 0; i < 3; ++i) {
            // Partly by lightness, partly by the input's own steps: the
            // darkest steps of a colour still part from each other.
            const double by_input =
                lightest > 0.0 ? (1.0 - x[i] / lightest) * (top - lstar_min_) / (100.0 - lstar_min_) : 0.0;
            c[i] = clamp01(0.2 * (top - aim_lightness(x[i])) / (100.0 - lstar_min_) + 0.8 * by_input);
            if (c[i] > chroma) chroma = c[i];
            c[i] = 1.0 - dpow(1.0 - c[i], q_);
            c[i] -= kRampBend * c[i] * (1.0 - c[i]);
        }
        // Masking: take out what the other inks' side absorptions already
        // give in each band (in part; negative demands are dropped).
        double t[3];
        for (int i = 0; i < 3; ++i) t[i] = c[i] * main_[i];
        double masked[3];
        for (int i = 0; i < 3; ++i) {
            masked[i] = 0.0;
            for (int band = 0; band < 3; ++band) masked[i] += inverse_[i][band] * t[band];
            if (c[i] <= 0.0) masked[i] = 0.0;  // no ink the colour does not ask for
        }
        // Full colours keep most of their solids: the masking fades with chroma.
        const double m = fam_.masking * (1.0 - 0.7 * chroma * chroma);
        for (int i = 0; i < 3; ++i) c[i] = (1.0 - m) * c[i] + m * masked[i];
        const double k = black_ramp(neutral);
        const double rest = neutral - k;
        const int dark[3] = {kC, kM, kY};
        double s[3];
        for (int i = 0; i < 3; ++i) {
            s[i] = clamp01(c[i]) * cap_[dark[i]] + rest * nvec_[i];
            if (s[i] > cap_[dark[i]]) s[i] = cap_[dark[i]];
        }
        const double ks = k / black_;
        const double f = 1.0 - fam_.light_loss * chroma;
        std::array<double, kInks> sol = inks(s, ks, f, 1.0);
        if (sum(sol) > limit_) {
            // Over the limit: the light inks give way first (down to a fifth
            // of their plateau), then cyan, magenta and yellow shrink together.
            const double f_min = 0.2 * f;
            if (sum(inks(s, ks, f_min, 1.0)) <= limit_) {
                double lo = f;  // over the limit
                double hi = f_min;
                for (int it = 0; it < 40; ++it) {
                    const double mid = 0.5 * (lo + hi);
                    if (sum(inks(s, ks, mid, 1.0)) > limit_) lo = mid;
                    else hi = mid;
                }
                sol = inks(s, ks, hi, 1.0);
            } else {
                double lo = 0.0;  // within the limit
                double hi = 1.0;
                for (int it = 0; it < 40; ++it) {
                    const double mid = 0.5 * (lo + hi);
                    if (sum(inks(s, ks, f_min, mid)) > limit_) hi = mid;
                    else lo = mid;
                }
                sol = inks(s, ks, f_min, lo);
            }
        }
        std::array<double, kInks> a{};
        for (int ch = 0; ch < kInks; ++ch) a[ch] = transfer_.amount(ch, sol[ch]);
        return a;
    }
    std::array<double, kInks> grey(double v) const { return at(v, v, v); }

    // Black only: the density of the grey v with black ink, as the
    // coverage of a halftone (Murray-Davies) of the media's black.
    double black_only(double v) const {
        double black = media_.mono_black;
        if (row_.hres == 360 && row_.vres <= 360) black *= 0.95;  // draft: fewer dots
        const double ymin = dexp10(-black);
        const double d = -dlog10(ymin + (1.0 - ymin) * srgb_linear(v));
        return (1.0 - dexp10(-clamp01(d / black) * black)) / (1.0 - dexp10(-black));
    }

private:
    static double sum(const std::array<double, kInks>& a) {
        double t = 0.0;
        for (double v : a) t += v;
        return t;
    }

    // The inverse of the density matrix, and the strengths per unit of
    // neutral density: the grey balance of C, M, Y.
    void solve_neutral() {
        // Solve dens^T s = (1, 1, 1) (rows: bands, columns: inks) by Cramer.
        double m[3][3];
        for (int b = 0; b < 3; ++b)
            for (int i = 0; i < 3; ++i) m[b][i] = dens_[i][b];
        auto det = [](const double q[3][3]) {
            return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
                   q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
                   q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
        };
        const double d = det(m);
        for (int i = 0; i < 3; ++i) {
            for (int e = 0; e < 3; ++e) {
                // Column i of the matrix replaced by the unit vector e.
                double q[3][3];
                for (int b = 0; b < 3; ++b)
                    for (int j = 0; j < 3; ++j) q[b][j] = j == i ? (b == e ? 1.0 : 0.0) : m[b][j];
                inverse_[i][e] = det(q) / d;
            }
            nvec_[i] = inverse_[i][0] + inverse_[i][1] + inverse_[i][2];
            if (!(nvec_[i] > 0.0)) fail("grey balance needs a negative ink");
        }
    }

    // Light and dark ink (solids) of one strength s (dark-ink solids) of
    // cyan or magenta: light alone up to the hand-over, then levelling off
    // at the plateau (a quadratic that meets both with matching slopes).
    void split(int ink_index, double s, double f, double* dark, double* light) const {
        const double lp = plateau_[ink_index] * f;
        const double s0 = hand_over_ * lp;
        const double s1 = s0 + 2.0 * (lp - s0);
        double l;
        if (s <= s0) l = s;
        else if (s >= s1) l = lp;
        else {
            const double t = (s - s0) / (s1 - s0);
            l = s0 + (lp - s0) * (2.0 * t - t * t);
        }
        *light = l / kLight;
        *dark = s - l;
    }

    // Solids of the strengths s (cyan, magenta, yellow; scaled by `scale`)
    // and black ks, with the light plateau scaled by f.
    std::array<double, kInks> inks(const double s[3], double ks, double f, double scale) const {
        std::array<double, kInks> sol{};
        split(0, s[0] * scale, f, &sol[kC], &sol[kLC]);
        split(1, s[1] * scale, f, &sol[kM], &sol[kLM]);
        sol[kY] = s[2] * scale;
        sol[kK] = ks;
        for (int ch = 0; ch < kInks; ++ch)
            if (sol[ch] > transfer_.full(ch)) sol[ch] = transfer_.full(ch);
        return sol;
    }

    // The black point: black at its share plus the grey-balanced
    // under-colour that fills the black point's ink.
    void find_black_point() {
        double rmax = cap_[kC] / nvec_[0];
        if (cap_[kM] / nvec_[1] < rmax) rmax = cap_[kM] / nvec_[1];
        if (cap_[kY] / nvec_[2] < rmax) rmax = cap_[kY] / nvec_[2];
        double budget = kBlackPointSolids < limit_ ? kBlackPointSolids : limit_;
        auto total = [&](double r) {
            const double s[3] = {r * nvec_[0], r * nvec_[1], r * nvec_[2]};
            return sum(inks(s, k_point_, 1.0, 1.0));
        };
        if (total(0.0) > budget) fail("black alone passes the black point's ink");
        if (total(rmax) <= budget) {
            under_ = rmax;
            return;
        }
        double lo = 0.0;
        double hi = rmax;
        for (int it = 0; it < 60; ++it) {
            const double mid = 0.5 * (lo + hi);
            if (total(mid) > budget) hi = mid;
            else lo = mid;
        }
        under_ = lo;
    }

    // The densest grey cyan, magenta and yellow lay in grey balance (with
    // their light inks) within `budget` solids.
    double fullest_composite(double budget) const {
        double lo = 0.0;
        double hi = 8.0;
        for (int it = 0; it < 60; ++it) {
            const double mid = 0.5 * (lo + hi);
            const double s[3] = {mid * nvec_[0], mid * nvec_[1], mid * nvec_[2]};
            if (sum(inks(s, 0.0, 1.0, 1.0)) > budget) hi = mid;
            else lo = mid;
        }
        return lo;
    }

    // Black's share of the neutral density d: none up to start_; beyond
    // it the composite (d minus black) follows a cubic from start_ (slope 1:
    // black starts at nothing and without a step) to the under-colour at
    // dmax_ (slope kCompositeEndSlope).  The composite's slope stays below
    // the density's, so black never falls.
    double black_ramp(double d) const {
        if (d > dmax_) d = dmax_;
        if (d <= start_) return 0.0;
        const double w = dmax_ - start_;
        const double t = (d - start_) / w;
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double composite = (2.0 * t3 - 3.0 * t2 + 1.0) * start_ + (t3 - 2.0 * t2 + t) * w +
                                 (-2.0 * t3 + 3.0 * t2) * under_ + (t3 - t2) * kCompositeEndSlope * w;
        return d - composite;
    }

    // The lightness a grey x should print at: its own CIE lightness scaled
    // between the print's black and the paper.
    double aim_lightness(double x) const {
        const double lb = lstar_min_;
        return lb + (100.0 - lb) * lightness_of(srgb_linear(x)) / 100.0;
    }

    // The neutral density (before the paper's limit) that prints grey x at
    // its aim, found by bisection on the paper's limit.
    double grey_density(double x) const {
        if (x >= 1.0) return 0.0;
        const double want = -dlog10(luminance_of(aim_lightness(x)));
        double lo = 0.0;
        double hi = dmax_;
        if (ink::LimitDensity(hi) <= want) return dmax_;
        for (int it = 0; it < 60; ++it) {
            const double mid = 0.5 * (lo + hi);
            if (ink::LimitDensity(mid) > want) hi = mid;
            else lo = mid;
        }
        return 0.5 * (lo + hi);
    }

    Row row_;
    FamilyParams fam_;
    MediaParams media_;
    Transfer transfer_;
    double dens_[3][3] = {};
    double main_[3] = {};
    double q_ = 1.0;
    double cap_[kInks] = {};
    double nvec_[3] = {};
    double inverse_[3][3] = {};  // strengths per band density
    double black_ = 0.0;
    double limit_ = 0.0;
    double hand_over_ = 0.0;
    double plateau_[2] = {};
    double k_point_ = 0.0;
    double under_ = 0.0;
    double start_ = 0.0;
    double dmax_ = 0.0;
    double lstar_min_ = 0.0;
};

// --- one container -----------------------------------------------------------

struct Container {
    int id = 0;
    Family family = kBase;
    const Row* row = nullptr;
    std::vector<uint8_t> grid;  // 17^3 x 6, node-major
    int levels = 0;             // egry levels, 0 without egry
    std::vector<int> level_pos;
    std::vector<int> ink_values;  // levels x 6
    std::array<int, kNodes> mlut{};
    std::vector<uint8_t> cgry;  // 17 x 6
    std::array<int, 256> gmcn{};
    double limit = 0.0;             // solids a node may carry
    std::array<double, kInks> cap{};  // solids one colour ink may carry
    std::vector<double> solids;     // 6 x 256: the solids of each amount
    double solids_of(int ch, int amount) const { return solids[static_cast<size_t>(ch) * 256 + amount]; }
    std::array<int, 12> inkd{};
    std::vector<uint8_t> bytes;
};

// Gain-corrected amount of a coverage with a dot-gain pair (255 v / t(v)):
// the black-only grey axis of graphics pages follows the row's mono pair.
double gain_corrected(double cov, int a, int b) {
    const double v = 255.0 * cov;
    const double t = (255.0 * b + (a - b) * (255.0 - v) * (255.0 - v) / 255.0) / 100.0;
    return 255.0 * v / t;
}

int grid_index(int i, int j, int k) {
    return ((i * kNodes + j) * kNodes + k) * kInks;
}

int ink_levels(int id) {
    if (id == 64) return 0;
    if (id == 52) return 18;
    if (id >= 51 && id <= 74) return 32;
    return 64;
}

// Grey-balance curve of graphics pages: complement x to x minus a lift that
// fades out above h.
std::array<int, 256> grey_balance_curve(int h) {
    std::array<int, 256> c{};
    for (int64_t x = 0; x < 256; ++x) {
        const int64_t num = x * h * h * (255 - x);
        const int64_t den = 2 * 255 * (h + x) * (h + x);
        c[x] = static_cast<int>(x - (num + den - 1) / den);
    }
    return c;
}

Container make_container(const Row& row, Family family) {
    Container c;
    c.id = row.id + kFamilyOffset[family];
    c.family = family;
    c.row = &row;
    const Separation sep(row, family);
    c.limit = sep.limit();
    for (int ch = 0; ch < kInks; ++ch) {
        c.cap[ch] = sep.cap(ch);
        for (int a = 0; a < 256; ++a) c.solids.push_back(sep.transfer().solids(ch, a));
    }

    c.grid.resize(static_cast<size_t>(kNodes) * kNodes * kNodes * kInks);
    for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < kNodes; ++j)
            for (int k = 0; k < kNodes; ++k) {
                const auto a = sep.at(kPos[i] / 255.0, kPos[j] / 255.0, kPos[k] / 255.0);
                for (int ch = 0; ch < kInks; ++ch) c.grid[grid_index(i, j, k) + ch] = static_cast<uint8_t>(round_amount(a[ch]));
            }

    c.levels = ink_levels(c.id);
    for (int l = 0; l < c.levels; ++l) {
        const int pos = kDenseNodes[(l * 63 * 2 + (c.levels - 1)) / (2 * (c.levels - 1))];
        c.level_pos.push_back(pos);
        const auto a = sep.grey(pos / 255.0);
        for (int ch = 0; ch < kInks; ++ch) c.ink_values.push_back(round_amount(a[ch]));
    }

    if (family == kBase) {
        for (int i = 0; i < kNodes; ++i) {
            const double cov = sep.black_only(kPos[i] / 255.0);
            const double shaped = gain_corrected(cov, row.mdbg_a, row.mdbg_b) /
                                  gain_corrected(1.0, row.mdbg_a, row.mdbg_b);
            c.mlut[i] = round_amount(255.0 * shaped);
        }
        c.gmcn = grey_balance_curve(40 + row.mdbg_a / 25);
        for (int i = 0; i < kNodes; ++i) {
            const int level = 255 - c.gmcn[255 - kPos[i]];
            const auto a = sep.grey(level / 255.0);
            for (int ch = 0; ch < kInks; ++ch) c.cgry.push_back(static_cast<uint8_t>(round_amount(a[ch])));
        }
    }

    c.inkd = {static_cast<int>(sep.main_density(0) * 1000 + 0.5),
              static_cast<int>(sep.main_density(0) * kLight * 1000 + 0.5),
              static_cast<int>(sep.main_density(1) * 1000 + 0.5),
              static_cast<int>(sep.main_density(1) * kLight * 1000 + 0.5),
              static_cast<int>(sep.main_density(2) * 1000 + 0.5),
              static_cast<int>(sep.black_point() * 1000 + 0.5),
              static_cast<int>(sep.limit() * 100 + 0.5),
              static_cast<int>(sep.under() * 1000 + 0.5),
              static_cast<int>(sep.dmax() * 1000 + 0.5),
              static_cast<int>(sep.black_start() * 1000 + 0.5),
              static_cast<int>(sep.hand_over() * 1000 + 0.5),
              0};
    return c;
}

// --- serialisation -------------------------------------------------------------

void put8(std::vector<uint8_t>& o, int v) { o.push_back(static_cast<uint8_t>(v & 0xFF)); }
void put16(std::vector<uint8_t>& o, int v) {
    put8(o, v);
    put8(o, v >> 8);
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) put8(o, static_cast<int>(v >> (8 * i)));
}

struct Chunk {
    std::string tag;
    std::vector<uint8_t> body;  // from chunk offset 4
};

std::vector<Chunk> chunks_of(const Container& c) {
    std::vector<Chunk> out;
    auto add = [&](const char* tag) -> std::vector<uint8_t>& {
        out.push_back(Chunk{tag, {}});
        return out.back().body;
    };
    put32(add("rstp"), 0);
    {
        auto& b = add("inkd");
        for (int v : c.inkd) put16(b, v);
    }
    {
        auto& b = add("cdbg");
        put16(b, c.row->cdbg_a);
        put16(b, c.row->cdbg_b);
    }
    {
        auto& b = add("mdbg");
        put16(b, c.row->mdbg_a);
        put16(b, c.row->mdbg_b);
    }
    {
        auto& b = add("gama");
        put16(b, kGamma);
        put16(b, 0);
    }
    {
        auto& b = add("encd");
        for (int v : {1, 1, 1, 1, 0, 0, 0, 0}) put8(b, v);
    }
    {
        auto& b = add("clut");
        for (int v : {3, kInks, 3, kNodes, kNodes, kNodes}) put8(b, v);
        for (uint8_t v : kCodes) put8(b, v);
        for (int axis = 0; axis < 3; ++axis)
            for (int p : kPos) put8(b, p);
        b.insert(b.end(), c.grid.begin(), c.grid.end());
    }
    if (c.family == kBase) {
        {
            auto& b = add("mlut");
            for (int v : {1, 1, 0, kNodes}) put8(b, v);
            for (int p : kPos) put8(b, p);
            for (int v : c.mlut) put8(b, v);
        }
        {
            auto& b = add("cgry");
            for (int v : {1, kInks, 3, kNodes}) put8(b, v);
            for (uint8_t v : kCodes) put8(b, v);
            for (int p : kPos) put8(b, p);
            b.insert(b.end(), c.cgry.begin(), c.cgry.end());
        }
        {
            auto& b = add("gmcn");
            put8(b, 1);
            put8(b, 1);
            for (int v : c.gmcn) put8(b, v);
        }
        {
            auto& b = add("hucn");
            for (int v : kMedia[c.row->media].hue) put8(b, v);
            put8(b, 0);
        }
        {
            auto& b = add("chcn");
            for (int v : {20, 0, 0, 0}) put8(b, v);
        }
        {
            auto& b = add("dncn");
            for (int i = 0; i < 8; ++i) put8(b, 0);
        }
    }
    if (c.levels > 0) {
        auto& b = add("egry");
        for (int v : {1, kInks, 3, c.levels}) put8(b, v);
        put16(b, kGamma);
        for (int v : {8, 2, 0, 0}) put8(b, v);
        for (uint8_t v : kCodes) put8(b, v);
        for (int p : c.level_pos) put8(b, p);
        for (int v : c.ink_values) put16(b, v);
    }
    return out;
}

std::vector<uint8_t> serialise(const Container& c) {
    const std::vector<Chunk> chunks = chunks_of(c);
    std::vector<uint8_t> o;
    put8(o, 'T');
    put8(o, 'A');
    for (int i = 0; i < 12; ++i) put8(o, 0);
    for (char ch : std::string("355000")) put8(o, ch);
    put32(o, static_cast<uint32_t>(chunks.size()));
    size_t at = o.size() + 8 * chunks.size();
    std::vector<uint32_t> offsets;
    for (const Chunk& ch : chunks) {
        offsets.push_back(static_cast<uint32_t>(at));
        at += (4 + ch.body.size() + 3) / 4 * 4;
    }
    for (size_t i = 0; i < chunks.size(); ++i) {
        for (char t : chunks[i].tag) put8(o, t);
        put32(o, offsets[i]);
    }
    for (const Chunk& ch : chunks) {
        for (char t : ch.tag) put8(o, t);
        o.insert(o.end(), ch.body.begin(), ch.body.end());
        while (o.size() % 4 != 0) put8(o, 0);
    }
    return o;
}

// --- checks ------------------------------------------------------------------

void check(bool ok, const Container& c, const std::string& what) {
    if (!ok) fail("container " + std::to_string(c.id) + ": " + what);
}

// One step of a grey path from a darker grey to a lighter one: black does
// not grow and the neutral density (the inks' solids through their mean
// density) does not grow.  A colour ink may grow where black or, at the
// node limit, its dark ink gives way to it.
bool grey_step_ok(const Container& c, const int* darker, const int* lighter) {
    if (lighter[kK] > darker[kK]) return false;
    double dark = 0.0;
    double light = 0.0;
    for (int ch = 0; ch < kInks; ++ch) {
        const double mean = ink::NeutralDensityPerSolid(kModelInk[ch]);
        dark += c.solids_of(ch, darker[ch]) * mean;
        light += c.solids_of(ch, lighter[ch]) * mean;
    }
    return light <= dark + 0.002;
}

int at_node(const Container& c, int i, int j, int k, int ch) {
    return c.grid[grid_index(i, j, k) + ch];
}

void check_dot_gain(int a, int b, const Container& c) {
    for (int v = 0; v < 256; ++v) {
        const int64_t w = 255 - v;
        const int64_t t = (255 * int64_t{b} + ((int64_t{a} - b) * w * w + 1) / 255) / 100;
        check(t > 0, c, "dot-gain pair with t(v) <= 0");
    }
}

// A ramp from white (index 16) towards the far corner (index 0): the first
// node past white is carried by the light ink (the dark one at most an
// eighth of it), and the dark ink overtakes the light ink only further on.
void check_hand_over(const Container& c, int dark, int light, int ramp[kNodes][kInks], const char* name) {
    check(ramp[15][light] > 0 && 8 * ramp[15][dark] <= ramp[15][light], c, std::string(name) + ": highlight not in light ink");
    for (int s = 15; s >= 0; --s) {
        if (ramp[s][dark] > ramp[s][light]) {
            check(s < 14, c, std::string(name) + ": dark ink overtakes too early");
            break;
        }
    }
}

void check_container(const Container& c) {
    check_dot_gain(c.row->cdbg_a, c.row->cdbg_b, c);
    check_dot_gain(c.row->mdbg_a, c.row->mdbg_b, c);
    for (int ch = 0; ch < kInks; ++ch) check(at_node(c, 16, 16, 16, ch) == 0, c, "white carries ink");

    int max_k = 0;
    for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < kNodes; ++j)
            for (int k = 0; k < kNodes; ++k) {
                double total = 0.0;
                for (int ch = 0; ch < kInks; ++ch) {
                    const int v = at_node(c, i, j, k, ch);
                    total += c.solids_of(ch, v);
                    check(c.solids_of(ch, v) <= c.cap[ch] + 0.01 || (ch == kLC || ch == kLM), c,
                          "an ink above its cap");
                    if (i + 1 < kNodes) check(std::abs(v - at_node(c, i + 1, j, k, ch)) <= kMaxStep, c, "step along R");
                    if (j + 1 < kNodes) check(std::abs(v - at_node(c, i, j + 1, k, ch)) <= kMaxStep, c, "step along G");
                    if (k + 1 < kNodes) check(std::abs(v - at_node(c, i, j, k + 1, ch)) <= kMaxStep, c, "step along B");
                }
                check(total <= c.limit + 0.06, c, "node above the ink limit");
                if (at_node(c, i, j, k, kK) > max_k) max_k = at_node(c, i, j, k, kK);
            }
    check(at_node(c, 0, 0, 0, kK) == max_k && max_k > 0, c, "black is not the deepest black");
    {
        double black = 0.0;
        for (int ch = 0; ch < kInks; ++ch) black += c.solids_of(ch, at_node(c, 0, 0, 0, ch));
        check(black <= kBlackPointSolids + 0.06, c, "black point above its ink");
    }

    int grey[kNodes][kInks];
    for (int i = 0; i < kNodes; ++i)
        for (int ch = 0; ch < kInks; ++ch) grey[i][ch] = at_node(c, i, i, i, ch);
    for (int i = 1; i < kNodes; ++i) check(grey_step_ok(c, grey[i - 1], grey[i]), c, "grey axis darker towards white");
    check_hand_over(c, kC, kLC, grey, "grey cyan");
    check_hand_over(c, kM, kLM, grey, "grey magenta");

    int cyan[kNodes][kInks];
    int magenta[kNodes][kInks];
    for (int s = 0; s < kNodes; ++s)
        for (int ch = 0; ch < kInks; ++ch) {
            cyan[s][ch] = at_node(c, s, 16, 16, ch);
            magenta[s][ch] = at_node(c, 16, s, 16, ch);
        }
    check_hand_over(c, kC, kLC, cyan, "cyan ramp");
    check_hand_over(c, kM, kLM, magenta, "magenta ramp");
    check(cyan[0][kC] > cyan[0][kLC] && magenta[0][kM] > magenta[0][kLM], c, "light ink above dark ink at a solid");

    // Primaries and secondaries: their inks near solid, no other dark ink.
    struct Corner {
        int i, j, k;
        std::array<int, 3> on;  // dark inks of the corner (-1: none)
    };
    const Corner corners[] = {{0, 16, 16, {kC, -1, -1}}, {16, 0, 16, {kM, -1, -1}}, {16, 16, 0, {kY, -1, -1}},
                              {16, 0, 0, {kM, kY, -1}},  {0, 16, 0, {kC, kY, -1}},  {0, 0, 16, {kC, kM, -1}}};
    for (const Corner& k : corners) {
        for (int ink : {kC, kM, kY, kK}) {
            const bool on = ink == k.on[0] || ink == k.on[1];
            const int v = at_node(c, k.i, k.j, k.k, ink);
            if (on)
                check(c.solids_of(ink, v) >= (ink == kM && k.on[0] == kC ? 0.7 : 0.8) * c.cap[ink] - 0.01, c,
                      "primary or secondary not saturated");
            else check(v == 0, c, "foreign ink in a primary or secondary");
        }
    }

    if (c.levels > 0) {
        check(c.level_pos.front() == 0 && c.level_pos.back() == 255, c, "egry levels do not span 0..255");
        for (int l = 1; l < c.levels; ++l) {
            check(c.level_pos[l] > c.level_pos[l - 1], c, "egry levels not increasing");
            check(grey_step_ok(c, &c.ink_values[(l - 1) * kInks], &c.ink_values[l * kInks]), c,
                  "egry darker towards white");
        }
        for (int v : c.ink_values) check(v >= 0 && v <= 255, c, "egry value beyond 8 bits");
    }
    if (c.family == kBase) {
        check(c.mlut.front() == 255 && c.mlut.back() == 0, c, "mlut does not run 255 to 0");
        for (int i = 1; i < kNodes; ++i) check(c.mlut[i] <= c.mlut[i - 1], c, "mlut not monotone");
        check(c.gmcn[255] == 255 && c.gmcn[0] == 0, c, "grey-balance curve ends");
        for (int x = 1; x < 256; ++x) check(c.gmcn[x] >= c.gmcn[x - 1] && c.gmcn[x] <= x, c, "grey-balance curve shape");
        for (int i = 1; i < kNodes; ++i) {
            int darker[kInks];
            int lighter[kInks];
            for (int ch = 0; ch < kInks; ++ch) {
                darker[ch] = c.cgry[(i - 1) * kInks + ch];
                lighter[ch] = c.cgry[i * kInks + ch];
            }
            check(grey_step_ok(c, darker, lighter), c, "cgry darker towards white");
        }
        if (c.id == 11) {
            const int start[6] = {0, 0, 1, 1, 2, 2};
            for (int x = 0; x < 6; ++x) check(c.gmcn[x] == start[x], c, "grey-balance curve of id 11");
            const int* h = kMedia[c.row->media].hue;
            check(h[0] == -25 && h[1] == 9 && h[2] == -29, c, "hue shifts of id 11");
        }
    }
}

// The written bytes, read back: header, directory (tags in their order,
// offsets inside and aligned, each chunk starting with its tag) and the
// values the print modes bind.
void check_bytes(const Container& c) {
    const std::vector<uint8_t>& b = c.bytes;
    auto u16 = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at)) | (static_cast<uint32_t>(u16(at + 2)) << 16); };
    check(b.size() > 24 && b[0] == 'T' && b[1] == 'A' && std::string(b.begin() + 14, b.begin() + 20) == "355000", c,
          "header");
    for (int i = 2; i < 14; ++i) check(b[i] == 0, c, "header zeros");
    std::vector<std::string> tags = {"rstp", "inkd", "cdbg", "mdbg", "gama", "encd", "clut"};
    if (c.family == kBase) tags.insert(tags.end(), {"mlut", "cgry", "gmcn", "hucn", "chcn", "dncn"});
    if (c.id != 64) tags.push_back("egry");
    check(u32(20) == tags.size(), c, "entry count");
    auto chunk = [&](const char* tag) -> size_t {
        for (size_t e = 0; e < tags.size(); ++e)
            if (tags[e] == tag) return u32(24 + 8 * e + 4);
        fail("container " + std::to_string(c.id) + ": no " + tag);
    };
    for (size_t e = 0; e < tags.size(); ++e) {
        const size_t entry = 24 + 8 * e;
        const size_t at = u32(entry + 4);
        check(std::string(b.begin() + entry, b.begin() + entry + 4) == tags[e], c, "directory order");
        check(at % 4 == 0 && at + 8 <= b.size() && std::string(b.begin() + at, b.begin() + at + 4) == tags[e], c,
              "chunk placement");
    }
    const size_t clut = chunk("clut");
    const uint8_t head[6] = {3, kInks, 3, kNodes, kNodes, kNodes};
    for (int i = 0; i < 6; ++i) check(b[clut + 4 + i] == head[i], c, "clut header");
    for (int i = 0; i < kInks; ++i) check(b[clut + 10 + i] == kCodes[i], c, "channel codes");
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < kNodes; ++i) check(b[clut + 16 + a * kNodes + i] == kPos[i], c, "node positions");
    check(u16(chunk("cdbg") + 4) == c.row->cdbg_a && u16(chunk("cdbg") + 6) == c.row->cdbg_b, c, "cdbg");
    check(u16(chunk("mdbg") + 4) == c.row->mdbg_a && u16(chunk("mdbg") + 6) == c.row->mdbg_b, c, "mdbg");
    check(u16(chunk("gama") + 4) == kGamma, c, "gama");
    for (int i = 0; i < 4; ++i) check(b[chunk("encd") + 4 + i] == 1, c, "encd");
    if (c.family == kBase) {
        check(b[chunk("chcn") + 4] == 20, c, "chcn");
        for (int i = 0; i < 4; ++i) check(b[chunk("dncn") + 4 + i] == 0, c, "dncn");
        check(b[chunk("mlut") + 7] == kNodes && b[chunk("cgry") + 7] == kNodes, c, "mlut and cgry nodes");
    }
    if (c.id != 64) {
        const size_t egry = chunk("egry");
        const uint8_t want[10] = {1, kInks, 3, static_cast<uint8_t>(ink_levels(c.id)), kGamma, 0, 8, 2, 0, 0};
        for (int i = 0; i < 10; ++i) check(b[egry + 4 + i] == want[i], c, "egry header");
    }
}

// --- output ------------------------------------------------------------------

void emit(FILE* f, const Container& c) {
    std::fprintf(f, "const unsigned char kContainer%d[%zu + 1] =", c.id, c.bytes.size());
    for (size_t i = 0; i < c.bytes.size(); ++i) {
        if (i % 48 == 0) std::fprintf(f, "%s\n    \"", i == 0 ? "" : "\"");
        const uint8_t b = c.bytes[i];
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') std::fputc(b, f);
        else std::fprintf(f, "\\%03o", b);
    }
    std::fprintf(f, "\";\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_color_containers <output.cpp>\n");
        return 2;
    }
    std::vector<Container> all;
    for (int family = kBase; family <= kTRgb; ++family) {
        for (const Row& row : kRows) {
            Container c = make_container(row, static_cast<Family>(family));
            check_container(c);
            c.bytes = serialise(c);
            check_bytes(c);
            all.push_back(std::move(c));
        }
    }
    if (all.size() != 80) fail("expected 80 containers");
    size_t total = 0;
    for (const Container& c : all) total += c.bytes.size();

    FILE* f = std::fopen(argv[1], "w");
    if (!f) return 1;
    std::fprintf(f,
                 "// Generated by gen_color_containers: the %zu colour containers of directory A\n"
                 "// (%zu bytes).\n"
                 "#include \"driver/resources/directory_a/color_container_data.h\"\n\n"
                 "namespace inkdrv::color_container_data {\n\nnamespace {\n\n",
                 all.size(), total);
    for (const Container& c : all) emit(f, c);
    std::fprintf(f, "}  // namespace\n\nconst ContainerEntry kContainers[] = {\n");
    for (const Container& c : all)
        std::fprintf(f, "    {%d, kContainer%d, %zu},\n", c.id, c.id, c.bytes.size());
    std::fprintf(f, "};\nconst size_t kContainerCount = %zu;\n\n}  // namespace inkdrv::color_container_data\n",
                 all.size());
    return std::fclose(f) == 0 ? 0 : 1;
}
