#include "input_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "file_io.h"
#include "file_names.h"

namespace platform {

namespace {

std::string reason() { return std::strerror(errno); }

// 64-bit positions: _FILE_OFFSET_BITS=64 makes off_t 64 bits on the i386 build; mingw
// has its own calls for them.
bool seek_to(std::FILE* f, uint64_t at) {
    if (at > static_cast<uint64_t>(INT64_MAX)) return false;
#ifdef _WIN32
    return _fseeki64(f, static_cast<int64_t>(at), SEEK_SET) == 0;
#else
    static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");
    return fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
}

bool size_of(std::FILE* f, uint64_t& size) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return false;
    int64_t end = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0) return false;
    int64_t end = ftello(f);
#endif
    if (end < 0) return false;
    size = static_cast<uint64_t>(end);
    return seek_to(f, 0);
}

bool is_regular(std::FILE* f) {
#ifdef _WIN32
    struct _stati64 st;
    return _fstati64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

bool is_folder(const std::string& path) { return file_facts(path).folder; }

bool is_device(const std::string& path) { return file_facts(path).device; }

// Copies a stream that cannot be read twice into an unnamed scratch file, which the
// system removes when it is closed.
std::FILE* spool(std::FILE* in, const std::string& name, uint64_t& size) {
#ifdef _WIN32
    // The C library's tmpfile() writes to the root of the drive, which users may not write
    // to: a scratch file in the user's temporary folder, deleted when closed ("D").
    const std::string scratch = temp_file_name(L"ph");
    std::FILE* out = scratch.empty() ? nullptr : open_file(scratch, "w+bTD");
#else
    std::FILE* out = std::tmpfile();
#endif
    if (!out) throw Error("cannot read " + name + ": no scratch file to hold it: " + reason());
    static char buf[1 << 16];
    size = 0;
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, in);
        if (n == 0) break;
        size += n;
        if (size > k_max_spooled_input) {
            std::fclose(out);
            throw Error("cannot read " + name + ": it is more than " + byte_size_text(k_max_spooled_input) +
                        ", the most plothost holds of a stream that is not a file");
        }
        if (std::fwrite(buf, 1, n, out) != n) {
            std::string why = reason();
            std::fclose(out);
            throw Error("cannot read " + name + ": copying it to a scratch file failed after " + byte_size_text(size) + ": " + why);
        }
    }
    if (std::ferror(in) || std::fflush(out) != 0 || !seek_to(out, 0)) {
        std::string why = reason();
        std::fclose(out);
        throw Error("cannot read " + name + ": " + why);
    }
    return out;
}

std::FILE* own_stream(std::FILE* f) {
#ifdef _WIN32
    int fd = _dup(_fileno(f));
    if (fd < 0) return nullptr;
    _setmode(fd, _O_BINARY);
    std::FILE* g = _fdopen(fd, "rb");
    if (!g) _close(fd);
#else
    int fd = dup(fileno(f));
    if (fd < 0) return nullptr;
    std::FILE* g = fdopen(fd, "rb");
    if (!g) close(fd);
#endif
    return g;
}

}  // namespace

std::string byte_size_text(uint64_t n) {
    const char* units[] = {"KB", "MB", "GB", "TB"};
    if (n < 1000) return std::to_string(n) + (n == 1 ? " byte" : " bytes");
    double v = static_cast<double>(n);
    int u = -1;
    while (v >= 1000 && u < 3) v /= 1000, ++u;
    char b[32];
    std::snprintf(b, sizeof b, v < 10 ? "%.1f %s" : "%.0f %s", v, units[u]);
    return b;
}

InputFile::InputFile(const std::string& path, const char* what) : name_(path == "-" ? "standard input" : path) {
    std::FILE* f = nullptr;
    if (path == "-") {
        f = stdin;
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
    } else {
        if (is_folder(path)) throw Error(path + " is a folder, not " + what);
        // A device could be endless (/dev/zero); it would be copied until the disk is full.
        if (is_device(path)) throw Error(path + " is a device, not a file; plothost reads " + what + " from a file or standard input");
        f = open_file(path, "rb");
        if (!f) throw Error("cannot read " + path + ": " + reason());
    }
    try {
        if (is_regular(f)) {
            if (!size_of(f, size_)) throw Error("cannot read " + name_ + ": " + reason());
            // Standard input redirected from a file is read through a stream of its own,
            // so that closing it here leaves stdin alone.
            f_ = f == stdin ? own_stream(stdin) : f;
            if (!f_) throw Error("cannot read " + name_ + ": " + reason());
        } else {
            f_ = spool(f, name_, size_);
            if (f != stdin) std::fclose(f);
        }
    } catch (...) {
        if (f != stdin && f != f_) std::fclose(f);
        throw;
    }
}

InputFile::~InputFile() {
    if (f_) std::fclose(f_);
}

size_t InputFile::read_at(uint64_t offset, void* out, size_t n) {
    if (offset >= size_ || n == 0) return 0;
    if (n > size_ - offset) n = static_cast<size_t>(size_ - offset);
    if (offset != pos_ && !seek_to(f_, offset)) throw Error("cannot read " + name_ + " at byte " + std::to_string(offset) + ": " + reason());
    pos_ = offset;
    size_t got = std::fread(out, 1, n, f_);
    pos_ += got;
    if (got < n && std::ferror(f_)) {
        std::clearerr(f_);
        pos_ = UINT64_MAX;  // the stream's position is unknown: seek before the next read
        throw Error("cannot read " + name_ + " at byte " + std::to_string(offset + got) + ": " + reason());
    }
    return got;
}

}  // namespace platform
