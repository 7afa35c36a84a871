/*
 * Tests the driver's ordered-dither halftoning: the 16 x 16 threshold matrix built from an 8 x 8
 * base pattern, the per-row bit masks derived from it, and the rows the raster writer leaves in
 * its band. reference_dot restates the rule for one pixel: grey conversion, the tone table, then
 * the darkness compared against the matrix with its column halves swapped. The fixture starts each
 * raster with raster_begin, feeds lines through raster_add_row, reads dots back out of
 * g_raster.band and ends with raster_end.
 */
#include <cstring>
#include <random>
#include <vector>

#include "driver_fixture.h"
#include "raster/dither.h"
#include "raster/raster_output.h"
#include "config/tone_curve.h"

namespace {

// The documented 8 x 8 base pattern of the threshold matrix.
const int k_base[8][8] = {
    {0, 52, 8, 60, 18, 38, 26, 46},  {36, 16, 44, 24, 54, 2, 62, 10}, {48, 4, 56, 12, 34, 22, 42, 30},
    {20, 32, 28, 40, 6, 50, 14, 58}, {27, 47, 19, 39, 9, 61, 1, 53},  {63, 11, 55, 3, 45, 25, 37, 17},
    {43, 31, 35, 23, 57, 13, 49, 5}, {15, 59, 7, 51, 29, 41, 21, 33},
};

// Each cell is expected to be 4 times the base value plus its quadrant (0 top-left, 1 top-right, 2
// bottom-left, 3 bottom-right) plus 1; for example row 8, column 0 gives 4 * 0 + 2 + 1 = 3. The
// vector has 257 slots so that index 256 is valid.
TEST(DitherMatrix, IsTheBasePatternSpreadOverFourQuadrants) {
    std::vector<int> seen(257, 0);
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            int q = (r >= 8 ? 2 : 0) + (c >= 8 ? 1 : 0);
            EXPECT_EQ(DITHER_MATRIX[r][c], 4 * k_base[r % 8][c % 8] + q + 1) << r << "," << c;
            ++seen[DITHER_MATRIX[r][c]];
        }
    }
    // Each value from 1 to 256 turns up exactly once, so the 256 cells cover the whole range with
    // no repeats.
    for (int v = 1; v <= 256; ++v) EXPECT_EQ(seen[v], 1) << v;
}

// Bit 15 - c of mask[r][v] is set exactly when v reaches the threshold of column c. Levels 0 and
// 255 are checked separately because 255 must be fully set even though the cell holding 256 would
// stay clear under the rule.
TEST(DitherMatrix, MasksFollowTheThresholds) {
    dither_build_masks();
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(g_dither_masks.mask[r][0], 0);
        EXPECT_EQ(g_dither_masks.mask[r][255], 0xFFFF);
        for (int v = 1; v < 255; ++v)
            for (int c = 0; c < 16; ++c)
                ASSERT_EQ((g_dither_masks.mask[r][v] >> (15 - c)) & 1, v >= DITHER_MATRIX[r][c] ? 1 : 0);
    }
}

// The halftoning rule written out pixel by pixel, to compare the driver's rows with.
bool reference_dot(int device_x, int device_row, uint8_t r, uint8_t g, uint8_t b) {
    // Equal channels pass through unchanged; other colours use a 30/59/11 weighting. For example,
    // red (255, 0, 0) gives 7650 / 100 = 76, and yellow gives 22695 / 100 = 226.
    int grey = (r == g && g == b) ? r : std::min(255, (30 * r + 59 * g + 11 * b) / 100);
    // Darkness 0 never prints and darkness 255 always prints, whatever the matrix says.
    int v = 255 - g_tone.tone_table[grey];
    if (v == 0) return false;
    if (v == 255) return true;
    // XOR 8 swaps the two halves of the matrix, so device column 0 reads matrix column 8 and
    // device column 8 reads matrix column 0.
    return v >= DITHER_MATRIX[device_row % 16][(device_x % 16) ^ 8];
}

class DitherTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        init_and_load_messages();
    }
    void TearDown() override {
        raster_end();
        DriverTest::TearDown();
    }
    // Every raster uses (0, 1, 2) as its key colour; it becomes paper only when `transparent` is
    // set.
    void begin(int32_t line_width, int32_t lines, int32_t n = 1, bool transparent = false) {
        ASSERT_EQ(raster_begin({.line_width = line_width, .lines = lines, .n = n, .transparent = transparent, .key = {0, 1, 2}}), 0);
    }
    bool dot(int32_t x, int32_t row) const {
        // row_width counts bits, so one row takes row_width / 8 bytes of the band.
        const uint8_t* p = g_raster.band + static_cast<size_t>(row) * (g_raster.row_width / 8);
        uint32_t word;
        // The 32-bit word holding x is copied out with memcpy rather than read through a cast, and
        // its dots are read from the most significant bit down.
        std::memcpy(&word, p + (x / 32) * 4, 4);
        return (word >> (31 - x % 32)) & 1;
    }
    int32_t dots(int32_t row, int32_t x0, int32_t x1) const {
        int32_t n = 0;
        for (int32_t x = x0; x < x1; ++x) n += dot(x, row);
        return n;
    }
    void add_grey(int32_t count, uint8_t level) {
        std::vector<uint8_t> px(static_cast<size_t>(count) * 3, level);
        ASSERT_EQ(raster_add_row(count, px.data(), false, 0, 0, 0), 0);
    }
};

// Random lines against the rule, pixel by pixel: colour lines with some key pixels and
// monochrome lines with random foregrounds, opaque and transparent, at several widths and
// replications, under four tone tables: the factory curve; a rising one that prints white
// (T[255] = 200); a rising one that never prints full black (T[0] = 10); and a scrambled
// one that rises and falls.
TEST_F(DitherTest, RandomLinesMatchTheRuleAtEveryReplication) {
    // A fixed seed makes every run draw the same lines and tables.
    std::mt19937 gen(11);
    uint8_t prints_white[256], grey_black[256], scrambled[256];
    for (int g = 0; g < 256; ++g) {
        // prints_white maps 255 to 200, so white prints at darkness 55; grey_black maps 0 to 10,
        // so black prints at darkness 245.
        prints_white[g] = static_cast<uint8_t>(g * 200 / 255);
        grey_black[g] = static_cast<uint8_t>(10 + g * 245 / 255);
        scrambled[g] = static_cast<uint8_t>(gen());
    }
    // The scrambled table's ends are pinned away from 0 and 255, so black and white both go
    // through the matrix comparison.
    scrambled[0] = 3;
    scrambled[255] = 250;
    const uint8_t* tables[] = {default_tone_table, prints_white, grey_black, scrambled};
    for (int ti = 0; ti < 4; ++ti) {
        // The fixture and reference_dot read the same global table, so copying it in before begin
        // sets the tone for both.
        std::memcpy(g_tone.tone_table, tables[ti], 256);
        for (bool transparent : {false, true}) {
            for (int32_t n : {1, 2, 3}) {
                for (int32_t width : {1, 15, 16, 17, 31, 32, 33, 100}) {
                    SCOPED_TRACE(::testing::Message() << "table " << ti << " transparent "
                                                      << transparent << " n " << n << " width " << width);
                    begin(width, 6, n, transparent);
                    std::vector<std::vector<uint8_t>> lines;  // each line as (R, G, B) triples
                    for (int line = 0; line < 6; ++line) {
                        std::vector<uint8_t> px(static_cast<size_t>(width) * 3);
                        if (line % 3 == 2) {  // monochrome
                            const uint8_t fg[3] = {static_cast<uint8_t>(gen()), static_cast<uint8_t>(gen()),
                                                   static_cast<uint8_t>(gen())};
                            std::vector<uint8_t> mono(static_cast<size_t>(width));
                            for (int32_t x = 0; x < width; ++x) {
                                // A nonzero monochrome value is foreground and prints as fg; zero
                                // is background, which is expected as white paper.
                                mono[x] = gen() % 2 ? static_cast<uint8_t>(gen() | 1) : 0;
                                for (int k = 0; k < 3; ++k) px[3 * x + k] = mono[x] ? fg[k] : 255;
                            }
                            ASSERT_EQ(raster_add_row(width, mono.data(), true, fg[0], fg[1], fg[2]), 0);
                        } else {
                            // About a quarter of the bytes are forced to 0 or 255 so that the
                            // extreme levels are exercised.
                            for (auto& b : px) b = static_cast<uint8_t>(gen() % 4 == 0 ? (gen() % 2) * 255 : gen());
                            // Every third pixel becomes the key colour (0, 1, 2). When opaque, it
                            // prints at its own grey: (59 + 22) / 100 = 0.
                            for (int32_t x = 0; x < width; x += 3) px[3 * x] = 0, px[3 * x + 1] = 1, px[3 * x + 2] = 2;
                            ASSERT_EQ(raster_add_row(width, px.data(), false, 0, 0, 0), 0);
                        }
                        // The expected copy turns key pixels into paper only on transparent
                        // rasters.
                        if (transparent)
                            for (int32_t x = 0; x < width; ++x)
                                if (px[3 * x] == 0 && px[3 * x + 1] == 1 && px[3 * x + 2] == 2)
                                    px[3 * x] = px[3 * x + 1] = px[3 * x + 2] = 255;
                        lines.push_back(px);
                    }
                    const int32_t t = width * n;
                    // The row is the device width rounded up to 32 bits, plus one spare word. For
                    // example, width 17 with n 3 gives 51, then 64 + 32 = 96.
                    EXPECT_EQ(g_raster.row_width, (t + 31) / 32 * 32 + 32);
                    EXPECT_EQ(g_raster.row_counter, 6 * n);
                    for (int32_t row = 0; row < 6 * n; ++row) {
                        // Each source line fills n consecutive device rows, and each source pixel
                        // fills n consecutive device columns.
                        const std::vector<uint8_t>& px = lines[static_cast<size_t>(row / n)];
                        for (int32_t x = 0; x < g_raster.row_width; ++x) {
                            uint8_t r = 255, g = 255, b = 255;
                            // Columns past the image, the spare word included, are expected to be
                            // white paper passed through the tone table.
                            if (x < t) {
                                const uint8_t* p = &px[static_cast<size_t>(x / n) * 3];
                                r = p[0], g = p[1], b = p[2];
                            }
                            ASSERT_EQ(dot(x, row), reference_dot(x, row, r, g, b)) << "x " << x << " row " << row;
                        }
                    }
                    // The raster has to end before the next begin in the loop; TearDown ends only
                    // the last one.
                    raster_end();
                }
            }
        }
    }
}

