// DXF drawings as the host's requests: each entity kind of the small drawings in
// tests/data/dxf (made by make_fixtures.py there) plotted at 1:1 with the drawing's origin
// on the sheet's corner, so that x mm lands on 40 x host units at 1016 units per inch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "inputs/dxf/dxf_drawing.h"
#include "job/preview.h"
#include "plot_run.h"

namespace {

const std::string k_data = std::string(WFDRV_TEST_DATA) + "/dxf/";
constexpr double k_res = 1016;
const primitives::Sheet k_earch{48, 36, k_res};

primitives::PlotOptions one_to_one() {
    primitives::PlotOptions o;
    o.fit = false;
    o.scale = 1;
    o.has_origin = true;
    return o;
}

int units(double mm) { return static_cast<int>(std::floor(mm / 25.4 * k_res + 0.5)); }

// A DXF drawing's coordinates are whole host units: checked here, as the requests check them.
int whole(double v) {
    EXPECT_EQ(v, std::floor(v));
    return static_cast<int>(v);
}

// One polyline as the driver receives it: the pen, width and line type in force, and
// the points of a move and the draws after it.
struct Stroke {
    int pen, line_type;
    double width_mm;
    std::vector<std::pair<int, int>> points;
};

struct Plotted {
    drawing::Drawing d;
    primitives::Report report;
    std::vector<Stroke> strokes;
    std::vector<const drawing::Op*> polygons, images;
    std::vector<int> line_types;  // every line-type request
};

Plotted plot(const std::string& fixture, const primitives::PlotOptions& o = one_to_one(), const primitives::Sheet& sheet = k_earch) {
    Plotted p;
    p.d = dxf::load_dxf_drawing(k_data + fixture, sheet, o, p.report);
    EXPECT_EQ(p.d.host_res, sheet.res);
    int pen = -1, lt = 0;
    double width = -1;
    for (const drawing::Op& op : p.d.ops) {
        switch (op.kind) {
            case drawing::Op::PEN: pen = op.number; break;
            case drawing::Op::WIDTH: width = op.value; break;
            case drawing::Op::LINE_TYPE: lt = op.number; p.line_types.push_back(lt); break;
            case drawing::Op::MOVE: p.strokes.push_back({pen, lt, width, {{whole(op.xy[0]), whole(op.xy[1])}}}); break;
            case drawing::Op::DRAW: p.strokes.back().points.push_back({whole(op.xy[0]), whole(op.xy[1])}); break;
            case drawing::Op::POLYGON: p.polygons.push_back(&op); break;
            case drawing::Op::IMAGE: p.images.push_back(&op); break;
            default: break;
        }
    }
    return p;
}

// The plotted job of a drawing as the preview renders it, 50 pixels per inch.
job::Picture preview(const drawing::Drawing& d) {
    DrawingRequests requests = drawing_requests(d, k_res);
    sim::PlotSetup setup;
    setup.resolution = k_res;
    PlotRun run = run_plot(stored_record(), setup, requests.items);
    for (const sim::PlotReply& r : run.replies) EXPECT_NE(r.word0, -1) << "request " << r.code << " refused";
    return job::render_job(run.job, 50);
}

// Dark pixels in a box of the sheet (millimetres from the plot area's lower left).
double ink(const job::Picture& pic, double x0, double y0, double x1, double y1) {
    auto px = [](double mm) { return static_cast<int>(mm / 25.4 * 50); };
    long dark = 0, all = 0;
    for (int y = pic.height - px(y1); y < pic.height - px(y0); ++y)
        for (int x = px(x0); x < px(x1); ++x, ++all) dark += pic.at(x, y) < 128;
    return all ? double(dark) / all : 0;
}

double distance(std::pair<int, int> p, double cx, double cy) { return std::hypot(p.first - cx, p.second - cy); }

TEST(DxfPlot, LinesCarryTheirPenWidthAndHostUnits) {
    Plotted p = plot("lines_and_pens.dxf");
    ASSERT_EQ(p.strokes.size(), 4u);
    struct Expect { int pen; double width; int y; } expect[] = {
        {1, 0.50, 10},  // colour 1, lineweight 0.50
        {3, 0.35, 20},  // ByLayer: the layer's colour 3 and 0.35 mm
        {1, 0.25, 30},  // true colour 250,5,5: the nearest colour number, 1
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.strokes[i].pen, expect[i].pen);
        EXPECT_DOUBLE_EQ(p.strokes[i].width_mm, expect[i].width);
        EXPECT_EQ(p.strokes[i].points, (std::vector<std::pair<int, int>>{{400, 40 * expect[i].y}, {4400, 40 * expect[i].y}}));
    }
    // A point is a dot: a move and a draw to the same place.
    EXPECT_EQ(p.strokes[3].pen, 5);
    EXPECT_EQ(p.strokes[3].points, (std::vector<std::pair<int, int>>{{2000, 2000}, {2000, 2000}}));
}

