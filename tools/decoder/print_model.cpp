// The print model and the ramp chart's measurement (see print_model.h).
#include "decoder/print_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart/ramp_chart.h"

namespace inkdecode {

namespace {

// The model grid's finest step: 1/1440 in.
constexpr int32_t kModelDpi = 1440;
// A page coarser than 1440 / kMaxUp dpi gets a coarser model grid, so that a
// few bytes of stream stating a tiny resolution cannot ask for a vast one.
constexpr int32_t kMaxUp = 16;
// Gaussians reach 3.5 sigma.
constexpr double kKernelReach = 3.5;

// Reflectance 10^-D' of densities 0 .. kTableTop, kTableSteps a unit apart,
// read by linear interpolation (beyond the table: the maths itself).
constexpr int kTableSteps = 8192;
constexpr int kTableTop = 16;

// Filled on the first call and kept until the program ends, which is why a PrintModel can hold a
// bare pointer into it instead of a copy.
const std::vector<double>& reflectance_table() {
    static const std::vector<double> table = [] {
        // reflectance_of keeps x below 8192 * 16 = 131072, so the highest entry it reads is i + 1
        // = 131072, inside the 131074 allocated here.
        std::vector<double> t(kTableSteps * kTableTop + 2);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = ink::Reflectance(ink::LimitDensity(static_cast<double>(i) / kTableSteps));
        return t;
    }();
    return table;
}

inline double reflectance_of(const double* table, double d) {
    if (d <= 0.0) return 1.0;
    const double x = d * kTableSteps;
    if (x >= static_cast<double>(kTableSteps * kTableTop)) return ink::Reflectance(ink::LimitDensity(d));
    // A density of 0.50005 gives x = 4096.4096: entry 4096 plus 0.4096 of the way to entry 4097.
    const int i = static_cast<int>(x);
    const double f = x - i;
    return table[i] + (table[i + 1] - table[i]) * f;
}

// A Gaussian of `sigma` cells, normalised to a sum of 1 (it moves ink, it
// does not make or lose it).
std::vector<double> gaussian(double sigma) {
    // Without a positive sigma the kernel is a single weight of 1, which leaves a row as it was.
    if (!(sigma > 0.0)) return {1.0};
    // The length is always odd, so half of it, rounded down, is the reach: sigma 2 gives r = 8 and
    // 17 weights. The PrintModel constructor gets its margins back from the length this way.
    const int r = static_cast<int>(kKernelReach * sigma) + 1;
    std::vector<double> k(static_cast<size_t>(2 * r + 1));
    double sum = 0.0;
    for (int i = -r; i <= r; ++i) {
        const double w = ink::ExpApprox(-(static_cast<double>(i) * i) / (2.0 * sigma * sigma));
        k[static_cast<size_t>(i + r)] = w;
        sum += w;
    }
    for (double& w : k) w /= sum;
    return k;
}

// Relates page dots to model cells along one axis. Below 1440 dpi a dot spans several cells,
// otherwise one or more dots share a cell, so up and bin are never both above 1 and callers tell
// the cases apart by up > 1. 360 dpi gives up 4 and 1440 dpi; 1000 gives up 2 and 2000 dpi; 2880
// gives bin 2 and 1440 dpi; 60 would need up 24, is held to 16 and gives 960 dpi.
void axis(int32_t res, int32_t cells, int32_t* up, int32_t* bin, double* dpi, int32_t* model_cells) {
    if (res <= 0) res = 360;  // the decoder's grid without a unit command
    if (res < kModelDpi) {
        *up = std::min((kModelDpi + res - 1) / res, kMaxUp);
        *bin = 1;
    } else {
        *up = 1;
        *bin = res / kModelDpi;
    }
    *dpi = static_cast<double>(res) * *up / *bin;
    // Counted in 64 bits and clamped, since cells times up can pass the 32-bit range. Shared cells
    // round up: 5 dots at bin 2 need 3 cells.
    const int64_t n = *up > 1 ? int64_t{cells} * *up : (int64_t{cells} + *bin - 1) / *bin;
    *model_cells = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

// v^(1/5) by Newton steps from above, for the sRGB curve.
double fifth_root(double v) {
    if (v <= 0.0) return 0.0;
    // The larger of v and 1 is never below the root, and from there the steps only fall towards
    // it. The loop ends when rounding stops the fall; the count of 200 is just a bound.
    double r = v > 1.0 ? v : 1.0;
    for (int i = 0; i < 200; ++i) {
        const double r2 = r * r;
        const double n = (4.0 * r + v / (r2 * r2)) / 5.0;
        if (n >= r) break;
        r = n;
    }
    return r;
}

// The linear values half way between successive sRGB codes.
const std::vector<double>& srgb_thresholds() {
    // Entry k is the linear value of the code k + 0.5, the border between codes k and k + 1. The
    // entries rise with k, as the binary search in srgb_encode needs.
    static const std::vector<double> t = [] {
        std::vector<double> v(255);
        for (int k = 0; k < 255; ++k) {
            const double s = (k + 0.5) / 255.0;
            if (s <= 0.04045) {
                v[static_cast<size_t>(k)] = s / 12.92;
            } else {
                const double x = (s + 0.055) / 1.055;
                const double x2 = x * x;
                // x^2.4 is x^2 times x^0.4, and x^0.4 is the fifth root of x^2, so no general
                // power function is needed.
                v[static_cast<size_t>(k)] = x2 * fifth_root(x2);  // x^2.4
            }
        }
        return v;
    }();
    return t;
}

}  // namespace

// Works on the text ink_name returns, so a change of wording there changes which inks are drawn. A
// dark ink counts as the normal one. Light exists for cyan and magenta only; light black, light
// yellow and unnamed codes give -1, and the callers here then skip the plane.
int model_ink(uint32_t key) {
    std::string n = ink_name(key);
    bool light = false;
    if (n.rfind("light ", 0) == 0) {
        light = true;
        n = n.substr(6);
    } else if (n.rfind("dark ", 0) == 0) {
        n = n.substr(5);
    }
    if (n == "cyan") return light ? ink::kLightCyan : ink::kCyan;
    if (n == "magenta") return light ? ink::kLightMagenta : ink::kMagenta;
    if (light) return -1;
    if (n == "yellow") return ink::kYellow;
    if (n == "black") return ink::kBlack;
    return -1;
}

// Starts from the default volumes and replaces them all or not at all: the stream's values are
// gathered in v, so a zero found half way through still returns untouched defaults.
DropVolumes page_drop_volumes(const Page& page) {
    DropVolumes d;
    for (int i = 0; i < ink::kInkCount; ++i)
        for (int c = 0; c < 4; ++c) d.picolitres[i][c] = ink::kDefaultDropPicolitres[c];
    // The table's drop volumes: 0.01 pl, 16 bits low byte first, from byte 14
    // on, per ink (black, cyan, magenta, yellow, light cyan, light magenta)
    // the small, medium and big drop.
    const std::vector<uint8_t>& t = page.dot_table;
    // The last byte read is 14 + 6 * 5 + 2 * 2 + 1 = 49, hence the minimum of 50 bytes.
    if (page.dot_table_kind < 0 || page.dot_table_kind > 12 || page.dot_table_kind == 5 || t.size() < 50) return d;
    static const int kTableInk[ink::kInkCount] = {ink::kBlack,     ink::kCyan,      ink::kMagenta,
                                                  ink::kYellow,    ink::kLightCyan, ink::kLightMagenta};
    double v[ink::kInkCount][4] = {};
    for (int i = 0; i < ink::kInkCount; ++i)
        for (int s = 0; s < 3; ++s) {
            const size_t at = 14 + 6 * static_cast<size_t>(i) + 2 * static_cast<size_t>(s);
            // Bytes F4 01 make 244 + 256 = 500, which is 5.00 pl. The three sizes go to dot codes
            // 1 to 3; code 0, no dot, keeps volume 0.
            const int centi = t[at] | (t[at + 1] << 8);
            if (centi == 0) return d;  // not a table of drop volumes
            v[kTableInk[i]][s + 1] = centi / 100.0;
        }
    std::memcpy(d.picolitres, v, sizeof v);
    d.from_stream = true;
    return d;
}

// The axes are worked out apart because their resolutions may differ. A negative page size counts
// as 0 and gives an empty grid.
ModelGrid model_grid(const Page& page) {
    ModelGrid g;
    axis(page.hres, std::max(page.width, 0), &g.up_x, &g.bin_x, &g.dpi_x, &g.width);
    axis(page.vres, std::max(page.height, 0), &g.up_y, &g.bin_y, &g.dpi_y, &g.height);
    return g;
}

// --- the model run over a window ------------------------------------------

struct PrintModel::State {
    // One ink plane: density per dot code and channel on a model cell.
    struct Plane {
        const InkPlane* plane = nullptr;
        // Indexed by dot code, then channel. Code 0 stays at zero density.
        double density[4][3] = {};
    };

