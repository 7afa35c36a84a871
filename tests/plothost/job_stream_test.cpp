// Jobs read as streams: from files in small pieces, past 4 GiB, several to a file, and the
// host's job sink. The reader over memory and over a file must give the same items.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "inputs/draw/draw_file.h"
#include "job/dump.h"
#include "job/job_reader.h"
#include "job/job_summary.h"
#include "job/preview.h"
#include "platform/file_io.h"
#include "platform/input_file.h"
#include "plot_run.h"

namespace {

// Bytes back from a golden hex listing (golden.h writes them).
std::string golden_bytes(const std::string& name) {
    std::ifstream in(std::string(WFDRV_TEST_DATA) + "/" + name);
    std::string line, bytes;
    while (std::getline(in, line)) {
        std::istringstream fields(line.substr(0, line.find('|')));
        std::string word;
        fields >> word;  // the offset
        while (fields >> word) bytes += static_cast<char>(std::stoi(word, nullptr, 16));
    }
    return bytes;
}

// A source that hands out a few bytes a call and never its memory: every window refill
// and every item that spans pieces is exercised.
class ChoppySource : public job::ByteSource {
public:
    explicit ChoppySource(const std::string& b, size_t piece = 7) : b_(b), piece_(piece) {}
    uint64_t size() const override { return b_.size(); }
    size_t read_at(uint64_t offset, void* out, size_t n) override {
        if (offset >= b_.size()) return 0;
        n = std::min({n, piece_, b_.size() - static_cast<size_t>(offset)});
        std::memcpy(out, b_.data() + offset, n);
        return n;
    }

private:
    const std::string& b_;
    size_t piece_;
};

std::string stream_dump(job::ByteSource& src) {
    std::string out;
    job::dump_job(src, [&](const std::string& text) { out += text; });
    return out;
}

const char* const k_goldens[] = {"plot_default_earch.hex", "plot_label_copies_finisher.hex", "plot_qdpx_32bit.hex",
                                 "plot_custom_length_divisor2.hex"};

TEST(JobStream, PiecesGiveTheSameItemsAsMemory) {
    for (const char* name : k_goldens) {
        const std::string bytes = golden_bytes(name);
        ASSERT_GT(bytes.size(), 1000u) << name;
        const job::Job whole = job::read_job(bytes);
        ChoppySource choppy(bytes);
        const job::Job pieces = job::read_job(choppy);
        ASSERT_EQ(pieces.items.size(), whole.items.size()) << name;
        for (size_t k = 0; k < whole.items.size(); ++k) {
            const job::Item &a = whole.items[k], &b = pieces.items[k];
            ASSERT_TRUE(a.offset == b.offset && a.length == b.length && a.kind == b.kind && a.mnemonic == b.mnemonic &&
                        a.params == b.params && a.data == b.data && a.words == b.words && a.steps.size() == b.steps.size())
                << name << " item " << k << " at " << a.offset;
        }
        EXPECT_EQ(stream_dump(choppy), job::dump_job(bytes)) << name;
        // The summary passes over raster data but still counts every block.
        const job::JobSummary s = job::summarize_job(choppy), m = job::summarize_job(whole);
        EXPECT_EQ(s.raster_blocks, m.raster_blocks) << name;
        EXPECT_EQ(s.vectors, m.vectors) << name;
        EXPECT_EQ(s.polygons, m.polygons) << name;
        EXPECT_EQ(s.label, m.label) << name;
        // And the preview draws the same picture from pieces.
        job::Picture p = job::render_job(choppy, 20), q = job::render_job(bytes, 20);
        EXPECT_TRUE(p.width == q.width && p.height == q.height && p.grey == q.grey) << name;
    }
}

TEST(JobStream, CutJobsReportTheSameFromPieces) {
    const std::string whole = golden_bytes("plot_qdpx_32bit.hex");
    for (size_t cut : {whole.size() - 3, whole.size() / 2, size_t{5}}) {
        const std::string part = whole.substr(0, cut);
        ChoppySource choppy(part, 3);
        const job::Job a = job::read_job(part), b = job::read_job(choppy);
        EXPECT_EQ(a.truncated, b.truncated) << cut;
        EXPECT_EQ(a.truncated_at, b.truncated_at) << cut;
        EXPECT_EQ(a.truncation, b.truncation) << cut;
        EXPECT_EQ(stream_dump(choppy), job::dump_job(part)) << cut;
    }
}

TEST(JobStream, FindsEachJobOfAFile) {
    for (const auto& pair : {std::pair{"plot_default_earch.hex", "plot_label_copies_finisher.hex"},
                             std::pair{"plot_qdpx_32bit.hex", "plot_qdpx_32bit.hex"}}) {
        const std::string first = golden_bytes(pair.first), second = golden_bytes(pair.second);
        const std::string both = first + second;
        job::MemorySource src(both);
        std::vector<job::JobSpan> spans = job::find_jobs(src);
        ASSERT_EQ(spans.size(), 2u) << pair.first;
        EXPECT_EQ(spans[0].begin, 0u);
        EXPECT_EQ(spans[0].end, first.size()) << pair.first;  // the closing CR LF belongs to the first
        EXPECT_EQ(spans[1].end, both.size());
        // The second job read on its own lists as it does alone.
        job::RangeSource second_src(src, spans[1].begin, spans[1].end);
        EXPECT_EQ(stream_dump(second_src), job::dump_job(second)) << pair.second;
        job::MemorySource alone(first);
        std::vector<job::JobSpan> one = job::find_jobs(alone);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].end, first.size());
    }
}

