// send, and the job destinations of plot: a file or a printer's raw port.
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "commands.h"
#include "job/job_reader.h"
#include "job_destination.h"

namespace cli {

namespace {

class FileDestination : public JobDestination {
public:
    FileDestination(const std::string& path, const std::vector<std::string>& inputs) : out_(path, inputs) {}
    void write(const std::string& job) override { out_.write(job); }
    bool to_stdout() const override { return out_.to_stdout(); }

private:
    Output out_;
};

class SocketDestination : public JobDestination {
public:
    explicit SocketDestination(const std::string& uri) { parse_socket_uri(uri, host_, port_); }
    void write(const std::string& job) override { send_to_socket(host_, port_, job); }

private:
    std::string host_;
    int port_ = k_raw_port;
};

#ifndef _WIN32
constexpr int k_connect_timeout_ms = 10000;
constexpr int k_send_timeout_ms = 60000;

// Waits for the socket; false on timeout.
bool wait_for(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int r;
    do r = poll(&p, 1, ms); while (r < 0 && errno == EINTR);
    return r > 0;
}

int connect_to(const std::string& host, int port, const std::string& where) {
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    int e = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (e != 0) throw Error("cannot find " + host + ": " + gai_strerror(e));
    std::string why = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            freeaddrinfo(found);
            return fd;
        }
        why = std::strerror(errno);
        close(fd);
    }
    freeaddrinfo(found);
    throw Error("cannot connect to " + where + ": " + why);
}

void show_progress(size_t done, size_t total, const std::string& where) {
    if (!isatty(2)) return;
    std::fprintf(stderr, "\rsending to %s: %zu of %zu bytes (%d%%)", where.c_str(), done, total,
                 total ? static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total)) : 100);
    if (done == total) std::fprintf(stderr, "\r%70s\r", "");
}

// After the last byte: the printer closes when it has the job; a reset means it dropped it.
void finish(int fd, size_t total, const std::string& where) {
    shutdown(fd, SHUT_WR);
    char buf[4096];
    while (wait_for(fd, POLLIN, 5000)) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n == 0) return;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(where + " dropped the connection after the job's " + std::to_string(total) + " bytes: " + std::strerror(errno));
        }
    }
}
#endif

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

#ifndef _WIN32
void send_to_socket(const std::string& host, int port, const std::string& bytes) {
    std::string where = host + ":" + std::to_string(port);
    int fd = connect_to(host, port, where);
    try {
        size_t done = 0;
        while (done < bytes.size()) {
            if (!wait_for(fd, POLLOUT, k_send_timeout_ms))
                throw Error(where + " took nothing for " + std::to_string(k_send_timeout_ms / 1000) + " s; " + std::to_string(done) + " of " +
                            std::to_string(bytes.size()) + " bytes were sent");
            ssize_t n = ::send(fd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 65536), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                throw Error(where + " dropped the connection after " + std::to_string(done) + " of " + std::to_string(bytes.size()) +
                            " bytes: " + std::strerror(errno));
            done += static_cast<size_t>(n);
            show_progress(done, bytes.size(), where);
        }
        finish(fd, bytes.size(), where);
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
}
#else
void send_to_socket(const std::string& host, int port, const std::string&) {
    throw Error("sending to " + host + ":" + std::to_string(port) + " is not built into plothost.exe; send the job from Linux or copy it to the printer");
}
#endif

std::unique_ptr<JobDestination> open_job_destination(const std::string& where, const std::vector<std::string>& inputs) {
    if (is_socket_uri(where)) return std::make_unique<SocketDestination>(where);
    return std::make_unique<FileDestination>(where, inputs);
}

int cmd_send(const Options& o) {
    if (o.args.size() != 1 || o.to.empty()) throw Error("needs one JOB file and --to socket://HOST[:PORT]", 2);
    if (!is_socket_uri(o.to)) throw Error("--to needs socket://HOST[:PORT] (the printer's raw port, " + std::to_string(k_raw_port) + " by default)", 2);
    SocketDestination to(o.to);
    std::string bytes = read_input(o.args[0], "a printer job", k_max_job);
    if (bytes.empty()) throw Error(o.args[0] + " is empty; nothing sent");
    job::Job j = job::read_job(bytes);
    if (j.language == job::Language::UNKNOWN) throw Error(o.args[0] + " is neither PJL nor QDPX; nothing sent");
    if (j.truncated && !o.allow_dropped) throw Error(o.args[0] + " is cut short; nothing sent (--allow-dropped sends it anyway)");
    to.write(bytes);
    std::printf("sent %s (%zu bytes) to %s\n", o.args[0].c_str(), bytes.size(), o.to.substr(9).c_str());
    return 0;
}

}  // namespace cli
