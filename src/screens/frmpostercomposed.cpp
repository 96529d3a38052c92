/*
 * Runs the window for composed charts: it adds two colour boxes to the shared frame and leads the
 * test and optotype buttons to SetupComposedTest, drawing only when that succeeds. load creates
 * the chart object and sets the test type to zero, which makes activate launch the opening chart.
 * The chart object reports back through two signals, one for a clicked letter and one asking for a
 * test to be run. testType_ and optotype_ are shared state: the handlers set them before the
 * set-up is called.
 */
#include "screens/frmpostercomposed.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <vector>

#include "chart/ccolor.h"
#include "chart/cpostercomposed.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "core/version.h"
#include "platform/guard.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "platform/twips.h"
#include "screens/chartcontrols.h"
#include "screens/posterbuttonpictures.h"

namespace {

ChartWindow::ChartFrame composedFrame() {
    // Eight buttons match the eight entries of kTestType in optTest_Click; change the two
    // together.
    return {.testButtons = 8,
            .siblingButtonShown = true,
            .invertTop = 300,
            .cursorTop = 690,
            .lettersPerRowCaption = "Lettere per riga",
            .topStrip = chartcontrols::TopStrip::DoesNothing,
            .testKeysFollowButtons = false,
            .chartWindowMenus = false};
}

}  // namespace

frmPosterComposed::frmPosterComposed() : ChartWindow(QStringLiteral("frmPosterComposed"), composedFrame()) {
    setWindowTitle(QString::fromLatin1(kProductTitle) + QStringLiteral(" Ver.") +
                   QString::fromLatin1(kProgramVersion));
    buildFrame();
}

frmPosterComposed::~frmPosterComposed() = default;

// This window has no mask box, so it places nothing here.
void frmPosterComposed::addBoxes(const BarPlacer& /*placeAt*/) {}

void frmPosterComposed::addBarControls(const BarPlacer& placeAt) {
    // The two colour boxes one above the other, so that the bar fits a screen 1024 pixels wide.
    lblPosterColor = new QLabel(QStringLiteral("Sfondo"), picBottom);
    lblPosterColor->setObjectName(QStringLiteral("lblPosterColor"));
    // Each label ends where its box begins, at 6700 + 900 = 7600, and the box ends at 7600 + 400 =
    // 8000. The second pair uses the same columns 585 units lower, so a change of width has to be
    // made in both pairs.
    placeAt(lblPosterColor, 6700, 150, 900, 255);
    picSelPosterColor = new PictureSurface(picBottom);
    picSelPosterColor->setObjectName(QStringLiteral("picSelPosterColor"));
    placeAt(picSelPosterColor, 7600, 150, 400, 255);
    lblTextColor = new QLabel(QStringLiteral("Testo"), picBottom);
    lblTextColor->setObjectName(QStringLiteral("lblTextColor"));
    placeAt(lblTextColor, 6700, 735, 900, 255);
    picSelTextColor = new PictureSurface(picBottom);
    picSelTextColor->setObjectName(QStringLiteral("picSelTextColor"));
    placeAt(picSelTextColor, 7600, 735, 400, 255);
    for (PictureSurface* box : {picSelPosterColor, picSelTextColor}) {
        box->setCursor(Qt::PointingHandCursor);
        takeClicks(box);
    }
}

void frmPosterComposed::onMenu(const QString& name) {
    if (name == QLatin1String("mnuEsci")) {
        // Back to the chart window when this one took its place; from the main menu, back to the main window.
        leaveFromMenu();
    } else {
        ChartWindow::onMenu(name);
    }
}

void frmPosterComposed::load() {
    mobjPoster = std::make_unique<CPosterComposed>();
    // Both connections end with the chart object that sends the signals, so they are made anew for
    // the object created here.
    connect(mobjPoster.get(), &CPosterComposed::LetterClick, this,
            guarded([this](int32_t row, int32_t col) { mobjPoster_LetterClick(row, col); }));
    connect(mobjPoster.get(), &CPosterComposed::RunTest, this,
            guarded([this](int32_t test, int32_t eye) { mobjPoster_RunTest(test, eye); }));
    gradient_ = std::make_unique<CColor>();
    inverted_ = false;
    testType_ = 0;
    chartTestType_ = 0;
    loaded_ = true;
}

