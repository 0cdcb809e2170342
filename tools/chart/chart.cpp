/*
 * Draws the test chart into an RGB pixel buffer and writes it out as a PNG or a raw PPM. MakeChart
 * starts from an all-white image, paints the bands through a Canvas that scales the layout grid to
 * pixels, and paints the frame last. As it draws, it records the rectangle of each part in the
 * Chart, so that a reader can find the parts without knowing the layout. WriteChart takes a
 * finished Chart, encodes it to the stream of an OutputFile, and then commits or abandons that
 * file.
 */
#include "chart/chart.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/output_file.h"

namespace inkchart {

namespace {

// The layout grid.
constexpr int32_t kGridW = 900;
constexpr int32_t kGridH = 600;

// Borrows the pixel vector, which must outlive the canvas and hold w x h x 3 bytes.
struct Canvas {
    int32_t w;
    int32_t h;
    std::vector<uint8_t>* rgb;

    // The product is taken in 64 bits and the division rounds down. Shapes that share a grid
    // coordinate share a pixel edge, with neither gap nor overlap: at 2520 pixels wide, X(20) is
    // 56 and X(105) is 294.
    int32_t X(int32_t u) const { return static_cast<int32_t>(int64_t{u} * w / kGridW); }
    int32_t Y(int32_t v) const { return static_cast<int32_t>(int64_t{v} * h / kGridH); }
    Rect Grid(int32_t u0, int32_t v0, int32_t u1, int32_t v1) const { return Rect{X(u0), Y(v0), X(u1), Y(v1)}; }

    void Set(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
        // Pixels outside the image are dropped, so the drawing helpers may pass coordinates beyond
        // its edges.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = rgb->data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    void Fill(const Rect& rc, uint8_t r, uint8_t g, uint8_t b) {
        for (int32_t y = rc.y0; y < rc.y1; ++y)
            for (int32_t x = rc.x0; x < rc.x1; ++x) Set(x, y, r, g, b);
    }
};

uint8_t Clamp8(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// a + (b - a) x t / one, rounded.
uint8_t Mix(int32_t a, int32_t b, int64_t t, int64_t one) {
    // Half of `one` is added before the division to round to nearest. Mix(255, 0, 64, 256) gives
    // 48960, then 49088 / 256 = 191.
    const int64_t v = int64_t{a} * one + (int64_t{b} - a) * t;
    return Clamp8((v + one / 2) / one);
}

// Full colour of a hue 0 .. 1535 (six sectors of 256).
void Hue(int32_t h, int32_t rgb[3]) {
    // Each sector moves one channel while the other two stay at 0 and 255. Neighbouring sectors
    // meet on the same colour: hues 255 and 256 both give (255, 255, 0).
    const int32_t s = (h / 256) % 6;
    const int32_t f = h % 256;
    const int32_t up = f;
    const int32_t down = 255 - f;
    switch (s) {
        case 0: rgb[0] = 255, rgb[1] = up, rgb[2] = 0; break;
        case 1: rgb[0] = down, rgb[1] = 255, rgb[2] = 0; break;
        case 2: rgb[0] = 0, rgb[1] = 255, rgb[2] = up; break;
        case 3: rgb[0] = 0, rgb[1] = down, rgb[2] = 255; break;
        case 4: rgb[0] = up, rgb[1] = 0, rgb[2] = 255; break;
        default: rgb[0] = 255, rgb[1] = 0, rgb[2] = down; break;
    }
}

void DrawSweep(Canvas& c, const Rect& r) {
    const int64_t w = std::max(r.width(), 1);
    const int64_t h = std::max(r.height(), 1);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        // The first 256 steps go from white to the hue and the rest from the hue to black. In a
        // band 100 rows high, row 50 gets t = 256, the pure hue, and the last row gets 507, almost
        // black.
        const int64_t t = (int64_t{y - r.y0} * 512 + h / 2) / h;  // 0 (top) .. 512
        for (int32_t x = r.x0; x < r.x1; ++x) {
            int32_t base[3];
            // The column offset is below w, so the hue stays within 0 .. 1535.
            Hue(static_cast<int32_t>(int64_t{x - r.x0} * 1536 / w), base);
            uint8_t out[3];
            for (int k = 0; k < 3; ++k)
                out[k] = t < 256 ? Mix(255, base[k], t, 256) : Mix(base[k], 0, t - 256, 256);
            c.Set(x, y, out[0], out[1], out[2]);
        }
    }
}

// A soft round bump: weight out of 4096 at squared distance d2 from its
// centre, for a squared radius r2: (1 - d2 / r2)^2.
int64_t Bump(int64_t d2, int64_t r2) {
    // This also keeps u from going negative, which squaring would turn into a positive weight
    // outside the blob. At the centre the weight is 4096; at half the squared radius u is 2048 and
    // the weight 1024.
    if (d2 >= r2) return 0;
    const int64_t u = ((r2 - d2) * 4096) / r2;
    return u * u / 4096;
}

void DrawPhoto(Canvas& c, const Rect& r) {
    const int64_t w = std::max(r.width(), 1);
    const int64_t h = std::max(r.height(), 1);
    struct Blob {
        int64_t cx, cy, radius;  // out of 1024
        int32_t rgb[3];
    };
    // Positions are fractions of the area, so the blobs stretch into ellipses when it is not
    // square. The order counts: each blob is blended over the result of those before it.
    const Blob blobs[] = {
        {360, 470, 330, {246, 204, 172}},  // a warm, skin-like highlight
        {780, 720, 380, {64, 128, 62}},    // foliage
        {860, 180, 170, {255, 244, 210}},  // a bright light
        {150, 900, 260, {120, 72, 46}},    // a dark shadow
    };
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const int64_t v = int64_t{y - r.y0} * 1024 / h;
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const int64_t u = int64_t{x - r.x0} * 1024 / w;
            // A sky-to-sand gradient under everything.
            int64_t px[3] = {Mix(92, 232, v, 1024), Mix(150, 204, v, 1024), Mix(226, 158, v, 1024)};
            for (const Blob& b : blobs) {
                const int64_t dx = u - b.cx, dy = v - b.cy;
                const int64_t wgt = Bump(dx * dx + dy * dy, b.radius * b.radius);
                for (int k = 0; k < 3; ++k) px[k] = Mix(static_cast<int32_t>(px[k]), b.rgb[k], wgt, 4096);
            }
            c.Set(x, y, Clamp8(px[0]), Clamp8(px[1]), Clamp8(px[2]));
        }
    }
}

