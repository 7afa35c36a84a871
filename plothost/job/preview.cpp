#include "preview.h"

#ifndef _WIN32
#include <png.h>  // the Windows build writes PNG through WIC (wic_codecs.cpp)
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "g4_decode.h"
#include "job_reader.h"

namespace job {

namespace {

// The 16 x 16 threshold matrix the printer's halftone fills use.
const uint8_t k_threshold[16][16] = {
    {2, 210, 34, 242, 74, 154, 106, 186, 3, 211, 35, 243, 75, 155, 107, 187},
    {146, 66, 178, 98, 218, 10, 250, 42, 147, 67, 179, 99, 219, 11, 251, 43},
    {194, 18, 226, 50, 138, 90, 170, 122, 195, 19, 227, 51, 139, 91, 171, 123},
    {82, 130, 114, 162, 26, 202, 58, 234, 83, 131, 115, 163, 27, 203, 59, 235},
    {110, 190, 78, 158, 38, 246, 6, 214, 111, 191, 79, 159, 39, 247, 7, 215},
    {254, 46, 222, 14, 182, 102, 150, 70, 255, 47, 223, 15, 183, 103, 151, 71},
    {174, 126, 142, 94, 230, 54, 198, 22, 175, 127, 143, 95, 231, 55, 199, 23},
    {62, 238, 30, 206, 118, 166, 86, 134, 63, 239, 31, 207, 119, 167, 87, 135},
    {4, 212, 36, 244, 76, 156, 108, 188, 5, 213, 37, 245, 77, 157, 109, 189},
    {148, 68, 180, 100, 220, 12, 252, 44, 149, 69, 181, 101, 221, 13, 253, 45},
    {196, 20, 228, 52, 140, 92, 172, 124, 197, 21, 229, 53, 141, 93, 173, 125},
    {84, 132, 116, 164, 28, 204, 60, 236, 85, 133, 117, 165, 29, 205, 61, 237},
    {112, 192, 80, 160, 40, 248, 8, 216, 113, 193, 81, 161, 41, 249, 9, 217},
    {255, 48, 224, 16, 184, 104, 152, 72, 1, 49, 225, 17, 185, 105, 153, 73},
    {176, 128, 144, 96, 232, 56, 200, 24, 177, 129, 145, 97, 233, 57, 201, 25},
    {64, 240, 32, 208, 120, 168, 88, 136, 65, 241, 33, 209, 121, 169, 89, 137},
};

// Dash proportions per line type (on, off, on, off ...), from the printer's line patterns.
const std::vector<double> k_dashes[9] = {
    {}, {0.02, 0.98}, {25, 50, 25}, {35, 30, 35}, {40, 10, 0, 10, 40}, {35, 10, 10, 10, 35},
    {25, 10, 10, 10, 10, 10, 25}, {35, 10, 0, 10, 0, 10, 35}, {25, 10, 0, 10, 10, 10, 0, 10, 25},
};

constexpr long long MAX_PIXELS = 100LL * 1000 * 1000;  // a 200 x 150 in sheet at 200 dpi, say

// A picture coordinate as an int, held just outside the picture so that nothing drawn
// from arbitrary job values can overflow the conversion.
int clamp_px(double v, int limit) {
    if (!(v > -2.0)) return -2;
    if (!(v < limit + 2.0)) return limit + 2;
    return static_cast<int>(std::floor(v));
}

// Device coordinates (y up) to picture pixels.
struct Sheet {
    double units_per_inch = 1016;
    double origin_x = 0, origin_y = 0;  // device offset of the plot area's origin on the sheet
    double width_units = 0, height_units = 0;
};

// Where one raster block lands on the sheet (docs/raster-model.md): the corner of its
// first dot, and the device step of one dot along a raster row (u) and of one row (v),
// each along one axis.
struct Placement {
    double x = 0, y = 0;
    double ux = 0, uy = 0, vx = 0, vy = 0;
    bool opaque = false;   // its white covers what was drawn under it
    bool clipped = false;  // drawn only inside the window below (device units)
    double wx0 = 0, wy0 = 0, wx1 = 0, wy1 = 0;
};

// A rectangle of picture pixels, [left, right) x [top, bottom).
struct Box {
    int left, top, right, bottom;
    bool empty() const { return right <= left || bottom <= top; }
    Box meet(const Box& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
};

// The placement of a block whose first dot is at (x, y): in column order raster rows run
// up the sheet and follow each other to the right; in row order they run to the left and
// follow each other upward.
Placement placement(double x, double y, double dot_u, double dot_v, bool columns, bool opaque) {
    Placement p;
    p.x = x;
    p.y = y;
    if (columns) p.uy = dot_u, p.vx = dot_v;
    else p.ux = -dot_u, p.vy = dot_v;
    p.opaque = opaque;
    return p;
}

// Tells the caller how far the drawing pass has come.
void tell(const ProgressFn& progress, const ItemReader& r) {
    if (progress) progress(r.position(), r.size());
}

class Canvas {
public:
    Canvas(const Sheet& sheet, double dpi) : sheet_(sheet), scale_(dpi / sheet.units_per_inch) {
        double w = std::ceil(sheet.width_units * scale_), h = std::ceil(sheet.height_units * scale_);
        if (!(w >= 1 && h >= 1)) throw std::runtime_error("the sheet is empty at this resolution; use a higher --dpi");
        if (w * h > MAX_PIXELS) {
            // The largest resolution whose picture fits, rounded down to what --dpi shows.
            const double fits = std::floor(dpi * std::sqrt(MAX_PIXELS / (w * h)) * 10) / 10;
            char why[256];
            std::snprintf(why, sizeof why,
                          "the sheet is %.0f x %.0f pixels at %g dpi, more than the %lld pixels a preview may have; use --dpi %g or lower",
                          w, h, dpi, MAX_PIXELS, fits);
            throw std::runtime_error(why);
        }
        pic_.width = static_cast<int>(w);
        pic_.height = static_cast<int>(h);
        pic_.grey.assign(static_cast<size_t>(pic_.width) * pic_.height, 255);
    }

