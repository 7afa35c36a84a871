#include "plot_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <polyclipping/clipper.hpp>

#include "drawing/requests.h"
#include "image_placement.h"

namespace primitives {

namespace {

constexpr double k_tolerance = 0.5;         // host units: chords within half a unit of the curve
constexpr size_t k_max_polygon = 32767;     // the request's vertex count is a signed 16-bit word
constexpr int k_max_fill_splits = 24;       // halvings of a fill too large for one request
constexpr size_t k_inline_polygon = 1021;   // fits a 4 KiB request packet inline (12 + 4 n bytes)
constexpr double k_max_dashes = 1e6;        // per polyline; finer patterns plot solid
constexpr double k_finest_dpi = 600;        // the printers' finest dot: geometry beyond the sheet
                                            // by less than half of one loses no ink
constexpr double k_clipper_units = 256;     // Clipper integer units per host unit

Box item_bounds(const Primitive& p) {
    Box b;
    switch (p.kind) {
        case Primitive::LINE: b.add(p.v[0], p.v[1]); b.add(p.v[2], p.v[3]); break;
        case Primitive::POINT: b.add(p.v[0], p.v[1]); break;
        case Primitive::ARC: arc_bounds(p.v.data(), b); break;
        case Primitive::IMAGE: {
            const double* v = p.v.data();
            for (int i = 0; i <= 1; ++i)
                for (int j = 0; j <= 1; ++j) b.add(v[0] + i * v[2] * v[6] + j * v[4] * v[7], v[1] + i * v[3] * v[6] + j * v[5] * v[7]);
            break;
        }
        default: path_bounds(p.path, b);
    }
    return b;
}

Box clip_bounds(const Path& clip) {
    Box b;
    path_bounds(clip, b);
    return b;
}

// White paint (a PDF's page background) prints no ink.
bool white(const Primitives& d, const Primitive& p) {
    return p.kind != Primitive::WIPEOUT && d.styles[p.style].rgb == 0xFFFFFF;
}

// With `widths`, half of each line's width on every side: a stroke's ink reaches that far
// beyond its path.
Box drawing_extents(const Primitives& d, bool widths) {
    Box all;
    for (const Primitive& p : d.items) {
        // (A PDF's white fills come as wipeouts: they hide ink but are none.)
        if (white(d, p) || (p.kind == Primitive::WIPEOUT && d.page_w_mm > 0)) continue;
        Box b = item_bounds(p);
        if (widths && p.kind != Primitive::FILL && p.kind != Primitive::IMAGE && p.kind != Primitive::WIPEOUT) {
            double h = d.styles[p.style].width_mm / d.mm_per_unit / 2;
            b.x0 -= h, b.y0 -= h, b.x1 += h, b.y1 += h;
        }
        if (p.clip >= 0) b = b.intersect(clip_bounds(d.clips[p.clip]));
        all.add(b);
    }
    return all;
}

// The margin a fitted drawing keeps from the plot area's edges: half the widest pen its
// lines are drawn with (a line on the extents is inked that far beyond them), and one
// host unit for the rounding of points to whole units. Fills have no pen width.
double fit_margin_mm(const Primitives& d, const PlotOptions& o, double res) {
    std::vector<bool> stroked(d.styles.size(), false);
    for (const Primitive& p : d.items)
        if (p.kind == Primitive::LINE || p.kind == Primitive::POINT || p.kind == Primitive::ARC || p.kind == Primitive::OUTLINE)
            if (p.style >= 0 && size_t(p.style) < stroked.size()) stroked[p.style] = true;
    double widest = 0;
    for (size_t i = 0; i < d.styles.size(); ++i) {
        if (!stroked[i]) continue;
        int c = d.styles[i].colour <= 0 || d.styles[i].colour > 255 ? 7 : d.styles[i].colour;
        double w = o.pens.width_for(c, d.styles[i].width_mm);
        if (std::isfinite(w)) widest = std::max(widest, w);
    }
    return widest / 2 + 25.4 / res;
}

// Drawing units -> host units, and what the report says about it.
Affine placement(const Box& ext, const Primitives& d, const Sheet& s, const PlotOptions& o, Report& r) {
    const double mm = 25.4;
    // The sheet in whole host units, as the requests can reach it.
    r.sheet_w_mm = std::min(std::floor(s.width_in * s.res), 65535.0) * mm / s.res;
    r.sheet_h_mm = std::min(std::floor(s.height_in * s.res), 65535.0) * mm / s.res;
    double ew = (ext.x1 - ext.x0) * d.mm_per_unit, eh = (ext.y1 - ext.y0) * d.mm_per_unit;
    double scale = o.scale;
    r.rotated = o.turn && !o.fit;
    r.margin_mm = 0;
    if (o.fit) {
        // Fitted within the margin, so that the outermost lines keep their full width.
        double margin = fit_margin_mm(d, o, s.res);
        if (2 * margin < std::min(r.sheet_w_mm, r.sheet_h_mm) / 2) r.margin_mm = margin;
        auto fit = [&](double w, double h) {
            double room_w = r.sheet_w_mm - 2 * r.margin_mm, room_h = r.sheet_h_mm - 2 * r.margin_mm;
            double sx = w > 0 ? room_w / w : INFINITY, sy = h > 0 ? room_h / h : INFINITY;
            double f = std::min(sx, sy);
            return std::isfinite(f) ? f : 1.0;
        };
        double straight = fit(ew, eh), turned = fit(eh, ew);
        r.rotated = turned > straight * 1.0001;
        scale = r.rotated ? turned : straight;
    }
    r.scale = scale;
    // Rotation by a quarter turn counter-clockwise when that fits better.
    double k = scale * d.mm_per_unit;  // paper mm per drawing unit
    Affine t;
    if (r.rotated) t = Affine{0, -k, k, 0, 0, 0};
    else t = Affine{k, 0, 0, k, 0, 0};
    if (o.has_origin) {
        t.e = o.origin_x;
        t.f = o.origin_y;
    } else {
        // Centred on the sheet.
        r.centred = true;
        Box placed;
        for (double x : {ext.x0, ext.x1})
            for (double y : {ext.y0, ext.y1}) {
                Pt p = t(x, y);
                placed.add(p.x, p.y);
            }
        t.e = (r.sheet_w_mm - (placed.x1 - placed.x0)) / 2 - placed.x0;
        t.f = (r.sheet_h_mm - (placed.y1 - placed.y0)) / 2 - placed.y0;
    }
    for (double x : {ext.x0, ext.x1})
        for (double y : {ext.y0, ext.y1}) {
            Pt p = t(x, y);
            r.placed_mm.add(p.x, p.y);
        }
    // Millimetres -> host units: the drawing is placed on the host's grid (its points go
    // to the requests as they are).
    double u = drawing::host_units_per_mm(s.res);
    return Affine{t.a * u, t.b * u, t.c * u, t.d * u, t.e * u, t.f * u};
}

// The driver's line type for a dash pattern of the same shape, or 0 for none. The
// driver's patterns: 1 dots, 2 short dashes, 3 long dashes, 4 dash dot, 5 long and short
// dash, 6 dash and two short dashes, 7 dash and two dots.
int driver_line_type(const std::vector<double>& dashes) {
    int dash_count = 0, dots = 0;
    double on = 0, total = 0;
    for (size_t i = 0; i < dashes.size(); ++i) {
        total += dashes[i];
        if (i % 2) continue;
        on += dashes[i];
        if (dashes[i] > 0) ++dash_count;
        else ++dots;
    }
    if (total <= 0) return 0;
    if (dash_count == 0 && dots > 0) return 1;
    if (dash_count == 1 && dots == 0) return on / total < 0.6 ? 2 : 3;
    if (dash_count == 1 && dots == 1) return 4;
    if (dash_count == 2 && dots == 0) return 5;
    if (dash_count == 3 && dots == 0) return 6;
    if (dash_count == 1 && dots == 2) return 7;
    return 0;
}

class Emitter {
public:
    Emitter(const Primitives& d, const Sheet& s, const PlotOptions& o, const Affine& t, const std::string& folder, Report& r)
        : d_(d), o_(o), t_(t), folder_(folder), r_(r) {
        // A quarter unit of slack: an edge that a fit puts exactly on the sheet's border
        // stays whole (it rounds onto the border).
        sheet_.add(-0.25, -0.25);
        sheet_.add(std::min(std::floor(s.width_in * s.res), 65535.0) + 0.25, std::min(std::floor(s.height_in * s.res), 65535.0) + 0.25);
        // Geometry is lost at the edge only when it reaches beyond it by more than half a dot.
        const double half_dot = s.res / k_finest_dpi / 2;
        edge_.add(-half_dot, -half_dot);
        edge_.add(sheet_.x1 - 0.25 + half_dot, sheet_.y1 - 0.25 + half_dot);
        dashes_.resize(d.styles.size());
        phase_.assign(d.styles.size(), 0);
        line_type_.assign(d.styles.size(), 0);
        double k = std::sqrt(std::fabs(t.a * t.d - t.b * t.c));  // host units per drawing unit
        for (size_t i = 0; i < d.styles.size(); ++i) {
            const std::vector<double>& pattern = d.styles[i].dashes;
            double period = 0;
            for (double v : pattern) period += v * k;
            if (pattern.size() < 2 || period < 2) continue;  // finer than the plot shows: solid
            phase_[i] = phase_in_period(d.styles[i].dash_phase * k, period);
            // The driver's line types start at their pattern's start: a pattern started part
            // way in is drawn as segments.
            if (o.driver_line_types && phase_[i] == 0 && (line_type_[i] = driver_line_type(pattern)) != 0) {
                ++r.driver_line_types;
                continue;
            }
            for (double v : pattern) dashes_[i].push_back(v * k);
        }
    }

