// Opening and closing ports, the port table and the call frame.
#include <thread>

#include "transport_fixture.h"

namespace transport_test {
namespace {

const Bytes kPacking{0x00, 0x00, 0x00, 0x1B, 0x01, '@', 'K', 'R', 'X', ' ', '1', '2', '8', '4',
                     '.',  '4',  0x0A, '@',  'K',  'R', 'X', 0x0A, '@', 'K', 'R', 'X', 0x0A};
const Bytes kInit{0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x10};
const Bytes kExit{0x00, 0x00, 0x00, 0x07, 0x01, 0x00, 0x08};

TEST_F(TransportTest, OpenAndCloseTrace) {
    LPVOID context = open_port(sim);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(entry(context)->PortState, pktleg::kPortOpen);
    EXPECT_EQ(GetPortNumber(sim.port()), pktleg::HandleCheck(context));
    EXPECT_EQ(PKTL_Close(context), 0);
    ASSERT_TRUE(sim.wait_host_packets(3, 2000));
    EXPECT_EQ(sim.host_packets(), (std::vector<Bytes>{kPacking, kInit, kExit}));
    std::vector<Bytes> device;
    for (const auto& p : sim.log())
        if (!p.from_host) device.push_back(p.bytes);
    EXPECT_EQ(device, (std::vector<Bytes>{{0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0xC5, 0x00},
                                          {0x00, 0x00, 0x00, 0x09, 0x01, 0x00, 0x80, 0x00, 0x10},
                                          {0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x88, 0x00}}));
    // The entry is free again and every call with the old context is refused.
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
    int n = 4;
    uint8_t b[4] = {};
    EXPECT_EQ(PKTL_Close(context), -22);
    EXPECT_EQ(PKTL_OpenChannel(context, 0x40), -22);
    EXPECT_EQ(PKTL_CloseChannel(context, 0x40), -22);
    EXPECT_EQ(PKTL_Write(context, 0x40, b, &n), -22);
    EXPECT_EQ(PKTL_Read(context, 0x40, b, &n), -22);
    EXPECT_EQ(sim.host_packets().size(), 3u);
}

TEST_F(TransportTest, OpeningFailuresLeaveTheEntryFreeAndSendNothingMore) {
    struct Case {
        const char* name;
        int key;
        uint8_t result;
        int expected;
        size_t host_packets;  // what the device received in all
    };
    const Case cases[] = {
        {"packing refused", simprinter::kKeyPacking, 1, -52, 1},
        {"Init refused with 2", 0x00, 2, -2, 2},
        {"Init refused with 11", 0x00, 11, -11, 2},
        {"Init answered with an unlisted result", 0x00, 3, -85, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimPrinter s;
        s.set_result(c.key == simprinter::kKeyPacking ? 0x45 : 0x00, c.result);
        s.prime();
        LPVOID context = reinterpret_cast<LPVOID>(0x1234);
        EXPECT_EQ(PKTL_Open(s.port(), &context), c.expected);
        EXPECT_EQ(context, reinterpret_cast<LPVOID>(0x1234));  // nothing stored
        EXPECT_EQ(GetPortNumber(s.port()), -22);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(s.host_packets().size(), c.host_packets);  // no Exit, no Error packet
        // The same handle opens at once.
        s.set_result(0x45, 0);
        s.set_result(0x00, 0);
        LPVOID again = open_port(s);
        EXPECT_EQ(PKTL_Close(again), 0);
    }
}

TEST_F(TransportTest, UnansweredPackingSequenceStopsTheReaderAndFreesTheEntry) {
    pktleg::timeouts.reply = 300;
    sim.script(simprinter::kKeyPacking, silence());
    sim.prime();
    LPVOID context = nullptr;
    EXPECT_EQ(PKTL_Open(sim.port(), &context), -55);
    EXPECT_EQ(RanOut::all(), Ran{Limit::Reply});
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
    context = open_port(sim);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, ArgumentsAndTheTable) {
    LPVOID context = nullptr;
    EXPECT_EQ(PKTL_Open(nullptr, &context), -20);
    EXPECT_EQ(PKTL_Open(sim.port(), nullptr), -20);
    EXPECT_EQ(PKTL_Close(nullptr), -20);
    EXPECT_EQ(pktleg::HandleCheck(nullptr), -20);
    EXPECT_EQ(pktleg::HandleCheck(&Port[3]), -22);  // a free entry
    int not_an_entry = 0;
    EXPECT_EQ(pktleg::HandleCheck(&not_an_entry), -22);
    EXPECT_EQ(PKTL_Close(&not_an_entry), -22);
    EXPECT_EQ(GetPortNumber(nullptr), -22);
    EXPECT_EQ(iInitFlag, 1);
    EXPECT_STREQ(DATA_SERVICE, "TAVRO-DATA");
    EXPECT_STREQ(SCAN_SERVICE, "TAVRO-SCAN");

    // Sixteen printers fill the table; the same handle twice is -23 even
    // with free entries left, a seventeenth handle is -27.
    std::vector<std::unique_ptr<SimPrinter>> printers;
    std::vector<LPVOID> contexts;
    for (int i = 0; i < 16; ++i) {
        printers.push_back(std::make_unique<SimPrinter>());
        contexts.push_back(open_port(*printers.back()));
        if (i == 0) {
            LPVOID twice = nullptr;
            EXPECT_EQ(PKTL_Open(printers[0]->port(), &twice), -23);
            EXPECT_EQ(pktleg::PortCheck(printers[0]->port()), -23);
        }
    }
    EXPECT_EQ(pktleg::PortCheck(sim.port()), -27);
    EXPECT_EQ(PKTL_Open(sim.port(), &context), -27);
    for (LPVOID c : contexts) EXPECT_EQ(PKTL_Close(c), 0);
    EXPECT_EQ(pktleg::PortCheck(sim.port()), 0);
}

TEST_F(TransportTest, DetachFreesEveryEntry) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    DllMain(nullptr, 0);
    EXPECT_EQ(iInitFlag, 0);
    for (const pktleg::PortEntry& p : Port) {
        EXPECT_EQ(p.file_handle.load(), nullptr);
        EXPECT_EQ(p.api_lock, nullptr);
        EXPECT_EQ(p.critical_section_ptr, nullptr);
        EXPECT_EQ(p.reader_thread, nullptr);
    }
    // Without the table's locks the calls are refused.
    EXPECT_EQ(PKTL_Open(sim.port(), &context), -21);
    EXPECT_EQ(PKTL_Close(context), -22);
    DllMain(nullptr, 1);
    DllMain(nullptr, 1);  // a repeated attach changes nothing
    context = open_port(sim);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, CloseWithTwoChannelsClosesThemInOpeningOrder) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x50), 0);
    EXPECT_EQ(PKTL_Close(context), 0);
    const auto tail = host_from(sim, 4);
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_EQ(tail[0], (Bytes{0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x02, 0x40, 0x40, 0x00}));
    EXPECT_EQ(tail[1], (Bytes{0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x02, 0x50, 0x50, 0x00}));
    EXPECT_EQ(tail[2], kExit);
}

