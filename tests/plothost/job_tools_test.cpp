/*
 * Tests for the job reader, summary, G4 decoder, listing and preview, built from small jobs made
 * by hand. pe7 writes numbers in the 7-bit polyline form and hpgl_job wraps a body in a fixed PJL
 * and HP-GL/2 prologue and epilogue, so each test writes only the instructions it checks. The
 * prologue's sheet is 2032 units square, which the summary reads as 2 inches (1016 units to the
 * inch), and pen 3 is set to grey 150 for the preview's fill test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "job/dump.h"
#include "job/g4_decode.h"
#include "job/job_reader.h"
#include "job/job_summary.h"
#include "job/preview.h"
#include "one_bit_image.h"

namespace {

// Polyline-encoded number, 7-bit form, as the driver writes it.
std::string pe7(long v) {
    // The sign goes into the low bit: 100 becomes 200, -50 becomes 101 and 0 stays 0.
    unsigned long u = v >= 0 ? 2 * v : 1 - 2 * v;
    std::string s;
    // Five bits at a time, lowest first: continuation characters lie from 63 to 94 and the last
    // one from 95 up. For 16, u is 32, giving '?' (0 + 63) and then '`' (1 + 95), the "\x3F\x60"
    // of the forms test.
    while (u >= 32) {
        s += static_cast<char>((u & 31) + 63);
        u >>= 5;
    }
    s += static_cast<char>(u + 95);
    return s;
}

std::string hpgl_job(const std::string& body) {
    return "\x1b%-12345X@PJL\r\n@PJL DEFAULT FINISHPROGID=BYPASS\r\n@PJL ENTER LANGUAGE=HPGL2\r\n\x1b%0B;BP2,1;IN;MT0;"
           "PS2032,2032IP0,0,2032,2032SC0,2032,0,2032IW0,0,2032,2032;LA1,4,2,4SP7RFNP256PC3,150,150,150PUPA0,0PR;TR0;" +
           body + ";PUSP0;PG;\x1b%-12345X\r\n";
}

TEST(JobReader, DecodesPolylineNumbersToAbsoluteSteps) {
    // Steps are absolute. The first pair after '<' moves with the pen up to (100,0), and the next
    // relative pair draws to (200,0). The second '<' lifts the pen again, so (-50,16) moves to
    // (150,16).
    job::Job j = job::read_job(hpgl_job("SP7PE7<" + pe7(100) + pe7(0) + pe7(100) + pe7(0) + "<" + pe7(-50) + pe7(16) + ";"));
    ASSERT_EQ(j.language, job::Language::HPGL);
    const job::Item* pe = nullptr;
    for (const job::Item& it : j.items)
        if (it.kind == job::Item::PE) pe = &it;
    ASSERT_NE(pe, nullptr);
    ASSERT_EQ(pe->steps.size(), 3u);
    EXPECT_FALSE(pe->steps[0].pen_down);
    EXPECT_EQ(pe->steps[0].x, 100);
    EXPECT_TRUE(pe->steps[1].pen_down);
    EXPECT_EQ(pe->steps[1].x, 200);
    EXPECT_FALSE(pe->steps[2].pen_down);
    EXPECT_EQ(pe->steps[2].x, 150);
    EXPECT_EQ(pe->steps[2].y, 16);
    // Every byte of the job must land in a known item, none in JUNK.
    for (const job::Item& it : j.items) EXPECT_NE(it.kind, job::Item::JUNK) << it.offset;
}

TEST(JobReader, PolylineNumberForms) {
    struct Case {
        std::string bytes;
        bool eight_bit;
        long value;
    } cases[] = {
        {"_", false, 0}, {"a", false, 1}, {"b", false, -1}, {"\x3F\x60", false, 16}, {"\xBF", true, 0},
    };
    for (const Case& c : cases) {
        size_t i = 0;
        int64_t v = 99;
        // v starts at 99 so a decoder that leaves it alone fails; i must end past the whole
        // number.
        ASSERT_TRUE(job::pe_decode_number(c.bytes, i, c.eight_bit, v)) << c.value;
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(i, c.bytes.size());
    }
    size_t i = 0;
    int64_t v;
    // '?' is a continuation character with nothing after it, so the decoder must report failure
    // rather than read on.
    EXPECT_FALSE(job::pe_decode_number("\x3F", i, false, v));  // cut inside a number
}

TEST(JobReader, QdpxRecordsAndTruncation) {
    std::string triangle("\x47\x01\x00\x03\xFF\x7C\x00\x06\x00\x00\x00\x00\x00\x64\x00\x00\x00\x00\x00\x64", 20);
    job::Job j = job::read_job(std::string("\x9B\x5E\x00\x02\x00\x02", 6) + triangle + "\x64");
    ASSERT_EQ(j.language, job::Language::QDPX);
    ASSERT_EQ(j.items.size(), 3u);
    EXPECT_EQ(j.items[1].opcode, 0x47);
    EXPECT_EQ(j.items[1].words, std::vector<int32_t>{3});
    EXPECT_EQ(j.items[2].sub, 0x7C);
    EXPECT_EQ(j.items[2].data.size(), 12u);
    // A record cut short is reported once at its offset, not read past.
    EXPECT_TRUE(j.truncated);
    // The lone byte after the 6-byte header and the 20-byte record starts at 6 + 20 = 26.
    EXPECT_EQ(j.truncated_at, 26u);
}

TEST(JobReader, ARasterBlockCutShortEndsTheJobOnce) {
    // Without the mark, the block's bytes were read as HP-GL/2: thousands of junk lines.
    std::string block(4000, '\x5A');
    std::string whole = hpgl_job("SP7;\x1b%1A\x1b*b8M\x1b*b4004W" + block);
    // The block announces 4004 bytes, only 4000 follow, and the last 2000 bytes of the job are cut
    // off as well, so the reader meets the job's end inside the block.
    job::Job j = job::read_job(whole.substr(0, whole.size() - 2000));
    EXPECT_TRUE(j.truncated);
    for (const job::Item& it : j.items) EXPECT_NE(it.kind, job::Item::JUNK) << it.offset;
    std::string listing = job::dump_job(whole.substr(0, whole.size() - 2000), j);
    EXPECT_NE(listing.find("cut short here: this item needs 4004 bytes"), std::string::npos) << listing;
}

TEST(JobSummary, StatesWhatTheJobCarries) {
    // Label and copies as the begin-plot instruction writes them; polygon edges are not vectors.
    std::string body = "SP7PE7<" + pe7(100) + pe7(0) + pe7(100) + pe7(0) + ";PM0PE7" + pe7(10) + pe7(0) + pe7(0) + pe7(10) + ";PM2FP";
    std::string labelled = hpgl_job(body);
    // The begin-plot instruction now carries a label and a copy count of 4 in place of the plain
    // form.
    labelled.replace(labelled.find("BP2,1"), 5, "BP1,\"Plano 7\",2,4");
    job::JobSummary s = job::summarize_job(job::read_job(labelled));
    EXPECT_EQ(s.language, job::Language::HPGL);
    EXPECT_TRUE(s.has_label);
    EXPECT_EQ(s.label, "Plano 7");
    EXPECT_EQ(s.copies, 4);
    // Only the PE line counts as a vector; the edges drawn between PM0 and PM2 count as one
    // polygon.
    EXPECT_EQ(s.vectors, 1u);
    EXPECT_EQ(s.polygons, 1u);
    EXPECT_DOUBLE_EQ(s.sheet_x_in, 2.0);
    job::JobSummary plain = job::summarize_job(job::read_job(hpgl_job(body)));
    EXPECT_FALSE(plain.has_label);
    EXPECT_EQ(plain.copies, 1);
    // QDPX: copies as text, the label record, a 16-bit polygon.
    std::string q("\x9B\x5E\x00\x02\x00\x02\x9B\x4E\x00\x02\x30\x37\x14\x03\x00\x03" "ABC\x00"
                  "\xFF\x7C\x00\x06\x00\x00\x00\x00\x00\x64\x00\x00\x00\x00\x00\x64", 36);
    // Copies are written as text and must read back as 7.
    job::JobSummary qs = job::summarize_job(job::read_job(q));
    EXPECT_EQ(qs.copies, 7);
    EXPECT_EQ(qs.label, "ABC");
    EXPECT_EQ(qs.polygons, 1u);
}

TEST(G4Decode, AllWhiteRowOf32Pixels) {
    job::G4Image img = job::decode_g4(std::string("\x80\x08\x00\x80", 4), 32, 1);
    ASSERT_EQ(img.rows_decoded, 1);
    EXPECT_EQ(img.rows[0], std::vector<uint8_t>(4, 0));
}

// Through libtiff in memory: whole blocks decode row for row; cut or missing data ends the
// rows early without failing; widths that are not whole bytes keep their last byte.
TEST(G4Decode, DecodesWholeBlocksAndStopsWhereTheDataEnds) {
    OneBitImage img(64, 8);
    // Each row gets a run whose place and length change with y, so no two rows are alike.
    for (int32_t y = 0; y < img.rows; ++y) img.fill(y, 3 * y, 20 + 5 * y);
    MmrBlock block = mmr_block(img);
    ASSERT_EQ(block.result, 0);
    const std::string data(block.bytes.begin(), block.bytes.end());
    // The expected rows: 8 bytes for each 64-pixel row.
    const std::vector<uint8_t> bytes = img.msb_bytes();

    job::G4Image whole = job::decode_g4(data, 64, 8);
    ASSERT_EQ(whole.rows_decoded, 8);
    for (int32_t y = 0; y < 8; ++y)
        EXPECT_EQ(whole.rows[static_cast<size_t>(y)], std::vector<uint8_t>(bytes.begin() + 8 * y, bytes.begin() + 8 * y + 8)) << y;

    // Half the data ends decoding early, and rows holds exactly the rows decoded.
    job::G4Image cut = job::decode_g4(data.substr(0, data.size() / 2), 64, 8);
    EXPECT_LT(cut.rows_decoded, 8);
    EXPECT_EQ(cut.rows.size(), static_cast<size_t>(cut.rows_decoded));

    EXPECT_EQ(job::decode_g4("", 64, 8).rows_decoded, 0);

    // A width of 20 pixels rounds up to 3 bytes per row.
    job::G4Image narrow = job::decode_g4(std::string("\x80\x08\x00\x80", 4), 20, 1);
    ASSERT_EQ(narrow.rows_decoded, 1);
    EXPECT_EQ(narrow.rows[0], std::vector<uint8_t>(3, 0));

    // A width over 2^20 pixels is flagged and nothing is decoded.
    job::G4Image huge = job::decode_g4(data, (1 << 20) + 8, 8);
    EXPECT_TRUE(huge.too_large);
    EXPECT_EQ(huge.rows_decoded, 0);
}

TEST(Dump, ListsEveryPartOfAnHpglJob) {
    std::string out = job::dump_job(hpgl_job("SP7PE7<" + pe7(100) + pe7(0) + pe7(100) + pe7(0) + ";"));
    for (const char* s : {"PJL   @PJL DEFAULT FINISHPROGID=BYPASS", "HPGL  BP2,1  begin plot", "HPGL  PS2032,2032", "HPGL  PE7  2 points: move (100,0) line (200,0)",
                          "HPGL  PG  advance page"})
        EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    // No line of the listing may be marked as not understood.
    EXPECT_EQ(out.find("????"), std::string::npos) << out;
}

TEST(Dump, NeverReadsPastArbitraryBytes) {
    std::string junk;
    // Pseudo-random bytes, on their own or behind an HP-GL/2 or QDPX opening, and a raster block
    // announced with no data: each must still give a listing.
    for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 131 + 7) & 0xFF);
    for (const std::string& bytes : {junk, "\x1b%-12345X" + junk, std::string("\x9B", 1) + junk, std::string("\x1b*b99999W", 9)})
        EXPECT_FALSE(job::dump_job(bytes).empty());
}

TEST(Preview, LinesAreDarkMarginsWhiteAndFillsHaveTheirDensity) {
    // A 2 x 2 inch sheet: a line across the middle, a halftone square of pen 3 (grey 150).
    std::string body = "SP7PW0.500PE7<" + pe7(200) + pe7(1016) + pe7(1600) + pe7(0) + ";SP3PE7<" + pe7(-600) + pe7(-800) +
                       ";PM0PE7" + pe7(508) + pe7(0) + pe7(0) + pe7(508) + pe7(-508) + pe7(0) + pe7(0) + pe7(-508) + ";PM2FP";
    job::PreviewStats st;
    // A 2-inch sheet at 100 dpi gives 200 x 200 pixels.
    job::Picture pic = job::render_job(hpgl_job(body), 100, &st);
    ASSERT_EQ(pic.width, 200);
    ASSERT_EQ(pic.height, 200);
    EXPECT_EQ(st.lines, 1u);
    EXPECT_EQ(st.polygons, 1u);
    // The line runs from x 200 to 1800 units at y 1016 units, which is 1 inch, pixel 100.
    EXPECT_EQ(pic.at(100, 100), 0);   // on the line at y = 1 inch
    EXPECT_EQ(pic.at(3, 3), 255);     // untouched corner
    int dark = 0, total = 0;
    // The window lies inside the half-inch square (x 1200 to 1708 units, pixels 118 to 168), clear
    // of its edges.
    for (int y = 130; y < 170; ++y)
        for (int x = 130; x < 160; ++x, ++total) dark += pic.at(x, y) == 0;
    // Threshold matrix: 255 - 150 of 256 cells print for grey 150.
    EXPECT_NEAR(static_cast<double>(dark) / total, 105.0 / 256, 0.06);
}

TEST(Preview, RefusesWhatIsNotAJob) {
    EXPECT_THROW(job::render_job("hello", 50), std::runtime_error);
    // Text that is no job throws, and so does an empty plot asked for at 5000 dpi.
    EXPECT_THROW(job::render_job(hpgl_job(""), 5000), std::runtime_error);
}

}  // namespace

TEST(Preview, DrawsTheDotsOfLineTypesFourAndSeven) {
    // A line along y = 1 inch with a pattern of 20% of the 2 x 2 inch sheet's diagonal
    // (about 57 pixels at 100 dpi): each period shows its dashes and, apart, its dots.
    struct Case {
        // The number of separate dark runs expected in each period of the pattern.
        int type, runs_per_period;
    };
    for (Case c : {Case{4, 2}, Case{7, 3}, Case{3, 1}}) {
        std::string body = "SP7PW0.100LT" + std::to_string(c.type) + ",20PE7<" + pe7(200) + pe7(1016) + pe7(1600) + pe7(0);
        job::Picture pic = job::render_job(hpgl_job(body), 100, nullptr);
        auto dark = [&](int x) {
            // A 7-row band around row 100, so a 0.1 mm line is seen wherever it falls.
            for (int y = 97; y <= 103; ++y)
                if (pic.at(x, y) == 0) return true;
            return false;
        };
        int runs = 0;
        // Counts the starts of dark runs along the line.
        for (int x = 1; x < pic.width; ++x) runs += dark(x) && !dark(x - 1);
        // 20% of the diagonal, 2032 * sqrt(2) = 2873.6 units, is 574.7 units or about 56.6 pixels.
        // The 157.5-pixel line then holds 2 whole periods, so line type 4 must show 4 to 8 runs.
        const double period = 0.2 * std::hypot(2032.0, 2032.0) / 1016 * 100;
        const int periods = static_cast<int>(1600 / 1016.0 * 100 / period);
        EXPECT_GE(runs, c.runs_per_period * periods) << "line type " << c.type;
        EXPECT_LE(runs, c.runs_per_period * (periods + 2)) << "line type " << c.type;
    }
}
