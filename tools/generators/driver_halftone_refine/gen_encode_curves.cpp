// Writes the two encoding curves of color_lut_encode: T0 and T1, 256
// increasing 32-bit values each, followed by one zero.
//
// Constraints the output meets (checked before anything is written):
//   T0: 0, 502, 986, 1452 at 0..3, 23520 at 128, 32576 at 254, 32640 at 255;
//       strictly increasing and concave: its steps never grow.
//   T1: 0, 4, 8, 12 at 0..3, 1027 at 128, 4048 at 254, 4080 at 255;
//       strictly increasing and convex: its steps never shrink.
//   Entry 256 of each table is 0.
// Between the fixed points each curve is a run of integer steps taken from a
// smooth model: T0 decays geometrically from its starting slope towards the
// slope of its flat upper part, then falls linearly to its final step; T1
// rises geometrically from its starting slope, then linearly to its final
// step.  Each run's steps are the floors of the model's steps with the
// remainder spread one by one over the largest steps, so the run meets its
// end point exactly and keeps its shape.  Only +, *, / and comparisons of
// doubles are used (no library functions), so both platforms write the same
// bytes.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Integer steps from real ones: floors, plus one on the `largest first`
// (true: the first steps, for a falling run; false: the last ones) until
// they add up to total.
bool integer_steps(const std::vector<double>& real, long total, bool largest_first, std::vector<long>& out) {
    out.clear();
    long sum = 0;
    for (double s : real) {
        const long f = static_cast<long>(s);
        out.push_back(f);
        sum += f;
    }
    long rest = total - sum;
    if (rest < 0 || rest > static_cast<long>(out.size())) return false;
    for (size_t i = 0; i < out.size() && rest > 0; ++i, --rest)
        out[largest_first ? i : out.size() - 1 - i] += 1;
    return true;
}

// Steps falling from start towards end: s_t = end + (start - end) x q^t for
// t = 1..n, q in (0, 1) found by bisection so that the sum is total.
std::vector<double> falling_run(double start, double end, int n, double total) {
    auto run = [&](double q) {
        std::vector<double> s;
        double p = 1.0;
        for (int t = 1; t <= n; ++t) {
            p *= q;
            s.push_back(end + (start - end) * p);
        }
        return s;
    };
    auto sum_of = [](const std::vector<double>& s) {
        double a = 0;
        for (double v : s) a += v;
        return a;
    };
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        // A larger q keeps the steps near start longer (a larger sum).
        if (sum_of(run(mid)) < total) lo = mid;
        else hi = mid;
    }
    return run((lo + hi) / 2);
}

// Steps rising from start (t = 0) to end (t = n): start + (end - start) x
// (g^t - 1) / (g^n - 1), g > 1 found so that the sum is total.
std::vector<double> rising_run(double start, double end, int n, double total) {
    auto run = [&](double g) {
        std::vector<double> pw(static_cast<size_t>(n) + 1);
        pw[0] = 1.0;
        for (int t = 1; t <= n; ++t) pw[static_cast<size_t>(t)] = pw[static_cast<size_t>(t) - 1] * g;
        std::vector<double> s;
        for (int t = 1; t <= n; ++t)
            s.push_back(start + (end - start) * (pw[static_cast<size_t>(t)] - 1.0) / (pw[static_cast<size_t>(n)] - 1.0));
        return s;
    };
    double lo = 1.0000001, hi = 2.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        double s = 0;
        for (double v : run(mid)) s += v;
        // A larger g keeps the steps low longer (smaller sum).
        if (s > total) lo = mid;
        else hi = mid;
    }
    return run((lo + hi) / 2);
}

// Linear steps from a to b (midpoints of n equal parts).
std::vector<double> linear_run(double a, double b, int n) {
    std::vector<double> s;
    for (int t = 1; t <= n; ++t) s.push_back(a + (b - a) * (t - 0.5) / n);
    return s;
}

