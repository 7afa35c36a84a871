// What a printer job carries, read back from its bytes: the figures plothost reports after
// a plot, so that the summary states what was written rather than what was asked for.
#pragma once
#include <cstddef>
#include <string>

#include "job_reader.h"

namespace job {

struct JobSummary {
    Language language = Language::UNKNOWN;
    double sheet_x_in = 0, sheet_y_in = 0;  // HP-GL/2 plot size (PS); 0 when absent
    int image_dpi = 0;                      // the first raster resolution; 0 without images
    int copies = 0;                         // 0 when the job names none
    bool has_label = false;
    std::string label;                      // as written (Windows-1252)
    size_t vectors = 0;                     // pen-down segments outside polygons
    size_t corner_marks = 0;                // QDPX: the page's corner marks (not in `vectors`)
    size_t polygons = 0;                    // filled polygons
    size_t raster_blocks = 0;               // blocks of image data
    bool truncated = false;
};

// Takes a job's items one at a time, in order.
class SummaryBuilder {
public:
    explicit SummaryBuilder(Language language) { s_.language = language; }
    void add(const Item& item);
    JobSummary& summary() { return s_; }

private:
    JobSummary s_;
    bool in_polygon_ = false;
    CornerMarks marks_;
};

JobSummary summarize_job(const Job& job);
// Reads the job as a stream, passing over its raster data.
JobSummary summarize_job(ByteSource& source);

// A block of image data: RTL or QDPX, with at least one byte.
bool is_raster_block(const Item& item);

// Blocks of image data that start within [from, to) of the job.
size_t raster_blocks_between(const Job& job, uint64_t from, uint64_t to);

}  // namespace job
