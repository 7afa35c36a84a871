/*
 * Parses the line-based .draw text into a Drawing. On each line everything from '#' on is dropped,
 * the rest is split into words, and the first word picks the operation that parse_line checks and
 * fills in; any problem throws DrawingError naming the file and line. Coordinates stay as written,
 * in millimetres with host_res left at 0, and requests checks them against the plot area later.
 * load_drawing reads the whole file and passes its path as the name, so relative image paths
 * resolve against the drawing's directory.
 */
#include "draw_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/file_names.h"
#include "platform/safe_text.h"

namespace drawing {

namespace {

[[noreturn]] void fail(const std::string& name, int line, const std::string& what) {
    throw DrawingError(name + ":" + std::to_string(line) + ": " + what);
}

// strtod must consume the whole word and yield a finite value: "12.5" passes, while "12mm", "" and
// "inf" fail.
double number(const std::string& word, const std::string& name, int line) {
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0' || !std::isfinite(v)) fail(name, line, "'" + platform::quoted(word, 40) + "' is not a number");
    return v;
}

// The test runs on the double before the cast, so "3.0" gives 3, while "3.5" and out-of-range
// values are refused without overflowing an int.
int whole(const std::string& word, int lo, int hi, const char* what, const std::string& name, int line) {
    double v = number(word, name, line);
    if (v != std::floor(v) || v < lo || v > hi)
        fail(name, line, std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v);
}

// The count includes the verb.
void need(const std::vector<std::string>& w, size_t n, const char* usage, const std::string& name, int line) {
    if (w.size() != n) fail(name, line, std::string("expected: ") + usage);
}

// The trailing slash is kept so that a file name can be appended directly; a bare name gives "",
// leaving the path as written.
std::string directory_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool is_builtin(const std::string& s) { return s.rfind("photo:", 0) == 0 || s.rfind("mono:", 0) == 0; }

// Words separated by blanks; "double quotes" keep blanks inside one word (file names).
bool split_words(const std::string& s, std::vector<std::string>& words) {
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
        if (i >= s.size()) break;
        std::string w;
        if (s[i] == '"') {
            size_t close = s.find('"', i + 1);
            if (close == std::string::npos) return false;
            w = s.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') w += s[i++];
        }
        words.push_back(w);
    }
    return true;
}

// The label as the user wrote it: everything after the word, blanks kept as typed.
std::string label_text(const std::string& s) {
    // The verb is the first word, so the first "label" in the line is the verb.
    size_t at = s.find("label") + 5;
    size_t first = s.find_first_not_of(" \t", at);
    // Trailing blanks and the '\r' of CRLF lines are trimmed.
    size_t last = s.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

Op parse_line(const std::vector<std::string>& w, const std::string& raw, const std::string& name, int line) {
    Op op;
    op.line = line;
    const std::string& verb = w[0];
    if (verb == "pen") {
        need(w, 2, "pen N", name, line);
        op.kind = Op::PEN;
        op.number = whole(w[1], 0, 255, "a pen", name, line);
    } else if (verb == "linetype") {
        need(w, 2, "linetype N", name, line);
        op.kind = Op::LINE_TYPE;
        // The host announces 7 line types: the driver would draw an 8th solid without a word.
        op.number = whole(w[1], 0, 7, "a line type (0 solid, 1..7 the host's dashed types)", name, line);
    } else if (verb == "width") {
        need(w, 2, "width MM", name, line);
        op.kind = Op::WIDTH;
        op.value = number(w[1], name, line);
        if (op.value < 0 || op.value > 297) fail(name, line, "a width must be from 0 to 297 mm");
    } else if (verb == "move" || verb == "draw") {
        need(w, 3, verb == "move" ? "move X Y" : "draw X Y", name, line);
        op.kind = verb == "move" ? Op::MOVE : Op::DRAW;
        op.xy = {number(w[1], name, line), number(w[2], name, line)};
    } else if (verb == "lift") {
        need(w, 1, "lift", name, line);
        op.kind = Op::LIFT;
    } else if (verb == "polygon" || verb == "polygon*") {
        // At least six words means a pen plus two points, and an even count after verb and pen
        // keeps whole pairs: "polygon 1 0 0 10 0".
        if (w.size() < 6 || (w.size() - 2) % 2 != 0) fail(name, line, "expected: polygon PEN X1 Y1 X2 Y2 ... (at least two points)");
        op.kind = Op::POLYGON;
        op.pointer_form = verb == "polygon*";
        op.number = whole(w[1], 0, 255, "a pen", name, line);
        for (size_t k = 2; k < w.size(); ++k) op.xy.push_back(number(w[k], name, line));
    } else if (verb == "label") {
        if (w.size() < 2) fail(name, line, "expected: label TEXT");
        op.kind = Op::LABEL;
        // Taken from the raw line, not the words, so quotes and repeated blanks stay as typed.
        op.source = label_text(raw);
        // Bytes that are not UTF-8 would reach the dialog as '?' without a word.
        size_t bad = platform::invalid_utf8_at(op.source);
        if (bad != std::string::npos)
            fail(name, line, "the label is not UTF-8 text (byte " + std::to_string(bad + 1) + " of '" + platform::quoted(op.source) + "')");
        // The limit counts bytes, so "ñ" takes two of the 64.
        if (op.source.size() > 64) fail(name, line, "a job label has at most 64 characters");
    } else if (verb == "image") {
        if (w.size() != 6 && !(w.size() == 7 && w[6] == "transparent"))
            fail(name, line, "expected: image SOURCE X0 Y0 X1 Y1 [transparent]");
        op.kind = Op::IMAGE;
        if (w[1].empty()) fail(name, line, "the image has no file name");
        // Built-in names and absolute paths are kept; "pic.png" in "plots/a.draw" becomes
        // "plots/pic.png".
        op.source = is_builtin(w[1]) || w[1][0] == '/' ? w[1] : directory_of(name) + w[1];
        for (size_t k = 2; k < 6; ++k) op.xy.push_back(number(w[k], name, line));
        // The corners must differ in both x and y; their order is free.
        if (op.xy[0] == op.xy[2] || op.xy[1] == op.xy[3]) fail(name, line, "the image frame has no area");
        op.transparent = w.size() == 7;
    } else {
        fail(name, line, "unknown operation '" + platform::quoted(verb, 40) + "'");
    }
    return op;
}

}  // namespace

Drawing parse_drawing(const std::string& text, const std::string& name) {
    Drawing d;
    d.name = name;
    // Editors on Windows start UTF-8 files with a byte-order mark; it is not a word.
    const bool bom = text.rfind("\xEF\xBB\xBF", 0) == 0;
    std::istringstream lines(bom ? text.substr(3) : text);
    std::string s;
    int line = 0;
    while (std::getline(lines, s)) {
        ++line;
        size_t hash = s.find('#');
        // Comments go before splitting, and blank or comment-only lines still count in line
        // numbers.
        if (hash != std::string::npos) s.resize(hash);
        std::vector<std::string> words;
        if (!split_words(s, words)) fail(name, line, "a double quote is not closed");
        if (!words.empty()) d.ops.push_back(parse_line(words, s, name, line));
    }
    return d;
}

Drawing load_drawing(const std::string& path) {
    // Read in binary, so CRLF lines keep their '\r', which split_words and label_text skip.
    std::FILE* f = platform::open_file(path, "rb");
    if (!f) throw DrawingError(path + ": cannot read the drawing");
    std::string text;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    // The error state is read before fclose, since the stream cannot be used after closing.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) throw DrawingError(path + ": cannot read the drawing");
    return parse_drawing(text, path);
}

}  // namespace drawing
