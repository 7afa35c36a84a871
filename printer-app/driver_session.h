// One plot through the driver linked into this process, as the CAD host runs it: the
// stored configuration with the job's settings, the plot area the driver reports, the
// drawing's requests, the job label typed into the plot-time dialog, and the job bytes.
//
// The driver's state and the headless dialog layer are process-wide, and PAPPL runs each
// printer's jobs on threads of their own: one plot at a time runs in this process, under
// one lock (plot_drawing takes it for the whole session).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "session/config_session.h"

namespace papp {

struct PlotJob {
    std::vector<std::string> settings;  // "NAME=VALUE" by plothost's setting names
    std::string label;                  // typed into the plot-time dialog; "" for none
    // Makes the drawing once the plot area is known; throws drawing::DrawingError.
    std::function<drawing::Drawing(const sim::ConfiguredArea&)> make_drawing;
    std::function<bool()> canceled;     // polled between requests
    // Where the job goes as the driver writes it, so a plot of any length is never held in
    // memory; false when it cannot take the bytes (the driver is told the write failed).
    // Without one the job is kept in PlotResult::job.
    std::function<bool(const char* bytes, size_t n)> sink;
};

struct PlotResult {
    enum Status { PRINTED, CANCELED, BAD_SETTINGS, BAD_DOCUMENT, DRIVER_FAILED } status = DRIVER_FAILED;
    std::string job;      // the printer job (PRINTED, when the PlotJob has no sink)
    uint64_t job_bytes = 0;  // what the driver wrote (PRINTED)
    std::string message;  // one line saying what went wrong, or what was left out
    std::vector<std::string> notes;  // what the job does not carry that was asked for
};

PlotResult plot_drawing(const PlotJob& job);

// The record a printer starts from: what the driver stores for a plotter configured with
// its defaults, with `settings` applied. Throws std::runtime_error naming a bad setting.
std::string default_record(const std::vector<std::string>& settings = {});

// Reads "NAME" of a stored record by plothost's field names.
long record_value(const std::string& record, const std::string& field);

}  // namespace papp
