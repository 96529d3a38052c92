/*
 * Runs a low-vision test in a black full-screen window, either sentences in rows of different
 * acuity or words flashed one after another, and hands the result to the record window. Showing
 * the window loads it and starts a short delay, after which TimerIniTest_Timer checks the target
 * acuity and starts the test named by runningTest_, so the opener must have set its choices by
 * then. Keys drive the sentence test, and a second timer drives the flashing. Both finish in
 * ReturnLowVisionResult, while Escape or closing the window goes back to the record without a
 * result.
 */
#include "screens/frmposterlowvision.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QScopedValueRollback>
#include <QTimer>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/resulttarget.h"
#include "core/resulttargets.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "screens/ctestbrisvue.h"
#include "screens/ctestqysimulator.h"

namespace {

constexpr int32_t kEscape = 27;
constexpr int32_t kUp = 38;
constexpr int32_t kDown = 40;
constexpr int32_t kSpace = 32;
// Also stands for the space bar, which keyPressEvent recognises by its text instead.
constexpr int32_t kNoKey = 0;

// A caller number holds both the kind of test and the place its result goes to. The place is the
// distance from the first number of the range: 12 to 15 give fields 0 to 3, and 16 to 27 give
// slots 0 to 11.
constexpr int32_t kFirstSentenceCaller = 12;
constexpr int32_t kLastSentenceCaller = 15;
constexpr int32_t kFirstWordFlashCaller = 16;
constexpr int32_t kLastWordFlashCaller = 27;

constexpr int kStartDelayMs = 500;
// The length of one phase, shown or hidden, so a new word appears every 500 ms.
constexpr int kFlashPhaseMs = 250;

// Message: the target acuity is not above zero, so no letter size follows from it.
constexpr int32_t kLabelNoTargetAcuity = 1760;
constexpr int32_t kLabelMessageTitle = 12;

const QString kRecordWindow = QStringLiteral("frmLowVision");

int32_t keyCodeOf(const QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            return kEscape;
        case Qt::Key_Up:
            return kUp;
        case Qt::Key_Down:
            return kDown;
        default:
            return kNoKey;
    }
}

}  // namespace

frmPosterLowVision::frmPosterLowVision() {
    setObjectName(QStringLiteral("frmPosterLowVision"));
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QString());
    setWindowState(Qt::WindowMaximized);
    setAutoFillBackground(true);
    // The window takes every key itself: picFlash never holds the focus.
    setFocusPolicy(Qt::StrongFocus);

    picFlash = new PictureSurface(this);
    picFlash->setObjectName(QStringLiteral("picFlash"));
    picFlash->setFocusPolicy(Qt::NoFocus);

    TimerIniTest = new QTimer(this);
    TimerIniTest->setObjectName(QStringLiteral("TimerIniTest"));
    // The timer repeats, so the code that starts or refuses a test has to stop it.
    TimerIniTest->setInterval(kStartDelayMs);
    TimerBrisvue = new QTimer(this);
    TimerBrisvue->setObjectName(QStringLiteral("TimerBrisvue"));
    connect(TimerIniTest, &QTimer::timeout, this, guarded([this] { TimerIniTest_Timer(); }));
    connect(TimerBrisvue, &QTimer::timeout, this, guarded([this] { TimerBrisvue_Timer(); }));
}

frmPosterLowVision::~frmPosterLowVision() = default;

void frmPosterLowVision::load() {
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setWindowState(windowState() | Qt::WindowMaximized);
    picFlash->setBackColor(0x000000);
    picFlash->Cls();
    if (gAppOptions) {
        CCalibrationOptions& calibration = gAppOptions->Calibration();
        calibration.setSelectedTestResolutionMode(0);
        calibration.SwapOptions();
    }
    // Set near the end, so that a load that fails earlier is tried again at the next show. Keys
    // are ignored until then.
    loaded_ = true;
    TimerIniTest->start();
}

// Runs at every show and every activation, so it may only do things that can be repeated without
// harm to a running test.
void frmPosterLowVision::activate() {
    picFlash->setGeometry(0, 0, width(), height());
    picFlash->setScaleMode(PictureSurface::ScaleMode::Pixels);
}

void frmPosterLowVision::showEvent(QShowEvent* event) {
    // A window that is merely shown again keeps its running test, and a show that arrives during
    // unloading must not start a new one.
    if (!loaded_ && !unloading_) {
        guard::run([this] { load(); });
    }
    QWidget::showEvent(event);
    // Offscreen and under some window managers a shown window never becomes the active one.
    guard::run([this] { activate(); });
    setFocus();
}

