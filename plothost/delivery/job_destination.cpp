/*
 * Writes a job to a temporary file while it is produced, then hands it over in deliver(). A file
 * output that can be replaced gets a hidden sibling that is renamed over the target. Standard
 * output, a device or a socket get a spool file that is copied or sent, then removed. Every
 * temporary file is registered with the interrupt cleanup and released once it is renamed or
 * removed. The destructor removes whatever is left, so a destination dropped before deliver()
 * leaves nothing behind. send_file and send_all move a finished file to a Sender in 1 MiB pieces.
 */
#include "job_destination.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/file_io.h"
#include "platform/file_names.h"
#include "platform/interrupt_cleanup.h"
#include "platform/safe_text.h"

namespace delivery {

using platform::Error;
using platform::Output;

namespace {

std::string reason() { return std::strerror(errno); }

constexpr size_t PIECE = size_t{1} << 20;  // what one read or send moves at a time

// A private new file: `pattern` ends in XXXXXX on Linux; the name made, or empty.
std::string make_file(const std::string& pattern, std::FILE*& f) {
#ifdef _WIN32
    // On Windows a given pattern is opened as the name itself, with no random part; an empty
    // pattern asks for a temporary name.
    std::string name = pattern.empty() ? platform::temp_file_name(L"phj") : pattern;
    if (name.empty()) return "";
    f = platform::open_file(name, "wb");
    return f ? name : "";
#else
    std::string p = pattern;
    if (p.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        // An empty or unset TMPDIR falls back to /tmp.
        p = std::string(tmp && *tmp ? tmp : "/tmp") + "/plothost-job.XXXXXX";
    }
    std::vector<char> name(p.begin(), p.end());
    name.push_back('\0');
    // mkstemp fills in the XXXXXX in place, so `name` holds the real path afterwards.
    const int fd = mkstemp(name.data());
    if (fd < 0) return "";
    f = fdopen(fd, "wb");
    // When fdopen fails, the descriptor is closed and the file unlinked, so nothing is left
    // behind.
    if (!f) {
        close(fd);
        unlink(name.data());
        return "";
    }
    return name.data();
#endif
}

std::string folder_and_hidden(const std::string& target) {
    const size_t slash = target.find_last_of("/\\");
    // Examples: "/out/job.prn" gives "/out/.job.prn.XXXXXX"; "/job.prn" (slash at 0) gives
    // "/.job.prn.XXXXXX"; "job.prn" gives "./.job.prn.XXXXXX". Staying in the target's folder
    // keeps the later rename on one file system.
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
#ifdef _WIN32
    return target + ".part";
#else
    return (folder == "/" ? "" : folder) + "/." + base + ".XXXXXX";
#endif
}

// Copies a finished job file to an open stream (standard output, a device).
void copy_file(const std::string& from, std::FILE* to, const std::string& shown, uint64_t total, const Progress& progress) {
    std::FILE* in = platform::open_file(from, "rb");
    if (!in) throw Error("cannot read the job back from " + from + ": " + reason());
    std::vector<char> buf(PIECE);
    uint64_t done = 0;
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (n == 0) break;
        // A short write stops the copy at once; the byte count reached goes into the error.
        if (std::fwrite(buf.data(), 1, n, to) != n) {
            ok = false;
            break;
        }
        done += n;
        if (progress) progress(done, total);
    }
    // A read error is only checked after the loop; write failures are reported first, and a count
    // short of `total` is treated as a read failure.
    const bool read_ok = !std::ferror(in);
    std::fclose(in);
    if (ok && std::fflush(to) != 0) ok = false;
    if (!ok) throw Error("cannot write " + shown + ": " + reason() + " (" + std::to_string(done) + " of " + std::to_string(total) + " bytes written)");
    if (!read_ok || done != total) throw Error("cannot read the job back from " + from);
}

class FileDestination : public JobDestination {
public:
    FileDestination(const std::string& path, const std::vector<std::string>& inputs) : out_(path, inputs) {
        shown_ = path;
        // Only REPLACE outputs get a hidden file beside the target; the other modes spool to the
        // temporary folder.
        open_file(out_.mode() == Output::REPLACE ? out_.target() : "", path);
    }
    bool to_stdout() const override { return out_.to_stdout(); }
    void refuse_inputs(const std::vector<std::string>& inputs) const override { out_.refuse_inputs(inputs); }

