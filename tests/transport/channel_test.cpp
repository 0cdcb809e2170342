// Channels: sizes, credit, writing and reading data.
#include <atomic>
#include <thread>

#include "transport_fixture.h"

namespace transport_test {
namespace {

using pktleg::SocketCtrl;

Bytes data_header(uint8_t ch, size_t length, uint8_t credit, uint8_t control) {
    return Bytes{ch, ch, hi(static_cast<unsigned>(length)), lo(static_cast<unsigned>(length)), credit, control};
}

TEST_F(TransportTest, ChannelWireTrace) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    SocketCtrl* r = channel(context, 0x40);
    EXPECT_EQ(r->MaxPtoS, 4102);
    EXPECT_EQ(r->MaxStoP, 512);
    EXPECT_EQ(r->receive_capacity, 4048);

    const Bytes out = payload(5000);
    int n = 5000;
    EXPECT_EQ(PKTL_Write(context, 0x40, out.data(), &n), 5000);
    EXPECT_EQ(n, 5000);
    EXPECT_EQ(r->send_credit, 2);

    // A read without a buffer grants one packet (4048 / 506 packets fit);
    // the device answers and sends data whose credit byte adds to the send credit.
    const Bytes in = payload(300, 7);
    Action credit;
    credit.after = {SimPrinter::data_packet(0x40, in, 2)};
    sim.script(0x03, credit);
    n = -1;
    EXPECT_EQ(PKTL_Read(context, 0x40, nullptr, &n), 300);
    EXPECT_EQ(n, 300);
    EXPECT_EQ(r->send_credit, 4);
    EXPECT_EQ(r->granted_credit, 0);

