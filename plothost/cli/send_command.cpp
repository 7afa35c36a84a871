// send: a job file to a printer's raw port.
#include <cstdio>

#include "commands.h"
#include "delivery/job_destination.h"
#include "job/job_reader.h"

namespace cli {

int cmd_send(const Options& o) {
    if (o.args.size() != 1 || o.to.empty()) throw Error("needs one JOB file and --to socket://HOST[:PORT]", 2);
    if (!delivery::is_socket_uri(o.to))
        throw Error("--to needs socket://HOST[:PORT] (the printer's raw port, " + std::to_string(delivery::k_raw_port) + " by default)", 2);
    std::unique_ptr<delivery::JobDestination> to = delivery::open_job_destination(o.to, {}, show_send_progress);
    std::string bytes = read_input(o.args[0], "a printer job", k_max_job);
    if (bytes.empty()) throw Error(o.args[0] + " is empty; nothing sent");
    job::Job j = job::read_job(bytes);
    if (j.language == job::Language::UNKNOWN) throw Error(o.args[0] + " is neither PJL nor QDPX; nothing sent");
    if (j.truncated && !o.allow_dropped) throw Error(o.args[0] + " is cut short; nothing sent (--allow-dropped sends it anyway)");
    to->write(bytes);
    std::printf("sent %s (%zu bytes) to %s\n", o.args[0].c_str(), bytes.size(), o.to.substr(9).c_str());
    return 0;
}

const Command k_send = {
    "send", {"JOB"},
    {"!--to", "--allow-dropped"},
    "  Sends a job to a printer's raw port (9100 unless PORT is given) over one TCP\n"
    "  connection, with a progress line; fails when the printer refuses or drops it.\n",
    cmd_send};

}  // namespace cli
