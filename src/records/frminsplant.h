#pragma once

#include <QDialog>
#include <QVariant>
#include <cstdint>

#include "core/records.h"
#include "platform/controlarray.h"
#include "platform/property.h"

class DateBox;
class LookupCombo;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// One lens implant of a patient: its date, the eye or eyes, and for each eye a lens type, a positive and a
// negative value and whether the lens sits centred. Always editable: Cancel closes without writing, Confirm
// checks the date, saves and closes. Mode 1 adds a row for IDPaziente (with IDEx as its examination) and
// leaves its key in IDScheda; any other mode edits the row IDScheda.
class frmInsPlant : public QDialog {
    Q_OBJECT
    VELTRIX_PROPERTY(int32_t, IDPaziente, 0)
    VELTRIX_PROPERTY(int32_t, Mode, 0)
    VELTRIX_PROPERTY(int32_t, IDScheda, -1)
    VELTRIX_PROPERTY(int32_t, IDEx, 0)

public:
    frmInsPlant();

    // The patient's name as the list showed it, for a patient whose row is gone before the dialog reads it.
    void setListedPatient(const rec::RecordPatient& patient) { listed_ = patient; }

    QLabel* lblBirthDate;
    DateBox* txtDate;

    QGroupBox* Frame3;
    // 0 right eye, 1 left eye, 2 both.
    ControlArray<QRadioButton> optEyeType{QStringLiteral("optEyeType")};

    QGroupBox* Frame1;
    QLabel* lblOd_len_max;
    QLineEdit* txtOd_len_max;
    QLabel* lblOd_len_min;
    QLineEdit* txtOd_len_min;
    // 0 centred, 1 decentred.
    ControlArray<QRadioButton> optOdPosition{QStringLiteral("optOdPosition")};
    QLabel* lblOd_len_type_id;
    LookupCombo* cboOd_len_type_id;

    QGroupBox* Frame2;
    QLabel* lblOs_len_max;
    QLineEdit* txtOs_len_max;
    QLabel* lblOs_len_min;
    QLineEdit* txtOs_len_min;
    ControlArray<QRadioButton> optOsPosition{QStringLiteral("optOsPosition")};
    QLabel* lblOs_len_type_id;
    LookupCombo* cboOs_len_type_id;

    QGroupBox* Frame4;
    QPlainTextEdit* txtNote;

    // 0 Cancel, 1 Confirm.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Eye {
        QLineEdit* max;
        QLineEdit* min;
        ControlArray<QRadioButton>* position;
        LookupCombo* lensType;
        const char* prefix;
    };

    void load();
    void SetCaptions();
    void FillLookupCombos();
    bool CheckDate();
    // False when the implant has no row.
    bool LoadRecord(int32_t id);
    void SaveRecord();
    void confirm();
    Eye rightEye();
    Eye leftEye();

    bool loaded_ = false;
    // The row as loaded or last saved: a save refuses a row that another user wrote meanwhile.
    rec::LoadedRow storedRow_;
    // The patient the dialog names, as read when it opened.
    rec::RecordPatient patient_;
    // The patient as the list showed them, for the next load.
    rec::RecordPatient listed_;
    QString titled(const QString& caption) const;
};
