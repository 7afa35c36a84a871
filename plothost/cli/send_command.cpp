// send: a job file to a printer's raw port, confirmed by the printer.
#include <cstdio>

#include "commands.h"
#include "delivery/job_destination.h"
#include "job/byte_source.h"
#include "job/job_reader.h"
#include "progress.h"

namespace cli {

namespace {

// A job that is not one, or does not end as a job ends, never reaches a printer: it is read
// through once, raster data passed over, before the first byte is sent.
void check_sendable(platform::InputFile& in, const Options& o) {
    // An empty file is refused before any parsing.
    if (in.size() == 0) throw Error(in.name() + " is empty; nothing sent");
    job::FileSource source(in);
    // The reader walks every item to the end only to reach the end state that ending_problem
    // inspects; progress follows its position against the file size.
    job::ItemReader reader(source, job::ReadOptions{false});
    // An unrecognised language stops here, before the full read.
    if (reader.language() == job::Language::UNKNOWN) throw Error(in.name() + " is neither PJL nor QDPX; nothing sent");
    Progress progress("checking " + in.name(), o.quiet);
    for (job::Item item; reader.next(item);) progress.update(reader.position(), reader.size());
    progress.finish();
    // An ending problem is fatal unless --allow-dropped is set, and in either case this happens
    // before any connection is opened.
    const std::string problem = job::ending_problem(reader);
    if (!problem.empty() && !o.allow_dropped) throw Error(in.name() + " " + problem + "; nothing sent (--allow-dropped sends it anyway)");
}

}  // namespace

int cmd_send(const Options& o) {
    // Anything other than exactly one argument is a usage error with status 2.
    if (o.args.size() != 1) throw Error("needs one JOB file (- for standard input) and --to socket://HOST[:PORT]", 2);
    delivery::RawPort to;
    std::string why;
    // A malformed URI is also status 2, and the message names the default raw port.
    if (!delivery::parse_socket_uri(o.to, to, why))
        throw Error("--to '" + quoted(o.to) + "': " + why + " (the printer's raw port, " + std::to_string(delivery::RAW_PORT) +
                        " unless PORT is given)",
                    2);
    platform::InputFile in(o.args[0], "a printer job");  // standard input is spooled first
    // The job is checked before the sending progress line exists and before any connection is
    // made.
    check_sendable(in, o);
    Progress progress("sending to " + to.where(), o.quiet);
    // The progress callback receives bytes sent against the file size.
    delivery::send_file(to, delivery_limits(o), in, [&](uint64_t done, uint64_t total) { progress.update(done, total); });
    progress.finish();
    // Reached only when send_file returned without throwing; the wording depends on --no-confirm.
    std::printf("sent %s (%llu bytes) to %s%s\n", in.name().c_str(), static_cast<unsigned long long>(in.size()), to.where().c_str(),
                o.no_confirm ? ", not waiting for the printer to confirm (--no-confirm)" : ", confirmed by the printer");
    return 0;
}

const Command k_send = {
    "send", {"JOB"},
    {"!--to", "--timeout", "--confirm-timeout", "--no-confirm", "--allow-dropped", "--quiet"},
    "  Sends a job (- reads it from standard input) to a printer's raw port (9100 unless\n"
    "  PORT is given) over one TCP connection. It is sent only when it reads as a whole job,\n"
    "  and counts as delivered when the printer closes the connection after the last byte.\n"
    "  --timeout bounds connecting and any stall while sending (30 s); --confirm-timeout\n"
    "  bounds the wait for the printer's close (900 s: some printers close only when they\n"
    "  have printed); --no-confirm does not wait. Exit 1: not delivered (the message says\n"
    "  the phase and how many bytes went); exit 3: all sent but not confirmed in time, the\n"
    "  job may still print, so do not simply send it again.\n",
    cmd_send};

}  // namespace cli
