/*
 * Builds in-memory test pictures: a colour landscape, a monochrome line drawing and a solid fill,
 * each row-major with row 0 at the top. Colour pictures take 3 bytes a pixel, clamped to 0..255 by
 * clamp8. The monochrome one stores 1 for each drawn pixel on a zeroed background and ignores
 * points that fall outside the picture.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Clamps and then truncates: 255.9 gives 255, -3 gives 0, and 140.7 gives 140.
uint8_t clamp8(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

Picture synthetic_colour(int32_t width, int32_t height) {
    Picture p{width, height, false, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // u and v run from 0 to 1 across and down; a picture one pixel wide or high uses 0
            // instead, which avoids a division by zero.
            double u = width > 1 ? double(x) / (width - 1) : 0, v = height > 1 ? double(y) / (height - 1) : 0;
            // A wavy horizon between v 0.47 and 0.63; rows above it (smaller v) are sky.
            double horizon = 0.55 + 0.08 * std::sin(u * 9.0);
            double r, g, b;
            if (v < horizon) {  // sky: blue to pale
                r = 90 + 140 * v;
                g = 140 + 100 * v;
                b = 230 - 20 * v;
            } else {            // land: greens and browns with texture
                double t = 0.5 + 0.5 * std::sin(x * 0.37) * std::cos(y * 0.23);
                r = 70 + 90 * t;
                g = 110 + 60 * (1 - v) + 30 * t;
                b = 40 + 20 * t;
            }
            // A disc of radius 0.1 in u, v units, centred at (0.7, 0.3), overrides sky or land; in
            // a non-square picture it is an ellipse in pixels.
            double dx = u - 0.7, dy = v - 0.3;
            if (dx * dx + dy * dy < 0.01) r = 250, g = 220, b = 80;  // sun
            size_t at = (static_cast<size_t>(y) * width + x) * 3;
            p.pixels[at] = clamp8(r);
            p.pixels[at + 1] = clamp8(g);
            p.pixels[at + 2] = clamp8(b);
        }
    }
    return p;
}

Picture synthetic_monochrome(int32_t width, int32_t height) {
    Picture p{width, height, true, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0)};
    auto set = [&](int32_t x, int32_t y) {
        if (x >= 0 && x < width && y >= 0 && y < height) p.pixels[static_cast<size_t>(y) * width + x] = 1;
    };
    for (int32_t x = 0; x < width; ++x) {
        set(x, 0);
        set(x, height - 1);
        for (int32_t y = 16; y < height; y += 16) set(x, y);
    }
    // Each row gets the left and right edges, vertical grid lines every 16 pixels, and one point
    // of each diagonal; for 64 by 32, row 10 sets x = 20 and x = 43.
    for (int32_t y = 0; y < height; ++y) {
        set(0, y);
        set(width - 1, y);
        for (int32_t x = 16; x < width; x += 16) set(x, y);
        set(y * width / std::max(height, 1), y);
        set(width - 1 - y * width / std::max(height, 1), y);
    }
    // A filled block over the second quarter in each direction: for 64 by 32 it covers x 16..31
    // and y 8..15.
    for (int32_t y = height / 4; y < height / 2; ++y)
        for (int32_t x = width / 4; x < width / 2; ++x) set(x, y);
    return p;
}

Picture solid_colour(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b) {
    Picture p{width, height, false, {}};
    p.pixels.reserve(static_cast<size_t>(width) * height * 3);
    // The pixel count is formed in 64 bits so that width * height cannot overflow int32; each
    // pixel appends r, g and b.
    for (int64_t i = 0; i < int64_t(width) * height; ++i) p.pixels.insert(p.pixels.end(), {r, g, b});
    return p;
}

}  // namespace sim
