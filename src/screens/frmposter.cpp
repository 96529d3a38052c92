/*
 * Runs the chart window: it adds the mask box and the row list to the shared frame, and leads test
 * and optotype buttons through a set-up to the drawing of a chart. load creates the chart object,
 * and activate then lays the window out and enables the tests the caller may use. A test button
 * either sets its chart up directly or goes through optOpto_Click, which picks the optotype first.
 * A set-up can be refused, so the button handlers save what they change and put it back, leaving
 * the window matching the chart it still shows.
 */
#include "screens/frmposter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <functional>

#include "chart/ccolor.h"
#include "chart/cposter.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "core/resulttarget.h"
#include "core/resulttargets.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "platform/twips.h"
#include "screens/callerreturn.h"
#include "screens/callertests.h"
#include "screens/chartcontrols.h"
#include "screens/frmpostercomposed.h"
#include "screens/frmtestconsole.h"
#include "screens/posterbuttonpictures.h"
#include "screens/runningtestcontrols.h"
#include "settings/frmoptions.h"

frmPoster::frmPoster() : ChartWindow(QStringLiteral("frmPoster"), {}) {
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QString());
    // Called here because virtual calls made while the base class is still being constructed would
    // not reach this class's overrides.
    buildFrame();
}

// Defined here, where CPoster is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
frmPoster::~frmPoster() = default;

void frmPoster::addBoxes(const BarPlacer& placeAt) {
    chkMask = new QCheckBox(QStringLiteral("Maschera"), picBottom);
    chkMask->setObjectName(QStringLiteral("chkMask"));
    placeAt(chkMask, 0, 840, 1300, 300);
    // toggled also fires when code changes the box. optTest_Click and resetBarControls therefore
    // clear checkBoxGuard_ around their changes, and restoreBoxes blocks the signals.
    connect(chkMask, &QCheckBox::toggled, this, guarded([this](bool checked) { chkMask_Click(checked); }));
}

void frmPoster::addBarControls(const BarPlacer& placeAt) {
    lblNumRows = new QLabel(QString::fromUtf8("N° Righe"), picBottom);
    lblNumRows->setObjectName(QStringLiteral("lblNumRows"));
    placeAt(lblNumRows, 6800, 150, 1200, 255);
    cboNumRows = new QComboBox(picBottom);
    cboNumRows->setObjectName(QStringLiteral("cboNumRows"));
    placeAt(cboNumRows, 6800, 405, 1200, 315);
    connectList(cboNumRows);
}

void frmPoster::onMenu(const QString& name) {
    if (name == QLatin1String("mnuEsci")) {
        // Deferred: the window must not close from inside its own menu's handler.
        QTimer::singleShot(0, this, guarded([this] { leaveToCaller(); }));
    } else if (name == QLatin1String("mnuOptions")) {
        // exec returns once the dialog has closed. Its result is not looked at, so the chart is
        // set up again after a cancelled dialog too.
        FormRegistry::form<frmOptions>()->exec();
        listClickGuard_ = true;
        refreshTest();
    } else if (name == QLatin1String("mnuBrisvueWizard")) {
        if (auto* wizard = qobject_cast<QDialog*>(FormRegistry::byName(QStringLiteral("frmBrisvueWizard")))) {
            wizard->exec();
            FormRegistry::unload(wizard);
        }
    } else if (name == QLatin1String("mnuBrisvueIni")) {
        // The composed window takes this window's place on its screen.
        giveWayTo([] { return FormRegistry::form<frmPosterComposed>(); });
    } else {
        ChartWindow::onMenu(name);
    }
}

void frmPoster::load() {
    mobjPoster = std::make_unique<CPoster>();
    connect(mobjPoster.get(), &CPoster::LetterClick, this,
            guarded([this](int32_t row, int32_t col) { mobjPoster_LetterClick(row, col); }));
    gradient_ = std::make_unique<CColor>();
    // The new chart object holds no chart yet, so a refused set-up must not return to a test that
    // an earlier object held.
    chartTestType_ = 0;
    chartOptotype_ = 0;
    inverted_ = false;
    cmdTolvan->hide();
    // Without a registered factory the menu handler would have no wizard to open, so the item is
    // greyed out.
    menuItem(QStringLiteral("mnuBrisvueWizard"))
        ->setEnabled(FormRegistry::hasFactory(QStringLiteral("frmBrisvueWizard")));
    loaded_ = true;
}

void frmPoster::activate() {
    layOutFrame();
    EnableTestButtons();
    resetBars();
}

// The window's own caller code comes first. When it is zero, the caller of a loaded console counts
// instead; with no console loaded the result stays zero.
int32_t frmPoster::fieldCaller() const {
    if (formCaller_ == 0 && FormRegistry::isLoaded<frmTestConsole>()) {
        return FormRegistry::form<frmTestConsole>()->FormCaller();
    }
    return formCaller_;
}

void frmPoster::EnableTestButtons() {
    const int32_t caller = fieldCaller();
    // For these callers the buttons stay as they are. This relies on resetBarControls having
    // enabled them again; otherwise buttons switched off for an earlier caller would stay off.
    if (caller == 0 || caller == 7) {
        return;
    }
    for (const auto& [index, button] : optTest.elements()) {
        button->setEnabled(false);
    }
    QSqlQuery rows = callertests::testsFor(caller);
    while (rows.next()) {
        const int id = rows.value(0).toInt();
        // Test ids count from 1 and buttons from 0: ids 2 and 8 enable buttons 1 and 7. Ids
        // outside 1 to 9 are ignored.
        if (id >= 1 && id <= 9) {
            optTest[id - 1]->setEnabled(true);
        }
    }
}

