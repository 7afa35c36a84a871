/*
 * Checks the requested size before handing the data to libtiff through tiffmem. A row costs
 * width/8 + 1 bytes, so 8000 pixels by 300000 rows (300300000 bytes) is refused, and a
 * non-positive size gives no rows.
 */
#include "g4_decode.h"

#include <utility>

#include "platform/tiff_memory.h"

namespace job {

G4Image decode_g4(std::string_view data, int width, int rows) {
    G4Image img;
    img.width = width;
    if (width <= 0 || rows <= 0) return img;
    if (width > (1 << 20) || static_cast<int64_t>(width / 8 + 1) * rows > (int64_t{256} << 20)) {
        img.too_large = true;
        return img;
    }
    tiffmem::G4Rows got = tiffmem::g4_decode(data, static_cast<uint32_t>(width), static_cast<uint32_t>(rows));
    img.rows = std::move(got.rows);
    img.rows_decoded = static_cast<int>(img.rows.size());
    return img;
}

}  // namespace job