    const auto host = host_from(sim, 3);
    ASSERT_EQ(host.size(), 4u);
    EXPECT_EQ(host[0], (Bytes{0x00, 0x00, 0x00, 0x0D, 0x01, 0x00, 0x04, 0x40, 0x40, 0x00, 0x80, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(host[1].begin(), host[1].begin() + 6), (Bytes{0x40, 0x40, 0x10, 0x06, 0x00, 0x00}));
    EXPECT_EQ(host[1].size(), 4102u);
    EXPECT_EQ(Bytes(host[2].begin(), host[2].begin() + 6), (Bytes{0x40, 0x40, 0x03, 0x8E, 0x00, 0x01}));
    EXPECT_EQ(host[2].size(), 910u);
    EXPECT_EQ(host[3], (Bytes{0x00, 0x00, 0x00, 0x0B, 0x01, 0x00, 0x03, 0x40, 0x40, 0x00, 0x01}));
    EXPECT_EQ(sim.data(0x40), out);

    Bytes got(400);
    n = 400;
    EXPECT_EQ(PKTL_Read(context, 0x40, got.data(), &n), 300);
    got.resize(300);
    EXPECT_EQ(got, in);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, WriteIsCutIntoPacketsOfTheNegotiatedSize) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    const Bytes out = payload(10000, 3);
    int n = 10000;
    EXPECT_EQ(PKTL_Write(context, 0x40, out.data(), &n), 10000);
    ASSERT_TRUE(sim.wait_data(0x40, 10000, 2000));
    EXPECT_EQ(sim.data_sizes(0x40), (std::vector<size_t>{4096, 4096, 1808}));
    EXPECT_EQ(sim.controls(0x40), (Bytes{0, 0, 1}));
    EXPECT_EQ(sim.data(0x40), out);
    EXPECT_EQ(host_from(sim, 3).front(),
              (Bytes{0x00, 0x00, 0x00, 0x0D, 0x01, 0x00, 0x04, 0x40, 0x40, 0x00, 0x80, 0xFF, 0xFF}));
    // Nothing to send sends nothing.
    const size_t before = sim.host_packets().size();
    n = 0;
    EXPECT_EQ(PKTL_Write(context, 0x40, out.data(), &n), 0);
    EXPECT_EQ(PKTL_Write(context, 0x40, nullptr, &n), 0);
    EXPECT_EQ(sim.host_packets().size(), before);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, NoCreditToBeHadStopsTheWrite) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    sim.script(0x04, answer_with(credit_request_reply(0x40, 1)));
    sim.script(0x04, answer_with(credit_request_reply(0x40, 0)));
    const Bytes out = payload(6000);
    int n = 6000;
    const auto t0 = Clock::now();
    EXPECT_EQ(PKTL_Write(context, 0x40, out.data(), &n), -33);
    EXPECT_GE(seconds_since(t0), 0.05);
    EXPECT_EQ(n, 4096);  // what went out before the credit ran dry
    EXPECT_EQ(GetPortNumber(sim.port()), pktleg::HandleCheck(context));  // not fatal
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, NegotiatedSizes) {
    struct Case {
        const char* name;
        uint16_t ptos, stop;
        int expected;
    };
    const Case cases[] = {
        {"nothing either way", 0, 0, -28},
        {"host packets too small", 3, 512, -28},
        {"host packets without payload", 6, 512, -28},
        {"device packets without payload", 4102, 6, -28},
        {"device packets too small", 4102, 1, -28},
        {"receive only", 0, 512, 0},
        {"send only", 4102, 0, 0},
        {"smallest usable", 7, 7, 0},
    };
    LPVOID context = open_port(sim);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.set_offer(c.ptos, c.stop);
        EXPECT_EQ(PKTL_OpenChannel(context, 0x40), c.expected);
        SocketCtrl* r = channel(context, 0x40);
        if (c.expected != 0) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->send_buffer == nullptr, c.ptos == 0);
        uint8_t b[4] = {1, 2, 3, 4};
        int n = 4;
        if (c.ptos == 0) {
            EXPECT_EQ(PKTL_Write(context, 0x40, b, &n), -33);
        }
        if (c.stop == 0) {
            EXPECT_EQ(PKTL_Read(context, 0x40, b, &n), -33);
        }
        EXPECT_EQ(PKTL_OpenChannel(context, 0x40), -25);
        EXPECT_EQ(PKTL_CloseChannel(context, 0x40), 0);
    }
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, ReadsTakeAndCompactReceivedData) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    const Bytes in = payload(250, 9);
    sim.script(0x04, inject_before({device_credit_request(0x40, 1), SimPrinter::data_packet(0x40, in)}));
    int n = 1;
    const uint8_t one = 0;
    ASSERT_EQ(PKTL_Write(context, 0x40, &one, &n), 1);
    SocketCtrl* r = channel(context, 0x40);
    ASSERT_EQ(r->fill, 250);

    uint8_t got[250] = {};
    n = 100;
    EXPECT_EQ(PKTL_Read(context, 0x40, got, &n), 100);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(r->read_position, 0);
    EXPECT_EQ(r->fill, 150);
    n = 200;
    EXPECT_EQ(PKTL_Read(context, 0x40, got + 100, &n), 150);
    EXPECT_EQ(Bytes(got, got + 250), in);
    n = 10;
    EXPECT_EQ(PKTL_Read(context, 0x40, got, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, ScanChannelGrantsCreditWithItsData) {
    sim.set_offer(512, 4096);
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x50), 0);
    SocketCtrl* r = channel(context, 0x50);
    EXPECT_EQ(r->receive_capacity, 131072);
    const uint8_t b[3] = {1, 2, 3};
    for (int i = 0; i < 2; ++i) {
        int n = 3;
        EXPECT_EQ(PKTL_Write(context, 0x50, b, &n), 3);
    }
    ASSERT_TRUE(sim.wait_data(0x50, 6, 2000));
    std::vector<Bytes> data;
    for (const Bytes& p : sim.host_packets())
        if (p[0] == 0x50) data.push_back(Bytes(p.begin(), p.begin() + 6));
    // 131072 / 4090 = 32 device packets fit; the second write adds none.
    EXPECT_EQ(data, (std::vector<Bytes>{data_header(0x50, 9, 32, 1), data_header(0x50, 9, 0, 1)}));
    EXPECT_EQ(r->granted_credit, 32);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, ChannelClosedByTheDevice) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x50), 0);
    // The device closes 0x40 while the host waits for a reply on 0x50.
    sim.script(0x04, inject_before({device_close_channel(0x40)}));
    const uint8_t b[3] = {1, 2, 3};
    int n = 3;
    ASSERT_EQ(PKTL_Write(context, 0x50, b, &n), 3);
    EXPECT_EQ(channel(context, 0x40)->ChannelState, pktleg::kChannelClosedByDevice);
    EXPECT_EQ(PKTL_CloseChannel(context, 0x40), -24);
    EXPECT_NE(channel(context, 0x40), nullptr);  // kept
    uint8_t got[4];
    n = 4;
    EXPECT_EQ(PKTL_Read(context, 0x40, got, &n), -24);
    EXPECT_EQ(channel(context, 0x40), nullptr);  // released
    EXPECT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, ChannelCallArguments) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    uint8_t b[4] = {};
    int n = 4;
    EXPECT_EQ(PKTL_OpenChannel(context, 0), -20);
    EXPECT_EQ(PKTL_OpenChannel(context, 255), -20);
    EXPECT_EQ(PKTL_CloseChannel(context, 0), -20);
    EXPECT_EQ(PKTL_CloseChannel(context, 255), -20);
    EXPECT_EQ(PKTL_Write(context, 0x40, nullptr, &n), -20);
    EXPECT_EQ(n, 0);
    n = -1;
    EXPECT_EQ(PKTL_Write(context, 0x40, b, &n), -20);
    EXPECT_EQ(PKTL_Write(context, 0x40, b, nullptr), -20);
    n = -1;
    EXPECT_EQ(PKTL_Read(context, 0x40, b, &n), -20);
    EXPECT_EQ(PKTL_Read(context, 0x40, b, nullptr), -20);
    n = 4;
    EXPECT_EQ(PKTL_Write(context, 0x41, b, &n), -24);
    n = 4;
    EXPECT_EQ(PKTL_Read(context, 0x41, b, &n), -24);
    EXPECT_EQ(PKTL_CloseChannel(context, 0x41), -24);
    EXPECT_EQ(PKTL_Write(nullptr, 0x40, b, &n), -20);
    EXPECT_EQ(PKTL_Read(nullptr, 0x40, b, &n), -20);
    // None of these sent anything or ended the port.
    EXPECT_EQ(sim.host_packets().size(), 3u);
    EXPECT_EQ(error_packets(sim), 0u);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, WaitingReadReturnsAtOnceWhenDataIsBuffered) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    sim.script(0x04, inject_before({device_credit_request(0x40, 1), SimPrinter::data_packet(0x40, payload(40))}));
    int n = 1;
    const uint8_t one = 0;
    ASSERT_EQ(PKTL_Write(context, 0x40, &one, &n), 1);
    // Data already buffered is signalled at once: the wait for data does not
    // run out, though its limit is shorter than a quiet line's empty read.
    pktleg::timeouts.data_wait = 1500;
    n = 0;
    EXPECT_EQ(PKTL_Read(context, 0x40, nullptr, &n), 40);
    EXPECT_EQ(RanOut::all(), Ran{});
    EXPECT_EQ(n, 40);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, WaitingReadOnAQuietLineEndsWithNothing) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    // The read ends with the reader's empty read (two tries of a second),
    // not with the wait for data running out.
    const auto t0 = Clock::now();
    int n = -1;
    EXPECT_EQ(PKTL_Read(context, 0x40, nullptr, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_GE(seconds_since(t0), 1.7);
    EXPECT_EQ(RanOut::all(), Ran{});
    EXPECT_EQ(PKTL_Close(context), 0);
}

}  // namespace
}  // namespace transport_test

