/*
 * Drives a real frmLowVision form with simulated mouse and key input, on top of a test database
 * and a temporary program folder, while recording fakes take the place of the test screens, the
 * message box and the file dialog. A press on a test button goes through the form to
 * RecordingScreens, which notes the call and the calibration at that moment. The tests then play
 * the part of the test screen: they find the record through ResultTargets, write a result into it
 * and ask for the follow-up that enables the next test. The form reads its surroundings from
 * globals such as gAppOptions, gDualMonitorEnabled and the installed TestScreens, so the fixture
 * fills them before a form opens and clears them after the forms are gone. A derived fixture
 * continues from a stopped exercise to the exercise file and the texts copied beside it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/ccrypt.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/recordlist.h"
#include "core/resulttarget.h"
#include "core/resulttargets.h"
#include "core/testscreens.h"
#include "core/updatelocaldatabase.h"
#include "lowvision/cesercizi.h"
#include "lowvision/frmlowvision.h"
#include "platform/caption.h"
#include "platform/cp1252.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "records/cuser.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/folderstate.h"
#include "support/realsavedialog.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/scopedhome.h"
#include "support/scopedprogramfiles.h"
#include "support/tempprogramfolder.h"

// The tests of the low-vision record as the examiner runs them: the test buttons handing their test to the
// test screens, the results coming back through the record's target, the simulator's factor, and the
// exercise file built from the first stopped exercise.

namespace {

// Colours are in the VB order with red in the lowest byte, so 0x0000FF is red and peach 0xC0E0FF
// is red FF, green E0, blue C0. In the slot boxes peach stands for not run, green for completed
// and red for stopped.
constexpr int32_t kPeach = 0xC0E0FF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kRed = 0x0000FF;
constexpr int kInformation = vbmsg::vbInformation;
constexpr int kCritical = vbmsg::vbCritical;

// Registered under the record list's design name in SetUp, so a lookup of that name yields a plain
// window whose refresh does nothing.
class RecordingList : public QWidget, public RecordList {
public:
    void refreshExaminations() override {}
};

// The test screens: what was asked of them, and the calibration and messages at the moment a test
// screen was asked to show.
struct RecordingScreens : TestScreens {
    // The tests change these two between presses: monitors is the count the form is told, and
    // opens is what both show calls return, false playing a screen that cannot open.
    int monitors = 1;
    bool opens = true;
    // Borrowed from the fixture and set in SetUp before the fake is installed; noteShow
    // dereferences it without a check, so it must be set before a screen is asked to show.
    const RecordingMsgBox* box = nullptr;
    // Calls in the order they arrive, as short texts such as "restore 1" or "frmPoster 8", so one
    // comparison checks the window, the code and the sequence together.
    std::vector<QString> calls;
    // The last reading test handed over. It stays set until a test resets it, so a check that no
    // reading test was asked for needs a reset before the press.
    std::optional<ReadingTest> reading;
    // The -1 values can be told apart from a real calibration: they mean that no screen has been
    // asked to show yet.
    int32_t modeAtShow = -1;
    double letterPixelAtShow = -1;
    size_t messagesAtShow = 0;

    int32_t monitorCount() override { return monitors; }
    void restoreTestResolution(int32_t monitor) override {
        calls.push_back(QStringLiteral("restore %1").arg(monitor));
    }
    bool showTest(const QString& window, int16_t code) override {
        calls.push_back(QStringLiteral("%1 %2").arg(window).arg(code));
        // Noted before the answer is returned, so the state is recorded even when opens is false.
        noteShow();
        return opens;
    }
    void releaseReadingScreen() override { calls.emplace_back(QStringLiteral("release")); }
    bool showReadingTest(const ReadingTest& test) override {
        calls.emplace_back(QStringLiteral("reading"));
        reading = test;
        noteShow();
        return opens;
    }
    // Takes the calibration and the message count at the moment of the show call, because the form
    // may change both later; reading them after the press could not prove that they were right
    // when the screen opened. gAppOptions must be alive here.
    void noteShow() {
        modeAtShow = gAppOptions->Calibration().SelectedTestResolutionMode();
        letterPixelAtShow = gAppOptions->Calibration().LetterHeightPixel();
        messagesAtShow = box->shown().size();
    }
};

// Runs the pending events and then the deferred deletions. processEvents does not deliver
// DeferredDelete events by itself, so without the second call a form closed with deleteLater could
// live on into the next step.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Goes through real key events, so validators and key handlers of the box take part as they would
// for the examiner, which setText would bypass. The Delete key empties the box first, so an empty
// text still leaves it empty.
void typeInto(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Writes a number the way the current default locale does: "0.25" becomes "0,25" under a comma
// locale. Every dot is replaced, so "1.2.3" stays malformed, and text without dots passes
// unchanged.
QString local(QString text) {
    return text.replace('.', QLocale().decimalPoint());
}

// The slot boxes show their state as the background colour, so it is read from the palette's Base
// role and converted to the VB byte order of the constants above.
int32_t colourOf(const QLineEdit* box) {
    return vb::fromQColor(box->palette().color(QPalette::Base));
}

// The sections of an exercise file, each key with its text as written.
using Sections = std::map<QString, std::map<QString, QString>>;

// Reads the file with Windows line ends and the 1252 code page. A file that cannot be opened gives
// an empty map, so a later at() on a section throws instead of passing unnoticed.
Sections readExerciseFile(const QString& path, QByteArray* raw = nullptr) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = f.readAll();
    if (raw) {
        *raw = bytes;
    }
    Sections out;
    QString section;
    for (const QString& line : Cp1252::decode(bytes).split(QStringLiteral("\r\n"))) {
        if (line.startsWith('[')) {
            section = line.mid(1, line.size() - 2);
            // Indexing creates the section even when no key follows, so a section without keys
            // still counts in the map's size.
            out[section];
        } else if (const qsizetype eq = line.indexOf('='); eq > 0) {
            // The line is split at its first "=" and the rest is kept whole, so an encrypted value
            // that contains "=" itself comes through complete. A line that starts with "=" has no
            // key and is skipped.
            out[section][line.left(eq)] = line.mid(eq + 1);
        }
    }
    return out;
}

class LowVisionTests : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be checked here before the database is used.
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        gUser = std::make_shared<CUser>();
        gUser->setIDUser(5);
        patient = clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('Neri', 'Ada')")
                      .lastInsertId()
                      .toInt();
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        gAppOptions = std::make_unique<CAppOptions>();
        gAppOptions->setLanguageId(1);
        // A portrait set in use, so that making the landscape set current shows.
        CCalibrationOptions& c = gAppOptions->Calibration();
        // The two heights differ so that a test can tell which set is current: after SwapOptions
        // the letter height reads 100 in mode 1 and 253 in mode 0.
        c.setLetterHeightPixelHorrizontal(253);
        c.setLetterHeightPixelVertical(100);
        c.setSelectedTestResolutionMode(1);
        c.SwapOptions();
        auto fake = std::make_unique<RecordingScreens>();
        // The installed TestScreens owns the fake from here on; this raw pointer is the tests' way
        // to reach it and is valid until TearDown installs the previous screens again.
        screens = fake.get();
        screens->box = &*box;
        previousScreens = TestScreens::install(std::move(fake));
        FormRegistry::registerFactory(RecordList::kDesignName,
                                      [] { return FormRegistry::form<RecordingList>(); });
        gDualMonitorEnabled = false;
    }

    void TearDown() override {
        // The forms go first and their deferred deletions are run, while the fake screens, the
        // options and the user they were opened with still exist.
        FormRegistry::unloadAll();
        settle();
        FormRegistry::unregisterFactory(RecordList::kDesignName);
        settle();
        // install hands back the screens it replaces, so putting the previous ones back also
        // destroys the fake. The screens pointer must not be used after this.
        TestScreens::install(std::move(previousScreens));
        gDualMonitorEnabled = false;
        gAppOptions.reset();
        gApp.reset();
        gUser.reset();
        DatabaseTest::TearDown();
    }

    // Opens a fresh record for the fixture's patient: mode 1 is used here for a new record and
    // mode 6 for a saved one, which alone needs an id. The registry owns the form, so a pointer
    // from an earlier call must not be used once this has run.
    frmLowVision* open(int mode, int id = -1) {
        // Unloading and settling first makes the registry build a new form, so no field, choice or
        // enabled button carries over from the previous case.
        FormRegistry::unload<frmLowVision>();
        settle();
        auto* w = FormRegistry::form<frmLowVision>();
        // Mode, patient and id are set before showRecord, which works from them.
        w->setMode(mode);
        w->setIDPaziente(patient);
        if (mode == 6) {
            w->setIDScheda(id);
        }
        w->showRecord();
        QCoreApplication::processEvents();
        return w;
    }

    // A click on the button as the examiner makes it, on its own tab.
    static void press(frmLowVision* w, QAbstractButton* button) {
        for (int tab = 0; tab < w->SSTab1->count(); ++tab) {
            // Brings the tab that holds the button to the front, because a click is meant for a
            // widget on the visible page. A button outside the tabs leaves the current tab as it
            // is.
            if (w->SSTab1->widget(tab)->isAncestorOf(button)) {
                w->SSTab1->setCurrentIndex(tab);
            }
        }
        // A disabled button ignores the click, which is why tests that press out of turn enable
        // the button first.
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // What the reading screen does when its test ends: the result into the record, the record shown
    // again and brought up to date.
    static void sentenceResult(int simulator, const QString& text) {
        ResultTarget* record = ResultTargets::find(frmLowVision::kDesignName);
        // A fatal assertion in a helper ends the helper and not the calling test, so after a
        // failure here the caller's own checks still run.
        ASSERT_NE(record, nullptr);
        record->setFieldText(QStringLiteral("txtQy4_av"), simulator, text);
        record->showAgain();
        // The follow-up comes after the text is stored, since it decides from the result boxes
        // which simulator test is enabled next.
        record->followUp(ResultTarget::FollowUp::RefreshSentenceTests);
    }
    // The exercise counterpart of sentenceResult: slot counts from 0 to 11, and the status is "1"
    // for a completed exercise and "0" for a stopped one. The refresh then recolours the slots and
    // moves on to the next test.
    static void exerciseResult(int slot, const QString& status) {
        ResultTarget* record = ResultTargets::find(frmLowVision::kDesignName);
        ASSERT_NE(record, nullptr);
        record->setSlotStatus(slot, status);
        record->showAgain();
        record->followUp(ResultTarget::FollowUp::RefreshWordFlash);
    }

    // Returns the enabled test buttons between from and to, both included. The indices run 0 to 3
    // for the charts, 4 to 7 for the simulators and 8 to 19 for the exercises. isEnabled is also
    // false when a parent widget is disabled.
    static std::vector<int> enabledTests(const frmLowVision* w, int from, int to) {
        std::vector<int> on;
        for (int i = from; i <= to; ++i) {
            if (w->cmdTest[i]->isEnabled()) {
                on.push_back(i);
            }
        }
        return on;
    }

    // The exercise texts of the program folder, each holding its own name.
    void exerciseTexts(int from, int to) const {
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("brisvuedata")));
        for (int n = from; n <= to; ++n) {
            const QString name = QStringLiteral("BV_RESULT_IT_%1.txt").arg(n);
            // With its own name as content, a copied text shows by its bytes which source it came
            // from, so a copy under the wrong name is noticed.
            folder.writeFile(QStringLiteral("brisvuedata/") + name, name.toLatin1() + "\r\n");
        }
    }

    TempProgramFolder folder;
    ScopedRecordingMsgBox box;
    RecordingScreens* screens = nullptr;
    std::unique_ptr<TestScreens> previousScreens;
    int patient = 0;
};

}  // namespace

// Runs the 20 buttons under the four combinations of monitor count and dual switch. The charts go
// to the console when there are two monitors and the switch is on, and to the poster otherwise;
// the reading tests take the same path in all four settings.
TEST_F(LowVisionTests, EachTestButtonHandsItsTestToItsScreen) {
    struct Setting {
        const char* name;
        int monitors;
        bool dualSwitch;
    };
    const Setting settings[] = {
        {"one monitor", 1, false},
        {"one monitor, switch on", 1, true},
        {"two monitors, switch off", 2, false},
        {"two monitors, switch on", 2, true},
    };
    struct Expected {
        // The window and caller code, "reading" for the reading screen.
        QString shown;
        int running = 0;
        int list = 0;
        double target = 0;
        int caller = 0;
    };
    const auto expected = [](int index, bool console) -> Expected {
        // The codes do not follow the button order: buttons 1 and 2 carry 10 and 9.
        static const int chartCodes[] = {8, 10, 9, 11};
        if (index < 4) {
            return {
                QStringLiteral("%1 %2").arg(console ? "frmTestConsole" : "frmPoster").arg(chartCodes[index])};
        }
        if (index < 8) {
            // Simulator buttons 4 to 7 report as callers 12 to 15 and use no exercise list. For
            // the exercises below, button 8 gives list 1 and caller 16, and button 19 gives list
            // 12 and caller 27.
            return {"reading", 11, 0, 0.2, index + 8};
        }
        return {"reading", 12, index - 7, 0.3, index + 8};
    };
    for (const Setting& s : settings) {
        screens->monitors = s.monitors;
        gDualMonitorEnabled = s.dualSwitch;
        frmLowVision* w = open(1);
        // The two targets differ, so a reading test that took its target from the wrong tab would
        // show.
        w->txtQyTargetVisus->setText("0.2");
        typeInto(w->txtBsvTargetVisus, "0.3");
        for (int index = 0; index < 20; ++index) {
            SCOPED_TRACE(std::string(s.name) + ", index " + std::to_string(index));
            const bool console = index < 4 && s.monitors > 1 && s.dualSwitch;
            const Expected e = expected(index, console);
            // The calls, the reading test, the calibration and the messages are set back before
            // each press. An earlier press may have left the landscape set current, and the check
            // below would then pass even if this press had not switched it.
            screens->calls.clear();
            screens->reading.reset();
            gAppOptions->Calibration().setSelectedTestResolutionMode(1);
            gAppOptions->Calibration().SwapOptions();
            box->clear();
            // The previous press hid the record when its test screen opened, so it is shown again
            // before the next click.
            w->showRecord();
            w->cmdTest[index]->setEnabled(true);
            press(w, w->cmdTest[index]);
            EXPECT_FALSE(w->isVisible());
            if (console) {
                // The console path neither restores the resolution nor releases the reading
                // screen, and it leaves the portrait set current with its height of 100.
                EXPECT_EQ(screens->calls, std::vector<QString>({e.shown}));
                EXPECT_EQ(screens->modeAtShow, 1);
                EXPECT_EQ(screens->letterPixelAtShow, 100);
                EXPECT_TRUE(box->shown().empty());
                continue;
            }
            // The order matters: the resolution is restored and the old reading screen released
            // before the new screen is asked for, and by then the landscape set with its height of
            // 253 is current.
            EXPECT_EQ(screens->calls, std::vector<QString>({"restore 1", "release", e.shown}));
            EXPECT_EQ(screens->modeAtShow, 0);
            EXPECT_EQ(screens->letterPixelAtShow, 253);
            if (index < 4) {
                EXPECT_TRUE(box->shown().empty());
                EXPECT_FALSE(screens->reading);
                continue;
            }
            ASSERT_TRUE(screens->reading);
            EXPECT_EQ(screens->reading->RunningTest, e.running);
            EXPECT_EQ(screens->reading->BrisvueFileIndex, e.list);
            EXPECT_DOUBLE_EQ(screens->reading->TargetVisus, e.target);
            EXPECT_EQ(screens->reading->FormCaller, e.caller);
            // The 50 cm message, every time, before the screen opens.
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(screens->messagesAtShow, 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(33) + " 50 cm !");
            EXPECT_EQ(box->shown()[0].title, GetLabel(12));
            EXPECT_EQ(box->shown()[0].buttons, kInformation);
        }
    }
}

// Index 1 reaches the poster with one monitor and the console with two, and index 4 reaches the
// reading screen, so the three kinds of screen each get to refuse. The record must come back, or
// the examiner would be left without a window.
TEST_F(LowVisionTests, ATestScreenThatCannotOpenShowsTheRecordAgain) {
    screens->opens = false;
    for (const int monitors : {1, 2}) {
        screens->monitors = monitors;
        gDualMonitorEnabled = true;
        frmLowVision* w = open(1);
        w->txtQyTargetVisus->setText("0.2");
        for (const int index : {1, 4}) {
            SCOPED_TRACE(std::to_string(monitors) + " monitors, index " + std::to_string(index));
            w->cmdTest[index]->setEnabled(true);
            press(w, w->cmdTest[index]);
            EXPECT_TRUE(w->isVisible());
        }
    }
}

// Exercise button 8 stands for the series: a target that is empty, no number, zero or negative
// stops the press before any call to the screens, with one critical message and the focus in the
// target box.
TEST_F(LowVisionTests, AnExerciseTestNeedsATargetAboveZero) {
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        frmLowVision* w = open(1);
        for (const char* typed : {"", "abc", "0", "-0.1", "1.2.3"}) {
            SCOPED_TRACE(locale.name().toStdString() + " '" + typed + "'");
            typeInto(w->txtBsvTargetVisus, local(typed));
            w->cmdTest[8]->setEnabled(true);
            // The focus is first put elsewhere, so finding it in the target box afterwards shows
            // that the refusal moved it there.
            w->cmdTest[4]->setFocus();
            box->clear();
            screens->calls.clear();
            press(w, w->cmdTest[8]);
            EXPECT_TRUE(screens->calls.empty());
            EXPECT_TRUE(w->isVisible());
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(419) + " " + GetLabel(169));
            EXPECT_EQ(box->shown()[0].title, GetLabel(12));
            EXPECT_EQ(box->shown()[0].buttons, kCritical);
            EXPECT_EQ(w->focusWidget(), w->txtBsvTargetVisus);
        }
        // The smallest target above zero is taken as typed.
        typeInto(w->txtBsvTargetVisus, local("0.01"));
        box->clear();
        press(w, w->cmdTest[8]);
        ASSERT_TRUE(screens->reading);
        EXPECT_DOUBLE_EQ(screens->reading->TargetVisus, 0.01);
        // A simulator target that is no number goes to the screen as 0, which refuses it itself.
        w->showRecord();
        w->txtQyTargetVisus->setText("x");
        w->cmdTest[5]->setEnabled(true);
        press(w, w->cmdTest[5]);
        EXPECT_DOUBLE_EQ(screens->reading->TargetVisus, 0);
    }
}

// Start takes the highest acuity of the four boxes and ignores text that is no number. The
// simulators also need letters of at least 3 mm, which the figures give as 0.73 / acuity: 0.73 /
// 0.2 = 3.65 passes, 0.73 / 0.25 = 2.92 is refused with label 420. The exercises have no such
// limit and start with 0.25.
TEST_F(LowVisionTests, StartTakesTheBestAcuityOrSaysWhyNot) {
    struct Case {
        const char* name;
        std::array<const char*, 4> boxes;
        // The simulator's outcome: its target text, or the label of its message.
        const char* simulatorTarget;
        // Label 0 means that no message is expected and the series starts; the test derives the
        // expected button states from it.
        int simulatorLabel;
        const char* exerciseTarget;
        int exerciseLabel;
    };
    // The two long values lie on either side of the 3 mm limit and both appear as
    // 0.243333333333333 once written with 15 digits. The limit is therefore decided on the full
    // number, not on the text shown in the target box.
    const Case cases[] = {
        {"none", {"", "", "", ""}, "", 385, "", 385},
        {"no number", {"abc", "", "x", ""}, "", 385, "", 385},
        {"0.2 allows 3.65 mm", {"", "abc", "0.2", ""}, "0.2", 0, "0.2", 0},
        {"0.25 gives 2.92 mm", {"0.1", "", "", "0.25"}, "", 420, "0.25", 0},
        {"just at 3 mm", {"", "0.24333333333333332", "", ""}, "0.243333333333333", 0, "0.243333333333333", 0},
        {"just under 3 mm", {"0.24333333333333335", "", "", ""}, "", 420, "0.243333333333333", 0},
        {"best of four", {"0.1", "0.15", "0.05", "0.12"}, "0.15", 0, "0.15", 0},
    };
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.name);
            frmLowVision* w = open(1);
            const std::array<QLineEdit*, 4> boxes = {w->txtOdl_od_av_value, w->txtOdl_os_av_value,
                                                     w->txtRef_od_av_value, w->txtRef_os_av_value};
            for (size_t i = 0; i < boxes.size(); ++i) {
                boxes[i]->setText(local(c.boxes[i]));
            }
            box->clear();
            press(w, w->cmdStart[0]);
            const bool simulatorStarted = c.simulatorLabel == 0;
            EXPECT_EQ(w->txtQyTargetVisus->text(), local(c.simulatorTarget));
            EXPECT_EQ(w->cmdTest[4]->isEnabled(), simulatorStarted);
            EXPECT_EQ(w->cmdReset[0]->isEnabled(), simulatorStarted);
            // A series that has started turns its Start off and its Reset on, and a refused Start
            // leaves both as they were, so the examiner can correct the acuity and press again.
            EXPECT_EQ(w->cmdStart[0]->isEnabled(), !simulatorStarted);
            if (!simulatorStarted) {
                ASSERT_EQ(box->shown().size(), 1u);
                EXPECT_EQ(box->shown()[0].prompt, GetLabel(c.simulatorLabel));
                EXPECT_EQ(box->shown()[0].title, GetLabel(12));
                EXPECT_EQ(box->shown()[0].buttons, kCritical);
            } else {
                EXPECT_TRUE(box->shown().empty());
            }

            box->clear();
            // The file button is shown by hand first, so that finding it hidden proves that Start
            // hid it; after a refusal it must still be there.
            w->cmdBrisvueIni->show();
            press(w, w->cmdStart[1]);
            const bool exercisesStarted = c.exerciseLabel == 0;
            EXPECT_EQ(w->txtBsvTargetVisus->text(), local(c.exerciseTarget));
            EXPECT_EQ(w->cmdTest[8]->isEnabled(), exercisesStarted);
            // Unlike the simulators' Reset, this one is expected to be enabled after a refused
            // Start too.
            EXPECT_EQ(w->cmdReset[1]->isEnabled(), true);
            EXPECT_EQ(w->cmdStart[1]->isEnabled(), !exercisesStarted);
            EXPECT_EQ(w->cmdBrisvueIni->isHidden(), exercisesStarted);
            if (!exercisesStarted) {
                ASSERT_EQ(box->shown().size(), 1u);
                EXPECT_EQ(box->shown()[0].prompt, GetLabel(c.exerciseLabel));
                EXPECT_EQ(box->shown()[0].buttons, kCritical);
            } else {
                EXPECT_TRUE(box->shown().empty());
            }
        }
    }
}

// Takes the four simulators through a full series under both decimal separators: a result enables
// just the next simulator, and the choice among them opens only after the fourth result.
TEST_F(LowVisionTests, TheSimulatorsRunInTurnAndTheChosenOneGivesTheFactor) {
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        SCOPED_TRACE(locale.name().toStdString());
        frmLowVision* w = open(1);
        w->txtRef_os_av_value->setText(local("0.2"));
        press(w, w->cmdStart[0]);
        EXPECT_EQ(enabledTests(w, 4, 7), std::vector<int>({4}));
        const char* results[] = {"0.1", "0.2", "0.15", "0.4"};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            press(w, w->cmdTest[4 + k]);
            ASSERT_TRUE(screens->reading);
            EXPECT_EQ(screens->reading->FormCaller, 12 + k);
            EXPECT_FALSE(w->isVisible());
            sentenceResult(k, local(results[k]));
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->txtQy4_av[k]->text(), local(results[k]));
            // After result k the one enabled test is 5 + k, so result 0 turns on button 5; after
            // the last result no simulator is left to run.
            EXPECT_EQ(enabledTests(w, 4, 7), k < 3 ? std::vector<int>({5 + k}) : std::vector<int>());
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(w->optQy4[i]->isEnabled(), k == 3) << i;
            }
        }
        // The four chart tests of tab 0 are untouched by the series.
        EXPECT_EQ(enabledTests(w, 0, 3), std::vector<int>({0, 1, 2, 3}));

        // The factor is 0.3 divided by the chosen result: 0.3 / 0.1 = 3, 0.3 / 0.2 = 1.5, 0.3 /
        // 0.15 = 2 and 0.3 / 0.4 = 0.75. The record's target of 0.2 plays no part in it.
        const char* factors[] = {"3", "1.5", "2", "0.75"};
        for (int i = 0; i < 4; ++i) {
            press(w, w->optQy4[i]);
            EXPECT_TRUE(w->optQy4[i]->isChecked());
            EXPECT_EQ(w->txtQy_result->text(), local(factors[i])) << i;
        }

        // Reset from the chosen state: no results, no choice, nothing to choose from or run.
        press(w, w->cmdReset[0]);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(w->txtQy4_av[i]->text(), "") << i;
            EXPECT_FALSE(w->optQy4[i]->isChecked()) << i;
            EXPECT_FALSE(w->optQy4[i]->isEnabled()) << i;
        }
        EXPECT_EQ(w->txtQy_result->text(), "");
        EXPECT_EQ(enabledTests(w, 4, 7), std::vector<int>());
        EXPECT_TRUE(w->cmdStart[0]->isEnabled());
    }
}

// The factor is 0.3 / result, so 0.48 gives exactly 0.625 and goes to the even 0.62. A result of 0
// empties the factor instead of dividing, and a result that is empty or no number leaves the
// factor that was there.
TEST_F(LowVisionTests, TheFactorIsRoundedToTwoDecimalsWithHalvesToEven) {
    struct Case {
        const char* result;
        const char* factor;
    };
    const Case cases[] = {
        {"0.1", "3"},     {"0.16", "1.88"},  // 1.875
        {"0.48", "0.62"},                    // 0.625, a true half
        {"0.8", "0.37"},                     // held just below 0.375
        {"4", "0.07"},                       // held just below 0.075
        {"0.7", "0.43"},  {"0.03", "10"},   {"-0.3", "-1"}, {"0", ""}, {"abc", "keep"}, {"", "keep"},
    };
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        frmLowVision* w = open(1);
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.result);
            for (int i = 0; i < 4; ++i) {
                // The fields are set directly and the choices enabled by hand, so a case does not
                // need to run the whole series first.
                w->setFieldText("txtQy4_av", i, local("0.5"));
                w->optQy4[i]->setEnabled(true);
            }
            w->setFieldText("txtQy4_av", 1, local(c.result));
            // The first choice computes 0.3 / 0.5 = 0.6 and leaves it in the factor box. A case
            // marked "keep" then expects that 0.6 to be still there after the second choice.
            press(w, w->optQy4[0]);
            press(w, w->optQy4[1]);
            EXPECT_EQ(w->txtQy_result->text(), local(QString(c.factor) == "keep" ? "0.6" : c.factor));
        }
    }
}

// An empty result in box 0 counts as not done, so simulator button 4 is enabled after the refresh,
// and the chart buttons 0 to 3 stay enabled.
TEST_F(LowVisionTests, AFirstResultBoxThatIsEmptyLeavesTheChartTestsAlone) {
    frmLowVision* w = open(1);
    sentenceResult(0, "");
    EXPECT_EQ(enabledTests(w, 0, 7), std::vector<int>({0, 1, 2, 3, 4}));
}

// Follows one series from Start through two completed exercises to a stopped one, then through
// saving, loading and Reset. A stop ends the series: no further exercise is enabled and the file
// button appears.
TEST_F(LowVisionTests, ExercisesRunSlotAfterSlotUntilOneIsStopped) {
    frmLowVision* w = open(1);
    w->txtRef_od_av_value->setText("0.1");
    press(w, w->cmdStart[1]);
    EXPECT_EQ(w->txtBsvTargetVisus->text(), "0.1");
    EXPECT_EQ(enabledTests(w, 8, 19), std::vector<int>({8}));
    struct Step {
        const char* status;
        std::vector<int> enabled;
        bool fileButton;
    };
    const Step steps[] = {
        {"1", {9}, false},
        {"1", {10}, false},
        {"0", {}, true},
    };
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        press(w, w->cmdTest[8 + slot]);
        ASSERT_TRUE(screens->reading);
        EXPECT_EQ(screens->reading->FormCaller, 16 + slot);
        EXPECT_EQ(screens->reading->BrisvueFileIndex, slot + 1);
        exerciseResult(slot, steps[slot].status);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(enabledTests(w, 8, 19), steps[slot].enabled);
        EXPECT_EQ(!w->cmdBrisvueIni->isHidden(), steps[slot].fileButton);
        for (int i = 0; i < 12; ++i) {
            // Slots after the current one have not run and are peach; of those that have, slot 2
            // is the stopped one and red, the others green. After the step at slot 1 that makes 0
            // and 1 green and 2 to 11 peach.
            const int32_t colour = i > slot ? kPeach : i == 2 ? kRed : kGreen;
            EXPECT_EQ(colourOf(w->txtBsv_ES_status[i]), colour) << i;
            // The status shows as colour alone; its text is reached through slotStatus and not
            // through the box.
            EXPECT_EQ(w->txtBsv_ES_status[i]->text(), "") << i;
        }
    }

    // Saved and loaded again: the same colours, the file button, no test to run.
    click(w->cmdAzione[2]);
    // The id is read from w before open runs, because open unloads that form. From here on w is
    // gone and again is the record to use.
    frmLowVision* again = open(6, w->IDScheda());
    click(again->cmdAzione[1]);
    EXPECT_EQ(enabledTests(again, 8, 19), std::vector<int>());
    EXPECT_FALSE(again->cmdBrisvueIni->isHidden());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(colourOf(again->txtBsv_ES_status[i]), i > 2 ? kPeach : i == 2 ? kRed : kGreen) << i;
    }
    EXPECT_FALSE(again->cmdStart[1]->isEnabled());
    EXPECT_TRUE(again->cmdReset[1]->isEnabled());

    // Reset: every slot back to not run, the target kept.
    press(again, again->cmdReset[1]);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(again->slotStatus(i), "") << i;
        EXPECT_EQ(colourOf(again->txtBsv_ES_status[i]), kPeach) << i;
    }
    // Reset does not enable the first exercise: Start has to be pressed again, which also checks
    // the acuity anew.
    EXPECT_EQ(enabledTests(again, 8, 19), std::vector<int>());
    EXPECT_TRUE(again->cmdBrisvueIni->isHidden());
    EXPECT_TRUE(again->cmdStart[1]->isEnabled());
    EXPECT_FALSE(again->cmdReset[1]->isEnabled());
    EXPECT_EQ(again->txtBsvTargetVisus->text(), "0.1");
}

// The end of a series without a stop: after slot 11 there is no next button to enable, and with no
// stopped slot there is nothing to build an exercise file from, so its button stays hidden.
TEST_F(LowVisionTests, TwelveCompletedExercisesLeaveNoTestAndNoFileButton) {
    frmLowVision* w = open(1);
    w->txtOdl_os_av_value->setText("0.2");
    press(w, w->cmdStart[1]);
    for (int slot = 0; slot < 12; ++slot) {
        SCOPED_TRACE(slot);
        press(w, w->cmdTest[8 + slot]);
        exerciseResult(slot, "1");
        EXPECT_EQ(enabledTests(w, 8, 19), slot < 11 ? std::vector<int>({9 + slot}) : std::vector<int>());
    }
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(colourOf(w->txtBsv_ES_status[i]), kGreen) << i;
    }
    EXPECT_TRUE(w->cmdBrisvueIni->isHidden());
    // A number other than 1 and a status that is no number colour as stopped and as not run.
    w->setSlotStatus(3, "2");
    w->setSlotStatus(4, "x");
    w->refreshTestBrisvue();
    EXPECT_EQ(colourOf(w->txtBsv_ES_status[3]), kRed);
    EXPECT_EQ(colourOf(w->txtBsv_ES_status[4]), kPeach);
    EXPECT_FALSE(w->cmdBrisvueIni->isHidden());
}

// An empty first slot makes the refresh do nothing at all. Slot 1 holds "0", which would otherwise
// turn red and show the file button, and test 8 would not stay enabled as it was.
TEST_F(LowVisionTests, NoRefreshWhileTheFirstSlotHasNotRun) {
    frmLowVision* w = open(1);
    w->cmdTest[8]->setEnabled(true);
    w->setSlotStatus(1, "0");
    w->refreshTestBrisvue();
    EXPECT_EQ(colourOf(w->txtBsv_ES_status[1]), kPeach);
    EXPECT_TRUE(w->cmdBrisvueIni->isHidden());
    EXPECT_EQ(enabledTests(w, 8, 19), std::vector<int>({8}));
}

// Covers a saved and reloaded series as well as the Reset. Reset clears the results, the choice
// and the factor but keeps the target of 0.2, which the next Start replaces with the best acuity.
TEST_F(LowVisionTests, ResetOfTheSimulatorsEmptiesTheirResultsAndKeepsTheTarget) {
    frmLowVision* w = open(1);
    w->txtRef_os_av_value->setText("0.2");
    press(w, w->cmdStart[0]);
    for (int k = 0; k < 4; ++k) {
        // The results go straight in without pressing the test buttons, as the follow-up works
        // from the result boxes alone.
        sentenceResult(k, "0.1");
    }
    press(w, w->optQy4[2]);
    ASSERT_EQ(w->txtQy_result->text(), "3");
    // Saved and loaded: results, choice and factor as they were; Start off, Reset on.
    click(w->cmdAzione[2]);
    frmLowVision* again = open(6, w->IDScheda());
    EXPECT_EQ(again->txtQy_result->text(), "3");
    EXPECT_TRUE(again->optQy4[2]->isChecked());
    EXPECT_EQ(again->txtQy4_av[3]->text(), "0.1");
    click(again->cmdAzione[1]);
    EXPECT_FALSE(again->cmdStart[0]->isEnabled());
    EXPECT_TRUE(again->cmdReset[0]->isEnabled());

    press(again, again->cmdReset[0]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(again->txtQy4_av[i]->text(), "") << i;
        EXPECT_FALSE(again->optQy4[i]->isChecked()) << i;
        EXPECT_FALSE(again->optQy4[i]->isEnabled()) << i;
    }
    EXPECT_EQ(again->txtQy_result->text(), "");
    EXPECT_EQ(enabledTests(again, 4, 7), std::vector<int>());
    EXPECT_TRUE(again->cmdStart[0]->isEnabled());
    EXPECT_FALSE(again->cmdReset[0]->isEnabled());
    EXPECT_EQ(again->txtQyTargetVisus->text(), "0.2");
}

namespace {

// Adds what a save needs: a temporary folder as the destination and file dialogs that record the
// request and answer with the paths queued in dialogs->files. With nothing queued the dialog
// counts as cancelled.
class ExerciseFileOfTheRecord : public LowVisionTests {
protected:
    // Statuses 1 up to the stopped slot, 0 there; the target typed; the file button pressed.
    void build(frmLowVision* w, int stopped, const QString& target) {
        // Slots before the stopped one are completed, since the refresh does nothing while slot 0
        // is empty. With stopped at -1 no status is set here and the caller prepares the slots
        // itself.
        for (int i = 0; i < stopped; ++i) {
            w->setSlotStatus(i, "1");
        }
        if (stopped >= 0) {
            w->setSlotStatus(stopped, "0");
        }
        w->refreshTestBrisvue();
        typeInto(w->txtBsvTargetVisus, target);
        // Earlier messages are dropped here, so what the box holds afterwards comes from the file
        // button alone.
        box->clear();
        // The refresh hides the button when no slot was stopped; showing it by hand lets those
        // cases press it too.
        w->cmdBrisvueIni->show();
        press(w, w->cmdBrisvueIni);
    }
    QString out(const QString& name) const { return outDir.path() + "/" + name; }

    QTemporaryDir outDir;
    ScopedRecordingDialogs dialogs;
};

}  // namespace

// The file has one BRISVUE section and twelve ES sections, of which the first NUMEX are filled,
// starting with the stopped slot. Names, labels and settings in the filled sections are encrypted,
// so they are compared after decrypting.
TEST_F(ExerciseFileOfTheRecord, TheStoppedSlotAndTheFollowingOnesBecomeTheExercises) {
    const ScopedHome home(true);
    struct Case {
        const char* name;
        int stopped;
        const char* target;
        int firstText;
        int count;
        const char* fontSize;
    };
    // The counts fit target * 20 with halves to even, limited by the slots left up to 11: 0.125
    // gives 2.5 and so 2, 0.3 gives 6 but only 4 remain from slot 8, and 0.025 gives 0.5 and so 0.
    // The font sizes fit 0.73 / target rounded: 7.3 gives 7, 4.87 gives 5 and 1.22 gives 1.
    const Case cases[] = {
        {"target 0.1, slot 3 stopped", 3, "0.1", 3, 2, "7"},
        {"target 0.3, slot 8 stopped", 8, "0.3", 8, 4, "2"},
        {"target 0.15, slot 8 stopped: three reach slot 11", 8, "0.15", 8, 3, "5"},
        {"target 0.125 (2.5 to 2), slot 0 stopped", 0, "0.125", 0, 2, "6"},
        {"target 0.6 caps at 12", 1, "0.6", 1, 11, "1"},
        {"target 0.025, no exercise", 5, "0.025", 0, 0, ""},
    };
    exerciseTexts(0, 11);
    const CCrypt crypt;
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.name);
            frmLowVision* w = open(1);
            // The folder is emptied for each case, so the file count at the end covers this save
            // alone.
            QDir(outDir.path()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(outDir.path()));
            dialogs->asked.clear();
            dialogs->files.push_back(out("Esercizi.ini"));
            build(w, c.stopped, local(c.target));

            ASSERT_EQ(dialogs->asked.size(), 1u);
            EXPECT_EQ(dialogs->asked[0].kind, "save");
            EXPECT_EQ(dialogs->asked[0].folder, home.documents());
            EXPECT_EQ(dialogs->asked[0].name, "Brisvue.ini");
            EXPECT_EQ(dialogs->asked[0].filter, "ini (*.ini)");
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(150));
            EXPECT_EQ(box->shown()[0].title, "");
            // The list window exists only while a save is unfinished; a successful one closes it.
            EXPECT_EQ(w->exerciseList(), nullptr);

            const Sections file = readExerciseFile(out("Esercizi.ini"));
            ASSERT_EQ(file.size(), 13u);
            EXPECT_EQ(file.at("BRISVUE").at("NUMEX"), QString::number(c.count));
            EXPECT_EQ(file.at("BRISVUE").at("WORDCHECKENABLED"), "0");
            for (int section = 1; section <= 12; ++section) {
                SCOPED_TRACE(section);
                const auto& keys = file.at(QStringLiteral("ES_%1").arg(section));
                // The unused sections are still written with empty keys, so a file with two
                // exercises also has ES_3 to ES_12.
                if (section > c.count) {
                    EXPECT_EQ(keys.at("A"), "");
                    EXPECT_EQ(keys.at("E"), "");
                    continue;
                }
                // Section numbers start at 1 and text numbers at the stopped slot: with slot 3
                // stopped, ES_1 holds text 3 with label 356 and ES_2 holds text 4 with label 357.
                const int text = c.firstText + section - 1;
                const QString name = QStringLiteral("BV_RESULT_IT_%1.txt").arg(text);
                EXPECT_EQ(crypt.Decrypt(keys.at("A")), name);
                EXPECT_EQ(crypt.Decrypt(keys.at("B")), GetLabel(353 + text));
                EXPECT_EQ(crypt.Decrypt(keys.at("C")), "0");
                EXPECT_EQ(crypt.Decrypt(keys.at("D")), "Arial");
                EXPECT_EQ(crypt.Decrypt(keys.at("E")), c.fontSize);
                EXPECT_EQ(crypt.Decrypt(keys.at("F")), "16777215");
                EXPECT_EQ(crypt.Decrypt(keys.at("G")), "1");
                EXPECT_EQ(crypt.Decrypt(keys.at("H")), "5");
                EXPECT_EQ(crypt.Decrypt(keys.at("I")), "250");
                EXPECT_EQ(crypt.Decrypt(keys.at("J")), "250");
                EXPECT_EQ(crypt.Decrypt(keys.at("K")), "250");
                // The text beside the file, byte for byte.
                QFile copy(out(name));
                ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
                EXPECT_EQ(copy.readAll(), name.toLatin1() + "\r\n");
            }
            // The exercise file plus one text per exercise, and nothing else. With a count of 0
            // the exercise file is still written and stands alone.
            EXPECT_EQ(QDir(outDir.path()).entryList(QDir::Files).size(), qsizetype(c.count + 1));
        }
    }
}

// The ways a press ends with no file: the first three give one message and open no dialog, the
// fourth does nothing at all, and the last opens the dialog, which is cancelled without a message.
TEST_F(ExerciseFileOfTheRecord, OutcomesWithoutAFile) {
    exerciseTexts(0, 3);
    struct Case {
        const char* name;
        int stopped;
        const char* target;
        bool dialog;
        QString message;
        QString title;
    };
    const Case cases[] = {
        {"the last slot stopped", 11, "0.1", false, "Inutile salvare bv ini", ""},
        {"a target that is no number", 2, "abc", false, GetLabel(419) + " " + GetLabel(169), GetLabel(12)},
        {"a target of 0", 2, "0", false, GetLabel(419) + " " + GetLabel(169), GetLabel(12)},
        {"no slot stopped, one not run", -1, "0.1", false, "", ""},
        {"the dialog cancelled", 2, "0.1", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmLowVision* w = open(1);
        dialogs->asked.clear();
        if (c.stopped < 0) {
            // Slot 0 is marked completed so that the refresh gets past its check of the first
            // slot; the series then has neither a stop nor an end.
            w->setSlotStatus(0, "1");
        }
        build(w, c.stopped, c.target);
        EXPECT_EQ(dialogs->asked.size(), c.dialog ? 1u : 0u);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(box->shown().empty());
        } else {
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, c.message);
            EXPECT_EQ(box->shown()[0].title, c.title);
        }
        EXPECT_TRUE(QDir(outDir.path()).entryList(QDir::Files).isEmpty());
    }
}

// Stopping at slot 3 with target 0.1 needs texts 3 and 4, and text 4 is absent. The user gets one
// message naming it and no success message, and the list, the file button and the stopped status
// remain for another try.
TEST_F(ExerciseFileOfTheRecord, AMissingTextIsTheOneMessageAndTheListStays) {
    exerciseTexts(3, 3);
    frmLowVision* w = open(1);
    dialogs->files.push_back(out("Brisvue.ini"));
    build(w, 3, "0.1");
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.contains("BV_RESULT_IT_4.txt"));
    EXPECT_NE(box->shown()[0].prompt, GetLabel(150));
    ASSERT_NE(w->exerciseList(), nullptr);
    EXPECT_EQ(w->exerciseList()->count(), 2);
    EXPECT_FALSE(w->cmdBrisvueIni->isHidden());
    EXPECT_EQ(w->slotStatus(3), "0");

    // Once the text is there, the same button writes it all.
    exerciseTexts(4, 4);
    dialogs->files.push_back(out("Brisvue.ini"));
    box->clear();
    // The button is pressed directly and not through build, because the record must still hold
    // what it needs from the failed attempt.
    press(w, w->cmdBrisvueIni);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(150));
    EXPECT_TRUE(QFile::exists(out("BV_RESULT_IT_4.txt")));
}

// No file of the save lands on the program's own files: a text's name beside the chosen file that is a
// link to the clinic file, or to a name not made yet in the program folder, a new exercise file in the
// program folder, and an exercise file chosen as a chain of two links that leads to a name not made yet
// there. The user reads which file, nothing is written, no success is shown and the list stays; an ordinary
// folder then takes the file and its texts.
TEST_F(ExerciseFileOfTheRecord, NoFileOfTheSaveLandsOnTheProgramsOwnFiles) {
    const ScopedProgramFiles protect;
    const auto refusal = ScopedProgramFiles::refusal;
    exerciseTexts(3, 4);
    const struct {
        // Where link is empty no link is made and the chosen path itself lies in the program
        // folder. The expected prompt names the path the user chose or the text beside it, not the
        // place a link leads to.
        const char* name;
        QString link;
        QString leadsTo;
        QString chosen;
        QString prompt;
        // When set, the link leads here, and this on to leadsTo.
        QString through = {};
    } cases[] = {
        {"a text's name links to the clinic file", out("BV_RESULT_IT_3.txt"), gDbFile, out("Brisvue.ini"),
         refusal(out("BV_RESULT_IT_3.txt"))},
        {"a text's name links to a name not made yet in the program folder", out("BV_RESULT_IT_4.txt"),
         folder.file("BV_RESULT_IT_4.txt"), out("Brisvue.ini"),
         ScopedProgramFiles::newInFolderRefusal(out("BV_RESULT_IT_4.txt"))},
        {"a new exercise file in the program folder", QString(), QString(), folder.file("Brisvue.ini"),
         ScopedProgramFiles::newInFolderRefusal(folder.file("Brisvue.ini"))},
        {"the exercise file a chain of two links to a name not made yet in the program folder",
         out("Brisvue.ini"), folder.file("Brisvue.ini"), out("Brisvue.ini"),
         ScopedProgramFiles::newInFolderRefusal(out("Brisvue.ini")), out("Esercizi.ini")},
    };
    // The states are taken once before the loop, so a change made by one case would also show in
    // the cases after it.
    const std::string clinic = entryState(gDbFile);
    const std::string program = folderState(folder.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frmLowVision* w = open(1);
        QDir(outDir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outDir.path()));
        if (!c.through.isEmpty()) {
            // The first link leads to a second one, and that one to a name in the program folder
            // that does not exist yet, so looking one link ahead would still see a path in the
            // ordinary folder.
            makeLink(c.through, c.link);
            makeLink(c.leadsTo, c.through);
        } else if (!c.link.isEmpty()) {
            makeLink(c.leadsTo, c.link);
        }
        // Taken after the links are made, so they belong to the expected state. In the case where
        // the name of text 4 is the link, an unchanged folder also means that neither the exercise
        // file nor text 3 was left behind.
        const std::string chosenFolder = folderState(outDir.path());
        dialogs->files.push_back(c.chosen);
        build(w, 3, "0.1");

        EXPECT_EQ(box->prompts(), std::vector<std::string>{c.prompt.toStdString()});
        EXPECT_TRUE(w->exerciseList() && w->exerciseList()->count() == 2);
        EXPECT_EQ(entryState(gDbFile), clinic);
        EXPECT_EQ(folderState(folder.path()), program);
        EXPECT_EQ(folderState(outDir.path()), chosenFolder);
    }

    // The same save into a folder without links must succeed, which shows that the refusals above
    // came from the destinations and not from the record.
    QDir(outDir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(outDir.path()));
    frmLowVision* w = open(1);
    dialogs->files.push_back(out("Brisvue.ini"));
    build(w, 3, "0.1");
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(150));
    EXPECT_EQ(readExerciseFile(out("Brisvue.ini")).size(), 13u);
    EXPECT_TRUE(QFile::exists(out("BV_RESULT_IT_3.txt")));
    EXPECT_TRUE(QFile::exists(out("BV_RESULT_IT_4.txt")));
}

// An exercise file named without ".ini" over one that is there: the dialog asks first. No keeps that
// file byte for byte, copies no text beside it and keeps the list; Yes writes the exercises.
TEST_F(ExerciseFileOfTheRecord, ANameTypedWithoutItsExtensionOverAFileThereIsAskedAbout) {
    const ScopedHome home(true);
    exerciseTexts(0, 11);
    const QString ini = QDir(home.documents()).filePath("Esercizi.ini");
    const QByteArray yesterday = "[BRISVUE]\r\nNUMEX=9\r\n";
    for (const int answer : {int(vbmsg::vbNo), int(vbmsg::vbYes)}) {
        const bool replaced = answer == vbmsg::vbYes;
        SCOPED_TRACE(replaced ? "Yes" : "No");
        {
            // The inner block closes the file, so its bytes are on disk before the save looks at
            // it.
            QFile old(ini);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write(yesterday);
        }
        frmLowVision* w = open(1);
        // The answer and the typed name are prepared before build, because the press inside it
        // runs the dialog and returns after the dialog has ended.
        box->answer(answer);
        RealSaveDialog dialog;
        ScriptedModals modals;
        modals.then(dialog.typing("Esercizi"));
        build(w, 3, local("0.1"));
        // No gives the question alone, and Yes adds the success message after it. Comparing the
        // whole list also rules out a second question for the same file.
        std::vector<std::string> told{"Esercizi.ini esiste già. Vuoi sostituirlo?"};
        if (replaced) {
            told.push_back(GetLabel(150).toStdString());
        }
        EXPECT_EQ(box->prompts(), told);
        // No returns to the dialog so that another name can be typed, and Yes closes it.
        EXPECT_EQ(dialog.stayedOpen(), !replaced);
        if (replaced) {
            // Target 0.1 gives two exercises, so a 2 in place of the old 9 shows that the file was
            // rewritten.
            EXPECT_EQ(readExerciseFile(ini).at("BRISVUE").at("NUMEX"), "2");
            EXPECT_EQ(w->exerciseList(), nullptr);
        } else {
            QFile now(ini);
            ASSERT_TRUE(now.open(QIODevice::ReadOnly));
            EXPECT_EQ(now.readAll(), yesterday);
            // Hidden files are listed too, so a temporary file left behind by the refused save
            // would show.
            EXPECT_EQ(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"Esercizi.ini"});
            EXPECT_NE(w->exerciseList(), nullptr);
        }
    }
}
