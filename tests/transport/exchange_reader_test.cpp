// Command exchanges, the device's own commands and the reader thread.
#include <new>
#include <thread>

#include "transport_fixture.h"

namespace transport_test {
namespace {

using pktleg::PortEntry;
using pktleg::SocketCtrl;

// A port entry set up by hand, without a reader thread, so that the reply
// checks and the packet writer can be driven directly.
class BarePort {
public:
    // Sets up table slot 5 by hand. No reader thread runs on it, so exit_event is manual-reset and
    // starts signalled: a wait for it returns at once, however often it is made. command_lock is
    // auto-reset and starts signalled, which means free; taking it resets it.
    explicit BarePort(SimPrinter& s) : port(&Port[5]) {
        port->file_handle = s.port();
        port->PortState = pktleg::kPortOpen;
        port->exit_event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
        port->wake_event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        port->command_lock = CreateEvent(nullptr, FALSE, TRUE, nullptr);
        port->reply_event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        port->data_event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        port->data_channel_id = 0x40;
        port->scan_channel_id = 0x50;
    }
    // A null file_handle means Terminate_Fnc has already torn the port down within the test.
    // Otherwise users must be 0 and the state closing before the call, because result 0 leaves a
    // port that is merely open as it is.
    ~BarePort() {
        if (port->file_handle.load() != nullptr) {
            port->users = 0;
            port->PortState = pktleg::kPortClosing;
            pktleg::Terminate_Fnc(port, 0);
        }
    }
    // Builds the record in raw LocalAlloc memory with placement new and links it to the port,
    // bypassing the OpenChannel exchange. The single reference counted in refs is the one the
    // port's list holds. Callers get a plain pointer and must not release it.
    SocketCtrl* add_channel(uint8_t id, uint16_t max_stop, int32_t capacity) {
        SocketCtrl* r = new (LocalAlloc(0, sizeof(SocketCtrl))) SocketCtrl{};
        r->channel_id = id;
        r->MaxPtoS = 512;
        r->MaxStoP = max_stop;
        r->send_packet_size = 512;
        r->send_buffer = static_cast<uint8_t*>(VirtualAlloc(nullptr, 512, 0x3000, 4));
        r->receive_buffer = static_cast<uint8_t*>(VirtualAlloc(nullptr, static_cast<DWORD>(capacity), 0x3000, 4));
        r->receive_capacity = capacity;
        r->buffer_lock = CreateEvent(nullptr, FALSE, TRUE, nullptr);
        r->refs = 1;
        pktleg::Link_SocketCtrl(port, r);
        return r;
    }
    // Points into the global Port table, so two BarePorts alive at once would share the same slot.
    PortEntry* port;
};

// Feeds packets straight to Check_CommandReply, which returns 2 for the awaited reply, 1 for a
// device command it has served and a negative code for a refusal. A refusal here neither answers
// the device nor ends the port; that escalation belongs to Terminate_Fnc.
TEST_F(TransportTest, CommandChannelPacketsAreCheckedAndDeviceCommandsServed) {
    BarePort bare(sim);
    PortEntry* p = bare.port;
    SocketCtrl* data = bare.add_channel(0x40, 512, 4048);
    struct Case {
        const char* name;
        Bytes packet;
        // A reply code is the command code with 0x80 added, so 0x84 awaits the answer to a
        // CreditRequest (0x04). 0 means no exchange is in progress, and then even a well-formed
        // device command is refused.
        uint8_t awaited;
        int expected;
        Bytes answer;  // what the device receives; empty: nothing
    };
    const Bytes none;
    // The order matters, since all cases act on one port and one channel. The Credit of 5 must
    // come before the one that overflows, the CreditRequest that takes all 8 packets before the
    // one that gets 0, CloseChannel after both, and Exit last because it leaves the port closing.
    const Case cases[] = {
        {"device Credit while nothing is awaited", device_credit(0x40, 5), 0, -82, none},
        {"the awaited reply", credit_request_reply(0x40, 4), 0x84, 2, none},
        {"another reply", SimPrinter::reply(0x83, 0, {0x40, 0x40}), 0x84, -82, none},
        {"unlisted reply code", SimPrinter::reply(0x90, 0, {}), 0x84, -87, none},
        {"device Error packet", {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x7F, 0x00, 0x00, 0x81}, 0x84, -51, none},
        {"unlisted command", SimPrinter::command(0x05, {}), 0x84, -87, none},
        {"a command the host does not serve", SimPrinter::command(0x01, Bytes(10, 0x40)), 0x84, -80, none},
        {"length that does not fit the code", SimPrinter::command(0x03, {0x40, 0x40, 0x00, 0x01, 0x00}), 0x84, -80, none},
        {"Credit with PSID and SSID differing", SimPrinter::command(0x03, {0x40, 0x41, 0x00, 0x01}), 0x84, -80, none},
        {"Credit for channel 0", device_credit(0x00, 1), 0x84, -80, none},
        {"Credit", device_credit(0x40, 5), 0x84, 1,
         {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x83, 0x00, 0x40, 0x40}},
        {"Credit passing 65535", device_credit(0x40, 65535), 0x84, 1,
         {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x83, 0x07, 0x40, 0x40}},
        {"Credit for a channel not open", device_credit(0x60, 1), 0x84, 1,
         {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x83, 0x08, 0x60, 0x60}},
        {"CreditRequest beyond the buffer", device_credit_request(0x40, 65535), 0x84, 1,
         {0x00, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x84, 0x00, 0x40, 0x40, 0x00, 0x08}},
        {"CreditRequest with the buffer granted", device_credit_request(0x40, 3), 0x84, 1,
         {0x00, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x84, 0x00, 0x40, 0x40, 0x00, 0x00}},
        {"CreditRequest for a channel not open", device_credit_request(0x60, 3), 0x84, 1,
         {0x00, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x84, 0x08, 0x60, 0x60, 0x00, 0x00}},
        {"CreditRequest for channel 0", device_credit_request(0x00, 3), 0x84, -80, none},
        {"CloseChannel of channel 0", device_close_channel(0x00), 0x84, 1,
         {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x82, 0x03, 0x00, 0x00}},
        {"CloseChannel of a channel not open", device_close_channel(0x60), 0x84, 1,
         {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x82, 0x08, 0x60, 0x60}},
        {"CloseChannel", device_close_channel(0x40), 0x84, 1,
         {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x82, 0x00, 0x40, 0x40}},
        {"Exit", device_exit(), 0x84, 1, {0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x88, 0x00}},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set afresh for each case, so that no case depends on what the previous check left
        // behind.
        p->awaited_reply = c.awaited;
        // The check is given no length and has to rely on the packet's own header. The zeroed
        // 64-byte copy gives defined bytes after a short packet.
        uint8_t packet[64] = {};
        std::copy(c.packet.begin(), c.packet.end(), packet);
        EXPECT_EQ(pktleg::Check_CommandReply(p, packet), c.expected);
        if (!c.answer.empty()) {
            ++sent;
            // The answer reaches the simulator asynchronously, so wait for the running total
            // before looking at the last packet.
            ASSERT_TRUE(sim.wait_host_packets(sent, 2000));
            EXPECT_EQ(sim.host_packets().back(), c.answer);
        }
    }
    // Equal totals show that none of the refused packets drew an answer.
    EXPECT_EQ(sim.host_packets().size(), sent);
    // The second Credit is refused whole, not clipped: 5 + 65535 = 65540 passes the limit, so the
    // count stays at 5.
    EXPECT_EQ(data->send_credit, 5);
    EXPECT_EQ(data->granted_credit, 8);  // 4048 bytes take 8 packets of 506
    EXPECT_EQ(data->ChannelState, pktleg::kChannelClosedByDevice);
    EXPECT_EQ(p->PortState, pktleg::kPortClosing);
    // No packet goes out once the port is closing.
    uint8_t b[4] = {1, 2, 3, 4};
    // 7 is a marker: a refused write must leave the caller's count untouched.
    int written = 7;
    EXPECT_EQ(pktleg::Write_Fnc(p, b, 4, &written), -53);
    EXPECT_EQ(written, 7);
    // Gives a packet sent by mistake time to arrive before the count is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(sim.host_packets().size(), sent);
}

// Terminate_Fnc decides from a call's result whether the port survives. Where an Error packet is
// sent, its code has the decimal digits of the result read as hex, so -85 becomes 0x85. In every
// case the function itself returns 0.
TEST_F(TransportTest, TerminateEscalatesFatalResults) {
    struct Case {
        const char* name;
        int result;
        // Calls still in progress on the port. While there are some, a fatal result marks the port
        // but must not free what they are using.
        int other_users;
        bool torn_down;
        int error_code;  // Error packet sent, 0 none
    };
    const Case cases[] = {
        {"success leaves the port", 0, 0, false, 0},
        {"a refusal leaves the port", -24, 0, false, 0},
        {"a breach is reported and ends the port", -85, 0, true, 0x85},
        {"a protocol code maps to its Error code", -80, 0, true, 0x80},
        {"a silent fatal code ends the port", -55, 0, true, 0},
        {"another user tears down later", -87, 1, false, 0x87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device for each case keeps the packet counts separate. It is declared before the
        // BarePort so that it outlives it, as the destructor may still tear the port down.
        SimPrinter s;
        BarePort bare(s);
        bare.port->users = c.other_users;
        EXPECT_EQ(pktleg::Terminate_Fnc(bare.port, c.result), 0);
        EXPECT_EQ(bare.port->file_handle.load() == nullptr, c.torn_down);
        if (c.error_code != 0) {
            ASSERT_TRUE(s.wait_host_packets(1, 2000));
            EXPECT_EQ(s.host_packets(), std::vector<Bytes>{error_packet(static_cast<uint8_t>(c.error_code))});
        }
        if (c.other_users != 0) {
            EXPECT_EQ(bare.port->PortState, pktleg::kPortError);
            // The remaining user ends with an ordinary result and tears down.
            bare.port->users = 0;
            pktleg::Terminate_Fnc(bare.port, 0);
            EXPECT_EQ(bare.port->file_handle.load(), nullptr);
        }
        // The pause lets a surplus Error packet show up. With another user, the later teardown
        // must not report the breach a second time.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(error_packets(s, c.error_code != 0 ? 1u : 0u), c.error_code != 0 ? 1u : 0u);
    }
}

TEST_F(TransportTest, CommandLockAdmitsOneExchange) {
    BarePort bare(sim);
    pktleg::timeouts.command_lock = 150;
    // Resetting the event takes the lock without a second thread. Nobody gives it back, so
    // Init_Command has to run into its 150 ms limit.
    ResetEvent(bare.port->command_lock);  // an exchange is in progress
    const auto t0 = Clock::now();
    EXPECT_EQ(pktleg::Init_Command(bare.port), -30);
    // Slightly under the 150 ms limit, to allow for timer granularity.
    EXPECT_GE(seconds_since(t0), 0.14);
    EXPECT_EQ(RanOut::all(), Ran{Limit::CommandLock});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(sim.host_packets().empty());
}

// The same refusal as with a lock taken by hand, but with a real exchange holding it. The lock
// limit of 200 ms must stay well below the reply limit of 1500 ms, or the first exchange could end
// and let the second one through.
TEST_F(TransportTest, SecondCommandWaitsForTheExchangeInProgress) {
    pktleg::timeouts.command_lock = 200;
    pktleg::timeouts.reply = 1500;
    LPVOID context = open_port(sim);
    sim.script(0x0A, silence());
    std::thread first([&] {
        uint8_t name[16];
        EXPECT_EQ(pktleg::GetServiceName_Command(entry(context), 0x40, name, 16), -55);
    });
    // Opening the port sends two packets, so the third is the first thread's command. Once it is
    // out, that thread is known to hold the command lock.
    ASSERT_TRUE(sim.wait_host_packets(3, 2000));
    EXPECT_EQ(pktleg::Init_Command(entry(context)), -30);
    first.join();
    // The waits are listed in the order they ran out: the second command's lock at about 200 ms,
    // then the first command's reply at about 1500 ms.
    EXPECT_EQ(RanOut::all(), (Ran{Limit::CommandLock, Limit::Reply}));
    EXPECT_EQ(sim.host_packets().size(), 3u);
    // Closing still succeeds after the -55, because the command functions just return their result
    // and do not pass it to Terminate_Fnc.
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, ServiceLookups) {
    LPVOID context = open_port(sim);
    PortEntry* p = entry(context);
    uint8_t id = 0;
    const uint8_t scan[] = {'T', 'A', 'V', 'R', 'O', '-', 'S', 'C', 'A', 'N'};
    EXPECT_EQ(pktleg::GetSocketID_Command(p, scan, 10, &id), 0);
    EXPECT_EQ(id, 0x50);
    // One byte past the longest name accepted; it must be refused before anything is sent.
    std::vector<uint8_t> long_name(249, 'x');
    EXPECT_EQ(pktleg::GetSocketID_Command(p, long_name.data(), 249, &id), -20);
    EXPECT_EQ(pktleg::GetSocketID_Command(p, scan, -1, &id), -20);
    uint8_t name[16] = {};
    // A buffer that is too small cuts the name and the result is the number of bytes stored, here
    // 4 of 10. That is why the text is compared by length and not as a terminated string.
    EXPECT_EQ(pktleg::GetServiceName_Command(p, 0x40, name, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 4), "TAVR");
    EXPECT_EQ(pktleg::GetServiceName_Command(p, 0x40, name, 16), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 10), "TAVRO-DATA");
    // A result byte from the device comes back negated, so 9 is returned as -9.
    sim.set_result(0x0A, 9);
    EXPECT_EQ(pktleg::GetServiceName_Command(p, 0x40, name, 16), -9);
    // A Credit for a channel that is not open still goes out.
    EXPECT_EQ(pktleg::Credit_Command(p, 0x60, 1), 0);
    // Index 6 also proves that the two refused lookups sent nothing: 2 opening packets, 1 socket
    // lookup and 3 name lookups come before the Credit.
    EXPECT_EQ(host_from(sim, 6).front(), (Bytes{0x00, 0x00, 0x00, 0x0B, 0x01, 0x00, 0x03, 0x60, 0x60, 0x00, 0x01}));
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, LateReplyIsRefusedAsNotAwaited) {
    // Must be shorter than the 600 ms delay of the reply, so that the exchange has given up before
    // the reply comes.
    pktleg::timeouts.reply = 300;
    LPVOID context = open_port(sim);
    PortEntry* p = entry(context);
    Action late;
    late.delay_ms = 600;
    sim.script(0x0A, late);
    uint8_t name[16];
    EXPECT_EQ(pktleg::GetServiceName_Command(p, 0x40, name, 16), -55);
    EXPECT_EQ(RanOut::all(), Ran{Limit::Reply});
    // Giving up clears the awaited code. This is what makes the late reply count as unexpected and
    // not as the answer to a later command.
    EXPECT_EQ(p->awaited_reply, 0);
    ASSERT_TRUE(sim.wait_host_packets(3, 2000));
    // The reader is still reading when the late reply comes.
    for (int i = 0; i < 300 && p->last_reader_result != -82; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The reader found the stale reply while nothing was awaited; the next
    // exchange learns of it at once and sends nothing.
    EXPECT_EQ(p->last_reader_result, -82);
    EXPECT_EQ(pktleg::Credit_Command(p, 0x40, 1), -82);
    EXPECT_EQ(RanOut::count(Limit::Reply), 1u);  // the first exchange's only
    EXPECT_EQ(sim.host_packets().size(), 3u);
    // The exchanges were called directly, so the fatal result has to be handed over by hand. This
    // sends the Error packet and frees the port, which is then no longer found.
    EXPECT_EQ(pktleg::Terminate_Fnc(p, -82), 0);
    EXPECT_TRUE(sent_error(sim, 0x82));
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
}

TEST_F(TransportTest, ReplyWithoutItsCommandsOffer) {
    // Result 6 of an OpenChannel reply counts as success; the offer lowers
    // the wanted sizes.
    sim.set_result(0x01, 6);
    sim.set_offer(1024, 4096);
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    SocketCtrl* r = channel(context, 0x40);
    ASSERT_NE(r, nullptr);
    // Each direction takes the smaller of the wanted and the offered size: min(4102, 1024) = 1024
    // towards the device and min(512, 4096) = 512 towards the host.
    EXPECT_EQ(r->MaxPtoS, 1024);
    EXPECT_EQ(r->MaxStoP, 512);
    EXPECT_EQ(r->send_packet_size, 1024);
    EXPECT_EQ(r->receive_capacity, 4048);
    EXPECT_EQ(PKTL_Close(context), 0);
}

// Opens the port and channel 0x40; the caller closes the context. It uses EXPECT because the
// ASSERT macros work only in functions returning void.
LPVOID open_with_data_channel(SimPrinter& s) {
    s.prime();
    LPVOID context = nullptr;
    EXPECT_EQ(PKTL_Open(s.port(), &context), 0);
    EXPECT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    return context;
}

TEST_F(TransportTest, DataPacketSplitAcrossTheReplyIsReassembled) {
    LPVOID context = open_with_data_channel(sim);
    SocketCtrl* r = channel(context, 0x40);
    // While the CreditRequest reply (12 bytes) is awaited, the device asks for
    // credit, then one write carries a 7-byte data packet and the first 5
    // bytes of the reply; the rest follows.
    Bytes burst = SimPrinter::data_packet(0x40, {0x5A});
    const Bytes reply = credit_request_reply(0x40, 4);
    burst.insert(burst.end(), reply.begin(), reply.end());
    Action a = answer_with(burst);
    // The request has to be served first, since data without granted credit is a breach.
    a.before = {device_credit_request(0x40, 2)};
    // The cut at byte 12 falls after the 7-byte data packet and 5 bytes of the reply, so the
    // reader must keep a partial packet until the rest arrives.
    a.splits = {12};
    sim.script(0x04, a);
    int n = 10;
    const Bytes out = payload(10);
    EXPECT_EQ(PKTL_Write(context, 0x40, out.data(), &n), 10);
    // Two packets were granted and the data packet used one.
    EXPECT_EQ(r->granted_credit, 1);
    // The reply grants 4 and the host's own packet uses one.
    EXPECT_EQ(r->send_credit, 3);
    uint8_t b[8] = {};
    n = 8;
    EXPECT_EQ(PKTL_Read(context, 0x40, b, &n), 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(b[0], 0x5A);
    ASSERT_TRUE(sim.wait_data(0x40, out.size(), 2000));
    EXPECT_EQ(sim.data(0x40), out);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, EmptyDataPacketUsesOneCreditAndGrantsItsCreditByte) {
    LPVOID context = open_with_data_channel(sim);
    SocketCtrl* r = channel(context, 0x40);
    sim.script(0x04, inject_before({device_credit_request(0x40, 2), SimPrinter::data_packet(0x40, {}, 3)}));
    int n = 10;
    const Bytes out = payload(10);
    EXPECT_EQ(PKTL_Write(context, 0x40, out.data(), &n), 10);
    EXPECT_EQ(r->granted_credit, 1);
    // 3 from the credit byte of the empty packet and 4 from the reply, less 1 for the packet
    // written.
    EXPECT_EQ(r->send_credit, 3 + 4 - 1);
    EXPECT_EQ(r->fill, 0);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, DataForAChannelBeingClosedIsDropped) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);  // no credit granted: data would be a breach
    // The data arrives after the host has sent CloseChannel but before the reply, while the
    // channel is closing. It must be dropped without the credit check that would end the port.
    sim.script(0x02, inject_before({SimPrinter::data_packet(0x40, payload(20))}));
    EXPECT_EQ(PKTL_CloseChannel(context, 0x40), 0);
    EXPECT_EQ(channel(context, 0x40), nullptr);
    EXPECT_EQ(error_packets(sim), 0u);
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, DeviceExitDuringAnExchangeEndsThePort) {
    LPVOID context = open_port(sim);
    // The device answers OpenChannel with its own Exit: the host replies, the
    // port is closing and the exchange ends with the reader's -53.
    sim.script(0x01, answer_with(device_exit()));
    EXPECT_EQ(PKTL_OpenChannel(context, 0x40), -53);
    const Bytes exit_reply{0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x88, 0x00};
    EXPECT_TRUE(sent_last(sim, exit_reply));
    EXPECT_EQ(error_packets(sim), 0u);
    // The port has already gone with the failed call, so there is no PKTL_Close here.
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
}

TEST_F(TransportTest, DeviceCommandsAreServedWhileAReplyIsAwaited) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    // The first Credit fills the count to its limit and is accepted. The second would pass it by
    // one and is answered with result 7, yet the exchange goes on.
    sim.script(0x04, inject_before({device_credit(0x40, 65535), device_credit(0x40, 1)}));
    int n = 5;
    const Bytes out = payload(5);
    EXPECT_EQ(PKTL_Write(context, 0x40, out.data(), &n), 5);
    // Seven packets: two for opening, OpenChannel, CreditRequest, the two Credit replies at
    // indexes 4 and 5, and the data.
    ASSERT_TRUE(sim.wait_host_packets(7, 2000));
    const auto host = sim.host_packets();
    EXPECT_EQ(host[4], (Bytes{0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x83, 0x00, 0x40, 0x40}));
    EXPECT_EQ(host[5], (Bytes{0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x83, 0x07, 0x40, 0x40}));
    EXPECT_EQ(channel(context, 0x40)->send_credit, 65535 - 1);  // the grant of 4 would pass 65535
    EXPECT_EQ(PKTL_Close(context), 0);
}

TEST_F(TransportTest, DeviceCommandWhileNothingIsAwaitedEndsThePort) {
    LPVOID context = open_port(sim);
    ASSERT_EQ(PKTL_OpenChannel(context, 0x40), 0);
    // After the reply to the read's Credit, an unsolicited device Credit.
    Action a;
    // Sent after the reply, when the exchange is over. The same command would be served if it came
    // before the reply; here it makes the waiting read fail with -82.
    a.after = {device_credit(0x40, 1)};
    sim.script(0x03, a);
    int n = -1;
    EXPECT_EQ(PKTL_Read(context, 0x40, nullptr, &n), -82);
    EXPECT_TRUE(sent_error(sim, 0x82));
    EXPECT_EQ(GetPortNumber(sim.port()), -22);
}

}  // namespace
}  // namespace transport_test