    // Picture pixels [left, right) x [top, bottom) whose centres lie in a device rectangle.
    Box pixel_box(double x0, double y0, double x1, double y1) const {
        Box b{clamp_px(px(x0) + 0.5, pic_.width), clamp_px(py(y1) + 0.5, pic_.height), clamp_px(px(x1) + 0.5, pic_.width),
              clamp_px(py(y0) + 0.5, pic_.height)};
        return b.meet(Box{0, 0, pic_.width, pic_.height});
    }

    double px(double x) const { return (x + sheet_.origin_x) * scale_; }
    double py(double y) const { return pic_.height - (y + sheet_.origin_y) * scale_; }
    double scale() const { return scale_; }

    void dot(int x, int y, uint8_t v = 0) {
        if (x < 0 || y < 0 || x >= pic_.width || y >= pic_.height) return;
        uint8_t& p = pic_.grey[static_cast<size_t>(y) * pic_.width + x];
        p = std::min(p, v);
    }

    void disc(double cx, double cy, double r) {
        int x0 = clamp_px(cx - r, pic_.width), x1 = clamp_px(cx + r + 1, pic_.width);
        int y0 = clamp_px(cy - r, pic_.height), y1 = clamp_px(cy + r + 1, pic_.height);
        if (r < 0.75) { dot(clamp_px(cx, pic_.width), clamp_px(cy, pic_.height)); return; }
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) dot(x, y);
    }

