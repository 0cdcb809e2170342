// Shared set-up of the transport tests: the port table is attached before
// each test and detached after it (which tears down whatever a failing test
// left open), while the simulated printer of the test lives on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <ostream>
#include <vector>

#include "sim_printer.h"
#include "transport/pktleg.h"
#include "transport/port.h"

namespace pktleg {
// Limits by name in failure messages.
inline void PrintTo(Limit which, std::ostream* os) {
    static const char* const names[] = {"api_lock",    "command_lock", "reply", "reader_exit", "packet_body",
                                        "buffer_lock", "data_wait",    "drain", "wake"};
    *os << names[static_cast<int>(which)];
}
}  // namespace pktleg

namespace transport_test {

using simprinter::Action;
using simprinter::Bytes;
using simprinter::SimPrinter;

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

inline uint8_t hi(unsigned v) { return static_cast<uint8_t>(v >> 8); }
inline uint8_t lo(unsigned v) { return static_cast<uint8_t>(v); }

// Hand-written device packets.
inline Bytes credit_request_reply(uint8_t ch, uint16_t grant, uint8_t result = 0) {
    return SimPrinter::reply(0x84, result, {ch, ch, hi(grant), lo(grant)});
}
inline Bytes device_credit(uint8_t ch, uint16_t credit) {
    return SimPrinter::command(0x03, {ch, ch, hi(credit), lo(credit)});
}
inline Bytes device_credit_request(uint8_t ch, uint16_t wanted) {
    return SimPrinter::command(0x04, {ch, ch, hi(wanted), lo(wanted), 0xFF, 0xFF});
}
inline Bytes device_close_channel(uint8_t ch) {
    return SimPrinter::command(0x02, {ch, ch, 0x00});
}
inline Bytes device_exit() { return SimPrinter::command(0x08, {}); }
inline Bytes error_packet(uint8_t code) { return Bytes{0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x7F, 0x00, 0x00, code}; }
inline Bytes payload(size_t n, uint8_t seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

inline Action inject_before(std::vector<Bytes> packets) {
    Action a;
    a.before = std::move(packets);
    return a;
}
inline Action answer_with(Bytes reply) {
    Action a;
    a.use_reply = true;
    a.reply = std::move(reply);
    return a;
}
inline Action silence() {
    Action a;
    a.silent = true;
    return a;
}

// The time limits in the order of Timeouts' fields.
using Limits = std::array<DWORD, 9>;
inline Limits limits_of(const pktleg::Timeouts& t) {
    return {pktleg::limit(t.api_lock),    pktleg::limit(t.command_lock), pktleg::limit(t.reply),
            pktleg::limit(t.reader_exit), pktleg::limit(t.packet_body),  pktleg::limit(t.buffer_lock),
            pktleg::limit(t.data_wait),   pktleg::limit(t.drain),        pktleg::limit(t.wake)};
}

// The time limits of the transport, put back to their defaults after each test.
inline void restore_timeouts() {
    const pktleg::Timeouts defaults;
    auto& t = pktleg::timeouts;
    t.api_lock = pktleg::limit(defaults.api_lock);
    t.command_lock = pktleg::limit(defaults.command_lock);
    t.reply = pktleg::limit(defaults.reply);
    t.reader_exit = pktleg::limit(defaults.reader_exit);
    t.packet_body = pktleg::limit(defaults.packet_body);
    t.buffer_lock = pktleg::limit(defaults.buffer_lock);
    t.data_wait = pktleg::limit(defaults.data_wait);
    t.drain = pktleg::limit(defaults.drain);
    t.wake = pktleg::limit(defaults.wake);
}

// The limits that ran out, in order, as the transport reports them through
// its after_timeout hook while a TransportTest runs.
class RanOut {
public:
    static void record(pktleg::PortEntry*, pktleg::Limit which) {
        std::lock_guard<std::mutex> lock(mutex());
        log().push_back(which);
    }
    static std::vector<pktleg::Limit> all() {
        std::lock_guard<std::mutex> lock(mutex());
        return log();
    }
    static size_t count(pktleg::Limit which) {
        const auto limits = all();
        return static_cast<size_t>(std::count(limits.begin(), limits.end(), which));
    }
    static void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        log().clear();
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<pktleg::Limit>& log() {
        static std::vector<pktleg::Limit> l;
        return l;
    }
};

using pktleg::Limit;
using Ran = std::vector<Limit>;

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        RanOut::clear();
        pktleg::after_timeout = &RanOut::record;
        DllMain(nullptr, 1);
    }
    void TearDown() override {
        DllMain(nullptr, 0);
        pktleg::after_timeout = nullptr;
        restore_timeouts();
    }

    // Opens the port of a simulated printer (whose stray bytes the opening drains).
    static LPVOID open_port(SimPrinter& s) {
        s.prime();
        LPVOID context = nullptr;
        EXPECT_EQ(PKTL_Open(s.port(), &context), 0);
        return context;
    }
    static pktleg::PortEntry* entry(LPVOID context) { return static_cast<pktleg::PortEntry*>(context); }
    static pktleg::SocketCtrl* channel(LPVOID context, uint8_t id) {
        return pktleg::Get_SocketCtrl(entry(context), id);
    }
    // The host packets from the n-th on.
    static std::vector<Bytes> host_from(const SimPrinter& s, size_t n) {
        auto all = s.host_packets();
        if (n >= all.size()) return {};
        return std::vector<Bytes>(all.begin() + static_cast<long>(n), all.end());
    }
    // The simulated printer logs the host's packets on its own thread, so a
    // packet the host has just written may not be logged yet: these wait
    // (up to two seconds) for what they look for before answering.
    static bool sent_error(const SimPrinter& s, uint8_t code) {
        for (int waited = 0;; ++waited) {
            for (const Bytes& p : s.host_packets())
                if (p == error_packet(code)) return true;
            if (waited >= 2000) return false;
            Sleep(1);
        }
    }
    // Whether the last packet logged is `packet`, after waiting for it.
    static bool sent_last(const SimPrinter& s, const Bytes& packet) {
        for (int waited = 0;; ++waited) {
            const auto host = s.host_packets();
            if (!host.empty() && host.back() == packet) return true;
            if (waited >= 2000) return false;
            Sleep(1);
        }
    }
    // Error packets logged so far, after waiting until at least at_least are.
    static size_t error_packets(const SimPrinter& s, size_t at_least = 0) {
        for (int waited = 0;; ++waited) {
            size_t n = 0;
            for (const Bytes& p : s.host_packets()) n += p.size() == 10 && p[0] == 0 && p[6] == 0x7F;
            if (n >= at_least || waited >= 2000) return n;
            Sleep(1);
        }
    }

    SimPrinter sim;
};

}  // namespace transport_test
