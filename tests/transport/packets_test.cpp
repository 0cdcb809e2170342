// Byte formats of the packet protocol.
#include "transport/packets.h"

#include <gtest/gtest.h>

#include <vector>

namespace pktleg {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs a builder on a zeroed 300-byte buffer and copies out only the bytes its return value
// counts, so one vector comparison checks both length and content. The builder must not write or
// report more than 300 bytes; a return of 0 gives an empty vector.
template <typename F>
Bytes built(F f) {
    uint8_t buffer[300] = {};
    const size_t n = f(buffer);
    return Bytes(buffer, buffer + n);
}

TEST(Packets, PackingSequenceIsTheExactText) {
    // The announced length 0x1B is 27: five header bytes, then text lines of 12, 5 and 5 bytes,
    // each ended by 0x0A. No terminating zero is sent.
    const Bytes expected{0x00, 0x00, 0x00, 0x1B, 0x01, '@', 'K', 'R', 'X', ' ', '1', '2', '8', '4',
                         '.',  '4',  0x0A, '@',  'K',  'R', 'X', 0x0A, '@', 'K', 'R', 'X', 0x0A};
    EXPECT_EQ(built(build_packing_sequence), expected);
}

// Bytes 2 and 3 hold the whole packet's length, header included, high byte first. Numbers in the
// body are big-endian too: 4102 goes out as 0x10 0x06. A reply's code is its command's with the
// top bit set, 0x02 becoming 0x82, and its result byte comes before the channel bytes.
TEST(Packets, HostCommandsAndRepliesByteForByte) {
    struct Case {
        const char* name;
        Bytes got;
        Bytes expected;
    };
    // No terminator: the length is passed separately, so GetSocketID announces 7 + 2 = 9 bytes.
    const uint8_t name[] = {'A', 'B'};
    const Case cases[] = {
        {"Init", built(build_init), {0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x10}},
        {"Exit", built(build_exit), {0x00, 0x00, 0x00, 0x07, 0x01, 0x00, 0x08}},
        {"OpenChannel 0x40 4102/512",
         built([](uint8_t* b) { return build_open_channel(b, 0x40, 4102, 512, 0, 0); }),
         {0x00, 0x00, 0x00, 0x11, 0x01, 0x00, 0x01, 0x40, 0x40, 0x10, 0x06, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"CloseChannel 0x50", built([](uint8_t* b) { return build_close_channel(b, 0x50); }),
         {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x02, 0x50, 0x50, 0x00}},
        {"Credit 0x40 1", built([](uint8_t* b) { return build_credit(b, 0x40, 1); }),
         {0x00, 0x00, 0x00, 0x0B, 0x01, 0x00, 0x03, 0x40, 0x40, 0x00, 0x01}},
        {"CreditRequest 0x40 128/65535", built([](uint8_t* b) { return build_credit_request(b, 0x40, 128, 65535); }),
         {0x00, 0x00, 0x00, 0x0D, 0x01, 0x00, 0x04, 0x40, 0x40, 0x00, 0x80, 0xFF, 0xFF}},
        {"GetSocketID AB", built([&](uint8_t* b) { return build_get_socket_id(b, name, 2); }),
         {0x00, 0x00, 0x00, 0x09, 0x01, 0x00, 0x09, 'A', 'B'}},
        {"GetServiceName 0x50", built([](uint8_t* b) { return build_get_service_name(b, 0x50); }),
         {0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x0A, 0x50}},
        {"CloseChannel reply, no such channel",
         built([](uint8_t* b) { return build_close_channel_reply(b, 0x40, 8); }),
         {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x82, 0x08, 0x40, 0x40}},
        {"Credit reply, overflow", built([](uint8_t* b) { return build_credit_reply(b, 0x50, 7); }),
         {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x83, 0x07, 0x50, 0x50}},
        {"CreditRequest reply", built([](uint8_t* b) { return build_credit_request_reply(b, 0x40, 0x1234, 0); }),
         {0x00, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x84, 0x00, 0x40, 0x40, 0x12, 0x34}},
        {"Exit reply", built(build_exit_reply), {0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x88, 0x00}},
        {"Error 0x85", built([](uint8_t* b) { return build_error_packet(b, 0, 0x85); }),
         {0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x85}},
        {"data header", built([](uint8_t* b) { write_header(b, 0x40, 0x40, 4102, 32, 1); return size_t{6}; }),
         {0x40, 0x40, 0x10, 0x06, 0x20, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// The longest name must still give a length that fits one byte. Seven bytes precede the name, so a
// result of 255 means 248 name bytes.
TEST(Packets, ServiceNameLongerThanTheLengthByteIsRefused) {
    std::vector<uint8_t> name(kMaxServiceName + 1, 'x');
    std::vector<uint8_t> out(kMaxGetSocketIDSize + 8);
    // One byte too many yields 0, no packet at all, rather than a shortened name.
    EXPECT_EQ(build_get_socket_id(out.data(), name.data(), name.size()), 0u);
    const size_t n = build_get_socket_id(out.data(), name.data(), kMaxServiceName);
    EXPECT_EQ(n, 255u);
    EXPECT_EQ(out[2], 0x00);
    EXPECT_EQ(out[3], 0xFF);
}

// Fixed-size codes pass at one exact length, while 0x09 needs only a minimum of 7. Codes without
// an entry, such as 0x05, pass from 6 bytes up; in the hostile-device cases such a command ends
// the port later, with -87.
TEST(Packets, HeaderCheckLengthTable) {
    struct Case {
        uint8_t code;
        uint8_t length;
        int expected;
    };
    const Case cases[] = {
        {0x00, 8, 0},    {0x00, 9, -80},  {0x01, 17, 0},   {0x01, 16, -80}, {0x02, 10, 0},   {0x02, 11, -80},
        {0x03, 11, 0},   {0x03, 10, -80}, {0x04, 13, 0},   {0x04, 12, -80}, {0x08, 7, 0},    {0x08, 8, -80},
        {0x09, 7, 0},    {0x09, 6, -80},  {0x0A, 8, 0},    {0x0A, 9, -80},  {0x45, 27, 0},   {0x45, 26, -80},
        {0x7F, 10, 0},   {0x7F, 9, -80},  {0x80, 9, 0},    {0x80, 8, -80},  {0x81, 16, 0},   {0x81, 17, -80},
        {0x82, 10, 0},   {0x82, 9, -80},  {0x83, 10, 0},   {0x83, 11, -80}, {0x84, 12, 0},   {0x84, 13, -80},
        {0x88, 8, 0},    {0x88, 7, -80},  {0x89, 9, 0},    {0x89, 8, -80},  {0x8A, 64, 0},   {0x8A, 8, -80},
        {0xC5, 8, 0},    {0xC5, 9, -80},  {0x05, 6, 0},    {0x05, 200, 0},  {0x05, 5, -80},  {0xF0, 6, 0},
    };
    for (const Case& c : cases) {
        // The casts make the codes print as numbers; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " length " << int(c.length));
        // Only eight bytes exist even when the length claims 200, so the check has to decide from
        // the header and code without reading the body.
        const uint8_t packet[8] = {0x00, 0x00, 0x00, c.length, 0x01, 0x00, c.code, 0x00};
        EXPECT_EQ(HeaderCheck(packet), c.expected);
    }
    // A packet that is not on the command channel, or longer than 255 bytes,
    // fails whatever its code.
    const uint8_t high_length[8] = {0x00, 0x00, 0x01, 0x08, 0x01, 0x00, 0x88, 0x00};
    const uint8_t psid[8] = {0x40, 0x00, 0x00, 0x08, 0x01, 0x00, 0x88, 0x00};
    const uint8_t ssid[8] = {0x00, 0x40, 0x00, 0x08, 0x01, 0x00, 0x88, 0x00};
    // The length here is 0x0108, or 264. Its low byte alone, 8, would be right for code 0x88, so
    // this fails only if the high byte is examined.
    EXPECT_EQ(HeaderCheck(high_length), -80);
    EXPECT_EQ(HeaderCheck(psid), -80);
    EXPECT_EQ(HeaderCheck(ssid), -80);
    EXPECT_EQ(HeaderCheck(nullptr), -80);
}

}  // namespace
}  // namespace pktleg
