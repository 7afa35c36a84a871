// What a PDF's pages draw, as plothost's primitive stream (plothost/inputs/primitives/primitive_stream.h
// documents the records), read with MuPDF's device interface: the core of plothost-pdf
// (pdf_reader_main.cpp), and of the PDF fuzz target.
//
// MuPDF is under the GNU Affero General Public License, version 3 or later; it stays with
// the plothost-pdf program, which plothost runs as a process of its own (so that a hostile
// file can crash or hang only that process) and whose output it reads.
//
// MuPDF reports errors by longjmp: every call into it that can throw runs inside its own
// fz_try with no C++ object alive across it, and no C++ exception leaves a callback that
// MuPDF called.
#include "pdf_reader.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <polyclipping/clipper.hpp>

#include "inputs/primitives/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double k_mm_per_pt = 25.4 / 72;
constexpr double k_flatness = 0.005;      // mm: chords within 5 micrometres, far finer than a 600 dpi dot
constexpr double k_clipper_unit = 1e-3;   // mm per Clipper integer unit
constexpr int k_max_chords = 4096;        // per curve piece
constexpr double k_thinnest = 25.4 / 600; // mm: a line of width 0 is one device dot wide
constexpr double k_max_dashes = 1e5;      // per polyline; finer patterns stay solid
constexpr size_t k_max_glyph_sizes = 64;  // areas kept per glyph
// A picture decoded whole at its own resolution; a larger one is rendered by MuPDF band by
// band at the job's resolution (plothost then reads it from its file as it is fetched).
constexpr long long k_max_image_pixels = 16ll << 20;
// A rendered part: an A0 sheet at 600 dpi is 557 million pixels (1.7 GB of RGB, written
// to the spool band by band and read by plothost as the driver fetches it).
constexpr double k_max_raster_pixels = 700e6;

using primitives::Pt;

// A path in millimetres, in the stream's commands (m, l, c).
struct Path {
    std::string ops;
    std::vector<double> xy;
    bool curves = false;
    std::vector<bool> closed;  // per subpath: closed by the page (a stroke joins its ends)
};

// A glyph's outline in its font's units, and its G number once written (-1 before).
struct Glyph {
    enum Kind { NONE, BLANK, OUTLINE } kind = NONE;  // NONE: a bitmap or Type 3 glyph
    Path outline;
    int id = -1;
    // The area it fills (in Clipper units, at the origin) by the size and turn it is set at:
    // a clip by a page of text repeats a few glyphs at one size.
    std::map<std::array<float, 4>, ClipperLib::Paths> areas;
};

struct Rect {
    double x0 = -INFINITY, y0 = -INFINITY, x1 = INFINITY, y1 = INFINITY;
    bool infinite() const { return std::isinf(x0) && std::isinf(y0) && std::isinf(x1) && std::isinf(y1); }
    Rect cut(const Rect& o) const { return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)}; }
    bool empty() const { return !(x0 < x1 && y0 < y1); }
};

// The clip in force: a rectangle (exact through the stream's K record) and, for other
// shapes (paths, text, strokes), a region the reader cuts vectors, fills and text to itself.
struct Clip {
    Rect rect;
    bool has_region = false;
    ClipperLib::Paths region;  // outlines one way round, holes the other, under the non-zero rule
    bool rastered = false;     // what it holds is rendered as a picture (a soft mask's content)
    Rect mask_area;            // a soft mask's area, from begin_mask
};

// A part of the page that driver requests cannot express: MuPDF renders it.
struct RasterRegion {
    Rect box;
    std::string why;
};

struct State {
    fz_context* ctx = nullptr;
    const std::function<void(const std::string&)>* sink = nullptr;
    std::string out;
    std::map<std::string, int> styles;
    std::map<std::pair<fz_font*, int>, Glyph> glyphs;  // by font and glyph id
    std::vector<fz_font*> kept_fonts;
    int next_glyph = 0;
    std::vector<Clip> clips{Clip{}};
    Rect emitted_clip;                                // the last K written
    std::map<std::string, long> unsupported;
    int mask_depth = 0;                               // inside a soft mask's definition
    std::vector<bool> groups;                         // open groups: rendered as pictures?
    int rastered_groups = 0;
    std::vector<RasterRegion> raster;                 // this page's parts for MuPDF to render
    double raster_dpi = 600;
    std::string spool;
    int images = 0;
    bool failed = false;                              // out of memory inside a callback
    std::set<std::string> substituted;                // fonts not in the file, this page
    std::set<std::string> substituted_said;           // ... and those said already
};

struct Device {
    fz_device super;
    State* st;
};

State& state_of(fz_device* dev) { return *reinterpret_cast<Device*>(dev)->st; }

void put_number(std::string& s, double v) {
    char b[32];
    // A hostile page can hold any double: far beyond every sheet, it is clamped so that the
    // text fits (the plotting side refuses what lies off the sheet).
    if (!std::isfinite(v) || std::fabs(v) < 5e-7) v = 0;
    v = std::clamp(v, -1e12, 1e12);
    int n = std::snprintf(b, sizeof b, " %.6f", v);
    // trailing zeros only make the stream longer
    while (n > 2 && b[n - 1] == '0') --n;
    if (b[n - 1] == '.') --n;
    s.append(b, static_cast<size_t>(n));
}

void flush(State& st, bool all) {
    if (!all && st.out.size() < (1u << 20)) return;
    (*st.sink)(st.out);
    st.out.clear();
}

void put_path(std::string& s, const Path& p) {
    const double* xy = p.xy.data();
    for (char op : p.ops) {
        s += ' ';
        s += op;
        int n = op == 'c' ? 6 : 2;
        for (int k = 0; k < n; ++k) put_number(s, xy[k]);
        xy += n;
    }
}

// ---- paths ----

struct Walk {
    fz_matrix m;
    Path* path;
    Pt start{0, 0};
    bool open = false;
};

void add_point(Walk& w, char op, float x, float y) {
    fz_point p = fz_transform_point_xy(x, y, w.m);
    w.path->ops += op;
    w.path->xy.push_back(p.x);
    w.path->xy.push_back(p.y);
    if (op == 'm') w.start = {p.x, p.y};
}

void walk_move(fz_context*, void* arg, float x, float y) {
    Walk& w = *static_cast<Walk*>(arg);
    try {
        add_point(w, 'm', x, y);
        w.path->closed.push_back(false);
        w.open = true;
    } catch (...) {
        w.path = nullptr;  // noted by the caller; nothing throws through MuPDF
    }
}
void walk_line(fz_context*, void* arg, float x, float y) {
    Walk& w = *static_cast<Walk*>(arg);
    if (!w.path) return;
    try {
        add_point(w, 'l', x, y);
    } catch (...) {
        w.path = nullptr;
    }
}
void walk_curve(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3) {
    Walk& w = *static_cast<Walk*>(arg);
    if (!w.path) return;
    try {
        fz_point a = fz_transform_point_xy(x1, y1, w.m), b = fz_transform_point_xy(x2, y2, w.m), c = fz_transform_point_xy(x3, y3, w.m);
        w.path->ops += 'c';
        w.path->xy.insert(w.path->xy.end(), {a.x, a.y, b.x, b.y, c.x, c.y});
        w.path->curves = true;
    } catch (...) {
        w.path = nullptr;
    }
}
void walk_close(fz_context*, void* arg) {
    Walk& w = *static_cast<Walk*>(arg);
    if (!w.path || !w.open) return;
    try {
        // The stream has no close command: a line back to the start closes the outline.
        size_t n = w.path->xy.size();
        if (n >= 2 && (w.path->xy[n - 2] != w.start.x || w.path->xy[n - 1] != w.start.y)) {
            w.path->ops += 'l';
            w.path->xy.push_back(w.start.x);
            w.path->xy.push_back(w.start.y);
        }
        if (!w.path->closed.empty()) w.path->closed.back() = true;
    } catch (...) {
        w.path = nullptr;
    }
}

const fz_path_walker k_walker = {walk_move, walk_line, walk_curve, walk_close, nullptr, nullptr, nullptr, nullptr};

// The path through `m` in millimetres; false when MuPDF or memory failed.
bool convert_path(fz_context* ctx, const fz_path* path, fz_matrix m, Path& out) {
    Walk w{m, &out};
    int ok = 1;
    fz_try(ctx) fz_walk_path(ctx, path, &k_walker, &w);
    fz_catch(ctx) ok = 0;
    return ok && w.path != nullptr;
}

