// Where a plotted job goes: a file (written whole, then renamed into place) or a
// printer's raw port.
#ifdef _WIN32
#include <winsock2.h>  // before anything that brings in windows.h
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "job_destination.h"
#include "platform/file_io.h"
#include "platform/safe_text.h"

namespace delivery {

using platform::Error;
using platform::Output;
using platform::quoted;

namespace {

class FileDestination : public JobDestination {
public:
    FileDestination(const std::string& path, const std::vector<std::string>& inputs) : out_(path, inputs) {}
    void write(const std::string& job) override { out_.write(job); }
    bool to_stdout() const override { return out_.to_stdout(); }
    void refuse_inputs(const std::vector<std::string>& inputs) const override { out_.refuse_inputs(inputs); }

private:
    Output out_;
};

class SocketDestination : public JobDestination {
public:
    SocketDestination(const std::string& uri, const Progress& progress) : progress_(progress) { parse_socket_uri(uri, host_, port_); }
    void write(const std::string& job) override { send_to_socket(host_, port_, job, progress_); }

private:
    std::string host_;
    int port_ = k_raw_port;
    Progress progress_;
};

// The few socket calls that differ between the two builds.
#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket k_no_socket = INVALID_SOCKET;
constexpr int k_no_signal = 0;
constexpr int k_shut_write = SD_SEND;
void close_socket(Socket s) { closesocket(s); }
int poll_socket(pollfd* p, int ms) { return WSAPoll(p, 1, ms); }
bool interrupted() { return false; }
std::string last_error() {
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(WSAGetLastError()), 0, text,
                   sizeof text, nullptr);
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == '.')) t.pop_back();
    return t.empty() ? "error " + std::to_string(WSAGetLastError()) : t;
}
struct Sockets {
    Sockets() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
};
#else
using Socket = int;
constexpr Socket k_no_socket = -1;
constexpr int k_no_signal = MSG_NOSIGNAL;  // a dropped connection is an error, not SIGPIPE
constexpr int k_shut_write = SHUT_WR;
void close_socket(Socket s) { close(s); }
int poll_socket(pollfd* p, int ms) { return poll(p, 1, ms); }
bool interrupted() { return errno == EINTR; }
std::string last_error() { return std::strerror(errno); }
struct Sockets {};
#endif

constexpr int k_send_timeout_ms = 60000;

// Waits for the socket; false on timeout.
bool wait_for(Socket fd, short events, int ms) {
    pollfd p{};
    p.fd = fd;
    p.events = events;
    int r;
    do r = poll_socket(&p, ms); while (r < 0 && interrupted());
    return r > 0;
}

Socket connect_to(const std::string& host, int port, const std::string& where) {
    [[maybe_unused]] static Sockets sockets;  // Winsock is started once
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    int e = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (e != 0) throw Error("cannot find " + host + ": " + gai_strerror(e));
    std::string why = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        Socket fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd == k_no_socket) continue;
        if (connect(fd, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
            freeaddrinfo(found);
            return fd;
        }
        why = last_error();
        close_socket(fd);
    }
    freeaddrinfo(found);
    throw Error("cannot connect to " + where + ": " + why);
}

// After the last byte: the printer closes when it has the job; a reset means it dropped it.
void finish(Socket fd, size_t total, const std::string& where) {
    shutdown(fd, k_shut_write);
    char buf[4096];
    while (wait_for(fd, POLLIN, 5000)) {
        int n = static_cast<int>(recv(fd, buf, sizeof buf, 0));
        if (n == 0) return;
        if (n < 0) {
            if (interrupted()) continue;
            throw Error(where + " dropped the connection after the job's " + std::to_string(total) + " bytes: " + last_error());
        }
    }
}

}  // namespace

bool is_socket_uri(const std::string& where) { return where.rfind("socket://", 0) == 0; }

void parse_socket_uri(const std::string& uri, std::string& host, int& port) {
    std::string rest = uri.substr(9);
    port = k_raw_port;
    size_t colon = rest.rfind(':');
    if (colon != std::string::npos && rest.find(']') == std::string::npos) {
        std::string p = rest.substr(colon + 1);
        char* end = nullptr;
        long v = std::strtol(p.c_str(), &end, 10);
        if (p.empty() || *end || v < 1 || v > 65535) throw Error("'" + quoted(uri) + "': the port must be a number from 1 to 65535", 2);
        port = static_cast<int>(v);
        rest.resize(colon);
    }
    if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']') rest = rest.substr(1, rest.size() - 2);
    if (rest.empty() || rest.find_first_of("/?# ") != std::string::npos) throw Error("'" + quoted(uri) + "' is not socket://HOST[:PORT]", 2);
    host = rest;
}

void send_to_socket(const std::string& host, int port, const std::string& bytes, const Progress& progress) {
    std::string where = host + ":" + std::to_string(port);
    Socket fd = connect_to(host, port, where);
    try {
        size_t done = 0;
        while (done < bytes.size()) {
            if (!wait_for(fd, POLLOUT, k_send_timeout_ms))
                throw Error(where + " took nothing for " + std::to_string(k_send_timeout_ms / 1000) + " s; " + std::to_string(done) + " of " +
                            std::to_string(bytes.size()) + " bytes were sent");
            int chunk = static_cast<int>(std::min<size_t>(bytes.size() - done, 65536));
            int n = static_cast<int>(::send(fd, bytes.data() + done, chunk, k_no_signal));
            if (n < 0 && interrupted()) continue;
            if (n < 0)
                throw Error(where + " dropped the connection after " + std::to_string(done) + " of " + std::to_string(bytes.size()) +
                            " bytes: " + last_error());
            done += static_cast<size_t>(n);
            if (progress) progress(where, done, bytes.size());
        }
        finish(fd, bytes.size(), where);
    } catch (...) {
        close_socket(fd);
        throw;
    }
    close_socket(fd);
}

std::unique_ptr<JobDestination> open_job_destination(const std::string& where, const std::vector<std::string>& inputs,
                                                     const Progress& progress) {
    if (is_socket_uri(where)) return std::make_unique<SocketDestination>(where, progress);
    return std::make_unique<FileDestination>(where, inputs);
}

}  // namespace delivery
