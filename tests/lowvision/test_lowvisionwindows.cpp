/*
 * Checks how the low-vision exercise windows are reached and how their help buttons behave. The
 * first test registers the windows, finds the wizard by its name and then opens it through the
 * main window's menu. The second presses the help button of the wizard and of the exercise editor
 * with the help file present, failing to open and missing. Factories and menu actions outlive a
 * single test, so the fixture takes them back afterwards.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <functional>
#include <memory>
#include <vector>

#include "core/frmmdi.h"
#include "core/labels.h"
#include "exercisewindowtest.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "lowvision/cesercizi.h"
#include "lowvision/frmbrisvueexercise.h"
#include "lowvision/frmbrisvuewizard.h"
#include "lowvision/lowvisionwindows.h"
#include "platform/msgbox.h"
#include "support/scriptedmodals.h"

namespace {

class LowVisionWindows : public ExerciseWindowTest {
protected:
    // Undoes what registerLowVisionWindows sets up, so that no later test finds these windows by
    // name. The base class cleans up last.
    void TearDown() override {
        FormRegistry::unregisterFactory("frmBrisvueWizard");
        FormRegistry::unregisterFactory("frmBrisvueExercise");
        frmMDI::clearMenuActions();
        ExerciseWindowTest::TearDown();
    }
};

// The help buttons of both windows, pressed with the window shown.
struct HelpButton {
    // Names the case in the trace of a failed check.
    const char* window;
    // Shows the window and returns its help button. It is called anew for each press, so the
    // button always belongs to a window that is loaded.
    std::function<QPushButton*()> open;
};

std::vector<HelpButton> helpButtons() {
    return {
        {"wizard",
         [] {
             auto* w = FormRegistry::form<frmBrisvueWizard>();
             w->show();
             return w->cmd[5];
         }},
        {"editor",
         [] {
             // The editor works on an exercise of the shared list, so a fresh list with one
             // exercise is set up before index 1 is selected.
             WizardEsercizi = std::make_shared<CEsercizi>();
             WizardEsercizi->add();
             auto* w = FormRegistry::form<frmBrisvueExercise>();
             w->setExIndex(1);
             w->show();
             return w->cmd[2];
         }},
    };
}

}  // namespace

TEST_F(LowVisionWindows, TheWizardIsReachedByNameFromTheMainWindow) {
    registerLowVisionWindows();
    EXPECT_TRUE(FormRegistry::hasFactory("frmBrisvueExercise"));
    // What the chart window looks for: a dialog under that name.
    ASSERT_TRUE(FormRegistry::hasFactory("frmBrisvueWizard"));
    auto* byName = qobject_cast<QDialog*>(FormRegistry::byName("frmBrisvueWizard"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName, FormRegistry::form<frmBrisvueWizard>());
    // Unloads the wizard fetched above, so that the menu has to bring up its own.
    FormRegistry::unloadAll();
    settle();

    auto mdi = std::make_unique<frmMDI>();
    QAction* item = mdi->menuItem("mnuBrisvueWizard");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    ScriptedModals modals;
    // Queued before the trigger, because the menu opens the wizard as a modal dialog. The button
    // is looked up by object name, and pressing it must also unload the window.
    modals.then([](QDialog* d) { d->findChild<QPushButton*>("cmd(2)")->click(); });
    item->trigger();
    settle();
    EXPECT_EQ(modals.asked(), std::vector<QString>{"frmBrisvueWizard"});
    EXPECT_FALSE(FormRegistry::isLoaded<frmBrisvueWizard>());
}

TEST_F(LowVisionWindows, HelpOpensTheHelpFileWhenItExists) {
    const QString help = QDir(folder.path()).filePath("BRISVUEWIZARD.HLP");
    for (const HelpButton& button : helpButtons()) {
        SCOPED_TRACE(button.window);
        // Written anew in each round, since the round ends with the file removed.
        folder.writeFile("BRISVUEWIZARD.HLP", "help");
        shell->opened.clear();
        shell->openSucceeds = true;
        box->clear();
        button.open()->click();
        EXPECT_EQ(shell->opened, std::vector<QString>{help});
        EXPECT_TRUE(box->shown().empty());

        // The file still exists but the shell refuses it: the message must name the path after
        // label 1701.
        shell->openSucceeds = false;
        button.open()->click();
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(1701) + ": " + help);

        // With the file gone, the shell must not be asked at all.
        ASSERT_TRUE(QFile::remove(help));
        shell->opened.clear();
        box->clear();
        button.open()->click();
        EXPECT_TRUE(shell->opened.empty());
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(1700) + ": " + help);
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbExclamation);
        // An empty label would still pass the prompt comparisons above, as both sides would lack
        // it.
        EXPECT_FALSE(GetLabel(1700).isEmpty());
        EXPECT_FALSE(GetLabel(1701).isEmpty());
        FormRegistry::unloadAll();
        settle();
    }
}
