/*
 * Plays the device end of a socketpair with two threads that share one mutex. The reader cuts the
 * host's byte stream into packets by their length field, logs each one, and picks either a
 * scripted action or a cooperative answer. Answers become chunks in a queue, and the writer thread
 * sends them, pauses, or hangs up in queue order. Tests put scripts and answer values in place
 * before the host sends the packet concerned, then wait on the log or the absorbed data.
 */
#include "sim_printer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

namespace simprinter {

namespace {

// Steady clock, so time stamps cannot run backwards when the system time is changed.
double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void pause_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint8_t hi(unsigned v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }
uint8_t lo(unsigned v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace

// The length field counts the whole packet: six header bytes, the code and the result, then rest.
// Four bytes of rest give 12, sent as 0x00 0x0C.
Bytes SimPrinter::reply(uint8_t code, uint8_t result, const Bytes& rest) {
    const size_t length = 8 + rest.size();
    Bytes b{0x00, 0x00, hi(static_cast<unsigned>(length)), lo(static_cast<unsigned>(length)), 0x01, 0x00, code, result};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// One byte shorter than a reply because a command has no result byte: a four-byte body gives
// length 11.
Bytes SimPrinter::command(uint8_t code, const Bytes& body) {
    const size_t length = 7 + body.size();
    Bytes b{0x00, 0x00, hi(static_cast<unsigned>(length)), lo(static_cast<unsigned>(length)), 0x01, 0x00, code};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Data packets carry the channel in both leading bytes, which must be nonzero to tell them from
// commands. The last header byte, the control byte, stays 0.
Bytes SimPrinter::data_packet(uint8_t channel, const Bytes& payload, uint8_t credit) {
    const size_t length = 6 + payload.size();
    Bytes b{channel, channel, hi(static_cast<unsigned>(length)), lo(static_cast<unsigned>(length)), credit, 0x00};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

SimPrinter::SimPrinter() {
    int sv[2];
    // On failure both descriptors stay -1 and no thread starts; the destructor copes with that
    // through its joinable and >= 0 checks.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
        std::perror("socketpair");
        return;
    }
    host_fd_ = sv[0];
    device_fd_ = sv[1];
    start_ms_ = now_ms();
    // Both threads use the descriptors, and log entries use start_ms_, so these are set before
    // either thread starts.
    thread_ = std::thread([this] { run(); });
    writer_ = std::thread([this] { write_out(); });
}

SimPrinter::~SimPrinter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // Wakes the writer and also a reader blocked in queue(). A reader waiting for input sees stop_
    // after its poll of at most 20 ms.
    queue_changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (writer_.joinable()) writer_.join();
    // Closed only after both joins, so no thread can still be using the descriptor.
    if (device_fd_ >= 0) close(device_fd_);
    if (host_fd_ >= 0) close(host_fd_);
}

void SimPrinter::script(int key, Action action) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_[key].push_back(std::move(action));
}

void SimPrinter::set_result(uint8_t code, uint8_t result) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[code] = result;
}

void SimPrinter::set_offer(uint16_t max_ptos, uint16_t max_stop) {
    std::lock_guard<std::mutex> lock(mutex_);
    has_offer_ = true;
    offer_ptos_ = max_ptos;
    offer_stop_ = max_stop;
}

void SimPrinter::set_grant(uint16_t grant) {
    std::lock_guard<std::mutex> lock(mutex_);
    grant_ = grant;
}

void SimPrinter::record(bool from_host, const Bytes& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The time is taken under the lock, so log order and time order agree. For device packets it
    // is the moment of queueing, before any delay or pause ahead of them in the queue.
    log_.push_back(Packet{now_ms() - start_ms_, from_host, bytes});
    changed_.notify_all();
}

void SimPrinter::queue(Chunk chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A flooding test waits while much is still queued.
    queue_changed_.wait(lock, [&] { return stop_ || queued_bytes_ < 256 * 1024; });
    queued_bytes_ += chunk.bytes.size();
    outgoing_.push_back(std::move(chunk));
    queue_changed_.notify_all();
}

void SimPrinter::put(const Bytes& bytes, bool log_as_packet) {
    if (log_as_packet) record(false, bytes);
    queue(Chunk{bytes, 0, false});
}

void SimPrinter::write_out() {
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queue_changed_.wait(lock, [&] { return stop_ || !outgoing_.empty(); });
            if (stop_) return;
            chunk = std::move(outgoing_.front());
            outgoing_.pop_front();
            // Subtracted even when the line is closed and the chunk is dropped, so callers waiting
            // in queue() are released.
            queued_bytes_ -= chunk.bytes.size();
            queue_changed_.notify_all();
            if (closed_) continue;
        }
        // Sleeps without the lock, so the reader goes on logging and absorbing packets during a
        // scripted delay.
        pause_ms(chunk.pause_ms);
        if (chunk.hang_up) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Shutdown ends the line but keeps the descriptor number valid for the reader, whose
            // read then returns 0 and ends its loop.
            shutdown(device_fd_, SHUT_RDWR);
            closed_ = true;
            continue;
        }
        size_t done = 0;
        while (done < chunk.bytes.size()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_ || closed_) break;
            }
            // Non-blocking, so a host that stops reading cannot hold this thread past stop_ or a
            // hang-up. MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that
            // would end the test process.
            const ssize_t n = ::send(device_fd_, chunk.bytes.data() + done, chunk.bytes.size() - done,
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            // A lasting error gives up the rest of this chunk; a full socket buffer or an
            // interrupt leads to a short wait and another try.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
            pollfd p{device_fd_, POLLOUT, 0};
            poll(&p, 1, 20);
        }
    }
}

