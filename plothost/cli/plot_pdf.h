// The plot command's hook for PDF drawings: a file that starts like a PDF is read page by
// page (--pages, --password), each page placed at 1:1 by its ink unless --fit or --scale,
// on the paper given or else the smallest that holds it, and plotted as a job of its own.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "drawing/drawing.h"
#include "session/host_sim.h"

namespace pdf {

struct Spool;

struct PagePlot {
    drawing::Drawing drawing;
    std::vector<std::string> settings;  // for this page's record: the paper plothost chose
                                        // ("paper=NAME"), a roll's length ("length=MM")
    std::string report;  // the summary lines for this page
    std::vector<std::string> losses;  // what the user can mend (e.g. a --scale that runs off
                                      // the sheet): each fails the page unless allowed
};

class Hook {
public:
    // Checks the options against the drawing (PDF options need a PDF). Throws cli::Error.
    Hook(const std::string& drawing, const cli::Options& o);
    bool active() const { return active_; }
    // Each selected page's requests, on the paper it will be plotted on. `host` holds the
    // stored record; it is left as it was.
    std::vector<PagePlot> load(sim::Host& host, double res);

private:
    bool active_ = false;
    std::string path_;
    cli::Options o_;
    std::shared_ptr<Spool> spool_;  // the pages' pictures, until the plot ends
};

}  // namespace pdf
