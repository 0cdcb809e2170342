// Region labelling and the operations on the region table.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "analyzer_probe.h"

using namespace inkdrv;

namespace {

// An analyser over a blank page of the map's size, its label map set from
// the rows ('#' foreground) and labelled.
struct Labelled {
    explicit Labelled(const std::vector<const char*>& rows)
        : t(synth::Page(int32_t(std::strlen(rows[0])), int32_t(rows.size()))) {
        t.probe.set_map(rows);
        EXPECT_EQ(t.probe.LabelRegions(), 0);
    }
    AnalyzerProbe& a() { return t.probe; }
    std::set<std::pair<int, int>> pixels_of(int32_t label) {
        std::set<std::pair<int, int>> out;
        for (int r = 0; r < t.page.height; ++r) {
            for (int c = 0; c < t.page.width; ++c) {
                if (t.probe.label(r, c) == label) out.emplace(r, c);
            }
        }
        return out;
    }
    PageUnderTest t;
};

TEST(AnalyzerLabels, RegionCountsOfSmallMaps) {
    struct Case {
        const char* what;
        std::vector<const char*> rows;
        int32_t regions;
    } cases[] = {
        {"empty", {"....", "....", "...."}, 0},
        {"diagonal pair", {"#...", ".#..", "...."}, 1},
        {"anti-diagonal pair", {"..#.", ".#..", "...."}, 1},
        {"two apart", {"#...", "....", "#..."}, 2},
        {"spaced checkerboard", {"#.#.", "....", "#.#.", "...."}, 4},
        {"U shape", {"#...#", "#...#", "#...#", "#####"}, 1},
        {"V joined late", {"#.....#", ".#...#.", "..#.#..", "...#..."}, 1},
        {"full", {"###", "###"}, 1},
    };
    for (const Case& c : cases) {
        Labelled l(c.rows);
        EXPECT_EQ(l.a().region_count(), c.regions) << c.what;
    }
}

TEST(AnalyzerLabels, BoxesAndPixelCounts) {
    Labelled l({"##....", "##..#.", "....#.", "......", ".#####"});
    ASSERT_EQ(l.a().region_count(), 3);
    const RegionRecord& a = l.a().region(2);
    EXPECT_EQ(a.top, 0); EXPECT_EQ(a.bottom, 1); EXPECT_EQ(a.left, 0); EXPECT_EQ(a.right, 1);
    EXPECT_EQ(a.pixels, 4);
    const RegionRecord& b = l.a().region(3);
    EXPECT_EQ(b.top, 1); EXPECT_EQ(b.bottom, 2); EXPECT_EQ(b.left, 4); EXPECT_EQ(b.right, 4);
    EXPECT_EQ(b.pixels, 2);
    const RegionRecord& c = l.a().region(4);
    EXPECT_EQ(c.top, 4); EXPECT_EQ(c.bottom, 4); EXPECT_EQ(c.left, 1); EXPECT_EQ(c.right, 5);
    EXPECT_EQ(c.pixels, 5);
}

// The scan lowers only the neighbours' own table entries, so a group can
// stay split: pixel (2,3) meets label 4 (already lowered to 2) and label 3,
// takes 3, and nothing joins 3 to 2.
TEST(AnalyzerLabels, SingleScanKeepsUnjoinedGroupsApart) {
    Labelled l({"#...#", "#.#.#", ".#.#."});
    ASSERT_EQ(l.a().region_count(), 2);
    EXPECT_EQ(l.pixels_of(2), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 2}, {2, 1}}));
    EXPECT_EQ(l.pixels_of(3), (std::set<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 3}}));
    EXPECT_EQ(l.a().region(2).pixels, 4);
    EXPECT_EQ(l.a().region(3).pixels, 3);
}

TEST(AnalyzerLabels, StrayValuesAreBackground) {
    PageUnderTest t(synth::Page(4, 2));
    t.probe.set_map({"#..#", "...."});
    t.probe.set_label(1, 1, 1234567);
    ASSERT_EQ(t.probe.LabelRegions(), 0);
    EXPECT_EQ(t.probe.region_count(), 2);
    EXPECT_EQ(t.probe.label(1, 1), 0);
}

TEST(AnalyzerLabels, RelabelMovesMarksOrErases) {
    const std::vector<const char*> rows = {"##....#", "##....#", ".......", "....###"};
    {
        Labelled l(rows);  // regions 2 (2x2), 3 (column 6), 4 (bottom bar)
        const RegionRecord before = l.a().region(2);
        l.a().RelabelRegion(2, 1);
        EXPECT_EQ(l.a().label(0, 0), 1);
        EXPECT_EQ(l.a().region(2).pixels, before.pixels);
        EXPECT_EQ(l.a().region(2).right, before.right);
    }
    {
        Labelled l(rows);
        l.a().RelabelRegion(2, 0);
        EXPECT_EQ(l.a().label(1, 1), 0);
        const RegionRecord& r = l.a().region(2);
        EXPECT_EQ(r.top, 4); EXPECT_EQ(r.bottom, -1); EXPECT_EQ(r.left, 7); EXPECT_EQ(r.right, -1);
        EXPECT_EQ(r.pixels, 0);
    }
    {
        Labelled l(rows);
        l.a().RelabelRegion(2, 4);
        EXPECT_EQ(l.a().label(0, 0), 4);
        const RegionRecord& r = l.a().region(4);
        EXPECT_EQ(r.top, 0); EXPECT_EQ(r.bottom, 3); EXPECT_EQ(r.left, 0); EXPECT_EQ(r.right, 6);
        EXPECT_EQ(r.pixels, 7);
        EXPECT_EQ(l.a().region(2).pixels, 0);
        // Labels that name no region change nothing.
        l.a().RelabelRegion(9, 3);
        l.a().RelabelRegion(3, 9);
        l.a().RelabelRegion(3, -1);
        EXPECT_EQ(l.a().region(3).pixels, 2);
    }
}

