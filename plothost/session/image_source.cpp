#include "image_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "host/packet.h"

namespace sim {

namespace {

// Every source alive, for the release callback (it has only the reply to go by).
std::vector<ImageSource*> g_sources;

}  // namespace

// A reply record as the driver reads it (pixel address, byte count, stop and failure
// flags), followed by what the host keeps with it.
struct ImageSource::Reply {
    uint8_t record[16] = {};
    ImageSource* owner = nullptr;
    std::vector<uint8_t> pixels;
};

ImageSource::ImageSource(Picture p) : picture(std::move(p)) { g_sources.push_back(this); }

ImageSource::~ImageSource() {
    for (Reply* r : live_) delete r;  // replies the driver kept (a failed fetch is never released)
    g_sources.erase(std::find(g_sources.begin(), g_sources.end(), this));
}

size_t ImageSource::outstanding() const { return live_.size(); }

Packet ImageSource::request_packet(const ImageSpec& layout) {
    spec_ = layout;
    Packet p(52, 256);
    p.set_ptr(4, reinterpret_cast<const void*>(&ImageSource::fetch));
    p.set_ptr(8, reinterpret_cast<const void*>(&ImageSource::release));
    p.set_ptr(12, this);
    p.set_i32(16, layout.x0).set_i32(20, layout.y0).set_i32(24, layout.x1).set_i32(28, layout.y1);
    p.set_i32(32, layout.kind >= 0 ? layout.kind : (picture.monochrome ? 0 : 2));
    p.set_i32(36, layout.width >= 0 ? layout.width : picture.width);
    p.set_i32(40, layout.height >= 0 ? layout.height : picture.height);
    p.set_i16(44, layout.transparent).set_i16(46, layout.depth).set_i16(48, layout.colour_index);
    for (int k = 50; k < 122; ++k) p.set_u8(k, static_cast<uint8_t>(0xA0 + k));  // the host's own data
    return p;
}

int32_t ImageSource::line_of(const std::vector<uint8_t>& r) {
    return rd_i32(r.data(), 40) == 7 ? rd_i32(r.data(), 0) : rd_i32(r.data(), 4);
}

int32_t ImageSource::count_of(const std::vector<uint8_t>& r) {
    return (rd_i32(r.data(), 40) == 7 ? rd_i32(r.data(), 12) : rd_i32(r.data(), 8)) + 1;
}

void* ImageSource::fetch(void* request) {
    const uint8_t* req = static_cast<const uint8_t*>(request);
    auto* self = reinterpret_cast<ImageSource*>(static_cast<uintptr_t>(static_cast<uint32_t>(rd_i32(req, 32))));
    return self->answer(req);
}

void ImageSource::release(void* reply) {
    // Found by address among the replies of every source: the driver might hand back
    // anything, and nothing it hands back is read before it is known to be ours.
    for (ImageSource* s : g_sources) {
        auto it = std::find_if(s->live_.begin(), s->live_.end(), [&](Reply* r) { return r->record == reply; });
        if (it != s->live_.end()) {
            delete *it;
            s->live_.erase(it);
            ++s->releases;
            return;
        }
    }
    if (!g_sources.empty()) ++g_sources.back()->foreign_releases;
}

// Pixel j of a line is the picture pixel nearest the centre of the j-th of `asked` equal
// parts of the picture line `at`: a picture row read right to left (row order) or a column
// read bottom to top (column order). Both run backwards through the stored picture.
void ImageSource::fill_line(uint8_t* out, int32_t n, int32_t asked, int32_t at, bool columns, bool colour) const {
    const int32_t along = columns ? picture.height : picture.width;
    size_t stride = columns ? static_cast<size_t>(picture.width) : 1;
    // The last pixel of the picture line, where the printer's line starts.
    size_t last = columns ? static_cast<size_t>(along - 1) * picture.width + at
                          : static_cast<size_t>(at) * picture.width + (along - 1);
    const uint8_t* src = picture.data();
    if (picture.file) {
        // The one picture line, top (or left) first, read from the file.
        src = columns ? picture.file->column(at) : picture.file->row(at);
        stride = 1;
        last = static_cast<size_t>(along - 1);
        if (!src) {
            // A file that cannot be read any more: white, as a short reply is padded.
            std::memset(out, colour ? 255 : 0, static_cast<size_t>(n) * (colour ? 3 : 1));
            return;
        }
    }
    // k = floor((2j + 1) * along / (2 * asked)), stepped without a division.
    const int64_t den = 2 * int64_t(asked);
    int64_t num = along;
    int32_t k = 0;
    for (; num >= den; num -= den) ++k;
    const int32_t m = std::min(n, asked);
    for (int32_t j = 0; j < m; ++j) {
        const size_t i = last - static_cast<size_t>(k) * stride;
        if (picture.monochrome) {
            const uint8_t v = src[i];
            if (colour)
                std::memset(out + static_cast<size_t>(j) * 3, v ? 0 : 255, 3);
            else
                out[j] = v;
        } else {
            const uint8_t* c = src + i * 3;
            if (colour)
                std::memcpy(out + static_cast<size_t>(j) * 3, c, 3);
            else
                out[j] = (c[0] * 30 + c[1] * 59 + c[2] * 11) / 100 < 128;
        }
        for (num += 2 * int64_t(along); num >= den; num -= den) ++k;
    }
    // Pixels beyond the count asked for are black, so that an uncut reply would show.
    if (!colour)
        for (int32_t j = m; j < n; ++j) out[j] = 1;
}

void* ImageSource::answer(const uint8_t* req) {
    requests.emplace_back(req, req + 144);
    const std::vector<uint8_t>& copy = requests.back();
    const int32_t line = line_of(copy);
    const int32_t asked = count_of(copy);
    const bool columns = rd_i32(req, 40) == 7;
    const bool colour = rd_i32(req, 36) == 8;

    auto* r = new Reply;
    r->owner = this;
    live_.push_back(r);
    if (line == faults.stop_at) {
        wr_i16(r->record, 12, 1);
        return r->record;
    }
    const int32_t n = std::max(0, std::min(asked + faults.pixel_delta, 1 << 24));
    const int bpp = colour ? 3 : 1;
    r->pixels.assign(static_cast<size_t>(n) * bpp, 0);

    // The printer places a line's pixels from the frame's x1 edge leftward in row order,
    // from its y0 edge upward in column order, and lines from the y0 (row order) or x0
    // (column order) edge on (docs/raster-model.md). The picture's top row is its row 0,
    // and y grows upward in the frame, so both the line and its pixels are found from the
    // rectangle the request names, counted from those edges.
    const double lo = rd_i32(req, columns ? 16 : 20), hi = rd_i32(req, columns ? 24 : 28);
    const double f0 = columns ? spec_.x0 : spec_.y0, f1 = columns ? spec_.x1 : spec_.y1;
    if (progress && f1 != f0) progress((hi - f0) / (f1 - f0));
    const int32_t across = columns ? picture.width : picture.height;  // picture lines
    const int32_t along = columns ? picture.height : picture.width;   // pixels per picture line
    int32_t at = f1 != f0 ? static_cast<int32_t>(std::floor(((lo + hi) / 2 - f0) / (f1 - f0) * across)) : 0;
    at = std::clamp(at, 0, std::max(across - 1, 0));
    if (!columns) at = across - 1 - at;  // line 0 is the frame's bottom strip
    if (along > 0 && across > 0 && asked > 0) fill_line(r->pixels.data(), n, asked, at, columns, colour);
    wr_u32(r->record, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r->pixels.data())));
    wr_u32(r->record, 4, static_cast<uint32_t>(r->pixels.size()));
    if (line == faults.fail_at) wr_i16(r->record, 14, 1);
    return r->record;
}

Packet send_image(Host& host, ImageSource& source, const ImageSpec& layout) {
    Packet p = source.request_packet(layout);
    host.plot(p);
    return p;
}

}  // namespace sim
