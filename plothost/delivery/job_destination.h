// Where a plotted job goes: a file (written safely, see platform/file_io.h) or a printer's raw
// port, socket://HOST[:PORT], where printers of this class take a job as plain bytes.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace delivery {

class JobDestination {
public:
    virtual ~JobDestination() = default;
    virtual void write(const std::string& job) = 0;  // throws platform::Error
    virtual bool to_stdout() const { return false; }
    // Refuses a destination that is one of `inputs` (those found once the work began);
    // throws platform::Error.
    virtual void refuse_inputs(const std::vector<std::string>& /*inputs*/) const {}
};

// Told how far a job has gone: where to, bytes sent so far, bytes in all.
using Progress = std::function<void(const std::string& where, size_t done, size_t total)>;

// Checked before any work: a file as Output checks it, a socket URI for its form.
std::unique_ptr<JobDestination> open_job_destination(const std::string& where, const std::vector<std::string>& inputs,
                                                     const Progress& progress = {});

constexpr int k_raw_port = 9100;

bool is_socket_uri(const std::string& where);
// socket://HOST[:PORT]; throws Error (status 2) for a malformed one.
void parse_socket_uri(const std::string& uri, std::string& host, int& port);
// Sends the bytes over one TCP connection, telling `progress` (when given) after each
// piece; throws Error when the connection is refused, fails or is dropped before every
// byte is taken.
void send_to_socket(const std::string& host, int port, const std::string& bytes, const Progress& progress = {});

}  // namespace delivery
