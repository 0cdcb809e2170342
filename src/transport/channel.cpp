// Channels on an open port: opening and closing them, sending data within the
// device's credit and taking received data, with the credit the host grants.
#include <cstring>
#include <new>

#include "transport/packets.h"
#include "transport/port.h"

namespace pktleg {

namespace {

// Packet sizes proposed when a channel opens, header included: PtoS bounds what the host sends,
// StoP what it receives. With the 6-byte header, 4102 leaves 4096 bytes of payload.
constexpr uint16_t kDataMaxPtoS = 4102;
constexpr uint16_t kDataMaxStoP = 512;
constexpr uint16_t kScanMaxPtoS = 512;
constexpr uint16_t kScanMaxStoP = 65535;
constexpr uint16_t kOtherMaxPtoS = 512;
constexpr uint16_t kOtherMaxStoP = 512;
// Tried from largest to smallest until an allocation succeeds, so a shortage of memory shrinks the
// scan buffer before it makes the open fail.
constexpr DWORD kScanBuffers[] = {131072, 65536, 32768};
constexpr uint16_t kCreditWanted = 128;
constexpr uint16_t kCreditMost = 65535;
constexpr DWORD kNoCreditPause = 50;

// Channel 0 must stay reserved: read_data stores 0 in awaited_channel to mean that no channel is
// awaited.
bool reserved_channel(uint8_t channel) {
    return channel == 0 || channel == 255;
}

// A negotiated size that leaves no room for payload (1 to 6 bytes) makes the
// channel unusable; 0 means that direction carries nothing.
bool unusable(uint16_t size) {
    return size >= 1 && size <= kHeaderSize;
}

// Builds the whole record privately and links it last. The receive buffer is obtained before the
// device is asked, so a shortage there costs no exchange with it. Returns 0, kChannelOpen for a
// duplicate, or the error that stopped the open.
int open_channel(PortEntry* port, uint8_t channel) {
    if (Get_SocketCtrl(port, channel) != nullptr) return kChannelOpen;
    uint16_t max_ptos = kOtherMaxPtoS, max_stop = kOtherMaxStoP;
    if (channel == port->data_channel_id) {
        max_ptos = kDataMaxPtoS;
        max_stop = kDataMaxStoP;
    } else if (channel == port->scan_channel_id) {
        max_ptos = kScanMaxPtoS;
        max_stop = kScanMaxStoP;
    }
    uint8_t* receive = nullptr;
    DWORD capacity = 0;
    if (channel == port->scan_channel_id) {
        for (DWORD size : kScanBuffers) {
            receive = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, 0x3000, 4));
            if (receive != nullptr) {
                capacity = size;
                break;
            }
        }
    } else {
        // Room for the payload of eight full packets: 512 * 8 - 48 = 4048, which is 8 * (512 - 6).
        // It follows the proposed size, not the negotiated one.
        capacity = static_cast<DWORD>(max_stop) * 8 - 48;
        if (capacity > 65535) capacity = 65535;
        receive = static_cast<uint8_t*>(VirtualAlloc(nullptr, capacity, 0x3000, 4));
    }
    if (receive == nullptr) return kNoResource;

