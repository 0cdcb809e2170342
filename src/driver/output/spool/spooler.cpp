// Output spooler: buffering, packet framing and the command sink of the
// weave engine.
#include "driver/output/spool/spooler.h"

#include <cstring>

#include "common/bytes.h"
#include "driver/foundation/errors.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

namespace {

// Command codes that the sink treats specially.
constexpr int kCodeRefused = 2;
constexpr int kCodeFormFeed = 11;
constexpr int kCodeCarriageReturn = 12;

}  // namespace

// The sizes build on one another in the order the class declares them: header_size_, then
// capacity_, then buffer_size_. Reordering those fields would read a size before it is set.
Spooler::Spooler(int packet, OUTPUT_WRITE_FUNC write, void* user)
    : write_(write),
      user_(user),
      packet_(packet),
      header_size_(packet == 1 ? 2u : 0u),
      capacity_(kBufferSize - header_size_),
      buffer_size_(header_size_ + capacity_) {
    buffer_ = static_cast<uint8_t*>(mem_zalloc(static_cast<long>(buffer_size_)));
    // A throwing constructor never reaches the destructor, and nothing is owned yet at this point.
    if (buffer_ == nullptr) throw kMemoryAllocation;
    header_ = buffer_;
    payload_ = buffer_ + header_size_;
}

Spooler::~Spooler() {
    mem_release(buffer_);
}

void Spooler::Send(const void* bytes, unsigned count) {
    if (failed_) throw kSpoolerFailure;
    // The callback only reads the bytes; its signature predates const.
    char* data = const_cast<char*>(static_cast<const char*>(bytes));
    if (write_ == nullptr || write_(user_, data, count) == 0) {
        // Set before the throw, so a caller that swallows the exception still cannot send more. A
        // null callback counts as a refusal.
        failed_ = true;
        throw kSpoolerFailure;
    }
}

void Spooler::PutHeader(uint16_t base, uint16_t count) {
    if (count == 0) return;
    uint8_t header[2];
    // With base 0 and 32765 bytes the sum is 7FFD, the same header that a buffered full packet
    // carries.
    write_le16(header, static_cast<uint32_t>(base + count));
    Send(header, 2);
}

void Spooler::Write(const void* bytes, unsigned count) {
    if (failed_) throw kSpoolerFailure;
    if (count == 0) return;
    if (bytes == nullptr) throw kIllegalParameter;
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    // The sum is taken in 64 bits so that a huge count cannot wrap around and pass as fitting.
    if (static_cast<uint64_t>(fill_) + count <= capacity_) {
        std::memcpy(payload_ + fill_, src, count);
        fill_ += count;
        return;
    }
    // Top the payload up and send the full buffer.
    const unsigned k = capacity_ - fill_;
    // k is 0 when an exactly full payload was left waiting by an earlier call.
    if (k > 0) std::memcpy(payload_ + fill_, src, k);
    if (packet_ == 1) write_le16(header_, kFullPacket);
    Send(buffer_, buffer_size_);
    fill_ = 0;
    src += k;
    unsigned rest = count - k;
    // Whole payloads go out straight from the caller's data.
    while (rest > capacity_) {
        // For 70000 bytes into an empty packet buffer, 32765 go out through the buffer, 32765 from
        // here, and 4470 wait.
        if (packet_ == 1) PutHeader(0, static_cast<uint16_t>(capacity_));
        Send(src, capacity_);
        src += capacity_;
        rest -= capacity_;
    }
    // The remainder waits; a payload that is exactly full waits too.
    if (rest > 0) std::memcpy(payload_, src, rest);
    fill_ = rest;
}

void Spooler::Flush() {
    if (failed_) throw kSpoolerFailure;
    if (buffer_ == nullptr || fill_ == 0) return;
    // A full payload that is flushed gets FFFD, not 7FFD; the sum still fits 16 bits.
    if (packet_ == 1) write_le16(header_, kFlushedPacket + fill_);
    Send(buffer_, header_size_ + fill_);
    fill_ = 0;
}

void Spooler::Marker(uint16_t code) {
    Flush();
    if (packet_ == 1) {
        uint8_t record[4] = {0, 0, 0, 0};
        write_le16(record + 2, code);
        Send(record, 4);
    }
}

}  // namespace inkdrv

extern "C" {

int spool_write_cb(const void* bytes, unsigned count, int flush, void* spooler) {
    if (spooler == nullptr) return 0;
    try {
        auto* s = static_cast<inkdrv::Spooler*>(spooler);
        s->Write(bytes, count);
        // A call with no bytes still flushes, since Write returns early without an error.
        if (flush == 1) s->Flush();
        return 1;
    } catch (...) {
        return 0;
    }
}

int command_sink(void* host, int code, const void* bytes, unsigned count, int /*flag*/,
                 const void* /*params*/) {
    // Tested before the host block, so a form feed answers 1 even when host is null.
    if (code == inkdrv::kCodeFormFeed) return 1;
    if (code == inkdrv::kCodeRefused) return 0;
    const auto* block = static_cast<const HOST_BLOCK_STRUCT_tag*>(host);
    if (block == nullptr || block->write == nullptr) return 0;
    try {
        return block->write(bytes, count, code == inkdrv::kCodeCarriageReturn ? 1 : 0,
                            block->user);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
