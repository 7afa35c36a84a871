#include "socket_device.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace papp {

namespace {

constexpr int k_raw_port = 9100;
constexpr int k_connect_ms = 10000;
// How long a printer may take to close its side once it has every byte.
constexpr int k_confirm_ms = 60000;

struct Connection {
    // PAPPL 1.3.1 can start a printer's next job while one is still printing on the same
    // device: deliveries over one connection take turns.
    std::mutex turn;
    std::string host;
    int port = k_raw_port;
    int fd = -1;
};

// socket://HOST[:PORT][/...]
bool parse_uri(const char* uri, Connection& c) {
    char scheme[32], user[64], host[256], resource[256];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port, resource,
                        sizeof resource) < HTTP_URI_STATUS_OK)
        return false;
    c.host = host;
    c.port = port > 0 ? port : k_raw_port;
    return !c.host.empty();
}

// A TCP connection to the printer, or -1 with `error` set.
int connect_to(const Connection& c, std::string& error) {
    addrinfo hints{}, *list = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    int rc = getaddrinfo(c.host.c_str(), std::to_string(c.port).c_str(), &hints, &list);
    if (rc != 0) {
        error = "cannot find " + c.host + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    error = "no address of " + c.host;
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int r = connect(fd, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int soerr = 0;
            socklen_t len = sizeof soerr;
            r = poll(&p, 1, k_connect_ms) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0 && soerr == 0 ? 0 : -1;
            if (r != 0) errno = soerr ? soerr : ETIMEDOUT;
        }
        if (r != 0) {
            error = "cannot connect to " + c.host + ":" + std::to_string(c.port) + ": " + std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    return fd;
}

bool socket_open(pappl_device_t* device, const char* device_uri, const char*) {
    auto* c = new Connection;
    if (!parse_uri(device_uri, *c)) {
        papplDeviceError(device, "Bad device URI '%s'.", device_uri);
        delete c;
        return false;
    }
    std::string error;
    c->fd = connect_to(*c, error);
    if (c->fd < 0) {
        papplDeviceError(device, "%s", error.c_str());
        delete c;
        return false;
    }
    papplDeviceSetData(device, c);
    return true;
}

void socket_close(pappl_device_t* device) {
    auto* c = static_cast<Connection*>(papplDeviceGetData(device));
    if (!c) return;
    if (c->fd >= 0) close(c->fd);
    delete c;
    papplDeviceSetData(device, nullptr);
}

// Everything goes through deliver_job; bytes written the ordinary way would bypass the
// confirmation, so they are refused.
ssize_t socket_write(pappl_device_t*, const void*, size_t) {
    errno = EIO;
    return -1;
}

ssize_t socket_read(pappl_device_t*, void*, size_t) { return 0; }

pappl_preason_t socket_status(pappl_device_t*) { return PAPPL_PREASON_NONE; }

}  // namespace

void register_socket_scheme() {
    papplDeviceAddScheme("socket", PAPPL_DEVTYPE_SOCKET, nullptr, socket_open, socket_close, socket_read, socket_write,
                         socket_status, nullptr);
}

std::string deliver_job(pappl_device_t* device, const std::string& job, const std::function<bool()>& canceled) {
    auto* c = device ? static_cast<Connection*>(papplDeviceGetData(device)) : nullptr;
    if (!c) return "the printer's device is not a raw port (socket://HOST[:PORT])";
    std::lock_guard<std::mutex> hold(c->turn);
    if (c->fd < 0) {
        std::string error;
        c->fd = connect_to(*c, error);
        if (c->fd < 0) return error;
    }
    auto finish = [&](const std::string& why) {
        close(c->fd);
        c->fd = -1;  // the next job connects again
        return why;
    };
    size_t sent = 0;
    while (sent < job.size()) {
        if (canceled()) return finish("canceled");
        pollfd p{c->fd, POLLOUT, 0};
        if (poll(&p, 1, 500) <= 0) continue;
        ssize_t n = send(c->fd, job.data() + sent, job.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0)
            return finish("the printer dropped the connection after " + std::to_string(sent) + " of " + std::to_string(job.size()) +
                          " bytes: " + std::strerror(errno));
        sent += static_cast<size_t>(n);
    }
    // Every byte is in the network's hands; the printer confirms by closing its side.
    shutdown(c->fd, SHUT_WR);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_confirm_ms);
    char sink[4096];
    for (;;) {
        if (canceled()) return finish("canceled");
        if (std::chrono::steady_clock::now() > until)
            return finish("the printer did not confirm the job (" + std::to_string(job.size()) + " bytes sent, its side still open)");
        pollfd p{c->fd, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) continue;
        ssize_t n = recv(c->fd, sink, sizeof sink, 0);
        if (n == 0) return finish("");
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0) return finish("the printer reset the connection before confirming the job: " + std::string(std::strerror(errno)));
    }
}

}  // namespace papp