// Polylines of a path, every chord within k_flatness of the curve.
std::vector<std::vector<Pt>> flatten(const Path& p) {
    std::vector<std::vector<Pt>> lines;
    const double* xy = p.xy.data();
    Pt cur{0, 0};
    for (char op : p.ops) {
        if (op == 'm') {
            cur = {xy[0], xy[1]};
            lines.push_back({cur});
            xy += 2;
        } else if (op == 'l') {
            cur = {xy[0], xy[1]};
            lines.back().push_back(cur);
            xy += 2;
        } else {
            Pt a = cur, b{xy[0], xy[1]}, c{xy[2], xy[3]}, d{xy[4], xy[5]};
            double dd = std::max(std::hypot(a.x - 2 * b.x + c.x, a.y - 2 * b.y + c.y), std::hypot(b.x - 2 * c.x + d.x, b.y - 2 * c.y + d.y));
            double nf = std::ceil(std::sqrt(0.75 * dd / k_flatness));
            int n = !(nf >= 1) ? 1 : nf > k_max_chords ? k_max_chords : static_cast<int>(nf);
            for (int i = 1; i <= n; ++i) {
                double t = double(i) / n, s = 1 - t;
                lines.back().push_back({s * s * s * a.x + 3 * s * s * t * b.x + 3 * s * t * t * c.x + t * t * t * d.x,
                                        s * s * s * a.y + 3 * s * s * t * b.y + 3 * s * t * t * c.y + t * t * t * d.y});
            }
            cur = d;
            xy += 6;
        }
    }
    return lines;
}

ClipperLib::cInt to_unit(double v) {
    double u = std::floor(v / k_clipper_unit + 0.5);
    if (!(u >= -4e15)) u = -4e15;  // NaN too: a hostile matrix can make one
    return static_cast<ClipperLib::cInt>(std::min(u, 4e15));
}

ClipperLib::Paths to_clipper(const std::vector<std::vector<Pt>>& lines) {
    ClipperLib::Paths paths;
    for (const auto& l : lines) {
        ClipperLib::Path q;
        for (Pt p : l) q.push_back({to_unit(p.x), to_unit(p.y)});
        paths.push_back(std::move(q));
    }
    return paths;
}

Path from_clipper(const ClipperLib::Paths& paths, bool close) {
    Path p;
    for (const ClipperLib::Path& q : paths) {
        if (q.empty()) continue;
        for (size_t i = 0; i <= q.size(); ++i) {
            if (i == q.size() && !close) break;
            const ClipperLib::IntPoint& v = q[i % q.size()];
            p.ops += i == 0 ? 'm' : 'l';
            p.xy.push_back(v.X * k_clipper_unit);
            p.xy.push_back(v.Y * k_clipper_unit);
        }
    }
    return p;
}

// The area a fill covers, as non-overlapping outlines (holes stay holes under even-odd).
ClipperLib::Paths fill_region(const Path& p, bool even_odd) {
    ClipperLib::Clipper c;
    c.AddPaths(to_clipper(flatten(p)), ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    ClipperLib::PolyFillType rule = even_odd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
    c.Execute(ClipperLib::ctUnion, out, rule, rule);
    return out;
}

ClipperLib::Paths intersect(const ClipperLib::Paths& a, const ClipperLib::Paths& b) {
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

// The outlines of a clip region that can matter to `subject`: those whose box meets its box
// (a point's winding comes only from outlines whose box holds it).
ClipperLib::Paths near(const ClipperLib::Paths& region, const ClipperLib::Paths& subject) {
    auto box = [](const ClipperLib::Path& q, ClipperLib::IntRect& b) {
        for (const ClipperLib::IntPoint& v : q) {
            b.left = std::min(b.left, v.X), b.right = std::max(b.right, v.X);
            b.top = std::min(b.top, v.Y), b.bottom = std::max(b.bottom, v.Y);
        }
    };
    const ClipperLib::cInt far = std::numeric_limits<ClipperLib::cInt>::max();
    ClipperLib::IntRect s{far, far, -far, -far};
    for (const ClipperLib::Path& q : subject) box(q, s);
    ClipperLib::Paths out;
    for (const ClipperLib::Path& q : region) {
        ClipperLib::IntRect b{far, far, -far, -far};
        box(q, b);
        if (b.left <= s.right && s.left <= b.right && b.top <= s.bottom && s.top <= b.bottom) out.push_back(q);
    }
    return out;
}

// An axis-aligned rectangle (one closed outline of four corners), as a clip often is.
bool as_rect(const Path& p, Rect& r) {
    if (p.curves || p.ops.empty() || p.ops[0] != 'm' || p.ops.find('m', 1) != std::string::npos) return false;
    size_t n = p.xy.size() / 2;
    if (n == 5 && p.xy[0] == p.xy[8] && p.xy[1] == p.xy[9]) n = 4;
    if (n != 4) return false;
    const double* v = p.xy.data();
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        if (v[2 * i] != v[2 * j] && v[2 * i + 1] != v[2 * j + 1]) return false;
    }
    r = {std::min({v[0], v[2], v[4], v[6]}), std::min({v[1], v[3], v[5], v[7]}), std::max({v[0], v[2], v[4], v[6]}),
         std::max({v[1], v[3], v[5], v[7]})};
    return true;
}

// ---- styles, colours, clips ----

void note(State& st, const char* what) { ++st.unsupported[what]; }

// The colour as 0xRRGGBB; black when MuPDF cannot convert it.
unsigned rgb_of(fz_context* ctx, fz_colorspace* cs, const float* colour, fz_color_params params) {
    float rgb[3] = {0, 0, 0};
    if (cs && colour) {
        fz_try(ctx) fz_convert_color(ctx, cs, colour, fz_device_rgb(ctx), rgb, nullptr, params);
        fz_catch(ctx) rgb[0] = rgb[1] = rgb[2] = 0;
    }
    unsigned v = 0;
    for (float c : rgb) v = v << 8 | static_cast<unsigned>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255));
    return v;
}

// The style number for a colour, width, dash pattern and the pattern's starting offset
// (mm), written on first use.
int style(State& st, unsigned rgb, double width, const std::vector<double>& dashes, double phase = 0) {
    std::string key;
    char b[16];
    std::snprintf(b, sizeof b, "#%06x", rgb);
    key = b;
    put_number(key, width);
    key += dashes.empty() ? " CONTINUOUS" : " DASHED";
    for (double d : dashes) put_number(key, d);
    if (!dashes.empty() && phase > 0) {
        key += " @";
        put_number(key, phase);
    }
    auto it = st.styles.find(key);
    if (it != st.styles.end()) return it->second;
    int id = static_cast<int>(st.styles.size());
    st.styles.emplace(key, id);
    st.out += "S " + std::to_string(id) + " " + key + "\n";
    return id;
}

// Writes a K record when the rectangle in force changed.
void sync_clip(State& st) {
    const Rect& r = st.clips.back().rect;
    const Rect& e = st.emitted_clip;
    if (r.x0 == e.x0 && r.y0 == e.y0 && r.x1 == e.x1 && r.y1 == e.y1) return;
    st.emitted_clip = r;
    if (r.infinite()) {
        st.out += "K\n";
        return;
    }
    // Infinite sides become far away ones: the sheet cuts them.
    auto f = [](double v) { return std::clamp(v, -1e7, 1e7); };
    Path p;
    p.ops = "mllll";
    p.xy = {f(r.x0), f(r.y0), f(r.x1), f(r.y0), f(r.x1), f(r.y1), f(r.x0), f(r.y1), f(r.x0), f(r.y0)};
    st.out += "K";
    put_path(st.out, p);
    st.out += "\n";
}

// False when the clip in force hides everything.
bool visible(State& st) {
    const Clip& c = st.clips.back();
    return !c.rect.empty() && !(c.has_region && c.region.empty());
}

void push_clip_rect(State& st, Rect r, const char* approximated) {
    Clip c = st.clips.back();
    c.rect = c.rect.cut(r);
    st.clips.push_back(std::move(c));
    if (approximated) note(st, approximated);
}

// ---- drawing ----