TEST(DxfPlot, ReadsR12AsciiAndR2018Binary) {
    for (const char* name : {"r12_ascii.dxf", "r2018_binary.dxf"}) {
        SCOPED_TRACE(name);
        Plotted p = plot(name);
        ASSERT_EQ(p.strokes.size(), 2u);
        EXPECT_EQ(p.strokes[0].pen, 1);
        EXPECT_EQ(p.strokes[0].points, (std::vector<std::pair<int, int>>{{400, 400}, {4400, 400}}));
        EXPECT_EQ(p.strokes[1].pen, 3);
        for (auto q : p.strokes[1].points) EXPECT_NEAR(distance(q, 2400, 2400), 1000, 0.71);
    }
}

TEST(DxfPlot, ReadsAHeaderSectionEndedEarly) {
    // An ENDSEC after the first header variable, the others (centimetres) after it.
    Plotted p = plot("stray_header_endsec.dxf");
    EXPECT_EQ(p.report.mm_per_unit, 10);
    ASSERT_EQ(p.strokes.size(), 1u);
    EXPECT_EQ(p.strokes[0].points, (std::vector<std::pair<int, int>>{{0, 0}, {4000, 0}}));
}

TEST(DxfPlot, ReadsAnR12ViewportWithoutItsView) {
    // The library alone fails on the whole file when an R12 VIEWPORT has no XDATA.
    Plotted p = plot("r12_viewport_without_xdata.dxf");
    ASSERT_EQ(p.strokes.size(), 1u);
    EXPECT_EQ(p.strokes[0].points, (std::vector<std::pair<int, int>>{{400, 400}, {4400, 400}}));
}

TEST(DxfPlot, CurvesAreChordsOnTheCurve) {
    Plotted p = plot("curves.dxf");
    ASSERT_EQ(p.strokes.size(), 4u);
    // Circle r 100 mm at 200,200: 4000 units; every chord point on it (before rounding to
    // whole units, so within half a unit each way), closed, and not needlessly fine.
    const Stroke& circle = p.strokes[0];
    EXPECT_EQ(circle.pen, 2);
    for (auto q : circle.points) EXPECT_NEAR(distance(q, 8000, 8000), 4000, 0.71);
    EXPECT_EQ(circle.points.front(), circle.points.back());
    EXPECT_GT(circle.points.size(), 100u);
    EXPECT_LT(circle.points.size(), 400u);
    // A chord's middle stays within half a unit (plus rounding) of the circle.
    for (size_t i = 1; i < circle.points.size(); ++i) {
        double mx = (circle.points[i].first + circle.points[i - 1].first) / 2.0;
        double my = (circle.points[i].second + circle.points[i - 1].second) / 2.0;
        EXPECT_NEAR(std::hypot(mx - 8000, my - 8000), 4000, 1.25);
    }
    // Quarter arc r 50 from 0 to 90 degrees: from (250,200) to (200,250).
    const Stroke& arc = p.strokes[1];
    EXPECT_EQ(arc.points.front(), std::make_pair(10000, 8000));
    EXPECT_EQ(arc.points.back(), std::make_pair(8000, 10000));
    // Ellipse at 500,200, semi-axes 120 and 60 mm.
    for (auto q : p.strokes[2].points) {
        double u = (q.first - 20000) / 4800.0, v = (q.second - 8000) / 2400.0;
        EXPECT_NEAR(u * u + v * v, 1, 0.0005);
    }
    // The spline starts and ends on its end control points.
    EXPECT_EQ(p.strokes[3].points.front(), std::make_pair(4000, 16000));
    EXPECT_EQ(p.strokes[3].points.back(), std::make_pair(16000, 18000));
}

TEST(DxfPlot, ArcsRunCounterClockwiseThroughZero) {
    // From 300 to 30 degrees is the 90 degrees through 0, never the 270 the other way;
    // mirrored by its extrusion, the same arc runs clockwise on the sheet.
    Plotted p = plot("arcs_through_zero.dxf");
    ASSERT_EQ(p.strokes.size(), 2u);
    struct Expect { double cx; int side; double start_deg, end_deg; } expect[] = {
        {100, +1, 300, 30},
        {300, -1, 240, 150},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Stroke& s = p.strokes[i];
        const double cx = 40 * expect[i].cx, cy = 4000, r = 2000;
        for (auto q : s.points) {
            EXPECT_NEAR(distance(q, cx, cy), r, 0.71);
            EXPECT_GE(expect[i].side * (q.first - cx), r * std::cos(std::acos(-1) / 3) - 1);
        }
        auto at = [&](double deg) {
            double a = deg * std::acos(-1) / 180;
            return std::make_pair(int(std::lround(cx + r * std::cos(a))), int(std::lround(cy + r * std::sin(a))));
        };
        EXPECT_EQ(s.points.front(), at(expect[i].start_deg));
        EXPECT_EQ(s.points.back(), at(expect[i].end_deg));
    }
}

