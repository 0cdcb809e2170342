// The simulated printer answers the host's packets as scripted.
#include "sim_printer.h"

#include <gtest/gtest.h>

#include "oscompat/oscompat.h"
#include "transport/packets.h"

namespace simprinter {
namespace {

// Reads exactly n bytes from the host's end (or fewer when the line stays quiet).
Bytes host_read(SimPrinter& sim, size_t n) {
    Bytes out(n);
    size_t have = 0;
    while (have < n) {
        DWORD got = 0;
        // A successful read of zero bytes means a quiet line or end of file. Either one ends the
        // loop, so a missing answer shows up as a short result instead of a hang.
        if (!ReadFile(sim.port(), out.data() + have, static_cast<DWORD>(n - have), &got, nullptr) || got == 0) break;
        have += got;
    }
    out.resize(have);
    return out;
}

void host_write(SimPrinter& sim, const uint8_t* bytes, size_t n) {
    DWORD put = 0;
    // ASSERT leaves only this helper; the calling test carries on after a failed write.
    ASSERT_EQ(WriteFile(sim.port(), bytes, static_cast<DWORD>(n), &put, nullptr), TRUE);
    ASSERT_EQ(put, n);
}

TEST(SimPrinter, AnswersAScriptedExchange) {
    SimPrinter sim;
    sim.set_offer(1024, 4096);
    // The OpenChannel answer comes in three pieces after an injected device
    // Credit command.
    Action open;
    // Cuts the 16-byte answer into 3, 6 and 7 bytes, so the first piece ends inside the header.
    open.splits = {3, 9};
    open.before = {SimPrinter::command(0x03, {0x40, 0x40, 0x00, 0x02})};
    sim.script(0x01, open);
    Action credit_request;
    credit_request.use_reply = true;
    // Grants 0 where the cooperative answer would grant the default of 4, which shows that the
    // scripted bytes were used.
    credit_request.reply = SimPrinter::reply(0x84, 0x00, {0x40, 0x40, 0x00, 0x00});
    sim.script(0x04, credit_request);

    uint8_t b[64];
    host_write(sim, b, pktleg::build_packing_sequence(b));
    EXPECT_EQ(host_read(sim, 8), (Bytes{0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0xC5, 0x00}));
    host_write(sim, b, pktleg::build_init(b));
    EXPECT_EQ(host_read(sim, 9), (Bytes{0x00, 0x00, 0x00, 0x09, 0x01, 0x00, 0x80, 0x00, 0x10}));
    host_write(sim, b, pktleg::build_open_channel(b, 0x40, 4102, 512, 0, 0));
    // The injected command must arrive whole, ahead of the first piece of the answer.
    EXPECT_EQ(host_read(sim, 11), (Bytes{0x00, 0x00, 0x00, 0x0B, 0x01, 0x00, 0x03, 0x40, 0x40, 0x00, 0x02}));
    // The offer from set_offer replaces the host's figures: 1024 is 0x04 0x00 and 4096 is 0x10
    // 0x00.
    EXPECT_EQ(host_read(sim, 16), (Bytes{0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x81, 0x00, 0x40, 0x40, 0x04, 0x00,
                                         0x10, 0x00, 0x00, 0x00}));
    host_write(sim, b, pktleg::build_credit_request(b, 0x40, 128, 65535));
    EXPECT_EQ(host_read(sim, 12), (Bytes{0x00, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x84, 0x00, 0x40, 0x40, 0x00, 0x00}));

    // Data is absorbed with its control byte; the host's replies get no answer.
    const uint8_t data[] = {0x40, 0x40, 0x00, 0x09, 0x00, 0x01, 'a', 'b', 'c'};
    host_write(sim, data, sizeof data);
    host_write(sim, b, pktleg::build_exit_reply(b));
    host_write(sim, b, pktleg::build_exit(b));
    // Had the data packet or the exit reply been answered, those bytes would be read here ahead of
    // the answer to Exit.
    EXPECT_EQ(host_read(sim, 8), (Bytes{0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x88, 0x00}));
    // Seven writes: packing sequence, Init, OpenChannel, CreditRequest, data, exit reply and Exit.
    ASSERT_TRUE(sim.wait_host_packets(7, 2000));
    EXPECT_EQ(sim.data(0x40), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(sim.controls(0x40), (Bytes{0x01}));

    const auto log = sim.log();
    // Below any real time stamp, so the first packet passes.
    double last = -1;
    for (const Packet& p : log) {
        EXPECT_GE(p.ms, last) << p;
        last = p.ms;
    }
    const auto host = sim.host_packets();
    ASSERT_EQ(host.size(), 7u);
    EXPECT_EQ(host[0].size(), 27u);
    EXPECT_EQ(host[2][6], 0x01);
    EXPECT_EQ(host[5], (Bytes{0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x88, 0x00}));
    EXPECT_EQ(host[6], (Bytes{0x00, 0x00, 0x00, 0x07, 0x01, 0x00, 0x08}));
}

TEST(SimPrinter, SilenceAndAClosedLine) {
    SimPrinter sim;
    Action silent;
    silent.silent = true;
    sim.script(0x00, silent);
    Action hang_up;
    hang_up.close = true;
    // Same key as the silent action: the first Init takes that one, the second takes this one.
    sim.script(0x00, hang_up);
    uint8_t b[16];
    host_write(sim, b, pktleg::build_init(b));
    // Comes back empty once the read gives up on the quiet line.
    EXPECT_TRUE(host_read(sim, 9).empty());
    host_write(sim, b, pktleg::build_init(b));
    ASSERT_TRUE(sim.wait_host_packets(2, 2000));
    // Starts nonzero so that the final check proves ReadFile set it to 0.
    DWORD got = 5;
    EXPECT_EQ(ReadFile(sim.port(), b, 9, &got, nullptr), TRUE);  // end of file
    EXPECT_EQ(got, 0u);
}

}  // namespace
}  // namespace simprinter
