/*
 * Reads a pen table from text into a PenTable. Each non-blank line has its comment cut off and is
 * split into two or three words. The colour word fills either one #RRGGBB entry of rgb_rules or a
 * run of the 256 numbered rules, and later lines overwrite earlier ones. A malformed word throws
 * ReadError through fail, naming the source and line. grey_of_rgb and pen_of_grey turn a true
 * colour into a pen number, using a table of nearest palette greys that is built on the first
 * call.
 */
#include "pen_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "plot/pens.h"
#include "primitive_stream.h"

namespace primitives {

namespace {

[[noreturn]] void fail(const std::string& name, int line, const std::string& what) {
    throw ReadError(name + ":" + std::to_string(line) + ": " + what);
}

// Rejects an empty word, characters left after the digits, or a value outside lo..hi; as a colour,
// "12x" and "0" both fail.
int whole(const std::string& w, int lo, int hi, const char* what, const std::string& name, int line) {
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end || v < lo || v > hi)
        fail(name, line, std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v);
}

void colours(const std::string& w, int& lo, int& hi, const std::string& name, int line) {
    if (w == "*") {
        lo = 1, hi = 255;
        return;
    }
    // Without a dash, the one number is both ends; "-5" leaves an empty first part, which whole
    // rejects.
    size_t dash = w.find('-');
    lo = whole(w.substr(0, dash), 1, 255, "a colour", name, line);
    hi = dash == std::string::npos ? lo : whole(w.substr(dash + 1), 1, 255, "a colour", name, line);
    if (hi < lo) fail(name, line, "a colour range must run upwards");
}

// '#' starts a comment, except where it begins a #RRGGBB colour field.
size_t comment_start(const std::string& s) {
    for (size_t i = s.find('#'); i != std::string::npos; i = s.find('#', i + 1)) {
        // A field is a '#' at the line start or after whitespace, then six hex digits, then the
        // end or whitespace: in "#FF0000 7 # red" the first '#' stays and the second starts the
        // comment.
        bool field = (i == 0 || std::isspace(static_cast<unsigned char>(s[i - 1]))) && i + 7 <= s.size() &&
                     (i + 7 == s.size() || std::isspace(static_cast<unsigned char>(s[i + 7])));
        for (size_t k = i + 1; field && k < i + 7; ++k) field = std::isxdigit(static_cast<unsigned char>(s[k])) != 0;
        if (!field) return i;
    }
    return std::string::npos;
}

}  // namespace

int grey_of_rgb(int rgb) {
    int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    // Equal channels keep their level exactly; other colours are weighted 30/59/11, so 0xFF0000
    // gives 30*255/100 = 76.
    if (r == g && g == b) return r;
    return (30 * r + 59 * g + 11 * b) / 100;
}

int pen_of_grey(int grey) {
    static const std::array<int, 256> k_pens = [] {
        std::array<int, 256> pens{};
        for (int g = 0; g < 256; ++g) {
            // Pen 7 starts with distance g, as if its grey were 0; because the comparison is
            // strict, a tie keeps pen 7, or else the lowest pen.
            int best = 7, best_d = g;  // black is pen 7
            for (int pen = 1; pen < 256; ++pen) {
                int d = std::abs(pen_grey(pen) - g);
                if (d < best_d) best = pen, best_d = d;
            }
            pens[g] = best;
        }
        return pens;
    }();
    return k_pens[static_cast<size_t>(std::clamp(grey, 0, 255))];
}

PenTable parse_pen_table(const std::string& text, const std::string& name) {
    PenTable table;
    std::istringstream lines(text);
    std::string s;
    int line = 0;
    while (std::getline(lines, s)) {
        ++line;
        s = s.substr(0, comment_start(s));
        std::istringstream in(s);
        std::vector<std::string> w;
        for (std::string x; in >> x;) w.push_back(x);
        if (w.empty()) continue;
        if (w.size() < 2 || w.size() > 3) fail(name, line, "expected: COLOURS PEN [WIDTH_MM]");
        int lo = 0, hi = 0, rgb = -1;
        if (w[0].size() == 7 && w[0][0] == '#') {
            char* end = nullptr;
            long v = std::strtol(w[0].c_str() + 1, &end, 16);
            if (*end || v < 0) fail(name, line, "a colour is a number, a range, * or #RRGGBB");
            rgb = static_cast<int>(v);
        } else {
            colours(w[0], lo, hi, name, line);
        }
        PenRule rule;
        if (w[1] != "=") rule.pen = whole(w[1], 0, 255, "a pen", name, line);
        if (w.size() == 3 && w[2] != "-") {
            char* end = nullptr;
            rule.width_mm = std::strtod(w[2].c_str(), &end);
            if (*end || !(rule.width_mm >= 0 && rule.width_mm <= 297)) fail(name, line, "a width must be from 0 to 297 mm");
        }
        // A #RRGGBB rule goes only to rgb_rules, since the loop runs only while rgb < 0; a number
        // or range overwrites each rule in lo..hi.
        if (rgb >= 0) table.rgb_rules[rgb] = rule;
        for (int c = lo; c <= hi && rgb < 0; ++c) table.rules[c] = rule;
    }
    return table;
}

PenTable load_pen_table(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReadError(path + ": cannot read the pen table");
    std::string text;
    char buf[4096];
    // A short final read fails but still has gcount bytes, so they are appended before the loop
    // ends; the 1 MiB limit is checked after each chunk.
    while (in.read(buf, sizeof buf) || in.gcount()) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        if (text.size() > (1u << 20)) throw ReadError(path + ": a pen table has at most 1 MiB");
    }
    return parse_pen_table(text, path);
}

}  // namespace primitives
