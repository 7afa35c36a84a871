// Images larger than the memory budget stream: each band is halftoned into a band-sized
// buffer and sent when its last row is stored. Whole plots are run twice, once with the
// budget in force and once with a budget of one byte, so that both paths work on the same
// images; a small block limit gives small images many bands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/alloc.h"
#include "host/message_table.h"
#include "plot_run.h"
#include "raster/raster_output.h"
#include "raster_stream.h"
#include "session/record/record_fields.h"

namespace {

using namespace sim;

constexpr int32_t SMALL_BLOCKS = 4096;  // bands of 32 rows for anything but a sliver

struct Language {
    const char* name;
    std::vector<const char*> edits;
    double resolution;  // host units per inch; 0: what the record reports
};
// Both languages and both fetch orders; the last two replicate each pixel 2 x 2 (the
// 3 m roll plotted at 508 units per inch), QDPX at 200 dpi scales its placement.
const Language k_languages[] = {
    {"HpglColumns600", {"output_flags=0x1100"}, 0},
    {"QdpxColumns600", {"output_flags=0x1140"}, 0},
    {"HpglRows300", {"paper_index=23", "custom_length_mm=500", "output_flags=0x0400"}, 0},
    {"QdpxRows400", {"paper_index=23", "custom_length_mm=500", "output_flags=0x0240"}, 0},
    {"HpglDivisor2", {"paper_index=23", "custom_length_mm=3000", "output_flags=0x1400"}, 508},
    {"QdpxDivisor2At200", {"paper_index=23", "custom_length_mm=3000", "output_flags=0x1840"}, 508},
};

bool is_qdpx(const ConfigStore& s) { return s.record[30] & 0x40; }

const Picture& colour() {
    static const Picture p = synthetic_colour(61, 47);
    return p;
}
const Picture& mono() {
    static const Picture p = synthetic_monochrome(53, 41);
    return p;
}

ImageSpec frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t transparent) {
    ImageSpec s;
    s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1, s.transparent = transparent;
    return s;
}

// A vector, an opaque colour image, a transparent monochrome one and a transparent colour
// one, each produced by the request after it.
std::vector<PlotItem> drawing(ReplyFaults faults = {}) {
    return {
        op_pen(2), op_move(500, 500), op_draw(5000, 600),
        PlotItem(&colour(), frame(1000, 1000, 1400, 1300, 0), faults),
        op_pen(3),
        PlotItem(&mono(), frame(2000, 1500, 2250, 1700, 1)),
        op_move(700, 700),
        PlotItem(&colour(), frame(3000, 500, 3200, 900, 1)),
        op_draw(6000, 6000),
    };
}

class StreamingTest : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        store = stored_record({});
        for (const char* edit : GetParam().edits) record_assign(store.record, edit, RecordEdit::raw);
        setup.resolution = GetParam().resolution;
    }
    PlotRun plot(const std::vector<PlotItem>& d, int32_t budget, int32_t block_limit, const PlotArming& arm = {}) {
        return run_plot(store, setup, d, [=](Host& h) {
            raster_set_limits(budget, block_limit);
            if (arm) arm(h);
        });
    }
    bool qdpx() const { return is_qdpx(store); }
    ConfigStore store;
    PlotSetup setup;
};

void expect_same_host_calls(const PlotRun& whole, const PlotRun& streamed) {
    ASSERT_EQ(streamed.images.size(), whole.images.size());
    for (size_t i = 0; i < whole.images.size(); ++i) {
        EXPECT_EQ(streamed.images[i].fetches, whole.images[i].fetches) << "image " << i;
        EXPECT_EQ(streamed.images[i].first_line, whole.images[i].first_line) << "image " << i;
        EXPECT_EQ(streamed.images[i].releases, whole.images[i].releases) << "image " << i;
    }
    EXPECT_EQ(streamed.blocks_left, 0);
    EXPECT_TRUE(streamed.console.empty());
}

// The heights of the blocks a job sends, in order.
std::vector<int32_t> block_heights(const std::string& job, bool qdpx) {
    std::vector<int32_t> heights;
    if (!qdpx) {
        for (const std::string& c : split_rtl(job).commands)
            if (c.size() > 4 && c.compare(0, 3, "E*r") == 0 && c.back() == 'T') heights.push_back(std::stoi(c.substr(3)));
        return heights;
    }
    // The placement record of each data block: 9B 5F 00 1A, x, y, w, h; the background
    // patch's (source 32 x 1) is skipped.
    for (size_t i = 0; i + 22 <= job.size(); ++i) {
        if (static_cast<uint8_t>(job[i]) != 0x9B || job[i + 1] != 0x5F || job[i + 3] != 0x1A) continue;
        auto be = [&](size_t at) {
            const auto* u = reinterpret_cast<const uint8_t*>(job.data() + at);
            return static_cast<int32_t>(u[0] << 24 | u[1] << 16 | u[2] << 8 | u[3]);
        };
        if (be(i + 12) == 32 && be(i + 16) == 1) continue;
        heights.push_back(be(i + 16));
        i += 29;
    }
    return heights;
}

