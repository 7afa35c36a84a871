/*
 * Runs the external PDF reader program and splits what it writes. read_pdf builds the command line
 * from ReadOptions, runs it under limits, turns any failed run into one ReadError naming the file,
 * and hands the stream to parse_pages, which cuts it into one Primitives per page. The paper
 * helpers judge, by the ink's size at 1:1, which driver papers hold a page; they share one
 * ranking, so the list and the smallest choice agree.
 */
#include "pdf_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace pdf {

namespace {

// The reader program: named by PLOTHOST_PDF_READER, else beside plothost, else where the
// build left it.
std::string reader_path() {
    const char* env = std::getenv("PLOTHOST_PDF_READER");
    // An empty variable counts as unset.
    if (env && *env) return env;
    char self[4096];
    // Linux's link to the running executable; its length is used directly because readlink writes
    // no terminator.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, static_cast<size_t>(n));
        beside = beside.substr(0, beside.find_last_of('/') + 1) + "plothost-pdf";
        // Used only when the file beside plothost is executable; otherwise the build's path is the
        // fallback.
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return PLOTHOST_PDF_READER;
}

std::string last_line(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    size_t nl = text.rfind('\n');
    if (nl != std::string::npos) text = text.substr(nl + 1);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return text;
}

}  // namespace

std::vector<Page> read_pdf(const std::string& path, const ReadOptions& o) {
    if (access(path.c_str(), R_OK) != 0) throw primitives::ReadError(path + ": cannot read the drawing: " + std::strerror(errno));
    std::vector<std::string> argv = {reader_path(), path, "--spool", o.spool};
    // Without a selection no --pages is passed and the reader takes every page.
    if (!o.pages.empty()) argv.insert(argv.end(), {"--pages", o.pages});
    argv.insert(argv.end(), {"--raster-dpi", std::to_string(o.raster_dpi)});
    primitives::ReaderLimits limits;
    limits.seconds = o.seconds;
    // The password travels in the reader's environment, not among its arguments.
    if (!o.password.empty()) limits.env.push_back("PLOTHOST_PDF_PASSWORD=" + o.password);
    std::string out, err;
    int status = 0;
    try {
        status = primitives::run_reader(argv, out, err, limits);
    } catch (const primitives::ReadError& e) {
        throw primitives::ReadError(path + ": " + e.what());
    }
    if (status != 0) {
        std::string why = last_line(err);
        // A status above 128 is read as 128 plus a signal number: 137 reports signal 9.
        if (status > 128) why = "the PDF reader stopped on signal " + std::to_string(status - 128) +
                                (why.empty() ? "" : " (" + why + ")") + "; the file may be hostile or need more than its memory limit";
        else if (why.empty()) why = "the PDF reader stopped with status " + std::to_string(status);
        throw primitives::ReadError(path + ": " + why);
    }
    return parse_pages(out, path);
}

std::vector<Page> parse_pages(const std::string& out, const std::string& path) {
    // One part per page: each is a drawing of its own.
    std::vector<Page> pages;
    size_t pos = 0;
    while (pos < out.size()) {
        // Each page's part begins with an "H " record. The cut falls after the newline before the
        // next one, so each part ends with its own lines: "H 1 page_1\n...Z\nH 1 page_3\n..."
        // gives two parts.
        size_t next = out.find("\nH ", pos);
        size_t end = next == std::string::npos ? out.size() : next + 1;
        Page p;
        p.primitives = primitives::parse_primitives(out.substr(pos, end - pos), path);
        const std::string& layout = p.primitives.layout;  // "page_N"
        size_t underscore = layout.find('_');
        // "page_3" gives 3. A layout without an underscore, or with no number after it, gives 0.
        p.number = underscore == std::string::npos ? 0 : std::atoi(layout.c_str() + underscore + 1);
        // The stream's name is replaced with the readable "page 3".
        p.primitives.layout = "page " + std::to_string(p.number);
        pages.push_back(std::move(p));
        pos = end;
    }
    // Output with no part at all, including empty output, is an error.
    if (pages.empty()) throw primitives::ReadError(path + ": the PDF reader wrote no pages");
    return pages;
}

Fit fit_at_full_size(double ink_w, double ink_h, double area_w, double area_h, bool may_turn) {
    // Straight is tried first. Ink of 250 x 200 on a 210 x 297 area fails straight (250 > 210) but
    // fits turned, because 200 <= 210 and 250 <= 297.
    if (ink_w <= area_w && ink_h <= area_h) return Fit::STRAIGHT;
    if (may_turn && ink_h <= area_w && ink_w <= area_h) return Fit::TURNED;
    return Fit::NONE;
}

namespace {

std::vector<size_t> fitting(double ink_w, double ink_h, const std::vector<Paper>& papers, bool may_turn) {
    std::vector<size_t> out;
    for (size_t i = 0; i < papers.size(); ++i)
        if (!papers[i].custom && fit_at_full_size(ink_w, ink_h, papers[i].w_mm, papers[i].h_mm, may_turn) != Fit::NONE) out.push_back(i);
    // Ordered by plot area. The stable sort keeps the driver's order among papers of equal area.
    std::stable_sort(out.begin(), out.end(), [&](size_t a, size_t b) { return papers[a].w_mm * papers[a].h_mm < papers[b].w_mm * papers[b].h_mm; });
    return out;
}

}  // namespace

std::string papers_that_fit(double ink_w, double ink_h, const std::vector<Paper>& papers, bool may_turn) {
    std::string s;
    for (size_t i : fitting(ink_w, ink_h, papers, may_turn)) s += (s.empty() ? "" : ", ") + papers[i].name;
    return s;
}

int smallest_paper(double ink_w, double ink_h, const std::vector<Paper>& papers, bool may_turn) {
    std::vector<size_t> f = fitting(ink_w, ink_h, papers, may_turn);
    // An index into `papers`, or -1 when nothing holds the ink.
    return f.empty() ? -1 : static_cast<int>(f[0]);
}

}  // namespace pdf
