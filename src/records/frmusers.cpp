/*
 * Runs the user list: TData1 feeds the grid, and each change of the keyword binds it to a new
 * query. A reset of its model calls rowsReplaced(), which lays out the columns, so the searches
 * and refreshes need not do it. exec() checks the rights before anything is shown, the first
 * showEvent() fills the window, and done() unloads it. The edit and delete handlers take the
 * user_id of the current row before they open an editor or delete, because the list is read again
 * afterwards.
 */
#include "records/frmusers.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "platform/caption.h"
#include "platform/checkboxdelegate.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vberror.h"
#include "records/cuser.h"
#include "records/frminsuser.h"
#include "records/patientsearch.h"

namespace {

// Every column but the password, which the list has no use for.
const QString kUsers = QStringLiteral(
    "SELECT U.user_id, U.username, U.fullname, U.userenabled, U.usertype_id, T.usertypecode, T.usertype "
    "FROM tblUsers AS U INNER JOIN tblUserTypes AS T ON U.usertype_id = T.usertype_id");
// The key settles the order of users with the same full name, so they keep their places from one
// refresh to the next.
const QString kByName = QStringLiteral(" ORDER BY U.fullname COLLATE UNOCASE, U.user_id");

// Column names of kUsers with the label numbers of their captions, in the order shown. user_id and
// usertypecode are not shown, yet the handlers read them from the model, so the query must keep
// them.
const std::pair<const char*, int> kColumns[] = {
    {"username", 167}, {"fullname", 263}, {"userenabled", 264}, {"usertype", 201}};

// The tables whose audit columns name users.
const char* const kStampedTables[] = {"tblPatients", "tblZelPlants", "tblExaminations", "tblLowVision"};

void stopTitled(const QString& prompt) {
    MsgBox(prompt, vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
}

using datagrid::ignoringErrors;
using datagrid::makeCurrent;

}  // namespace

frmUsers::frmUsers() {
    setObjectName(QStringLiteral("frmUsers"));
    closeButtonOnly(this);
    setModal(true);

    const auto named = [](auto* control, const char* name) {
        control->setObjectName(QLatin1String(name));
        return control;
    };
    Frame1 = named(new QGroupBox(this), "Frame1");
    lblKeyword = named(new QLabel(Frame1), "lblKeyword");
    txtKeyword = named(new QLineEdit(Frame1), "txtKeyword");
    lblKeyword->setBuddy(txtKeyword);
    auto* keyword = new QHBoxLayout(Frame1);
    keyword->addWidget(lblKeyword);
    keyword->addWidget(txtKeyword, 1);

    TData1 = named(new DataControl(this), "TData1");
    lblTDBGrid1 = named(new QLabel(this), "lblTDBGrid1");
    TDBGrid1 = datagrid::make(this, "TDBGrid1", TData1, datagrid::RowSelectors::Shown);
    // A floor of 80 average characters by 12 rows; showEvent() adjusts the width once the rows are
    // known.
    TDBGrid1->setMinimumSize(TDBGrid1->fontMetrics().averageCharWidth() * 80,
                             TDBGrid1->verticalHeader()->defaultSectionSize() * 12);
    lblTDBGrid1->setBuddy(TDBGrid1);

    auto* buttons = new QHBoxLayout;
    // The numbers must agree with the switch below and with the captions in SetCaptions().
    for (int i = 0; i <= 2; ++i) {
        auto* button = cmdUser.add(i, new QPushButton(this));
        // Buttons in a QDialog are auto-default unless told otherwise: Enter in the keyword box
        // would press one of them.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* close = cmdAzione.add(0, new QPushButton(this));
    close->setAutoDefault(false);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(lblTDBGrid1);
    layout->addWidget(TDBGrid1, 1);
    layout->addLayout(buttons);

    connect(txtKeyword, &QLineEdit::textChanged, this, guarded([this] { SearchUsers(); }));
    connect(TData1->model(), &QAbstractItemModel::modelReset, this, [this] { rowsReplaced(); });
    connect(TDBGrid1, &QAbstractItemView::doubleClicked, this, guarded([this] { editUser(); }));
    connect(cmdUser.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                switch (index) {
                    case 0:
                        newUser();
                        break;
                    case 1:
                        deleteUser();
                        break;
                    case 2:
                        editUser();
                        break;
                    default:
                        break;
                }
            }));
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int) { reject(); }));
}

