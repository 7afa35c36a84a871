#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "one_bit_image.h"
#include "raster/mmr.h"

namespace {

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        s += b;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// The bits the writer holds, first bit first, as a string of 0 and 1.
std::string written_bits(const std::vector<uint32_t>& words) {
    std::string s;
    int32_t whole = static_cast<int32_t>(g_mmr.out - words.data());
    for (int32_t i = 0; i < whole; ++i)
        for (int b = 31; b >= 0; --b) s += (words[static_cast<size_t>(i)] >> b) & 1 ? '1' : '0';
    for (int b = 31; b > 31 - g_mmr.bit_pos; --b) s += (g_mmr.partial >> b) & 1 ? '1' : '0';
    return s;
}

std::string code_bits(MmrCode c) {
    std::string s;
    for (int i = 0; i < c.length; ++i) s += (c.code >> (31 - i)) & 1 ? '1' : '0';
    return s;
}

// The run-length codes of ITU-T T.4 as the recommendation prints them, typed in apart from
// the driver's table so that a wrong bit in either shows here.
const char* const k_white_terminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
const char* const k_black_terminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
// Make-up codes for 64, 128, ..., 1728.
const char* const k_white_makeup[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
const char* const k_black_makeup[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};
// Extended make-up codes for 1792, 1856, ..., 2560, the same for both colours.
const char* const k_extended_makeup[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

// The printed code of one run: 0..63, or a multiple of 64 up to 2560.
std::string printed_code(bool black, int32_t run) {
    if (run < 64) return black ? k_black_terminating[run] : k_white_terminating[run];
    int32_t k = run / 64;
    if (k <= 27) return black ? k_black_makeup[k - 1] : k_white_makeup[k - 1];
    return k_extended_makeup[k - 28];
}

class MmrTest : public ::testing::Test {
protected:
    void SetUp() override { mmr_reset(); }
    void TearDown() override { mmr_reset(); }
};

TEST_F(MmrTest, DocumentedBlocks) {
    struct Case {
        const char* name;
        std::vector<int32_t> black;  // black pixels of one 32-pixel row
        const char* bytes;
    } cases[] = {
        {"all white: V0, EOFB, 7 bits of padding", {}, "80 08 00 80"},
        {"last two pixels black: VL2, V0, EOFB", {30, 31}, "0A 00 20 02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneBitImage img(32, 1);
        for (int32_t x : c.black) img.set(x, 0);
        MmrBlock block = mmr_block(img);
        ASSERT_EQ(block.result, 0);
        EXPECT_EQ(hex(block.bytes), c.bytes);
    }
}

TEST_F(MmrTest, FirstPixelBlackStartsWithHorizontalAndWhiteRunOfZero) {
    OneBitImage img(64, 1);
    img.fill(0, 0, 5);
    std::vector<uint32_t> out(16);
    std::vector<int32_t> a(mmr_run_list_entries(64)), b(a.size());
    mmr_begin_block(out.data(), 64, 64);
    mmr_white_line(b.data());
    ASSERT_EQ(mmr_encode_rows(reinterpret_cast<const uint8_t*>(img.words.data()), 1, 8, a.data(), b.data()), 0);
    // horizontal, white 0, black 5 ("0011"), then a1 = b1 = 64: V0.
    EXPECT_EQ(written_bits(out), "001" "00110101" "0011" "1");
}

TEST_F(MmrTest, RunCodeTablesMatchThePrintedCodes) {
    for (bool black : {false, true}) {
        const MmrCode* table = black ? MMR_BLACK_CODES : MMR_WHITE_CODES;
        for (int e = 0; e < MMR_RUN_CODES; ++e) {
            const int32_t run = e < MMR_TERMINATING_CODES ? e : (e - 63) * 64;
            SCOPED_TRACE(::testing::Message() << (black ? "black " : "white ") << run);
            EXPECT_EQ(code_bits(table[e]), printed_code(black, run));
            // The coder ORs codes in whole: nothing may stand behind the code's last bit.
            EXPECT_EQ(table[e].code & (~0u >> table[e].length), 0u);
        }
    }
}

TEST_F(MmrTest, LongRunsUseRepeatedMakeUpCodes) {
    struct Case {
        int32_t length;
        std::vector<int32_t> codes;  // the runs whose codes are written, in order
    } cases[] = {
        {0, {0}},
        {63, {63}},
        {64, {64, 0}},              // a make-up code is always followed by a terminating code
        {2560, {2560, 0}},
        {2600, {2560, 40}},
        {2623, {2560, 63}},
        {2624, {2560, 64, 0}},
        {5000, {2560, 2432, 8}},
        {5120 + 64 * 3 + 7, {2560, 2560, 192, 7}},
    };
    for (bool black : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (black ? "black " : "white ") << c.length);
            std::vector<uint32_t> out(8);
            mmr_begin_block(out.data(), 32, 32);
            ASSERT_EQ(mmr_put_run(black ? MMR_BLACK_CODES : MMR_WHITE_CODES, c.length), 0);
            std::string expected;
            for (int32_t run : c.codes) expected += printed_code(black, run);
            EXPECT_EQ(written_bits(out), expected);
        }
    }
}

TEST_F(MmrTest, FlushCountsToTheNext16BitBoundary) {
    struct Case {
        int32_t bits;     // written before the flush
        int32_t count;    // byte count after it
    } cases[] = {
        {0, 0}, {32, 4}, {64, 8}, {3, 2}, {35, 6}, {15, 2}, {16, 4}, {17, 4}, {31, 4}, {48, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<uint32_t> out(4, 0xFFFFFFFF);
        mmr_begin_block(out.data(), 16, 32);
        for (int32_t left = c.bits; left > 0; left -= 13) {
            int32_t n = left < 13 ? left : 13;
            ASSERT_EQ(mmr_put_bits(~0u << (32 - n), n), 0);
        }
        ASSERT_EQ(mmr_flush_bits(), 0);
        EXPECT_EQ(g_mmr.byte_count, c.count);
        // The stored words hold exactly the bits written, zero behind them.
        std::string bits;
        for (int32_t i = 0; i < (c.count + 3) / 4; ++i)
            for (int b = 31; b >= 0; --b) bits += (out[static_cast<size_t>(i)] >> b) & 1 ? '1' : '0';
        EXPECT_EQ(bits, std::string(static_cast<size_t>(c.bits), '1') + std::string(bits.size() - c.bits, '0'));
    }
}

TEST_F(MmrTest, WriterKeepsCodesThatStraddleAWord) {
    std::vector<uint32_t> out(4);
    mmr_begin_block(out.data(), 16, 32);
    std::string expected;
    const MmrCode codes[] = {mmr_code("1011001"), mmr_code("0000001101100"), mmr_code("000000011111"), mmr_code("1"),
                             mmr_code("000000011111"), mmr_code("0110111"), mmr_code("11011")};
    for (MmrCode c : codes) {
        ASSERT_EQ(mmr_put_bits(c.code, c.length), 0);
        expected += code_bits(c);
    }
    EXPECT_EQ(written_bits(out), expected);
    EXPECT_EQ(g_mmr.byte_count, 4 * (static_cast<int32_t>(expected.size()) / 32));
}

TEST_F(MmrTest, RunListsOfOneRow) {
    struct Case {
        int32_t width;
        std::vector<std::pair<int32_t, int32_t>> runs;
    } cases[] = {
        {32, {}},
        {32, {{0, 32}}},
        {32, {{0, 1}, {31, 32}}},
        {96, {{31, 33}, {63, 64}, {64, 65}}},  // touching pairs across a word join: 63..65
        {128, {{5, 128}}},
        {128, {{32, 64}, {96, 97}}},
        {160, {{0, 32}, {33, 100}, {127, 159}}},
        {640, {{300, 500}, {610, 611}}},       // long white and black stretches, several words each
        {640, {{0, 288}, {289, 640}}},
        {256, {{127, 129}, {200, 202}}},       // a run across a four-word group; two changes in a word
    };
    for (const Case& c : cases) {
        OneBitImage img(c.width, 1);
        for (auto [s, e] : c.runs) img.fill(0, s, e);
        // What a pixel-by-pixel scan of the same row finds.
        std::vector<int32_t> expected;
        for (int32_t x = 0; x < c.width; ++x) {
            bool now = img.get(x, 0), before = x > 0 && img.get(x - 1, 0);
            if (now != before) expected.push_back(x);
        }
        if (expected.size() % 2) expected.push_back(c.width);
        expected.push_back(c.width);
        expected.push_back(c.width);

        mmr_begin_block(nullptr, 0, c.width);
        std::vector<int32_t> list(mmr_run_list_entries(c.width), -7);
        int32_t count = mmr_row_to_runs(img.row(0), list.data());
        EXPECT_EQ(count, static_cast<int32_t>(expected.size() / 2));
        EXPECT_EQ(list[0], count);
        EXPECT_EQ(std::vector<int32_t>(list.begin() + 1, list.begin() + 1 + 2 * count), expected);
        EXPECT_EQ(list[static_cast<size_t>(2 * count + 1)], c.width);  // the extra w behind the sentinel
    }
}

// Rows whose pixels alternate: the densest run lists and the longest codes.
TEST_F(MmrTest, RunListOfAlternatingPixelsFitsItsArea) {
    const int32_t width = 256;
    OneBitImage img(width, 1);
    for (int32_t x = 1; x < width; x += 2) img.set(x, 0);
    mmr_begin_block(nullptr, 0, width);
    std::vector<int32_t> list(mmr_run_list_entries(width));
    EXPECT_EQ(mmr_row_to_runs(img.row(0), list.data()), width / 2 + 1);
}

// A buffer too small for the block: every write past its end fails with the code of the
// step that made it, nothing is stored beyond it, and a buffer of the proven size is enough.
TEST_F(MmrTest, ShortBufferFailsWithTheStepCodeAndNeverOverruns) {
    OneBitImage img(128, 24);
    std::srand(5);
    for (int32_t y = 0; y < img.rows; ++y)
        for (int32_t x = 0; x < img.width; ++x)
            if (std::rand() % 3 == 0 || (y % 4 == 0 && x > 40 && x < 110)) img.set(x, y);
    int32_t full = 0;
    ASSERT_TRUE(mmr_block_capacity(img.width, img.rows, &full));
    std::set<int32_t> seen;
    for (int32_t capacity = 0; capacity <= full; capacity += 4) {
        // Exactly `capacity` bytes on the heap, so that a store past them is caught.
        uint32_t* out = static_cast<uint32_t*>(std::malloc(capacity > 0 ? capacity : 1));
        std::vector<int32_t> a(mmr_run_list_entries(img.width)), b(a.size());
        mmr_begin_block(out, capacity, img.width);
        mmr_white_line(b.data());
        int32_t r = mmr_encode_rows(reinterpret_cast<const uint8_t*>(img.words.data()), img.rows, img.width / 8,
                                    a.data(), b.data());
        if (r == 0) r = mmr_end_block() == 0 ? 0 : -300;
        std::free(out);
        if (r == 0) break;
        EXPECT_TRUE((r <= -100 && r >= -109) || r == -300) << r;
        EXPECT_LE(g_mmr.byte_count, capacity);
        seen.insert(r);
    }
    EXPECT_EQ(mmr_block(img, full).result, 0);
    // The sweep meets codes of both phases.
    EXPECT_TRUE(seen.count(MMR_FAIL_WHITE_VERTICAL) && seen.count(MMR_FAIL_BLACK_VERTICAL));
    EXPECT_TRUE(seen.count(MMR_FAIL_WHITE_HORIZONTAL) || seen.count(MMR_FAIL_WHITE_WHITE_RUN) ||
                seen.count(MMR_FAIL_WHITE_BLACK_RUN));
}

// Rows are coded without capacity tests while the worst case of a row still fits, and
// with them near the end of the buffer: a block whose rows switch from one to the other
// at any point comes out bit for bit the same.
TEST_F(MmrTest, RowsNearTheEndOfTheBufferCodeTheSame) {
    OneBitImage img(160, 40);
    std::srand(9);
    for (int32_t y = 0; y < img.rows; ++y)
        for (int32_t x = 0; x < img.width; ++x)
            if (std::rand() % (2 + y % 5) == 0 || (y % 7 == 0 && x > 20 && x < 130)) img.set(x, y);
    int32_t roomy = 0;
    ASSERT_TRUE(mmr_block_capacity(img.width, img.rows, &roomy));
    const MmrBlock reference = mmr_block(img, roomy * 2);
    ASSERT_EQ(reference.result, 0);
    const int32_t tight = static_cast<int32_t>(reference.bytes.size() + 3) / 4 * 4;
    for (int32_t capacity = tight; capacity <= roomy; capacity += 4) {
        SCOPED_TRACE(capacity);
        const MmrBlock block = mmr_block(img, capacity);
        ASSERT_EQ(block.result, 0);
        ASSERT_EQ(block.bytes, reference.bytes);
    }
}

TEST_F(MmrTest, CapacityIsCheckedIn32Bits) {
    int32_t bytes = 0;
    EXPECT_TRUE(mmr_block_capacity(32, 1, &bytes));
    EXPECT_EQ(bytes, 7 * 4 + 4 + 8);
    EXPECT_TRUE(mmr_block_capacity(21632, 928, &bytes));
    EXPECT_FALSE(mmr_block_capacity(1 << 20, 4096, &bytes));
    EXPECT_FALSE(mmr_block_capacity(0x7FFFFFE0, 2, &bytes));
}

}  // namespace