TEST(DxfPlot, PolylineBulgesAndWidths) {
    Plotted p = plot("polylines.dxf");
    ASSERT_EQ(p.strokes.size(), 2u);
    // Bulge 1 from (100,100) to (200,100): a half circle of radius 50 mm below the chord.
    const Stroke& bulged = p.strokes[0];
    EXPECT_EQ(bulged.points.front(), std::make_pair(4000, 4000));
    EXPECT_EQ(bulged.points.back(), std::make_pair(12000, 4000));
    int lowest = 1 << 30;
    for (auto q : bulged.points) {
        if (q.first <= 8000) {
            EXPECT_NEAR(distance(q, 6000, 4000), 2000, 1.5);
        }
        lowest = std::min(lowest, q.second);
    }
    EXPECT_EQ(lowest, 2000);
    // The 4 mm wide polyline is a filled band 160 units across.
    ASSERT_EQ(p.polygons.size(), 1u);
    const drawing::Op& band = *p.polygons[0];
    EXPECT_EQ(band.number, 2);
    int y0 = 1 << 30, y1 = -1;
    for (size_t k = 1; k < band.xy.size(); k += 2) y0 = std::min(y0, whole(band.xy[k])), y1 = std::max(y1, whole(band.xy[k]));
    EXPECT_EQ(y1 - y0, 160);
    // The old POLYLINE entity plots as its vertices.
    EXPECT_EQ(p.strokes[1].points, (std::vector<std::pair<int, int>>{{4000, 16000}, {8000, 18000}, {12000, 16000}}));
}

TEST(DxfPlot, WidePolylinesThatCrossThemselvesAreInkWhereTheyOverlap) {
    // An even-odd fill of a self-crossing outline would leave the overlap white.
    Plotted p = plot("wide_crossing.dxf");
    job::Picture pic = preview(p.d);
    EXPECT_GT(ink(pic, 148, 98, 152, 102), 0.9);   // the LWPOLYLINE's fold
    EXPECT_GT(ink(pic, 348, 148, 352, 152), 0.9);  // the POLYLINE's crossing
    EXPECT_GT(ink(pic, 120, 98, 130, 102), 0.9);   // and elsewhere along them
    EXPECT_LT(ink(pic, 160, 120, 190, 180), 0.01); // nothing inside the loop
}

TEST(DxfPlot, NestedInsertsRotatedAndMirrored) {
    Plotted p = plot("nested_inserts.dxf");
    ASSERT_EQ(p.strokes.size(), 2u);
    // INNER's line (0,0)-(10,0) turned 90 degrees in OUTER, then OUTER mirrored in x, scaled 2
    // and turned 30 degrees at (300,300): the block point (x, y) goes to
    // (300,300) + R30 (-2 x', 2 y') with (x', y') = R90 (x, y).
    auto exact = [](double x, double y) {
        double xr = -y, yr = x;              // R90
        double mx = -2 * xr, my = 2 * yr;    // mirror and scale
        double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
        return std::make_pair((300 + c * mx - s * my) * 40, (300 + s * mx + c * my) * 40);
    };
    auto place = [&](double x, double y) {
        auto p = exact(x, y);
        return std::make_pair(units(p.first / 40), units(p.second / 40));
    };
    EXPECT_EQ(p.strokes[0].pen, 1);
    EXPECT_EQ(p.strokes[0].points, (std::vector<std::pair<int, int>>{place(0, 0), place(10, 0)}));
    // INNER's circle r 5 at (20,0): radius 10 mm after the scale, centre placed alike.
    auto centre = exact(20, 0);
    EXPECT_EQ(p.strokes[1].pen, 2);
    for (auto q : p.strokes[1].points) EXPECT_NEAR(distance(q, centre.first, centre.second), 400, 0.71);
}

TEST(DxfPlot, ArrayInsertsAndAttributes) {
    Plotted p = plot("array_with_attributes.dxf");
    // One insert and a 2 x 3 array: seven circles of radius 5 mm, at (100,100) and at
    // (200 + 30 column, 100 + 20 row).
    ASSERT_EQ(p.strokes.size(), 7u);
    std::vector<std::pair<double, double>> centres = {{100, 100}};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) centres.push_back({200 + 30 * col, 100 + 20 * row});
    for (const Stroke& s : p.strokes) {
        bool found = false;
        for (auto c : centres) found = found || std::fabs(distance(s.points[0], c.first * 40, c.second * 40) - 200) < 1;
        EXPECT_TRUE(found) << s.points[0].first << "," << s.points[0].second;
    }
    // The attribute of the single insert is text: one filled outline near it.
    ASSERT_EQ(p.polygons.size(), 1u);
    EXPECT_NEAR(p.polygons[0]->xy[0], units(98), units(3));
}

