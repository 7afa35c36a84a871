// PDF drawings on arbitrary bytes: the reader's core (MuPDF's device interface to the
// primitive stream), the stream's parser, the plotting of each page and the driver's
// session with its requests. A PDF is whatever the user points plothost at, so each stage
// must take the file or refuse it with a message, never crash, leak or run away.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "inputs/dxf/dxf_plot.h"
#include "inputs/pdf/pdf_input.h"
#include "pdf_reader.h"
#include "session/config_session.h"
#include "session/image_source.h"
#include "session/in_process.h"
#include "session/plot_session.h"
#include "session/record/record_names.h"

namespace {

// The pictures of a page go to files; one folder for the whole run.
const std::string& spool() {
    static const std::string path = [] {
        char pattern[] = "/tmp/pdf_fuzzer-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return path;
}

uint16_t units(double mm, double res) {
    double v = mm / 25.4 * res + 0.5;
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// One page through a freshly loaded driver, as plothost plot sends it.
void plot_page(const dxf::Primitives& page) {
    sim::Host host(sim::bind_in_process());
    sim::ConfigSession defaults;
    defaults.defaults = true;
    sim::run_config_session(host, defaults);
    host.clear_records();
    // A small sheet at the lowest resolution keeps a page's pictures quick to halftone and
    // code; the code they go through is the same at any size.
    std::vector<std::string> warnings;
    sim::setting_assign(host.store.record, "paper=A4", warnings);
    sim::setting_assign(host.store.record, "resolution=200", warnings);
    sim::Packet entry(21);
    host.config(entry);
    dxf::Sheet sheet{entry.f64(8), entry.f64(16), entry.f64(24)};
    host.clear_records();
    dxf::PlotOptions o;  // fitted: every page lands on the sheet
    dxf::Report r;
    drawing::Drawing d;
    try {
        d = dxf::plot_primitives(page, sheet, o, "", r);
    } catch (const dxf::DxfError&) {
        return;  // a page that draws nothing is refused with a message
    }
    sim::PlotSetup setup;
    setup.resolution = sheet.res;
    sim::plot_prepare(host, setup);
    std::vector<std::unique_ptr<sim::ImageSource>> sources;
    for (const drawing::Op& op : d.ops) {
        auto at = [&](size_t k) { return units(op.xy[k], sheet.res); };
        switch (op.kind) {
            case drawing::Op::PEN: sim::send_plot_op(host, sim::op_pen(op.number)); break;
            case drawing::Op::LINE_TYPE: sim::send_plot_op(host, sim::op_line_type(op.number)); break;
            case drawing::Op::WIDTH: sim::send_plot_op(host, sim::op_width(op.value / 25.4)); break;
            case drawing::Op::LIFT: sim::send_plot_op(host, sim::op_lift()); break;
            case drawing::Op::MOVE: sim::send_plot_op(host, sim::op_move(at(0), at(1))); break;
            case drawing::Op::DRAW: sim::send_plot_op(host, sim::op_draw(at(0), at(1))); break;
            case drawing::Op::POLYGON: {
                std::vector<sim::HostPoint> pts;
                for (size_t k = 0; k + 1 < op.xy.size(); k += 2) pts.push_back({at(k), at(k + 1)});
                sim::send_plot_op(host, sim::op_polygon(op.number, pts, op.pointer_form));
                break;
            }
            case drawing::Op::IMAGE: {
                // A picture served from its file is over 64 MB: halftoning it under the
                // sanitizers outlasts the smoke's time per input (its serving has tests).
                if (!op.picture || op.picture->file) break;
                sources.push_back(std::make_unique<sim::ImageSource>(*op.picture));
                sim::ImageSpec spec;
                spec.x0 = std::min(at(0), at(2)), spec.y0 = std::min(at(1), at(3));
                spec.x1 = std::max(at(0), at(2)), spec.y1 = std::max(at(1), at(3));
                spec.transparent = op.transparent ? 1 : 0;
                sim::send_image(host, *sources.back(), spec);
                break;
            }
            case drawing::Op::LABEL: break;
        }
    }
    sim::plot_finish(host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pdf_reader::Request r;
    r.data = data;
    r.size = size;
    r.pages = "";
    r.spool = spool();
    // Rendered parts at a low resolution: the same code, pictures small enough that a page
    // is plotted well inside the smoke's time limit per input.
    r.raster_dpi = 50;
    std::string stream;
    std::string error = pdf_reader::read_document(r, [&](const std::string& part) {
        if (stream.size() < (size_t(64) << 20)) stream += part;
    });
    if (!error.empty() || stream.empty()) return 0;  // refused with one line: the documented outcome
    try {
        std::vector<pdf::Page> pages = pdf::parse_pages(stream, "fuzz.pdf");
        for (size_t k = 0; k < pages.size() && k < 3; ++k) plot_page(pages[k].primitives);
    } catch (const dxf::DxfError&) {
        // the reader and the parser disagree: a finding only if it crashes
    }
    return 0;
}
