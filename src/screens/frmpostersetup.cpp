// The chart window's set-up and drawing of a test: the chart object configured from the options and the
// lists, the bars and the messages that go with it, and the lists of the optotype bar.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWidget>

#include "chart/ccolor.h"
#include "chart/cposter.h"
#include "chart/ctestoptotype.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "platform/formregistry.h"
#include "platform/logicalscrollbar.h"
#include "platform/msgbox.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "screens/chartcontrols.h"
#include "screens/frmposter.h"
#include "settings/frmseltestdistance.h"
#include "settings/frmseltesteye.h"

namespace {

// Colour numbers here hold red in the lowest byte, so 0x0000FF is red where Qt's own 0xRRGGBB
// order would make it blue. They need vb::toQColor before they go into a palette, as
// setCursorBarColour does.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kWhite = 0xFFFFFF;
// The steps are numbered from 0, so 11 steps give the contrast bar the range 0 to 10. The same
// number sizes the gradient, and DrawRunningTest uses the bar's value directly as a gradient step.
constexpr int32_t kGradientSteps = 11;
// The fixed distance and acuity of the contrast and binocular charts, and the blind-spot distance (mm).
constexpr double kContrastTestDistance = 1.0;
constexpr double kContrastTestVisus = 0.04;
// Given to the chart in millimetres but shown in centimetres: 500 / 10 makes the message read 50
// cm.
constexpr double kBlindTestDistanceMm = 500;
constexpr int32_t kLabelTitle = 12;
constexpr int32_t kLabelDistance = 33;
constexpr int32_t kLabelVisus = 34;
// The set names are consecutive labels from here on, one for each optotype number counted from 1:
// optotype 7 has label 20 + 7 - 1 = 26.
constexpr int32_t kLabelFirstSetName = 20;
constexpr int32_t kLabelDoesNotFit = 1380;
constexpr int32_t kLabelEverySymbolExcluded = 1381;
constexpr int32_t kLabelNotCalibrated = 1382;

// Test types 1 to 8 and 10 have a chart.
bool isChartTest(int32_t testType) {
    return (testType >= 1 && testType <= 8) || testType == 10;
}

// The letter charts whose random rows leave out the symbols of the test's options.
bool usesExclusions(int32_t testType) {
    return testType == 1 || (testType >= 3 && testType <= 6);
}

// The text is what the list shows, the datum what listValue later returns. "Auto" therefore
// carries a real number too, which differs from test to test.
struct Entry {
    const char* text;
    int32_t datum;
};

// "Auto" stands for the largest row length the list offers: 5 letters for test 1, 40 for test 3.
// The tests without entries leave the list empty, and configureChart does not read it for them: it
// gives test 4 a fixed 4 letters and test 7 a fixed 2.
std::vector<Entry> letterEntries(int32_t testType) {
    switch (testType) {
        case 1:
            return {{"Auto", 5}, {"3", 3}, {"1", 1}};
        case 2:
            return {{"Auto", 5}, {"1", 1}};
        case 3:
            return {{"Auto", 40}};
        case 5:
        case 6:
            return {{"Auto", 6}, {"3", 3}};
        default:
            return {};
    }
}

// The single entry of test 2 is there to be shown: configureChart passes no number of rows to that
// chart. For the other tests "Auto" hands the chart a 0.
std::vector<Entry> rowEntries(int32_t testType) {
    switch (testType) {
        case 1:
        case 3:
        case 4:
        case 5:
        case 6:
            return {{"Auto", 0}, {"1", 1}};
        case 2:
            return {{"Auto", 14}};
        default:
            return {};
    }
}

// The option the list starts from; 0 (first entry) where the test has none.
int32_t letterOption(int32_t testType) {
    switch (testType) {
        case 1:
            return gAppOptions->LogMar().MaxLettersForRow();
        case 2:
            return gAppOptions->Etdrs().MaxLettersForRow();
        case 3:
            return gAppOptions->Flag().MaxLettersForRow();
        case 5:
            return gAppOptions->PelliRobson().MaxLettersForRow();
        case 6:
            return gAppOptions->Mars().MaxLettersForRow();
        default:
            return 0;
    }
}

// Test 2 falls to the default; its 0 matches no entry (the only one holds 14), so fillList leaves
// that first entry chosen.
int32_t rowOption(int32_t testType) {
    switch (testType) {
        case 1:
            return gAppOptions->LogMar().NumRows();
        case 3:
            return gAppOptions->Flag().NumRows();
        case 4:
            return gAppOptions->DualColor().NumRows();
        case 5:
            return gAppOptions->PelliRobson().NumRows();
        case 6:
            return gAppOptions->Mars().NumRows();
        default:
            return 0;
    }
}

// Empties the list and fills it without raising its change handling; an option value that matches no
// entry leaves the first entry chosen.
void fillList(QComboBox* list, const std::vector<Entry>& entries, int32_t option) {
    // Clearing, adding and selecting would each signal a changed choice. The blocker lasts to the
    // end of the function, so the selection of the option's value is silent too.
    const QSignalBlocker blocker(list);
    list->clear();
    for (const Entry& e : entries) {
        list->addItem(QString::fromLatin1(e.text), e.datum);
    }
    if (list->count() > 0) {
        list->setCurrentIndex(0);
        SelectComboValue(list, QString::number(option));
    }
}

// The datum of the chosen entry; 0 for an empty list.
int32_t listValue(const QComboBox* list) {
    return list->currentData().toInt();
}

// The pointer leads into the records held by gAppOptions: the caller does not own it and should
// not keep it beyond the call. Null means that the test has no exclusion lists.
const CExcludeLetterLists* exclusionRecord(int32_t testType) {
    switch (testType) {
        case 1:
            return &gAppOptions->LogMar();
        case 3:
            return &gAppOptions->Flag();
        case 4:
            return &gAppOptions->DualColor();
        case 5:
            return &gAppOptions->PelliRobson();
        case 6:
            return &gAppOptions->Mars();
        default:
            return nullptr;
    }
}

void inform(const QString& text) {
    MsgBox(text, vbmsg::vbOKOnly | vbmsg::vbInformation, GetLabel(kLabelTitle));
}

}  // namespace

