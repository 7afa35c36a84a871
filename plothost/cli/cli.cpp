/*
 * Turns a command line into Options, builds each command's usage text, and prepares what a command
 * runs on: the driver binding, the host's stored configuration record and the scripted dialog
 * user. Every command shares one option table (k_options); a command's own list picks which of
 * those options it accepts, which are required, and what their value is called in usage.
 * parse_options fills Options, then bind_driver loads or links the driver. prepare_store fills the
 * host's record from --record, or else from a default configuration session, and then applies
 * --set and --paper. Dialog scripts are read, stripped of their session line and checked in full
 * before the dialog user starts.
 */
#include "cli.h"
#include "commands.h"
#include "config/config_record.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "dialog_script.h"
#include "platform/file_names.h"
#include "session/config_session.h"
#include "session/dialog/dialog_user.h"
#include "session/record/record_fields.h"
#include "session/record/record_names.h"

#ifndef _WIN32
#include "session/in_process.h"
#endif

namespace cli {

namespace {

// Every option of every command: its name, the value it takes (shown in usage; null for
// a switch) and where it lands.
struct OptionSpec {
    // Exact text matched against argv, so "-o" and "--record" are looked up verbatim, with no
    // prefix matching.
    const char* name;
    // parse_options reads a null value as a switch: nothing is taken from argv. Any other value
    // makes the next argument this option's value.
    const char* value;
    const char* repeat;  // "..." when it may be given again, else ""
    // Called once per occurrence. Repeatable options such as --set append, and the others
    // overwrite a field.
    void (*apply)(Options&, const std::string&);
};

// A time limit in whole seconds, 1 second to a day.
int seconds(const char* name, const std::string& v) {
    // strtol's end pointer must reach the terminator, so "30s" is refused (end points at 's'), and
    // so is "0" (below 1). The thrown Error carries exit code 2.
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < 1 || n > 86400) throw Error(std::string(name) + " needs whole seconds from 1 to 86400, not '" + quoted(v) + "'", 2);
    return static_cast<int>(n);
}

// --scale PAPER:DRAWING as CAD plots write it: 1:50 (or 1=50) draws 1 mm for 50 drawing
// units, 50:1 enlarges. A bare number is refused: "50" is as often meant 1:50 as 50:1.
// Kept as "A:B" with both numbers checked.
std::string scale_ratio(const std::string& v) {
    // The first ':' or '=' splits the value, e.g. "1=50" splits at index 1 into "1" and "50",
    // which are returned as "1:50".
    const size_t sep = v.find_first_of(":=");
    auto number = [&](const std::string& w) {
        char* end = nullptr;
        const double n = std::strtod(w.c_str(), &end);
        // Each side keeps the text as typed, so "01:50" stays "01:50". "0:50", "1:inf", "1:" and
        // "1:2e7" are all refused.
        if (w.empty() || *end || !std::isfinite(n) || !(n > 0) || n > 1e6)
            throw Error("--scale " + quoted(v) + ": both numbers must be above 0 (and at most 1000000), as in 1:50", 2);
        return w;
    };
    if (sep == std::string::npos) {
        if (v.empty()) throw Error("--scale needs PAPER:DRAWING, as in 1:50", 2);
        throw Error("--scale " + quoted(v) + " is ambiguous: write 1:" + quoted(v) + " to draw 1 mm for each " + quoted(v) +
                        " drawing units, or " + quoted(v) + ":1 to enlarge",
                    2);
    }
    return number(v.substr(0, sep)) + ":" + number(v.substr(sep + 1));
}

// --paper NAME becomes the setting "paper=NAME" in the same list as --set, so both go through
// apply_settings together. --scale and --fit each undo the other, so whichever comes last wins.
const OptionSpec k_options[] = {
    {"-o", "OUTPUT", "", [](Options& o, const std::string& v) { o.output = v; }},
    {"--record", "FILE", "", [](Options& o, const std::string& v) { o.record = v; }},
    {"--set", "NAME=VALUE", "...", [](Options& o, const std::string& v) { o.sets.push_back(v); }},
    {"--paper", "NAME", "", [](Options& o, const std::string& v) { o.sets.push_back("paper=" + v); }},  // the paper by its name
    {"--dialog", "SCRIPT", "", [](Options& o, const std::string& v) { o.dialog = v; }},
    {"--allow-dropped", nullptr, "", [](Options& o, const std::string&) { o.allow_dropped = true; }},
    {"--dll", "PATH", "", [](Options& o, const std::string& v) { o.dll = v; }},
    {"--shots", "DIR", "", [](Options& o, const std::string& v) { o.shots = v; }},
    {"--to", "socket://HOST[:PORT]", "", [](Options& o, const std::string& v) { o.to = v; }},
    {"--raw", nullptr, "", [](Options& o, const std::string&) { o.raw = true; }},
    {"--quiet", nullptr, "", [](Options& o, const std::string&) { o.quiet = true; }},
    {"--timeout", "SECONDS", "", [](Options& o, const std::string& v) { o.timeout_s = seconds("--timeout", v); }},
    {"--confirm-timeout", "SECONDS", "", [](Options& o, const std::string& v) { o.confirm_s = seconds("--confirm-timeout", v); }},
    {"--no-confirm", nullptr, "", [](Options& o, const std::string&) { o.no_confirm = true; }},
    {"--scale", "1:N", "", [](Options& o, const std::string& v) { o.scale = scale_ratio(v), o.fit = false; }},
    {"--fit", nullptr, "", [](Options& o, const std::string&) { o.scale.clear(), o.fit = true; }},
    {"--pages", "LIST", "", [](Options& o, const std::string& v) { o.pages = v; }},
    {"--password", "TEXT", "", [](Options& o, const std::string& v) { o.password = v; }},
    {"--rotate", "auto", "", [](Options& o, const std::string& v) { o.rotate = v; }},
    {"--job", "N", "", [](Options& o, const std::string& v) {
         // Accepts 1 to 100000 and nothing with trailing characters, e.g. "3" gives job 3 and "3a"
         // is refused.
         char* end = nullptr;
         const long n = std::strtol(v.c_str(), &end, 10);
         if (v.empty() || *end || n < 1 || n > 100000) throw Error("--job needs a job number from 1", 2);
         o.job = static_cast<int>(n);
     }},
    {"--origin", "X,Y", "", [](Options& o, const std::string& v) { o.origin = v; }},
    {"--pens", "FILE", "", [](Options& o, const std::string& v) { o.pens = v; }},
    {"--layout", "NAME", "", [](Options& o, const std::string& v) { o.layout = v; }},
    {"--driver-linetypes", nullptr, "", [](Options& o, const std::string&) { o.driver_line_types = true; }},
    {"--dpi", "N", "", [](Options& o, const std::string& v) {
         // The whole value must parse as a number: "300dpi" is refused because end stops at 'd'.
         char* end = nullptr;
         o.dpi = std::strtod(v.c_str(), &end);
         if (v.empty() || *end) throw Error("--dpi needs a number", 2);
     }},
};

// Linear search of the table, giving null for a name it does not hold.
const OptionSpec* find_option(const std::string& name) {
    for (const OptionSpec& s : k_options)
        if (name == s.name) return &s;
    return nullptr;
}

// One entry of a command's option list: "[!]NAME [VALUE]".
struct Taken {
    bool required = false;
    std::string name, value;
};

// Splits a command's entry: "!-o OUTPUT" gives required, name "-o", value "OUTPUT", and "--raw"
// gives a name only.
Taken taken(const char* entry) {
    Taken t;
    std::string e = entry;
    if (!e.empty() && e[0] == '!') t.required = true, e.erase(0, 1);
    size_t blank = e.find(' ');
    t.name = e.substr(0, blank);
    if (blank != std::string::npos) t.value = e.substr(blank + 1);
    return t;
}

// True only when the command's own list names the option. An option in the table but not in this
// list is refused by parse_options.
bool takes(const Command& c, const std::string& name) {
    for (const char* n : c.options)
        if (taken(n).name == name) return true;
    return false;
}

}  // namespace

