// Where a plotted job goes: a file, standard output, a device, or a printer's raw port
// (socket://HOST[:PORT]). The job is written to a file while the driver produces it, so a
// roll of any length takes no memory: the output's own temporary name beside it, or a
// spool file when the output cannot be taken back (a printer, standard output, a device).
// deliver() hands the job over only after the plot's checks have passed; a destination
// dropped before that removes what it wrote and sends nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "raw_port.h"

namespace delivery {

// Bytes done of the total, as a delivery moves on.
using Progress = std::function<void(uint64_t done, uint64_t total)>;

class JobDestination {
public:
    virtual ~JobDestination();
    // Before any work: a printer is reached once (connected and closed without a byte), so a
    // wrong address fails at once rather than after the plot. Throws Failure.
    virtual void check_reachable() {}
    // Appends job bytes; throws platform::Error.
    void write(const char* bytes, size_t n);
    uint64_t size() const { return size_; }
    // The file the job is written to; complete once finish_writing() has returned.
    const std::string& file() const { return file_; }
    void finish_writing();
    // Hands the finished job over: renamed into place, copied out, or sent. Throws
    // platform::Error, or Failure for a printer.
    virtual void deliver(const Progress& progress) = 0;
    virtual bool to_stdout() const { return false; }
    // Refuses a destination that is one of `inputs` (those found once the work began);
    // throws platform::Error.
    virtual void refuse_inputs(const std::vector<std::string>& /*inputs*/) const {}

protected:
    // Opens the file the job is written to: beside `target` under a hidden name, or a spool
    // file in the temporary folder when `target` is empty.
    void open_file(const std::string& target, const std::string& shown);
    void remove_file();

    std::string shown_;  // the output as the user named it
    std::string file_;
    std::FILE* f_ = nullptr;
    uint64_t size_ = 0;
};

// Checked before any work: a file as platform::Output checks it, a socket URI for its form
// (platform::Error, status 2, when malformed).
std::unique_ptr<JobDestination> open_job_destination(const std::string& where, const std::vector<std::string>& inputs,
                                                     const Limits& limits);

// Sends a finished job to a printer over one connection, confirmed; throws Failure, or
// platform::Error when the job cannot be read. The connection is the one an interrupt
// closes (plothost's signal cleanup).
void send_file(const RawPort& to, const Limits& limits, platform::InputFile& job, const Progress& progress);
// The same over a connection the caller opened (made for job.size() bytes): the job in
// pieces, then the printer's confirmation.
void send_all(Sender& sender, platform::InputFile& job, const Progress& progress);

}  // namespace delivery
