// Internal records and functions of the packet transport: the port table,
// the channel records, the command exchange, the reader thread and the
// channel calls.  Everything here is internal to the transport's object; the
// host sees only pktleg.h (and the exported table `Port`).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "oscompat/oscompat.h"
#include "transport/pktleg.h"

namespace pktleg {

// Result codes.  Codes at or below kFatal put the port into the error state;
// -80 to -87 are also sent to the device as Error packets 0x80 to 0x87.
constexpr int kBadArgument = -20;
constexpr int kNoResource = -21;
constexpr int kNotAnEntry = -22;
constexpr int kAlreadyOpen = -23;
constexpr int kNoChannel = -24;
constexpr int kChannelOpen = -25;
constexpr int kHandleCleared = -26;
constexpr int kTableFull = -27;
constexpr int kUnusableSizes = -28;
constexpr int kCreditWouldOverflow = -29;  // internal: chooses result 7 of a Credit reply
constexpr int kCommandLockTimeout = -30;
constexpr int kWriteFailed = -31;
constexpr int kReadFailed = -32;
constexpr int kWrongState = -33;
constexpr int kLockTimeout = -34;
constexpr int kFatal = -50;
constexpr int kPackingNotWritten = -50;
constexpr int kDeviceError = -51;
constexpr int kPackingRefused = -52;
constexpr int kPortNotOpen = -53;
constexpr int kNoPayloadBuffer = -54;
constexpr int kNoReply = -55;
constexpr int kBufferLockTimeout = -56;
constexpr int kShortWrite = -61;
constexpr int kShortHeader = -62;
constexpr int kMalformed = -80;
constexpr int kNoCredit = -81;
constexpr int kUnexpected = -82;
constexpr int kTooLong = -83;
constexpr int kChannelNotOpen = -84;
constexpr int kBadResult = -85;
constexpr int kSendCreditOverflow = -86;
constexpr int kUnknownCode = -87;

// States of a port.
constexpr int32_t kPortFree = 0;
constexpr int32_t kPortOpen = 1;
constexpr int32_t kPortClosing = 2;
constexpr int32_t kPortError = 3;

// States of the reader thread.
constexpr int32_t kReaderNone = 0;
constexpr int32_t kReaderRunning = 1;
constexpr int32_t kReaderStop = 2;

// States of a channel.
constexpr uint8_t kChannelOpenState = 0;
constexpr uint8_t kChannelClosedByDevice = 1;
constexpr uint8_t kChannelClosing = 2;

constexpr int kPorts = 16;
constexpr size_t kReplyBufferSize = 64;
constexpr uint8_t kDataChannel = 0x40;
constexpr uint8_t kScanChannel = 0x50;
constexpr DWORD kReaderStack = 16384;
constexpr int32_t kMaxCredit = 65535;

// Time limits in milliseconds.  The values are the transport's; tests
// shorten them to reach the time-out paths quickly.
struct Timeouts {
    std::atomic<DWORD> api_lock{60000};      // a call waiting for its port
    std::atomic<DWORD> command_lock{31000};  // a command waiting for the exchange in progress
    std::atomic<DWORD> reply{31000};         // a command waiting for its reply
    std::atomic<DWORD> reader_exit{15000};   // one round of waiting for the reader to end
    std::atomic<DWORD> packet_body{31000};   // the reader waiting for the rest of a packet
    std::atomic<DWORD> buffer_lock{31000};   // a channel's receive buffer
    std::atomic<DWORD> data_wait{31000};     // a read waiting for data
    std::atomic<DWORD> drain{5000};          // discarding stale input at opening
    std::atomic<DWORD> wake{86400000};       // the idle reader between wake-ups
};
extern Timeouts timeouts;

inline DWORD limit(const std::atomic<DWORD>& t) {
    return t.load(std::memory_order_relaxed);
}

// The time limits by name, one for each field of Timeouts.
enum class Limit : uint8_t { ApiLock, CommandLock, Reply, ReaderExit, PacketBody, BufferLock, DataWait, Drain, Wake };

struct PortEntry;

// A hook for tests: when set, it is called with the port and the limit each
// time a wait of the transport runs out its time limit, after the wait and
// before the transport acts on it.  Tests use it to tell which limit ended a
// call without timing the call.
using TimeoutHook = void (*)(PortEntry* port, Limit which);
extern std::atomic<TimeoutHook> after_timeout;

inline void ran_out(PortEntry* port, Limit which) {
    if (const TimeoutHook hook = after_timeout.load(std::memory_order_relaxed)) hook(port, which);
}

// WaitForSingleObject bounded by the limit `which`, reporting a wait that
// runs out to after_timeout.
DWORD wait_limited(PortEntry* port, HANDLE object, Limit which);

// One open channel.
struct SocketCtrl {
    SocketCtrl* previous;
    SocketCtrl* next;
    uint8_t in_use;
    uint8_t channel_id;
    std::atomic<uint8_t> ChannelState;
    uint8_t channel_users;
    uint16_t MaxPtoS;
    uint16_t MaxStoP;
    std::atomic<int32_t> send_credit;     // packets the host may still send
    std::atomic<int32_t> granted_credit;  // packets the device may still send
    uint8_t* send_buffer;
    int32_t send_packet_size;
    HANDLE buffer_lock;                   // signalled while the receive buffer is free
    uint8_t* receive_buffer;
    int32_t receive_capacity;
    std::atomic<int32_t> read_position;
    std::atomic<int32_t> fill;
    // Holders of the record: the port's list while the record is linked, and
    // the reader while it works on the channel.  The last one releases it.
    std::atomic<int32_t> refs;
};

// One port of the table.  Fields shared by the reader thread and the calls
// without a lock are atomic; the channel list is guarded by its own leaf
// lock, which is held only while links are walked or changed.
struct PortEntry {
    std::atomic<HANDLE> file_handle;          // NULL: the entry is free
    HANDLE api_lock;                          // admits one call of the port at a time
    CRITICAL_SECTION critical_section;        // one packet write, or the reading of one packet
    LPCRITICAL_SECTION critical_section_ptr;
    HANDLE reader_thread;
    std::atomic<int32_t> thread_state;
    std::atomic<int32_t> last_reader_result;
    HANDLE exit_event;                        // set by the reader as it ends
    HANDLE wake_event;                        // wakes the reader
    HANDLE command_lock;                      // one command exchange at a time
    HANDLE reply_event;                       // the awaited reply came, or the reader failed
    HANDLE data_event;                        // data for a waiting read, or the reader failed
    SocketCtrl* channel_list;
    std::atomic<int32_t> users;
    std::atomic<int32_t> PortState;
    std::atomic<uint8_t> pending_reply;       // the reply the write in progress makes awaited
    std::atomic<uint8_t> awaited_reply;
    std::atomic<uint8_t> awaited_channel;
    uint8_t data_channel_id;
    uint8_t scan_channel_id;
    uint8_t reply_buffer[kReplyBufferSize];   // the last awaited reply, header included
    std::atomic<uint8_t> reply_ready;         // code of the reply in reply_buffer
    CRITICAL_SECTION list_section;            // guards the links of channel_list
    LPCRITICAL_SECTION list_section_ptr;
    std::atomic<int32_t> tearing_down;        // claimed by the one tear-down in progress
};

// Forgets the port's channel list and any command exchange in progress, and
// marks the port free: the opening of a port and its tear-down both do.
inline void clear_exchange(PortEntry* port) {
    port->channel_list = nullptr;
    port->PortState = kPortFree;
    port->pending_reply = 0;
    port->awaited_reply = 0;
    port->awaited_channel = 0;
    port->reply_ready = 0;
}

// A hook for tests: when set, Write_Fnc calls it inside the critical section
// right after a packet has been written, before what the packet makes
// awaited or grants is recorded.  Tests use it to hold the writer there.
using WriteHook = void (*)(PortEntry* port, const uint8_t* bytes, int length);
extern std::atomic<WriteHook> after_write;

// Port table lookups.
int PortCheck(HANDLE hFile);
int HandleCheck(LPVOID context);

// Channel list.  Get_SocketCtrl is for the port's calls, which alone link and
// unlink records; the reader takes a reference with acquire_channel instead.
SocketCtrl* Get_SocketCtrl(PortEntry* port, uint8_t id);
SocketCtrl* first_channel(PortEntry* port);
void Link_SocketCtrl(PortEntry* port, SocketCtrl* record);
void Eject_SocketCtrl(PortEntry* port, SocketCtrl* record);
void Free_AllSocketAndBuffer(PortEntry* port);
SocketCtrl* acquire_channel(PortEntry* port, uint8_t id);
void release_reference(SocketCtrl* record);
// Unlinks a channel and drops the list's reference to it.
void release_channel(PortEntry* port, SocketCtrl* record);
// Whole device packets that the receive buffer's free space still takes.
uint32_t packets_that_fit(const SocketCtrl* record);

// Packet writing and the end of every call.
// Writes one packet.  `awaits` is the reply it makes awaited; `grant` is the
// credit it grants the device on `grant_to`'s channel.  Both take effect only
// when the packet has gone out whole.
int Write_Fnc(PortEntry* port, const uint8_t* bytes, int length, int* written, uint8_t awaits = 0,
              SocketCtrl* grant_to = nullptr, uint16_t grant = 0);
int Tx_ErrorPacket(PortEntry* port, uint16_t channel, uint8_t code);
int Terminate_Fnc(PortEntry* port, int result);
// Steps of the call frame around a call's work: admit_call takes the port's
// API lock (0, or the code the call returns at once); finish_call ends it.
int admit_call(PortEntry* port);
int finish_call(PortEntry* port, int result);

// Command exchange.
int Init_Command(PortEntry* port);
int OpenChannel_Command(PortEntry* port, uint8_t channel, uint16_t* max_ptos, uint16_t* max_stop,
                        uint16_t word13, uint16_t word15);
int CloseChannel_Command(PortEntry* port, uint8_t channel);
int Credit_Command(PortEntry* port, uint8_t channel, uint16_t credit);
int CreditRequest_Command(PortEntry* port, uint8_t channel, uint16_t wanted, uint16_t most);
int Exit_Command(PortEntry* port);
int GetSocketID_Command(PortEntry* port, const uint8_t* name, int length, uint8_t* channel);
int GetServiceName_Command(PortEntry* port, uint8_t channel, uint8_t* buffer, int size);
int Tx_TavroPacking(PortEntry* port);
int Tx_CloseChannelReply(PortEntry* port, uint8_t channel, int code);
int Tx_CreditReply(PortEntry* port, uint8_t channel, int code);
int Tx_CreditRequestReply(PortEntry* port, uint8_t channel, uint16_t credit, int code);
int Tx_ExitReply(PortEntry* port);

// Reader thread and read routines.
DWORD ReadThread(LPVOID context);
int Read_Fnc(PortEntry* port, uint8_t* buffer, int n, int* count);
int Read_Fnc2(PortEntry* port, uint8_t* buffer, int n, int* count);
void DummyRead_Fnc(PortEntry* port);
int Check_CommandReply(PortEntry* port, const uint8_t* packet);

// Channels.
int DataWrite_Fnc(PortEntry* port, SocketCtrl* record, const uint8_t* data, int count);
int Close_AllSocket(PortEntry* port);
// The closing steps of one channel (for PKTL_CloseChannel and Close_AllSocket).
int close_channel_steps(PortEntry* port, uint8_t channel);

}  // namespace pktleg

extern "C" PKTLEG_API pktleg::PortEntry Port[pktleg::kPorts];