// Two keys lead to the list: the test picks the options record, the optotype the list within it.
// Test 3 with optotype 5, for instance, reads the Landolt list of the flag record. A test without
// a record, or an optotype without a list such as 6, 8 or 9, yields an empty string.
QString frmPoster::BuildExcludeLetterList() const {
    const CExcludeLetterLists* lists = exclusionRecord(testType_);
    if (!lists) {
        return {};
    }
    switch (optotype_) {
        case 1:
            return lists->ExludeLetterListGeneric();
        case 2:
            return lists->ExludeLetterListSloan();
        case 3:
            return lists->ExludeLetterListSheridan();
        case 4:
            return lists->ExludeLetterListNumber();
        case 5:
            return lists->ExludeLetterListLandolt();
        case 7:
            return lists->ExludeLetterListKids();
        default:
            return {};
    }
}

// Works in two halves. The first collects the answers and tries the layout on a spare chart, and
// may still refuse; only the second touches the chart in use, the gradient and the bars. A new
// check belongs in the first half, since refuseSetup puts back only the lists, the test and the
// optotype. True is also returned for a test without a chart, which DrawRunningTest then passes
// over.
bool frmPoster::SetupRunningTest() {
    setupRefused_ = false;
    if (!mobjPoster) {
        return false;
    }
    // Copied before the refill below, because a refusal has to bring back the entries and choices
    // of the chart still on screen.
    const ListsState before = listsState();
    // The flag asks for one refill from the options. It is cleared at once, so that a later set-up
    // of the same test keeps the entries the user has chosen instead of resetting them.
    if (listClickGuard_) {
        FillLettersForRowCombo();
        FillNumRowsCombo();
        listClickGuard_ = false;
    }
    if (!isChartTest(testType_)) {
        return true;
    }

    const QString excluded = BuildExcludeLetterList();
    double etdrsDistance = 0;
    double dualColorDistance = 0;
    int32_t eye = 0;
    // The exclusions are checked first, and each branch below runs only if nothing has been
    // refused, so no dialog opens for a test that cannot be shown. Each check gives its own
    // message, which is why the refusal itself adds none.
    bool refused = usesExclusions(testType_) && !optotypesLeft(excluded);
    if (!refused && testType_ == 2) {
        const std::optional<double> d = askEtdrsDistance();
        refused = !d;
        etdrsDistance = d.value_or(0);
    } else if (!refused && testType_ == 4) {
        const std::optional<double> d = fittingDualColorDistance();
        refused = !d;
        dualColorDistance = d.value_or(0);
    } else if (!refused && testType_ == 8) {
        const std::optional<int32_t> e = askBlindSpotEye();
        refused = !e;
        eye = e.value_or(0);
    }
    // The trial chart and the real one are configured from this one set of answers, so the layout
    // that was checked is the layout that gets shown.
    const ChartInputs inputs{excluded, etdrsDistance, dualColorDistance, eye};
    // A chart with no page, or with no letter on its rows, is refused before anything changes.
    if (!refused && testType_ <= 7 && !letterChartFits(inputs)) {
        inform(GetLabel(kLabelDoesNotFit));
        refused = true;
    }
    if (refused) {
        refuseSetup(before);
        return false;
    }

    // Stays true to the end of the function, including while the message boxes below run their own
    // event loops, and then returns to its former value on whichever path the function is left.
    const QScopedValueRollback<bool> quietBars(settingUp_, true);
    if (testType_ != 2) {
        ViewRunningTestToolbar();
    }
    ClearPoster();
    CAppOptions& o = *gAppOptions;
    // The gradient runs from the letter colour to the background colour, and inversion swaps the
    // two ends. The ends and the number of steps are set before InizializeGradient is called.
    gradient_->setStartColor(inverted_ ? o.PosterColor() : o.TextColor());
    gradient_->setEndColor(inverted_ ? o.TextColor() : o.PosterColor());
    gradient_->setGradientSteps(kGradientSteps);
    gradient_->InizializeGradient();
    scrollContrast->setRange(0, kGradientSteps - 1);

    CPoster& chart = *mobjPoster;
    configureChart(chart, inputs);
    // Recorded only now that nothing can be refused any more. refuseSetup falls back to this pair,
    // and DrawRunningTest draws only while chartTestType_ equals testType_.
    chartTestType_ = testType_;
    chartOptotype_ = optotype_;
    chart.PrepareTest();
    // Every page's letters are made ready now, so that no key press pays for a size it shows first.
    chart.PrepareGlyphs();

    // This comes after PrepareTest because setSizeBar takes its bounds from the chart just
    // prepared. Setting the contrast bar to 0 returns the letters to the first gradient step at
    // the next drawing.
    switch (testType_) {
        case 1:
            showDistanceMessage(o.TestDistanceMeter(), QStringLiteral(" m"));
            setSizeBar(false);
            scrollContrast->setValue(0);
            setCursorBarColour(kRed);
            break;
        case 2:
            setSizeBar(true);
            scrollSize->update();
            scrollContrast->setValue(0);
            setCursorBarColour(kRed);
            break;
        case 3:
            showDistanceMessage(o.TestDistanceMeter(), QStringLiteral(" m"));
            setSizeBar(true);
            scrollContrast->setValue(0);
            setCursorBarColour(kRed);
            break;
        case 4:
            showDistanceMessage(chart.DualColorTestDistance(), QStringLiteral(" m"));
            setSizeBar(false);
            scrollContrast->setValue(0);
            setCursorBarColour(kWhite);
            break;
        case 5:
        case 6:
            setSizeBar(true);
            scrollContrast->setValue(0);
            setCursorBarColour(kRed);
            showContrastChartMessage();
            break;
        case 7:
            showContrastChartMessage();
            setSizeBar(false);
            setCursorBarColour(kRed);
            scrollContrast->setValue(0);
            break;
        case 8:
            showDistanceMessage(kBlindTestDistanceMm / 10, QStringLiteral(" cm"));
            setSizeBar(false);
            setCursorBarColour(kRed);
            scrollContrast->setValue(0);
            break;
        // The dial leaves the size bar, the contrast value and the cursor colour as the previous
        // test set them.
        case 10:
            showDistanceMessage(o.TestDistanceMeter(), QStringLiteral(" m"));
            break;
        default:
            break;
    }
    return true;
}

