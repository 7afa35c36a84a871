/*
 * Builds a JobSummary from a job's items taken in order. SummaryBuilder keeps the polygon-mode
 * flag and the corner-mark state between calls, and sends each item to the HP-GL/2 or QDPX reader
 * by the language fixed when it was built. The stream overload reads without raster data, yet
 * still counts raster blocks, since their byte count is kept.
 */
#include "job_summary.h"

#include <cstdlib>

namespace job {

namespace {

// BP1,"label",2,copies or BP2,copies.
void read_begin_plot(const std::string& params, JobSummary& s) {
    // Label form: the label runs from after the opening quote to the next quote, and copies follow
    // the second comma after it; 1,"A",2,3 gives label "A" and copies 3.
    if (params.rfind("1,\"", 0) == 0) {
        size_t close = params.find('"', 3);
        if (close == std::string::npos) return;
        s.has_label = true;
        s.label = params.substr(3, close - 3);
        size_t comma = params.find(',', close);            // ,2,copies
        if (comma != std::string::npos) comma = params.find(',', comma + 1);
        if (comma != std::string::npos) s.copies = std::atoi(params.c_str() + comma + 1);
    } else if (params.rfind("2,", 0) == 0) {
        s.copies = std::atoi(params.c_str() + 2);
    }
}

void read_hpgl(const Item& it, JobSummary& s, bool& in_polygon) {
    // Steps while PM is 0 or 1 outline a polygon and are not counted as vectors.
    if (it.kind == Item::PE && !in_polygon) {
        for (const PeStep& step : it.steps) s.vectors += step.pen_down;
    } else if (it.kind == Item::HPGL) {
        if (it.mnemonic == "BP") read_begin_plot(it.params, s);
        else if (it.mnemonic == "PS") {
            std::vector<double> n = hpgl_numbers(it.params);
            // PS is in units of 1016 per inch: 48768 gives 48 in.
            if (n.size() >= 2) s.sheet_x_in = n[0] / 1016, s.sheet_y_in = n[1] / 1016;
        } else if (it.mnemonic == "PM") in_polygon = it.params == "0" || it.params == "1";
        else if (it.mnemonic == "FP") ++s.polygons;
    } else if (it.kind == Item::RTL && it.mnemonic == "*tR" && !s.image_dpi) {
        // Only the first resolution is kept, while image_dpi is still 0.
        s.image_dpi = std::atoi(it.params.c_str());
    }
}

void read_qdpx(const Item& it, JobSummary& s, CornerMarks& marks) {
    if (it.kind != Item::QDPX) return;
    // The page's corners draw nothing: counted apart, so that the job's vectors compare
    // with the host's.
    if (marks.take(it)) {
        ++s.corner_marks;
        return;
    }
    // Copies are decimal text in the record's bytes; a resolution code of 1 reads as 400 dpi, any
    // other code as 200 dpi.
    if (it.opcode == QDPX_JOB && it.sub == QDPX_COPIES) s.copies = std::atoi(it.data.c_str());
    else if (it.opcode == QDPX_JOB && it.sub == QDPX_RESOLUTION && it.data.size() >= 2 && !s.image_dpi)
        s.image_dpi = be_number(it.data, 0, 2) == 1 ? 400 : 200;
    else if (it.opcode == QDPX_LABEL && !it.words.empty() && it.data.size() >= 2) {
        s.has_label = true;
        // The label bytes follow a 2-byte prefix and words[0] gives their length; substr stops at
        // the end of the data if that length is larger.
        s.label = it.data.substr(2, static_cast<size_t>(it.words[0]));
    } else if (it.opcode == QDPX_ESCAPE && (it.sub == QDPX_POLYGON_16 || it.sub == QDPX_POLYGON_32)) ++s.polygons;
    else if (it.opcode == QDPX_SEGMENT_16 || it.opcode == QDPX_SEGMENT_32) ++s.vectors;
}

}  // namespace

bool is_raster_block(const Item& it) {
    return it.data_bytes > 0 && ((it.kind == Item::RTL && it.mnemonic == "*bW") ||
                                 (it.kind == Item::QDPX && it.opcode == QDPX_JOB && it.sub == QDPX_IMAGE_DATA));
}

void SummaryBuilder::add(const Item& it) {
    if (is_raster_block(it)) ++s_.raster_blocks;
    if (s_.language == Language::QDPX) read_qdpx(it, s_, marks_);
    else read_hpgl(it, s_, in_polygon_);
}

JobSummary summarize_job(const Job& job) {
    SummaryBuilder b(job.language);
    for (const Item& it : job.items) b.add(it);
    // Truncation is a property of the job, not of any item.
    b.summary().truncated = job.truncated;
    return b.summary();
}

JobSummary summarize_job(ByteSource& source) {
    ItemReader r(source, ReadOptions{false});
    SummaryBuilder b(r.language());
    Item it;
    while (r.next(it)) b.add(it);
    b.summary().truncated = r.truncated();
    return b.summary();
}

// Blocks are counted by where they start, so one that starts before `to` counts even if it runs
// past it.
size_t raster_blocks_between(const Job& job, uint64_t from, uint64_t to) {
    size_t n = 0;
    for (const Item& it : job.items)
        if (it.offset >= from && it.offset < to && is_raster_block(it)) ++n;
    return n;
}

}  // namespace job
