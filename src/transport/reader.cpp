// The reader thread of a port and its read routines.  The reader is the only
// reader of the port's descriptor once the port is open: it matches the
// replies that command exchanges await, serves the device's own commands and
// stores data packets in their channels' receive buffers.
//
// Nothing the device sends is trusted: every length is checked before bytes
// are copied, a receive buffer is never filled beyond its capacity, and a
// stop request is seen within one bounded step.
#include <cstring>

#include "common/bytes.h"
#include "transport/packets.h"
#include "transport/port.h"

namespace pktleg {

namespace {

constexpr int kHeaderBuffer = 16;
constexpr int kDrainChunk = 1024;
constexpr uint32_t kDrainBytes = 256 * 1024;

// What the thread keeps between packets.
struct ReaderState {
    uint8_t held[kHeaderBuffer];  // bytes read beyond the packet in hand start the next one
    int count = 0;
    int empty_reads = 0;
    bool data_seen = false;
    uint8_t packet[kReplyBufferSize];  // the command-channel packet being checked
};

bool stopping(const PortEntry* port) {
    return port->thread_state == kReaderStop;
}

// Bytes to read for the next packet: a whole reply when one is awaited.
int read_size(uint8_t awaited) {
    switch (awaited) {
        case 0x80: return 9;
        case 0x81: return 16;
        case 0x82:
        case 0x83: return 10;
        case 0x84: return 12;
        case 0x88:
        case 0xC5: return 8;
        default: return 6;
    }
}

void drop_held(ReaderState& st, int n) {
    if (n >= st.count) {
        st.count = 0;
        return;
    }
    std::memmove(st.held, st.held + n, static_cast<size_t>(st.count - n));
    st.count -= n;
}

void clear_awaited_channel(PortEntry* port, uint8_t channel) {
    uint8_t expected = channel;
    port->awaited_channel.compare_exchange_strong(expected, 0);
}

bool channel_exists(PortEntry* port, uint8_t channel) {
    SocketCtrl* record = acquire_channel(port, channel);
    if (record == nullptr) return false;
    release_reference(record);
    return true;
}

// What a waiting read's channel holds: -1 no such channel, 0 nothing unread,
// 1 unread bytes.
int channel_holds(PortEntry* port, uint8_t channel) {
    SocketCtrl* record = acquire_channel(port, channel);
    if (record == nullptr) return -1;
    const int holds = record->fill - record->read_position > 0 ? 1 : 0;
    release_reference(record);
    return holds;
}

// Adds to an atomic credit unless the sum would pass 65535.
bool add_credit(std::atomic<int32_t>& credit, int32_t amount) {
    int32_t now = credit.load();
    do {
        if (static_cast<int64_t>(now) + amount > kMaxCredit) return false;
    } while (!credit.compare_exchange_weak(now, now + amount));
    return true;
}

// Appends a data packet's payload to its channel.  Returns 0, or the fatal
// code that refuses the packet.
int store_payload(PortEntry* port, SocketCtrl* record, const uint8_t* payload, int size) {
    if (wait_limited(port, record->buffer_lock, Limit::BufferLock) != WAIT_OBJECT_0)
        return kBufferLockTimeout;
    int result = 0;
    if (record->ChannelState != kChannelOpenState) {
        // Closed while the reader waited for the buffer: the data is dropped.
    } else {
        const int32_t fill = record->fill;
        if (static_cast<int64_t>(fill) + size > record->receive_capacity) {
            result = kNoCredit;  // more than the room the host granted
        } else {
            std::memcpy(record->receive_buffer + fill, payload, static_cast<size_t>(size));
            record->fill = fill + size;
        }
    }
    SetEvent(record->buffer_lock);
    return result;
}

// Where a turn of the packet loop goes next.
enum class Next { Turn, Tail, End };

// One data packet, whose header is at the front of the held bytes.  Called
// with the critical section held; leaves it.
Next data_packet(PortEntry* port, ReaderState& st, int& status) {
    const uint8_t channel = st.held[0];
    const uint8_t credit = st.held[4];
    const int length = inkdrv::read_be16(st.held + 2);
    if (length < static_cast<int>(kHeaderSize)) {
        LeaveCriticalSection(port->critical_section_ptr);
        status = kMalformed;
        return Next::Tail;
    }
    const int size = length - static_cast<int>(kHeaderSize);
    uint8_t* payload = nullptr;
    if (size == 0) {
        drop_held(st, static_cast<int>(kHeaderSize));
        LeaveCriticalSection(port->critical_section_ptr);
    } else {
        payload = static_cast<uint8_t*>(VirtualAlloc(nullptr, static_cast<DWORD>(size), 0x3000, 4));
        if (payload == nullptr) {
            LeaveCriticalSection(port->critical_section_ptr);
            status = kNoPayloadBuffer;
            return Next::Tail;
        }
        int have = st.count - static_cast<int>(kHeaderSize);
        if (have > size) have = size;
        std::memcpy(payload, st.held + kHeaderSize, static_cast<size_t>(have));
        drop_held(st, static_cast<int>(kHeaderSize) + have);
        int got = 0;
        int read = have < size ? Read_Fnc2(port, payload + have, size - have, &got) : 0;
        LeaveCriticalSection(port->critical_section_ptr);
        if (have < size && (read < 0 || got < size - have)) {
            VirtualFree(payload, 0, 0x8000);
            status = kMalformed;
            return Next::Tail;
        }
    }

    SocketCtrl* record = acquire_channel(port, channel);
    status = 0;
    if (record == nullptr) {
        status = kChannelNotOpen;
    } else if (record->ChannelState != kChannelOpenState) {
        if (port->awaited_channel == channel) st.data_seen = true;
    } else if (record->granted_credit <= 0) {
        status = kNoCredit;
    } else if (length > record->MaxStoP) {
        status = kTooLong;
    } else if (!add_credit(record->send_credit, credit)) {
        status = kSendCreditOverflow;
    } else {
        if (size > 0) status = store_payload(port, record, payload, size);
        if (status == 0) --record->granted_credit;
    }
    VirtualFree(payload, 0, 0x8000);
    const bool delivered = record != nullptr && status == 0 && record->ChannelState == kChannelOpenState;
    if (record != nullptr) release_reference(record);
    if (status != 0 || !delivered) return Next::Tail;

    const uint8_t awaited = port->awaited_channel;
    if (awaited != 0) {
        st.data_seen = true;
        if (!channel_exists(port, awaited)) {
            clear_awaited_channel(port, awaited);
        } else if (channel != awaited) {
            return Next::Turn;
        } else {
            clear_awaited_channel(port, awaited);
            st.data_seen = false;
            SetEvent(port->data_event);
        }
    }
    return port->awaited_reply != 0 ? Next::Turn : Next::Tail;
}

// One command-channel packet, whose header is at the front of the held
// bytes.  Called with the critical section held; leaves it.
Next command_packet(PortEntry* port, ReaderState& st, int& status) {
    const int length = inkdrv::read_be16(st.held + 2);
    if (length < 7 || length > static_cast<int>(kReplyBufferSize)) {
        LeaveCriticalSection(port->critical_section_ptr);
        status = kMalformed;
        return Next::Tail;
    }
    const int have = st.count < length ? st.count : length;
    std::memcpy(st.packet, st.held, static_cast<size_t>(have));
    drop_held(st, have);
    if (have < length) {
        int got = 0;
        const int read = Read_Fnc2(port, st.packet + have, length - have, &got);
        LeaveCriticalSection(port->critical_section_ptr);
        if (read < 0 || got < length - have) {
            status = kMalformed;
            return Next::Tail;
        }
    } else {
        LeaveCriticalSection(port->critical_section_ptr);
    }
    status = Check_CommandReply(port, st.packet);
    if (status < 0) return Next::Tail;
    if (status == 2) {
        const uint8_t code = st.packet[6];
        std::memcpy(port->reply_buffer, st.packet, static_cast<size_t>(length));
        port->reply_ready = code;
        uint8_t expected = code;
        port->awaited_reply.compare_exchange_strong(expected, 0);
        SetEvent(port->reply_event);
    }
    if ((status == 1 && port->awaited_reply != 0) || port->awaited_channel != 0) return Next::Turn;
    return Next::Tail;
}

// The end of a turn: Turn to read the next packet, Tail to leave the packet
// loop, End when the thread is to stop.
Next tail(PortEntry* port, ReaderState& st, int status) {
    if (stopping(port)) return Next::End;
    if (status <= kFatal) {
        port->last_reader_result = status;
        if (port->awaited_reply.exchange(0) != 0) SetEvent(port->reply_event);
        if (port->awaited_channel.exchange(0) != 0) SetEvent(port->data_event);
        return Next::Tail;
    }
    port->last_reader_result = 0;
    const uint8_t awaited = port->awaited_channel;
    if (awaited != 0) {
        const int holds = channel_holds(port, awaited);
        if (holds < 0) {
            clear_awaited_channel(port, awaited);
        } else if (st.data_seen || holds > 0) {
            clear_awaited_channel(port, awaited);
            st.data_seen = false;
            SetEvent(port->data_event);
        } else {
            return Next::Turn;
        }
    }
    if (port->awaited_reply == 0) return Next::Tail;
    int steps = st.empty_reads / 10;
    if (steps > 3) steps = 3;
    Sleep(static_cast<DWORD>(steps * 100));
    return Next::Turn;
}

// Reads packets while a reply or a channel's data is awaited.  Returns false
// when the thread is to end.
bool packet_loop(PortEntry* port, ReaderState& st) {
    for (;;) {
        if (stopping(port)) return false;
        ResetEvent(port->wake_event);
        // A read that began waiting meanwhile for data already buffered is
        // answered without reading.
        const uint8_t wanted = port->awaited_channel;
        if (wanted != 0 && channel_holds(port, wanted) > 0) {
            clear_awaited_channel(port, wanted);
            st.data_seen = false;
            SetEvent(port->data_event);
            if (port->awaited_reply == 0) return true;
        }
        const int size = read_size(port->awaited_reply);
        EnterCriticalSection(port->critical_section_ptr);
        int status;
        if (st.count == 0) {
            int got = 0;
            status = Read_Fnc(port, st.held, size, &got);
            if (status >= 0 || status == kReadFailed) st.count = got;
            // Bytes that came before the line went quiet are a packet's start,
            // not an empty read: they are dealt with now.
            if (status == kReadFailed && got > 0) status = got;
        } else {
            if (st.count < size) {
                int got = 0;
                const int read = Read_Fnc(port, st.held + st.count, size - st.count, &got);
                if (read >= 0 || read == kReadFailed) st.count += got;
            }
            status = st.count;
        }
        Next next;
        if (status <= 0) {
            LeaveCriticalSection(port->critical_section_ptr);
            ++st.empty_reads;
            if (port->awaited_channel != 0) st.data_seen = true;
            next = Next::Tail;
        } else {
            st.empty_reads = 0;
            if (st.count < static_cast<int>(kHeaderSize)) {
                LeaveCriticalSection(port->critical_section_ptr);
                status = kShortHeader;
                next = Next::Tail;
            } else if (st.held[0] != st.held[1]) {
                LeaveCriticalSection(port->critical_section_ptr);
                status = kMalformed;
                next = Next::Tail;
            } else if (st.held[0] == kCommandChannel) {
                next = command_packet(port, st, status);
            } else {
                next = data_packet(port, st, status);
            }
        }
        if (next == Next::Tail) next = tail(port, st, status);
        if (next == Next::End) return false;
        if (next == Next::Tail) return true;
    }
}

}  // namespace

int Read_Fnc(PortEntry* port, uint8_t* buffer, int n, int* count) {
    int got = 0;
    BOOL ok = TRUE;
    do {
        const HANDLE file = port->file_handle.load();
        if (file == nullptr) return kNotAnEntry;
        if (port->PortState != kPortOpen) return kPortNotOpen;
        DWORD read = 0;
        ok = ReadFile(file, buffer + got, static_cast<DWORD>(n - got), &read, nullptr);
        got += static_cast<int>(read);
        if (read == 0) break;
    } while (got < n);
    *count = got;
    return ok ? got : kReadFailed;
}

int Read_Fnc2(PortEntry* port, uint8_t* buffer, int n, int* count) {
    const DWORD start = GetTickCount();
    int got = 0;
    BOOL ok = TRUE;
    while (got < n) {
        const HANDLE file = port->file_handle.load();
        if (file == nullptr) return kNotAnEntry;
        if (port->PortState != kPortOpen) return kPortNotOpen;
        DWORD read = 0;
        ok = ReadFile(file, buffer + got, static_cast<DWORD>(n - got), &read, nullptr);
        got += static_cast<int>(read);
        if (got >= n) break;
        if (GetTickCount() - start >= limit(timeouts.packet_body)) {
            ran_out(port, Limit::PacketBody);
            break;
        }
        if (stopping(port)) break;  // the port is being torn down
    }
    *count = got;
    return ok ? got : kReadFailed;
}

void DummyRead_Fnc(PortEntry* port) {
    const HANDLE file = port->file_handle.load();
    if (file == nullptr) return;
    EnterCriticalSection(port->critical_section_ptr);
    // Bounded in time and bytes, so that a device that keeps sending cannot
    // hold the opening forever.
    uint8_t scratch[kDrainChunk];
    const DWORD start = GetTickCount();
    uint32_t total = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, scratch, kDrainChunk, &read, nullptr) || read < kDrainChunk) break;
        total += read;
        if (total >= kDrainBytes) break;
        if (GetTickCount() - start >= limit(timeouts.drain)) {
            ran_out(port, Limit::Drain);
            break;
        }
    }
    LeaveCriticalSection(port->critical_section_ptr);
}