double scale_of(fz_matrix m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

void put_fill(State& st, const Path& shape, unsigned rgb);

void emit_fill(State& st, const Path& p, bool even_odd, unsigned rgb) {
    const Clip& c = st.clips.back();
    Path shape;
    if (c.has_region) {
        ClipperLib::Paths area = fill_region(p, even_odd);
        shape = from_clipper(intersect(area, near(c.region, area)), true);
    } else if (even_odd || !(p.ops.find('m', 1) != std::string::npos || p.xy.size() > 10)) {
        shape = p;  // even-odd as it is; a single outline of up to four sides cannot differ
    } else {
        shape = from_clipper(fill_region(p, false), true);
    }
    put_fill(st, shape, rgb);
}

// Writes a fill of `shape` (outlines that do not overlap), in force of the rectangle clip.
void put_fill(State& st, const Path& shape, unsigned rgb) {
    if (shape.ops.empty()) return;
    sync_clip(st);
    if (rgb == 0xFFFFFF) {
        // White paint hides what lies under it; the printer has no white ink, so it is a
        // wipeout: plothost cuts away the lines drawn before it.
        st.out += "W";
        put_path(st.out, shape);
        st.out += "\n";
        return;
    }
    int s = style(st, rgb, 0, {});
    st.out += "F " + std::to_string(s);
    put_path(st.out, shape);
    st.out += "\n";
}

// How a stroke looks: colour, width and dash pattern (mm), and where the pattern starts.
struct Look {
    unsigned rgb = 0;
    double width = 0;
    std::vector<double> dashes;  // on, off, on, off ...; empty: solid
    double phase = 0;            // into the pattern, within its period
};

// `k` scales the page's numbers to millimetres.
Look stroke_look(const fz_stroke_state* stroke, double k, unsigned rgb) {
    Look l;
    l.rgb = rgb;
    double period = 0;
    for (int i = 0; stroke && i < stroke->dash_len && i < 32; ++i) {
        l.dashes.push_back(std::fabs(stroke->dash_list[i]) * k);
        period += l.dashes.back();
    }
    if (!(period > 0) || !std::isfinite(period)) l.dashes.clear();
    if (l.dashes.size() % 2) {
        l.dashes.insert(l.dashes.end(), l.dashes.begin(), l.dashes.end());  // [3] is 3 on, 3 off
        period *= 2;
    }
    if (!l.dashes.empty()) l.phase = primitives::phase_in_period(double(stroke->dash_phase) * k, period);
    l.width = stroke ? stroke->linewidth * k : 0;
    return l;
}

// The "on" pieces of polylines under a dash pattern that starts `phase` into it. A line
// too long for its pattern (more than k_max_dashes) stays whole, as plothost plots it.
std::vector<primitives::Polyline> dashed(const std::vector<primitives::Polyline>& lines, const std::vector<double>& pattern, double phase) {
    double period = 0;
    for (double v : pattern) period += v;
    std::vector<primitives::Polyline> pieces;
    for (const primitives::Polyline& l : lines) {
        double length = 0;
        for (size_t i = 1; i < l.size(); ++i) length += std::hypot(l[i].x - l[i - 1].x, l[i].y - l[i - 1].y);
        if (l.size() < 2 || !(length / period <= k_max_dashes)) pieces.push_back(l);
        else primitives::dash(l, pattern, pieces, phase);
    }
    return pieces;
}

void emit_stroke(State& st, const Path& p, const Look& look) {
    const Clip& c = st.clips.back();
    sync_clip(st);
    if (!c.has_region) {
        // One outline per subpath, curves kept: plothost flattens them for the device. A
        // lone move strokes nothing.
        int s = style(st, look.rgb, look.width, look.dashes, look.phase);
        Path piece;
        auto put = [&] {
            if (piece.ops.size() > 1) {
                st.out += "C " + std::to_string(s);
                put_path(st.out, piece);
                st.out += "\n";
            }
            piece = Path{};
        };
        size_t k = 0;
        for (char op : p.ops) {
            size_t n = op == 'c' ? 6 : 2;
            if (op == 'm') put();
            piece.ops += op;
            piece.xy.insert(piece.xy.end(), p.xy.begin() + k, p.xy.begin() + k + n);
            k += n;
        }
        put();
        return;
    }
    // Under a shaped clip each piece left would start the pattern afresh: the dashes are
    // cut here, before the clip, and what the clip leaves of them is drawn solid.
    std::vector<primitives::Polyline> lines = flatten(p);
    if (!look.dashes.empty()) lines = dashed(lines, look.dashes, look.phase);
    int s = style(st, look.rgb, look.width, {});
    ClipperLib::Paths subject = to_clipper(lines);
    ClipperLib::Clipper cl;
    cl.AddPaths(subject, ClipperLib::ptSubject, false);
    cl.AddPaths(near(c.region, subject), ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    cl.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    ClipperLib::Paths open;
    ClipperLib::OpenPathsFromPolyTree(tree, open);
    for (const ClipperLib::Path& q : open) {
        Path piece = from_clipper({q}, false);
        if (piece.ops.empty()) continue;
        st.out += "C " + std::to_string(s);
        put_path(st.out, piece);
        st.out += "\n";
    }
}

// ---- the area a stroke covers ----

// Polygons of any orientation, gathered for one union.
struct Shapes {
    ClipperLib::Paths paths;
    void add(std::initializer_list<Pt> points) {
        ClipperLib::Path q;
        for (Pt p : points) q.push_back({to_unit(p.x), to_unit(p.y)});
        if (!ClipperLib::Orientation(q)) ClipperLib::ReversePath(q);
        paths.push_back(std::move(q));
    }
    void disc(Pt c, double r) {
        double step = r > k_flatness ? 2 * std::acos(1 - k_flatness / r) : 1;
        int n = std::clamp(static_cast<int>(std::ceil(2 * M_PI / step)), 8, k_max_chords);
        ClipperLib::Path q;
        for (int i = 0; i < n; ++i) q.push_back({to_unit(c.x + r * std::cos(2 * M_PI * i / n)), to_unit(c.y + r * std::sin(2 * M_PI * i / n))});
        paths.push_back(std::move(q));  // counter-clockwise
    }
};

Pt along(Pt p, Pt d, double k) { return {p.x + d.x * k, p.y + d.y * k}; }

// The cap at end `e` of a line leaving it in direction `out` (a unit vector).
void cap(Shapes& s, Pt e, Pt out, double h, fz_linecap kind) {
    Pt n{-out.y, out.x};
    if (kind == FZ_LINECAP_ROUND) s.disc(e, h);
    else if (kind == FZ_LINECAP_SQUARE) s.add({along(e, n, h), along(along(e, n, h), out, h), along(along(e, n, -h), out, h), along(e, n, -h)});
    else if (kind == FZ_LINECAP_TRIANGLE) s.add({along(e, n, h), along(e, out, h), along(e, n, -h)});
}

// The join at `v` between a segment in direction `d1` and the next in direction `d2`.
void join(Shapes& s, Pt v, Pt d1, Pt d2, double h, const fz_stroke_state& stroke) {
    double cross = d1.x * d2.y - d1.y * d2.x, dot = d1.x * d2.x + d1.y * d2.y;
    if (std::fabs(cross) < 1e-12 && dot > 0) return;  // straight on
    if (stroke.linejoin == FZ_LINEJOIN_ROUND) return s.disc(v, h);
    double side = cross > 0 ? -1 : 1;  // the outer side of the turn
    Pt n1{-d1.y * side, d1.x * side}, n2{-d2.y * side, d2.x * side};
    Pt o1 = along(v, n1, h), o2 = along(v, n2, h);
    // A miter reaches 1 / sin(half the angle between the segments) widths out; beyond
    // the miter limit it is cut to a bevel.
    double limit = std::max(1.0, double(stroke.miterlimit));
    bool miter = stroke.linejoin == FZ_LINEJOIN_MITER || stroke.linejoin == FZ_LINEJOIN_MITER_XPS;
    if (miter && (1 - dot) / 2 * limit * limit >= 1) {
        Pt u{n1.x + n2.x, n1.y + n2.y};
        double uu = u.x * u.x + u.y * u.y;
        if (uu > 1e-12) return s.add({v, o1, along(v, u, 2 * h / uu), o2});
    }
    s.add({v, o1, o2});
}

// The area a stroke of `p` (mm) covers, with its width, joins, caps and dashes, as
// outlines that do not overlap; `k` scales the stroke's numbers to millimetres.
ClipperLib::Paths stroke_region(const Path& p, const fz_stroke_state* stroke, double k) {
    const fz_stroke_state& ss = stroke ? *stroke : fz_default_stroke_state;
    double h = std::max(double(ss.linewidth) * k, k_thinnest) / 2;
    if (!std::isfinite(h)) h = 1e7;  // past every sheet
    std::vector<primitives::Polyline> lines = flatten(p);
    std::vector<bool> closed = p.closed;
    closed.resize(lines.size(), false);
    Look look = stroke_look(stroke, k, 0);
    if (!look.dashes.empty()) {
        lines = dashed(lines, look.dashes, look.phase);
        closed.assign(lines.size(), false);
    }
    Shapes s;
    for (size_t li = 0; li < lines.size(); ++li) {
        // Points without repeats, and the unit direction of each segment.
        primitives::Polyline v;
        for (Pt q : lines[li])
            if (v.empty() || q.x != v.back().x || q.y != v.back().y) v.push_back(q);
        bool ring = closed[li] && v.size() > 2 && v.front().x == v.back().x && v.front().y == v.back().y;
        if (ring) v.pop_back();
        fz_linecap first = look.dashes.empty() ? ss.start_cap : ss.dash_cap, last = look.dashes.empty() ? ss.end_cap : ss.dash_cap;
        if (v.size() == 1) {
            // A segment of no length: a dot under round caps, a square under square ones.
            if (lines[li].size() < 2) continue;
            if (first == FZ_LINECAP_ROUND) s.disc(v[0], h);
            else if (first == FZ_LINECAP_SQUARE) s.add({{v[0].x - h, v[0].y - h}, {v[0].x + h, v[0].y - h}, {v[0].x + h, v[0].y + h}, {v[0].x - h, v[0].y + h}});
            continue;
        }
        size_t segments = ring ? v.size() : v.size() - 1;
        std::vector<Pt> d(segments);
        for (size_t i = 0; i < segments; ++i) {
            Pt a = v[i], b = v[(i + 1) % v.size()];
            double len = std::hypot(b.x - a.x, b.y - a.y);
            d[i] = {(b.x - a.x) / len, (b.y - a.y) / len};
            Pt n{-d[i].y, d[i].x};
            s.add({along(a, n, h), along(b, n, h), along(b, n, -h), along(a, n, -h)});
        }
        for (size_t i = ring ? 0 : 1; i < segments; ++i) join(s, v[i], d[(i + segments - 1) % segments], d[i], h, ss);
        if (!ring) {
            cap(s, v.front(), {-d.front().x, -d.front().y}, h, first);
            cap(s, v.back(), d.back(), h, last);
        }
    }
    ClipperLib::Clipper c;
    c.AddPaths(s.paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

// Paint that shows: an alpha of zero paints nothing, and the printer has no translucency.
// What is drawn inside a part MuPDF renders is in that picture: no requests for it.
bool rastered(const State& st) { return st.rastered_groups > 0 || st.clips.back().rastered; }

void add_raster(State& st, Rect box, const char* why) {
    box = box.cut(st.clips.back().rect);
    if (!box.empty() && !std::isinf(box.x0 + box.x1 + box.y0 + box.y1)) st.raster.push_back({box, why});
}

bool paints(State& st, float alpha) {
    if (st.mask_depth > 0 || !(alpha > 0) || rastered(st)) return false;
    if (alpha < 0.999f) note(st, "translucent_paint_(plotted_opaque)");
    return visible(st);
}

template <class F> void guarded(State& st, F body) {
    if (st.failed) return;
    try {
        body();
        flush(st, false);
    } catch (...) {
        st.failed = true;  // out of memory: reported when the page ends
    }
}

void dev_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_colorspace* cs,
                   const float* colour, float alpha, fz_color_params params) {
    State& st = state_of(dev);
    guarded(st, [&] {
        if (!paints(st, alpha)) return;
        Path p;
        if (!convert_path(ctx, path, ctm, p)) return note(st, "unreadable_path");
        emit_fill(st, p, even_odd != 0, rgb_of(ctx, cs, colour, params));
    });
}

void dev_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                     fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
    State& st = state_of(dev);
    guarded(st, [&] {
        if (!paints(st, alpha)) return;
        Path p;
        if (!convert_path(ctx, path, ctm, p)) return note(st, "unreadable_path");
        emit_stroke(st, p, stroke_look(stroke, scale_of(ctm), rgb_of(ctx, cs, colour, params)));
    });
}

Rect bounds_of(const ClipperLib::Paths& region) {
    Rect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const ClipperLib::Path& q : region)
        for (const ClipperLib::IntPoint& v : q) {
            r.x0 = std::min(r.x0, v.X * k_clipper_unit);
            r.x1 = std::max(r.x1, v.X * k_clipper_unit);
            r.y0 = std::min(r.y0, v.Y * k_clipper_unit);
            r.y1 = std::max(r.y1, v.Y * k_clipper_unit);
        }
    return r;
}

// Clips to `area` (outlines of one orientation, holes the other, overlapping or not: what
// lies inside any of them shows) within the clip in force. An empty area hides everything
// until the clip is popped. (Every use cuts with the non-zero rule, so the outlines of a
// page of glyphs are not merged into one first.)
void push_clip_region(State& st, ClipperLib::Paths area) {
    Clip c = st.clips.back();
    c.region = c.has_region ? intersect(c.region, area) : std::move(area);
    c.has_region = true;
    c.rect = c.rect.cut(bounds_of(c.region));
    st.clips.push_back(std::move(c));
}

void clip_to_path(State& st, const Path& p, bool even_odd) {
    Rect r;
    if (as_rect(p, r)) return push_clip_rect(st, r, nullptr);
    push_clip_region(st, fill_region(p, even_odd));
}

// A clip's path in millimetres; false (the clip in force kept for the matching pop_clip,
// and said) when MuPDF cannot give it.
bool clip_path_of(State& st, fz_context* ctx, const fz_path* path, fz_matrix ctm, Path& p) {
    if (convert_path(ctx, path, ctm, p)) return true;
    st.clips.push_back(st.clips.back());
    note(st, "unreadable_clip");
    return false;
}

void dev_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect) {
    State& st = state_of(dev);
    guarded(st, [&] {
        Path p;
        if (clip_path_of(st, ctx, path, ctm, p)) clip_to_path(st, p, even_odd != 0);
    });
}

