// Shared fixture of the page command writer tests: hand-built settings
// records, a packet-mode spooler whose callback captures the stream, and a
// decoder of the packet framing into data runs and markers.
#pragma once

#include "driver/output/command/page_command_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace inkdrv {
namespace testing_writer {

using Bytes = std::vector<uint8_t>;

// Bytes from a mix of hex numbers and ASCII text pieces.
struct B {
    Bytes v;
    B(std::initializer_list<int> xs) {
        for (int x : xs) v.push_back(static_cast<uint8_t>(x));
    }
    B(const char* s) : v(s, s + std::strlen(s)) {}
    B(const Bytes& b) : v(b) {}
};
inline Bytes cat(std::initializer_list<B> parts) {
    Bytes out;
    for (const B& p : parts) out.insert(out.end(), p.v.begin(), p.v.end());
    return out;
}
inline Bytes zeros(size_t n) { return Bytes(n, 0); }

// One element of the decoded packet stream: a marker code, or a run of data
// bytes (consecutive data packets merged).
struct Event {
    int marker;  // -1 for data
    Bytes data;
    bool operator==(const Event& o) const { return marker == o.marker && data == o.data; }
};
inline Event M(int code) { return {code, {}}; }
inline Event D(const Bytes& b) { return {-1, b}; }

inline std::ostream& operator<<(std::ostream& os, const Event& e) {
    if (e.marker >= 0) return os << "M(" << e.marker << ")";
    os << "D[" << e.data.size() << "]:";
    for (uint8_t b : e.data) {
        static const char* hex = "0123456789ABCDEF";
        os << ' ' << hex[b >> 4] << hex[b & 15];
    }
    return os;
}

// Decodes the spooler's packet framing; a malformed stream fails the test.
inline std::vector<Event> decode(const Bytes& s) {
    std::vector<Event> out;
    size_t i = 0;
    while (i < s.size()) {
        if (i + 2 > s.size()) {
            ADD_FAILURE() << "truncated header at " << i;
            break;
        }
        const unsigned h = s[i] | (s[i + 1] << 8);
        i += 2;
        if (h == 0) {
            if (i + 2 > s.size()) {
                ADD_FAILURE() << "truncated control record";
                break;
            }
            out.push_back(M(s[i] | (s[i + 1] << 8)));
            i += 2;
            continue;
        }
        size_t n = 0;
        if (h == 0x7FFD) {
            n = 32765;
        } else if (h > 0x8000 && h <= 0x8000 + 32765) {
            n = h - 0x8000;
        } else {
            ADD_FAILURE() << "bad packet header " << h;
            break;
        }
        if (i + n > s.size()) {
            ADD_FAILURE() << "truncated packet";
            break;
        }
        if (out.empty() || out.back().marker >= 0) out.push_back(D({}));
        out.back().data.insert(out.back().data.end(), s.begin() + i, s.begin() + i + n);
        i += n;
    }
    return out;
}

// The instant of the remote date command in these tests: 2004-03-09
// 14:05:07, read in UTC.
inline time_t fixed_clock(void*) {
    struct tm t = {};
    t.tm_year = 104;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 7;
    return timegm(&t);
}
inline Bytes ti_bytes() { return cat({"TI", {8, 0, 0, 0x07, 0xD4, 0x03, 0x09, 0x0E, 0x05, 0x07}}); }

inline Bytes enter_remote() { return cat({{0x1B, 0x28, 0x52, 0x08, 0x00, 0x00}, "REMOTE1"}); }
inline Bytes exit_remote() { return {0x1B, 0x00, 0x00, 0x00}; }

// Decoded parameter record as the print settings leave it before any
// decision record is loaded, with all command flags clear.
inline PRINTER_PARAM_STRUCT_tag blank_param() {
    PRINTER_PARAM_STRUCT_tag p;
    std::memset(&p, 0, sizeof p);
    p.plane_count = 6;
    p.reserved_key50 = -1;
    p.media_index = -1;
    p.weave_media_code = -1;
    p.ph_value = 0xFFFF;
    p.mt_value = 0xFFFF;
    p.resolution_code = -1;
    p.resolution_subcode = -1;
    p.esc_e_value = 0xFFFF;
    p.weave_kind_code = 0xFFFF;
    p.top_correction = p.bottom_correction = p.t4auto_top_correction = p.t4auto_bottom_correction = 0;
    p.band_sub_type = p.band_bits_per_dot = p.band_ink_kind = 0xFFFF;
    p.esc_k_value = -1;
    p.stream_key = p.dot_table_key = 0xFFFF;
    p.band_color_kind = p.band_halving_switch = p.option_word = 0xFFFF;
    p.dot_table_kind = -1;
    p.media_dot_key = p.paper_dot_key = p.dot_select_key = p.dot_group_key = p.paper_dot_row = -1;
    p.dot_table_option = -1;
    p.dot_table_length = 0xFFFF;
    std::memset(p.dot_table, 0xFF, sizeof p.dot_table);
    std::memset(p.dot_table_first, 0xFF, sizeof p.dot_table_first);
    std::memset(p.dot_table_second, 0xFF, sizeof p.dot_table_second);
    p.two_source_count = -1;
    std::memset(p.first_pairs, 0xFF, sizeof p.first_pairs);
    std::memset(p.second_pairs, 0xFF, sizeof p.second_pairs);
    p.fp_value = -1;
    p.ex_count = 0;
    std::memset(p.ex_bytes, 0xFF, sizeof p.ex_bytes);
    p.ik_value = 0xFFFF;
    p.roll_advance = -1;
    p.spare_stream_value = -1;
    return p;
}

// The shipped colour decision values for a 720 x 720 dpi weave job on
// plain paper, with a 78-byte kind-12 dot table.
inline PRINTER_PARAM_STRUCT_tag shipped_param() {
    PRINTER_PARAM_STRUCT_tag p = blank_param();
    p.weave_on = 1;
    p.media_index = 0;
    p.weave_media_code = 0;
    p.ph_value = 1;
    p.mt_value = 1;
    p.esc_e_value = 17;
    p.weave_kind_code = 1;
    p.flag_w = 0x1805;
    p.flag_f2 = 0x542C;
    p.flag_f3 = 0x284;
    p.top_correction = 620;
    p.bottom_correction = 0;
    p.t4auto_top_correction = 620;
    p.t4auto_bottom_correction = 0;
    p.horizontal_unit = 1;
    p.dot_table_kind = 12;
    p.dot_table_length = 78;
    for (int i = 0; i < 78; ++i) p.dot_table[i] = static_cast<uint8_t>(3 * i + 1);
    return p;
}

inline Bytes shipped_dot_table_sn() {
    Bytes b = cat({"SN", {80, 0, 0, 12}});
    for (int i = 0; i < 78; ++i) b.push_back(static_cast<uint8_t>(3 * i + 1));
    return b;
}

// A colour cut-sheet job: 360 x 360 dpi in, 720 x 720 dpi out, weave ON.
inline JOB_SETTING_STRUCT_tag base_job() {
    JOB_SETTING_STRUCT_tag j;
    std::memset(&j, 0, sizeof j);
    j.version = 6;
    j.color_flag = 1;
    j.ink_kind = 3;
    j.input_h_res = 360;
    j.input_v_res = 360;
    j.print_h_res = 720;
    j.print_v_res = 720;
    j.paper_width = 2880;
    j.paper_length = 3960;
    j.image_width = 2800;
    j.image_height = 3800;
    j.top_margin = 42;
    j.media_code = 1;
    j.bits_per_dot = 2;
    j.print_flags = 1;
    j.option_bits = 0x80000000u;
    j.paper_source = 1;
    j.paper_size = 9;
    j.ink_set = 3;
    return j;
}

inline DEVICE_EXT_STRUCT_tag blank_device() {
    DEVICE_EXT_STRUCT_tag d;
    std::memset(&d, 0, sizeof d);
    d.version = 2;
    return d;
}

struct Capture {
    Bytes bytes;
    bool refuse = false;
};

inline int capture_write(void* user, char* bytes, unsigned count) {
    auto* c = static_cast<Capture*>(user);
    if (c->refuse) return 0;
    c->bytes.insert(c->bytes.end(), bytes, bytes + count);
    return 1;
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The date command's fields are read in UTC so that they are exact.
        setenv("TZ", "UTC0", 1);
        tzset();
        job = base_job();
        param = shipped_param();
        device_record = blank_device();
    }

