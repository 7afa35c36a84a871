/*
 * Keeps up to eight file paths and one socket handle in fixed static storage, and on SIGINT,
 * SIGTERM or (outside Windows) SIGHUP deletes each registered file, closes the socket and raises
 * the signal again. Adding a file or setting the socket installs the handlers the first time;
 * letting a file go clears its slot so the handler leaves it alone.
 */
#include "interrupt_cleanup.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platform {

namespace {

// Fixed storage: the handler may only touch plain memory and async-signal-safe calls.
constexpr int SLOTS = 8;
char g_files[SLOTS][4096];
#ifdef _WIN32
wchar_t g_wide[SLOTS][4096];  // the same names as the system takes them (UTF-16)
#endif
// A slot's name is stored before its flag becomes 1, so the handler only reads slots whose name is
// complete.
volatile std::sig_atomic_t g_used[SLOTS];
volatile intptr_t g_socket = -1;

void on_signal(int sig) {
    for (int i = 0; i < SLOTS; ++i)
        if (g_used[i]) {
#ifdef _WIN32
            DeleteFileW(g_wide[i]);
#else
            unlink(g_files[i]);
#endif
        }
    if (g_socket != -1) {
#ifdef _WIN32
        closesocket(static_cast<SOCKET>(g_socket));
#else
        close(static_cast<int>(g_socket));
#endif
    }
    // With the default action back, raising again ends plothost as the signal would have.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install_once() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
#ifndef _WIN32
    std::signal(SIGHUP, on_signal);
#endif
}

}  // namespace

bool cleanup_add_file(const std::string& path) {
    if (path.size() >= sizeof g_files[0]) return false;
    install_once();
    for (int i = 0; i < SLOTS; ++i)
        if (!g_used[i]) {
            std::memcpy(g_files[i], path.c_str(), path.size() + 1);
#ifdef _WIN32
            const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, g_wide[i], 4096);
            if (n <= 0) return false;
#endif
            g_used[i] = 1;
            return true;
        }
    return false;
}

void cleanup_let_go(const std::string& path) {
    for (int i = 0; i < SLOTS; ++i)
        if (g_used[i] && path == g_files[i]) g_used[i] = 0;
}

void cleanup_set_socket(intptr_t handle) {
    install_once();
    g_socket = handle;
}

}  // namespace platform
