/*
 * Connects to a printer's raw TCP port and streams a job with non-blocking sockets under
 * deadlines, hiding the Winsock and POSIX differences behind a few small helpers. connect_to
 * resolves the host and tries each address in turn under one shared deadline, checking the cancel
 * callback while it waits. A Sender owns the connection: send() pushes bytes and drains anything
 * the printer writes back. finish() then shuts down the write side and waits for the printer to
 * close as its confirmation. Every failure is a Failure that carries the phase and the bytes sent
 * so far.
 */
#include "raw_port.h"

#ifdef _WIN32
#include <winsock2.h>  // before anything that brings in windows.h
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace delivery {

namespace {

// The few socket calls that differ between the two builds.
#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket NO_SOCKET = INVALID_SOCKET;
constexpr int NO_SIGNAL = 0;
constexpr int SHUT_WRITE = SD_SEND;
int last_code() { return WSAGetLastError(); }
bool would_block(int code) { return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS; }
bool interrupted(int code) { return code == WSAEINTR; }
void close_socket(Socket s) { closesocket(s); }
void set_nonblocking(Socket s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}
std::string error_text(int code) {
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code), 0, text,
                   sizeof text, nullptr);
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == '.' || t.back() == ' ')) t.pop_back();
    return t.empty() ? "error " + std::to_string(code) : t;
}
struct Winsock {
    Winsock() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
};
// The function-local static starts Winsock once, on the first call.
void start_sockets() { [[maybe_unused]] static Winsock started; }

// select, not WSAPoll: WSAPoll does not report a connection that failed.
struct Ready {
    bool readable = false, writable = false, failed = false;
};
int wait_ready(Socket s, bool for_write, int ms, Ready& r) {
    fd_set rd, wr, ex;
    FD_ZERO(&rd);
    FD_ZERO(&wr);
    FD_ZERO(&ex);
    FD_SET(s, &rd);
    FD_SET(s, &ex);
    if (for_write) FD_SET(s, &wr);
    // Example: 1500 ms becomes {1 s, 500000 µs}.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    // Winsock ignores select's first argument.
    const int n = select(0, &rd, &wr, &ex, &tv);
    if (n > 0) r = {FD_ISSET(s, &rd) != 0, FD_ISSET(s, &wr) != 0, FD_ISSET(s, &ex) != 0};
    return n;
}
#else
using Socket = int;
constexpr Socket NO_SOCKET = -1;
constexpr int NO_SIGNAL = MSG_NOSIGNAL;  // a dropped connection is an error, not SIGPIPE
constexpr int SHUT_WRITE = SHUT_WR;
int last_code() { return errno; }
bool would_block(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINPROGRESS; }
bool interrupted(int code) { return code == EINTR; }
void close_socket(Socket s) { close(s); }
void set_nonblocking(Socket s) { fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK); }
std::string error_text(int code) { return std::strerror(code); }
void start_sockets() {}

struct Ready {
    bool readable = false, writable = false, failed = false;
};
int wait_ready(Socket s, bool for_write, int ms, Ready& r) {
    pollfd p{};
    p.fd = s;
    p.events = static_cast<short>(POLLIN | (for_write ? POLLOUT : 0));
    const int n = poll(&p, 1, ms);
    // POLLHUP counts as readable, so the following recv sees 0 and records the printer's close.
    if (n > 0) r = {(p.revents & (POLLIN | POLLHUP)) != 0, (p.revents & POLLOUT) != 0, (p.revents & POLLERR) != 0};
    return n;
}
#endif

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped to 0..60000 ms; a longer deadline, such as a 900 s confirm wait, is covered by
    // repeated waits in wait_until.
    return left <= 0 ? 0 : left > 60000 ? 60000 : static_cast<int>(left);
}

// How long one wait lasts when a cancel check is to be polled.
constexpr int CANCEL_POLL_MS = 200;

enum class Wait { READY, LATE, CANCELED };

// Waits until the socket is ready or the deadline passes, polling `canceled` (when set)
// in between.
Wait wait_until(Socket s, bool for_write, Clock::time_point deadline, Ready& r, const std::function<bool()>& canceled) {
    for (;;) {
        if (canceled && canceled()) return Wait::CANCELED;
        const int left = ms_left(deadline);
        // With a cancel check, no single wait lasts longer than 200 ms.
        const int ms = canceled ? std::min(left, CANCEL_POLL_MS) : left;
        r = {};
        const int n = wait_ready(s, for_write, ms, r);
        if (n > 0) return Wait::READY;
        // An error other than EINTR is reported as READY with `failed` set, so the caller's next
        // socket call surfaces the real error.
        if (n < 0 && !interrupted(last_code())) {
            r.failed = true;
            return Wait::READY;
        }
        // Checked after the wait, so even with no time left one zero-length wait still runs.
        if (left == 0) return Wait::LATE;
    }
}

// Returns the connect outcome stored on the socket, or the getsockopt error itself.
int pending_error(Socket s) {
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0) return last_code();
    return err;
}

Clock::time_point after(int seconds) { return Clock::now() + std::chrono::seconds(seconds); }