// Serves both the chart in use and the trial chart of letterChartFits, so a setting that affects
// the layout must be made here, or the trial would judge a different chart. It reads the test, the
// optotype, the inversion and the two lists from the window, and leaves PrepareTest to the caller.
void frmPoster::configureChart(CPoster& chart, const ChartInputs& inputs) {
    CAppOptions& o = *gAppOptions;
    placeChart(chart, testType_);
    chart.setTestType(testType_);
    // Test 2 uses symbol set 2 whatever optotype_ holds, and gets no exclusion list. Tests 8 and
    // 10 are given no symbol set at all.
    if (testType_ == 2) {
        chart.setOptoType(2);
    } else if (testType_ <= 7) {
        chart.setOptoType(optotype_);
        chart.setExcludeLetterList(inputs.excluded);
    }
    switch (testType_) {
        case 1:
            chart.setLeftScaleType(o.LogMar().LeftScale());
            chart.setRightScaleType(o.LogMar().RightScale());
            break;
        case 2:
            chart.setLeftScaleType(3);
            chart.setRightScaleType(o.Etdrs().RightScale());
            break;
        case 3:
            chart.setLeftScaleType(o.Flag().LeftScale());
            chart.setRightScaleType(o.Flag().RightScale());
            break;
        case 4:
            chart.setLeftScaleType(o.DualColor().LeftScale());
            chart.setRightScaleType(o.DualColor().RightScale());
            break;
        default:
            break;
    }
    // The blind-spot chart is always drawn in the inverted colours, the dial always in the plain ones.
    const bool swapped = testType_ == 8 || (testType_ != 10 && inverted_);
    // With inverted_ set, test 1 draws in the poster colour on the text colour. For tests 1 to 7
    // DrawRunningTest later replaces the letter colour with a gradient step, while the scales keep
    // the colour given here.
    const int32_t fore = swapped ? o.PosterColor() : o.TextColor();
    chart.setScaleForeColor(fore);
    chart.setLetterForeColor(fore);
    chart.setPosterBackColor(swapped ? o.TextColor() : o.PosterColor());

    switch (testType_) {
        case 1:
        case 3:
            chart.setNumMaxLettersForRow(listValue(cboNumLettersForRow));
            chart.setNumRows(listValue(cboNumRows));
            break;
        case 2:
            chart.setNumMaxLettersForRow(listValue(cboNumLettersForRow));
            chart.setEtdrsTestDistance(inputs.etdrsDistance);
            break;
        case 4:
            chart.setPosterLeftSidebackColor(o.DualColor().LeftSidePosterColor());
            chart.setPosterRightSidebackColor(o.DualColor().RightSidePosterColor());
            // The same 4 stands in fittingDualColorDistance. The two must agree, since the
            // distance found there applies to rows of that length.
            chart.setNumMaxLettersForRow(4);
            chart.setDualColorTestDistance(inputs.dualColorDistance);
            chart.setNumRows(listValue(cboNumRows));
            break;
        case 5:
        case 6:
            chart.setNumMaxLettersForRow(listValue(cboNumLettersForRow));
            chart.setNumRows(listValue(cboNumRows));
            chart.setContrastTestDistance(kContrastTestDistance);
            chart.setContrastTestVisus(kContrastTestVisus);
            break;
        case 7:
            chart.setPosterTopSideBackColor(o.Binocular().TopSidePosterColor());
            chart.setPosterBottomSidebackColor(o.Binocular().BottomSidePosterColor());
            chart.setNumMaxLettersForRow(2);
            chart.setNumRows(2);
            chart.setContrastTestDistance(kContrastTestDistance);
            chart.setContrastTestVisus(kContrastTestVisus);
            break;
        case 8:
            chart.setEyeType(inputs.eye);
            chart.setBlindTestDistance(kBlindTestDistanceMm);
            break;
        default:
            break;
    }
}

