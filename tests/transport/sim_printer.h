// A simulated printer on the other end of a socketpair, speaking the packet
// protocol of the printer port.  It parses every host transmission by its
// length bytes, answers commands as a cooperative device would (or as a
// per-test script says: other bytes, delays, replies split into pieces,
// packets injected before or after, silence, a closed line), absorbs data
// packets with their control bytes and logs every packet with a time stamp.
//
// The device's bytes are written out by hand here, independently of the
// transport's own packet builders.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace simprinter {

using Bytes = std::vector<uint8_t>;

// Keys of scripted actions: a host command code (0x00 to 0xFF, the host's
// Error packet is 0x7F), the packing sequence, or a data packet of a channel.
constexpr int kKeyPacking = 0x100;
constexpr int key_data(uint8_t channel) { return 0x200 + channel; }

struct Packet {
    double ms;        // milliseconds since the device started
    bool from_host;
    Bytes bytes;
};

class SimPrinter;

// What the device does when a host packet of the action's key arrives.
struct Action {
    bool silent = false;            // answer nothing
    bool use_reply = false;         // send `reply` instead of the cooperative answer
    Bytes reply;
    int delay_ms = 0;               // before answering
    std::vector<size_t> splits;     // the answer goes out in pieces cut here...
    int gap_ms = 20;                // ...with this pause between pieces
    std::vector<Bytes> before;      // sent just before the answer
    std::vector<Bytes> after;       // sent just after the answer
    bool close = false;             // close the line instead of answering
    std::function<void(SimPrinter&, const Bytes&)> custom;  // runs instead of all the above
};

class SimPrinter {
public:
    SimPrinter();
    ~SimPrinter();
    SimPrinter(const SimPrinter&) = delete;
    SimPrinter& operator=(const SimPrinter&) = delete;

    // The host's file handle: the address of its descriptor's int.
    int* port() { return &host_fd_; }

    // Queues an action for the next host packet with this key (in order).
    void script(int key, Action action);
    // The cooperative answers' values.
    void set_result(uint8_t code, uint8_t result);          // result byte of a command's reply
    void set_offer(uint16_t max_ptos, uint16_t max_stop);   // OpenChannel offer (unset: echo)
    void set_grant(uint16_t grant);                         // CreditRequest grant

    // Sends bytes to the host from the test (logged as device packets when
    // they are whole packets, otherwise as one raw chunk).
    void send(const Bytes& bytes);
    // Writes a few stray bytes that the host's opening drains, so that the
    // drain does not wait out a quiet line.
    void prime();
    // Closes the device end of the line once everything queued before has
    // gone out.
    void close_line();
    // Closes it at once; whatever is still queued is dropped.
    void hang_up_now();
    // Stops taking the host's bytes at once: the host's writes fail from
    // here on, while what the device sends still goes out.
    void refuse_input();

    std::vector<Packet> log() const;
    std::vector<Bytes> host_packets() const;
    // Waits until the log holds `count` host packets (true) or the time runs out.
    bool wait_host_packets(size_t count, int timeout_ms) const;
    // Waits until `bytes` payload bytes have been absorbed on a channel.
    bool wait_data(uint8_t channel, size_t bytes, int timeout_ms) const;
    Bytes data(uint8_t channel) const;        // payload absorbed on a channel
    Bytes controls(uint8_t channel) const;    // control byte of each data packet
    std::vector<size_t> data_sizes(uint8_t channel) const;  // payload size of each

    // Hand-written device packets.
    static Bytes reply(uint8_t code, uint8_t result, const Bytes& rest);
    static Bytes data_packet(uint8_t channel, const Bytes& payload, uint8_t credit = 0);
    static Bytes command(uint8_t code, const Bytes& body);

private:
    // What the writer thread does next: send bytes, pause, or hang up.
    struct Chunk {
        Bytes bytes;
        int pause_ms = 0;
        bool hang_up = false;
    };

    void run();
    void write_out();
    void handle(const Bytes& packet);
    Bytes cooperative_answer(int key, const Bytes& packet);
    void put(const Bytes& bytes, bool log_as_packet = true);
    void queue(Chunk chunk);
    void record(bool from_host, const Bytes& bytes);
    bool read_exact(uint8_t* out, size_t n);

    int host_fd_ = -1;
    int device_fd_ = -1;
    std::thread thread_;
    std::thread writer_;
    bool stop_ = false;
    bool closed_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // The device reads and writes at the same time, as a real one does: its
    // answers go through a queue that a writer thread empties.
    std::deque<Chunk> outgoing_;
    size_t queued_bytes_ = 0;
    std::condition_variable queue_changed_;
    std::map<int, std::deque<Action>> script_;
    std::map<uint8_t, uint8_t> results_;
    bool has_offer_ = false;
    uint16_t offer_ptos_ = 0;
    uint16_t offer_stop_ = 0;
    uint16_t grant_ = 4;
    std::vector<Packet> log_;
    std::map<uint8_t, Bytes> data_;
    std::map<uint8_t, Bytes> controls_;
    std::map<uint8_t, std::vector<size_t>> sizes_;
    double start_ms_ = 0;
};

std::ostream& operator<<(std::ostream& os, const Packet& p);

}  // namespace simprinter