bool frmUsers::signedInUserIsAdministrator() {
    if (!gUser) {
        return false;
    }
    // A user whose row is gone, or whose type has no row in tblUserTypes, gives no row here and so
    // counts as no administrator.
    QSqlQuery q =
        db::select(gConn,
                   QStringLiteral("SELECT T.usertypecode FROM tblUsers AS U INNER JOIN tblUserTypes AS T "
                                  "ON U.usertype_id = T.usertype_id WHERE U.user_id = ?"),
                   {gUser->IDUser()});
    return q.next() && db::text(q.value(0)) == QLatin1String("A");
}

void frmUsers::refuseOpening() {
    stopTitled(GetLabel(1801));
}

int frmUsers::exec() {
    bool allowed = false;
    // The flag starts false and is set only after the query has finished, so a failed read refuses
    // the window.
    guard::run([&] { allowed = signedInUserIsAdministrator(); });
    if (!allowed) {
        refuseOpening();
        // QDialog::exec() is not reached on this path, so done() will not run and the window has
        // to be unloaded here.
        FormRegistry::unload(this);
        return Rejected;
    }
    return QDialog::exec();
}

void frmUsers::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, as when a minimized window is restored.
    // The flag is set before load(), so later shows keep the list and the keyword.
    if (!event->spontaneous() && !loaded_) {
        loaded_ = true;
        guard::run([this] { load(); });
        // Wide enough for the columns as the users in sight need them, where the screen has the room.
        const QScreen* screen = this->screen();
        // Nine tenths of the available width: 1920 gives 1728. Columns that need 2000 then get
        // 1728, and columns that need less than the present minimum leave it as it is, unless the
        // screen has less room than that.
        const int room = screen ? screen->availableGeometry().width() * 9 / 10 : TDBGrid1->minimumWidth();
        TDBGrid1->setMinimumWidth(
            std::min(room, std::max(TDBGrid1->minimumWidth(), datagrid::shownWidth(TDBGrid1))));
        adjustSize();
    }
    QDialog::showEvent(event);
}

void frmUsers::done(int result) {
    // Close, Esc and the title bar's button all come here through reject(). The dialog ends first,
    // so its result is set before the window is unloaded.
    QDialog::done(result);
    FormRegistry::unload(this);
}

void frmUsers::load() {
    SetCaptions();
    txtKeyword->clear();
    // Clearing a box that is already empty sends no textChanged, so the first list has to be asked
    // for here.
    SearchUsers();
}

void frmUsers::SetCaptions() {
    setWindowTitle(GetLabel(299));
    const std::pair<QObject*, int> captions[] = {
        {Frame1, 300},     {lblKeyword, 263}, {lblTDBGrid1, 301}, {cmdUser[0], 145},
        {cmdUser[1], 119}, {cmdUser[2], 199}, {cmdAzione[0], 4},
    };
    for (const auto& [control, label] : captions) {
        setCaption(control, GetLabel(label));
    }
    // Emptied first, and the delegate below made only once, so that a second call does not double
    // the columns.
    columns_.shown.clear();
    for (const auto& [column, label] : kColumns) {
        columns_.shown.emplace_back(QLatin1String(column), GetLabel(label));
    }
    if (columns_.delegates.empty()) {
        columns_.delegates.emplace_back(QStringLiteral("userenabled"), new CheckBoxDelegate(TDBGrid1));
    }
}

void frmUsers::SearchUsers() {
    // The keyword as typed, its wildcards made plain, compared as the patient search compares names.
    const QString keyword = txtKeyword->text();
    if (keyword.isEmpty()) {
        BindDataControl(TData1, kUsers + kByName);
    } else {
        // likePattern() upper-cases the keyword, hence UCASE on the column, and its escape
        // character must be the one named after ESCAPE. With the backslash, a_b becomes %A\_B% and
        // is found anywhere in the full name.
        BindDataControl(TData1,
                        kUsers + QStringLiteral(" WHERE UCASE(U.fullname) LIKE ? ESCAPE '\\'") + kByName,
                        {PatientSearch::likePattern(keyword)});
    }
    makeCurrent(TDBGrid1, 0);
}

