/*
 * Turns settings typed by the names the driver's dialogs show into edits of the 40-byte record,
 * and reads a record back in those words. Each named setting has a setter in k_named. The setter
 * looks the typed value up in name lists built from the paper, media and option tables and writes
 * raw fields through record_put. Any other name that is a record field goes to record_assign.
 * Setters read fields that earlier setters write: length reads paper_index, and resolution and
 * media read the QDPX bit. For that reason settings_in_order sorts a batch by each setter's order
 * before setting_assign applies them one by one.
 */
#include "record_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/config_record.h"
#include "config/model_table.h"
#include "config/option_tables.h"
#include "config/paper_table.h"
#include "session/host_sim.h"
#include "session/record/record_fields.h"

namespace sim {

namespace {

// Case and blanks do not count when a name is typed.
std::string folded(const std::string& s) {
    std::string out;
    // Every whitespace character is dropped, not only those at the ends, so " A 1 " and "a1" both
    // fold to "a1".
    for (unsigned char c : s)
        if (!std::isspace(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

std::string trimmed_utf8(const char* cp1252) {
    std::string s = cp1252_to_utf8(cp1252);
    // Only spaces are trimmed. A name made only of spaces gives npos for first and comes back
    // empty.
    size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// Both look the field up by name on every call. put uses the checked edit, so a value outside the
// field's allowed range throws RecordFieldError instead of being stored.
int64_t get(const uint8_t* r, const char* field) { return record_get(r, record_field(field)); }
void put(uint8_t* r, const char* field, int64_t v) { record_put(r, record_field(field), v); }

// The names of one list, in the order the dialog shows them (position = stored value).
std::vector<std::string> paper_names() {
    std::vector<std::string> out;
    // Paper rows are numbered from 1, so the name at list position 0 is row 1; set_paper adds the
    // 1 back.
    for (int32_t i = 1; i <= paper_row_count(); ++i) out.push_back(trimmed_utf8(paper_row(i).name.data()));
    return out;
}

std::vector<std::string> media_names(bool in_qdpx) {
    std::vector<std::string> out;
    // Media positions start at 0, and the list differs between HP-GL/2 and QDPX, so the same
    // stored index names different media in the two formats.
    for (int32_t i = 0; i < media_count(in_qdpx); ++i) out.push_back(trimmed_utf8(media_name(i, in_qdpx)));
    return out;
}

std::vector<std::string> option_names(OptionTable t) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < option_count(t); ++i) out.push_back(trimmed_utf8(option_row(t, i).name.data()));
    return out;
}

std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += n + "\n";
    return out;
}

// A whole name, or a beginning that only one name has ("E-arch" for "E-arch(36pulg)").
size_t find_name(const std::string& what, const std::string& value, const std::vector<std::string>& names) {
    // An exact match after folding wins even when the value also begins other names.
    const std::string v = folded(value);
    for (size_t i = 0; i < names.size(); ++i)
        if (folded(names[i]) == v) return i;
    std::vector<size_t> begun;
    for (size_t i = 0; i < names.size(); ++i)
        if (!v.empty() && folded(names[i]).compare(0, v.size(), v) == 0) begun.push_back(i);
    // A unique beginning is returned before any error check. With no names, begun is empty and the
    // no-choice error is thrown.
    if (begun.size() == 1) return begun[0];
    if (names.empty()) throw RecordFieldError(what + ": this model's dialog offers no choice here");
    if (begun.size() > 1)
        throw RecordFieldError(what + ": '" + value + "' begins " + std::to_string(begun.size()) + " of the names the dialog lists (" + what + "=list shows them)");
    throw RecordFieldError(what + ": '" + value + "' is not one of the names the dialog lists (" + what + "=list shows them)");
}

int64_t whole_number(const std::string& what, const std::string& value) {
    char* end = nullptr;
    // The base is 10 only, so "0x10" stops at 'x' and is rejected. The first character must be a
    // digit, so signs and leading blanks fail. Trailing text, as in "12mm", leaves *end non-zero.
    // Values above 1000000 are refused.
    long long v = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end || !std::isdigit(static_cast<unsigned char>(value[0])) || v > 1000000)
        throw RecordFieldError(what + ": '" + value + "' is not a whole number");
    return v;
}

void set_paper(uint8_t* r, const std::string& v, std::vector<std::string>&) {
    // find_name gives a 0-based list position and the paper row is one more; the third listed name
    // is row 3.
    int32_t index = static_cast<int32_t>(find_name("paper", v, paper_names())) + 1;
    put(r, "paper_index", index);
    // The dialog presets a custom row's length when the row is picked.
    if (paper_row(index).is_custom == 1) put(r, "custom_length_mm", paper_default_length_mm(index));
}

void set_length(uint8_t* r, const std::string& v, std::vector<std::string>&) {
    int64_t mm = whole_number("length", v);
    // The length is checked against the paper already stored, which is why paper has order 0 and
    // runs before length in settings_in_order.
    const PaperSize& row = paper_row(static_cast<int32_t>(get(r, "paper_index")));
    if (row.is_custom != 1)
        throw RecordFieldError("length: " + trimmed_utf8(row.name.data()) + " has a fixed length; choose a custom-length paper first");
    if (mm < 1 || mm > row.max_length_mm)
        throw RecordFieldError("length: " + v + " mm is outside 1.." + std::to_string(row.max_length_mm) + " mm for this paper");
    put(r, "custom_length_mm", mm);
}

uint16_t resolution_bit(int64_t dpi) {
    // Only these four exact values map to a bit. Any other number gives 0, which set_resolution
    // rejects.
    return dpi == 600 ? OF_RES_600 : dpi == 400 ? OF_RES_400 : dpi == 300 ? OF_RES_300 : dpi == 200 ? OF_RES_200 : 0;
}

void set_resolution(uint8_t* r, const std::string& v, std::vector<std::string>&) {
    std::string text = folded(v);
    // Folding first turns "400 DPI" into "400dpi" and then "400". The size check leaves a bare
    // "dpi" alone, and whole_number then rejects it.
    if (text.size() > 3 && text.compare(text.size() - 3, 3, "dpi") == 0) text.resize(text.size() - 3);
    int64_t dpi = whole_number("resolution", text);
    uint16_t bit = resolution_bit(dpi);
    if (!bit) throw RecordFieldError("resolution: " + v + " is not 600, 400, 300 or 200 dpi");
    // Format has order 1 and runs first, so "resolution=600 format=qdpx" fails here: the QDPX bit
    // is already set when 600 is checked.
    if (record_selects_qdpx(r) && bit != OF_RES_400 && bit != OF_RES_200) throw RecordFieldError("resolution: QDPX images are 400 or 200 dpi");
    if (bit == OF_RES_600 && current_model_info().has_600dpi != 1) throw RecordFieldError("resolution: this model has no 600 dpi");
    // Clearing the whole mask first leaves exactly one resolution bit, even if the record held
    // several.
    put(r, "output_flags", (get(r, "output_flags") & ~OF_RESOLUTION_MASK) | bit);
}

void set_format(uint8_t* r, const std::string& v, std::vector<std::string>& warnings) {
    std::string f = folded(v);
    int64_t flags = get(r, "output_flags");
    // Folding removes blanks and case, so "HP-GL/2" matches. Going back to HP-GL/2 clears only the
    // QDPX bit and keeps the resolution.
    if (f == "hpgl" || f == "hp-gl/2" || f == "rtl") {
        put(r, "output_flags", flags & ~OF_FORMAT_QDPX);
        return;
    }
    if (f != "qdpx") throw RecordFieldError("format: '" + v + "' is not hpgl or qdpx");
    // A model without QDPX only adds a warning; the bit is still set below.
    if (current_model_info().has_qdpx != 1)
        warnings.push_back("format=qdpx: this model's dialog offers no QDPX; the driver still writes it from a stored record, "
                           "and the plot-time dialog (a job label) turns it back into HP-GL/2");
    // As the dialog does when QDPX is chosen: 600 and 300 dpi become 400.
    int64_t res = flags & OF_RESOLUTION_MASK;
    // A resolution field with no bit, several bits, 600 or 300 is replaced by 400; 400 and 200 are
    // kept.
    if (res != OF_RES_400 && res != OF_RES_200) {
        flags = (flags & ~OF_RESOLUTION_MASK) | OF_RES_400;
        warnings.push_back("format=qdpx: QDPX images are 400 or 200 dpi; the resolution is now 400 dpi");
    }
    put(r, "output_flags", flags | OF_FORMAT_QDPX);
}

void set_fill(uint8_t* r, const std::string& v, std::vector<std::string>&) {
    std::string f = folded(v);
    if (f != "solid" && f != "halftone") throw RecordFieldError("fill: '" + v + "' is not solid or halftone");
    int64_t flags = get(r, "plot_flags");
    // Only the halftone bit changes; the other plot_flags bits are kept.
    put(r, "plot_flags", f == "halftone" ? flags | PF_HALFTONE_FILL : flags & ~PF_HALFTONE_FILL);
}

void set_media(uint8_t* r, const std::string& v, std::vector<std::string>&) {
    if (current_model_info().has_media_select != 1) throw RecordFieldError("media: this model has no paper-type choice");
    // The list is chosen by the format already stored, and format runs first. So in a batch,
    // "media=X format=qdpx" looks X up among the QDPX names. The 0-based list position is what
    // gets stored.
    put(r, "media_index", static_cast<int64_t>(find_name("media", v, media_names(record_selects_qdpx(r)))));
}

void set_option(uint8_t* r, const char* what, const char* field, OptionTable t, const std::string& v) {
    // Finisher programs and output bins both require a finisher on the current model.
    if (current_model_info().has_finisher != 1) throw RecordFieldError(std::string(what) + ": this model has no finisher");
    put(r, field, static_cast<int64_t>(find_name(what, v, option_names(t))));
}

void set_finisher(uint8_t* r, const std::string& v, std::vector<std::string>&) { set_option(r, "finisher", "finisher_program", OPTION_PROGRAMS, v); }
void set_bin(uint8_t* r, const std::string& v, std::vector<std::string>&) { set_option(r, "bin", "output_bin", OPTION_BINS, v); }
void set_margin(uint8_t* r, const std::string& v, std::vector<std::string>&) {
    // The margin first passes whole_number, which rejects signs and text. It then goes through
    // record_set as decimal text, so margin_mm's own allowed range still applies.
    record_set(r, "margin_mm", std::to_string(whole_number("margin", v)));
}

struct Named {
    const char* name;
    void (*apply)(uint8_t*, const std::string&, std::vector<std::string>&);
    int order;  // applied before higher orders
};

// Paper sorts first because it can reset custom_length_mm. Format comes second because it can
// change the resolution and selects the media list. Everything else, raw fields included, shares
// order 2.
const Named k_named[] = {
    {"paper", set_paper, 0},   {"format", set_format, 1}, {"length", set_length, 2}, {"resolution", set_resolution, 2},
    {"fill", set_fill, 2},     {"media", set_media, 2},   {"finisher", set_finisher, 2}, {"bin", set_bin, 2},
    {"margin", set_margin, 2},
};

// Setting names are compared exactly, case included, unlike values, which are folded.
const Named* named(const std::string& name) {
    for (const Named& n : k_named)
        if (name == n.name) return &n;
    return nullptr;
}

// Without '=', find gives npos and the whole string is taken as the name.
std::string name_of(const std::string& assignment) { return assignment.substr(0, assignment.find('=')); }

}  // namespace

bool is_setting(const std::string& name) {
    if (named(name)) return true;
    for (const RecordField& f : record_fields())
        if (name == f.name) return true;
    return false;
}

void setting_assign(uint8_t* record, const std::string& assignment, std::vector<std::string>& warnings) {
    // Splitting at the first '=' lets the value itself contain '='.
    size_t eq = assignment.find('=');
    if (eq == std::string::npos) throw RecordFieldError("'" + assignment + "' is not NAME=VALUE");
    std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
    if (const Named* n = named(name)) return n->apply(record, value, warnings);
    // "label" is tested only after the named settings and gets its own message instead of the
    // unknown-setting one.
    if (name == "label") throw RecordFieldError("label: the job label is not stored; it is typed at plot time (plot --set label=TEXT)");
    if (!is_setting(name)) {
        std::string names;
        for (const Named& n : k_named) names += std::string(n.name) + ", ";
        throw RecordFieldError("unknown setting '" + name + "' (settings: " + names + "copies, or a record field: record show lists them)");
    }
    // Raw fields receive the whole assignment and the default checked edit, so their allowed
    // ranges apply.
    record_assign(record, assignment);
}

std::vector<std::string> settings_in_order(const std::vector<std::string>& assignments) {
    std::vector<std::string> out = assignments;
    auto order = [](const std::string& a) {
        const Named* n = named(name_of(a));
        return n ? n->order : 2;
    };
    // stable_sort keeps the typed order among equal orders, so of two paper assignments the later
    // still wins. For example, {"length=900", "paper=X"} becomes {"paper=X", "length=900"}.
    std::stable_sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) { return order(a) < order(b); });
    return out;
}

