/*
 * Turns a PDF drawing into one plot job per selected page. The constructor checks the options
 * against the drawing. load reads the pages into a spool folder, measures each page's ink, and
 * picks the paper and roll length for it. It then flattens the page's primitives onto the plot
 * area the driver reports. Candidate papers and lengths are tried by writing them into the host's
 * stored record and measuring. The record's bytes are copied first and written back afterwards, so
 * a page's choices reach the caller only through PagePlot::settings.
 */
#include "plot_pdf.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "config/config_record.h"
#include "config/paper_table.h"
#include "inputs/drawing_kind.h"
#include "inputs/pdf/pdf_input.h"
#include "inputs/primitives/plot_primitives.h"
#include "session/config_session.h"
#include "session/record/record_fields.h"
#include "session/record/record_names.h"

namespace pdf {

namespace {

// Millimetres per inch, for turning the driver's areas in inches into millimetres.
constexpr double k_mm = 25.4;

// The plot area the driver reports for the host's record, in millimetres as the requests
// can reach it (whole host units).
primitives::Sheet sheet_of(sim::Host& host, double res) {
    // The area comes from whatever the record holds now, so a paper or length written into it just
    // before is what gets measured.
    const sim::ConfiguredArea a = sim::configured_area(host);
    return primitives::Sheet{a.x_in, a.y_in, res};
}

// Floors to whole host units, caps at 65535 units, then converts to mm. For example, 11.7 in at
// 300 units/in is 3510 units, or 297.18 mm. A 300 in roll at the same resolution caps at 65535
// units, or 5548.63 mm.
double reach_mm(double inches, double res) { return std::min(std::floor(inches * res), 65535.0) * k_mm / res; }

// Every paper of the model with the plot area the driver reports for it (the record's
// margin and other settings kept); custom-length rows are left out.
std::vector<Paper> papers_of(sim::Host& host, double res) {
    std::vector<Paper> papers;
    // The record is a byte array. It is copied whole so every paper tried below can be undone in
    // one step.
    uint8_t saved[sizeof host.store.record];
    std::copy(std::begin(host.store.record), std::end(host.store.record), saved);
    const sim::RecordField& field = sim::record_field("paper_index");
    for (int32_t i = 1; i <= paper_row_count(); ++i) {
        // Custom-length rows have no fixed area; shortest_length sizes them per page instead.
        if (paper_row(i).is_custom == 1) continue;
        sim::record_set(host.store.record, "paper_index", std::to_string(i), sim::RecordEdit::raw);
        // If reading the field back gives another index, the raw write did not take. The row is
        // then skipped rather than measured under the wrong paper.
        if (sim::record_get(host.store.record, field) != i) continue;
        primitives::Sheet s = sheet_of(host, res);
        // The name is read from the record while it holds this row, so it matches what a "paper="
        // setting later applies.
        papers.push_back({sim::paper_name(host.store.record), reach_mm(s.width_in, res), reach_mm(s.height_in, res), false});
    }
    std::copy(std::begin(saved), std::end(saved), host.store.record);
    return papers;
}

// The shortest custom length (mm) whose plot area holds `w` x `h` mm at 1:1 on the roll the
// record names, or 0 when even the longest does not. The record is left as it was.
int32_t shortest_length(sim::Host& host, double res, double w, double h, bool may_turn) {
    uint8_t saved[sizeof host.store.record];
    std::copy(std::begin(host.store.record), std::end(host.store.record), saved);
    // The roll in the record sets the upper bound of the search through its max_length_mm.
    const PaperSize& row = paper_row(static_cast<int32_t>(sim::record_get(host.store.record, sim::record_field("paper_index"))));
    auto holds = [&](int32_t length) {
        // Each probe leaves its length in the record; only the copy-back at the end undoes it.
        sim::record_set(host.store.record, "custom_length_mm", std::to_string(length), sim::RecordEdit::raw);
        primitives::Sheet s = sheet_of(host, res);
        return fit_at_full_size(w, h, reach_mm(s.width_in, res), reach_mm(s.height_in, res), may_turn) != Fit::NONE;
    };
    // The longest length tried is the smaller of the row's maximum and the global custom maximum.
    // A row whose maximum is below 1 gives hi < 1, and the search is skipped.
    int32_t lo = 1, hi = std::min<int32_t>(row.max_length_mm, CUSTOM_LENGTH_MAX_MM);
    int32_t found = 0;
    // If even the longest length fails, found stays 0 and the caller keeps the record's own
    // length.
    if (hi >= 1 && holds(hi)) {
        // holds(hi) stays true throughout, and lo only moves past lengths that failed. For
        // example, with lo=1 and hi=1000, where 841 mm is the first length that holds: mid 500
        // fails (lo=501), mid 750 fails (lo=751), mid 875 holds (hi=875), and so on down to 841.
        while (lo < hi) {  // the plot area grows with the length
            int32_t mid = lo + (hi - lo) / 2;
            if (holds(mid)) hi = mid;
            else lo = mid + 1;
        }
        found = hi;
    }
    std::copy(std::begin(saved), std::end(saved), host.store.record);
    return found;
}

// A record file, or any --set whose text begins "paper=", counts as the user's own paper choice.
// Either one turns off choosing the smallest paper.
bool paper_given(const cli::Options& o) {
    if (!o.record.empty()) return true;
    for (const std::string& s : o.sets)
        if (s.rfind("paper=", 0) == 0) return true;
    return false;
}

// One decimal, for example 297.18 and 210 give "297.2 x 210.0 mm".
std::string size_text(double w, double h) {
    char b[64];
    std::snprintf(b, sizeof b, "%.1f x %.1f mm", w, h);
    return b;
}

}  // namespace

// A temporary folder for the pages' pictures, removed with everything in it.
struct Spool {
    std::string path;
    Spool() {
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR is used unless it is unset or empty. mkdtemp fills in the X's in place, so the
        // edited pattern becomes the path.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/plothost-pdf-XXXXXX";
        if (!mkdtemp(pattern.data())) throw cli::Error("cannot make a temporary folder for the PDF's pictures");
        path = pattern;
    }
    ~Spool() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ignored);
    }
};

