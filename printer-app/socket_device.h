// The printer's raw port as PAPPL's "socket" device scheme, delivered by plothost's own
// raw-port sender (delivery/raw_port.h), confirmed.
//
// PAPPL opens a printer's device before the print callback and cannot be told that its
// close failed, so the scheme is ours. Opening reaches the printer once (connects and
// closes without a byte): a refused connection fails the open, and PAPPL then stops the
// printer and tries again every 5 seconds with the job kept. The print callback hands the
// finished job file to deliver_job, which sends it over a connection of its own and waits
// for the printer to close its side: only then has the printer taken every byte.
#pragma once
#include <string>

#include <pappl/pappl.h>

namespace papp {

// Registers "socket" before PAPPL adds its own (PAPPL keeps the first of a name).
void register_socket_scheme();

// Sends the job file at `path` to the device's printer and waits for its confirmation.
// "" when confirmed; else what failed. A printer that refuses the connection is waited
// for (the printer shows offline meanwhile), as PAPPL waits for a device it cannot open;
// Cancel-Job stops the wait, the sending and the wait for the confirmation at once.
std::string deliver_job(pappl_job_t* job, pappl_device_t* device, const std::string& path);

}  // namespace papp