void SimPrinter::send(const Bytes& bytes) {
    put(bytes);
}

void SimPrinter::prime() {
    // Passing false keeps these bytes out of the log, so tests that examine it do not see them.
    put(Bytes{0xEE, 0xEE, 0xEE}, false);
}

void SimPrinter::close_line() {
    queue(Chunk{{}, 0, true});
}

void SimPrinter::hang_up_now() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_) shutdown(device_fd_, SHUT_RDWR);
    closed_ = true;
    queue_changed_.notify_all();
}

void SimPrinter::refuse_input() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the receiving half is shut: the reader thread comes to end of file and stops, while the
    // writer keeps emptying the queue.
    if (!closed_) shutdown(device_fd_, SHUT_RD);
}

// Fills out completely or returns false on stop, end of file or a read error; bytes that came
// before the failure remain in out.
bool SimPrinter::read_exact(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return false;
        }
        pollfd p{device_fd_, POLLIN, 0};
        // The short timeout brings the loop back to the stop_ check while the line is quiet.
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t got = ::read(device_fd_, out + done, n - done);
        if (got == 0) return false;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

void SimPrinter::run() {
    for (;;) {
        Bytes packet(6);
        if (!read_exact(packet.data(), 6)) return;
        // Big-endian and counting the header: 0x00 0x09 means 9, so three more bytes follow. A
        // value of 6 or less leaves just the header as the packet.
        const size_t length = (static_cast<size_t>(packet[2]) << 8) | packet[3];
        if (length > 6) {
            packet.resize(length);
            if (!read_exact(packet.data() + 6, length - 6)) {
                // A packet cut off by the end of the line is still logged, at its announced
                // length, with zeros where bytes never came.
                record(true, packet);
                return;
            }
        }
        // Logged before it is handled, so a request precedes its answer in the log. A test woken
        // by wait_host_packets may therefore find this packet's payload not yet absorbed;
        // wait_data covers that.
        record(true, packet);
        handle(packet);
    }
}

Bytes SimPrinter::cooperative_answer(int key, const Bytes& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Results are looked up by the host's command code, not the reply code, and default to 0.
    auto result = [&](uint8_t code) {
        auto it = results_.find(code);
        return it == results_.end() ? uint8_t{0} : it->second;
    };
    if (key == kKeyPacking) return Bytes{0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0xC5, result(0x45)};
    // Data packets get no cooperative answer, nor does a packet too short to hold a command code.
    if (key >= 0x100 || p.size() < 7) return {};
    const uint8_t ch = p.size() > 7 ? p[7] : 0;
    switch (key) {
        case 0x00:
            return Bytes{0x00, 0x00, 0x00, 0x09, 0x01, 0x00, 0x80, result(0x00), 0x10};
        case 0x01: {
            if (p.size() < 17) return {};
            // Without set_offer the host's own values are echoed: bytes 0x10 0x06 read as 4102 and
            // go back unchanged.
            unsigned ptos = (p[9] << 8) | p[10];
            unsigned stop = (p[11] << 8) | p[12];
            if (has_offer_) {
                ptos = offer_ptos_;
                stop = offer_stop_;
            }
            return Bytes{0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x81, result(0x01), ch, ch,
                         hi(ptos), lo(ptos), hi(stop), lo(stop), 0x00, 0x00};
        }
        case 0x02:
            return Bytes{0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x82, result(0x02), ch, ch};
        case 0x03:
            return Bytes{0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x83, result(0x03), ch, ch};
        case 0x04:
            return Bytes{0x00, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x84, result(0x04), ch, ch, hi(grant_), lo(grant_)};
        case 0x08:
            return Bytes{0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x88, 0x00};
        case 0x09: {
            const std::string name(p.begin() + 7, p.end());
            const uint8_t id = name == "TAVRO-DATA" ? 0x40 : name == "TAVRO-SCAN" ? 0x50 : 0x60;
            return Bytes{0x00, 0x00, 0x00, 0x09, 0x01, 0x00, 0x89, result(0x09), id};
        }
        case 0x0A: {
            const std::string name = ch == 0x40 ? "TAVRO-DATA" : ch == 0x50 ? "TAVRO-SCAN" : "OTHER";
            // Nine fixed bytes plus the name: a ten-character name gives length 19.
            Bytes b{0x00, 0x00, 0x00, static_cast<uint8_t>(9 + name.size()), 0x01, 0x00, 0x8A, result(0x0A), ch};
            b.insert(b.end(), name.begin(), name.end());
            return b;
        }
        default:
            return {};  // the host's replies and Error packets need no answer
    }
}

