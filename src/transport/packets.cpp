// Byte formats of the packet protocol.
#include "transport/packets.h"

#include <cstring>

#include "common/bytes.h"

namespace pktleg {

namespace {

// Every command-channel packet the host sends carries credit 1 and control 0
// (the Error packet alone carries credit 0).
size_t command(uint8_t* out, size_t length, uint8_t code) {
    // The length covers the whole packet, header included, so the code at offset 6 is the first
    // byte after the header and the caller fills in from offset 7.
    write_header(out, kCommandChannel, kCommandChannel, static_cast<uint16_t>(length), 1, 0);
    out[6] = code;
    return length;
}

// 12 + 5 + 5 characters; the assertion leaves out the terminating zero, which is not sent.
constexpr char kPackingText[] = "@KRX 1284.4\n@KRX\n@KRX\n";
static_assert(sizeof(kPackingText) - 1 == 22, "the packing text is 22 characters");

}  // namespace

// Fills exactly offsets 0 to 5. The length is big-endian, so a 17-byte packet has 0 at offset 2
// and 17 at offset 3.
void write_header(uint8_t* out, uint8_t psid, uint8_t ssid, uint16_t length, uint8_t credit,
                  uint8_t control) {
    out[0] = psid;
    out[1] = ssid;
    inkdrv::write_be16(out + 2, length);
    out[4] = credit;
    out[5] = control;
}

// Built by hand because the text starts at offset 5, where other packets hold the control byte.
// Five leading bytes and 22 of text give the 27 stored at offset 3.
size_t build_packing_sequence(uint8_t* out) {
    out[0] = 0x00;
    out[1] = 0x00;
    out[2] = 0x00;
    out[3] = static_cast<uint8_t>(kPackingSize);
    out[4] = 0x01;
    std::memcpy(out + 5, kPackingText, 22);
    return kPackingSize;
}

size_t build_init(uint8_t* out) {
    command(out, kInitSize, kInit);
    out[7] = kInitRevision;
    return kInitSize;
}

size_t build_open_channel(uint8_t* out, uint8_t channel, uint16_t max_ptos, uint16_t max_stop,
                          uint16_t word13, uint16_t word15) {
    command(out, kOpenChannelSize, kOpenChannel);
    // The same channel number fills both id bytes. The four 16-bit words after them end at offset
    // 16, which makes 17 bytes.
    out[7] = channel;
    out[8] = channel;
    inkdrv::write_be16(out + 9, max_ptos);
    inkdrv::write_be16(out + 11, max_stop);
    inkdrv::write_be16(out + 13, word13);
    inkdrv::write_be16(out + 15, word15);
    return kOpenChannelSize;
}

size_t build_close_channel(uint8_t* out, uint8_t channel) {
    command(out, kCloseChannelSize, kCloseChannel);
    out[7] = channel;
    out[8] = channel;
    // Must be set explicitly: CloseChannel_Command passes an uninitialized buffer, and this byte
    // is within the length sent.
    out[9] = 0;
    return kCloseChannelSize;
}

size_t build_credit(uint8_t* out, uint8_t channel, uint16_t credit) {
    command(out, kCreditSize, kCredit);
    out[7] = channel;
    out[8] = channel;
    inkdrv::write_be16(out + 9, credit);
    return kCreditSize;
}

size_t build_credit_request(uint8_t* out, uint8_t channel, uint16_t wanted, uint16_t most) {
    command(out, kCreditRequestSize, kCreditRequest);
    out[7] = channel;
    out[8] = channel;
    inkdrv::write_be16(out + 9, wanted);
    inkdrv::write_be16(out + 11, most);
    return kCreditRequestSize;
}

size_t build_exit(uint8_t* out) {
    return command(out, kExitSize, kExit);
}

size_t build_get_socket_id(uint8_t* out, const uint8_t* name, size_t length) {
    // Checked before anything is written. The longest name, 248 bytes, gives a length of 255, the
    // most that fits with a zero high byte, which HeaderCheck requires.
    if (length > kMaxServiceName || (name == nullptr && length != 0)) return 0;
    command(out, 7 + length, kGetSocketID);
    // An empty name may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length != 0) std::memcpy(out + 7, name, length);
    return 7 + length;
}

size_t build_get_service_name(uint8_t* out, uint8_t channel) {
    command(out, kGetServiceNameSize, kGetServiceName);
    out[7] = channel;
    return kGetServiceNameSize;
}

size_t build_close_channel_reply(uint8_t* out, uint8_t channel, uint8_t result) {
    command(out, kCloseChannelReplySize, kCloseChannel | kReplyFlag);
    // In replies the result byte comes first, so the channel ids sit at 8 and 9 instead of 7 and 8
    // as in the commands.
    out[7] = result;
    out[8] = channel;
    out[9] = channel;
    return kCloseChannelReplySize;
}

size_t build_credit_reply(uint8_t* out, uint8_t channel, uint8_t result) {
    command(out, kCreditReplySize, kCredit | kReplyFlag);
    out[7] = result;
    out[8] = channel;
    out[9] = channel;
    return kCreditReplySize;
}

size_t build_credit_request_reply(uint8_t* out, uint8_t channel, uint16_t credit, uint8_t result) {
    command(out, kCreditRequestReplySize, kCreditRequest | kReplyFlag);
    out[7] = result;
    out[8] = channel;
    out[9] = channel;
    // Same offset at which CreditRequest_Command reads the granted credit from a reply.
    inkdrv::write_be16(out + 10, credit);
    return kCreditRequestReplySize;
}

size_t build_exit_reply(uint8_t* out) {
    command(out, kExitReplySize, kExit | kReplyFlag);
    out[7] = 0;
    return kExitReplySize;
}

size_t build_error_packet(uint8_t* out, uint16_t channel, uint8_t code) {
    // Bypasses command(), which would set credit 1. The channel here is one 16-bit number, not two
    // id bytes.
    write_header(out, kCommandChannel, kCommandChannel, static_cast<uint16_t>(kErrorSize), 0, 0);
    out[6] = kErrorCode;
    inkdrv::write_be16(out + 7, channel);
    out[9] = code;
    return kErrorSize;
}

int HeaderCheck(const uint8_t* packet) {
    if (packet == nullptr) return -80;
    // Both ids must be the command channel's 0. A nonzero high length byte means 256 or more and
    // is refused, so packet[3] alone is the length below.
    if (packet[0] != 0 || packet[1] != 0 || packet[2] != 0) return -80;
    const unsigned length = packet[3];
    bool ok;
    switch (packet[6]) {
        case 0x00: ok = length == 8; break;
        case 0x01: ok = length == 17; break;
        case 0x02: ok = length == 10; break;
        case 0x03: ok = length == 11; break;
        case 0x04: ok = length == 13; break;
        case 0x08: ok = length == 7; break;
        // A length of 7 is a request with an empty name.
        case 0x09: ok = length > 6; break;
        case 0x0A: ok = length == 8; break;
        case 0x45: ok = length == 27; break;
        case 0x7F: ok = length == 10; break;
        case 0x80: ok = length == 9; break;
        case 0x81: ok = length == 16; break;
        case 0x82: ok = length == 10; break;
        case 0x83: ok = length == 10; break;
        case 0x84: ok = length == 12; break;
        case 0x88: ok = length == 8; break;
        // At least 9 bytes, so that the channel GetSocketID_Command takes from offset 8 lies
        // inside the packet.
        case 0x89: ok = length > 8; break;
        // The name starts at offset 9, so a length of 9 is an empty name and 14 a name of 5 bytes.
        case 0x8A: ok = length > 8; break;
        case 0xC5: ok = length == 8; break;
        default: ok = length > 5; break;
    }
    return ok ? 0 : -80;
}

}  // namespace pktleg
