#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>

#include "platform/controlarray.h"

class DataControl;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;

// The acuity export: for every lens implant, the patient's acuity before and after it, computed into the
// scratch table stpPrePostVisus, shown in a grid and saved as an .xlsx workbook; an acuity that no
// examination holds is an empty cell. Modal; the main window's menu item that opened it is enabled again
// when it closes, by Exit or by the frame's close button.
class frmDataExport : public QDialog {
    Q_OBJECT
public:
    frmDataExport();

    // The menu item to enable again on closing.
    void setMenuItem(QAction* item) { menuItem_ = item; }

    QGroupBox* frameSelOptions;
    QLabel* lblExport;
    QComboBox* cboExport;
    // 0 Exit, 1 Export.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};
    DataControl* TData1;
    QTableView* VSFlexGrid1;

    // Refills stpPrePostVisus from the clinic's implants and examinations in one transaction; on failure
    // (a VbError) the table keeps what it held.
    static void BuildPrePostVisus();
    // Blanks, "/" and "\" become "_".
    static QString CleanFileName(const QString& text);

    // -1 empties the grid, 0 shows stpPrePostVisus; Export is enabled only over rows.
    void ShowExportGrid(int32_t kind);
    // Writes the grid into the workbook file.
    void SaveWorkbook(const QString& file);

protected:
    void done(int result) override;

private:
    void SetCaptions();
    void FillExportList();
    void SelectExport(int32_t kind);
    void ExportToFile();
    void selectionChanged(int index);

    QPointer<QAction> menuItem_;
};
