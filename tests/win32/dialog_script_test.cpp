// The dialog-script reader both dialog players use: what it refuses before a session
// starts, and what it hands the players.
#include <gtest/gtest.h>

#include "dialog_script.h"

namespace {

TEST(DialogScript, RefusesLinesNoPlayerCanDoWithTheirLine) {
    struct Case {
        const char* script;
        const char* error;  // "" when the script is fine
    };
    const Case cases[] = {
        {"# a comment\n\nclick 1\n  escape  \nsnapshot after all\nanswer IDYES\n", ""},
        {"click 1\nfrobnicate\n", "line 2: unknown action 'frobnicate'"},
        {"click one\n", "line 1: click: 'one' is not a control id"},
        {"scroll 115 sideways\n", "line 1: scroll 115: 'sideways' is not a scroll action"},
        {"drag point 2 to 40\n", "line 1: drag: write 'drag point K to row R'"},
        {"poke point 1 3\n", "line 1: poke: write 'poke point K DX DY'"},
        {"end now\n", "line 1: end: 'now' is not a result"},
    };
    for (const Case& c : cases) EXPECT_EQ(dialog_script::check_script(c.script), c.error) << c.script;
}

TEST(DialogScript, ReadsTheArgumentsThePlayersNeed) {
    dialog_script::Action a;
    std::string error;
    ASSERT_TRUE(dialog_script::parse_action("type 1041 Plano 7  rev B", a, error));
    EXPECT_EQ(a.verb, dialog_script::Verb::TYPE);
    EXPECT_EQ(a.id, 1041);
    EXPECT_EQ(a.text, "Plano 7  rev B");  // blanks inside the text are typed as they are
    ASSERT_TRUE(dialog_script::parse_action("drag point 3 to row 17", a, error));
    EXPECT_EQ(a.point, 3);
    EXPECT_EQ(a.row, 17);
    ASSERT_TRUE(dialog_script::parse_action("poke point 1 -2 5", a, error));
    EXPECT_EQ(a.dx, -2);
    EXPECT_EQ(a.dy, 5);
    ASSERT_TRUE(dialog_script::parse_action("scroll 115 down", a, error));
    EXPECT_EQ(a.scroll, dialog_script::Scroll::DOWN);
    EXPECT_EQ(dialog_script::no_such_control(a, "drv_ver_spa"), "scroll 115: drv_ver_spa has no such control");
}

}  // namespace
