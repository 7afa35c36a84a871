/*
 * Drives the pen requests through the staging fixture and checks the instructions they emit, as
 * HP-GL text or, when start is given true, as QDPX binary records. word_request sends a request
 * code with a 16-bit argument: 5 selects a pen, 7 a line type and 36 sets the line-type limit.
 * width_request sends a width in inches. Each of these requests keeps a copy of the instruction it
 * wrote in a SavedCommand in g_pens, and those copies outlive a new start. The palette, the QDPX
 * pen table and pen_grey share one grey value per pen.
 */
#include <cmath>
#include <limits>
#include <string>

#include "entry/plot_dispatch.h"
#include "host/plot_state.h"
#include "plot/pens.h"
#include "staging_fixture.h"

namespace {

using PenTest = StagingTest;

// The width goes at offset 4 as a double; the 16-bit reply at offset 0 is 0 on success and -1 once
// the failure latch is set.
int16_t width_request(sim::Host& host, double inches) {
    sim::Packet p(REQ_PEN_WIDTH);
    p.set_f64(4, inches);
    host.plot(p);
    return p.i16(0);
}

// Uses the stored length rather than a terminator, because QDPX records contain zero bytes.
std::string saved(const SavedCommand& c) { return std::string(reinterpret_cast<const char*>(c.bytes), c.length); }

TEST_F(PenTest, EveryPenSelectsTheDefaultPen) {
    start(false);
    // Whatever pen is asked for, including 0 and numbers past 255, the output is SP7, and the
    // request answers with its own code, 5.
    for (int16_t pen : {0, 1, 7, 255, 1000}) {
        EXPECT_EQ(word_request(5, pen), 5);
        EXPECT_EQ(take(), "SP7");
    }
    EXPECT_EQ(g_pens.current_pen, 7);
}

TEST_F(PenTest, PenSelectionClosesAnOpenPolyline) {
    start(false);
    // The draw leaves a polyline open, so the selection first emits ; to end it and marks pe_state
    // closed.
    draw(1, 0);
    take();
    word_request(5, 3);
    EXPECT_EQ(take(), ";SP7");
    EXPECT_EQ(g_vector.pe_state, PE_CLOSED);
}

TEST_F(PenTest, QdpxSelectionAfterThePenTable) {
    start(true);
    // The pen table, written first, sets default_pen to 255. The selection then emits the record
    // kept as saved_pen_cmd followed by the one kept as saved_req_pen_cmd.
    write_pen_table();
    take();
    EXPECT_EQ(g_pens.default_pen, 255);
    word_request(5, 3);
    EXPECT_EQ(take(), bytes({0x41, 0x01, 0x00, 0xFF, 0x47, 0x01, 0x00, 0x03}));
    EXPECT_EQ(saved(g_pens.saved_pen_cmd), bytes({0x41, 0x01, 0x00, 0xFF}));
    EXPECT_EQ(saved(g_pens.saved_req_pen_cmd), bytes({0x47, 0x01, 0x00, 0x03}));
}

TEST_F(PenTest, LineTypes) {
    // Each case first sends the limit with request 36 and then the type. Type 0, types above the
    // limit and types above 8 give solid LT. Types 1 and 2 use spacing 1.0, and 3 to 8 use 2.0. A
    // limit of 0 allows no pattern. -1 sent as a 16-bit value is read as 65535, so only the cap of
    // 8 applies. QDPX carries the type itself as the last byte, or 0 for solid.
    struct Case {
        int32_t limit;
        uint16_t type;
        const char* hpgl;
        int qdpx_value;
    } cases[] = {
        {7, 0, "LT", 0},
        {0, 3, "LT", 0},         // no limit announced yet
        {7, 1, "LT-1,1.0", 1},
        {7, 2, "LT-2,1.0", 2},
        {7, 3, "LT-3,2.0", 3},
        {8, 8, "LT-8,2.0", 8},
        {8, 9, "LT", 0},
        {7, 8, "LT", 0},
        {-1, 8, "LT-8,2.0", 8},  // -1 compares as 65535
        {-1, 9, "LT", 0},        // above the last pattern: solid
        {-1, 65535, "LT", 0},
    };
    for (bool qdpx : {false, true}) {
        start(qdpx);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.limit << "/" << c.type << (qdpx ? " QDPX" : ""));
            word_request(36, static_cast<int16_t>(c.limit));
            EXPECT_EQ(word_request(7, static_cast<int16_t>(c.type)), 7);
            std::string expected = qdpx ? bytes({0x43, 0x01, 0x00, c.qdpx_value}) : c.hpgl;
            EXPECT_EQ(take(), expected);
            EXPECT_EQ(saved(g_pens.saved_line_type_cmd), expected);
        }
    }
}

TEST_F(PenTest, ModelRequestTakesTheLimitFromAByte) {
    // The limit is taken from the single byte at offset 8.
    start(false);
    sim::Packet p(REQ_MODEL_LINE_TYPES);
    p.set_u8(8, 200);
    host->plot(p);
    EXPECT_EQ(g_pens.line_type_limit, 200);
}

