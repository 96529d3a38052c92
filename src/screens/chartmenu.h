#pragma once

class QWidget;

// The main window's chart item: the landscape calibration made current, then the chart window with caller
// code 7 (nothing written back). With two monitors and the dual-monitor switch on it goes onto the test
// monitor and the menu stays usable; otherwise it fills the main window's screen and the item waits, modal,
// until the chart window is closed.
void OpenChartFromMainMenu(QWidget* mainWindow);

// The main window's composed-test item: the same placement for the composed chart window.
void OpenComposedChartFromMainMenu(QWidget* mainWindow);
