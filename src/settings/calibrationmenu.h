#pragma once

class QWidget;

// The main window's calibration item. With two monitors and the dual-monitor switch on, the test monitor is
// turned to portrait and back on trial, and the dual-monitor dialog opens, also when the monitor refuses to
// turn. Otherwise the calibration dialog opens modal here.
void OpenScreenCalibration(QWidget* mainWindow);

// Registers the calibration and dual-monitor dialogs and the calibration item.
void registerCalibrationWindows();
