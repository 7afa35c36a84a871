// PNM everywhere; PNG and JPEG through libpng and libjpeg on Linux, with the EXIF
// orientation (a JPEG's APP1 block, a PNG's eXIf chunk) read by libexif, and through WIC
// on Windows.
#include <cctype>
#include <cstring>
#include <cstdio>

#include "picture.h"
#include "picture_wic.h"
#include "platform/file_names.h"

#ifdef PLOTHOST_PNG
#include <png.h>
#endif
#ifdef PLOTHOST_JPEG
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#endif
#if defined(PLOTHOST_PNG) || defined(PLOTHOST_JPEG)
#include <csetjmp>

#include <libexif/exif-data.h>
#endif

namespace sim {

namespace {

// The largest picture read, in pixels: 300 MB of colour in memory.
constexpr int64_t k_max_pixels = 100000000;

// Refuses a picture of more than k_max_pixels pixels and gives the reason in `error`. The product
// is taken in 64 bits, so 10000 x 10001 gives 100010000 and is refused, while 10000 x 10000 is
// just allowed.
bool size_allowed(int64_t w, int64_t h, std::string& error) {
    if (w * h <= k_max_pixels) return true;
    error = "too large: " + std::to_string(w) + " x " + std::to_string(h) + " pixels, and plothost reads pictures of at most " +
            std::to_string(k_max_pixels) + " pixels";
    return false;
}

// Reads the next number of a PNM header or plain-text raster, skipping blanks and comments.
bool pnm_number(const std::string& s, size_t& i, int32_t& out) {
    // Blanks and comments may alternate, so the loop repeats until neither starts at `i`. A
    // comment runs up to its newline, which the next pass skips as a blank.
    for (;;) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i < s.size() && s[i] == '#') {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        break;
    }
    // False at the end of the text or at anything but a digit, with `i` left on that character.
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    int64_t v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && v < 100000000) v = v * 10 + (s[i++] - '0');
    out = static_cast<int32_t>(v);
    return true;
}

