/*
 * Opens the chart window with different caller codes and checks what it then offers and shows.
 * Most tests call the window's click handlers directly and read its state back through accessors
 * such as currentTestType and lastTestButton, so no mouse events are involved. The caller code
 * decides which test buttons are enabled, a test button sets the test type and optotype set, and
 * an optotype button changes the set alone. Message boxes are recorded by the fixture, so an error
 * shows up as an entry in box.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <set>

#include "chart/cposter.h"
#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/formregistry.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "posterwindowtest.h"
#include "screens/frmposter.h"
#include "screens/screenwindows.h"

// The chart window as a caller opens it: the tests it offers, its captions, its buttons and its unloading.

namespace {

// Indexes of the optTest buttons, not test types: button 4, for example, starts type 5.
const std::set<int> kAll = {0, 1, 2, 3, 4, 5, 6, 7, 8};
const std::set<int> kContrast = {4, 5};
const std::set<int> kAcuity = {0, 1, 2, 3};

struct CallerCase {
    int32_t caller;
    std::set<int> enabled;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CallerCase.
void PrintTo(const CallerCase& c, std::ostream* os) {
    *os << "caller " << c.caller;
}

class PosterCallers : public PosterWindow, public ::testing::WithParamInterface<CallerCase> {};

TEST_P(PosterCallers, OffersTheTestsOfTheCallersFieldKind) {
    const CallerCase& c = GetParam();
    frmPoster* f = open(c.caller);
    EXPECT_EQ(enabledTests(f), c.enabled) << "caller " << c.caller;
    // Holds for codes 12 and -1 too: a code that offers no test is not reported as an error.
    EXPECT_TRUE(box->shown().empty());
}

// Codes 0 and 7 offer all nine tests; 12 and -1, on either side of the range 0 to 11, offer none.
INSTANTIATE_TEST_SUITE_P(Codes, PosterCallers,
                         ::testing::Values(CallerCase{0, kAll}, CallerCase{1, kContrast},
                                           CallerCase{2, kContrast}, CallerCase{3, kAcuity},
                                           CallerCase{4, kAcuity}, CallerCase{5, kAcuity},
                                           CallerCase{6, kAcuity}, CallerCase{7, kAll},
                                           CallerCase{8, kContrast}, CallerCase{9, kContrast},
                                           CallerCase{10, kAcuity}, CallerCase{11, kAcuity},
                                           CallerCase{12, {}}, CallerCase{-1, {}}));

// The language is set before open, because the query that picks the tests runs during that call.
TEST_F(PosterWindow, TheTestsOfAKindAreTheSameInEnglish) {
    gLangCode = "EN";
    EXPECT_EQ(enabledTests(open(3)), kAcuity);
}

// The table is dropped before the window opens, so the query fails while the buttons are being
// enabled. The ASSERT guards the call to back(), which needs a recorded message.
TEST_F(PosterWindow, AFailingTestQueryShowsTheErrorAndOffersNoTest) {
    configSql("DROP TABLE tblExTest");
    frmPoster* f = open(3);
    EXPECT_EQ(enabledTests(f), std::set<int>{});
    ASSERT_FALSE(box->shown().empty());
    EXPECT_TRUE(box->shown().back().prompt.contains("tblExTest")) << box->shown().back().prompt.toStdString();
}

// Unloading keeps the caller code, 3, and the window object. The second open returns the same
// object with code 7, so the buttons must be worked out again rather than kept from the first
// opening.
TEST_F(PosterWindow, UnloadingReopensWithEveryTestForTheMainWindow) {
    frmPoster* f = open(3);
    f->unloadWindow();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->FormCaller(), 3);
    EXPECT_EQ(open(7), f);
    EXPECT_EQ(enabledTests(f), kAll);
}

TEST_F(PosterWindow, ActivationAppliesTheCaptionsOfTheLanguage) {
    frmPoster* f = open(7);
    EXPECT_EQ(f->optTest[0]->text(), GetLabel(13));
    EXPECT_EQ(f->optTest[6]->text(), GetLabel(19));
    EXPECT_EQ(f->optTest[7]->text(), "Blind Test");
    EXPECT_EQ(f->optOpto[8]->text(), GetLabel(28));
    EXPECT_EQ(f->chkMask->text(), GetLabel(157));
    EXPECT_EQ(f->menuItem("mnuBrisvueIni")->text(), GetLabel(152));
    EXPECT_TRUE(f->menuItem("mnuBrisvueIni")->isEnabled());
    EXPECT_FALSE(f->menuItem("mnuBrisvueWizard")->isEnabled());
    EXPECT_FALSE(f->cmdTolvan->isVisible());
    EXPECT_TRUE(f->barsHidden());
    // -1 stands for no test button clicked yet.
    EXPECT_EQ(f->lastTestButton(), -1);
}

TEST_F(PosterWindow, ThePictureFillsTheWindowBelowTheMenusAndTheBarsAreHidden) {
    frmPoster* f = open(7);
    EXPECT_EQ(f->picPoster->pos(), QPoint(0, 0));
    EXPECT_EQ(f->picPoster->width(), f->picBottom->width());
    // QRect::bottom() is top + height - 1, hence the + 1: a bar at y 700 and 68 high has bottom
    // 767, and the picture is 768 high. The bar keeps its geometry while hidden.
    EXPECT_EQ(f->picPoster->height(), f->picBottom->geometry().bottom() + 1);
    EXPECT_FALSE(f->picTop->isVisible());
    EXPECT_FALSE(f->picBottom->isVisible());
    // The design height is in twips: at 15 twips a pixel, 1290 gives 86 pixels.
    EXPECT_EQ(f->picTop->height(), qRound(1290 / f->twipsPerPixel()));
    EXPECT_EQ(f->Timer1->interval(), 200);
    EXPECT_FALSE(f->Timer1->isActive());
}

struct ButtonCase {
    int16_t testButton;
    int32_t testType;
    int32_t optotype;  // after an earlier run with Landolt rings
};

TEST_F(PosterWindow, TestButtonsChooseTheTestAndTheirFirstOptotypeSet) {
    // Button index, test type, optotype set. The types run one ahead of the buttons up to button
    // 7, then button 8 jumps to type 10.
    const ButtonCase cases[] = {{0, 1, 1}, {1, 2, 5}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1},
                                {5, 6, 1}, {6, 7, 9}, {7, 8, 5}, {8, 10, 5}};
    frmPoster* f = open(7);
    for (const ButtonCase& c : cases) {
        // Each round starts from set 5, so the result does not depend on the round before. Button
        // 0 then moves it to 1 and button 6 to 9, while buttons 1, 7 and 8 end on 5.
        f->optOpto_Click(4);
        f->optTest_Click(c.testButton);
        EXPECT_EQ(f->currentTestType(), c.testType) << c.testButton;
        EXPECT_EQ(f->currentOptotype(), c.optotype) << c.testButton;
        EXPECT_EQ(f->lastTestButton(), c.testButton);
        EXPECT_TRUE(f->barsHidden());
        // The set-up has refilled the lists: the examiner's next choice in them redraws.
        EXPECT_FALSE(f->listClickGuard());
    }
    // An index past the table leaves type 10, as button 8 set it.
    f->optTest_Click(9);
    EXPECT_EQ(f->currentTestType(), 10);
}

TEST_F(PosterWindow, OptotypeButtonsChooseTheSetsInTheirOrder) {
    // The last two are swapped: button 7 chooses set 9 and button 8 chooses set 8.
    const int32_t sets[] = {1, 2, 3, 4, 5, 6, 7, 9, 8};
    frmPoster* f = open(7);
    for (int16_t i = 0; i < 9; ++i) {
        f->optOpto_Click(i);
        EXPECT_EQ(f->currentOptotype(), sets[i]) << i;
        EXPECT_EQ(f->lastOptotypeButton(), i);
    }
}

// Before any test the window shows no scale names (their design captions), and no ink where they stand;
// a letter chart names and shows them.
TEST_F(PosterWindow, TheScaleNamesShowOnlyOnceATestNamesThem) {
    frmPoster* f = open(7);
    EXPECT_FALSE(f->lblLeftScaleName->isVisible());
    EXPECT_FALSE(f->lblRightScaleName->isVisible());
    // grab renders child widgets as well, so a label painted over the picture would count as ink.
    const QImage corner = f->picPoster->grab(QRect(0, 0, 200, 40)).toImage();
    EXPECT_EQ(PixelProbe::inkCount(corner, QColor(Qt::white).rgb(), corner.rect()), 0);
    // The answer is queued before the click, ready for a message raised while the test starts.
    box->answer(vbmsg::vbOK);
    f->optTest_Click(0);
    EXPECT_TRUE(f->lblLeftScaleName->isVisible());
    EXPECT_TRUE(f->lblRightScaleName->isVisible());
    EXPECT_NE(f->lblLeftScaleName->text(), "Ls Name");
}

TEST_F(PosterWindow, ClearingHidesTheScaleNamesAndUnticksTheCursor) {
    frmPoster* f = open(7);
    f->lblLeftScaleName->show();
    f->lblRightScaleName->show();
    f->chkCursor->setChecked(true);
    // Black first, so that the white pixel read below can only come from the clearing.
    f->picPoster->image().fill(Qt::black);
    f->ClearPoster();
    EXPECT_FALSE(f->lblLeftScaleName->isVisible());
    EXPECT_FALSE(f->lblRightScaleName->isVisible());
    EXPECT_FALSE(f->chkCursor->isChecked());
    EXPECT_EQ(f->picPoster->Point(5, 5), 0xFFFFFF);
}

TEST_F(PosterWindow, TheSurfaceReportsThePictureAndPlacesItsLabelsAndCursor) {
    frmPoster* f = open(7);
    const double tpp = f->twipsPerPixel();
    EXPECT_DOUBLE_EQ(f->pictureWidth(), f->picPoster->width() * tpp);
    // The label is a whole number of pixels wide, so its width in twips is rounded: at 14.4 twips
    // a pixel, 1200 becomes 83 pixels, or 1195.2 twips.
    EXPECT_DOUBLE_EQ(f->scaleNameWidth(PosterSurface::ScaleName::Left), std::round(1200 / tpp) * tpp);
    f->moveScaleName(PosterSurface::ScaleName::Right, 30 * tpp, 45 * tpp);
    EXPECT_EQ(f->lblRightScaleName->pos(), QPoint(30, 45));
    // From here the cursor's numbers are pixels and reach the geometry unchanged; its height of 3
    // is not passed in.
    f->setPictureScaleMode(PosterSurface::ScaleMode::Pixels);
    f->moveCursorShape(10, 20, 40);
    EXPECT_EQ(f->shapeCursor->geometry(), QRect(10, 20, 40, 3));
    EXPECT_EQ(f->shapeCursor->palette().color(QPalette::Window), QColor(Qt::red));
}

TEST_F(PosterWindow, TheChartWindowIsRegisteredByItsDesignName) {
    registerScreenWindows();
    // Both lookups must give one object, not a second window.
    EXPECT_EQ(FormRegistry::byName("frmPoster"), FormRegistry::form<frmPoster>());
}

}  // namespace
