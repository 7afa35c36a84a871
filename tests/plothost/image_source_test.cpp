/*
 * Checks the simulated image source that answers a printer driver's picture fetches, plus the
 * picture loaders and session scripts that feed it. A test first builds the request packet from a
 * layout, whose word 0 is 52 and which carries the fetch and release entry points and the source's
 * own address. It then calls fetch with request blocks that line_request fills the way the driver
 * does. Each reply must be returned through release before the source's outstanding count drops.
 * The later tests load PNM and PNG files into pictures and send an image through a session script.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <png.h>

#include "host/packet.h"
#include "session/image_source.h"

namespace {

using sim::ImageSource;


// A fetch request as the driver fills it for line i in row order, or in column order.
std::vector<uint8_t> line_request(const ImageSource& src, int32_t i, int32_t count, int32_t lines, bool colour,
                                  const sim::ImageSpec& layout, bool columns = false) {
    // A request is 144 zeroed bytes: eight int32 line and rectangle fields, then the source
    // address at 32, bits per pixel at 36 and a scan code at 40.
    std::vector<uint8_t> r(144, 0);
    const double step = double(columns ? layout.x1 - layout.x0 : layout.y1 - layout.y0) / lines;
    const int32_t lo = static_cast<int32_t>((columns ? layout.x0 : layout.y0) + i * step);
    const int32_t hi = static_cast<int32_t>((columns ? layout.x0 : layout.y0) + (i + 1) * step);
    // Row order puts the line index in fields 1 and 3 and the pixel span 0..count-1 in fields 0
    // and 2. Column order swaps each pair, and the rectangle swaps the same way.
    const int32_t rows[] = {0, i, count - 1, i, layout.x0, lo, layout.x1, hi};
    const int32_t cols[] = {i, 0, i, count - 1, lo, layout.y0, hi, layout.y1};
    std::memcpy(r.data(), columns ? cols : rows, sizeof rows);
    // The address is cut to 32 bits, matching how every pointer in these packets and replies is
    // read back.
    uint32_t self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&src));
    std::memcpy(r.data() + 32, &self, 4);
    int32_t bits = colour ? 8 : 1, scan = columns ? 7 : 2;
    std::memcpy(r.data() + 36, &bits, 4);
    std::memcpy(r.data() + 40, &scan, 4);
    return r;
}

// The packet's offsets: x0 at 16 and y1 at 28, the monochrome flag at 32 (0 here), picture width
// at 36, height at 40 and the colour index as an int16 at 48.
TEST(ImageSource, PacketCarriesTheCallbacksAndTheFrame) {
    ImageSource src(sim::synthetic_monochrome(40, 20));
    sim::ImageSpec layout;
    layout.x0 = 100, layout.y0 = 200, layout.x1 = 300, layout.y1 = 500;
    layout.colour_index = 12;
    sim::Packet p = src.request_packet(layout);
    EXPECT_EQ(p.i16(0), 52);
    EXPECT_EQ(static_cast<uint32_t>(p.i32(4)), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&ImageSource::fetch)));
    EXPECT_EQ(static_cast<uint32_t>(p.i32(8)), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&ImageSource::release)));
    EXPECT_EQ(static_cast<uint32_t>(p.i32(12)), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&src)));
    EXPECT_EQ(p.i32(16), 100);
    EXPECT_EQ(p.i32(28), 500);
    EXPECT_EQ(p.i32(32), 0);  // monochrome
    EXPECT_EQ(p.i32(36), 40);
    EXPECT_EQ(p.i32(40), 20);
    EXPECT_EQ(p.i16(48), 12);
}

TEST(ImageSource, RepliesResampleTheLineAndCanMisbehave) {
    // Every pixel of this picture is 9, 8, 7, so any nonempty reply starts with those three bytes.
    ImageSource src(sim::solid_colour(10, 4, 9, 8, 7));
    sim::ImageSpec layout;
    layout.x1 = 100, layout.y1 = 40;
    src.request_packet(layout);
    struct Case {
        int32_t stop_at, fail_at, delta;
        int16_t stop, fail;
        uint32_t bytes;
    } cases[] = {
        {-1, -1, 0, 0, 0, 25 * 3},
        {1, -1, 0, 1, 0, 0},
        {-1, 1, 0, 0, 1, 25 * 3},
        {-1, -1, -5, 0, 0, 20 * 3},
        {-1, -1, 7, 0, 0, 32 * 3},
    };
    for (const Case& c : cases) {
        src.faults = {c.stop_at, c.fail_at, c.delta};
        std::vector<uint8_t> req = line_request(src, 1, 25, 4, true, layout);
        // The reply holds the pixel pointer at 0, the byte count at 4, the stop flag at 12 and the
        // fail flag at 14.
        const uint8_t* reply = static_cast<const uint8_t*>(ImageSource::fetch(req.data()));
        EXPECT_EQ(rd_i16(reply, 12), c.stop);
        EXPECT_EQ(rd_i16(reply, 14), c.fail);
        EXPECT_EQ(static_cast<uint32_t>(rd_i32(reply, 4)), c.bytes);
        const uint8_t* px = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(rd_i32(reply, 0))));
        if (c.bytes) {
            EXPECT_EQ(std::memcmp(px, "\x09\x08\x07", 3), 0);
        }
        if (c.delta > 0) {
            EXPECT_EQ(px[c.bytes - 1], 0);  // the surplus is black
        }
        // A reply stays counted as outstanding until it is released.
        EXPECT_EQ(src.outstanding(), 1u);
        ImageSource::release(const_cast<uint8_t*>(reply));
        EXPECT_EQ(src.outstanding(), 0u);
    }
    EXPECT_EQ(src.releases, 5);
    int foreign = 0;
    // A pointer that fetch never handed out is counted in foreign_releases.
    ImageSource::release(&foreign);
    EXPECT_EQ(src.foreign_releases, 1);
    EXPECT_EQ(src.requests.size(), 5u);
    EXPECT_EQ(ImageSource::line_of(src.requests[0]), 1);
    EXPECT_EQ(ImageSource::count_of(src.requests[0]), 25);
}

// Each reply is the picture under the rectangle its request names, in the order the
// printer lays the dots: row order from the bottom row, each row right to left; column
// order from the left column, each column bottom to top.
TEST(ImageSource, RepliesFollowThePrintersPixelOrder) {
    // 4 x 3, row 0 at the top: every pixel distinct (its value is 1 + its index).
    sim::Picture pic{4, 3, true, {}};
    // Values run row by row from the top, so 9 to 12 form the bottom row.
    for (uint8_t v = 1; v <= 12; ++v) pic.pixels.push_back(v);
    ImageSource src(pic);
    sim::ImageSpec layout;
    layout.x0 = 100, layout.y0 = 50, layout.x1 = 140, layout.y1 = 80;
    src.request_packet(layout);
    // A count of twice the picture's extent repeats each pixel twice. Two column lines each span
    // two picture columns, and each line takes its centre column.
    struct Case {
        bool columns;
        int32_t lines, count;
        std::vector<std::vector<uint8_t>> expect;  // per line
    } cases[] = {
        {false, 3, 4, {{12, 11, 10, 9}, {8, 7, 6, 5}, {4, 3, 2, 1}}},
        {false, 3, 8, {{12, 12, 11, 11, 10, 10, 9, 9}, {8, 8, 7, 7, 6, 6, 5, 5}, {4, 4, 3, 3, 2, 2, 1, 1}}},
        {true, 4, 3, {{9, 5, 1}, {10, 6, 2}, {11, 7, 3}, {12, 8, 4}}},
        {true, 2, 6, {{10, 10, 6, 6, 2, 2}, {12, 12, 8, 8, 4, 4}}},  // centres on columns 1 and 3
    };
    for (const Case& c : cases) {
        for (int32_t line = 0; line < c.lines; ++line) {
            SCOPED_TRACE(std::string(c.columns ? "column " : "row ") + std::to_string(line) + " of " + std::to_string(c.lines));
            // These are monochrome requests, so a reply holds one byte per pixel and its byte
            // count equals count.
            std::vector<uint8_t> req = line_request(src, line, c.count, c.lines, false, layout, c.columns);
            const uint8_t* reply = static_cast<const uint8_t*>(ImageSource::fetch(req.data()));
            const uint8_t* px = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(rd_i32(reply, 0))));
            ASSERT_EQ(rd_i32(reply, 4), c.count);
            EXPECT_EQ(std::vector<uint8_t>(px, px + c.count), c.expect[static_cast<size_t>(line)]);
            ImageSource::release(const_cast<uint8_t*>(reply));
        }
    }
}

// A picture read from its file as it is fetched replies exactly as the same picture held
// whole, in both fetch orders, resampled either way, across bands of rows (3 rows a band,
// the last band shorter).
TEST(ImageSource, FilePicturesReplyAsHeldOnes) {
    // The PPM body is the held picture's RGB bytes, row by row from the top.
    sim::Picture held = sim::synthetic_colour(37, 23);
    std::string path = ::testing::TempDir() + "file_picture.ppm";
    {
        std::ofstream f(path, std::ios::binary);
        f << "P6\n37 23\n255\n";
        f.write(reinterpret_cast<const char*>(held.pixels.data()), static_cast<std::streamsize>(held.pixels.size()));
    }
    // The same picture turned a quarter turn counter-clockwise, held whole: its row j is
    // the file's column 36 - j.
    sim::Picture turned{23, 37, false, std::vector<uint8_t>(held.pixels.size())};
    // Pixel i of turned row j is file pixel (row i, column 36 - j); for example, turned row 0
    // starts at file row 0, column 36.
    for (int32_t j = 0; j < 37; ++j)
        for (int32_t i = 0; i < 23; ++i)
            std::copy_n(&held.pixels[(size_t(i) * 37 + size_t(36 - j)) * 3], 3, &turned.pixels[(size_t(j) * 23 + size_t(i)) * 3]);
    for (bool turn : {false, true}) {
        SCOPED_TRACE(turn ? "turned" : "upright");
        std::string error;
        sim::Picture streamed{turn ? 23 : 37, turn ? 37 : 23, false, {}};
        // The limit of 37 * 3 * 3 bytes is three rows of 37 RGB pixels. The 23 rows therefore make
        // seven bands of three and a last band of two.
        streamed.file = sim::PictureFile::open(path, error, 37 * 3 * 3);
        ASSERT_TRUE(streamed.file) << error;
        // After turn(), the file must read like the turned picture, which is why streamed has its
        // width and height swapped.
        if (turn) streamed.file->turn();
        ImageSource a(turn ? turned : held), b(streamed);
        sim::ImageSpec layout;
        layout.x0 = 100, layout.y0 = 50, layout.x1 = 400, layout.y1 = 300;
        a.request_packet(layout);
        b.request_packet(layout);
        // Counts of 7 and 50 shrink and stretch each line, while 37 matches an upright row. 19 row
        // lines and 41 column lines match neither picture's height or width, so lines are
        // resampled too.
        for (bool columns : {false, true})
            for (bool colour : {true, false})
                for (int32_t count : {7, 37, 50}) {
                    const int32_t lines = columns ? 41 : 19;
                    // Lines go from last to first, so row fetches start at the picture's top,
                    // where the file begins, and walk downward across the bands.
                    for (int32_t line = lines - 1; line >= 0; --line) {
                        SCOPED_TRACE(std::string(columns ? "column " : "row ") + std::to_string(line) + ", " + std::to_string(count) + " pixels");
                        std::vector<uint8_t> ra = line_request(a, line, count, lines, colour, layout, columns);
                        std::vector<uint8_t> rb = line_request(b, line, count, lines, colour, layout, columns);
                        // Both replies are fetched before either is released, so each source holds
                        // one reply at a time.
                        const uint8_t* x = static_cast<const uint8_t*>(ImageSource::fetch(ra.data()));
                        const uint8_t* y = static_cast<const uint8_t*>(ImageSource::fetch(rb.data()));
                        auto pixels = [](const uint8_t* reply) {
                            const uint8_t* px = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(rd_u32(reply, 0))));
                            // The length is the reply's byte count, so colour replies compare all
                            // three bytes of each pixel.
                            return std::vector<uint8_t>(px, px + rd_u32(reply, 4));  // bytes
                        };
                        ASSERT_EQ(rd_u32(x, 4), rd_u32(y, 4));
                        EXPECT_EQ(pixels(x), pixels(y));
                        ImageSource::release(const_cast<uint8_t*>(x));
                        ImageSource::release(const_cast<uint8_t*>(y));
                    }
                }
    }
    std::remove(path.c_str());
}

TEST(ImageSource, LoadsPnmFiles) {
    // P4 packs rows into whole bytes: 0xA0 gives 1 0 1 and 0x40 gives 0 1 0. Grey files become
    // equal RGB triples scaled to 255, so 10 of max 10 becomes 255. For P3, 32768 * 255 / 65535 is
    // 127.5, which is stored as 127.
    struct Case {
        const char* name;
        std::string bytes;
        bool monochrome;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"P1", "P1\n# bitmap\n3 2\n1 0 1\n0 1 0\n", true, {1, 0, 1, 0, 1, 0}},
        {"P4", std::string("P4 3 2\n") + '\xA0' + '\x40', true, {1, 0, 1, 0, 1, 0}},
        {"P2", "P2 2 1 10\n0 10\n", false, {0, 0, 0, 255, 255, 255}},
        {"P5", std::string("P5 2 1 255\n") + '\x10' + '\xF0', false, {16, 16, 16, 240, 240, 240}},
        {"P6", std::string("P6 1 1 255\n") + "\x01\x02\x03", false, {1, 2, 3}},
        {"P3", "P3 1 1 65535\n65535 0 32768\n", false, {255, 0, 127}},
    };
    const std::string path = ::testing::TempDir() + "image_source_test.pnm";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same temporary file.
        std::ofstream(path, std::ios::binary) << c.bytes;
        sim::Picture pic;
        std::string error;
        ASSERT_TRUE(sim::load_picture(path, pic, error)) << error;
        EXPECT_EQ(pic.monochrome, c.monochrome);
        EXPECT_EQ(pic.pixels, c.pixels);
    }
    // The bad inputs are a P6 body shorter than one pixel, a P7 magic, a zero width, and no magic
    // at all. Each must fail with a message.
    for (const char* bad : {"P6 1 1 255\n\x01", "P7 1 1\n", "P5 0 1 255\n", "hello"}) {
        std::ofstream(path, std::ios::binary) << bad;
        sim::Picture pic;
        std::string error;
        EXPECT_FALSE(sim::load_picture(path, pic, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    std::remove(path.c_str());
}

// A one-row RGBA PNG written by libpng, for the loader to read back.
bool write_rgba_row(const std::string& path, const uint8_t* rgba, unsigned width) {
    png_image image;
    // libpng's simplified API needs a zeroed png_image with its version set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 lets libpng compute it from width and format, and no colormap is passed.
    // Nonzero means success.
    return png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) != 0;
}

// Transparent pixels are composited over the paper: a fully transparent picture is white
// and prints nothing; a half transparent black one is mid grey.
TEST(ImageSource, PngAlphaIsCompositedOverWhite) {
    const std::string path = ::testing::TempDir() + "image_source_alpha.png";
    // The four pixels are transparent black, transparent red, half-transparent black and opaque
    // black.
    const uint8_t rgba[] = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 255};
    ASSERT_TRUE(write_rgba_row(path, rgba, 4));
    sim::Picture pic;
    std::string error;
    ASSERT_TRUE(sim::load_picture(path, pic, error)) << error;
    std::remove(path.c_str());
    // Alpha is dropped after compositing, leaving four RGB pixels.
    ASSERT_EQ(pic.pixels.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(pic.pixels.begin(), pic.pixels.begin() + 6), (std::vector<uint8_t>{255, 255, 255, 255, 255, 255}));
    // The bounds accept either rounding of black at 128/255 over white.
    EXPECT_GT(pic.pixels[6], 100);
    EXPECT_LT(pic.pixels[6], 200);
    EXPECT_EQ(pic.pixels[9], 0);
}

TEST(ImageSource, LoadsPngFiles) {
    const std::string path = ::testing::TempDir() + "image_source_test.png";
    // Every pixel is opaque, so its RGB bytes must come back unchanged.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255};
    ASSERT_TRUE(write_rgba_row(path, rgba, 3));
    sim::Picture pic;
    std::string error;
    ASSERT_TRUE(sim::load_picture(path, pic, error)) << error;
    EXPECT_EQ(pic.width, 3);
    EXPECT_FALSE(pic.monochrome);
    EXPECT_EQ(pic.pixels, (std::vector<uint8_t>{255, 0, 0, 0, 0, 255, 10, 20, 30}));
    std::remove(path.c_str());
}

}  // namespace

#include "driver_fixture.h"
#include "session/session_script.h"

namespace {

TEST_F(DriverTest, SessionScriptsSendImages) {
    // Each plot line gives a code and then typed writes at byte offsets, such as an int16 of 1 at
    // offset 4.
    const std::string setup =
        "store 01000000 01000000 8C010000 0000 0000 0000 0000 01000000 0000 0000 0010 0004 0000 007BBBE4FF 00\n"
        "plot 49 i16@4=1 u8@7=2\nplot 50\nplot 43 u8@8=7\nplot 29 i16@4=3 i32@11=1\n"
        "plot 48 i32@5=0 f64@9=10000 f64@17=10000 f64@41=1016 f64@49=1016\nplot 30\n";
    sim::ScriptImages images;
    // The transcript echoes each command and then the packet the image sends, whose word 0 is 52
    // as in the first test.
    std::string transcript = sim::run_session_script(*host, setup + "image 0 0 100 100 mono w=8 h=8\nplot 53\n", images);
    EXPECT_NE(transcript.find("> image 0 0 100 100 mono w=8 h=8\n  word0 = 52\n  +122: 01\n"), std::string::npos);
    EXPECT_NE(host->job.find("\x1b*r64S\x1b*r29T"), std::string::npos);  // 29 x 29 dots at 300 dpi
    // Too few coordinates, an option the command rejects and a missing file must each raise
    // ScriptError instead of running.
    for (const char* bad : {"image 0 0 100\n", "image 0 0 1 1 speed=3\n", "image 0 0 1 1 /no/such/file.pnm\n"})
        EXPECT_THROW(sim::run_session_script(*host, bad, images), sim::ScriptError) << bad;
}

}  // namespace