// Whole images and banded ones, opaque and transparent, colour and monochrome: the
// streamed job is the whole path's, byte for byte, and the host is asked for the same lines.
TEST_P(StreamingTest, SendsTheWholePathsBytes) {
    for (int32_t block_limit : {0, SMALL_BLOCKS}) {
        SCOPED_TRACE(block_limit ? "banded" : "one block per image");
        const PlotRun whole = plot(drawing(), 0, block_limit);
        EXPECT_FALSE(g_raster.streaming);
        const size_t blocks = block_heights(whole.job, qdpx()).size();
        if (block_limit) EXPECT_GT(blocks, 6u) << "every image in several bands";
        else EXPECT_EQ(blocks, 3u);
        // A band's code kept whole in the chunk, and counted then coded again through a
        // chunk far smaller than it.
        for (int32_t chunk : {0, 64}) {
            SCOPED_TRACE(chunk ? "two passes" : "kept");
            const PlotRun streamed = plot(drawing(), 1, block_limit, [chunk, block_limit](Host&) {
                raster_set_limits(1, block_limit, chunk);
            });
            EXPECT_TRUE(g_raster.streaming);
            EXPECT_TRUE(streamed.job == whole.job) << "the streamed job differs";
            expect_same_host_calls(whole, streamed);
            if (chunk) {
                EXPECT_GT(streamed.write_pieces.size(), whole.write_pieces.size()) << "the code went out in pieces";
            } else {
                EXPECT_EQ(streamed.write_pieces, whole.write_pieces) << "a kept band goes out in the same writes";
            }
        }
    }
}

// One opaque colour image between two vectors.
std::vector<PlotItem> one_image(ReplyFaults faults = {}) {
    return {op_pen(2), op_move(500, 500), op_draw(5000, 600), PlotItem(&colour(), frame(1000, 1000, 1400, 1300, 0), faults),
            op_draw(6000, 6000)};
}

// What the clean streamed run of one_image tells: its first line, its lines, the band
// height and the rows per line.
struct Layout {
    int32_t first, fetches, band, n;
};
Layout layout_of(const PlotRun& clean, bool qdpx) {
    const std::vector<int32_t> heights = block_heights(clean.job, qdpx);
    int32_t rows = 0;
    for (int32_t h : heights) rows += h;
    const int32_t fetches = static_cast<int32_t>(clean.images.at(0).fetches);
    return {clean.images[0].first_line, fetches, heights.empty() ? 0 : heights[0], fetches ? rows / fetches : 0};
}

// The host stops early. What was fetched prints: the full bands of the planned layout
// went out as they filled, the rows after them follow as one last, shorter band. (The
// whole path fixes its layout after the last line, so its bands differ; it prints the
// same rows.)
TEST_P(StreamingTest, HostThatStopsEarlyPrintsWhatWasFetched) {
    const PlotRun clean = plot(one_image(), 1, SMALL_BLOCKS);
    const Layout l = layout_of(clean, qdpx());
    ASSERT_GT(l.fetches, 2 * l.band / l.n) << "the image needs several bands";
    for (int32_t line : {l.first + 1, l.first + l.band / l.n, l.first + l.fetches / 2, l.first + l.fetches - 1}) {
        SCOPED_TRACE(testing::Message() << "stop at line " << line);
        ReplyFaults stop;
        stop.stop_at = line;
        const PlotRun r = plot(one_image(stop), 1, SMALL_BLOCKS);
        EXPECT_EQ(r.images[0].fetches, static_cast<size_t>(line - l.first + 1));
        EXPECT_EQ(r.images[0].outstanding, 0u);
        EXPECT_TRUE(r.message_boxes.empty());
        EXPECT_EQ(r.latch, 0);
        EXPECT_EQ(r.blocks_left, 0);
        const int32_t rows = (line - l.first) * l.n;
        std::vector<int32_t> expected(static_cast<size_t>(rows / l.band), l.band);
        if (rows % l.band) expected.push_back(rows % l.band);
        EXPECT_EQ(block_heights(r.job, qdpx()), expected);
        int32_t whole_rows = 0;
        for (int32_t h : block_heights(plot(one_image(stop), 0, SMALL_BLOCKS).job, qdpx())) whole_rows += h;
        EXPECT_EQ(whole_rows, rows);
    }
}

// Where raster_end's trailer starts: its last occurrence (a band advance sends the same
// bytes in HP-RTL and, at 400 dpi, in QDPX).
size_t raster_end_at(const std::string& job, bool qdpx) {
    static const std::string k_rtl = "\x1b*rC\x1b%0B";
    static const std::string k_qdpx("\x9B\x5D\x00\x02\x02\x00\x9B\x52\x00\x02\x00\x01", 12);
    return job.rfind(qdpx ? k_qdpx : k_rtl);
}

