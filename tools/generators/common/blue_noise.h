// Blue-noise rank maps for dither masks and threshold matrices.
//
// void_and_cluster(w, h, seed) orders the w x h cells of a torus so that the
// first k cells of the order, for every k, are spread as evenly as possible:
// a threshold matrix made from the ranks turns every grey level into a
// pattern of isolated, evenly spaced dots without visible texture.  The
// method is the void-and-cluster construction:
//   1. a sparse random pattern (about a tenth of the cells) is relaxed by
//      moving its tightest cluster into its largest void until it is stable;
//   2. its dots are ranked by removing the tightest cluster one at a time
//      (ranks count down from the pattern size);
//   3. the remaining cells are ranked by filling the largest void one at a
//      time (ranks count up to w x h - 1).
// Clusters and voids are measured by a Gaussian energy (sigma 1.5 cells,
// truncated at 5 cells, wrapped around the torus) held as integers, with
// ties going to the lowest cell index, so the result is the same on every
// platform.  Extremes are kept in two min/max trees over the cells, updated
// row run by row run around each changed cell, so a 512 x 512 map takes about
// a second.
//
// With shear_rows = s the surface is a sheared torus instead: a row runs on
// past its last column into column 0 of the row s lower (and back from
// column 0 into the last column of the row s higher), rows wrapping around
// the height as before, so (x + w, y) is the same place as (x, y + s).  That
// is the surface a mask read as one long run of cells, row after row, is
// seen on.  shear_rows = 0 is the plain torus.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace blue_noise {

namespace detail {

// exp(x) for x <= 0 by argument halving and a Taylor series, in plain double
// arithmetic (no libm), so both platforms get the same kernel.
inline double exp_neg(double x) {
    int halvings = 0;
    while (x < -0.5) {
        x /= 2.0;
        ++halvings;
    }
    double term = 1.0, sum = 1.0;
    for (int n = 1; n < 30; ++n) {
        term *= x / n;
        sum += term;
    }
    while (halvings-- > 0) sum *= sum;
    return sum;
}

inline uint64_t splitmix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Min tree (over empty cells) or max tree (over set cells) of the energy,
// answering the extreme cell with the lowest index among equals.
class ExtremeTree {
public:
    ExtremeTree(int n, bool want_max) : n_(n), want_max_(want_max) {
        size_ = 1;
        while (size_ < n) size_ <<= 1;
        node_.assign(2 * static_cast<size_t>(size_), -1);
        key_.assign(static_cast<size_t>(n), 0);
    }
    void set_key(int cell, int64_t key, bool present) {
        key_[static_cast<size_t>(cell)] = key;
        node_[static_cast<size_t>(size_ + cell)] = present ? cell : -1;
    }
    // Recomputes the parents of leaves [lo, hi].
    void refresh(int lo, int hi) {
        int a = (size_ + lo) >> 1, b = (size_ + hi) >> 1;
        while (a >= 1) {
            for (int i = a; i <= b; ++i) node_[static_cast<size_t>(i)] = better(node_[2 * static_cast<size_t>(i)], node_[2 * static_cast<size_t>(i) + 1]);
            a >>= 1;
            b >>= 1;
        }
    }
    void build() { refresh(0, n_ - 1); }
    int best() const { return node_[1]; }

private:
    int better(int a, int b) const {
        if (a < 0) return b;
        if (b < 0) return a;
        const int64_t ka = key_[static_cast<size_t>(a)], kb = key_[static_cast<size_t>(b)];
        if (ka == kb) return a < b ? a : b;
        return (want_max_ ? ka > kb : ka < kb) ? a : b;
    }
    int n_, size_;
    bool want_max_;
    std::vector<int> node_;
    std::vector<int64_t> key_;
};

}  // namespace detail

