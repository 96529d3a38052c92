#include "screens/frmtestconsole.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <memory>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/resulttargets.h"
#include "platform/caption.h"
#include "platform/dialogowner.h"
#include "platform/dialogwindow.h"
#include "platform/displaymodecontrol.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/logicalscrollbar.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "screens/callerreturn.h"
#include "screens/callertests.h"
#include "screens/chartcontrols.h"
#include "screens/frmposter.h"
#include "screens/runningtestcontrols.h"
#include "settings/cmonitor.h"
#include "settings/cmonitors.h"
#include "settings/mmonitors.h"
#include "settings/testmonitorplacement.h"

namespace {

constexpr const char* kDesignName = "frmTestConsole";
constexpr const char* kExamination = "frmExamination";
constexpr const char* kLowVision = "frmLowVision";

constexpr int32_t kLabelInvalid = 169;
constexpr int32_t kLabelInvalidTitle = 170;
constexpr int32_t kLabelExecutionTest = 246;
constexpr int32_t kLabelTestResult = 312;
constexpr int32_t kLabelTitle = 313;
constexpr int32_t kLabelMessageTitle = 12;
// The captions that name where each test's orientation is chosen: the menu, its item, the dialog, its frame
// and the test's own row.
constexpr int32_t kLabelSettingsMenu = 37;
constexpr int32_t kLabelCalibrationItem = 38;
constexpr int32_t kLabelDualMonitorWindow = 316;
constexpr int32_t kLabelOrientationFrame = 317;
constexpr int32_t kLabelFirstTestName = 13;
constexpr int32_t kLabelBlindSpotName = 160;
constexpr int32_t kLabelAstigmaticName = 161;
constexpr int32_t kLabelNotTurned = 1211;
constexpr int32_t kLabelWantsPortrait = 1990;
constexpr int32_t kLabelWantsLandscape = 1991;
constexpr int32_t kLabelOrientationChosenIn = 1992;
constexpr int32_t kLabelOpenDualMonitorNow = 2281;

constexpr const char* kDualMonitorDialog = "frmDualMonitorConfig";

constexpr int32_t kEtdrsIndex = 1;

// The chart window's caller code that sends its result back here.
constexpr int32_t kConsoleCaller = 0;

// The orientation of a test by its index: 0 landscape, 1 portrait.
int32_t resolutionMode(int32_t index) {
    CAppOptions& o = *gAppOptions;
    switch (index) {
        case 0:
            return o.LogMar().ResolutionMode();
        case 1:
            return o.Etdrs().ResolutionMode();
        case 2:
            return o.Flag().ResolutionMode();
        case 3:
            return o.DualColor().ResolutionMode();
        case 4:
            return o.PelliRobson().ResolutionMode();
        case 5:
            return o.Mars().ResolutionMode();
        case 6:
            return o.Binocular().ResolutionMode();
        case 7:
            return o.BlindSpot().ResolutionMode();
        case 8:
            return o.Astigmatic().ResolutionMode();
        default:
            return Landscape;
    }
}

// Whether the monitor shows the orientation's shape already, judged by its geometry, which is known also
// where the platform offers no control over display modes.
bool hasShape(const cMonitor& monitor, int32_t mode) {
    if (mode == Landscape) {
        return monitor.Width() >= monitor.Height();
    }
    if (mode == Portrait) {
        return monitor.Height() >= monitor.Width();
    }
    return false;
}

// Keeps a control's place in the layout while it is hidden, so the panel does not shift between tests.
void keepPlace(QWidget* w) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

}  // namespace

frmTestConsole::frmTestConsole() {
    setObjectName(QString::fromLatin1(kDesignName));
    closeButtonOnly(this);
    buildControls();
    connectControls();
}

frmTestConsole::~frmTestConsole() {
    releaseDialogs(this);
    ResultTargets::withdraw(QString::fromLatin1(kDesignName), this);
}

