// What a plot sent, what its job carries, and what went missing between the two: the
// summary plothost prints after a plot and the findings that make it fail.
#pragma once
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "job/job_summary.h"
#include "session/dialog/dialog_user.h"
#include "session/host_sim.h"

namespace cli {

struct PlotCounts {
    size_t requests = 0, vectors = 0, polygons = 0, images = 0, refused = 0;
    std::vector<int> image_lines;                          // the drawing line of each image
    std::vector<std::pair<uint64_t, uint64_t>> image_ranges;  // job bytes written while it was produced
};

// What the user asked for that the job should carry.
struct AskedPlot {
    std::string label;  // UTF-8; empty: none
    int copies = 1;
};

struct JobFacts {
    job::JobSummary summary;
    std::vector<size_t> image_blocks;  // raster blocks each image produced
};

// The summary and the raster blocks of each image (in its byte range), read as a stream
// from the job as written (host.job, or the spool file the plot's sink wrote).
JobFacts read_job_facts(job::ByteSource& job, const PlotCounts& n);
JobFacts read_job_facts(const std::string& bytes, const PlotCounts& n);

// The drawing's extents in millimetres.
struct Extents {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    void add(double x, double y) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
};

struct PlotFindings {
    std::vector<std::string> dropped;  // what the job lacks or changed, one line each

    void off_sheet(const Extents& e, double sheet_x_mm, double sheet_y_mm);
    void compare(const AskedPlot& asked, const PlotCounts& n, const JobFacts& facts, const sim::DialogRecord& dialogs);
    // Without --allow-dropped any finding fails the command (Error, status 1) with `outcome`
    // ("no job written"); with it, the findings are kept for warn_accepted.
    void settle(bool allow_dropped, const std::string& outcome) const;
    void warn_accepted() const;
};

// Dialog script errors and a cancelled plot-time dialog end the command (Error).
void check_dialogs(const sim::DialogRecord& dialogs, bool plot_dialog);

void print_plot_summary(std::FILE* to, const std::string& drawing, const std::string& output, const sim::Host& host,
                        const PlotCounts& n, const JobFacts& facts, double seconds);

}  // namespace cli