Hook::Hook(const std::string& drawing, const cli::Options& o) : path_(drawing), o_(o) {
    // Unlike DXF, a PDF is recognised by its content only, never by its file name.
    active_ = !drawing.empty() && inputs::is_pdf_content(drawing);
    if (!active_ && (!o.pages.empty() || !o.password.empty() || !o.rotate.empty()))
        throw cli::Error("--pages, --password and --rotate are for PDF drawings", 2);
    if (active_ && (!o.layout.empty() || !o.origin.empty())) throw cli::Error("--layout and --origin are for DXF drawings", 2);
    // An empty --rotate passes; the only value accepted otherwise is "auto".
    if (!o.rotate.empty() && o.rotate != "auto") throw cli::Error("--rotate takes auto", 2);
}

std::vector<PagePlot> Hook::load(sim::Host& host, double res) {
    auto t0 = std::chrono::steady_clock::now();
    spool_ = std::make_shared<Spool>();  // lives as long as the hook: large pictures are read from it during the plot
    const Spool& spool = *spool_;
    ReadOptions ro;
    ro.pages = o_.pages;
    ro.password = o_.password;
    ro.spool = spool.path;
    // Parts MuPDF renders are pictures at the job's image resolution.
    uint16_t image_res = static_cast<uint16_t>(sim::record_get(host.store.record, sim::record_field("output_flags")) & OF_RESOLUTION_MASK);
    // Any flag value other than the 400, 300 and 200 settings renders at 600 dpi.
    ro.raster_dpi = image_res == OF_RES_400 ? 400 : image_res == OF_RES_300 ? 300 : image_res == OF_RES_200 ? 200 : 600;
    // The variable overrides the read time limit only when it parses as positive; otherwise the
    // default in ReadOptions stays.
    if (const char* s = std::getenv("PLOTHOST_PDF_SECONDS")) ro.seconds = std::atof(s) > 0 ? std::atof(s) : ro.seconds;
    primitives::PlotOptions po;
    std::vector<Page> pages;
    // Read errors, a bad pen table or a bad scale all surface as one cli::Error carrying the
    // reader's message.
    try {
        pages = read_pdf(path_, ro);
        if (!o_.pens.empty()) po.pens = primitives::load_pen_table(o_.pens);
        po.fit = o_.fit;
        if (!o_.scale.empty()) po.scale = primitives::parse_scale(o_.scale);
    } catch (const primitives::ReadError& e) {
        throw cli::Error(e.what());
    }
    // This time covers all pages together and is repeated in every page's report.
    double read_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    po.driver_line_types = o_.driver_line_types;
    const bool may_turn = o_.rotate == "auto";
    // Neither --fit nor --scale: each page is placed at 1:1 by its ink, not by its page box.
    const bool full_size = !o_.fit && o_.scale.empty();
    const bool choose_paper = !paper_given(o_);
    std::vector<Paper> papers;
    // Papers are measured only for 1:1 plotting, which is the only case that chooses from them or
    // advises with them.
    if (full_size) papers = papers_of(host, res);

    std::vector<PagePlot> out;
    for (Page& page : pages) {
        auto t1 = std::chrono::steady_clock::now();
        const primitives::Primitives& d = page.primitives;
        const std::string where = path_ + ": page " + std::to_string(page.number);
        primitives::Box ink = primitives::ink_extents(d);
        if (ink.empty()) throw cli::Error(where + " draws nothing that prints (no ink on the page); no job written");
        double ink_w = ink.x1 - ink.x0, ink_h = ink.y1 - ink.y0;
        PagePlot plot;
        std::string chosen;  // the paper plothost chose
        uint8_t saved[sizeof host.store.record];
        // The paper and length applied below are only for measuring this page's sheet; the
        // copy-back after sheet_of undoes them.
        std::copy(std::begin(host.store.record), std::end(host.store.record), saved);
        if (full_size && choose_paper) {
            // A negative index means no paper's area holds the ink at 1:1, even turned when
            // turning is allowed.
            int best = smallest_paper(ink_w, ink_h, papers, may_turn);
            if (best < 0)
                throw cli::Error(where + ": its drawing is " + size_text(ink_w, ink_h) + ", larger than every paper's plot area at 1:1" +
                                 (may_turn ? "" : " (--rotate auto may turn it)") + "; plot it with --fit or --scale");
            chosen = papers[static_cast<size_t>(best)].name;
            plot.settings.push_back("paper=" + chosen);
            // Applied so the custom-roll check and the sheet measurement below see the chosen
            // paper.
            cli::apply_settings(host.store.record, plot.settings, "");
        }
        // On a custom-length roll the length follows the page: the shortest that holds it.
        int32_t roll_length = 0;
        // Only when not fitting, because a fitted page takes whatever length the record has.
        if (!o_.fit && paper_row(static_cast<int32_t>(sim::record_get(host.store.record, sim::record_field("paper_index")))).is_custom == 1) {
            // With --scale, paper mm is page mm times the scale. For example, ink of 400 x 300 mm
            // at scale 0.5 needs 200 x 150 mm of roll.
            double k = full_size ? 1 : po.scale;  // paper mm per page mm
            // Turning is allowed only at 1:1, matching the turn setting further down.
            roll_length = shortest_length(host, res, ink_w * k, ink_h * k, full_size && may_turn);
            if (roll_length > 0) {
                plot.settings.push_back("length=" + std::to_string(roll_length));
                cli::apply_settings(host.store.record, {plot.settings.back()}, "");
            }
        }
        // Measured before the record is restored, so the sheet reflects the chosen paper and
        // length.
        primitives::Sheet sheet = sheet_of(host, res);
        std::copy(std::begin(saved), std::end(saved), host.store.record);
        double area_w = reach_mm(sheet.width_in, res), area_h = reach_mm(sheet.height_in, res);
        primitives::PlotOptions page_options = po;
        if (full_size) {
            // This check also covers a paper the user gave or a roll too short for the page.
            Fit fit = fit_at_full_size(ink_w, ink_h, area_w, area_h, may_turn);
            if (fit == Fit::NONE) {
                std::string fits = papers_that_fit(ink_w, ink_h, papers, may_turn);
                std::string turned = may_turn ? "" : papers_that_fit(ink_w, ink_h, papers, true);
                // The advice lists papers that hold the ink as asked. Failing that, it lists
                // papers that hold it turned when turning was not allowed. It also hints at
                // --rotate auto when this very area would hold the ink turned.
                std::string advice = !fits.empty() ? "papers that hold it at 1:1: " + fits
                                     : !turned.empty() ? "no paper holds it upright at 1:1; turned (--rotate auto): " + turned
                                                       : "no paper holds it at 1:1";
                if (!may_turn && fit_at_full_size(ink_w, ink_h, area_w, area_h, true) != Fit::NONE) advice += "; --rotate auto turns it to fit";
                throw cli::Error(where + ": its drawing is " + size_text(ink_w, ink_h) + " (the page " + size_text(d.page_w_mm, d.page_h_mm) +
                                 "), the plot area is " + size_text(area_w, area_h) + "; " + advice + "; or plot it with --fit or --scale");
            }
            page_options.fit = false;
            page_options.scale = 1;
            // At 1:1 the turn follows the fit test; scaled or fitted pages are never turned.
            page_options.turn = fit == Fit::TURNED;
        } else {
            page_options.turn = false;
        }
        primitives::Report r;
        try {
            plot.drawing = primitives::plot_primitives(d, sheet, page_options, "", r);
        } catch (const primitives::ReadError& e) {
            throw cli::Error(where + ": " + e.what());
        }
        plot.drawing.name = path_ + " page " + std::to_string(page.number);

        char line[512];
        std::string& s = plot.report;
        for (const std::string& n : d.notes) std::fprintf(stderr, "plothost plot: %s: warning: %s\n", path_.c_str(), n.c_str());
        // Scales below 1 print as a ratio, so 0.25 gives "scale 1:4" and 2 gives "scale 2:1".
        if (r.scale >= 1) std::snprintf(line, sizeof line, "  PDF page %d, scale %.4g:1", page.number, r.scale);
        else std::snprintf(line, sizeof line, "  PDF page %d, scale 1:%.4g", page.number, 1 / r.scale);
        s += line;
        if (r.rotated) s += ", turned a quarter turn";
        if (!chosen.empty()) s += ", on " + chosen + " (the smallest paper that holds it)";
        if (roll_length > 0) s += ", on a roll " + std::to_string(roll_length) + " mm long (the length follows the page)";
        s += "\n";
        // The 0.05 mm tolerance keeps rounding from reporting a border that is not there.
        if (full_size && (ink_w < d.page_w_mm - 0.05 || ink_h < d.page_h_mm - 0.05))
            s += "  page " + size_text(d.page_w_mm, d.page_h_mm) + ", its ink " + size_text(ink_w, ink_h) +
                 " plotted at full size: the blank border is cut\n";
        s += primitives::placement_text(r);
        // The share is rendered area over page area. For example, 6237 mm² rendered on a 210 x 297
        // mm page (62370 mm²) prints 10.0%.
        if (d.rendered_mm2 > 0 && d.page_w_mm > 0) {
            std::snprintf(line, sizeof line, "  rendered as pictures by MuPDF (what requests cannot express): %.1f%% of the page at %.0f dpi (",
                          100 * d.rendered_mm2 / (d.page_w_mm * d.page_h_mm), d.rendered_dpi);
            s += line + primitives::counts_text(d.rendered) + ")\n";
        }
        if (r.white) s += "  white areas left unprinted (no ink is white): " + std::to_string(r.white) + "\n";
        if (!r.not_plotted.empty()) s += "  not plotted as in the PDF: " + primitives::counts_text(r.not_plotted) + "\n";
        // As for DXF: what the user can mend fails the page (unless allowed), the rest is
        // one warning line per kind.
        for (const auto& [kind, count] : r.not_plotted)
            if (!r.fixable.count(kind))
                std::fprintf(stderr, "plothost plot: %s: not plotted as in the PDF: %s (%ld)\n", where.c_str(), kind.c_str(), count);
        // The hint names --fit or another --scale as the way to mend each loss. Each loss is
        // tagged with the page so it can fail that page.
        for (const std::string& loss : primitives::fixable_losses(r, "--fit, or another --scale,")) plot.losses.push_back(where + ": " + loss);
        // Measured from this page's start, so it covers the placement, flattening and report of
        // this page alone.
        double convert = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        std::snprintf(line, sizeof line, "  PDF reading %.2f s (all pages), flattening %.2f s\n", read_seconds, convert);
        s += line;
        out.push_back(std::move(plot));
    }
    return out;
}

}  // namespace pdf
