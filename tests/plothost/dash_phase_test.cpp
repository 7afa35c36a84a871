// A dash pattern's starting offset (the S record's "@ PHASE", which PDF pages carry) as
// the plotter draws it: the first dash shortened or the line opened with a gap, and never
// handed to a driver line type, which would start the pattern at its beginning.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawing/requests.h"
#include "inputs/primitives/plot_primitives.h"

namespace {

constexpr double k_res = 1016;  // host units per inch

struct Piece {
    double x0, x1;  // millimetres along the line
};

// A 100 mm line in a 10 mm on, 5 mm off pattern started `phase` mm in.
std::vector<Piece> dashes(const std::string& phase, bool driver_line_types, int* line_type = nullptr) {
    std::string style = "S 0 #000000 0.25 DASHED 10 5" + phase + "\n";
    primitives::Primitives d = primitives::parse_primitives("H 1 page_1\n" + style + "C 0 m 0 0 l 100 0\nZ\n", "test");
    primitives::PlotOptions o;
    o.fit = false;
    o.has_origin = true;
    o.driver_line_types = driver_line_types;
    primitives::Report r;
    drawing::Drawing dr = primitives::plot_primitives(d, {48, 36, k_res}, o, ".", r);
    std::vector<Piece> out;
    for (const drawing::Op& op : dr.ops) {
        double mm = op.xy.empty() ? 0 : drawing::mm_of(dr, op.xy[0]);  // the plotter gives host units
        if (op.kind == drawing::Op::LINE_TYPE && line_type) *line_type = op.number;
        if (op.kind == drawing::Op::MOVE) out.push_back({mm, mm});
        if (op.kind == drawing::Op::DRAW) out.back().x1 = mm;
    }
    return out;
}

TEST(DashPhase, PatternStartsAtItsOffset) {
    struct Case {
        const char* phase;
        Piece first, second;
    } cases[] = {
        {"", {0, 10}, {15, 25}},          // an older stream: no phase
        {" @ 0", {0, 10}, {15, 25}},
        {" @ 4", {0, 6}, {11, 21}},       // inside the first dash
        {" @ 10", {5, 15}, {20, 30}},     // exactly at the gap: the line opens with it
        {" @ 12", {3, 13}, {18, 28}},     // inside the gap
        {" @ 19", {0, 6}, {11, 21}},      // past one period: as 4
        {" @ -11", {0, 6}, {11, 21}},     // counted back from the start: as 4
    };
    for (const Case& c : cases) {
        std::vector<Piece> p = dashes(c.phase, false);
        ASSERT_GE(p.size(), 2u) << c.phase;
        EXPECT_NEAR(p[0].x0, c.first.x0, 0.05) << c.phase;
        EXPECT_NEAR(p[0].x1, c.first.x1, 0.05) << c.phase;
        EXPECT_NEAR(p[1].x0, c.second.x0, 0.05) << c.phase;
        EXPECT_NEAR(p[1].x1, c.second.x1, 0.05) << c.phase;
    }
}

TEST(DashPhase, ADriverLineTypeOnlyWhenThePatternStartsAtItsStart) {
    int lt = 0;
    std::vector<Piece> p = dashes("", true, &lt);
    EXPECT_EQ(p.size(), 1u);  // one stroke in the driver's pattern
    EXPECT_NE(lt, 0);
    lt = 0;
    p = dashes(" @ 4", true, &lt);
    EXPECT_EQ(lt, 0);
    ASSERT_GE(p.size(), 2u);
    EXPECT_NEAR(p[0].x1, 6, 0.05);
}

TEST(DashPhase, BadPhaseRecordsAreRefused) {
    for (const char* style : {"S 0 #000000 0.25 DASHED 10 5 @\n", "S 0 #000000 0.25 DASHED 10 5 @ x\n",
                              "S 0 #000000 0.25 DASHED 10 5 @ 1 2\n", "S 0 #000000 0.25 DASHED 10 5 @ nan\n"})
        EXPECT_THROW(primitives::parse_primitives(std::string("H 1 p\n") + style + "Z\n", "s"), primitives::ReadError) << style;
}

}  // namespace