bool frmPoster::letterChartFits(const ChartInputs& inputs) {
    // The binocular glyphs belong to the binocular test: a letter chart has no rows of them to show.
    if (testType_ != 2 && testType_ != 7 && (optotype_ == 8 || optotype_ == 9)) {
        return false;
    }
    // A chart object of its own, so that laying out the pages leaves mobjPoster and what it shows
    // untouched until the set-up is accepted.
    CPoster probe;
    configureChart(probe, inputs);
    probe.PrepareTest();
    if (probe.pages().count() == 0) {
        return false;
    }
    // Pages alone are not enough, because rows may exist without letters. A single row with a
    // letter makes the chart acceptable.
    for (const auto& row : probe.rows()) {
        if (row->Letters()->count() > 0) {
            return true;
        }
    }
    return false;
}

// Builds the current symbol set with the exclusions applied and asks whether anything remains.
// When nothing does, it names the set in its own message, so the caller only has to refuse.
bool frmPoster::optotypesLeft(const QString& excluded) const {
    CTestOptotype set;
    set.setOptoType(optotype_);
    set.setExcludeLetterList(excluded);
    if (!set.excludesEveryGlyph()) {
        return true;
    }
    inform(GetLabel(kLabelEverySymbolExcluded) + QLatin1Char(' ') +
           GetLabel(kLabelFirstSetName + optotype_ - 1));
    return false;
}

