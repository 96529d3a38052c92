/*
 * Opens the program's windows and measures where they and their controls stand, against the work
 * area read from the running screen. A test brings its form into the state to be measured, by
 * mode, ids or options set before it is shown, lets the pending events run and passes it to the
 * shared checks. Forms mostly come from FormRegistry; a test that opens the same form again
 * unloads or closes it and sends the deferred deletions first. Further tests compare window flags
 * and the order of the buttons in their row.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/frmabout.h"
#include "core/frmmdi.h"
#include "core/frmswupdate.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "core/utility.h"
#include "examination/frmexamination.h"
#include "examination/frmpicpreview.h"
#include "examination/frmtextpreview.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "lowvision/cesercizi.h"
#include "lowvision/frmauxgroups.h"
#include "lowvision/frmauxitems.h"
#include "lowvision/frmbrisvueexercise.h"
#include "lowvision/frmbrisvuewizard.h"
#include "lowvision/frminsaux.h"
#include "lowvision/frminsauxgroup.h"
#include "lowvision/frminsauxitem.h"
#include "lowvision/frmlowvision.h"
#include "platform/formregistry.h"
#include "platform/optotypefonts.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "programwindows.h"
#include "records/frmchart.h"
#include "records/frminsplant.h"
#include "records/frminsuser.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"
#include "records/frmpatient.h"
#include "records/frmselexaminationtype.h"
#include "records/frmstudio.h"
#include "records/frmusers.h"
#include "reports/frmdataexport.h"
#include "reports/frminssmtpconfig.h"
#include "reports/frmmailing.h"
#include "reports/frmprint.h"
#include "screens/frmpostercomposed.h"
#include "screens/frmposterlowvision.h"
#include "screens/frmtestconsole.h"
#include "settings/cmonitors.h"
#include "settings/frmcalibration.h"
#include "settings/frmdualmonitorconfig.h"
#include "settings/frmoptions.h"
#include "settings/frmseltestdistance.h"
#include "settings/frmseltestdistancecontrast.h"
#include "settings/frmseltesteye.h"
#include "settings/frmseltesteyewithoption.h"
#include "settings/frmseltestnumletters.h"
#include "settings/frmseltestpredominanteye.h"
#include "support/databasefixture.h"
#include "support/recordingmsgbox.h"
#include "support/scriptedmodals.h"
#include "support/tempprogramfolder.h"

// These run on one offscreen screen of each size a practice has (1024 x 768, 1366 x 768, 1920 x 1080):
// every window opens centred, with its whole frame and every button on the screen.

namespace {

// The available geometry leaves out what the platform reserves, such as a task bar, so the limits
// follow the screen the test runs on and no size is written here.
QRect workArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Measures the frame with its title bar and borders, not just the client area. The centres may
// differ by one pixel, because QRect::center rounds down: an area from 0 to 1023 has its centre at
// 511, and a frame 761 wide has its centre at 511 when it starts at 131 and at 512 when it starts
// at 132.
void expectCentredAndWhole(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect area = workArea();
    SCOPED_TRACE(window->objectName().toStdString());
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " on " << area.width() << "x" << area.height();
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
}

// Shown on the screen, inside its window and inside the work area: a button the mouse can reach.
void expectReachable(const QWidget* window, const QPushButton* button) {
    SCOPED_TRACE(button->objectName().toStdString());
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on
    // with its next button.
    ASSERT_TRUE(button->isVisible());
    // Mapped to the screen because the window's geometry and the work area are in screen
    // coordinates, while the button's own geometry counts from its parent.
    const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_TRUE(window->geometry().contains(onScreen));
    EXPECT_TRUE(workArea().contains(onScreen));
}

// Every control of the window lies whole inside it.
void expectChildrenInside(const QWidget* window) {
    // Just the direct children: a nested control is placed relative to its own parent, so its
    // geometry cannot be compared with the window's rectangle. Hidden children are passed over, so
    // a panel must be shown before the call to be checked.
    for (const QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            EXPECT_TRUE(window->rect().contains(child->geometry())) << child->objectName().toStdString();
        }
    }
}

class WindowsOnScreen : public ProgramWindows {
protected:
    // Shows the form in the state it already has, so a mode or an id it needs must be set before.
    // The events are processed so that layouts have run when the caller reads positions.
    template <typename T>
    static T* open() {
        T* w = FormRegistry::form<T>();
        w->show();
        QApplication::processEvents();
        return w;
    }
};

}  // namespace

TEST_F(WindowsOnScreen, CalibrationKeepsItsDesignSizeCentredOnTheScreen) {
    struct Measure {
        const char* height;
        const char* width;
    };
    // Across the allowed range: the smallest measures make the largest drawing area.
    const Measure measures[] = {
        {"10", "10"}, {"10", "2000"}, {"2000", "10"}, {"100", "150"}, {"2000", "2000"}};
    for (const Measure& m : measures) {
        SCOPED_TRACE(std::string(m.height) + " x " + m.width);
        // Mode 0 is selected again for each pair, before the window opens, so that one round does
        // not set the start of the next.
        gAppOptions->Calibration().setSelectedTestResolutionMode(0);
        gAppOptions->Calibration().SwapOptions();
        auto* w = open<frmCalibration>();
        // 11400 x 9420 twips at 15 twips a pixel.
        EXPECT_EQ(w->size(), QSize(760, 628));
        expectCentredAndWhole(w);
        for (QPushButton* b : {w->cmdAzione[0], w->cmdAzione[1], w->cmdSroll[0], w->cmdSroll[1]}) {
            expectReachable(w, b);
        }

        w->txtShapeHeight->setText(m.height);
        w->txtShapeWidth->setText(m.width);
        // The measures must be in their boxes before this click, which takes the window from its
        // first page to step 1.
        w->cmdSroll[1]->click();
        QApplication::processEvents();
        // Stops here if the window did not move on, since the size buttons checked below belong to
        // this step.
        ASSERT_EQ(w->step(), 1);
        // The same size as before the step: even the largest drawing area must scroll and not make
        // the window grow.
        EXPECT_EQ(w->size(), QSize(760, 628));
        expectCentredAndWhole(w);
        for (QPushButton* b : {w->cmdAzione[0], w->cmdAzione[1], w->cmdSroll[0], w->cmdSroll[1],
                               w->cmdHeight[0], w->cmdHeight[1], w->cmdWidth[0], w->cmdWidth[1]}) {
            expectReachable(w, b);
        }
        // The drawing area keeps its true size and shows from its top-left corner, where the letter starts.
        EXPECT_EQ(w->picLetterTest->width(), vb::CLng(MmToTwipsX(90) / 15.0));
        EXPECT_EQ(w->picLetterTest->height(), vb::CLng(MmToTwipsY(90) / 15.0));
        // The frame is what the user sees of the drawing area. Just the area's top-left point has
        // to lie in it, as the area itself may be larger.
        const QRect frame(w->Frame1[1]->mapToGlobal(QPoint(0, 0)), w->Frame1[1]->size());
        EXPECT_TRUE(frame.contains(w->picLetterTest->mapToGlobal(QPoint(0, 0))));
        // What does not fit scrolls: every part of the area can be brought into view.
        const auto* view = qobject_cast<const QScrollArea*>(w->picLetterTest->parentWidget()->parentWidget());
        // A QScrollArea puts its content into a viewport, so the area's parent is the viewport and
        // its grandparent the scroll area. Another nesting makes the cast null.
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(frame.contains(QRect(view->mapToGlobal(QPoint(0, 0)), view->size())));
        // The range is what sticks out of the viewport: content 900 wide in a viewport of 500
        // scrolls up to 400, and content that fits gives 0.
        EXPECT_EQ(view->horizontalScrollBar()->maximum(),
                  std::max(0, w->picLetterTest->width() - view->viewport()->width()));
        EXPECT_EQ(view->verticalScrollBar()->maximum(),
                  std::max(0, w->picLetterTest->height() - view->viewport()->height()));
        // Ends this round's window, and the deferred deletions are sent, before the next pair
        // expects a window on its first page.
        w->cmdAzione[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(WindowsOnScreen, OptionsShowEveryTabCentredOnTheScreen) {
    auto* w = open<frmOptions>();
    expectCentredAndWhole(w);
    expectChildrenInside(w);
    expectReachable(w, w->cmdAzione[0]);
    expectReachable(w, w->cmdAzione[1]);
    // Every tab of the window's tab bar and of the letter-set bars on each page, whole.
    for (int page = 0; page < w->SSTab1->count(); ++page) {
        // Each page is made current and its events are run before measuring, since the bars on a
        // page that is not shown are hidden.
        w->SSTab1->setCurrentIndex(page);
        QApplication::processEvents();
        // This finds the window's own tab widget as well as those inside the pages. The hidden
        // ones belong to other pages and are skipped until those are current.
        for (const QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
            if (!tabs->isVisible()) {
                continue;
            }
            SCOPED_TRACE(tabs->objectName().toStdString());
            const QTabBar* bar = tabs->tabBar();
            for (int i = 0; i < bar->count(); ++i) {
                // Tabs that do not fit their bar reach past its edge: in a bar 420 wide, a tab
                // from 380 to 460 fails.
                EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->tabText(i).toStdString();
            }
        }
        // Repeated for each page, because a page with more on it could make the window grow or
        // move.
        expectCentredAndWhole(w);
    }
}

TEST_F(WindowsOnScreen, UpdateDialogOpensCentred) {
    auto* w = open<frmSwUpdate>();
    expectCentredAndWhole(w);
    expectChildrenInside(w);
    expectReachable(w, w->cmdAzione[0]);
    expectReachable(w, w->cmdAzione[1]);
}

TEST_F(WindowsOnScreen, TestConsoleOpensCentredWithItsPanelInside) {
    auto* w = FormRegistry::form<frmTestConsole>();
    // The caller is set before the window is shown, so it opens for that caller.
    w->setFormCaller(3);
    w->show();
    QApplication::processEvents();
    expectCentredAndWhole(w);
    expectReachable(w, w->cmdRun);
    expectReachable(w, w->cmdAzione[0]);
    expectReachable(w, w->cmdAzione[1]);
    // The panel shown as a running test shows it, in the place kept for it.
    w->picOptions->show();
    // Called after the panel is shown, since a hidden child would be passed over. The option
    // buttons below also need the panel visible to count as reachable.
    expectChildrenInside(w);
    for (const auto& [index, button] : w->optOpto.elements()) {
        expectReachable(w, button);
    }
}

TEST_F(WindowsOnScreen, DataExportOpensCentred) {
    auto* w = open<frmDataExport>();
    expectCentredAndWhole(w);
    expectChildrenInside(w);
    expectReachable(w, w->cmdAzione[0]);
    expectReachable(w, w->cmdAzione[1]);
    // No message box may have come up while the window opened; the recorder would hold it.
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(WindowsOnScreen, SmtpSettingsOpenCentred) {
    // This fixture does not ask for the shipped clinic schema, so the test makes the table itself
    // before the window opens.
    clinicSql(
        "CREATE TABLE tblSmtpConfig (smtpconfig_id INTEGER PRIMARY KEY, smtpservername TEXT, "
        "smtpport INTEGER, smtpusername TEXT, smtppwd TEXT)");
    auto* w = open<frmInsSmtpConfig>();
    expectCentredAndWhole(w);
    expectChildrenInside(w);
    expectReachable(w, w->cmdAzione[0]);
    expectReachable(w, w->cmdAzione[1]);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(WindowsOnScreen, ExerciseWizardAndEditorOpenCentred) {
    auto* wizard = open<frmBrisvueWizard>();
    expectCentredAndWhole(wizard);
    expectChildrenInside(wizard);
    for (const auto& [index, button] : wizard->cmd.elements()) {
        expectReachable(wizard, button);
    }
    // A file name of 300 characters with no place to break: the editor must keep its size and its
    // buttons on the screen with it.
    WizardEsercizi->add()->setFileName(QString(300, u'x'));
    auto* editor = FormRegistry::form<frmBrisvueExercise>();
    editor->setExIndex(1);
    editor->show();
    QApplication::processEvents();
    expectCentredAndWhole(editor);
    expectChildrenInside(editor);
    for (const auto& [index, button] : editor->cmd.elements()) {
        expectReachable(editor, button);
    }
    EXPECT_TRUE(box->shown().empty());
    // The windows go before the exercise list they work on. ProgramWindows does not reset that
    // list, so the test does it here and leaves no exercise behind for a later test.
    FormRegistry::unloadAll();
    WizardEsercizi.reset();
}

TEST_F(WindowsOnScreen, ReportWindowOpensCentredWithItsButtonsInReach) {
    auto* w = open<frmPrint>();
    expectCentredAndWhole(w);
    expectChildrenInside(w);
    // Walks the array by its elements, so a button added to it later is checked too.
    for (const auto& [index, button] : w->cmdAzione.elements()) {
        expectReachable(w, button);
    }
}

TEST_F(WindowsOnScreen, SignInShowsItsTitleAndATwentyCharacterPassword) {
    // The platform's font and a larger one: the window grows with what it shows.
    const QFont platformFont = QApplication::font();
    QFont larger = platformFont;
    // A font of 10 points becomes 15. Both rounds must pass the same checks, which a window of
    // fixed size would hardly do.
    larger.setPointSizeF(platformFont.pointSizeF() * 1.5);
    for (const QFont& font : {platformFont, larger}) {
        SCOPED_TRACE(font.pointSizeF());
        // Set before the window is made, so that it is laid out with this font.
        QApplication::setFont(font);
        auto* w = open<frmLogin>();
        expectCentredAndWhole(w);
        expectChildrenInside(w);
        expectReachable(w, w->cmdAzione[0]);
        expectReachable(w, w->cmdAzione[1]);
        // The width must exceed one and a half times the title's, which leaves room in the title
        // bar for more than the text: a title of 200 pixels needs a window wider than 300.
        EXPECT_GT(w->width(), w->fontMetrics().horizontalAdvance(w->windowTitle()) * 3 / 2);

        // Twenty characters fit when, the cursor after the last, the first still shows at the box's left.
        QLineEdit* box = w->txtPwd;
        // The box draws the style's mask character and not the letter typed, so widths are taken
        // from the mask. From here to the end of the round box is the password field and hides the
        // fixture's message recorder of that name.
        const QChar mask(w->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box));
        box->setText(QString(20, u'x'));
        box->setCursorPosition(20);
        // Rendering the box makes it scroll its text to the cursor. Without this the positions
        // below would be read from a box that has not yet scrolled.
        box->grab();
        const int middle = box->height() / 2;
        const int firstCharacter = box->fontMetrics().horizontalAdvance(QString(1, mask)) / 2;
        // Looks half a character in from the left, with a mask 8 wide at 6 pixels counting the
        // margin of 2. Position 0 there means the text has not scrolled; had it moved by three
        // characters, the answer would be about 3.
        EXPECT_EQ(box->cursorPositionAt(QPoint(box->contentsRect().left() + 2 + firstCharacter, middle)), 0);
        EXPECT_EQ(box->cursorPositionAt(QPoint(box->contentsRect().right() - 2, middle)), 20);
        // The window is destroyed here, so that the next round builds a new one with its own font.
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The font belongs to the application and outlives the fixture, so it is put back for the
    // tests that run afterwards.
    QApplication::setFont(platformFont);
}

// A title and a close button, nothing to minimise a modal window out of reach with.
TEST_F(WindowsOnScreen, ReadingScreenFillsTheScreenWithItsPicture) {
    auto* w = open<frmPosterLowVision>();
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    // Without a frame the outer and inner rectangles are the same, so the window can be compared
    // with the work area exactly.
    EXPECT_EQ(w->frameGeometry(), workArea());
    EXPECT_EQ(w->picFlash->geometry(), w->rect());
    // The picture behind the widget has its own size: a smaller one would leave part of the screen
    // undrawn although the widget fills it.
    EXPECT_EQ(w->picFlash->image().size(), workArea().size());
}

TEST_F(WindowsOnScreen, DialogsHaveACloseButtonOnly) {
    // Each entry makes its form without showing it, since the flags can be read from a hidden
    // window. A function is stored and not a window, so that each form is made when its turn
    // comes.
    const std::vector<std::function<QWidget*()>> dialogs = {
        [] { return FormRegistry::form<frmCalibration>(); },
        [] { return FormRegistry::form<frmOptions>(); },
        [] { return FormRegistry::form<frmSwUpdate>(); },
        [] { return FormRegistry::form<frmLogin>(); },
        [] { return FormRegistry::form<frmAbout>(); },
        [] { return FormRegistry::form<frmDualMonitorConfig>(); },
        [] { return FormRegistry::form<frmSelTestDistance>(); },
        [] { return FormRegistry::form<frmSelTestDistanceContrast>(); },
        [] { return FormRegistry::form<frmSelTestNumLetters>(); },
        [] { return FormRegistry::form<frmSelTestEye>(); },
        [] { return FormRegistry::form<frmSelTestEyeWithOption>(); },
        [] { return FormRegistry::form<frmSelTestPredominantEye>(); },
        [] { return FormRegistry::form<frmInsSmtpConfig>(); },
        [] { return FormRegistry::form<frmMailing>(); },
        [] { return FormRegistry::form<frmDataExport>(); },
        [] { return FormRegistry::form<frmBrisvueWizard>(); },
        [] { return FormRegistry::form<frmBrisvueExercise>(); },
        [] { return FormRegistry::form<frmPrint>(); },
        [] { return FormRegistry::form<frmInsPlant>(); },
        [] { return FormRegistry::form<frmSelExaminationType>(); },
        [] { return FormRegistry::form<frmStudio>(); },
        [] { return FormRegistry::form<frmUsers>(); },
        [] { return FormRegistry::form<frmInsUser>(); },
        [] { return FormRegistry::form<frmAuxGroups>(); },
        [] { return FormRegistry::form<frmAuxItems>(); },
        [] { return FormRegistry::form<frmInsAuxGroup>(); },
        [] { return FormRegistry::form<frmInsAuxItem>(); },
        [] { return FormRegistry::form<frmPicPreview>(); },
        [] { return FormRegistry::form<frmChart>(); },
        [] { return FormRegistry::form<frmInsAux>(); },
    };
    for (const auto& make : dialogs) {
        const QWidget* w = make();
        SCOPED_TRACE(w->objectName().toStdString());
        const Qt::WindowFlags flags = w->windowFlags();
        // The type is a group of bits and has to be masked out and compared whole: Qt::Tool
        // contains the bits of Qt::Dialog, so testFlag would accept it as well.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        // This hint turns off Qt's default title bar, so the window has just the title parts named
        // by the other flags.
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    }
}

TEST_F(WindowsOnScreen, PatientRecordOpensCentredWithEveryButtonInReach) {
    // Made with new and not taken from the registry, because the test is about its deletion on
    // closing. The QPointer turns null when the window is destroyed, which the last check reads.
    QPointer<frmPatient> w = new frmPatient();
    w->setMode(1);
    w->show();
    QApplication::processEvents();
    expectCentredAndWhole(w);
    expectChildrenInside(w);
    for (const auto& [index, button] : w->cmdAzione.elements()) {
        expectReachable(w, button);
    }
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    w->close();
    // Closing posts the deletion and does not carry it out, so the event must be sent before the
    // pointer can be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

namespace {

// The record windows read the clinic database of the shipped schema.
class RecordWindowsOnScreen : public WindowsOnScreen {
protected:
    bool shippedClinicSchema() const override { return true; }
};

}  // namespace

TEST_F(RecordWindowsOnScreen, PatientMailingOpensCentred) {
    for (int i = 0; i < 40; ++i) {
        // Names of thirty wide letters and a list of forty rows: the window must keep to the
        // screen and let its list scroll.
        clinicSql("INSERT INTO tblPatients (surname, firstname, email) VALUES (?, ?, ?)",
                  {QString(30, u'W'), QString(30, u'M'), QString("patient%1@example.org").arg(i)});
    }
    auto* w = open<frmMailing>();
    expectCentredAndWhole(w);
    expectChildrenInside(w);
    // The two arrays are taken by address, so the loop reads the window's own buttons.
    for (const auto& buttons : {&w->cmdAzione, &w->cmdSel}) {
        for (const auto& [index, button] : buttons->elements()) {
            expectReachable(w, button);
        }
    }
    // Shows that the positions above were measured with the list filled, one row for each patient
    // inserted.
    EXPECT_EQ(w->lstPatients->count(), 40);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(RecordWindowsOnScreen, ImplantRecordAndRecordChooserOpenCentred) {
    UpgradeDatabase();
    // Sets the mode on the registry's form before open() asks the registry for it again and shows
    // it.
    FormRegistry::form<frmInsPlant>()->setMode(1);
    // The elements of the list are evaluated from left to right and before the loop starts, so
    // both windows are open when the first is measured.
    for (QDialog* w : std::initializer_list<QDialog*>{open<frmInsPlant>(), open<frmSelExaminationType>()}) {
        expectCentredAndWhole(w);
        expectChildrenInside(w);
        // Finds push buttons at any depth, and expectReachable wants each visible. A button that
        // these modes hide would therefore fail the test.
        for (QPushButton* button : w->findChildren<QPushButton*>()) {
            expectReachable(w, button);
        }
    }
}

TEST_F(RecordWindowsOnScreen, PracticeUsersAndUserEditorOpenCentred) {
    UpgradeDatabase();
    // The two editors get their modes before they open; the list of users is opened as it is.
    FormRegistry::form<frmStudio>()->setMode(6);
    FormRegistry::form<frmInsUser>()->setMode(1);
    for (QDialog* w :
         std::initializer_list<QDialog*>{open<frmStudio>(), open<frmUsers>(), open<frmInsUser>()}) {
        expectCentredAndWhole(w);
        expectChildrenInside(w);
        for (QPushButton* button : w->findChildren<QPushButton*>()) {
            expectReachable(w, button);
        }
    }
}

TEST_F(RecordWindowsOnScreen, AidListsAndEditorsOpenCentred) {
    UpgradeDatabase();
    // Three of the five windows take a mode, set here because the list below shows them at once.
    FormRegistry::form<frmInsAuxGroup>()->setMode(1);
    FormRegistry::form<frmInsAuxItem>()->setMode(1);
    FormRegistry::form<frmInsAux>()->setMode(1);
    for (QDialog* w :
         std::initializer_list<QDialog*>{open<frmAuxGroups>(), open<frmAuxItems>(), open<frmInsAuxGroup>(),
                                         open<frmInsAuxItem>(), open<frmInsAux>()}) {
        expectCentredAndWhole(w);
        expectChildrenInside(w);
        for (QPushButton* button : w->findChildren<QPushButton*>()) {
            expectReachable(w, button);
        }
        // The windows are all open by now; hiding each after its checks keeps it from lying over
        // those still to come.
        w->hide();
    }
}

TEST_F(RecordWindowsOnScreen, LensPictureDescriptionAndAcuityChartOpenCentred) {
    UpgradeDatabase();
    // The lens code and the record number are given before the windows are shown, so they open
    // with something to look up.
    FormRegistry::form<frmPicPreview>()->setLenTypeCode(QStringLiteral("KORMELQ"));
    FormRegistry::form<frmChart>()->setIDScheda(1);
    // This window is the test's own and not the registry's. The pointer deletes it when the test
    // body ends, which is before TearDown takes the database and the options away.
    auto description = std::make_unique<frmTextPreview>();
    description->setIDScheda(1);
    description->show();
    QApplication::processEvents();
    for (QDialog* w :
         std::initializer_list<QDialog*>{open<frmPicPreview>(), open<frmChart>(), description.get()}) {
        expectCentredAndWhole(w);
        expectChildrenInside(w);
        for (QPushButton* button : w->findChildren<QPushButton*>()) {
            expectReachable(w, button);
        }
        const Qt::WindowFlags flags = w->windowFlags();
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        w->hide();
    }
}

TEST_F(RecordWindowsOnScreen, ExaminationOpensCentredWithEveryButtonInReach) {
    UpgradeDatabase();
    QPointer<frmExamination> w = new frmExamination();
    w->setIDPaziente(1);
    w->setMode(1);
    w->showRecord();
    QApplication::processEvents();
    expectCentredAndWhole(w);
    expectChildrenInside(w);
    for (int tab = 0; tab < w->SSTab1->count(); ++tab) {
        w->SSTab1->setCurrentIndex(tab);
        QApplication::processEvents();
        for (QPushButton* button : w->findChildren<QPushButton*>()) {
            // Buttons on the other tabs are hidden until their page is current. They are passed
            // over here and checked in their own round of the loop.
            if (button->isVisibleTo(w)) {
                expectReachable(w, button);
            }
        }
    }
    // The window was made with new, so the test deletes it. Had it gone already, the QPointer
    // would give null, and deleting null does nothing.
    delete w.data();
}

// The low-vision record, new and stored, with every tab and every button in reach.
TEST_F(RecordWindowsOnScreen, LowVisionRecordOpensCentredWithEveryTabInReach) {
    UpgradeDatabase();
    // The stored record for mode 6, made after the upgrade so that it goes into the upgraded
    // table. Its id is read from the insert and not assumed to be 1.
    const int id = clinicSql("INSERT INTO tblLowVision (patient_id, lvdate) VALUES (1, '2026-01-01')")
                       .lastInsertId()
                       .toInt();
    for (const int mode : {1, 6}) {
        SCOPED_TRACE(mode);
        auto* w = FormRegistry::form<frmLowVision>();
        w->setMode(mode);
        w->setIDPaziente(1);
        w->setIDScheda(id);
        // The patient, the mode and the record id must be in place before this call, which brings
        // the record up.
        w->showRecord();
        QApplication::processEvents();
        expectCentredAndWhole(w);
        expectChildrenInside(w);
        for (int tab = 0; tab < w->SSTab1->count(); ++tab) {
            w->SSTab1->setCurrentIndex(tab);
            QApplication::processEvents();
            for (QPushButton* button : w->findChildren<QPushButton*>()) {
                // The search also finds buttons of separate windows that belong to this one. They
                // have positions of their own, so the comparison of window() leaves them out, and
                // isVisibleTo leaves out the tabs not shown.
                if (!button->isHidden() && button->window() == w && button->isVisibleTo(w)) {
                    expectReachable(w, button);
                }
            }
        }
        // The next round asks the registry for the same form, so this one must be gone for it to
        // start afresh in the other mode.
        FormRegistry::unload(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

// The shown action buttons of a record window as they stand in their row: those that begin it at its left
// and those that end it at its right, each group's buttons side by side, with the row's free room between
// the two groups.
struct ButtonRow {
    std::vector<int> left;
    std::vector<int> right;
};

// Takes the visible buttons with their places in the window, finds the row layout that holds them,
// sorts them by x and grows a group from each end while the gaps stay within the spacing. In a row
// from 0 to 599 with spacing 6, buttons at 0 to 79, 86 to 165 and 520 to 599 give two at the left
// and one at the right. A button that neither group reaches is missing from both, which the last
// check reports.
ButtonRow buttonRow(QWidget* window, const ControlArray<QPushButton>& buttons) {
    std::vector<std::pair<QRect, int>> shown;
    QHBoxLayout* row = nullptr;
    for (const auto& [index, button] : buttons.elements()) {
        if (!button->isVisible()) {
            continue;
        }
        shown.emplace_back(QRect(button->mapTo(window, QPoint(0, 0)), button->size()), index);
        // A layout that does not hold the button answers -1. Each button sets row again, so the
        // result is meaningful when the buttons share one row.
        for (QHBoxLayout* layout : window->findChildren<QHBoxLayout*>()) {
            if (layout->indexOf(button) >= 0) {
                row = layout;
            }
        }
    }
    EXPECT_FALSE(shown.empty());
    EXPECT_NE(row, nullptr);
    // The expectations above report a failure and go on, so the function has to leave before it
    // uses the missing layout. The empty groups it returns then differ from any expected row with
    // buttons.
    if (shown.empty() || !row) {
        return {};
    }
    // Sorted by where they stand, since the index says nothing about the place: in the implant
    // window button 1 stands left of button 0.
    std::sort(shown.begin(), shown.end(),
              [](const auto& a, const auto& b) { return a.first.x() < b.first.x(); });
    const QWidget* parent = buttons.elements().begin()->second->parentWidget();
    // A layout's geometry counts from the widget that carries it, so it is mapped to the window
    // like the buttons' rectangles.
    const QRect area(parent->mapTo(window, row->geometry().topLeft()), row->geometry().size());
    // A layout with no single spacing reports -1, which counts as 0 here. The added pixel allows
    // for rounding.
    const int spacing = std::max(row->spacing(), 0) + 1;
    ButtonRow out;
    // From the left edge while the buttons touch; from the right edge back likewise.
    size_t i = 0;
    for (int edge = area.left(); i < shown.size() && shown[i].first.left() - edge <= spacing; ++i) {
        out.left.push_back(shown[i].second);
        // QRect::right() is the last pixel inside, so one more is the first free one: after a
        // button from 0 to 79 the edge is 80, and a neighbour at 86 is 6 away.
        edge = shown[i].first.right() + 1;
    }
    // The walk back stops at the first button the left group did not take, so no button is counted
    // twice. When the row is packed from edge to edge they all go to the left group and this one
    // stays empty. The counter is signed because it ends at -1 when the left group is empty.
    std::vector<int> right;
    for (int edge = area.right(), j = int(shown.size()) - 1;
         j >= int(i) && edge - shown[size_t(j)].first.right() <= spacing; --j) {
        // Put in front, because the walk goes from right to left and the result is to read from
        // left to right.
        right.insert(right.begin(), shown[size_t(j)].second);
        edge = shown[size_t(j)].first.left() - 1;
    }
    out.right = right;
    EXPECT_EQ(out.left.size() + out.right.size(), shown.size()) << "a button stands apart from both groups";
    return out;
}

// Returns the form by its own type, so that the caller can reach its button array as well as the
// window.
template <typename T>
T* shownInMode(int32_t mode) {
    T* w = FormRegistry::form<T>();
    w->setMode(mode);
    w->show();
    QApplication::processEvents();
    return w;
}

}  // namespace

// The buttons that act on the record begin the row; the one that closes the window stands apart at its
// right end. In the editors every button stands at the right.
TEST_F(RecordWindowsOnScreen, EachRecordWindowsButtonsStandAtTheirEndsOfTheRow) {
    UpgradeDatabase();
    const int lowVision = clinicSql("INSERT INTO tblLowVision (patient_id, lvdate) VALUES (1, '2026-01-01')")
                              .lastInsertId()
                              .toInt();
    const struct {
        const char* name;
        // The windows share no base that has the button array, so each row returns its window
        // together with the array's address. Both hold until the window is unloaded.
        std::function<std::pair<QWidget*, const ControlArray<QPushButton>*>()> open;
        // The indexes in the order they stand from left to right: an empty left group with {1, 0}
        // at the right means button 1 and then button 0 at the right end.
        ButtonRow expected;
    } windows[] = {
        {"patient",
         [] {
             auto* w = shownInMode<frmPatient>(1);
             return std::pair{static_cast<QWidget*>(w), &w->cmdAzione};
         },
         {{1, 2, 3, 4}, {0}}},
        {"practice",
         [] {
             auto* w = shownInMode<frmStudio>(6);
             return std::pair{static_cast<QWidget*>(w), &w->cmdAzione};
         },
         {{1, 2, 3}, {0}}},
        {"implant",
         [] {
             auto* w = shownInMode<frmInsPlant>(1);
             return std::pair{static_cast<QWidget*>(w), &w->cmdAzione};
         },
         {{}, {1, 0}}},
        {"user",
         [] {
             auto* w = shownInMode<frmInsUser>(1);
             return std::pair{static_cast<QWidget*>(w), &w->cmdAzione};
         },
         {{}, {1, 0}}},
        {"aid group",
         [] {
             auto* w = shownInMode<frmInsAuxGroup>(1);
             return std::pair{static_cast<QWidget*>(w), &w->cmdAzione};
         },
         {{}, {1, 0}}},
        {"aid",
         [] {
             auto* w = shownInMode<frmInsAuxItem>(1);
             return std::pair{static_cast<QWidget*>(w), &w->cmdAzione};
         },
         {{}, {1, 0}}},
        {"aid of a low-vision record",
         [] {
             auto* w = shownInMode<frmInsAux>(1);
             return std::pair{static_cast<QWidget*>(w), &w->cmdAzione};
         },
         {{}, {0, 1}}},
        {"low-vision record, stored",
         [lowVision] {
             auto* w = FormRegistry::form<frmLowVision>();
             w->setMode(6);
             w->setIDPaziente(1);
             w->setIDScheda(lowVision);
             w->showRecord();
             QApplication::processEvents();
             return std::pair{static_cast<QWidget*>(w), &w->cmdAzione};
         },
         {{1, 4}, {0}}},
        {"low-vision record, new",
         [] {
             auto* w = FormRegistry::form<frmLowVision>();
             w->setMode(1);
             w->setIDPaziente(1);
             w->showRecord();
             QApplication::processEvents();
             return std::pair{static_cast<QWidget*>(w), &w->cmdAzione};
         },
         {{}, {3, 2}}},
    };
    for (const auto& window : windows) {
        SCOPED_TRACE(window.name);
        const auto [w, buttons] = window.open();
        const ButtonRow row = buttonRow(w, *buttons);
        EXPECT_EQ(row.left, window.expected.left);
        EXPECT_EQ(row.right, window.expected.right);
        // Unloaded after the comparison, since the button array goes with its window. The last two
        // rows open the same form in different modes, so the first must be destroyed before the
        // second asks for it.
        FormRegistry::unload(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The patient list fills the main window with every button in reach.
TEST_F(RecordWindowsOnScreen, PatientListFillsTheMainWindow) {
    UpgradeDatabase();
    // Registered before the main window is shown, because showing it is what brings up the patient
    // list; the assertion below checks that it did.
    FormRegistry::registerFactory("frmMain", [] { return FormRegistry::form<frmMain>(); });
    auto* mdi = FormRegistry::form<frmMDI>();
    mdi->show();
    QApplication::processEvents();
    ASSERT_TRUE(FormRegistry::isLoaded<frmMain>());
    auto* list = FormRegistry::form<frmMain>();
    for (int tab : {0, 1}) {
        list->SSTab1->setCurrentIndex(tab);
        QApplication::processEvents();
        for (QPushButton* button : list->findChildren<QPushButton*>()) {
            // Just the buttons of the current tab are visible; the others get their turn when the
            // loop selects their tab.
            if (button->isVisible()) {
                // Measured against the main window and not the list, which is a part of it: a
                // button must lie inside the window the user sees.
                expectReachable(mdi, button);
            }
        }
    }
    FormRegistry::unregisterFactory("frmMain");
}

// The composed chart window fills the screen it is opened on, and every control of its two bars lies
// whole inside its bar and on the screen.
TEST_F(WindowsOnScreen, ComposedChartWindowFillsTheScreenWithBothBars) {
    ScriptedModals dialogs;
    auto* w = FormRegistry::form<frmPosterComposed>();
    // Given the work area first and then maximised, so the window is opened on the screen that
    // workArea() measures.
    w->setGeometry(workArea());
    w->showMaximized();
    QApplication::processEvents();
    expectCentredAndWhole(w);
    // With the check before it that the frame lies inside the work area, this leaves at most one
    // pixel of the width uncovered.
    EXPECT_GE(w->frameGeometry().width(), workArea().width() - 1);
    for (QWidget* bar : {w->picTop, w->picBottom}) {
        SCOPED_TRACE(bar->objectName().toStdString());
        // Each bar spans the window, so positions counted from the bar's left edge can be held
        // against the width of the screen below.
        EXPECT_EQ(bar->width(), w->width());
        for (const QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(bar->rect().contains(child->geometry())) << child->objectName().toStdString();
            EXPECT_LE(child->geometry().right(), workArea().width()) << child->objectName().toStdString();
        }
    }
}
