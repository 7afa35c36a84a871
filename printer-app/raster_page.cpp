/*
 * Spools a raster page into an unlinked temporary file mapped shared into memory. The constructor
 * checks the size, creates and sizes the file, maps it and fills it white. put_line then writes
 * each incoming line as RGB at its plain or quarter-turned position. picture() hands out a Picture
 * that points at the mapping and holds the shared Mapping, so the memory outlives the RasterPage.
 * If the constructor fails, map_ stays null: put_line then does nothing and picture() returns an
 * empty Picture.
 */
#include "raster_page.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace papp {

// Owns the mapped bytes. munmap runs when the last shared owner goes, whether that is the
// RasterPage or a Picture's keep.
struct RasterPage::Mapping {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    ~Mapping() {
        if (bytes) munmap(bytes, size);
    }
};

RasterPage::RasterPage(const std::string& folder, uint32_t width, uint32_t height, int colours, bool turned, std::string& error)
    : width_(width), height_(height), colours_(colours), turned_(turned) {
    // Storage is always 3 bytes a pixel, even for grey input. It is computed in 64 bits, so 30000
    // x 30000 x 3 = 2.7e9 cannot wrap before the limit check below.
    const uint64_t bytes = uint64_t(width) * height * 3;
    if (width == 0 || height == 0 || (colours != 1 && colours != 3)) {
        error = "the raster page has no pixels or an unsupported colour space";
        return;
    }
    if (bytes > k_max_page_bytes || width > INT32_MAX || height > INT32_MAX) {
        error = "a page of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is larger than " +
                std::to_string(k_max_page_bytes >> 20) + " MiB of picture; print it at a lower printer-resolution";
        return;
    }
    std::string path = folder + "/orvix-page-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) {
        error = "cannot create a spool file in " + folder + ": " + std::strerror(errno);
        return;
    }
    // The name is removed at once; the open descriptor and then the mapping keep the storage
    // alive.
    unlink(path.c_str());  // nobody else needs its name; it goes when it is unmapped
    auto map = std::make_shared<Mapping>();
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        error = std::string("cannot size the spool file: ") + std::strerror(errno);
        close(fd);
        return;
    }
    void* p = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Once mapped, the descriptor is no longer needed, so it is closed whether or not mmap
    // succeeded.
    close(fd);
    if (p == MAP_FAILED) {
        error = std::string("cannot map the spool file: ") + std::strerror(errno);
        return;
    }
    map->bytes = static_cast<uint8_t*>(p);
    map->size = static_cast<size_t>(bytes);
    // Lines not sent (a short page) stay white rather than black.
    std::memset(map->bytes, 255, map->size);
    map_ = map;
}

RasterPage::~RasterPage() = default;

void RasterPage::put_line(uint32_t y, const uint8_t* line) {
    if (!map_ || y >= height_) return;
    uint8_t* out = map_->bytes;
    for (uint32_t x = 0; x < width_; ++x) {
        const uint8_t* s = line + size_t(x) * colours_;
        // Turned: the page's top edge runs down the picture's left side.
        size_t at = turned_ ? (size_t(width_ - 1 - x) * height_ + y) * 3 : (size_t(y) * width_ + x) * 3;
        // A grey sample is copied into all three channels, so the picture is always RGB.
        if (colours_ == 1) out[at] = out[at + 1] = out[at + 2] = s[0];
        else std::memcpy(out + at, s, 3);
    }
}

std::shared_ptr<const sim::Picture> RasterPage::picture() const {
    auto pic = std::make_shared<sim::Picture>();
    if (!map_) return pic;
    // Turned pages swap width and height, matching the layout put_line wrote.
    pic->width = static_cast<int32_t>(turned_ ? height_ : width_);
    pic->height = static_cast<int32_t>(turned_ ? width_ : height_);
    pic->mapped = map_->bytes;
    pic->keep = map_;
    return pic;
}

}  // namespace papp
