#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <vector>

#include "chart/ctestscaleitem.h"
#include "core/cappoptions.h"
#include "core/labels.h"
#include "core/resulttargets.h"
#include "platform/api.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "platform/picturesurface.h"
#include "readingtestfixture.h"
#include "screens/ctestbrisvue.h"
#include "screens/ctestqysimulator.h"
#include "screens/frmposterlowvision.h"
#include "screens/screenwindows.h"
#include "support/recordingresulttarget.h"

// The reading screen as the low-vision record runs it: the start timer, the examiner's keys, the flashing
// driven tick by tick, and what goes back into the record.

namespace {

using Call = RecordingResultTarget::Call;
using Calls = std::vector<Call>;

const QRgb kBlack = qRgb(0, 0, 0);

// The expected write of an acuity. The index counts from zero, so caller 12 writes box 0 and
// caller 15 box 3.
Call boxText(int index, const QString& text) {
    return {"field", "txtQy4_av", index, text};
}
// The expected write of a flash result: "1" for a list run to its end, "0" for one stopped by
// Space. The slot appears twice, as text and as a number, because a recorded call carries both a
// name and an index.
Call slotStatus(int slot, const QString& status) {
    return {"status", QString::number(slot), slot, status};
}
const Call kShown{"show", "frmLowVision", -1, {}};
// A follow-up is recorded under the number of its enum value, as text. It has no index or value,
// hence -1 and the empty string.
const Call kRefreshSentences{
    "follow-up", QString::number(int(ResultTarget::FollowUp::RefreshSentenceTests)), -1, {}};
const Call kRefreshWordFlash{
    "follow-up", QString::number(int(ResultTarget::FollowUp::RefreshWordFlash)), -1, {}};

class ReadingScreen : public ReadingTest {
protected:
    // The base set-up runs first because the sentences and word lists below are put into the
    // surroundings it prepares. The three lists cover a normal line, an empty file and a single
    // word without a line end.
    void SetUp() override {
        ReadingTest::SetUp();
        registerScreenWindows();
        // The record is entered under its own object name and passed twice, so that whatever
        // arrives by either route ends up in the same call list and its order can be compared.
        ResultTargets::enter(record.objectName(), &record, &record);
        sentences({{"Hoh"}});
        wordList("BV_TEST_IT_1.txt", "uno\tdue\ttre\r\n");
        wordList("BV_TEST_IT_2.txt", "");
        wordList("BV_TEST_IT_3.txt", "solo");
    }
    // Takes things down in the reverse order of use: windows still open are unloaded and really
    // deleted before the base class removes what they were built on. Some tests leave their last
    // window open and rely on this.
    void TearDown() override {
        ResultTargets::clear();
        FormRegistry::unloadAll();
        // Deferred deletions wait for an event loop to pick them up, and no loop runs here, so
        // they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ReadingTest::TearDown();
    }

