#include "plot_dxf.h"

#include <cstdio>

#include "inputs/drawing_kind.h"
#include "inputs/dxf/dxf_drawing.h"

namespace dxf {

using primitives::PlotOptions;
using primitives::Report;

Hook::Hook(const std::string& drawing, cli::Options& o)
    : active_(!drawing.empty() && (inputs::is_dxf_name(drawing) || inputs::is_dxf_content(drawing))), path_(drawing) {
    if (!active_ && (!o.scale.empty() || !o.origin.empty() || !o.pens.empty() || !o.layout.empty() || o.driver_line_types))
        throw cli::Error("--scale, --origin, --pens, --layout and --driver-linetypes are for DXF drawings", 2);
    o_ = o;
}

drawing::Drawing Hook::load(const sim::ConfiguredArea& area, std::string& report, std::vector<std::string>& losses) {
    PlotOptions po;
    Report r;
    drawing::Drawing d;
    try {
        po.layout = o_.layout;
        if (!o_.scale.empty()) {
            po.fit = false;
            po.scale = primitives::parse_scale(o_.scale);
        } else {
            // A paper-space layout plots at its own scale, centred by its extents, unless
            // --fit or --scale says otherwise; model space is fitted.
            po.paper_at_own_scale = !o_.fit;
        }
        if (!o_.origin.empty()) {
            po.has_origin = true;
            primitives::parse_origin(o_.origin, po.origin_x, po.origin_y);
        }
        if (!o_.pens.empty()) po.pens = primitives::load_pen_table(o_.pens);
        po.driver_line_types = o_.driver_line_types;
        d = load_dxf_drawing(path_, primitives::Sheet{area.x_in, area.y_in, area.res}, po, r);
    } catch (const primitives::ReadError& e) {
        throw cli::Error(e.what());
    }
    // What the user can mend fails the plot (unless allowed); what only the drawing's
    // author could change is one warning line per kind.
    for (const auto& [kind, count] : r.not_plotted)
        if (!r.fixable.count(kind)) std::fprintf(stderr, "plothost plot: %s: not plotted: %s (%ld)\n", path_.c_str(), kind.c_str(), count);
    if (!r.missing_fonts.empty())
        std::fprintf(stderr, "plothost plot: %s: warning: fonts this machine lacks, drawn in another: %s\n", path_.c_str(),
                     primitives::missing_fonts_text(r).c_str());
    const std::vector<std::string> lost = primitives::fixable_losses(r);
    bool draws = false;
    for (const drawing::Op& op : d.ops) draws |= op.kind == drawing::Op::DRAW || op.kind == drawing::Op::POLYGON || op.kind == drawing::Op::IMAGE;
    if (!draws && !lost.empty()) {
        // Nothing is left to plot: what was lost is the reason, not an empty drawing.
        std::string all;
        for (const std::string& l : lost) all += (all.empty() ? "" : "; ") + l;
        throw cli::Error(path_ + " plots nothing: " + all + "; no job written");
    }
    for (const std::string& loss : lost) losses.push_back(path_ + ": " + loss);
    report = report_text(r);
    return d;
}

}  // namespace dxf
