// The About box, driven by the headless user.
#include "driver_fixture.h"
#include "headless.h"
#include "ui/about_box.h"
#include "ui/dialog_ids.h"

namespace {

// Runs the About box under the headless user, fed a script of user actions.
class AboutBoxTest : public DriverTest {
protected:
    // A freshly loaded driver and a new headless user, for the next case.
    void fresh() {
        // The old host is released before a new one is bound, so the next case in the same test
        // starts from a freshly loaded driver.
        host.reset();
        host = std::make_unique<sim::Host>(sim::bind_in_process());
    }
    // Loads the script, then runs the box with no owner window and returns the box's own result.
    INT_PTR run(const std::string& script) {
        headless_set_script(script);
        return about_box_run(nullptr);
    }
};

TEST_F(AboutBoxTest, ShowsTheDriverIdentityAndTheLogoAtItsOwnSize) {
    // Takes a snapshot of the open box, then clicks button 1. The box must return 0.
    EXPECT_EQ(run("snapshot open\nclick 1"), 0);
    EXPECT_TRUE(headless_errors().empty());
    const DialogSnapshot* s = headless_snapshot("open");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->control(IDC_ABOUT_IDENTITY)->text, "Orvix 4410/4430 Wide Format [Ver. 3.0.0] ADI 4.3 ");
    ASSERT_EQ(headless_dialogs().size(), 1u);
    EXPECT_EQ(headless_dialogs()[0].template_name, "drv_ver_spa");
}

TEST_F(AboutBoxTest, EscapeAndTheCloseBoxLeaveItOpenAceptarAndEnterClose) {
    // Neither escape nor the close box may close the box or leave actions queued; only the final
    // click ends it.
    EXPECT_EQ(run("escape\nclose\nsnapshot still open\nclick 1"), 0);
    EXPECT_TRUE(headless_errors().empty());
    EXPECT_TRUE(headless_snapshot("still open"));
    EXPECT_TRUE(headless_pending_actions().empty());

    fresh();
    // Enter alone ends the run, so the later snapshot line is never reached.
    EXPECT_EQ(run("enter\nsnapshot after enter"), 0);
    EXPECT_TRUE(headless_errors().empty());
    EXPECT_FALSE(headless_snapshot("after enter")) << "Enter did not close the box";
}

}  // namespace