    // The screen shown as the record shows it: a fresh window, its properties set by name.
    frmPosterLowVision* open(int test, int caller, double target, int list = 0) {
        auto* w = qobject_cast<frmPosterLowVision*>(FormRegistry::byName("frmPosterLowVision"));
        EXPECT_NE(w, nullptr);
        // The properties go in before the window is shown, since the start timer's first tick
        // already works with the test, the target and the list.
        w->setProperty("RunningTest", test);
        w->setProperty("TargetVisus", target);
        w->setProperty("BrisvueFileIndex", list);
        w->setProperty("FormCaller", caller);
        w->show();
        QApplication::processEvents();
        window = w;
        return w;
    }
    // Opens the window and fires its start timer at once instead of waiting the 500 ms. The signal
    // is invoked by name because QTimer::timeout is private and cannot be emitted from outside.
    frmPosterLowVision* started(int test, int caller, double target, int list = 0) {
        frmPosterLowVision* w = open(test, caller, target, list);
        QMetaObject::invokeMethod(w->TimerIniTest, "timeout");
        return w;
    }
    void flashTick() const { QMetaObject::invokeMethod(window->TimerBrisvue, "timeout"); }
    // Gone: hidden at once and deleted by the registry.
    bool unloaded() {
        // A closed window survives until its deferred deletion is delivered. Sending that event
        // here makes the QPointer turn null, and from then on a raw pointer returned by open()
        // must not be used.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }
    // Whether the picture shows nothing but black.
    bool black() const { return !window->picFlash->isVisible() || inkOf(window->picFlash->image()) == 0; }
    static int inkOf(const QImage& image) { return PixelProbe::inkCount(image, kBlack); }
    // The word as the screen draws it, on a picture of the screen's size.
    QImage drawn(const QString& word, double mm) const {
        // The picture must match the window's in size, scale mode and background, because the
        // tests compare whole images and not just the letters.
        PictureSurface expected;
        expected.setScaleMode(PictureSurface::ScaleMode::Pixels);
        expected.resize(window->picFlash->size());
        expected.setBackColor(0);
        // The letter height in pixels follows from 253 pixels to 70 mm, rounded to the nearest:
        // 7.3 mm gives 26.385, plus 0.5 is 26.885, floored to 26.
        DrawTextInPicture(expected, int(std::floor(253 * mm / 70 + 0.5)), word, 0xFFFFFF, "KELDAFONT", -1,
                          -1);
        return expected.image();
    }

    RecordingResultTarget record{"frmLowVision"};
    // Guarded so that it becomes null when the registry deletes the window; unloaded() depends on
    // that.
    QPointer<frmPosterLowVision> window;
};

TEST_F(ReadingScreen, LoadsBlackFullScreenInTheLandscapeCalibrationAndWaitsForItsStartTimer) {
    // Starts from the other calibration mode, with a letter height of 100 instead of 253, so that
    // the values checked after opening can only come from the window switching back.
    CCalibrationOptions& c = gAppOptions->Calibration();
    c.setLetterHeightPixelVertical(100);
    c.setSelectedTestResolutionMode(1);
    c.SwapOptions();
    ASSERT_EQ(c.LetterHeightPixel(), 100);

    frmPosterLowVision* w = open(frmPosterLowVision::kSentenceTest, 12, 0.1);
    EXPECT_EQ(w->objectName(), "frmPosterLowVision");
    EXPECT_EQ(c.SelectedTestResolutionMode(), 0);
    EXPECT_EQ(c.LetterHeightPixel(), 253);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w->picFlash->geometry(), w->rect());
    EXPECT_EQ(w->picFlash->scaleMode(), PictureSurface::ScaleMode::Pixels);
    EXPECT_EQ(inkOf(w->picFlash->image()), 0);
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(w->TimerIniTest->interval(), 500);
    EXPECT_TRUE(w->TimerIniTest->isActive());
    EXPECT_FALSE(w->TimerBrisvue->isActive());
    EXPECT_EQ(w->RunningTest(), 11);
    EXPECT_EQ(w->FormCaller(), 12);
    EXPECT_DOUBLE_EQ(w->TargetVisus(), 0.1);
    // The test object does not exist until the start timer fires, so anything that uses it before
    // then has to expect null.
    EXPECT_EQ(w->sentenceTest(), nullptr);