TEST_F(PenTest, Widths) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // HP-GL gives the width in millimetres to three decimals, so 0.01 in x 25.4 = 0.254, capped at
    // 297.000 (11.69 in gives 296.926, 12 in would be 304.8). QDPX uses 400 units per inch, so 0.5
    // in gives 200. It has a floor of 1 for 0 and for 0.4 and a ceiling of 511, sent high byte
    // first. Negative, infinite and NaN widths all take the widest value.
    struct Case {
        double inches;
        const char* hpgl;
        int qdpx;
    } cases[] = {
        {0.0, "PW0.000", 1},
        {-0.0, "PW0.000", 1},
        {0.01, "PW0.254", 4},
        {0.001, "PW0.025", 1},  // 0.4 units: the thinnest line
        {0.5, "PW12.700", 200},
        {2.0, "PW50.800", 511},
        {11.69, "PW296.926", 511},
        {12.0, "PW297.000", 511},
        {-1.0, "PW297.000", 511},
        {nan, "PW297.000", 511},   // not a number: like the widest
        {inf, "PW297.000", 511},
        {-inf, "PW297.000", 511},
    };
    for (bool qdpx : {false, true}) {
        start(qdpx);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.inches << (qdpx ? " QDPX" : ""));
            EXPECT_EQ(width_request(*host, c.inches), 0);
            std::string expected = qdpx ? bytes({0x40, 0x01, c.qdpx >> 8, c.qdpx & 0xFF}) : c.hpgl;
            EXPECT_EQ(take(), expected);
            EXPECT_EQ(saved(g_pens.saved_width_cmd), expected);
        }
    }
}

TEST_F(PenTest, LatchedRequestsAnswerFailureAfterReplacingTheSavedInstruction) {
    // With the latch set every request answers -1, yet the width instruction is still stored in
    // saved_width_cmd.
    start(false);
    g_plot.failure_latch = LATCH_OUTPUT;
    EXPECT_EQ(width_request(*host, 0.01), -1);
    EXPECT_EQ(word_request(5, 1), -1);
    EXPECT_EQ(word_request(7, 1), -1);
    EXPECT_STREQ(reinterpret_cast<const char*>(g_pens.saved_width_cmd.bytes), "PW0.254");
}

TEST_F(PenTest, GreyConversion) {
    // Each pen's colour is reduced to one grey level; pens 7 and 255 both come out 0.
    EXPECT_EQ(pen_grey(1), 76);   // (255, 0, 0)
    EXPECT_EQ(pen_grey(5), 28);   // (0, 0, 255)
    EXPECT_EQ(pen_grey(8), 191);  // a grey stays as it is
    EXPECT_EQ(pen_grey(134), 91);  // (0, 127, 153)
    EXPECT_EQ(pen_grey(7), 0);
    EXPECT_EQ(pen_grey(255), 0);
}

TEST_F(PenTest, PaletteHas255InstructionsAndKeepsTheDefaultPen) {
    // write_palette emits one PC instruction for each pen from 1 to 255, with no separator between
    // them, and repeats the pen_grey value in all three colour fields.
    start(false);
    ASSERT_EQ(write_palette(), 0);
    std::string out = take();
    EXPECT_EQ(out.rfind("PC1,76,76,76PC2,", 0), 0u);
    EXPECT_NE(out.find("PC5,28,28,28PC6,"), std::string::npos);
    EXPECT_NE(out.find("PC8,191,191,191PC9,127,127,127PC10,76,76,76"), std::string::npos);
    // The last 28 characters are the instructions for pens 254 and 255.
    EXPECT_EQ(out.substr(out.size() - 28), "PC254,219,219,219PC255,0,0,0");
    size_t count = 0;
    for (size_t at = out.find("PC"); at != std::string::npos; at = out.find("PC", at + 1)) ++count;
    EXPECT_EQ(count, 255u);
    EXPECT_EQ(g_pens.default_pen, 7);  // no red printing on this model
}

TEST_F(PenTest, PenTableRecords) {
    start(true);
    // The QDPX pen table has one 12-byte record for each pen from 0 to 255. Byte 3 holds the pen
    // number and byte 5 its grey, 76 for pen 1 as pen_grey gives, and the last six bytes are 0xFF.
    ASSERT_EQ(write_pen_table(), 0);
    std::string out = take();
    ASSERT_EQ(out.size(), 256u * 12);
    EXPECT_EQ(out.substr(0, 12), bytes({0x30, 0x05, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(out.substr(12, 12), bytes({0x30, 0x05, 0, 1, 0, 76, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(out.substr(255 * 12), bytes({0x30, 0x05, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(PenTest, SavedInstructionsSurviveANewPlot) {
    start(false);
    word_request(36, 7);
    word_request(5, 2);
    word_request(7, 4);
    width_request(*host, 0.01);
    // A second start leaves the saved pen, line-type and width instructions as the first plot left
    // them; the pen stays SP7 although pen 2 was asked for.
    start(false);
    EXPECT_STREQ(reinterpret_cast<const char*>(g_pens.saved_pen_cmd.bytes), "SP7");
    EXPECT_STREQ(reinterpret_cast<const char*>(g_pens.saved_line_type_cmd.bytes), "LT-4,2.0");
    EXPECT_STREQ(reinterpret_cast<const char*>(g_pens.saved_width_cmd.bytes), "PW0.254");
}

}  // namespace
