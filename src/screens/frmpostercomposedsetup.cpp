// The composed chart window's tests: the blind-spot and near-chart set-ups and drawing, the chart
// object's two events, and the exercise set built from the near result.
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <memory>

#include "chart/ccolor.h"
#include "chart/cpostercomposed.h"
#include "chart/ctestscaletype.h"
#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "lowvision/cbrisvueini.h"
#include "lowvision/cesercizi.h"
#include "platform/dialogservice.h"
#include "platform/formregistry.h"
#include "platform/logicalscrollbar.h"
#include "platform/msgbox.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "screens/chartcontrols.h"
#include "screens/frmpostercomposed.h"
#include "settings/frmseltesteyewithoption.h"

namespace {

// The contrast bar runs over these steps as 0 to 10, so the gradient and the bar's range must both
// take this count.
constexpr int32_t kGradientSteps = 11;
// Given to the chart in millimetres and shown to the user divided by 10, as 50 cm.
constexpr double kBlindTestDistanceMm = 500;
// The near chart's left column holds decimal acuities, whatever scale the LogMAR chart shows there; its
// right column names no scale.
constexpr int32_t kDecimalScale = 2;
constexpr int32_t kNoScale = 4;
// The word lists are read at indices 1 to this count, and the size step in BuildExerciseIni
// divides by a literal 6, so the three go together.
constexpr int32_t kExercises = 6;
constexpr int32_t kRepetitions = 20;
// The distance the exercises are read from, in metres.
constexpr double kExerciseDistance = 0.6;
constexpr int32_t kLabelTitle = 12;
constexpr int32_t kLabelDistance = 33;
constexpr int32_t kLabelRightEye = 105;
constexpr int32_t kLabelLeftEye = 106;
constexpr int32_t kLabelExercise = 142;
constexpr int32_t kLabelSaved = 150;
constexpr int32_t kLabelRepeat = 153;
constexpr int32_t kLabelBuild = 154;
constexpr int32_t kLabelNotCalibrated = 1382;
constexpr int32_t kLabelNoWordLists = 1720;

void inform(const QString& text) {
    MsgBox(text, vbmsg::vbOKOnly | vbmsg::vbInformation, GetLabel(kLabelTitle));
}

// An answer other than Yes counts as a no, so closing the box never starts a build or a repeat.
bool askedYes(int32_t label) {
    return MsgBox(GetLabel(label), vbmsg::vbYesNo | vbmsg::vbInformation) == vbmsg::vbYes;
}

}  // namespace

// Letters are left out only on the near chart. An optotype code without a case here, such as 6,
// gives an empty list, as the blind-spot test does.
QString frmPosterComposed::BuildExcludeLetterList() const {
    if (testType_ != 9) {
        return {};
    }
    const CTestLogMarOptions& lists = gAppOptions->LogMar();
    switch (optotype_) {
        case 1:
            return lists.ExludeLetterListGeneric();
        case 2:
            return lists.ExludeLetterListSloan();
        case 3:
            return lists.ExludeLetterListSheridan();
        case 4:
            return lists.ExludeLetterListNumber();
        case 5:
            return lists.ExludeLetterListLandolt();
        case 7:
            return lists.ExludeLetterListKids();
        default:
            return {};
    }
}

void frmPosterComposed::FillLettersForRowCombo() {
    // Filled without its change handling, which would only take the list-click guard down.
    const QSignalBlocker blocker(cboNumLettersForRow);
    // Emptied before the test is looked at, so the blind-spot phase leaves the combo with no
    // entries.
    cboNumLettersForRow->clear();
    if (testType_ != 9) {
        return;
    }
    // The number behind each entry, not its text, is what the set-up reads as the maximum of
    // letters in a row: Auto stands for 5.
    cboNumLettersForRow->addItem(QStringLiteral("Auto"), 5);
    cboNumLettersForRow->addItem(QStringLiteral("3"), 3);
    cboNumLettersForRow->addItem(QStringLiteral("1"), 1);
    // An option that matches no entry leaves the first one chosen.
    cboNumLettersForRow->setCurrentIndex(0);
    SelectComboValue(cboNumLettersForRow, QString::number(gAppOptions->LogMar().MaxLettersForRow()));
}