    void deliver(const Progress& progress) override {
        finish_writing();
        if (out_.mode() == Output::REPLACE) return rename_into_place();
        if (out_.mode() == Output::STDOUT) {
            // Standard output is flushed first, so text already buffered there comes out ahead of
            // the job bytes.
            std::fflush(stdout);
            copy_file(file_, stdout, "standard output", size_, progress);
        } else {
            std::FILE* dev = platform::open_file(out_.target(), "wb");
            if (!dev) throw Error("cannot write " + shown_ + ": " + reason());
            try {
                copy_file(file_, dev, shown_, size_, progress);
            } catch (...) {
                std::fclose(dev);
                throw;
            }
            if (std::fclose(dev) != 0) throw Error("cannot write " + shown_ + ": " + reason());
        }
        // The spool file is removed only after a successful copy; on failure the destructor
        // removes it.
        remove_file();
    }

private:
    void rename_into_place() {
#ifdef _WIN32
        if (!MoveFileExW(platform::wide(file_).c_str(), platform::wide(out_.target()).c_str(), MOVEFILE_REPLACE_EXISTING))
            throw Error("cannot write " + shown_);
#else
        // mkstemp creates the file private, so its mode is set to the mode a new output would get
        // before the rename replaces the target.
        if (chmod(file_.c_str(), platform::new_file_mode(out_.target())) != 0 || rename(file_.c_str(), out_.target().c_str()) != 0)
            throw Error("cannot write " + shown_ + ": " + reason());
#endif
        // Released from cleanup and cleared, so neither an interrupt nor the destructor deletes
        // the delivered output.
        platform::cleanup_let_go(file_);
        file_.clear();
    }

    Output out_;
};

class SocketDestination : public JobDestination {
public:
    SocketDestination(const std::string& uri, const Limits& limits) : limits_(limits) {
        shown_ = uri;
        std::string why;
        // A malformed URI fails here with status 2, before any spool file exists.
        if (!parse_socket_uri(uri, to_, why)) throw Error("'" + platform::quoted(uri) + "': " + why, 2);
        open_file("", uri);
    }
    void check_reachable() override { probe(to_, limits_); }
    void deliver(const Progress& progress) override {
        finish_writing();
        {
            // The input is scoped so it is closed before the spool file is removed.
            platform::InputFile job(file_, "the spooled job");
            send_file(to_, limits_, job, progress);
        }
        remove_file();
    }

private:
    RawPort to_;
    Limits limits_;
};

}  // namespace

JobDestination::~JobDestination() { remove_file(); }

void JobDestination::open_file(const std::string& target, const std::string& shown) {
    file_ = make_file(target.empty() ? "" : folder_and_hidden(target), f_);
    // An empty target means a spool file, which the message says.
    if (file_.empty()) throw Error("cannot write " + shown + ": " + (target.empty() ? "no spool file: " : "") + reason());
    platform::cleanup_add_file(file_);
}

void JobDestination::write(const char* bytes, size_t n) {
    // Writing after finish_writing is an error, since `f_` is null by then.
    if (!f_) throw Error("cannot write " + shown_ + ": the job is already complete");
    if (std::fwrite(bytes, 1, n, f_) != n) throw Error("cannot write " + shown_ + ": " + reason());
    size_ += n;
}

void JobDestination::finish_writing() {
    if (!f_) return;
    const bool ok = std::fflush(f_) == 0;
    // The flush's errno is captured before fclose can overwrite it.
    const std::string why = ok ? "" : reason();
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    if (!ok || !closed) throw Error("cannot write " + shown_ + ": " + (ok ? reason() : why));
}

void JobDestination::remove_file() {
    // Closes any open stream before removing the file; it does nothing once the file has been
    // renamed or removed.
    if (f_) std::fclose(f_), f_ = nullptr;
    if (file_.empty()) return;
    platform::remove_file(file_);
    platform::cleanup_let_go(file_);
    file_.clear();
}

std::unique_ptr<JobDestination> open_job_destination(const std::string& where, const std::vector<std::string>& inputs,
                                                     const Limits& limits) {
    if (is_socket_uri(where)) return std::make_unique<SocketDestination>(where, limits);
    return std::make_unique<FileDestination>(where, inputs);
}

void send_file(const RawPort& to, const Limits& limits, platform::InputFile& job, const Progress& progress) {
    struct Forget {
        // Clears the interrupt's socket on every exit from send_file, exceptions included.
        ~Forget() { platform::cleanup_set_socket(-1); }
    } forget;
    Sender sender(to, limits, job.size());
    platform::cleanup_set_socket(sender.handle());
    send_all(sender, job, progress);
}

void send_all(Sender& sender, platform::InputFile& job, const Progress& progress) {
    std::vector<char> buf(PIECE);
    while (sender.sent() < job.size()) {
        // Reads at the offset already sent, so the position always matches what the printer has; a
        // zero read means the file is shorter than its recorded size.
        const size_t n = job.read_at(sender.sent(), buf.data(), buf.size());
        if (n == 0)
            throw Error("cannot read " + job.name() + ": it ended at " + std::to_string(sender.sent()) + " of " +
                        std::to_string(job.size()) + " bytes while it was sent");
        sender.send(buf.data(), n);
        if (progress) progress(sender.sent(), job.size());
    }
    // Waits for the printer's confirmation only after every byte has gone.
    sender.finish();
}

}  // namespace delivery