// Required options are listed first, then optional ones in brackets with their repeat marker, e.g.
// "[--set NAME=VALUE]...". The command's own value text takes precedence over the table's, and
// list entries missing from the table are left out.
std::string usage_of(const Command& c) {
    std::vector<std::string> needed, optional;
    for (const char* n : c.options) {
        Taken t = taken(n);
        const OptionSpec* s = find_option(t.name);
        if (!s) continue;
        std::string value = !t.value.empty() ? t.value : s->value ? s->value : "";
        std::string shown = t.name + (value.empty() ? "" : " " + value);
        if (t.required) needed.push_back(shown);
        else optional.push_back("[" + shown + "]" + s->repeat);
    }
    needed.insert(needed.end(), optional.begin(), optional.end());
    std::string out;
    const std::string start = std::string("plothost ") + c.name;
    for (size_t k = 0; k < c.forms.size(); ++k) {
        // An empty form adds no trailing blank after the command name.
        std::string line = start + (*c.forms[k] ? " " : "") + c.forms[k];
        // The options follow the last form, wrapped before 100 columns.
        if (k + 1 == c.forms.size())
            for (const std::string& word : needed) {
                // A word that would push the line past 100 columns starts a new line, indented by
                // the width of "plothost NAME", so the options line up under the first.
                if (line.size() + 1 + word.size() > 100) {
                    out += line + "\n";
                    line = std::string(start.size(), ' ');
                }
                line += " " + word;
            }
        out += line + "\n";
    }
    return out + c.about;
}

