// Where a job's bytes come from: a file read in pieces, or bytes in memory. The reader
// asks for pieces at 64-bit offsets, so a job may be longer than memory and than 4 GiB.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/input_file.h"

namespace job {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Copies up to n bytes from `offset`; fewer only at the end. May throw platform::Error.
    virtual size_t read_at(uint64_t offset, void* out, size_t n) = 0;
    // The bytes themselves when they are all in memory; nullptr otherwise.
    virtual const char* contiguous() const { return nullptr; }
};

// Bytes held by the caller, who keeps them alive while the source is read.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(const std::string& bytes) : b_(bytes) {}
    uint64_t size() const override { return b_.size(); }
    size_t read_at(uint64_t offset, void* out, size_t n) override {
        if (offset >= b_.size()) return 0;
        n = std::min<size_t>(n, b_.size() - static_cast<size_t>(offset));
        std::memcpy(out, b_.data() + offset, n);
        return n;
    }
    const char* contiguous() const override { return b_.data(); }

private:
    const std::string& b_;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(platform::InputFile& f) : f_(f) {}
    uint64_t size() const override { return f_.size(); }
    size_t read_at(uint64_t offset, void* out, size_t n) override { return f_.read_at(offset, out, n); }

private:
    platform::InputFile& f_;
};

// The bytes [from, to) of another source, read as a source of their own: one job of a
// file that holds several (find_jobs in job_reader.h tells where each lies).
class RangeSource : public ByteSource {
public:
    RangeSource(ByteSource& s, uint64_t from, uint64_t to)
        : s_(s), from_(std::min(from, s.size())), size_(std::min(to, s.size()) > from_ ? std::min(to, s.size()) - from_ : 0) {}
    uint64_t size() const override { return size_; }
    size_t read_at(uint64_t offset, void* out, size_t n) override {
        if (offset >= size_) return 0;
        if (n > size_ - offset) n = static_cast<size_t>(size_ - offset);
        return s_.read_at(from_ + offset, out, n);
    }
    const char* contiguous() const override {
        const char* p = s_.contiguous();
        return p ? p + from_ : nullptr;
    }

private:
    ByteSource& s_;
    uint64_t from_, size_;
};

}  // namespace job