Rect rect_of(fz_rect r) { return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)}; }

// A clip by a stroke: the area the stroke would paint.
void dev_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm, fz_rect) {
    State& st = state_of(dev);
    guarded(st, [&] {
        Path p;
        if (clip_path_of(st, ctx, path, ctm, p)) push_clip_region(st, stroke_region(p, stroke, scale_of(ctm)));
    });
}

// ---- text ----

// The 14 fonts every PDF reader has (MuPDF carries metric-compatible ones).
bool is_standard_font(const std::string& name) {
    for (const char* family : {"Courier", "Helvetica", "Times", "Symbol", "ZapfDingbats", "Dingbats"})
        if (name.rfind(family, 0) == 0) return true;
    return false;
}

// One glyph's cached outline (a text-heavy page repeats few glyphs many times).
Glyph& glyph(State& st, fz_context* ctx, fz_font* font, int gid) {
    auto key = std::make_pair(font, gid);
    auto it = st.glyphs.find(key);
    if (it != st.glyphs.end()) return it->second;
    Glyph g;
    fz_path* outline = nullptr;
    fz_var(outline);
    fz_try(ctx) outline = fz_outline_glyph(ctx, font, gid, fz_identity);
    fz_catch(ctx) outline = nullptr;
    if (outline) {
        bool ok = convert_path(ctx, outline, fz_identity, g.outline);
        fz_drop_path(ctx, outline);
        if (ok) g.kind = g.outline.ops.size() > 1 ? Glyph::OUTLINE : Glyph::BLANK;
    }
    // A font the file names but does not hold is drawn in one of MuPDF's (the standard 14
    // are MuPDF's own and lack nothing).
    if (fz_font_flags(font)->ft_substitute && !is_standard_font(fz_font_name(ctx, font))) {
        std::string name = fz_font_name(ctx, font);
        for (char& c : name)
            if (c < 0x21 || c > 0x7E) c = '?';  // the stream is lines of words
        st.substituted.insert(name);
    }
    // The key holds the font's address: keep the font so that the address stays its own.
    st.kept_fonts.push_back(fz_keep_font(ctx, font));
    return st.glyphs.emplace(key, std::move(g)).first->second;
}

