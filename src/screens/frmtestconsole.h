#pragma once

#include <QDialog>
#include <cstdint>

#include "core/callerwindow.h"
#include "core/resulttarget.h"
#include "platform/controlarray.h"

class LogicalScrollBar;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class frmPoster;

// The examiner's window for a test run on two monitors: it offers the tests that suit the calling field,
// turns the test monitor to the test's orientation, runs the chart window there, mirrors its own panel of
// test controls onto it and returns the result typed or written into txtResult to the caller's field.
// It takes the chart window's write-back as the result target "frmTestConsole".
class frmTestConsole : public QDialog, public ResultTarget, public CallerWindow {
    Q_OBJECT
    // By name, so that the record windows set it through the window registry.
    Q_PROPERTY(int FormCaller READ FormCaller WRITE setFormCaller)

public:
    frmTestConsole();
    ~frmTestConsole() override;

    int32_t FormCaller() const { return formCaller_; }
    void setFormCaller(int32_t code) { formCaller_ = code; }
    // How the record windows start it, through the window registry.
    void setFormCaller(int16_t code) override { formCaller_ = code; }
    void showTestWindow() override;

    // Unloads the chart window and brings the console back to Idle; harmless when no test runs.
    void cmdStop_Click();
    // Shows on the panel the controls that the running test uses.
    void ViewRunningTestOptions();

    // State that the tests read.
    bool copying() const { return copying_; }
    int32_t runningTestIndex() const { return testIndex_; }

    QLabel* lblExecutionTest;
    QComboBox* cboTest;
    QPushButton* cmdRun;
    QPushButton* cmdStop;
    QLabel* lblTestResult;
    QLineEdit* txtResult;
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};
    QWidget* picOptions;
    QLabel* lblSize;
    LogicalScrollBar* scrollSize;
    QLabel* lblContrast;
    QScrollBar* scrollContrast;
    QLabel* lblContrastValue;
    QCheckBox* chkInvert;
    QCheckBox* chkCursor;
    QCheckBox* chkMask;
    ControlArray<QPushButton> optOpto{QStringLiteral("optOpto")};
    QLabel* lblNumLettersForRow;
    QComboBox* cboNumLettersForRow;
    QLabel* lblNumRows;
    QComboBox* cboNumRows;

    // ResultTarget: the chart window writes txtResult and then asks for the stop.
    void setFieldText(const QString& field, int32_t index, const QString& text) override;
    void setSlotStatus(int32_t slot, const QString& status) override;
    void showAgain() override;
    void followUp(FollowUp step) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void connectControls();
    void load();
    void SetCaptions(int32_t languageId);
    void FillTestCombo();
    void cmdRun_Click();
    void confirm();
    void cancel();
    // Makes the calibration set of the test's orientation current, turning the test monitor when it has the
    // other shape. A refused turn leaves the set of the shape the monitor has, and gives the refusal's code
    // (0 when nothing was refused).
    int32_t SelectTestResolution(int32_t index);
    // The test monitor's orientation and the calibration set in use, as Run found them.
    struct TestMonitorShape {
        int32_t monitor;
        int32_t calibration;
    };
    TestMonitorShape testMonitorShape() const;
    void restoreTestMonitorShape(const TestMonitorShape& shape);
    // Whether the test's chart fits the test monitor as it stands, in the calibration set now current.
    bool fitsAsItStands(int32_t index);
    // Why the test does not run and where its orientation is chosen; offers the dual-monitor dialog.
    void reportTurnNeeded(int32_t index, int32_t result);
    void showDualMonitorDialog();
    void ShowChartOnTestMonitor();
    void CopyChartControls();
    void ReturnResultToCaller();
    void setRunning(bool running);
    void unloadConsole();
    void showCaller();
    frmPoster* chart();

    int32_t formCaller_ = 0;
    bool copying_ = false;
    int32_t testIndex_ = -1;
    bool loaded_ = false;
    bool unloading_ = false;
};
