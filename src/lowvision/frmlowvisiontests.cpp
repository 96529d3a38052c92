// The tests of the low-vision record: the chart tests of tab 0 and the reading tests of tabs 1 and 2 run
// on the test screens, the simulator's magnification factor, and the exercise file built from the first
// stopped exercise.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/testscreens.h"
#include "lowvision/cbrisvueini.h"
#include "lowvision/cesercizi.h"
#include "lowvision/frmlowvision.h"
#include "platform/caption.h"
#include "platform/dialogservice.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

constexpr int kSlots = 12;
constexpr int kSimulators = 4;
// Buttons and slots differ by a fixed offset: simulator i is cmdTest(4 + i) and exercise slot j is
// cmdTest(8 + j), so the last slot, 11, is button 19.
constexpr int kFirstSimulatorTest = 4;
constexpr int kFirstExerciseTest = 8;
constexpr int kLastTest = 19;

constexpr int32_t kSentenceTest = 11;
constexpr int32_t kWordFlashTest = 12;
// The reading tests are read at 50 cm.
constexpr int kReadingDistanceCm = 50;
constexpr double kReadingDistanceM = 0.5;
// Used both for the letter check in CheckCharSize and for the font size in cmdBrisvueIni_Click;
// the two formulas have to stay the same.
constexpr double kLetterFactor = 1.46;
constexpr double kSmallestLetterMm = 3.0;
// The simulators' factor is the acuity 0.3 over the simulator's result.
constexpr double kFactorAcuity = 0.3;

constexpr int32_t kLabelTitle = 12;
constexpr int32_t kLabelDistance = 33;
constexpr int32_t kLabelSaved = 150;
constexpr int32_t kLabelNotValid = 169;
constexpr int32_t kLabelNoAcuity = 385;
constexpr int32_t kLabelLettersTooSmall = 420;

// Colours are in 0x00BBGGRR order, so completed is green and stopped is red. Not run equals
// kValueBoxColor, the boxes' normal background.
constexpr int32_t kStatusNotRun = 0xC0E0FF;
constexpr int32_t kStatusCompleted = 0x00FF00;
constexpr int32_t kStatusStopped = 0x0000FF;

void critical(int32_t label) {
    MsgBox(GetLabel(label), vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(kLabelTitle));
}

// The caller code of the chart test of cmdTest(0 to 3).
int16_t chartCaller(int index) {
    // There is no range check here; cmdTest_Click calls it only after turning away negative
    // indexes and only for buttons below kFirstSimulatorTest.
    static constexpr int16_t codes[] = {8, 10, 9, 11};
    return codes[index];
}

}  // namespace

void frmLowVision::connectTestControls() {
    connect(cmdTest.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { cmdTest_Click(index); }));
    connect(cmdStart.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { cmdStart_Click(index); }));
    connect(cmdReset.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { cmdReset_Click(index); }));
    // The user's choice, by the mouse or the arrow keys; a loaded record's choice is no click.
    connect(optQy4.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { optQy4_Click(index); }));
    connect(cmdBrisvueIni, &QPushButton::clicked, this, guarded([this] { cmdBrisvueIni_Click(); }));
}

std::optional<double> frmLowVision::exerciseTarget() {
    const std::optional<double> target = rec::numberOf(txtBsvTargetVisus->text());
    if (target && *target > 0) {
        return target;
    }
    // Without it no letter size follows, and the reading screen would divide by it.
    MsgBox(captionOf(findChild<QLabel*>(QStringLiteral("lblBsvTargetVisus"))) + QLatin1Char(' ') +
               GetLabel(kLabelNotValid),
           vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(kLabelTitle));
    txtBsvTargetVisus->setFocus();
    return std::nullopt;
}

