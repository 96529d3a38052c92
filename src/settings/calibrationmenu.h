#pragma once

class QWidget;

// The main window's calibration item. With two monitors and the dual-monitor switch on, a trial turn of the
// test monitor decides: when it turns, the dual-monitor dialog opens; when it refuses, the calibration dialog
// opens centred on the test monitor. Otherwise the calibration dialog opens modal here.
void OpenScreenCalibration(QWidget* mainWindow);

// Registers the calibration and dual-monitor dialogs and the calibration item.
void registerCalibrationWindows();