TEST(AnalyzerLabels, DropSmallRegionErasesOnlySmallOnes) {
    // Small size 2 at the synthetic settings: boxes below 2 x 2 are erased.
    Labelled l({"#....##", ".....##", "......."});
    ASSERT_EQ(l.a().small_size(), 2);
    EXPECT_EQ(l.a().DropSmallRegion(3), 0);
    EXPECT_EQ(l.a().DropSmallRegion(2), 1);
    EXPECT_EQ(l.a().label(0, 0), 0);
    EXPECT_EQ(l.a().DropSmallRegion(0), 0);
}

TEST(AnalyzerLabels, AbsorbAroundMergesInsideItsBox) {
    // A frame (region 2) with two objects inside; a dot two pixels out on
    // the ring is small and erased on the way.
    Labelled l({
        "............",
        "............",
        "..########..",
        "..#......#..",
        "..#.##...#..",
        "..#......#..",
        "..#....#.#..",
        "..#......#..",
        "..########.#",
        "............",
        "............",
    });
    ASSERT_EQ(l.a().region_count(), 4);
    l.a().AbsorbAround(2);
    EXPECT_EQ(l.a().label(4, 4), 2);
    EXPECT_EQ(l.a().label(6, 7), 2);
    EXPECT_EQ(l.a().label(8, 11), 0);
    EXPECT_EQ(l.a().region(2).pixels, 26 + 3);
}

TEST(AnalyzerLabels, AbsorbAroundStopsAtALargeObjectOnTheRing) {
    // The ring two pixels out meets a dot (small, erased on the way) and
    // then a bar three pixels high (not small): nothing is absorbed.
    Labelled l({
        "....#.....",
        "..........",
        "..######..",
        "..#....#..",
        "..#.##.#.#",
        "..#....#.#",
        "..######.#",
        "..........",
    });
    ASSERT_EQ(l.a().region_count(), 4);
    const int32_t frame = l.a().label(2, 2), inner = l.a().label(4, 4), bar = l.a().label(4, 9);
    l.a().AbsorbAround(frame);
    EXPECT_EQ(l.a().label(0, 4), 0);
    EXPECT_EQ(l.a().label(4, 4), inner);
    EXPECT_EQ(l.a().label(5, 9), bar);
    EXPECT_EQ(l.a().region(frame).pixels, 18);
    EXPECT_EQ(l.a().region(inner).pixels, 2);
}

TEST(AnalyzerLabels, AbsorbAroundAtThePageCorner) {
    // Only the ring row below and the ring column right lie on the page.
    Labelled l({"######..", "#....#..", "#.#..#..", "#....#..", "######..", "........",
                "........"});
    ASSERT_EQ(l.a().region_count(), 2);
    l.a().AbsorbAround(2);
    EXPECT_EQ(l.a().label(2, 2), 2);
    EXPECT_EQ(l.a().region(2).pixels, 19);
}

TEST(AnalyzerLabels, AbsorbAroundRotatedCoversTheTiltedFrame) {
    // A 40 x 20 rectangle tilted by 0.2 rad with one small object inside.
    synth::Page page(80, 60);
    PageUnderTest t(std::move(page));
    std::vector<std::string> rows(60, std::string(80, '.'));
    AreaRecord area{};
    area.left = 10, area.top = 5, area.cornerX = 4, area.cornerY = 0;
    area.rotWidth = 40, area.rotHeight = 20, area.angle = 0.2;
    const double ca = std::cos(0.2), sa = std::sin(0.2);
    auto put = [&](double u, double v) {
        const int c = int(14 + u * ca - v * sa + 0.5), r = int(5 + u * sa + v * ca + 0.5);
        rows[size_t(r)][size_t(c)] = '#';
    };
    for (int u = 0; u < 40; ++u) put(u, 0), put(u, 19);
    for (int v = 0; v < 20; ++v) put(0, v), put(39, v);
    rows[20][30] = rows[20][31] = rows[21][30] = '#';  // inside the frame
    std::vector<const char*> ptrs;
    for (auto& r : rows) ptrs.push_back(r.c_str());
    t.probe.set_map(ptrs);
    ASSERT_EQ(t.probe.LabelRegions(), 0);
    ASSERT_EQ(t.probe.region_count(), 2);
    t.probe.AbsorbAroundRotated(area, 2);
    EXPECT_EQ(t.probe.label(20, 30), 2);
    EXPECT_EQ(t.probe.region(3).pixels, 0);
}

}  // namespace
