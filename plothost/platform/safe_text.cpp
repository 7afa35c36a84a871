#include "safe_text.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace platform {

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0.
size_t sequence_at(const std::string& text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

std::string quoted(const std::string& bytes, size_t max) {
    std::string out;
    size_t i = 0;
    for (; i < bytes.size() && i < max;) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t n = sequence_at(bytes, i);
        if (n > 1) {
            out.append(bytes, i, n);
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
            n = 1;
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
            n = 1;
        }
        i += n;
    }
    if (i < bytes.size()) out += "...";
    return out;
}

size_t invalid_utf8_at(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = sequence_at(text, i);
        if (!n) return i;
        i += n;
    }
    return std::string::npos;
}

#ifdef _WIN32
namespace {

std::string utf8_of(const wchar_t* w, int n) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, w, n, &out[0], size, nullptr, nullptr);
    return out;
}

}  // namespace

std::string command_line_text(const std::string& arg) {
    const int n = MultiByteToWideChar(CP_ACP, 0, arg.data(), static_cast<int>(arg.size()), nullptr, 0);
    if (n <= 0) return arg;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, arg.data(), static_cast<int>(arg.size()), &wide[0], n);
    return utf8_of(wide.data(), n);
}

std::string arguments_not_in_code_page() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return "";
    std::string why;
    for (int i = 1; i < count && why.empty(); ++i) {
        for (const wchar_t* c = args[i]; *c && why.empty(); ++c) {
            const int units = (*c >= 0xD800 && *c < 0xDC00 && c[1]) ? 2 : 1;
            char spelled[8];
            BOOL lost = FALSE;
            const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, c, units, spelled, sizeof spelled, nullptr, &lost);
            if (n <= 0 || lost) {
                const unsigned point = units == 2 ? 0x10000 + ((c[0] - 0xD800) << 10) + (c[1] - 0xDC00) : c[0];
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", point);
                why = "argument " + std::to_string(i) + " ('" + quoted(utf8_of(args[i], -1).c_str()) + "') holds \"" + utf8_of(c, units) +
                      "\" (" + code + "), which the ANSI code page (" + std::to_string(GetACP()) +
                      ") cannot spell; plothost.exe takes its arguments in that code page";
            }
            c += units - 1;
        }
    }
    LocalFree(args);
    return why;
}
#else
std::string command_line_text(const std::string& arg) { return arg; }
#endif

}  // namespace platform