    void run(drawing::Drawing& out) {
        out_ = &out;
        find_wipeouts();
        for (index_ = 0; index_ < d_.items.size(); ++index_) item(d_.items[index_]);
    }

private:
    void item(const Primitive& p) {
        if (white(d_, p)) {
            ++r_.white;
            return;
        }
        Box clip = sheet_;
        view_ = Box{};
        view_.add(-INFINITY, -INFINITY);
        view_.add(INFINITY, INFINITY);
        view_outline_ = nullptr;
        if (p.clip >= 0) {
            // A paper-space viewport shows its part of the model: cut to its bounds.
            const ViewOutline& v = view_outline(p.clip);
            view_ = v.box;
            clip = clip.intersect(v.box);
            if (!v.rectangle) view_outline_ = &v.outline;
        }
        switch (p.kind) {
            case Primitive::WIPEOUT: return;  // cuts the lines drawn before it (see vectors)
            case Primitive::IMAGE: image(p, clip); return;
            case Primitive::FILL: fill(p, clip); return;
            default: vectors(p, clip);
        }
    }

    // A viewport's boundary in host units: its bounding box, and its outline when it is
    // not that box (a polygonal viewport cuts lines to the outline itself).
    struct ViewOutline {
        Box box;
        Polyline outline;
        bool rectangle = true;
    };

