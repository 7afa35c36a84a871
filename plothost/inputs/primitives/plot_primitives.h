// A drawing's primitives as the host's drawing requests: placed on the sheet (fitted, or
// at a scale and origin), curves flattened within half a host unit, dash patterns drawn
// (or the driver's own line types), fills as polygons with their holes, images upright,
// everything cut at the sheet's edge. What cannot plot is counted by kind, never dropped
// silently.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "geometry.h"
#include "pen_table.h"
#include "primitive_stream.h"

namespace primitives {

// The plot area the driver reported: x along the host's X axis.
struct Sheet {
    double width_in = 0, height_in = 0;
    double res = 0;  // host units per inch
};

struct PlotOptions {
    std::string layout;              // empty: model space
    bool fit = true;                 // else `scale`
    double scale = 1;                // millimetres on paper per drawing millimetre
    bool has_origin = false;         // the drawing's 0,0 at this point of the sheet (mm)
    double origin_x = 0, origin_y = 0;
    bool driver_line_types = false;  // patterns that match one use the driver's line type
    bool turn = false;               // not fitted: a quarter turn counter-clockwise
    bool whole = false;              // not fitted: a drawing larger than the sheet is an error
                                     // (ReadError naming both sizes), one that fits only
                                     // turned is turned
    bool paper_at_own_scale = false; // what the drawing shows is a paper-space layout: 1:1,
                                     // whole (unless has_origin), instead of `fit`
    PenTable pens;
};

struct Report {
    std::string layout;
    bool paper_space = false;        // a paper-space layout (else model space)
    bool fitted = false;
    bool centred = false;            // centred on the sheet by its extents (no --origin)
    double mm_per_unit = 1;
    double scale = 1;                // paper mm per drawing mm
    bool rotated = false;
    Box placed_mm;                   // the drawing's extents on the sheet
    double margin_mm = 0;            // a fitted drawing's extents keep this clear of the edges
    double sheet_w_mm = 0, sheet_h_mm = 0;
    long cut = 0;                    // items cut at the sheet's edge
    long outside = 0;                // items wholly off the sheet
    long driver_line_types = 0;      // styles drawn with a driver line type
    long white = 0;                  // items in white: no ink prints them
    std::map<std::string, long> not_plotted;  // kind (why) -> count
    std::set<std::string> fixable;   // kinds in not_plotted the user can mend (a picture
                                     // file missing, a picture that cannot be placed, ...)
    std::map<std::string, std::string> missing_fonts;  // font the drawing names -> drawn in
    double read_seconds = 0, convert_seconds = 0;
};

// The bounds of what `d` prints (white draws no ink), in drawing units; empty when none.
Box ink_extents(const Primitives& d);

// The requests for `d` on `sheet`; `folder` is the drawing's folder (for picture files).
drawing::Drawing plot_primitives(const Primitives& d, const Sheet& sheet, const PlotOptions& o,
                                 const std::string& folder, Report& report);

// What the drawing lost that the user can mend (content off the sheet, a picture that
// cannot be used), one line each; empty when nothing. `remedy` names the options that
// keep a drawing on the sheet.
std::vector<std::string> fixable_losses(const Report& r, const char* remedy = "--fit, or another --scale or --origin,");
// "romans.shx (as DejaVu Sans), ...": the fonts the drawing names that this machine lacks.
std::string missing_fonts_text(const Report& r);
// Its lines on where the drawing landed: extents on the sheet, what fell off, line types.
std::string placement_text(const Report& r);
// "KIND N, KIND N": counts by kind, as the summary lists them.
std::string counts_text(const std::map<std::string, long>& counts);

// --scale: "1:N" or "A:B" (paper : drawing), "1" for full size. Throws ReadError.
double parse_scale(const std::string& text);
// --origin: "X,Y" in millimetres. Throws ReadError.
void parse_origin(const std::string& text, double& x, double& y);

}  // namespace primitives
