#pragma once

#include <QString>
#include <cstdint>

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
    virtual void setIDScheda(int32_t recordId) = 0;
    virtual void showRecord() = 0;

    // True once a window of that name is registered; until then its callers keep the way to it disabled.
    static bool available(const QString& designName);
    // The registered window, created when needed; nullptr when none is registered.
    static RecordWindow* instance(const QString& designName);
};
