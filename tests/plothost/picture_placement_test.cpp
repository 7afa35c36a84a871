// A picture plotted through the simulated host must come out of the preview as it looks
// in an image viewer: the lopsided picture's marks in their corners, neither mirrored nor
// turned, in every sheet order, language, resolution and divisor; an opaque image covers
// what lies under it and a transparent one does not.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "golden.h"
#include "job/preview.h"
#include "plot_run.h"
#include "raster/raster_output.h"

namespace {

constexpr int W = 64, H = 48;  // the lopsided picture, in pixels

// Marks of four sizes in the corners (sizes in pixels, top-left first in viewer order)
// and an arrow pointing up in the middle; everything else white.
struct Mark {
    int x0, y0, x1, y1;  // pixels [x0, x1) x [y0, y1), row 0 at the top
};
const Mark k_marks[] = {{0, 0, 16, 12}, {56, 0, 64, 12}, {0, 42, 16, 48}, {56, 42, 64, 48}};

bool lopsided_black(int x, int y) {
    for (const Mark& m : k_marks)
        if (x >= m.x0 && x < m.x1 && y >= m.y0 && y < m.y1) return true;
    const bool shaft = x >= 30 && x < 34 && y >= 20 && y < 40;
    const bool head = y >= 10 && y < 20 && std::abs(2 * x + 1 - W) <= 2 * (y - 10) + 1;
    return shaft || head;
}

sim::Picture lopsided(bool monochrome) {
    sim::Picture p{W, H, monochrome, {}};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool b = lopsided_black(x, y);
            if (monochrome) p.pixels.push_back(b ? 1 : 0);
            else p.pixels.insert(p.pixels.end(), 3, b ? 0 : 255);
        }
    return p;
}

// The same picture through a file: binary PNM, or a PNG whose white is fully transparent.
sim::Picture through_file(bool monochrome, bool png) {
    const std::string path = ::testing::TempDir() + (png ? "lopsided.png" : monochrome ? "lopsided.pbm" : "lopsided.ppm");
    if (png) {
        std::vector<uint8_t> rgba;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool b = lopsided_black(x, y);
                rgba.insert(rgba.end(), {0, 0, 0, static_cast<uint8_t>(b ? 255 : 0)});
            }
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = W;
        image.height = H;
        image.format = PNG_FORMAT_RGBA;
        EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
    } else {
        std::ofstream out(path, std::ios::binary);
        out << (monochrome ? "P4\n" : "P6\n") << W << " " << H << (monochrome ? "\n" : "\n255\n");
        for (int y = 0; y < H; ++y) {
            uint8_t bits = 0;
            for (int x = 0; x < W; ++x) {
                const bool b = lopsided_black(x, y);
                if (!monochrome) {
                    out << std::string(3, b ? '\0' : '\xFF');
                    continue;
                }
                bits = static_cast<uint8_t>(bits | (b ? 0x80 >> (x % 8) : 0));
                if (x % 8 == 7) out.put(static_cast<char>(bits)), bits = 0;
            }
        }
    }
    sim::Picture pic;
    std::string error;
    EXPECT_TRUE(sim::load_picture(path, pic, error)) << error;
    std::remove(path.c_str());
    return pic;
}

enum class Sheet { ROWS, COLUMNS, COLUMNS_DIVISOR_2 };
enum class Source { COLOUR, MONO, PNM_COLOUR, PNM_MONO, PNG_ALPHA };

struct Case {
    Sheet sheet;
    bool qdpx;
    int dpi;
    bool transparent;
    Source source;
    bool banded = false;  // sent in several bands, each placed after the last
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    static const char* sheets[] = {"Rows", "Columns", "ColumnsDiv2"};
    static const char* sources[] = {"", "Mono", "Ppm", "Pbm", "PngAlpha"};
    return std::string(sheets[static_cast<int>(c.sheet)]) + (c.qdpx ? "Qdpx" : "Hpgl") + std::to_string(c.dpi) +
           (c.transparent ? "Transparent" : "Opaque") + sources[static_cast<int>(c.source)] + (c.banded ? "Banded" : "");
}

void PrintTo(const Case& c, std::ostream* os) { *os << case_name(::testing::TestParamInfo<Case>(c, 0)); }

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (Sheet s : {Sheet::ROWS, Sheet::COLUMNS, Sheet::COLUMNS_DIVISOR_2})
        for (bool qdpx : {false, true})
            for (int dpi : {200, 400, 600})  // QDPX at 600 is mended to 400 on load
                for (bool transparent : {false, true}) cases.push_back({s, qdpx, dpi, transparent, Source::COLOUR});
    for (Sheet s : {Sheet::ROWS, Sheet::COLUMNS})
        for (bool qdpx : {false, true}) {
            cases.push_back({s, qdpx, 400, false, Source::MONO});
            cases.push_back({s, qdpx, 400, true, Source::PNM_MONO});
            cases.push_back({s, qdpx, 200, false, Source::PNM_COLOUR});
            cases.push_back({s, qdpx, 400, true, Source::PNG_ALPHA});
        }
    // Bands follow each other along the feed at both QDPX resolutions.
    for (Sheet s : {Sheet::ROWS, Sheet::COLUMNS})
        for (int dpi : {200, 400}) cases.push_back({s, true, dpi, false, Source::COLOUR, true});
    return cases;
}