void frmPosterComposed::activate() {
    layOutFrame();
    resetBars();
    // Only load sets the type back to zero here, so showing a window that is still loaded keeps
    // its test instead of starting the opening chart again.
    if (testType_ == 0) {
        LaunchComposedTest();
    }
}

// Chooses type 8 and optotype 1 directly, without going through a button handler, so the
// remembered button numbers stay unchanged.
void frmPosterComposed::LaunchComposedTest() {
    testType_ = 8;
    optotype_ = 1;
    ViewRunningTestToolbar();
    if (SetupComposedTest(-1)) {
        DrawComposedTest();
    }
}

void frmPosterComposed::ViewRunningTestToolbar() {
    // Types other than 8 and 9 leave the controls as the last call set them.
    if (testType_ != 8 && testType_ != 9) {
        return;
    }
    const bool nearChart = testType_ == 9;
    scrollSize->show();
    lblSize->show();
    // These controls are visible for type 9 and hidden for type 8; the size bar above is shown for
    // both. A control added to this list follows the same rule.
    std::vector<QWidget*> nearOnly = {scrollContrast,      lblContrast,       lblContrastValue,
                                      chkInvert,           chkCursor,         lblNumLettersForRow,
                                      cboNumLettersForRow, picSelPosterColor, picSelTextColor};
    for (int i = 0; i <= 6; ++i) {
        nearOnly.push_back(optOpto[i]);
    }
    for (QWidget* w : nearOnly) {
        w->setVisible(nearChart);
    }
    // The loop above covers optotype buttons 0 to 6; the last two are hidden for both types.
    optOpto[7]->hide();
    optOpto[8]->hide();
}

void frmPosterComposed::optOpto_Click(int16_t Index) {
    static const int32_t kOptotype[] = {1, 2, 3, 4, 5, 6, 7, 9, 8};
    if (Index >= 0 && Index <= 8) {
        optotype_ = kOptotype[Index];
    }
    // The button is remembered whatever the set-up returns; a false result only skips the drawing.
    lastOptoButton_ = Index;
    ShowOptotypeBar(false);
    if (SetupComposedTest(-1)) {
        DrawComposedTest();
    }
}

void frmPosterComposed::optTest_Click(int16_t Index) {
    Timer1->stop();
    listClickGuard_ = true;
    // The table ends at type 8, so no test button leads to type 9.
    static const int32_t kTestType[] = {1, 2, 3, 4, 5, 6, 7, 8};
    if (Index >= 0 && Index <= 7) {
        testType_ = kTestType[Index];
        switch (Index) {
            // Both buttons keep the current optotype. Only button 7 changes the visible controls:
            // button 1 gives type 2, for which ViewRunningTestToolbar returns at once.
            case 1:
            case 7:
                ViewRunningTestToolbar();
                if (SetupComposedTest(-1)) {
                    DrawComposedTest();
                }
                break;
            // Optotype button 7 stands for optotype 9, so this button sets up type 7 with optotype
            // 9; the default case uses optotype 1.
            case 6:
                optOpto_Click(7);
                break;
            default:
                optOpto_Click(0);
                break;
        }
    }
    lastTestButton_ = Index;
    ShowTestBar(false);
}

void frmPosterComposed::resetBarControls() {
    // The blockers last to the end of the function, so unticking the boxes and emptying the list
    // run no handlers. The inverted flag is therefore not changed here; load clears it.
    const QSignalBlocker invert(chkInvert);
    const QSignalBlocker cursor(chkCursor);
    const QSignalBlocker letters(cboNumLettersForRow);
    chkInvert->setChecked(false);
    chkCursor->setChecked(false);
    cboNumLettersForRow->clear();
}
