// The options dialog, opened from the main dialog by the headless user.
#include <cstring>

#include "config/config_record.h"
#include "dialog_fixture.h"
#include "headless.h"
#include "plot/plot_lifecycle.h"
#include "ui/dialog_ids.h"
#include "ui/main_dialog.h"

namespace {

class OptionsDialogTest : public DialogTest {
protected:
    // Opens the options from the main dialog; the script goes on in the options dialog.
    INT_PTR run(const std::string& script, MainDialogVariant variant = MAIN_DIALOG_CONFIG) {
        // before keeps a byte copy of g_config taken just before the dialogs run, so a case can
        // check afterwards whether the record moved.
        std::memcpy(&before, &g_config, sizeof before);
        return run_main_dialog("click 1076\n" + script, variant);
    }
};

TEST_F(OptionsDialogTest, ListsTheOneModelsFinisherChoices) {
    // Each script ends with one click per dialog, options first and then main; two clicks of 2
    // cancel both, and the main dialog then returns 5, where the accepting scripts below return 0.
    ASSERT_EQ(run("snapshot open\nclick 2\nclick 2"), 5);
    expect_clean();
    const ControlState& programs = control("open", IDC_PROGRAM_LIST);
    // Entry 0 is the bypass and entries 1 to 20 the programs, 21 in all; every entry is padded
    // with spaces to a fixed width, and the comparisons include that padding.
    ASSERT_EQ(programs.items.size(), 21u);
    EXPECT_EQ(programs.items[0], "Saltar plegadora ");
    EXPECT_EQ(programs.items[1], "Programa 1       ");
    EXPECT_EQ(programs.items[20], "Programa 20      ");
    const ControlState& margins = control("open", IDC_FMARGIN_LIST);
    ASSERT_EQ(margins.items.size(), 2u);
    EXPECT_EQ(margins.items[0], "Usar ajuste del programa ");
    EXPECT_EQ(margins.items[1], "Siempre desactivado      ");
    const ControlState& bins = control("open", IDC_BIN_LIST);
    // Entries 0 and 1 are the two choices that are not bins, so Bandeja 1 to 13 fill entries 2 to
    // 14.
    ASSERT_EQ(bins.items.size(), 15u);
    EXPECT_EQ(bins.items[0], "No importa               ");
    EXPECT_EQ(bins.items[1], "Salida en papel continuo ");
    EXPECT_EQ(bins.items[14], "Bandeja 13               ");
    EXPECT_EQ(control("open", IDC_MANUAL_NO).check, BST_CHECKED);
    // Index 0 is the main dialog and index 1 the options dialog it opened.
    ASSERT_EQ(headless_dialogs().size(), 2u);
    EXPECT_EQ(headless_dialogs()[1].template_name, "optioncfg1_spa");
}

TEST_F(OptionsDialogTest, SkippingTheFinisherGreysOutMarginAndBinButKeepsThem) {
    // Margin 1 and bin 4 are stored in advance, so the first snapshot shows they stay selected
    // even while their lists are disabled.
    g_config.finisher_margin = 1;
    g_config.output_bin = 4;
    // Between snapshots the script moves from the bypass to program 1, makes a second selection of
    // 6, returns to the bypass and then accepts both dialogs.
    ASSERT_EQ(run("snapshot bypass\nselect 1096 1\nsnapshot program 1\nselect 1095 6\nselect 1096 0\nsnapshot bypass again\n"
                  "click 1\nclick 1"),
              0);
    expect_clean();
    for (int id : {IDC_FMARGIN_LABEL, IDC_FMARGIN_LIST, IDC_BIN_LABEL, IDC_BIN_LIST}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(control("bypass", id).enabled);
        EXPECT_TRUE(control("program 1", id).enabled);
        EXPECT_FALSE(control("bypass again", id).enabled);
    }
    EXPECT_EQ(control("bypass", IDC_FMARGIN_LIST).selection, 1);
    EXPECT_EQ(control("bypass", IDC_BIN_LIST).selection, 4);
    // The last choice, the bypass, is stored as program 0, while the margin kept and the bin
    // chosen before it survive in the record.
    EXPECT_EQ(g_config.finisher_program, 0);
    EXPECT_EQ(g_config.finisher_margin, 1);
    EXPECT_EQ(g_config.output_bin, 6);
}

TEST_F(OptionsDialogTest, ChoicesReachTheRecordOnlyWhenBothDialogsAreAccepted) {
    struct Case {
        const char* script;
        bool stored;
    };
    const Case cases[] = {
        {"select 1096 20\nselect 1094 1\nselect 1095 14\nclick 1114\nclick 1\nclick 1", true},
        {"select 1096 20\nselect 1094 1\nselect 1095 14\nclick 1114\nclick 1\nclick 2", false},  // main "Cancelar"
        {"select 1096 20\nselect 1094 1\nselect 1095 14\nclick 1114\nclick 2\nclick 1", false},  // options "Cancelar"
        {"select 1096 20\nselect 1094 1\nselect 1095 14\nclick 1114\nescape\nclick 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The old host is destroyed before a fresh one is bound in process and the record is
        // returned to defaults, so no case sees what the previous one stored.
        host.reset();
        host = std::make_unique<sim::Host>(sim::bind_in_process());
        config_record_defaults();
        run(c.script);
        expect_clean();
        // Only the case that accepts both the options and the main dialog stores the choices;
        // cancelling either one, or escaping the options, must leave the record as it was before
        // run.
        if (c.stored) {
            EXPECT_EQ(g_config.finisher_program, 20);
            EXPECT_EQ(g_config.finisher_margin, 1);
            EXPECT_EQ(g_config.output_bin, 14);
            EXPECT_TRUE(g_config.output_flags & OF_MANUAL_OUTPUT);
        } else {
            EXPECT_TRUE(record_unchanged());
        }
    }
}

TEST_F(OptionsDialogTest, AStoredProgramOutsideTheListIsReadAsTheBypass) {
    // 77 lies beyond the 21 list entries, so nothing is selected (-1) and the bin list is disabled
    // as for the bypass, yet accepting both dialogs keeps 77 stored.
    g_config.finisher_program = 77;
    ASSERT_EQ(run("snapshot open\nclick 1\nclick 1"), 0);
    expect_clean();
    EXPECT_EQ(control("open", IDC_PROGRAM_LIST).selection, -1);
    EXPECT_FALSE(control("open", IDC_BIN_LIST).enabled);
    EXPECT_EQ(g_config.finisher_program, 77);  // not the dialog's to change unasked
}

TEST_F(OptionsDialogTest, PlotTimeOptionsUseTheirOwnTemplate) {
    // With the plot-time main dialog the options open from a different template; choosing entry 3
    // and accepting both dialogs still stores program 3.
    ASSERT_EQ(run("select 1096 3\nclick 1\nclick 1", MAIN_DIALOG_PLOT), 0);
    expect_clean();
    EXPECT_EQ(headless_dialogs()[1].template_name, "optioncfg2_spa");
    EXPECT_EQ(g_config.finisher_program, 3);
}

}  // namespace