TEST(DxfPlot, HatchWithAHoleLeavesTheHoleEmpty) {
    Plotted p = plot("hatch_with_hole.dxf");
    ASSERT_EQ(p.polygons.size(), 1u);  // the solid hatch; the pattern one is lines
    EXPECT_EQ(p.polygons[0]->number, 1);
    EXPECT_GT(p.strokes.size(), 10u);  // ANSI31 lines
    for (const Stroke& s : p.strokes) {
        EXPECT_EQ(s.pen, 3);
        for (auto q : s.points) {
            EXPECT_GE(q.first, units(400) - 1);
            EXPECT_LE(q.first, units(500) + 1);
        }
    }
    job::Picture pic = preview(p.d);
    EXPECT_GT(ink(pic, 105, 105, 145, 295), 0.5);  // the ring (a halftone of pen 1)
    EXPECT_LT(ink(pic, 155, 155, 245, 245), 0.01);  // the hole
    EXPECT_GT(ink(pic, 400, 100, 500, 200), 0.05);  // the pattern
}

TEST(DxfPlot, TextIsFilledGlyphOutlines) {
    Plotted p = plot("text.dxf");
    ASSERT_GE(p.polygons.size(), 3u);  // "HI" and the two MTEXT lines
    EXPECT_EQ(p.polygons[0]->number, 1);
    EXPECT_TRUE(p.strokes.empty());
    job::Picture pic = preview(p.d);
    // "HI", 40 mm high at (100,100): the H's left stem is ink, the gap between H and I not.
    EXPECT_GT(ink(pic, 100, 100, 160, 140), 0.2);
    EXPECT_GT(ink(pic, 106, 105, 110, 135), 0.5);
    EXPECT_LT(ink(pic, 100, 60, 200, 95), 0.001);
    EXPECT_GT(ink(pic, 100, 240, 180, 300), 0.01);  // the MTEXT, hanging from its corner
    EXPECT_LT(ink(pic, 100, 300, 180, 340), 0.001);
}

TEST(DxfPlot, UnicodeEscapesInTextAreTheirCharacters) {
    // R2000 holds the word as \U+ escapes, R2018 as its characters: both plot the same.
    Plotted escaped = plot("unicode_escapes.dxf"), utf8 = plot("unicode_utf8.dxf");
    ASSERT_EQ(escaped.polygons.size(), 1u);
    ASSERT_EQ(utf8.polygons.size(), 1u);
    EXPECT_EQ(escaped.polygons[0]->xy, utf8.polygons[0]->xy);
}

TEST(DxfPlot, ImageIsUpright) {
    Plotted p = plot("image.dxf");
    ASSERT_EQ(p.images.size(), 2u);
    const drawing::Op& op = *p.images[0];
    EXPECT_FALSE(op.transparent);
    EXPECT_TRUE(p.images[1]->transparent);  // the DXF image's transparency flag
    EXPECT_EQ(op.xy, (std::vector<double>{4000, 4000, 12000, 12000}));
    // The picture handed to the host has row 0 at the frame's top: black there.
    ASSERT_TRUE(op.picture);
    EXPECT_EQ(op.picture->pixels.front(), 0);
    EXPECT_EQ(op.picture->pixels.back(), 255);
    job::Picture pic = preview(p.d);
    double top = ink(pic, 110, 210, 290, 290), bottom = ink(pic, 110, 110, 290, 190);
    EXPECT_GT(top, 0.9);     // top half black
    EXPECT_LT(bottom, 0.05);  // bottom half white
}

TEST(DxfPlot, LayersOffFrozenOrNotPlottedAreSkipped) {
    Plotted p = plot("layers.dxf");
    ASSERT_EQ(p.strokes.size(), 1u);
    EXPECT_EQ(p.strokes[0].pen, 4);
    EXPECT_EQ(p.strokes[0].points.front().second, units(30));
    // Said once, as the author's choice: a warning, not a loss the user must allow.
    const std::string hidden = "entities on hidden layers (off, frozen or not to plot)";
    EXPECT_EQ(p.report.not_plotted[hidden], 3);
    EXPECT_TRUE(primitives::fixable_losses(p.report).empty());
}

TEST(DxfPlot, PaperSpaceLayoutShowsTheModelThroughItsViewport) {
    primitives::PlotOptions o = one_to_one();
    o.layout = "Sheet1";
    Plotted p = plot("paper_layout.dxf", o);
    EXPECT_EQ(p.report.layout, "Sheet1");
    ASSERT_GE(p.strokes.size(), 2u);
    EXPECT_EQ(p.strokes[0].pen, 2);  // the paper's own line
    EXPECT_EQ(p.strokes[0].points, (std::vector<std::pair<int, int>>{{0, 0}, {16000, 0}}));
    // Model circles (x = 30 k, r 10) appear 100,150 further on, cut to the viewport.
    size_t circles = 0;
    for (size_t i = 1; i < p.strokes.size(); ++i) {
        EXPECT_EQ(p.strokes[i].pen, 1);
        for (auto q : p.strokes[i].points) {
            EXPECT_TRUE(q.first >= 3999 && q.first <= 12001 && q.second >= 5600 && q.second <= 6400);
        }
        ++circles;
    }
    EXPECT_GE(circles, 7u);  // x = 0 .. 180 (and the cut ends) of the ten
    EXPECT_EQ(p.report.cut + p.report.outside, 0);  // what the viewport hides is no loss
}

