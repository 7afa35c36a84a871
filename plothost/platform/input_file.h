// A file read in pieces at 64-bit offsets, so that a job of any length is read in bounded
// memory on both builds (size_t and long are 32 bits on each).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Standard input or a pipe that is not a regular file is copied to an unnamed scratch
// file first (so that it can be read twice); a copy stops at this size.
constexpr uint64_t k_max_spooled_input = uint64_t{64} << 30;

class InputFile {
public:
    // Opens PATH ("-": standard input); `what` names it in messages ("a printer job").
    // Throws Error for a missing file, a folder, or a read or copy that fails.
    InputFile(const std::string& path, const char* what);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    uint64_t size() const { return size_; }
    const std::string& name() const { return name_; }
    // Reads up to n bytes at `offset`; fewer only at the end of the file. Throws Error
    // when the read fails.
    size_t read_at(uint64_t offset, void* out, size_t n);

private:
    std::FILE* f_ = nullptr;
    std::string name_;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;  // where the next fread reads, so that reading on needs no seek
};

// 1234567 -> "1.2 MB", 800 -> "800 bytes": sizes in messages and progress lines.
std::string byte_size_text(uint64_t n);

}  // namespace platform
