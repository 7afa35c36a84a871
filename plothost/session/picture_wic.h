// The Windows build reads PNG and JPEG pictures through the platform's imaging component
// (WIC), as its preview writes them; mingw has no libjpeg.
#pragma once
#ifdef _WIN32
#include <string>

#include "picture.h"

namespace sim {

// Decodes `data` (a PNG or JPEG file whole; `kind` names it in messages) to colour pixels,
// transparent parts over white. `orientation` gets the EXIF orientation the file stores
// (1 when none). False with one reason: damaged, too large.
bool load_with_wic(const std::string& data, const char* kind, int64_t max_pixels, Picture& out, std::string& error, int& orientation);

}  // namespace sim
#endif
