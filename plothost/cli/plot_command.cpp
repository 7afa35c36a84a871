// plot and settings: a plot-time session as the CAD host runs it.
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

#include "commands.h"
#include "delivery/job_destination.h"
#include "drawing/requests.h"
#include "inputs/draw/draw_file.h"
#include "inputs/drawing_kind.h"
#include "job/byte_source.h"
#include "platform/input_file.h"
#include "platform/file_names.h"
#include "platform/safe_text.h"
#include "plot_report.h"
#include "progress.h"
#include "session/dialog/dialog_user.h"
#ifdef PLOTHOST_DXF
#include "plot_dxf.h"
#endif
#ifdef PLOTHOST_PDF
#include "plot_pdf.h"
#endif
#include "session/image_source.h"
#include "session/plot_session.h"
#include "session/record/record_fields.h"
#include "ui/dialog_ids.h"

namespace cli {

namespace {

// The parts of the drawing that fall outside the sheet.
void check_sheet(const drawing::Drawing& d, const sim::ConfiguredArea& area, PlotFindings& f) {
    Extents e;
    for (const drawing::Op& op : d.ops)
        for (size_t k = 0; k + 1 < op.xy.size(); k += 2) e.add(drawing::mm_of(d, op.xy[k]), drawing::mm_of(d, op.xy[k + 1]));
    f.off_sheet(e, area.x_in * 25.4, area.y_in * 25.4);
}

// A job label is typed into the plot-time dialog (request 46), as a user would, before
// the --dialog script's own actions; without a script the user then confirms. A label
// that cannot be typed is a finding and is then no longer asked for.
void install_plot_dialog(const sim::Host& host, std::string& label, const Options& o, sim::PlotSetup& setup, PlotFindings& f) {
    std::string script = read_dialog_script(o, "plot");
    if (!label.empty() && sim::record_selects_qdpx(host.store.record)) {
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
        const uint64_t before = host.job_bytes;
        send();
        if (image_pending) n.image_ranges.back() = {before, host.job_bytes};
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

// Sends the drawing's requests in order, counting them. Image sources stay alive until
// the plot ends: the driver pulls an image's lines when the next request arrives.
void send_drawing(Sender& s, std::vector<drawing::Request>& requests, std::vector<std::unique_ptr<sim::ImageSource>>& sources,
                  bool quiet) {
    for (drawing::Request& r : requests) {
        if (!r.picture) {
            s.op(r.op);
            s.n.vectors += r.op.kind == sim::PlotOp::DRAW;
            s.n.polygons += r.op.kind == sim::PlotOp::POLYGON;
            continue;
        }
        sources.push_back(std::make_unique<sim::ImageSource>(*r.picture));
        r.picture.reset();  // the source holds the pixels now
        if (isatty(2) && !quiet) sources.back()->progress = progress_line(s.n.images + 1, r.from->line);
        s.tracked([&] { sim::send_image(s.host, *sources.back(), r.layout); });
        ++s.n.requests;
        ++s.n.images;
        s.n.image_lines.push_back(r.from->line);
        s.n.image_ranges.push_back({0, 0});
        s.image_pending = true;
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
        // A file not named .draw was taken for one only because it is nothing else: say so.
        const std::string& name = o.args[0];
        std::string tail = name.size() >= 5 ? name.substr(name.size() - 5) : "";
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".draw") throw Error(e.what());
        throw Error(std::string(e.what()) + " (read as a .draw drawing: by its content it is neither DXF nor PDF)");
    }
}

// Every file the plot reads: none of them may be the output.
std::vector<std::string> plot_inputs(const Options& o, const drawing::Drawing& d) {
    std::vector<std::string> in = {o.record, o.dialog, o.pens};
    if (!o.args.empty()) in.push_back(o.args[0]);
    for (const drawing::Op& op : d.ops)
        if (op.kind == drawing::Op::IMAGE) in.push_back(op.source);
    return in;
}

// "--set label=TEXT" is the plot's own: it is typed into the dialog, not stored. A label
// the driver's dialog would refuse (a character outside printable ASCII) is a finding,
// named before the driver is asked, and is then no longer asked for.
std::string take_label(Options& o, const std::string& drawn, PlotFindings& f) {
    std::string label = drawn;
    std::vector<std::string> rest;
    for (const std::string& s : o.sets) {
        if (s.rfind("label=", 0) == 0) label = s.substr(6);
        else rest.push_back(s);
    }
    o.sets = rest;
    const size_t bad = platform::invalid_utf8_at(label);
    if (bad != std::string::npos)
        throw Error("--set label: '" + platform::quoted(label) + "' is not UTF-8 text (byte " + std::to_string(bad + 1) + ")", 2);
    if (label.size() > 64) throw Error("--set label: a job label has at most 64 characters", 2);
    const std::string refusal = drawing::job_label_refusal(label);
    if (!refusal.empty()) {
        f.dropped.push_back("the job label '" + label + "' is not written: " + refusal);
        label.clear();
    }
    return label;
}

// One plot-time session: the drawing's requests through the driver, its job written to the
// one destination after the jobs before it. The checks against the job wait until every
// job is in the file (they read it back).
struct PlotRun {
    std::unique_ptr<sim::Host> host;
    sim::ConfiguredArea area;
    PlotCounts n;
    PlotFindings findings;
    AskedPlot asked;
    sim::DialogRecord dialogs;
    uint64_t begin = 0, end = 0;  // its job's bytes in the destination's file
    JobFacts facts;
};

// `run.host` may come prepared (the host a front end read the plot area from).
void run_plot(const Options& o, const sim::DriverBinding& driver, const drawing::Drawing& d, const std::vector<std::string>& settings,
              delivery::JobDestination& out, PlotRun& run) {
    Options page = o;
    std::string label = take_label(page, drawing::label_of(d), run.findings);
    if (!run.host) {
        run.host = std::make_unique<sim::Host>(driver);
        prepare_store(*run.host, page);
    }
    sim::Host& host = *run.host;
    std::string write_failure;
    host.job_sink = [&](const char* bytes, size_t count) {
        try {
            out.write(bytes, count);
            return true;
        } catch (const Error& e) {
            if (write_failure.empty()) write_failure = e.what();
            return false;
        }
    };
    if (!settings.empty()) apply_settings(host.store.record, settings, "");  // the paper (and length) the front end chose
    const sim::ConfiguredArea area = run.area = sim::configured_area(host);
    if (!(area.res > 0)) throw Error("the driver reported no resolution for the stored configuration");
    std::vector<drawing::Request> requests;
    try {
        requests = drawing::requests(d, area);
    } catch (const drawing::DrawingError& e) {
        throw Error(e.what());
    }
    PlotFindings& findings = run.findings;
    check_sheet(d, area, findings);
    run.asked = AskedPlot{label, static_cast<int>(sim::record_get(host.store.record, sim::record_field("copies")))};
    sim::PlotSetup setup;
    setup.resolution = area.res;
    install_plot_dialog(host, run.asked.label, page, setup, findings);

    run.begin = out.size();
    PlotCounts& n = run.n;
    Sender s{host, n};
    for (const sim::PlotReply& r : sim::plot_prepare(host, setup)) s.reply(r);
    s.code(31);  // the settings summary, as the plot begins: the copies it prints are this plot's
    std::vector<std::unique_ptr<sim::ImageSource>> sources;
    send_drawing(s, requests, sources, o.quiet);
    s.tracked([&] { s.reply(sim::plot_finish(host)); });
    run.dialogs = sim::dialog_user_finish();
    host.job_sink = nullptr;
    run.end = out.size();

    std::FILE* report = out.to_stdout() ? stderr : stdout;
    print_console(host, report);
    std::fprintf(report, "\n");
    check_dialogs(run.dialogs, setup.plot_dialog);
    if (!write_failure.empty()) throw Error(write_failure + "; no job written");
    if (n.refused) throw Error(std::to_string(n.refused) + " requests failed (see the driver's messages above); no job written");
    // The plot-time dialog may change the copies; it stores what it was left with.
    if (setup.plot_dialog) run.asked.copies = static_cast<int>(sim::record_get(host.store.record, sim::record_field("copies")));
}

// Each run's job read back from the finished file as a stream, whatever its length, and
// checked against what its drawing asked for.
void check_jobs(const delivery::JobDestination& out, const Options& o, std::vector<PlotRun>& runs) {
    platform::InputFile file(out.file(), "the plotted job");
    job::FileSource whole(file);
    for (PlotRun& run : runs) {
        job::RangeSource one(whole, run.begin, run.end);
        run.facts = read_job_facts(one, run.n);
        JobFacts& facts = run.facts;
        if (!(facts.summary.sheet_x_in > 0)) facts.summary.sheet_x_in = run.area.x_in, facts.summary.sheet_y_in = run.area.y_in;  // QDPX names no size
        run.findings.compare(run.asked, run.n, facts, run.dialogs);
        run.findings.settle(o.allow_dropped, "no job written");
    }
}

void deliver(delivery::JobDestination& out, const Options& o) {
    Progress progress(delivery::is_socket_uri(o.output) ? "sending to " + o.output.substr(9) : "writing " + o.output, o.quiet);
    out.deliver([&](uint64_t done, uint64_t total) { progress.update(done, total); });
    progress.finish();
}

}  // namespace

int cmd_plot(const Options& given) {
    Options o = given;
    if (show_setting_lists(o.sets)) return 0;
    if (o.args.size() > 1 || o.output.empty()) throw Error("needs -o JOB and at most one DRAWING", 2);
    require_record(o);
    auto start = std::chrono::steady_clock::now();
#ifdef PLOTHOST_PDF
    // A PDF is known by its content, whatever its name.
    pdf::Hook pdf_hook(o.args.empty() ? "" : o.args[0], o);
    const bool from_pdf = pdf_hook.active();
#else
    if (!o.args.empty() && inputs::is_pdf_content(o.args[0])) throw Error(o.args[0] + " is a PDF: this plothost has no PDF reader (the Linux build plots PDF)");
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
    if (!from_pdf && !o.args.empty() && (inputs::is_dxf_name(o.args[0]) || inputs::is_dxf_content(o.args[0])))
        throw Error(o.args[0] + " is a DXF drawing: this plothost has no DXF reader (the Linux build plots DXF)");
    if (!from_pdf && (!o.scale.empty() || !o.origin.empty() || !o.pens.empty() || !o.layout.empty() || o.driver_line_types))
        throw Error("--scale, --origin, --pens, --layout and --driver-linetypes need the Linux plothost (DXF plotting)", 2);
    const bool from_dxf = false;
#endif
    std::vector<drawing::Drawing> drawings(1);
    std::vector<std::vector<std::string>> settings(1);
    std::vector<std::string> reports(1);
    if (!from_dxf && !from_pdf) drawings[0] = load_plot_drawing(o);
    Options unlabelled = o;  // the stored record's settings: each job takes its label itself
    // --set label is checked before any work; a label the dialog would refuse ends the
    // plot here unless --allow-dropped (each job then says so as it drops it).
    PlotFindings label_findings;
    take_label(unlabelled, drawing::label_of(drawings[0]), label_findings);
    label_findings.settle(o.allow_dropped, "no job written");
    // The jobs are written as the driver produces them: to the output's temporary name, or
    // to a spool file when the output cannot be taken back; a printer is reached once first.
    std::unique_ptr<delivery::JobDestination> out = delivery::open_job_destination(o.output, plot_inputs(o, drawings[0]), delivery_limits(o));
    out->check_reachable();
    const sim::DriverBinding driver = bind_driver(o);
    std::vector<PlotRun> runs(1);
    if (from_dxf || from_pdf) {
        runs[0].host = std::make_unique<sim::Host>(driver);
        sim::Host& host = *runs[0].host;
        prepare_store(host, unlabelled);
        [[maybe_unused]] const sim::ConfiguredArea area = sim::configured_area(host);
        if (!(area.res > 0)) throw Error("the driver reported no resolution for the stored configuration");
#ifdef PLOTHOST_DXF
        if (from_dxf) drawings[0] = dxf_hook.load(area, reports[0], runs[0].findings.dropped);
#endif
#ifdef PLOTHOST_PDF
        if (from_pdf) {
            drawings.clear(), settings.clear(), reports.clear();
            std::vector<pdf::PagePlot> pages = pdf_hook.load(host, area.res);
            runs.resize(pages.size());
            for (size_t i = 0; i < pages.size(); ++i) {
                drawings.push_back(std::move(pages[i].drawing));
                settings.push_back(pages[i].settings);
                reports.push_back(pages[i].report);
                runs[i].findings.dropped = pages[i].losses;
            }
        }
#endif
        for (const drawing::Drawing& d : drawings) out->refuse_inputs(plot_inputs(o, d));  // nor one of its picture files
    }
    // Each drawing (each page of a PDF) is a job of its own; they go one after another into
    // the one destination, which is delivered once every job has passed its checks.
    runs.resize(drawings.size());
    for (size_t i = 0; i < drawings.size(); ++i) run_plot(o, driver, drawings[i], settings[i], *out, runs[i]);
    out->finish_writing();
    check_jobs(*out, o, runs);
    deliver(*out, o);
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
    if (runs.size() > 1)
        std::fprintf(report, "%zu jobs, %llu bytes in all, %.2f s\n", runs.size(), static_cast<unsigned long long>(out->size()), seconds);
    return 0;
}

int cmd_settings(const Options& o) {
    if (!o.args.empty()) throw Error("takes no arguments besides --record", 2);
    if (show_setting_lists(o.sets)) return 0;
    require_record(o);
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

const Command k_plot = {
    "plot", {"[DRAWING]"},
    {"!-o JOB", "--record", "--set", "--paper", "--dialog", "--allow-dropped", "--dll", "--scale", "--fit", "--origin",
     "--pens", "--layout", "--driver-linetypes", "--pages", "--password", "--rotate", "--timeout", "--confirm-timeout",
     "--no-confirm", "--quiet"},
    "  Runs a plot-time session as the host does and writes the printer job (JOB may be\n"
    "  -, a device, or socket://HOST[:PORT] to send it to a printer). Without DRAWING it\n"
    "  plots the built-in sample drawing. --set changes the stored record for this plot\n"
    "  only, by name: paper=A1 (paper=list lists them), length=MM, resolution=DPI,\n"
    "  format=hpgl|qdpx, fill=solid|halftone, media=, finisher=, bin=, copies=, margin=,\n"
    "  label=TEXT, or a raw record field. When the driver or a dialog drops or changes\n"
    "  anything the drawing asked for, the plot fails and writes nothing, unless\n"
    "  --allow-dropped accepts it (with a warning). --paper NAME is --set paper=NAME.\n"
    "  A DXF drawing (Linux; known by its content) is fitted to the sheet, or placed with\n"
    "  --scale 1:N (or 1=N; N:1 enlarges) and --origin X,Y (mm); --layout NAME plots a\n"
    "  paper-space layout at its own scale (--fit fits it), --pens FILE maps colours to\n"
    "  pens and widths, --driver-linetypes uses the driver's\n"
    "  line types for matching dash patterns (README: DXF tour). A PDF (Linux) plots\n"
    "  each page of --pages 2-3,5 (all without it) as a job of its own, at 1:1 judged by\n"
    "  its ink, on the smallest paper that holds it unless a paper is given; --fit or\n"
    "  --scale size it, --rotate auto turns it to fit, --pens takes #RRGGBB keys (README:\n"
    "  PDF tour). The pages' jobs go one after another into the one output, delivered\n"
    "  once all passed.\n"
    "  The job is written as the driver produces it, to the output's temporary name (renamed\n"
    "  when complete) or to a spool file; a printer, standard output or a device gets it only\n"
    "  after the checks pass. A printer is reached first (connected and closed), then sent\n"
    "  the job as send does (--timeout, --confirm-timeout, --no-confirm; exit 3: sent but not\n"
    "  confirmed). On a terminal a long plot shows its progress (--quiet: never).\n",
    cmd_plot};

const Command k_settings = {
    "settings", {""},
    {"--record", "--set", "--paper", "--dll"},
    "  Prints the driver's settings summary and line-type legend.\n",
    cmd_settings};

}  // namespace cli
