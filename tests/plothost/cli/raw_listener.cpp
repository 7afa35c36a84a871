// A printer's raw port for the send tests: listens on 127.0.0.1, prints its port, takes
// one connection and stores what arrives.
// Usage: raw_listener PORTFILE OUTFILE [take|reset N]
//   take     read to the end, then close (a printer that took the job)
//   reset N  read N bytes, then reset the connection (a printer that dropped it)
//   hold     read to the end, then keep the connection open (a printer that never confirms)
// An OUTFILE with "%d" in it takes connection after connection (a printer queue), each
// stored in its own file numbered from 1, until it is stopped (or after 600 s).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const bool many = std::strstr(argv[2], "%d") != nullptr;
    bool reset = argc > 4 && std::strcmp(argv[3], "reset") == 0;
    bool hold = argc > 3 && std::strcmp(argv[3], "hold") == 0;
    alarm(many || hold ? 600 : 30);  // a test whose sender never comes must not hang
    long limit = reset ? std::atol(argv[4]) : -1;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0) return 1;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    std::string port = std::to_string(ntohs(a.sin_port));
    std::FILE* pf = std::fopen((std::string(argv[1]) + ".tmp").c_str(), "w");
    std::fputs(port.c_str(), pf);
    std::fclose(pf);
    std::rename((std::string(argv[1]) + ".tmp").c_str(), argv[1]);
    for (int number = 1;; ++number) {
        int c = accept(s, nullptr, nullptr);
        char name[4096];
        if (many) std::snprintf(name, sizeof name, argv[2], number);
        else std::snprintf(name, sizeof name, "%s", argv[2]);
        std::string part = std::string(name) + ".part";
        std::FILE* out = std::fopen(part.c_str(), "wb");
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
        std::fclose(out);
        std::rename(part.c_str(), name);  // a file that exists holds a whole connection
        if (hold) pause();                 // until the test stops it (or the alarm)
        if (reset) {
            linger l{1, 0};  // close with a reset, unread bytes and all
            setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        close(c);
        if (!many) break;
    }
    close(s);
    return 0;
}
