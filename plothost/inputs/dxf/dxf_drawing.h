// DXF drawings: ezdxf reads the file behind dxf_primitives.py, in a process of its own,
// into the primitive stream; the plotter in inputs/primitives/ places it on the sheet.
#pragma once
#include <string>

#include "drawing/drawing.h"
#include "inputs/primitives/plot_primitives.h"

namespace dxf {

// Runs the reading back-end on a DXF file (optionally a paper-space layout) and parses
// its stream. A file the library cannot read gives one primitives::ReadError naming the
// file.
primitives::Primitives read_dxf(const std::string& path, const std::string& layout);

// Reads a DXF file and makes its requests. Throws primitives::ReadError (one line, naming
// the file).
drawing::Drawing load_dxf_drawing(const std::string& path, const primitives::Sheet& sheet, const primitives::PlotOptions& o,
                                  primitives::Report& report);

// The lines plothost prints after the plot.
std::string report_text(const primitives::Report& r);

}  // namespace dxf