    const ViewOutline& view_outline(int clip) {
        auto found = views_.find(clip);
        if (found != views_.end()) return found->second;
        ViewOutline v;
        std::vector<Polyline> rings;
        flatten_path(d_.clips[clip], t_, k_tolerance, rings);
        for (const Polyline& l : rings)
            for (Pt q : l) v.box.add(q.x, q.y);
        if (!rings.empty()) v.outline = rings.front();
        for (Pt q : v.outline) {
            bool on_x = std::fabs(q.x - v.box.x0) < 0.01 || std::fabs(q.x - v.box.x1) < 0.01;
            bool on_y = std::fabs(q.y - v.box.y0) < 0.01 || std::fabs(q.y - v.box.y1) < 0.01;
            if (!(on_x && on_y)) v.rectangle = false;  // a rectangle has only corners
        }
        if (rings.size() != 1 || v.outline.size() < 3) v.rectangle = true;  // unusual: its box
        return views_.emplace(clip, std::move(v)).first->second;
    }

    void vectors(const Primitive& p, const Box& clip) {
        std::vector<Polyline> lines;
        const double* v = p.v.data();
        switch (p.kind) {
            case Primitive::LINE: lines.push_back({t_(v[0], v[1]), t_(v[2], v[3])}); break;
            case Primitive::POINT: lines.push_back({t_(v[0], v[1]), t_(v[0], v[1])}); break;
            case Primitive::ARC: lines.emplace_back(); flatten_arc(v, t_, k_tolerance, lines.back()); break;
            default: flatten_path(p.path, t_, k_tolerance, lines);
        }
        const std::vector<double>& pattern = dashes_[p.style];
        if (!pattern.empty()) {
            std::vector<Polyline> pieces;
            for (const Polyline& l : lines) {
                if (l.size() < 2 || length(l) / total(pattern) > k_max_dashes) pieces.push_back(l);
                else dash(l, pattern, pieces, phase_[p.style]);
            }
            lines.swap(pieces);
        }
        mask(lines);
        if (view_outline_) {
            std::vector<Polyline> inside;
            for (const Polyline& l : lines) cut_away(l, *view_outline_, inside, true);
            lines.swap(inside);
        }
        std::vector<Polyline> kept;
        Box b;
        for (const Polyline& l : lines) {
            clip_polyline(l, clip, kept);
            for (Pt q : l) b.add(q.x, q.y);
        }
        tally(b);
        if (kept.empty()) return;
        select(p.style);
        for (const Polyline& l : kept) polyline(l);
    }

