// --pens FILE: which pen and width each colour number plots with, as a plot style table
// maps them. One rule a line, '#' starts a comment:
//
//   COLOURS PEN [WIDTH_MM]
//
// COLOURS is a colour number 1..255, a range such as 10-19, or * for every colour; PEN is
// 0..255 or = (the colour's own number); WIDTH_MM is the pen width, or - (or nothing) to
// keep the drawing's lineweight. Later lines win over earlier ones.
#pragma once
#include <array>
#include <string>

namespace dxf {

struct PenRule {
    int pen = -1;           // -1: the colour's own number
    double width_mm = -1;   // < 0: the drawing's lineweight
};

struct PenTable {
    std::array<PenRule, 256> rules{};
    int pen_for(int colour) const { return rules[colour].pen < 0 ? colour : rules[colour].pen; }
    double width_for(int colour, double lineweight_mm) const {
        return rules[colour].width_mm < 0 ? lineweight_mm : rules[colour].width_mm;
    }
};

// Throws DxfError with "FILE:LINE: what is wrong".
PenTable parse_pen_table(const std::string& text, const std::string& name);
PenTable load_pen_table(const std::string& path);

}  // namespace dxf
