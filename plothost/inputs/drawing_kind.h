// What kind of drawing a file holds, by its name or its content: both builds ask (a build
// without a front end for the kind says so instead of misreading the file).
#pragma once
#include <string>

namespace inputs {

// True for a file name ending in .dxf (any case).
bool is_dxf_name(const std::string& path);
// True for a file whose content is DXF: ASCII (group code 0 and SECTION, after any 999
// comments) or binary ("AutoCAD Binary DXF"), whatever its name.
bool is_dxf_content(const std::string& path);
// True when the file starts like a PDF ("%PDF-" within its first 1024 bytes).
bool is_pdf_content(const std::string& path);

}  // namespace inputs
