/*
 * Helpers that run whole plot-time sessions on a freshly bound in-process driver and record what
 * came back. `run_plot` binds a new host, gives it the stored record and passes it to
 * `run_plot_in`. `run_plot_in` resets the headless state, applies the sweep's arming, then runs
 * the preparation, each drawing step and the end of plot. After each reply it notes the host's
 * write count and the driver's allocation count. It then collects host events, per-image fetch and
 * release counts, message boxes and driver globals, and resets the allocation hook, headless state
 * and host faults. `stored_record` and `drawing_requests` build the record and the steps these
 * runs take.
 */
#include "plot_run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "headless.h"
#include "host/message_table.h"
#include "session/config_session.h"
#include "session/record/record_fields.h"

// The configuration session runs on its own host; the edits are applied in order to a copy of the
// record it stored, and no record at all is an exception rather than an empty store.
sim::ConfigStore stored_record(std::initializer_list<const char*> edits) {
    sim::Host host(sim::bind_in_process());
    sim::run_config_session(host);
    if (!host.store.present) throw std::runtime_error("the configuration session stored no record");
    sim::ConfigStore store = host.store;
    for (const char* edit : edits) sim::record_assign(store.record, edit, sim::RecordEdit::raw);
    return store;
}

namespace {

// The request and what the host had seen when its reply came back.
void note(PlotRun& run, const sim::Host& host, const sim::PlotReply& reply) {
    // All three vectors grow together, so index i of writes_after and allocations_after belongs to
    // replies[i].
    run.replies.push_back(reply);
    run.writes_after.push_back(host.write_calls);
    run.allocations_after.push_back(driver_alloc_count());
}

}  // namespace

PlotRun run_plot_in(sim::Host& host, const sim::PlotSetup& setup, const std::vector<PlotItem>& drawing,
                    const PlotArming& arm) {
    PlotRun run;
    host.pladi();  // this host's services, whatever host the driver was handed last
    host.clear_records();
    headless_reset();
    if (arm) arm(host);
    // The preparation runs as one call; what the host had seen before begin plot is taken
    // just before it, so that begin plot's writes and allocations count as its own.
    sim::PlotSetup prepare = setup;
    int writes_before_begin = 0, allocations_before_begin = 0;
    // The caller's own before_begin runs first and the snapshot is taken after it, so anything
    // that hook writes or allocates counts as preparation, not as begin plot.
    prepare.before_begin = [&](sim::Host& h) {
        if (setup.before_begin) setup.before_begin(h);
        writes_before_begin = h.write_calls;
        allocations_before_begin = driver_alloc_count();
    };
    std::vector<sim::PlotReply> prepared = sim::plot_prepare(host, prepare);
    for (const sim::PlotReply& r : prepared) note(run, host, r);
    // Every preparation reply but the last gets the snapshot taken before begin plot; with three
    // prepared replies, entries 0 and 1 are overwritten and entry 2 keeps its counts. An empty
    // reply list skips the loop.
    for (size_t i = 0; i + 1 < prepared.size(); ++i) {
        run.writes_after[i] = writes_before_begin;
        run.allocations_after[i] = allocations_before_begin;
    }
    // The sources stay alive after the loop, because their counts are read only after the end of
    // plot.
    std::vector<std::unique_ptr<sim::ImageSource>> sources;
    for (const PlotItem& item : drawing) {
        if (!item.picture) {
            note(run, host, sim::send_plot_op(host, item.op));
            continue;
        }
        sources.push_back(std::make_unique<sim::ImageSource>(*item.picture));
        sources.back()->faults = item.faults;
        sim::Packet p = sources.back()->request_packet(item.layout);
        if (item.edit) item.edit(p);
        host.plot(p);
        // The image step is recorded as request 52, with the reply word the host left in the
        // packet's first word.
        note(run, host, {52, p.i16(0)});
    }
    note(run, host, sim::plot_finish(host));

    run.job = host.job;
    for (const sim::Event& e : host.events) {
        if (e.kind == sim::Event::CONSOLE) run.console.push_back(e.bytes);
        if (e.kind == sim::Event::WRITE_BYTES) run.write_pieces.push_back(e.bytes);
        if (e.kind == sim::Event::JOB_HANDLE) run.handles.push_back({e.args[0], e.args[1]});
    }
    for (const auto& src : sources)
        run.images.push_back({src->requests.size(), src->requests.empty() ? -1 : sim::ImageSource::line_of(src->requests[0]),
                              src->releases, src->foreign_releases, src->outstanding()});
    for (const ShownMessageBox& box : headless_message_boxes()) run.message_boxes.push_back(box.text);
    run.latch = g_plot.failure_latch;
    run.buffer_left = g_output.output_buffer != nullptr;
    run.blocks_left = driver_alloc_live();
    // Everything the run reports has been read by this point. Only then are the allocation hook,
    // headless state and host faults reset, so a later run on the same host (the soak) does not
    // inherit them.
    driver_alloc_fail_nth(0);
    headless_reset();
    host.faults = sim::Faults{};
    return run;
}

PlotRun run_plot(const sim::ConfigStore& store, const sim::PlotSetup& setup, const std::vector<PlotItem>& drawing,
                 const PlotArming& arm) {
    sim::Host host(sim::bind_in_process());
    host.store = store;
    return run_plot_in(host, setup, drawing, arm);
}

double configured_resolution(const sim::ConfigStore& store) {
    sim::Host host(sim::bind_in_process());
    host.store = store;
    const double res = sim::configured_area(host).res;
    // Resets the headless state the configuration entry touched, so it does not carry into the
    // next test.
    headless_reset();
    return res;
}

DrawingRequests drawing_requests(const drawing::Drawing& d, double res) {
    DrawingRequests out;
    out.label = drawing::label_of(d);
    // Only the resolution reaches the translation; width and height are given as zero.
    for (drawing::Request& r : drawing::requests(d, sim::ConfiguredArea{0, 0, res})) {
        if (!r.picture) {
            out.items.push_back(r.op);
            continue;
        }
        // The shared_ptr copies in out.pictures keep each picture alive, so the raw pointer stored
        // in its PlotItem stays valid for as long as `out` does.
        out.pictures.push_back(r.picture);
        out.items.push_back(PlotItem(out.pictures.back().get(), r.layout));
    }
    return out;
}

// A builtin text "X" gives "\nX\n", matching the driver's "\n%s\n".
std::string message_line(int row) { return std::string("\n") + message_builtin(row) + "\n"; }