// The widgets measure in pixels while the chart takes its margins in twips: at 15 twips a pixel, a
// label 40 pixels wide gives a margin of 600. Both set-ups call this before PrepareTest.
// DrawComposedTest renews only the poster size, not these margins.
void frmPosterComposed::placeChart() {
    CPosterComposed& chart = *mobjPoster;
    chart.setPosterSize(*this);
    const double tpp = twipsPerPixel();
    chart.setPosterLeftMargin(lblLeftScaleName->width() * tpp);
    chart.setPosterRightMargin(lblRightScaleName->width() * tpp);
    chart.setPosterTopMargin(picTop->height() * tpp);
    chart.setPosterBottomMargin(picBottom->height() * tpp);
}

// Colours and step count must be in place before the gradient is computed. The bar's range is set
// here too, so a bar position is always a valid step index.
void frmPosterComposed::initGradient(int32_t start, int32_t end) {
    gradient_->setStartColor(start);
    gradient_->setEndColor(end);
    gradient_->setGradientSteps(kGradientSteps);
    gradient_->InizializeGradient();
    scrollContrast->setRange(0, kGradientSteps - 1);
}

bool frmPosterComposed::SetupComposedTest(int32_t eye) {
    if (!mobjPoster) {
        return false;
    }
    CAppOptions& o = *gAppOptions;
    // A raised guard marks the entry into a phase: the row combo is filled afresh and the colour
    // boxes go back to the saved options. Lowering it lets later refreshes keep the colours and
    // row length the user has picked since.
    if (listClickGuard_) {
        FillLettersForRowCombo();
        picSelPosterColor->setBackColor(o.PosterColor());
        picSelPosterColor->Cls();
        picSelTextColor->setBackColor(o.TextColor());
        picSelTextColor->Cls();
        listClickGuard_ = false;
    }
    // With no composed test chosen there is nothing to prepare. The caller still gets true, and
    // DrawComposedTest then draws nothing.
    if (testType_ != 8 && testType_ != 9) {
        return true;
    }
    CPosterComposed& chart = *mobjPoster;
    if (testType_ == 8) {
        // Decided before anything changes: a refusal leaves the chart and its picture as they were.
        bool singleEye = singleEye_;
        bool refused = false;
        // Checked before the eye is asked for, so nobody answers the dialog for a test that cannot
        // run.
        if (!chartcontrols::screenCalibrated()) {
            inform(GetLabel(kLabelNotCalibrated));
            refused = true;
        } else if (eye == -1) {
            // Both answers are read before the form is unloaded. An eye passed in by the caller
            // skips this dialog and keeps the earlier singleEye_ choice.
            auto* dialog = FormRegistry::form<frmSelTestEyeWithOption>();
            refused = dialog->exec() != QDialog::Accepted;
            singleEye = dialog->OnlySelectedEye();
            eye = dialog->SelTestEyeType();
            FormRegistry::unload(dialog);
        }
        if (refused) {
            // With no chart yet the window stays in the blind-spot phase, or the first activation would
            // start it again at once.
            if (chartTestType_ != 0) {
                // If the near chart is showing and the blind spot is refused, testType_ goes from
                // 8 back to 9, which makes it match chartTestType_ again, as drawing requires.
                testType_ = chartTestType_;
            }
            ViewRunningTestToolbar();
            return false;
        }
        // Stored only once the set-up is certain to go on, so a cancelled dialog cannot change the
        // eye mode of the chart still showing.
        singleEye_ = singleEye;
    }

    // The flag stays up while the bars get new bounds and values, and returns to its former value
    // on every way out, exceptions included.
    const QScopedValueRollback<bool> quietBars(settingUp_, true);
    ViewRunningTestToolbar();
    ClearPoster();
    if (testType_ == 8) {
        initGradient(inverted_ ? o.PosterColor() : o.TextColor(),
                     inverted_ ? o.TextColor() : o.PosterColor());
        placeChart();
        chart.setTestType(8);
        // The blind-spot chart is drawn in the crossed colours, whatever the invert box says.
        chart.setScaleForeColor(o.PosterColor());
        chart.setLetterForeColor(o.PosterColor());
        chart.setPosterBackColor(o.TextColor());
        chart.setEyeType(eye);
        chart.setBlindTestDistance(kBlindTestDistanceMm);
        chart.PrepareTest();
        // Set only after PrepareTest has returned: if it throws on the way from the near chart,
        // the two test numbers differ and nothing is drawn.
        chartTestType_ = 8;
        // The eye is read back from the chart: 1 names the left eye, any other value the right.
        inform(GetLabel(chart.EyeType() == 1 ? kLabelLeftEye : kLabelRightEye) + QLatin1Char(' ') +
               GetLabel(kLabelDistance) + QLatin1Char(' ') + vb::CStr(kBlindTestDistanceMm / 10) +
               QStringLiteral(" cm"));
        // The bounds come from the prepared chart, so they can be read only after PrepareTest, and
        // the bar's value is set only once they hold.
        scrollSize->setBounds(chart.ScrollMin(), chart.ScrollMax());
        scrollSize->setLogicalValue(1);
        scrollContrast->setValue(0);
        return true;
    }

    // The near chart takes its colours from the boxes, not from the options, so that a colour
    // picked by the user takes effect at the next set-up.
    const int32_t background = picSelPosterColor->BackColor();
    const int32_t text = picSelTextColor->BackColor();
    initGradient(inverted_ ? background : text, inverted_ ? text : background);
    placeChart();
    chart.setTestType(9);
    chart.setOptoType(optotype_);
    chart.setExcludeLetterList(BuildExcludeLetterList());
    chart.setLeftScaleType(kDecimalScale);
    chart.setRightScaleType(kNoScale);
    const int32_t fore = inverted_ ? background : text;
    chart.setScaleForeColor(fore);
    chart.setLetterForeColor(fore);
    chart.setPosterBackColor(inverted_ ? text : background);
    // Relies on the combo having been filled when the near-chart phase began, since an empty combo
    // would convert to 0 here.
    chart.setNumMaxLettersForRow(cboNumLettersForRow->currentData().toInt());
    chart.setNumRows(o.LogMar().NumRows());
    chart.PrepareTest();
    chartTestType_ = 9;
    inform(GetLabel(kLabelDistance) + QLatin1Char(' ') + vb::CStr(o.TestDistanceMeter()) +
           QStringLiteral(" m"));
    scrollSize->setBounds(chart.ScrollMin(), chart.ScrollMax());
    // The near chart opens at the upper end of the size bar, while the blind-spot chart opens at
    // 1.
    scrollSize->setLogicalValue(chart.ScrollMax());
    scrollContrast->setValue(0);
    return true;
}

