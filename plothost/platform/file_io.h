// Reading the commands' inputs and writing their outputs without ever losing a file.
//
// Inputs are read with a size limit, so /dev/zero or a wrong file cannot exhaust memory,
// and a folder is refused by name. An output is checked before the work starts (its
// folder exists and is writable, it is not one of the inputs); a regular file is written
// through a hidden temporary name in its own folder and renamed, while a device, a FIFO
// or "-" (standard output) is written straight through and never replaced.
#pragma once
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A failure to report: one line on stderr, exit status 1 (2 for usage errors).
struct Error : std::runtime_error {
    explicit Error(const std::string& what, int status = 1) : std::runtime_error(what), status(status) {}
    int status;
};

// Size limits of the inputs read whole, in bytes. Printer jobs have none: they are read
// in pieces (input_file.h).
constexpr size_t k_max_drawing = size_t{64} << 20;
constexpr size_t k_max_script = size_t{1} << 20;
constexpr size_t k_max_picture = size_t{256} << 20;

// Reads PATH ("-": standard input) whole; `what` names it in messages ("a drawing").
// Throws Error for a missing file, a folder, or more than `limit` bytes.
std::string read_input(const std::string& path, const char* what, size_t limit);

// Checks that PATH can be read as an input without reading it: not a folder, not larger
// than `limit`. Throws Error.
void check_input(const std::string& path, const char* what, size_t limit);

#ifndef _WIN32
// The permissions a file written to `target` gets: the old file's, else 0666 less the umask.
unsigned new_file_mode(const std::string& target);
#endif

class Output {
public:
    // Checks PATH before any work; throws Error when it is one of
    // `inputs`, a folder, or in a folder that is missing or not writable.
    Output(const std::string& path, const std::vector<std::string>& inputs);
    // Throws Error when the output is one of `inputs` (files the work reads that were
    // known only once it began).
    void refuse_inputs(const std::vector<std::string>& inputs) const;
    // Writes the bytes; throws Error. A failure leaves any earlier file as it was.
    void write(const std::string& bytes) const;
    // For writers that need a file name: `writer` fills the given path, which is then
    // moved into place (or copied, for a device or standard output).
    void write_with(const std::function<void(const std::string& path)>& writer) const;
    const std::string& path() const { return path_; }
    bool to_stdout() const { return mode_ == STDOUT; }
    // How the bytes go: REPLACE writes target() through a temporary file beside it and a
    // rename; DIRECT writes into a device or FIFO; STDOUT is standard output.
    enum Mode { REPLACE, DIRECT, STDOUT };
    Mode mode() const { return mode_; }
    const std::string& target() const { return target_; }

private:
    Mode mode_ = REPLACE;
    std::string path_;    // as the user named it
    std::string target_;  // where the bytes go: a symbolic link is followed
};

}  // namespace platform
