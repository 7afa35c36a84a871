// configure and record: the host's stored configuration.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "config/config_record.h"
#include "session/config_session.h"
#include "session/dialog/dialog_user.h"
#include "session/record/record_fields.h"
#include "session/record/record_names.h"

namespace cli {

namespace {

// Takes exactly CONFIG_RECORD_SIZE bytes of the host's stored record as a byte string.
std::string stored_bytes(const sim::Host& host) { return std::string(reinterpret_cast<const char*>(host.store.record), CONFIG_RECORD_SIZE); }

// The fields that differ, by name.
std::string changed_fields(const std::string& before, const uint8_t* after) {
    // Compares named fields only, through record_get, so bytes outside every field never count as
    // a change; names are joined with ", ".
    std::string names;
    const uint8_t* old = reinterpret_cast<const uint8_t*>(before.data());
    for (const sim::RecordField& f : sim::record_fields())
        if (sim::record_get(old, f) != sim::record_get(after, f)) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

// Box lines come first, then each snapshot printed as it stands.
void print_dialogs(const sim::DialogRecord& r) {
    for (const std::string& b : r.boxes) std::printf("box %s\n", b.c_str());
    for (const std::string& s : r.snapshots) std::fputs(s.c_str(), stdout);
}

bool main_dialog_cancelled(const sim::DialogRecord& r) {
    // Scans backwards over the indices both lists have, so the latest showing of that dialog
    // decides; a nonzero result means cancelled, and a record where it never appears counts as not
    // cancelled.
    for (size_t k = std::min(r.dialogs.size(), r.results.size()); k-- > 0;)
        if (r.dialogs[k] == "detailcfg2_spa") return r.results[k] != 0;
    return false;
}

}  // namespace

int cmd_configure(const Options& o) {
    if (show_setting_lists(o.sets)) return 0;
    if (o.record.empty() || !o.args.empty()) throw Error("needs --record FILE and nothing else", 2);
    // Built before the driver runs, with the dialog script listed among its inputs, so a bad
    // output path fails before any session work.
    Output out(o.record, {o.dialog});  // the record is read and stored back: that is the command
    // Existence is taken before the session, so that a missing file later reads as "new" or
    // "nothing stored".
    bool existed = input_exists(o.record);
    sim::Host host(bind_driver(o));
    prepare_store(host, o, true);
    install_dialog_script(o, "config");
    std::string before = existed ? read_record(o.record) : "";
    sim::ConfigSessionReplies r = sim::run_config_session(host);
    sim::DialogRecord dialogs = sim::dialog_user_finish();
    for (const std::string& t : host.console_texts()) std::fputs(utf8(t).c_str(), stdout);
    print_dialogs(dialogs);
    std::string unchanged = existed ? o.record + " is unchanged" : "nothing stored";
    // Both failures throw before out.write, so FILE is left exactly as it was; script errors are
    // reported ahead of a driver refusal.
    if (!dialogs.errors.empty()) throw Error("the dialog script failed: " + dialogs.errors.front() + "; " + unchanged);
    if (!r.ok()) throw Error("the driver refused the configuration (see its messages above); " + unchanged);
    // The three values are doubles at byte offsets 8, 16 and 24 of the reply entry.
    std::printf("plot area %.3f x %.3f in, %.1f host units per inch\n", r.entry.f64(8), r.entry.f64(16), r.entry.f64(24));
    std::string after = stored_bytes(host);
    std::string changed = existed ? changed_fields(before, host.store.record) : "";
    // An existing file whose fields all compare equal is not rewritten; a new file, or any changed
    // field, is written and named in the message.
    if (existed && changed.empty()) {
        std::printf("%s is unchanged%s:\n", o.record.c_str(), main_dialog_cancelled(dialogs) ? " (the dialog was cancelled)" : "");
    } else {
        out.write(after);
        std::printf("stored %s (%s):\n", o.record.c_str(), existed ? ("changed " + changed).c_str() : "new");
    }
    std::fputs(sim::record_show_named(host.store.record).c_str(), stdout);
    return 0;
}

// record show FILE | record set FILE NAME=VALUE...
int cmd_record(const Options& o) {
    if (o.args.size() < 2 || (o.args[0] != "show" && o.args[0] != "set")) throw Error("expected: record show FILE | record set FILE NAME=VALUE...", 2);
    const std::string& path = o.args[1];
    std::vector<std::string> sets(o.args.begin() + 2, o.args.end());
    if (o.args[0] == "set" && show_setting_lists(sets)) return 0;
    std::string bytes = read_record(path);
    // Settings are applied to a local copy, and the file is written only after every assignment
    // and check has passed.
    uint8_t record[CONFIG_RECORD_SIZE];
    std::memcpy(record, bytes.data(), 40);
    if (o.args[0] == "show") {
        if (o.args.size() != 2) throw Error("record show takes one FILE", 2);
        std::fputs(sim::record_show_named(record).c_str(), stdout);
        return 0;
    }
    if (sets.empty()) throw Error("record set needs at least one NAME=VALUE", 2);
    std::vector<std::string> warnings;
    // Settings are applied in the order settings_in_order returns, not necessarily the order
    // given; the first field error stops everything with status 2 and nothing is written.
    for (const std::string& s : sim::settings_in_order(sets)) {
        try {
            sim::setting_assign(record, s, warnings);
        } catch (const sim::RecordFieldError& e) {
            throw Error(s + ": " + e.what() + "; " + path + " is unchanged", 2);
        }
    }
    // Without --raw, the first problem refuses the write; with it, every problem becomes a warning
    // printed after the write.
    std::vector<std::string> problems = sim::dialog_problems(record);
    if (!problems.empty() && !o.raw)
        throw Error("the model's dialog could never store this: " + problems.front() + "; " + path + " is unchanged (--raw stores it anyway)", 2);
    for (const std::string& p : problems) warnings.push_back("stored with --raw: " + p);
    Output(path, {}).write(std::string(reinterpret_cast<char*>(record), 40));
    for (const std::string& w : warnings) std::fprintf(stderr, "plothost: warning: %s\n", w.c_str());
    std::fputs(sim::record_show_named(record).c_str(), stdout);
    return 0;
}

const Command k_configure = {
    "configure", {""},
    {"!--record", "--set", "--paper", "--dialog", "--dll"},
    "  The configuration-time session: the driver loads FILE (when present), shows its\n"
    "  main dialog (scripted by --dialog) and stores the record back into FILE.\n",
    cmd_configure};

const Command k_record = {
    "record", {"show FILE", "set FILE NAME=VALUE..."},
    {"--raw", "--set"},
    "  Reads or edits a stored configuration (the host's 40-byte record) by setting\n"
    "  name (as plot --set) or raw field; values are checked against what the model's\n"
    "  dialog can produce (--raw stores a record it could not, for tests).\n",
    cmd_record};

}  // namespace cli