// Arguments not starting with '-', and a lone "-", are collected in order as positional args. An
// unknown name is refused before a known one that this command lacks, so the two messages stay
// distinct.
Options parse_options(const Command& c, int argc, char** argv, int from) {
    Options o;
    std::vector<std::string> given;  // options with a value, each taken once
    for (int i = from; i < argc; ++i) {
        std::string a = argv[i];
        if (a.size() < 2 || a[0] != '-') {
            o.args.push_back(a);
            continue;
        }
        const OptionSpec* s = find_option(a);
        if (!s) throw OptionRefused("unknown option '" + a + "' (plothost " + std::string(c.name) + " --help lists its options)");
        if (!takes(c, a)) throw OptionRefused(a + " is not an option of " + c.name + " (plothost " + c.name + " --help lists its options)");
        if (!s->value) {
            s->apply(o, "");
            continue;
        }
        // A value option at the end of argv has nothing to take, so it fails with exit code 2.
        if (++i >= argc) throw Error(a + " needs a value", 2);
        // Only non-repeatable value options are tracked: switches may repeat harmlessly, and
        // "--set" accumulates.
        if (!*s->repeat) {
            // "-o a -o b" would otherwise write b and silently drop a.
            if (std::find(given.begin(), given.end(), a) != given.end()) throw Error(a + " is given twice; give it once", 2);
            given.push_back(a);
        }
        s->apply(o, argv[i]);
    }
    return o;
}

#ifdef _WIN32
// wfdrv_s.dll beside plothost.exe, as a host finds its drivers, or where the build tree
// that made plothost.exe keeps it (build/mingw-i686/plothost -> build/mingw-i686/driver).
std::string find_driver() {
    wchar_t exe[MAX_PATH + 1] = L"";
    // GetModuleFileNameW returns the full buffer size when it truncates, so only n up to MAX_PATH
    // is trusted. Otherwise dir stays empty and the candidates become relative to the current
    // directory.
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH + 1);
    std::string dir = n > 0 && n <= MAX_PATH ? platform::utf8(exe) : "";
    // Cuts at the last separator, e.g. "C:\\b\\plothost.exe" gives "C:\\b". With no separator the
    // result is empty.
    dir.resize(dir.find_last_of("\\/") == std::string::npos ? 0 : dir.find_last_of("\\/"));
    const std::string candidates[] = {dir + "\\wfdrv_s.dll", dir + "\\..\\driver\\wfdrv_s.dll"};
    for (const std::string& c : candidates)
        if (platform::path_exists(c)) return c;
    throw Error("cannot find wfdrv_s.dll beside plothost.exe (" + candidates[0] + ") or in its build tree (" + candidates[1] +
                "); name it with --dll PATH");
}
#endif

sim::DriverBinding bind_driver(const Options& o) {
#ifdef _WIN32
    sim::DriverBinding b = sim::load_driver(o.dll.empty() ? find_driver() : o.dll);
    // The driver's dialogs are real here. Nobody scripted them: they are cancelled, as the
    // headless dialogs fail when there is no user.
    if (b.pladi) sim::dialog_user_start("");
#else
    // Off Windows the driver is linked into this program unless --dll names a library to load.
    sim::DriverBinding b = o.dll.empty() ? sim::bind_in_process() : sim::load_driver(o.dll);
#endif
    // A null pladi means the binding failed, and b.error says why.
    if (!b.pladi) throw Error(b.error);
    return b;
}

bool input_exists(const std::string& path) { return platform::file_facts(path).exists; }

std::string read_record(const std::string& path) {
    // read_input is capped at CONFIG_RECORD_SIZE, and the size check then refuses shorter files
    // too.
    std::string bytes = read_input(path, "a stored configuration", CONFIG_RECORD_SIZE);
    if (bytes.size() != CONFIG_RECORD_SIZE) throw Error(path + " is not a stored configuration (" + std::to_string(bytes.size()) + " bytes, not 40)");
    return bytes;
}

