// Colour LUT resampling: evaluates a source LUT by tetrahedral interpolation
// at every node of the destination's grid and stores the result in the entry
// layout the LUT modes read (4 channels: {ch0, ch1, ch2, ch3}; 6 channels:
// {ch3, ch2, ch1, ch0, 0, ch5, 0, ch4}).
#include "driver/halftone/original/original_engine.h"

namespace inkdrv::original {

namespace {

struct CellWeight {
    int cell;    // lower node
    int weight;  // 0..128 toward the upper node
};

// The source's node positions must run strictly upward from 0 to 255.
bool usable_axis(const uint8_t* pos, int n) {
    if (n < 2 || n > 64 || pos[0] != 0 || pos[n - 1] != 255) return false;
    for (int i = 1; i < n; ++i)
        if (pos[i] <= pos[i - 1]) return false;
    return true;
}

void build_weights(const uint8_t* pos, int n, CellWeight out[256]) {
    for (int k = 0; k + 1 < n; ++k) {
        const int d = pos[k + 1] - pos[k];
        for (int v = pos[k]; v < pos[k + 1]; ++v) out[v] = {k, (d / 2 + (v - pos[k]) * 128) / d};
    }
    out[255] = {n - 2, 128};
}

}  // namespace

int resample_color_lut(const COLOR_LUT_STRUCT_tag* src, COLOR_LUT_STRUCT_tag* dst) {
    if (src == nullptr || dst == nullptr) return kResultBadTable;
    const int c = src->channels;
    if (c != 4 && c != 6) return kResultBadTable;
    // One grid serves all three axes, so they must agree in size.
    const int n = src->nodes[0];
    if (src->nodes[1] != n || src->nodes[2] != n || !usable_axis(src->node_pos[0], n) || src->grid == nullptr)
        return kResultBadTable;
    const int di = dst->nodes[0], dj = dst->nodes[1], dk = dst->nodes[2];
    if (di < 1 || dj < 1 || dk < 1 || di > 64 || dj > 64 || dk > 64 || dst->grid == nullptr) return kResultBadTable;

    CellWeight weight[256];
    build_weights(src->node_pos[0], n, weight);
    const int sb = c, sg = c * n, sr = c * n * n;
    const int entry_size = c == 4 ? 4 : 8;
    const uint8_t* lut = src->grid;
    uint8_t* out = dst->grid;

    for (int i = 0; i < di; ++i) {
        const CellWeight r = weight[dst->node_pos[0][i]];
        for (int j = 0; j < dj; ++j) {
            const CellWeight g = weight[dst->node_pos[1][j]];
            for (int k = 0; k < dk; ++k) {
                const CellWeight b = weight[dst->node_pos[2][k]];
                const int wr = r.weight, wg = g.weight, wb = b.weight;
                // Corners and weights of the tetrahedron that holds the point.
                int o1, o2, w0, w1, w2, w3;
                if (wr >= wg && wg >= wb) {
                    o1 = sr, o2 = sr + sg, w0 = 128 - wr, w1 = wr - wg, w2 = wg - wb, w3 = wb;
                } else if (wr >= wb && wb > wg) {
                    o1 = sr, o2 = sr + sb, w0 = 128 - wr, w1 = wr - wb, w2 = wb - wg, w3 = wg;
                } else if (wb > wr && wr >= wg) {
                    o1 = sb, o2 = sb + sr, w0 = 128 - wb, w1 = wb - wr, w2 = wr - wg, w3 = wg;
                } else if (wg > wr && wr >= wb) {
                    o1 = sg, o2 = sg + sr, w0 = 128 - wg, w1 = wg - wr, w2 = wr - wb, w3 = wb;
                } else if (wg >= wb && wb > wr) {
                    o1 = sg, o2 = sg + sb, w0 = 128 - wg, w1 = wg - wb, w2 = wb - wr, w3 = wr;
                } else {  // wb > wg > wr
                    o1 = sb, o2 = sb + sg, w0 = 128 - wb, w1 = wb - wg, w2 = wg - wr, w3 = wr;
                }
                const uint8_t* p = lut + static_cast<size_t>(r.cell * sr + g.cell * sg + b.cell * sb);
                const int o3 = sr + sg + sb;
                int ch[6];
                for (int x = 0; x < c; ++x)
                    ch[x] = (p[x] * w0 + p[o1 + x] * w1 + p[o2 + x] * w2 + p[o3 + x] * w3 + 64) >> 7;
                uint8_t* e = out + (static_cast<size_t>(i * dj + j) * dk + k) * entry_size;
                if (c == 4) {
                    for (int x = 0; x < 4; ++x) e[x] = static_cast<uint8_t>(ch[x]);
                } else {
                    e[0] = static_cast<uint8_t>(ch[3]);
                    e[1] = static_cast<uint8_t>(ch[2]);
                    e[2] = static_cast<uint8_t>(ch[1]);
                    e[3] = static_cast<uint8_t>(ch[0]);
                    e[4] = 0;
                    e[5] = static_cast<uint8_t>(ch[5]);
                    e[6] = 0;
                    e[7] = static_cast<uint8_t>(ch[4]);
                }
            }
        }
    }
    return kResultOk;
}

}  // namespace inkdrv::original