std::string setting_choices(const std::string& name) {
    if (name == "paper") return listed(paper_names());
    // Both formats' media names are listed whatever the record selects, because the list used
    // depends on the format at assign time.
    if (name == "media") return "HP-GL/2:\n" + listed(media_names(false)) + "QDPX:\n" + listed(media_names(true));
    if (name == "finisher") return listed(option_names(OPTION_PROGRAMS));
    if (name == "bin") return listed(option_names(OPTION_BINS));
    if (name == "format") return "hpgl\nqdpx\n";
    if (name == "fill") return "solid\nhalftone\n";
    if (name == "resolution") return current_model_info().has_600dpi == 1 ? "600\n400\n300\n200\n" : "400\n300\n200\n";
    throw RecordFieldError(name + " has no list of names");
}

std::vector<std::string> dialog_problems(const uint8_t* record) {
    std::vector<std::string> out;
    int64_t flags = get(record, "output_flags");
    uint16_t res = static_cast<uint16_t>(flags & OF_RESOLUTION_MASK);
    // one is true only when the masked value is exactly one of the four bits, with no other bit of
    // the mask set.
    bool one = res == OF_RES_600 || res == OF_RES_400 || res == OF_RES_300 || res == OF_RES_200;
    // These three resolution problems exclude one another, so at most one is reported. The
    // reserved bit, red printing and paper row are checked independently.
    if (!one) out.push_back("output_flags selects no single image resolution (use resolution=600|400|300|200)");
    else if (record_selects_qdpx(record) && res != OF_RES_400 && res != OF_RES_200) out.push_back("QDPX images are 400 or 200 dpi (use resolution=400)");
    else if (res == OF_RES_600 && current_model_info().has_600dpi != 1) out.push_back("this model has no 600 dpi");
    if (flags & OF_RESERVED) out.push_back("output_flags has the reserved bit 0x0020 set");
    if ((flags & OF_RED_PRINT) && current_model_info().has_red_print != 1) out.push_back("this model has no red printing");
    int64_t paper = get(record, "paper_index");
    if (paper < 1 || paper > paper_row_count()) out.push_back("paper_index " + std::to_string(paper) + " is not a row of the paper list");
    return out;
}

