// --pens FILE: which pen and width each colour number plots with, as a plot style table
// maps them. One rule a line, '#' starts a comment:
//
//   COLOURS PEN [WIDTH_MM]
//
// COLOURS is a colour number 1..255, a range such as 10-19, or * for every colour; PEN is
// 0..255 or = (the colour's own number); WIDTH_MM is the pen width, or - (or nothing) to
// keep the drawing's lineweight. Later lines win over earlier ones.
//
// Drawings in true colours (PDF) also take #RRGGBB for COLOURS. Such a colour plots with
// the pen of its grey: its luminance, then the pen whose grey in the driver's palette is
// nearest (black is pen 7); the rules for that pen number then apply (so "* 7" plots
// everything black), and a #RRGGBB rule for the exact colour wins over them.
#pragma once
#include <array>
#include <map>
#include <string>

namespace primitives {

struct PenRule {
    int pen = -1;           // -1: the colour's own number
    double width_mm = -1;   // < 0: the drawing's lineweight
};

// The pen whose palette grey is nearest to `grey` (0 black .. 255 white).
int pen_of_grey(int grey);
// A colour 0xRRGGBB's grey by luminance, as the driver's palette greys its colours.
int grey_of_rgb(int rgb);

struct PenTable {
    std::array<PenRule, 256> rules{};
    std::map<int, PenRule> rgb_rules;  // #RRGGBB -> rule
    // The colour number a true colour plots as (its grey's pen), before the rules.
    int colour_of_rgb(int rgb) const { return pen_of_grey(grey_of_rgb(rgb)); }
    int pen_for_rgb(int rgb) const {
        auto it = rgb_rules.find(rgb);
        if (it == rgb_rules.end()) return pen_for(colour_of_rgb(rgb));
        return it->second.pen < 0 ? colour_of_rgb(rgb) : it->second.pen;
    }
    double width_for_rgb(int rgb, double lineweight_mm) const {
        auto it = rgb_rules.find(rgb);
        if (it == rgb_rules.end()) return width_for(colour_of_rgb(rgb), lineweight_mm);
        return it->second.width_mm < 0 ? lineweight_mm : it->second.width_mm;
    }
    int pen_for(int colour) const { return rules[colour].pen < 0 ? colour : rules[colour].pen; }
    double width_for(int colour, double lineweight_mm) const {
        return rules[colour].width_mm < 0 ? lineweight_mm : rules[colour].width_mm;
    }
};

// Throws ReadError with "FILE:LINE: what is wrong".
PenTable parse_pen_table(const std::string& text, const std::string& name);
PenTable load_pen_table(const std::string& path);

}  // namespace primitives
