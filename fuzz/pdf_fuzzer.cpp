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

#include "drawing/requests.h"
#include "inputs/pdf/pdf_input.h"
#include "inputs/primitives/plot_primitives.h"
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

// One page through a freshly loaded driver, as plothost plot sends it.
void plot_page(const primitives::Primitives& page) {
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
    const sim::ConfiguredArea area = sim::configured_area(host);
    const primitives::Sheet sheet{area.x_in, area.y_in, area.res};
    host.clear_records();
    primitives::PlotOptions o;  // fitted: every page lands on the sheet
    primitives::Report r;
    drawing::Drawing d;
    try {
        d = primitives::plot_primitives(page, sheet, o, "", r);
    } catch (const primitives::ReadError&) {
        return;  // a page that draws nothing is refused with a message
    }
    std::vector<drawing::Request> requests;
    try {
        requests = drawing::requests(d, area);
    } catch (const drawing::DrawingError&) {
        return;  // refused before the plot, with a message
    }
    sim::PlotSetup setup;
    setup.resolution = sheet.res;
    sim::plot_prepare(host, setup);
    std::vector<std::unique_ptr<sim::ImageSource>> sources;
    for (const drawing::Request& q : requests) {
        if (!q.picture) {
            sim::send_plot_op(host, q.op);
            continue;
        }
        // A picture served from its file is over 64 MB: halftoning it under the sanitizers
        // outlasts the smoke's time per input (its serving has tests).
        if (q.picture->file) continue;
        sources.push_back(std::make_unique<sim::ImageSource>(*q.picture));
        sim::send_image(host, *sources.back(), q.layout);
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
    } catch (const primitives::ReadError&) {
        // the reader and the parser disagree: a finding only if it crashes
    }
    return 0;
}