int Check_CommandReply(PortEntry* port, const uint8_t* packet) {
    if (HeaderCheck(packet) != 0) return kMalformed;
    const uint8_t code = packet[6];
    const uint8_t awaited = port->awaited_reply;
    if (awaited == 0 && code != 0) return kUnexpected;
    int written = 0;
    switch (code) {
        case kErrorCode:
            return kDeviceError;
        case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x88: case 0x89: case 0x8A: case 0xC5:
            return code == awaited ? 2 : kUnexpected;
        case kCloseChannel: {
            if (packet[7] != packet[8]) return kMalformed;
            const uint8_t channel = packet[7];
            if (channel == kCommandChannel) {
                written = Tx_CloseChannelReply(port, channel, -3);
            } else if (SocketCtrl* record = acquire_channel(port, channel)) {
                written = Tx_CloseChannelReply(port, channel, 0);
                record->ChannelState = kChannelClosedByDevice;
                release_reference(record);
            } else {
                written = Tx_CloseChannelReply(port, channel, kNoChannel);
            }
            break;
        }
        case kCredit: {
            if (packet[7] != packet[8] || packet[7] == 0) return kMalformed;
            const uint8_t channel = packet[7];
            if (SocketCtrl* record = acquire_channel(port, channel)) {
                const int32_t amount = inkdrv::read_be16(packet + 9);
                written = Tx_CreditReply(port, channel, add_credit(record->send_credit, amount) ? 0 : kCreditWouldOverflow);
                release_reference(record);
            } else {
                written = Tx_CreditReply(port, channel, kNoChannel);
            }
            break;
        }
        case kCreditRequest: {
            if (packet[7] != packet[8] || packet[7] == 0) return kMalformed;
            const uint8_t channel = packet[7];
            if (SocketCtrl* record = acquire_channel(port, channel)) {
                // Granted only what the receive buffer can still take.
                const int64_t asked = inkdrv::read_be16(packet + 9);
                int64_t room = static_cast<int64_t>(packets_that_fit(record)) - record->granted_credit;
                if (room < 0) room = 0;
                const int32_t grant = static_cast<int32_t>(asked < room ? asked : room);
                record->granted_credit += grant;
                written = Tx_CreditRequestReply(port, channel, static_cast<uint16_t>(grant), 0);
                release_reference(record);
            } else {
                written = Tx_CreditRequestReply(port, channel, 0, kNoChannel);
            }
            break;
        }
        case kExit: {
            written = Tx_ExitReply(port);
            int32_t open = kPortOpen;
            port->PortState.compare_exchange_strong(open, kPortClosing);
            break;
        }
        case kInit: case kOpenChannel: case kGetSocketID: case kGetServiceName: case kPackingCode:
            return kMalformed;
        default:
            return kUnknownCode;
    }
    return written < 0 ? written : 1;
}

DWORD ReadThread(LPVOID context) {
    PortEntry* port = static_cast<PortEntry*>(context);
    ReaderState st;
    port->last_reader_result = 0;
    while (!stopping(port)) {
        if (port->last_reader_result <= kFatal) {
            // After a fatal error nothing more is read.
            Sleep(100);
            continue;
        }
        wait_limited(port, port->wake_event, Limit::Wake);
        if (stopping(port)) break;
        if (port->awaited_reply != 0) Sleep(0);
        const uint8_t awaited = port->awaited_channel;
        if (awaited != 0) {
            const int holds = channel_holds(port, awaited);
            if (holds != 0) clear_awaited_channel(port, awaited);
            if (holds > 0) SetEvent(port->data_event);
        }
        st.empty_reads = 0;
        if (!packet_loop(port, st)) break;
        if (port->awaited_reply != 0 || port->awaited_channel != 0) SetEvent(port->wake_event);
    }
    SetEvent(port->exit_event);
    return 0;
}

}  // namespace pktleg