// Chart tests go to the console when a second monitor is in use, otherwise to the chart screen;
// simulators and exercises go to the reading screen. The window hides itself first, and this
// method brings it back only if the test screen did not open.
void frmLowVision::cmdTest_Click(int index) {
    if (index < 0 || index > kLastTest) {
        return;
    }
    // Checked before anything changes: a refused test leaves the window as it is.
    std::optional<double> exercise;
    if (index >= kFirstExerciseTest) {
        exercise = exerciseTarget();
        if (!exercise) {
            return;
        }
    }
    TestScreens* screens = TestScreens::instance();
    if (!screens) {
        return;
    }
    // This route leaves the test resolution, the calibration options and the reading screen
    // untouched; the single-screen route below prepares them before it shows anything.
    if (index < kFirstSimulatorTest && screens->monitorCount() > 1 && gDualMonitorEnabled) {
        hide();
        if (!screens->showTest(QLatin1String(TestScreens::kConsole), chartCaller(index))) {
            // Nothing else would show this window again.
            showAgain();
        }
        return;
    }
    hide();
    screens->restoreTestResolution(1);
    if (gAppOptions) {
        gAppOptions->Calibration().setSelectedTestResolutionMode(0);
        gAppOptions->Calibration().SwapOptions();
    }
    screens->releaseReadingScreen();
    bool shown = false;
    if (index < kFirstSimulatorTest) {
        shown = screens->showTest(QLatin1String(TestScreens::kChart), chartCaller(index));
    } else {
        MsgBox(GetLabel(kLabelDistance) + QLatin1Char(' ') + QString::number(kReadingDistanceCm) +
                   QStringLiteral(" cm !"),
               vbmsg::vbOKOnly | vbmsg::vbInformation, GetLabel(kLabelTitle));
        TestScreens::ReadingTest test;
        if (index < kFirstExerciseTest) {
            test.RunningTest = kSentenceTest;
            // The screen itself refuses a target that is no number above 0.
            test.TargetVisus = rec::numberOf(txtQyTargetVisus->text()).value_or(0);
        } else {
            test.RunningTest = kWordFlashTest;
            // The file index counts from 1: button 8 gives 1 and button 19 gives 12.
            test.BrisvueFileIndex = index - 7;
            test.TargetVisus = *exercise;
        }
        // Caller codes continue after the chart tests' 8 to 11: the simulators get 12 to 15, the
        // exercises 16 to 27.
        test.FormCaller = index + 8;
        shown = screens->showReadingTest(test);
    }
    if (!shown) {
        showAgain();
    }
}

// An acuity of 0.2 gives 0.5 / 0.2 * 1.46 = 3.65 mm and passes; 0.25 gives 2.92 mm and fails. The
// acuity must not be 0, which cmdStart_Click rules out before calling.
bool frmLowVision::CheckCharSize(double acuity) {
    return kReadingDistanceM / acuity * kLetterFactor >= kSmallestLetterMm;
}

// Copies the best acuity into the group's target box and opens only the group's first test. The
// later ones are opened one at a time by refreshTestQy4 and refreshTestBrisvue as results arrive.
// Start and Reset swap their enabled states, so a running group must be reset before it can start
// again.
void frmLowVision::cmdStart_Click(int index) {
    const double best = GetBestVisus();
    if (best == 0) {
        critical(kLabelNoAcuity);
        return;
    }
    if (index == 0) {
        // Only the simulators are held to the smallest letter size; the exercise group starts
        // without this check.
        if (!CheckCharSize(best)) {
            critical(kLabelLettersTooSmall);
            return;
        }
        txtQyTargetVisus->setText(vb::CStr(best));
        cmdTest[kFirstSimulatorTest]->setEnabled(true);
        cmdReset[0]->setEnabled(true);
        cmdStart[0]->setEnabled(false);
    } else if (index == 1) {
        txtBsvTargetVisus->setText(vb::CStr(best));
        cmdBrisvueIni->hide();
        cmdTest[kFirstExerciseTest]->setEnabled(true);
        cmdReset[1]->setEnabled(true);
        cmdStart[1]->setEnabled(false);
    }
}

// Looks for the first simulator without a result, closes the test before it and opens its own.
// With results in boxes 0 and 1 the loop stops at 2, so button 5 is disabled and button 6 enabled.
// The factor's options are enabled only once all four boxes are filled.
void frmLowVision::refreshTestQy4() {
    bool all = true;
    for (int i = 0; i < kSimulators; ++i) {
        all = all && !txtQy4_av[i]->text().isEmpty();
    }
    if (all) {
        for (const auto& [i, option] : optQy4.elements()) {
            option->setEnabled(true);
        }
    }
    // Needed for the end of the series: with no empty box left the loop never reaches its return,
    // and this flag is what gets the buttons disabled, the last one included.
    const bool lastPresent = !txtQy4_av[kSimulators - 1]->text().isEmpty();
    for (int i = 0; i < kSimulators; ++i) {
        if (txtQy4_av[i]->text().isEmpty()) {
            // Before the first simulator stands the left eye's acuity test, which is none of these.
            if (i > 0) {
                cmdTest[kFirstSimulatorTest + i - 1]->setEnabled(false);
            }
            cmdTest[kFirstSimulatorTest + i]->setEnabled(true);
            return;
        }
        if (lastPresent) {
            cmdTest[kFirstSimulatorTest + i]->setEnabled(false);
        }
    }
}

