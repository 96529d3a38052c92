#pragma once

#include <QString>
#include <cstdint>

// The report window as its callers see it: a kind, the record to report, then a modal preview. The window
// is provided by the reports subsystem, registered in the window registry under kDesignName; its class
// derives from QWidget and from this interface.
class ReportWindow {
public:
    static constexpr const char* kDesignName = "frmPrint";

    // Report kinds.
    enum Kind : int32_t { PatientSheet = 0, PatientList = 1, ImplantExamination = 2, LowVision = 3 };

    virtual ~ReportWindow() = default;
    virtual void setPrintType(int32_t kind) = 0;
    // The patient_id for the patient sheet, the examination_id for the implant report, the lowvision_id for
    // the low-vision report; the list has none.
    virtual void setIDScheda(int32_t id) = 0;
    // Builds the report from the stored rows and returns when the user closes the preview.
    virtual void showModal() = 0;

    // True once a report window is registered; until then the callers keep their print buttons disabled.
    static bool available();
    // The registered window, created when needed; nullptr when none is registered.
    static ReportWindow* instance();
};
