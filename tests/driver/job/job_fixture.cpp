/*
 * Stands in for the two parties a print job drives, a weave engine and a band processor, and
 * records their calls in two logs shared by the whole test program. A fake processor fills the
 * geometry's lines and feeds them to the sink; rows that reach the engine's put call are copied
 * into the engine log. The same logs hold the failure switches, so a test assigns fresh logs first
 * and then sets the switches it wants.
 */
#include "job_fixture.h"

namespace inkdrv::testing {

namespace {

EngineLog g_engine;
ProcessorLog g_processors;
// Any non-null value serves as the handle, because the fakes never dereference it.
WEAVE_CONTEXT_STRUCT_tag* const kContext = reinterpret_cast<WEAVE_CONTEXT_STRUCT_tag*>(0x1000);

int Open2(WEAVE_CONTEXT_STRUCT_tag** context, TAG_HEAD, uint16_t, uint16_t, TAG_MEDIA, uint32_t,
          uint32_t, uint32_t, long, HOST_BLOCK_STRUCT_tag*, const PAGE_INFO_STRUCT_tag*) {
    // Counts refusals still to come: 1 fails one open and lets the next through. A refused open is
    // not added to opens.
    if (g_engine.fail_open > 0) {
        --g_engine.fail_open;
        return 0;
    }
    ++g_engine.opens;
    *context = kContext;
    return 1;
}

int PutLines(WEAVE_CONTEXT_STRUCT_tag*, const RASTER_INPUT_STRUCT_tag* input, int end, int,
             int blank) {
    const LINE_BLOCK_STRUCT_tag* b = LineBlockOf(*input);
    if (end) {
        ++g_engine.drains;
        // Measured before the refusal below, so a refused drain is counted and measured too.
        if (g_engine.stream) g_engine.bytes_at_drain = g_engine.stream->bytes.size();
        if (g_engine.fail_drain > 0) {
            --g_engine.fail_drain;
            return 0;
        }
        return 1;
    }
    if (blank) {
        ++g_engine.blank_puts;
        return 1;
    }
    ++g_engine.data_puts;
    for (int i = 0; i < b->line_count; ++i) {
        // Only plane 0 is kept, and by copy, since the fake processor writes its next rows to the
        // same line indices.
        const uint8_t* line = b->planes[0] + i * b->bytes_per_row;
        g_engine.rows.emplace_back(line, line + b->bytes_per_row);
    }
    return 1;
}

int Close(WEAVE_CONTEXT_STRUCT_tag*) {
    ++g_engine.closes;
    return 1;
}

const WeaveEngineApi kEngine = {&Open2, &PutLines, &Close};

class FakeProcessor : public HalftoneBandProcessor {
public:
    // page_ takes the count before it is raised, so the first processor is page 0.
    explicit FakeProcessor(const BAND_PARAM_STRUCT_tag* param)
        : param_(*param), page_(g_processors.built) {
        ++g_processors.built;
        g_processors.param = *param;
        g_processors.page = *param->page;
    }
    ~FakeProcessor() override { ++g_processors.destroyed; }

    int Reuse(const BAND_PARAM_STRUCT_tag*) override { return 0; }

    bool OutputBand(const RECT_STRUCT_tag* request, const IMAGE_BUF_STRUCT_tag* image,
                    const IMAGE_BUF_STRUCT_tag* selector, const RECT_STRUCT_tag*,
                    void*) override {
        ++g_processors.bands;
        g_processors.requests.push_back(*request);
        g_processors.selectors.push_back(selector);
        // The request is already logged here, but row_ has not moved, so a refused band uses up no
        // row numbers.
        if (g_processors.fail_band || image == nullptr) return false;
        RasterGeometry* g = param_.geometry;
        const uint32_t rows = request->bottom - request->top;
        // Rows go out in pairs with an odd last one alone: 3 rows are fed as 2, then 1.
        for (uint32_t r = 0; r < rows; r += 2) {
            const uint32_t n = rows - r >= 2 ? 2 : 1;
            for (uint32_t i = 0; i < n; ++i) {
                for (int p = 0; p < g->GetPlanes(); ++p) {
                    uint8_t* line = g->GetLineAddress(p * g->GetLineNum() + i);
                    if (g_processors.pattern != nullptr) {
                        for (int32_t b = 0; b < g->GetBytesPerLine(); ++b)
                            line[b] = g_processors.pattern(page_, p, row_ + i, b);
                        continue;
                    }
                    // row_ runs on across the bands of a page, so its first row holds 1 and row
                    // 255 wraps to 0.
                    std::memset(line, static_cast<int>((row_ + i + 1) & 0xFF),
                                static_cast<size_t>(g->GetBytesPerLine()));
                }
            }
            row_ += n;
            if (!param_.sink->FeedLines(n)) return false;
        }
        return true;
    }

private:
    BAND_PARAM_STRUCT_tag param_;
    int page_;
    uint32_t row_ = 0;
};

}  // namespace

EngineLog& Engine() { return g_engine; }
const WeaveEngineApi& FakeEngine() { return kEngine; }
ProcessorLog& Processors() { return g_processors; }

HalftoneBandProcessor* MakeFakeProcessor(const BAND_PARAM_STRUCT_tag* param, void*) {
    if (g_processors.throw_on_build) throw "HT Exception";
    return new FakeProcessor(param);
}

}  // namespace inkdrv::testing