void frmTestConsole::buildControls() {
    lblExecutionTest = new QLabel(this);
    lblExecutionTest->setObjectName(QStringLiteral("lblExecutionTest"));
    cboTest = new QComboBox(this);
    cboTest->setObjectName(QStringLiteral("cboTest"));
    cboTest->setMinimumWidth(220);
    cmdRun = new QPushButton(QStringLiteral("Run"), this);
    cmdRun->setObjectName(QStringLiteral("cmdRun"));
    cmdStop = new QPushButton(QStringLiteral("stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setEnabled(false);
    lblTestResult = new QLabel(this);
    lblTestResult->setObjectName(QStringLiteral("lblTestResult"));
    txtResult = new QLineEdit(this);
    txtResult->setObjectName(QStringLiteral("txtResult"));
    for (int i = 0; i <= 1; ++i) {
        cmdAzione.add(i, new QPushButton(this));
    }

    picOptions = new QWidget(this);
    picOptions->setObjectName(QStringLiteral("picOptions"));
    keepPlace(picOptions);
    picOptions->hide();
    lblSize = new QLabel(picOptions);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    scrollSize = new LogicalScrollBar(Qt::Horizontal, picOptions);
    scrollSize->setObjectName(QStringLiteral("scrollSize"));
    scrollSize->setMinimumWidth(240);
    lblContrast = new QLabel(picOptions);
    lblContrast->setObjectName(QStringLiteral("lblContrast"));
    scrollContrast = new QScrollBar(Qt::Horizontal, picOptions);
    scrollContrast->setObjectName(QStringLiteral("scrollContrast"));
    scrollContrast->setMinimumWidth(240);
    lblContrastValue = new QLabel(picOptions);
    lblContrastValue->setObjectName(QStringLiteral("lblContrastValue"));
    lblContrastValue->setMinimumWidth(40);
    chkInvert = new QCheckBox(picOptions);
    chkInvert->setObjectName(QStringLiteral("chkInvert"));
    chkCursor = new QCheckBox(picOptions);
    chkCursor->setObjectName(QStringLiteral("chkCursor"));
    chkMask = new QCheckBox(picOptions);
    chkMask->setObjectName(QStringLiteral("chkMask"));
    for (int i = 0; i <= 8; ++i) {
        optOpto.add(i, new QPushButton(picOptions));
    }
    lblNumLettersForRow = new QLabel(picOptions);
    lblNumLettersForRow->setObjectName(QStringLiteral("lblNumLettersForRow"));
    cboNumLettersForRow = new QComboBox(picOptions);
    cboNumLettersForRow->setObjectName(QStringLiteral("cboNumLettersForRow"));
    lblNumRows = new QLabel(QString::fromUtf8("N° Righe"), picOptions);
    lblNumRows->setObjectName(QStringLiteral("lblNumRows"));
    cboNumRows = new QComboBox(picOptions);
    cboNumRows->setObjectName(QStringLiteral("cboNumRows"));

    for (QWidget* w : picOptions->findChildren<QWidget*>()) {
        keepPlace(w);
    }
    // Enter in the result box must not press a button: Cancel would drop the typed result.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
    }

    auto* panel = new QGridLayout(picOptions);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(lblSize, 0, 0);
    panel->addWidget(scrollSize, 0, 1, 1, 3);
    panel->addWidget(lblContrast, 1, 0);
    panel->addWidget(scrollContrast, 1, 1, 1, 3);
    panel->addWidget(lblContrastValue, 1, 4);
    panel->addWidget(chkInvert, 2, 0);
    panel->addWidget(chkCursor, 2, 1);
    panel->addWidget(chkMask, 2, 2);
    for (const auto& [index, button] : optOpto.elements()) {
        panel->addWidget(button, 3 + index / 5, index % 5);
    }
    panel->addWidget(lblNumLettersForRow, 5, 0);
    panel->addWidget(cboNumLettersForRow, 5, 1);
    panel->addWidget(lblNumRows, 5, 2);
    panel->addWidget(cboNumRows, 5, 3);

    auto* top = new QGridLayout;
    top->addWidget(lblExecutionTest, 0, 0);
    top->addWidget(cboTest, 0, 1);
    top->addWidget(cmdRun, 0, 2);
    top->addWidget(cmdStop, 0, 3);
    top->addWidget(lblTestResult, 1, 0);
    top->addWidget(txtResult, 1, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cmdAzione[0]);
    actions->addWidget(cmdAzione[1]);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(picOptions);
    layout->addLayout(actions);
}

void frmTestConsole::connectControls() {
    connect(cmdRun, &QPushButton::clicked, this, guarded([this] { cmdRun_Click(); }));
    connect(cmdStop, &QPushButton::clicked, this, guarded([this] { cmdStop_Click(); }));
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                if (index == 0) {
                    cancel();
                } else {
                    confirm();
                }
            }));
    // A result written by the chart window ends the test, and so does a key typed into the box.
    connect(txtResult, &QLineEdit::textChanged, this, guarded([this] { cmdStop_Click(); }));

    connect(cboNumLettersForRow, &QComboBox::currentIndexChanged, this, guarded([this](int index) {
                if (!copying_) {
                    chart()->cboNumLettersForRow->setCurrentIndex(index);
                }
            }));
    connect(cboNumRows, &QComboBox::currentIndexChanged, this, guarded([this](int index) {
                if (!copying_) {
                    chart()->cboNumRows->setCurrentIndex(index);
                }
            }));
    connect(scrollSize, &LogicalScrollBar::logicalChanged, this, guarded([this](int32_t value) {
                if (!copying_) {
                    chart()->scrollSize->setLogicalValue(value);
                }
            }));
    connect(scrollContrast, &QScrollBar::valueChanged, this, guarded([this](int value) {
                if (!copying_) {
                    frmPoster* poster = chart();
                    poster->scrollContrast->setValue(value);
                    lblContrastValue->setText(poster->lblContrastValue->text());
                }
            }));
    connect(chkInvert, &QCheckBox::toggled, this,
            guarded([this](bool on) { chart()->chkInvert->setChecked(on); }));
    connect(chkCursor, &QCheckBox::toggled, this,
            guarded([this](bool on) { chart()->chkCursor->setChecked(on); }));
    connect(chkMask, &QCheckBox::toggled, this,
            guarded([this](bool on) { chart()->chkMask->setChecked(on); }));
    connect(optOpto.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { chart()->optOpto_Click(int16_t(index)); }));
}

