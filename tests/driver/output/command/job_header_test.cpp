// Golden bytes of the job header.

#include "writer_fixture.h"

#include "driver/foundation/errors.h"

namespace inkdrv {
namespace testing_writer {
namespace {

// These are the same 27 bytes the PacketModeString row of the command builder tests expects. They
// start with zeros, where a C string would end, so the binary parts are given as numbers.
const Bytes kPacketString =
    cat({{0x00, 0x00, 0x00, 0x1B, 0x01}, "@KRX 1284.4", {0x0A}, "@KRX", {0x20, 0x20, 0x20, 0x20, 0x20, 0x0A}});

// The expected header, piece by piece; the defaults are those of the
// shipped colour values on base_job().
struct Header {
    bool markers = true;
    Bytes run;  // the 0x11 run
    Bytes packet = kPacketString;
    // JS counts 4 bytes: a leading zero, two zero bytes of data and a closing zero. A test that
    // varies the block replaces this whole field, so a change here has to be repeated in remote15.
    Bytes remote = cat({enter_remote(), "JS", {4, 0, 0, 0, 0, 0}, "PM", {2, 0, 0, 0}, ti_bytes(),
                        "IR", {2, 0, 0, 3}, shipped_dot_table_sn(), "FP", {3, 0, 0, 0, 0},
                        "PP", {3, 0, 0, 1, 1}, exit_remote()});
    Bytes after_remote;
    // 1440 / 720 = 2 three times, then the base 1440 as 0x05A0, low byte first.
    Bytes unit = {0x1B, 0x28, 0x55, 0x05, 0x00, 0x02, 0x02, 0x02, 0xA0, 0x05};
    Bytes direction = {0x1B, 0x55, 0x01};
    Bytes weave = {0x1B, 0x28, 0x69, 0x01, 0x00, 0x00};
    Bytes load = {0x1B, 0x19, 0x31};
    Bytes esc_e = {0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x11};
    Bytes length = {0x1B, 0x28, 0x43, 0x04, 0x00, 0xF0, 0x1E, 0x00, 0x00};  // 7920
    // top 84 - 620 = -536, bottom 7684
    Bytes format = {0x1B, 0x28, 0x63, 0x08, 0x00, 0xE8, 0xFD, 0xFF, 0xFF, 0x04, 0x1E, 0x00, 0x00};
    Bytes size = {0x1B, 0x28, 0x53, 0x08, 0x00, 0x80, 0x16, 0x00, 0x00, 0xF0, 0x1E, 0x00, 0x00};
    Bytes esc_s;
    Bytes esc_k;
    Bytes end;

