/*
 * Reads command inputs whole under a size limit, and writes outputs so that a failed write leaves
 * any earlier file as it was. Output's constructor settles everything once: "-" becomes STDOUT, a
 * symbolic link is followed into target_, an existing non-regular file becomes DIRECT, and
 * anything else stays REPLACE once its folder has been checked. write dispatches on that mode, and
 * REPLACE goes through replace_file, which fills a temporary name in the target's folder and
 * renames it over the target. write_with lets a writer that needs a file name fill a scratch file,
 * whose bytes then take the same path as write.
 */
#include "file_io.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "file_names.h"
#include "interrupt_cleanup.h"
#include "safe_text.h"

namespace platform {

namespace {

// Whole megabytes, truncated: 64 << 20 gives "64 MB" and 1572864 gives "1 MB"; below 1 << 20 the
// exact count is shown, e.g. "1048575 bytes".
std::string megabytes(size_t n) { return n >= (size_t{1} << 20) ? std::to_string(n >> 20) + " MB" : std::to_string(n) + " bytes"; }

// Reads errno when called, so callers take it before any later call (close, unlink) can change it.
std::string reason() { return std::strerror(errno); }

// "out/plot.hpgl" gives "out", "/plot" gives "/", and a bare "plot" gives ".".
std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_folder(const std::string& path) { return file_facts(path).folder; }

// Reads at most limit + 1 bytes, so an endless input stops at once.
std::string read_limited(std::FILE* f, const std::string& name, const char* what, size_t limit) {
    // The size is checked after each append, so an input that is too large is refused holding at
    // most one 64 KiB chunk beyond limit.
    std::string bytes;
    char buf[65536];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        bytes.append(buf, n);
        if (bytes.size() > limit) throw Error(name + " is larger than " + megabytes(limit) + ", the most plothost reads of " + what);
        // A short read means either end of file or an error; the ferror check below tells them
        // apart.
        if (n < sizeof buf) break;
    }
    if (std::ferror(f)) throw Error("cannot read " + name + ": " + reason());
    return bytes;
}

#ifndef _WIN32
std::string base_of(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// While registered, an interrupted run removes the hidden temporary; it is let go once it has been
// renamed into place or unlinked.
void track_temp(const std::string& path) { cleanup_add_file(path); }
void untrack_temp(const std::string& path) { cleanup_let_go(path); }

// Identity by device and inode, so another spelling of the path or a hard link matches; false when
// either name cannot be stat'ed.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Loops over partial writes and retries on EINTR; a write that returns 0 counts as failure so that
// the loop cannot spin forever.
bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}


// Temporary file beside the target, then rename: the old file stays whole until then.
void replace_file(const std::string& target, const std::string& shown, const std::string& bytes) {
    // For "out/plot.hpgl" this is "out/.plot.hpgl.XXXXXX". It sits in the same folder so the
    // rename stays on one file system.
    std::string temp = folder_of(target) + "/." + base_of(target) + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    // mkstemp rewrites the X's in place, which is why the name is copied into a writable,
    // NUL-terminated buffer, and it creates the file exclusively.
    int fd = mkstemp(name.data());
    if (fd < 0) throw Error("cannot write " + shown + ": " + reason());
    temp = name.data();
    track_temp(temp);
    // mkstemp creates the file 0600; fchmod gives it the old file's mode (or the umask default)
    // before the rename makes it the target.
    bool ok = write_all(fd, bytes) && fchmod(fd, new_file_mode(target)) == 0;
    std::string why = ok ? "" : reason();
    // A close error counts only when nothing failed before, so the first reason is the one
    // reported.
    if (close(fd) != 0 && ok) ok = false, why = reason();
    if (ok && rename(temp.c_str(), target.c_str()) != 0) ok = false, why = reason();
    // The temporary is unlinked on any failure and untracked on every path, so nothing is left
    // behind and cleanup never removes the renamed target.
    if (!ok) unlink(temp.c_str());
    untrack_temp(temp);
    if (!ok) throw Error("cannot write " + shown + ": " + why);
}

// Opened without O_CREAT or O_TRUNC; it is reached only for an existing device or FIFO.
void write_direct(const std::string& target, const std::string& shown, const std::string& bytes) {
    int fd = open(target.c_str(), O_WRONLY);
    if (fd < 0) throw Error("cannot write " + shown + ": " + reason());
    bool ok = write_all(fd, bytes);
    std::string why = ok ? "" : reason();
    if (close(fd) != 0 && ok) ok = false, why = reason();
    if (!ok) throw Error("cannot write " + shown + ": " + why);
}
#else
// Full paths compared without regard to case, and only when the name exists; two names that reach
// one file through a link compare unequal here.
bool same_file(const std::string& a, const std::string& b) {
    wchar_t fa[MAX_PATH], fb[MAX_PATH];
    if (!_wfullpath(fa, wide(a).c_str(), MAX_PATH) || !_wfullpath(fb, wide(b).c_str(), MAX_PATH)) return false;
    return _wcsicmp(fa, fb) == 0 && GetFileAttributesW(fa) != INVALID_FILE_ATTRIBUTES;
}

// The temporary is target plus ".part"; MoveFileExW replaces the old file only after every byte
// has been written and closed.
void replace_file(const std::string& target, const std::string& shown, const std::string& bytes) {
    std::string temp = target + ".part";
    std::FILE* f = open_file(temp, "wb");
    if (!f) throw Error("cannot write " + shown + ": " + reason());
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0) ok = false;
    if (ok && !MoveFileExW(wide(temp).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING)) ok = false;
    if (!ok) {
        remove_file(temp);
        throw Error("cannot write " + shown);
    }
}

