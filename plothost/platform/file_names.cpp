/*
 * Translates between the UTF-8 names plothost holds and the system's calls. On Windows every name
 * is converted to UTF-16 for the wide C runtime and Win32 calls; elsewhere the bytes go straight
 * to stat, fopen and remove. file_facts reduces one stat call to the FileFacts flags that other
 * code tests.
 */
#include "file_names.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace platform {

#ifdef _WIN32
// The first call measures and the second converts; empty input, or input the call rejects, gives
// an empty string.
std::wstring wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

// With length -1 the count includes the terminator, so n <= 1 means an empty text: L"ab" gives n =
// 3 and then "ab" once the terminator is cut off.
std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return "";
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Each argument is checked with WC_ERR_INVALID_CHARS before it is converted, and the loop stops at
// the first bad one. Index 0 is the program, so "argument 1" is the command.
std::vector<std::string> utf8_arguments(std::string& error) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    if (!args) {
        error = "cannot read the command line (error " + std::to_string(GetLastError()) + ")";
        return out;
    }
    for (int i = 0; i < count && error.empty(); ++i) {
        // A lone surrogate has no UTF-8 form: it would become U+FFFD, another name.
        if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, args[i], -1, nullptr, 0, nullptr, nullptr) == 0)
            error = "argument " + std::to_string(i) + " holds a character that is not valid UTF-16 (a lone surrogate)";
        else
            out.push_back(utf8(args[i]));
    }
    LocalFree(args);
    // On error nothing partial is returned, only the message.
    if (!error.empty()) out.clear();
    return out;
}

std::string temp_file_name(const wchar_t* prefix) {
    wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
    // A return larger than the buffer means the path does not fit. Passing 0 as the unique value
    // makes GetTempFileNameW create the file.
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    if (n == 0 || n > MAX_PATH || !GetTempFileNameW(dir, prefix, 0, name)) return "";
    return utf8(name);
}

bool path_exists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// _wstati64 gives a 64-bit size; only character devices count as devices here.
FileFacts file_facts(const std::string& path) {
    FileFacts f;
    struct _stati64 st;
    if (_wstati64(wide(path).c_str(), &st) != 0) return f;
    f.exists = true;
    f.folder = (st.st_mode & _S_IFMT) == _S_IFDIR;
    f.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    f.device = (st.st_mode & _S_IFMT) == _S_IFCHR;
    f.size = static_cast<uint64_t>(st.st_size);
    return f;
}

std::FILE* open_file(const std::string& path, const char* mode) { return _wfopen(wide(path).c_str(), wide(mode).c_str()); }
bool remove_file(const std::string& path) { return _wremove(wide(path).c_str()) == 0; }
#else
// stat follows symbolic links; both character and block devices count as devices.
FileFacts file_facts(const std::string& path) {
    FileFacts f;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return f;
    f.exists = true;
    f.folder = S_ISDIR(st.st_mode);
    f.regular = S_ISREG(st.st_mode);
    f.device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
    f.size = static_cast<uint64_t>(st.st_size);
    return f;
}

std::FILE* open_file(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
bool remove_file(const std::string& path) { return std::remove(path.c_str()) == 0; }
#endif

}  // namespace platform