void frmLowVision::optQy4_Click(int index) {
    if (IsLoading) {
        return;
    }
    // A box without a number leaves the factor as it stands, while a result of 0 clears it, since
    // it cannot be divided by. A result of 0.12 gives 0.3 / 0.12 = 2.5.
    const std::optional<double> result = rec::numberOf(txtQy4_av[index]->text());
    if (!result) {
        return;
    }
    if (*result == 0) {
        txtQy_result->clear();
        return;
    }
    txtQy_result->setText(vb::CStr(vb::Round(kFactorAcuity / *result, 2)));
}

// The colour follows the stored status, not the box's text: no number means not run, 1 completed,
// any other number stopped. A stopped slot also brings up the exercise file button; nothing here
// hides it again, that is left to Start and Reset.
void frmLowVision::paintSlot(int32_t slot) {
    QLineEdit* box = txtBsv_ES_status[slot];
    const std::optional<double> status = rec::numberOf(slotStatus(slot));
    const int32_t color = !status ? kStatusNotRun : *status == 1 ? kStatusCompleted : kStatusStopped;
    QPalette p = box->palette();
    p.setColor(QPalette::Base, vb::toQColor(color));
    box->setPalette(p);
    if (status && *status != 1) {
        cmdBrisvueIni->show();
    }
}

void frmLowVision::refreshTestBrisvue() {
    // Besides ending early when nothing has run, this guarantees that the first empty slot found
    // below is at least 1, so the accesses to j - 1 stay in range.
    if (slotStatus(0).isEmpty()) {
        return;
    }
    for (int i = 0; i < kSlots; ++i) {
        paintSlot(i);
    }
    const bool lastPresent = !slotStatus(kSlots - 1).isEmpty();
    for (int j = 0; j < kSlots; ++j) {
        if (slotStatus(j).isEmpty()) {
            cmdTest[kFirstExerciseTest + j - 1]->setEnabled(false);
            // The next exercise opens only after a completed one. With statuses 1, 1, 0 the loop
            // stops at slot 3, disables button 10 and leaves button 11 closed, so a stop ends the
            // series.
            const std::optional<double> before = rec::numberOf(slotStatus(j - 1));
            if (before && *before == 1) {
                cmdTest[kFirstExerciseTest + j]->setEnabled(true);
            }
            return;
        }
        if (lastPresent) {
            cmdTest[kFirstExerciseTest + j]->setEnabled(false);
        }
    }
}

// Puts a group back to where only Start is available: results, choice and statuses cleared, its
// tests disabled. The target box keeps its value until the next Start overwrites it.
void frmLowVision::cmdReset_Click(int index) {
    if (index == 0) {
        for (int i = 0; i < kSimulators; ++i) {
            txtQy4_av[i]->clear();
        }
        txtQy_result->clear();
        for (const auto& [i, option] : optQy4.elements()) {
            // Options of one group exclude each other, so none can be unchecked while that rule holds.
            option->setAutoExclusive(false);
            option->setChecked(false);
            option->setAutoExclusive(true);
            option->setEnabled(false);
        }
        for (int i = kFirstSimulatorTest; i < kFirstExerciseTest; ++i) {
            cmdTest[i]->setEnabled(false);
        }
        cmdStart[0]->setEnabled(true);
        cmdReset[0]->setEnabled(false);
    } else if (index == 1) {
        for (int i = 0; i < kSlots; ++i) {
            // The status has to be cleared before painting, because paintSlot takes its colour
            // from the stored value.
            setSlotStatus(i, QString());
            paintSlot(i);
        }
        for (int i = kFirstExerciseTest; i <= kLastTest; ++i) {
            cmdTest[i]->setEnabled(false);
        }
        cmdBrisvueIni->hide();
        cmdStart[1]->setEnabled(true);
        cmdReset[1]->setEnabled(false);
    }
}

