#include "plot_dxf.h"

#include <cstdio>

#include "inputs/dxf/dxf_plot.h"

namespace dxf {

Hook::Hook(const std::string& drawing, cli::Options& o) : active_(is_dxf_name(drawing)), path_(drawing) {
    if (!active_ && (!o.scale.empty() || !o.origin.empty() || !o.pens.empty() || !o.layout.empty() || o.driver_line_types))
        throw cli::Error("--scale, --origin, --pens, --layout and --driver-linetypes are for DXF drawings", 2);
    o_ = o;
}

drawing::Drawing Hook::load(const sim::ConfiguredArea& area, std::string& report) {
    PlotOptions po;
    Report r;
    drawing::Drawing d;
    try {
        po.layout = o_.layout;
        if (!o_.scale.empty()) {
            po.fit = false;
            po.scale = parse_scale(o_.scale);
        }
        if (!o_.origin.empty()) {
            po.has_origin = true;
            parse_origin(o_.origin, po.origin_x, po.origin_y);
        }
        if (!o_.pens.empty()) po.pens = load_pen_table(o_.pens);
        po.driver_line_types = o_.driver_line_types;
        d = load_dxf_drawing(path_, Sheet{area.x_in, area.y_in, area.res}, po, r);
    } catch (const DxfError& e) {
        throw cli::Error(e.what());
    }
    for (const auto& [kind, count] : r.not_plotted)
        std::fprintf(stderr, "plothost plot: %s: not plotted: %s (%ld)\n", path_.c_str(), kind.c_str(), count);
    if (r.outside) std::fprintf(stderr, "plothost plot: %s: %ld items lie wholly off the sheet\n", path_.c_str(), r.outside);
    report = report_text(r);
    return d;
}

}  // namespace dxf
