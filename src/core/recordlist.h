#pragma once

#include <QString>
#include <cstdint>

// The patient list as the record windows it opens see it: when the examination or the low-vision window
// closes it calls refreshExaminations, then shows the main window again. The list is registered in the
// window registry under kDesignName; its class derives from QWidget and from this interface.
class RecordList {
public:
    static constexpr const char* kDesignName = "frmMain";

    virtual ~RecordList() = default;
    // Rereads the record list and makes the record last opened from it current again.
    virtual void refreshExaminations() = 0;
    // The same, told by the closing window which record it holds: the kind ("E", "L") and the key of the
    // record it saved or opened, which becomes current; -1 when it saved none, so that the record current
    // before it opened is current again.
    virtual void refreshExaminations(const QString& recordType, int32_t recordId) {
        static_cast<void>(recordType);
        static_cast<void>(recordId);
        refreshExaminations();
    }
    // Before the program ends: asks whether the windows opened from the list that still hold unsaved
    // input may lose it, then closes every window opened from the list. False, and nothing closed, when
    // the user keeps them. A list that opens no window of its own has nothing to close.
    virtual bool closeOpenedWindows() { return true; }
    // The program now works on another clinic file: what the list shows was read from the one before.
    virtual void clinicFileSwitched() {}

    // Tells the list, when it is open, that the program works on another clinic file.
    static void tellClinicFileSwitched();

    // The registered list, created when needed; nullptr when none is registered.
    static RecordList* instance();
};