    // A line in device units with a width in device units and a dash pattern. The pattern
    // is walked piece by piece, so that a dash of length 0 (the dots of line types 4, 7
    // and 8) is drawn as one dot of the pen's width, as the printer draws it.
    void line(double x0, double y0, double x1, double y1, double width_units, const std::vector<double>& dashes, double pattern_units) {
        double ax = px(x0), ay = py(y0), bx = px(x1), by = py(y1);
        double len = std::hypot(bx - ax, by - ay);
        double r = std::max(0.5, width_units * scale_ / 2);
        double total = 0;
        for (double d : dashes) total += d;
        double period = pattern_units * scale_;
        const double most = 4.0 * (pic_.width + pic_.height);  // pieces drawn along one line, at most
        auto stroke = [&](double from, double to) {  // the part [from, to] of the line, in pixels
            if (len == 0) return disc(ax, ay, r);
            int steps = std::max(1, std::min(clamp_int(std::ceil((to - from) * 2)), static_cast<int>(most)));
            for (int k = 0; k <= steps; ++k) {
                double t = (from + (to - from) * k / steps) / len;
                disc(ax + (bx - ax) * t, ay + (by - ay) * t, r);
            }
        };
        if (dashes.empty() || !(period > 0) || !(total > 0) || len / period > most) {
            stroke(0, len);  // solid, or a pattern too fine to show at this resolution
        } else {
            // Where the pattern's period that holds the line's start begins, along the line.
            double at = -std::fmod(phase_, period);
            while (at <= len) {
                bool on = true;
                double piece = at;
                for (double d : dashes) {
                    double end = piece + d / total * period;
                    if (on && end >= 0 && piece <= len) stroke(std::max(0.0, piece), std::min(len, end));
                    piece = end;
                    on = !on;
                }
                at += period;
            }
        }
        phase_ += len;
    }
    void reset_phase() { phase_ = 0; }

    // Even-odd fill of a polygon (device units); `pattern` gives the 16 x 16 dot pattern.
    void fill(const std::vector<std::pair<double, double>>& pts, const uint16_t pattern[16]) {
        if (pts.size() < 3) return;
        double ymin = 1e300, ymax = -1e300;
        for (auto& p : pts) {
            ymin = std::min(ymin, py(p.second));
            ymax = std::max(ymax, py(p.second));
        }
        int y0 = std::max(0, clamp_px(ymin, pic_.height)), y1 = std::min(pic_.height - 1, clamp_px(ymax + 1, pic_.height));
        std::vector<double> xs;
        for (int y = y0; y <= y1; ++y) {
            double cy = y + 0.5;
            xs.clear();
            for (size_t i = 0; i < pts.size(); ++i) {
                double ax = px(pts[i].first), ay = py(pts[i].second);
                double bx = px(pts[(i + 1) % pts.size()].first), by = py(pts[(i + 1) % pts.size()].second);
                if ((ay <= cy) != (by <= cy)) xs.push_back(ax + (cy - ay) / (by - ay) * (bx - ax));
            }
            std::sort(xs.begin(), xs.end());
            for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                int xa = std::max(0, clamp_px(std::ceil(xs[k] - 0.5), pic_.width));
                int xb = std::min(pic_.width - 1, clamp_px(xs[k + 1] - 0.5, pic_.width));
                for (int x = xa; x <= xb; ++x)
                    if (pattern[y & 15] & (0x8000 >> (x & 15))) dot(x, y);
            }
        }
    }