namespace transport_test {
namespace {

TEST_F(TransportTest, BufferLockTimeOuts) {
    pktleg::timeouts.buffer_lock = 100;
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x50), 0);
    // Closing a channel whose buffer stays taken: -34, not fatal; the record
    // leaves the list but lives while the reader still holds it.
    pktleg::SocketCtrl* held = pktleg::acquire_channel(entry(context), 0x40);
    ASSERT_NE(held, nullptr);
    ResetEvent(held->buffer_lock);
    EXPECT_EQ(PKTL_CloseChannel(context, 0x40), -34);
    EXPECT_EQ(channel(context, 0x40), nullptr);
    EXPECT_EQ(held->refs, 1);
    EXPECT_EQ(held->ChannelState, pktleg::kChannelClosing);
    pktleg::release_reference(held);  // the last holder releases it
    // Taking data from a buffer that stays taken is fatal.
    ResetEvent(channel(context, 0x50)->buffer_lock);
    uint8_t b[4];
    int n = 4;
    EXPECT_EQ(PKTL_Read(context, 0x50, b, &n), -56);
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
    EXPECT_EQ(error_packets(sim), 0u);
}

TEST_F(TransportTest, DetachWaitsForTheCallsInProgress) {
    pktleg::timeouts.data_wait = 500;
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    std::atomic<bool> read_done{false};
    std::thread reader([&] {
        int n = -1;
        EXPECT_EQ(PKTL_Read(context, 0x40, nullptr, &n), 0);
        read_done = true;
    });
    ASSERT_TRUE(sim.wait_host_packets(4, 2000));  // the read's Credit is out
    DllMain(nullptr, 0);
    EXPECT_TRUE(read_done.load());
    reader.join();
    EXPECT_EQ(Port[0].file_handle.load(), nullptr);
    DllMain(nullptr, 1);
}

}  // namespace
}  // namespace transport_test

