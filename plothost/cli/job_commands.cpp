// dump and preview: what a job will print.
#include <cstdio>

#include "commands.h"
#include "job/dump.h"
#include "job/job_reader.h"
#include "job/job_split.h"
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

// The jobs of a file (a multi-page plot writes several one after another), or the one
// --job names.
std::vector<std::pair<size_t, size_t>> jobs_of(const std::string& path, const std::string& bytes, int wanted) {
    std::vector<std::pair<size_t, size_t>> jobs = job::split_jobs(bytes);
    if (wanted == 0) return jobs;
    if (wanted > static_cast<int>(jobs.size()))
        throw Error(path + " holds " + std::to_string(jobs.size()) + (jobs.size() == 1 ? " job" : " jobs") + "; there is no job " + std::to_string(wanted), 2);
    return {jobs[static_cast<size_t>(wanted - 1)]};
}

int cmd_dump(const Options& o) {
    if (o.args.size() != 1) throw Error("needs one JOB file", 2);
    job::Job whole;
    std::string bytes = read_job_file(o.args[0], whole);
    std::vector<std::pair<size_t, size_t>> all = job::split_jobs(bytes), jobs = jobs_of(o.args[0], bytes, o.job);
    for (const auto& [begin, end] : jobs) {
        std::string one = bytes.substr(begin, end - begin);
        job::Job j = job::read_job(one);
        if (all.size() > 1) {
            size_t number = 1;
            while (all[number - 1].first != begin) ++number;
            std::printf("== job %zu of %zu: bytes %s to %s (offsets below count from the job's start)\n", number, all.size(),
                        hex_offset(begin).c_str(), hex_offset(end).c_str());
        }
        std::fputs(utf8(job::dump_job(one, j)).c_str(), stdout);
        if (j.truncated) throw Error(truncation_text(o.args[0], j) + (all.size() > 1 ? " of that job" : "") + "; the listing stops there");
    }
    return 0;
}

namespace {

// "sheet.png" -> "sheet-2.png": one picture per job of a file of several.
std::string numbered(const std::string& path, size_t k) {
    size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "-" + std::to_string(k);
    return path.substr(0, dot) + "-" + std::to_string(k) + path.substr(dot);
}

void preview_one(const Options& o, const std::string& bytes, const std::string& output, const std::string& name) {
    Output out(output, {o.args[0]});
    job::Job j = job::read_job(bytes);
    if (j.truncated) throw Error(truncation_text(name, j) + "; no preview written");
    job::PreviewStats st;
    job::Picture pic;
    try {
        pic = job::render_job(bytes, o.dpi, &st);
        out.write_with([&](const std::string& path) { job::write_png(pic, path); });
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(name + ": " + e.what());
    }
    std::FILE* report = out.to_stdout() ? stderr : stdout;
    std::fprintf(report, "%s: %d x %d pixels at %g dpi; %zu vectors, %zu polygons, %zu images\n", output.c_str(), pic.width, pic.height,
                 o.dpi, st.lines, st.polygons, st.images);
}

}  // namespace

int cmd_preview(const Options& o) {
    if (o.args.size() != 1 || o.output.empty()) throw Error("needs one JOB file and -o PNG", 2);
    if (!(o.dpi > 0)) throw Error("--dpi needs a number above 0", 2);
    job::Job whole;
    std::string bytes = read_job_file(o.args[0], whole);
    std::vector<std::pair<size_t, size_t>> jobs = jobs_of(o.args[0], bytes, o.job);
    if (jobs.size() == 1) {
        preview_one(o, bytes.substr(jobs[0].first, jobs[0].second - jobs[0].first), o.output,
                    o.args[0] + (o.job ? " job " + std::to_string(o.job) : ""));
        return 0;
    }
    // Several jobs: one picture each, named after -o with the job's number.
    if (o.output == "-") throw Error(o.args[0] + " holds " + std::to_string(jobs.size()) + " jobs: give --job N to preview one to standard output", 2);
    for (size_t k = 0; k < jobs.size(); ++k)
        Output check(numbered(o.output, k + 1), {o.args[0]});  // every name refused or accepted before any is written
    for (size_t k = 0; k < jobs.size(); ++k)
        preview_one(o, bytes.substr(jobs[k].first, jobs[k].second - jobs[k].first), numbered(o.output, k + 1),
                    o.args[0] + " job " + std::to_string(k + 1));
    return 0;
}

}  // namespace cli
