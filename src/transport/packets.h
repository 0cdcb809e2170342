// Byte formats of the packet protocol on the printer port: the packet header,
// the packing sequence, the host's commands and replies, the Error packet,
// data packet headers and the length check of command-channel packets.
//
// Every multi-byte number on the wire is big-endian.  Packets are built byte
// by byte into caller storage; each builder returns the packet's length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pktleg {

// Header fields.
constexpr size_t kHeaderSize = 6;
constexpr uint8_t kCommandChannel = 0;

// Command codes; a reply's code is its command's code plus 0x80.
constexpr uint8_t kInit = 0x00;
constexpr uint8_t kOpenChannel = 0x01;
constexpr uint8_t kCloseChannel = 0x02;
constexpr uint8_t kCredit = 0x03;
constexpr uint8_t kCreditRequest = 0x04;
constexpr uint8_t kExit = 0x08;
constexpr uint8_t kGetSocketID = 0x09;
constexpr uint8_t kGetServiceName = 0x0A;
constexpr uint8_t kPackingCode = 0x45;
constexpr uint8_t kErrorCode = 0x7F;
constexpr uint8_t kReplyFlag = 0x80;
constexpr uint8_t kPackingReply = 0xC5;

// Lengths of the fixed-size packets.
constexpr size_t kPackingSize = 27;
constexpr size_t kInitSize = 8;
constexpr size_t kOpenChannelSize = 17;
constexpr size_t kCloseChannelSize = 10;
constexpr size_t kCreditSize = 11;
constexpr size_t kCreditRequestSize = 13;
constexpr size_t kExitSize = 7;
constexpr size_t kGetServiceNameSize = 8;
constexpr size_t kCloseChannelReplySize = 10;
constexpr size_t kCreditReplySize = 10;
constexpr size_t kCreditRequestReplySize = 12;
constexpr size_t kExitReplySize = 8;
constexpr size_t kErrorSize = 10;

// The longest service name a GetSocketID packet can carry: its length byte
// holds the name length plus 7.
constexpr size_t kMaxServiceName = 255 - 7;
constexpr size_t kMaxGetSocketIDSize = 7 + kMaxServiceName;

constexpr uint8_t kInitRevision = 0x10;

// Writes a 6-byte packet header.
void write_header(uint8_t* out, uint8_t psid, uint8_t ssid, uint16_t length, uint8_t credit,
                  uint8_t control);

size_t build_packing_sequence(uint8_t* out);
size_t build_init(uint8_t* out);
size_t build_open_channel(uint8_t* out, uint8_t channel, uint16_t max_ptos, uint16_t max_stop,
                          uint16_t word13, uint16_t word15);
size_t build_close_channel(uint8_t* out, uint8_t channel);
size_t build_credit(uint8_t* out, uint8_t channel, uint16_t credit);
size_t build_credit_request(uint8_t* out, uint8_t channel, uint16_t wanted, uint16_t most);
size_t build_exit(uint8_t* out);
// Returns 0 when the name is longer than kMaxServiceName (nothing written).
size_t build_get_socket_id(uint8_t* out, const uint8_t* name, size_t length);
size_t build_get_service_name(uint8_t* out, uint8_t channel);

size_t build_close_channel_reply(uint8_t* out, uint8_t channel, uint8_t result);
size_t build_credit_reply(uint8_t* out, uint8_t channel, uint8_t result);
size_t build_credit_request_reply(uint8_t* out, uint8_t channel, uint16_t credit, uint8_t result);
size_t build_exit_reply(uint8_t* out);
size_t build_error_packet(uint8_t* out, uint16_t channel, uint8_t code);

// Checks the length of a command-channel packet (at least 7 bytes) against
// its code: 0 when acceptable, -80 when not.
int HeaderCheck(const uint8_t* packet);

}  // namespace pktleg
