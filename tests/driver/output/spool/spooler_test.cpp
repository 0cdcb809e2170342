#include "driver/output/spool/spooler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Write callback that records every piece it receives; it refuses the call
// with index fail_call (counting from 0) and, when fail_once is false,
// every call after it.
struct Recorder {
    std::vector<Bytes> pieces;
    int calls = 0;
    int fail_call = -1;
    bool fail_once = false;

    static int write(void* user, char* bytes, unsigned count) {
        auto* r = static_cast<Recorder*>(user);
        const int call = r->calls++;
        if (r->fail_call >= 0 && (call == r->fail_call || (!r->fail_once && call > r->fail_call)))
            return 0;
        r->pieces.emplace_back(reinterpret_cast<uint8_t*>(bytes),
                               reinterpret_cast<uint8_t*>(bytes) + count);
        return 1;
    }
};

// Data with a position-dependent pattern, so that lost, repeated or
// reordered bytes show.
Bytes pattern(size_t n, size_t start = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((start + i) * 7 + (start + i) / 251);
    return b;
}

struct Op {
    char kind;        // 'W' write n bytes, 'F' flush, 'M' marker n
    unsigned n;
};

// A piece the callback receives: framing bytes, then payload bytes of the
// written stream.
struct Piece {
    Bytes framing;
    size_t payload;
};

struct FramingCase {
    const char* name;
    int packet;
    std::vector<Op> ops;
    std::vector<Piece> expected;
    unsigned fill_after;
};

const FramingCase kFramingCases[] = {
    {"plain 32767 waits", 0, {{'W', 32767}}, {}, 32767},
    {"plain 32767 then flush", 0, {{'W', 32767}, {'F', 0}}, {{{}, 32767}}, 0},
    {"plain 100000", 0, {{'W', 100000}}, {{{}, 32767}, {{}, 32767}, {{}, 32767}}, 1699},
    {"plain full buffer then full write", 0, {{'W', 32767}, {'W', 32767}}, {{{}, 32767}}, 32767},
    {"plain marker is only a flush", 0, {{'W', 5}, {'M', 9}}, {{{}, 5}}, 0},
    {"plain empty write and flush", 0, {{'W', 0}, {'F', 0}}, {}, 0},
    {"packet flush of 10", 1, {{'W', 10}, {'F', 0}}, {{{0x0A, 0x80}, 10}}, 0},
    {"packet marker 9 alone", 1, {{'M', 9}}, {{{0x00, 0x00, 0x09, 0x00}, 0}}, 0},
    {"packet marker flushes first", 1, {{'W', 3}, {'M', 0x0102}},
     {{{0x03, 0x80}, 3}, {{0x00, 0x00, 0x02, 0x01}, 0}}, 0},
    {"packet 70000 then flush", 1, {{'W', 70000}, {'F', 0}},
     {{{0xFD, 0x7F}, 32765}, {{0xFD, 0x7F}, 0}, {{}, 32765}, {{0x76, 0x91}, 4470}}, 0},
    {"packet exactly full payload waits", 1, {{'W', 32765}, {'W', 1}, {'F', 0}},
     {{{0xFD, 0x7F}, 32765}, {{0x01, 0x80}, 1}}, 0},
    {"packet write tops up waiting bytes", 1, {{'W', 100}, {'W', 32700}, {'F', 0}},
     {{{0xFD, 0x7F}, 32765}, {{0x23, 0x80}, 35}}, 0},
};

class SpoolFraming : public testing::TestWithParam<FramingCase> {};

TEST_P(SpoolFraming, CallbackReceivesExactPieces) {
    const FramingCase& c = GetParam();
    Recorder rec;
    inkdrv::Spooler s(c.packet, &Recorder::write, &rec);
    Bytes written;
    for (const Op& op : c.ops) {
        if (op.kind == 'W') {
            Bytes data = pattern(op.n, written.size());
            s.Write(data.data(), op.n);
            written.insert(written.end(), data.begin(), data.end());
        } else if (op.kind == 'F') {
            s.Flush();
        } else {
            s.Marker(static_cast<uint16_t>(op.n));
        }
    }
    EXPECT_EQ(s.GetFill(), c.fill_after);
    ASSERT_EQ(rec.pieces.size(), c.expected.size());
    Bytes payload;
    for (size_t i = 0; i < c.expected.size(); ++i) {
        const Bytes& got = rec.pieces[i];
        const Piece& want = c.expected[i];
        ASSERT_EQ(got.size(), want.framing.size() + want.payload) << "piece " << i;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + want.framing.size()), want.framing)
            << "piece " << i;
        payload.insert(payload.end(), got.begin() + want.framing.size(), got.end());
    }
    // The payload is the written stream, in order, minus what still waits.
    ASSERT_LE(payload.size(), written.size());
    EXPECT_EQ(payload.size() + s.GetFill(), written.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), written.begin()));
}

