/*
 * Wraps the PDF reader for the printer application. read_pages turns the reader's ReadError into
 * DocumentError. pdf_page_count reads the whole file only to count its pages. pdf_page_drawing
 * reads one page, measures its ink, places it on the configured area at 1:1, turned or fitted, and
 * plots its primitives into a drawing. Every failure leaves as DocumentError, so callers catch one
 * type.
 */
#include "pdf_document.h"

#include "inputs/pdf/pdf_input.h"

namespace papp {

namespace {

// Both callers come through here, so a reader failure always surfaces as DocumentError with the
// reader's message. The page selection is passed as text: pdf_page_count sends an empty selection
// and counts what comes back; pdf_page_drawing sends one page number.
std::vector<pdf::Page> read_pages(const std::string& path, const std::string& pages, const std::string& spool, int raster_dpi) {
    pdf::ReadOptions o;
    o.pages = pages;
    o.spool = spool;
    o.raster_dpi = raster_dpi;
    try {
        return pdf::read_pdf(path, o);
    } catch (const primitives::ReadError& e) {
        throw DocumentError(e.what());
    }
}

}  // namespace

int pdf_page_count(const std::string& path, const std::string& spool) {
    // The reader renders nothing for this look: its pictures stay small.
    const std::vector<pdf::Page> pages = read_pages(path, "", spool, 200);
    // An empty result is an error rather than a count of zero, so a job never starts with no page.
    if (pages.empty()) throw DocumentError(path + " has no page");
    return static_cast<int>(pages.size());
}

drawing::Drawing pdf_page_drawing(const std::string& path, int page, const std::string& spool, const sim::ConfiguredArea& area) {
    // Only the requested page is read, at 600 raster dpi where the count uses 200. A page number
    // past the end yields an empty list, which the next line turns into an error.
    std::vector<pdf::Page> pages = read_pages(path, std::to_string(page), spool, 600);
    if (pages.empty()) throw DocumentError(path + " has no page " + std::to_string(page));
    const primitives::Primitives& d = pages.front().primitives;
    // Placement is decided by the ink extents, not the page box. A page with no ink is refused
    // rather than plotted blank.
    const primitives::Box ink = primitives::ink_extents(d);
    if (ink.empty()) throw DocumentError(path + ": page " + std::to_string(page) + " draws nothing that prints");
    // As printed from an application: 1:1 when the page's ink fits the sheet (turned if it
    // fits only so), else fitted to it.
    const primitives::Sheet sheet{area.x_in, area.y_in, area.res};
    // The area is in inches; multiplying by 25.4 puts it in the unit the fit test compares against
    // the ink box. For example, a 36 in area becomes 914.4 mm.
    const double area_w = area.x_in * 25.4, area_h = area.y_in * 25.4;
    const pdf::Fit fit = pdf::fit_at_full_size(ink.x1 - ink.x0, ink.y1 - ink.y0, area_w, area_h, true);
    primitives::PlotOptions o;
    // The drawing is scaled to fit only when neither orientation fits at 1:1. Scale 1 keeps it
    // full size otherwise, and it is turned when only the turned orientation fits.
    o.fit = fit == pdf::Fit::NONE;
    o.scale = 1;
    o.turn = fit == pdf::Fit::TURNED;
    primitives::Report report;
    try {
        return primitives::plot_primitives(d, sheet, o, "", report);
    } catch (const primitives::ReadError& e) {
        throw DocumentError(path + ": page " + std::to_string(page) + ": " + e.what());
    }
}

}  // namespace papp
