// The port table, channel list helpers, the packet writer and the frame that
// every call of a port runs in, up to the tear-down of a port.
#include <new>

#include "transport/packets.h"
#include "transport/port.h"

extern "C" {
pktleg::PortEntry Port[pktleg::kPorts];
int iInitFlag = 0;
const char DATA_SERVICE[11] = "TAVRO-DATA";
const char SCAN_SERVICE[11] = "TAVRO-SCAN";
int iLastPriority = 0;
int iCurrentPriority = 0;
}

namespace pktleg {

Timeouts timeouts;
std::atomic<WriteHook> after_write{nullptr};
std::atomic<TimeoutHook> after_timeout{nullptr};

DWORD wait_limited(PortEntry* port, HANDLE object, Limit which) {
    const std::atomic<DWORD>* bound = &timeouts.wake;
    switch (which) {
        case Limit::ApiLock: bound = &timeouts.api_lock; break;
        case Limit::CommandLock: bound = &timeouts.command_lock; break;
        case Limit::Reply: bound = &timeouts.reply; break;
        case Limit::ReaderExit: bound = &timeouts.reader_exit; break;
        case Limit::PacketBody: bound = &timeouts.packet_body; break;
        case Limit::BufferLock: bound = &timeouts.buffer_lock; break;
        case Limit::DataWait: bound = &timeouts.data_wait; break;
        case Limit::Drain: bound = &timeouts.drain; break;
        case Limit::Wake: bound = &timeouts.wake; break;
    }
    const DWORD waited = WaitForSingleObject(object, limit(*bound));
    if (waited == WAIT_TIMEOUT) ran_out(port, which);
    return waited;
}

namespace {

void free_record(SocketCtrl* record) {
    HANDLE lock = record->buffer_lock;
    VirtualFree(record->send_buffer, 0, 0x8000);
    VirtualFree(record->receive_buffer, 0, 0x8000);
    record->~SocketCtrl();
    LocalFree(record);
    if (lock != nullptr) CloseHandle(lock);
}

void close_event(HANDLE& event) {
    if (event != nullptr) CloseHandle(event);
    event = nullptr;
}

// Stops the reader and waits until it has ended: nothing it may still use is
// released before.  Every step of the reader is bounded and it looks at the
// stop request after each, so the wait ends; it goes on in rounds of the
// exit bound rather than giving up on a reader that overstays one.
void stop_reader(PortEntry* port) {
    if (port->reader_thread == nullptr) return;
    port->thread_state = kReaderStop;
    SetEvent(port->wake_event);
    for (;;) {
        const DWORD waited = wait_limited(port, port->exit_event, Limit::ReaderExit);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_FAILED) break;
        SetEvent(port->wake_event);
    }
    CloseHandle(port->reader_thread);
    port->reader_thread = nullptr;
    port->thread_state = kReaderNone;
    port->last_reader_result = 0;
}

void tear_down(PortEntry* port) {
    stop_reader(port);
    close_event(port->exit_event);
    close_event(port->wake_event);
    close_event(port->command_lock);
    close_event(port->reply_event);
    close_event(port->data_event);
    Free_AllSocketAndBuffer(port);
    clear_exchange(port);
    port->tearing_down = 0;
    port->file_handle = nullptr;  // last: the entry is free again
}

}  // namespace

int PortCheck(HANDLE hFile) {
    for (int i = 0; i < kPorts; ++i)
        if (Port[i].file_handle.load() == hFile) return kAlreadyOpen;
    for (int i = 0; i < kPorts; ++i)
        if (Port[i].file_handle.load() == nullptr) return i;
    return kTableFull;
}

int HandleCheck(LPVOID context) {
    if (context == nullptr) return kBadArgument;
    for (int i = 0; i < kPorts; ++i)
        if (context == &Port[i]) return Port[i].file_handle.load() != nullptr ? i : kNotAnEntry;
    return kNotAnEntry;
}