// Takes slot numbers counted from 1, both ends included, and replaces any earlier list. List items
// start at 1 whatever the first slot is: for 4 to 7, slot 4 becomes item 1, with the caption of
// lblBsv_es(3) and a text file ending in _3.
void frmLowVision::BuildExerciseList(int32_t first, int32_t last, double size) {
    mobjEsercizi = std::make_shared<CEsercizi>();
    const QDir texts(QDir(gApp ? gApp->Path() : QString()).filePath(QStringLiteral("brisvuedata")));
    for (int32_t s = first; s <= last; ++s) {
        mobjEsercizi->add();
        const std::shared_ptr<CEsercizio> e = mobjEsercizi->item(s - first + 1);
        e->setDescription(captionOf(lblBsv_es[s - 1]));
        e->setRip(1);
        e->setAcc(250);
        e->setSpegn(250);
        e->setDurata(250);
        e->setFileName(texts.filePath(QStringLiteral("BV_RESULT_%1_%2.txt").arg(gLangCode).arg(s - 1)));
        e->setBackColor(0);
        e->setFontColor(0xFFFFFF);
        e->setFontSize(vb::CLng(size));
    }
}

void frmLowVision::cmdBrisvueIni_Click() {
    // Any failure on the way, a cancelled dialog included, ends the build without a word.
    try {
        // Searches for the first slot with status 0. A slot that is empty or holds no number
        // before it ends the build quietly.
        int32_t idx = -1;
        for (int i = 0; i < kSlots && idx < 0; ++i) {
            const QString status = slotStatus(i);
            if (status.isEmpty()) {
                return;
            }
            const std::optional<double> value = rec::numberOf(status);
            if (!value) {
                return;
            }
            if (*value == 0) {
                idx = i;
            }
        }
        // Reached without a stop only when all twelve slots hold other numbers; the file then
        // starts from the first exercise.
        if (idx < 0) {
            idx = 0;
        }
        if (idx == kSlots - 1) {
            MsgBox(QStringLiteral("Inutile salvare bv ini"), vbmsg::vbOKOnly);
            return;
        }
        const std::optional<double> target = exerciseTarget();
        if (!target) {
            return;
        }
        // The stopped slot itself is the first exercise of the file, now counted from 1: index 3
        // becomes 4.
        const int32_t first = idx + 1;
        // Capped before it is rounded, so that a large target cannot overflow the count.
        const int32_t n = vb::CLng(std::min(*target * 20, double(kSlots)));
        // The range is cut at the twelfth slot. From first = 4, a target of 0.2 gives n = 4 and
        // last = 7; a target of 0.5 gives n = 10, which would pass the end, so last = 12.
        const int32_t last = first + n > kSlots ? kSlots : first + n - 1;
        const double size = kReadingDistanceM / *target * kLetterFactor;
        // The list is built before the file dialog opens, so after a cancelled dialog it stays
        // available through exerciseList().
        BuildExerciseList(first, last, size);

        const std::optional<QString> path = dialogService().saveFileName(
            this, QString(), QDir(documentsFolder()).filePath(QStringLiteral("Brisvue.ini")),
            QStringLiteral("ini (*.ini)"));
        if (!path || path->isEmpty()) {
            return;
        }
        CBrisvueIni writer;
        // Must equal the number of items BuildExerciseList added: 4 to 7 makes 4.
        writer.setNumEx(last - first + 1);
        writer.setIniFileName(QFileInfo(*path).fileName());
        writer.setIniFullPathFileName(*path);
        writer.setObjEsercizi(mobjEsercizi);
        writer.setCheckWordEnabled(0);
        if (!writer.SaveINI()) {
            // Its message has been shown; the list stays for another try.
            return;
        }
        // The list is shared, so its contents are emptied before this window drops its own
        // pointer; from then on exerciseList() returns null.
        mobjEsercizi->Clear();
        mobjEsercizi.reset();
        MsgBox(GetLabel(kLabelSaved), vbmsg::vbOKOnly);
    } catch (const VbError&) {
    }
}
