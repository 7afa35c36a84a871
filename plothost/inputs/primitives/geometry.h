// Plane geometry for plotting: the placement transform, curve flattening, dash patterns
// and clipping to a rectangle. Host-unit results are doubles; rounding is the caller's.
#pragma once
#include <limits>
#include <vector>

#include "primitive_stream.h"

namespace primitives {

struct Pt {
    double x, y;
};

// x' = a x + b y + e, y' = c x + d y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Pt operator()(double x, double y) const { return {a * x + b * y + e, c * x + d * y + f}; }
    // Applies the linear part only (a direction).
    Pt linear(double x, double y) const { return {a * x + b * y, c * x + d * y}; }
};

struct Box {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;
    void add(double x, double y) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
    }
    void add(const Box& o) {
        if (!o.empty()) { add(o.x0, o.y0); add(o.x1, o.y1); }
    }
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
    bool inside(const Box& outer) const {
        return x0 >= outer.x0 && x1 <= outer.x1 && y0 >= outer.y0 && y1 <= outer.y1;
    }
    Box intersect(const Box& o) const;
};

using Polyline = std::vector<Pt>;

// The curves' own bounds: points of paths (Bezier control points included, which
// bound the curve), and sampled points of elliptic arcs.
void path_bounds(const Path& path, Box& box);
void arc_bounds(const double* v, Box& box);

// Flattens `path` through `t` into polylines (one per 'm'), every chord within `tol`
// of the curve.
void flatten_path(const Path& path, const Affine& t, double tol, std::vector<Polyline>& out);
// An elliptic arc (cx cy mx my nx ny t0 t1): chord points lie on the transformed arc.
void flatten_arc(const double* v, const Affine& t, double tol, Polyline& out);

// Cuts a polyline into the "on" pieces of a dash pattern (lengths in the same units,
// starting with a dash), the pattern started `phase` into it (0 <= phase < its period).
// A zero-length dash is a dot: a piece of one point.
void dash(const Polyline& line, const std::vector<double>& pattern, std::vector<Polyline>& out, double phase = 0);
// A dash phase as an offset within one period of its pattern, 0 <= offset < period: a
// negative phase counts back from the pattern's start; one that is not finite is 0.
double phase_in_period(double phase, double period);

// The parts of a polyline inside `clip`; true when something was cut away.
bool clip_polyline(const Polyline& line, const Box& clip, std::vector<Polyline>& out);
// A contour clipped to `clip` (Sutherland-Hodgman); an even-odd fill of the clipped
// contours is the fill of the originals within `clip`.
Polyline clip_polygon(const Polyline& contour, const Box& clip);

// Even-odd: is p inside the closed polygon?
bool inside_polygon(Pt p, const Polyline& polygon);
// The parts of a polyline outside a closed polygon (what a wipeout leaves visible), or
// with `keep_inside` the parts inside it (what a polygonal viewport shows).
void cut_away(const Polyline& line, const Polyline& polygon, std::vector<Polyline>& out, bool keep_inside = false);

}  // namespace primitives