    uint8_t* send = nullptr;
    void* memory = nullptr;
    HANDLE lock = nullptr;
    // The sizes go in as proposals and are read back below as the negotiated values, so the send
    // buffer can only be allocated after this call.
    int result = OpenChannel_Command(port, channel, &max_ptos, &max_stop, 0, 0);
    if (result == 0 && ((max_ptos == 0 && max_stop == 0) || unusable(max_ptos) || unusable(max_stop)))
        result = kUnusableSizes;
    if (result == 0 && max_ptos > 0) {
        send = static_cast<uint8_t*>(VirtualAlloc(nullptr, max_ptos, 0x3000, 4));
        if (send == nullptr) result = kNoResource;
    }
    if (result == 0) {
        memory = LocalAlloc(0, sizeof(SocketCtrl));
        // An auto-reset event serves as the buffer lock: signalled means free, and a successful
        // wait takes it. It starts clear, so the lock counts as held until the SetEvent at the end
        // of the open.
        lock = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        if (memory == nullptr || lock == nullptr) result = kNoResource;
    }
    // Nothing is linked yet, so no other thread can hold these pieces. The free calls accept the
    // null pointers of steps that were not reached.
    if (result != 0) {
        if (lock != nullptr) CloseHandle(lock);
        VirtualFree(receive, 0, 0x8000);
        VirtualFree(send, 0, 0x8000);
        LocalFree(memory);
        return result;
    }
    // The block comes from the C allocator, so placement new is what starts the record's lifetime
    // and runs its member initialisers.
    SocketCtrl* record = new (memory) SocketCtrl{};
    record->in_use = 1;
    record->channel_id = channel;
    record->ChannelState = kChannelOpenState;
    record->channel_users = 0;
    record->MaxPtoS = max_ptos;
    record->MaxStoP = max_stop;
    record->send_buffer = send;
    record->send_packet_size = max_ptos;
    record->buffer_lock = lock;
    record->receive_buffer = receive;
    record->receive_capacity = static_cast<int32_t>(capacity);
    record->refs = 1;
    // Linking makes the record visible to lookups by other threads, so every field must be set
    // before it.
    Link_SocketCtrl(port, record);
    SetEvent(lock);
    return 0;
}

// A record closed by the device is released by the next call that finds it,
// when no other call works on it.
int refuse_closed(PortEntry* port, SocketCtrl* record) {
    if (record->ChannelState == kChannelClosedByDevice && record->channel_users == 0)
        release_channel(port, record);
    // The record may just have been freed; callers return this result without touching the record
    // again.
    return kNoChannel;
}

// Sends one packet per round, each costing one credit. With a packet size of 4102, a write of
// 10000 bytes goes out as 4096, 4096 and 1808. Once the loop has been entered, length reports the
// bytes sent even if a later piece fails.
int write_data(PortEntry* port, uint8_t channel, const uint8_t* data, int asked, int* length) {
    SocketCtrl* record = Get_SocketCtrl(port, channel);
    if (record == nullptr || record->ChannelState == kChannelClosing) return kNoChannel;
    if (record->ChannelState == kChannelClosedByDevice) return refuse_closed(port, record);
    if (record->MaxPtoS == 0 || record->send_buffer == nullptr || record->send_packet_size == 0)
        return kWrongState;
    // While this count is raised, refuse_closed in another call leaves the record alone. From here
    // on errors must break out of the loop rather than return, so that the count is dropped again.
    ++record->channel_users;
    int sent = 0;
    int result = 0;
    while (sent < asked) {
        // Checked before each packet, so a long write stops soon after the handle is cleared.
        if (port->file_handle.load() == nullptr) {
            result = kHandleCleared;
            break;
        }
        if (record->send_credit == 0) {
            const int granted = CreditRequest_Command(port, channel, kCreditWanted, kCreditMost);
            if (granted < 0) {
                result = granted;
                break;
            }
            // No credit is not waited out here: after one short pause the call ends, and the
            // caller can resume from the reported length.
            if (granted == 0) {
                Sleep(kNoCreditPause);
                result = kWrongState;
                break;
            }
            // Other threads may change the credit meanwhile. The exchange adds and caps in one
            // atomic step; when it fails it reloads now, and the sum is computed afresh.
            int32_t now = record->send_credit.load();
            while (!record->send_credit.compare_exchange_weak(
                now, static_cast<int32_t>(now + granted > kMaxCredit ? kMaxCredit : now + granted))) {
            }
        }
        const int put = DataWrite_Fnc(port, record, data + sent, asked - sent);
        if (put < 0) {
            result = put;
            break;
        }
        // Charged only after the packet was written, so a failed write uses up no credit.
        --record->send_credit;
        sent += put;
    }
    *length = sent;
    --record->channel_users;
    return result < 0 ? result : sent;
}