void DrawLines(Canvas& c, const Rect& r) {
    const int32_t half = r.y0 + r.height() / 2;
    // Upper half: groups of vertical 1-pixel lines, gaps 1 to 4 pixels.
    const int32_t gw = std::max(r.width() / 4, 1);
    for (int g = 0; g < 4; ++g) {
        const int32_t x0 = r.x0 + g * gw;
        // Stopping two pixels short keeps neighbouring groups apart. Line width and gaps are in
        // real pixels and do not scale with the chart.
        const int32_t x1 = std::min(x0 + gw - 2, r.x1);
        for (int32_t x = x0; x < x1; x += 2 + g)
            for (int32_t y = r.y0; y < half - 1; ++y) c.Set(x, y, 0, 0, 0);
    }
    // Lower half: horizontal lines at gaps 1 to 3, then a fan of slanting
    // lines, one of them red.
    const int32_t lh = r.y1 - half;
    for (int g = 0; g < 3; ++g) {
        const int32_t x0 = r.x0 + g * gw;
        const int32_t x1 = std::min(x0 + gw - 2, r.x1);
        for (int32_t y = half + 1; y < r.y1; y += 2 + g)
            for (int32_t x = x0; x < x1; ++x) c.Set(x, y, 0, 0, 0);
    }
    // The fan takes the last quarter plus whatever pixels the division by 4 left over.
    const int32_t fx0 = r.x0 + 3 * gw;
    const int32_t fw = r.x1 - fx0;
    for (int k = 0; k < 4; ++k) {
        // How far line k drifts to the right over the lower half: a quarter, half, three quarters
        // and all of the fan's width.
        const int32_t dx = std::max(fw * (k + 1) / 4, 1);
        for (int32_t y = half + 1; y < r.y1; ++y) {
            // All four lines start at fx0 in the top row. Where they share a pixel the later one
            // wins, so the last black line covers the start of the red one.
            const int32_t x = fx0 + static_cast<int32_t>(int64_t{y - half - 1} * dx / std::max(lh, 1));
            if (x < r.x1) {
                if (k == 2) c.Set(x, y, 255, 0, 0);
                else c.Set(x, y, 0, 0, 0);
            }
        }
    }
}

// Block letters, 5 x 7, rows top to bottom, bit 4 the leftmost column.
struct Glyph {
    char ch;
    uint8_t rows[7];
};

// DrawText searches this table by character, so the order is free, but a character without an
// entry comes out blank. As an example of the bits, 0x0E is 01110 and lights the three middle
// columns.
const Glyph kGlyphs[] = {
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}}, {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}}, {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}}, {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
};