    // Joins the fields in the order WriteJobStart must send them. An empty field adds nothing, so
    // a test states only its difference by clearing or replacing fields. The doubled ESC @ and the
    // ESC ( G are fixed here and cannot be varied.
    std::vector<Event> events() const {
        Bytes d = cat({run, packet, {0x1B, 0x40, 0x1B, 0x40}, remote, after_remote,
                       {0x1B, 0x28, 0x47, 0x01, 0x00, 0x01}, unit, direction, weave, load, esc_e,
                       length, format, size, esc_s, esc_k, end});
        if (!markers) return {D(d)};
        return {M(9), D(d), M(10)};
    }
};

TEST_F(WriterTest, ShippedColourHeader) {
    Make().WriteJobStart();
    EXPECT_EQ(Events(), Header().events());
}

TEST_F(WriterTest, ShippedMonochromeHeaderAddsEscParenK) {
    job.ink_kind = 0;
    // Assigned, not or-ed, so this replaces the whole shipped F2 word. 0x542D has bit 0 set, and
    // ESC ( K then carries esc_k_value as its last byte.
    param.flag_f2 = 0x542D;
    param.esc_k_value = 1;  // item 11017 absent with F2 bit 0 set
    Make().WriteJobStart();
    Header h;
    h.esc_k = {0x1B, 0x28, 0x4B, 0x02, 0x00, 0x00, 0x01};
    EXPECT_EQ(Events(), h.events());
}

// The ink is black again, but the shipped F2 word stays. ESC r 0 is then expected at the place
// where ESC ( K would stand, which is why it goes into esc_k.
TEST_F(WriterTest, BlackInkWithoutEscParenKSelectsColourZero) {
    job.ink_kind = 0;
    Make().WriteJobStart();
    Header h;
    h.esc_k = {0x1B, 0x72, 0x00};
    EXPECT_EQ(Events(), h.events());
}

TEST_F(WriterTest, WBit7DropsMarkersAndPadsWithZeros) {
    param.flag_w |= 0x80;
    Make().WriteJobStart();
    Header h;
    h.markers = false;
    h.after_remote = zeros(24);
    h.end = cat({{0x1B}, zeros(27)});
    EXPECT_EQ(Events(), h.events());
}

// The 24 zeros go away together with the remote block, while the closing ESC and its 27 zeros
// stay.
TEST_F(WriterTest, WBit10DropsTheRemoteBlockAndItsPadding) {
    param.flag_w |= 0x80 | 0x400;
    Make().WriteJobStart();
    Header h;
    h.markers = false;
    h.remote.clear();
    h.end = cat({{0x1B}, zeros(27)});
    EXPECT_EQ(Events(), h.events());
}

TEST_F(WriterTest, WBit15Variants) {
    // W bit 15: JU after JS, no PM, the IK..PH settings; no ESC ( i, ESC EM
    // or ESC ( e.  The 0x11 run only together with F3 bit 1.
    const Bytes remote15 = cat({enter_remote(), "JS", {4, 0, 0, 0, 0, 0}, "JU", {3, 0, 0, 0, 0}, ti_bytes(),
                                "IR", {2, 0, 0, 3}, shipped_dot_table_sn(), "FP", {3, 0, 0, 0, 0},
                                "IK", {2, 0, 0, 0}, "EX", {6, 0, 0, 0, 0, 0, 0x14, 0},
                                "AC", {2, 0, 0, 0}, "AC", {2, 0, 0, 0x40}, "PH", {2, 0, 0, 1},
                                "PP", {3, 0, 0, 1, 1}, exit_remote()});
    for (bool run : {false, true}) {
        SCOPED_TRACE(run);
        capture.bytes.clear();
        param = shipped_param();
        param.flag_w |= 0x8000;
        if (run) param.flag_f3 |= 0x2;
        Make().WriteJobStart();
        Header h;
        // The parentheses matter: they give a count of 16384 and a value, not a list of two bytes.
        if (run) h.run = Bytes(16384, 0x11);
        h.remote = remote15;
        h.weave.clear();
        h.load.clear();
        h.esc_e.clear();
        EXPECT_EQ(Events(), h.events());
    }
}

TEST_F(WriterTest, SixteenBitPageLengthAndFormat) {
    // W bit 11 clear: ESC ( U with 3600 / 720, 16-bit page length and format.
    param.flag_w &= static_cast<uint16_t>(~0x800);
    // Without the corrections the top stays at 84 (0x54) and the bottom at 7684 (0x1E04), both
    // small enough for the short form.
    param.top_correction = 0;
    param.bottom_correction = 0;
    Make().WriteJobStart();
    Header h;
    h.unit = {0x1B, 0x28, 0x55, 0x01, 0x00, 0x05};
    h.length = {0x1B, 0x28, 0x43, 0x02, 0x00, 0xF0, 0x1E};
    h.format = {0x1B, 0x28, 0x63, 0x04, 0x00, 0x54, 0x00, 0x04, 0x1E};
    EXPECT_EQ(Events(), h.events());
}

// Keeps the shipped top correction, so the top is 84 - 620 = -536. In 16-bit two's complement that
// is 65536 - 536 = 65000, or 0xFDE8, sent as E8 FD.
TEST_F(WriterTest, NegativeTopInSixteenBits) {
    param.flag_w &= static_cast<uint16_t>(~0x800);
    Make().WriteJobStart();
    Header h;
    h.unit = {0x1B, 0x28, 0x55, 0x01, 0x00, 0x05};
    h.length = {0x1B, 0x28, 0x43, 0x02, 0x00, 0xF0, 0x1E};
    h.format = {0x1B, 0x28, 0x63, 0x04, 0x00, 0xE8, 0xFD, 0x04, 0x1E};
    EXPECT_EQ(Events(), h.events());
}

// The remaining header cases leave the remote block out (W bit 10).
class HeaderPartsTest : public WriterTest {
protected:
    // The bit goes in after the base SetUp, so nothing assigned to param there can drop it. Tests
    // that reload shipped_param() lose it and have to set 0x400 again themselves.
    void SetUp() override {
        WriterTest::SetUp();
        param.flag_w |= 0x400;
    }
    Header Expected() {
        Header h;
        h.remote.clear();
        return h;
    }
};

TEST_F(HeaderPartsTest, PaperLoadBySource) {
    const struct {
        int source;
        uint8_t load;
    } cases[] = {{8, 0x46}, {7, 0x31}, {2, 0x32}, {1, 0x31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        capture.bytes.clear();
        job.paper_source = c.source;
        Make().WriteJobStart();
        Header h = Expected();
        h.load = {0x1B, 0x19, c.load};
        EXPECT_EQ(Events(), h.events());
    }
}

TEST_F(HeaderPartsTest, NoPaperLoadWithWBit8OrF3Bit5) {
    for (int variant = 0; variant < 2; ++variant) {
        capture.bytes.clear();
        // Fresh flags for each variant show that W bit 8 and F3 bit 5 each suffice alone; without
        // the reset the second pass would still carry bit 8.
        param = shipped_param();
        param.flag_w |= 0x400;
        if (variant == 0) param.flag_w |= 0x100;
        else param.flag_f3 |= 0x20;
        Make().WriteJobStart();
        Header h = Expected();
        h.load.clear();
        EXPECT_EQ(Events(), h.events());
    }
}

TEST_F(HeaderPartsTest, Direction) {
    // The direction flag gives ESC U 0; a non-zero device value 0x80 makes it 1.
    param.direction = 1;
    Make().WriteJobStart();
    Header h = Expected();
    h.direction = {0x1B, 0x55, 0x00};
    EXPECT_EQ(Events(), h.events());

    capture.bytes.clear();
    device_record.flags = 0x80;
    // param.direction is still 1 here, so the return to ESC U 1 shows that the device value wins
    // over the flag.
    device_record.value_80 = 1;
    Make(true).WriteJobStart();
    EXPECT_EQ(Events(), Expected().events());
}

TEST_F(HeaderPartsTest, WeaveKind2AndEscParenSAndNoPaperSize) {
    param.weave_kind2 = 1;
    param.flag_f2 |= 0x2;
    param.flag_w &= static_cast<uint16_t>(~0x1000);
    // A zero is written like any other value: ESC ( K is expected, ending in 00.
    param.esc_k_value = 0;
    Make().WriteJobStart();
    Header h = Expected();
    h.weave = {0x1B, 0x28, 0x69, 0x01, 0x00, 0x01};
    h.size.clear();
    h.esc_s = {0x1B, 0x28, 0x73, 0x01, 0x00, 0x02};
    h.esc_k = {0x1B, 0x28, 0x4B, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(Events(), h.events());
}

TEST_F(HeaderPartsTest, ImageHeightSources) {
    job.image_height2 = 1000;
    // job holds only a pointer to this local, so it has to live until the last WriteJobStart
    // below. The fifth member, 500, is the height that the T4AUTO pass uses.
    GEOMETRY_BLOCK_STRUCT_tag geometry = {0, 0, 0, 0, 500, 0, 0};
    job.geometry = &geometry;
    // Both corrections are already set in the first pass, whose top of -536 shows that option bit
    // 4 alone does not apply them.
    param.t4auto_top_correction = 103;
    param.t4auto_bottom_correction = 7;

    // Option bit 4: the second image height, bottom 20 x (1000 + 42) / 10.
    SetOptions(1u << 4);
    Make().WriteJobStart();
    Header h = Expected();
    h.format = {0x1B, 0x28, 0x63, 0x08, 0x00, 0xE8, 0xFD, 0xFF, 0xFF, 0x24, 0x08, 0x00, 0x00};
    EXPECT_EQ(Events(), h.events());

    // With T4AUTO too: the geometry block's height and items 11012, 11013:
    // top 84 - 103 = -19, bottom 20 x (500 + 42) / 10 + 7 = 1091.
    capture.bytes.clear();
    SetOptions((1u << 4) | (1u << 16));
    Make().WriteJobStart();
    h.format = {0x1B, 0x28, 0x63, 0x08, 0x00, 0xED, 0xFF, 0xFF, 0xFF, 0x43, 0x04, 0x00, 0x00};
    EXPECT_EQ(Events(), h.events());
}

TEST_F(HeaderPartsTest, RollPaperFormats) {
    SetOptions(1);
    // bottom = 20 x 3800 / 10 = 7600
    const Bytes format0 = {0x1B, 0x28, 0x63, 0x08, 0x00, 0, 0, 0, 0, 0xB0, 0x1D, 0x00, 0x00};
    // The vertical move and the repeated page length follow the page format directly, so the cases
    // below put them into the format field.
    const Bytes length = Header().length;
    const struct {
        const char* name;
        uint16_t w_set;
        int weave_on;
        Bytes format;
    } cases[] = {
        // Long offset 283 at 360 dpi: 566 - 620 = -54, then the page length again.
        {"W14 clear", 0, 1, cat({format0, {0x1B, 0x28, 0x76, 0x02, 0x00, 0xCA, 0xFF}, length})},
        {"W14, W1 clear", 0x4000, 0, format0},
        {"W14, W1, weave ON", 0x4002, 1, format0},
        // Short offset 42: 84 - 620 = -536.
        {"W14, W1, weave OFF", 0x4002, 0, cat({format0, {0x1B, 0x28, 0x76, 0x02, 0x00, 0xE8, 0xFD}, length})},
        // W bit 15: the short offset in the page format, bottom + item 11011.
        {"W15", 0x8000, 1, {0x1B, 0x28, 0x63, 0x08, 0x00, 0xE8, 0xFD, 0xFF, 0xFF, 0xB5, 0x1D, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.bytes.clear();
        // Built from the shipped word each time, so the bits of earlier rows do not pile up. The
        // cast is needed because the | works on int.
        param.flag_w = static_cast<uint16_t>(shipped_param().flag_w | 0x400 | c.w_set);
        param.weave_on = c.weave_on;
        param.bottom_correction = (c.w_set & 0x8000) ? 5 : 0;
        Make().WriteJobStart();
        Header h = Expected();
        h.format = c.format;
        if (c.w_set & 0x8000) {
            h.weave.clear();
            h.load.clear();
            h.esc_e.clear();
        }
        EXPECT_EQ(Events(), h.events());
    }
}

TEST_F(WriterTest, SettingsNoCommandCanStateAreRefusedBeforeAnyByte) {
    const struct {
        const char* name;
        void (*change)(JOB_SETTING_STRUCT_tag&, PRINTER_PARAM_STRUCT_tag&);
    } cases[] = {
        {"roll at 300 dpi", [](JOB_SETTING_STRUCT_tag& j, PRINTER_PARAM_STRUCT_tag& p) {
             p.option_bit[0] = 1;
             j.input_v_res = 300;
         }},
        {"zero input resolution", [](JOB_SETTING_STRUCT_tag& j, PRINTER_PARAM_STRUCT_tag&) { j.input_h_res = 0; }},
        {"zero print resolution", [](JOB_SETTING_STRUCT_tag& j, PRINTER_PARAM_STRUCT_tag&) { j.print_v_res = 0; }},
        {"dot table of 101 bytes", [](JOB_SETTING_STRUCT_tag&, PRINTER_PARAM_STRUCT_tag& p) { p.dot_table_length = 101; }},
        {"dot table length absent", [](JOB_SETTING_STRUCT_tag&, PRINTER_PARAM_STRUCT_tag& p) { p.dot_table_length = 0xFFFF; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.bytes.clear();
        job = base_job();
        param = shipped_param();
        c.change(job, param);
        // Stands outside the try block, so an exception from building the writer fails the test
        // instead of passing for the refusal by WriteJobStart.
        Make();
        try {
            writer->WriteJobStart();
            ADD_FAILURE() << "no exception";
        } catch (const char* e) {
            EXPECT_STREQ(e, kIllegalParameter);
        }
        // Not even the opening marker may be sent, so the settings have to be checked before
        // output starts.
        EXPECT_TRUE(Events().empty());
    }
}

TEST_F(WriterTest, RefusedWriteThrowsSpoolerException) {
    Make();
    // Set after Make, so the failure has to surface in WriteJobStart itself and not wait in the
    // spooler for a later flush.
    capture.refuse = true;
    try {
        writer->WriteJobStart();
        ADD_FAILURE() << "no exception";
    } catch (const char* e) {
        EXPECT_STREQ(e, kSpoolerFailure);
    }
}

// A null fourth argument is allowed, as PlainModeShowsNoMarkers relies on it. Each line here nulls
// one of the first three, so the throw is due to that one.
TEST_F(WriterTest, NullRecordsAreRefused) {
    Spooler s(0, capture_write, &capture);
    EXPECT_THROW(PageCommandWriter(nullptr, &param, &s, nullptr), const char*);
    EXPECT_THROW(PageCommandWriter(&job, nullptr, &s, nullptr), const char*);
    EXPECT_THROW(PageCommandWriter(&job, &param, nullptr, nullptr), const char*);
}

TEST(LocalTime, BreaksDownTheClockInLocalTime) {
    setenv("TZ", "UTC0", 1);
    tzset();
    uint16_t t[8];
    get_local_time(t, fixed_clock, nullptr);
    // The order is year, month, weekday counted from Sunday as 0, day, hour, minute, second; the 2
    // is the Tuesday.
    const uint16_t expected[8] = {2004, 3, 2, 9, 14, 5, 7, 0};  // a Tuesday
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t[i], expected[i]) << i;

    // A zone east of UTC moves the hour and, here, the day.
    setenv("TZ", "XST-10", 1);
    // tzset makes the C library read TZ again. POSIX offsets are positive to the west, so -10 lies
    // ten hours east: 14:05 on the 9th becomes 00:05 on the 10th.
    tzset();
    local_time_at(fixed_clock(nullptr), t);
    EXPECT_EQ(t[3], 10);
    EXPECT_EQ(t[4], 0);
    EXPECT_EQ(t[2], 3);
    // TZ belongs to the whole process, so UTC0 is put back for tests that run later.
    setenv("TZ", "UTC0", 1);
    tzset();
}

}  // namespace
}  // namespace testing_writer
}  // namespace inkdrv
