#pragma once

#include <QDialog>
#include <QVariant>
#include <cstdint>

#include "platform/controlarray.h"
#include "platform/datagrid.h"

class DataControl;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The users of the program, for administrators only: the list narrowed by the full name while it is typed,
// with new, delete and edit. A user who stamps any record, the administrator row and the signed-in user
// cannot be deleted.
class frmUsers : public QDialog {
    Q_OBJECT

public:
    frmUsers();

    // Whether the signed-in user is of the administrator type, read from the database at each call.
    static bool signedInUserIsAdministrator();
    // The message that someone else gets instead of the window.
    static void refuseOpening();

    // Opens modally for an administrator; anyone else gets the message, no window, and the result Rejected.
    int exec() override;

    QGroupBox* Frame1;
    QLabel* lblKeyword;
    QLineEdit* txtKeyword;
    QLabel* lblTDBGrid1;
    DataControl* TData1;
    QTableView* TDBGrid1;
    // 0 New, 1 Delete, 2 Edit.
    ControlArray<QPushButton> cmdUser{QStringLiteral("cmdUser")};
    // 0 Close.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void load();
    void SetCaptions();
    void SearchUsers();
    bool UserHasData(int32_t userId);
    // One transaction; false (and nothing deleted) when the row is gone already.
    bool DeleteUser(int32_t userId);
    void RefreshUserGrid(int32_t userId);

    void newUser();
    void editUser();
    void deleteUser();
    void requery();
    void rowsReplaced();
    bool hasUsers() const;
    QVariant currentUser(const char* column) const;

    bool loaded_ = false;
    // The grid's shown columns with their captions, in order, and the delegate of the enabled box.
    datagrid::Columns columns_;
};
