#include "driver_session.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "dialog_script.h"
#include "drawing/requests.h"
#include "entry/plot_dispatch.h"
#include "session/dialog/dialog_user.h"
#include "session/image_source.h"
#include "session/in_process.h"
#include "session/plot_session.h"
#include "session/record/record_fields.h"
#include "session/record/record_names.h"
#include "ui/dialog_ids.h"

namespace papp {

namespace {

// The driver and the dialog layer are process-wide: one session at a time.
std::mutex g_driver_lock;

// The record a plotter configured with the driver's defaults stores, into host.store.
void store_defaults(sim::Host& host) {
    sim::ConfigSession defaults;
    defaults.defaults = true;
    sim::run_config_session(host, defaults);
    host.clear_records();
    sim::dialog_user_finish();
}

void apply(uint8_t* record, const std::vector<std::string>& settings) {
    std::vector<std::string> warnings;
    for (const std::string& s : sim::settings_in_order(settings)) {
        try {
            sim::setting_assign(record, s, warnings);
        } catch (const sim::RecordFieldError& e) {
            throw std::runtime_error(s + ": " + e.what());
        }
    }
}

// A job label as the dialog's edit takes it: one line of at most 64 characters.
std::string dialog_label(const std::string& asked, std::vector<std::string>& notes) {
    std::string label;
    bool changed = false;
    for (char c : asked) {
        bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        label += control ? ' ' : c;
        changed |= control;
    }
    // Cut at a character's start, not inside a UTF-8 sequence.
    if (label.size() > 64) {
        size_t end = 64;
        while (end > 0 && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80) --end;
        label.resize(end), changed = true;
    }
    if (changed) notes.push_back("the job label is the job name cut to one line of 64 characters");
    // The dialog takes printable ASCII only: say which character kept the label out.
    const std::string refusal = drawing::job_label_refusal(label);
    if (!refusal.empty()) {
        notes.push_back("no job label: " + refusal);
        return "";
    }
    return label;
}

std::string console(const sim::Host& host) {
    std::string all;
    for (const std::string& t : host.console_texts()) all += t;
    all = sim::cp1252_to_utf8(all);
    for (char& c : all)
        if (c == '\n' || c == '\r') c = ' ';
    return all;
}

}  // namespace

std::string default_record(const std::vector<std::string>& settings) {
    std::lock_guard<std::mutex> hold(g_driver_lock);
    sim::Host host(sim::bind_in_process());
    store_defaults(host);
    apply(host.store.record, settings);
    return std::string(reinterpret_cast<const char*>(host.store.record), CONFIG_RECORD_SIZE);
}

long record_value(const std::string& record, const std::string& field) {
    if (record.size() != CONFIG_RECORD_SIZE) return 0;
    return static_cast<long>(sim::record_get(reinterpret_cast<const uint8_t*>(record.data()), sim::record_field(field)));
}

PlotResult plot_drawing(const PlotJob& job) {
    PlotResult out;
    std::lock_guard<std::mutex> hold(g_driver_lock);
    sim::Host host(sim::bind_in_process());
    store_defaults(host);
    try {
        apply(host.store.record, job.settings);
    } catch (const std::runtime_error& e) {
        out.status = PlotResult::BAD_SETTINGS;
        out.message = e.what();
        return out;
    }
    host.store.present = true;
    const sim::ConfiguredArea area = sim::configured_area(host);
    if (!(area.res > 0)) {
        out.message = "the driver reported no plot area for these settings";
        return out;
    }

    drawing::Drawing d;
    std::vector<drawing::Request> requests;
    try {
        d = job.make_drawing(area);
        requests = drawing::requests(d, area);
    } catch (const std::exception& e) {
        out.status = PlotResult::BAD_DOCUMENT;
        out.message = e.what();
        return out;
    }

    // The label is typed into the plot-time dialog as a user would, then confirmed. On a
    // record that selects QDPX this model's dialog would turn it back into HP-GL/2.
    std::string label = job.label.empty() ? "" : dialog_label(job.label, out.notes);
    if (!label.empty() && sim::record_selects_qdpx(host.store.record)) {
        out.notes.push_back("no job label: QDPX jobs of this model carry none (its dialog would switch to HP-GL/2)");
        label.clear();
    }
    sim::PlotSetup setup;
    setup.resolution = area.res;
    std::string script;
    if (!label.empty()) script = "type " + std::to_string(IDC_JOB_LABEL) + " " + label + "\nclick 1\n";
    if (!script.empty() && !dialog_script::check_script(script).empty()) {
        out.notes.push_back("no job label: the job name cannot be typed into the dialog");
        script.clear();
    }
    setup.plot_dialog = !script.empty();
    sim::dialog_user_start(script);
    host.job_sink = job.sink;

    int refused = 0;
    bool canceled = false;
    std::vector<std::unique_ptr<sim::ImageSource>> sources;  // alive until the plot ends
    for (const sim::PlotReply& r : sim::plot_prepare(host, setup)) refused += r.word0 == -1;
    for (drawing::Request& r : requests) {
        if (job.canceled && job.canceled()) {
            canceled = true;
            break;
        }
        if (!r.picture) {
            refused += sim::send_plot_op(host, r.op).word0 == -1;
            continue;
        }
        sources.push_back(std::make_unique<sim::ImageSource>(*r.picture));
        r.picture.reset();
        // A canceled job stops inside a large image too: the next line the driver asks
        // for is answered with the stop flag (lines are asked for from 0 upward).
        sim::ImageSource* source = sources.back().get();
        if (job.canceled)
            source->progress = [source, fetched = 0, &job](double) mutable {
                ++fetched;
                if (source->faults.stop_at < 0 && job.canceled()) source->faults.stop_at = fetched;
            };
        sim::send_image(host, *source, r.layout);
    }
    if (canceled || (job.canceled && job.canceled())) {
        sim::Packet abort(REQ_ABORT);  // the driver drops the job it was writing
        host.plot(abort);
        sim::dialog_user_finish();
        out.status = PlotResult::CANCELED;
        out.message = "canceled";
        return out;
    }
    refused += sim::plot_finish(host).word0 == -1;
    sim::DialogRecord dialogs = sim::dialog_user_finish();
    if (refused) {
        out.message = "the driver refused " + std::to_string(refused) + " requests: " + console(host);
        return out;
    }
    for (size_t k = 0; k < dialogs.dialogs.size() && k < dialogs.results.size(); ++k)
        if (setup.plot_dialog && dialogs.dialogs[k] == "drivercfg2_spa" && dialogs.results[k] != 0) {
            out.message = "the plot-time dialog did not accept the job label";
            return out;
        }
    if (!dialogs.errors.empty()) {
        out.message = "the plot-time dialog failed: " + dialogs.errors.front();
        return out;
    }
    if (host.job_bytes == 0) {
        out.message = "the driver wrote no job";
        return out;
    }
    out.status = PlotResult::PRINTED;
    out.job = std::move(host.job);
    out.job_bytes = host.job_bytes;
    return out;
}

}  // namespace papp
