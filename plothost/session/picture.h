// The pictures the host serves as raster images: made up (photograph-like, monochrome,
// solid) or read from PNM and PNG files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture_file.h"

namespace sim {

// Pixels, row-major: 3 bytes (R, G, B) a pixel, or 1 byte (0 background, else
// foreground) for a monochrome picture.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    bool monochrome = false;
    std::vector<uint8_t> pixels;
    // Pixels kept outside the heap instead (a mapped spool file: a printed page may be far
    // larger than a buffer should be); `keep` owns the mapping while the picture lives.
    const uint8_t* mapped = nullptr;
    std::shared_ptr<const void> keep = nullptr;
    const uint8_t* data() const { return mapped ? mapped : pixels.data(); }
    // A colour picture too large to hold: its lines are read from this file as they are
    // fetched (`pixels` stays empty).
    std::shared_ptr<PictureFile> file = nullptr;
};

// A photograph-like colour picture: gradients, a horizon, discs and fine texture.
Picture synthetic_colour(int32_t width, int32_t height);
// A monochrome drawing: frame, grid, diagonals and a filled block.
Picture synthetic_monochrome(int32_t width, int32_t height);
// One colour everywhere.
Picture solid_colour(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b);
// PNM (P1 to P6) everywhere, PNG and JPEG where the simulator is built with libpng and
// libjpeg (Linux). Grey and colour files give colour pictures, bitmaps (P1, P4)
// monochrome ones. `upright`: turned and mirrored as the file's EXIF orientation says, as
// a photograph is shown (a DXF image is placed by its own vectors instead). False with
// one reason when the file cannot be read: not a picture kind read, damaged, too large.
bool load_picture(const std::string& path, Picture& out, std::string& error, bool upright = false);

}  // namespace sim
