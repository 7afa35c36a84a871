// dump and preview: what a job will print. Both read the job as a stream, so a job of
// any length is listed or drawn in bounded memory.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"
#include "job/dump.h"
#include "job/job_reader.h"
#include "job/preview.h"
#include "platform/input_file.h"
#include "progress.h"

namespace cli {

namespace {

// A job file opened and recognised: empty files and files of no known language are
// refused before anything is listed or drawn.
void check_job_file(const std::string& path, job::ByteSource& source) {
    if (source.size() == 0) throw Error(path + " is empty; it is not a printer job");
    if (job::ItemReader(source, job::ReadOptions{false}).language() == job::Language::UNKNOWN) {
        std::string head(static_cast<size_t>(std::min<uint64_t>(16, source.size())), '\0');
        head.resize(source.read_at(0, head.data(), head.size()));
        throw Error(path + " is neither PJL nor QDPX (it starts with " + quoted(head, 16) + ")");
    }
}

// A preview is a PNG: a name asking for another kind of picture (x.jpg) is refused rather
// than given PNG bytes under it. A name without an extension, or "-", takes PNG.
bool names_png(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 || dot + 1 == path.size()) return true;
    std::string ext = path.substr(dot + 1);
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext == "png";
}


// The jobs of a file (a multi-page plot writes several one after another), or the one
// --job names.
std::vector<job::JobSpan> jobs_of(const std::string& path, const std::vector<job::JobSpan>& all, int wanted) {
    if (wanted == 0) return all;
    if (wanted < 0 || static_cast<size_t>(wanted) > all.size())
        throw Error(path + " holds " + std::to_string(all.size()) + (all.size() == 1 ? " job" : " jobs") + "; there is no job " +
                        std::to_string(wanted),
                    2);
    return {all[static_cast<size_t>(wanted - 1)]};
}

size_t job_number(const std::vector<job::JobSpan>& all, const job::JobSpan& span) {
    size_t number = 1;
    while (number < all.size() && all[number - 1].begin != span.begin) ++number;
    return number;
}

// "sheet.png" -> "sheet-2.png": one picture per job of a file of several.
std::string numbered(const std::string& path, size_t k) {
    size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "-" + std::to_string(k);
    return path.substr(0, dot) + "-" + std::to_string(k) + path.substr(dot);
}

// One job drawn to one picture; `name` says which job in messages.
void preview_one(const Options& o, job::ByteSource& source, Output& out, const std::string& output, const std::string& name) {
    {
        // A job that does not end as a job ends is refused before anything is drawn; this
        // pass passes over raster data.
        job::ItemReader r(source, job::ReadOptions{false});
        job::Item it;
        while (r.next(it)) {
        }
        const std::string problem = job::ending_problem(r);
        if (!problem.empty()) throw Error(name + " " + problem + "; no preview written");
    }
    job::PreviewStats st;
    job::Picture pic;
    try {
        Progress progress("preview", o.quiet);
        pic = job::render_job(source, o.dpi, &st, [&](uint64_t done, uint64_t total) { progress.update(done, total); });
        progress.finish();
        out.write_with([&](const std::string& path) { job::write_png(pic, path); });
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(name + ": " + e.what());
    }
    std::FILE* report = out.to_stdout() ? stderr : stdout;
    std::fprintf(report, "%s: %d x %d pixels at %g dpi; %zu vectors, %zu polygons, %zu images\n", output.c_str(), pic.width, pic.height,
                 o.dpi, st.lines, st.polygons, st.images);
    if (st.unread_blocks)
        std::fprintf(stderr, "plothost: warning: %zu raster blocks of %s are over %u MiB and are not drawn\n", st.unread_blocks,
                     name.c_str(), static_cast<unsigned>(job::k_max_item_data >> 20));
}

}  // namespace