void SimPrinter::handle(const Bytes& p) {
    int key;
    if (p[0] == 0) {
        // The packing sequence is recognised by its size of 27 and its 0x40 in byte 5, since byte
        // 6 holds no command code to go by. A bare header is filed under 0x7F.
        key = (p.size() == 27 && p[5] == 0x40) ? kKeyPacking : (p.size() > 6 ? p[6] : 0x7F);
    } else {
        key = key_data(p[0]);
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t payload = p.size() > 6 ? p.size() - 6 : 0;
        data_[p[0]].insert(data_[p[0]].end(), p.begin() + 6, p.begin() + 6 + static_cast<long>(payload));
        controls_[p[0]].push_back(p[5]);
        sizes_[p[0]].push_back(payload);
        changed_.notify_all();
    }
    Action action;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = script_.find(key);
        if (it != script_.end() && !it->second.empty()) {
            // The action is moved out and run after the lock is released, because custom
            // callbacks, put and queue take the same non-recursive mutex. With no script left for
            // the key, the default Action gives the cooperative answer.
            action = std::move(it->second.front());
            it->second.pop_front();
            scripted = true;
        }
    }
    if (scripted && action.custom) {
        action.custom(*this, p);
        return;
    }
    if (action.silent) return;
    // The delay is an empty chunk in the queue, so it holds back everything queued after it
    // without stopping the reader.
    if (action.delay_ms > 0) queue(Chunk{{}, action.delay_ms, false});
    if (action.close) {
        close_line();
        return;
    }
    for (const Bytes& b : action.before) put(b);
    const Bytes answer = action.use_reply ? action.reply : cooperative_answer(key, p);
    // An empty answer, as for data packets, sends nothing itself, but before and after still go
    // out.
    if (!answer.empty()) {
        if (action.splits.empty()) {
            put(answer);
        } else {
            // Logged once as a whole; the pieces go straight to the queue and leave no entries of
            // their own.
            record(false, answer);
            size_t from = 0;
            for (size_t cut : action.splits) {
                // Cuts must ascend and fall inside the answer. Splits {3, 9} of 16 bytes send 3, 6
                // and 7 bytes, while in {9, 3} the 3 is skipped.
                if (cut <= from || cut >= answer.size()) continue;
                queue(Chunk{Bytes(answer.begin() + static_cast<long>(from), answer.begin() + static_cast<long>(cut)),
                            0, false});
                queue(Chunk{{}, action.gap_ms, false});
                from = cut;
            }
            queue(Chunk{Bytes(answer.begin() + static_cast<long>(from), answer.end()), 0, false});
        }
    }
    for (const Bytes& b : action.after) put(b);
}

std::vector<Packet> SimPrinter::log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

std::vector<Bytes> SimPrinter::host_packets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Bytes> out;
    for (const Packet& p : log_)
        if (p.from_host) out.push_back(p.bytes);
    return out;
}

bool SimPrinter::wait_host_packets(size_t count, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is also checked at the timeout, so the result tells whether the count was
    // reached, not whether a wake-up came.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        size_t n = 0;
        for (const Packet& p : log_) n += p.from_host ? 1 : 0;
        return n >= count;
    });
}

bool SimPrinter::wait_data(uint8_t channel, size_t bytes, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        auto it = data_.find(channel);
        return it != data_.end() && it->second.size() >= bytes;
    });
}

Bytes SimPrinter::data(uint8_t channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_.find(channel);
    return it == data_.end() ? Bytes{} : it->second;
}

Bytes SimPrinter::controls(uint8_t channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = controls_.find(channel);
    return it == controls_.end() ? Bytes{} : it->second;
}

std::vector<size_t> SimPrinter::data_sizes(uint8_t channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sizes_.find(channel);
    return it == sizes_.end() ? std::vector<size_t>{} : it->second;
}

std::ostream& operator<<(std::ostream& os, const Packet& p) {
    char head[48];
    std::snprintf(head, sizeof head, "%9.1f ms %s", p.ms, p.from_host ? "host->dev" : "dev->host");
    os << head;
    for (size_t i = 0; i < p.bytes.size() && i < 24; ++i) {
        // Room for a space, two hex digits and the terminating zero.
        char b[4];
        std::snprintf(b, sizeof b, " %02X", p.bytes[i]);
        os << b;
    }
    if (p.bytes.size() > 24) os << " ... (" << p.bytes.size() << " bytes)";
    return os;
}

}  // namespace simprinter