// The G number of a glyph with an outline, its G record written on first use.
int glyph_number(State& st, Glyph& g) {
    if (g.id < 0) {
        g.id = st.next_glyph++;
        st.out += "G " + std::to_string(g.id);
        put_path(st.out, g.outline);
        st.out += "\n";
    }
    return g.id;
}

// A glyph's outline placed on the page by `m`.
Path placed(const Path& outline, fz_matrix m) {
    Path p = outline;
    for (size_t k = 0; k + 1 < p.xy.size(); k += 2) {
        double x = p.xy[k], y = p.xy[k + 1];
        p.xy[k] = x * m.a + y * m.c + m.e;
        p.xy[k + 1] = x * m.b + y * m.d + m.f;
    }
    return p;
}

// Every glyph of a text that draws something (blank ones are skipped), with the matrix that
// places its outline: `each(glyph, matrix, span, glyph id)`. Filling, stroking and clipping
// by text all walk the glyphs here.
template <class F> void each_glyph(State& st, fz_context* ctx, const fz_text* text, fz_matrix ctm, F each) {
    for (const fz_text_span* span = text->head; span; span = span->next) {
        fz_matrix trm = span->trm;
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& it = span->items[i];
            if (it.gid < 0) continue;
            trm.e = it.x;
            trm.f = it.y;
            Glyph& g = glyph(st, ctx, span->font, it.gid);
            if (g.kind != Glyph::BLANK) each(g, fz_concat(trm, ctm), span, it.gid);
        }
    }
}

// A Type 3 glyph is drawn by its own content; any other glyph without an outline is said.
void glyph_without_outline(State& st, fz_context* ctx, fz_device* dev, fz_font* font, int gid, fz_matrix m) {
    if (!fz_font_t3_procs(ctx, font)) return note(st, "glyph_without_an_outline");
    fz_try(ctx) fz_run_t3_glyph(ctx, font, gid, m, dev);
    fz_catch(ctx) note(st, "unreadable_glyph");
}

// Adds the area glyph `g` fills, placed by `m`: made once for each size and turn the glyph is
// set at (the linear part of `m`) and moved to its place in whole Clipper units.
void add_glyph_area(Glyph& g, fz_matrix m, ClipperLib::Paths& out) {
    std::array<float, 4> key{m.a, m.b, m.c, m.d};
    fz_matrix linear = m;
    linear.e = linear.f = 0;
    if (!std::all_of(key.begin(), key.end(), [](float v) { return std::isfinite(v); })) {
        ClipperLib::Paths one = fill_region(placed(g.outline, m), false);  // (no key for it)
        out.insert(out.end(), one.begin(), one.end());
        return;
    }
    auto it = g.areas.find(key);
    if (it == g.areas.end()) {
        if (g.areas.size() >= k_max_glyph_sizes) g.areas.clear();
        it = g.areas.emplace(key, fill_region(placed(g.outline, linear), false)).first;
    }
    ClipperLib::cInt dx = to_unit(m.e), dy = to_unit(m.f);
    for (const ClipperLib::Path& q : it->second) {
        out.push_back(q);
        for (ClipperLib::IntPoint& v : out.back()) v.X += dx, v.Y += dy;
    }
}

// The area the glyphs of a text cover (filled, or with `stroke` stroked), for a clip or
// for a fill under a shaped clip; glyphs without an outline give their box, and are said.
ClipperLib::Paths text_area(State& st, fz_context* ctx, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm) {
    ClipperLib::Paths area;
    each_glyph(st, ctx, text, ctm, [&](Glyph& g, fz_matrix m, const fz_text_span* span, int gid) {
        ClipperLib::Paths one;
        if (g.kind == Glyph::OUTLINE) {
            // Glyph by glyph: fonts wind their outlines either way, and overlapping glyphs
            // of two fonts must not cancel each other out.
            if (!stroke) return add_glyph_area(g, m, area);
            one = stroke_region(placed(g.outline, m), stroke, scale_of(ctm));
        } else {
            fz_rect b = fz_empty_rect;
            fz_var(b);
            fz_try(ctx) b = fz_bound_glyph(ctx, span->font, gid, m);
            fz_catch(ctx) b = fz_empty_rect;
            note(st, "glyph_without_an_outline_in_a_clip_(its_box)");
            Rect r = rect_of(b);
            if (r.empty()) return;
            Path q;
            q.ops = "mlll";
            q.xy = {r.x0, r.y0, r.x1, r.y0, r.x1, r.y1, r.x0, r.y1};
            one = fill_region(q, false);
        }
        area.insert(area.end(), one.begin(), one.end());
    });
    return area;
}

void dev_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs, const float* colour,
                   float alpha, fz_color_params params) {
    State& st = state_of(dev);
    guarded(st, [&] {
        if (!paints(st, alpha)) return;
        unsigned rgb = rgb_of(ctx, cs, colour, params);
        if (st.clips.back().has_region) {
            // Under a shaped clip the glyphs are cut to it here and filled as outlines
            // (Type 3 glyphs draw themselves through the device, which cuts them too).
            ClipperLib::Paths area;
            each_glyph(st, ctx, text, ctm, [&](Glyph& g, fz_matrix m, const fz_text_span* span, int gid) {
                if (g.kind != Glyph::OUTLINE) return glyph_without_outline(st, ctx, dev, span->font, gid, m);
                add_glyph_area(g, m, area);
            });
            if (!area.empty()) put_fill(st, from_clipper(intersect(area, near(st.clips.back().region, area)), true), rgb);
            return;
        }
        int s = -1;
        // One T record per run of glyphs of a span on one baseline: offsets along it in
        // text units. (A Type 3 glyph draws itself meanwhile, and may write clips of its
        // own: each record is written in this text's clip.)
        std::string line;
        fz_matrix first{};
        const fz_text_span* open = nullptr;
        auto put_line = [&] {
            sync_clip(st);
            st.out += line + "\n";
        };
        each_glyph(st, ctx, text, ctm, [&](Glyph& g, fz_matrix m, const fz_text_span* span, int gid) {
            if (g.kind != Glyph::OUTLINE) return glyph_without_outline(st, ctx, dev, span->font, gid, m);
            if (s < 0) s = style(st, rgb, 0, {});
            int number = glyph_number(st, g);
            double det = first.a * first.d - first.b * first.c, dx = 0, dy = 1;
            if (open == span && det != 0) {
                double px = m.e - first.e, py = m.f - first.f;
                dx = (px * first.d - py * first.c) / det;
                dy = (first.a * py - first.b * px) / det;
            }
            bool same = open == span && m.a == first.a && m.b == first.b && m.c == first.c && m.d == first.d && std::fabs(dy) < 1e-6;
            if (!same) {
                if (open) put_line();
                line = "T " + std::to_string(s);
                for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) put_number(line, v);
                first = m;
                open = span;
                dx = 0;
            }
            line += " " + std::to_string(number);
            put_number(line, dx);
        });
        if (open) put_line();
    });
}

void dev_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                     fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
    State& st = state_of(dev);
    guarded(st, [&] {
        if (!paints(st, alpha)) return;
        Look look = stroke_look(stroke, scale_of(ctm), rgb_of(ctx, cs, colour, params));
        each_glyph(st, ctx, text, ctm, [&](Glyph& g, fz_matrix m, const fz_text_span*, int) {
            if (g.kind != Glyph::OUTLINE) return note(st, "glyph_without_an_outline");
            emit_stroke(st, placed(g.outline, m), look);
        });
    });
}

// A clip by text: the glyphs' outlines (or the area their strokes cover). Text that adds
// nothing to the clip (no glyph, or blank ones) leaves an empty one: nothing shows.
void clip_by_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm) {
    State& st = state_of(dev);
    guarded(st, [&] { push_clip_region(st, text_area(st, ctx, text, stroke, ctm)); });
}
void dev_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
    clip_by_text(ctx, dev, text, nullptr, ctm);
}
void dev_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm, fz_rect) {
    clip_by_text(ctx, dev, text, stroke, ctm);
}