// The distance dialog offers the range in which the chart fits: from the distance at which the whole
// chart fits on one page up to the one at which its first row fits the width.
std::optional<double> frmPoster::askEtdrsDistance() {
    CPoster probe;
    placeChart(probe, 2);
    // Scale type and row length must match what configureChart gives test 2, otherwise the range
    // offered would belong to another layout.
    probe.setLeftScaleType(3);
    probe.setNumMaxLettersForRow(listValue(cboNumLettersForRow));
    double wholeChart = 0;
    double firstRow = 0;
    probe.CalculateDistanceTestEtdrs(wholeChart, firstRow);
    // Written as a negation so that a NaN is refused along with zero and negative values. Without
    // a distance for the first row there is no range to offer.
    if (!(firstRow > 0)) {
        inform(GetLabel(kLabelDoesNotFit));
        return std::nullopt;
    }
    auto* dialog = FormRegistry::form<frmSelTestDistance>();
    dialog->setMaxTestDistance(firstRow);
    dialog->setMinTestDistance(wholeChart);
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    // Read before the dialog is unloaded, since the pointer must not be used afterwards.
    const double chosen = dialog->SelTestDistance();
    FormRegistry::unload(dialog);
    if (!confirmed) {
        return std::nullopt;
    }
    if (!(chosen > 0)) {
        inform(GetLabel(kLabelDoesNotFit));
        return std::nullopt;
    }
    return chosen;
}