void frmPosterLowVision::changeEvent(QEvent* event) {
    // The same event also reports the loss of activation, which needs no action.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        guard::run([this] { activate(); });
    }
    QWidget::changeEvent(event);
}

void frmPosterLowVision::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Maximising arrives after the show: the picture keeps covering the window.
    picFlash->setGeometry(0, 0, width(), height());
}

void frmPosterLowVision::closeEvent(QCloseEvent* event) {
    // Closed from outside (the window manager): the same way out as Escape.
    if (loaded_ && !unloading_) {
        guard::run([this] { leaveToRecord(); });
    }
    event->accept();
}

void frmPosterLowVision::ClearPoster() {
    guard::run([this] { picFlash->setPicture(QImage()); });
}

void frmPosterLowVision::TimerIniTest_Timer() {
    // Without a known test the timer keeps running, and a test chosen later is picked up at the
    // next tick.
    if (runningTest_ != kSentenceTest && runningTest_ != kWordFlashTest) {
        return;
    }
    if (!targetUsable()) {
        // Stopped before the message, since timers go on firing while a message box is open and
        // would open another one.
        TimerIniTest->stop();
        MsgBox(GetLabel(kLabelNoTargetAcuity), vbmsg::vbInformation, GetLabel(kLabelMessageTitle));
        leaveToRecord();
        return;
    }
    if (runningTest_ == kSentenceTest) {
        StartSentenceTest();
    } else {
        StartBrisvueTest();
    }
}

bool frmPosterLowVision::targetUsable() const {
    return targetVisus_ > 0;
}

void frmPosterLowVision::StartSentenceTest() {
    // Rows count from 1, and the keys keep the index between 1 and the number of rows.
    currentIndex_ = 1;
    sentenceTest_ = std::make_unique<CTestQySimulator>();
    sentenceTest_->setTargetVisus(targetVisus_);
    // The timer goes first: a failing preparation must not be tried again at every tick.
    TimerIniTest->stop();
    sentenceTest_->PrepareTest(*picFlash);
    if (!sentenceTest_->Sentence().isEmpty()) {
        sentenceTest_->printSentence(*picFlash, 1);
    }
}

void frmPosterLowVision::StartBrisvueTest() {
    wordFlashTest_ = std::make_unique<CTestBrisvue>();
    wordFlashTest_->setTargetVisus(targetVisus_);
    TimerIniTest->stop();
    wordFlashTest_->PrepareTest(*picFlash, brisvueFileIndex_);
    if (!wordFlashTest_->refusal().isEmpty()) {
        // No test ran, so the record gets no result.
        MsgBox(wordFlashTest_->refusal(), vbmsg::vbOKOnly | vbmsg::vbExclamation,
               GetLabel(kLabelMessageTitle));
        // Leaving releases wordFlashTest_, so its refusal text has to be shown before this and the
        // object must not be touched afterwards.
        leaveToRecord();
        return;
    }
    wordShown_ = false;
    firstTick_ = true;
    TimerBrisvue->setInterval(kFlashPhaseMs);
    TimerBrisvue->start();
}

// Shows and hides by turns, one phase a tick. Three words, starting at index 1, are shown at ticks
// 1, 3 and 5 and hidden at ticks 2, 4 and 6, and the sixth tick ends the test after 1.5 seconds.
void frmPosterLowVision::TimerBrisvue_Timer() {
    if (!wordFlashTest_) {
        return;
    }
    const int32_t count = int32_t(wordFlashTest_->words().size());
    if (!wordShown_) {
        if (firstTick_) {
            // The first tick prints the word at the present index. Without the flag the index
            // would move on first and the first word would be skipped.
            wordFlashTest_->printWord(*picFlash, currentIndex_);
            picFlash->show();
            firstTick_ = false;
        } else if (currentIndex_ + 1 <= count) {
            ++currentIndex_;
            wordFlashTest_->printWord(*picFlash, currentIndex_);
            picFlash->show();
        }
        wordShown_ = true;
        return;
    }
    picFlash->hide();
    wordShown_ = false;
    // Tested only after hiding, so the last word stays visible for its full phase. A result of 1
    // means the series ran to its end.
    if (currentIndex_ == count) {
        result_ = 1;
        ReturnLowVisionResult();
    }
}

