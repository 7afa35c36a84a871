// The plot command's hook for DXF drawings: for a DXF file (by its name or its content) the scale, pens and layout
// options, the reading once the driver has reported its plot area, and the summary lines.
#pragma once
#include <string>
#include <vector>

#include "cli.h"
#include "drawing/drawing.h"
#include "session/config_session.h"

namespace dxf {

class Hook {
public:
    // Checks that the DXF options come with a DXF drawing. Throws cli::Error.
    Hook(const std::string& drawing, cli::Options& o);
    bool active() const { return active_; }
    // The drawing on the plot area the driver reported for the stored record; `losses`
    // gets what it lost that the user can mend (the plot's findings).
    drawing::Drawing load(const sim::ConfiguredArea& area, std::string& report, std::vector<std::string>& losses);

private:
    bool active_ = false;
    std::string path_;
    cli::Options o_;
};

}  // namespace dxf
