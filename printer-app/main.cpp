// orvix-printer-app: the Orvix 4410/4430 Wide Format printers as an IPP Everywhere
// printer: PAPPL's main loop (server, add, printers, submit, jobs, status, ...) with the
// one driver of orvix_driver.cpp.
#include <cstring>
#include <string>
#include <vector>

#include <pappl/pappl.h>

#include "catalog.h"
#include "orvix_driver.h"
#include "socket_device.h"

namespace {

// PAPPL listens on every address unless told otherwise. Here the default is loopback:
// "-o listen-hostname=127.0.0.1" unless the command line names a host; "all" is every
// address (remote access is then the user's explicit choice). Only the server listens.
// TLS likewise: off unless "-o server-options=..." is given (PAPPL's own default is on,
// with a self-signed certificate nobody asked for).
std::vector<char*> loopback_by_default(int argc, char** argv) {
    std::vector<char*> out(argv, argv + argc);
    bool named = false, server_options = false;
    for (int i = 1; i < argc; ++i) {
        const char* o = argv[i];
        if (std::strcmp(o, "-o") == 0 && i + 1 < argc) o = argv[i + 1];
        else if (std::strncmp(o, "-o", 2) == 0) o += 2;
        else continue;
        if (std::strncmp(o, "listen-hostname=", 16) == 0) named = true;
        if (std::strncmp(o, "server-options=", 15) == 0) server_options = true;
    }
    static char dash_o[] = "-o", dash_o2[] = "-o", loopback[] = "listen-hostname=127.0.0.1", no_tls[] = "server-options=no-tls";
    const bool server = argc > 1 && std::strcmp(argv[1], "server") == 0;
    if (server && !named) {
        out.insert(out.begin() + 2, loopback);
        out.insert(out.begin() + 2, dash_o);
    }
    if (server && !server_options) {
        out.insert(out.begin() + 2, no_tls);
        out.insert(out.begin() + 2, dash_o2);
    }
    for (size_t i = 1; i + 1 < out.size(); ++i)
        if (std::strcmp(out[i], "-o") == 0 && std::strcmp(out[i + 1], "listen-hostname=all") == 0) {
            out.erase(out.begin() + static_cast<long>(i), out.begin() + static_cast<long>(i) + 2);
            break;
        }
    out.push_back(nullptr);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    papp::catalog();  // the driver's tables, read before any thread runs
    papp::register_socket_scheme();
    std::vector<char*> args = loopback_by_default(argc, argv);
    return papplMainloop(static_cast<int>(args.size() - 1), args.data(), "1.0", "Orvix 4410/4430 Wide Format printer application",
                         1, papp::k_drivers, papp::autoadd_callback, papp::driver_callback, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
}
