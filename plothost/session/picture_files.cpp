// PNM everywhere, PNG where libpng is built in (Linux).
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "picture.h"

#ifdef PLOTHOST_PNG
#include <png.h>
#endif

namespace sim {

namespace {

// Reads the next number of a PNM header or plain-text raster, skipping blanks and comments.
bool pnm_number(const std::string& s, size_t& i, int32_t& out) {
    for (;;) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i < s.size() && s[i] == '#') {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        break;
    }
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    int64_t v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && v < 100000000) v = v * 10 + (s[i++] - '0');
    out = static_cast<int32_t>(v);
    return true;
}

bool load_pnm(const std::string& data, Picture& out, std::string& error) {
    if (data.size() < 2 || data[0] != 'P' || data[1] < '1' || data[1] > '6') {
        error = "not a PNM file";
        return false;
    }
    const int kind = data[1] - '0';
    size_t i = 2;
    int32_t w = 0, h = 0, maxval = 1;
    if (!pnm_number(data, i, w) || !pnm_number(data, i, h) || (kind != 1 && kind != 4 && !pnm_number(data, i, maxval))) {
        error = "bad PNM header";
        return false;
    }
    if (w <= 0 || h <= 0 || maxval <= 0 || maxval > 65535 || int64_t(w) * h > 100000000) {
        error = "unsupported PNM size";
        return false;
    }
    ++i;  // the single blank after the header of a binary file
    out = Picture{w, h, kind == 1 || kind == 4, {}};
    const size_t n = static_cast<size_t>(w) * h;
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;
    const int sample_bytes = maxval > 255 ? 2 : 1;
    auto scale = [&](int32_t v) { return static_cast<uint8_t>(std::min<int64_t>(255, int64_t(v) * 255 / maxval)); };
    std::vector<uint8_t> samples(n * channels);
    if (kind <= 3) {
        size_t j = i - 1;
        for (size_t k = 0; k < samples.size(); ++k) {
            int32_t v;
            if (kind == 1) {  // bits may run together
                while (j < data.size() && std::isspace(static_cast<unsigned char>(data[j]))) ++j;
                if (j >= data.size()) { error = "PNM data ends early"; return false; }
                v = data[j++] == '1';
            } else if (!pnm_number(data, j, v)) {
                error = "PNM data ends early";
                return false;
            }
            samples[k] = kind == 1 ? static_cast<uint8_t>(v) : scale(v);
        }
    } else if (kind == 4) {
        const size_t row_bytes = (static_cast<size_t>(w) + 7) / 8;
        if (data.size() < i + row_bytes * h) { error = "PNM data ends early"; return false; }
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                samples[static_cast<size_t>(y) * w + x] = (data[i + y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
    } else {
        if (data.size() < i + samples.size() * sample_bytes) { error = "PNM data ends early"; return false; }
        for (size_t k = 0; k < samples.size(); ++k) {
            const uint8_t* s = reinterpret_cast<const uint8_t*>(data.data()) + i + k * sample_bytes;
            samples[k] = scale(sample_bytes == 2 ? (s[0] << 8) | s[1] : s[0]);
        }
    }
    if (out.monochrome) {
        out.pixels = std::move(samples);  // 1 = black = foreground
    } else if (channels == 3) {
        out.pixels = std::move(samples);
    } else {
        out.pixels.resize(n * 3);
        for (size_t k = 0; k < n; ++k) out.pixels[3 * k] = out.pixels[3 * k + 1] = out.pixels[3 * k + 2] = samples[k];
    }
    return true;
}

#ifdef PLOTHOST_PNG
bool load_png(const std::string& path, Picture& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;  // pixels with alpha are composited over the background below
    if (int64_t(image.width) * image.height > 100000000) {
        png_image_free(&image);
        error = "PNG too large";
        return false;
    }
    out = Picture{static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), false,
                  std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    // Over white, the paper: a transparent pixel prints nothing.
    const png_color paper{255, 255, 255};
    if (!png_image_finish_read(&image, &paper, out.pixels.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}
#endif

}  // namespace

bool load_picture(const std::string& path, Picture& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
#ifdef PLOTHOST_PNG
        return load_png(path, out, error);
#else
        error = "PNG files are not supported in this build";
        return false;
#endif
    }
    return load_pnm(data, out, error);
}

}  // namespace sim