    // A wipeout hides what was drawn before it. The printer cannot erase ink, so lines
    // under a later wipeout are cut away here; a fill or image under one stays visible.
    struct Wipeout {
        size_t index;
        Polyline outline;
        Box box;
    };

    void find_wipeouts() {
        for (size_t i = 0; i < d_.items.size(); ++i) {
            if (d_.items[i].kind != Primitive::WIPEOUT) continue;
            std::vector<Polyline> rings;
            flatten_path(d_.items[i].path, t_, k_tolerance, rings);
            for (Polyline& ring : rings) {
                Box b;
                for (Pt q : ring) b.add(q.x, q.y);
                if (ring.size() >= 3) wipeouts_.push_back({i, std::move(ring), b});
            }
        }
    }

    void mask(std::vector<Polyline>& lines) {
        for (const Wipeout& w : wipeouts_) {
            if (w.index < index_) continue;
            std::vector<Polyline> left;
            for (const Polyline& l : lines) {
                Box b;
                for (Pt q : l) b.add(q.x, q.y);
                if (b.intersect(w.box).empty()) left.push_back(l);
                else cut_away(l, w.outline, left);
            }
            lines.swap(left);
        }
    }

    void unmasked(const Box& b, const char* what) {
        for (const Wipeout& w : wipeouts_)
            if (w.index > index_ && !b.intersect(w.box).empty()) {
                ++r_.not_plotted[std::string("WIPEOUT masking of ") + what + " (the printer cannot erase ink)"];
                return;
            }
    }

    void fill(const Primitive& p, const Box& clip) {
        std::vector<Polyline> contours;
        flatten_path(p.path, t_, k_tolerance, contours);
        Box b;
        for (const Polyline& c : contours)
            for (Pt q : c) b.add(q.x, q.y);
        if (view_outline_) contours = inside_outline(contours, *view_outline_);
        tally(b);
        unmasked(b, "a fill");
        fill_within(contours, b.intersect(clip), p.style, k_max_fill_splits);
    }