void frmPoster::ViewRunningTestToolbar() {
    // Columns: test types 1 to 8 and 10.
    static const int kColumn[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, -1, 8};
    // The range is checked before the table is read. Type 10 gives column 8, while type 9 holds -1
    // and leaves the controls unchanged.
    if (testType_ < 1 || testType_ > 10 || kColumn[testType_] < 0) {
        return;
    }
    const int c = kColumn[testType_];
    chartcontrols::showControlsOfTest(runningTestControls(*this), c);
}

void frmPoster::optTest_Click(int16_t Index) {
    Timer1->stop();
    listClickGuard_ = true;
    // Must be taken before the boxes are unticked below, or a refused set-up would restore the
    // cleared state.
    const BoxesState kept = boxesState();
    // Cleared so that the check at the end sees a refusal of this click and not of an earlier one.
    setupRefused_ = false;
    checkBoxGuard_ = false;
    chkInvert->setChecked(false);
    chkCursor->setChecked(false);
    chkMask->setChecked(false);
    checkBoxGuard_ = true;
    // The mask was unticked without its handler: with neither box ticked, neither excludes the other.
    chkCursor->setEnabled(true);
    chkMask->setEnabled(true);
    // The box was unticked without its handler; the colours follow what it shows.
    inverted_ = false;
    // The last button stands for type 10, not 9, so a type cannot be worked out as the index plus
    // one.
    static const int32_t kTestType[] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    if (Index >= 0 && Index <= 8) {
        testType_ = kTestType[Index];
        switch (Index) {
            // These tests are set up with the optotype left as it is. The others go through
            // optOpto_Click, which sets one: button 6 gives test type 7 and, through optotype
            // button 7, optotype 9.
            case 1:
            case 7:
            case 8:
                ViewRunningTestToolbar();
                if (SetupRunningTest()) {
                    DrawRunningTest();
                }
                break;
            case 6:
                optOpto_Click(7);
                break;
            default:
                optOpto_Click(0);
                break;
        }
    }
    if (setupRefused_) {
        // The chart shown stays, so do its colours, boxes and cursor.
        restoreBoxes(kept);
    } else {
        lastTestButton_ = Index;
    }
    ShowTestBar(false);
}

void frmPoster::optOpto_Click(int16_t Index) {
    // The last two entries are out of sequence: button 7 gives optotype 9 and button 8 gives
    // optotype 8.
    static const int32_t kOptotype[] = {1, 2, 3, 4, 5, 6, 7, 9, 8};
    if (Index >= 0 && Index <= 8) {
        optotype_ = kOptotype[Index];
    }
    const int32_t lastOpto = lastOptoButton_;
    lastOptoButton_ = Index;
    ShowOptotypeBar(false);
    if (SetupRunningTest()) {
        DrawRunningTest();
    } else if (setupRefused_) {
        lastOptoButton_ = lastOpto;
    }
}

frmPoster::BoxesState frmPoster::boxesState() const {
    // The values are matched to the fields of BoxesState by position, and swapped bools would
    // still compile, so keep both in the same order.
    return {inverted_,
            chkInvert->isChecked(),
            chkCursor->isChecked(),
            chkMask->isChecked(),
            chkCursor->isEnabled(),
            chkMask->isEnabled(),
            shapeCursor->isVisible()};
}

// With the signals blocked the tick handlers do not run, so the enabled states, the cursor and the
// inverted flag have to be set here as well.
void frmPoster::restoreBoxes(const BoxesState& boxes) {
    {
        const QSignalBlocker invert(chkInvert);
        const QSignalBlocker cursor(chkCursor);
        const QSignalBlocker mask(chkMask);
        chkInvert->setChecked(boxes.invertTicked);
        chkCursor->setChecked(boxes.cursorTicked);
        chkMask->setChecked(boxes.maskTicked);
    }
    chkCursor->setEnabled(boxes.cursorEnabled);
    chkMask->setEnabled(boxes.maskEnabled);
    shapeCursor->setVisible(boxes.cursorShown);
    inverted_ = boxes.inverted;
}

void frmPoster::resetBarControls() {
    for (const auto& [index, button] : optTest.elements()) {
        button->setEnabled(true);
    }
    {
        // Puts the guard back to its earlier value rather than to true, so on a window where no
        // test has been chosen the boxes stay inactive.
        const QScopedValueRollback<bool> quiet(checkBoxGuard_, false);
        chkInvert->setChecked(false);
        chkCursor->setChecked(false);
        chkMask->setChecked(false);
    }
    chkCursor->setEnabled(true);
    chkMask->setEnabled(true);
    {
        // Clearing a filled list emits a change of its current index, which must not be taken for
        // a choice by the user.
        const QSignalBlocker letters(cboNumLettersForRow);
        const QSignalBlocker rows(cboNumRows);
        cboNumLettersForRow->clear();
        cboNumRows->clear();
    }
}

void frmPoster::loadHidden() {
    // Loading again would replace the chart object and the chart it holds; activate below runs on
    // each call, so the layout follows the present size.
    if (!loaded_) {
        load();
    }
    // A hidden window gets no resize events: the layout places the client area now.
    layout()->activate();
    activate();
}
