// The output spooler.  Every byte of a job passes through one Spooler, which
// collects the bytes in a 32767-byte buffer and hands them on in large pieces
// to the job's write callback.
//
// Plain mode passes the bytes on unchanged.  Packet mode frames the stream
// (all numbers little-endian):
//   full data packet     7FFD header, then 32765 payload bytes
//   flushed data packet  8000+n header, then n payload bytes (1..32765)
//   control record       00 00, then the 16-bit code (Marker)
// Every control record follows a flush, so it never splits a packet.
//
// Once the callback has refused a piece the spooler is failed for good: every
// later Write, Flush, Marker, PutHeader or Send throws "Spooler Exception"
// and sends nothing, so no byte ever reaches the callback twice and no byte
// is sent after a gap in the stream.
#pragma once

#include <stdint.h>

#include "driver/output/spool/output_callback.h"
#include "libinkdrv_weave.h"

namespace inkdrv {

class Spooler {
public:
    static constexpr unsigned kBufferSize = 32767;
    static constexpr uint16_t kFullPacket = 0x7FFD;    // header of a full packet
    static constexpr uint16_t kFlushedPacket = 0x8000;  // header base of a flushed packet

    // packet: 1 for packet framing, 0 for the plain stream.  Throws
    // "Memory Allocation Exception" when the buffer cannot be allocated.
    Spooler(int packet, OUTPUT_WRITE_FUNC write, void* user);
    ~Spooler();  // releases the buffer; waiting bytes are dropped

    Spooler(const Spooler&) = delete;
    Spooler& operator=(const Spooler&) = delete;

    // Appends count bytes, sending every buffer that becomes full; whole
    // payloads beyond the free space go to the callback straight from bytes.
    // Null bytes with a count throw "Illegal Parameter Exception".
    void Write(const void* bytes, unsigned count);
    // Sends the waiting bytes (as a flushed packet in packet mode).
    void Flush();
    // Flush, then in packet mode the control record 00 00 code.
    void Marker(uint16_t code);
    // Sends the 2-byte header base + count when count is not 0.
    void PutHeader(uint16_t base, uint16_t count);
    // Calls the write callback; a refusal throws "Spooler Exception".
    void Send(const void* bytes, unsigned count);

    unsigned GetFill() const { return fill_; }
    bool IsFailed() const { return failed_; }

private:
    OUTPUT_WRITE_FUNC write_;
    void* user_;
    unsigned fill_ = 0;          // payload bytes waiting in the buffer
    int packet_;                 // 1 = packet mode
    unsigned header_size_;       // 2 in packet mode, else 0
    unsigned capacity_;          // payload capacity: 32765 or 32767
    unsigned buffer_size_;       // header size + capacity = 32767
    uint8_t* buffer_ = nullptr;  // owned, zero-filled at construction
    uint8_t* header_ = nullptr;  // the buffer's first byte
    uint8_t* payload_ = nullptr; // buffer + header size
    bool failed_ = false;        // a send was refused; nothing more goes out
};

}  // namespace inkdrv

extern "C" {

/* The write function of the host block: user is the Spooler.  Writes the
   bytes and flushes when flush is 1.  Answers 1, or 0 when the spooler
   failed; no exception passes. */
int spool_write_cb(const void* bytes, unsigned count, int flush, void* spooler);

/* The host block (libinkdrv_weave.h) that the band writer hands to the
   weave engine, with the job's Spooler as user and spool_write_cb as write;
   the engine passes it, unchanged, to command_sink with every command. */

/* Entry of the raster command formatter's bytes into the spooler.  host is a
   HOST_BLOCK_STRUCT_tag; code is the command code (COMMAND_ENUM_TAG).
   Code 11 (form feed) is dropped and answers 1; code 2 sends nothing and
   answers 0; code 12 (carriage return) is written with a flush; every other
   code without.  The answer is the write function's result (0 also for a
   null host block or write function).  flag and params are not used. */
int command_sink(void* host, int code, const void* bytes, unsigned count, int flag,
                 const void* params);

}