    // The contours' fill within `clip` as one polygon request, or, with more points than a
    // request carries, as the fills of the two halves of `clip` (cutting every contour to
    // the same box keeps what is inside and what is a hole).
    void fill_within(const std::vector<Polyline>& contours, const Box& clip, int style, int splits) {
        if (clip.empty()) return;
        std::vector<HostRing> rings;
        for (const Polyline& c : contours) {
            Box cb;
            for (Pt q : c) cb.add(q.x, q.y);
            if (cb.intersect(clip).empty()) continue;
            HostRing ring = round_ring(cb.inside(clip) ? c : clip_polygon(c, clip));
            if (ring.size() >= 3) rings.push_back(std::move(ring));
        }
        if (rings.empty()) return;
        std::vector<HostPoint> poly = bridge(rings);
        if (poly.size() > k_max_polygon && splits > 0) {
            Box first = clip, second = clip;
            if (clip.x1 - clip.x0 >= clip.y1 - clip.y0) first.x1 = second.x0 = std::round((clip.x0 + clip.x1) / 2);
            else first.y1 = second.y0 = std::round((clip.y0 + clip.y1) / 2);
            fill_within(contours, first, style, splits - 1);
            fill_within(contours, second, style, splits - 1);
            return;
        }
        if (poly.size() > k_max_polygon) {
            // Still too many points where no more halving helps: the outlines, said.
            const std::string kind = "fill over 32767 points in a tiny area (drawn as its outline)";
            ++r_.not_plotted[kind];
            select(style);
            for (const HostRing& ring : rings) {
                Polyline l;
                for (const HostPoint& q : ring) l.push_back({double(q.x), double(q.y)});
                l.push_back(l.front());
                polyline(l);
            }
            return;
        }
        drawing::Op op;
        op.kind = drawing::Op::POLYGON;
        op.number = pen_of(style);
        op.pointer_form = poly.size() > k_inline_polygon;
        op.xy.reserve(poly.size() * 2);
        for (const HostPoint& q : poly) {
            op.xy.push_back(q.x);
            op.xy.push_back(q.y);
        }
        out_->ops.push_back(std::move(op));
    }

    void image(const Primitive& p, const Box& clip) {
        PlacedImage placed;
        std::string why;
        if (!place_image(p, t_, clip, folder_, placed, why)) {
            if (why == k_image_outside) {
                ++r_.outside;
                return;
            }
            // A picture too small to show is the author's; any other the user can mend
            // (its file, or a placement that keeps it upright and on the sheet).
            const std::string kind = "IMAGE (" + why + ")";
            ++r_.not_plotted[kind];
            if (why != k_image_too_small) r_.fixable.insert(kind);
            return;
        }
        tally(image_bounds(p));
        Box frame;
        frame.add(placed.x0, placed.y0);
        frame.add(placed.x1, placed.y1);
        unmasked(frame, "an image");
        if (placed.clip_approximated) ++r_.not_plotted["IMAGE clipping boundary (cut to its bounding box)"];
        drawing::Op op;
        op.kind = drawing::Op::IMAGE;
        op.source = placed.path;
        op.picture = placed.picture;
        op.transparent = p.v[8] != 0;
        op.xy = {double(placed.x0), double(placed.y0), double(placed.x1), double(placed.y1)};
        out_->ops.push_back(std::move(op));
    }

    // The parts of an even-odd filled area (its contours, host units) inside a polygon:
    // contours again, holes kept, to be filled even-odd.
    static std::vector<Polyline> inside_outline(const std::vector<Polyline>& contours, const Polyline& outline) {
        auto to_clipper = [](const Polyline& l) {
            ClipperLib::Path path;
            path.reserve(l.size());
            for (Pt q : l)
                path.push_back({static_cast<ClipperLib::cInt>(std::llround(q.x * k_clipper_units)),
                                static_cast<ClipperLib::cInt>(std::llround(q.y * k_clipper_units))});
            return path;
        };
        ClipperLib::Clipper c;
        for (const Polyline& l : contours)
            if (l.size() >= 3 && finite(l)) c.AddPath(to_clipper(l), ClipperLib::ptSubject, true);
        if (!finite(outline)) return {};
        c.AddPath(to_clipper(outline), ClipperLib::ptClip, true);
        ClipperLib::Paths kept;
        c.Execute(ClipperLib::ctIntersection, kept, ClipperLib::pftEvenOdd, ClipperLib::pftNonZero);
        std::vector<Polyline> out;
        for (const ClipperLib::Path& path : kept) {
            Polyline l;
            l.reserve(path.size());
            for (const ClipperLib::IntPoint& q : path) l.push_back({q.X / k_clipper_units, q.Y / k_clipper_units});
            out.push_back(std::move(l));
        }
        return out;
    }

    // Clipper takes whole numbers: a point beyond the host's reach many times over (a
    // drawing placed far off the sheet) is nowhere near the viewport either.
    static bool finite(const Polyline& l) {
        for (Pt q : l)
            if (!(std::fabs(q.x) < 1e12 && std::fabs(q.y) < 1e12)) return false;
        return true;
    }

