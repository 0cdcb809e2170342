// Opening and closing a port: packet mode, the reader thread and Init; the
// closing of every channel, Exit and the tear-down.
#include "transport/port.h"

namespace pktleg {

namespace {

constexpr DWORD kReaderCreationFlags = 4;
constexpr DWORD kCloseTurnPause = 20;

// Makes the port's five events; false (none left over) when one cannot be made.
bool make_events(PortEntry* port) {
    port->exit_event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    port->wake_event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    port->command_lock = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    port->reply_event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    port->data_event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE* events[] = {&port->exit_event, &port->wake_event, &port->command_lock, &port->reply_event,
                        &port->data_event};
    bool all = true;
    for (HANDLE* e : events) all = all && *e != nullptr;
    if (!all) {
        for (HANDLE* e : events) {
            if (*e != nullptr) CloseHandle(*e);
            *e = nullptr;
        }
    }
    return all;
}

// Packet mode, the reader and Init, once the entry is claimed.
int bring_up(PortEntry* port, HANDLE hFile, LPVOID* context) {
    port->file_handle = hFile;
    port->thread_state = kReaderNone;
    port->last_reader_result = 0;
    clear_exchange(port);
    port->data_channel_id = kDataChannel;
    port->scan_channel_id = kScanChannel;

    DummyRead_Fnc(port);
    port->PortState = kPortOpen;
    if (Tx_TavroPacking(port) != 0) {
        port->PortState = kPortClosing;
        return kPackingNotWritten;
    }
    port->thread_state = kReaderRunning;
    ResetEvent(port->exit_event);
    SetEvent(port->wake_event);
    port->reader_thread = CreateThread(nullptr, kReaderStack, ReadThread, port, kReaderCreationFlags, nullptr);
    if (port->reader_thread == nullptr) {
        port->thread_state = kReaderNone;
        port->awaited_reply = 0;
        port->PortState = kPortClosing;
        return kNoResource;
    }

    const DWORD waited = wait_limited(port, port->reply_event, Limit::Reply);
    int result = 0;
    const int last = port->last_reader_result;
    if (last <= kFatal)
        result = last;
    else if (waited != WAIT_OBJECT_0 || port->reply_ready != 0xC5)
        result = kNoReply;
    else if (port->reply_buffer[7] != 0)
        result = kPackingRefused;
    uint8_t expected = 0xC5;
    port->awaited_reply.compare_exchange_strong(expected, 0);
    SetEvent(port->command_lock);  // the command channel is open for exchanges

    if (result == 0) result = Init_Command(port);
    if (result == 0) {
        port->PortState = kPortOpen;
        *context = port;
    } else {
        port->PortState = kPortClosing;
    }
    return result;
}

}  // namespace

}  // namespace pktleg

using namespace pktleg;

extern "C" {

int PKTL_Open(HANDLE hFile, LPVOID* context) {
    if (hFile == nullptr || context == nullptr) return kBadArgument;
    const int index = PortCheck(hFile);
    if (index < 0) return index;
    PortEntry* port = &Port[index];
    if (port->api_lock == nullptr) return kNoResource;
    ++port->users;
    if (wait_limited(port, port->api_lock, Limit::ApiLock) != WAIT_OBJECT_0) {
        --port->users;
        return kLockTimeout;
    }
    if (port->file_handle.load() != nullptr) {  // another opening took the entry meanwhile
        --port->users;
        SetEvent(port->api_lock);
        return kAlreadyOpen;
    }
    const int result = make_events(port) ? bring_up(port, hFile, context) : kNoResource;
    --port->users;
    Terminate_Fnc(port, result);
    SetEvent(port->api_lock);
    return result;
}

int PKTL_Close(LPVOID context) {
    const int index = HandleCheck(context);
    if (index < 0) return index;
    PortEntry* port = &Port[index];
    if (port->api_lock == nullptr) return kNotAnEntry;
    ++port->users;
    if (wait_limited(port, port->api_lock, Limit::ApiLock) != WAIT_OBJECT_0) {
        --port->users;
        return kLockTimeout;
    }
    if (port->file_handle.load() == nullptr) {
        --port->users;
        SetEvent(port->api_lock);
        return kNotAnEntry;
    }
    const int closed = Close_AllSocket(port);
    if (port->PortState != kPortError && closed > kFatal) Exit_Command(port);
    // Calls of this port that wait for the lock run to their end first; the
    // lock comes back to this call in turn, so only one call runs at a time.
    while (port->users > 1) {
        SetEvent(port->api_lock);
        Sleep(kCloseTurnPause);
        WaitForSingleObject(port->api_lock, 0);
    }
    --port->users;
    port->PortState = kPortClosing;
    Terminate_Fnc(port, 0);
    SetEvent(port->api_lock);
    return 0;
}

}  // extern "C"
