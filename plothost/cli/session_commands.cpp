// identify and transcript: the driver as a host sees it.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "session/session_script.h"

namespace cli {

namespace {

// The driver's own name for itself, from its descriptor (at most 81 bytes).
std::string driver_identity(const sim::Host& host) {
    // Copies a fixed 81 bytes, then cuts at the first NUL; the string's own terminator bounds the
    // strlen when none is found within them.
    std::string identity(reinterpret_cast<const char*>(host.descriptor()), 81);
    identity.resize(std::strlen(identity.c_str()));
    return utf8(identity);
}

}  // namespace

std::string version_text(int argc, char** argv) {
    Options o;
    // Parsing starts at the third argument; only --dll with a following PATH is accepted, and
    // anything else is a status-2 error.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dll") == 0 && i + 1 < argc) o.dll = argv[++i];
        else throw Error(std::string("takes only --dll PATH, not '") + quoted(argv[i]) + "' (plothost --help)", 2);
    }
    std::string text = "plothost " PLOTHOST_VERSION "\n";
    sim::Host host(bind_driver(o));
    // The driver is loaded just to read its identity, and the DLL path is added only when one was
    // given.
    return text + "driver: " + driver_identity(host) + (o.dll.empty() ? "" : " (" + o.dll + ")") + "\n";
}

int cmd_identify(const Options& o) {
    sim::Host host(bind_driver(o));
    std::printf("driver: %s\n", driver_identity(host).c_str());
    // Three config calls in this order: an initialisation, a message load, then a second
    // initialisation that differs only in the 16-bit value at offset 4; each result is the 16-bit
    // value at offset 10.
    sim::Packet init(49);
    init.set_i16(4, 1).set_u8(7, 2);
    host.config(init);
    sim::Packet messages(50);
    host.config(messages);
    // A second initialisation now that the texts are loaded: its console text is real.
    sim::Packet check(49);
    check.set_i16(4, 2).set_u8(7, 2);
    host.config(check);
    std::printf("initialisation: result %d (a host of another kind is refused with %d)\n", init.i16(10), check.i16(10));
    for (const std::string& t : host.console_texts()) std::printf("console:%s", utf8(t).c_str());
    std::printf("\n");
    // Exit status comes from the first initialisation alone: 0 when its result is zero, otherwise
    // 1.
    return init.i16(10) == 0 ? 0 : 1;
}

int cmd_transcript(const Options& o) {
    if (o.args.size() != 1) throw Error("needs one SCRIPT file", 2);
    std::string script = read_input(o.args[0], "a session script", k_max_script);
    sim::ScriptImages images;  // outlives the host's requests
    sim::Host host(bind_driver(o));
    install_dialog_script(o, nullptr);
    try {
        // The transcript is printed only when the whole script ran; a ScriptError becomes an Error
        // prefixed with the script's path.
        std::fputs(sim::run_session_script(host, script, images).c_str(), stdout);
    } catch (const sim::ScriptError& e) {
        throw Error(o.args[0] + ": " + e.what());
    }
    return 0;
}

const Command k_identify = {
    "identify", {""},
    {"--dll"},
    "  Loads the driver, prints its identity, runs an initialisation and a message load.\n",
    cmd_identify};

const Command k_transcript = {
    "transcript", {"SCRIPT"},
    {"--dll", "--dialog"},
    "  Runs a session script (requests, stored records, faults) and prints what the\n"
    "  driver answered and sent to the host.\n",
    cmd_transcript};

}  // namespace cli