// A sparse file: `head`, a hole of zeros inside a raster block, then `tail`, so that the
// tail lies past 4 GiB. Empty when the filesystem cannot hold one (the test then skips).
std::string sparse_job(const std::string& head, uint64_t hole, const std::string& tail) {
    char name[] = "/tmp/job_stream_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return "";
    bool ok = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
              ftruncate(fd, static_cast<off_t>(head.size() + hole)) == 0 && lseek(fd, 0, SEEK_END) >= 0 &&
              write(fd, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size());
    struct stat st;
    ok = ok && fstat(fd, &st) == 0 && st.st_blocks < 2048 * 1024;  // under 1 GB on disk: it is sparse
    close(fd);
    if (!ok) {
        unlink(name);
        return "";
    }
    return name;
}

std::string be32(uint32_t v) { return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)}; }

TEST(JobStream, OffsetsPastFourGibibytesAreReadAndListed) {
    const uint64_t hole = (uint64_t{1} << 32) + 100;  // the raster data: more than 32 bits can count
    struct Case {
        const char* what;
        std::string head;
        uint64_t gap;  // the hole: raster data
        std::string tail, tail_line;
        uint64_t tail_item;  // where the listed item starts within the tail
        uint64_t blocks;
    } cases[] = {
        {"HP-GL/2",
         "\x1b%-12345X@PJL ENTER LANGUAGE=HPGL2\r\n\x1b%0B;IN;PS48768,36576IP0,0,48768,36576;\x1b%0A\x1b*b" + std::to_string(hole) + "W",
         hole, "\x1b*rC\x1b%0BPG;\x1b%-12345X\r\n", "  RTL   ESC*rC  end raster", 0, 1},
        // QDPX counts raster data in 32 bits: a block of almost 2^32 bytes, then a small one.
        {"QDPX", std::string("\x9B\x5E\x00\x02\x00\x02\x9B\x5C", 8) + be32(0xFFFFFFF0u), 0xFFFFFFF0u,
         std::string("\x9B\x5C", 2) + be32(100) + std::string(100, '\0') + std::string("\x9B\x5E\x00\x02\x00\x00", 6),
         "  QDPX  9B 5E  job / transparency mode", 106, 2},
    };
    for (const Case& c : cases) {
        const std::string& tail = c.tail;
        const uint64_t gap = c.gap;
        const std::string path = sparse_job(c.head, gap, tail);
        if (path.empty()) GTEST_SKIP() << "this filesystem cannot hold a sparse file over 4 GiB";
        platform::InputFile file(path, "a printer job");
        job::FileSource src(file);
        ASSERT_EQ(src.size(), c.head.size() + gap + tail.size()) << c.what;
        const std::string listing = stream_dump(src);
        const uint64_t tail_at = c.head.size() + gap + c.tail_item;
        ASSERT_GT(tail_at, uint64_t{1} << 32);
        char offset[32];
        std::snprintf(offset, sizeof offset, "%09llX", static_cast<unsigned long long>(tail_at));
        EXPECT_NE(listing.find(std::string(offset) + c.tail_line), std::string::npos) << c.what << "\n" << listing;
        EXPECT_NE(listing.find("too large to read"), std::string::npos) << c.what;
        EXPECT_EQ(listing.find("cut short"), std::string::npos) << c.what;
        EXPECT_EQ(job::summarize_job(src).raster_blocks, c.blocks) << c.what;
        EXPECT_FALSE(job::summarize_job(src).truncated) << c.what;
        std::vector<job::JobSpan> spans = job::find_jobs(src);
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].end, src.size());
        unlink(path.c_str());
    }
}

