/*
 * Wraps the job tools' in-memory TIFF Group 4 coder behind the oracle's byte-vector interface.
 * Inputs are copied into strings and sizes are cast to unsigned only after a positive check.
 * Decoded rows are flattened into one buffer.
 */
#include "tiff_oracle.h"

#include "platform/tiff_memory.h"

namespace oracle {

Decoded g4_decode(const std::vector<uint8_t>& data, int32_t width, int32_t rows) {
    Decoded out;
    // A non-positive size returns the default Decoded: ok false, no rows and no error text.
    if (width <= 0 || rows <= 0) return out;
    tiffmem::G4Rows got = tiffmem::g4_decode(std::string(data.begin(), data.end()), static_cast<uint32_t>(width),
                                             static_cast<uint32_t>(rows));
    out.errors = got.messages;
    out.rows.reserve(static_cast<size_t>(width / 8) * static_cast<size_t>(rows));
    for (const std::vector<uint8_t>& row : got.rows) out.rows.insert(out.rows.end(), row.begin(), row.end());
    // ok needs every requested row and an empty error text, so a decoder that stops after 5 of 8
    // rows fails even if it reports nothing.
    out.ok = got.rows.size() == static_cast<size_t>(rows) && out.errors.empty();
    // Rows libtiff could not decode compare as white, as before the decoder stopped.
    out.rows.resize(static_cast<size_t>(width / 8) * static_cast<size_t>(rows), 0);
    return out;
}

std::vector<uint8_t> g4_encode(const std::vector<uint8_t>& row_bytes, int32_t width, int32_t rows) {
    if (width <= 0 || rows <= 0) return {};
    std::string raw = tiffmem::g4_encode(std::string(row_bytes.begin(), row_bytes.end()), static_cast<uint32_t>(width),
                                         static_cast<uint32_t>(rows));
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

}  // namespace oracle