TEST(DxfPlot, ALayoutAtItsOwnScaleLiesOnTheSheetWholeOrIsRefused) {
    // Sheet1 of paper_viewports.dxf is 360.1 x 230.1 mm of ink.
    primitives::PlotOptions o;
    o.layout = "Sheet1";
    o.fit = false;
    o.whole = true;
    struct Case {
        double w_in, h_in;
        bool fits, turned;
    } cases[] = {{48, 36, true, false}, {10, 16, true, true}, {8, 8, false, false}};
    for (const Case& c : cases) {
        primitives::Report r;
        const primitives::Sheet sheet{c.w_in, c.h_in, k_res};
        if (!c.fits) {
            try {
                dxf::load_dxf_drawing(k_data + "paper_viewports.dxf", sheet, o, r);
                ADD_FAILURE() << "a layout larger than the sheet plotted";
            } catch (const primitives::ReadError& e) {
                EXPECT_NE(std::string(e.what()).find("is 360.1 x 230.1 mm at 1:1, larger than the sheet's plot area of 203.2 x 203.2 mm"),
                          std::string::npos) << e.what();
            }
            continue;
        }
        dxf::load_dxf_drawing(k_data + "paper_viewports.dxf", sheet, o, r);
        EXPECT_EQ(r.scale, 1);
        EXPECT_EQ(r.rotated, c.turned) << c.w_in << " x " << c.h_in;
        EXPECT_EQ(r.cut + r.outside, 0);
    }
}

TEST(DxfPlot, ViewportsShowTheirWindowWithTheirOwnLayerStates) {
    primitives::PlotOptions o = one_to_one();
    o.layout = "Sheet1";
    Plotted p = plot("paper_viewports.dxf", o);
    std::vector<int> rows_1, rows_3;  // paper y (mm) of the model lines each viewport shows
    for (const Stroke& s : p.strokes) {
        if (s.points.size() != 2 || s.points[0].second != s.points[1].second) continue;  // the triangle
        int y = s.points[0].second;
        if (y < units(150)) {
            // 1: model x 0..100 at 1:1 from paper x 50 to 150.
            EXPECT_EQ(s.points[0].first, units(50));
            EXPECT_EQ(s.points[1].first, units(150));
            rows_1.push_back(y);
        } else {
            // 3: cut to the triangle 40,190 - 160,190 - 100,250, not to its bounding box.
            double h = y / 40.0 - 190;
            for (auto q : s.points) {
                EXPECT_GE(q.first, units(40 + h) - 1);
                EXPECT_LE(q.first, units(160 - h) + 1);
            }
            rows_3.push_back(y);
        }
    }
    // Layer FROZEN is frozen in viewport 1, also inside the block; viewport 2 looks about
    // its target point, far from the lines, and shows none of them.
    EXPECT_EQ(rows_1, (std::vector<int>{units(85), units(115)}));
    EXPECT_EQ(rows_3, (std::vector<int>{units(205), units(215), units(225), units(235)}));
    // The logo in the title block fills: a hatch, a SOLID and a hatch whose pattern is
    // named SOLID without the solid-fill flag.
    EXPECT_EQ(p.polygons.size(), 3u);
    EXPECT_EQ(dxf::report_text(p.report).find("polygonal viewport"), std::string::npos) << "no fill in it";
}

TEST(DxfPlot, FillsInAPolygonalViewportAreCutToItsOutline) {
    primitives::PlotOptions o = one_to_one();
    o.layout = "Sheet1";
    Plotted p = plot("viewport_fill.dxf", o);
    // The square 50..150 x 70..130 with its hole 90..110 x 90..110, through the triangle
    // 40,70 - 160,70 - 100,130: filled inside it, the hole empty, nothing beside it.
    ASSERT_EQ(p.polygons.size(), 1u);
    job::Picture pic = preview(p.d);
    EXPECT_GT(ink(pic, 92, 74, 108, 86), 0.5);   // inside the triangle (a halftone fill)
    EXPECT_LT(ink(pic, 94, 94, 106, 106), 0.05);  // the hole
    EXPECT_LT(ink(pic, 52, 112, 68, 128), 0.05);  // in the square's box, beside the triangle
    EXPECT_LT(ink(pic, 132, 112, 148, 128), 0.05);
    EXPECT_EQ(dxf::report_text(p.report).find("polygonal viewport"), std::string::npos);
}

