// dump and preview: what a job will print. Both read the job as a stream, so a job of
// any length is listed or drawn in bounded memory.
#include <cstdio>

#include "commands.h"
#include "job/dump.h"
#include "job/job_reader.h"
#include "job/preview.h"
#include "platform/input_file.h"
#include "progress.h"

namespace cli {

namespace {

std::string hex_offset(uint64_t at) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[at & 15]);
        at >>= 4;
    } while (at);
    return "0x" + digits;
}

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

std::string truncation_text(const std::string& path, uint64_t at, const std::string& truncation) {
    return path + " is cut short at offset " + hex_offset(at) + " (that item " + truncation + ")";
}

}  // namespace

int cmd_dump(const Options& o) {
    if (o.args.size() != 1) throw Error("needs one JOB file", 2);
    platform::InputFile file(o.args[0], "a printer job");
    job::FileSource source(file);
    check_job_file(o.args[0], source);
    Progress progress("dump", o.quiet);
    job::DumpResult r = job::dump_job(
        source,
        [&](const std::string& text) {
            progress.finish();
            std::fputs(utf8(text).c_str(), stdout);
        },
        [&](uint64_t done, uint64_t total) { progress.update(done, total); });
    progress.finish();
    if (std::fflush(stdout) != 0) throw Error("cannot write the listing to standard output");
    if (r.truncated) throw Error(truncation_text(o.args[0], r.truncated_at, r.truncation) + "; the listing stops there");
    return 0;
}

int cmd_preview(const Options& o) {
    if (o.args.size() != 1 || o.output.empty()) throw Error("needs one JOB file and -o PNG", 2);
    if (!(o.dpi > 0)) throw Error("--dpi needs a number above 0", 2);
    Output out(o.output, {o.args[0]});
    platform::InputFile file(o.args[0], "a printer job");
    job::FileSource source(file);
    check_job_file(o.args[0], source);
    {
        // A cut job is refused before anything is drawn; this pass passes over raster data.
        job::ItemReader r(source, job::ReadOptions{false});
        job::Item it;
        while (r.next(it)) {
        }
        if (r.truncated()) throw Error(truncation_text(o.args[0], r.truncated_at(), r.truncation()) + "; no preview written");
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
        throw Error(o.args[0] + ": " + e.what());
    }
    std::FILE* report = out.to_stdout() ? stderr : stdout;
    std::fprintf(report, "%s: %d x %d pixels at %g dpi; %zu vectors, %zu polygons, %zu images\n", o.output.c_str(), pic.width, pic.height,
                 o.dpi, st.lines, st.polygons, st.images);
    if (st.unread_blocks)
        std::fprintf(stderr, "plothost: warning: %zu raster blocks of %s are over %u MiB and are not drawn\n", st.unread_blocks,
                     o.args[0].c_str(), static_cast<unsigned>(job::k_max_item_data >> 20));
    return 0;
}

const Command k_dump = {
    "dump", {"JOB"},
    {"--quiet"},
    "  Lists a printer job: PJL lines, HP-GL/2 instructions with polyline numbers as\n"
    "  absolute device coordinates, HP-RTL raster blocks with the rows that decode,\n"
    "  QDPX records by opcode. A job of any length is read as a stream; on a terminal\n"
    "  a long one shows its progress on standard error (--quiet: never).\n",
    cmd_dump};

const Command k_preview = {
    "preview", {"JOB"},
    {"!-o PNG", "--dpi", "--quiet"},
    "  Draws the sheet a job of either language prints (default 50 dpi); a long roll\n"
    "  needs a low --dpi (the picture has at most 100 million pixels). On a terminal a\n"
    "  long job shows its progress on standard error (--quiet: never).\n",
    cmd_preview};

}  // namespace cli