    QMetaObject::invokeMethod(w->TimerIniTest, "timeout");
    EXPECT_FALSE(w->TimerIniTest->isActive());
    ASSERT_NE(w->sentenceTest(), nullptr);
    EXPECT_EQ(w->currentIndex(), 1);
    EXPECT_EQ(w->sentenceTest()->Sentence(), "HOH");
    // Row 1, the smallest size: 3 mm, 11 pixels.
    EXPECT_EQ(PixelProbe::inkBounds(w->picFlash->image(), kBlack).height(), 11);
    EXPECT_TRUE(record.calls.empty());
}

// Code 7 belongs to neither test. The tick then builds nothing and leaves the timer active,
// whereas a started sentence test stops it.
TEST_F(ReadingScreen, AnyOtherTestKeepsTheStartTimerRunningAndDoesNothing) {
    frmPosterLowVision* w = open(7, 12, 0.1);
    QMetaObject::invokeMethod(w->TimerIniTest, "timeout");
    EXPECT_TRUE(w->TimerIniTest->isActive());
    EXPECT_EQ(w->sentenceTest(), nullptr);
    EXPECT_EQ(w->wordFlashTest(), nullptr);
}

// One run of a word list. The words are those expected on the screen, in capitals although the
// files hold small letters; the slot written is the caller less 16, so 16 gives slot 0 and 27
// gives slot 11.
struct FlashCase {
    const char* name;
    int list;
    QStringList words;
    int caller;
};

class WordFlash : public ReadingScreen, public ::testing::WithParamInterface<FlashCase> {};

// With N words: two black ticks, then each word for one tick followed by a black one, and the result "1"
// after tick 2N + 2.
TEST_P(WordFlash, ShowsEachWordForOneTickBetweenBlackOnesThenWritesDone) {
    const FlashCase& c = GetParam();
    frmPosterLowVision* w = started(frmPosterLowVision::kWordFlashTest, c.caller, 0.1, c.list);
    EXPECT_EQ(w->TimerBrisvue->interval(), 250);
    EXPECT_TRUE(w->TimerBrisvue->isActive());
    const int n = int(c.words.size());
    // With three words the run takes 8 ticks: 1 and 2 are black, 3, 5 and 7 show the words, 4 and
    // 6 are black, and 8 writes the result. With no words it ends at tick 2.
    for (int tick = 1; tick <= 2 * n + 2; ++tick) {
        SCOPED_TRACE(tick);
        // Checked before each tick, so a window that closed too early stops the test here instead
        // of being used after its deletion.
        ASSERT_FALSE(unloaded());
        EXPECT_TRUE(record.calls.empty());
        flashTick();
        // The last tick closes the window, so its picture is not examined; the result is checked
        // after the loop.
        if (tick == 2 * n + 2) {
            break;
        }
        if (tick >= 3 && tick % 2 == 1) {
            // Odd ticks from 3 on map to words counted from 1: tick 3 gives 1, tick 5 gives 2. The
            // 7.3 mm below is 0.73 divided by the target 0.1.
            const int word = (tick - 1) / 2;
            EXPECT_EQ(w->currentIndex(), word);
            ASSERT_TRUE(w->picFlash->isVisible());
            EXPECT_EQ(w->picFlash->image(), drawn(c.words[word - 1], 7.3));
        } else {
            EXPECT_TRUE(black());
        }
    }
    EXPECT_EQ(record.calls, (Calls{slotStatus(c.caller - 16, "1"), kShown, kRefreshWordFlash}));
    EXPECT_TRUE(unloaded());
}

// List 9 has no file at all and is expected to behave like the empty list 2: two black ticks, then
// "1". Callers 16 and 27 are the two ends of the slot range.
INSTANTIATE_TEST_SUITE_P(Lists, WordFlash,
                         ::testing::Values(FlashCase{"threeWords", 1, {"UNO", "DUE", "TRE"}, 16},
                                           FlashCase{"oneWordLastSlot", 3, {"SOLO"}, 27},
                                           FlashCase{"emptyList", 2, {}, 20},
                                           FlashCase{"missingList", 9, {}, 21}),
                         [](const auto& info) { return std::string(info.param.name); });

// The moments cover the wait for the start, the black lead-in, a word on screen and the black
// after it. The list has three words and would finish at tick 8, so 7 is the last tick after which
// Space can still stop it.
TEST_F(ReadingScreen, SpaceStopsTheFlashingWithZeroAtAnyMoment) {
    // Ticks before Space; -1: before the start timer has fired.
    for (int ticks : {-1, 0, 1, 2, 3, 4, 7}) {
        SCOPED_TRACE(ticks);
        record.calls.clear();
        frmPosterLowVision* w = ticks < 0 ? open(frmPosterLowVision::kWordFlashTest, 18, 0.1, 1)
                                          : started(frmPosterLowVision::kWordFlashTest, 18, 0.1, 1);
        for (int i = 0; i < ticks; ++i) {
            flashTick();
        }
        ASSERT_TRUE(record.calls.empty());
        QTest::keyClick(w, Qt::Key_Space);
        EXPECT_EQ(record.calls, (Calls{slotStatus(2, "0"), kShown, kRefreshWordFlash}));
        // Has to come before unloaded(), which delivers the deletion and leaves w dangling.
        EXPECT_FALSE(w->TimerBrisvue->isActive());
        EXPECT_TRUE(unloaded());
    }
}

// Covers both tests, waiting and running, including a word on screen at tick 3. Caller 40 has no
// box or slot, yet Escape still leads back to the record, since it needs no destination.
TEST_F(ReadingScreen, EscapeReturnsToTheRecordWritingAndRefreshingNothing) {
    struct Case {
        int test;
        int caller;
        bool start;
        int ticks;
    };
    for (const Case& c : {Case{11, 12, false, 0}, Case{11, 15, true, 0}, Case{12, 16, false, 0},
                          Case{12, 27, true, 3}, Case{11, 40, true, 0}}) {
        // Joins both numbers into one label: test 12 with caller 27 reads 1227.
        SCOPED_TRACE(c.test * 100 + c.caller);
        record.calls.clear();
        frmPosterLowVision* w = c.start ? started(c.test, c.caller, 0.1, 1) : open(c.test, c.caller, 0.1, 1);
        for (int i = 0; i < c.ticks; ++i) {
            flashTick();
        }
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_EQ(record.calls, Calls{kShown});
        EXPECT_TRUE(unloaded());
    }
}

// Rows count from 1 with the smallest size first, so Up enlarges and Down reduces. The steps press
// once past each end, and Left must change nothing.
TEST_F(ReadingScreen, TheArrowsStepThroughTheSeriesAndStopAtBothEnds) {
    // Target 0.1: 3, 5, 7 and 7.3 mm, drawn 11, 18, 25 and 26 pixels high.
    frmPosterLowVision* w = started(frmPosterLowVision::kSentenceTest, 12, 0.1);
    // The leading 0 is a filler that lets the row number index the array directly.
    const int heights[] = {0, 11, 18, 25, 26};
    struct Step {
        Qt::Key key;
        int row;
    };
    for (const Step& s :
         {Step{Qt::Key_Down, 1}, Step{Qt::Key_Up, 2}, Step{Qt::Key_Up, 3}, Step{Qt::Key_Up, 4},
          Step{Qt::Key_Up, 4}, Step{Qt::Key_Down, 3}, Step{Qt::Key_Left, 3}, Step{Qt::Key_Down, 2},
          Step{Qt::Key_Down, 1}, Step{Qt::Key_Down, 1}}) {
        QTest::keyClick(w, s.key);
        EXPECT_EQ(w->currentIndex(), s.row);
        const QRect ink = PixelProbe::inkBounds(w->picFlash->image(), kBlack);
        EXPECT_EQ(ink.height(), heights[s.row]) << s.row;
        // The sentence is "HOH", and its three letters together measure three times their height,
        // 33 pixels for row 1. A wrong width would show a stretched or cut drawing even where the
        // height is right.
        EXPECT_EQ(ink.width(), 3 * heights[s.row]) << s.row;
    }
    EXPECT_TRUE(record.calls.empty());
}

// One acuity written back. The row reached is one more than the number of Up presses, and the box
// is the caller less 12, so caller 14 with one press writes row 2 into box 2.
struct AcuityCase {
    const char* name;
    int caller;
    int ups;
    bool comma;
    QString text;
};

class SentenceResult : public ReadingScreen, public ::testing::WithParamInterface<AcuityCase> {};

// The acuity is 0.73 divided by the row's size in mm. Row 1 at 3 mm gives 0.2433, written as 0.24;
// row 3 at 7 mm gives 0.104, written as 0.1 without a trailing zero.
TEST_P(SentenceResult, SpaceWritesTheRowsAcuityToTwoDecimalsAndRefreshes) {
    const AcuityCase& c = GetParam();
    // Set before the window opens and kept to the end of the test, because the text written at
    // Space takes its decimal sign from the locale in force.
    ScopedLocale locale(c.comma ? commaLocale() : dotLocale());
    frmPosterLowVision* w = started(frmPosterLowVision::kSentenceTest, c.caller, 0.1);
    for (int i = 0; i < c.ups; ++i) {
        QTest::keyClick(w, Qt::Key_Up);
    }
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(record.calls, (Calls{boxText(c.caller - 12, c.text), kShown, kRefreshSentences}));
    EXPECT_TRUE(unloaded());
}

INSTANTIATE_TEST_SUITE_P(Rows, SentenceResult,
                         ::testing::Values(AcuityCase{"firstRowDot", 12, 0, false, "0.24"},
                                           AcuityCase{"firstRowComma", 12, 0, true, "0,24"},
                                           // 0.73 / 5 = 0.146 gives 0.15.
                                           AcuityCase{"secondRowThirdBox", 14, 1, false, "0.15"},
                                           AcuityCase{"secondRowComma", 14, 1, true, "0,15"},
                                           AcuityCase{"thirdRowLastBox", 15, 2, true, "0,1"},
                                           AcuityCase{"targetRow", 13, 3, false, "0.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The codes lie just outside the known range on both sides, plus zero and a negative one. A result
// without a destination must not close the window, or the examiner would lose it unnoticed.
TEST_F(ReadingScreen, ACallerCodeWithoutABoxWritesNothingAndTheScreenStays) {
    for (int caller : {11, 28, 0, -12}) {
        SCOPED_TRACE(caller);
        frmPosterLowVision* w = started(frmPosterLowVision::kSentenceTest, caller, 0.1);
        QTest::keyClick(w, Qt::Key_Space);
        EXPECT_TRUE(record.calls.empty());
        EXPECT_FALSE(unloaded());
        EXPECT_TRUE(w->isVisible());
        // Space left the window open, so Escape closes it before the next code opens a fresh one.
        // Escape itself records a show call, which is why the list is cleared afterwards.
        QTest::keyClick(w, Qt::Key_Escape);
        ASSERT_TRUE(unloaded());
        record.calls.clear();
    }
    // A whole list run through for a code without a slot: the flashing ends and the screen stays.
    frmPosterLowVision* w = started(frmPosterLowVision::kWordFlashTest, 28, 0.1, 3);
    // The one-word list ends at tick 4. The further ticks check that nothing is written late and
    // that the window does not close.
    for (int tick = 0; tick < 8; ++tick) {
        flashTick();
    }
    EXPECT_TRUE(record.calls.empty());
    EXPECT_FALSE(unloaded());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(ReadingScreen, KeysOfTheSentenceTestWaitForItsStart) {
    frmPosterLowVision* w = open(frmPosterLowVision::kSentenceTest, 12, 0.1);
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Space}) {
        QTest::keyClick(w, key);
    }
    // Index 0 means not started; the start sets it to 1.
    EXPECT_EQ(w->currentIndex(), 0);
    EXPECT_TRUE(record.calls.empty());
    EXPECT_TRUE(box->shown().empty());
    EXPECT_FALSE(unloaded());
}

TEST_F(ReadingScreen, ASeriesWithoutRowsTakesNoSpace) {
    // 0.25: the largest size 2.92 mm is under the first size.
    frmPosterLowVision* w = started(frmPosterLowVision::kSentenceTest, 12, 0.25);
    // Makes sure the series really is empty, as the rest of the test would mean nothing otherwise.
    ASSERT_EQ(w->sentenceTest()->ProgressionItems()->count(), 0);
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Space, Qt::Key_Down, Qt::Key_Space}) {
        QTest::keyClick(w, key);
    }
    // The index is 1 although row 1 does not exist, so it is no proof of a row: the count has to
    // be checked before a row is read.
    EXPECT_EQ(w->currentIndex(), 1);
    EXPECT_TRUE(record.calls.empty());
    EXPECT_TRUE(box->shown().empty());
    EXPECT_FALSE(unloaded());
}

TEST_F(ReadingScreen, WithoutASentenceThatFitsTheScreenStaysBlackAndTheRowsStillCount) {
    // The sentence from the set-up would fit, so it is removed first and the long one is the sole
    // candidate.
    configSql("DELETE FROM tblLowVisionQySentence");
    sentences({{"una frase troppo lunga per questo schermo di prova"}});
    frmPosterLowVision* w = started(frmPosterLowVision::kSentenceTest, 13, 0.05);
    ASSERT_TRUE(w->sentenceTest()->Sentence().isEmpty());
    QTest::keyClick(w, Qt::Key_Up);
    QTest::keyClick(w, Qt::Key_Up);
    EXPECT_EQ(w->currentIndex(), 3);
    EXPECT_EQ(inkOf(w->picFlash->image()), 0);
    QTest::keyClick(w, Qt::Key_Space);
    // Row 3: 7 mm, 0.73 / 7 = 0.104...
    EXPECT_EQ(record.calls, (Calls{boxText(1, "0.1"), kShown, kRefreshSentences}));
}

// Sizes come from dividing 0.73 by the target, so zero or less yields no usable size. The refusal
// happens at the start timer: one message, then back to the record with no result written.
TEST_F(ReadingScreen, ATargetOfZeroOrLessStartsNoTest) {
    struct Case {
        int test;
        double target;
    };
    for (const Case& c : {Case{11, 0}, Case{12, 0}, Case{11, -0.1}, Case{12, -2}}) {
        SCOPED_TRACE(c.test * 100 + c.target);
        record.calls.clear();
        box->clear();
        frmPosterLowVision* w = started(c.test, c.test == 11 ? 12 : 16, c.target, 1);
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(1760));
        EXPECT_EQ(box->shown()[0].title, "Veltrix");
        EXPECT_EQ(box->shown()[0].buttons, 64);
        EXPECT_EQ(record.calls, Calls{kShown});
        // The timer is read while the window still exists; the next line may delete it.
        EXPECT_FALSE(w->TimerIniTest->isActive());
        EXPECT_TRUE(unloaded());
    }
}

