#pragma once

#include <cstdint>

class QComboBox;
class QWidget;

// The language chooser and the captions of the windows that keep theirs in a fixed table of control name
// and label number; the table is chosen by the window's design name (objectName).
class CLanguage {
public:
    // Every language, selecting the one with that id (else the first); selecting raises the change signal.
    void LoadCombo(QComboBox* combo, int32_t selectedLanguageId);
    // Selects the row whose item data is the id (the last such row), else the first row.
    void PosizionaCombo(QComboBox* combo, int32_t id);
    // Applies the window's caption table in the current language; a window without a table is left alone.
    // A control the table names but the window lacks is an error; captions set before it stay.
    void SetLabels(QWidget* window, int32_t languageId = 0);
};
