// The head-ID tests' "CW:" rows: one record per id list, each after its key
// and ended by 0xFE, then the end mark 0xFF.
#pragma once

#include <cstdint>
#include <vector>

namespace inkdrv::test {

inline std::vector<uint8_t> cw_rows(const std::vector<std::vector<uint8_t>>& records, uint8_t key = 9) {
    std::vector<uint8_t> b;
    for (const std::vector<uint8_t>& r : records) {
        b.insert(b.end(), {'C', 'W', ':', key});
        b.insert(b.end(), r.begin(), r.end());
        b.push_back(0xFE);
    }
    b.push_back(0xFF);
    return b;
}

}  // namespace inkdrv::test
