#pragma once

#include <cstdint>

// Copies patients from the clinic database into the scratch table stpPatients, each looked-up id
// replaced by its description in the current language, for the patient sheet and the patient list.
class CPrint {
public:
    // 0 one patient (IDScheda), 1 every patient; other kinds prepare nothing.
    int32_t PrintType() const { return printType_; }
    void setPrintType(int32_t kind) { printType_ = kind; }
    int32_t IDScheda() const { return idScheda_; }
    void setIDScheda(int32_t id) { idScheda_ = id; }

    // Refills stpPatients for the kind. On failure (a VbError) the table is left empty, never holding
    // rows of an earlier preparation.
    void PrepareData();

private:
    // -1 every patient, otherwise the patient with that patient_id.
    void FillPatientsTable(int32_t id);

    int32_t printType_ = 0;
    int32_t idScheda_ = 0;
};
