#include "image_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unistd.h>

namespace primitives {

namespace {

// The largest picture we resample: well inside 32-bit sizes and a plotter's memory.
constexpr int64_t k_max_bytes = int64_t(1) << 29;
// Pictures beyond this are read from their file as they are fetched, when they can be.
constexpr int64_t k_stream_bytes = int64_t(64) << 20;

bool readable(const std::string& p) { return !p.empty() && access(p.c_str(), R_OK) == 0; }

// The drawing names its pictures as its author's machine had them: try the name as
// given, then beside the drawing, then by its bare file name beside the drawing.
std::string find_picture(const std::string& name, const std::string& folder) {
    if (name.empty()) return "";
    if (name[0] == '/' && readable(name)) return name;
    std::string local = name;
    std::replace(local.begin(), local.end(), '\\', '/');
    if (local[0] != '/' && readable(folder + local)) return folder + local;
    size_t slash = local.find_last_of('/');
    std::string base = slash == std::string::npos ? local : local.substr(slash + 1);
    return readable(folder + base) ? folder + base : "";
}

bool axis_aligned(Pt u, Pt v) {
    double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
    const double eps = 1e-9;
    if (!(lu > 0 && lv > 0)) return false;
    bool straight = std::fabs(u.y) <= eps * lu && std::fabs(v.x) <= eps * lv;
    bool turned = std::fabs(u.x) <= eps * lu && std::fabs(v.y) <= eps * lv;
    return straight || turned;
}

// The source pixel under each target pixel: solves p - o = a U + b V.
bool resample(const sim::Picture& src, Pt o, Pt u, Pt v, const Box& f, int w, int h, sim::Picture& out, std::string& why) {
    const int bpp = src.monochrome ? 1 : 3;
    if (int64_t(w) * h * bpp > k_max_bytes) {
        why = "the picture would need more than 512 MiB on the sheet";
        return false;
    }
    out.width = w;
    out.height = h;
    out.monochrome = src.monochrome;
    out.pixels.assign(size_t(w) * size_t(h) * bpp, 0);
    double det = u.x * v.y - u.y * v.x;
    for (int j = 0; j < h; ++j) {
        double py = f.y1 - (j + 0.5) * (f.y1 - f.y0) / h - o.y;
        for (int i = 0; i < w; ++i) {
            double px = f.x0 + (i + 0.5) * (f.x1 - f.x0) / w - o.x;
            double a = (px * v.y - py * v.x) / det, b = (u.x * py - u.y * px) / det;
            int col = std::clamp(static_cast<int>(std::floor(a * src.width)), 0, src.width - 1);
            int row = src.height - 1 - std::clamp(static_cast<int>(std::floor(b * src.height)), 0, src.height - 1);
            const uint8_t* s = &src.pixels[(size_t(row) * src.width + col) * bpp];
            std::copy(s, s + bpp, &out.pixels[(size_t(j) * w + i) * bpp]);
        }
    }
    return true;
}

Box frame_of(Pt o, Pt u, Pt v) {
    Box b;
    for (Pt p : {o, Pt{o.x + u.x, o.y + u.y}, Pt{o.x + v.x, o.y + v.y}, Pt{o.x + u.x + v.x, o.y + u.y + v.y}}) b.add(p.x, p.y);
    return b;
}

// A PPM picture beyond what we hold whole (a part of a PDF page its reader rendered) is
// read from its file as the driver fetches its lines, which resample it: when it lands
// upright, uncut and without a clipping boundary. False to place it the ordinary way.
bool place_streamed(const Primitive& image, const Affine& t, const Box& clip, PlacedImage& out) {
    const std::vector<double>& v = image.v;
    if (!image.path.ops.empty() || !(v[6] * v[7] * 3 > double(k_stream_bytes))) return false;
    std::string error;
    std::shared_ptr<sim::PictureFile> file = sim::PictureFile::open(out.path, error);
    if (!file || file->width() != v[6] || file->height() != v[7]) return false;
    Pt o = t(v[0], v[1]), u = t.linear(v[2] * v[6], v[3] * v[6]), w = t.linear(v[4] * v[7], v[5] * v[7]);
    bool upright = u.x > 0 && w.y > 0 && u.y == 0 && w.x == 0;
    bool turned = u.y > 0 && w.x < 0 && u.x == 0 && w.y == 0;  // a quarter turn counter-clockwise
    if (!upright && !turned) return false;
    if (turned) file->turn();
    Box frame = frame_of(o, u, w);
    if (!frame.inside(clip)) return false;
    out.x0 = static_cast<int>(std::lround(frame.x0));
    out.y0 = static_cast<int>(std::lround(frame.y0));
    out.x1 = static_cast<int>(std::lround(frame.x1));
    out.y1 = static_cast<int>(std::lround(frame.y1));
    if (out.x1 - out.x0 < 1 || out.y1 - out.y0 < 1) return false;
    out.picture = std::make_shared<sim::Picture>();
    out.picture->width = file->width();
    out.picture->height = file->height();
    out.picture->file = std::move(file);
    return true;
}

}  // namespace

bool place_image(const Primitive& image, const Affine& t, const Box& clip, const std::string& folder,
                 PlacedImage& out, std::string& why) {
    const std::vector<double>& v = image.v;
    out.path = find_picture(image.file, folder);
    if (out.path.empty()) {
        why = "picture file '" + image.file + "' not found";
        return false;
    }
    if (place_streamed(image, t, clip, out)) return true;
    sim::Picture src;
    if (!sim::load_picture(out.path, src, why)) return false;
    // The frame spans the declared pixel count, whatever size the file has.
    Pt o = t(v[0], v[1]), u = t.linear(v[2] * v[6], v[3] * v[6]), w = t.linear(v[4] * v[7], v[5] * v[7]);
    if (!axis_aligned(u, w)) {
        why = "rotated off the sheet's axes";
        return false;
    }
    Box frame = frame_of(o, u, w), keep = frame;
    if (!image.path.ops.empty()) {
        std::vector<Polyline> boundary;
        flatten_path(image.path, t, 0.5, boundary);
        Box b;
        for (const Polyline& l : boundary)
            for (Pt p : l) b.add(p.x, p.y);
        keep = keep.intersect(b);
        out.clip_approximated = boundary.empty() || boundary[0].size() > 5;
    }
    Box inside = keep.intersect(clip);
    out.cut = !keep.inside(clip);
    out.x0 = static_cast<int>(std::lround(inside.x0));
    out.y0 = static_cast<int>(std::lround(inside.y0));
    out.x1 = static_cast<int>(std::lround(inside.x1));
    out.y1 = static_cast<int>(std::lround(inside.y1));
    if (inside.empty() || out.x1 - out.x0 < 1 || out.y1 - out.y0 < 1) {
        why = out.cut ? k_image_outside : k_image_too_small;
        return false;
    }
    // As many target pixels as source pixels cover the kept part, at least one.
    bool straight = std::fabs(u.x) > std::fabs(u.y);
    double px_x = (straight ? std::fabs(u.x) / src.width : std::fabs(w.x) / src.height);
    double px_y = (straight ? std::fabs(w.y) / src.height : std::fabs(u.y) / src.width);
    // (never more than the picture has: a cut keeps fewer)
    double cols = std::ceil((out.x1 - out.x0) / px_x - 1e-6), rows = std::ceil((out.y1 - out.y0) / px_y - 1e-6);
    int tw = static_cast<int>(std::clamp(cols, 1.0, double(straight ? src.width : src.height)));
    int th = static_cast<int>(std::clamp(rows, 1.0, double(straight ? src.height : src.width)));
    Box f;
    f.add(out.x0, out.y0);
    f.add(out.x1, out.y1);
    out.picture = std::make_shared<sim::Picture>();
    return resample(src, o, u, w, f, tw, th, *out.picture, why);
}

}  // namespace primitives
