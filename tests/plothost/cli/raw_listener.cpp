// A printer's raw port for the send tests: listens on 127.0.0.1, prints its port, takes
// one connection and stores what arrives.
// Usage: raw_listener PORTFILE OUTFILE [take|reset N]
//   take     read to the end, then close (a printer that took the job)
//   reset N  read N bytes, then reset the connection (a printer that dropped it)
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    alarm(30);  // a test whose sender never comes must not hang
    bool reset = argc > 4 && std::strcmp(argv[3], "reset") == 0;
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
    int c = accept(s, nullptr, nullptr);
    std::FILE* out = std::fopen(argv[2], "wb");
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
    if (reset) {
        linger l{1, 0};  // close with a reset, unread bytes and all
        setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close(c);
    close(s);
    return 0;
}