SocketCtrl* Get_SocketCtrl(PortEntry* port, uint8_t id) {
    EnterCriticalSection(port->list_section_ptr);
    SocketCtrl* record = port->channel_list;
    while (record != nullptr && record->channel_id != id) record = record->next;
    LeaveCriticalSection(port->list_section_ptr);
    return record;
}

SocketCtrl* first_channel(PortEntry* port) {
    EnterCriticalSection(port->list_section_ptr);
    SocketCtrl* record = port->channel_list;
    LeaveCriticalSection(port->list_section_ptr);
    return record;
}

SocketCtrl* acquire_channel(PortEntry* port, uint8_t id) {
    EnterCriticalSection(port->list_section_ptr);
    SocketCtrl* record = port->channel_list;
    while (record != nullptr && record->channel_id != id) record = record->next;
    if (record != nullptr) ++record->refs;
    LeaveCriticalSection(port->list_section_ptr);
    return record;
}

void release_reference(SocketCtrl* record) {
    if (--record->refs == 0) free_record(record);
}

void Link_SocketCtrl(PortEntry* port, SocketCtrl* record) {
    EnterCriticalSection(port->list_section_ptr);
    record->next = nullptr;
    if (port->channel_list == nullptr) {
        record->previous = nullptr;
        port->channel_list = record;
    } else {
        SocketCtrl* last = port->channel_list;
        while (last->next != nullptr) last = last->next;
        last->next = record;
        record->previous = last;
    }
    LeaveCriticalSection(port->list_section_ptr);
}

void Eject_SocketCtrl(PortEntry* port, SocketCtrl* record) {
    EnterCriticalSection(port->list_section_ptr);
    if (port->channel_list == record) port->channel_list = record->next;
    if (record->previous != nullptr) record->previous->next = record->next;
    if (record->next != nullptr) record->next->previous = record->previous;
    LeaveCriticalSection(port->list_section_ptr);
}

void release_channel(PortEntry* port, SocketCtrl* record) {
    Eject_SocketCtrl(port, record);
    // A reader waiting for the buffer finds the channel closing and drops its data.
    SetEvent(record->buffer_lock);
    release_reference(record);
}

void Free_AllSocketAndBuffer(PortEntry* port) {
    SocketCtrl* record = first_channel(port);
    while (record != nullptr) {
        SocketCtrl* next = record->next;
        free_record(record);
        record = next;
    }
}

uint32_t packets_that_fit(const SocketCtrl* record) {
    if (record->MaxStoP <= kHeaderSize) return 0;
    const int64_t unread = static_cast<int64_t>(record->fill.load()) - record->read_position.load();
    const int64_t free_space = static_cast<int64_t>(record->receive_capacity) - unread;
    if (free_space <= 0) return 0;
    return static_cast<uint32_t>(free_space / (record->MaxStoP - kHeaderSize));
}

int Write_Fnc(PortEntry* port, const uint8_t* bytes, int length, int* written, uint8_t awaits, SocketCtrl* grant_to,
              uint16_t grant) {
    if (port->PortState != kPortOpen) return kPortNotOpen;
    EnterCriticalSection(port->critical_section_ptr);
    port->pending_reply = awaits;
    DWORD put = 0;
    int result;
    const BOOL ok = WriteFile(port->file_handle.load(), bytes, static_cast<DWORD>(length), &put, nullptr);
    if (WriteHook hook = after_write.load()) hook(port, bytes, length);
    if (!ok) {
        result = kWriteFailed;
    } else if (put == static_cast<DWORD>(length)) {
        result = length;
        // The reply becomes awaited, and the credit the packet grants counts,
        // once the packet is out whole and before the reader can read
        // anything the device sends in answer: the reader takes the critical
        // section to read a packet.  A failed write sent nothing, and a
        // packet cut short ends the port, so neither grants anything.
        if (awaits != 0) port->awaited_reply = awaits;
        if (grant_to != nullptr && grant != 0) grant_to->granted_credit += grant;
    } else {
        result = kShortWrite;
    }
    port->pending_reply = 0;
    LeaveCriticalSection(port->critical_section_ptr);
    if (written != nullptr) *written = static_cast<int>(put);
    return result;
}