// Stops at the first table with a row that the user created or last updated. The table name goes
// into the text because a name cannot be a bound parameter; the id is bound twice, once for each
// placeholder.
bool frmUsers::UserHasData(int32_t userId) {
    for (const char* table : kStampedTables) {
        const QString sql =
            QStringLiteral("SELECT 1 FROM %1 WHERE usercreator_id = ? OR userupdate_id = ? LIMIT 1")
                .arg(QLatin1String(table));
        if (db::select(gConn, sql, {userId, userId}).next()) {
            return true;
        }
    }
    return false;
}

bool frmUsers::DeleteUser(int32_t userId) {
    return rec::deleteRow(gConn, QStringLiteral("tblUsers"), QStringLiteral("user_id"), userId);
}

void frmUsers::RefreshUserGrid(int32_t userId) {
    ignoringErrors([this] { requery(); });
    ignoringErrors([&] {
        // requery() has made the first row current. The user is looked up by key, since a changed
        // full name may have moved the row or taken it out of the keyword's reach.
        makeCurrent(TDBGrid1, datagrid::findRow(TData1->model(), QStringLiteral("user_id"), userId));
    });
}

void frmUsers::requery() {
    TData1->refresh();
    makeCurrent(TDBGrid1, 0);
}

void frmUsers::newUser() {
    {
        // The block ends the editor's life before the list is read again. No key is set for a new
        // user, and the list afterwards stands on its first row.
        frmInsUser editor;
        editor.setMode(1);
        editor.exec();
    }
    requery();
}

void frmUsers::editUser() {
    // A keyword that matches nobody leaves the grid empty, and there is then no row to take a key
    // from.
    if (!hasUsers()) {
        MsgBox(GetLabel(262), vbmsg::vbOKOnly | vbmsg::vbCritical);
        return;
    }
    const auto id = int32_t(currentUser("user_id").toLongLong());
    {
        frmInsUser editor;
        editor.setMode(2);
        editor.setIDScheda(id);
        editor.exec();
    }
    RefreshUserGrid(id);
}

void frmUsers::deleteUser() {
    if (!hasUsers()) {
        MsgBox(GetLabel(262), vbmsg::vbOKOnly | vbmsg::vbCritical);
        return;
    }
    const auto id = int32_t(currentUser("user_id").toLongLong());
    // The refusals are tested in turn and the first that applies gives its message; the question
    // comes only when none does.
    if (UserHasData(id)) {
        stopTitled(GetLabel(265));
        return;
    }
    if (db::text(currentUser("usertypecode")) == QLatin1String("A")) {
        stopTitled(GetLabel(266));
        return;
    }
    // exec() admits only type A, which the test above already refuses; this one still holds when
    // the signed-in user's listed type is another by now.
    if (gUser && gUser->IDUser() == id) {
        stopTitled(GetLabel(1803));
        return;
    }
    if (MsgBox(GetLabel(261), vbmsg::vbYesNo | vbmsg::vbCritical, GetLabel(12)) != vbmsg::vbYes) {
        return;
    }
    try {
        if (!DeleteUser(id)) {
            // A row already gone is reported and the code goes on to requery(), which brings the
            // list up to date. An error returns instead and leaves the list as it stands.
            stopTitled(GetLabel(1806) + QLatin1Char(' ') + GetLabel(1805));
        }
    } catch (const VbError& e) {
        stopTitled(GetLabel(1806) + QLatin1Char(' ') + e.description());
        return;
    }
    requery();
}

void frmUsers::rowsReplaced() {
    datagrid::arrange(TDBGrid1, TData1->model(), columns_);
}

bool frmUsers::hasUsers() const {
    return TData1->model()->rowCount() > 0;
}

// Looks the value up by column name, so columns that the grid does not show can be read too.
QVariant frmUsers::currentUser(const char* column) const {
    return datagrid::cell(TData1->model(), datagrid::currentRow(TDBGrid1), QLatin1String(column));
}