// A list the screen cannot show is refused before any word flashes: the examiner reads which file and why,
// and is back in the record with nothing written. Whatever the file holds, the screen never stalls on it.
TEST_F(ReadingScreen, AListTheScreenCannotShowIsRefusedNamingTheFile) {
    // The message shows the path in the platform's own notation, so the expected text is built the
    // same way.
    const QString path = QDir::toNativeSeparators(folder.path() + "/brisvuedata/BV_TEST_IT_4.txt");
    const QString codePage = GetLabel(2151).arg(path, "Windows-1252");
    // The UTF-16 entries state their length because they contain zero bytes, at which a plain
    // string would end. The literals are split after some hex escapes because a following "c" or
    // "a" would be read as another hex digit. For the long word the message quotes its first 40
    // letters and an ellipsis.
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"UTF-8", "casa\tperch\xC3\xA9\r\n", codePage},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "casa\tmare\r\n",
         codePage},
        {"UTF-16 with its mark",
         QByteArray("\xFF\xFE"
                    "c\0a\0s\0a\0",
                    10),
         codePage},
        {"UTF-16 without a mark", QByteArray("c\0a\0s\0a\0\t\0m\0a\0r\0e\0", 18), codePage},
        {"UTF-16, big end first", QByteArray("\xFE\xFF\0c\0a\0s\0a", 10), codePage},
        {"a word of 200 KB", "casa\t" + QByteArray(200 * 1024, 'a') + "\tmare",
         GetLabel(2152).arg(path, QString(40, 'a') + QChar(0x2026))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wordList("BV_TEST_IT_4.txt", c.bytes);
        record.calls.clear();
        box->clear();
        // Caller 19 has a valid slot, 3, so the missing status write comes from the refusal and
        // not from the caller code.
        frmPosterLowVision* w = started(frmPosterLowVision::kWordFlashTest, 19, 0.1, 4);
        // A list taken all the same flashes its words, the long one too, and stops at Space.
        for (int tick = 1; tick <= 6 && !unloaded(); ++tick) {
            flashTick();
        }
        if (!unloaded()) {
            QTest::keyClick(w, Qt::Key_Space);
        }
        EXPECT_TRUE(unloaded());
        EXPECT_EQ(record.calls, Calls{kShown});
        // Every case is tried, whichever fails.
        EXPECT_EQ(box->shown().size(), 1u);
        if (!box->shown().empty()) {
            EXPECT_EQ(box->shown()[0].prompt, c.message);
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbExclamation);
            EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        }
    }
}

