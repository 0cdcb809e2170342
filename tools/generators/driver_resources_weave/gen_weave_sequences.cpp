// Writes the feed-sequence list (resource 101) and the dot-mask-sequence list
// (resource 102) of the weave directory, checks that the weaves they make
// print every line exactly once per column phase, and fails (exit 1, no
// output) when a check breaks.
//
// Formats: {count; count x {id; n; n values}}, little-endian signed 16-bit
// values; 116 feed sequences (ids 0 to 115), 98 mask sequences (ids 0 to
// 97).  Feed sequences hold 1 to 64 values, mask sequences 2 to 152; every
// designed feed is 1 to 64 lines (the given bodies without interleaving jump
// further).  Masks of weaves with fewer than 5 column phases are one byte
// (the engine copies the low byte into the high byte when it loads them).
//
// How a weave prints.  A head of nozzles spaced `pitch` lines apart prints,
// in one pass, the lines head + j x pitch.  With D column phases every line
// is printed by D passes, each printing one phase of its columns (a 16-bit
// mask; the D masks of a line are disjoint and OR to 0xFFFF).  Over a long
// stretch, N active nozzles and a mean feed f give N / f passes per line, so
// the mean body feed is N / D: 85 / 1, 76 / 2, 80 / 4, 88 / 8.  The feeds must
// also spread the head lines evenly over the pitch residues, and the passes
// that meet one line must carry different phases.
//
// Design, by weave (zone rows and zone tables of the directory):
// - Bodies (checked by simulating an endless body: every line is met by
//   exactly D passes through the active nozzles, and their masks are
//   disjoint and complete):
//     86  {268, 1, 1}: no weave, pitch 3, 90 nozzles: three passes one line
//         apart, then a jump of a whole head (given).
//     87  {85}: 85 main nozzles at pitch 3 or 6, one phase; 85 is prime to
//         both pitches, so the head lines run through every residue (given).
//     102 {359, 1}: no weave, pitch 2, 180 nozzles (given).
//     110 {34, 39, 40, 39}: 76 nozzles, 2 phases, pitch 6; over 12 passes
//         every residue is met twice, by passes of different parity, which
//         is what the default masks of a 2-phase body need (given).
//     115 24 feeds from 15 to 22, mean 20: 80 nozzles, 4 phases, pitch 6.
//         Found by a deterministic search: over one period each of the six
//         residues is met four times, as evenly spaced as the search finds,
//         and no two consecutive passes share a residue.
//     91  {11}: 88 nozzles, 8 phases, pitch 6 (11 is prime to 6).
//     95  {11}: 88 nozzles, 8 phases, pitch 12 (11 is prime to 12).
// - Top transitions (68, 35, 83, 98, 94) are {1}: pitch x D passes one line
//   apart, so that every residue is met D times in a row with the phases in
//   order.  The engine drops the bottom nozzles of these passes that the body
//   will print; the top region is thus printed in full without the paper
//   moving more than one line at a time.
// - Bottom transitions and extra zones (107, 108, 109, 84, 66, 111 and 35,
//   83 where they also serve a bottom) are {1}: the mirror image of the top:
//   the bottom fit places them, and the engine hands the body's masks on to
//   them.
// - Masks: pass k of a top transition prints phase (k / pitch) mod D (87, 89,
//   96).  A body's first pass on each residue continues with the phase after
//   the last one the top transition gave that residue, then the phases go on
//   in order (77, 82, 97); this is checked by simulating the seam between the
//   top transition and the body for each weave that uses the sequence.  The
//   seam assumes the body starts where the engine first tries it (the last
//   top pass plus the body's first feed); the generator runs the engine's
//   body-start search for every weave whose top transition has pitch x D
//   passes and checks that it succeeds there.  The 2880 x 1440 weaves have
//   153 top passes (more than pitch x D = 96, so no search): every residue
//   gets 12 or 13 of them, the engine lets only the last ones that a line
//   needs print it, and 82 goes on from the phase each residue had last.
//   97 gives the four passes that meet one residue in a period the phases
//   0 to 3 in the order they come.  80 and 90 are given.
// - Ids that no weave reaches are {1} (feeds) and {0x33, 0xCC} (masks).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "table_writer.h"