    // Borrowed, like the plane pointers: the page must outlive the model, and its inks must not be
    // moved or resized meanwhile.
    const Page* page = nullptr;
    ModelGrid grid;
    DropVolumes drops;
    ModelWindow w;
    bool eye = false;
    int32_t step = 1;
    bool have_seen = false;
    std::vector<Plane> planes;
    const double* table = nullptr;

    std::vector<double> spread_x, spread_y, eye_x, eye_y;
    // How far the ink spread (rs) and the eye blur (re) reach to either side of a cell, in model
    // cells.
    int32_t rs_x = 0, rs_y = 0, re_x = 0, re_y = 0;
    // Columns of the rows each stage keeps: reflectance [ex0, ex1), the
    // dots' density before the spread [dx0, dx1).
    int32_t ex0 = 0, ex1 = 0, dx0 = 0, dx1 = 0;
    // Row widths of the stages. Each stage needs its kernel's reach on both sides, so ew is the
    // window plus 2 re_x and dw is ew plus 2 rs_x.
    size_t ew = 0, dw = 0, ow = 0;  // ow: columns of seen()

    // Rings: density rows before the spread (2 rs_y + 1 of them), density and
    // reflectance rows after it (2 re_y + 1 of them); 3 channels each.
    // Every row is written before it is read: no need to clear them.
    std::unique_ptr<double[]> raw, den, refl;
    int32_t raw_rows = 0, spread_rows = 0;
    // The next row each ring will receive. Both only move forward, so a row is computed once and
    // then overwritten when its slot comes round again.
    int32_t next_raw = 0, next_spread = 0;
    std::vector<double> column_sum;  // a vertical pass, 3 channels
    std::vector<double> seen;        // the eye's view of the current row
    int32_t cur = 0;
    bool started = false;

