// A printer's raw port, socket://HOST[:PORT]: printers of this class take a job as plain
// bytes over one TCP connection. A delivery counts only when the printer confirms it by
// closing its side after ours is closed; anything else is reported with the phase it
// failed in and how many bytes had been handed to the connection.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace delivery {

constexpr int RAW_PORT = 9100;

struct RawPort {
    std::string host;
    int port = RAW_PORT;
    std::string where() const;  // "HOST:PORT", as messages name it
};

bool is_socket_uri(const std::string& text);
// socket://HOST[:PORT] (an IPv6 host in brackets); false with the reason when malformed.
bool parse_socket_uri(const std::string& uri, RawPort& out, std::string& why);

struct Limits {
    int timeout_s = 30;          // connecting, and the longest stall while sending
    int confirm_s = 900;         // after the last byte, for the printer to close its side
    bool wait_for_confirm = true;
    // Polled while connecting, sending and waiting for the confirmation (a few times a
    // second); true stops the delivery with a Failure whose `canceled` is set.
    std::function<bool()> canceled;
};

enum class Phase { CONNECTING, SENDING, WAITING };
const char* phase_name(Phase p);  // "connecting", "sending", "waiting for the printer"

// A delivery that did not complete. `unconfirmed`: every byte was sent but the printer
// did not close in time, so the job may still print and must not simply be sent again.
struct Failure : std::runtime_error {
    Failure(const std::string& what, Phase phase, uint64_t sent, bool unconfirmed = false)
        : std::runtime_error(what), phase(phase), sent(sent), unconfirmed(unconfirmed) {}
    Phase phase;
    uint64_t sent;
    bool unconfirmed;
    bool canceled = false;  // stopped by Limits::canceled, not by the printer
};

// Connects and closes without sending a byte: is a printer listening there? Throws Failure.
void probe(const RawPort& to, const Limits& limits);

// One delivery over one connection: open, send the job in pieces, finish. Every call
// throws Failure; the destructor closes a connection that did not finish.
class Sender {
public:
    Sender(const RawPort& to, const Limits& limits, uint64_t total);
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    void send(const char* bytes, size_t n);
    // Half-closes and waits for the printer's close (unless the limits skip the wait).
    void finish();
    uint64_t sent() const { return sent_; }
    // The socket, for a signal handler that must close it (-1 when none).
    intptr_t handle() const { return fd_; }

private:
    [[noreturn]] void fail(Phase phase, const std::string& why) const;
    [[noreturn]] void canceled(Phase phase) const;
    void drain_back_channel();

    RawPort to_;
    Limits limits_;
    uint64_t total_;
    uint64_t sent_ = 0;
    intptr_t fd_ = -1;
    bool printer_closed_ = false;  // the printer closed its side (read end) already
};

}  // namespace delivery