namespace {

using Seq = std::vector<int>;

bool g_failed = false;

void check(bool ok, const char* what, int id) {
    if (!ok) {
        std::fprintf(stderr, "gen_weave_sequences: %s (sequence %d)\n", what, id);
        g_failed = true;
    }
}

int mod(long long a, int m) { return static_cast<int>(((a % m) + m) % m); }

// The 2-bit masks of one phase: D = 4 as one byte, D = 8 as two bytes.
int phase_mask(int phases, int phase) {
    static const int kFour[4] = {0x03, 0x0C, 0x30, 0xC0};
    static const int kEight[8] = {0xC000, 0x3000, 0x0C00, 0x0300, 0x00C0, 0x0030, 0x000C, 0x0003};
    return phases == 4 ? kFour[phase] : kEight[phase];
}

int widen(int mask, int phases) { return phases < 5 ? ((mask & 0xFF) << 8) | (mask & 0xFF) : mask & 0xFFFF; }

// Deterministic 32-bit generator (xorshift) for the feed search.
struct Rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

// 24 feeds from 15 to 22 with mean 20 for 80 nozzles, 4 phases, pitch 6.
Seq search_feed115() {
    const int n = 24, pitch = 6, phases = 4, total = 480;
    Rng rng{0x2545F491u};
    Seq best;
    long best_score = -1;
    for (int attempt = 0; attempt < 200000; ++attempt) {
        Seq f(n, 20);
        // Random moves that keep the sum: +d on one, -d on another.
        for (int m = 0; m < 40; ++m) {
            const int a = static_cast<int>(rng.next() % n), b = static_cast<int>(rng.next() % n);
            const int d = 1 + static_cast<int>(rng.next() % 3);
            if (a == b || f[a] + d > 22 || f[b] - d < 15) continue;
            f[a] += d;
            f[b] -= d;
        }
        int sum = 0;
        for (int v : f) sum += v;
        if (sum != total) continue;
        // Residues of the head lines of passes 1..n (pass k moves by f[k mod n]).
        std::vector<int> res(n);
        long long h = 0;
        bool ok = true;
        int count[6] = {};
        for (int k = 1; k <= n; ++k) {
            h += f[k % n];
            res[k % n] = mod(h, pitch);
            ++count[res[k % n]];
        }
        for (int r = 0; r < pitch; ++r) ok = ok && count[r] == phases;
        for (int k = 0; k < n && ok; ++k) ok = res[k] != res[(k + 1) % n];
        if (!ok) continue;
        // Score: the smallest cyclic gap between two passes on one residue.
        long score = 0;
        int min_gap = n;
        for (int k = 0; k < n; ++k)
            for (int d = 1; d < n; ++d)
                if (res[(k + d) % n] == res[k]) {
                    if (d < min_gap) min_gap = d;
                    break;
                }
        score = min_gap * 1000;
        int spread = 0;
        for (int v : f) spread += (v - 20) * (v - 20);
        score -= spread;
        if (score > best_score) {
            best_score = score;
            best = f;
        }
    }
    return best;
}

// Phases of the body passes that continue a top transition of `top_passes`
// passes of feed 1, the first body pass `seam` lines below the top's first
// pass, the body moving by `feeds`.  Pass k of the body gets the phase after
// the last phase its residue had, counting the earlier body passes on it.
Seq body_masks_after_top(int pitch, int phases, int top_passes, long long seam, const Seq& feeds,
                         int length) {
    std::vector<int> last(pitch, -1);
    for (int k = 0; k < top_passes; ++k) last[mod(k, pitch)] = (k / pitch) % phases;
    Seq masks;
    long long h = seam;
    for (int k = 0; k < length; ++k) {
        if (k > 0) h += feeds[k % feeds.size()];
        const int r = mod(h, pitch);
        last[r] = (last[r] + 1) % phases;
        masks.push_back(phase_mask(phases, last[r]));
    }
    return masks;
}

Seq top_masks(int pitch, int phases) {
    Seq m;
    for (int k = 0; k < pitch * phases; ++k) m.push_back(phase_mask(phases, (k / pitch) % phases));
    return m;
}

// The mask of pass k of a zone: its sequence, or the default pair of a
// one- or two-phase zone (0x3333 for even k, 0xCCCC for odd k).
int mask_of(const Seq* masks, int phases, long long k) {
    if (masks && !masks->empty()) return widen((*masks)[static_cast<size_t>(k % masks->size())], phases);
    if (phases == 1) return 0xFFFF;
    return (k % 2 == 0) ? 0x3333 : 0xCCCC;
}

// An endless body: every line between two far passes is met by exactly
// `phases` passes through nozzles [first, first + nozzles) whose masks are
// disjoint and complete.
void check_body(int id, const Seq& feeds, const Seq* masks, int pitch, int first, int nozzles,
                int phases) {
    long long sum = 0;
    for (int v : feeds) sum += v;
    check(sum * phases == static_cast<long long>(nozzles) * static_cast<long long>(feeds.size()),
          "mean body feed is not nozzles / phases", id);
    const int passes = 2000;
    std::vector<long long> head(passes);
    head[0] = 0;
    for (int k = 1; k < passes; ++k) head[k] = head[k - 1] + feeds[k % feeds.size()];
    const long long from = head[passes / 4] , to = head[passes / 2];
    for (long long line = from; line < to; ++line) {
        int met = 0, got = 0;
        bool overlap = false;
        for (int k = 0; k < passes; ++k) {
            const long long d = line - head[k] - static_cast<long long>(first) * pitch;
            if (d < 0 || d % pitch != 0 || d / pitch >= nozzles) continue;
            const int m = mask_of(masks, phases, k);
            if (got & m) overlap = true;
            got |= m;
            ++met;
        }
        check(met == phases, "a body line is not met by one pass per phase", id);
        check(!overlap && got == 0xFFFF, "the masks of a body line overlap or leave columns out", id);
        if (g_failed) return;
    }
}

// The seam between a top transition of feed 1 and its body: walking the top
// passes and then the body passes, the passes on every residue carry the
// phases in order, so any D of them in a row print each column once.
void check_seam(int id, const Seq& top_mask_seq, int top_passes, long long seam, const Seq& body_feeds,
                const Seq& body_masks, int pitch, int phases) {
    std::vector<int> last(pitch, -1);
    for (int k = 0; k < top_passes; ++k) {
        const int r = mod(k, pitch);
        const int m = widen(top_mask_seq[k % top_mask_seq.size()], phases);
        const int expect = last[r] < 0 ? m : widen(phase_mask(phases, (last[r] + 1) % phases), phases);
        check(m == expect, "top transition phases out of order", id);
        for (int p = 0; p < phases; ++p)
            if (widen(phase_mask(phases, p), phases) == m) last[r] = p;
    }
    long long h = seam;
    for (int k = 0; k < 4 * static_cast<int>(body_masks.size()); ++k) {
        if (k > 0) h += body_feeds[k % body_feeds.size()];
        const int r = mod(h, pitch);
        const int m = widen(body_masks[k % body_masks.size()], phases);
        check(m == widen(phase_mask(phases, (last[r] + 1) % phases), phases),
              "body phases do not continue the top transition", id);
        last[r] = (last[r] + 1) % phases;
    }
}

// The engine's body-start search, for a top transition of `top_passes`
// passes of feed 1 followed by the body: the lines T[i] just below top pass
// i (i < N = pitch x phases) must each be met by at least phases - (N - i -
// 1) / pitch of the first N body passes through nozzles [first, nozzles).
// The body is placed at the first position the engine tries (the head line
// of the last top pass plus the body's first feed), which the mask seams
// above assume.
void check_body_start(int id, int pitch, int phases, int first, int nozzles, int top_passes,
                      const Seq& body_feeds) {
    const int n = pitch * phases;
    const long long start = (top_passes - 1) + body_feeds[0];
    std::vector<long long> body(n + 1);
    body[1] = start;
    for (int k = 2; k <= n; ++k) body[k] = body[k - 1] + body_feeds[(k - 1) % body_feeds.size()];
    for (int i = 0; i < n; ++i) {
        const long long t = i + static_cast<long long>(pitch) * nozzles;
        const int need = phases - (n - i - 1) / pitch;
        int met = 0;
        for (int k = 1; k <= n; ++k) {
            const long long d = t - body[k];
            if (d >= 0 && d % pitch == 0 && d / pitch >= first && d / pitch < nozzles) ++met;
        }
        check(met >= need, "the body-start search fails at the first position", id);
    }
}

std::vector<uint8_t> sequence_list(int count, const std::map<int, Seq>& given, const Seq& unused) {
    std::vector<uint8_t> out;
    put16(out, count);
    for (int id = 0; id < count; ++id) {
        const auto it = given.find(id);
        const Seq& s = it == given.end() ? unused : it->second;
        put16(out, id);
        put16(out, static_cast<int>(s.size()));
        for (int v : s) put16(out, v);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_weave_sequences <output.cpp>\n");
        return 2;
    }
    std::map<int, Seq> feeds, masks;
    const Seq one = {1};

    // Given values.
    feeds[86] = {268, 1, 1};
    feeds[87] = {85};
    feeds[102] = {359, 1};
    feeds[110] = {34, 39, 40, 39};
    masks[80] = {0xC0, 0x30, 0x0C, 0x03, 0x0C, 0x03, 0xC0, 0x30};
    masks[90] = {0x33, 0x33, 0xCC, 0xCC};

    // Bodies.
    feeds[115] = search_feed115();
    feeds[91] = {11};
    feeds[95] = {11};
    // Top transitions, bottom transitions and extra zones.
    for (int id : {68, 35, 83, 98, 94, 107, 108, 109, 84, 66, 111}) feeds[id] = one;

    // Masks of the top transitions: pitch x phases passes, phase k / pitch.
    masks[96] = top_masks(6, 4);
    masks[87] = top_masks(6, 8);
    masks[89] = top_masks(12, 8);
    // Bodies after a full top transition (pitch x phases passes of feed 1):
    // the body's first pass lies (passes - 1) + first body feed below the
    // top's first pass.
    masks[97] = body_masks_after_top(6, 4, 24, 23 + feeds[115][0], feeds[115], 24);
    masks[77] = body_masks_after_top(6, 8, 48, 47 + 11, feeds[91], 48);
    // The 2880 x 1440 weaves have a top transition of 153 passes, longer
    // than one cycle of 96.
    masks[82] = body_masks_after_top(12, 8, 153, 152 + 11, feeds[95], 96);

    // Checks.
    for (const auto& [id, s] : feeds) {
        check(!s.empty() && s.size() <= 64, "feed sequence length", id);
        for (int v : s) check(v >= 1 && (v <= 64 || id == 86 || id == 87 || id == 102), "feed value", id);
    }
    for (const auto& [id, s] : masks) {
        check(s.size() >= 2 && s.size() <= 152, "mask sequence length", id);
        for (int v : s) check(v > 0 && v <= 0xFFFF, "mask value", id);
    }
    {
        const Seq& f = feeds[115];
        check(f.size() == 24, "sequence 115 holds 24 feeds", 115);
        for (int v : f) check(v >= 15 && v <= 22, "sequence 115 feeds lie from 15 to 22", 115);
    }
    // Bodies: (feeds, masks, pitch, first active nozzle, active nozzles, phases).
    check_body(86, feeds[86], nullptr, 3, 0, 90, 1);
    check_body(87, feeds[87], nullptr, 3, 0, 85, 1);
    check_body(87, feeds[87], nullptr, 6, 0, 85, 1);
    check_body(110, feeds[110], nullptr, 6, 0, 76, 2);
    check_body(115, feeds[115], &masks[97], 6, 0, 80, 4);
    check_body(91, feeds[91], &masks[77], 6, 2, 88, 8);
    check_body(95, feeds[95], &masks[82], 12, 2, 88, 8);
    // Seams between top transitions and bodies.
    check_seam(97, masks[96], 24, 23 + feeds[115][0], feeds[115], masks[97], 6, 4);
    check_seam(77, masks[87], 48, 47 + 11, feeds[91], masks[77], 6, 8);
    check_seam(82, masks[89], 153, 152 + 11, feeds[95], masks[82], 12, 8);
    // Body-start searches of the weaves whose top transition has pitch x
    // phases passes (weave: pitch, phases, first nozzle, nozzles, body feeds).
    check_body_start(208, 3, 1, 0, 90, 3, feeds[87]);
    check_body_start(209, 6, 1, 0, 90, 6, feeds[87]);
    check_body_start(206, 3, 1, 0, 90, 3, {85});
    check_body_start(210, 6, 2, 0, 90, 12, feeds[110]);
    check_body_start(224, 6, 4, 0, 90, 24, feeds[115]);
    check_body_start(212, 6, 8, 2, 90, 48, feeds[91]);
    if (g_failed) return 1;

    const std::vector<uint8_t> feed_list = sequence_list(116, feeds, one);
    const std::vector<uint8_t> mask_list = sequence_list(98, masks, {0x33, 0xCC});
    FILE* f = std::fopen(argv[1], "w");
    if (!f) return 1;
    std::fprintf(f,
                 "// Generated by gen_weave_sequences: feed and dot-mask sequences of the\n"
                 "// weave directory.\n"
                 "#include \"driver/resources/weave/weave_data.h\"\n\n"
                 "namespace inkdrv::weave_data {\n\n");
    emit(f, "kFeedSequenceList", feed_list);
    emit(f, "kMaskSequenceList", mask_list);
    std::fprintf(f, "}  // namespace inkdrv::weave_data\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