    // Kernels reach above the window, so y may be negative, and % keeps the sign in C++. With n =
    // 5, row -3 gives -3, then 2, and row -1 gives slot 4.
    static int32_t slot(int32_t y, int32_t n) { return ((y % n) + n) % n; }

    double* raw_row(int32_t y) { return raw.get() + static_cast<size_t>(slot(y, raw_rows)) * 3 * dw; }
    double* den_row(int32_t y) { return den.get() + static_cast<size_t>(slot(y, spread_rows)) * 3 * ew; }
    double* refl_row(int32_t y) { return refl.get() + static_cast<size_t>(slot(y, spread_rows)) * 3 * ew; }

    // Density of the dots on model row y, columns [dx0, dx1), before the spread.
    void fill_raw(int32_t y) {
        double* out = raw_row(y);
        // The slot may hold an older row, and the dots below are added to it. Clearing comes
        // before the return so that rows off the page count as blank paper.
        std::fill(out, out + 3 * dw, 0.0);
        if (y < 0 || y >= grid.height) return;
        // Page rows that fall on model row y. With up_y 4, model row 9 lies in page row 2; with
        // bin_y 2, model row 3 takes page rows 6 and 7, cut off at the page's end.
        const int64_t p0 = grid.up_y > 1 ? y / grid.up_y : int64_t{y} * grid.bin_y;
        const int64_t p1 = grid.up_y > 1 ? p0 + 1 : std::min<int64_t>(p0 + grid.bin_y, page->height);
        for (const Plane& pl : planes) {
            const auto& rows = pl.plane->rows;
            for (int64_t pr = p0; pr < p1 && pr < static_cast<int64_t>(rows.size()); ++pr) {
                const std::vector<uint8_t>& row = rows[static_cast<size_t>(pr)];
                const int64_t n = static_cast<int64_t>(row.size());
                if (n == 0) continue;
                if (grid.up_x > 1) {
                    const int64_t up = grid.up_x;
                    // Dots that touch the kept columns, the first rounded down and the last up.
                    // With up 4 and columns 6 to 17 (17 excluded) these are dots 1 to 4; dot 1
                    // covers cells 4 to 7 and is then clipped to 6 and 7.
                    const int64_t c0 = dx0 <= 0 ? 0 : dx0 / up;
                    const int64_t c1 = std::min<int64_t>(n, (int64_t{dx1} + up - 1) / up);
                    for (int64_t pc = c0; pc < c1; ++pc) {
                        const uint8_t code = row[static_cast<size_t>(pc)];
                        if (code == 0) continue;
                        const double* d = pl.density[code & 3];
                        const int64_t x0 = std::max<int64_t>(pc * up, dx0);
                        const int64_t x1 = std::min<int64_t>(pc * up + up, dx1);
                        for (int64_t x = x0; x < x1; ++x) {
                            const size_t i = static_cast<size_t>(x - dx0);
                            // Inks add up as density. The three channels lie one after another in
                            // the row, dw values each.
                            out[i] += d[0];
                            out[dw + i] += d[1];
                            out[2 * dw + i] += d[2];
                        }
                    }
                } else {
                    const int64_t bin = grid.bin_x;
                    const int64_t c0 = dx0 <= 0 ? 0 : int64_t{dx0} * bin;
                    const int64_t c1 = std::min<int64_t>(n, int64_t{dx1} * bin);
                    for (int64_t pc = c0; pc < c1; ++pc) {
                        const uint8_t code = row[static_cast<size_t>(pc)];
                        if (code == 0) continue;
                        const double* d = pl.density[code & 3];
                        // Several dots land in the same cell and add up. The constructor has
                        // already divided their density by the dots per cell, so a full cell is
                        // not counted bin times over.
                        const size_t i = static_cast<size_t>(pc / bin - dx0);
                        out[i] += d[0];
                        out[dw + i] += d[1];
                        out[2 * dw + i] += d[2];
                    }
                }
            }
        }
    }