bool load_pnm(const std::string& data, Picture& out, std::string& error) {
    if (data.size() < 2 || data[0] != 'P' || data[1] < '1' || data[1] > '6') {
        error = "not a PNG, JPEG or PNM picture";
        return false;
    }
    // Kinds 1 to 3 are the plain-text forms and 4 to 6 their binary forms. Kinds 1 and 4 are
    // bitmaps, which carry no maximum value, so maxval stays 1 for them.
    const int kind = data[1] - '0';
    size_t i = 2;
    int32_t w = 0, h = 0, maxval = 1;
    if (!pnm_number(data, i, w) || !pnm_number(data, i, h) || (kind != 1 && kind != 4 && !pnm_number(data, i, maxval))) {
        error = "a damaged PNM picture (its header cannot be read)";
        return false;
    }
    if (w <= 0 || h <= 0 || maxval <= 0 || maxval > 65535) {
        error = "a damaged PNM picture (its header gives no size or no sample range)";
        return false;
    }
    if (!size_allowed(w, h, error)) return false;
    ++i;  // the single blank after the header of a binary file
    out = Picture{w, h, kind == 1 || kind == 4, {}};
    const size_t n = static_cast<size_t>(w) * h;
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;
    const int sample_bytes = maxval > 255 ? 2 : 1;
    // Maps 0..maxval onto 0..255 with integer division. With maxval 65535, a sample of 32768
    // becomes 8355840 / 65535 = 127; with maxval 1, a sample of 1 becomes 255.
    auto scale = [&](int32_t v) { return static_cast<uint8_t>(std::min<int64_t>(255, int64_t(v) * 255 / maxval)); };
    std::vector<uint8_t> samples(n * channels);
    if (kind <= 3) {
        // The plain-text kinds accept any run of blanks before the data, so `j` steps back over
        // the blank skipped above and lets pnm_number skip them all.
        size_t j = i - 1;
        for (size_t k = 0; k < samples.size(); ++k) {
            int32_t v;
            if (kind == 1) {  // bits may run together
                while (j < data.size() && std::isspace(static_cast<unsigned char>(data[j]))) ++j;
                if (j >= data.size()) { error = "a damaged PNM picture (its data ends early)"; return false; }
                // Any character other than '1' counts as 0.
                v = data[j++] == '1';
            } else if (!pnm_number(data, j, v)) {
                error = "a damaged PNM picture (its data ends early)";
                return false;
            }
            samples[k] = kind == 1 ? static_cast<uint8_t>(v) : scale(v);
        }
    } else if (kind == 4) {
        // Each P4 row is padded to whole bytes, with the leftmost pixel in the top bit. For w = 10
        // a row is 2 bytes, and x = 9 is bit 6 of the second byte.
        const size_t row_bytes = (static_cast<size_t>(w) + 7) / 8;
        if (data.size() < i + row_bytes * h) { error = "a damaged PNM picture (its data ends early)"; return false; }
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                samples[static_cast<size_t>(y) * w + x] = (data[i + y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
    } else {
        // Binary samples take two bytes, high byte first, when maxval is above 255, and one byte
        // otherwise.
        if (data.size() < i + samples.size() * sample_bytes) { error = "a damaged PNM picture (its data ends early)"; return false; }
        for (size_t k = 0; k < samples.size(); ++k) {
            const uint8_t* s = reinterpret_cast<const uint8_t*>(data.data()) + i + k * sample_bytes;
            samples[k] = scale(sample_bytes == 2 ? (s[0] << 8) | s[1] : s[0]);
        }
    }
    // Bitmaps keep one byte per pixel and P3 and P6 already hold three. The grey kinds are widened
    // below to three equal bytes per pixel.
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
// Uses libpng's simplified API: the header read gives the size, then the pixels are decoded as
// 8-bit RGB straight into out.pixels.
bool load_png(const std::string& data, Picture& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        error = std::string("a damaged PNG picture (") + image.message + ")";
        return false;
    }
    image.format = PNG_FORMAT_RGB;  // pixels with alpha are composited over the background below
    // The read begun above holds libpng's memory, so it is freed before returning.
    if (!size_allowed(image.width, image.height, error)) {
        png_image_free(&image);
        return false;
    }
    // PNG_IMAGE_SIZE follows the RGB format set above, which gives three bytes per pixel.
    out = Picture{static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), false,
                  std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    // Over white, the paper: a transparent pixel prints nothing.
    const png_color paper{255, 255, 255};
    // A row stride of 0 asks libpng for rows packed one after another.
    if (!png_image_finish_read(&image, &paper, out.pixels.data(), 0, nullptr)) {
        error = std::string("a damaged PNG picture (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    return true;
}
#endif


#ifdef PLOTHOST_JPEG
// libjpeg reports through these: an error, or a warning about corrupt data (it would
// go on with grey blocks), ends the read with the library's own words.
struct JpegFailure {
    // Kept as the first member so that the library's pointer to its error manager can be cast back
    // to the whole JpegFailure.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
};

// Copies the library's message into the JpegFailure, then jumps back to the setjmp in load_jpeg,
// which destroys the decompressor and returns that message.
[[noreturn]] void jpeg_failed(j_common_ptr c) {
    JpegFailure* f = reinterpret_cast<JpegFailure*>(c->err);
    (*c->err->format_message)(c, f->message);
    std::longjmp(f->jump, 1);
}

void jpeg_message(j_common_ptr c, int level) {
    if (level < 0) jpeg_failed(c);  // corrupt data; trace messages (level >= 0) are not shown
}

bool load_jpeg(const std::string& data, Picture& out, std::string& error) {
    jpeg_decompress_struct jpeg;
    JpegFailure failure;
    jpeg.err = jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = jpeg_failed;
    failure.mgr.emit_message = jpeg_message;
    // setjmp returns nonzero only when jpeg_failed jumps back from a library call below.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&jpeg);
        error = std::string("a damaged JPEG picture (") + failure.message + ")";
        return false;
    }
    jpeg_create_decompress(&jpeg);
    jpeg_mem_src(&jpeg, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&jpeg, TRUE);
    // CMYK and YCCK pictures are refused after the header is read and before any pixels are
    // decoded.
    if (jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&jpeg);
        error = "a CMYK JPEG picture, which plothost does not read (save it as RGB)";
        return false;
    }
    if (!size_allowed(jpeg.image_width, jpeg.image_height, error)) {
        jpeg_destroy_decompress(&jpeg);
        return false;
    }
    jpeg.out_color_space = JCS_RGB;  // grey pictures too: the host serves colour rows
    jpeg_start_decompress(&jpeg);
    out.width = static_cast<int32_t>(jpeg.output_width);
    out.height = static_cast<int32_t>(jpeg.output_height);
    out.monochrome = false;
    out.pixels.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
    // Reads one scanline per call straight into its place in out.pixels, until output_scanline
    // reaches the height.
    while (jpeg.output_scanline < jpeg.output_height) {
        JSAMPROW row = out.pixels.data() + static_cast<size_t>(jpeg.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_decompress(&jpeg);
    jpeg_destroy_decompress(&jpeg);
    return true;
}

#endif

#if defined(PLOTHOST_PNG) || defined(PLOTHOST_JPEG)
// The EXIF orientation (1..8) a camera stored, 1 when there is none. `data` is a JPEG
// file, or an EXIF block behind its "Exif" header.
int exif_orientation(const std::string& data) {
    ExifData* exif = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned int>(data.size()));
    if (!exif) return 1;
    int orientation = 1;
    ExifEntry* e = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION);
    // Only a SHORT entry with at least one value is read, in the byte order the EXIF block
    // declares.
    if (e && e->format == EXIF_FORMAT_SHORT && e->components >= 1) orientation = exif_get_short(e->data, exif_data_get_byte_order(exif));
    exif_data_unref(exif);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}
#endif

#ifdef PLOTHOST_PNG
struct PngMemory {
    const std::string& data;
    size_t at = 0;
};

// The read callback libpng calls with a PngMemory. A request past the end calls png_error, which
// reaches png_failed and jumps out of png_read_info.
void png_from_memory(png_structp png, png_bytep to, png_size_t n) {
    PngMemory& m = *static_cast<PngMemory*>(png_get_io_ptr(png));
    if (n > m.data.size() - m.at) png_error(png, "the file ends early");
    std::memcpy(to, m.data.data() + m.at, n);
    m.at += n;
}

// Warnings are dropped; errors end the read through png_longjmp.
void png_quiet(png_structp, png_const_charp) {}
[[noreturn]] void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The orientation a PNG's eXIf chunk stores (1 when none): libpng finds the chunk among
// those before the pixels, where writers put it, and libexif reads it. A file libpng
// cannot read this far is left to the pixel read to report.
int png_orientation(const std::string& data) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_quiet);
    if (!png) return 1;
    png_infop info = png_create_info_struct(png);
    PngMemory memory{data};
    volatile int orientation = 1;  // kept across libpng's longjmp
    if (info && !setjmp(png_jmpbuf(png))) {
        png_set_read_fn(png, &memory, png_from_memory);
        png_read_info(png, info);
        png_bytep exif = nullptr;
        png_uint_32 size = 0;
        // The eXIf chunk holds the TIFF data alone, so the six-byte Exif header is put in front to
        // give exif_orientation the form it takes.
        if (png_get_eXIf_1(png, info, &size, &exif) && exif && size > 0)
            orientation = exif_orientation(std::string("Exif\0\0", 6) + std::string(reinterpret_cast<const char*>(exif), size));
    }
    // Runs both after a normal return and after a jump; info is passed only when it was created.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return orientation;
}
#endif