int Tx_ErrorPacket(PortEntry* port, uint16_t channel, uint8_t code) {
    uint8_t packet[kErrorSize];
    const int length = static_cast<int>(build_error_packet(packet, channel, code));
    int written = 0;
    const int result = Write_Fnc(port, packet, length, &written);
    if (result < 0) return result;
    return written < length ? kShortWrite : 0;
}

int Terminate_Fnc(PortEntry* port, int result) {
    if (result <= kFatal) {
        if (port->PortState != kPortError) {
            if (result <= kMalformed && result >= kUnknownCode)
                Tx_ErrorPacket(port, 0, static_cast<uint8_t>(0x80 + (kMalformed - result)));
            port->PortState = kPortError;
        }
    } else if (port->PortState != kPortClosing && port->PortState != kPortError) {
        return 0;
    }
    if (port->users != 0) return 0;  // the last user tears the port down
    int32_t unclaimed = 0;
    if (!port->tearing_down.compare_exchange_strong(unclaimed, 1)) return 0;
    tear_down(port);
    return 0;
}

int admit_call(PortEntry* port) {
    if (port->api_lock == nullptr) return kNotAnEntry;
    ++port->users;
    if (wait_limited(port, port->api_lock, Limit::ApiLock) != WAIT_OBJECT_0) {
        --port->users;
        return kLockTimeout;
    }
    if (port->file_handle.load() == nullptr) {  // torn down while the call waited
        --port->users;
        SetEvent(port->api_lock);
        return kNotAnEntry;
    }
    return 0;
}

int finish_call(PortEntry* port, int result) {
    --port->users;
    Terminate_Fnc(port, result);
    if (port->api_lock != nullptr) SetEvent(port->api_lock);
    return result;
}

}  // namespace pktleg

using namespace pktleg;

extern "C" {

int DllMain(HANDLE hModule, DWORD dwReason) {
    (void)hModule;
    if (dwReason == 1) {
        // A repeated attach leaves open ports alone.
        if (iInitFlag != 0) return 1;
        for (PortEntry& port : Port) {
            port.file_handle = nullptr;
            port.api_lock = CreateEvent(nullptr, FALSE, TRUE, nullptr);
            InitializeCriticalSection(&port.critical_section);
            port.critical_section_ptr = &port.critical_section;
            InitializeCriticalSection(&port.list_section);
            port.list_section_ptr = &port.list_section;
        }
        iInitFlag = 1;
    } else if (dwReason == 0) {
        for (PortEntry& port : Port) {
            if (port.api_lock != nullptr) {
                // Wait until no call of the port runs or waits; the lock is
                // then kept, so none can start.
                ++port.users;
                WaitForSingleObject(port.api_lock, 0);
                if (port.file_handle.load() != nullptr) port.PortState = kPortClosing;
                while (port.users > 1) {
                    SetEvent(port.api_lock);
                    Sleep(20);
                    WaitForSingleObject(port.api_lock, 0);
                }
                --port.users;
            }
            if (port.file_handle.load() != nullptr) {
                port.PortState = kPortClosing;
                Terminate_Fnc(&port, 0);
            }
            if (port.critical_section_ptr != nullptr) {
                DeleteCriticalSection(port.critical_section_ptr);
                port.critical_section_ptr = nullptr;
            }
            if (port.list_section_ptr != nullptr) {
                DeleteCriticalSection(port.list_section_ptr);
                port.list_section_ptr = nullptr;
            }
            if (port.api_lock != nullptr) {
                CloseHandle(port.api_lock);
                port.api_lock = nullptr;
            }
        }
        iInitFlag = 0;
    }
    return 1;
}

int GetPortNumber(HANDLE hFile) {
    if (hFile == nullptr) return kNotAnEntry;
    for (int i = 0; i < kPorts; ++i)
        if (Port[i].file_handle.load() == hFile) return i;
    return kNotAnEntry;
}

}  // extern "C"
