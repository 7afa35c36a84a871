// libtiff's CCITT Group 4 codec on one-strip bilevel TIFFs held in memory (libtiff's own
// C++ streams, no files): the one way the job tools and the tests reach that codec.
// Rows are bytes, first pixel in the high bit, 1 = black (photometric min-is-white).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tiffmem {

struct G4Rows {
    std::vector<std::vector<uint8_t>> rows;  // the rows libtiff decoded, (width + 7) / 8 bytes each
    std::string messages;                    // libtiff's errors and warnings, one a line
};

// Decodes up to `rows` rows of `width` pixels from raw Group 4 data; stops at the first
// row libtiff refuses or reports anything about (data cut short, a bad code). The caller
// bounds width and rows.
G4Rows g4_decode(std::string_view data, uint32_t width, uint32_t rows);

// libtiff's Group 4 coding of `rows` packed rows (EOFB included, padded to a byte); empty
// when libtiff refuses them.
std::string g4_encode(const std::string& packed_rows, uint32_t width, uint32_t rows);

}  // namespace tiffmem