// The picture as it is meant to be seen under EXIF orientation 2..8 (mirrored, turned).
Picture oriented(const Picture& p, int orientation) {
    // Orientations 5 to 8 swap width and height. The buffer keeps its size because the pixel count
    // is the same.
    const bool turned = orientation >= 5;
    Picture o{turned ? p.height : p.width, turned ? p.width : p.height, p.monochrome, {}};
    const size_t channels = p.monochrome ? 1 : 3;
    o.pixels.resize(p.pixels.size());
    for (int32_t y = 0; y < o.height; ++y)
        for (int32_t x = 0; x < o.width; ++x) {
            int32_t sx = x, sy = y;  // where the shown pixel (x, y) is stored
            switch (orientation) {
                case 2: sx = p.width - 1 - x; break;
                case 3: sx = p.width - 1 - x, sy = p.height - 1 - y; break;
                case 4: sy = p.height - 1 - y; break;
                case 5: sx = y, sy = x; break;
                // For example, a 4 x 3 stored picture gives a 3 x 4 one whose top row is the
                // stored left column read from bottom to top, so shown (0, 0) comes from stored
                // (0, 2).
                case 6: sx = y, sy = p.height - 1 - x; break;
                case 7: sx = p.width - 1 - y, sy = p.height - 1 - x; break;
                case 8: sx = p.width - 1 - y, sy = x; break;
                default: break;
            }
            std::memcpy(&o.pixels[(static_cast<size_t>(y) * o.width + x) * channels],
                        &p.pixels[(static_cast<size_t>(sy) * p.width + sx) * channels], channels);
        }
    return o;
}

}  // namespace

// Reads the whole file into memory and picks the decoder by the first bytes. With `upright`, it
// turns the result the way the file's EXIF orientation says.
bool load_picture(const std::string& path, Picture& out, std::string& error, bool upright) {
    std::FILE* f = platform::open_file(path, "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::string data;
    char buf[65536];
    // Reads 64 KiB at a time until fread returns 0, which happens both at the end of the file and
    // on a read error; ferror tells the two apart.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        error = "cannot read " + path;
        return false;
    }
    const bool png = data.size() >= 8 && std::memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
    const bool jpeg = data.size() >= 3 && std::memcmp(data.data(), "\xff\xd8\xff", 3) == 0;
    // A file without the PNG signature or the JPEG start bytes goes to the PNM reader, which
    // reports a file of no known kind.
    if (!png && !jpeg) return load_pnm(data, out, error);
    int orientation = 1;
#if defined(_WIN32)
    if (!load_with_wic(data, png ? "PNG" : "JPEG", k_max_pixels, out, error, orientation)) return false;
#elif defined(PLOTHOST_PNG) && defined(PLOTHOST_JPEG)
    if (png && !load_png(data, out, error)) return false;
    if (jpeg && !load_jpeg(data, out, error)) return false;
    orientation = png ? png_orientation(data) : exif_orientation(data);
#else
    error = std::string(png ? "PNG" : "JPEG") + " files are not supported in this build";
    return false;
#endif
    // Orientation stays 1 when the file stores none, which leaves the picture as decoded.
    if (upright && orientation != 1) out = oriented(out, orientation);
    return true;
}

}  // namespace sim