    // One raster block (1 = black) placed by `p`. An opaque block first whitens the
    // paper under it; then its black dots are drawn. Dots smaller than a picture pixel are
    // averaged, so a halftone shows as grey.
    void raster(const G4Image& img, int shown_width, const Placement& p) {
        const int rows = img.rows_decoded;
        shown_width = std::min(shown_width, img.width);  // the width announced need not be the data's
        if (rows == 0 || shown_width <= 0) return;
        // The block's extent on the sheet, in device units.
        const double ex = p.x + shown_width * p.ux + rows * p.vx, ey = p.y + shown_width * p.uy + rows * p.vy;
        Box box = pixel_box(std::min(p.x, ex), std::min(p.y, ey), std::max(p.x, ex), std::max(p.y, ey));
        if (p.clipped) box = box.meet(pixel_box(p.wx0, p.wy0, p.wx1, p.wy1));
        if (box.empty()) return;
        if (p.opaque)
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x) pic_.grey[static_cast<size_t>(y) * pic_.width + x] = 255;
        // Picture pixel of each dot's centre: u and v each run along one axis, so the
        // column follows one of c and r and the row the other.
        const bool u_on_x = p.ux != 0;
        auto pixel_of = [&](double offset, bool on_x) {
            return on_x ? clamp_px(px(p.x + offset), pic_.width) : clamp_px(py(p.y + offset), pic_.height);
        };
        std::vector<int> along(static_cast<size_t>(shown_width)), across(static_cast<size_t>(rows));
        for (int c = 0; c < shown_width; ++c) along[c] = pixel_of((c + 0.5) * (u_on_x ? p.ux : p.uy), u_on_x);
        for (int r = 0; r < rows; ++r) across[r] = pixel_of((r + 0.5) * (u_on_x ? p.vy : p.vx), !u_on_x);
        const int w = box.right - box.left, h = box.bottom - box.top;
        std::vector<uint32_t> black(static_cast<size_t>(w) * h), total(black.size());
        for (int r = 0; r < rows; ++r) {
            const std::vector<uint8_t>& row = img.rows[r];
            const int n = std::min(shown_width, static_cast<int>(row.size()) * 8);
            for (int c = 0; c < n; ++c) {
                const int x = (u_on_x ? along[c] : across[r]) - box.left, y = (u_on_x ? across[r] : along[c]) - box.top;
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                const size_t k = static_cast<size_t>(y) * w + x;
                ++total[k];
                black[k] += (row[c >> 3] >> (7 - (c & 7))) & 1;
            }
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t k = static_cast<size_t>(y) * w + x;
                if (black[k]) dot(box.left + x, box.top + y, static_cast<uint8_t>(255 - 255 * black[k] / total[k]));
            }
        // Dots larger than a picture pixel also cover the pixels around their centre.
        if (std::abs(p.ux + p.uy) * scale_ > 1 || std::abs(p.vx + p.vy) * scale_ > 1) raster_large(img, shown_width, p, box);
    }

    // Black dots at least a picture pixel across: each fills the pixels whose centres it covers.
    void raster_large(const G4Image& img, int shown_width, const Placement& p, const Box& clip) {
        for (int r = 0; r < img.rows_decoded; ++r) {
            const std::vector<uint8_t>& row = img.rows[r];
            for (int c = 0; c < shown_width && c / 8 < static_cast<int>(row.size()); ++c) {
                if (!(row[c >> 3] & (0x80 >> (c & 7)))) continue;
                const double ax = p.x + c * p.ux + r * p.vx, ay = p.y + c * p.uy + r * p.vy;
                const double bx = ax + p.ux + p.vx, by = ay + p.uy + p.vy;
                Box b = pixel_box(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)).meet(clip);
                for (int y = b.top; y < b.bottom; ++y)
                    for (int x = b.left; x < b.right; ++x) dot(x, y);
            }
        }
    }

    Picture take() { return std::move(pic_); }

private:
    Sheet sheet_;
    double scale_;
    double phase_ = 0;
    Picture pic_;
};

void pattern_for_grey(int grey, uint16_t out[16]) {
    for (int r = 0; r < 16; ++r) {
        out[r] = 0;
        for (int c = 0; c < 16; ++c)
            if (k_threshold[r][c] > grey) out[r] |= 0x8000 >> c;
    }
}