TEST_F(DitherTest, FactoryCurveWhiteBlackAndGrey128) {
    ASSERT_EQ(g_tone.tone_table[128], 187);
    begin(64, 48);
    for (int i = 0; i < 16; ++i) add_grey(64, 255);
    for (int i = 0; i < 16; ++i) add_grey(64, 0);
    for (int i = 0; i < 16; ++i) add_grey(64, 128);
    for (int row = 0; row < 16; ++row) EXPECT_EQ(dots(row, 0, 64), 0);
    for (int row = 16; row < 32; ++row) EXPECT_EQ(dots(row, 0, 64), 64);
    // darkness 255 - 187 = 68: 68 dots in every 16 x 16 tile
    for (int tile = 0; tile < 4; ++tile) {
        int32_t n = 0;
        // A darkness of 68 matches the thresholds 1 to 68, which appear once in each 16 x 16 tile.
        // The column swap only reorders cells within a tile, so each tile has exactly 68 dots.
        for (int row = 32; row < 48; ++row) n += dots(row, tile * 16, tile * 16 + 16);
        EXPECT_EQ(n, 68) << tile;
    }
}

TEST_F(DitherTest, ColoursAndForegroundsPrintAtTheirGreyLevel) {
    struct Case {
        const char* name;
        bool monochrome;
        uint8_t pixel[3];  // colour pixel, or the monochrome foreground
        uint8_t grey;
    } cases[] = {
        {"red", false, {255, 0, 0}, 76},
        {"green", false, {0, 255, 0}, 150},
        {"blue foreground", true, {0, 0, 255}, 28},
        {"yellow foreground", true, {255, 255, 0}, 226},
        {"opaque key colour", false, {0, 1, 2}, 0},
    };
    // Sixteen rows of the colour are drawn, then sixteen rows of its computed grey. Rows r and r +
    // 16 use the same matrix row, so the two halves must match dot for dot.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin(48, 32);
        for (int i = 0; i < 16; ++i) {
            if (c.monochrome) {
                // A value of 1 in every pixel makes the whole line foreground.
                std::vector<uint8_t> px(48, 1);
                ASSERT_EQ(raster_add_row(48, px.data(), true, c.pixel[0], c.pixel[1], c.pixel[2]), 0);
            } else {
                std::vector<uint8_t> px;
                for (int x = 0; x < 48; ++x) px.insert(px.end(), c.pixel, c.pixel + 3);
                ASSERT_EQ(raster_add_row(48, px.data(), false, 0, 0, 0), 0);
            }
        }
        for (int i = 0; i < 16; ++i) add_grey(48, c.grey);
        for (int row = 0; row < 16; ++row)
            for (int x = 0; x < g_raster.row_width; ++x) ASSERT_EQ(dot(x, row), dot(x, row + 16)) << x << "," << row;
        raster_end();
    }
}

