// The stream decoder on arbitrary bytes, with a dot grid and page bounds
// taken from the first bytes, and PackBits lines on their own.
#include "decoder/stream_decoder.h"
#include "fuzz_targets.h"

namespace inkfuzz {

int FuzzDecoder(const uint8_t* data, size_t size) {
    Input in(data, size);
    inkdecode::DecodeOptions options;
    const uint8_t setup = in.U8();
    if (setup & 1) {
        options.hres = 360 << (setup >> 1 & 3);
        options.vres = 120 << (setup >> 3 & 3);
    }
    options.top_offset = (setup & 0x20) ? in.U8() : 0;
    options.odd_even_split = (setup & 0x40) != 0;
    options.std_bits_per_pixel = (setup & 0x80) ? 2 : 1;
    options.max_side = 4096;
    options.max_anomalies = 64;
    const size_t skip = size > 0 ? 1 + ((setup & 0x20) ? 1 : 0) : 0;
    const size_t start = skip < size ? skip : size;
    inkdecode::decode_stream(size > start ? data + start : nullptr, size - start, options);

    std::vector<uint8_t> line;
    size_t pos = 0;
    inkdecode::packbits_decode_line(data, size, &pos, size % 257, &line);
    return 0;
}

}  // namespace inkfuzz