INSTANTIATE_TEST_SUITE_P(Spooler, SpoolFraming, testing::ValuesIn(kFramingCases),
                         [](const testing::TestParamInfo<FramingCase>& p) {
                             std::string n = p.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// Expects the call to throw the spooler's failure message.
template <typename F>
void expect_spooler_exception(F&& f) {
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const char* msg) {
        EXPECT_STREQ(msg, "Spooler Exception");
    }
}

TEST(Spooler, RefusedSendThrowsAndStaysFailed) {
    Recorder rec;
    rec.fail_call = 0;
    rec.fail_once = true;  // the callback would accept later pieces
    inkdrv::Spooler s(1, &Recorder::write, &rec);
    Bytes data = pattern(10);
    s.Write(data.data(), 10);
    expect_spooler_exception([&] { s.Flush(); });
    EXPECT_TRUE(s.IsFailed());
    // Nothing is ever sent again, so no byte can reach the printer twice or
    // after a gap.
    expect_spooler_exception([&] { s.Flush(); });
    expect_spooler_exception([&] { s.Write(data.data(), 10); });
    expect_spooler_exception([&] { s.Marker(4); });
    expect_spooler_exception([&] { s.PutHeader(0, 5); });
    EXPECT_EQ(rec.calls, 1);
    EXPECT_TRUE(rec.pieces.empty());
}

TEST(Spooler, FailedDirectSendNeverResendsDeliveredBytes) {
    // 10 bytes wait; the large write sends the topped-up buffer, then its
    // first direct piece is refused.  The 10 bytes went out inside the first
    // piece and must not be sent again by a later flush.
    for (int packet : {0, 1}) {
        Recorder rec;
        rec.fail_call = packet == 1 ? 2 : 1;  // the direct payload (after its header)
        rec.fail_once = true;
        inkdrv::Spooler s(packet, &Recorder::write, &rec);
        Bytes first = pattern(10);
        Bytes big = pattern(100000, 10);
        s.Write(first.data(), 10);
        expect_spooler_exception([&] { s.Write(big.data(), 100000); });
        expect_spooler_exception([&] { s.Flush(); });
        expect_spooler_exception([&] { s.Marker(2); });
        EXPECT_EQ(rec.calls, rec.fail_call + 1) << "packet " << packet;
        ASSERT_FALSE(rec.pieces.empty());
        const Bytes& buf = rec.pieces[0];
        const size_t framing = packet == 1 ? 2 : 0;
        EXPECT_EQ(buf.size(), 32767u);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), buf.begin() + framing));
    }
}

TEST(Spooler, DeletingDropsWaitingBytes) {
    Recorder rec;
    {
        auto s = std::make_unique<inkdrv::Spooler>(1, &Recorder::write, &rec);
        Bytes data = pattern(500);
        s->Write(data.data(), 500);
    }
    EXPECT_EQ(rec.calls, 0);
}

TEST(Spooler, MissingCallbackIsAFailedSend) {
    inkdrv::Spooler s(0, nullptr, nullptr);
    const char b = 'x';
    s.Write(&b, 1);
    expect_spooler_exception([&] { s.Flush(); });
}

TEST(SpoolWriteCb, WritesFlushesAndCatchesFailures) {
    Recorder rec;
    inkdrv::Spooler s(0, &Recorder::write, &rec);
    const char text[] = "abc";
    EXPECT_EQ(spool_write_cb(text, 3, 0, &s), 1);
    EXPECT_EQ(rec.calls, 0);
    EXPECT_EQ(spool_write_cb(text, 2, 1, &s), 1);
    ASSERT_EQ(rec.pieces.size(), 1u);
    EXPECT_EQ(rec.pieces[0], (Bytes{'a', 'b', 'c', 'a', 'b'}));

    rec.fail_call = rec.calls;
    EXPECT_EQ(spool_write_cb(text, 3, 1, &s), 0);
    EXPECT_EQ(spool_write_cb(text, 3, 0, &s), 0);  // the spooler stays failed
    EXPECT_EQ(spool_write_cb(text, 3, 0, nullptr), 0);

    inkdrv::Spooler fresh(0, &Recorder::write, &rec);
    EXPECT_EQ(spool_write_cb(nullptr, 3, 0, &fresh), 0);  // no bytes behind the count
    EXPECT_FALSE(fresh.IsFailed());
}

TEST(CommandSink, RoutesCodesToTheSpooler) {
    Recorder rec;
    inkdrv::Spooler s(0, &Recorder::write, &rec);
    HOST_BLOCK_STRUCT_tag host = {0, &s, &spool_write_cb};
    const uint8_t ff = 0x0C, cr = 0x0D;
    const uint8_t move[4] = {0x1B, 0x5C, 0x10, 0x00};

    EXPECT_EQ(command_sink(&host, 11, &ff, 1, 0, nullptr), 1);  // form feed dropped
    EXPECT_EQ(command_sink(&host, 2, move, 4, 0, nullptr), 0);  // refused code
    EXPECT_EQ(s.GetFill(), 0u);
    EXPECT_EQ(command_sink(&host, 9, move, 4, 0, nullptr), 1);  // written, not flushed
    EXPECT_EQ(s.GetFill(), 4u);
    EXPECT_EQ(rec.calls, 0);
    EXPECT_EQ(command_sink(&host, 12, &cr, 1, 0, nullptr), 1);  // carriage return flushes
    ASSERT_EQ(rec.pieces.size(), 1u);
    EXPECT_EQ(rec.pieces[0], (Bytes{0x1B, 0x5C, 0x10, 0x00, 0x0D}));

    rec.fail_call = rec.calls;
    EXPECT_EQ(command_sink(&host, 12, &cr, 1, 0, nullptr), 0);
    EXPECT_EQ(command_sink(nullptr, 12, &cr, 1, 0, nullptr), 0);
}

}  // namespace