TEST_F(DitherTest, MonochromeBackgroundAndTransparentKeyArePaper) {
    begin(32, 3, 1, true);
    std::vector<uint8_t> mono(32, 0);
    // An all-zero monochrome line is pure background, so even a black foreground leaves it blank.
    ASSERT_EQ(raster_add_row(32, mono.data(), true, 0, 0, 0), 0);
    std::vector<uint8_t> key;
    for (int x = 0; x < 32; ++x) key.insert(key.end(), {0, 1, 2});
    ASSERT_EQ(raster_add_row(32, key.data(), false, 0, 0, 0), 0);
    key[0] = 1;  // pixel 0 is (1, 1, 2), not quite the key: it prints
    ASSERT_EQ(raster_add_row(32, key.data(), false, 0, 0, 0), 0);
    // A width of 32 gives a row of 32 + 32 = 64 bits.
    EXPECT_EQ(dots(0, 0, 64), 0);
    EXPECT_EQ(dots(1, 0, 64), 0);
    EXPECT_TRUE(dot(0, 2));
    EXPECT_EQ(dots(2, 1, 64), 0);
}

TEST_F(DitherTest, PaddingIsWhitePaperThroughTheToneTable) {
    // Raising white's tone makes the padding past pixel 40 print as well.
    g_tone.tone_table[255] = 200;  // white now prints at darkness 55
    begin(40, 1);
    add_grey(40, 255);
    EXPECT_EQ(g_raster.row_width, 96);  // 40 rounded up to 64, plus one word
    for (int32_t x = 0; x < 96; ++x) EXPECT_EQ(dot(x, 0), reference_dot(x, 0, 255, 255, 255));
    EXPECT_GT(dots(0, 40, 96), 0);
}

TEST_F(DitherTest, ShortRepliesArePaddedWithWhiteAndLongOnesCut) {
    begin(40, 2);
    // The missing 30 pixels are expected as paper, and the 100-pixel line is cut at 40.
    add_grey(10, 0);  // 10 black pixels, 30 missing
    std::vector<uint8_t> longer(100 * 3, 0);
    ASSERT_EQ(raster_add_row(100, longer.data(), false, 0, 0, 0), 0);
    EXPECT_EQ(dots(0, 0, 10), 10);
    EXPECT_EQ(dots(0, 10, 96), 0);
    EXPECT_EQ(dots(1, 0, 40), 40);
    EXPECT_EQ(dots(1, 40, 96), 0);
    EXPECT_EQ(g_raster.row_width, 96);
}

TEST_F(DitherTest, ReplicationUsesConsecutiveMatrixRowsFromRowZero) {
    // With n = 2 the two source lines become four device rows, which use matrix rows 0 to 3.
    begin(16, 2, 2);
    add_grey(16, 128);
    add_grey(16, 128);
    // device row k uses matrix row k; device pixel x is source pixel x / 2
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 32; ++x) EXPECT_EQ(dot(x, row), reference_dot(x, row, 128, 128, 128));
}

// Device column x uses matrix column (x % 16) XOR 8. Row 0 of the matrix holds the
// thresholds 1 (column 0) and 2 (column 8), so darknesses 1 and 2 tell the halves apart.
TEST_F(DitherTest, DeviceColumnsUseTheMatrixHalvesSwapped) {
    // In row 0, threshold 1 sits in matrix column 0, which device columns 8 and 24 read. Threshold
    // 2 sits in matrix column 8, which device columns 0 and 16 read.
    struct Case {
        uint8_t darkness;
        std::vector<int32_t> printed;  // device columns of row 0 that print
    } cases[] = {{1, {8, 24}}, {2, {0, 8, 16, 24}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.darkness));
        // Setting the tone of grey 128 to 255 minus the darkness gives exactly that darkness.
        g_tone.tone_table[128] = static_cast<uint8_t>(255 - c.darkness);
        begin(32, 1);
        add_grey(32, 128);
        std::vector<int32_t> printed;
        for (int32_t x = 0; x < 32; ++x)
            if (dot(x, 0)) printed.push_back(x);
        EXPECT_EQ(printed, c.printed);
        raster_end();
    }
}

TEST_F(DitherTest, ExtraLinesAreRefused) {
    // One line at n = 2 already fills both device rows. A second line is therefore refused with
    // -1, and the row counter stays at 2.
    begin(32, 1, 2);
    add_grey(32, 0);
    std::vector<uint8_t> px(96, 0);
    EXPECT_EQ(raster_add_row(32, px.data(), false, 0, 0, 0), -1);
    EXPECT_EQ(g_raster.row_counter, 2);
}

}  // namespace