// Credit the host grants counts before the device can use it, however late
// the writing thread gets to run after the grant has gone out.
namespace transport_test {
namespace {

// Holds the host's writer right after a packet that grants the device credit
// has gone out (a Credit command, or a data packet with a credit byte) until
// the device has answered it and a little longer, and meanwhile wakes the
// reader, as on a busy port: the device's answer is there to be read while
// the writer has not yet gone on.
class HoldAfterGrant {
public:
    explicit HoldAfterGrant(const SimPrinter& device) {
        device_ = &device;
        pktleg::after_write = hold;
    }
    ~HoldAfterGrant() {
        pktleg::after_write = nullptr;
        device_ = nullptr;
    }
    HoldAfterGrant(const HoldAfterGrant&) = delete;
    HoldAfterGrant& operator=(const HoldAfterGrant&) = delete;

    static int held() { return held_; }

private:
    static size_t device_packets() {
        size_t n = 0;
        for (const auto& p : device_->log()) n += p.from_host ? 0 : 1;
        return n;
    }
    static void hold(pktleg::PortEntry* port, const uint8_t* bytes, int length) {
        const bool credit_command = length == 11 && bytes[0] == 0 && bytes[6] == 0x03;
        const bool credit_byte = length >= 6 && bytes[0] != 0 && bytes[4] != 0;
        if (!credit_command && !credit_byte) return;
        ++held_;
        const size_t before = device_packets();
        SetEvent(port->wake_event);
        for (int waited = 0; waited < 2000 && device_packets() == before; ++waited) Sleep(1);
        Sleep(30);
    }

    static inline const SimPrinter* device_ = nullptr;
    static inline std::atomic<int> held_{0};
};

TEST_F(TransportTest, CreditCommandCountsBeforeTheDeviceUsesIt) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    // The device sends the packet the Credit allows before it answers.
    const Bytes in = payload(40, 5);
    sim.script(0x03, inject_before({SimPrinter::data_packet(0x40, in)}));
    const int held = HoldAfterGrant::held();
    HoldAfterGrant hold(sim);
    int n = -1;
    ASSERT_EQ(PKTL_Read(context, 0x40, nullptr, &n), 40);
    EXPECT_EQ(n, 40);
    EXPECT_EQ(HoldAfterGrant::held(), held + 1);
    EXPECT_EQ(channel(context, 0x40)->granted_credit, 0);
    EXPECT_EQ(error_packets(sim), 0u);
    Bytes got(40);
    n = 40;
    EXPECT_EQ(PKTL_Read(context, 0x40, got.data(), &n), 40);
    EXPECT_EQ(got, in);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, CreditByteCountsBeforeTheDeviceUsesIt) {
    sim.set_offer(512, 4096);
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x50), 0);
    // The device answers the host's data at once with data of its own, on
    // the credit the host's packet carried.
    const Bytes in = payload(300, 11);
    sim.script(simprinter::key_data(0x50), inject_before({SimPrinter::data_packet(0x50, in)}));
    const int held = HoldAfterGrant::held();
    HoldAfterGrant hold(sim);
    const uint8_t b[3] = {1, 2, 3};
    int n = 3;
    EXPECT_EQ(PKTL_Write(context, 0x50, b, &n), 3);
    EXPECT_EQ(HoldAfterGrant::held(), held + 1);
    n = -1;
    ASSERT_EQ(PKTL_Read(context, 0x50, nullptr, &n), 300);
    EXPECT_EQ(n, 300);
    EXPECT_EQ(channel(context, 0x50)->granted_credit, 31);  // 32 granted, one used
    EXPECT_EQ(error_packets(sim), 0u);
    EXPECT_EQ(PKTL_Close(context), 0);
}

}  // namespace
}  // namespace transport_test