TEST_F(TransportTest, PortInErrorStateClosesWithoutExit) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    entry(context)->PortState = pktleg::kPortError;
    EXPECT_EQ(PKTL_CloseChannel(context, 0x40), 0);
    EXPECT_EQ(PKTL_Close(context), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sim.host_packets().size(), 3u);  // packing, Init, OpenChannel
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
}

TEST_F(TransportTest, ApiLockTimeOut) {
    // A read waiting for data holds the port; a second call gives up.
    pktleg::timeouts.api_lock = 200;
    pktleg::timeouts.data_wait = 1500;
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    ASSERT_TRUE(sim.wait_host_packets(3, 2000));
    std::thread reader([&] {
        int n = 0;
        PKTL_Read(context, 0x40, nullptr, &n);
    });
    ASSERT_TRUE(sim.wait_host_packets(4, 2000));  // its Credit is out: it holds the lock
    int n = 3;
    const uint8_t b[3] = {1, 2, 3};
    EXPECT_EQ(PKTL_Write(context, 0x40, b, &n), -34);
    EXPECT_EQ(RanOut::all(), Ran{Limit::ApiLock});  // before the read's wait for data
    EXPECT_EQ(n, 0);
    EXPECT_EQ(PKTL_Close(context), -34);
    EXPECT_EQ(RanOut::count(Limit::ApiLock), 2u);
    reader.join();
    EXPECT_EQ(entry(context)->users, 0);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, CloseLetsWaitingCallsFinishOneAtATime) {
    pktleg::timeouts.data_wait = 400;
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    std::vector<std::thread> callers;
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i)
        callers.emplace_back([&] {
            int n = 0;
            const int r = PKTL_Read(context, 0x40, nullptr, &n);
            EXPECT_TRUE(r == 0 || r == -22 || r == -33 || r == -24) << r;
            ++done;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(PKTL_Close(context), 0);
    for (auto& t : callers) t.join();
    EXPECT_EQ(done.load(), 3);
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
}

// The transport's own time limits, in the order of Timeouts' fields: the API
// lock 60 s; the command lock, a reply, a packet's body, a buffer lock and a
// read's wait for data 31 s each; one round of the reader's exit 15 s; the
// drain at opening 5 s; the idle reader a day.  Tests shorten them.
TEST_F(TransportTest, DefaultTimeLimits) {
    EXPECT_EQ(limits_of(pktleg::timeouts), (Limits{60000, 31000, 31000, 15000, 31000, 31000, 31000, 5000, 86400000}));
}

TEST_F(TransportTest, UnansweredExitRunsOutTheReplyLimitAndStillCloses) {
    pktleg::timeouts.reply = 300;
    LPVOID context = open_port(sim);
    sim.script(0x08, silence());
    EXPECT_EQ(PKTL_Close(context), 0);
    EXPECT_EQ(RanOut::all(), Ran{Limit::Reply});
    EXPECT_EQ(entry(context)->awaited_reply, 0);
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
}

}  // namespace
}  // namespace transport_test
