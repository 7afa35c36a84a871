// The printer's raw port as PAPPL's "socket" device scheme, with confirmed delivery.
//
// PAPPL opens a printer's device before the print callback and cannot be told that its
// close failed, so the scheme is ours: opening connects (a refused connection makes PAPPL
// set the printer offline and retry), and the print callback hands the whole job to
// deliver_job, which sends it, half-closes and waits for the printer to close its side:
// only then has the printer taken every byte.
#pragma once
#include <functional>
#include <string>

#include <pappl/pappl.h>

namespace papp {

// Registers "socket" before PAPPL adds its own (PAPPL keeps the first of a name).
void register_socket_scheme();

// Sends `job` over the device's connection (connecting again when an earlier job finished
// it) and waits for the printer's confirmation. "" when confirmed; else what failed.
// `canceled` is polled while sending and waiting; a canceled delivery stops at once.
std::string deliver_job(pappl_device_t* device, const std::string& job, const std::function<bool()>& canceled);

}  // namespace papp
