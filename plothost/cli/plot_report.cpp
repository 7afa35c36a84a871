/*
 * Checks a written job against what was asked and sent, and prints the plot's summary.
 * read_job_facts walks the job's items once, building a summary and counting the raster blocks
 * whose offsets fall in each sent image's range. off_sheet and compare add findings to
 * PlotFindings. settle then either prints the findings and throws, or returns when they are
 * allowed so warn_accepted can print them as warnings. check_dialogs turns the dialog script's
 * outcome into errors, and print_plot_summary writes the report.
 */
#include "plot_report.h"

#include <algorithm>

#include "cli.h"
#include "session/record/record_names.h"

namespace cli {

namespace {

std::string mm(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// The name printed after "job:" in the summary.
const char* language_name(job::Language l) {
    return l == job::Language::QDPX ? "QDPX" : l == job::Language::HPGL ? "PJL + HP-GL/2" : "unknown language";
}

// What the driver told the user in message boxes during the plot, for the findings.
std::string boxes_said(const sim::DialogRecord& dialogs) {
    std::string said;
    // All boxes go inside one parenthesis, so boxes "A" and "B" give " (the driver said: A; B)".
    // No boxes gives an empty string.
    for (const std::string& b : dialogs.boxes) said += (said.empty() ? " (the driver said: " : "; ") + b;
    return said.empty() ? said : said + ")";
}

void compare_label(const AskedPlot& asked, const job::JobSummary& s, const sim::DialogRecord& dialogs, std::vector<std::string>& out) {
    if (asked.label.empty()) return;
    // The job carries the label in CP1252; it is converted to UTF-8 before being compared with
    // what was asked.
    std::string written = sim::cp1252_to_utf8(s.label);
    if (!s.has_label) out.push_back("the job label '" + asked.label + "' is not in the job" + boxes_said(dialogs));
    else if (written != asked.label) out.push_back("the job label '" + asked.label + "' became '" + written + "'" + boxes_said(dialogs));
}

}  // namespace

JobFacts read_job_facts(job::ByteSource& source, const PlotCounts& n) {
    JobFacts f;
    // One zero counter per sent image, in the same order as image_ranges.
    f.image_blocks.assign(n.image_ranges.size(), 0);
    job::ItemReader r(source, job::ReadOptions{false});
    job::SummaryBuilder b(r.language());
    job::Item it;
    while (r.next(it)) {
        b.add(it);
        if (!job::is_raster_block(it)) continue;
        for (size_t k = 0; k < n.image_ranges.size(); ++k)
            if (it.offset >= n.image_ranges[k].first && it.offset < n.image_ranges[k].second) ++f.image_blocks[k];
    }
    // Set before the summary is copied into the facts, so the flag travels with it.
    b.summary().truncated = r.truncated();
    f.summary = b.summary();
    return f;
}

JobFacts read_job_facts(const std::string& bytes, const PlotCounts& n) {
    job::MemorySource source(bytes);
    return read_job_facts(source, n);
}

void PlotFindings::off_sheet(const Extents& e, double sheet_x_mm, double sheet_y_mm) {
    const double slack = 0.05;  // half a host unit at the finest resolution
    // Empty extents (x0 > x1) give no finding. Only the right and top edges are checked against
    // the sheet. For example, on a 297 mm wide area, x1 = 297.04 passes and 297.06 is reported.
    if (e.x0 > e.x1 || (e.x1 <= sheet_x_mm + slack && e.y1 <= sheet_y_mm + slack)) return;
    dropped.push_back("the drawing reaches " + mm(e.x0) + ".." + mm(e.x1) + " x " + mm(e.y0) + ".." + mm(e.y1) +
                      " mm, beyond the sheet's plot area of " + mm(sheet_x_mm) + " x " + mm(sheet_y_mm) + " mm: the printer clips it");
}

void PlotFindings::compare(const AskedPlot& asked, const PlotCounts& n, const JobFacts& facts, const sim::DialogRecord& dialogs) {
    const job::JobSummary& s = facts.summary;
    bool empty = s.vectors + s.polygons + s.raster_blocks == 0;
    if (empty) dropped.push_back("the job draws nothing: the driver dropped everything");
    compare_label(asked, s, dialogs, dropped);
    // Skipped for an empty job, which already has its finding, so one failure is not reported
    // twice.
    if (!empty && s.copies != asked.copies)
        dropped.push_back("the record asks for " + std::to_string(asked.copies) + " copies, the job carries " + std::to_string(s.copies));
    // Only fewer polygons than were sent is reported; more is not.
    if (s.polygons < n.polygons)
        dropped.push_back(std::to_string(n.polygons - s.polygons) + " of " + std::to_string(n.polygons) + " polygons are not in the job");
    for (size_t k = 0; k < facts.image_blocks.size(); ++k)
        if (facts.image_blocks[k] == 0)
            dropped.push_back("the image of line " + std::to_string(n.image_lines[k]) + " produced no raster data" + boxes_said(dialogs));
}

void PlotFindings::settle(bool allow_dropped, const std::string& outcome) const {
    // Each finding is printed first, then one error gives the count. For example, three findings
    // give "3 things would be missing or changed".
    if (dropped.empty() || allow_dropped) return;
    for (const std::string& d : dropped) std::fprintf(stderr, "plothost: %s\n", d.c_str());
    throw Error(std::to_string(dropped.size()) + (dropped.size() == 1 ? " thing" : " things") + " would be missing or changed (above); " +
                outcome + " (--allow-dropped writes it anyway)");
}

void PlotFindings::warn_accepted() const {
    for (const std::string& d : dropped) std::fprintf(stderr, "plothost: warning: %s\n", d.c_str());
}

void check_dialogs(const sim::DialogRecord& dialogs, bool plot_dialog) {
    // Said first: the script's left-over actions would only be the consequence.
    if (plot_dialog && dialogs.dialogs.empty())
        throw Error("the plot-time dialog never opened: the driver could not create its window (there is no display or window "
                    "station for it); no job written");
    if (!dialogs.errors.empty()) {
        std::string all;
        for (const std::string& e : dialogs.errors) all += (all.empty() ? "" : "; ") + e;
        throw Error("the dialog script failed: " + all);
    }
    if (!plot_dialog) return;
    // Dialog names and results are paired by index, up to the shorter list. A nonzero result from
    // that dialog means it ended without confirmation.
    for (size_t k = 0; k < dialogs.dialogs.size() && k < dialogs.results.size(); ++k)
        if (dialogs.dialogs[k] == "drivercfg2_spa" && dialogs.results[k] != 0)
            throw Error("the plot-time dialog was cancelled (it ended without Aceptar); no job written");
}

void print_plot_summary(std::FILE* to, const std::string& drawing, const std::string& output, const sim::Host& host,
                        const PlotCounts& n, const JobFacts& facts, double seconds) {
    const job::JobSummary& s = facts.summary;
    // An image counts as in the job when at least one raster block fell in its range.
    size_t images = static_cast<size_t>(std::count_if(facts.image_blocks.begin(), facts.image_blocks.end(), [](size_t b) { return b > 0; }));
    std::fprintf(to, "plotted %s -> %s\n", drawing.c_str(), output.c_str());
    std::string sheet = sim::paper_name(host.store.record);
    // Millimetres are added only when the job carries a positive sheet width.
    if (s.sheet_x_in > 0) sheet += ", " + mm(s.sheet_x_in * 25.4) + " x " + mm(s.sheet_y_in * 25.4) + " mm";
    std::fprintf(to, "  job: %s, sheet %s, ", language_name(s.language), sheet.c_str());
    if (s.image_dpi) std::fprintf(to, "images at %d dpi, ", s.image_dpi);
    std::fprintf(to, "copies %d, %s\n", s.copies, s.has_label ? ("label \"" + sim::cp1252_to_utf8(s.label) + "\"").c_str() : "no label");
    std::fprintf(to, "  sent: requests %zu, vectors %zu, polygons %zu, images %zu\n", n.requests, n.vectors, n.polygons, n.images);
    std::string marks = s.corner_marks ? " (and " + std::to_string(s.corner_marks) + " page corner marks)" : "";
    std::fprintf(to, "  in the job: vectors %zu%s, polygons %zu, images %zu (%zu raster blocks)\n", s.vectors, marks.c_str(), s.polygons,
                 images, s.raster_blocks);
    // Clamped at zero, so a job with more polygons than were sent reports none dropped.
    size_t polygons = n.polygons > s.polygons ? n.polygons - s.polygons : 0;
    std::fprintf(to, "  dropped: polygons %zu, images %zu\n", polygons, n.images - images);
    std::fprintf(to, "  job %s bytes in %d host writes, %.2f s\n", std::to_string(host.job_bytes).c_str(), host.write_calls, seconds);
}

}  // namespace cli
