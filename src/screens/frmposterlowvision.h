#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

class CTestBrisvue;
class CTestQySimulator;
class PictureSurface;
class QTimer;

// The low-vision reading screen: full screen, white letters on black, one of the low-vision record's two
// reading tests (11 the sentence test, 12 the word-flash test), then the outcome written back into the
// record and the record shown again. The caller sets the four properties on a fresh window and shows it;
// the properties are Qt properties too, so a window that cannot include this one can set them by name.
class frmPosterLowVision : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int RunningTest READ RunningTest WRITE setRunningTest)
    Q_PROPERTY(int FormCaller READ FormCaller WRITE setFormCaller)
    Q_PROPERTY(double TargetVisus READ TargetVisus WRITE setTargetVisus)
    Q_PROPERTY(int BrisvueFileIndex READ BrisvueFileIndex WRITE setBrisvueFileIndex)

public:
    static constexpr int32_t kSentenceTest = 11;
    static constexpr int32_t kWordFlashTest = 12;

    frmPosterLowVision();
    ~frmPosterLowVision() override;

    int32_t RunningTest() const { return runningTest_; }
    void setRunningTest(int32_t test) { runningTest_ = test; }
    // 12 to 15 the sentence-test boxes txtQy4_av(0 to 3), 16 to 27 the word-flash slots 0 to 11.
    int32_t FormCaller() const { return formCaller_; }
    void setFormCaller(int32_t code) { formCaller_ = code; }
    double TargetVisus() const { return targetVisus_; }
    void setTargetVisus(double visus) { targetVisus_ = visus; }
    int32_t BrisvueFileIndex() const { return brisvueFileIndex_; }
    void setBrisvueFileIndex(int32_t index) { brisvueFileIndex_ = index; }

    // Removes the kept drawing of picFlash and erases it.
    void ClearPoster();

    // State the tests read: the row shown (sentence test) or the word last drawn (word-flash test), and the
    // test objects, null until their test has started.
    int32_t currentIndex() const { return currentIndex_; }
    const CTestQySimulator* sentenceTest() const { return sentenceTest_.get(); }
    const CTestBrisvue* wordFlashTest() const { return wordFlashTest_.get(); }

    PictureSurface* picFlash;
    QTimer* TimerIniTest;
    QTimer* TimerBrisvue;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void activate();
    void TimerIniTest_Timer();
    void TimerBrisvue_Timer();
    // False, after its message, when the target acuity cannot size a test.
    bool targetUsable() const;
    void StartSentenceTest();
    void StartBrisvueTest();
    void keyDown(int32_t keyCode);
    void keyPress(int32_t charCode);
    void sentenceRow(int32_t index);
    void ReturnLowVisionResult();
    // Unloads the window and shows the low-vision record again, nothing written.
    void leaveToRecord();
    // Stops the timers, drops the test objects, hides the window and lets the registry delete it.
    void unloadWindow();

    int32_t runningTest_ = 0;
    int32_t formCaller_ = 0;
    double targetVisus_ = 0;
    int32_t brisvueFileIndex_ = 0;
    int32_t currentIndex_ = 0;
    double result_ = 0;
    bool wordShown_ = false;
    bool firstTick_ = false;
    bool loaded_ = false;
    bool unloading_ = false;
    std::unique_ptr<CTestQySimulator> sentenceTest_;
    std::unique_ptr<CTestBrisvue> wordFlashTest_;
};
