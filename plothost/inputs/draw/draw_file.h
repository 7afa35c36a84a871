// The drawing format plothost plots: plain text, one operation per line, coordinates in
// millimetres from the plot area's lower left corner, '#' starts a comment.
//
//   pen N                      select pen N (0..255)
//   linetype N                 line type N (0 = solid, 1..8 dashed)
//   width MM                   pen width in millimetres
//   move X Y                   pen-up move
//   draw X Y                   pen-down line to the point
//   lift                       lift the pen inside a polyline
//   polygon PEN X1 Y1 X2 Y2 ...   filled polygon in pen PEN (the packet with inline points)
//   polygon* PEN X1 Y1 ...     the same, sent as the packet form that points to the vertices
//   label TEXT                 the job label (UTF-8, up to 64 characters; the driver
//                              takes only ASCII letters, digits, blanks and punctuation), typed
//                              into the plot-time dialog as a user would
//   image SOURCE X0 Y0 X1 Y1 [transparent]
//                              a raster image in the frame (X0,Y0)-(X1,Y1); SOURCE is a
//                              PNG or PNM file (relative to the drawing; in "double
//                              quotes" when its name has blanks), or one of the
//                              built-in images photo:WxH, mono:WxH
#pragma once
#include <string>

#include "drawing/drawing.h"

namespace drawing {

// Parses drawing text; `name` names it in messages and anchors relative image paths.
Drawing parse_drawing(const std::string& text, const std::string& name);
Drawing load_drawing(const std::string& path);

// The built-in sample: line types, widths, pens, solid and halftone polygons, a colour
// photograph-like image and a monochrome image.
Drawing sample_drawing();

}  // namespace drawing