int cmd_dump(const Options& o) {
    if (o.args.size() != 1) throw Error("needs one JOB file", 2);
    platform::InputFile file(o.args[0], "a printer job");
    job::FileSource source(file);
    check_job_file(o.args[0], source);
    const std::vector<job::JobSpan> all = job::find_jobs(source);
    for (const job::JobSpan& span : jobs_of(o.args[0], all, o.job)) {
        job::RangeSource one(source, span.begin, span.end);
        if (all.size() > 1) {
            std::printf("== job %zu of %zu: bytes %s to %s (offsets below count from the job's start)\n", job_number(all, span),
                        all.size(), job::offset_text(span.begin).c_str(), job::offset_text(span.end).c_str());
        }
        Progress progress("dump", o.quiet);
        job::DumpResult r = job::dump_job(
            one,
            [&](const std::string& text) {
                progress.finish();
                std::fputs(utf8(text).c_str(), stdout);
            },
            [&](uint64_t done, uint64_t total) { progress.update(done, total); });
        progress.finish();
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw Error("cannot write the listing to standard output: " + std::string(std::strerror(errno)));
        if (!r.problem.empty())
            throw Error(o.args[0] + (all.size() > 1 ? " job " + std::to_string(job_number(all, span)) : "") + " " + r.problem +
                        "; the listing stops there");
    }
    return 0;
}

int cmd_preview(const Options& o) {
    if (o.args.size() != 1 || o.output.empty()) throw Error("needs one JOB file and -o PNG", 2);
    if (!(o.dpi > 0)) throw Error("--dpi needs a number above 0", 2);
    Output(o.output, {o.args[0]});  // the job itself, a folder, a read-only file: refused first
    if (!names_png(o.output)) throw Error("-o " + o.output + ": preview writes PNG pictures only; name the output NAME.png", 2);
    platform::InputFile file(o.args[0], "a printer job");
    job::FileSource source(file);
    check_job_file(o.args[0], source);
    const std::vector<job::JobSpan> all = job::find_jobs(source);
    const std::vector<job::JobSpan> jobs = jobs_of(o.args[0], all, o.job);
    if (jobs.size() == 1) {
        Output out(o.output, {o.args[0]});
        job::RangeSource one(source, jobs[0].begin, jobs[0].end);
        preview_one(o, one, out, o.output, o.args[0] + (all.size() > 1 ? " job " + std::to_string(job_number(all, jobs[0])) : ""));
        return 0;
    }
    // Several jobs: one picture each, named after -o with the job's number.
    if (o.output == "-")
        throw Error(o.args[0] + " holds " + std::to_string(jobs.size()) + " jobs: give --job N to preview one to standard output", 2);
    std::vector<Output> outs;
    outs.reserve(jobs.size());
    for (size_t k = 0; k < jobs.size(); ++k) outs.emplace_back(numbered(o.output, k + 1), std::vector<std::string>{o.args[0]});  // every name checked before any is written
    for (size_t k = 0; k < jobs.size(); ++k) {
        job::RangeSource one(source, jobs[k].begin, jobs[k].end);
        preview_one(o, one, outs[k], numbered(o.output, k + 1), o.args[0] + " job " + std::to_string(k + 1));
    }
    return 0;
}

const Command k_dump = {
    "dump", {"JOB"},
    {"--job", "--quiet"},
    "  Lists a printer job: PJL lines, HP-GL/2 instructions with polyline numbers as\n"
    "  absolute device coordinates, HP-RTL raster blocks with the rows that decode,\n"
    "  QDPX records by opcode. A job of any length is read as a stream; on a terminal\n"
    "  a long one shows its progress on standard error (--quiet: never). A file of\n"
    "  several jobs (a multi-page plot) is listed job by job, or only job --job N.\n",
    cmd_dump};

const Command k_preview = {
    "preview", {"JOB"},
    {"!-o PNG", "--dpi", "--job", "--quiet"},
    "  Draws the sheet a job of either language prints (default 50 dpi); a long roll\n"
    "  needs a low --dpi (the picture has at most 100 million pixels). On a terminal a\n"
    "  long job shows its progress on standard error (--quiet: never). A file of several\n"
    "  jobs gives one picture each (PNG-1.png, PNG-2.png, ...), or only job --job N.\n",
    cmd_preview};

}  // namespace cli