// One connection attempt to one address; NO_SOCKET with the reason when it fails.
Socket connect_one(const addrinfo* a, Clock::time_point deadline, const std::function<bool()>& canceled, std::string& why) {
    Socket s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == NO_SOCKET) {
        why = error_text(last_code());
        return NO_SOCKET;
    }
    set_nonblocking(s);
    // A connect that completes at once (a local printer, say) returns straight away; would_block
    // means wait for writability, then read SO_ERROR.
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) return s;
    int code = last_code();
    if (would_block(code)) {
        Ready r;
        const Wait w = wait_until(s, true, deadline, r, canceled);
        if (w != Wait::READY) {
            // These two exact strings are tested by connect_to to pick its message and stop early.
            why = w == Wait::CANCELED ? "canceled" : "no answer";
            close_socket(s);
            return NO_SOCKET;
        }
        code = pending_error(s);
        if (code == 0) return s;
    }
    why = error_text(code);
    close_socket(s);
    return NO_SOCKET;
}

Socket connect_to(const RawPort& to, const Limits& limits) {
    start_sockets();
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const int e = getaddrinfo(to.host.c_str(), std::to_string(to.port).c_str(), &hints, &found);
    if (e != 0) throw Failure("cannot find the printer " + to.host + ": " + gai_strerror(e), Phase::CONNECTING, 0);
    const Clock::time_point deadline = after(limits.timeout_s);
    std::string why = "no address";
    // Every address shares the one deadline, and `why` keeps the last failure; an empty result
    // list leaves "no address".
    for (addrinfo* a = found; a && why != "canceled"; a = a->ai_next) {
        const Socket s = connect_one(a, deadline, limits.canceled, why);
        if (s != NO_SOCKET) {
            freeaddrinfo(found);
            return s;
        }
    }
    freeaddrinfo(found);
    if (why == "canceled") {
        Failure f("canceled while connecting to " + to.where(), Phase::CONNECTING, 0);
        f.canceled = true;
        throw f;
    }
    // With a 30 s timeout: "no answer in 30 s".
    if (why == "no answer") why += " in " + std::to_string(limits.timeout_s) + " s";
    throw Failure("cannot connect to " + to.where() + ": " + why, Phase::CONNECTING, 0);
}

}  // namespace

std::string RawPort::where() const {
    // IPv6 literals are bracketed: host "::1" on port 9100 gives "[::1]:9100".
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

const char* phase_name(Phase p) {
    switch (p) {
        case Phase::CONNECTING: return "connecting";
        case Phase::SENDING: return "sending";
        case Phase::WAITING: return "waiting for the printer";
    }
    return "";
}

bool is_socket_uri(const std::string& text) { return text.rfind("socket://", 0) == 0; }

bool parse_socket_uri(const std::string& uri, RawPort& out, std::string& why) {
    if (!is_socket_uri(uri)) {
        why = "not socket://HOST[:PORT]";
        return false;
    }
    std::string rest = uri.substr(9);
    out.port = RAW_PORT;
    const size_t colon = rest.rfind(':');
    const size_t bracket = rest.rfind(']');
    // A colon counts as the port separator only when it is past any ']' and the host is bracketed
    // or has no other colon. "printer:9101" gives port 9101; "[::1]:9101" gives port 9101 and host
    // "::1"; "::1" keeps the default port, because its first colon comes before the last one.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket) &&
        (rest.front() == '[' || rest.find(':') == colon)) {
        const std::string p = rest.substr(colon + 1);
        char* end = nullptr;
        const long v = std::strtol(p.c_str(), &end, 10);
        // Refuses an empty port ("printer:"), trailing characters, and values outside 1..65535.
        if (p.empty() || *end || v < 1 || v > 65535) {
            why = "the port must be a number from 1 to 65535";
            return false;
        }
        out.port = static_cast<int>(v);
        rest.resize(colon);
    }
    // Brackets are stripped only around at least one character, so "[]" stays and is refused
    // below.
    if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']') rest = rest.substr(1, rest.size() - 2);
    if (rest.empty() || rest.find_first_of("/?#[] ") != std::string::npos) {
        why = "not socket://HOST[:PORT]";
        return false;
    }
    out.host = rest;
    return true;
}

// Opens a connection and closes it without sending a byte; a connect failure throws from
// connect_to.
void probe(const RawPort& to, const Limits& limits) { close_socket(connect_to(to, limits)); }

Sender::Sender(const RawPort& to, const Limits& limits, uint64_t total) : to_(to), limits_(limits), total_(total) {
    // The socket is kept as intptr_t, with -1 meaning none; a failed connect throws here, so the
    // destructor never runs on a half-built Sender.
    fd_ = static_cast<intptr_t>(connect_to(to, limits));
}

Sender::~Sender() {
    if (fd_ != -1) close_socket(static_cast<Socket>(fd_));
}

void Sender::fail(Phase phase, const std::string& why) const {
    throw Failure(to_.where() + " (" + phase_name(phase) + "): " + why, phase, sent_);
}

