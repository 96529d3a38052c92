#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

#include "platform/controlarray.h"
#include "platform/datagrid.h"

class DataControl;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

// The window of an aid list: its search frame over the grid of the rows, New, Delete and Edit below with
// Exit; a double click anywhere on the grid edits the current row. A delete only disables the row. The
// lists differ in their search, their columns, their editor and what a delete asks first.
class AuxListGrid : public QDialog {
    Q_OBJECT

public:
    QGroupBox* Frame2;
    QLabel* lblGroupName;
    // Made by the window, in its place among the search controls.
    QLineEdit* txtKeyowrd = nullptr;
    QLabel* lblTDBGrid1 = nullptr;
    DataControl* TData1 = nullptr;
    QTableView* TDBGrid1 = nullptr;
    // 0 New, 1 Delete, 2 Edit.
    ControlArray<QPushButton> cmdValues{QStringLiteral("cmdValues")};
    // 0 Exit.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

protected:
    // The rows are those of the table, each known by its key column.
    AuxListGrid(const char* designName, const char* table, const char* keyColumn);

    template <typename T>
    static T* named(T* control, const char* name) {
        control->setObjectName(QLatin1String(name));
        return control;
    }

    // Puts the grid and the buttons under the search frame, once the window has filled it.
    void addGrid();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Opens the list's editor modally, in mode 1 for a new row or mode 2 for the row of the key.
    virtual void openEditor(int mode, int32_t key) = 0;
    // An editor that deletes itself once closed.
    template <typename Editor>
    static void runEditor(int mode, int32_t key) {
        auto* editor = new Editor();
        if (mode == 2) {
            editor->setIDScheda(key);
        }
        editor->setMode(mode);
        editor->exec();
    }
    // The message for Delete or Edit on an empty list.
    virtual void reportNoRow() = 0;
    // Whether the row may go and the user confirms it.
    virtual bool confirmDelete(int32_t key) = 0;

    // Set with the captions; applied at every re-read.
    datagrid::Columns columns_;
    // The columns of names, each as wide as its longest name.
    std::vector<QString> nameColumns_;

private:
    void action(int index);
    void refreshAt(int32_t key);
    void rowsReplaced();
    void fitNameColumns();

    const QString table_;
    const QString keyColumn_;
};
