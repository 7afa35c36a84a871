#include "tiff_memory.h"

#include <tiffio.h>
#include <tiffio.hxx>

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstring>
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

// A TIFF file in a string, through libtiff's client procedures; mapped when read.
struct MemoryFile {
    std::string bytes;
    uint64_t at = 0;

    TIFF* open(const char* mode) {
        return TIFFClientOpen("memory", mode, this, &MemoryFile::read, &MemoryFile::write, &MemoryFile::seek, &MemoryFile::close,
                              &MemoryFile::size, &MemoryFile::map, &MemoryFile::unmap);
    }
    static MemoryFile& of(thandle_t h) { return *static_cast<MemoryFile*>(h); }
    static tmsize_t read(thandle_t h, void* buf, tmsize_t n) {
        MemoryFile& f = of(h);
        if (n < 0 || f.at >= f.bytes.size()) return 0;
        const size_t k = std::min(static_cast<size_t>(n), static_cast<size_t>(f.bytes.size() - f.at));
        std::memcpy(buf, f.bytes.data() + f.at, k);
        f.at += k;
        return static_cast<tmsize_t>(k);
    }
    static tmsize_t write(thandle_t h, void* buf, tmsize_t n) {
        MemoryFile& f = of(h);
        if (n < 0) return -1;
        const uint64_t end = f.at + static_cast<uint64_t>(n);
        if (end > f.bytes.max_size()) return -1;
        if (end > f.bytes.size()) f.bytes.resize(static_cast<size_t>(end));
        std::memcpy(&f.bytes[static_cast<size_t>(f.at)], buf, static_cast<size_t>(n));
        f.at = end;
        return n;
    }
    static toff_t seek(thandle_t h, toff_t off, int whence) {
        MemoryFile& f = of(h);
        const uint64_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? f.bytes.size() : 0;
        f.at = base + off;
        return f.at;
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return of(h).bytes.size(); }
    static int map(thandle_t h, void** base, toff_t* n) {
        *base = of(h).bytes.data();
        *n = of(h).bytes.size();
        return 1;
    }
    static void unmap(thandle_t, void*, toff_t) {}
};

}  // namespace

G4Rows g4_decode(std::string_view data, uint32_t width, uint32_t rows) {
    G4Rows out;
    Messages messages(out.messages);
    // The file is written once into a buffer sized for it, and read back mapped: libtiff
    // then decodes from the buffer itself. A raster block of a long roll is tens of MB, so
    // each copy more would count.
    MemoryFile file;
    file.bytes.reserve(data.size() + 1024);
    TIFF* w = file.open("w");
    if (!w) return out;
    set_g4_fields(w, width, rows);
    // A raw strip is appended as it is (no fill order or byte swapping is applied to it).
    const bool written = TIFFWriteRawStrip(w, 0, const_cast<char*>(data.data()), static_cast<tmsize_t>(data.size())) >= 0;
    TIFFClose(w);
    if (!written) return out;
    file.at = 0;
    TIFF* t = file.open("r");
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
