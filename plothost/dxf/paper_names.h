// Paper sizes by name (--paper), from the driver's paper table for the default model.
#pragma once
#include <string>

namespace dxf {

// The paper_index of the row whose name matches `name` (case and blanks ignored; a
// unique beginning is enough). Throws DxfError listing the names when none or several match.
int paper_index_by_name(const std::string& name);

}  // namespace dxf
