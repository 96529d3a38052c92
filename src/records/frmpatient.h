#pragma once

#include <QDialog>
#include <QVariant>
#include <cstdint>
#include <optional>

#include "core/records.h"
#include "platform/controlarray.h"
#include "platform/property.h"

class DateBox;
class LookupCombo;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// One patient, created, viewed, edited and printed. The opener sets Mode (1 new, 6 opened with IDScheda the
// patient_id) and shows a new instance of its own, which deletes itself when it closes; several may be
// open at once. Mode becomes 2 while an opened patient is edited.
class frmPatient : public QDialog {
    Q_OBJECT
    VELTRIX_PROPERTY(int32_t, Mode, 0)
    VELTRIX_PROPERTY(int32_t, IDScheda, -1)

public:
    frmPatient();

    QGroupBox* Frame2;
    QGroupBox* Frame3;

    QLabel* lblFirstName;
    QLineEdit* txtFirstName;
    QLabel* lblSurName;
    QLineEdit* txtSurName;
    QLabel* lblSex;
    QComboBox* cboSex;
    QLabel* lblBirthDate;
    DateBox* txtBirthDate;
    QLabel* lblAge;
    QLineEdit* txtAge;
    QLabel* lblAddress1;
    QLineEdit* txtAddress1;
    QLabel* lblAddress2;
    QLineEdit* txtAddress2;
    QLabel* lblTown;
    QLineEdit* txtTown;
    QLabel* lblProv;
    QLineEdit* txtProv;
    QLabel* lblCountry;
    LookupCombo* cboCountry;
    QLabel* lblCap;
    QLineEdit* txtCap;
    QLabel* lblCodFis;
    QLineEdit* txtCodFis;
    QLabel* lblSanitaryCardNumber;
    QLineEdit* txtSanitaryCardNumber;
    QLabel* lblHosipital;
    QLineEdit* txtHosipital;
    QLabel* lblProfession;
    LookupCombo* cboProfession;
    QLabel* lblSubsidy;
    LookupCombo* cboSubsidy;
    QLabel* lblEntitled;
    LookupCombo* cboEntitled;
    QLabel* lblInfirmity;
    LookupCombo* cboInfirmity;

    QLabel* lblPhoneNumber;
    QLineEdit* txtPhoneNumber;
    QLabel* lblMobileNumber;
    QLineEdit* txtMobileNumber;
    QLabel* lblFaxNumber;
    QLineEdit* txtFaxNumber;
    QLabel* lblEmail;
    QLineEdit* txtEmail;
    QLabel* lblNote;
    QPlainTextEdit* txtNote;

    // 0 Close, 1 Edit, 2 Save, 3 Cancel, 4 Print.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    // True while the window is in its edit state (a new patient, or Edit pressed), so closing it would
    // lose what was typed.
    bool isEditing() const;
    // Surname and first name as the boxes show them.
    QString shownName() const;

    // Colours of the entitlement box under the minor rule (0x00BBGGRR).
    static constexpr int32_t kMinorColor = 255;
    static constexpr int32_t kAdultColor = 16777215;

signals:
    // As the window closes: the patient it holds, IDScheda (for a new patient the one it saved, -1 when it
    // saved none), so that its opener can make that patient current.
    void closing(int32_t patientId);

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void load();
    void SetCaptions();
    void FillLookupCombos();
    void EnableFields(bool on);
    void ClearForm();
    void SetButtons(bool view);
    bool CheckData();
    // False when the patient has no row.
    bool LoadRecord(int32_t id);
    void SaveRecord();

    void edit();
    void save();
    void cancel();
    void print();
    void birthDateChanged();
    void ageChanged();
    void showSex(const QVariant& stored);
    QVariant sexValue() const;
    // What every box and list shows: a new patient's input is changed once it differs from the opening's.
    QStringList shownInput() const;

    bool loaded_ = false;
    QStringList openingInput_;
    // The row as loaded or last saved: a save refuses a row that another user wrote meanwhile.
    rec::LoadedRow storedRow_;
    // A stored sex id that the list no longer has: the box shows no sex and the id is written back until
    // the user chooses one.
    std::optional<int32_t> keptSex_;
};