void Sender::canceled(Phase phase) const {
    Failure f(to_.where() + " (" + phase_name(phase) + "): canceled after " + std::to_string(sent_) + " of " +
                  std::to_string(total_) + " bytes were sent",
              phase, sent_);
    f.canceled = true;
    throw f;
}

namespace {
// Example: "the printer closed the connection after 512 of 2048 bytes were sent (...)", with the
// system's text for the code inside the parentheses.
std::string closed_after(uint64_t sent, uint64_t total, int code) {
    return "the printer closed the connection after " + std::to_string(sent) + " of " + std::to_string(total) +
           " bytes were sent (" + error_text(code) + ")";
}
}  // namespace

// Reads and discards what the printer sends back (status text, on some models), so that a
// printer that writes before it reads on is never left blocked.
void Sender::drain_back_channel() {
    const Socket s = static_cast<Socket>(fd_);
    char buf[4096];
    for (;;) {
        const int n = static_cast<int>(recv(s, buf, sizeof buf, 0));
        // Anything the printer sent is discarded; reading continues until the socket would block.
        if (n > 0) continue;
        if (n == 0) {
            // A zero read marks the printer's close, which finish() then treats as the
            // confirmation already received.
            printer_closed_ = true;
            return;
        }
        const int code = last_code();
        if (would_block(code)) return;
        if (interrupted(code)) continue;
        fail(Phase::SENDING, closed_after(sent_, total_, code));
    }
}

void Sender::send(const char* bytes, size_t n) {
    const Socket s = static_cast<Socket>(fd_);
    // Cancellation is checked once per call before sending; within the call it is polled only
    // during waits.
    if (limits_.canceled && limits_.canceled()) canceled(Phase::SENDING);
    // The deadline is pushed back after every byte accepted, so the timeout bounds a stall, not
    // the whole transfer.
    Clock::time_point stall_deadline = after(limits_.timeout_s);
    while (n > 0) {
        // Each send call is given at most 1 MiB, which keeps the length inside an int.
        const int piece = static_cast<int>(std::min<size_t>(n, size_t{1} << 20));
        const int k = static_cast<int>(::send(s, bytes, piece, NO_SIGNAL));
        if (k > 0) {
            sent_ += static_cast<uint64_t>(k);
            bytes += k;
            n -= static_cast<size_t>(k);
            stall_deadline = after(limits_.timeout_s);
            continue;
        }
        const int code = last_code();
        if (interrupted(code)) continue;
        if (!would_block(code)) fail(Phase::SENDING, closed_after(sent_, total_, code));
        Ready r;
        const Wait w = wait_until(s, true, stall_deadline, r, limits_.canceled);
        if (w == Wait::CANCELED) canceled(Phase::SENDING);
        if (w == Wait::LATE)
            fail(Phase::SENDING, "the printer took nothing for " + std::to_string(limits_.timeout_s) + " s; " + std::to_string(sent_) +
                                     " of " + std::to_string(total_) + " bytes were sent");
        // When the wait ended because the printer had something to say, that is read off, so a
        // printer blocked on its own writes can go on taking the job.
        if (r.readable && !printer_closed_) drain_back_channel();
    }
}

void Sender::finish() {
    const Socket s = static_cast<Socket>(fd_);
    // Pending replies are consumed before the shutdown; this also learns whether the printer has
    // already closed.
    if (!printer_closed_) drain_back_channel();
    // Shutting the write side tells the printer that the job is complete, while its replies can
    // still be read.
    if (shutdown(s, SHUT_WRITE) != 0) fail(Phase::WAITING, closed_after(sent_, total_, last_code()));
    // With no confirm wait, or once the close has been seen, the code goes straight to the final
    // error check.
    if (limits_.wait_for_confirm && !printer_closed_) {
        const Clock::time_point deadline = after(limits_.confirm_s);
        char buf[4096];
        for (;;) {
            Ready r;
            const Wait w = wait_until(s, false, deadline, r, limits_.canceled);
            if (w == Wait::CANCELED) canceled(Phase::WAITING);
            if (w == Wait::LATE) {
                // The only Failure here built with a fourth argument of true: all bytes were sent,
                // but no close arrived before `confirm_s` ran out.
                throw Failure(to_.where() + " (" + phase_name(Phase::WAITING) + "): all " + std::to_string(total_) +
                                  " bytes sent; the printer did not confirm; it may still print",
                              Phase::WAITING, sent_, true);
            }
            const int n = static_cast<int>(recv(s, buf, sizeof buf, 0));
            if (n == 0) break;  // the printer closed its side: it has the job
            if (n > 0) continue;
            const int code = last_code();
            // A spurious wake or an interrupted call goes back to waiting under the same deadline.
            if (would_block(code) || interrupted(code)) continue;
            fail(Phase::WAITING, closed_after(sent_, total_, code));
        }
    }
    // A reset that arrived after the printer's close still means it dropped the job.
    const int code = pending_error(s);
    if (code != 0) fail(Phase::WAITING, closed_after(sent_, total_, code));
    // `fd_` becomes -1 so that the destructor does not close the socket a second time.
    close_socket(s);
    fd_ = -1;
}

}  // namespace delivery
