/*
 * Reads the dialog-script language into Action values and builds the error texts that the players
 * record. script_lines turns raw script text into trimmed action lines. parse_action looks up the
 * first word of a line in a verb table and then reads that verb's arguments into one Action.
 * check_script runs the parser over every raw line and reports the first failure with its line
 * number. The message helpers build their text only from the verb and control id as written, so
 * any player using them records the same wording.
 */
#include "dialog_script.h"

#include <cstdlib>
#include <sstream>

namespace dialog_script {

namespace {

struct VerbName {
    const char* name;
    Verb verb;
};
// These are the exact words a script may use as verbs. Matching is case-sensitive, so "Click"
// counts as an unknown action.
const VerbName k_verbs[] = {
    {"click", Verb::CLICK}, {"select", Verb::SELECT}, {"type", Verb::TYPE},     {"focus", Verb::FOCUS},
    {"enable", Verb::ENABLE}, {"scroll", Verb::SCROLL}, {"drag", Verb::DRAG},   {"poke", Verb::POKE},
    {"escape", Verb::ESCAPE}, {"enter", Verb::ENTER},   {"close", Verb::CLOSE}, {"snapshot", Verb::SNAPSHOT},
    {"end", Verb::END},       {"answer", Verb::ANSWER},
};

// Each name carries its own value, so the order of this table does not matter. script.cpp's
// k_codes, though, is indexed by the enum's order.
const struct {
    const char* name;
    Scroll scroll;
} k_scrolls[] = {{"up", Scroll::UP},   {"down", Scroll::DOWN},     {"pageup", Scroll::PAGEUP}, {"pagedown", Scroll::PAGEDOWN},
                 {"top", Scroll::TOP}, {"bottom", Scroll::BOTTOM}, {"thumb", Scroll::THUMB}};

// These verbs read a control id token before any argument of their own.
bool takes_control(Verb v) {
    return v == Verb::CLICK || v == Verb::SELECT || v == Verb::TYPE || v == Verb::FOCUS || v == Verb::ENABLE || v == Verb::SCROLL;
}

bool parse_scroll(const std::string& how, Scroll& s) {
    for (const auto& k : k_scrolls)
        if (how == k.name) return s = k.scroll, true;
    return false;
}

bool parse_curve(std::istringstream& in, Action& a, std::string& error) {
    std::string point, k, x, y, z;
    in >> point >> k >> x >> y >> z;
    bool ok = point == "point" && parse_int(k, a.point);
    if (a.verb == Verb::DRAG) {
        // For example, "drag point 2 to row 40" gives point 2 and row 40.
        ok = ok && x == "to" && y == "row" && parse_int(z, a.row);
        if (!ok) error = "drag: write 'drag point K to row R'";
    } else {
        // Only POKE reaches this branch. For example, "poke point 2 -3 4" gives dx -3 and dy 4.
        ok = ok && parse_int(x, a.dx) && parse_int(y, a.dy);
        if (!ok) error = "poke: write 'poke point K DX DY'";
    }
    return ok;
}

bool parse_arguments(std::istringstream& in, Action& a, std::string& error) {
    const std::string& verb = a.word;
    if (takes_control(a.verb)) {
        in >> a.id_text;
        // A missing id leaves id_text empty, which gives "click: '' is not a control id".
        if (!parse_int(a.id_text, a.id)) return error = verb + ": '" + a.id_text + "' is not a control id", false;
    }
    switch (a.verb) {
        // The item stays as text and is not checked here. The player checks it against the list's
        // size.
        case Verb::SELECT: in >> a.item; return true;
        case Verb::TYPE:
            std::getline(in, a.text);
            // Only the one space that separates the text from the id is dropped. "type 5  ab"
            // stores " ab", so typed text can begin with a space.
            if (!a.text.empty() && a.text[0] == ' ') a.text.erase(0, 1);
            return true;
        case Verb::SCROLL: {
            std::string how;
            in >> how;
            if (!parse_scroll(how, a.scroll)) return error = "scroll " + a.id_text + ": '" + how + "' is not a scroll action", false;
            return true;
        }
        case Verb::DRAG: case Verb::POKE: return parse_curve(in, a, error);
        // All leading blanks are skipped, and the tag runs to the end of the line, spaces
        // included.
        case Verb::SNAPSHOT: std::getline(in >> std::ws, a.text); return true;
        case Verb::END: {
            std::string n;
            in >> n;
            if (!parse_int(n, a.result)) return error = "end: '" + n + "' is not a result", false;
            return true;
        }
        case Verb::ANSWER: std::getline(in >> std::ws, a.answer); return true;
        // CLICK, FOCUS, ENABLE, ESCAPE, ENTER and CLOSE need nothing more. Any words after their
        // arguments are ignored.
        default: return true;
    }
}

}  // namespace

bool parse_int(const std::string& s, int& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    long n = std::strtol(s.c_str(), &end, 10);
    // Any trailing character fails the parse: "12x" stops at 'x'. "2000000" is outside the bound,
    // and the bound also keeps the cast to int exact.
    if (*end != '\0' || n < -1000000 || n > 1000000) return false;
    v = static_cast<int>(n);
    return true;
}

std::vector<std::string> script_lines(const std::string& script) {
    std::vector<std::string> out;
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        size_t first = line.find_first_not_of(" \t\r");
        // Lines that are blank or whitespace-only are dropped. A '#' counts as a comment only as
        // the first non-blank character, so "click 1 # x" keeps "# x".
        if (first == std::string::npos || line[first] == '#') continue;
        size_t last = line.find_last_not_of(" \t\r");
        // For example, "  click 1 \r" becomes "click 1". Trimming '\r' lets scripts with CRLF line
        // endings parse.
        out.push_back(line.substr(first, last - first + 1));
    }
    return out;
}

bool parse_action(const std::string& line, Action& a, std::string& error) {
    // Resetting first keeps fields from an earlier parse out of this Action.
    a = Action{};
    a.line = line;
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    a.word = verb;
    for (const VerbName& v : k_verbs)
        if (verb == v.name) {
            a.verb = v.verb;
            return parse_arguments(in, a, error);
        }
    error = "unknown action '" + line + "'";
    return false;
}

std::string check_script(const std::string& script) {
    std::istringstream in(script);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // Each raw line is filtered on its own, so n counts blank and comment lines too, and "line
        // N" names the line as it stands in the text.
        std::vector<std::string> one = script_lines(line);
        Action a;
        std::string error;
        if (!one.empty() && !parse_action(one[0], a, error)) return "line " + std::to_string(n) + ": " + error;
    }
    return "";
}

std::string no_such_control(const Action& a, const std::string& dialog) {
    return a.word + " " + a.id_text + ": " + dialog + " has no such control";
}

std::string control_disabled(const Action& a) { return a.word + " " + a.id_text + ": the control is disabled"; }

// Gives, for example, "click 501: not a button".
std::string not_a(const Action& a, const char* kind) { return a.word + " " + a.id_text + ": not " + kind; }

}  // namespace dialog_script