    // Sets the option bits in the job record and in its decoded fields.
    void SetOptions(uint32_t bits) {
        job.option_bits = bits | 0x80000000u;
        for (int k = 0; k < 27; ++k) param.option_bit[k] = (bits >> k) & 1u;
        param.source_given = 1;
    }

    // Builds the writer over the current records.  With use_device the
    // device record is handed over too.
    PageCommandWriter& Make(bool use_device = false) {
        spooler = std::make_unique<Spooler>(1, capture_write, &capture);
        if (use_device) device.Reset(&device_record);
        writer = std::make_unique<PageCommandWriter>(&job, &param, spooler.get(),
                                                     use_device ? &device : nullptr);
        writer->SetClock(fixed_clock, nullptr);
        return *writer;
    }

    // Flushes the spooler and decodes everything the callback received.
    std::vector<Event> Events() {
        spooler->Flush();
        return decode(capture.bytes);
    }

    JOB_SETTING_STRUCT_tag job;
    PRINTER_PARAM_STRUCT_tag param;
    DEVICE_EXT_STRUCT_tag device_record;
    DeviceExtension device;
    Capture capture;
    std::unique_ptr<Spooler> spooler;
    std::unique_ptr<PageCommandWriter> writer;
};

}  // namespace testing_writer
}  // namespace inkdrv