TEST(DxfPlot, OnlyWhatLiesBeyondHalfADotIsCountedAsCut) {
    // The three lines from x 10 mm start this far left of the sheet (half a 600 dpi dot is
    // 0.0212 mm).
    struct Case {
        double beyond_mm;
        long cut;
    } cases[] = {{0, 0}, {0.015, 0}, {0.03, 3}, {1, 3}};
    for (const Case& c : cases) {
        primitives::PlotOptions o = one_to_one();
        o.origin_x = -10 - c.beyond_mm;
        Plotted p = plot("lines_and_pens.dxf", o);
        EXPECT_EQ(p.report.cut, c.cut) << c.beyond_mm << " mm";
        EXPECT_EQ(primitives::fixable_losses(p.report).size(), c.cut ? 1u : 0u) << c.beyond_mm << " mm";
    }
}

TEST(DxfPlot, WipeoutCutsTheLinesDrawnBeforeIt) {
    Plotted p = plot("wipeout.dxf");
    ASSERT_EQ(p.strokes.size(), 3u);
    EXPECT_EQ(p.strokes[0].points, (std::vector<std::pair<int, int>>{{0, 4000}, {2000, 4000}}));
    EXPECT_EQ(p.strokes[1].points, (std::vector<std::pair<int, int>>{{6000, 4000}, {8000, 4000}}));
    EXPECT_EQ(p.strokes[2].points, (std::vector<std::pair<int, int>>{{0, 4800}, {8000, 4800}}));
    EXPECT_TRUE(p.report.not_plotted.empty());
}

TEST(DxfPlot, UnsupportedEntitiesAreNamed) {
    Plotted p = plot("unsupported.dxf");
    EXPECT_EQ(p.strokes.size(), 1u);
    EXPECT_EQ(p.report.not_plotted.at("XLINE (construction line)"), 1);
    EXPECT_EQ(p.report.not_plotted.at("RAY (construction line)"), 1);
    std::string text = dxf::report_text(p.report);
    EXPECT_NE(text.find("not plotted: RAY (construction line) 1, XLINE (construction line) 1"), std::string::npos) << text;
}

TEST(DxfPlot, SkippedKindsAreNamedWithTheirReason) {
    Plotted p = plot("skipped_kinds.dxf");
    // The line, the spline through its fit points (from 0,50 to 150,10), and the line of
    // the block that contains itself, once.
    ASSERT_EQ(p.strokes.size(), 3u);
    EXPECT_EQ(p.strokes[1].points.front(), std::make_pair(0, units(50)));
    EXPECT_EQ(p.strokes[1].points.back(), std::make_pair(units(150), units(10)));
    EXPECT_EQ(p.strokes[2].points, (std::vector<std::pair<int, int>>{{units(200), 0}, {units(200), units(50)}}));
    EXPECT_EQ(p.report.not_plotted.at("TEXT (3D text not supported)"), 1);
    EXPECT_EQ(p.report.not_plotted.at("INSERT of external reference OTHER (not loaded)"), 1);
    EXPECT_EQ(p.report.not_plotted.at("INSERT (block LOOP contains itself)"), 1);
    EXPECT_EQ(p.report.not_plotted.size(), 3u);
    EXPECT_EQ(p.polygons.size(), 1u);  // the word, in the default font
}

TEST(DxfPlot, DashPatternsAsSegmentsOrTheDriversLineType) {
    // PLOTDASH: 5 mm on, 5 mm off over 100 mm: ten dashes of 200 units.
    Plotted p = plot("linetypes.dxf");
    ASSERT_EQ(p.strokes.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(p.strokes[i].points.front().first, int(400 * i));
        EXPECT_EQ(p.strokes[i].points.back().first, int(400 * i + 200));
    }
    primitives::PlotOptions o = one_to_one();
    o.driver_line_types = true;
    Plotted q = plot("linetypes.dxf", o);
    ASSERT_EQ(q.strokes.size(), 1u);
    EXPECT_EQ(q.strokes[0].line_type, 2);  // short dashes
    EXPECT_EQ(q.report.driver_line_types, 1);
}

TEST(DxfPlot, SolidsTracesAndFaces) {
    Plotted p = plot("solids.dxf");
    ASSERT_EQ(p.polygons.size(), 2u);  // SOLID and TRACE filled
    EXPECT_EQ(p.polygons[0]->number, 1);
    EXPECT_EQ(p.polygons[1]->number, 2);
    ASSERT_EQ(p.strokes.size(), 1u);   // the 3DFACE outline, closed
    EXPECT_EQ(p.strokes[0].points.size(), 5u);
    EXPECT_EQ(p.strokes[0].points.front(), p.strokes[0].points.back());
}

TEST(DxfPlot, LargeFillsUseThePointerForm) {
    Plotted p = plot("big_fill.dxf");
    ASSERT_EQ(p.polygons.size(), 1u);
    EXPECT_GT(p.polygons[0]->xy.size() / 2, 1021u);
    EXPECT_TRUE(p.polygons[0]->pointer_form);
    Plotted small = plot("solids.dxf");
    EXPECT_FALSE(small.polygons[0]->pointer_form);
}

