// Command exchanges on the command channel, one at a time per port, and the
// packets that wait for nothing: the packing sequence and the host's replies
// to the device's own commands.
#include <initializer_list>

#include "common/bytes.h"
#include "transport/packets.h"
#include "transport/port.h"

namespace pktleg {

namespace {

// Takes the command lock and sends the command; its reply is then awaited,
// and the credit it grants on `grant_to`'s channel counts.  On failure the
// lock is released and nothing is awaited.
int send_command(PortEntry* port, const uint8_t* packet, size_t length, uint8_t reply, SocketCtrl* grant_to = nullptr,
                 uint16_t grant = 0) {
    // A reader that has failed reads no more replies: its result ends the
    // exchange at once instead of after the reply time-out.
    const int failed = port->last_reader_result;
    if (failed <= kFatal) return failed;
    if (wait_limited(port, port->command_lock, Limit::CommandLock) != WAIT_OBJECT_0)
        return kCommandLockTimeout;
    // A set left over from an earlier exchange must not end this one's wait.
    ResetEvent(port->reply_event);
    port->reply_ready = 0;
    int written = 0;
    const int result = Write_Fnc(port, packet, static_cast<int>(length), &written, reply, grant_to, grant);
    if (result < 0) {
        SetEvent(port->command_lock);
        return result;
    }
    SetEvent(port->wake_event);
    return 0;
}

// Waits for the reply: 0 when it is in the reply buffer, the reader's fatal
// result when the reader failed meanwhile, -55 when none came in time.
int await_reply(PortEntry* port, uint8_t reply) {
    const DWORD waited = wait_limited(port, port->reply_event, Limit::Reply);
    const int last = port->last_reader_result;
    if (last <= kFatal) return last;
    if (waited != WAIT_OBJECT_0 || port->reply_ready != reply || port->reply_buffer[6] != reply)
        return kNoReply;
    return 0;
}

// Stops awaiting a reply that did not come and admits the next exchange.
void end_exchange(PortEntry* port, uint8_t reply) {
    uint8_t expected = reply;
    port->awaited_reply.compare_exchange_strong(expected, 0);
    SetEvent(port->command_lock);
}

// Maps a reply's result byte: 0 for success, the negated value for the
// values the command lists, -85 for any other.
int map_result(uint8_t result, std::initializer_list<uint8_t> success, std::initializer_list<uint8_t> listed) {
    for (uint8_t s : success)
        if (result == s) return 0;
    for (uint8_t l : listed)
        if (result == l) return -static_cast<int>(result);
    return kBadResult;
}

int send_reply(PortEntry* port, const uint8_t* packet, size_t length) {
    int written = 0;
    const int result = Write_Fnc(port, packet, static_cast<int>(length), &written);
    if (result < 0) return result;
    return written < static_cast<int>(length) ? kShortWrite : 0;
}

}  // namespace

int Init_Command(PortEntry* port) {
    uint8_t packet[kInitSize];
    const size_t length = build_init(packet);
    const uint8_t reply = kInit | kReplyFlag;
    const int sent = send_command(port, packet, length, reply);
    if (sent < 0) return sent;
    int result = await_reply(port, reply);
    if (result == 0) result = map_result(port->reply_buffer[7], {0}, {1, 2, 11});
    end_exchange(port, reply);
    return result;
}

int OpenChannel_Command(PortEntry* port, uint8_t channel, uint16_t* max_ptos, uint16_t* max_stop,
                        uint16_t word13, uint16_t word15) {
    if (max_ptos == nullptr || max_stop == nullptr) return kBadArgument;
    uint8_t packet[kOpenChannelSize];
    const size_t length = build_open_channel(packet, channel, *max_ptos, *max_stop, word13, word15);
    const uint8_t reply = kOpenChannel | kReplyFlag;
    const int sent = send_command(port, packet, length, reply);
    if (sent < 0) return sent;
    int result = await_reply(port, reply);
    if (result == 0) {
        result = map_result(port->reply_buffer[7], {0, 6}, {4, 5, 9, 12, 13});
        if (result == 0) {
            const uint16_t offered_ptos = inkdrv::read_be16(port->reply_buffer + 10);
            const uint16_t offered_stop = inkdrv::read_be16(port->reply_buffer + 12);
            if (offered_ptos < *max_ptos) *max_ptos = offered_ptos;
            if (offered_stop < *max_stop) *max_stop = offered_stop;
        }
    }
    end_exchange(port, reply);
    return result;
}

int CloseChannel_Command(PortEntry* port, uint8_t channel) {
    uint8_t packet[kCloseChannelSize];
    const size_t length = build_close_channel(packet, channel);
    const uint8_t reply = kCloseChannel | kReplyFlag;
    const int sent = send_command(port, packet, length, reply);
    if (sent < 0) return sent;
    int result = await_reply(port, reply);
    if (result == 0) result = map_result(port->reply_buffer[7], {0}, {3, 8});
    end_exchange(port, reply);
    return result;
}

int Credit_Command(PortEntry* port, uint8_t channel, uint16_t credit) {
    uint8_t packet[kCreditSize];
    const size_t length = build_credit(packet, channel, credit);
    const uint8_t reply = kCredit | kReplyFlag;
    // The grant counts from the moment the command is out whole, whatever the
    // reply says; a channel not in the list gets nothing.
    const int sent = send_command(port, packet, length, reply, Get_SocketCtrl(port, channel), credit);
    if (sent < 0) return sent;
    int result = await_reply(port, reply);
    if (result == 0) result = map_result(port->reply_buffer[7], {0}, {7, 8});
    end_exchange(port, reply);
    return result;
}

int CreditRequest_Command(PortEntry* port, uint8_t channel, uint16_t wanted, uint16_t most) {
    uint8_t packet[kCreditRequestSize];
    const size_t length = build_credit_request(packet, channel, wanted, most);
    const uint8_t reply = kCreditRequest | kReplyFlag;
    const int sent = send_command(port, packet, length, reply);
    if (sent < 0) return sent;
    int result = await_reply(port, reply);
    if (result == 0) {
        result = map_result(port->reply_buffer[7], {0}, {8});
        if (result == 0) result = inkdrv::read_be16(port->reply_buffer + 10);
    }
    end_exchange(port, reply);
    return result;
}

int Exit_Command(PortEntry* port) {
    uint8_t packet[kExitSize];
    const size_t length = build_exit(packet);
    const uint8_t reply = kExit | kReplyFlag;
    const int sent = send_command(port, packet, length, reply);
    if (sent < 0) return sent;
    await_reply(port, reply);  // whatever comes, or nothing, the port is ending
    end_exchange(port, reply);
    return 0;
}

int GetSocketID_Command(PortEntry* port, const uint8_t* name, int length, uint8_t* channel) {
    if (length < 0 || static_cast<size_t>(length) > kMaxServiceName || (name == nullptr && length > 0))
        return kBadArgument;
    uint8_t packet[kMaxGetSocketIDSize];
    const size_t size = build_get_socket_id(packet, name, static_cast<size_t>(length));
    const uint8_t reply = kGetSocketID | kReplyFlag;
    const int sent = send_command(port, packet, size, reply);
    if (sent < 0) return sent;
    int result = await_reply(port, reply);
    if (result == 0) {
        result = map_result(port->reply_buffer[7], {0}, {10});
        if (result == 0 && channel != nullptr) *channel = port->reply_buffer[8];
    }
    end_exchange(port, reply);
    return result;
}

int GetServiceName_Command(PortEntry* port, uint8_t channel, uint8_t* buffer, int size) {
    if (size < 0 || (buffer == nullptr && size > 0)) return kBadArgument;
    uint8_t packet[kGetServiceNameSize];
    const size_t length = build_get_service_name(packet, channel);
    const uint8_t reply = kGetServiceName | kReplyFlag;
    const int sent = send_command(port, packet, length, reply);
    if (sent < 0) return sent;
    int result = await_reply(port, reply);
    if (result == 0) {
        result = map_result(port->reply_buffer[7], {0}, {9});
        if (result == 0) {
            int name = static_cast<int>(port->reply_buffer[3]) - 9;
            if (name < 0) name = 0;
            if (name > size) name = size;
            for (int i = 0; i < name; ++i) buffer[i] = port->reply_buffer[9 + i];
            result = name;
        }
    }
    end_exchange(port, reply);
    return result;
}

int Tx_TavroPacking(PortEntry* port) {
    uint8_t packet[kPackingSize];
    const size_t length = build_packing_sequence(packet);
    int written = 0;
    const int result = Write_Fnc(port, packet, static_cast<int>(length), &written, kPackingReply);
    return result < 0 || written < static_cast<int>(length) ? kPackingRefused : 0;
}

int Tx_CloseChannelReply(PortEntry* port, uint8_t channel, int code) {
    uint8_t packet[kCloseChannelReplySize];
    const uint8_t result = code == kNoChannel ? 8 : code == -3 ? 3 : 0;
    const size_t length = build_close_channel_reply(packet, channel, result);
    return send_reply(port, packet, length);
}

int Tx_CreditReply(PortEntry* port, uint8_t channel, int code) {
    uint8_t packet[kCreditReplySize];
    const uint8_t result = code == kNoChannel ? 8 : code == kCreditWouldOverflow ? 7 : 0;
    const size_t length = build_credit_reply(packet, channel, result);
    return send_reply(port, packet, length);
}

int Tx_CreditRequestReply(PortEntry* port, uint8_t channel, uint16_t credit, int code) {
    uint8_t packet[kCreditRequestReplySize];
    const uint8_t result = code == kNoChannel ? 8 : 0;
    const size_t length = build_credit_request_reply(packet, channel, credit, result);
    return send_reply(port, packet, length);
}

int Tx_ExitReply(PortEntry* port) {
    uint8_t packet[kExitReplySize];
    const size_t length = build_exit_reply(packet);
    return send_reply(port, packet, length);
}

}  // namespace pktleg
