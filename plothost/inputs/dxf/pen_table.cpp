/*
 * Parses pen tables line by line into 256 rules indexed by colour number. Each line copies its
 * rule into every slot of its colour range, so a later line overwrites earlier ones for the
 * colours it names, and lookups need only an index. Every parse error throws DxfError carrying the
 * file name and line number.
 */
#include "pen_table.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "primitive_stream.h"

namespace dxf {

namespace {

[[noreturn]] void fail(const std::string& name, int line, const std::string& what) {
    throw DxfError(name + ":" + std::to_string(line) + ": " + what);
}

int whole(const std::string& w, int lo, int hi, const char* what, const std::string& name, int line) {
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    // The whole word must be consumed: "12x" or an empty word fails, and so does any value outside
    // lo..hi.
    if (w.empty() || *end || v < lo || v > hi)
        fail(name, line, std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v);
}

void colours(const std::string& w, int& lo, int& hi, const std::string& name, int line) {
    if (w == "*") {
        // "*" covers 1..255, so slot 0 keeps its default rule.
        lo = 1, hi = 255;
        return;
    }
    size_t dash = w.find('-');
    lo = whole(w.substr(0, dash), 1, 255, "a colour", name, line);
    // "10-19" gives 10..19 and "7" gives 7..7. "-5" fails, because the part before the dash is
    // empty.
    hi = dash == std::string::npos ? lo : whole(w.substr(dash + 1), 1, 255, "a colour", name, line);
    if (hi < lo) fail(name, line, "a colour range must run upwards");
}

}  // namespace

PenTable parse_pen_table(const std::string& text, const std::string& name) {
    PenTable table;
    std::istringstream lines(text);
    std::string s;
    int line = 0;
    while (std::getline(lines, s)) {
        ++line;
        // Everything after '#' is dropped before splitting, so a comment can follow a rule.
        s = s.substr(0, s.find('#'));
        std::istringstream in(s);
        std::vector<std::string> w;
        for (std::string x; in >> x;) w.push_back(x);
        if (w.empty()) continue;
        if (w.size() < 2 || w.size() > 3) fail(name, line, "expected: COLOURS PEN [WIDTH_MM]");
        int lo = 0, hi = 0;
        colours(w[0], lo, hi, name, line);
        PenRule rule;
        // "=" leaves pen at -1, which pen_for reads as the colour's own number.
        if (w[1] != "=") rule.pen = whole(w[1], 0, 255, "a pen", name, line);
        if (w.size() == 3 && w[2] != "-") {
            char* end = nullptr;
            rule.width_mm = std::strtod(w[2].c_str(), &end);
            // The negated range test also rejects NaN.
            if (*end || !(rule.width_mm >= 0 && rule.width_mm <= 297)) fail(name, line, "a width must be from 0 to 297 mm");
        }
        for (int c = lo; c <= hi; ++c) table.rules[c] = rule;
    }
    return table;
}

PenTable load_pen_table(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DxfError(path + ": cannot read the pen table");
    std::string text;
    char buf[4096];
    // Full chunks, then the final partial chunk through gcount.
    while (in.read(buf, sizeof buf) || in.gcount()) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        // Checked after each chunk, so any file longer than 1 MiB is rejected after at most one
        // extra chunk is read.
        if (text.size() > (1u << 20)) throw DxfError(path + ": a pen table has at most 1 MiB");
    }
    return parse_pen_table(text, path);
}

}  // namespace dxf
