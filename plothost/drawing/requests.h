// The one translation of a drawing into the driver's requests, used by every front end
// (the built-in sample, .draw, DXF) and by the tests: millimetres become host units at the
// resolution the host learnt at configuration time (a drawing in host units is sent as it
// is), images become request 52 with their pictures in memory. The conversion between
// millimetres and host units is this file's.
#pragma once
#include <memory>
#include <vector>

#include "drawing/drawing.h"
#include "session/config_session.h"
#include "session/image_source.h"
#include "session/plot_session.h"

namespace drawing {

// One step of a drawing: a drawing request, or a raster image (request 52) of `picture`,
// which the driver produces when the request after it arrives.
struct Request {
    const Op* from = nullptr;                     // the operation it comes from
    sim::PlotOp op;                               // when there is no picture
    std::shared_ptr<const sim::Picture> picture;  // an image
    sim::ImageSpec layout;                        // an image's frame, host units
};

// The drawing's requests in order, checked whole before any is sent: a point the host
// cannot address (0 to 65535 units), a polygon over 32767 points, an image whose picture
// cannot be read, a drawing that draws nothing. Throws DrawingError ("FILE:LINE: what").
// The LABEL operation makes no request (it is typed into the plot-time dialog).
std::vector<Request> requests(const Drawing& d, const sim::ConfiguredArea& area);

// The job label the drawing asks for (its last label operation), or "".
std::string label_of(const Drawing& d);

// Host units per millimetre at `res` units per inch: how a front end that works on the
// host's grid places millimetres on it.
inline double host_units_per_mm(double res) { return res / 25.4; }

// A coordinate of `d` in millimetres (for what plothost reports).
inline double mm_of(const Drawing& d, double v) { return d.host_res > 0 ? v / host_units_per_mm(d.host_res) : v; }

// Why `label` (UTF-8 text) cannot be a job label, naming the first character that cannot
// be carried, or "" when it can: the driver's dialog takes printable ASCII only (it
// empties the field for "ñ" or a tab). The length (64) is the callers' check.
std::string job_label_refusal(const std::string& label);

}  // namespace drawing