// Works in two modes. With a buffer it copies what has already arrived and does not wait for more;
// without one it asks the reader for this channel's data, waits, and returns the number of unread
// bytes.
int read_data(PortEntry* port, uint8_t channel, uint8_t* buffer, int* length) {
    SocketCtrl* record = Get_SocketCtrl(port, channel);
    if (record == nullptr || record->ChannelState == kChannelClosing) return kNoChannel;
    if (record->ChannelState == kChannelClosedByDevice) return refuse_closed(port, record);
    if (record->MaxStoP == 0 || record->receive_buffer == nullptr || record->receive_capacity == 0)
        return kWrongState;
    ++record->channel_users;
    int result;
    if (buffer != nullptr) {
        if (wait_limited(port, record->buffer_lock, Limit::BufferLock) != WAIT_OBJECT_0) {
            result = kBufferLockTimeout;
        } else {
            // With fill 100, read_position 0 and a request for 30, n is 30, the other 70 bytes
            // move to the front and fill becomes 70.
            const int32_t start = record->read_position;
            const int32_t unread = record->fill - start;
            const int32_t n = *length < unread ? *length : unread;
            std::memcpy(buffer, record->receive_buffer + start, static_cast<size_t>(n));
            *length = n;
            const int32_t rest = unread - n;
            // Source and destination can overlap, hence memmove. Closing the gap leaves all free
            // space in one piece at the end.
            if (rest > 0) std::memmove(record->receive_buffer, record->receive_buffer + start + n, static_cast<size_t>(rest));
            record->read_position = 0;
            record->fill = rest > 0 ? rest : 0;
            SetEvent(record->buffer_lock);
            result = n;
        }
    } else {
        // A device without credit could not send what this call waits for. One packet is granted,
        // but only if the buffer has room for it.
        if (record->granted_credit == 0 && (packets_that_fit(record) & 0xFFFF) != 0)
            Credit_Command(port, channel, 1);
        // The event is cleared before the channel is announced; in the other order a signal from a
        // quick reader could be erased and the wait would run to its limit.
        ResetEvent(port->data_event);
        port->awaited_channel = channel;
        SetEvent(port->wake_event);
        // A reader that has already failed fatally is not waited for. A time-out is no error here:
        // the count below then simply reports what is in the buffer, possibly 0.
        if (port->last_reader_result > kFatal) wait_limited(port, port->data_event, Limit::DataWait);
        // Withdraws the request only if it is still this channel's, so a request made since by a
        // read on another channel survives.
        uint8_t expected = channel;
        port->awaited_channel.compare_exchange_strong(expected, 0);
        // Read again because the reader may have failed during the wait.
        const int last = port->last_reader_result;
        if (last <= kFatal) {
            result = last;
        } else {
            result = record->fill - record->read_position;
            if (length != nullptr) *length = result;
        }
    }
    --record->channel_users;
    return result;
}

}  // namespace

// The channel is marked as closing before the device is told, and is released whatever the command
// returned. A fatal command result takes precedence over a lock time-out.
int close_channel_steps(PortEntry* port, uint8_t channel) {
    SocketCtrl* record = Get_SocketCtrl(port, channel);
    if (record == nullptr || record->ChannelState == kChannelClosedByDevice) return kNoChannel;
    record->ChannelState = kChannelClosing;  // the reader drops the channel's data from here
    int result = CloseChannel_Command(port, channel);
    // An append in progress finishes first.  On a time-out the channel is
    // unlinked all the same; the reader's reference keeps the record alive
    // until it lets go.
    if (wait_limited(port, record->buffer_lock, Limit::BufferLock) != WAIT_OBJECT_0 &&
        result > kFatal)
        result = kLockTimeout;
    release_channel(port, record);
    return result;
}

int Close_AllSocket(PortEntry* port) {
    if (port->PortState == kPortError) return 0;
    SocketCtrl* record = first_channel(port);
    while (record != nullptr) {
        // Fetched first, because closing the channel can free the record.
        SocketCtrl* next = record->next;
        const int result = close_channel_steps(port, record->channel_id);
        Terminate_Fnc(port, result);
        // A fatal result ends the walk with the remaining channels untouched; other failures do
        // not stop it and are not returned.
        if (result <= kFatal) return result;
        record = next;
    }
    return 0;
}