void frmPosterLowVision::keyPressEvent(QKeyEvent* event) {
    const int32_t keyCode = keyCodeOf(event);
    // Space is told by the text it types and the other keys by their key codes. A key that is
    // neither goes on to the base class.
    const bool space = event->text() == QLatin1String(" ");
    if (keyCode == kNoKey && !space) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (keyCode != kNoKey) {
        guard::run([&] { keyDown(keyCode); });
    }
    if (space && loaded_) {
        guard::run([&] { keyPress(kSpace); });
    }
}

void frmPosterLowVision::keyDown(int32_t keyCode) {
    if (!loaded_) {
        return;
    }
    if (keyCode == kEscape) {
        leaveToRecord();
        return;
    }
    // Before the start timer has fired there is no series to move through.
    if (runningTest_ != kSentenceTest || !sentenceTest_) {
        return;
    }
    const int32_t rows = sentenceTest_->ProgressionItems()->count();
    // Up moves to a higher row number and Down to a lower one, without wrapping: in a series of 10
    // rows, Up on row 10 and Down on row 1 do nothing.
    if (keyCode == kUp && currentIndex_ + 1 <= rows) {
        sentenceRow(currentIndex_ + 1);
    } else if (keyCode == kDown && currentIndex_ - 1 >= 1) {
        sentenceRow(currentIndex_ - 1);
    }
}

void frmPosterLowVision::sentenceRow(int32_t index) {
    currentIndex_ = index;
    sentenceTest_->printSentence(*picFlash, currentIndex_);
}

void frmPosterLowVision::keyPress(int32_t charCode) {
    if (charCode != kSpace) {
        return;
    }
    if (runningTest_ == kSentenceTest) {
        // No series yet, or none at all: there is no row whose acuity could be taken.
        if (!sentenceTest_) {
            return;
        }
        const auto rows = sentenceTest_->ProgressionItems();
        if (currentIndex_ < 1 || currentIndex_ > rows->count()) {
            return;
        }
        // The result is the acuity of the row on screen, so the examiner moves to the last row
        // read before pressing space.
        result_ = rows->item(currentIndex_)->Visus();
        ReturnLowVisionResult();
    } else if (runningTest_ == kWordFlashTest) {
        // The examiner stopped the flashing, also before the first word.
        result_ = 0;
        ReturnLowVisionResult();
    }
}

// Caller 14 with an acuity of 0.398 writes 0.4 to field 2 of the sentence fields, and caller 20
// writes 1 or 0 to slot 4. A number outside both ranges has no place for a result, and the window
// then stays open.
void frmPosterLowVision::ReturnLowVisionResult() {
    const bool sentence = formCaller_ >= kFirstSentenceCaller && formCaller_ <= kLastSentenceCaller;
    const bool wordFlash = formCaller_ >= kFirstWordFlashCaller && formCaller_ <= kLastWordFlashCaller;
    if (!sentence && !wordFlash) {
        return;
    }
    ResultTarget* record = ResultTargets::find(kRecordWindow);
    // Without a record window the result is dropped, but this window still closes.
    if (record) {
        if (sentence) {
            record->setFieldText(QStringLiteral("txtQy4_av"), formCaller_ - kFirstSentenceCaller,
                                 vb::CStr(vb::Round(result_, 2)));
        } else {
            record->setSlotStatus(formCaller_ - kFirstWordFlashCaller, vb::CStr(result_));
        }
    }
    unloadWindow();
    // Found again: writing the result may have unloaded the record.
    record = ResultTargets::find(kRecordWindow);
    if (record) {
        // The record is visible again before it is told to refresh. The kind of refresh depends on
        // a local flag, not on members of the window just unloaded.
        record->showAgain();
        record->followUp(sentence ? ResultTarget::FollowUp::RefreshSentenceTests
                                  : ResultTarget::FollowUp::RefreshWordFlash);
    }
}

// The way out without a result: nothing is written to the record, and no follow-up is asked of it.
void frmPosterLowVision::leaveToRecord() {
    unloadWindow();
    if (ResultTarget* record = ResultTargets::find(kRecordWindow)) {
        record->showAgain();
    }
}

void frmPosterLowVision::unloadWindow() {
    // The old value is written back when the function ends, so the object has to be still alive
    // after FormRegistry::unload returns.
    const QScopedValueRollback<bool> unloading(unloading_, true);
    // Both timers stop before the tests are released, so no later tick can reach a test that is
    // gone.
    TimerIniTest->stop();
    TimerBrisvue->stop();
    loaded_ = false;
    sentenceTest_.reset();
    wordFlashTest_.reset();
    FormRegistry::unload(this);
}