// Takes the row length from the options and not from the list, so the answer does not depend on
// which test's entries the list holds at the moment. With a viewing distance of 4 m, a result of 4
// means that the whole chart fits, a result of 2.5 that it does not.
bool frmPoster::etdrsFitsWholeAtViewingDistance() {
    CPoster probe;
    placeChart(probe, 2);
    probe.setLeftScaleType(3);
    probe.setNumMaxLettersForRow(gAppOptions->Etdrs().MaxLettersForRow());
    double wholeChart = 0;
    double firstRow = 0;
    probe.CalculateDistanceTestEtdrs(wholeChart, firstRow);
    // The search starts at the viewing distance: the whole chart fits there when that is what it found.
    return wholeChart > 0 && wholeChart >= gAppOptions->TestDistanceMeter();
}

// Nothing is asked here: the distance is calculated from the window's size, and nullopt follows
// the message when none is found. configureChart hands the value to the chart, and the distance
// message reads it back from there.
std::optional<double> frmPoster::fittingDualColorDistance() {
    CPoster probe;
    placeChart(probe, 4);
    probe.setLeftScaleType(gAppOptions->DualColor().LeftScale());
    probe.setNumMaxLettersForRow(4);
    const double distance = probe.CalculateDistanceTestDualColor();
    if (!(distance > 0)) {
        inform(GetLabel(kLabelDoesNotFit));
        return std::nullopt;
    }
    return distance;
}

// Calibration is checked before the dialog opens, so the examiner is not asked for an eye when the
// test cannot run. Cancelling the dialog gives nullopt without a message.
std::optional<int32_t> frmPoster::askBlindSpotEye() const {
    if (!chartcontrols::screenCalibrated()) {
        inform(GetLabel(kLabelNotCalibrated));
        return std::nullopt;
    }
    auto* dialog = FormRegistry::form<frmSelTestEye>();
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    const int32_t eye = dialog->SelTestEyeType();
    FormRegistry::unload(dialog);
    if (!confirmed) {
        return std::nullopt;
    }
    return eye;
}

// Returns the window to the last chart that was prepared, which is still the one in mobjPoster.
// The guard is cleared so that the next set-up does not refill the lists just restored, and the
// toolbar is updated last, when testType_ is back at its former value.
void frmPoster::refuseSetup(const ListsState& lists) {
    setupRefused_ = true;
    restoreLists(lists);
    listClickGuard_ = false;
    testType_ = chartTestType_;
    optotype_ = chartOptotype_;
    ViewRunningTestToolbar();
}

// Widget sizes are in pixels and the chart's margins in twips: at 15 twips per pixel, a label 40
// pixels wide gives a margin of 600. The test is a parameter because the trial charts ask for a
// given test whatever testType_ holds.
void frmPoster::placeChart(CPoster& chart, int32_t testType) {
    chart.setPosterSize(*this);
    const double tpp = twipsPerPixel();
    chart.setPosterLeftMargin(lblLeftScaleName->width() * tpp);
    chart.setPosterRightMargin(lblRightScaleName->width() * tpp);
    chart.setPosterTopMargin(picTop->height() * tpp);
    // The condition covers both comparisons, so tests 1 and 4 get no bottom margin and the others
    // keep the height of picBottom free.
    chart.setPosterBottomMargin(testType == 1 || testType == 4 ? 0 : picBottom->height() * tpp);
}

void frmPoster::showDistanceMessage(double distance, const QString& unit) const {
    inform(GetLabel(kLabelDistance) + QLatin1Char(' ') + vb::CStr(distance) + unit);
}

void frmPoster::showContrastChartMessage() const {
    inform(GetLabel(kLabelDistance) + QLatin1Char(' ') + vb::CStr(kContrastTestDistance) +
           QStringLiteral(" m") + QLatin1Char('\n') + GetLabel(kLabelVisus) + QLatin1Char(' ') +
           vb::CStr(kContrastTestVisus) + QStringLiteral(" Snellen Decimal"));
}

