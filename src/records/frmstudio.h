#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/records.h"
#include "platform/controlarray.h"
#include "platform/property.h"

class LookupCombo;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The practice's own details and logo, read and written in the practice row: the row of tblStudio with
// the lowest key, the one the report header prints. The opener sets Mode 6 (view); Edit makes it 2.
// Cancel reloads the stored row; a save into an empty table adds the row.
class frmStudio : public QDialog {
    Q_OBJECT
    VELTRIX_PROPERTY(int32_t, Mode, 0)
    // Part of every record window; this one always works on the practice row.
    VELTRIX_PROPERTY(int32_t, IDScheda, -1)

public:
    frmStudio();

    QGroupBox* Frame1;
    QLabel* imgLogo;
    // 0 choose a logo, 1 remove it.
    ControlArray<QPushButton> cmdImg{QStringLiteral("cmdImg")};

    QGroupBox* Frame2;
    QLabel* lblStudio;
    QLineEdit* txtStudio;
    QLabel* lblAddress;
    QLineEdit* txtAddress;
    QLabel* lblCap;
    QLineEdit* txtCap;
    QLabel* lblTown;
    QLineEdit* txtTown;
    QLabel* lblProv;
    QLineEdit* txtProv;
    QLabel* lblCountry;
    LookupCombo* cboCountry;
    QLabel* lblPiva;
    QLineEdit* txtPiva;

    QGroupBox* Frame3;
    QLabel* lblPhoneNumber;
    QLineEdit* txtPhoneNumber;
    QLabel* lblFax;
    QLineEdit* txtFaxNumber;
    QLabel* lblEmail;
    QLineEdit* txtEmail;
    QLabel* lblWeb;
    QLineEdit* txtWeb;
    QLabel* lblNote;
    QPlainTextEdit* txtNote;

    // 0 Close, 1 Edit, 2 Save, 3 Cancel.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    // The full path of the logo file held beside the picture; empty for none.
    QString logoPath() const { return logoPath_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void load();
    void SetCaptions();
    void FillLookupCombos();
    void EnableFields(bool enable);
    void ClearForm();
    void SetButtons(bool view);
    bool CheckData();
    void LoadRecord();
    void SaveRecord();

    void edit();
    void save();
    void cancel();
    void chooseLogo();
    void removeLogo();
    // False, and the picture unchanged, when the file is no JPEG or GIF picture that can be read.
    bool showLogo(const QString& path);

    bool loaded_ = false;
    // The row as loaded or last saved: a save refuses a row that another user wrote meanwhile.
    rec::LoadedRow storedRow_;
    QString logoPath_;
    // The key of the row loaded; none when the table had no row.
    std::optional<qint64> rowKey_;
};
