// What an interrupted plothost must not leave behind. Ctrl-C, SIGTERM or SIGHUP while a job
// is being written or sent removes its temporary and spool files and closes its connection,
// then ends plothost as the signal would have (a 15 m roll leaves gigabytes otherwise).
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Files are removed on a signal from when they are added until they are let go (renamed
// into place or removed by their owner). Up to 8 at a time; false when there is no room.
bool cleanup_add_file(const std::string& path);
void cleanup_let_go(const std::string& path);
// The connection a signal closes (-1: none).
void cleanup_set_socket(intptr_t handle);

}  // namespace platform