frmPoster* frmTestConsole::chart() {
    return FormRegistry::form<frmPoster>();
}

void frmTestConsole::showEvent(QShowEvent* event) {
    if (!loaded_) {
        loaded_ = true;
        guard::run([this] { load(); });
        // The captions decide the size, which must be known before the window is centred.
        adjustSize();
    }
    QDialog::showEvent(event);
}

void frmTestConsole::load() {
    ResultTargets::enter(QString::fromLatin1(kDesignName), this, this);
    if (gAppOptions) {
        SetCaptions(gAppOptions->LanguageId());
    }
    FillTestCombo();
    setRunning(false);
    picOptions->hide();
}

void frmTestConsole::SetCaptions(int32_t /*languageId*/) {
    // The texts come in the current language, which the language id has already selected.
    struct Caption {
        QObject* control;
        int32_t label;
    };
    const Caption captions[] = {
        {cmdAzione[0], 46},
        {cmdAzione[1], 47},
        {chkInvert, 29},
        {chkCursor, 30},
        {chkMask, 157},
        {lblSize, 31},
        {lblContrast, 32},
        {lblNumLettersForRow, 104},
        {lblExecutionTest, kLabelExecutionTest},
        {lblTestResult, kLabelTestResult},
    };
    for (const Caption& c : captions) {
        setCaption(c.control, GetLabel(c.label));
    }
    for (const auto& [index, button] : optOpto.elements()) {
        button->setText(GetLabel(20 + index));
    }
    setWindowTitle(GetLabel(kLabelTitle));
}

