/*
 * Builds the window from code, then fills it from gAppOptions through one table whose row order is
 * also the index of the labels and combos. The combos are read back when the second action button
 * is pressed, which copies them into the option records and saves. A calibration button turns the
 * test monitor, selects the matching calibration set and then places frmCalibration on that
 * monitor. Either action button unloads the window and shows frmMain if the registry yields it.
 */
#include "settings/frmdualmonitorconfig.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <array>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "settings/cmonitors.h"
#include "settings/mmonitors.h"
#include "settings/testmonitorplacement.h"

namespace {

// The row of each test: its option record's orientation and the label of its caption.
struct Row {
    int label;
    // The lambdas behind these pointers capture nothing and look up gAppOptions when called, so
    // building the table needs no loaded options.
    int32_t (*get)();
    void (*set)(int32_t);
};

#define VELTRIX_ROW(Record, label)                                        \
    Row {                                                                 \
        label, [] { return gAppOptions->Record().ResolutionMode(); },     \
            [](int32_t v) { gAppOptions->Record().setResolutionMode(v); } \
    }

const std::array<Row, 9>& rows() {
    static const std::array<Row, 9> r = {
        VELTRIX_ROW(LogMar, 13),    VELTRIX_ROW(Etdrs, 14),       VELTRIX_ROW(Flag, 15),
        VELTRIX_ROW(DualColor, 16), VELTRIX_ROW(PelliRobson, 17), VELTRIX_ROW(Mars, 18),
        VELTRIX_ROW(Binocular, 19), VELTRIX_ROW(BlindSpot, 160),  VELTRIX_ROW(Astigmatic, 161)};
    return r;
}
#undef VELTRIX_ROW

// Lets the windows react to a turned display before anything is placed on it.
void letWindowsCatchUp() {
    // Handling one batch of events can post further ones, such as a layout after a resize, so a
    // single pass may leave work waiting.
    for (int i = 0; i < 7; ++i) {
        QApplication::processEvents();
    }
}

}  // namespace

frmDualMonitorConfig::frmDualMonitorConfig() {
    setObjectName(QStringLiteral("frmDualMonitorConfig"));
    closeButtonOnly(this);
    frameOrientation = new QGroupBox(this);
    frameOrientation->setObjectName(QStringLiteral("frameOrientation"));
    auto* grid = new QGridLayout(frameOrientation);
    for (int i = 0; i < 9; ++i) {
        auto* cell = new QVBoxLayout();
        cell->addWidget(lblRes.add(i, new QLabel(frameOrientation)));
        cell->addWidget(cboRes.add(i, new QComboBox(frameOrientation)));
        // Two columns filled row by row: index 3 lands in row 1, column 1, and index 8 stands
        // alone in row 4.
        grid->addLayout(cell, i / 2, i % 2);
    }
    frameCalibration = new QGroupBox(this);
    frameCalibration->setObjectName(QStringLiteral("frameCalibration"));
    auto* cal = new QHBoxLayout(frameCalibration);
    for (int i : {0, 1}) {
        cal->addWidget(cmdCal.add(i, new QPushButton(frameCalibration)));
    }
    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    for (int i : {0, 1}) {
        buttons->addWidget(cmdAzione.add(i, new QPushButton(this)));
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frameOrientation);
    layout->addWidget(frameCalibration);
    layout->addWidget(Picture1);
    layout->addLayout(buttons);

    connect(cmdCal.notifier(), &ControlArraySignals::clicked, this, guarded([this](int i) { calibrate(i); }));
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int i) { action(i); }));
    // The combos need their rows before LoadResolutionModes runs, because selecting row 0 or 1 in
    // an empty combo has no effect.
    guard::run([this] {
        SetCaptions();
        FillResolutionCombos();
        LoadResolutionModes();
    });
}

void frmDualMonitorConfig::SetCaptions() {
    setWindowTitle(GetLabel(316));
    frameCalibration->setTitle(GetLabel(41));
    cmdCal[0]->setText(GetLabel(314));
    cmdCal[1]->setText(GetLabel(315));
    frameOrientation->setTitle(GetLabel(317));
    cmdAzione[0]->setText(GetLabel(46));
    cmdAzione[1]->setText(GetLabel(47));
    for (int i = 0; i < 9; ++i) {
        lblRes[i]->setText(GetLabel(rows()[i].label));
    }
}

// Row position and stored value are the same number, which lets loading and saving use the current
// index directly. Reordering the rows would change what is stored.
void frmDualMonitorConfig::FillResolutionCombos() {
    for (int i = 0; i < 9; ++i) {
        cboRes[i]->addItem(QStringLiteral("Orizzontale"), 0);
        cboRes[i]->addItem(QStringLiteral("Verticale"), 1);
        // A combo selects its first row when it is added; this undoes that until the stored mode
        // is known.
        cboRes[i]->setCurrentIndex(-1);
    }
}

void frmDualMonitorConfig::LoadResolutionModes() {
    for (int i = 0; i < 9; ++i) {
        const int32_t mode = rows()[i].get();
        // Anything but the two orientations shows no choice.
        cboRes[i]->setCurrentIndex(mode == 0 || mode == 1 ? mode : -1);
    }
}

// A combo without a choice stores -1, which LoadResolutionModes shows as no choice again.
void frmDualMonitorConfig::SaveResolutionModes() {
    for (int i = 0; i < 9; ++i) {
        rows()[i].set(cboRes[i]->currentIndex());
    }
    gAppOptions->saveTogether([](IniDocument&) {
        gAppOptions->SaveDualMonitorOptions();
        gAppOptions->SaveCalibrationResolution();
    });
}

void frmDualMonitorConfig::calibrate(int index) {
    if (index != 0 && index != 1) {
        return;
    }
    // Without a test monitor the turn is skipped and calibration still goes on.
    if (const auto m = gMonitors->Monitor(gTestMonitorIndex)) {
        const int32_t result = m->RotateDisplay(index);
        // A set measured on a monitor of the other shape would draw every chart of this one at a false size.
        const bool shaped = index == 0 ? m->Width() >= m->Height() : m->Height() >= m->Width();
        // A failed turn matters only if the shape is wrong. At 1920 x 1080, index 1 reports and
        // stops; a monitor already at 1080 x 1920 goes on despite the failure, and a square one
        // suits both.
        if (result != 0 && !shaped) {
            ReportRotateFailure(result);
            return;
        }
    }
    CCalibrationOptions& c = gAppOptions->Calibration();
    if (index == 1) {
        letWindowsCatchUp();
        // The orientation is selected before SwapOptions in both branches; what differs is whether
        // pending events run before or after the swap.
        c.setSelectedTestResolutionMode(1);
        c.SwapOptions();
    } else {
        c.setSelectedTestResolutionMode(0);
        c.SwapOptions();
        letWindowsCatchUp();
    }
    QWidget* calibration = FormRegistry::byName(QStringLiteral("frmCalibration"));
    if (!calibration) {
        return;
    }
    if (index == 1) {
        MoveToTestMonitor(calibration, this);
    } else {
        CenterOnTestMonitor(calibration, this);
    }
}

void frmDualMonitorConfig::action(int index) {
    if (index != 0 && index != 1) {
        return;
    }
    // The combos must be read before the window is unloaded; index 0 leaves without storing
    // anything.
    if (index == 1) {
        SaveResolutionModes();
    }
    FormRegistry::unload(this);
    if (QWidget* patients = FormRegistry::byName(QStringLiteral("frmMain"))) {
        patients->show();
    }
}
