// A printer's raw port for the send tests: listens on 127.0.0.1, prints its port, takes
// one connection and stores what arrives.
// Usage: raw_listener PORTFILE OUTFILE [take|reset N|stall|hold]
//   take     read to the end, then close (a printer that took the job)
//   reset N  read N bytes, then reset the connection (a printer that dropped it)
//   stall    never read; hang up after 20 s (a printer that stopped taking data)
//   hold     read to the end, never close; hang up after 20 s (a printer that never confirms)
//   hold-first  the first job as hold, but never hung up; later ones as take (with "%d")
//   gone     answers the first probe, then stops listening (a printer switched off after
//            it was reached)
//   deaf     never accept: the queue is kept full, so a connection is never answered
// Each connection that closes before sending a byte (a probe) is counted in OUTFILE.probes.
// An OUTFILE with "%d" in it takes connection after connection (a printer queue), each
// stored in its own file numbered from 1 (it appears when the connection has ended),
// until it is stopped or for 600 s.
// RAW_LISTENER_PORT=N listens on port N rather than on one the system picks (a printer
// that comes up at the address a queue already names).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads up to `limit` bytes (all when negative) into `out`; the count read.
long read_into(int c, std::FILE* out, long limit) {
    char buf[65536];
    long got = 0;
    for (;;) {
        size_t want = sizeof buf;
        if (limit >= 0 && static_cast<size_t>(limit - got) < want) want = static_cast<size_t>(limit - got);
        if (want == 0) break;
        ssize_t n = recv(c, buf, want, 0);
        if (n <= 0) break;
        std::fwrite(buf, 1, static_cast<size_t>(n), out);
        got += n;
    }
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const bool many = std::strstr(argv[2], "%d") != nullptr;
    alarm(many ? 600 : 60);  // a test whose sender never comes must not hang
    const std::string mode = argc > 3 ? argv[3] : "take";
    const long limit = mode == "reset" && argc > 4 ? std::atol(argv[4]) : -1;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (const char* fixed = std::getenv("RAW_LISTENER_PORT")) {
        a.sin_port = htons(static_cast<uint16_t>(std::atoi(fixed)));
        int on = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (mode == "stall") {
        int small = 4096;  // small buffers, so a modest job fills them
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, mode == "deaf" ? 0 : 4) != 0) return 1;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    std::string port = std::to_string(ntohs(a.sin_port));
    std::FILE* pf = std::fopen((std::string(argv[1]) + ".tmp").c_str(), "w");
    std::fputs(port.c_str(), pf);
    std::fclose(pf);
    std::rename((std::string(argv[1]) + ".tmp").c_str(), argv[1]);
    if (mode == "deaf") {
        // A backlog of 0 holds one pending connection; ours fills it and later ones wait.
        int self = socket(AF_INET, SOCK_STREAM, 0);
        connect(self, reinterpret_cast<sockaddr*>(&a), sizeof a);
        sleep(20);
        return 0;
    }
    int probes = 0, number = 0;
    int held = -1;  // hold-first: the connection never closed
    for (;;) {
        int c = accept(s, nullptr, nullptr);
        if (c < 0) return 1;
        if (mode == "stall") {
            sleep(20);
            close(c);
            break;
        }
        char name[4096];
        if (many) std::snprintf(name, sizeof name, argv[2], number + 1);
        else std::snprintf(name, sizeof name, "%s", argv[2]);
        const std::string writing = many ? std::string(name) + ".part" : name;
        std::FILE* out = std::fopen(writing.c_str(), "wb");
        const long got = read_into(c, out, limit);
        std::fclose(out);
        if (got == 0 && limit != 0) {  // a probe: connected and closed without a byte
            close(c);
            if (many) std::remove(writing.c_str());
            std::FILE* pc = std::fopen((std::string(argv[2]) + ".probes").c_str(), "w");
            std::fprintf(pc, "%d\n", ++probes);
            std::fclose(pc);
            if (mode == "gone") break;
            continue;
        }
        if (many) std::rename(writing.c_str(), name), ++number;
        if (mode == "hold") sleep(20);
        if (mode == "hold-first" && held < 0) {
            held = c;
            continue;
        }
        if (mode == "reset") {
            linger l{1, 0};  // close with a reset, unread bytes and all
            setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        close(c);
        if (!many) break;
    }
    close(s);
    return 0;
}