TEST_F(ReadingScreen, AListInItsCodePageShowsItsAccentedWords) {
    // In Windows-1252 the bytes E9 and C9 are é and É. Neither is valid UTF-8 where it stands, so
    // the list must be accepted in its code page.
    wordList("BV_TEST_IT_4.txt", "perch\xE9\t\xC9T\xC9\r\n");
    frmPosterLowVision* w = started(frmPosterLowVision::kWordFlashTest, 19, 0.1, 4);
    ASSERT_NE(w->wordFlashTest(), nullptr);
    EXPECT_EQ(w->wordFlashTest()->words(),
              QStringList({QString::fromUtf8("perché"), QString::fromUtf8("ÉTÉ")}));
    // Tick 5 shows word 2. Two words would end at tick 6, so the Space that follows still
    // interrupts the run and writes "0".
    for (int tick = 1; tick <= 5; ++tick) {
        flashTick();
    }
    EXPECT_EQ(w->picFlash->image(), drawn(QString::fromUtf8("ÉTÉ"), 7.3));
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(record.calls, (Calls{slotStatus(3, "0"), kShown, kRefreshWordFlash}));
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(ReadingScreen, ClearPosterRemovesTheKeptDrawing) {
    frmPosterLowVision* w = started(frmPosterLowVision::kSentenceTest, 12, 0.1);
    // Requires a drawing to be there first; on a picture already black the checks below would pass
    // without ClearPoster doing anything.
    ASSERT_GT(inkOf(w->picFlash->image()), 0);
    w->ClearPoster();
    EXPECT_TRUE(w->picFlash->picture().isNull());
    EXPECT_EQ(inkOf(w->picFlash->image()), 0);
}

}  // namespace
