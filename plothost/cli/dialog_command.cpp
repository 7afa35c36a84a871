// dialog-test: a configuration-time or plot-time session whose dialogs a script works, and
// what the user saw. The same script and the same transcript on both builds: the headless
// dialogs on Linux, the real ones of wfdrv_s.dll on Windows (under Wine in the tests).
#include <cstdio>
#include <memory>
#include <sstream>

#include "commands.h"
#include "config/config_record.h"
#include "session/config_session.h"
#include "session/dialog/dialog_user.h"
#include "session/plot_session.h"
#include "session/record/record_fields.h"
#include "session/session_script.h"

namespace cli {

namespace {

struct DialogTest {
    bool plot = false;            // "session plot": configuration, then a plot through request 46
    std::string store;            // "store HEX": the host's stored record before the session
    std::string actions;          // everything else: the user's part
};

// Reads the script one line at a time, counting lines from 1 for its error messages. A "session"
// or "store" line sets its field, and a later one of the same kind replaces an earlier one. Every
// other line, blank ones included, is kept for the dialog user with its newline.
DialogTest parse_dialog_test(const std::string& path) {
    DialogTest t;
    std::istringstream in(read_input(path, "a dialog script", k_max_script));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "session") {
            std::string kind;
            words >> kind;
            if (kind != "config" && kind != "plot") throw Error(path + ":" + std::to_string(n) + ": session config or session plot");
            t.plot = kind == "plot";
        } else if (first == "store") {
            std::string hex, part;
            while (words >> part) hex += part;
            // The hex may be split into words ("store 0a 1B ..."), since the words are joined
            // first. It must come to exactly 80 digits, two per byte.
            if (hex.size() != 80 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                throw Error(path + ":" + std::to_string(n) + ": store needs the 40 bytes of a record in hex");
            t.store = hex;
        } else {
            t.actions += line + "\n";
        }
    }
    return t;
}

// Takes the job text from the first "BP" through the next ";IN;", so "xBPA;IN;PA" gives "BPA;IN;".
// If either is missing it gives "(none)".
std::string begin_plot_line(const std::string& job) {
    size_t at = job.find("BP");
    size_t end = at == std::string::npos ? at : job.find(";IN;", at);
    return end == std::string::npos ? "(none)" : job.substr(at, end + 4 - at);
}

}  // namespace

// The steps run in a fixed order. The output is opened before the driver is bound, and the dialog
// user starts before any session. The stored record is loaded before the configuration session
// reads it. Both sessions finish before the user's record is taken.
int cmd_dialog_test(const Options& o) {
    if (o.args.size() != 1) throw Error("needs one SCRIPT file", 2);
    DialogTest t = parse_dialog_test(o.args[0]);
    std::unique_ptr<Output> file;
    // The script is named as an input, so -o cannot name the file being read.
    if (!o.output.empty()) file = std::make_unique<Output>(o.output, std::vector<std::string>{o.args[0]});
    sim::Host host(bind_driver(o));
    sim::dialog_user_start(t.actions, o.shots);
    if (!t.store.empty()) {
        // Byte k is hex digits 2k and 2k+1, so "ff" becomes 255.
        for (int k = 0; k < CONFIG_RECORD_SIZE; ++k) host.store.record[k] = static_cast<uint8_t>(std::stoi(t.store.substr(2 * k, 2), nullptr, 16));
        host.store.present = true;
    }
    sim::run_config_session(host);
    if (t.plot) {
        sim::PlotSetup setup;
        setup.plot_dialog = true;
        // Setting plot_dialog makes the plot-time dialog run, so the script can work it.
        sim::run_plot_session(host, setup, {sim::op_move(0, 0), sim::op_draw(1016, 1016)});
    }
    sim::DialogRecord r = sim::dialog_user_finish();

    // The transcript goes in this order: the dialogs seen, message boxes, snapshots, the stored
    // record, the begin-plot line (plot only), then errors.
    std::string out = "dialogs:";
    for (const std::string& d : r.dialogs) out += " " + d;
    out += "\n";
    for (const std::string& b : r.boxes) out += "box " + b + "\n";
    for (const std::string& s : r.snapshots) out += s;
    out += "stored record:\n" + sim::record_show(host.store.record);
    if (t.plot) out += "begin plot: " + begin_plot_line(host.job) + "\n";
    for (const std::string& e : r.errors) out += "error: " + e + "\n";
    if (o.output.empty()) std::fputs(out.c_str(), stdout);
    else file->write(out);
    // Any error the dialog user recorded makes the exit status 1, even though the transcript is
    // still written.
    return r.errors.empty() ? 0 : 1;
}

const Command k_dialog_test = {
    "dialog-test", {"SCRIPT"},
    {"-o FILE", "--shots", "--dll"},
    "  A configuration session (\"session plot\": and then a plot) whose dialogs the\n"
    "  script works as a user; prints what the user saw and the stored record. The\n"
    "  Linux build and the real DLL under Wine give the same text for one script.\n",
    cmd_dialog_test};

}  // namespace cli