void frmPosterComposed::DrawComposedTest() {
    // Only a chart that the set-up has prepared for the current test is drawn.
    if (!mobjPoster || (testType_ != 8 && testType_ != 9) || chartTestType_ != testType_) {
        return;
    }
    // The page is drawn whole before the next repaint, which shows only what changed.
    ClearPoster();
    mobjPoster->setPosterSize(*this);
    if (testType_ == 9) {
        // The letter colour is taken from the contrast bar at each drawing, so moving that bar
        // needs a redraw but no new PrepareTest. The blind-spot chart keeps the colours of its
        // set-up.
        mobjPoster->setLetterForeColor(gradient_->getColorByStep(scrollContrast->value()));
    }
    mobjPoster->ShowTest(scrollSize->Value());
    picPoster->show();
}

void frmPosterComposed::refreshTest() {
    if (SetupComposedTest(-1)) {
        DrawComposedTest();
    }
}

// The chart is drawn before the target moves on. There is no check for a chart object, so the
// timer may run only while one exists.
void frmPosterComposed::timer1Tick() {
    mobjPoster->ShowTest(scrollSize->Value());
    mobjPoster->BlindTestMoveCursor();
}

// The chart calls for the next phase through this. Raising the guard for the near chart makes the
// set-up fill the row combo, which is empty after the blind spot, and reset the colour boxes.
void frmPosterComposed::mobjPoster_RunTest(int32_t veNewTest, int32_t veEyeType) {
    testType_ = veNewTest;
    if (testType_ == 9) {
        listClickGuard_ = true;
    }
    ViewRunningTestToolbar();
    if (SetupComposedTest(veEyeType)) {
        DrawComposedTest();
    }
}