// Rank of every cell (row by row, width cells a row): each of 0..w*h-1 once.
inline std::vector<uint32_t> void_and_cluster(int width, int height, uint64_t seed, int shear_rows = 0) {
    if (width < 4 || height < 4 || static_cast<int64_t>(width) * height > (1 << 24))
        throw std::invalid_argument("blue noise: unsupported size");
    const int n = width * height;
    const int radius = 5;
    // A sheared row run crosses the width at most once within the kernel.
    if (shear_rows < 0 || shear_rows >= height || (shear_rows != 0 && width <= 2 * radius))
        throw std::invalid_argument("blue noise: unsupported shear");
    const double sigma = 1.5;
    // Integer kernel, weights up to 2^20.
    std::vector<int64_t> kernel((2 * radius + 1) * (2 * radius + 1));
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            kernel[static_cast<size_t>((dy + radius) * (2 * radius + 1) + dx + radius)] =
                static_cast<int64_t>(detail::exp_neg(-(dx * dx + dy * dy) / (2.0 * sigma * sigma)) * 1048576.0 + 0.5);

    std::vector<int64_t> energy(static_cast<size_t>(n), 0);
    std::vector<uint8_t> set(static_cast<size_t>(n), 0);
    detail::ExtremeTree voids(n, false), clusters(n, true);

    auto sync = [&](int cell) {
        voids.set_key(cell, energy[static_cast<size_t>(cell)], !set[static_cast<size_t>(cell)]);
        clusters.set_key(cell, energy[static_cast<size_t>(cell)], set[static_cast<size_t>(cell)] != 0);
    };
    // Adds (sign +1) or removes (-1) the dot at cell and refreshes both trees
    // around it, one row run at a time.  Of the columns cx - radius ..
    // cx + radius, those past the last column lie shear_rows rows lower and
    // those before column 0 shear_rows rows higher (the same row on the plain
    // torus): each part is its own run.
    auto wrap_row = [height](int y) { return (y % height + height) % height; };
    auto refresh = [&](int y, int x0, int x1) {
        voids.refresh(y * width + x0, y * width + x1);
        clusters.refresh(y * width + x0, y * width + x1);
    };
    auto toggle = [&](int cell, int sign) {
        set[static_cast<size_t>(cell)] = sign > 0 ? 1 : 0;
        const int cx = cell % width, cy = cell / width;
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                int x = cx + dx, y = cy + dy;
                while (x >= width) {
                    x -= width;
                    y += shear_rows;
                }
                while (x < 0) {
                    x += width;
                    y -= shear_rows;
                }
                const int c = wrap_row(y) * width + x;
                energy[static_cast<size_t>(c)] += sign * kernel[static_cast<size_t>((dy + radius) * (2 * radius + 1) + dx + radius)];
                sync(c);
            }
            sync(cell);
            const int y = wrap_row(cy + dy);
            refresh(y, cx - radius < 0 ? 0 : cx - radius, cx + radius >= width ? width - 1 : cx + radius);
            if (cx - radius < 0)
                refresh(wrap_row(cy + dy - shear_rows), width + cx - radius < 0 ? 0 : width + cx - radius, width - 1);
            if (cx + radius >= width)
                refresh(wrap_row(cy + dy + shear_rows), 0, cx + radius - width >= width ? width - 1 : cx + radius - width);
        }
        voids.refresh(cell, cell);
        clusters.refresh(cell, cell);
    };

    for (int c = 0; c < n; ++c) sync(c);
    voids.build();
    clusters.build();

    // 1. Sparse random pattern, relaxed.
    uint64_t state = seed;
    const int initial = n / 10 > 0 ? n / 10 : 1;
    int placed = 0;
    while (placed < initial) {
        const int c = static_cast<int>(detail::splitmix64(state) % static_cast<uint64_t>(n));
        if (set[static_cast<size_t>(c)]) continue;
        toggle(c, +1);
        ++placed;
    }
    for (int guard = 0; guard < 4 * n; ++guard) {
        const int tight = clusters.best();
        toggle(tight, -1);
        const int hole = voids.best();
        if (hole == tight) {
            toggle(tight, +1);
            break;
        }
        toggle(hole, +1);
    }
    const std::vector<uint8_t> pattern = set;
    const std::vector<int64_t> pattern_energy = energy;

    std::vector<uint32_t> rank(static_cast<size_t>(n), std::numeric_limits<uint32_t>::max());
    // 2. Rank the pattern's dots from the tightest cluster down.
    for (int r = initial - 1; r >= 0; --r) {
        const int tight = clusters.best();
        rank[static_cast<size_t>(tight)] = static_cast<uint32_t>(r);
        toggle(tight, -1);
    }
    // 3. Back to the pattern, then fill the largest void one cell at a time.
    set = pattern;
    energy = pattern_energy;
    for (int c = 0; c < n; ++c) sync(c);
    voids.build();
    clusters.build();
    for (int r = initial; r < n; ++r) {
        const int hole = voids.best();
        rank[static_cast<size_t>(hole)] = static_cast<uint32_t>(r);
        toggle(hole, +1);
    }

    // Every rank exactly once.
    std::vector<uint8_t> seen(static_cast<size_t>(n), 0);
    for (uint32_t r : rank) {
        if (r >= static_cast<uint32_t>(n) || seen[r]) throw std::logic_error("blue noise: ranks are not a permutation");
        seen[r] = 1;
    }
    return rank;
}

}  // namespace blue_noise
