#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/controlarray.h"

class ColourCellDelegate;
class DataControl;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The practice's own aids: the enabled aids of enabled user groups by name, narrowed by a group and a
// keyword; aids are created, edited and deleted (disabled) from here, each in its own editor.
class frmAuxItems : public QDialog {
    Q_OBJECT

public:
    frmAuxItems();

    QGroupBox* Frame2;
    QLabel* lblGroupName;
    QComboBox* cboGroups;
    QLabel* lblKeyword;
    QLineEdit* txtKeyowrd;
    QLabel* lblTDBGrid1;
    DataControl* TData1;
    QTableView* TDBGrid1;
    // 0 New, 1 Delete, 2 Edit.
    ControlArray<QPushButton> cmdValues{QStringLiteral("cmdValues")};
    // 0 Exit.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetCaptions();
    void LoadGroupFilter();
    void SearchItems();
    void RefreshItemGrid(int32_t itemId);
    void action(int index);
    void rowsReplaced();

    std::vector<std::pair<QString, QString>> columns_;
    ColourCellDelegate* colourDelegate_ = nullptr;
};
