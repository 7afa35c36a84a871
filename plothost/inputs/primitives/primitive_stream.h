// What a drawing draws, as a reader program writes it: styled lines, points, elliptic
// arcs, outlines, filled areas, wipeouts and images, in drawing units. The readers stay
// in processes of their own, one per front end; nothing here knows a file format. The
// DXF reader (plothost/inputs/dxf/dxf_primitives.py) writes the base stream.
//
// The PDF reader (plothost/inputs/pdf, plothost-pdf) writes the same stream, one part per
// page, in millimetres from the page's lower left corner, with three additions:
//   S ID #RRGGBB WIDTH_MM NAME [ON OFF ...] [@ PHASE]
//                                             a style in a true colour (pens by grey);
//                                             PHASE: how far into its dash pattern a line
//                                             starts (any S record may carry it; none: 0)
//   B W_MM H_MM                               the page's box
//   M TEXT                                    a warning to pass on (a repaired file)
//   X AREA_MM2 DPI WHY[,WHY...]               the image before it is a part of the page that
//                                             driver requests cannot express, rendered by
//                                             MuPDF (shading, soft_mask, blend_mode, ...)
// Its fills are even-odd outlines that do not overlap (non-zero fills are resolved by the
// reader), and its white fills come as wipeouts (W).
#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace primitives {

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Style {
    int colour = 7;               // 1..255; 0 and 256 mean the layout's default
    int rgb = -1;                 // 0xRRGGBB when the drawing gives a true colour instead (PDF)
    double width_mm = 0.25;       // lineweight
    std::string linetype;         // name, upper case
    std::vector<double> dashes;   // on, off, on, off ... in drawing units; empty: solid
    double dash_phase = 0;        // where a line starts in the pattern, in drawing units
};

// A path: commands 'm' (move), 'l' (line), 'q' (quadratic), 'c' (cubic) with their
// points (1, 1, 2 and 3 points) in `xy`.
struct Path {
    std::string ops;
    std::vector<double> xy;
};

struct Primitive {
    enum Kind { LINE, POINT, ARC, OUTLINE, FILL, WIPEOUT, IMAGE } kind = LINE;
    int style = 0;
    int clip = -1;               // index into Primitives::clips, -1 unclipped
    std::vector<double> v;       // LINE x0 y0 x1 y1; POINT x y; ARC cx cy mx my nx ny t0 t1;
                                 // IMAGE ox oy ux uy vx vy w h transparent
    Path path;                   // OUTLINE, FILL, WIPEOUT; IMAGE: the clip boundary
    std::string file;            // IMAGE: the picture file as the drawing names it
};

struct Primitives {
    double mm_per_unit = 1;
    std::string layout;
    std::vector<Style> styles;
    std::vector<Primitive> items;
    std::vector<Path> clips;
    std::map<std::string, long> unsupported;  // entity type (and why) -> count
    double page_w_mm = 0, page_h_mm = 0;      // a PDF page's box (B record); 0 when none
    std::vector<std::string> notes;           // warnings the reader gave (M records)
    std::map<std::string, std::string> missing_fonts;  // a font the drawing names -> the one
                                              // drawn instead (N records)
    double rendered_mm2 = 0;                  // parts rendered as pictures by the reader (X)
    double rendered_dpi = 0;                  // the lowest resolution among them
    std::map<std::string, long> rendered;     // why, -> parts
};

// Parses the stream; `name` names the drawing in messages. Throws ReadError.
Primitives parse_primitives(const std::string& text, const std::string& name);

// Runs a reader program (argv[0] a path) and collects its output (at most 512 MiB) and
// error text; its exit status, 128 + the signal when one ended it. `limits.seconds` > 0
// stops it after so long (ReadError); `limits.env` adds NAME=VALUE to its environment.
struct ReaderLimits {
    double seconds = 0;
    std::vector<std::string> env;
};
int run_reader(const std::vector<std::string>& argv, std::string& out, std::string& err, const ReaderLimits& limits);

}  // namespace primitives
