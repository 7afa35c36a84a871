// Runs a command the way a service or a CI runner runs it: on a window station of its
// own that no display shows, so there is no input desktop and no window is ever active
// or in the foreground. Under Wine such a window station gets the null display driver:
// the command's windows exist and take messages with no X display at all.
// Usage: hidden_session.exe COMMAND [ARGS...]; exits with the command's status, 125 when
// the session cannot be made.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
    // The command line after this program's own name, passed on as it was typed.
    const wchar_t* rest = GetCommandLineW();
    if (*rest == L'"') {
        for (++rest; *rest && *rest != L'"'; ++rest) {
        }
        if (*rest) ++rest;
    } else {
        while (*rest && *rest != L' ' && *rest != L'\t') ++rest;
    }
    while (*rest == L' ' || *rest == L'\t') ++rest;
    if (!*rest) {
        std::fputs("usage: hidden_session.exe COMMAND [ARGS...]\n", stderr);
        return 125;
    }
    HWINSTA station = CreateWindowStationW(L"plothost-hidden", 0, WINSTA_ALL_ACCESS, nullptr);
    if (!station || !SetProcessWindowStation(station)) {
        std::fprintf(stderr, "hidden_session: no window station (error %lu)\n", GetLastError());
        return 125;
    }
    USEROBJECTFLAGS flags{};
    if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) || (flags.dwFlags & WSF_VISIBLE)) {
        std::fputs("hidden_session: the window station is visible\n", stderr);
        return 125;
    }
    HDESK desk = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!desk) {
        std::fprintf(stderr, "hidden_session: no desktop (error %lu)\n", GetLastError());
        return 125;
    }
    std::wstring command = rest;
    wchar_t desktop[] = L"plothost-hidden\\Default";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.lpDesktop = desktop;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "hidden_session: cannot start the command (error %lu)\n", GetLastError());
        return 125;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(status);
}