// Invisible text (an OCR layer under a scanned page) paints nothing.
void dev_ignore_text(fz_context*, fz_device*, const fz_text*, fz_matrix) {}

void dev_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params) {
    State& st = state_of(dev);
    guarded(st, [&] {
        if (!paints(st, alpha)) return;
        fz_rect b = fz_infinite_rect;
        fz_var(b);
        fz_try(ctx) b = fz_bound_shade(ctx, shade, ctm);
        fz_catch(ctx) b = fz_infinite_rect;
        add_raster(st, rect_of(b), "shading");
    });
}

// ---- images ----

// A decoded picture as RGB or grey, white where a mask hides it; false when MuPDF failed.
struct Pixels {
    int w = 0, h = 0, n = 0;  // n: 1 grey, 3 RGB
    std::vector<unsigned char> data;
    bool transparent = false;
};

bool decode(fz_context* ctx, fz_image* image, Pixels& out, std::string& why) {
    if (image->w < 1 || image->h < 1 || (long long)image->w * image->h > k_max_image_pixels) {
        why = "picture_beyond_16_megapixels";
        return false;
    }
    fz_pixmap* pix = nullptr;
    fz_pixmap* conv = nullptr;
    fz_var(pix);
    fz_var(conv);
    int ok = 1;
    fz_try(ctx) {
        pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        fz_colorspace* cs = fz_pixmap_colorspace(ctx, pix);
        if (cs && fz_colorspace_n(ctx, cs) == 1 && fz_colorspace_is_gray(ctx, cs)) conv = fz_keep_pixmap(ctx, pix);
        else if (cs) conv = fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), nullptr, nullptr, fz_default_color_params, 1);
        else conv = fz_keep_pixmap(ctx, pix);  // an image mask: coverage only
    }
    fz_catch(ctx) ok = 0;
    if (ok) {
        int w = fz_pixmap_width(ctx, conv), h = fz_pixmap_height(ctx, conv), n = fz_pixmap_components(ctx, conv);
        int alpha = fz_pixmap_alpha(ctx, conv), colours = n - alpha;
        const unsigned char* s = fz_pixmap_samples(ctx, conv);
        ptrdiff_t stride = fz_pixmap_stride(ctx, conv);
        out.w = w, out.h = h, out.n = colours == 3 ? 3 : 1;
        try {
            out.data.resize(size_t(w) * h * out.n);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const unsigned char* p = s + y * stride + x * n;
                    unsigned char* d = &out.data[(size_t(y) * w + x) * out.n];
                    if (colours == 0) {
                        d[0] = p[0];  // coverage, turned to ink by the caller
                        continue;
                    }
                    int a = alpha ? p[colours] : 255;
                    for (int c = 0; c < out.n; ++c) {
                        // premultiplied by MuPDF: onto white
                        int v = p[c < colours ? c : 0] + (255 - a);
                        d[c] = static_cast<unsigned char>(std::min(v, 255));
                    }
                    if (a < 128) out.transparent = true;
                }
        } catch (...) {
            ok = 0;
        }
    }
    fz_drop_pixmap(ctx, conv);
    fz_drop_pixmap(ctx, pix);
    if (!ok) why = "unreadable_image";
    return ok;
}

void emit_image(State& st, const Pixels& px, fz_matrix ctm, unsigned rgb_ink, bool mask) {
    char name[64];
    std::snprintf(name, sizeof name, "image%d.pnm", ++st.images);
    std::string file = st.spool + "/" + name;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return note(st, "image_(the_spool_folder_cannot_be_written)");
    int n = mask ? 3 : px.n;
    std::fprintf(f, "P%d\n%d %d\n255\n", n == 3 ? 6 : 5, px.w, px.h);
    bool ok = true;
    if (mask) {
        // A stencil: the fill colour where the mask paints, white (and transparent) elsewhere.
        std::vector<unsigned char> row(size_t(px.w) * 3);
        for (int y = 0; y < px.h && ok; ++y) {
            for (int x = 0; x < px.w; ++x) {
                bool ink = px.data[size_t(y) * px.w + x] >= 128;
                row[3 * x] = ink ? (rgb_ink >> 16 & 255) : 255;
                row[3 * x + 1] = ink ? (rgb_ink >> 8 & 255) : 255;
                row[3 * x + 2] = ink ? (rgb_ink & 255) : 255;
            }
            ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
        }
    } else {
        ok = std::fwrite(px.data.data(), 1, px.data.size(), f) == px.data.size();
    }
    if (std::fclose(f) != 0 || !ok) return note(st, "image_(the_spool_folder_cannot_be_written)");
    // Image space: the unit square, row 0 at y = 0. The stream's corner is the last row's
    // start, U one pixel along a row, V one pixel up a column.
    fz_point o = fz_transform_point_xy(0, 1, ctm);
    double ux = ctm.a / px.w, uy = ctm.b / px.w, vx = -ctm.c / px.h, vy = -ctm.d / px.h;
    int s = style(st, rgb_ink, 0, {});
    sync_clip(st);
    st.out += "I " + std::to_string(s);
    for (double v : {double(o.x), double(o.y), ux, uy, vx, vy}) put_number(st.out, v);
    st.out += " " + std::to_string(px.w) + " " + std::to_string(px.h) + ((mask || px.transparent) ? " 1" : " 0") + " -\t" + file + "\n";
}

// A picture's pixels when it paints: false when it does not, when MuPDF renders its part of
// the page instead (it lies under a clip of another shape) or when it cannot be decoded.
bool picture_pixels(State& st, fz_context* ctx, fz_image* image, fz_matrix ctm, float alpha, Pixels& px) {
    if (!paints(st, alpha)) return false;
    if (st.clips.back().has_region) {
        add_raster(st, rect_of(fz_transform_rect(fz_unit_rect, ctm)), "picture_under_a_shaped_clip");
        return false;
    }
    if ((long long)image->w * image->h > k_max_image_pixels) {
        add_raster(st, rect_of(fz_transform_rect(fz_unit_rect, ctm)), "picture_beyond_16_megapixels");
        return false;
    }
    // The driver places a picture upright (or turned by a quarter): any other turn is rendered.
    const double eps = 1e-6 * (std::fabs(ctm.a) + std::fabs(ctm.b) + std::fabs(ctm.c) + std::fabs(ctm.d));
    bool upright = std::fabs(ctm.b) <= eps && std::fabs(ctm.c) <= eps, turned = std::fabs(ctm.a) <= eps && std::fabs(ctm.d) <= eps;
    if (!upright && !turned) {
        add_raster(st, rect_of(fz_transform_rect(fz_unit_rect, ctm)), "picture_turned_off_the_axes");
        return false;
    }
    std::string why;
    if (decode(ctx, image, px, why)) return true;
    note(st, why.c_str());
    return false;
}

void dev_fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params) {
    State& st = state_of(dev);
    guarded(st, [&] {
        Pixels px, m;
        std::string why;
        if (!picture_pixels(st, ctx, image, ctm, alpha, px)) return;
        if (image->mask && decode(ctx, image->mask, m, why) && m.w > 0 && m.h > 0) {
            // A soft mask or a stencil mask beside the image: where it hides, white. (The
            // nearest mask pixel: 64-bit products, a picture's sides reach 2^26.)
            for (int y = 0; y < px.h; ++y)
                for (int x = 0; x < px.w; ++x) {
                    uint64_t my = uint64_t(y) * uint64_t(m.h) / uint64_t(px.h), mx = uint64_t(x) * uint64_t(m.w) / uint64_t(px.w);
                    if (m.data[size_t((my * uint64_t(m.w) + mx) * uint64_t(m.n))] >= 128) continue;
                    px.transparent = true;
                    for (int c = 0; c < px.n; ++c) px.data[(size_t(y) * px.w + x) * px.n + c] = 255;
                }
        }
        emit_image(st, px, ctm, 0, false);
    });
}

void dev_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs, const float* colour,
                         float alpha, fz_color_params params) {
    State& st = state_of(dev);
    guarded(st, [&] {
        Pixels px;
        if (!picture_pixels(st, ctx, image, ctm, alpha, px)) return;
        if (px.n != 1) return note(st, "image_mask_in_colour");
        emit_image(st, px, ctm, rgb_of(ctx, cs, colour, params), true);
    });
}

