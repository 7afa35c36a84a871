// What the printer application offers over IPP and how a job's media finds its paper.
#include <gtest/gtest.h>

#include "catalog.h"

namespace {

// at() throws on an index outside the table, so a bad index from choose_paper fails loudly.
const papp::Paper& paper(int index) { return papp::catalog().papers.at(static_cast<size_t>(index)); }

TEST(PrinterAppCatalog, EverySheetHasAPwgNameAndEveryRollAWidth) {
    const papp::Catalog& c = papp::catalog();
    int sheets = 0, rolls = 0;
    for (const papp::Paper& p : c.papers) {
        if (p.roll) {
            ++rolls;
            EXPECT_TRUE(p.pwg.empty());
            EXPECT_GT(p.width_mm, 0);
            // Every roll accepts lengths up to 15000 mm, the same figure as in roll_max.
            EXPECT_EQ(p.max_length_mm, 15000);
        } else {
            ++sheets;
            EXPECT_FALSE(p.pwg.empty());
            EXPECT_EQ(p.pwg.rfind("custom_", 0), std::string::npos) << p.pwg;
        }
    }
    // 22 sheets plus 19 rolls make 41 rows in the table.
    EXPECT_EQ(sheets, 22);
    EXPECT_EQ(rolls, 19);
    // These are PWG custom-size limits: the narrowest roll is 215.9 mm (8.5 in) by 1 mm, and the
    // widest is 914.4 mm (36 in) by 15000 mm.
    EXPECT_EQ(c.roll_min, "roll_min_215.9x1mm");
    EXPECT_EQ(c.roll_max, "roll_max_914.4x15000mm");
}

TEST(PrinterAppCatalog, StandardNamesForTheTablesRoundedSizes) {
    // The table keeps C-arch as 17.973 in wide and A0 as 33.12 x 46.773 in.
    struct Case {
        const char* row;
        const char* pwg;
    } cases[] = {{"E-arch(36pulg)", "na_arch-e_36x48in"}, {"C-arch(18pulg)", "na_arch-c_18x24in"},
                 {"A-arch(9pulg)", "na_arch-a_9x12in"},   {"B-ANSI(11pulg)", "na_ledger_11x17in"},
                 {"A0", "iso_a0_841x1189mm"},             {"A4", "iso_a4_210x297mm"},
                 {"Esp. A1 625 x 880", "om_esp-a1_624x879mm"}};
    for (const Case& k : cases) {
        // Each row with a matching setting is checked, so duplicates must agree; found only says
        // that at least one row exists.
        bool found = false;
        for (const papp::Paper& p : papp::catalog().papers)
            if (p.setting == k.row) {
                EXPECT_EQ(p.pwg, k.pwg) << k.row;
                found = true;
            }
        EXPECT_TRUE(found) << k.row;
    }
}

TEST(PrinterAppCatalog, ChoosePaper) {
    struct Case {
        const char* pwg;
        int w_hmm, l_hmm;
        const char* paper;  // the row's name, or null when refused
        int length_mm;
    } cases[] = {
        {"iso_a4_210x297mm", 21000, 29700, "A4", 0},                                  // by name
        {"custom_1", 21040, 29650, "A4", 0},                                          // by size within 1 mm
        {"custom_2", 60000, 100000, "Tamaño pers ancho D-arch(24pulg)", 1000},       // the narrowest roll that holds it
        {"custom_3", 21590, 5000, "Tamaño pers ancho A-ANSI(8.5pulg)", 50},          // exactly the narrowest roll
        {"custom_4", 60000, 100001, "Tamaño pers ancho D-arch(24pulg)", 1001},       // a part of a mm is a whole mm
        {"custom_5", 100000, 100000, nullptr, 0},                                     // wider than every roll
        {"custom_6", 60000, 1500100, nullptr, 0},                                     // longer than a roll takes
    };
    for (const Case& k : cases) {
        // Sizes are in hundredths of a mm. For example, 21040 x 29650 lies within 1 mm of A4's 210
        // x 297 mm. 600 x 1000 mm goes to the narrowest roll at least 600 mm wide, D-arch at 609.6
        // mm. 1000.01 mm rounds up to 1001. A width of 1000 mm exceeds 914.4 mm, and 15001 mm
        // exceeds 15000 mm.
        papp::PaperChoice got = papp::choose_paper(k.pwg, k.w_hmm, k.l_hmm);
        if (!k.paper) {
            // A refusal is a negative paper index together with a non-empty reason.
            EXPECT_LT(got.paper, 0) << k.pwg;
            EXPECT_FALSE(got.error.empty()) << k.pwg;
            continue;
        }
        ASSERT_GE(got.paper, 0) << k.pwg << ": " << got.error;
        EXPECT_EQ(paper(got.paper).setting, k.paper) << k.pwg;
        EXPECT_EQ(got.length_mm, k.length_mm) << k.pwg;
    }
}

TEST(PrinterAppCatalog, KeywordsFromDisplayNames) {
    // Keywords are lowercased, with the accent dropped, spaces turned into hyphens, dots removed
    // and the outer spaces trimmed.
    EXPECT_EQ(papp::keyword_of("Poliéster"), "poliester");
    EXPECT_EQ(papp::keyword_of("Usar ajuste del trazador"), "usar-ajuste-del-trazador");
    EXPECT_EQ(papp::keyword_of("Programa 12"), "programa-12");
    EXPECT_EQ(papp::keyword_of("  Esp. A1 "), "esp-a1");
}

TEST(PrinterAppCatalog, DefaultsAreTheDriversOwn) {
    const papp::Catalog& c = papp::catalog();
    // The default paper is looked up by its index and must be the E-arch 36 x 48 in sheet.
    EXPECT_EQ(paper(c.default_paper).pwg, "na_arch-e_36x48in");
    EXPECT_EQ(c.default_resolution, 600);
    EXPECT_EQ(c.default_language, "hpgl2");
    EXPECT_EQ(c.default_fill, "halftone");
    EXPECT_EQ(c.default_folder, "saltar-plegadora");
    EXPECT_EQ(c.default_copies, 1);
}

}  // namespace
