// inkprint's options: the library's keywords with their defaults, the print
// mode picked from the mode tables, the help text, the page layout and the
// row scaling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/api/tables/mode_tables.h"
#include "driver/api/tables/option_tables.h"
#include "inkprint/options.h"
#include "inkprint/row_scaler.h"

namespace inkprint {
namespace {

Options Resolved(const std::vector<std::string>& args, std::string* error = nullptr) {
    Options o;
    std::string e;
    EXPECT_TRUE(ParseOptions(args, &o, &e)) << e;
    const bool ok = ResolveMode(&o, &e);
    if (error != nullptr) *error = ok ? "" : e;
    else EXPECT_TRUE(ok) << e;
    return o;
}

TEST(InkprintOptions, DefaultsPickAModeTheUserExpects) {
    struct Case {
        std::vector<std::string> args;
        const char* media;
        const char* resolution;
        const char* quality;
        const char* weave;
        const char* direction;
    };
    const Case cases[] = {
        // Nothing given: the first media at 360 dpi.
        {{}, "PURVO", "360", "STD360", "ON", "OFF"},
        {{"--mono"}, "PURVO", "360", "STD360", "ON", "OFF"},
        // A media alone: its first mode.
        {{"--media", "LUDRA"}, "LUDRA", "720", "FINE720", "ON", "OFF"},
        {{"--media=WOLTU", "--quality=SPHOTO2880"}, "WOLTU", "720", "SPHOTO2880", "ON", "OFF"},
        // A quality alone: the first media that has it.
        {{"--quality", "PHOTO2880"}, "WOLTU", "720", "PHOTO2880", "ON", "OFF"},
        // Weave OFF exists only in the draft mode, which prints in both directions.
        {{"--weave", "OFF"}, "PURVO", "120", "DRAFT", "OFF", "ON"},
        {{"--resolution", "120"}, "PURVO", "120", "DRAFT", "OFF", "ON"},
        // Media that print in one direction only.
        {{"--media", "KETRO", "--direction", "OFF"}, "KETRO", "720", "PHOTO1440", "ON", "OFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("no options") : c.args[0]);
        const Options o = Resolved(c.args);
        EXPECT_EQ(o.media, c.media);
        EXPECT_EQ(o.resolution, c.resolution);
        EXPECT_EQ(o.quality, c.quality);
        EXPECT_EQ(o.weave, c.weave);
        EXPECT_EQ(o.direction, c.direction);
        EXPECT_EQ(o.paper, "A4");
        EXPECT_EQ(o.page_kind, "PHOTO");
        EXPECT_EQ(o.halftone, "ED");
    }
    // Every default the tool fills in is one the library's own mode match
    // accepts: the resolved words find the same row.
    for (const char* color : {"COLOR", "MONO"}) {
        for (const MEDIA_MODE_ROW_STRUCT_tag* r = inkdrv::color_mode_table; r->media >= 0; ++r) {
            Options o;
            o.color = color;
            for (const OPTION_ENTRY_STRUCT_tag* e = inkdrv::option_tables[inkdrv::kOptMedia]; e->keyword; ++e)
                if (e->value == r->media && o.media.empty()) o.media = e->keyword;
            for (const OPTION_ENTRY_STRUCT_tag* e = inkdrv::option_tables[inkdrv::kOptQuality]; e->keyword; ++e)
                if (e->value == r->quality) o.quality = e->keyword;
            std::string error;
            ASSERT_TRUE(ResolveMode(&o, &error)) << error;
            EXPECT_EQ(o.resolution, std::to_string(r->input_res));
        }
    }
}

TEST(InkprintOptions, BadWordsAndValuesGetOneClearLine) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case parse_errors[] = {
        {{"--bogus", "1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--media"}, "option --media needs a value"},
        {{"--brightness", "51"}, "--brightness takes a whole number from -50 to 50, not \"51\""},
        {{"--offset2=1.5"}, "--offset2 takes a whole number from -50 to 50, not \"1.5\""},
        {{"--fit", "stretch"}, "--fit takes auto or fill, not \"stretch\""},
        {{"-o", ""}, "empty output file name"},
    };
    for (const Case& c : parse_errors) {
        Options o;
        std::string e;
        EXPECT_FALSE(ParseOptions(c.args, &o, &e));
        EXPECT_EQ(e, c.error);
    }
    const Case mode_errors[] = {
        {{"--media", "purvo"}, "unknown media \"purvo\" (accepted: PURVO LUDRA BAVOK WOLTU NIRSA DEKRU KETRO)"},
        {{"--paper", "A3"},
         "unknown paper size \"A3\" (accepted: A6 A5 A4 B5 LGL LT L 2L EXE HLT INDEX5 INDEX8 ENV10 ENVDL ENVC6 ENV5X8 "
         "PP100 PP200 4X6FULL PANORAM)"},
        // Known to one source table only, so the library refuses it too.
        {{"--source", "TAUTO"}, "unknown paper source \"TAUTO\" (accepted: AUTO ROLL TROLL)"},
        {{"--source", "T4AUTO"}, "unknown paper source \"T4AUTO\" (accepted: AUTO ROLL TROLL)"},
        {{"--color", "GREY"}, "unknown colour \"GREY\" (accepted: COLOR MONO)"},
        {{"--page-kind", "TEXT"}, "unknown page kind \"TEXT\" (accepted: PHOTO GRAPH AUTO NONE)"},
        {{"--media", "LUDRA", "--resolution", "360"},
         "no print mode for COLOR with media LUDRA, resolution 360 (modes: LUDRA 720 FINE720, LUDRA 720 SFINE720, "
         "LUDRA 720 PHOTO1440; see --help)"},
        {{"--media", "BAVOK", "--direction", "ON"},
         "no print mode for COLOR with media BAVOK, direction ON (modes: BAVOK 720 PHOTO1440; see --help)"},
        {{"--quality", "DRAFT", "--weave", "ON"},
         "no print mode for COLOR with quality DRAFT, weave ON (modes: PURVO 120 DRAFT, PURVO 360 STD360, PURVO 720 "
         "SFINE720, LUDRA 720 FINE720, LUDRA 720 SFINE720, LUDRA 720 PHOTO1440, NIRSA 720 FINE720, NIRSA 720 "
         "SFINE720, NIRSA 720 PHOTO1440, WOLTU 720 FINE720, WOLTU 720 SFINE720, WOLTU 720 PHOTO1440, WOLTU 720 "
         "PHOTO2880, WOLTU 720 SPHOTO2880, DEKRU 720 SFINE720, DEKRU 720 PHOTO1440, DEKRU 720 PHOTO2880, DEKRU 720 "
         "SPHOTO2880, KETRO 720 PHOTO1440, KETRO 720 PHOTO2880, BAVOK 720 PHOTO1440; see --help)"},
    };
    for (const Case& c : mode_errors) {
        std::string e;
        Resolved(c.args, &e);
        EXPECT_EQ(e, c.error);
    }
}

TEST(InkprintOptions, HelpListsEveryKeywordAndModeTheLibraryAccepts) {
    const std::string help = HelpText();
    for (int t : {inkdrv::kOptColorFlag, inkdrv::kOptInkSet, inkdrv::kOptPaperSize, inkdrv::kOptResolution,
                  inkdrv::kOptMedia, inkdrv::kOptPageKind, inkdrv::kOptHalftone, inkdrv::kOptDirection,
                  inkdrv::kOptSourceCode, inkdrv::kOptQuality, inkdrv::kOptWeave, inkdrv::kOptExtentKind}) {
        for (const OPTION_ENTRY_STRUCT_tag* e = inkdrv::option_tables[t]; e->keyword != nullptr; ++e) {
            if (t == inkdrv::kOptSourceCode && std::string(e->keyword) == "T4AUTO") continue;
            EXPECT_NE(help.find(std::string(" ") + e->keyword), std::string::npos) << e->keyword;
        }
    }
    // Refused by the library: TAUTO is no paper source of its own; no print
    // mode serves T4AUTO.
    EXPECT_EQ(help.find("TAUTO"), std::string::npos);
    EXPECT_EQ(help.find("T4AUTO"), std::string::npos);
    EXPECT_NE(help.find("  PURVO 120 DRAFT         360 x 120, weave OFF, direction ON\n"), std::string::npos);
    EXPECT_NE(help.find("  WOLTU 720 SPHOTO2880    2880 x 1440\n"), std::string::npos);
    EXPECT_NE(help.find("  KETRO 720 PHOTO1440     1440 x 720, direction OFF\n"), std::string::npos);
}

TEST(InkprintLayout, ImagesAreFittedAndCentred) {
    int32_t w = 0, l = 0;
    ASSERT_TRUE(PaperSize("A4", &w, &l));
    PageLayout p;
    // A4 at 720 dpi, the printer's margin 84 dots on every side.
    ASSERT_TRUE(LayOut(w, l, 720, 1000, 500, Fit::kAuto, &p));
    EXPECT_EQ(p, (PageLayout{5952, 8418, 1000, 500, 2476, 3959, 500}));
    // Too large: shrunk to the printable width, proportions kept.
    ASSERT_TRUE(LayOut(w, l, 720, 10000, 5000, Fit::kAuto, &p));
    EXPECT_EQ(p, (PageLayout{5952, 8418, 5784, 2892, 84, 2763, 2892}));
    // Filling: enlarged to the printable length.
    ASSERT_TRUE(LayOut(w, l, 360, 100, 300, Fit::kFill, &p));
    EXPECT_EQ(p, (PageLayout{2976, 4209, 1375, 4125, 800, 42, 4125}));
    // Exactly the printable area: unchanged.
    ASSERT_TRUE(LayOut(w, l, 120, 992 - 28, 1403 - 28, Fit::kAuto, &p));
    EXPECT_EQ(p, (PageLayout{992, 1403, 964, 1375, 14, 14, 1375}));
    // A short image is sent as it is, centred.
    ASSERT_TRUE(LayOut(w, l, 720, 1000, 20, Fit::kAuto, &p));
    EXPECT_EQ(p, (PageLayout{5952, 8418, 1000, 20, 2476, 4199, 20}));
    int32_t a6w = 0, a6l = 0;
    ASSERT_TRUE(PaperSize("A6", &a6w, &a6l));
    // A6 at 120 dpi: 699 rows, 671 printable.
    ASSERT_TRUE(LayOut(a6w, a6l, 120, 10, 600, Fit::kAuto, &p));
    EXPECT_EQ(p, (PageLayout{496, 699, 10, 600, 243, 49, 600}));
    ASSERT_TRUE(LayOut(a6w, a6l, 120, 10, 2, Fit::kAuto, &p));
    EXPECT_EQ(p, (PageLayout{496, 699, 10, 2, 243, 348, 2}));
    EXPECT_EQ(MinimumMargin(720), 84);
    EXPECT_FALSE(LayOut(w, l, 720, 0, 10, Fit::kAuto, &p));
}

// Rows of a w x h grey image whose pixel (x, y) is f(x, y).
class FakeImage final : public ImageReader {
public:
    FakeImage(int32_t w, int32_t h, int channels, uint8_t (*f)(int32_t, int32_t, int)) : w_(w), h_(h), ch_(channels), f_(f) {}
    Status Next(ImageInfo* info) override {
        info->width = w_;
        info->height = h_;
        info->channels = ch_;
        return kImage;
    }
    bool ReadRow(uint8_t* out) override {
        if (y_ >= h_) return Fail("no row left to read");
        for (int32_t x = 0; x < w_; ++x)
            for (int c = 0; c < ch_; ++c) out[x * ch_ + c] = f_(x, y_, c);
        ++y_;
        return true;
    }
    int32_t y_ = 0;

private:
    int32_t w_, h_;
    int ch_;
    uint8_t (*f_)(int32_t, int32_t, int);
};

std::vector<uint8_t> Scale(FakeImage& img, int32_t w, int32_t h, int channels) {
    ImageInfo info;
    img.Next(&info);
    RowScaler s(img, info, w, h, channels);
    std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(channels));
    for (int32_t y = 0; y < h; ++y) EXPECT_TRUE(s.NextRow(out.data() + static_cast<size_t>(y * w * channels)));
    EXPECT_FALSE(s.NextRow(out.data()));
    return out;
}

TEST(InkprintScaler, AxesWeighAreaWhenShrinkingAndInterpolateWhenEnlarging) {
    for (auto [in, out] : {std::pair{7, 3}, {3, 7}, {1000, 999}, {5, 1}, {1, 5}, {2, 4}}) {
        const ScaleAxis a = ScaleAxis::Build(in, out);
        ASSERT_EQ(a.first.size(), static_cast<size_t>(out));
        int32_t last_first = 0;
        for (int32_t o = 0; o < out; ++o) {
            int64_t sum = 0;
            for (int32_t t = 0; t < a.count[static_cast<size_t>(o)]; ++t)
                sum += a.weights[static_cast<size_t>(a.offset[static_cast<size_t>(o)] + t)];
            EXPECT_EQ(sum, a.total) << in << " -> " << out << " at " << o;
            EXPECT_GE(a.first[static_cast<size_t>(o)], last_first);  // rows are read once, in order
            EXPECT_LE(a.first[static_cast<size_t>(o)] + a.count[static_cast<size_t>(o)], in);
            last_first = a.first[static_cast<size_t>(o)];
        }
    }
    // 7 -> 3: each output pixel covers 7/3 input pixels, weights in thirds.
    const ScaleAxis a = ScaleAxis::Build(7, 3);
    EXPECT_EQ(a.total, 7);
    EXPECT_EQ(a.first, (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(a.count, (std::vector<int32_t>{3, 3, 3}));
    EXPECT_EQ(a.weights, (std::vector<int32_t>{3, 3, 1, 2, 3, 2, 1, 3, 3}));
    // 2 -> 5: centres at -0.3, 0.1, 0.5, 0.9, 1.3 input pixels, weights in tenths.
    const ScaleAxis e = ScaleAxis::Build(2, 5);
    EXPECT_EQ(e.total, 10);
    EXPECT_EQ(e.first, (std::vector<int32_t>{0, 0, 0, 0, 1}));
    EXPECT_EQ(e.weights, (std::vector<int32_t>{10, 9, 1, 5, 5, 1, 9, 10}));
}

uint8_t Gradient(int32_t x, int32_t y, int c) { return static_cast<uint8_t>(x * 40 + y * 10 + c); }
uint8_t Columns(int32_t x, int32_t, int) { return x % 2 == 0 ? 0 : 200; }
uint8_t Rgb(int32_t, int32_t, int c) { return c == 0 ? 255 : c == 1 ? 128 : 0; }
uint8_t Stripes(int32_t, int32_t y, int) { return y % 2 == 0 ? 0 : 200; }
uint8_t Halves(int32_t, int32_t y, int) { return y < 3000 ? 10 : 250; }

TEST(InkprintScaler, RowsKeepTheirValuesAndChangeChannels) {
    FakeImage same(4, 3, 1, &Gradient);
    const std::vector<uint8_t> copy = Scale(same, 4, 3, 1);
    EXPECT_EQ(copy, (std::vector<uint8_t>{0, 40, 80, 120, 10, 50, 90, 130, 20, 60, 100, 140}));

    FakeImage cols(4, 2, 1, &Columns);  // halving averages each pair of columns
    EXPECT_EQ(Scale(cols, 2, 1, 1), (std::vector<uint8_t>{100, 100}));

    FakeImage small(2, 1, 1, &Gradient);  // enlarging interpolates, ends held
    EXPECT_EQ(Scale(small, 4, 1, 1), (std::vector<uint8_t>{0, 10, 30, 40}));

    FakeImage grey(1, 1, 1, &Gradient);  // grey widened for colour
    EXPECT_EQ(Scale(grey, 1, 1, 3), (std::vector<uint8_t>{0, 0, 0}));
    FakeImage orange(1, 1, 3, &Rgb);  // colour to luma for grey
    EXPECT_EQ(Scale(orange, 1, 1, 1), (std::vector<uint8_t>{(77 * 255 + 150 * 128 + 128) / 256}));

    // Thousands of input rows to an output row: every one weighs in, with
    // the row shared by neighbouring output rows split between them.
    FakeImage stripes(3, 6000, 1, &Stripes);
    EXPECT_EQ(Scale(stripes, 3, 2, 1), (std::vector<uint8_t>{100, 100, 100, 100, 100, 100}));
    FakeImage halves(1, 6000, 1, &Halves);
    EXPECT_EQ(Scale(halves, 1, 3, 1), (std::vector<uint8_t>{10, 130, 250}));

    // Drain reads what is left of the input.
    FakeImage tall(2, 10, 1, &Gradient);
    ImageInfo info;
    tall.Next(&info);
    RowScaler s(tall, info, 2, 10, 1);
    std::vector<uint8_t> row(2);
    ASSERT_TRUE(s.NextRow(row.data()));
    EXPECT_TRUE(s.Drain());
    EXPECT_EQ(tall.y_, 10);
}

}  // namespace
}  // namespace inkprint
