// File names as plothost holds them: UTF-8 on both builds. On Windows the command line is
// read as UTF-16 and turned into UTF-8 once (utf8_arguments, in main); the system gets
// every name back as UTF-16 through the calls here, so any name the user can type is
// found, not only those the ANSI code page spells. On Linux names are bytes, passed on as
// they are.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// What stat says of a name; `exists` false when it says nothing (errno tells why).
struct FileFacts {
    bool exists = false, folder = false, regular = false, device = false;
    uint64_t size = 0;
};
FileFacts file_facts(const std::string& path);

// fopen, with the name as UTF-16 on Windows.
std::FILE* open_file(const std::string& path, const char* mode);
// remove, likewise; true when the file is gone.
bool remove_file(const std::string& path);

#ifdef _WIN32
// UTF-8 to UTF-16 and back, for the system's wide calls.
std::wstring wide(const std::string& utf8);
std::string utf8(const wchar_t* text);

// The arguments as the user typed them, as UTF-8, from the UTF-16 command line; empty
// with `error` set when one is not valid UTF-16 (an unpaired surrogate), naming it.
std::vector<std::string> utf8_arguments(std::string& error);

// A new empty file in the user's temporary folder (GetTempFileName), its name as UTF-8,
// or "" when none can be made.
std::string temp_file_name(const wchar_t* prefix);

// The folder or file exists (GetFileAttributes).
bool path_exists(const std::string& path);
#endif

}  // namespace platform