bool build_t0(std::vector<long>& t) {
    t.assign(257, 0);
    t[0] = 0; t[1] = 502; t[2] = 986; t[3] = 1452;
    t[128] = 23520; t[254] = 32576; t[255] = 32640;
    // Upper part: linear steps from a down to 64.5, averaging its rise.
    const double upper_avg = (t[254] - t[128]) / 126.0;
    const double b = 64.5, a = 2 * upper_avg - b;
    std::vector<long> lower, upper;
    if (!integer_steps(falling_run(466.0, a, 125, static_cast<double>(t[128] - t[3])), t[128] - t[3], true,
                       lower))
        return false;
    if (!integer_steps(linear_run(a, b, 126), t[254] - t[128], true, upper)) return false;
    for (int i = 4; i <= 128; ++i) t[i] = t[i - 1] + lower[static_cast<size_t>(i - 4)];
    for (int i = 129; i <= 254; ++i) t[i] = t[i - 1] + upper[static_cast<size_t>(i - 129)];
    return t[128] == 23520 && t[254] == 32576;
}

bool build_t1(std::vector<long>& t) {
    t.assign(257, 0);
    t[0] = 0; t[1] = 4; t[2] = 8; t[3] = 12;
    t[128] = 1027; t[254] = 4048; t[255] = 4080;
    // Upper part: linear steps from b0 up to 31.5, averaging its rise; the
    // lower part rises geometrically from 4 to just below b0.
    const double upper_avg = (t[254] - t[128]) / 126.0;
    const double top = 31.5, b0 = 2 * upper_avg - top;
    std::vector<long> lower, upper;
    if (!integer_steps(rising_run(4.0, b0 - 0.9, 125, static_cast<double>(t[128] - t[3])), t[128] - t[3], false,
                       lower))
        return false;
    if (!integer_steps(linear_run(b0, top, 126), t[254] - t[128], false, upper)) return false;
    for (int i = 4; i <= 128; ++i) t[i] = t[i - 1] + lower[static_cast<size_t>(i - 4)];
    for (int i = 129; i <= 254; ++i) t[i] = t[i - 1] + upper[static_cast<size_t>(i - 129)];
    return t[128] == 1027 && t[254] == 4048;
}

// Strictly increasing; steps never grow (concave) or never shrink (convex).
bool shaped(const std::vector<long>& t, bool concave) {
    if (t[256] != 0) return false;
    for (int i = 1; i <= 255; ++i) {
        if (t[i] <= t[i - 1]) return false;
        if (i >= 2) {
            const long d = t[i] - t[i - 1], prev = t[i - 1] - t[i - 2];
            if (concave ? d > prev : d < prev) return false;
        }
    }
    return true;
}

void emit(FILE* f, const char* name, const std::vector<long>& t) {
    std::fprintf(f, "extern const int32_t %s[257] = {", name);
    for (size_t i = 0; i < t.size(); ++i) std::fprintf(f, "%s%ld,", (i % 12 == 0) ? "\n    " : " ", t[i]);
    std::fprintf(f, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_encode_curves <output.cpp>\n");
        return 2;
    }
    std::vector<long> t0, t1;
    if (!build_t0(t0) || !shaped(t0, true)) {
        std::fprintf(stderr, "gen_encode_curves: T0 does not meet its constraints\n");
        return 1;
    }
    if (!build_t1(t1) || !shaped(t1, false)) {
        std::fprintf(stderr, "gen_encode_curves: T1 does not meet its constraints\n");
        return 1;
    }
    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "// Generated by tools/generators/driver_halftone_refine/gen_encode_curves.cpp; do not edit.\n");
    std::fprintf(f, "#include <cstdint>\n\nnamespace inkdrv::refine {\n\n");
    emit(f, "kEncodeCurveT0", t0);
    emit(f, "kEncodeCurveT1", t1);
    std::fprintf(f, "}  // namespace inkdrv::refine\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
