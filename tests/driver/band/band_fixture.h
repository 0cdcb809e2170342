// A band processor over a real RasterGeometry, the recording sink and the
// fake back end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/band/band_processors.h"
#include "driver/output/geometry/raster_geometry.h"
#include "fake_backend.h"

namespace inkdrv::testing {

struct Geo {
    int planes = 4;
    int bpp = 2;
    int64_t left = 0;
    int64_t width = 8;
    RES_PAIR_STRUCT_tag in{360, 360};
    RES_PAIR_STRUCT_tag out{360, 360};
};

struct Job {
    int32_t source_format = 1;
    int32_t ink_kind = 3;
    int32_t color_kind = 1;
    int32_t widening = 0;
    int32_t mirror = 0;
    int32_t bottom_up = 0;
    int32_t correction = 0;
    int32_t page_kind = 5;
    int32_t columns = 0;       // page band order: column processor
    int32_t image_width = -1;  // -1: the geometry's width
};

class Harness {
public:
    Harness(const Geo& g, const Job& j)
        : geometry(g.planes, g.bpp, g.left, g.width, g.in, g.out, 2, 1) {
        Fake() = FakeBand{};
        page = PAGE_PARAM_STRUCT_tag{1, j.page_kind, j.columns, 1, 0, 0, 0, 0, 0, 0, 180, 0, nullptr, 0};
        param = BAND_PARAM_STRUCT_tag{};
        param.source_format = j.source_format;
        param.ink_kind = j.ink_kind;
        param.image_width = j.image_width >= 0 ? j.image_width : static_cast<int32_t>(g.width);
        param.image_height = 100;
        param.media_index = 23;
        param.mirror = j.mirror;
        param.band_order = j.bottom_up;
        param.sub_type = -1;
        param.bits_per_dot = -1;
        param.ink_kind_value = -1;
        param.color_kind = j.color_kind;
        param.halving_switch = 1;
        param.option_bits = 1;
        param.geometry = &geometry;
        param.page = &page;
        param.sink = &sink;
        param.correction_mode = j.correction;
        param.grey_widening = j.widening;
    }

    std::unique_ptr<BandProcessor> Make() {
        HalftoneBandProcessor* p =
            CreateBandProcessor(&param, const_cast<BandBackend*>(&FakeBackend()));
        return std::unique_ptr<BandProcessor>(static_cast<BandProcessor*>(p));
    }

    RasterGeometry geometry;
    RecordingSink sink;
    PAGE_PARAM_STRUCT_tag page{};
    BAND_PARAM_STRUCT_tag param{};
};

// An image of rows x pixels, each row exactly bytes_per_row long (the last
// row ends the allocation).  Pixel (r, c) is {id, other, 0x5A, 0xA5} cut to
// bpp bytes, id being r, or c for images walked by columns.
struct Image {
    Image(uint32_t rows, uint32_t pixels, int bpp, bool by_column, uint32_t extra_bytes = 0) {
        const uint32_t row_bytes = pixels * static_cast<uint32_t>(bpp) + extra_bytes;
        bytes.assign(size_t{rows} * row_bytes, 0xEE);
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < pixels; ++c) {
                const uint8_t px[4] = {static_cast<uint8_t>(by_column ? c : r),
                                       static_cast<uint8_t>(by_column ? r : c), 0x5A, 0xA5};
                for (int k = 0; k < bpp; ++k) bytes[size_t{r} * row_bytes + size_t{c} * bpp + k] = px[k];
            }
        }
        buf = IMAGE_BUF_STRUCT_tag{static_cast<int>(row_bytes), bytes.empty() ? nullptr : bytes.data()};
    }
    std::vector<uint8_t> bytes;
    IMAGE_BUF_STRUCT_tag buf{};
};

}  // namespace inkdrv::testing
