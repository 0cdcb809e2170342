// Page analyser throughput on A4 pages at 300 dpi (2480 x 3508 pixels):
//   BinarizeAndLabel  grey image, background check, binarisation, labelling
//   AnalyzeText       the whole analysis of a page of skewed text
//   AnalyzePhotos     the whole analysis of a page with two photos and text
//   AnalyzeNoise/N    the whole analysis of a page of random colour noise,
//                     A4 at N x 75 dpi (the time grows with the pixels)
// Counter: pixels per second.
#include <benchmark/benchmark.h>

#include "analyzer/page_analyzer.h"
#include "synthetic_page.h"

namespace {

// Times the page analyser on synthetic pages that are drawn before the timed loops start. The text
// and photo pages are built once and shared by reference, while each noise run draws its own page.
// Every iteration constructs a new analyser, so its set-up and destruction count in the measured
// time.
constexpr int32_t kWidth = 2480, kHeight = 3508;

class Steps : public inkdrv::PageAnalyzer {
public:
    using PageAnalyzer::PageAnalyzer;
    // Each step runs only while the status is 0; the first non-zero status skips the rest and is
    // returned.
    int16_t binarize_and_label() {
        int16_t st = MakeGrayImage();
        if (st == 0) st = CheckBackground();
        // The background question comes after CheckBackground has returned 0, and its answer picks
        // one of the two binarisers.
        if (st == 0) st = IsUniformBackground() ? BinarizeFixed() : BinarizeAdaptive();
        if (st == 0) st = LabelRegions();
        return st;
    }
};

// The dpi is set to 300 whatever the pixel size, so the smaller noise pages are analysed as 300
// dpi too.
inkdrv::AnalyzerParams params_300(const synth::Page& page) {
    inkdrv::AnalyzerParams p = synth::page_params(page);
    p.dpi = 300;
    return p;
}

const synth::Page& text_page() {
    static const synth::Page page = [] {
        synth::Page p(kWidth, kHeight);
        // The blocks start at rows 200, 1000, 1800 and 2600, with seeds 1 to 4.
        for (int block = 0; block < 4; ++block) {
            synth::TextBlock t;
            t.x = 250, t.y = 200 + block * 800, t.width = 1900, t.lines = 45, t.angleDeg = 2;
            t.seed = uint32_t(block + 1);
            synth::draw_text(p, t);
        }
        return p;
    }();
    return page;
}

const synth::Page& photo_page() {
    static const synth::Page page = [] {
        synth::Page p(kWidth, kHeight);
        synth::PhotoBlock a;
        // Before its tilt this photo ends at row 1300 and the next starts at 1700, which leaves
        // 400 rows for the skew.
        a.x = 300, a.y = 300, a.width = 1500, a.height = 1000, a.angleDeg = 4, a.tint[0] = 20,
        a.tint[2] = -20;
        synth::draw_photo(p, a);
        synth::PhotoBlock b;
        b.x = 300, b.y = 1700, b.width = 1200, b.height = 800, b.seed = 3;
        synth::draw_photo(p, b);
        synth::TextBlock t;
        t.x = 250, t.y = 2700, t.width = 1900, t.lines = 40;
        synth::draw_text(p, t);
        return p;
    }();
    return page;
}


void BinarizeAndLabel(benchmark::State& state) {
    const inkdrv::AnalyzerParams p = params_300(text_page());
    for (auto _ : state) {
        Steps a(&p, inkdrv::EdgeMargins{});
        benchmark::DoNotOptimize(a.binarize_and_label());
    }
    // kIsRate divides the total by the elapsed time; one page counts 2480 x 3508 = 8,699,840
    // pixels.
    state.counters["pixels/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

void Analyze(benchmark::State& state, const synth::Page& page) {
    const inkdrv::AnalyzerParams p = params_300(page);
    for (auto _ : state) {
        inkdrv::PageAnalyzer a(&p, inkdrv::EdgeMargins{});
        inkdrv::AnalysisResult res{};
        benchmark::DoNotOptimize(a.Analyze(&res));
    }
    state.counters["pixels/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

void AnalyzeText(benchmark::State& state) { Analyze(state, text_page()); }
void AnalyzePhotos(benchmark::State& state) { Analyze(state, photo_page()); }
void AnalyzeNoise(benchmark::State& state) {
    // Multiplying before dividing keeps the sizes exact: N = 1 gives 620 x 877, N = 2 gives 1240 x
    // 1754.
    const int32_t w = kWidth * int32_t(state.range(0)) / 4, h = kHeight * int32_t(state.range(0)) / 4;
    synth::Page page(w, h);
    // The constant seed keeps the noise comparable between runs.
    synth::fill_noise(page, 12345);
    const inkdrv::AnalyzerParams p = params_300(page);
    for (auto _ : state) {
        inkdrv::PageAnalyzer a(&p, inkdrv::EdgeMargins{});
        inkdrv::AnalysisResult res{};
        benchmark::DoNotOptimize(a.Analyze(&res));
    }
    state.counters["pixels/s"] = benchmark::Counter(double(w) * h * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BinarizeAndLabel)->Unit(benchmark::kMillisecond);
BENCHMARK(AnalyzeText)->Unit(benchmark::kMillisecond);
BENCHMARK(AnalyzePhotos)->Unit(benchmark::kMillisecond);
// Arguments 1, 2 and 4 give 1/16, 1/4 and all of the full page's pixels.
BENCHMARK(AnalyzeNoise)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