// Draws text at (x, y) with `scale` pixels per font pixel, clipped to r.
void DrawText(Canvas& c, const Rect& r, int32_t x, int32_t y, int32_t scale, const char* text, const uint8_t rgb[3]) {
    // The advance is five columns plus one blank column. It sits in the loop header so that a
    // skipped character still takes up its width.
    for (const char* p = text; *p != 0; ++p, x += 6 * scale) {
        const Glyph* g = std::find_if(std::begin(kGlyphs), std::end(kGlyphs), [&](const Glyph& q) { return q.ch == *p; });
        if (g == std::end(kGlyphs)) continue;  // a space
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                if ((g->rows[row] & (0x10 >> col)) == 0) continue;
                for (int32_t dy = 0; dy < scale; ++dy)
                    for (int32_t dx = 0; dx < scale; ++dx) {
                        const int32_t px = x + col * scale + dx, py = y + row * scale + dy;
                        // The clip to r matters on small charts, where the text is wider than its
                        // area even at scale 1 and would run into the photo.
                        if (px >= r.x0 && px < r.x1 && py >= r.y0 && py < r.y1) c.Set(px, py, rgb[0], rgb[1], rgb[2]);
                    }
            }
    }
}

void DrawStrokes(Canvas& c, const Rect& r) {
    // Three lines of 8, 16 and 24 font rows; the widest is 10 glyphs of 12.
    const int32_t s = std::max(std::min(r.height() / 48, r.width() / 120), 1);
    const uint8_t black[3] = {0, 0, 0};
    const uint8_t blue[3] = {0, 0, 255};
    int32_t y = r.y0;
    DrawText(c, r, r.x0, y, s, "INKPRINT CMYK", black);
    y += 8 * s;
    DrawText(c, r, r.x0, y, 2 * s, "0123456789", black);
    y += 16 * s;
    DrawText(c, r, r.x0, y, 3 * s, "PRINT", blue);
}

}  // namespace

// Returns the first exact match, or null. The pointer refers into `patches`, so it dies with the
// chart or when that vector reallocates.
const Patch* Chart::Find(const std::string& name) const {
    for (const Patch& p : patches)
        if (p.name == name) return &p;
    return nullptr;
}

