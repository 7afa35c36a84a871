// plot and settings: a plot-time session as the CAD host runs it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

#include "commands.h"
#include "job_destination.h"
#include "drawing/drawing.h"
#include "plot_report.h"
#include "sim/dialog_user.h"
#ifdef PLOTHOST_DXF
#include "dxf/dxf_command.h"
#endif
#ifdef PLOTHOST_PDF
#include "inputs/pdf/pdf_command.h"
#endif
#include "sim/image_source.h"
#include "sim/plot_session.h"
#include "sim/record_fields.h"
#include "ui/dialog_ids.h"

namespace cli {

namespace {

// The host sends a polygon's vertex count as a signed 16-bit number.
constexpr size_t k_max_polygon_points = 32767;

// What the host learnt at configuration time for the stored record: the plot area (inches)
// and the host units per inch (the configuration entry answers them; its dialog is not
// shown to anyone here).
struct HostArea {
    double x_in = 0, y_in = 0, res = 0;
    double mm(double units) const { return units / res * 25.4; }
};

HostArea host_area(sim::Host& host) {
    sim::Packet entry(21);
    host.config(entry);
    HostArea a{entry.f64(8), entry.f64(16), entry.f64(24)};
    host.clear_records();
    if (!(a.res > 0)) throw Error("the driver reported no resolution for the stored configuration");
    return a;
}

std::string where(const drawing::Drawing& d, const drawing::Op& op) { return d.name + ":" + std::to_string(op.line) + ": "; }

uint16_t host_units(double mm, const HostArea& area, const drawing::Drawing& d, const drawing::Op& op) {
    double v = std::floor(mm / 25.4 * area.res + 0.5);
    if (!(v >= 0 && v <= 65535)) {
        char b[256];
        std::snprintf(b, sizeof b, "%g mm is beyond what the host can address (0 to %.1f mm at %g units per inch; the sheet's plot area is %.1f x %.1f mm)",
                      mm, area.mm(65535), area.res, area.x_in * 25.4, area.y_in * 25.4);
        throw Error(where(d, op) + b);
    }
    return static_cast<uint16_t>(v);
}

sim::HostPoint point(const drawing::Drawing& d, const drawing::Op& op, size_t k, const HostArea& area) {
    return {host_units(op.xy[k], area, d, op), host_units(op.xy[k + 1], area, d, op)};
}

// The picture an image operation names: a built-in one (photo:WxH, mono:WxH) or a file.
sim::Picture picture_for(const drawing::Drawing& d, const drawing::Op& op) {
    if (op.picture) return *op.picture;
    const std::string& s = op.source;
    size_t colon = s.find(':');
    if (colon != std::string::npos && (s.compare(0, colon, "photo") == 0 || s.compare(0, colon, "mono") == 0)) {
        int w = 0, h = 0;
        char x = 0;
        if (std::sscanf(s.c_str() + colon + 1, "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w < 1 || h < 1 || w > 20000 || h > 20000)
            throw Error(where(d, op) + "a built-in image is photo:WxH or mono:WxH with sizes 1..20000");
        return s[0] == 'p' ? sim::synthetic_colour(w, h) : sim::synthetic_monochrome(w, h);
    }
    try {
        check_input(s, "a picture", k_max_picture);
    } catch (const Error& e) {
        throw Error(where(d, op) + e.what());
    }
    sim::Picture pic;
    std::string why;
    if (!sim::load_picture(s, pic, why)) throw Error(where(d, op) + quoted(why, 200));
    return pic;
}

// Everything the drawing names before any work: the operations the host cannot send and
// the parts that fall outside the sheet.
void check_drawing(const drawing::Drawing& d, const HostArea& area, PlotFindings& f) {
    Extents e;
    bool draws = false;
    for (const drawing::Op& op : d.ops) {
        if (op.kind == drawing::Op::POLYGON && op.xy.size() / 2 > k_max_polygon_points)
            throw Error(where(d, op) + "a polygon has at most 32767 points (the host sends the count in 16 bits); this one has " +
                        std::to_string(op.xy.size() / 2));
        for (size_t k = 0; k + 1 < op.xy.size(); k += 2) {
            host_units(op.xy[k], area, d, op);
            host_units(op.xy[k + 1], area, d, op);
            e.add(op.xy[k], op.xy[k + 1]);
        }
        draws |= op.kind == drawing::Op::DRAW || op.kind == drawing::Op::POLYGON || op.kind == drawing::Op::IMAGE;
    }
    if (!draws) throw Error(d.name + " draws nothing (no draw, polygon or image); no job written");
    f.off_sheet(e, area.x_in * 25.4, area.y_in * 25.4);
}

std::string drawing_label(const drawing::Drawing& d) {
    std::string label;
    for (const drawing::Op& op : d.ops)
        if (op.kind == drawing::Op::LABEL) label = op.source;
    return label;
}

// A job label is typed into the plot-time dialog (request 46), as a user would, before
// the --dialog script's own actions; without a script the user then confirms. A label
// that cannot be typed is a finding and is then no longer asked for.
void install_plot_dialog(const sim::Host& host, std::string& label, const Options& o, sim::PlotSetup& setup, PlotFindings& f) {
    std::string script = o.dialog.empty() ? "" : read_input(o.dialog, "a dialog script", k_max_script);
    check_dialog_script(script, o.dialog);
    if (!label.empty() && (host.store.record[30] & 0x40)) {
        // The model offers no QDPX, so its dialog would switch the stored QDPX back.
        f.dropped.push_back("the job label '" + label + "' is not written: it is set in the plot-time dialog, which on this model "
                            "turns QDPX back into HP-GL/2");
        label.clear();
    } else if (!label.empty()) {
        script = "type " + std::to_string(IDC_JOB_LABEL) + " " + label + "\n" + (o.dialog.empty() ? "click 1\n" : script);
    }
    setup.plot_dialog = !script.empty();
    set_dialog_script(script);
}

// A progress line on the terminal while the driver pulls an image's lines; it erases
// itself when the image is done.
std::function<void(double)> progress_line(size_t image, int line) {
    return [image, line, shown = -1](double fraction) mutable {
        int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
        if (percent == shown) return;
        shown = percent;
        if (percent >= 100) std::fprintf(stderr, "\r%40s\r", "");
        else std::fprintf(stderr, "\rimage %zu (line %d): %3d%%", image, line, percent);
    };
}

// Sends requests and notes where each image's raster data lands in the job: the driver
// produces an image at the top of the request after it.
struct Sender {
    sim::Host& host;
    PlotCounts& n;
    bool image_pending = false;

    void reply(const sim::PlotReply& r) {
        ++n.requests;
        if (r.word0 == -1) ++n.refused;
    }
    template <class Send> void tracked(Send send) {
        size_t before = host.job.size();
        send();
        if (image_pending) n.image_ranges.back() = {before, host.job.size()};
        image_pending = false;
    }
    void op(const sim::PlotOp& op) {
        tracked([&] { reply(sim::send_plot_op(host, op)); });
    }
    void code(int16_t code) {
        tracked([&] {
            sim::Packet p(code);
            host.plot(p);
            ++n.requests;
        });
    }
};

void send_image(Sender& s, const drawing::Drawing& d, const drawing::Op& op, const HostArea& area,
                std::vector<std::unique_ptr<sim::ImageSource>>& sources) {
    sources.push_back(std::make_unique<sim::ImageSource>(picture_for(d, op)));
    if (isatty(2)) sources.back()->progress = progress_line(s.n.images + 1, op.line);
    sim::HostPoint a = point(d, op, 0, area), b = point(d, op, 2, area);
    sim::ImageSpec layout;
    layout.x0 = std::min(a.x, b.x);
    layout.y0 = std::min(a.y, b.y);
    layout.x1 = std::max(a.x, b.x);
    layout.y1 = std::max(a.y, b.y);
    layout.transparent = op.transparent ? 1 : 0;
    s.tracked([&] { sim::send_image(s.host, *sources.back(), layout); });
    ++s.n.requests;
    ++s.n.images;
    s.n.image_lines.push_back(op.line);
    s.n.image_ranges.push_back({0, 0});
    s.image_pending = true;
}

// Sends the drawing's requests in order. Image sources stay alive until the plot ends:
// the driver pulls an image's lines when the next request arrives.
void send_drawing(Sender& s, const drawing::Drawing& d, const HostArea& area, std::vector<std::unique_ptr<sim::ImageSource>>& sources) {
    for (const drawing::Op& op : d.ops) {
        switch (op.kind) {
            case drawing::Op::PEN: s.op(sim::op_pen(op.number)); break;
            case drawing::Op::LINE_TYPE: s.op(sim::op_line_type(op.number)); break;
            case drawing::Op::WIDTH: s.op(sim::op_width(op.value / 25.4)); break;
            case drawing::Op::LIFT: s.op(sim::op_lift()); break;
            case drawing::Op::MOVE: {
                sim::HostPoint p = point(d, op, 0, area);
                s.op(sim::op_move(p.x, p.y));
                break;
            }
            case drawing::Op::DRAW: {
                sim::HostPoint p = point(d, op, 0, area);
                s.op(sim::op_draw(p.x, p.y));
                ++s.n.vectors;
                break;
            }
            case drawing::Op::POLYGON: {
                std::vector<sim::HostPoint> pts;
                for (size_t k = 0; k + 1 < op.xy.size(); k += 2) pts.push_back(point(d, op, k, area));
                s.op(sim::op_polygon(op.number, pts, op.pointer_form));
                ++s.n.polygons;
                break;
            }
            case drawing::Op::LABEL: break;  // typed into the plot-time dialog
            case drawing::Op::IMAGE: send_image(s, d, op, area, sources); break;
        }
    }
}

void print_console(const sim::Host& host, std::FILE* to) {
    for (const sim::Event& e : host.events)
        if (e.kind == sim::Event::CONSOLE) std::fputs(utf8(e.bytes).c_str(), to);
}

drawing::Drawing load_plot_drawing(const Options& o) {
    if (o.args.empty()) return drawing::sample_drawing();
    std::string text = read_input(o.args[0], "a drawing", k_max_drawing);
    try {
        return drawing::parse_drawing(text, o.args[0]);
    } catch (const drawing::DrawingError& e) {
        throw Error(e.what());
    }
}

// Every file the plot reads: none of them may be the output.
std::vector<std::string> plot_inputs(const Options& o, const drawing::Drawing& d) {
    std::vector<std::string> in = {o.record, o.dialog};
    if (!o.args.empty()) in.push_back(o.args[0]);
    for (const drawing::Op& op : d.ops)
        if (op.kind == drawing::Op::IMAGE) in.push_back(op.source);
    return in;
}

// "--set label=TEXT" is the plot's own: it is typed into the dialog, not stored.
std::string take_label(Options& o, const std::string& drawn) {
    std::string label = drawn;
    std::vector<std::string> rest;
    for (const std::string& s : o.sets) {
        if (s.rfind("label=", 0) == 0) label = s.substr(6);
        else rest.push_back(s);
    }
    o.sets = rest;
    if (label.size() > 64) throw Error("--set label: a job label has at most 64 characters", 2);
    return label;
}

#ifndef PLOTHOST_PDF
// A PDF starts with "%PDF-" within its first 1024 bytes.
bool is_pdf_content(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string head(1024, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    return head.find("%PDF-") != std::string::npos;
}
#endif

// One plot-time session: the drawing's requests through the driver, checked against the
// job it produced. The job and its summary are kept for the caller to write and print.
struct PlotRun {
    std::unique_ptr<sim::Host> host;
    PlotCounts n;
    JobFacts facts;
    PlotFindings findings;
    std::string report;  // a front end's summary lines
};

// `run.host` may come prepared (the host a front end read the plot area from).
void run_plot(const Options& o, const sim::DriverBinding& driver, const drawing::Drawing& d, const std::vector<std::string>& settings,
              PlotRun& run) {
    Options page = o;
    std::string label = take_label(page, drawing_label(d));
    if (!run.host) {
        run.host = std::make_unique<sim::Host>(driver);
        prepare_store(*run.host, page);
    }
    sim::Host& host = *run.host;
    if (!settings.empty()) apply_settings(host.store.record, settings, "");  // the paper (and length) the front end chose
    HostArea area = host_area(host);
    PlotFindings& findings = run.findings;
    check_drawing(d, area, findings);
    PlotRequest asked{label, static_cast<int>(sim::record_get(host.store.record, sim::record_field("copies")))};
    sim::PlotSetup setup;
    setup.resolution = area.res;
    install_plot_dialog(host, asked.label, page, setup, findings);

    PlotCounts& n = run.n;
    Sender s{host, n};
    for (const sim::PlotReply& r : sim::plot_prepare(host, setup)) s.reply(r);
    s.code(31);  // the settings summary, as the plot begins: the copies it prints are this plot's
    std::vector<std::unique_ptr<sim::ImageSource>> sources;
    send_drawing(s, d, area, sources);
    s.tracked([&] { s.reply(sim::plot_finish(host)); });
    sim::DialogRecord dialogs = sim::dialog_user_finish();

    std::FILE* report = o.output == "-" ? stderr : stdout;
    print_console(host, report);
    std::fprintf(report, "\n");
    check_dialogs(dialogs, setup.plot_dialog);
    if (n.refused) throw Error(std::to_string(n.refused) + " requests failed (see the driver's messages above); no job written");
    run.facts = read_job_facts(host.job, n);
    JobFacts& facts = run.facts;
    if (!(facts.summary.sheet_x_in > 0)) facts.summary.sheet_x_in = area.x_in, facts.summary.sheet_y_in = area.y_in;  // QDPX names no size
    // The plot-time dialog may change the copies; it stores what it was left with.
    if (setup.plot_dialog) asked.copies = static_cast<int>(sim::record_get(host.store.record, sim::record_field("copies")));
    findings.compare(asked, n, facts, dialogs);
    findings.settle(o.allow_dropped, "no job written");
}

}  // namespace

int cmd_plot(const Options& given) {
    Options o = given;
    if (show_setting_lists(o.sets)) return 0;
    if (o.args.size() > 1 || o.output.empty()) throw Error("needs -o JOB and at most one DRAWING", 2);
    auto start = std::chrono::steady_clock::now();
#ifdef PLOTHOST_PDF
    // A PDF is known by its content, whatever its name.
    pdf::Hook pdf_hook(o.args.empty() ? "" : o.args[0], o);
    const bool from_pdf = pdf_hook.active();
#else
    if (!o.args.empty() && is_pdf_content(o.args[0])) throw Error(o.args[0] + " is a PDF: this plothost has no PDF reader (the Linux build plots PDF)");
    if (!o.pages.empty() || !o.password.empty() || !o.rotate.empty()) throw Error("--pages, --password and --rotate need a plothost with PDF plotting", 2);
    const bool from_pdf = false;
#endif
#ifdef PLOTHOST_DXF
    // A DXF drawing is read once the driver has said how large the sheet is.
    Options dxf_options = o;  // a PDF's --scale, --pens and --driver-linetypes are its own
    if (from_pdf) dxf_options.scale.clear(), dxf_options.pens.clear(), dxf_options.driver_line_types = false;
    dxf::Hook dxf_hook(from_pdf ? "" : o.args.empty() ? "" : o.args[0], dxf_options);
    const bool from_dxf = dxf_hook.active();
#else
    if (!from_pdf && (!o.scale.empty() || !o.origin.empty() || !o.pens.empty() || !o.layout.empty() || o.driver_line_types))
        throw Error("--scale, --origin, --pens, --layout and --driver-linetypes need the Linux plothost (DXF plotting)", 2);
    const bool from_dxf = false;
#endif
    std::vector<drawing::Drawing> drawings(1);
    std::vector<std::vector<std::string>> settings(1);
    std::vector<std::string> reports(1);
    if (!from_dxf && !from_pdf) drawings[0] = load_plot_drawing(o);
    {
        Options probe = o;
        take_label(probe, drawing_label(drawings[0]));  // checks --set label before any work
    }
    std::unique_ptr<JobDestination> out = open_job_destination(o.output, plot_inputs(o, drawings[0]));
    const sim::DriverBinding driver = bind_driver(o);
    std::vector<PlotRun> runs(1);
    if (from_dxf || from_pdf) {
        runs[0].host = std::make_unique<sim::Host>(driver);
        sim::Host& host = *runs[0].host;
        prepare_store(host, o);
        [[maybe_unused]] HostArea area = host_area(host);
#ifdef PLOTHOST_DXF
        if (from_dxf) drawings[0] = dxf_hook.load(host, area.res, reports[0]);
#endif
#ifdef PLOTHOST_PDF
        if (from_pdf) {
            drawings.clear(), settings.clear(), reports.clear();
            for (pdf::PagePlot& p : pdf_hook.load(host, area.res)) {
                drawings.push_back(std::move(p.drawing));
                settings.push_back(p.settings);
                reports.push_back(p.report);
            }
        }
#endif
        for (const drawing::Drawing& d : drawings) out = open_job_destination(o.output, plot_inputs(o, d));  // nor one of its picture files
    }
    // Each drawing (each page of a PDF) is a job of its own; they go out one after another.
    runs.resize(drawings.size());
    std::string jobs;
    for (size_t i = 0; i < drawings.size(); ++i) {
        run_plot(o, driver, drawings[i], settings[i], runs[i]);
        jobs += runs[i].host->job;
    }
    out->write(jobs);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::FILE* report = out->to_stdout() ? stderr : stdout;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs.size() > 1) std::fprintf(report, "job %zu of %zu:\n", i + 1, runs.size());
        print_plot_summary(report, drawings[i].name, o.output, *runs[i].host, runs[i].n, runs[i].facts, runs.size() > 1 ? 0 : seconds);
        if (driver.peak_bytes) std::fprintf(report, "  driver memory at its peak %.1f MiB\n", driver.peak_bytes() / 1048576.0);
        else std::fprintf(report, "  driver memory not measured (a loaded driver's allocations are its own)\n");
        std::fputs(reports[i].c_str(), report);
        runs[i].findings.warn_accepted();
    }
    if (runs.size() > 1) std::fprintf(report, "%zu jobs, %zu bytes in all, %.2f s\n", runs.size(), jobs.size(), seconds);
    return 0;
}

int cmd_settings(const Options& o) {
    if (!o.args.empty()) throw Error("takes no arguments besides --record", 2);
    if (show_setting_lists(o.sets)) return 0;
    sim::Host host(bind_driver(o));
    prepare_store(host, o);
    sim::PlotSetup setup;
    sim::plot_prepare(host, setup);  // up to begin plot: what a plot would use
    host.clear_records();
    for (int16_t code : {int16_t(31), int16_t(15)}) {
        sim::Packet p(code);
        host.plot(p);
    }
    sim::plot_finish(host);
    print_console(host, stdout);
    std::printf("\n");
    return 0;
}

}  // namespace cli
