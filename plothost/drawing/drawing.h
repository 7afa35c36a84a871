// The host-side drawing model: what every input front end (the built-in sample, .draw
// files, DXF) produces and drawing/requests.h turns into the driver's requests.
// Coordinates are from the plot area's lower left corner: millimetres, or whole host
// units for a front end that places its drawing on the host's grid itself (host_res).
// Widths are millimetres.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "session/image_source.h"

namespace drawing {

struct Op {
    enum Kind { PEN, LINE_TYPE, WIDTH, MOVE, DRAW, LIFT, POLYGON, IMAGE, LABEL } kind = MOVE;
    int line = 0;               // line in the drawing file, for messages
    int number = 0;             // PEN, LINE_TYPE, POLYGON: the pen or line type
    double value = 0;           // WIDTH: millimetres
    std::vector<double> xy;     // MOVE/DRAW: one point; POLYGON: the vertices; IMAGE: the frame
    bool pointer_form = false;  // POLYGON: the packet form that points to the vertices
    std::string source;         // IMAGE: file path (resolved) or built-in name; LABEL: the text
    bool transparent = false;   // IMAGE
    std::shared_ptr<const sim::Picture> picture;  // IMAGE: pixels already in memory (source
                                                  // then only names them in messages)
};

struct Drawing {
    std::string name;  // file name, or "sample" for the built-in one
    std::vector<Op> ops;
    // 0: coordinates are millimetres, which drawing/requests rounds to host units. Else
    // they are whole host units at this many units per inch, sent as they are: the DXF
    // and PDF front ends flatten, cut and merge points on the host's grid, so their
    // points are host units from the start.
    double host_res = 0;
};

// "FILE:LINE: what is wrong".
struct DrawingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace drawing
