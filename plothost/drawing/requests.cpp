/*
 * Turns a parsed Drawing into the driver's requests, checking the whole drawing first. check
 * passes every point through the same host_units conversion that requests uses afterwards, so an
 * unaddressable point, an oversized polygon, a mismatched grid or a drawing that draws nothing
 * throws DrawingError before any Request exists. Each Request keeps a pointer to its source Op
 * inside d.ops, so the Drawing must outlive the returned vector. Labels make no request; label_of
 * and job_label_refusal deal with the label text on their own.
 */
#include "requests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/file_io.h"
#include "platform/safe_text.h"

namespace drawing {

namespace {

// The host sends a polygon's vertex count as a signed 16-bit number.
constexpr size_t k_max_polygon_points = 32767;

// Messages read "FILE:LINE: what", with the line taken from the operation.
[[noreturn]] void fail(const Drawing& d, const Op& op, const std::string& what) {
    throw DrawingError(d.name + ":" + std::to_string(op.line) + ": " + what);
}

// Millimetres round half up to host units: 100 mm at 1016 units per inch gives floor(100 / 25.4 *
// 1016 + 0.5) = floor(4000.5) = 4000.
uint16_t host_units(double mm, const sim::ConfiguredArea& area, const Drawing& d, const Op& op) {
    if (d.host_res > 0) {
        // Placed on the grid by its front end: whole units already.
        if (!(mm >= 0 && mm <= 65535 && mm == std::floor(mm))) fail(d, op, "a point is not a whole host unit from 0 to 65535");
        return static_cast<uint16_t>(mm);
    }
    double v = std::floor(mm / 25.4 * area.res + 0.5);
    // The range test is negated so that a NaN also fails.
    if (!(v >= 0 && v <= 65535)) {
        char b[256];
        // The message names the farthest reachable distance, 65535 / res * 25.4 mm, which is about
        // 1638.4 mm at 1016 units per inch.
        std::snprintf(b, sizeof b, "%g mm is beyond what the host can address (0 to %.1f mm at %g units per inch; the sheet's plot area is %.1f x %.1f mm)",
                      mm, 65535 / area.res * 25.4, area.res, area.x_in * 25.4, area.y_in * 25.4);
        fail(d, op, b);
    }
    return static_cast<uint16_t>(v);
}

// k indexes the x of a pair, and the caller keeps k + 1 inside xy.
sim::HostPoint point(const Drawing& d, const Op& op, size_t k, const sim::ConfiguredArea& area) {
    return {host_units(op.xy[k], area, d, op), host_units(op.xy[k + 1], area, d, op)};
}

// The picture an image operation names: in memory already, a built-in one (photo:WxH,
// mono:WxH) or a file.
std::shared_ptr<const sim::Picture> picture_for(const Drawing& d, const Op& op) {
    if (op.picture) return op.picture;
    const std::string& s = op.source;
    size_t colon = s.find(':');
    // Only the part before the first colon is compared; s[0] then tells photo from mono.
    if (colon != std::string::npos && (s.compare(0, colon, "photo") == 0 || s.compare(0, colon, "mono") == 0)) {
        int w = 0, h = 0;
        char x = 0;
        // The %c must be a literal 'x': "photo:640x480" gives w = 640 and h = 480.
        if (std::sscanf(s.c_str() + colon + 1, "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w < 1 || h < 1 || w > 20000 || h > 20000)
            fail(d, op, "a built-in image is photo:WxH or mono:WxH with sizes 1..20000");
        return std::make_shared<const sim::Picture>(s[0] == 'p' ? sim::synthetic_colour(w, h) : sim::synthetic_monochrome(w, h));
    }
    try {
        // File sources pass check_input with its picture size limit first, and its platform::Error
        // is reported at this operation's line.
        platform::check_input(s, "a picture", platform::k_max_picture);
    } catch (const platform::Error& e) {
        fail(d, op, e.what());
    }
    auto pic = std::make_shared<sim::Picture>();
    std::string why;
    if (!sim::load_picture(s, *pic, why, true)) fail(d, op, s + ": " + platform::quoted(why, 200));
    return pic;
}

// What the host cannot send, before any work.
void check(const Drawing& d, const sim::ConfiguredArea& area) {
    // A drawing placed on the host's grid must match the plot's resolution exactly; the message
    // names no line because it concerns the whole drawing.
    if (d.host_res > 0 && d.host_res != area.res) {
        char b[160];
        std::snprintf(b, sizeof b, " was placed at %g host units per inch, but the plot runs at %g; no job written", d.host_res, area.res);
        throw DrawingError(d.name + b);
    }
    bool draws = false;
    for (const Op& op : d.ops) {
        if (op.kind == Op::POLYGON && op.xy.size() / 2 > k_max_polygon_points)
            fail(d, op, "a polygon has at most 32767 points (the host sends the count in 16 bits); this one has " + std::to_string(op.xy.size() / 2));
        // Every point is converted and the result discarded, only so that host_units throws now;
        // image frame corners are covered too.
        for (size_t k = 0; k + 1 < op.xy.size(); k += 2) point(d, op, k, area);
        // Pens, widths, moves, lifts and labels alone do not count as drawing.
        draws |= op.kind == Op::DRAW || op.kind == Op::POLYGON || op.kind == Op::IMAGE;
    }
    if (!draws) throw DrawingError(d.name + " draws nothing (no draw, polygon or image); no job written");
}

}  // namespace

// Because check runs first, no picture is loaded for a drawing whose points would fail; a picture
// that cannot be read still throws before anything is returned.
std::vector<Request> requests(const Drawing& d, const sim::ConfiguredArea& area) {
    check(d, area);
    std::vector<Request> out;
    // Labels add nothing, so the vector can end shorter than the reserve.
    out.reserve(d.ops.size());
    for (const Op& op : d.ops) {
        Request r;
        r.from = &op;
        switch (op.kind) {
            case Op::PEN: r.op = sim::op_pen(op.number); break;
            case Op::LINE_TYPE: r.op = sim::op_line_type(op.number); break;
            // The width goes to op_width in inches.
            case Op::WIDTH: r.op = sim::op_width(op.value / 25.4); break;
            case Op::LIFT: r.op = sim::op_lift(); break;
            case Op::MOVE: {
                sim::HostPoint p = point(d, op, 0, area);
                r.op = sim::op_move(p.x, p.y);
                break;
            }
            case Op::DRAW: {
                sim::HostPoint p = point(d, op, 0, area);
                r.op = sim::op_draw(p.x, p.y);
                break;
            }
            case Op::POLYGON: {
                std::vector<sim::HostPoint> pts;
                pts.reserve(op.xy.size() / 2);
                for (size_t k = 0; k + 1 < op.xy.size(); k += 2) pts.push_back(point(d, op, k, area));
                r.op = sim::op_polygon(op.number, std::move(pts), op.pointer_form);
                break;
            }
            // continue skips the push_back, so a label leaves no empty Request behind.
            case Op::LABEL: continue;  // typed into the plot-time dialog
            case Op::IMAGE: {
                r.picture = picture_for(d, op);
                // Frame corners may be given in any order; min and max make x0 <= x1 and y0 <= y1.
                sim::HostPoint a = point(d, op, 0, area), b = point(d, op, 2, area);
                r.layout.x0 = std::min(a.x, b.x);
                r.layout.y0 = std::min(a.y, b.y);
                r.layout.x1 = std::max(a.x, b.x);
                r.layout.y1 = std::max(a.y, b.y);
                r.layout.transparent = op.transparent ? 1 : 0;
                break;
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Printable ASCII (32 to 126) passes byte by byte; the first other byte ends the scan with a
// message.
std::string job_label_refusal(const std::string& label) {
    for (size_t i = 0; i < label.size();) {
        const unsigned char c = static_cast<unsigned char>(label[i]);
        if (c >= 32 && c < 127) {
            ++i;
            continue;
        }
        // The whole character, and its code point, so that the user can find it.
        size_t n = std::min<size_t>(c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4, label.size() - i);  // a cut sequence stays inside
        uint32_t point = n == 1 ? c : c & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) point = (point << 6) | (static_cast<unsigned char>(label[i + k]) & 0x3F);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(point));
        // Control characters cannot be shown, so they are named generically with only their code.
        const std::string shown = c < 32 || c == 127 ? "a control character" : "\"" + label.substr(i, n) + "\"";
        return shown + " (" + code + ") cannot be in a job label: the driver takes printable ASCII only "
               "(letters, digits, spaces, punctuation)";
    }
    return "";
}

// The last LABEL wins; "" when there is none.
std::string label_of(const Drawing& d) {
    std::string label;
    for (const Op& op : d.ops)
        if (op.kind == Op::LABEL) label = op.source;
    return label;
}

}  // namespace drawing
