// A raster page spooled to a file as it arrives, line by line, and served to the driver's
// image fetches from that file's mapping: a wide-format page at 600 dpi is far larger
// than one buffer on the heap should be. A page whose length runs along the paper's
// width is stored turned a quarter turn, so the picture lies as the plot area does.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "session/image_source.h"

namespace papp {

// The largest spooled page: the mapping must fit a 32-bit address space beside the rest.
constexpr uint64_t k_max_page_bytes = 768ull << 20;

class RasterPage {
public:
    // Opens the spool file for a page of width x height pixels with `colours` (1 or 3)
    // 8-bit samples a pixel. Empty `error` on success.
    RasterPage(const std::string& folder, uint32_t width, uint32_t height, int colours, bool turned, std::string& error);
    ~RasterPage();
    RasterPage(const RasterPage&) = delete;
    RasterPage& operator=(const RasterPage&) = delete;

    // Line y (from the top) of the page, `width * colours` samples.
    void put_line(uint32_t y, const uint8_t* line);
    // The picture, sharing the mapping (it stays alive while the picture does).
    std::shared_ptr<const sim::Picture> picture() const;

private:
    struct Mapping;
    std::shared_ptr<Mapping> map_;
    uint32_t width_ = 0, height_ = 0;
    int colours_ = 3;
    bool turned_ = false;
};

}  // namespace papp