    // Spread row y (its density rows y - rs_y .. y + rs_y are in the ring).
    void make_spread(int32_t y) {
        // The Gaussian is separable: the rows are first summed down each column into column_sum,
        // then that sum is weighted across. This costs the sum of the two kernel lengths per cell
        // rather than their product.
        const size_t kn = spread_y.size();
        for (int c = 0; c < 3; ++c) {
            double* sum = column_sum.data();
            std::fill(sum, sum + dw, 0.0);
            for (size_t k = 0; k < kn; ++k) {
                const double wk = spread_y[k];
                const double* src = raw_row(y - rs_y + static_cast<int32_t>(k)) + static_cast<size_t>(c) * dw;
                for (size_t i = 0; i < dw; ++i) sum[i] += wk * src[i];
            }
            double* dst = den_row(y) + static_cast<size_t>(c) * ew;
            double* rdst = refl_row(y) + static_cast<size_t>(c) * ew;
            const size_t kx = spread_x.size();
            for (size_t i = 0; i < ew; ++i) {
                double v = 0.0;
                const double* s = sum + i;  // column ex0 + i - rs_x
                for (size_t k = 0; k < kx; ++k) v += spread_x[k] * s[k];
                dst[i] = v;
                // Taken after the spread because reflectance is not linear in density; blurring
                // reflectance instead would give another result.
                rdst[i] = reflectance_of(table, v);
            }
        }
    }