// A fetch fails after bands were sent. Sent bands cannot be recalled: the printer gets
// them, then raster mode is closed and the drawing state restored with exactly the bytes
// that follow an abandoned image on the whole path; the rows of the unfinished band are
// dropped. The message box shows once, the failed reply stays with the host.
TEST_P(StreamingTest, FetchThatFailsAfterBandsWereSent) {
    const PlotRun clean = plot(one_image(), 1, SMALL_BLOCKS);
    const Layout l = layout_of(clean, qdpx());
    for (int32_t line : {l.first, l.first + l.band / l.n, l.first + l.band / l.n + 1, l.first + l.fetches - 1}) {
        SCOPED_TRACE(testing::Message() << "fetch fails at line " << line);
        ReplyFaults fail;
        fail.fail_at = line;
        const PlotRun r = plot(one_image(fail), 1, SMALL_BLOCKS);
        const PlotRun whole = plot(one_image(fail), 0, SMALL_BLOCKS);
        ASSERT_TRUE(block_heights(whole.job, qdpx()).empty()) << "the whole path sends nothing of the image";
        ASSERT_EQ(r.message_boxes.size(), 1u);
        EXPECT_EQ(r.message_boxes, whole.message_boxes);
        EXPECT_EQ(r.images[0].outstanding, 1u);
        EXPECT_EQ(r.images[0].fetches, whole.images[0].fetches);
        EXPECT_EQ(r.latch, 0);
        EXPECT_EQ(r.blocks_left, 0);
        const int32_t rows = (line - l.first) * l.n;
        EXPECT_EQ(block_heights(r.job, qdpx()), std::vector<int32_t>(static_cast<size_t>(rows / l.band), l.band));
        // Before the bands and from the raster trailer on, the job is the whole path's.
        const size_t w_end = raster_end_at(whole.job, qdpx()), s_end = raster_end_at(r.job, qdpx());
        ASSERT_NE(w_end, std::string::npos);
        ASSERT_NE(s_end, std::string::npos);
        EXPECT_TRUE(r.job.compare(0, w_end, whole.job, 0, w_end) == 0);
        EXPECT_TRUE(r.job.compare(s_end, std::string::npos, whole.job, w_end, std::string::npos) == 0);
        // The bands are the clean run's first ones.
        EXPECT_TRUE(clean.job.compare(w_end, s_end - w_end, r.job, w_end, s_end - w_end) == 0);
    }
}

// The k-th host write fails, for every write of a streamed plot: nothing is tried after
// it, the plot fails once (message 77), no line is fetched after the band that failed,
// and every reply is released.
TEST_P(StreamingTest, EveryHostWriteFails) {
    const PlotRun clean = plot(one_image(), 1, SMALL_BLOCKS);
    const int writes = static_cast<int>(clean.write_pieces.size());
    int stopped_early = 0;  // runs whose image fetched fewer lines than the clean one
    for (int k = 1; k <= writes; ++k) {
        SCOPED_TRACE(testing::Message() << "host write " << k << " of " << writes << " fails");
        const PlotRun r = plot(one_image(), 1, SMALL_BLOCKS, [k](Host& h) { h.faults.fail_write_at = k; });
        ASSERT_EQ(r.write_pieces.size(), static_cast<size_t>(k)) << "writes were tried after the failed one";
        std::string accepted;
        for (int i = 0; i + 1 < k; ++i) accepted += clean.write_pieces[i];
        EXPECT_EQ(r.job, accepted);
        EXPECT_EQ(r.console, std::vector<std::string>{message_line(MSG_OUTPUT_ERROR)});
        EXPECT_EQ(r.latch, LATCH_OUTPUT);
        EXPECT_EQ(r.blocks_left, 0);
        EXPECT_EQ(r.images[0].outstanding, 0u);
        EXPECT_LE(r.images[0].fetches, clean.images[0].fetches);
        stopped_early += r.images[0].fetches < clean.images[0].fetches;
    }
    EXPECT_GT(stopped_early, 0) << "a port that fails during a band stops the fetching";
}

// Every allocation fails in turn: the streamed image has all its buffers before its first
// line, so it is either dropped before a fetch (raster mode opened and closed, no block) or
// printed whole; nothing leaks.
TEST_P(StreamingTest, EveryAllocationFails) {
    const PlotRun clean = plot(one_image(), 1, SMALL_BLOCKS);
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth << " fails");
        const PlotRun r = plot(one_image(), 1, SMALL_BLOCKS, [nth](Host&) { driver_alloc_fail_nth(nth); });
        EXPECT_EQ(r.blocks_left, 0);
        EXPECT_FALSE(r.buffer_left);
        EXPECT_EQ(r.images[0].outstanding, 0u);
        if (r.job == clean.job) break;  // past the plot's last allocation
        if (r.images[0].fetches == 0) EXPECT_TRUE(block_heights(r.job, qdpx()).empty());
        else EXPECT_EQ(r.images[0].fetches, clean.images[0].fetches);
        ASSERT_LT(nth, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndOrders, StreamingTest, ::testing::ValuesIn(k_languages),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
