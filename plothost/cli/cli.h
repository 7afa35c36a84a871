// Shared pieces of the plothost commands: options, files, binding the driver.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "delivery/raw_port.h"
#include "platform/file_io.h"
#include "platform/safe_text.h"
#include "session/host_sim.h"

namespace cli {

using platform::Error;
using platform::check_input;
using platform::k_max_drawing;
using platform::k_max_picture;
using platform::k_max_script;
using platform::Output;
using platform::quoted;
using platform::read_input;

// An option the command does not take: one line, exit status 2 (--help shows the usage).
struct OptionRefused : Error {
    explicit OptionRefused(const std::string& what) : Error(what, 2) {}
};

struct Options {
    std::vector<std::string> args;  // positional arguments
    std::string dll;                // --dll: load a shipped binary instead of the linked driver
    std::string output;             // -o
    std::string record;             // --record: the host's stored configuration file
    std::string dialog;             // --dialog: the user's part in the driver's dialogs
    std::vector<std::string> sets;  // --set FIELD=VALUE
    double dpi = 50;                // --dpi
    int job = 0;                    // --job N: one job of a file of several (from 1; 0 all)
    std::string shots;              // --shots: where dialog-test leaves its screenshots (Windows)
    bool allow_dropped = false;     // --allow-dropped: write a job that lacks or changed something
    bool raw = false;               // --raw: record set stores what the dialog could not produce
    bool quiet = false;             // --quiet: no progress line on a terminal
    std::string to;                 // --to: where send delivers a job
    // Delivery to a printer: --timeout (connecting, and a stall while sending),
    // --confirm-timeout (the printer's close after the last byte), --no-confirm.
    int timeout_s = 30, confirm_s = 900;
    bool no_confirm = false;
    // plot, DXF drawings: the scale, placement, pens and layout.
    std::string scale, origin;      // --scale 1:N, --origin X,Y (--fit is the default)
    std::string pens;               // --pens FILE
    std::string layout;             // --layout NAME: a paper-space layout
    bool driver_line_types = false; // --driver-linetypes
    bool fit = false;               // --fit given (PDF pages plot 1:1 without it)
    // plot, PDF drawings: the pages, the password of an encrypted file, turning to the roll.
    std::string pages, password, rotate;  // --pages 2-3,5, --password TEXT, --rotate auto
};

bool input_exists(const std::string& path);
// A stored configuration: exactly 40 bytes. Throws Error.
std::string read_record(const std::string& path);

// The driver the command talks to: the linked one, or the binary named by --dll (always a
// loaded binary on Windows).
sim::DriverBinding bind_driver(const Options& o);
// The --dialog script's user actions, checked ("" without one). A `session` line naming
// `session` ("config" or "plot") is accepted and dropped; any other session or store line
// is dialog-test's and refused (Error).
std::string read_dialog_script(const Options& o, const char* session);
// Hands the --dialog script to the user of the driver's dialogs (session/dialog/dialog_user.h).
void install_dialog_script(const Options& o, const char* session);
void set_dialog_script(const std::string& script);

// "--set NAME=list": prints the names NAME takes; true when one was shown.
bool show_setting_lists(const std::vector<std::string>& sets);
// Applies NAME=VALUE settings to a record; throws Error (status 2) naming `origin`. What
// the dialog could not produce is told on stderr.
void apply_settings(uint8_t* record, const std::vector<std::string>& sets, const std::string& origin);
// Refuses a dialog script with lines no dialog user understands, before any work.
void check_dialog_script(const std::string& script, const std::string& name);

// A --record file that is named must exist (throws Error), except for a command that
// `creates` it.
void require_record(const Options& o);
// Loads the --record file into the host's store, if given (40 bytes); absent only when
// the command `creates` it.
void load_record(sim::Host& host, const Options& o, bool creates = false);
// The record a plot reads: the --record file, or the driver's own defaults for a plotter
// never configured (no --record, or one the command `creates`), with the --set edits applied.
void prepare_store(sim::Host& host, const Options& o, bool creates = false);

std::string utf8(const std::string& cp1252);

// The time limits of a delivery to a printer, from --timeout, --confirm-timeout, --no-confirm.
delivery::Limits delivery_limits(const Options& o);

}  // namespace cli