    // Where an image lies on the sheet (host units): its frame, within its own clipping
    // boundary's bounds.
    Box image_bounds(const Primitive& p) const {
        Box drawn = item_bounds(p), frame;
        for (double x : {drawn.x0, drawn.x1})
            for (double y : {drawn.y0, drawn.y1}) {
                Pt q = t_(x, y);
                frame.add(q.x, q.y);
            }
        if (p.path.ops.empty()) return frame;
        std::vector<Polyline> boundary;
        flatten_path(p.path, t_, k_tolerance, boundary);
        Box b;
        for (const Polyline& l : boundary)
            for (Pt q : l) b.add(q.x, q.y);
        return frame.intersect(b);
    }

    struct HostPoint {
        int32_t x, y;
        bool operator==(const HostPoint& o) const { return x == o.x && y == o.y; }
    };
    using HostRing = std::vector<HostPoint>;

    // Points are inside the clip box here; the clamp only guards the rounding.
    static HostPoint round_point(Pt p) {
        auto whole = [](double v) { return std::isfinite(v) ? static_cast<int32_t>(std::clamp(std::floor(v + 0.5), 0.0, 65535.0)) : 0; };
        return {whole(p.x), whole(p.y)};
    }

    static HostRing round_ring(const Polyline& c) {
        HostRing ring;
        ring.reserve(c.size());
        for (Pt p : c) {
            HostPoint q = round_point(p);
            if (ring.empty() || !(ring.back() == q)) ring.push_back(q);
        }
        while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
        return ring;
    }

    // All rings as one outline: ring 0, then out to each further ring's start, around it
    // and back along the same bridge. Each bridge is travelled both ways, so it adds no
    // area under an even-odd (or non-zero) fill, and holes stay empty.
    static std::vector<HostPoint> bridge(const std::vector<HostRing>& rings) {
        std::vector<HostPoint> out;
        const HostPoint start = rings[0][0];
        for (size_t i = 0; i < rings.size(); ++i) {
            out.insert(out.end(), rings[i].begin(), rings[i].end());
            out.push_back(rings[i][0]);
            if (i > 0) out.push_back(start);
        }
        if (rings.size() == 1) out.pop_back();  // the request closes the outline itself
        return out;
    }

    // Counts an item whose bounds are `b` as cut at the sheet's edge or wholly off it
    // (what a viewport hides is no loss).
    void tally(const Box& b) {
        Box shown = b.intersect(view_);
        if (shown.empty()) return;
        if (shown.intersect(edge_).empty()) ++r_.outside;
        else if (!shown.inside(edge_)) ++r_.cut;
    }

    static double length(const Polyline& l) {
        double s = 0;
        for (size_t i = 1; i < l.size(); ++i) s += std::hypot(l[i].x - l[i - 1].x, l[i].y - l[i - 1].y);
        return s;
    }
    static double total(const std::vector<double>& v) {
        double s = 0;
        for (double x : v) s += x;
        return s;
    }

    int pen_of(int style) const {
        if (d_.styles[style].rgb >= 0) return o_.pens.pen_for_rgb(d_.styles[style].rgb);
        int c = d_.styles[style].colour;
        if (c <= 0 || c > 255) c = 7;
        return o_.pens.pen_for(c);
    }

    // Pen, width and line type requests, each only when it changes.
    void select(int style) {
        const Style& s = d_.styles[style];
        int c = s.colour <= 0 || s.colour > 255 ? 7 : s.colour;
        int pen = s.rgb >= 0 ? o_.pens.pen_for_rgb(s.rgb) : o_.pens.pen_for(c);
        double width = s.rgb >= 0 ? o_.pens.width_for_rgb(s.rgb, s.width_mm) : o_.pens.width_for(c, s.width_mm);
        int lt = line_type_[style];
        if (pen != pen_) push(drawing::Op::PEN, pen, 0), pen_ = pen;
        if (width != width_) push(drawing::Op::WIDTH, 0, width), width_ = width;
        if (lt != line_type_now_) push(drawing::Op::LINE_TYPE, lt, 0), line_type_now_ = lt;
    }

    void push(drawing::Op::Kind kind, int number, double value) {
        drawing::Op op;
        op.kind = kind;
        op.number = number;
        op.value = value;
        out_->ops.push_back(std::move(op));
    }