const uint16_t k_solid[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                              0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// ---------- HP-GL/2 ----------

// HP-RTL images inside an HP-GL/2 job: each starts at the pen position of its first
// band's raster mode, and is clipped to the window set just before it.
class RtlImages {
public:
    // The feed runs along x when the sheet's length (PS) is its x extent: raster rows are
    // then columns of the plot. A square sheet says nothing; its image's window does.
    RtlImages(const std::vector<double>& paper, double sheet_width)
        : tie_(paper.size() != 2 || paper[0] == paper[1]), columns_(!tie_ && paper[0] == sheet_width) {}

    void window(const std::vector<double>& n) { window_ = n, new_window_ = true; }
    void transparency(const std::vector<double>& n) { opaque_ = n.empty() || n[0] == 0; }

    void command(const Item& it, double x, double y, Canvas& cv, PreviewStats& st) {
        const std::string& m = it.mnemonic;
        if (m == "%A") enter(x, y, st);
        else if (m == "*tR") dpi_ = std::max(1, std::atoi(it.params.c_str()));
        else if (m == "*rS") width_ = std::atoi(it.params.c_str());
        else if (m == "*rT") rows_ = std::atoi(it.params.c_str());
        else if (m == "*bW" && !it.data_read() && entered_) {
            ++st.unread_blocks;
        } else if (m == "*bW" && it.data.size() >= 4 && entered_) {
            G4Image img = decode_g4(std::string_view(it.data).substr(4), be_number(it.data, 0, 4), rows_);
            const double dot = 1016.0 / dpi_;
            Placement p = placement(cap_x_, cap_y_, dot, dot, columns_, opaque_);
            p.clipped = clip_.clipped;
            p.wx0 = clip_.wx0, p.wy0 = clip_.wy0, p.wx1 = clip_.wx1, p.wy1 = clip_.wy1;
            cv.raster(img, width_, p);
        }
    }

private:
    // Raster mode entered at the pen position. The first band of an image follows its
    // window: the frame, given as the range along the feed and then across it, so the
    // frame's x range comes first in column order.
    void enter(double x, double y, PreviewStats& st) {
        cap_x_ = x;
        cap_y_ = y;
        entered_ = true;
        if (new_window_ && window_.size() == 4) {
            if (tie_) columns_ = window_[0] == x && window_[1] == y;
            const double fx0 = columns_ ? window_[0] : window_[1], fy0 = columns_ ? window_[1] : window_[0];
            const double fx1 = columns_ ? window_[2] : window_[3], fy1 = columns_ ? window_[3] : window_[2];
            clip_.clipped = true;
            clip_.wx0 = std::min(fx0, fx1), clip_.wy0 = std::min(fy0, fy1);
            clip_.wx1 = std::max(fx0, fx1), clip_.wy1 = std::max(fy0, fy1);
            ++st.images;
        }
        new_window_ = false;
    }

    bool tie_, columns_;
    bool opaque_ = true, entered_ = false, new_window_ = false;
    std::vector<double> window_;
    Placement clip_;
    double cap_x_ = 0, cap_y_ = 0;
    int width_ = 0, rows_ = 0, dpi_ = 300;
};

Picture render_hpgl(ByteSource& src, double dpi, PreviewStats& st, const ProgressFn& progress) {
    Sheet sheet;
    double margin = 0;
    std::vector<double> paper;  // PS: the sheet's length along the feed, then its width
    Item it;
    for (ItemReader head(src, ReadOptions{false}); head.next(it);) {
        if (it.kind != Item::HPGL) continue;
        std::vector<double> n = hpgl_numbers(it.params);
        if (it.mnemonic == "PS") paper = n;
        if (it.mnemonic == "IP" && n.size() == 4) {
            margin = n[0];
            sheet.width_units = n[2] + margin;
            sheet.height_units = n[3] + margin;
            sheet.origin_x = sheet.origin_y = margin;
            break;
        }
    }
    if (sheet.width_units <= 0) throw std::runtime_error("the job sets no plot area (no IP instruction)");
    Canvas cv(sheet, dpi);
    std::map<int, int> pen_grey;
    int pen = 1, line_type = 0;
    double pattern_len = 0, width_units = 0.35 / 25.4 * 1016;
    double diag = std::hypot(sheet.width_units, sheet.height_units);
    bool polygon = false;
    std::vector<std::pair<double, double>> poly;
    double x = 0, y = 0;
    RtlImages images(paper, sheet.width_units);
    ItemReader r(src);
    while (r.next(it)) {
        tell(progress, r);
        if (it.kind == Item::HPGL) {
            std::vector<double> n = hpgl_numbers(it.params);
            const std::string& m = it.mnemonic;
            if (m == "PC" && n.size() == 4) pen_grey[clamp_int(n[0])] = clamp_int((n[1] + n[2] + n[3]) / 3);
            else if (m == "SP" && !n.empty()) pen = clamp_int(n[0]);
            else if (m == "LT") { line_type = n.empty() ? 0 : std::abs(clamp_int(n[0])); pattern_len = n.size() > 1 ? n[1] / 100 * diag : 0; }
            else if (m == "PW" && !n.empty()) width_units = n[0] / 25.4 * 1016;
            else if ((m == "PA" || m == "PU") && n.size() >= 2) { x = n[n.size() - 2]; y = n[n.size() - 1]; }
            else if (m == "PR" && n.size() >= 2) { x += n[0]; y += n[1]; }
            else if (m == "IW") images.window(n);
            else if (m == "TR") images.transparency(n);
            else if (m == "PM" && !n.empty() && n[0] == 0) { polygon = true; poly.assign(1, {x, y}); }
            else if (m == "PM" && !n.empty() && n[0] == 2) polygon = false;
            else if (m == "FP") {
                auto g = pen_grey.find(pen);
                uint16_t pat[16];
                pattern_for_grey(g == pen_grey.end() ? 0 : g->second, pat);
                cv.fill(poly, g == pen_grey.end() || g->second == 0 ? k_solid : pat);
                ++st.polygons;
                poly.clear();
            }
            continue;
        }
        if (it.kind == Item::PE) {
            cv.reset_phase();
            for (const PeStep& s : it.steps) {
                if (polygon) poly.push_back({static_cast<double>(s.x), static_cast<double>(s.y)});
                else if (s.pen_down) {
                    int lt = line_type >= 0 && line_type <= 8 ? line_type : 0;
                    cv.line(x, y, s.x, s.y, width_units, k_dashes[lt], pattern_len);
                    ++st.lines;
                }
                x = static_cast<double>(s.x);
                y = static_cast<double>(s.y);
            }
            if (polygon && poly.size() > 1 && poly.front() == poly.back()) poly.pop_back();
            continue;
        }
        if (it.kind == Item::RTL) images.command(it, x, y, cv, st);
    }
    return cv.take();
}

// ---------- QDPX ----------

// The sheet of a QDPX job. Its page corner record gives the sheet's length along the feed
// and its width, scaled once more by the coordinate scale, which is half the size divisor;
// the divisor's ranges do not overlap, so the corner tells it. The plot's x axis runs
// along the longer side, which is the feed when the length is the longer. The sheet
// grows to anything drawn beyond it.
struct QdpxSheet {
    Sheet sheet;
    bool feed_along_x = false;
};

QdpxSheet qdpx_sheet(ByteSource& src) {
    QdpxSheet q;
    q.sheet.units_per_inch = 400;
    double w = 0, h = 0;
    auto grow = [&](double x, double y) {
        w = std::max(w, x);
        h = std::max(h, y);
    };
    CornerMarks corners;
    int marks = 0;
    Item it;
    for (ItemReader r(src, ReadOptions{false}); r.next(it);) {
        if (it.kind != Item::QDPX) continue;
        if ((it.opcode == QDPX_SEGMENT_16 || it.opcode == QDPX_SEGMENT_32) && it.data.size() >= (it.opcode == QDPX_SEGMENT_16 ? 8u : 16u)) {
            int n = it.opcode == QDPX_SEGMENT_16 ? 2 : 4;
            double x = be_number(it.data, 0, n), y = be_number(it.data, n, n);
            if (corners.take(it)) {
                if (++marks == 2) {  // the far page corner
                    const double longer = std::max(x, y), shorter = std::min(x, y);
                    const double scale = longer <= 16383 ? 0.5 : longer <= 65532 ? 1 : longer <= 262128 ? 2 : 4;
                    grow(longer / scale, shorter / scale);
                    q.feed_along_x = x > y;
                }
                continue;
            }
            grow(x, y);
            grow(x + be_number(it.data, 2 * n, n), y + be_number(it.data, 3 * n, n));
        } else if (it.opcode == QDPX_ESCAPE && (it.sub == QDPX_POLYGON_16 || it.sub == QDPX_POLYGON_32)) {
            int n = it.sub == QDPX_POLYGON_16 ? 2 : 4;
            double x = 0, y = 0;
            for (size_t k = 0; k + 2 * n <= it.data.size(); k += 2 * n) {
                double a = be_number(it.data, k, n), b = be_number(it.data, k + n, n);
                x = k == 0 ? a : x + a;
                y = k == 0 ? b : y + b;
                grow(x, y);
            }
        }
    }
    q.sheet.width_units = w;
    q.sheet.height_units = h;
    return q;
}

// Records that only place and carry raster data: an image's bands and its background
// patches follow each other with nothing else between them.
bool raster_record(const Item& it) {
    return it.opcode == QDPX_JOB && (it.sub == QDPX_RESOLUTION || it.sub == QDPX_IMAGE_DATA || it.sub == QDPX_IMAGE_MARK || it.sub == QDPX_PAINT_MODE || it.sub == QDPX_IMAGE_PLACEMENT);
}

Picture render_qdpx(ByteSource& src, double dpi, PreviewStats& st, const ProgressFn& progress) {
    const QdpxSheet q = qdpx_sheet(src);
    if (q.sheet.width_units <= 0 || q.sheet.height_units <= 0) throw std::runtime_error("the job marks no page corner");
    Canvas cv(q.sheet, dpi);
    std::map<int, std::array<uint16_t, 16>> patterns;
    int req_pen = 0, line_type = 0;
    double width_units = 1;
    CornerMarks marks;
    bool opaque = true, new_image = true;
    struct Block {
        int32_t x = 0, y = 0, w = 0, rows = 0;
        double dot_u = 1, dot_v = 1;  // device units per dot along a row and per row
    } placed;
    Item it;
    ItemReader r(src);
    while (r.next(it)) {
        tell(progress, r);
        if (it.kind != Item::QDPX) continue;
        if (!raster_record(it)) new_image = true;
        switch (it.opcode) {
            case QDPX_FILL_PATTERN:
                if (it.words.size() >= 19) {
                    std::array<uint16_t, 16> p{};
                    for (int r = 0; r < 16; ++r) p[r] = static_cast<uint16_t>(it.words[3 + r]);
                    patterns[it.words[0]] = p;
                }
                break;
            case QDPX_REQUESTED_PEN: if (!it.words.empty()) req_pen = it.words[0]; break;
            case QDPX_LINE_TYPE: if (!it.words.empty()) line_type = it.words[0]; break;
            case QDPX_PEN_WIDTH: if (!it.words.empty()) width_units = std::max(1, it.words[0]); break;
            case QDPX_SEGMENT_16: case QDPX_SEGMENT_32: {
                int n = it.opcode == QDPX_SEGMENT_16 ? 2 : 4;
                if (it.data.size() < static_cast<size_t>(4 * n) || marks.take(it)) break;  // the page's corners draw nothing
                double x0 = be_number(it.data, 0, n), y0 = be_number(it.data, n, n);
                int lt = line_type >= 0 && line_type <= 8 ? line_type : 0;
                cv.line(x0, y0, x0 + be_number(it.data, 2 * n, n), y0 + be_number(it.data, 3 * n, n), width_units, k_dashes[lt], 0.5 * 400);
                ++st.lines;
                break;
            }
            case QDPX_ESCAPE: {
                int n = it.sub == QDPX_POLYGON_16 ? 2 : 4;
                std::vector<std::pair<double, double>> pts;
                double x = 0, y = 0;
                for (size_t k = 0; k + 2 * n <= it.data.size(); k += 2 * n) {
                    double a = be_number(it.data, k, n), b = be_number(it.data, k + n, n);
                    if (k == 0) { x = a; y = b; } else { x += a; y += b; }
                    pts.push_back({x, y});
                }
                auto p = patterns.find(req_pen);
                cv.fill(pts, p == patterns.end() ? k_solid : p->second.data());
                ++st.polygons;
                break;
            }
            case QDPX_JOB:
                if (it.sub == QDPX_PAINT_MODE && it.data.size() >= 2) {
                    opaque = it.data[1] != 1;
                } else if (it.sub == QDPX_IMAGE_PLACEMENT && it.data.size() >= 16) {
                    placed = Block{be_number(it.data, 0, 4), be_number(it.data, 4, 4), be_number(it.data, 8, 4), be_number(it.data, 12, 4)};
                    // Without a target size (300 and 600 dpi) a dot takes one unit, as
                    // the band advance between blocks counts it.
                    if (it.data.size() >= 26 && placed.w > 0 && placed.rows > 0) {
                        placed.dot_u = static_cast<double>(be_number(it.data, 16, 4)) / placed.w;
                        placed.dot_v = static_cast<double>(be_number(it.data, 20, 4)) / placed.rows;
                    }
                } else if (it.sub == QDPX_IMAGE_DATA && !it.data_read()) {
                    ++st.unread_blocks;
                } else if (it.sub == QDPX_IMAGE_DATA && placed.w > 0 && placed.rows > 0) {
                    // An opaque image's background patch is a white block: it whitens the
                    // paper under the image, and the image itself is then transparent.
                    if (new_image) ++st.images;
                    new_image = false;
                    cv.raster(decode_g4(it.data, placed.w, placed.rows), placed.w,
                              placement(placed.x, placed.y, placed.dot_u, placed.dot_v, q.feed_along_x, opaque));
                }
                break;
            default: break;
        }
    }
    return cv.take();
}

}  // namespace