    // The eye's view of row y (reflectance rows y - re_y .. y + re_y in the ring).
    void make_seen(int32_t y) {
        // Works as make_spread does, but on reflectance, since the eye averages light and not
        // density. column_sum was sized for the wider density rows, so it is large enough here.
        const size_t kn = eye_y.size();
        for (int c = 0; c < 3; ++c) {
            double* sum = column_sum.data();
            std::fill(sum, sum + ew, 0.0);
            for (size_t k = 0; k < kn; ++k) {
                const double wk = eye_y[k];
                const double* src = refl_row(y - re_y + static_cast<int32_t>(k)) + static_cast<size_t>(c) * ew;
                for (size_t i = 0; i < ew; ++i) sum[i] += wk * src[i];
            }
            double* dst = seen.data() + static_cast<size_t>(c) * ow;
            const size_t kx = eye_x.size();
            for (size_t i = 0; i < ow; ++i) {
                double v = 0.0;
                // The sum starts re_x columns left of the window, so sample i is centred on window
                // column i * step. Columns between samples are never blurred across.
                const double* s = sum + i * static_cast<size_t>(step);
                for (size_t k = 0; k < kx; ++k) v += eye_x[k] * s[k];
                dst[i] = v;
            }
        }
    }
};

// Sets up kernels, margins and rings but computes no row; next() does that.
PrintModel::PrintModel(const Page& page, const ModelWindow& window, bool eye_blur, int32_t seen_step)
    : s_(new State) {
    State& s = *s_;
    s.page = &page;
    s.grid = model_grid(page);
    s.drops = page_drop_volumes(page);
    s.w = window;
    // A reversed window becomes an empty one. With no rows in it, next() returns false at once.
    if (s.w.x1 < s.w.x0) s.w.x1 = s.w.x0;
    if (s.w.y1 < s.w.y0) s.w.y1 = s.w.y0;
    s.eye = eye_blur;
    s.step = std::max(seen_step, 1);
    s.table = reflectance_table().data();
    const int32_t hres = page.hres > 0 ? page.hres : 360, vres = page.vres > 0 ? page.vres : 360;
    for (const InkPlane& p : page.inks) {
        const int i = model_ink(p.key);
        if (i < 0) continue;
        State::Plane pl;
        pl.plane = &p;
        // Every non-zero code of a 1-bit plane gets the same density, so the lookup by code needs
        // no special case.
        for (int code = 1; code < 4; ++code) {
            // A 1-bit dot is the big drop.
            const double v = s.drops.picolitres[i][p.bits_per_dot == 1 ? 3 : code];
            // The ink of a dot is shared out when dots share a cell: at 2880 x 1440 dpi the bins
            // are 2 and 1, so each dot gives its cell half. A dot spanning several cells is not
            // divided, because density is an amount per area and is the same in each of them.
            const double solids = ink::DotSolids(v, hres, vres) / (double(s.grid.bin_x) * double(s.grid.bin_y));
            for (int c = 0; c < 3; ++c) pl.density[code][c] = solids * ink::kDensityPerSolid[i][c];
        }
        s.planes.push_back(pl);
    }
    // Model cells per millimetre. Each axis has its own, so the blur stays round on paper when the
    // grid is not square; 0.09 mm is about 5.1 cells at 1440 dpi.
    const double mm_x = s.grid.dpi_x / 25.4, mm_y = s.grid.dpi_y / 25.4;
    s.spread_x = gaussian(ink::kInkSpreadSigmaMm * mm_x);
    s.spread_y = gaussian(ink::kInkSpreadSigmaMm * mm_y);
    if (eye_blur) {
        s.eye_x = gaussian(ink::kEyeBlurSigmaMm * mm_x);
        s.eye_y = gaussian(ink::kEyeBlurSigmaMm * mm_y);
    } else {
        // A single weight means no reach: the margins for the eye vanish and the spread rings
        // shrink to one row.
        s.eye_x = s.eye_y = {1.0};
    }
    s.rs_x = static_cast<int32_t>(s.spread_x.size() / 2);
    s.rs_y = static_cast<int32_t>(s.spread_y.size() / 2);
    s.re_x = static_cast<int32_t>(s.eye_x.size() / 2);
    s.re_y = static_cast<int32_t>(s.eye_y.size() / 2);
    // Margins grow outwards from the window, first for the eye and then for the spread. They may
    // pass the page's edges, where fill_raw leaves blank paper.
    s.ex0 = s.w.x0 - s.re_x;
    s.ex1 = s.w.x1 + s.re_x;
    s.dx0 = s.ex0 - s.rs_x;
    s.dx1 = s.ex1 + s.rs_x;
    // Rounded up so that the first column is always sampled: 101 columns at step 2 give 51
    // samples.
    s.ow = static_cast<size_t>((s.w.x1 - s.w.x0 + s.step - 1) / s.step);
    s.ew = static_cast<size_t>(s.ex1 - s.ex0);
    s.dw = static_cast<size_t>(s.dx1 - s.dx0);
    s.raw_rows = 2 * s.rs_y + 1;
    s.spread_rows = 2 * s.re_y + 1;
    s.raw.reset(new double[static_cast<size_t>(s.raw_rows) * 3 * s.dw]);
    s.den.reset(new double[static_cast<size_t>(s.spread_rows) * 3 * s.ew]);
    s.refl.reset(new double[static_cast<size_t>(s.spread_rows) * 3 * s.ew]);
    s.column_sum.assign(s.dw, 0.0);
    if (eye_blur) s.seen.assign(3 * s.ow, 1.0);
    // The first rows needed lie above the window by the reach of the kernels. cur starts one row
    // before the window, so row() and the row pointers mean something only after next() has
    // returned true.
    s.next_spread = s.w.y0 - s.re_y;
    s.next_raw = s.next_spread - s.rs_y;
    s.cur = s.w.y0 - 1;
}

PrintModel::~PrintModel() = default;

const ModelGrid& PrintModel::grid() const { return s_->grid; }
const DropVolumes& PrintModel::drops() const { return s_->drops; }

bool PrintModel::next() {
    State& s = *s_;
    if (s.cur + 1 >= s.w.y1) return false;
    ++s.cur;
    // Rows are made just in time, density before spread before eye. With rs_y 3, re_y 18 and a
    // window starting at row 0, the first call makes density rows -21 to 21 and spread rows -18 to
    // 18; later calls make one of each. Making rows further ahead would overwrite ring slots still
    // to be read.
    while (s.next_spread <= s.cur + s.re_y) {
        while (s.next_raw <= s.next_spread + s.rs_y) s.fill_raw(s.next_raw++);
        s.make_spread(s.next_spread++);
    }
    // Sampled rows are counted from the window's top, not from the page's.
    s.have_seen = s.eye && (s.cur - s.w.y0) % s.step == 0;
    if (s.have_seen) s.make_seen(s.cur);
    return true;
}

int32_t PrintModel::row() const { return s_->cur; }

// The offset re_x skips the eye's margin, so element 0 is the window's first column. Read the row
// before calling next() again: without the eye blur the ring has one row and is overwritten.
const double* PrintModel::density(int c) const {
    return s_->den_row(s_->cur) + static_cast<size_t>(c) * s_->ew + static_cast<size_t>(s_->re_x);
}
const double* PrintModel::reflectance(int c) const {
    return s_->refl_row(s_->cur) + static_cast<size_t>(c) * s_->ew + static_cast<size_t>(s_->re_x);
}
bool PrintModel::has_seen() const { return s_->have_seen; }

// With the eye blur the elements are step columns apart; without it this is the plain reflectance
// of each column, whatever the step.
const double* PrintModel::seen(int c) const {
    return s_->eye ? s_->seen.data() + static_cast<size_t>(c) * s_->ow : reflectance(c);
}

uint8_t srgb_encode(double linear) {
    const std::vector<double>& t = srgb_thresholds();
    // The number of thresholds at or below the value is the code itself. Values outside the range
    // clamp without a test: 0.0001 is below the first threshold (about 0.00015) and gives 0, while
    // 1.0 is above all 255 and gives 255.
    return static_cast<uint8_t>(std::upper_bound(t.begin(), t.end(), linear) - t.begin());
}

// --- the ramp chart ---------------------------------------------------------

namespace {

// A patch is read on every second model cell across and down: the eye's
// blur (sigma 0.09 mm, five cells at 1440 dpi) leaves nothing finer.
constexpr int32_t kSeenStep = 2;
// Widest chart measured, in model cells (about 290 mm at 1440 dpi): the
// work grows with its area, and a stream must not make it endless.
constexpr int64_t kMaxMeasuredWidth = 1 << 14;

// The box of every dot the model draws, in page dots [x0, x1) x [y0, y1).
bool ink_box(const Page& page, int64_t box[4]) {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = -1, y1 = -1;
    for (const InkPlane& p : page.inks) {
        if (model_ink(p.key) < 0) continue;
        for (size_t r = 0; r < p.rows.size(); ++r) {
            const std::vector<uint8_t>& row = p.rows[r];
            if (row.empty()) continue;
            // Rows end at their last dot; the first is searched for up to
            // the box found so far.
            const size_t limit = std::min<size_t>(row.size(), x0 == INT64_MAX ? row.size() : size_t(x0));
            size_t c = 0;
            while (c < limit && row[c] == 0) ++c;
            // Reaching the limit means that the row has no dot further left than those found
            // before, so x0 stays.
            if (c < limit) x0 = static_cast<int64_t>(c);
            x1 = std::max<int64_t>(x1, static_cast<int64_t>(row.size()));
            y0 = std::min<int64_t>(y0, static_cast<int64_t>(r));
            y1 = std::max<int64_t>(y1, static_cast<int64_t>(r) + 1);
        }
    }
    if (x1 < 0 || x0 == INT64_MAX) return false;
    box[0] = x0;
    box[1] = y0;
    box[2] = x1;
    box[3] = y1;
    return true;
}

// Ink (solids per page cell, per model ink) of the dots in [x0, x1) x [y0, y1).
struct InkSum {
    // Totals over the box; the callers divide by cells to get solids per cell.
    double per_ink[ink::kInkCount] = {};
    int64_t cells = 0;
};

// x0 and y0 must not be negative, as they index the rows directly. An empty box returns cells = 0,
// which the callers test before dividing. Parts of the box past a row's end hold no ink but still
// count as cells.
InkSum ink_in(const Page& page, const DropVolumes& drops, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    InkSum s;
    if (x1 <= x0 || y1 <= y0) return s;
    s.cells = (x1 - x0) * (y1 - y0);
    const int32_t hres = page.hres > 0 ? page.hres : 360, vres = page.vres > 0 ? page.vres : 360;
    for (const InkPlane& p : page.inks) {
        const int i = model_ink(p.key);
        if (i < 0) continue;
        int64_t count[4] = {};
        for (int64_t r = y0; r < y1 && r < static_cast<int64_t>(p.rows.size()); ++r) {
            const std::vector<uint8_t>& row = p.rows[static_cast<size_t>(r)];
            const int64_t end = std::min<int64_t>(x1, static_cast<int64_t>(row.size()));
            for (int64_t c = x0; c < end; ++c) ++count[row[static_cast<size_t>(c)] & 3];
        }
        for (int code = 1; code < 4; ++code)
            s.per_ink[i] += static_cast<double>(count[code]) *
                            ink::DotSolids(drops.picolitres[i][p.bits_per_dot == 1 ? 3 : code], hres, vres);
    }
    return s;
}

}  // namespace

// Finds the chart by stretching its known layout over the box of all ink, checks shape and frame,
// then runs the model over one row of patches at a time. The failures all come before the first
// reading is stored, so false leaves readings empty.
bool MeasureRampChart(const Page& page, std::vector<PatchReading>* readings, std::string* error) {
    readings->clear();
    std::string scratch;
    if (error == nullptr) error = &scratch;
    int64_t box[4];
    if (page.width <= 0 || page.height <= 0 || !ink_box(page, box)) {
        *error = "no ramp chart: the page holds no ink";
        return false;
    }
    const ModelGrid grid = model_grid(page);
    const DropVolumes drops = page_drop_volumes(page);
    // Page dots per chart unit. Since the layout is fitted to the ink's outer edges, a dot outside
    // the frame shifts every patch.
    const double fx = double(box[2] - box[0]) / inkchart::kRampUnitsWide;
    const double fy = double(box[3] - box[1]) / inkchart::kRampUnitsHigh;
    auto page_x = [&](double u) { return static_cast<int64_t>(std::floor(double(box[0]) + u * fx + 0.5)); };
    auto page_y = [&](double u) { return static_cast<int64_t>(std::floor(double(box[1]) + u * fy + 0.5)); };

    // The frame: its shape, then each side holding ink and the white inside it
    // holding next to none.
    const int32_t hres = page.hres > 0 ? page.hres : 360, vres = page.vres > 0 ? page.vres : 360;
    // Compared as lengths on paper, so unequal resolutions do not distort it. The ratio may be off
    // by a tenth either way.
    const double aspect = (double(box[2] - box[0]) / hres) / (double(box[3] - box[1]) / vres);
    const double want = double(inkchart::kRampUnitsWide) / inkchart::kRampUnitsHigh;
    if (aspect < want * 0.9 || aspect > want * 1.1) {
        *error = "no ramp chart: the ink on the page is not framed as the ramp chart is";
        return false;
    }
    auto total = [](const InkSum& s) {
        double t = 0;
        for (double v : s.per_ink) t += v;
        return s.cells > 0 ? t / double(s.cells) : 0.0;
    };
    // Strips within the outermost chart unit and the one inside it, kept 0.2 units off the borders
    // so that rounding to dots does not mix frame and gap. They also stop 2 units short of the
    // corners, clear of the adjoining sides.
    const double in0 = 0.2, in1 = 0.8, gap0 = 1.2, gap1 = 1.8;
    const double W = inkchart::kRampUnitsWide, H = inkchart::kRampUnitsHigh;
    const double sides[4][4] = {
        {in0, 2, in1, H - 2}, {W - in1, 2, W - in0, H - 2}, {2, in0, W - 2, in1}, {2, H - in1, W - 2, H - in0}};
    const double gaps[4][4] = {{gap0, 2, gap1, H - 2},
                               {W - gap1, 2, W - gap0, H - 2},
                               {2, gap0, W - 2, gap1},
                               {2, H - gap1, W - 2, H - gap0}};
    for (int k = 0; k < 4; ++k) {
        const double f = total(ink_in(page, drops, page_x(sides[k][0]), page_y(sides[k][1]), page_x(sides[k][2]),
                                      page_y(sides[k][3])));
        const double g = total(ink_in(page, drops, page_x(gaps[k][0]), page_y(gaps[k][1]), page_x(gaps[k][2]),
                                      page_y(gaps[k][3])));
        // With 1.0 solids in the frame, a gap of up to 0.25 passes and 0.3 is refused. A side
        // without ink fails whatever the gap holds.
        if (!(f > 0.0) || g > 0.25 * f) {
            *error = "no ramp chart: the ink on the page has no black frame around white";
            return false;
        }
    }

    // Page dots to model cells.
    auto model_x = [&](int64_t x) { return grid.up_x > 1 ? x * grid.up_x : x / grid.bin_x; };
    auto model_y = [&](int64_t y) { return grid.up_y > 1 ? y * grid.up_y : y / grid.bin_y; };
    const double inset = inkchart::kRampInsetUnits, size = inkchart::kRampPatchUnits;
    const double org = inkchart::kRampOriginUnits;
    struct Box {
        int64_t px0, py0, px1, py1;  // page dots
        int32_t mx0, my0, mx1, my1;  // model cells
    };
    std::vector<Box> boxes(inkchart::kRampPatchCount);
    for (int i = 0; i < inkchart::kRampPatchCount; ++i) {
        const inkchart::RampPatchPlace place = inkchart::RampPatch(i);
        Box& b = boxes[static_cast<size_t>(i)];
        b.px0 = page_x(org + place.column * size + inset);
        b.px1 = page_x(org + (place.column + 1) * size - inset);
        b.py0 = page_y(org + place.row * size + inset);
        b.py1 = page_y(org + (place.row + 1) * size - inset);
        b.mx0 = static_cast<int32_t>(model_x(b.px0));
        b.mx1 = static_cast<int32_t>(model_x(b.px1));
        b.my0 = static_cast<int32_t>(model_y(b.py0));
        b.my1 = static_cast<int32_t>(model_y(b.py1));
        // Four cells each way leave at least two sampled columns and two sampled rows at a step of
        // 2.
        if (b.mx1 - b.mx0 < 4 || b.my1 - b.my0 < 4) {
            *error = "the ramp chart is too small to measure";
            return false;
        }
    }
    // A row of patches is measured in one window: its rings of rows stay
    // within some 35 MB.
    if (boxes.back().mx1 - boxes.front().mx0 > kMaxMeasuredWidth) {
        *error = "the ramp chart is too large to measure (wider than " + std::to_string(kMaxMeasuredWidth) +
                 " model cells)";
        return false;
    }

    struct Sum {
        double L = 0, a = 0, b = 0, LL = 0;
        int64_t n = 0;
    };
    std::vector<Sum> sums(inkchart::kRampPatchCount);
    std::vector<int> in_row;
    for (int r = 0; r < inkchart::kRampRows; ++r) {
        in_row.clear();
        // Inverted limits, so the first patch of the row sets all four and the others widen them.
        ModelWindow w{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int i = 0; i < inkchart::kRampPatchCount; ++i) {
            if (inkchart::RampPatch(i).row != r) continue;
            in_row.push_back(i);
            const Box& b = boxes[static_cast<size_t>(i)];
            w.x0 = std::min(w.x0, b.mx0);
            w.x1 = std::max(w.x1, b.mx1);
            w.y0 = std::min(w.y0, b.my0);
            w.y1 = std::max(w.y1, b.my1);
        }
        if (in_row.empty()) continue;
        // The step passed here must be the one used for the column lattice below, or k would point
        // at other columns.
        PrintModel model(page, w, true, kSeenStep);
        while (model.next()) {
            if (!model.has_seen()) continue;
            const int32_t y = model.row();
            const double* R = model.seen(0);
            const double* G = model.seen(1);
            const double* B = model.seen(2);
            for (int i : in_row) {
                const Box& b = boxes[static_cast<size_t>(i)];
                // The window covers the whole row of patches, so a patch may begin later or end
                // sooner than the window does.
                if (y < b.my0 || y >= b.my1) continue;
                Sum& s = sums[static_cast<size_t>(i)];
                // The lattice of the window's sampled columns inside the patch.
                const int32_t first = w.x0 + (b.mx0 - w.x0 + kSeenStep - 1) / kSeenStep * kSeenStep;
                // For a window starting at 100 and a patch at 205, first is 100 + 106 / 2 * 2 =
                // 206, the first sampled column not left of the patch, and k is 53.
                for (int32_t x = first; x < b.mx1; x += kSeenStep) {
                    const size_t k = static_cast<size_t>((x - w.x0) / kSeenStep);
                    // Converted sample by sample, not from the mean colour, because the grain
                    // needs the scatter of L*.
                    const ink::Lab lab = ink::LinearRgbToLab(R[k], G[k], B[k]);
                    s.L += lab.L;
                    s.a += lab.a;
                    s.b += lab.b;
                    s.LL += lab.L * lab.L;
                    ++s.n;
                }
            }
        }
    }

    for (int i = 0; i < inkchart::kRampPatchCount; ++i) {
        const Box& b = boxes[static_cast<size_t>(i)];
        const Sum& s = sums[static_cast<size_t>(i)];
        PatchReading p;
        p.name = inkchart::RampPatch(i).name;
        const double n = s.n > 0 ? double(s.n) : 1.0;
        p.L = s.L / n;
        p.a = s.a / n;
        p.b = s.b / n;
        // The mean of the squares less the square of the mean: L* of 50 and 52 give 2602 - 2601 =
        // 1, a grain of 1. On an even patch rounding can push this slightly below zero, hence the
        // test before the root.
        const double var = s.LL / n - p.L * p.L;
        p.grain = var > 0.0 ? std::sqrt(var) : 0.0;
        // Ink is counted from the page's own dots over the patch, independent of the spread and
        // the eye blur.
        const InkSum ink_sum = ink_in(page, drops, b.px0, b.py0, b.px1, b.py1);
        for (int k = 0; k < ink::kInkCount; ++k) {
            p.ink_solids[k] = ink_sum.cells > 0 ? ink_sum.per_ink[k] / double(ink_sum.cells) : 0.0;
            p.solids += p.ink_solids[k];
        }
        readings->push_back(p);
    }
    return true;
}

}  // namespace inkdecode