TEST(DxfPlot, AFillTooLargeForOneRequestIsFilledInPieces) {
    // A disc of 40000 points (radius 150 mm about 200,200) with a square hole: more than a
    // polygon request carries, so it goes as the fills of parts of its box.
    primitives::Primitives d;
    d.styles.resize(1);
    primitives::Primitive disc;
    disc.kind = primitives::Primitive::FILL;
    const int n = 40000;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        disc.path.ops += k ? 'l' : 'm';
        disc.path.xy.insert(disc.path.xy.end(), {200 + 150 * std::cos(a), 200 + 150 * std::sin(a)});
    }
    disc.path.ops += "mlll";
    disc.path.xy.insert(disc.path.xy.end(), {180, 180, 220, 180, 220, 220, 180, 220});
    d.items = {disc};
    Plotted p;
    p.d = primitives::plot_primitives(d, k_earch, one_to_one(), "", p.report);
    for (const drawing::Op& op : p.d.ops)
        if (op.kind == drawing::Op::POLYGON) p.polygons.push_back(&op);
    ASSERT_GE(p.polygons.size(), 2u);
    for (const drawing::Op* op : p.polygons) EXPECT_LE(op->xy.size() / 2, 32767u);
    EXPECT_TRUE(p.report.not_plotted.empty()) << dxf::report_text(p.report);
    job::Picture pic = preview(p.d);
    EXPECT_LT(ink(pic, 190, 190, 210, 210), 0.05);  // the hole
    EXPECT_GT(ink(pic, 190, 300, 210, 320), 0.5);   // across the middle, where the pieces meet
    EXPECT_GT(ink(pic, 290, 190, 310, 210), 0.5);
    EXPECT_LT(ink(pic, 360, 190, 380, 210), 0.05);  // beside the disc
}

TEST(DxfPlot, FitTurnsATallDrawingAndReportsTheScale) {
    primitives::PlotOptions fit;  // the default
    // Extents 100..300 x 50..450 mm: 200 x 400 mm, taller than wide, so on the landscape
    // 1219.2 x 914.4 mm sheet it turns and fits at 1219.2 / 400.
    // Within a margin of half its widest line (0.25 mm) and a host unit.
    Plotted p = plot("polylines.dxf", fit);
    const double margin = 0.125 + 25.4 / k_res;
    EXPECT_NEAR(p.report.margin_mm, margin, 1e-9);
    EXPECT_TRUE(p.report.rotated);
    EXPECT_NEAR(p.report.scale, (1219.2 - 2 * margin) / 400, 1e-9);
    EXPECT_NEAR(p.report.placed_mm.x1 - p.report.placed_mm.x0, 1219.2 - 2 * margin, 1e-6);
    EXPECT_NEAR(p.report.placed_mm.x0, margin, 1e-6);
    // Centred across.
    EXPECT_NEAR(p.report.placed_mm.y0 + p.report.placed_mm.y1, 914.4, 1e-6);
    for (const Stroke& s : p.strokes)
        for (auto q : s.points) EXPECT_TRUE(q.first >= 0 && q.first <= 48768 && q.second >= 0 && q.second <= 36576);
    EXPECT_NE(dxf::report_text(p.report).find("fitted within a margin of 0.15 mm"), std::string::npos);
    EXPECT_FALSE(plot("curves.dxf", fit).report.rotated);  // wider than tall: straight
    EXPECT_EQ(dxf::report_text(plot("curves.dxf").report).find("margin"), std::string::npos);  // 1:1
}

TEST(DxfPlot, FittedLinesKeepTheirWholeWidthOnTheSheet) {
    // A frame on the extents, 2 mm wide, fitted to a small sheet: every point of it lies at
    // least a half width (and the rounding) inside, and the preview inks all four sides.
    using primitives::Box;
    const primitives::Sheet a4{11.69, 8.27, k_res};
    Plotted p = plot("wide_frame.dxf", primitives::PlotOptions{}, a4);
    EXPECT_NEAR(p.report.margin_mm, 1 + 25.4 / k_res, 1e-9);
    const int w = int(std::floor(11.69 * k_res)), h = int(std::floor(8.27 * k_res)), half = units(1);
    ASSERT_FALSE(p.strokes.empty());
    for (const Stroke& s : p.strokes)
        for (auto q : s.points) {
            EXPECT_TRUE(q.first >= half && q.first <= w - half) << q.first;
            EXPECT_TRUE(q.second >= half && q.second <= h - half) << q.second;
        }
    EXPECT_EQ(p.report.cut + p.report.outside, 0);
    // Wider than the sheet's shape: the sides touch the plot area's left and right edges.
    const Box& b = p.report.placed_mm;
    EXPECT_NEAR(b.x0, p.report.margin_mm, 1e-6);
    EXPECT_NEAR(b.x1, 11.69 * 25.4 - p.report.margin_mm, 0.03);
    job::Picture pic = preview(p.d);
    EXPECT_GT(ink(pic, 0, 50, 2, 150), 0.5);                       // left, to the edge
    EXPECT_GT(ink(pic, b.x1 - 1, 50, b.x1 + 1, 150), 0.5);         // right
    EXPECT_GT(ink(pic, 50, b.y0 - 1, 250, b.y0 + 1), 0.5);         // bottom
    EXPECT_GT(ink(pic, 50, b.y1 - 1, 250, b.y1 + 1), 0.5);         // top
}