Chart MakeChart(int32_t width, int32_t height) {
    Chart chart;
    chart.width = std::max(width, kMinWidth);
    chart.height = std::max(height, kMinHeight);
    // Everything not painted later stays white; the `white` list below depends on this fill.
    chart.rgb.assign(static_cast<size_t>(chart.width) * static_cast<size_t>(chart.height) * 3, 255);
    Canvas c{chart.width, chart.height, &chart.rgb};

    // Ramps: rows of nine steps from white to full strength.
    static const char* const kRampNames[kRampCount] = {"grey", "cyan", "magenta", "yellow"};
    for (int ramp = 0; ramp < kRampCount; ++ramp) {
        for (int step = 0; step < kRampSteps; ++step) {
            // Rounds 255 x step / 8 to nearest, halves up, and takes it from 255: step 1 gives
            // 223, step 4 gives 127 and step 8 exactly 0.
            const uint8_t v = static_cast<uint8_t>(255 - (255 * step * 2 + (kRampSteps - 1)) / (2 * (kRampSteps - 1)));
            Patch p;
            p.name = std::string(kRampNames[ramp]) + " " + std::to_string(step);
            p.ramp = ramp;
            p.step = step;
            // Patches are 85 units wide with gaps of 10, and 45 high with gaps of 15. The last
            // ramp ends at 245, where a white gutter starts.
            p.rect = c.Grid(20 + step * 95, 20 + ramp * 60, 20 + step * 95 + 85, 65 + ramp * 60);
            // Grey lowers all three channels together; each colour ramp lowers only the channel
            // its ink absorbs, such as red for cyan.
            p.rgb[0] = (ramp == 0 || ramp == 1) ? v : 255;
            p.rgb[1] = (ramp == 0 || ramp == 2) ? v : 255;
            p.rgb[2] = (ramp == 0 || ramp == 3) ? v : 255;
            c.Fill(p.rect, p.rgb[0], p.rgb[1], p.rgb[2]);
            chart.patches.push_back(p);
        }
    }
    // Primaries, secondaries, black and white.
    struct Solid {
        const char* name;
        uint8_t r, g, b;
    };
    static const Solid kSolids[] = {{"cyan", 0, 255, 255}, {"magenta", 255, 0, 255}, {"yellow", 255, 255, 0},
                                    {"red", 255, 0, 0},    {"green", 0, 255, 0},     {"blue", 0, 0, 255},
                                    {"black", 0, 0, 0},    {"white", 255, 255, 255}};
    // The bound must match the length of kSolids. `ramp` keeps its default of -1, which tells
    // these patches from ramp steps.
    for (int i = 0; i < 8; ++i) {
        Patch p;
        p.name = kSolids[i].name;
        p.rect = c.Grid(20 + i * 107, 260, 20 + i * 107 + 97, 305);
        p.rgb[0] = kSolids[i].r;
        p.rgb[1] = kSolids[i].g;
        p.rgb[2] = kSolids[i].b;
        c.Fill(p.rect, p.rgb[0], p.rgb[1], p.rgb[2]);
        chart.patches.push_back(p);
    }

    chart.sweep = c.Grid(20, 320, 880, 420);
    DrawSweep(c, chart.sweep);
    chart.lines = c.Grid(20, 435, 295, 580);
    DrawLines(c, chart.lines);
    chart.text = c.Grid(310, 435, 585, 580);
    DrawStrokes(c, chart.text);
    chart.photo = c.Grid(600, 435, 880, 580);
    DrawPhoto(c, chart.photo);

    // The frame: black along every edge.
    chart.frame = Rect{0, 0, chart.width, chart.height};
    // Five grid units of height, so 15 pixels at 1800. At 90 x 60 the minimum of 2 applies and the
    // frame ends exactly where the content begins.
    const int32_t t = std::max(chart.height / 120, 2);
    chart.frame_thickness = t;
    c.Fill(Rect{0, 0, chart.width, t}, 0, 0, 0);
    c.Fill(Rect{0, chart.height - t, chart.width, chart.height}, 0, 0, 0);
    c.Fill(Rect{0, 0, t, chart.height}, 0, 0, 0);
    c.Fill(Rect{chart.width - t, 0, chart.width, chart.height}, 0, 0, 0);

    // White by construction: inside the frame around the content, and the
    // gutters between the bands.
    const int32_t l = t, r = chart.width - t, top = t, bottom = chart.height - t;
    // The corners of these strips use the same grid coordinates as the bands, so they touch but
    // never cover a band. The margin strips can be empty, as at 90 x 60. The narrow gaps between
    // patches in a row are not listed.
    chart.white = {
        Rect{l, top, r, c.Y(20)},          Rect{l, c.Y(580), r, bottom},
        Rect{l, c.Y(20), c.X(20), c.Y(580)}, Rect{c.X(880), c.Y(20), r, c.Y(580)},
        c.Grid(20, 65, 880, 80),   c.Grid(20, 125, 880, 140), c.Grid(20, 185, 880, 200),
        c.Grid(20, 245, 880, 260), c.Grid(20, 305, 880, 320), c.Grid(20, 420, 880, 435),
        c.Grid(295, 435, 310, 580), c.Grid(585, 435, 600, 580),
    };
    return chart;
}

bool WriteChart(const Chart& chart, const std::string& path, std::string* error) {
    std::string message;
    if (error == nullptr) error = &message;
    auto ends_with = [&](const char* s) {
        // The length is tested first because path.size() - n would wrap for a shorter path. The
        // match is case-sensitive, and a file name with another ending gets a PNG.
        const size_t n = std::strlen(s);
        return path.size() >= n && path.compare(path.size() - n, n, s) == 0;
    };
    // Written beside the name and put in place when complete: a failure
    // leaves what had the name before, and never removes a file (or a
    // device) it did not make.
    inktools::OutputFile out;
    if (!out.Open(path, stdout, false, error)) return false;
    std::FILE* f = out.stream();
    bool ok = false;
    if (path == "-" || ends_with(".ppm") || ends_with(".pnm")) {
        ok = std::fprintf(f, "P6\n%d %d\n255\n", chart.width, chart.height) > 0 &&
             std::fwrite(chart.rgb.data(), 1, chart.rgb.size(), f) == chart.rgb.size();
    } else {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(chart.width);
        image.height = static_cast<png_uint_32>(chart.height);
        image.format = PNG_FORMAT_RGB;
        // The 0 asks for no conversion to 8 bits, as the samples already are. The positive stride
        // means the top row comes first.
        ok = png_image_write_to_stdio(&image, f, 0, chart.rgb.data(), static_cast<png_int_32>(chart.width) * 3,
                                      nullptr) != 0;
        png_image_free(&image);
    }
    if (!ok) {
        // errno is used only if the stream itself failed; an encoder failure without a stream
        // error is reported as EIO. It is read before the calls below can change it.
        const int err = std::ferror(f) && errno != 0 ? errno : EIO;
        *error = "cannot write " + out.name() + ": " + std::strerror(err);
        out.Abandon();
        return false;
    }
    // Buffered data may fail to reach the disk only now, so success is known only after Commit has
    // flushed, closed and renamed.
    return out.Commit(error);
}

}  // namespace inkchart