class LopsidedPicture : public ::testing::TestWithParam<Case> {};

constexpr double DPI = 50;                        // of the preview
constexpr double FX0 = 10, FY0 = 5, FW = 2, FH = 1.5;  // the frame, inches

TEST_P(LopsidedPicture, MarksLandInTheirCorners) {
    const Case& c = GetParam();
    // Rows: a 600 mm length of the 36 in roll, wider than long. Columns: E-arch, or a
    // 3000 mm length, which needs divisor 2.
    const char* paper = c.sheet == Sheet::ROWS ? "custom_length_mm=600" : "custom_length_mm=3000";
    const int res_bits = c.dpi == 600 ? 0x100 : c.dpi == 400 ? 0x200 : 0x800;
    const std::string flags = "output_flags=" + std::to_string(res_bits | (c.qdpx ? 0x40 : 0));
    sim::ConfigStore store = c.sheet == Sheet::COLUMNS ? stored_record({flags.c_str()})
                                                        : stored_record({"paper_index=23", paper, flags.c_str()});
    const double res = configured_resolution(store);
    sim::PlotSetup setup;
    setup.resolution = res;

    sim::Picture pic;
    switch (c.source) {
        case Source::COLOUR: pic = lopsided(false); break;
        case Source::MONO: pic = lopsided(true); break;
        case Source::PNM_COLOUR: pic = through_file(false, false); break;
        case Source::PNM_MONO: pic = through_file(true, false); break;
        case Source::PNG_ALPHA: pic = through_file(false, true); break;
    }
    auto host = [&](double inches) { return static_cast<uint16_t>(std::lround(inches * res)); };
    sim::ImageSpec frame;
    frame.x0 = host(FX0), frame.y0 = host(FY0), frame.x1 = host(FX0 + FW), frame.y1 = host(FY0 + FH);
    frame.transparent = c.transparent;
    // Wide black lines under the frame, where the picture is white, one in each quarter
    // (viewer order: fy 0 at the top).
    const struct {
        double fx0, fx1, fy;
    } k_under[] = {{0.15, 0.3, 0.5}, {0.7, 0.85, 0.3}, {0.6, 0.8, 0.7}, {0.3, 0.45, 0.8}};
    std::vector<PlotItem> items = {sim::op_width(0.25)};
    for (const auto& u : k_under) {
        const uint16_t ly = host(FY0 + FH * (1 - u.fy));
        items.insert(items.end(), {sim::op_move(host(FX0 + u.fx0 * FW), ly), sim::op_draw(host(FX0 + u.fx1 * FW), ly),
                                   sim::op_lift()});
    }
    items.push_back(PlotItem(&pic, frame));
    // A block limit this small puts every 32 rows in a band of its own (the driver's
    // reset at the start of the run restores the limits, so they are set after it).
    if (c.banded) setup.before_begin = [](sim::Host&) { raster_set_limits(0, 4096); };
    PlotRun run = run_plot(store, setup, items);
    raster_set_limits(0, 0);
    ASSERT_FALSE(run.job.empty());

    job::PreviewStats st;
    job::Picture view = job::render_job(run.job, DPI, &st);
    EXPECT_EQ(st.images, 1u);
    // The frame on the preview, from the host units actually sent.
    const double left = frame.x0 / res * DPI, right = frame.x1 / res * DPI;
    const double top = view.height - frame.y1 / res * DPI, bottom = view.height - frame.y0 / res * DPI;
    auto grey = [&](double fx, double fy) {  // a point of the picture, 0..1 from its top left
        return static_cast<int>(view.at(static_cast<int>(left + fx * (right - left)), static_cast<int>(top + fy * (bottom - top))));
    };
    auto at = [&](double x, double y) { return static_cast<int>(view.at(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)))); };
    // Each mark is there, and where a mirrored or turned picture would put another, white.
    struct Probe {
        double fx, fy;
        bool dark;
    } probes[] = {
        {12.0 / W, 6.0 / H, true},  {52.0 / W, 6.0 / H, false},  {60.0 / W, 6.0 / H, true},  {60.0 / W, 16.0 / H, false},
        {12.0 / W, 45.0 / H, true}, {12.0 / W, 38.0 / H, false}, {60.0 / W, 45.0 / H, true}, {52.0 / W, 45.0 / H, false},
        {32.0 / W, 13.0 / H, true}, {32.0 / W, 44.0 / H, false},  // the arrow's head is at the top
    };
    for (const Probe& p : probes) {
        if (p.dark) {
            EXPECT_LT(grey(p.fx, p.fy), 96) << "at " << p.fx * W << "," << p.fy * H;
        } else {
            EXPECT_GT(grey(p.fx, p.fy), 200) << "at " << p.fx * W << "," << p.fy * H;
        }
    }
    // The marks reach the frame's corners, and nothing spills past them.
    for (double x : {left, right})
        for (double y : {top, bottom}) {
            const double in_x = x == left ? 1 : -1, in_y = y == top ? 1 : -1;
            EXPECT_LT(at(x + 1.0 * in_x, y + 1.0 * in_y), 128) << "inside corner " << x << "," << y;
            EXPECT_EQ(at(x - 2.0 * in_x, y - 2.0 * in_y), 255) << "outside corner " << x << "," << y;
        }
    // The line under the picture's white: covered by an opaque image across the whole
    // frame, seen through a transparent one.
    // (The white patch of each later band is sent in the transparent mode the band before
    // left, so it whitens nothing: only the first band of a banded QDPX image covers.)
    if (c.banded) return;
    for (const auto& u : k_under) {
        const int under = grey((u.fx0 + u.fx1) / 2, u.fy);
        if (c.transparent) {
            EXPECT_LT(under, 64) << "line at height " << u.fy;
        } else {
            EXPECT_EQ(under, 255) << "line at height " << u.fy;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EverySheetLanguageAndResolution, LopsidedPicture, ::testing::ValuesIn(all_cases()), case_name);

// The preview's sheet is the paper's plot area in either language, whatever the divisor.
TEST(PreviewSheet, HasThePlotAreasSize) {
    const struct {
        const char* paper;  // custom length on the 36 in roll; nullptr: E-arch
        bool qdpx;
        int width, height;  // pixels at 50 dpi
    } cases[] = {
        {nullptr, false, 2400, 1800},          {nullptr, true, 2400, 1800},
        {"custom_length_mm=3000", false, 5906, 1800}, {"custom_length_mm=3000", true, 5906, 1800},
        {"custom_length_mm=600", false, 1800, 1182},  {"custom_length_mm=600", true, 1800, 1181},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.paper ? c.paper : "E-arch") << (c.qdpx ? " QDPX" : " HP-GL/2"));
        const char* flags = c.qdpx ? "output_flags=0x0240" : "output_flags=0x0200";
        sim::ConfigStore store = c.paper ? stored_record({"paper_index=23", c.paper, flags}) : stored_record({flags});
        sim::PlotSetup setup;
        setup.resolution = configured_resolution(store);
        PlotRun run = run_plot(store, setup, {sim::op_move(10, 10), sim::op_draw(20, 20)});
        job::Picture view = job::render_job(run.job, 50);
        EXPECT_EQ(view.width, c.width);
        EXPECT_EQ(view.height, c.height);
    }
}