TEST(DxfPlot, WhatFallsOffTheSheetIsCutAndCounted) {
    primitives::PlotOptions o = one_to_one();
    o.origin_x = -250;  // the circle at 200,200 r 100 now straddles the left edge
    Plotted p = plot("curves.dxf", o);
    EXPECT_GE(p.report.cut, 1);
    for (const Stroke& s : p.strokes)
        for (auto q : s.points) EXPECT_GE(q.first, 0);
    o.origin_x = -2000;  // everything left of the sheet
    EXPECT_EQ(plot("curves.dxf", o).report.outside, 4);
}

TEST(DxfPlot, PenTableMapsColoursToPensAndWidths) {
    primitives::PlotOptions o = one_to_one();
    o.pens = primitives::parse_pen_table("* 7\n1 5 1.0\n3 = -\n", "pens");
    Plotted p = plot("lines_and_pens.dxf", o);
    EXPECT_EQ(p.strokes[0].pen, 5);
    EXPECT_DOUBLE_EQ(p.strokes[0].width_mm, 1.0);
    EXPECT_EQ(p.strokes[1].pen, 3);
    EXPECT_DOUBLE_EQ(p.strokes[1].width_mm, 0.35);
    EXPECT_EQ(p.strokes[3].pen, 7);
}

TEST(DxfPlot, BadPenTablesAndOptionsAreRefused) {
    for (const char* text : {"1\n", "0 5\n", "1 256\n", "1 5 -2\n", "9-3 1\n", "x 1\n"})
        EXPECT_THROW(primitives::parse_pen_table(text, "pens"), primitives::ReadError) << text;
    for (const char* s : {"", "1:", ":4", "1:0", "-1:5", "a"}) EXPECT_THROW(primitives::parse_scale(s), primitives::ReadError) << s;
    EXPECT_DOUBLE_EQ(primitives::parse_scale("1:50"), 0.02);
    EXPECT_DOUBLE_EQ(primitives::parse_scale("2:1"), 2);
    double x, y;
    EXPECT_THROW(primitives::parse_origin("10", x, y), primitives::ReadError);
    EXPECT_THROW(primitives::parse_origin("10,", x, y), primitives::ReadError);
}

TEST(DxfPlot, DamagedFilesGiveOneClearError) {
    for (const char* name : {"truncated.dxf", "bad_group_code.dxf"}) {
        primitives::Report r;
        try {
            dxf::load_dxf_drawing(k_data + name, k_earch, one_to_one(), r);
            ADD_FAILURE() << name << " was read";
        } catch (const primitives::ReadError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(name), std::string::npos) << what;
            EXPECT_NE(what.find("not a readable DXF file"), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

TEST(DxfPlot, StreamPartsNumberTheirOwnStyles) {
    // A large drawing's stream comes in parts, each numbering its styles from 0.
    primitives::Primitives d = primitives::parse_primitives(
        "H 1 Model\nS 0 1 0.25 X\nL 0 0 0 1 1\nZ\nH 1 Model\nS 0 2 0.5 X\nL 0 0 0 2 2\nZ\n", "s");
    ASSERT_EQ(d.styles.size(), 2u);
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[1].style, 1);
    EXPECT_EQ(d.styles[1].colour, 2);
    for (const char* text : {"H 1\nZ\nH 2\nZ\n", "H 1\nS 0 1 0.25 X\nH 1\nZ\n", "H 1\nZ\nH 1\nL 0 0 0 1 1\nZ\n"})
        EXPECT_THROW(primitives::parse_primitives(text, "s"), primitives::ReadError) << text;
}

TEST(DxfPlot, StreamErrorsNameTheLine) {
    for (const char* text : {"", "L 0 1 2 3 4\nZ\n", "H 1\nS 0 7 0.25 X\nL 0 1 2 3\nZ\n", "H 1\nS 0 7 0.25 X\nL 1 1 2 3 4\nZ\n",
                             "H 1\nS 0 7 0.25 X\nF 0 l 1 2\nZ\n", "H 1\nS 0 7 0.25 X\nL 0 1 2 3 nan\nZ\n", "H 1\n"}) {
        EXPECT_THROW(primitives::parse_primitives(text, "s"), primitives::ReadError) << text;
    }
}

}  // namespace