void frmTestConsole::FillTestCombo() {
    QSqlQuery rows = callertests::testsFor(formCaller_);
    const QSignalBlocker quiet(cboTest);
    cboTest->clear();
    while (rows.next()) {
        cboTest->addItem(rows.value(1).isNull() ? QString() : rows.value(1).toString(),
                         int32_t(rows.value(0).toInt()));
    }
    if (cboTest->count() > 0) {
        cboTest->setCurrentIndex(0);
    }
}

void frmTestConsole::setRunning(bool running) {
    // The examiner sits here, the patient faces the chart: every question of the test comes to this window.
    if (running) {
        takeDialogs(this);
    } else {
        releaseDialogs(this);
    }
    cmdAzione[0]->setEnabled(!running);
    cmdAzione[1]->setEnabled(!running);
    // Without an entry there is no test to run.
    cmdRun->setEnabled(!running && cboTest->count() > 0);
    cmdStop->setEnabled(running);
    cboTest->setEnabled(!running);
}

void frmTestConsole::cmdRun_Click() {
    if (cboTest->currentIndex() < 0) {
        return;
    }
    setRunning(true);
    RestoreTestResolution(gTestMonitorIndex);
    const int32_t index = cboTest->currentData().toInt() - 1;
    testIndex_ = index;
    const TestMonitorShape before = testMonitorShape();
    const int32_t refused = SelectTestResolution(index);
    if (refused != DisplayChange::Successful && !fitsAsItStands(index)) {
        if (FormRegistry::isLoaded<frmPoster>()) {
            chart()->unloadWindow();
        }
        reportTurnNeeded(index, refused);
        setRunning(false);
        return;
    }
    ShowChartOnTestMonitor();
    chart()->optTest_Click(int16_t(index));
    if (chart()->setupRefused()) {
        // A question of the set-up cancelled, or a chart that does not fit: no test has started, so the
        // test monitor goes back to what it showed and the console to Run.
        chart()->unloadWindow();
        restoreTestMonitorShape(before);
        setRunning(false);
        return;
    }
    ViewRunningTestOptions();
    CopyChartControls();
    picOptions->show();
}

int32_t frmTestConsole::SelectTestResolution(int32_t index) {
    int32_t mode = resolutionMode(index);
    int32_t refused = DisplayChange::Successful;
    if (const std::shared_ptr<cMonitor> test = gMonitors ? gMonitors->Monitor(gTestMonitorIndex) : nullptr) {
        if (!hasShape(*test, mode)) {
            const int32_t result = test->RotateDisplay(mode);
            if (result != DisplayChange::Successful) {
                // The chart may still fit the monitor as it stands: it is then drawn in the shape the
                // monitor has, never as true size with the set of a shape the monitor does not have.
                refused = result;
                mode = test->Height() > test->Width() ? Portrait : Landscape;
            }
        }
    }
    CCalibrationOptions& calibration = gAppOptions->Calibration();
    calibration.setSelectedTestResolutionMode(mode);
    calibration.SwapOptions();
    return refused;
}

frmTestConsole::TestMonitorShape frmTestConsole::testMonitorShape() const {
    const std::shared_ptr<cMonitor> test = gMonitors ? gMonitors->Monitor(gTestMonitorIndex) : nullptr;
    const int32_t shape = test && test->Height() > test->Width() ? Portrait : Landscape;
    return {shape, gAppOptions->Calibration().SelectedTestResolutionMode()};
}

void frmTestConsole::restoreTestMonitorShape(const TestMonitorShape& shape) {
    if (const std::shared_ptr<cMonitor> test = gMonitors ? gMonitors->Monitor(gTestMonitorIndex) : nullptr) {
        // Nothing happens when it has that shape; a refused turn back leaves it as the test turned it.
        test->RotateDisplay(shape.monitor);
    }
    CCalibrationOptions& calibration = gAppOptions->Calibration();
    calibration.setSelectedTestResolutionMode(shape.calibration);
    calibration.SwapOptions();
}