TEST(JobStream, CutShortPastFourGibibytesSaysTheSizes) {
    const std::string head = std::string("\x9B\x5E\x00\x02\x00\x02\x9B\x5C", 8) + be32(0xFFFFFFF0u);
    const std::string path = sparse_job(head, 0xF0000000u, "");
    if (path.empty()) GTEST_SKIP() << "this filesystem cannot hold a sparse file";
    platform::InputFile file(path, "a printer job");
    job::FileSource src(file);
    job::ItemReader r(src);
    job::Item it;
    while (r.next(it)) {
    }
    EXPECT_TRUE(r.truncated());
    EXPECT_EQ(r.truncated_at(), 6u);
    EXPECT_EQ(r.truncation(), "needs 4294967286 bytes, 4026531846 are left");
    unlink(path.c_str());
}

TEST(JobStream, LargeJobsAreNotCalledSomethingElse) {
    // The size limit of inputs read whole names itself and the size, never the kind of file.
    const std::string path = sparse_job("x", 300 << 20, "");
    if (path.empty()) GTEST_SKIP();
    try {
        platform::check_input(path, "a printer job", size_t{256} << 20);
        ADD_FAILURE() << "no limit";
    } catch (const platform::Error& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find("it is not"), std::string::npos) << what;
        EXPECT_NE(what.find("256 MB"), std::string::npos) << what;
        EXPECT_NE(what.find("314572801 bytes"), std::string::npos) << what;
    }
    // A job file has no such limit.
    platform::InputFile file(path, "a printer job");
    EXPECT_EQ(file.size(), (uint64_t{300} << 20) + 1);
    unlink(path.c_str());
}

TEST(JobStream, PreviewLimitSaysWhichAndTheSizes) {
    const std::string bytes = golden_bytes("plot_default_earch.hex");
    try {
        job::render_job(bytes, 1200);
        ADD_FAILURE() << "no limit";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        const std::string said = "the sheet is 57600 x 43200 pixels at 1200 dpi, more than the 100000000 pixels a preview may have; use --dpi ";
        ASSERT_EQ(what.substr(0, said.size()), said);
        // The resolution it advises fits (the E-arch sheet is 48 x 36 in), and a little more does not.
        const double dpi = std::strtod(what.c_str() + said.size(), nullptr);
        EXPECT_LE(std::ceil(48 * dpi) * std::ceil(36 * dpi), 1e8) << what;
        EXPECT_GT(std::ceil(48 * (dpi + 0.2)) * std::ceil(36 * (dpi + 0.2)), 1e8) << what;
    }
}

// The host's sink takes the job as the driver writes it: the same bytes as host.job,
// counted in 64 bits, and a sink that cannot take them fails the driver's write.
TEST(HostJobSink, TakesTheJobAsWritten) {
    const sim::ConfigStore store = stored_record();
    sim::PlotSetup setup;
    setup.resolution = configured_resolution(store);
    const DrawingRequests sample = drawing_requests(drawing::sample_drawing(), setup.resolution);
    const PlotRun plain = run_plot(store, setup, sample.items);
    ASSERT_GT(plain.job.size(), 10000u);
    std::string sunk;
    uint64_t counted = 0;
    const PlotRun sinking = run_plot(store, setup, sample.items, [&](sim::Host& h) {
        h.job_sink = [&](const char* b, size_t n) {
            sunk.append(b, n);
            counted = h.job_bytes + n;
            return true;
        };
    });
    EXPECT_TRUE(sinking.job.empty());
    EXPECT_EQ(sunk, plain.job);
    EXPECT_EQ(counted, plain.job.size());
    for (const std::string& piece : sinking.write_pieces) EXPECT_TRUE(piece.empty());  // no second copy of the job

    // A sink that fails from its third call on: the driver sees its write fail.
    int calls = 0;
    const PlotRun failing = run_plot(store, setup, sample.items, [&](sim::Host& h) {
        h.job_sink = [&](const char*, size_t) { return ++calls < 3; };
    });
    EXPECT_NE(failing.latch, 0);
    EXPECT_GE(calls, 3);
}

}  // namespace
