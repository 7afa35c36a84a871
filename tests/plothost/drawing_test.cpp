/*
 * Checks the `.draw` text format and its translation into host requests. The tests cover every
 * operation parsed with its source line, and exact error texts that name file and line. Drawings
 * already in host units are sent unchanged at their own resolution and refused otherwise. Job
 * labels are refused by naming the first non-ASCII or control character, and the built-in sample
 * drawing must parse.
 */
#include <gtest/gtest.h>

#include "drawing/requests.h"
#include "inputs/draw/draw_file.h"

namespace {

TEST(Drawing, ParsesEveryOperation) {
    drawing::Drawing d = drawing::parse_drawing(
        "\xEF\xBB\xBF# comment\npen 3\nlinetype 7\nwidth 0.35  # mm\nmove 10 20\ndraw 30.5 40\nlift\npolygon 5 0 0 10 0 10 10\n"
        "polygon* 2 1 1 2 2\nimage pic.png 0 0 50 40 transparent\nimage photo:64x32 10 10 20 20\nlabel Plano 7 rev B\n",
        "dir/a.draw");
    ASSERT_EQ(d.ops.size(), 11u);
    EXPECT_EQ(d.ops.back().kind, drawing::Op::LABEL);
    EXPECT_EQ(d.ops.back().source, "Plano 7 rev B");
    EXPECT_EQ(d.ops[0].kind, drawing::Op::PEN);
    EXPECT_EQ(d.ops[0].number, 3);
    EXPECT_EQ(d.ops[0].line, 2);
    EXPECT_DOUBLE_EQ(d.ops[2].value, 0.35);
    EXPECT_EQ(d.ops[4].xy, (std::vector<double>{30.5, 40}));
    // "polygon 5 0 0 10 0 10 10" is pen 5 followed by three points, so six coordinates; the
    // starred form only differs in being marked pointer form.
    EXPECT_EQ(d.ops[6].xy.size(), 6u);
    EXPECT_FALSE(d.ops[6].pointer_form);
    EXPECT_TRUE(d.ops[7].pointer_form);
    // A file image is resolved against the drawing's directory "dir/", while the "photo:64x32"
    // source is kept as written.
    EXPECT_EQ(d.ops[8].source, "dir/pic.png");
    EXPECT_TRUE(d.ops[8].transparent);
    EXPECT_EQ(d.ops[9].source, "photo:64x32");
}

TEST(Drawing, ErrorsNameTheFileLineAndProblem) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"pen 3\nfly 1 2\n", "x.draw:2: unknown operation 'fly'"},
        {"move 1\n", "x.draw:1: expected: move X Y"},
        {"draw 1 abc\n", "x.draw:1: 'abc' is not a number"},
        {"pen 256\n", "x.draw:1: a pen must be a whole number from 0 to 255"},
        {"linetype 8\n", "x.draw:1: a line type (0 solid, 1..7 the host's dashed types) must be a whole number from 0 to 7"},
        {"width -1\n", "x.draw:1: a width must be from 0 to 297 mm"},
        {"polygon 1 0 0\n", "x.draw:1: expected: polygon PEN X1 Y1 X2 Y2 ... (at least two points)"},
        {"image a.png 0 0 0 5\n", "x.draw:1: the image frame has no area"},
        {"move nan 1\n", "x.draw:1: 'nan' is not a number"},
        {"label\n", "x.draw:1: expected: label TEXT"},
        {"label 12345678901234567890123456789012345678901234567890123456789012345\n", "x.draw:1: a job label has at most 64 characters"},
    };
    // Each case must throw DrawingError with exactly this text; a text that parses is reported as
    // a failure.
    for (const Case& c : cases) {
        try {
            drawing::parse_drawing(c.text, "x.draw");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const drawing::DrawingError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_THROW(drawing::load_drawing("/nonexistent/x.draw"), drawing::DrawingError);
}

TEST(Drawing, HostUnitDrawingsAreSentAsTheyAreAtTheirOwnResolution) {
    drawing::Drawing d;
    d.name = "placed";
    // At 1016 units per inch, 4000 units is 4000 / 1016 inches, which is 100 mm, as mm_of confirms
    // below.
    d.host_res = 1016;
    drawing::Op move;
    move.kind = drawing::Op::MOVE;
    move.xy = {4000, 65535};
    drawing::Op draw = move;
    draw.kind = drawing::Op::DRAW;
    draw.xy = {0, 1};
    d.ops = {move, draw};
    const sim::ConfiguredArea area{48, 36, 1016};
    std::vector<drawing::Request> r = drawing::requests(d, area);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].op.at.x, 4000);
    EXPECT_EQ(r[0].op.at.y, 65535);
    EXPECT_DOUBLE_EQ(drawing::mm_of(d, 4000), 100);
    // Placed for another resolution, or between units: refused, not rescaled or rounded.
    EXPECT_THROW(drawing::requests(d, sim::ConfiguredArea{48, 36, 600}), drawing::DrawingError);
    // A coordinate of 0.5 lies between host units, so the translation must refuse it instead of
    // rounding.
    d.ops[1].xy = {0.5, 1};
    EXPECT_THROW(drawing::requests(d, area), drawing::DrawingError);
}

TEST(Drawing, JobLabelRefusalNamesTheCharacter) {
    // Every refusal ends in this shared text; an acceptable label, such as the first case, gives
    // an empty string.
    const std::string rule = " cannot be in a job label: the driver takes printable ASCII only (letters, digits, spaces, punctuation)";
    struct Case {
        const char* label;
        std::string refusal;
    } cases[] = {
        {"Plano \"B\" de planta, rev. 3 ~!", ""},
        {"Año 2024", "\"ñ\" (U+00F1)" + rule},
        {"5€", "\"€\" (U+20AC)" + rule},
        {"plano \xF0\x9F\x93\x90", "\"\xF0\x9F\x93\x90\" (U+1F4D0)" + rule},
        {"a\tb", "a control character (U+0009)" + rule},
        {"a\x7F", "a control character (U+007F)" + rule},
    };
    for (const Case& c : cases) EXPECT_EQ(drawing::job_label_refusal(c.label), c.refusal) << c.label;
}

TEST(Drawing, SampleParses) {
    drawing::Drawing d = drawing::sample_drawing();
    // The sample must parse into a drawing with more than 50 operations.
    EXPECT_GT(d.ops.size(), 50u);
}

}  // namespace