std::string read_dialog_script(const Options& o, const char* session) {
    if (o.dialog.empty()) return "";
    std::string script = read_input(o.dialog, "a dialog script", k_max_script);
    // A dialog-test script names its session; the same file works here when it names ours.
    std::istringstream in(script);
    std::string line, actions;
    // n counts lines from 1 so that errors point at the script's own line.
    for (int n = 1; std::getline(in, line); ++n) {
        std::istringstream words(line);
        std::string first, kind;
        words >> first >> kind;
        if (first == "store")
            throw Error(o.dialog + ":" + std::to_string(n) + ": 'store' is for dialog-test; this command reads the record from --record");
        // A "session" line is accepted only when it names this command's session, and it is
        // dropped from the actions. With a null session any "session" line is refused.
        if (first == "session" && (!session || kind != session))
            throw Error(o.dialog + ":" + std::to_string(n) + ": 'session " + kind + "' is for dialog-test" +
                            (session ? std::string("; this command runs the ") + (std::string(session) == "config" ? "configuration" : session) + " session" : std::string()));
        if (first != "session") actions += line + "\n";
    }
    // The whole remaining script is checked before anything runs, so a bad line fails the command
    // before any dialog opens.
    check_dialog_script(actions, o.dialog);
    return actions;
}

// Without --dialog this starts the dialog user with an empty script.
void install_dialog_script(const Options& o, const char* session) { set_dialog_script(read_dialog_script(o, session)); }

void set_dialog_script(const std::string& script) { sim::dialog_user_start(script); }

void check_dialog_script(const std::string& script, const std::string& name) {
    std::string error = dialog_script::check_script(script);
    // An empty string from check_script means the script is acceptable.
    if (!error.empty()) throw Error(name + ": " + error + "; nothing was done");
}

void require_record(const Options& o) {
    // No --record means plotting with the driver's defaults, which is allowed. Only a named file
    // that is missing is refused.
    if (o.record.empty() || input_exists(o.record)) return;
    // Plotting with the defaults instead would print something the user did not configure.
    throw Error("--record " + o.record + ": no such file (plothost configure --record " + o.record + " creates it)");
}

void load_record(sim::Host& host, const Options& o, bool creates) {
    // With creates set (the command makes the record), a missing file is not an error and the
    // store is left untouched.
    if (!creates) require_record(o);
    if (o.record.empty() || !input_exists(o.record)) return;
    std::string bytes = read_record(o.record);
    std::memcpy(host.store.record, bytes.data(), CONFIG_RECORD_SIZE);
    host.store.present = true;
}

void prepare_store(sim::Host& host, const Options& o, bool creates) {
    load_record(host, o, creates);
    // With no stored record, a configuration session run on its defaults fills host.store.record,
    // and clear_records then runs before any setting is applied.
    if (!host.store.present) {
        // What the driver itself stores for a plotter configured with its defaults.
        sim::ConfigSession defaults;
        defaults.defaults = true;
        sim::run_config_session(host, defaults);
        host.clear_records();
    }
    // Settings change whichever record was loaded or defaulted. The store is then marked present
    // even if it was empty before.
    if (o.sets.empty()) return;
    apply_settings(host.store.record, o.sets, "--set ");
    host.store.present = true;
}

bool show_setting_lists(const std::vector<std::string>& sets) {
    bool shown = false;
    for (const std::string& s : sets) {
        size_t eq = s.find('=');
        // Only entries of the form "NAME=list" print choices, and others are skipped. An unknown
        // NAME becomes an error with exit code 2.
        if (eq == std::string::npos || s.substr(eq + 1) != "list") continue;
        try {
            std::fputs(sim::setting_choices(s.substr(0, eq)).c_str(), stdout);
        } catch (const sim::RecordFieldError& e) {
            throw Error(e.what(), 2);
        }
        shown = true;
    }
    return shown;
}

void apply_settings(uint8_t* record, const std::vector<std::string>& sets, const std::string& origin) {
    std::vector<std::string> warnings;
    // Settings are applied in the order settings_in_order gives. The first one that fails stops
    // the rest and is reported with origin, e.g. "--set paper=X: …".
    for (const std::string& s : sim::settings_in_order(sets)) {
        try {
            sim::setting_assign(record, s, warnings);
        } catch (const sim::RecordFieldError& e) {
            throw Error(origin + s + ": " + e.what(), 2);
        }
    }
    // Warnings do not stop the command: they are all printed to stderr once every setting has been
    // applied.
    for (const std::string& p : sim::dialog_problems(record)) warnings.push_back("the record is not one the dialog makes: " + p);
    for (const std::string& w : warnings) std::fprintf(stderr, "plothost: warning: %s\n", w.c_str());
}

std::string utf8(const std::string& cp1252) { return sim::cp1252_to_utf8(cp1252); }

delivery::Limits delivery_limits(const Options& o) {
    delivery::Limits l;
    l.timeout_s = o.timeout_s;
    l.confirm_s = o.confirm_s;
    // Waiting for confirmation is on unless --no-confirm was given.
    l.wait_for_confirm = !o.no_confirm;
    return l;
}

}  // namespace cli