// Sends a single packet holding as much of data as fits and returns the payload bytes written, or
// a negative error. Spending the credit and looping over the rest are left to write_data.
int DataWrite_Fnc(PortEntry* port, SocketCtrl* record, const uint8_t* data, int count) {
    if (port->PortState != kPortOpen) return kPortNotOpen;
    if (record->send_buffer == nullptr) return kWrongState;
    uint8_t credit = 0;
    if (record->channel_id == port->scan_channel_id) {
        // Grant the device the whole packets that still fit, beyond those
        // already granted.
        const uint32_t fit = packets_that_fit(record) & 0xFFFF;
        // If 10 packets fit and 4 are already granted, this packet carries a credit of 6. A fit
        // outside 1 to 255 grants nothing, as the credit travels in a single byte.
        const int32_t granted = record->granted_credit;
        if (fit >= 1 && fit <= 255 && static_cast<int32_t>(fit) > granted)
            credit = static_cast<uint8_t>(static_cast<int32_t>(fit) - granted);
    }
    const int size = record->send_packet_size;
    int length;
    uint8_t control;
    // Widened to 64 bits so that a count near the int maximum cannot overflow when the header is
    // added.
    if (static_cast<int64_t>(count) + static_cast<int64_t>(kHeaderSize) <= size) {
        length = count + static_cast<int>(kHeaderSize);
        control = 1;  // the last piece of the write
    } else {
        length = size;
        control = 0;
    }
    write_header(record->send_buffer, record->channel_id, record->channel_id, static_cast<uint16_t>(length), credit,
                 control);
    std::memcpy(record->send_buffer + kHeaderSize, data, static_cast<size_t>(length) - kHeaderSize);
    int written = 0;
    const int result = Write_Fnc(port, record->send_buffer, length, &written, 0, record, credit);
    if (result < 0) return result;
    // The header is deducted because the caller advances through its own data by this result.
    return written - static_cast<int>(kHeaderSize);
}

}  // namespace pktleg

using namespace pktleg;

extern "C" {

// Refusals before admit_call need no clean-up; once a call is admitted, its result must pass
// through finish_call.
int PKTL_OpenChannel(LPVOID context, BYTE channel) {
    const int index = HandleCheck(context);
    if (index < 0) return index;
    PortEntry* port = &Port[index];
    if (port->PortState != kPortOpen) return kWrongState;
    if (reserved_channel(channel)) return kBadArgument;
    const int admitted = admit_call(port);
    if (admitted != 0) return admitted;
    return finish_call(port, open_channel(port, channel));
}

int PKTL_CloseChannel(LPVOID context, BYTE channel) {
    const int index = HandleCheck(context);
    if (index < 0) return index;
    PortEntry* port = &Port[index];
    if (port->PortState == kPortError) return 0;  // the tear-down releases the channels
    if (reserved_channel(channel)) return kBadArgument;
    const int admitted = admit_call(port);
    if (admitted != 0) return admitted;
    return finish_call(port, close_channel_steps(port, channel));
}

int PKTL_Write(LPVOID context, BYTE channel, LPCVOID data, int* length) {
    if (length == nullptr) return kBadArgument;
    // The request is saved and length zeroed before any check, so a refused call reports that
    // nothing was sent.
    const int asked = *length;
    *length = 0;
    const int index = HandleCheck(context);
    if (index < 0) return index;
    PortEntry* port = &Port[index];
    if (port->PortState != kPortOpen) return kWrongState;
    if (asked < 0 || (data == nullptr && asked > 0)) return kBadArgument;
    const int admitted = admit_call(port);
    if (admitted != 0) return admitted;
    return finish_call(port, write_data(port, channel, static_cast<const uint8_t*>(data), asked, length));
}

int PKTL_Read(LPVOID context, BYTE channel, LPVOID buffer, int* length) {
    const int index = HandleCheck(context);
    if (index < 0) return index;
    PortEntry* port = &Port[index];
    if (port->PortState != kPortOpen) return kWrongState;
    // A null buffer selects the waiting mode of read_data, where length is optional; with a buffer
    // it must give a capacity that is not negative.
    if (buffer != nullptr && (length == nullptr || *length < 0)) return kBadArgument;
    const int admitted = admit_call(port);
    if (admitted != 0) return admitted;
    return finish_call(port, read_data(port, channel, static_cast<uint8_t*>(buffer), length));
}

}  // extern "C"
