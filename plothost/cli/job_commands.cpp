// dump and preview: what a job will print.
#include <cstdio>

#include "commands.h"
#include "job/dump.h"
#include "job/job_reader.h"
#include "job/preview.h"

namespace cli {

namespace {

std::string hex_offset(size_t at) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%zX", at);
    return b;
}

// A job file read and recognised: empty files and files of no known language are refused
// before anything is listed or drawn.
std::string read_job_file(const std::string& path, job::Job& j) {
    std::string bytes = read_input(path, "a printer job", k_max_job);
    if (bytes.empty()) throw Error(path + " is empty; it is not a printer job");
    j = job::read_job(bytes);
    if (j.language == job::Language::UNKNOWN)
        throw Error(path + " is neither PJL nor QDPX (it starts with " + quoted(bytes.substr(0, 16), 16) + ")");
    return bytes;
}

std::string truncation_text(const std::string& path, const job::Job& j) {
    return path + " is cut short at offset " + hex_offset(j.truncated_at) + " (that item " + j.truncation + ")";
}

}  // namespace

int cmd_dump(const Options& o) {
    if (o.args.size() != 1) throw Error("needs one JOB file", 2);
    job::Job j;
    std::string bytes = read_job_file(o.args[0], j);
    std::fputs(utf8(job::dump_job(bytes, j)).c_str(), stdout);
    if (j.truncated) throw Error(truncation_text(o.args[0], j) + "; the listing stops there");
    return 0;
}

int cmd_preview(const Options& o) {
    if (o.args.size() != 1 || o.output.empty()) throw Error("needs one JOB file and -o PNG", 2);
    if (!(o.dpi > 0)) throw Error("--dpi needs a number above 0", 2);
    Output out(o.output, {o.args[0]});
    job::Job j;
    std::string bytes = read_job_file(o.args[0], j);
    if (j.truncated) throw Error(truncation_text(o.args[0], j) + "; no preview written");
    job::PreviewStats st;
    job::Picture pic;
    try {
        pic = job::render_job(bytes, o.dpi, &st);
        out.write_with([&](const std::string& path) { job::write_png(pic, path); });
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(o.args[0] + ": " + e.what());
    }
    std::FILE* report = out.to_stdout() ? stderr : stdout;
    std::fprintf(report, "%s: %d x %d pixels at %g dpi; %zu vectors, %zu polygons, %zu images\n", o.output.c_str(), pic.width, pic.height,
                 o.dpi, st.lines, st.polygons, st.images);
    return 0;
}

const Command k_dump = {
    "dump", {"JOB"},
    {},
    "  Lists a printer job: PJL lines, HP-GL/2 instructions with polyline numbers as\n"
    "  absolute device coordinates, HP-RTL raster blocks with the rows that decode,\n"
    "  QDPX records by opcode.\n",
    cmd_dump};

const Command k_preview = {
    "preview", {"JOB"},
    {"!-o PNG", "--dpi"},
    "  Draws the sheet a job of either language prints (default 50 dpi).\n",
    cmd_preview};

}  // namespace cli