Picture render_job(ByteSource& source, double dpi, PreviewStats* stats, const ProgressFn& progress) {
    if (!(dpi >= 1 && dpi <= 1200)) throw std::runtime_error("--dpi must be between 1 and 1200");
    const Language language = ItemReader(source, ReadOptions{false}).language();
    PreviewStats st;
    Picture p;
    if (language == Language::QDPX) p = render_qdpx(source, dpi, st, progress);
    else if (language == Language::HPGL) p = render_hpgl(source, dpi, st, progress);
    else throw std::runtime_error("not a printer job of this driver (neither PJL nor QDPX)");
    if (stats) *stats = st;
    return p;
}

Picture render_job(const std::string& bytes, double dpi, PreviewStats* stats) {
    MemorySource src(bytes);
    return render_job(src, dpi, stats);
}

#ifndef _WIN32
void write_png(const Picture& picture, const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) throw std::runtime_error("cannot start the PNG writer");
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("writing " + path + " failed");
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.grey.data() + static_cast<size_t>(y) * picture.width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last buffered bytes reach the disk only now: a full disk shows here.
    const bool flushed = std::fflush(f.get()) == 0 && !std::ferror(f.get());
    if (std::fclose(f.release()) != 0 || !flushed) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}
#endif

}  // namespace job
