#include "socket_device.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "delivery/job_destination.h"
#include "delivery/raw_port.h"
#include "platform/file_io.h"
#include "platform/input_file.h"

namespace papp {

namespace {

// PAPPL opens the device with the printer locked: a printer that does not answer must not
// hold every IPP request about it for long.
constexpr int k_open_timeout_s = 10;
// How often a printer that refuses the connection is tried again (PAPPL's own interval).
constexpr int k_retry_s = 5;

struct Port {
    delivery::RawPort to;
    // PAPPL 1.3.1 can start a printer's next job while one is still printing on the same
    // device: deliveries take turns, so the printer gets its jobs in order.
    std::mutex turn;
};

bool socket_open(pappl_device_t* device, const char* device_uri, const char*) {
    auto* port = new Port;
    std::string why;
    if (!delivery::parse_socket_uri(device_uri ? device_uri : "", port->to, why)) {
        papplDeviceError(device, "Bad device URI '%s': %s.", device_uri ? device_uri : "", why.c_str());
        delete port;
        return false;
    }
    try {
        delivery::Limits limits;
        limits.timeout_s = k_open_timeout_s;
        delivery::probe(port->to, limits);
    } catch (const delivery::Failure& e) {
        papplDeviceError(device, "%s", e.what());
        delete port;
        return false;
    }
    papplDeviceSetData(device, port);
    return true;
}

void socket_close(pappl_device_t* device) {
    delete static_cast<Port*>(papplDeviceGetData(device));
    papplDeviceSetData(device, nullptr);
}

// Everything goes through deliver_job; bytes written the ordinary way would bypass the
// confirmation, so they are refused.
ssize_t socket_write(pappl_device_t*, const void*, size_t) {
    errno = EIO;
    return -1;
}

ssize_t socket_read(pappl_device_t*, void*, size_t) { return 0; }

pappl_preason_t socket_status(pappl_device_t*) { return PAPPL_PREASON_NONE; }

// The printer's "offline" reason while a delivery waits for it, cleared however the wait ends.
class Offline {
public:
    explicit Offline(pappl_printer_t* printer) : printer_(printer) {}
    ~Offline() { set(false); }
    void set(bool on) {
        if (on == on_) return;
        on_ = on;
        papplPrinterSetReasons(printer_, on ? PAPPL_PREASON_OFFLINE : PAPPL_PREASON_NONE, on ? PAPPL_PREASON_NONE : PAPPL_PREASON_OFFLINE);
    }
    bool on() const { return on_; }

private:
    pappl_printer_t* printer_;
    bool on_ = false;
};

}  // namespace

void register_socket_scheme() {
    papplDeviceAddScheme("socket", PAPPL_DEVTYPE_SOCKET, nullptr, socket_open, socket_close, socket_read, socket_write,
                         socket_status, nullptr);
}

std::string deliver_job(pappl_job_t* job, pappl_device_t* device, const std::string& path) {
    auto* port = device ? static_cast<Port*>(papplDeviceGetData(device)) : nullptr;
    if (!port) return "the printer's device is not a raw port (socket://HOST[:PORT])";
    std::lock_guard<std::mutex> hold(port->turn);
    delivery::Limits limits;
    limits.canceled = [job] { return papplJobIsCanceled(job); };
    Offline offline(papplJobGetPrinter(job));
    try {
        platform::InputFile file(path, "the spooled job");
        for (;;) {
            try {
                delivery::Sender sender(port->to, limits, file.size());
                offline.set(false);
                delivery::send_all(sender, file, nullptr);
                return "";
            } catch (const delivery::Failure& e) {
                if (e.canceled) return "canceled";
                if (e.phase != delivery::Phase::CONNECTING) return e.what();
                // The printer went away after the device was opened: the plotted job
                // waits for it, as a job whose device cannot be opened does.
                if (!offline.on())
                    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s; trying again every %d seconds.", e.what(), k_retry_s);
                offline.set(true);
                for (int k = 0; k < k_retry_s * 5; ++k) {
                    if (papplJobIsCanceled(job)) return "canceled";
                    usleep(200000);
                }
            }
        }
    } catch (const platform::Error& e) {
        return e.what();
    }
}

}  // namespace papp