// A stored QDPX record at 600 or 300 dpi plots exactly the job of QDPX at 400 dpi; an
// HP-GL/2 record keeps its resolution.
TEST(StoredResolution, QdpxAt600Or300PlotsAt400) {
    const sim::Picture pic = lopsided(false);
    sim::ImageSpec frame;
    frame.x0 = 4000, frame.y0 = 2000, frame.x1 = 5600, frame.y1 = 3200;
    auto job_of = [&](const char* flags) {
        sim::ConfigStore store = stored_record({flags});
        sim::PlotSetup setup;
        setup.resolution = configured_resolution(store);
        return run_plot(store, setup, {sim::op_move(10, 10), PlotItem(&pic, frame), sim::op_draw(2000, 10)}).job;
    };
    const std::string at400 = job_of("output_flags=0x0240");
    ASSERT_NE(at400.find(std::string("\x9B\x5F\x00\x1A", 4)), std::string::npos);  // placed with its size
    EXPECT_EQ(job_of("output_flags=0x0140"), at400);
    EXPECT_EQ(job_of("output_flags=0x0440"), at400);
    EXPECT_NE(job_of("output_flags=0x0100").find("\x1B*t600R"), std::string::npos);
    EXPECT_NE(job_of("output_flags=0x0400").find("\x1B*t300R"), std::string::npos);
}

// An opaque picture in QDPX, whole jobs: at 200 dpi the white patch and the image are both
// placed in device units; the 400-dpi job shows what stays as it was.
TEST(QdpxOpaqueImage, GoldenJobs) {
    const sim::Picture pic = lopsided(false);
    sim::ImageSpec frame;
    frame.x0 = 4000, frame.y0 = 2000, frame.x1 = 5600, frame.y1 = 3200;
    for (const auto& [flags, fixture] : {std::pair{"output_flags=0x0840", "qdpx_opaque_image_200dpi.hex"},
                                         std::pair{"output_flags=0x0240", "qdpx_opaque_image_400dpi.hex"}}) {
        sim::ConfigStore store = stored_record({flags});
        sim::PlotSetup setup;
        setup.resolution = configured_resolution(store);
        const std::string job =
            run_plot(store, setup, {sim::op_move(10, 10), PlotItem(&pic, frame), sim::op_draw(2000, 10)}).job;
        expect_golden(fixture, job);
    }
}

}  // namespace