// Normal: the first page at the left end; reversed: at the right end, higher pages to the left.
void frmPoster::setSizeBar(bool reversed) {
    const CPoster& chart = *mobjPoster;
    // With pages 1 to 6 the normal bar gets the bounds 1 and 6, the reversed one 6 and 1. Both
    // start on page 1, which lies at the left end of the first and at the right end of the second.
    // The bounds are set before the value, so that the value is placed within the new range.
    if (reversed) {
        scrollSize->setBounds(chart.ScrollMax(), chart.ScrollMin());
        scrollSize->setLogicalValue(chart.ScrollMin());
    } else {
        scrollSize->setBounds(chart.ScrollMin(), chart.ScrollMax());
        scrollSize->setLogicalValue(1);
    }
}

void frmPoster::setCursorBarColour(int32_t colour) {
    QPalette p = shapeCursor->palette();
    p.setColor(QPalette::Window, vb::toQColor(colour));
    shapeCursor->setPalette(p);
}

void frmPoster::DrawRunningTest() {
    // Only a chart that the set-up has prepared for the current test is drawn.
    if (!mobjPoster || !isChartTest(testType_) || chartTestType_ != testType_) {
        return;
    }
    // The page is drawn whole before the next repaint, which shows only what changed.
    const auto shown = qScopeGuard([this] { picPoster->show(); });
    // A letter page sets the scale names itself: hiding them first would repaint the picture under them.
    clearChart(testType_ > 7);
    // The size is taken again at each drawing, as the window may have changed since the set-up
    // measured it.
    mobjPoster->setPosterSize(*this);
    // Only the letter charts follow the contrast bar. Tests 8 and 10 keep the letter colour that
    // configureChart gave them.
    if (testType_ <= 7) {
        mobjPoster->setLetterForeColor(gradient_->getColorByStep(scrollContrast->value()));
    }
    mobjPoster->ShowTest(scrollSize->Value(), -1, -1);
}

// After a refusal nothing is drawn, so the earlier chart stays in place, matching the test and
// lists that refuseSetup has put back.
void frmPoster::refreshTest() {
    if (SetupRunningTest()) {
        DrawRunningTest();
    }
}

// Uses the chart without checking for it, so the timer may run only while mobjPoster exists. The
// page is shown first and the cursor moved after it.
void frmPoster::timer1Tick() {
    mobjPoster->ShowTest(scrollSize->Value(), -1, -1);
    mobjPoster->BlindTestMoveCursor();
}

// Reads testType_ for both the entries and the option, so the new test must be set before the
// call. The same holds for FillNumRowsCombo.
void frmPoster::FillLettersForRowCombo() {
    fillList(cboNumLettersForRow, letterEntries(testType_), letterOption(testType_));
}

void frmPoster::FillNumRowsCombo() {
    fillList(cboNumRows, rowEntries(testType_), rowOption(testType_));
}

// Copies texts, numbers and the chosen index by value, so the record outlives the clearing of the
// lists. An empty list is recorded with index -1.
frmPoster::ListsState frmPoster::listsState() const {
    const auto state = [](const QComboBox* list) {
        ComboState s{{}, list->currentIndex()};
        for (int i = 0; i < list->count(); ++i) {
            s.entries.push_back({list->itemText(i), list->itemData(i).toInt()});
        }
        return s;
    };
    return {state(cboNumLettersForRow), state(cboNumRows)};
}

void frmPoster::restoreLists(const ListsState& lists) {
    const auto restore = [](QComboBox* list, const ComboState& s) {
        const QSignalBlocker blocker(list);
        list->clear();
        for (const ListEntry& e : s.entries) {
            list->addItem(e.text, e.datum);
        }
        // Comes after the entries, because an index can only be chosen once its entry exists. The
        // -1 of an empty list leaves nothing chosen, and the blocker keeps the whole exchange from
        // starting another set-up.
        list->setCurrentIndex(s.current);
    };
    restore(cboNumLettersForRow, lists.letters);
    restore(cboNumRows, lists.rows);
}