// The stored index goes to paper_row as it is, without the range check that dialog_problems makes.
std::string paper_name(const uint8_t* record) { return trimmed_utf8(paper_row(static_cast<int32_t>(get(record, "paper_index"))).name.data()); }

std::string record_show_named(const uint8_t* record) {
    std::string out;
    for (const RecordField& f : record_fields()) {
        std::string line = std::string(f.name) + " = " + record_format(record, f);
        int64_t v = record_get(record, f);
        std::string meaning;
        std::string name = f.name;
        // For media_index the meaning stays empty when the current format's list is empty.
        // Finisher, margin and bin rows are looked up directly by the stored value.
        if (name == "paper_index") meaning = paper_name(record);
        else if (name == "media_index") meaning = media_names(record_selects_qdpx(record)).empty() ? "" : trimmed_utf8(media_name(static_cast<int32_t>(v), record_selects_qdpx(record)));
        else if (name == "finisher_program") meaning = trimmed_utf8(option_row(OPTION_PROGRAMS, static_cast<int32_t>(v)).name.data());
        else if (name == "finisher_margin") meaning = trimmed_utf8(option_row(OPTION_MARGINS, static_cast<int32_t>(v)).name.data());
        else if (name == "output_bin") meaning = trimmed_utf8(option_row(OPTION_BINS, static_cast<int32_t>(v)).name.data());
        else if (name == "plot_flags") meaning = v & PF_HALFTONE_FILL ? "halftone fill" : "solid fill";
        else if (name == "output_flags") {
            // The loop maps a res of 0x0100 << k to k_dpi[k], so 0x0400 (k = 2) is shown as 300
            // dpi. A value matching no shift, such as several bits at once, stays "no single
            // resolution".
            static const int k_dpi[] = {600, 400, 300, 200};
            int64_t res = v & OF_RESOLUTION_MASK;
            std::string dpi = "no single resolution";
            for (int k = 0; k < 4; ++k)
                if (res == (0x0100 << k)) dpi = std::to_string(k_dpi[k]) + " dpi";
            meaning = std::string(v & OF_FORMAT_QDPX ? "QDPX" : "HP-GL/2") + ", images " + dpi + (v & OF_ROTATED ? ", rotated" : "");
        }
        // A value outside the field's min..max is marked, after a comma when a meaning is already
        // there.
        if (v < f.min || v > f.max) meaning += std::string(meaning.empty() ? "" : ", ") + "outside what the dialog accepts";
        out += line + (meaning.empty() ? "" : "  (" + meaning + ")") + "\n";
    }
    return out;
}

}  // namespace sim
