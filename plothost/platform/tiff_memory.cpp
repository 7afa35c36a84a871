#include "tiff_memory.h"

#include <tiffio.h>
#include <tiffio.hxx>

#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <utility>

namespace tiffmem {

namespace {

// libtiff reports through process-wide handlers: while one call runs, its messages go
// to that call's text instead of stderr.
std::string* g_sink = nullptr;

void collect(const char* module, const char* fmt, va_list ap) {
    if (!g_sink) return;
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    *g_sink += (module ? std::string(module) + ": " : std::string()) + text + "\n";
}

class Messages {
public:
    explicit Messages(std::string& sink)
        : error_(TIFFSetErrorHandler(collect)), warning_(TIFFSetWarningHandler(collect)) {
        g_sink = &sink;
    }
    ~Messages() {
        g_sink = nullptr;
        TIFFSetErrorHandler(error_);
        TIFFSetWarningHandler(warning_);
    }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

private:
    TIFFErrorHandler error_, warning_;
};

void set_g4_fields(TIFF* t, uint32_t width, uint32_t rows) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// A one-strip Group 4 TIFF file, its strip written by `write`; empty when that fails.
template <class Write>
std::string tiff_file(uint32_t width, uint32_t rows, Write write) {
    std::ostringstream out;
    TIFF* t = TIFFStreamOpen("memory", &out);
    if (!t) return {};
    set_g4_fields(t, width, rows);
    const bool ok = write(t);
    TIFFClose(t);
    return ok ? std::move(out).str() : std::string();
}

}  // namespace

G4Rows g4_decode(const std::string& data, uint32_t width, uint32_t rows) {
    G4Rows out;
    Messages messages(out.messages);
    std::string copy = data;  // libtiff's writers may alter the buffer they are given
    std::istringstream in(tiff_file(width, rows, [&](TIFF* t) {
        return TIFFWriteRawStrip(t, 0, copy.data(), static_cast<tmsize_t>(copy.size())) >= 0;
    }));
    if (in.view().empty()) return out;
    TIFF* t = TIFFStreamOpen("memory", static_cast<std::istream*>(&in));
    if (!t) return out;
    const tmsize_t line_size = TIFFScanlineSize(t);
    if (line_size > 0) {
        std::vector<uint8_t> line(static_cast<size_t>(line_size));
        // libtiff fills a row cut short by the end of the data and only warns: a row that
        // brought a message was not decoded whole, and neither is any after it.
        for (uint32_t r = 0; r < rows; ++r) {
            if (TIFFReadScanline(t, line.data(), r, 0) < 0 || !out.messages.empty()) break;
            out.rows.push_back(line);
        }
    }
    TIFFClose(t);
    return out;
}

std::string g4_encode(const std::string& packed_rows, uint32_t width, uint32_t rows) {
    std::string ignored;
    Messages messages(ignored);
    std::string copy = packed_rows;  // libtiff's writers may alter the buffer they are given
    std::istringstream in(tiff_file(width, rows, [&](TIFF* t) {
        return TIFFWriteEncodedStrip(t, 0, copy.data(), static_cast<tmsize_t>(copy.size())) >= 0;
    }));
    if (in.view().empty()) return {};
    TIFF* t = TIFFStreamOpen("memory", static_cast<std::istream*>(&in));
    if (!t) return {};
    uint64_t* counts = nullptr;
    std::string raw;
    if (TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts) {
        raw.resize(static_cast<size_t>(counts[0]));
        if (TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size())) != static_cast<tmsize_t>(raw.size()))
            raw.clear();
    }
    TIFFClose(t);
    return raw;
}

}  // namespace tiffmem