// A clip by an image mask (a stencil painted with a pattern or a shading) has the mask's
// pixels for its shape, which no request can carry: what it holds, up to the matching
// pop_clip, is rendered by MuPDF as a picture of the mask's area, as a soft mask is.
void dev_clip_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, fz_rect) {
    State& st = state_of(dev);
    guarded(st, [&] {
        const Rect area = rect_of(fz_transform_rect(fz_unit_rect, ctm));
        st.clips.push_back(st.clips.back());
        if (st.mask_depth > 0 || rastered(st)) return;
        add_raster(st, area, "image_mask_clip");
        st.clips.back().rastered = true;
    });
}

void dev_pop_clip(fz_context*, fz_device* dev) {
    State& st = state_of(dev);
    if (st.clips.size() > 1) st.clips.pop_back();
}

// A soft mask's definition is drawn between begin_mask and end_mask; it is not ink. What
// it masks, up to the matching pop_clip, is rendered by MuPDF as a picture of its area.
void dev_begin_mask(fz_context*, fz_device* dev, fz_rect area, int, fz_colorspace*, const float*, fz_color_params) {
    State& st = state_of(dev);
    guarded(st, [&] {
        st.clips.push_back(st.clips.back());
        st.clips.back().mask_area = rect_of(area);
        ++st.mask_depth;
    });
}
void dev_end_mask(fz_context*, fz_device* dev) {
    State& st = state_of(dev);
    if (st.mask_depth > 0) --st.mask_depth;
    guarded(st, [&] {
        if (st.mask_depth > 0 || rastered(st)) return;
        add_raster(st, st.clips.back().mask_area, "soft_mask");
        st.clips.back().rastered = true;
    });
}

// A group with a blend mode or translucency is rendered by MuPDF as a picture of its area.
void dev_begin_group(fz_context*, fz_device* dev, fz_rect area, fz_colorspace*, int, int, int blendmode, float alpha) {
    State& st = state_of(dev);
    guarded(st, [&] {
        bool raster = st.mask_depth == 0 && !rastered(st) && (blendmode != FZ_BLEND_NORMAL || (alpha < 0.999f && alpha > 0));
        if (raster) add_raster(st, rect_of(area), blendmode != FZ_BLEND_NORMAL ? "blend_mode" : "translucent_group");
        st.groups.push_back(raster);
        st.rastered_groups += raster;
    });
}
void dev_end_group(fz_context*, fz_device* dev) {
    State& st = state_of(dev);
    if (st.groups.empty()) return;
    st.rastered_groups -= st.groups.back();
    st.groups.pop_back();
}

// A tiling pattern's cell is drawn once between begin_tile and end_tile and repeated over
// `area` by the renderer: MuPDF renders that area as a picture.
int dev_begin_tile(fz_context*, fz_device* dev, fz_rect area, fz_rect, float, float, fz_matrix ctm, int) {
    State& st = state_of(dev);
    guarded(st, [&] {
        bool raster = st.mask_depth == 0 && !rastered(st);
        // (`area` is in the pattern's space)
        if (raster) add_raster(st, rect_of(fz_transform_rect(area, ctm)), "tiling_pattern");
        st.groups.push_back(raster);
        st.rastered_groups += raster;
    });
    return 0;
}
void dev_end_tile(fz_context* ctx, fz_device* dev) { dev_end_group(ctx, dev); }

// ---- pages ----


struct ReadError {
    std::string what;
};

[[noreturn]] void fail(const std::string& what) { throw ReadError{what}; }

// "2-3,5" -> page indices from 0; every page when empty.
std::vector<int> page_list(const std::string& text, int count) {
    std::vector<int> pages;
    if (text.empty()) {
        for (int i = 0; i < count; ++i) pages.push_back(i);
        return pages;
    }
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        long a = std::strtol(part.c_str(), &end, 10), b = a;
        if (end == part.c_str()) fail("--pages needs page numbers such as 2-3,5");
        if (*end == '-') {
            const char* rest = end + 1;
            b = std::strtol(rest, &end, 10);
            if (end == rest) fail("--pages needs page numbers such as 2-3,5");
        }
        if (*end) fail("--pages needs page numbers such as 2-3,5");
        if (a < 1 || b < a) fail("--pages: '" + part + "' is not a range of pages counted from 1");
        if (b > count)
            fail("--pages: page " + std::to_string(b) + " does not exist (the file has " + std::to_string(count) + (count == 1 ? " page)" : " pages)"));
        for (long p = a; p <= b; ++p) pages.push_back(static_cast<int>(p - 1));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return pages;
}

void set_callbacks(fz_device* d) {
    d->fill_path = dev_fill_path;
    d->stroke_path = dev_stroke_path;
    d->clip_path = dev_clip_path;
    d->clip_stroke_path = dev_clip_stroke_path;
    d->fill_text = dev_fill_text;
    d->stroke_text = dev_stroke_text;
    d->clip_text = dev_clip_text;
    d->clip_stroke_text = dev_clip_stroke_text;
    d->ignore_text = dev_ignore_text;
    d->fill_shade = dev_fill_shade;
    d->fill_image = dev_fill_image;
    d->fill_image_mask = dev_fill_image_mask;
    d->clip_image_mask = dev_clip_image_mask;
    d->pop_clip = dev_pop_clip;
    d->begin_mask = dev_begin_mask;
    d->end_mask = dev_end_mask;
    d->begin_group = dev_begin_group;
    d->end_group = dev_end_group;
    d->begin_tile = dev_begin_tile;
    d->end_tile = dev_end_tile;
}

std::string word(const char* s) {
    std::string w = s;
    for (char& c : w)
        if (c == ' ' || c == '\t' || c == '\n') c = '_';
    return w;
}

// Overlapping parts become one: each picture is then of everything painted in its area.
std::vector<RasterRegion> merged(std::vector<RasterRegion> regions) {
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < regions.size() && !again; ++i)
            for (size_t j = i + 1; j < regions.size() && !again; ++j) {
                Rect a = regions[i].box, b = regions[j].box;
                if (a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0) continue;
                regions[i].box = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
                if (regions[i].why.find(regions[j].why) == std::string::npos) regions[i].why += "," + regions[j].why;
                regions.erase(regions.begin() + static_cast<ptrdiff_t>(j));
                again = true;
            }
    }
    return regions;
}

// Renders one band of `w` x `bh` pixels through `ctm` and appends its rows to `f`.
bool render_band(fz_context* ctx, fz_display_list* list, fz_matrix ctm, int w, int bh, std::FILE* f) {
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(pix);
    fz_var(dev);
    int ok = 1;
    fz_try(ctx) {
        pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, bh, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_display_list(ctx, list, dev, ctm, fz_make_rect(0, 0, w, bh), nullptr);
        fz_close_device(ctx, dev);
    }
    fz_catch(ctx) ok = 0;
    fz_drop_device(ctx, dev);
    if (ok) {
        const unsigned char* samples = fz_pixmap_samples(ctx, pix);
        ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
        for (int y = 0; y < bh && ok; ++y) ok = std::fwrite(samples + y * stride, 1, size_t(w) * 3, f) == size_t(w) * 3;
    }
    fz_drop_pixmap(ctx, pix);
    return ok;
}

