// One plot through the driver as the printer application runs it, and raster pages as
// they are spooled and served.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver_session.h"
#include "raster_page.h"

namespace {

drawing::Drawing a_line(const sim::ConfiguredArea&) {
    drawing::Drawing d;
    d.name = "line";
    drawing::Op move, draw;
    move.kind = drawing::Op::MOVE;
    move.xy = {10, 10};
    draw.kind = drawing::Op::DRAW;
    draw.xy = {100, 50};
    d.ops = {move, draw};
    return d;
}

papp::PlotResult plot(std::vector<std::string> settings, std::string label, bool canceled = false) {
    papp::PlotJob job;
    job.settings = std::move(settings);
    job.label = std::move(label);
    job.make_drawing = a_line;
    job.canceled = [canceled] { return canceled; };
    return papp::plot_drawing(job);
}

TEST(PrinterAppSession, TheJobNameIsTypedAsTheLabel) {
    papp::PlotResult r = plot({"paper=A4", "resolution=200", "copies=2"}, "plan de planta");
    ASSERT_EQ(r.status, papp::PlotResult::PRINTED) << r.message;
    EXPECT_NE(r.job.find("BP1,\"plan de planta\""), std::string::npos);
    EXPECT_TRUE(r.notes.empty());
}

TEST(PrinterAppSession, ALabelIsOneLineOf64Characters) {
    std::string name = "first line\nsecond " + std::string(80, 'x');
    papp::PlotResult r = plot({"paper=A4"}, name);
    ASSERT_EQ(r.status, papp::PlotResult::PRINTED) << r.message;
    std::string typed = ("first line second " + std::string(80, 'x')).substr(0, 64);
    EXPECT_NE(r.job.find("BP1,\"" + typed + "\""), std::string::npos);
    ASSERT_EQ(r.notes.size(), 1u);
}

TEST(PrinterAppSession, AJobNameTheDialogCannotTakeLeavesNoLabelAndSaysWhy) {
    // Cut at 64 bytes inside the "ñ" at 63..64: the cut must not leave half a character.
    papp::PlotResult r = plot({"paper=A4"}, std::string(63, 'a') + "ñ rest");
    ASSERT_EQ(r.status, papp::PlotResult::PRINTED) << r.message;
    EXPECT_NE(r.job.find("BP1,\"" + std::string(63, 'a') + "\""), std::string::npos);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], "the job label is the job name cut to one line of 64 characters");
    r = plot({"paper=A4"}, "Año 2024");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("no job label: \"ñ\" (U+00F1) cannot be in a job label"), std::string::npos) << r.notes[0];
}

TEST(PrinterAppSession, OutcomesThatAreNotAPrintedJob) {
    papp::PlotResult qdpx = plot({"paper=A4", "format=qdpx"}, "label");
    EXPECT_EQ(qdpx.status, papp::PlotResult::PRINTED) << qdpx.message;
    ASSERT_EQ(qdpx.notes.size(), 1u);  // no label on a QDPX job of this model, and it says so
    EXPECT_EQ(qdpx.job.find("label"), std::string::npos);

    EXPECT_EQ(plot({"resolution=123"}, "").status, papp::PlotResult::BAD_SETTINGS);
    papp::PlotResult canceled = plot({"paper=A4"}, "", true);
    EXPECT_EQ(canceled.status, papp::PlotResult::CANCELED);
    EXPECT_TRUE(canceled.job.empty());

    papp::PlotJob bad;
    bad.make_drawing = [](const sim::ConfiguredArea&) -> drawing::Drawing { throw drawing::DrawingError("page 1: unreadable"); };
    papp::PlotResult r = papp::plot_drawing(bad);
    EXPECT_EQ(r.status, papp::PlotResult::BAD_DOCUMENT);
    EXPECT_EQ(r.message, "page 1: unreadable");
}

// With a sink the job goes there as the driver writes it and is not kept; a sink that
// cannot take the bytes fails the plot rather than printing part of a job.
TEST(PrinterAppSession, TheJobGoesToTheSinkWhenThereIsOne) {
    const papp::PlotResult kept = plot({"paper=A4", "resolution=200"}, "sunk");
    ASSERT_EQ(kept.status, papp::PlotResult::PRINTED) << kept.message;

    std::string sunk;
    papp::PlotJob job;
    job.settings = {"paper=A4", "resolution=200"};
    job.label = "sunk";
    job.make_drawing = a_line;
    job.sink = [&](const char* bytes, size_t n) {
        sunk.append(bytes, n);
        return true;
    };
    papp::PlotResult r = papp::plot_drawing(job);
    ASSERT_EQ(r.status, papp::PlotResult::PRINTED) << r.message;
    EXPECT_TRUE(r.job.empty());
    EXPECT_EQ(r.job_bytes, sunk.size());
    EXPECT_EQ(sunk, kept.job);

    job.sink = [](const char*, size_t) { return false; };  // a full disk
    r = papp::plot_drawing(job);
    EXPECT_EQ(r.status, papp::PlotResult::DRIVER_FAILED);
    EXPECT_TRUE(r.job.empty());
}

// A 3 x 2 grey page: the picture is RGB, turned so the page's top runs down its left side.
TEST(PrinterAppRasterPage, LinesLandStraightOrTurned) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    const uint8_t row0[] = {10, 20, 30}, row1[] = {40, 50, 60};
    for (bool turned : {false, true}) {
        std::string error;
        papp::RasterPage page(folder, 3, 2, 1, turned, error);
        ASSERT_TRUE(error.empty()) << error;
        page.put_line(0, row0);
        page.put_line(1, row1);
        page.put_line(2, row1);  // past the page: ignored
        auto pic = page.picture();
        const uint8_t* px = pic->data();
        auto at = [&](int x, int y) { return px[(static_cast<size_t>(y) * pic->width + x) * 3]; };
        if (!turned) {
            ASSERT_EQ(pic->width, 3);
            EXPECT_EQ(at(0, 0), 10);
            EXPECT_EQ(at(2, 1), 60);
        } else {
            ASSERT_EQ(pic->width, 2);
            ASSERT_EQ(pic->height, 3);
            EXPECT_EQ(at(0, 2), 10);  // the page's top left: the picture's bottom left
            EXPECT_EQ(at(0, 0), 30);  // the page's top right: the picture's top left
            EXPECT_EQ(at(1, 0), 60);
        }
    }
    std::string error;
    papp::RasterPage huge(folder, 60000, 60000, 3, false, error);  // 10 GB of picture
    EXPECT_NE(error.find("lower printer-resolution"), std::string::npos) << error;
}

}  // namespace