void frmPosterComposed::mobjPoster_LetterClick(int32_t vnRow, int32_t /*vnCol*/) {
    if (testType_ != 9) {
        return;
    }
    CPosterComposed& chart = *mobjPoster;
    const double v = chart.getProgressionItemVisus(vnRow);
    const double best = chart.BlindTestResultBestVisus();
    // The clicked row's acuity is rounded to two decimals before it is compared: with a best of
    // 0.5, a row of 0.398 counts as 0.4 and leads to the exercises, while a row of 0.5 has reached
    // the goal and leads to the offer to repeat.
    if (vb::Round(v, 2) < best) {
        if (askedYes(kLabelBuild)) {
            const CTestScaleType scale;
            // The first size belongs to the acuity reached and the second to the better one aimed
            // at, so the first is the larger or, after rounding to whole millimetres, equal.
            const int32_t first = vb::CLng(scale.getSnellenOptoSizeMm(kExerciseDistance, v));
            const int32_t second = vb::CLng(scale.getSnellenOptoSizeMm(kExerciseDistance, best));
            // A set that could not be saved keeps the window on the near chart for another try.
            if (!BuildExerciseIni(first, second)) {
                return;
            }
        }
        // Reached after a refusal to build, a saved set and a cancelled save dialog alike.
        unloadWindow();
        return;
    }
    if (askedYes(kLabelRepeat)) {
        chart.ClearTestResult();
        testType_ = 0;
        LaunchComposedTest();
        return;
    }
    unloadWindow();
}

bool frmPosterComposed::BuildExerciseIni(int32_t firstSizeMm, int32_t secondSizeMm) {
    // Comes first because the loop below reads its file names from WordListFiles.
    if (!SetWordListFiles()) {
        inform(GetLabel(kLabelNoWordLists) + QLatin1Char(' ') + gLangCode);
        return false;
    }
    WizardEsercizi = std::make_shared<CEsercizi>();
    // Sizes of 24 and 10 give 14 / 6 = 2.33, of which the loop below adds the whole part, 2. A
    // difference under 6 mm adds 0, and all exercises then share the smaller size.
    const double step = double(firstSizeMm - secondSizeMm) / 6;
    const QDir words(QDir(gApp->Path()).filePath(QStringLiteral("brisvuedata")));
    // The exercises show the near chart's colours exchanged: letters of its background on its text colour.
    for (int32_t i = 1; i <= kExercises; ++i) {
        const std::shared_ptr<CEsercizio> e = WizardEsercizi->add();
        e->setDescription(GetLabel(kLabelExercise) + QLatin1Char(' ') + QString::number(i));
        e->setRip(kRepetitions);
        e->setFileName(words.filePath(WordListFiles[size_t(i)]));
        e->setBackColor(picSelTextColor->BackColor());
        e->setFontColor(picSelPosterColor->BackColor());
    }
    double size = secondSizeMm;
    // Runs backwards so that the last exercise gets the smallest letters: with 24 and 10, exercise
    // 6 gets 10, exercise 5 gets 12, and so on up to 20 for exercise 1.
    for (int32_t i = kExercises; i >= 1; --i) {
        WizardEsercizi->item(i)->setFontSize(int32_t(vb::Int(size)));
        size += vb::Int(step);
    }

    const std::optional<QString> path = dialogService().saveFileName(
        this, QString(), QDir(documentsFolder()).filePath(QStringLiteral("Brisvue.ini")),
        QStringLiteral("ini (*.ini)"));
    // A cancelled dialog and a path without a file name both end up as an empty title, and the
    // caller then closes the window.
    const QString title = path ? QFileInfo(*path).fileName() : QString();
    if (title.isEmpty()) {
        return true;
    }
    CBrisvueIni writer;
    writer.setNumEx(kExercises);
    writer.setIniFileName(title);
    writer.setIniFullPathFileName(*path);
    writer.setObjEsercizi(WizardEsercizi);
    writer.setCheckWordEnabled(0);
    if (!writer.SaveINI()) {
        return false;
    }
    WizardEsercizi->Clear();
    WizardEsercizi.reset();
    MsgBox(GetLabel(kLabelSaved), vbmsg::vbOKOnly);
    return true;
}