bool frmTestConsole::fitsAsItStands(int32_t index) {
    // The other charts fit their rows to the picture and refuse on their own when nothing fits; the ETDRS
    // chart keeps its rows, so its orientation decides whether the chart fits at the viewing distance.
    if (index != kEtdrsIndex) {
        return true;
    }
    const std::shared_ptr<cMonitor> test = gMonitors ? gMonitors->Monitor(gTestMonitorIndex) : nullptr;
    if (!test) {
        return true;
    }
    frmPoster* poster = chart();
    poster->setWindowState(poster->windowState() & ~Qt::WindowMaximized);
    poster->resize(test->Width(), test->Height());
    poster->loadHidden();
    return poster->etdrsFitsWholeAtViewingDistance();
}

void frmTestConsole::reportTurnNeeded(int32_t index, int32_t result) {
    const bool portrait = resolutionMode(index) == Portrait;
    const int32_t testLabel = index >= 0 && index <= 6 ? kLabelFirstTestName + index
                              : index == 7             ? kLabelBlindSpotName
                                                       : kLabelAstigmaticName;
    // The menu named here is out of reach while a record is open: the dialog is offered from here.
    const QString text =
        QStringLiteral("%1.\n%2\n%3 %4 > %5 > %6 (%7: %8).\n%9")
            .arg(GetLabel(kLabelNotTurned), GetLabel(portrait ? kLabelWantsPortrait : kLabelWantsLandscape),
                 GetLabel(kLabelOrientationChosenIn), GetLabel(kLabelSettingsMenu),
                 GetLabel(kLabelCalibrationItem), GetLabel(kLabelDualMonitorWindow),
                 GetLabel(kLabelOrientationFrame), GetLabel(testLabel), GetLabel(kLabelOpenDualMonitorNow));
    if (MsgBox(withResultCode(text, result), vbmsg::vbYesNo | vbmsg::vbExclamation,
               GetLabel(kLabelMessageTitle)) == vbmsg::vbYes) {
        showDualMonitorDialog();
    }
}

