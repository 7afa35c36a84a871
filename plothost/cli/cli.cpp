#include "cli.h"
#include "config/config_record.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialog_script.h"
#include "sim/config_session.h"
#include "sim/dialog_user.h"
#include "sim/record_fields.h"
#include "sim/record_names.h"

#ifndef _WIN32
#include "sim/in_process.h"
#endif

namespace cli {

Options parse_options(int argc, char** argv, int from) {
    Options o;
    auto value = [&](int& i, const char* name) -> std::string {
        if (++i >= argc) throw Error(std::string(name) + " needs a value", 2);
        return argv[i];
    };
    for (int i = from; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--dll") o.dll = value(i, "--dll");
        else if (a == "-o") o.output = value(i, "-o");
        else if (a == "--record") o.record = value(i, "--record");
        else if (a == "--dialog") o.dialog = value(i, "--dialog");
        else if (a == "--shots") o.shots = value(i, "--shots");
        else if (a == "--set") o.sets.push_back(value(i, "--set"));
        else if (a == "--to") o.to = value(i, "--to");
        else if (a == "--allow-dropped") o.allow_dropped = true;
        else if (a == "--raw") o.raw = true;
        else if (a == "--paper") o.sets.push_back("paper=" + value(i, "--paper"));  // the paper by its name
        else if (a == "--scale") o.scale = value(i, "--scale"), o.fit = false;
        else if (a == "--fit") o.scale.clear(), o.fit = true;
        else if (a == "--pages") o.pages = value(i, "--pages");
        else if (a == "--password") o.password = value(i, "--password");
        else if (a == "--rotate") o.rotate = value(i, "--rotate");
        else if (a == "--origin") o.origin = value(i, "--origin");
        else if (a == "--pens") o.pens = value(i, "--pens");
        else if (a == "--layout") o.layout = value(i, "--layout");
        else if (a == "--driver-linetypes") o.driver_line_types = true;
        else if (a == "--job") {
            std::string v = value(i, "--job");
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 1 || n > 100000) throw Error("--job needs a job number from 1", 2);
            o.job = static_cast<int>(n);
        } else if (a == "--dpi") {
            std::string v = value(i, "--dpi");
            char* end = nullptr;
            o.dpi = std::strtod(v.c_str(), &end);
            if (v.empty() || *end) throw Error("--dpi needs a number", 2);
        } else if (a.size() > 1 && a[0] == '-') {
            throw Error("unknown option '" + a + "'", 2);
        } else {
            o.args.push_back(a);
        }
    }
    return o;
}

#ifdef _WIN32
// wfdrv_s.dll beside plothost.exe, as a host finds its drivers, or where the build tree
// that made plothost.exe keeps it (build/mingw-i686/plothost -> build/mingw-i686/driver).
std::string find_driver() {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe, n);
    dir.resize(dir.find_last_of("\\/") == std::string::npos ? 0 : dir.find_last_of("\\/"));
    const std::string candidates[] = {dir + "\\wfdrv_s.dll", dir + "\\..\\driver\\wfdrv_s.dll"};
    for (const std::string& c : candidates)
        if (GetFileAttributesA(c.c_str()) != INVALID_FILE_ATTRIBUTES) return c;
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
    sim::DriverBinding b = o.dll.empty() ? sim::bind_in_process() : sim::load_driver(o.dll);
#endif
    if (!b.pladi) throw Error(b.error);
    return b;
}

bool input_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string read_record(const std::string& path) {
    std::string bytes = read_input(path, "a stored configuration", CONFIG_RECORD_SIZE);
    if (bytes.size() != CONFIG_RECORD_SIZE) throw Error(path + " is not a stored configuration (" + std::to_string(bytes.size()) + " bytes, not 40)");
    return bytes;
}

void install_dialog_script(const Options& o) {
    if (o.dialog.empty()) return;
    std::string script = read_input(o.dialog, "a dialog script", k_max_script);
    check_dialog_script(script, o.dialog);
    set_dialog_script(script);
}

void set_dialog_script(const std::string& script) { sim::dialog_user_start(script); }

void check_dialog_script(const std::string& script, const std::string& name) {
    std::string error = dialog_script::check_script(script);
    if (!error.empty()) throw Error(name + ": " + error + "; nothing was done");
}

void load_record(sim::Host& host, const Options& o) {
    if (o.record.empty() || !input_exists(o.record)) return;
    std::string bytes = read_record(o.record);
    std::memcpy(host.store.record, bytes.data(), CONFIG_RECORD_SIZE);
    host.store.present = true;
}

void prepare_store(sim::Host& host, const Options& o) {
    load_record(host, o);
    if (!host.store.present) {
        // What the driver itself stores for a plotter configured with its defaults.
        sim::ConfigSession defaults;
        defaults.defaults = true;
        sim::run_config_session(host, defaults);
        host.clear_records();
    }
    if (o.sets.empty()) return;
    apply_settings(host.store.record, o.sets, "--set ");
    host.store.present = true;
}

bool show_setting_lists(const std::vector<std::string>& sets) {
    bool shown = false;
    for (const std::string& s : sets) {
        size_t eq = s.find('=');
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
    for (const std::string& s : sim::settings_in_order(sets)) {
        try {
            sim::setting_assign(record, s, warnings);
        } catch (const sim::RecordFieldError& e) {
            throw Error(origin + s + ": " + e.what(), 2);
        }
    }
    for (const std::string& p : sim::dialog_problems(record)) warnings.push_back("the record is not one the dialog makes: " + p);
    for (const std::string& w : warnings) std::fprintf(stderr, "plothost: warning: %s\n", w.c_str());
}

std::string utf8(const std::string& cp1252) { return sim::cp1252_to_utf8(cp1252); }

}  // namespace cli
