#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/controlarray.h"

class CheckCellDelegate;
class ColourCellDelegate;
class ColumnTextDelegate;
class DataControl;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The practice's aid groups: the enabled groups of both owners by name, narrowed at each keystroke of the
// keyword; groups are created, edited and deleted (disabled) from here, each in its own editor.
class frmAuxGroups : public QDialog {
    Q_OBJECT

public:
    frmAuxGroups();

    QGroupBox* Frame2;
    QLabel* lblGroupName;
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
    void SearchGroups();
    bool IsGroupUsed(int32_t groupId);
    void RefreshGroupGrid(int32_t groupId);
    void action(int index);
    void rowsReplaced();
    // The key of the current row; false when the list has no row.
    bool currentGroup(int32_t& groupId) const;

    std::vector<std::pair<QString, QString>> columns_;
    ColourCellDelegate* colourDelegate_ = nullptr;
    CheckCellDelegate* hiddenDelegate_ = nullptr;
    ColumnTextDelegate* ownerDelegate_ = nullptr;
};
