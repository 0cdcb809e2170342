// The preview check: the test chart printed through inkprint and the
// library in every mode of the compiled mode tables, the stream decoded by
// the independent decoder and compared with the chart: every ramp's ink
// coverage rising step by step, the primaries and secondaries on their own
// inks, no dot on white, the page and the chart where they were asked.
//
// Every mode must print: both halftone engines and all their variants are
// in the library, so a page that does not print fails, naming the engine
// and the step that refused.  PreviewModes.List prints every mode's page in
// one table.
//
// The same check runs over a separating test double behind the band
// processor, which shows that the whole path (host rows, band walk, weave,
// stream, decoder, review) reads a right page as right and catches a wrong
// one: swapped inks, dots on white, a ramp that folds back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "preview.h"
#include "separation_double.h"

namespace inkdrv::preview {
namespace {

const char* const kPaper = "A6";

// About 1.2 x 0.8 inches at the mode's input resolution (3.6 x 2.4 inches
// at 120 dpi, so that its gutters still span a few rows).
inkchart::Chart ChartFor(const Mode& m) {
    const int32_t in = m.row->input_res;
    return in <= 120 ? inkchart::MakeChart(432, 288) : inkchart::MakeChart(in * 6 / 5, in * 4 / 5);
}


std::string ProblemsText(const Review& r) {
    std::string s;
    for (const std::string& p : r.problems) s += "\n  " + p;
    return s;
}

class ModePreview : public ::testing::TestWithParam<Mode> {};

TEST_P(ModePreview, PageMatchesTheChart) {
    const Mode& mode = GetParam();
    const inkchart::Chart chart = ChartFor(mode);
    const Printed printed = PrintChart(mode, chart, kPaper, Backend::kLibrary);
    ASSERT_EQ(printed.exit, 0) << FailureReason(mode, printed);
    const Review review = ReviewPage(mode, chart, printed);
    EXPECT_TRUE(review.problems.empty()) << mode.Text() << ":" << ProblemsText(review);
    std::cout << review.summary << "\n";
}

std::string ModeName(const ::testing::TestParamInfo<Mode>& info) { return info.param.Name(); }

INSTANTIATE_TEST_SUITE_P(CompiledModes, ModePreview, ::testing::ValuesIn(CompiledModes()), ModeName);

// Every mode of the compiled tables prints: the table of what each page
// used (engine, planes, inks) on the smallest chart.
TEST(PreviewModes, List) {
    int printing = 0;
    std::string table;
    const inkchart::Chart chart = inkchart::MakeChart(inkchart::kMinWidth, inkchart::kMinHeight);
    for (const Mode& mode : CompiledModes()) {
        const Printed printed = PrintChart(mode, chart, kPaper, Backend::kLibrary);
        if (printed.exit == 0) {
            ++printing;
            table += "  prints  " + mode.Text() + " [" + EngineName(printed) + " engine, " +
                     std::to_string(printed.seen.planes) + " planes of " +
                     std::to_string(printed.seen.bits_per_pixel) + " bits]\n";
        } else {
            table += "  FAILS   " + FailureReason(mode, printed) + "\n";
            ADD_FAILURE() << FailureReason(mode, printed);
        }
    }
    std::cout << "Modes of the compiled mode tables: " << printing << " of " << CompiledModes().size()
              << " print\n"
              << table;
}

// --- The check over the separating double -----------------------------------

std::vector<Mode> DoubleModes() {
    // The first mode of every pair of print resolutions, in colour, in grey
    // with the black ink alone and in grey with the colour inks.
    std::vector<Mode> picked;
    auto kind = [](const Mode& m) { return m.color ? 0 : m.row->media == 1 ? 1 : 2; };
    for (const Mode& m : CompiledModes()) {
        const bool seen = std::any_of(picked.begin(), picked.end(), [&](const Mode& p) {
            return kind(p) == kind(m) && p.row->print_hres == m.row->print_hres && p.row->print_vres == m.row->print_vres;
        });
        if (!seen) picked.push_back(m);
    }
    return picked;
}

class DoublePreview : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override { Faults() = SeparationFaults{}; }
    void TearDown() override { Faults() = SeparationFaults{}; }
};

TEST_P(DoublePreview, TheCheckPassesARightPage) {
    const Mode& mode = GetParam();
    const inkchart::Chart chart = ChartFor(mode);
    const Printed printed = PrintChart(mode, chart, kPaper, Backend::kSeparationDouble);
    const Review review = ReviewPage(mode, chart, printed);
    EXPECT_TRUE(review.problems.empty()) << mode.Text() << ":" << ProblemsText(review);
    std::cout << review.summary << "\n";
}

INSTANTIATE_TEST_SUITE_P(Resolutions, DoublePreview, ::testing::ValuesIn(DoubleModes()), ModeName);

bool HasProblem(const Review& r, const std::string& text) {
    return std::any_of(r.problems.begin(), r.problems.end(),
                       [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

TEST(DoublePreviewFaults, TheCheckCatchesAWrongPage) {
    Mode mode;
    for (const Mode& m : CompiledModes())
        if (m.color && m.media == "LUDRA" && m.quality == "SFINE720") mode = m;
    ASSERT_NE(mode.row, nullptr);
    const inkchart::Chart chart = ChartFor(mode);
    struct Case {
        const char* name;
        SeparationFaults faults;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"cyan and magenta swapped",
         {true, false, false},
         {"cyan prints too little cyan", "cyan prints magenta", "red prints cyan", "green prints magenta"}},
        {"dots on white paper", {false, true, false}, {"of the chart prints", "(white) prints"}},
        {"a ramp folding back", {false, false, true}, {"cyan 8: coverage", "magenta 8: coverage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faults() = c.faults;
        const Printed printed = PrintChart(mode, chart, kPaper, Backend::kSeparationDouble);
        const Review review = ReviewPage(mode, chart, printed);
        for (const std::string& e : c.expected) EXPECT_TRUE(HasProblem(review, e)) << e << ":" << ProblemsText(review);
    }
    Faults() = SeparationFaults{};
}

}  // namespace
}  // namespace inkdrv::preview
