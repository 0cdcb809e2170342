// inkprint's image readers on arbitrary bytes: every image of the input read
// row by row (rows bounded, as a page's work would be), the first one also
// through the row scaler to a size taken from its own.
#include "fuzz_targets.h"
#include "inkprint/image_reader.h"
#include "inkprint/row_scaler.h"

namespace inkfuzz {

int FuzzImageReader(const uint8_t* data, size_t size) {
    inkprint::ByteStream stream(data, size);
    std::unique_ptr<inkprint::ImageReader> reader = inkprint::OpenImageReader(stream);
    for (int image = 0; image < 4; ++image) {
        inkprint::ImageInfo info;
        if (reader->Next(&info) != inkprint::ImageReader::kImage) break;
        if (image == 0) {
            // Scaled: shrunk across, enlarged down, 60 rows at most.
            const int32_t w = info.width / 3 + 1;
            const int32_t h = info.height < 30 ? info.height * 2 : 60;
            inkprint::RowScaler scaler(*reader, info, w, h, info.channels == 1 ? 3 : 1);
            std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
            for (int32_t y = 0; y < h; ++y)
                if (!scaler.NextRow(row.data())) break;
            if (info.height > 60) break;  // the rest of a tall image is not worth the time
            if (!scaler.Drain()) break;
            continue;
        }
        std::vector<uint8_t> row(static_cast<size_t>(info.width) * static_cast<size_t>(info.channels));
        for (int32_t y = 0; y < info.height && y < 64; ++y)
            if (!reader->ReadRow(row.data())) break;
        if (info.height > 64) break;
    }
    return 0;
}

}  // namespace inkfuzz