void frmTestConsole::showDualMonitorDialog() {
    QWidget* dialog = FormRegistry::byName(QString::fromLatin1(kDualMonitorDialog));
    if (!dialog) {
        return;
    }
    // Modeless, as from the menu, so that its calibration can open beside it. Run still holds the
    // questions here, so it stands over the console, where the examiner is; once it is confirmed, Run
    // starts the test again. Centred at the size it will show with, which a new window learns only at
    // its first showing.
    if (!dialog->testAttribute(Qt::WA_Resized)) {
        dialog->adjustSize();
    }
    standOverDialogOwner(dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void frmTestConsole::ShowChartOnTestMonitor() {
    frmPoster* poster = chart();
    // Also when it is not shown: its result must come back here.
    poster->setFormCaller(kConsoleCaller);
    const std::shared_ptr<cMonitor> test = gMonitors ? gMonitors->Monitor(gTestMonitorIndex) : nullptr;
    const std::unique_ptr<cMonitor> own = gMonitors ? gMonitors->MonitorForWindow(this) : nullptr;
    // The chart is set up right after this, at the size the window has then: it gets the test monitor's
    // size now rather than when the window system gets round to maximising it.
    if (test) {
        poster->setWindowState(poster->windowState() & ~Qt::WindowMaximized);
        poster->resize(test->Width(), test->Height());
    }
    if (!test || (own && own->hMonitor() == test->hMonitor())) {
        // Shown there it would cover the console.
        poster->loadHidden();
        return;
    }
    MoveToTestMonitor(poster, this);
    poster->setWindowState(poster->windowState() | Qt::WindowMaximized);
}

void frmTestConsole::ViewRunningTestOptions() {
    {
        // Emptied without a selection change reaching the chart window.
        const QSignalBlocker letters(cboNumLettersForRow);
        const QSignalBlocker rows(cboNumRows);
        cboNumLettersForRow->clear();
        cboNumRows->clear();
    }
    if (testIndex_ < 0 || testIndex_ > 8) {
        return;
    }
    chartcontrols::showControlsOfTest(runningTestControls(*this), testIndex_);
}

void frmTestConsole::CopyChartControls() {
    const QScopedValueRollback<bool> copying(copying_, true);
    frmPoster* poster = chart();
    scrollContrast->setRange(poster->scrollContrast->minimum(), poster->scrollContrast->maximum());
    scrollContrast->setValue(poster->scrollContrast->value());
    lblContrastValue->setText(poster->lblContrastValue->text());
    scrollSize->setBounds(poster->scrollSize->Min(), poster->scrollSize->Max());
    scrollSize->setLogicalValue(poster->scrollSize->Value());
    const auto copyList = [](const QComboBox* from, QComboBox* to) {
        if (from->count() == 0) {
            return;
        }
        for (int i = 0; i < from->count(); ++i) {
            to->addItem(from->itemText(i), from->itemData(i));
        }
        to->setCurrentIndex(0);
    };
    copyList(poster->cboNumLettersForRow, cboNumLettersForRow);
    copyList(poster->cboNumRows, cboNumRows);
}

void frmTestConsole::showTestWindow() {
    show();
    raise();
    activateWindow();
}

void frmTestConsole::cmdStop_Click() {
    if (FormRegistry::isLoaded<frmPoster>()) {
        chart()->unloadWindow();
    }
    setRunning(false);
    picOptions->hide();
}

void frmTestConsole::confirm() {
    if (!vb::IsNumeric(txtResult->text())) {
        MsgBox(GetLabel(kLabelTestResult) + QLatin1Char(' ') + GetLabel(kLabelInvalid), vbmsg::vbInformation,
               GetLabel(kLabelInvalidTitle));
        return;
    }
    ReturnResultToCaller();
    unloadConsole();
    showCaller();
}

void frmTestConsole::cancel() {
    cmdStop_Click();
    unloadConsole();
    showCaller();
}

void frmTestConsole::ReturnResultToCaller() {
    const double value = vb::CDbl(txtResult->text());
    if (formCaller_ < 1 || formCaller_ > 11) {
        return;
    }
    const CallerReturn destination = callerReturn(formCaller_);
    if (destination.field.isEmpty()) {
        return;
    }
    if (ResultTarget* caller = ResultTargets::find(destination.window)) {
        caller->setFieldText(destination.field, -1, vb::CStr(value));
    }
}

void frmTestConsole::unloadConsole() {
    const QScopedValueRollback<bool> unloading(unloading_, true);
    ResultTargets::withdraw(QString::fromLatin1(kDesignName), this);
    FormRegistry::unload(this);
}

void frmTestConsole::showCaller() {
    const bool lowVision = formCaller_ >= 8 && formCaller_ <= 11;
    if (ResultTarget* caller =
            ResultTargets::find(QString::fromLatin1(lowVision ? kLowVision : kExamination))) {
        caller->showAgain();
    }
}

void frmTestConsole::closeEvent(QCloseEvent* event) {
    // The frame's close is Cancel: a running test stops, nothing is written, the caller comes back.
    if (!unloading_) {
        guard::run([this] { cancel(); });
    }
    event->accept();
}

void frmTestConsole::keyPressEvent(QKeyEvent* event) {
    // Escape would close the console past Confirm and Cancel, leaving the caller hidden.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmTestConsole::setFieldText(const QString& field, int32_t /*index*/, const QString& text) {
    if (field == txtResult->objectName()) {
        txtResult->setText(text);
        // A narrow box shows the start of the result, not its tail.
        txtResult->setCursorPosition(0);
    }
}

void frmTestConsole::setSlotStatus(int32_t /*slot*/, const QString& /*status*/) {}

void frmTestConsole::showAgain() {
    show();
    raise();
}

void frmTestConsole::followUp(FollowUp step) {
    if (step == FollowUp::StopTest) {
        cmdStop_Click();
    }
}