// Renders `box` of the page's display list band by band into a PPM file, so that only one
// band is ever held; false when MuPDF failed or the file could not be written.
bool render_region(fz_context* ctx, fz_display_list* list, fz_matrix to_mm, const Rect& box, double dpi, int w, int h, const char* file) {
    const int band = 128;
    std::FILE* f = std::fopen(file, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    double k = dpi / 25.4;
    bool ok = true;
    for (int b0 = 0; b0 < h && ok; b0 += band) {
        // millimetres (y up) -> this band's pixels (y down)
        fz_matrix to_px = fz_make_matrix(k, 0, 0, -k, -box.x0 * k, box.y1 * k - b0);
        ok = render_band(ctx, list, fz_concat(to_mm, to_px), w, std::min(band, h - b0), f);
    }
    return std::fclose(f) == 0 && ok;
}

// The parts of the page that driver requests cannot express (shadings, soft masks, blend
// modes, pictures under a clip of another shape), each rendered by MuPDF into an opaque
// picture of everything the page paints there, at the job's image resolution (less for a
// part beyond k_max_raster_pixels, so that plothost can hold it), placed as an image.
void render_rasters(fz_context* ctx, fz_page* page, fz_matrix to_mm, State& st) {
    std::vector<RasterRegion> regions = merged(st.raster);
    st.raster.clear();
    if (regions.empty()) return;
    fz_display_list* list = nullptr;
    fz_var(list);
    fz_try(ctx) list = fz_new_display_list_from_page(ctx, page);
    fz_catch(ctx) list = nullptr;
    if (!list) return note(st, "part_to_render_(MuPDF_could_not_list_the_page)");
    st.clips.assign(1, Clip{});
    sync_clip(st);
    for (const RasterRegion& r : regions) {
        double w_mm = r.box.x1 - r.box.x0, h_mm = r.box.y1 - r.box.y0;
        double dpi = st.raster_dpi;
        double pixels = w_mm / 25.4 * dpi * (h_mm / 25.4 * dpi);
        if (pixels > k_max_raster_pixels) dpi *= std::sqrt(k_max_raster_pixels / pixels);
        int w = std::max(1, static_cast<int>(std::ceil(w_mm / 25.4 * dpi))), h = std::max(1, static_cast<int>(std::ceil(h_mm / 25.4 * dpi)));
        char name[64];
        std::snprintf(name, sizeof name, "/rendered%d.ppm", ++st.images);
        std::string file = st.spool + name;
        if (!render_region(ctx, list, to_mm, r.box, dpi, w, h, file.c_str())) {
            note(st, "part_to_render_(MuPDF_or_the_spool_folder_failed)");
            continue;
        }
        double px = 25.4 / dpi;
        int s = style(st, 0, 0, {});
        st.out += "I " + std::to_string(s);
        for (double v : {r.box.x0, r.box.y1 - h * px, px, 0.0, 0.0, px}) put_number(st.out, v);
        st.out += " " + std::to_string(w) + " " + std::to_string(h) + " 0 -\t" + file + "\n";
        st.out += "X";
        put_number(st.out, w_mm * h_mm);
        put_number(st.out, dpi);
        st.out += " " + r.why + "\n";
    }
    fz_drop_display_list(ctx, list);
}

// Runs one page into the stream as one part. False with `why` when MuPDF failed.
bool run_page(fz_context* ctx, fz_document* doc, int index, State& st, std::string& why) {
    fz_page* page = nullptr;
    fz_device* dev = nullptr;
    fz_var(page);
    fz_var(dev);
    fz_rect box = fz_empty_rect;
    fz_var(box);
    int ok = 1;
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, index);
        box = fz_bound_page(ctx, page);
    }
    fz_catch(ctx) ok = 0;
    if (!ok) {
        fz_drop_page(ctx, page);
        why = fz_caught_message(ctx);
        return false;
    }
    // Page space (points, y down) to millimetres from the page's lower left corner, y up.
    fz_matrix to_mm = fz_make_matrix(k_mm_per_pt, 0, 0, -k_mm_per_pt, -box.x0 * k_mm_per_pt, box.y1 * k_mm_per_pt);
    st.out += "H 1 page_" + std::to_string(index + 1) + "\n";
    st.out += "B";
    put_number(st.out, (box.x1 - box.x0) * k_mm_per_pt);
    put_number(st.out, (box.y1 - box.y0) * k_mm_per_pt);
    st.out += "\n";
    fz_try(ctx) {
        dev = reinterpret_cast<fz_device*>(fz_new_derived_device(ctx, Device));
        reinterpret_cast<Device*>(dev)->st = &st;
        set_callbacks(dev);
        fz_run_page(ctx, page, dev, to_mm, nullptr);
        fz_close_device(ctx, dev);
    }
    fz_catch(ctx) ok = 0;
    if (!ok) why = fz_caught_message(ctx);
    fz_drop_device(ctx, dev);
    if (ok && !st.failed) {
        try {
            render_rasters(ctx, page, to_mm, st);
        } catch (...) {
            st.failed = true;
        }
    }
    fz_drop_page(ctx, page);
    return ok;
}

void end_part(fz_context* ctx, State& st) {
    for (const auto& [what, count] : st.unsupported) st.out += "U " + what + " " + std::to_string(count) + "\n";
    std::string fonts;  // each said once per file
    for (const std::string& f : st.substituted)
        if (st.substituted_said.insert(f).second) fonts += (fonts.empty() ? "" : ", ") + f;
    if (!fonts.empty()) st.out += "M fonts the PDF names but does not hold, drawn in MuPDF's substitutes: " + fonts + "\n";
    st.substituted.clear();
    st.out += "Z\n";
    flush(st, true);
    for (fz_font* f : st.kept_fonts) fz_drop_font(ctx, f);
    st.kept_fonts.clear();
    st.glyphs.clear();
    st.next_glyph = 0;
    st.styles.clear();
    st.unsupported.clear();
    st.clips.assign(1, Clip{});
    st.emitted_clip = Rect{};
    st.mask_depth = 0;
    st.groups.clear();
    st.rastered_groups = 0;
    st.raster.clear();
}

void on_warning(void* user, const char* message) {
    // MuPDF says "trying to repair broken xref" when it repairs a damaged file.
    if (std::strstr(message, "repair")) *static_cast<bool*>(user) = true;
}
void on_error(void*, const char*) {}

// Everything MuPDF gave us, dropped however the reading ends.
struct Held {
    fz_context* ctx = nullptr;
    fz_stream* in = nullptr;
    fz_document* doc = nullptr;
    State* st = nullptr;
    ~Held() {
        if (!ctx) return;
        if (st) {
            for (fz_font* f : st->kept_fonts) fz_drop_font(ctx, f);
            st->kept_fonts.clear();
        }
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, in);
        fz_drop_context(ctx);
    }
};

}  // namespace

namespace pdf_reader {

std::string read_document(const Request& r, const std::function<void(const std::string&)>& sink) {
    State st;  // (before `held`, whose end drops the fonts it keeps)
    Held held;
    st.sink = &sink;
    st.spool = r.spool.empty() ? "." : r.spool;
    if (r.raster_dpi >= 50 && r.raster_dpi <= 1200) st.raster_dpi = r.raster_dpi;
    held.st = &st;
    try {
        fz_context* ctx = held.ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        if (!ctx) fail("out of memory");
        st.ctx = ctx;
        bool repaired = false;
        fz_set_warning_callback(ctx, on_warning, &repaired);
        fz_set_error_callback(ctx, on_error, nullptr);
        int count = 0, ok = 1;
        fz_try(ctx) {
            fz_register_document_handlers(ctx);
            held.in = r.data ? fz_open_memory(ctx, r.data, r.size) : fz_open_file(ctx, r.file);
            held.doc = fz_open_document_with_stream(ctx, "application/pdf", held.in);
        }
        fz_catch(ctx) ok = 0;
        if (!ok) fail(std::string("not a PDF that can be read: ") + fz_caught_message(ctx));
        fz_document* doc = held.doc;
        if (fz_needs_password(ctx, doc)) {
            if (r.password.empty()) fail("the PDF is encrypted: give its password with --password");
            int authenticated = 0;
            fz_var(authenticated);
            fz_try(ctx) authenticated = fz_authenticate_password(ctx, doc, r.password.c_str());
            fz_catch(ctx) authenticated = 0;
            if (!authenticated) fail("the PDF is encrypted and the password given does not open it");
        }
        fz_var(count);
        fz_try(ctx) count = fz_count_pages(ctx, doc);
        fz_catch(ctx) ok = 0;
        if (!ok) fail(std::string("the PDF is damaged beyond repair: ") + fz_caught_message(ctx));
        if (count < 1) fail(repaired ? "the PDF is damaged: MuPDF repaired it but found no page" : "the PDF has no pages");
        bool repair_said = false;
        for (int index : page_list(r.pages, count)) {
            std::string why;
            if (!run_page(ctx, doc, index, st, why)) fail("page " + std::to_string(index + 1) + " cannot be read: " + word(why.c_str()));
            if (st.failed) fail("page " + std::to_string(index + 1) + " needs more memory than the PDF reader may use");
            if (repaired && !repair_said) st.out += "M the file is damaged; MuPDF repaired it\n";  // once per file
            repair_said = repaired;
            end_part(ctx, st);
        }
    } catch (const ReadError& e) {
        return e.what;
    } catch (const std::bad_alloc&) {
        return "the PDF needs more memory than the PDF reader may use";
    }
    return "";
}

}  // namespace pdf_reader
