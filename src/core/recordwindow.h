#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/controlarray.h"

class QCloseEvent;
class QDialog;
class QHBoxLayout;
class QKeyEvent;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QWidget;
namespace rec {
class RecordPatient;
}

// A record window of another part of the program as the patient list opens it: the properties first, in
// the order its caller needs, then the window shown. The examination and low-vision windows show
// themselves modeless; the acuity chart, which takes only IDScheda, returns when it is closed. Each is
// registered in the window registry under its design name; its class derives from QWidget and from this
// interface.
class RecordWindow {
public:
    static constexpr const char* kExamination = "frmExamination";
    static constexpr const char* kLowVision = "frmLowVision";
    static constexpr const char* kChart = "frmChart";

    virtual ~RecordWindow() = default;
    virtual void setMode(int32_t mode) = 0;
    virtual void setIDPaziente(int32_t patientId) = 0;
    // The patient as the list showed them: a new record is written only on this patient, found at their
    // key as shown; the window names them by it when their row is gone before the window reads it. A
    // stored record's window names the patient its own row holds.
    virtual void setListedPatient(const rec::RecordPatient& patient) = 0;
    virtual void setIDScheda(int32_t recordId) = 0;
    virtual void showRecord() = 0;

    // True once a window of that name is registered; until then its callers keep the way to it disabled.
    static bool available(const QString& designName);
    // The registered window, created when needed; nullptr when none is registered.
    static RecordWindow* instance(const QString& designName);
};

// What every record window and editor builds and handles alike; each keeps only what is its own. The
// save itself is rec::saveRecord (core/records.h).
namespace recordwindow {

template <typename T>
T* named(T* control, const char* designName) {
    control->setObjectName(QLatin1String(designName));
    return control;
}

// A note box of four lines, its scroll bar always shown; Tab leaves it.
QPlainTextEdit* noteBox(QWidget* parent, const char* designName);

// A modal editor with its design name and a title bar with a close button only.
void makeEditor(QDialog* dialog, const char* designName, bool deleteOnClose);

// The action buttons in one row, in that order, with a stretch before the button stretchBefore. Enter
// belongs to the boxes: it never presses one of them.
QHBoxLayout* actionButtons(ControlArray<QPushButton>& buttons, QWidget* parent,
                           std::initializer_list<int> order, int stretchBefore);

// Button i runs steps[i], guarded; an index without a step does nothing.
void connectActions(ControlArray<QPushButton>& buttons, QObject* context,
                    std::vector<std::function<void()>> steps);

// The first show that is not the system's loads the window once, guarded, and then fits its size to the
// captions, which must be known before the window is centred.
void loadOnFirstShow(QWidget* window, QShowEvent* event, bool& loaded, const std::function<void()>& load,
                     bool fitSize = true);

// Escape is taken: it would close the window past Save and Cancel, losing the input. Any other key goes on
// to the window's own handling, guarded.
void keepFromEscape(QKeyEvent* event, const std::function<void()>& otherKey);

// A title-bar close does what the window's own close step does, after asking the question (Yes or No, with
// those extra buttons) while the input is being edited; once ended the window has nothing left to do.
void askedClose(QCloseEvent* event, bool ended, bool editing, int question, int extraButtons,
                const std::function<void()>& close);

// The record asked for is gone: said, and the window leaves once its opening is over.
void leaveGoneRecord(QObject* window, int label, std::function<void()> leave);

// One acuity of a record window: numerator "/" denominator "=" value.
struct Acuity {
    QLineEdit* numerator;
    QLineEdit* denominator;
    QLineEdit* value;
};

// A fraction that is an acuity: a numerator of 0 or more over a denominator above 0. Any other gives no value
// at all; a 0 would read as no sight.
bool isAcuityFraction(double numerator, double denominator);
// True when no acuity holds a numerator below 0 or a denominator of 0 or below; otherwise refuses the first
// such box as rec::checkStorable refuses one and returns false.
bool checkFractions(const std::vector<Acuity>& acuities);

// Typing that leaves a box of an acuity's fraction empty empties its value too: the value of the fraction
// before would be stored beside this one. A value a test wrote beside two empty boxes stays until one of
// them is typed into.
void emptyValueWhenTypedIncomplete(const std::vector<Acuity>& acuities, QObject* context);

// A test's result written into a box of the window, shown from its start. A result is the whole acuity:
// written into one of the acuities' values, it empties that acuity's fraction, which typed before it would
// contradict it in the row.
void writeResult(QLineEdit* box, const QString& text, const std::vector<Acuity>& acuities);

}  // namespace recordwindow
