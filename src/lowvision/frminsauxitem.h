#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/records.h"
#include "platform/controlarray.h"
#include "platform/property.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// One aid of the practice: name, description, group, type, visual angle, the working distances it serves
// and its magnifications, defined as none, one fixed value, a range or a list of values. The save writes
// the aid, its distance links and one zoom row per magnification together. Mode 1 makes an aid and leaves
// its key in IDScheda; any other mode edits the aid IDScheda. Deletes itself once closed.
class frmInsAuxItem : public QDialog {
    Q_OBJECT
    VELTRIX_PROPERTY(int32_t, Mode, 0)
    VELTRIX_PROPERTY(int32_t, IDScheda, 0)

public:
    frmInsAuxItem();

    QGroupBox* Frame12;
    QLabel* lblIT;
    QLineEdit* txtAuxName;
    QLabel* Label2;
    QLineEdit* txtAuxDesc;
    QGroupBox* Frame7;
    QComboBox* cboGroups;
    QGroupBox* Frame11;
    QComboBox* cboTypes;
    QGroupBox* Frame8;
    QLineEdit* txtVisualAngle;
    QGroupBox* Frame9;
    QListWidget* lstDistance;
    QGroupBox* Frame10;
    // 0 none, 1 fixed value, 2 range, 3 list of values.
    ControlArray<QRadioButton> optZoom{QStringLiteral("optZoom")};
    QLineEdit* txtZoomFixedValue;
    QLabel* Label5;
    QLineEdit* txtZoomRangeStart;
    QLabel* Label6;
    QLineEdit* txtZoomRangeEnd;
    QLabel* Label11;
    QLineEdit* txtZoomRangeStep;
    QPlainTextEdit* txtZoomList;
    QLabel* Label18;
    // 0 Cancel, 1 Confirm.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    // The letter of the chosen zoom option: "N", "F", "R" or "L".
    QString GetZoomType() const;
    // The option of a zoom letter; 0 for any other text.
    static int GetZoomIndex(const QString& zoomType);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void SetCaptions();
    void LoadGroups();
    void LoadTypes();
    void LoadDistances();
    void LoadRecord(int32_t itemId);
    bool CheckData();
    void SaveRecord();
    void confirm();
    // Chooses the option, enables its boxes and empties and disables the others.
    void chooseZoom(int index);

    bool loaded_ = false;
    // The row as loaded or last saved: a save refuses a row that another user wrote meanwhile.
    rec::LoadedRow storedRow_;
    // Its distances as loaded, part of what the save would replace.
    QStringList storedDistances_;
};