// "wb" creates or truncates the file, unlike the POSIX write_direct.
void write_direct(const std::string& target, const std::string& shown, const std::string& bytes) {
    std::FILE* f = open_file(target, "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) throw Error("cannot write " + shown);
}
#endif

std::string read_only(const std::string& path) {
    return path + " is read-only; it is not replaced (make it writable or name another output)";
}

// On POSIX, creating the temporary in a folder needs both write and search (x) permission on it.
bool folder_writable(const std::string& folder) {
#ifdef _WIN32
    return is_folder(folder);
#else
    return is_folder(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

}  // namespace

#ifndef _WIN32
// Keeps all of the old file's permission bits, setuid, setgid and sticky included (07777). The
// umask can only be read by setting it, so it is set to 0 and put straight back: umask 022 gives
// 0644.
unsigned new_file_mode(const std::string& target) {
    struct stat st;
    if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
#endif

std::string read_input(const std::string& path, const char* what, size_t limit) {
    // Standard input has no name to stat, so only read_limited bounds it.
    if (path == "-") return read_limited(stdin, "standard input", what, limit);
    // The check refuses a large regular file before it is opened; read_limited still bounds a file
    // that grows or that stat cannot size.
    check_input(path, what, limit);
    std::FILE* f = open_file(path, "rb");
    if (!f) throw Error("cannot read " + path + ": " + reason());
    try {
        std::string bytes = read_limited(f, path, what, limit);
        std::fclose(f);
        return bytes;
    } catch (...) {
        std::fclose(f);
        throw;
    }
}

// The size is compared only for regular files, because st_size says nothing useful about a FIFO or
// a device. When stat fails, errno from it supplies the reason.
void check_input(const std::string& path, const char* what, size_t limit) {
    const FileFacts st = file_facts(path);
    if (!st.exists) throw Error("cannot read " + path + ": " + reason());
    if (st.folder) throw Error(path + " is a folder, not " + what);
    if (st.regular && st.size > limit)
        throw Error(path + " is larger than " + megabytes(limit) + " (" + std::to_string(static_cast<unsigned long long>(st.size)) +
                    " bytes), the most plothost reads of " + what);
}


Output::Output(const std::string& path, const std::vector<std::string>& inputs) : path_(path), target_(path) {
    if (path == "-") {
        mode_ = STDOUT;
        return;
    }
    // Status 2 marks it as a usage error.
    if (path.empty()) throw Error("the output needs a name", 2);
    // Checked against path_, as the user named it; same_file follows links, so a link that points
    // at an input is refused as well.
    refuse_inputs(inputs);
#ifndef _WIN32
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // The link stays; its target is what gets written (made, when it does not exist yet).
        char* real = realpath(path.c_str(), nullptr);
        if (real) {
            target_ = real;
            std::free(real);
        } else {
            // A dangling link: one level is read, and a relative target is taken from the link's
            // folder, so "out/p" pointing to "plot.hpgl" gives "out/plot.hpgl".
            char link[4096];
            ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
            if (n <= 0) throw Error("cannot write " + path + ": " + reason());
            std::string to(link, static_cast<size_t>(n));
            target_ = to[0] == '/' ? to : folder_of(path) + "/" + to;
        }
    }
    if (stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw Error(path + " is a folder; name a file to write");
        if (!S_ISREG(st.st_mode)) {
            mode_ = DIRECT;  // a device or FIFO: written into, never replaced
            if (access(target_.c_str(), W_OK) != 0) throw Error("cannot write " + path + ": " + reason());
            return;
        }
        // The rename would replace a file its owner protected (root's access() says yes).
        if (!(st.st_mode & 0222) || access(target_.c_str(), W_OK) != 0) throw Error(read_only(path));
    }
#else
    if (is_folder(path)) throw Error(path + " is a folder; name a file to write");
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) throw Error(read_only(path));
#endif
    // The folder of target_ is checked, since that is where the temporary is made and the rename
    // happens.
    std::string folder = folder_of(target_);
    if (!is_folder(folder)) throw Error("cannot write " + path + ": the folder " + folder + " does not exist");
    if (!folder_writable(folder)) throw Error("cannot write " + path + ": the folder " + folder + " is not writable");
}

// Empty names and "-" are skipped. The message names the input once when it is spelled like the
// output, and otherwise says which input it is the same file as.
void Output::refuse_inputs(const std::vector<std::string>& inputs) const {
    if (mode_ == STDOUT) return;
    for (const std::string& in : inputs)
        if (!in.empty() && in != "-" && same_file(in, path_))
            throw Error(path_ + " is " + (in == path_ ? "" : "the same file as " + in + ", ") + "one of the inputs; name another output so that it is not overwritten");
}

void Output::write(const std::string& bytes) const {
    if (mode_ == STDOUT) {
        // Flushing first keeps text printed earlier ahead of these bytes; the flush after the
        // write makes a failure show here rather than at exit.
        std::fflush(stdout);
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
            throw Error("cannot write to standard output");
        return;
    }
    if (mode_ == DIRECT) write_direct(target_, path_, bytes);
    else replace_file(target_, path_, bytes);
}

// On POSIX, mkstemp creates the scratch file under TMPDIR (or /tmp) and it is closed at once, so
// the writer gets a name that exists and that no other process has taken. Its output is read back
// with a limit of 1 << 30 bytes.
void Output::write_with(const std::function<void(const std::string& path)>& writer) const {
    // The writer fills a private scratch file, which is then written like any bytes.
#ifdef _WIN32
    std::string scratch = temp_file_name(L"ph");
    if (scratch.empty()) throw Error("cannot write " + path_ + ": no scratch file");
#else
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/plothost.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) throw Error("cannot write " + path_ + ": no scratch file: " + reason());
    close(fd);
    std::string scratch = name.data();
#endif
    try {
        writer(scratch);
        std::FILE* f = open_file(scratch, "rb");
        if (!f) throw Error("cannot write " + path_);
        std::string bytes;
        try {
            bytes = read_limited(f, scratch, "an output", size_t{1} << 30);
        } catch (...) {
            std::fclose(f);
            throw;
        }
        std::fclose(f);
        // The scratch file is removed before write, so a write failure leaves none behind; the
        // catch below then removes it again, and remove_file just returns false.
        remove_file(scratch);
        write(bytes);
    } catch (...) {
        remove_file(scratch);
        throw;
    }
}

}  // namespace platform
