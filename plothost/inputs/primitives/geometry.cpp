/*
 * Flattens curves into polylines and trims polylines against boxes and polygons. Bézier pieces and
 * elliptic arcs become chains of chords kept within a tolerance, with at most k_max_chords chords
 * per piece. Flattened lines can then be dashed by an on/off pattern, clipped to a box, or cut by
 * a polygon. Clipping works segment by segment (Liang-Barsky), or edge by edge for a closed
 * contour. Every routine appends to caller-owned output, so results accumulate across calls.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace primitives {

namespace {

constexpr double k_pi = 3.14159265358979323846;
constexpr int k_max_chords = 1 << 16;  // per curve piece: bounds the work a hostile size can cause

// Takes n = ceil(sqrt(factor * second_difference / tol)); a NaN or zero result fails the test
// below and gives 1. Example: a cubic (factor 0.75) with difference 12 at tol 0.01 gives sqrt(900)
// = 30 chords.
int chords_for(double second_difference, double factor, double tol) {
    double n = std::ceil(std::sqrt(factor * second_difference / tol));
    if (!(n >= 1)) return 1;
    return n > k_max_chords ? k_max_chords : static_cast<int>(n);
}

double dist(Pt a, Pt b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

// Boxes that do not overlap give x0 > x1 or y0 > y1; the result is not normalized.
Box Box::intersect(const Box& o) const {
    Box r;
    r.x0 = std::max(x0, o.x0);
    r.y0 = std::max(y0, o.y0);
    r.x1 = std::min(x1, o.x1);
    r.y1 = std::min(y1, o.y1);
    return r;
}

// Adds only the control points, untransformed; a Bézier lies within their convex hull. A trailing
// odd coordinate is skipped.
void path_bounds(const Path& path, Box& box) {
    for (size_t k = 0; k + 1 < path.xy.size(); k += 2) box.add(path.xy[k], path.xy[k + 1]);
}

// v holds the centre (v[0], v[1]), the cosine axis (v[2], v[3]), the sine axis (v[4], v[5]) and
// the angles v[6] to v[7]; 65 points are sampled.
void arc_bounds(const double* v, Box& box) {
    const int n = 64;
    for (int k = 0; k <= n; ++k) {
        double t = v[6] + (v[7] - v[6]) * k / n;
        box.add(v[0] + v[2] * std::cos(t) + v[4] * std::sin(t), v[1] + v[3] * std::cos(t) + v[5] * std::sin(t));
    }
    // The samples can miss the extreme points between them by a little: widen by the
    // sagitta of one sample step.
    double r = std::max(std::hypot(v[2], v[3]), std::hypot(v[4], v[5]));
    // Example: r 100 over a quarter turn gives a half step of pi/256 and a pad of about 0.0075.
    double pad = r * (1 - std::cos(std::fabs(v[7] - v[6]) / n / 2));
    box.x0 -= pad, box.y0 -= pad, box.x1 += pad, box.y1 += pad;
}

// Wang's bound: n chords keep a polynomial curve within tol when
// n >= sqrt(d (d - 1) / 8 * max|second difference| / tol), d the degree.
void flatten_path(const Path& path, const Affine& t, double tol, std::vector<Polyline>& out) {
    // xy advances by the count each op consumes, so it must hold enough numbers for every op. The
    // first op must be 'm', since the others append to out.back().
    const double* xy = path.xy.data();
    Pt cur{0, 0};
    for (char op : path.ops) {
        if (op == 'm') {
            cur = t(xy[0], xy[1]);
            out.push_back({cur});
            xy += 2;
        } else if (op == 'l') {
            cur = t(xy[0], xy[1]);
            out.back().push_back(cur);
            xy += 2;
        } else if (op == 'q') {
            Pt p1 = t(xy[0], xy[1]), p2 = t(xy[2], xy[3]);
            // The length of the quadratic's second difference, with factor 0.25 from d(d - 1)/8
            // for d = 2.
            int n = chords_for(dist({0, 0}, {cur.x - 2 * p1.x + p2.x, cur.y - 2 * p1.y + p2.y}), 0.25, tol);
            for (int k = 1; k <= n; ++k) {
                // Chords start at k = 1 because cur is already the last point of the polyline.
                double s = double(k) / n, r = 1 - s;
                out.back().push_back({r * r * cur.x + 2 * r * s * p1.x + s * s * p2.x,
                                      r * r * cur.y + 2 * r * s * p1.y + s * s * p2.y});
            }
            cur = p2;
            xy += 4;
        } else {
            Pt p1 = t(xy[0], xy[1]), p2 = t(xy[2], xy[3]), p3 = t(xy[4], xy[5]);
            double dd = std::max(dist({0, 0}, {cur.x - 2 * p1.x + p2.x, cur.y - 2 * p1.y + p2.y}),
                                 dist({0, 0}, {p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y}));
            // The cubic uses the larger of its two second differences and factor 0.75 (d = 3).
            int n = chords_for(dd, 0.75, tol);
            for (int k = 1; k <= n; ++k) {
                double s = double(k) / n, r = 1 - s;
                double a = r * r * r, b = 3 * r * r * s, c = 3 * r * s * s, d = s * s * s;
                out.back().push_back({a * cur.x + b * p1.x + c * p2.x + d * p3.x, a * cur.y + b * p1.y + c * p2.y + d * p3.y});
            }
            cur = p3;
            xy += 6;
        }
    }
}

void flatten_arc(const double* v, const Affine& t, double tol, Polyline& out) {
    // m and n are the axes under the linear part only, so the radius is measured in device space
    // without the translation.
    Pt c = t(v[0], v[1]), m = t.linear(v[2], v[3]), n = t.linear(v[4], v[5]);
    double r = std::max(std::hypot(m.x, m.y), std::hypot(n.x, n.y));
    double span = v[7] - v[6];
    // The sagitta of a chord over the angle step, on the larger radius, stays within tol
    // (the smaller curvature elsewhere only lowers it).
    double step = r > tol ? 2 * std::acos(1 - tol / r) : k_pi / 2;
    int count = static_cast<int>(std::ceil(std::fabs(span) / step));
    count = std::clamp(count, 1, k_max_chords);
    // Appends count + 1 points, both ends included, to the existing polyline rather than starting
    // a new one.
    out.reserve(out.size() + count + 1);
    for (int k = 0; k <= count; ++k) {
        double a = v[6] + span * k / count;
        double ca = std::cos(a), sa = std::sin(a);
        out.push_back({c.x + m.x * ca + n.x * sa, c.y + m.y * ca + n.y * sa});
    }
}

// pattern must be non-empty; even elements are drawn and odd ones skipped. left is what remains of
// the current element.
void dash(const Polyline& line, const std::vector<double>& pattern, std::vector<Polyline>& out, double phase) {
    size_t k = 0;                // element of the pattern
    double left = pattern[0];    // of that element
    bool on = true;
    // Past the elements the phase covers (once round the pattern at most).
    for (size_t steps = 0; phase > 0 && phase >= left && steps < pattern.size(); ++steps) {
        phase -= left;
        k = (k + 1) % pattern.size();
        left = pattern[k];
        on = !on;
    }
    // A phase that ends inside an element shortens it.
    if (phase > 0 && phase < left) left -= phase;
    if (on) out.push_back({line[0]});
    for (size_t i = 1; i < line.size(); ++i) {
        Pt a = line[i - 1], b = line[i];
        double len = dist(a, b), pos = 0;
        // Each switch between on and off falls inside this segment. Example: pattern {3, 2} on a
        // segment of length 10 switches at 3, 5 and 8, drawing 0–3 and 5–8.
        while (len - pos > left) {
            pos += left;
            // A zero-length segment would divide by zero, so its switch points collapse onto a.
            double s = len > 0 ? pos / len : 0;
            Pt p{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s};
            if (on) out.back().push_back(p);
            else out.push_back({p});
            on = !on;
            k = (k + 1) % pattern.size();
            left = pattern[k];
        }
        // The unused part of the element carries into the next segment.
        left -= len - pos;
        if (on) out.back().push_back(b);
    }
}

// A zero period makes fmod NaN, which maps to 0. Example: phase -1 with period 5 gives -1, then 4.
// The final test catches rounding where p + period equals period.
double phase_in_period(double phase, double period) {
    double p = std::fmod(phase, period);
    if (!std::isfinite(p)) return 0;
    if (p < 0) p += period;
    return p < period ? p : 0;
}

// Liang-Barsky for one segment; false when nothing of it is inside.
static bool clip_segment(Pt& a, Pt& b, const Box& r) {
    // For each box edge, p is the rate of approach and q the distance inside. Negative p raises
    // the entry t0, positive p lowers the exit t1.
    double t0 = 0, t1 = 1, dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.x0, r.x1 - a.x, a.y - r.y0, r.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double s = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, s);
        else t1 = std::min(t1, s);
        if (t0 > t1) return false;
    }
    // Both ends are computed from the original a before it is overwritten.
    Pt na{a.x + t0 * dx, a.y + t0 * dy}, nb{a.x + t1 * dx, a.y + t1 * dy};
    a = na;
    b = nb;
    return true;
}

// Returns true when any part was removed. A single point is kept when inside and reports a cut
// when outside.
bool clip_polyline(const Polyline& line, const Box& clip, std::vector<Polyline>& out) {
    auto in = [&](Pt p) { return p.x >= clip.x0 && p.x <= clip.x1 && p.y >= clip.y0 && p.y <= clip.y1; };
    if (line.size() == 1) {
        if (in(line[0])) out.push_back(line);
        return !in(line[0]);
    }
    bool cut = false, open = false;
    for (size_t i = 1; i < line.size(); ++i) {
        Pt a = line[i - 1], b = line[i];
        if (!clip_segment(a, b, clip)) {
            cut = true;
            open = false;
            continue;
        }
        // A moved end means the box cut the segment there. A moved start therefore begins a new
        // piece, and a moved end closes the current one.
        bool a_moved = a.x != line[i - 1].x || a.y != line[i - 1].y;
        bool b_moved = b.x != line[i].x || b.y != line[i].y;
        if (!open || a_moved) out.push_back({a});
        out.back().push_back(b);
        open = !b_moved;
        cut = cut || a_moved || b_moved;
    }
    return cut;
}

// The contour is treated as closed through the wrap to index 0. The four edges run in turn,
// stopping once nothing remains.
Polyline clip_polygon(const Polyline& contour, const Box& clip) {
    Polyline poly = contour;
    for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
        auto inside = [&](Pt p) {
            switch (edge) {
                case 0: return p.x >= clip.x0;
                case 1: return p.x <= clip.x1;
                case 2: return p.y >= clip.y0;
                default: return p.y <= clip.y1;
            }
        };
        auto cross = [&](Pt a, Pt b) {
            // a and b lie on opposite sides of the edge line, so the denominator is nonzero.
            double s = edge < 2 ? ((edge == 0 ? clip.x0 : clip.x1) - a.x) / (b.x - a.x)
                                : ((edge == 2 ? clip.y0 : clip.y1) - a.y) / (b.y - a.y);
            return Pt{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s};
        };
        Polyline next;
        next.reserve(poly.size() + 4);
        for (size_t i = 0; i < poly.size(); ++i) {
            Pt a = poly[i], b = poly[(i + 1) % poly.size()];
            bool ia = inside(a), ib = inside(b);
            if (ia) next.push_back(a);
            if (ia != ib) next.push_back(cross(a, b));
        }
        poly.swap(next);
    }
    return poly;
}

bool inside_polygon(Pt p, const Polyline& poly) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Pt& a = poly[i];
        const Pt& b = poly[j];
        // Even-odd rule: each edge crossed by a ray from p towards +x flips the result.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// Keeps the parts of line inside poly when keep_inside is set, else the parts outside. A line
// under two points or a polygon under three vertices passes unchanged, except a single point on
// the wrong side is dropped.
void cut_away(const Polyline& line, const Polyline& poly, std::vector<Polyline>& out, bool keep_inside) {
    if (line.size() < 2 || poly.size() < 3) {
        if (line.size() == 1 && poly.size() >= 3 && inside_polygon(line[0], poly) != keep_inside) return;
        out.push_back(line);
        return;
    }
    bool open = false;
    std::vector<double> cuts;
    for (size_t i = 1; i < line.size(); ++i) {
        Pt a = line[i - 1], b = line[i];
        // Where the segment crosses the polygon's edges.
        cuts.assign({0.0, 1.0});
        double dx = b.x - a.x, dy = b.y - a.y;
        for (size_t k = 0, j = poly.size() - 1; k < poly.size(); j = k++) {
            Pt p = poly[j], q = poly[k];
            double ex = q.x - p.x, ey = q.y - p.y, den = dx * ey - dy * ex;
            if (den == 0) continue;
            double t = ((p.x - a.x) * ey - (p.y - a.y) * ex) / den;
            double u = ((p.x - a.x) * dy - (p.y - a.y) * dx) / den;
            // t is the position along the segment and u along the edge; only crossings strictly
            // between the segment ends are cut points.
            if (t > 0 && t < 1 && u >= 0 && u <= 1) cuts.push_back(t);
        }
        std::sort(cuts.begin(), cuts.end());
        for (size_t k = 1; k < cuts.size(); ++k) {
            double t0 = cuts[k - 1], t1 = cuts[k];
            // Equal cut values, as where the segment meets a vertex shared by two edges, give
            // empty intervals.
            if (t1 <= t0) continue;
            double tm = (t0 + t1) / 2;
            // Each interval lies wholly on one side, so its midpoint decides whether it is kept.
            if (inside_polygon({a.x + dx * tm, a.y + dy * tm}, poly) != keep_inside) {
                open = false;
                continue;
            }
            Pt s{a.x + dx * t0, a.y + dy * t0}, e{a.x + dx * t1, a.y + dy * t1};
            // open continues one output polyline across the joins between kept intervals and
            // segments.
            if (!open) out.push_back({s});
            out.back().push_back(e);
            open = true;
        }
    }
}

}  // namespace primitives
