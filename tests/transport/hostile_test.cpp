// A device that breaks the protocol, floods the line, falls silent or hangs
// up: every case ends with a clear code, the port torn down where the code is
// fatal, no overrun (the sanitizers watch), no leak and no wait beyond the
// documented time-outs.
#include <unistd.h>

#include <atomic>
#include <ostream>
#include <thread>

#include "transport_fixture.h"

namespace transport_test {
namespace {

using pktleg::SocketCtrl;

// Opens a port with the data channel, then writes 10 bytes on it; the
// device's answer to the write's CreditRequest is what each case scripts.
int write_through(SimPrinter& s, Action on_credit_request, LPVOID* context_out = nullptr) {
    s.prime();
    LPVOID context = nullptr;
    EXPECT_EQ(PKTL_Open(s.port(), &context), 0);
    EXPECT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    if (context_out != nullptr) *context_out = context;
    s.script(0x04, std::move(on_credit_request));
    const Bytes out = payload(10);
    int n = 10;
    return PKTL_Write(context, 0x40, out.data(), &n);
}

TEST_F(TransportTest, ProtocolBreachesEndThePortWithTheirErrorPacket) {
    Bytes reply_0x83 = SimPrinter::reply(0x83, 0, {0x40, 0x40});
    Bytes long_command = SimPrinter::command(0x05, Bytes(58, 0x11));  // 65 bytes
    Bytes longer_than_announced = SimPrinter::data_packet(0x40, {1, 2, 3, 4});
    longer_than_announced.insert(longer_than_announced.end(), {0x12, 0x34, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00});
    struct Case {
        const char* name;
        std::vector<Bytes> before;
        Bytes answer;  // empty: the cooperative reply
        int expected;
        int error_code;  // Error packet to the device, 0 none
    };
    const Case cases[] = {
        {"data without granted credit", {SimPrinter::data_packet(0x40, payload(8))}, {}, -81, 0x81},
        {"data longer than MaxStoP", {device_credit_request(0x40, 1), SimPrinter::data_packet(0x40, payload(507))},
         {}, -83, 0x83},
        {"data on a channel that is not open", {SimPrinter::data_packet(0x60, payload(8))}, {}, -84, 0x84},
        {"command packet of 65 bytes", {long_command}, {}, -80, 0x80},
        {"command packet with PSID and SSID differing", {{0x00, 0x01, 0x00, 0x07, 0x01, 0x00, 0x03}}, {}, -80, 0x80},
        {"data packet shorter than its header", {{0x40, 0x40, 0x00, 0x03, 0x00, 0x00}}, {}, -80, 0x80},
        {"packet longer than announced", {device_credit_request(0x40, 1), longer_than_announced}, {}, -80, 0x80},
        {"a reply of another command", {}, reply_0x83, -82, 0x82},
        {"a reply with an unlisted result", {}, credit_request_reply(0x40, 4, 9), -85, 0x85},
        {"send credit passing 65535",
         {device_credit(0x40, 65535), device_credit_request(0x40, 1), SimPrinter::data_packet(0x40, {7}, 1)},
         {}, -86, 0x86},
        {"unlisted command code", {SimPrinter::command(0x05, {})}, {}, -87, 0x87},
        {"the device's Error packet", {{0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x7F, 0x00, 0x00, 0x80}}, {}, -51, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimPrinter s;
        Action a = c.answer.empty() ? Action{} : answer_with(c.answer);
        a.before = c.before;
        EXPECT_EQ(write_through(s, a), c.expected);
        EXPECT_EQ(GetPortNumber(s.port()), -22);  // torn down
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(error_packets(s, c.error_code != 0 ? 1u : 0u), c.error_code != 0 ? 1u : 0u);
        if (c.error_code != 0) {
            EXPECT_TRUE(sent_error(s, static_cast<uint8_t>(c.error_code)));
        }
    }
}

TEST_F(TransportTest, TruncatedHeaderThenSilence) {
    // The short header ends the exchange, not the reply's time limit.
    Action a = answer_with({0x00, 0x00, 0x00});
    EXPECT_EQ(write_through(sim, a), -62);
    EXPECT_EQ(RanOut::all(), Ran{});
    EXPECT_EQ(error_packets(sim), 0u);
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
}

TEST_F(TransportTest, CreditRequestIsGrantedOnlyWhatTheBufferTakes) {
    // The device asks for every credit there is; it gets 8 packets (4048 bytes
    // of 506-byte payloads) and sends them while the host waits for a reply.
    std::vector<Bytes> packets{device_credit_request(0x40, 65535)};
    Bytes sent_data;
    for (int i = 0; i < 8; ++i) {
        const Bytes p = payload(506, static_cast<uint8_t>(i));
        sent_data.insert(sent_data.end(), p.begin(), p.end());
        packets.push_back(SimPrinter::data_packet(0x40, p));
    }
    LPVOID context = nullptr;
    ASSERT_EQ(write_through(sim, inject_before(packets), &context), 10);
    // The simulated printer logs the host's packets on its own thread.
    ASSERT_TRUE(sim.wait_host_packets(5, 2000));
    EXPECT_EQ(sim.host_packets()[4],
              (Bytes{0x00, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x84, 0x00, 0x40, 0x40, 0x00, 0x08}));
    SocketCtrl* r = channel(context, 0x40);
    EXPECT_EQ(r->granted_credit, 0);
    EXPECT_EQ(r->fill, 4048);
    // Every delivered byte arrives once, in order.
    Bytes received(5000);
    int n = 5000;
    ASSERT_EQ(PKTL_Read(context, 0x40, received.data(), &n), 4048);
    received.resize(4048);
    EXPECT_EQ(received, sent_data);
    // One packet more than granted ends the port.
    r->send_credit = 0;
    sim.script(0x04, inject_before({SimPrinter::data_packet(0x40, payload(10))}));
    const uint8_t b[1] = {0};
    n = 1;
    EXPECT_EQ(PKTL_Write(context, 0x40, b, &n), -81);
    EXPECT_TRUE(sent_error(sim, 0x81));
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
}

TEST_F(TransportTest, ReceiveBufferIsNeverFilledBeyondItsCapacity) {
    // Even with credit wrongly standing (forced here), a packet that does not
    // fit the free space is refused, not written past the buffer.
    sim.prime();
    LPVOID context = nullptr;
    ASSERT_EQ(PKTL_Open(sim.port(), &context), 0);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    channel(context, 0x40)->granted_credit = 100;
    std::vector<Bytes> packets;
    for (int i = 0; i < 9; ++i) packets.push_back(SimPrinter::data_packet(0x40, payload(506)));
    sim.script(0x04, inject_before(packets));
    const uint8_t b[1] = {0};
    int n = 1;
    EXPECT_EQ(PKTL_Write(context, 0x40, b, &n), -81);
    EXPECT_TRUE(sent_error(sim, 0x81));
}

TEST_F(TransportTest, ReplySplitAtEveryByteIsReassembled) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    for (size_t cut = 1; cut < 12; ++cut) {
        SCOPED_TRACE(cut);
        Action a = answer_with(credit_request_reply(0x40, 1));
        a.splits = {cut};
        a.gap_ms = 5;
        sim.script(0x04, a);
        channel(context, 0x40)->send_credit = 0;
        const uint8_t b[2] = {1, 2};
        int n = 2;
        EXPECT_EQ(PKTL_Write(context, 0x40, b, &n), 2);
    }
    EXPECT_EQ(error_packets(sim), 0u);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, FloodOfDeviceCommandsIsServedInOrder) {
    std::vector<Bytes> flood;
    for (int i = 0; i < 500; ++i) flood.push_back(device_credit(0x40, 1));
    LPVOID context = nullptr;
    ASSERT_EQ(write_through(sim, inject_before(flood), &context), 10);
    EXPECT_EQ(channel(context, 0x40)->send_credit, 500 + 4 - 1);
    EXPECT_EQ(PKTL_Close(context), 0);
    size_t replies = 0;
    for (const Bytes& p : sim.host_packets()) replies += p.size() == 10 && p[6] == 0x83;
    EXPECT_EQ(replies, 500u);
}

TEST_F(TransportTest, StreamingDeviceCannotHoldTheOpeningForever) {
    pktleg::timeouts.drain = 300;
    pktleg::timeouts.reply = 1000;
    std::atomic<bool> stop{false};
    std::atomic<bool> flowing{false};
    std::thread flood([&] {
        const Bytes junk(1024, 0xEE);
        while (!stop) {
            sim.send(junk);
            flowing = true;
        }
    });
    // The opening meets a line that is already streaming and a device that
    // only streams: it must give up in bounded time.  (A device that does
    // answer between its bursts may legitimately be opened.)
    sim.script(simprinter::kKeyPacking, silence());
    while (!flowing) Sleep(1);
    LPVOID context = nullptr;
    const int result = PKTL_Open(sim.port(), &context);
    stop = true;
    sim.hang_up_now();
    flood.join();
    EXPECT_LE(result, -50);
    // Only the shortened limits of the opening bound it: the drain's, and the
    // reply's unless the junk ends the reader first.
    for (const Limit which : RanOut::all())
        EXPECT_TRUE(which == Limit::Drain || which == Limit::Reply) << ::testing::PrintToString(which);
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
}

struct SilentStep {
    const char* name;
    int key;
    int expected;  // result of the step that meets silence
    bool port_ends;
    Ran ran;  // the limits that run out
};

// Shown by name in test listings (the default printer dumps the raw bytes,
// pointer included, which differ from run to run).
void PrintTo(const SilentStep& step, std::ostream* os) { *os << step.name; }

class Silence : public TransportTest, public ::testing::WithParamInterface<SilentStep> {};

TEST_P(Silence, AtEveryStepEndsWithinOneTimeOut) {
    const SilentStep& c = GetParam();
    pktleg::timeouts.reply = 300;
    pktleg::timeouts.data_wait = 300;
    sim.script(c.key, silence());
    sim.prime();
    LPVOID context = nullptr;
    int result = PKTL_Open(sim.port(), &context);
    if (result == 0) result = PKTL_OpenChannel(context, 0x40);
    if (result == 0 && c.key == 0x04) {
        const uint8_t b[1] = {0};
        int n = 1;
        result = PKTL_Write(context, 0x40, b, &n);
    }
    if (result == 0 && c.key == 0x03) {
        int n = 0;
        result = PKTL_Read(context, 0x40, nullptr, &n);
    }
    if (result == 0 && c.key == 0x02) result = PKTL_CloseChannel(context, 0x40);
    if (result == 0 && c.key == 0x08) result = PKTL_Close(context);
    EXPECT_EQ(result, c.expected);
    // One time-out (a waiting read's wait for data after it), then the end
    // of the reader's read in progress, within its exit bound.
    EXPECT_EQ(RanOut::all(), c.ran);
    EXPECT_EQ(GetPortNumber(sim.port()) == -22, c.port_ends);
    EXPECT_EQ(error_packets(sim), 0u);
    if (!c.port_ends) {
        EXPECT_EQ(PKTL_Close(context), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, Silence,
                         ::testing::Values(SilentStep{"PackingSequence", simprinter::kKeyPacking, -55, true,
                                                      {Limit::Reply}},
                                           SilentStep{"Init", 0x00, -55, true, {Limit::Reply}},
                                           SilentStep{"OpenChannel", 0x01, -55, true, {Limit::Reply}},
                                           SilentStep{"CreditRequest", 0x04, -55, true, {Limit::Reply}},
                                           SilentStep{"CreditOfAWaitingRead", 0x03, 0, false,
                                                      {Limit::Reply, Limit::DataWait}},
                                           SilentStep{"CloseChannel", 0x02, -55, true, {Limit::Reply}},
                                           SilentStep{"Exit", 0x08, 0, true, {Limit::Reply}}),
                         [](const ::testing::TestParamInfo<SilentStep>& step) { return std::string(step.param.name); });

TEST_F(TransportTest, DeviceHangingUp) {
    pktleg::timeouts.reply = 500;
    struct Case {
        const char* name;
        int key;
        int expected;
        bool port_ends;  // a failed write is not fatal: the host closes the port
        Ran ran;         // the limits that run out
    };
    const Case cases[] = {
        {"instead of the OpenChannel reply", 0x01, -55, true, {Limit::Reply}},
        {"after granting credit, while the host writes", 0x04, -31, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RanOut::clear();
        SimPrinter s;
        Action a;
        if (c.key == 0x04) {
            // The device stops listening before it grants, so that the host's
            // first data packet meets a line that is gone however soon the
            // host writes it.
            a.custom = [](SimPrinter& dev, const Bytes&) {
                dev.refuse_input();
                dev.send(credit_request_reply(0x40, 4));
                dev.close_line();
            };
        } else {
            a.close = true;
        }
        s.script(c.key, a);
        s.prime();
        LPVOID context = nullptr;
        ASSERT_EQ(PKTL_Open(s.port(), &context), 0);
        int result = PKTL_OpenChannel(context, 0x40);
        if (result == 0) {
            const Bytes big = payload(200000);
            int n = static_cast<int>(big.size());
            result = PKTL_Write(context, 0x40, big.data(), &n);
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(RanOut::all(), c.ran);
        EXPECT_EQ(GetPortNumber(s.port()) == -22, c.port_ends);
        if (!c.port_ends) {
            EXPECT_EQ(PKTL_Close(context), 0);
            EXPECT_EQ(GetPortNumber(s.port()), -22);
        }
    }
}

TEST_F(TransportTest, ReaderOverstayingItsExitBoundIsWaitedFor) {
    // The exchange gives up while the reader is still inside a read; the
    // tear-down does not free what the reader uses before it has ended,
    // however short the exit bound.
    pktleg::timeouts.reply = 300;
    pktleg::timeouts.reader_exit = 50;
    LPVOID context = open_port(sim);
    sim.script(0x01, answer_with({0x00, 0x00, 0x00}));
    const auto t0 = Clock::now();
    EXPECT_EQ(PKTL_OpenChannel(context, 0x40), -55);
    EXPECT_GT(seconds_since(t0), 1.5);  // the reader's read ended first
    // The reply's limit ended the exchange; the exit bound ran out, maybe
    // more than once, while the tear-down waited for the reader.
    const Ran ran = RanOut::all();
    ASSERT_GE(ran.size(), 2u);
    EXPECT_EQ(ran.front(), Limit::Reply);
    EXPECT_EQ(RanOut::count(Limit::ReaderExit), ran.size() - 1);
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
    context = open_port(sim);
    EXPECT_EQ(PKTL_Close(context), 0);
}

}  // namespace
}  // namespace transport_test

namespace transport_test {
namespace {

TEST_F(TransportTest, DrainIsBoundedInBytesAndTime) {
    // A file never runs dry, like a device that keeps sending: the drain
    // stops at its byte bound, or at its time bound when that comes first.
    char path[] = "/tmp/pktleg_drain_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    const Bytes junk(1 << 20, 0xEE);
    ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    pktleg::PortEntry* port = &Port[2];
    port->file_handle = &fd;
    struct Case {
        DWORD drain_ms;
        DWORD consumed;
    };
    for (const Case& c : {Case{5000, 256 * 1024}, Case{0, 1024}}) {
        pktleg::timeouts.drain = c.drain_ms;
        SetFilePointer(&fd, 0, nullptr, 0);
        pktleg::DummyRead_Fnc(port);
        EXPECT_EQ(SetFilePointer(&fd, 0, nullptr, 1), c.consumed);
    }
    port->file_handle = nullptr;
    close(fd);
}

}  // namespace
}  // namespace transport_test