    void polyline(const Polyline& l) {
        HostPoint last = round_point(l[0]);
        point(drawing::Op::MOVE, last);
        bool drawn = false;
        for (size_t i = 1; i < l.size(); ++i) {
            HostPoint q = round_point(l[i]);
            if (q == last) continue;
            point(drawing::Op::DRAW, q);
            last = q;
            drawn = true;
        }
        if (!drawn) point(drawing::Op::DRAW, last);  // a dot
    }

    void point(drawing::Op::Kind kind, HostPoint q) {
        drawing::Op op;
        op.kind = kind;
        op.xy = {double(q.x), double(q.y)};
        out_->ops.push_back(std::move(op));
    }

    const Primitives& d_;
    const PlotOptions& o_;
    Affine t_;
    std::string folder_;
    Report& r_;
    Box sheet_;                                // host units, with a rounding slack: the cut
    Box edge_;                                 // beyond this, geometry is lost at the edge
    Box view_;                                 // the current item's viewport bounds
    const Polyline* view_outline_ = nullptr;   // and its outline, when not a rectangle
    std::map<int, ViewOutline> views_;         // by clip number
    size_t index_ = 0;                         // the current item
    std::vector<Wipeout> wipeouts_;
    std::vector<std::vector<double>> dashes_;  // per style, host units; empty: solid
    std::vector<double> phase_;                 // per style: where its pattern starts, host units
    std::vector<int> line_type_;               // per style: the driver's line type, or 0
    drawing::Drawing* out_ = nullptr;
    int pen_ = -1, line_type_now_ = -1;
    double width_ = -1;
};

}  // namespace

Box ink_extents(const Primitives& d) { return drawing_extents(d, true); }

namespace {

std::string size_text(double w, double h) {
    char b[64];
    std::snprintf(b, sizeof b, "%.1f x %.1f mm", w, h);
    return b;
}

// A drawing placed at its scale (not fitted) that must lie on the sheet whole: false when
// it does upright, true when it does only turned a quarter turn; else the error, with
// both sizes.
bool must_turn(const Primitives& d, const Sheet& s, const PlotOptions& o, const Report& r) {
    Box ink = drawing_extents(d, true);
    double k = o.scale * d.mm_per_unit;
    double w = (ink.x1 - ink.x0) * k, h = (ink.y1 - ink.y0) * k;
    double sw = std::min(std::floor(s.width_in * s.res), 65535.0) * 25.4 / s.res;
    double sh = std::min(std::floor(s.height_in * s.res), 65535.0) * 25.4 / s.res;
    const double slack = 25.4 / k_finest_dpi / 2;
    if (w <= sw + slack && h <= sh + slack) return false;
    if (h <= sw + slack && w <= sh + slack) return true;
    char scale[32];
    if (o.scale >= 1) std::snprintf(scale, sizeof scale, "%.4g:1", o.scale);
    else std::snprintf(scale, sizeof scale, "1:%.4g", 1 / o.scale);
    throw ReadError("the layout '" + r.layout + "' is " + size_text(w, h) + " at " + scale + ", larger than the sheet's plot area of " +
                   size_text(sw, sh) + "; plot it with --fit or --scale, or on a larger paper");
}

}  // namespace

drawing::Drawing plot_primitives(const Primitives& d, const Sheet& sheet, const PlotOptions& o,
                                 const std::string& folder, Report& r) {
    if (!(sheet.res > 0 && sheet.width_in > 0 && sheet.height_in > 0)) throw ReadError("the driver reported no plot area");
    r.layout = o.layout.empty() ? d.layout : o.layout;
    r.paper_space = !d.layout.empty() && d.layout != "Model";  // as the reader found it (any case of the name)
    PlotOptions placed = o;
    if (o.paper_at_own_scale && r.paper_space) {
        // A paper-space layout is drawn on its paper full size: so it plots.
        placed.fit = false;
        placed.scale = 1;
        placed.whole = !o.has_origin;
    }
    r.fitted = placed.fit;
    r.mm_per_unit = d.mm_per_unit;
    r.not_plotted = d.unsupported;
    r.missing_fonts = d.missing_fonts;
    Box ext = drawing_extents(d, d.page_w_mm > 0);  // a PDF page is placed by its ink
    if (ext.empty()) throw ReadError((r.paper_space ? "the layout '" + r.layout + "'" : std::string("its model space")) + " draws nothing that plots");
    if (!placed.fit && placed.whole) placed.turn = must_turn(d, sheet, placed, r);
    Affine t = placement(ext, d, sheet, placed, r);
    drawing::Drawing out;
    out.host_res = sheet.res;
    Emitter(d, sheet, placed, t, folder, r).run(out);
    return out;
}

// What a fitted drawing keeps clear of the plot area's edges.
static std::string margin_text(const Report& r) {
    if (!(r.margin_mm > 0)) return "";
    char line[128];
    std::snprintf(line, sizeof line, "  fitted within a margin of %.2f mm (half the widest line and a host unit)\n", r.margin_mm);
    return line;
}

std::string counts_text(const std::map<std::string, long>& counts) {
    std::string s;
    for (const auto& [kind, count] : counts) s += (s.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    return s;
}

std::string placement_text(const Report& r) {
    char line[512];
    auto tidy = [](double v) { return std::fabs(v) < 0.05 ? 0.0 : v; };  // no "-0.0"
    std::snprintf(line, sizeof line, "  drawing on the sheet: %.1f,%.1f to %.1f,%.1f mm of %.1f x %.1f mm\n", tidy(r.placed_mm.x0),
                  tidy(r.placed_mm.y0), tidy(r.placed_mm.x1), tidy(r.placed_mm.y1), r.sheet_w_mm, r.sheet_h_mm);
    std::string s = line;
    s += margin_text(r);
    if (r.cut || r.outside) {
        std::snprintf(line, sizeof line, "  off the sheet: %ld items cut at its edge, %ld wholly outside (not plotted)\n", r.cut, r.outside);
        s += line;
    }
    if (r.driver_line_types) s += "  line types: " + std::to_string(r.driver_line_types) + " patterns drawn with the driver's own line types\n";
    return s;
}

std::vector<std::string> fixable_losses(const Report& r, const char* remedy) {
    std::vector<std::string> out;
    if (r.cut || r.outside) {
        char line[512];
        std::snprintf(line, sizeof line,
                      "%ld %s cut at the sheet's edge and %ld wholly off it: the drawing lies at %.1f..%.1f x %.1f..%.1f mm, the "
                      "sheet's plot area is %.1f x %.1f mm (%s keeps it on the sheet)",
                      r.cut, r.cut == 1 ? "item" : "items", r.outside, r.placed_mm.x0, r.placed_mm.x1, r.placed_mm.y0, r.placed_mm.y1, r.sheet_w_mm,
                      r.sheet_h_mm, remedy);
        out.push_back(line);
    }
    for (const auto& [kind, count] : r.not_plotted)
        if (r.fixable.count(kind)) out.push_back("not plotted: " + kind + (count > 1 ? " (" + std::to_string(count) + " times)" : ""));
    return out;
}

std::string missing_fonts_text(const Report& r) {
    std::string s;
    for (const auto& [font, used] : r.missing_fonts) s += (s.empty() ? "" : ", ") + font + " (as " + used + ")";
    return s;
}

double parse_scale(const std::string& text) {
    size_t colon = text.find(':');
    auto num = [&](const std::string& w) {
        char* end = nullptr;
        double v = std::strtod(w.c_str(), &end);
        if (w.empty() || *end || !(v > 0) || !std::isfinite(v)) throw ReadError("--scale needs 1:N, A:B or N with positive numbers");
        return v;
    };
    if (colon == std::string::npos) return num(text);
    double s = num(text.substr(0, colon)) / num(text.substr(colon + 1));
    if (!(s > 1e-9 && s < 1e9)) throw ReadError("--scale is out of range");
    return s;
}

void parse_origin(const std::string& text, double& x, double& y) {
    char* end = nullptr;
    x = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != ',') throw ReadError("--origin needs X,Y in millimetres");
    const char* rest = end + 1;
    y = std::strtod(rest, &end);
    if (end == rest || *end || !std::isfinite(x) || !std::isfinite(y)) throw ReadError("--origin needs X,Y in millimetres");
}

}  // namespace primitives
