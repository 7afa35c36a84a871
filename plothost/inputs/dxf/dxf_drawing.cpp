/*
 * Reads DXF by running an external reader, a Python interpreter and script that environment
 * variables can override, in a process of its own, then parses its primitive stream.
 * load_dxf_drawing places those primitives on the sheet and records the reading and flattening
 * times in the Report, which report_text turns into summary lines. Failures from either phase
 * reach the caller as one ReadError prefixed with the path.
 */
#include "dxf_drawing.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace dxf {

using primitives::PlotOptions;
using primitives::Primitives;
using primitives::ReaderLimits;
using primitives::ReadError;
using primitives::Report;
using primitives::Sheet;

namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset and gives the fallback.
    return v && *v ? v : fallback;
}

std::string first_line(const std::string& text) {
    std::string s = text.substr(0, text.find('\n'));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return s;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // The trailing slash is kept: "plans/a.dxf" gives "plans/", and a bare name gives "".
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

Primitives read_dxf(const std::string& path, const std::string& layout) {
    // Checked before starting the reader, so an unreadable file is reported with the system's
    // reason.
    if (access(path.c_str(), R_OK) != 0) throw ReadError(path + ": cannot read the drawing: " + std::strerror(errno));
    std::string python = env_or("PLOTHOST_PYTHON", "/usr/bin/python3");
    std::string script = env_or("PLOTHOST_DXF_SCRIPT", PLOTHOST_DXF_SCRIPT);
    std::vector<std::string> argv = {python, script, path};
    // The layout is passed only when one is given.
    if (!layout.empty()) argv.push_back(layout);
    std::string out, err;
    int status = primitives::run_reader(argv, out, err, ReaderLimits{});
    if (status != 0) {
        // The reader's last line says what is wrong; a Python traceback ends with it too.
        std::string why = err;
        while (!why.empty() && why.back() == '\n') why.pop_back();
        // Trailing newlines are stripped first, so "Traceback ...\nValueError: bad\n" yields
        // "ValueError: bad".
        size_t nl = why.rfind('\n');
        if (nl != std::string::npos) why = why.substr(nl + 1);
        if (why.empty()) why = "the DXF reader stopped with status " + std::to_string(status);
        throw ReadError(path + ": " + first_line(why));
    }
    return primitives::parse_primitives(out, path);
}

drawing::Drawing load_dxf_drawing(const std::string& path, const Sheet& sheet, const PlotOptions& o, Report& r) {
    auto t0 = std::chrono::steady_clock::now();
    Primitives d = read_dxf(path, o.layout);
    auto t1 = std::chrono::steady_clock::now();
    drawing::Drawing out;
    try {
        // Only conversion errors are wrapped here; errors from read_dxf already carry the path.
        out = primitives::plot_primitives(d, sheet, o, folder_of(path), r);
    } catch (const ReadError& e) {
        throw ReadError(path + ": " + e.what());
    }
    out.name = path;
    r.read_seconds = std::chrono::duration<double>(t1 - t0).count();
    // Reading covers t0 to t1, the external reader and the parse. Converting covers
    // plot_primitives alone.
    r.convert_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    return out;
}

std::string report_text(const Report& r) {
    char line[512];
    std::string s;
    // The layout is what the drawing shows; the sheet is the driver's (the summary above
    // names it): a layout named after a paper is not the sheet it is plotted on.
    s += r.paper_space ? "  DXF paper-space layout '" + r.layout + "'" : std::string("  DXF model space");
    // A scale of 1 or more prints as N:1; below 1 it prints inverted, so 0.02 gives "1:50".
    if (r.scale >= 1) std::snprintf(line, sizeof line, ", scale %.4g:1", r.scale);
    else std::snprintf(line, sizeof line, ", scale 1:%.4g", 1 / r.scale);
    s += line;
    if (r.fitted) s += " (fitted to the sheet)";
    else if (r.paper_space && r.scale == 1) s += r.centred ? " (the layout's own, centred by its extents)" : " (the layout's own)";
    s += r.rotated ? ", turned a quarter turn" : "";
    std::snprintf(line, sizeof line, ", %s unit %.4g mm\n", r.paper_space ? "paper" : "drawing", r.mm_per_unit);
    s += line;
    s += primitives::placement_text(r);
    if (!r.not_plotted.empty()) s += "  not plotted: " + primitives::counts_text(r.not_plotted) + "\n";
    if (!r.missing_fonts.empty()) s += "  fonts this machine lacks: " + primitives::missing_fonts_text(r) + "\n";
    std::snprintf(line, sizeof line, "  DXF reading %.2f s, flattening %.2f s\n", r.read_seconds, r.convert_seconds);
    s += line;
    return s;
}

}  // namespace dxf
