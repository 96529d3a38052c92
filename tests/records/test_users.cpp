/*
 * Exercises the user list window and the user editor against a real SQLite clinic database, by
 * pressing their buttons and typing in their boxes. The fixture builds the database, adds an
 * administrator and an operator, and puts the operator in gUser as the signed-in user before a
 * test body runs. Tests open the windows without blocking or script the modal ones, then check
 * three places: the rows the grid shows, the messages the recording message box collected, and the
 * row in tblUsers. Rows written through clinicSql stand for other workstations or older data, so a
 * window must read the database again to see them. Teardown undoes the shared state in a fixed
 * order, windows first.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/updatelocaldatabase.h"
#include "platform/checkboxdelegate.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "records/cuser.h"
#include "records/frminsuser.h"
#include "records/frmusers.h"
#include "records/passwords.h"
#include "records/recordwindows.h"
#include "support/databasefixture.h"
#include "support/recordingmsgbox.h"
#include "support/scriptedmodals.h"

namespace {

// A closed window that asked for deleteLater is still alive after processEvents, because Qt holds
// back deferred deletes there. The second call delivers them explicitly, for objects of this
// thread, so a following isLoaded check or teardown sees the window gone.
void dropClosedWindows() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Keys typed one by one; a letter beyond ASCII arrives as the text of its key.
void typeKeys(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // QTest::keyClick takes a plain char, which can carry only ASCII. In "àN" the first letter
        // goes through sendKeyEvent with its text attached, and the second through keyClick.
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// The fields stay QVariants so that a test can tell NULL from an empty text, as the administrator
// test does for fullname, and can see a userenabled value other than 0 or 1.
struct StoredUser {
    QVariant username, password, fullname, enabled, type;
};

// The user's row as the file holds it, read through a connection of the test's own.
std::optional<StoredUser> storedUser(const QString& file, qint64 id) {
    const QString name = QStringLiteral("test:users-reader");
    std::optional<StoredUser> out;
    {
        // The inner block ends the lives of the connection handle and the query before
        // removeDatabase runs. Qt warns that the connection is still in use if either outlives it,
        // and the fixed name is needed again at the next call.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(file);
        c.open();
        QSqlQuery q(c);
        q.prepare(
            "SELECT username, password, fullname, userenabled, usertype_id FROM tblUsers WHERE user_id = ?");
        q.addBindValue(id);
        q.exec();
        // A user id without a row leaves the result empty, and so does a failed open or query.
        // Tests that dereference the result directly therefore rely on the row being there.
        if (q.next()) {
            out = StoredUser{q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)};
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Fixture shared by the tests of this file. It starts with exactly the two users it adds, which is
// the base of the row counts below: two plus whatever the test adds.
class Users : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here. Going on would run SQL on a database that was not set up.
        if (HasFatalFailure()) {
            return;
        }
        // The upgrade comes before the inserts, so the two users are written into the schema it
        // leaves behind.
        UpgradeDatabase();
        admin = addUser("admin", "Amministratore", "A", 1, "plain-admin");
        signedIn = addUser("mario", "Mario Rossi", "O", 1, "plain-mario");
        // The windows learn who is signed in from this global. It holds just the id here; tests
        // change the id to sign in as somebody else.
        gUser = std::make_shared<CUser>();
        gUser->setIDUser(int32_t(signedIn));
    }

    // Windows are unloaded and their deferred deletes delivered while gUser and the database still
    // exist, so closing code can still use both. The base class takes the database down last.
    void TearDown() override {
        FormRegistry::unloadAll();
        dropClosedWindows();
        frmMDI::clearMenuActions();
        gUser.reset();
        DatabaseTest::TearDown();
    }

    // Type ids are looked up by code instead of being written into the tests. An unknown code
    // gives -1.
    static qint64 typeId(const char* code) {
        QSqlQuery q = clinicSql("SELECT usertype_id FROM tblUserTypes WHERE usertypecode = ?", {code});
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    // The password is stored exactly as given, without hashing. That lets tests plant plain-text
    // values such as "x" beside proper records and see later whether they were touched.
    static qint64 addUser(const QString& username, const QVariant& fullname, const char* code,
                          const QVariant& enabled, const QVariant& password) {
        return clinicSql(
                   "INSERT INTO tblUsers (username, fullname, usertype_id, userenabled, password) "
                   "VALUES (?, ?, ?, ?, ?)",
                   {username, fullname, typeId(code), enabled, password})
            .lastInsertId()
            .toLongLong();
    }
    // A count that cannot be read comes back as -1, which no expected count equals, so the
    // comparison fails instead of passing by chance.
    static int userCount() {
        QSqlQuery q = clinicSql("SELECT COUNT(*) FROM tblUsers");
        return q.next() ? q.value(0).toInt() : -1;
    }
    static bool exists(qint64 id) {
        return clinicSql("SELECT 1 FROM tblUsers WHERE user_id = ?", {id}).next();
    }

    frmUsers* openList() {
        auto* w = FormRegistry::form<frmUsers>();
        // Shown without waiting, so that only the editor it opens is the modal window that tests answer.
        w->setWindowModality(Qt::NonModal);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }

    // Each listed user as its shown columns, the check box as "[x]" or "[ ]".
    static QStringList shownRows(QTableView* grid) {
        auto* model = static_cast<QSqlQueryModel*>(grid->model());
        // QSqlQueryModel loads the rows of a SQLite result in batches, since the driver cannot
        // tell the result's size beforehand. Until the rest is fetched, rowCount covers just the
        // part already loaded.
        while (model->canFetchMore()) {
            model->fetchMore();
        }
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int visual = 0; visual < model->columnCount(); ++visual) {
                // The walk follows the columns as the user sees them from left to right, then maps
                // each position back to the model's column. A moved or hidden column thus changes
                // the text of the row: the administrator reads
                // "admin|Amministratore|[x]|Amministratore".
                const int c = grid->horizontalHeader()->logicalIndex(visual);
                if (grid->isColumnHidden(c)) {
                    continue;
                }
                const QVariant value = model->index(r, c).data(Qt::EditRole);
                // A column counts as a check box by its delegate, not by its value. Asking the
                // delegate's own checkStateOf makes the test agree with what is painted, also for
                // stored values such as 2.
                if (qobject_cast<CheckBoxDelegate*>(grid->itemDelegateForColumn(c))) {
                    cells << (CheckBoxDelegate::checkStateOf(value) == Qt::Checked ? "[x]" : "[ ]");
                } else {
                    cells << value.toString();
                }
            }
            rows << cells.join('|');
        }
        return rows;
    }
    static QStringList fullnames(frmUsers* w) {
        QStringList out;
        for (const QString& row : shownRows(w->TDBGrid1)) {
            // Field 1 of the joined row is the second visible column, the full name. This depends
            // on the column order that ListShowsFourColumnsSortedByFullName checks, and on no
            // username containing the separator.
            out << row.split('|')[1];
        }
        return out;
    }
    // Reads a named column of the current row, hidden or not. Without a current row the row number
    // is -1, the index is invalid and the result is an invalid QVariant.
    static QVariant current(frmUsers* w, const char* column) {
        auto* model = static_cast<QSqlQueryModel*>(w->TDBGrid1->model());
        return model->index(w->TDBGrid1->currentIndex().row(), model->record().indexOf(column)).data();
    }
    // Finds the row by user id, because positions shift with sorting and with rows added
    // meanwhile. It looks through the rows the model has loaded so far, and an id not among them
    // fails the test and leaves the current row alone.
    static void select(frmUsers* w, qint64 id) {
        auto* model = static_cast<QSqlQueryModel*>(w->TDBGrid1->model());
        const int c = model->record().indexOf("user_id");
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, c).data().toLongLong() == id) {
                w->TDBGrid1->setCurrentIndex(model->index(r, 1));
                return;
            }
        }
        ADD_FAILURE() << "user " << id << " is not listed";
    }

    // The editor, shown without waiting, as the list would set it up.
    static std::unique_ptr<frmInsUser> openEditor(int32_t mode, qint64 id = -1) {
        auto editor = std::make_unique<frmInsUser>();
        editor->setMode(mode);
        editor->setIDScheda(int32_t(id));
        editor->show();
        QCoreApplication::processEvents();
        return editor;
    }

    qint64 admin = 0;
    qint64 signedIn = 0;
    // Takes the program's message boxes for the whole test: it records their prompt, buttons and
    // title and gives back scripted answers. As a member it outlives TearDown, so a message raised
    // while windows are being closed is caught too.
    ScopedRecordingMsgBox box;
};

}  // namespace

// The menu item and the window itself ask the database for the signed-in user's type at every opening.
TEST_F(Users, OnlyAnAdministratorGetsTheList) {
    registerRecordWindows();
    FormRegistry::unregisterFactory("frmMain");
    frmMDI mdi;
    QAction* item = mdi.menuItem("mnuUsers");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    const qint64 nobody = 999;

    struct Case {
        const char* what;
        qint64 user;
        const char* code;  // the type the signed-in user's row has by then; nullptr leaves it
        bool opens;
    };
    const Case cases[] = {
        {"operator", signedIn, nullptr, false},
        {"administrator", admin, nullptr, true},
        {"a user with no row", nobody, nullptr, false},
        {"an operator made administrator since the sign-in", signedIn, "A", true},
        {"an administrator made operator since the sign-in", admin, "O", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->clear();
        gUser->setIDUser(int32_t(c.user));
        if (c.code) {
            clinicSql("UPDATE tblUsers SET usertype_id = ? WHERE user_id = ?", {typeId(c.code), c.user});
        }
        QString shown;
        QStringList rows;
        // Triggering the item blocks in the modal window's own event loop, so the check has to be
        // queued beforehand. It runs inside that loop, copies what the window shows and presses
        // button 0, which lets trigger return. If the window is refused, there is no modal widget
        // and shown stays empty; the timer then fires in dropClosedWindows below, while the
        // variables it refers to still exist.
        QTimer::singleShot(0, [&] {
            if (auto* w = qobject_cast<frmUsers*>(QApplication::activeModalWidget())) {
                shown = w->objectName();
                rows = shownRows(w->TDBGrid1);
                w->cmdAzione[0]->click();
            }
        });
        item->trigger();
        dropClosedWindows();
        EXPECT_FALSE(FormRegistry::isLoaded<frmUsers>());
        if (c.opens) {
            EXPECT_TRUE(box->shown().empty());
            EXPECT_EQ(shown, "frmUsers");
            EXPECT_EQ(rows.size(), 2);
        } else {
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(1801));
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
            EXPECT_EQ(shown, "");
        }
        // Puts back the type the fixture gave this user, so that a case does not depend on the
        // ones before it.
        if (c.code) {
            clinicSql("UPDATE tblUsers SET usertype_id = ? WHERE user_id = ?",
                      {typeId(c.user == admin ? "A" : "O"), c.user});
        }
    }

    // The window refuses by itself too, whoever opens it.
    gUser->setIDUser(int32_t(signedIn));
    box->clear();
    // A refused exec returns at once with Rejected. The registry must also have let go of the
    // window, or the next opening would get the refused one back.
    EXPECT_EQ(FormRegistry::form<frmUsers>()->exec(), QDialog::Rejected);
    dropClosedWindows();
    EXPECT_FALSE(FormRegistry::isLoaded<frmUsers>());
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1801));
}

// The added rows cover the odd values. userenabled 0 and 2 both show an empty box, while 1 shows a
// tick. "anna Bianchi" has a small initial and "Èlia Verdi" an accented one; a comparison by
// character code would put them after "Mario Rossi".
TEST_F(Users, ListShowsFourColumnsSortedByFullName) {
    addUser("zeta", "anna Bianchi", "O", 0, "x");
    addUser("beta", QString::fromUtf8("Èlia Verdi"), "O", 2, "x");
    auto* w = openList();
    EXPECT_EQ(w->windowTitle(), GetLabel(299));
    QStringList captions;
    for (int visual = 0; visual < w->TDBGrid1->model()->columnCount(); ++visual) {
        const int c = w->TDBGrid1->horizontalHeader()->logicalIndex(visual);
        if (!w->TDBGrid1->isColumnHidden(c)) {
            captions << w->TDBGrid1->model()->headerData(c, Qt::Horizontal).toString();
        }
    }
    EXPECT_EQ(captions, QStringList({GetLabel(167), GetLabel(263), GetLabel(264), GetLabel(201)}));
    // Letter case aside; an accented letter beside its plain one, as the program compares text.
    EXPECT_EQ(shownRows(w->TDBGrid1), QStringList({
                                          "admin|Amministratore|[x]|Amministratore",
                                          "zeta|anna Bianchi|[ ]|Operatore",
                                          QString::fromUtf8("beta|Èlia Verdi|[ ]|Operatore"),
                                          "mario|Mario Rossi|[x]|Operatore",
                                      }));
    // Opening the list makes its first row current, so Delete and Edit have a user to act on
    // without a click.
    EXPECT_EQ(current(w, "username").toString(), "admin");
}

// The keyword is looked for anywhere in the full name, ignoring letter case but not accents: "'a"
// finds "Luca D'Amico", and "à" finds "Àngela Rossi" alone. The names also hold characters with a
// meaning in SQL. Taken as a wildcard, "%" would list all seven users and "10%" would find "Ugo
// 100 Verdi" as well, and an unescaped quote would break the query.
TEST_F(Users, SearchNarrowsTheListAtEveryKey) {
    const QString angela = QString::fromUtf8("Àngela Rossi");
    const QString damico = "Luca D'Amico";
    const QString sconto = "Sconto 10% Bianchi";
    const QString cento = "Ugo 100 Verdi";
    const QString under = "Ida_Neri";
    for (const QString& name : {angela, damico, sconto, cento, under}) {
        addUser(name.left(4), name, "O", 1, "x");
    }
    auto* w = openList();
    struct Step {
        QString typed;  // the whole keyword after the key
        QStringList names;
    };
    const std::vector<std::vector<Step>> sequences = {
        {{"r", {"Amministratore", angela, "Ida_Neri", "Mario Rossi", cento}},
         {"ro", {angela, "Mario Rossi"}},
         {"ros", {angela, "Mario Rossi"}},
         {"rosx", {}}},
        {{QString::fromUtf8("à"), {angela}}, {QString::fromUtf8("àN"), {angela}}},
        {{"d", {"Ida_Neri", damico, cento}}, {"d'", {damico}}, {"d'A", {damico}}},
        {{"'", {damico}}, {"'a", {damico}}},
        {{"1", {sconto, cento}}, {"10", {sconto, cento}}, {"10%", {sconto}}},
        {{"%", {sconto}}, {"% ", {sconto}}},
        {{"_", {"Ida_Neri"}}, {"_N", {"Ida_Neri"}}},
    };
    for (const auto& sequence : sequences) {
        w->txtKeyword->clear();
        QString typed;
        for (const Step& step : sequence) {
            // Sends just the letters that this step adds: after "ro", the step "ros" types "s".
            // The list is thus checked after single keys, with the keyword growing as it does for
            // a user.
            typeKeys(w->txtKeyword, step.typed.mid(typed.size()));
            typed = step.typed;
            SCOPED_TRACE(typed.toStdString());
            EXPECT_EQ(w->txtKeyword->text(), typed);
            EXPECT_EQ(fullnames(w), step.names);
        }
    }
    w->txtKeyword->clear();
    EXPECT_EQ(fullnames(w).size(), 7);
}

// Delete asks its questions in this order, and only a Yes to the last deletes.
TEST_F(Users, DeleteRefusesEachProtectedUserInOrder) {
    const qint64 plain = addUser("luca", "Luca Verdi", "O", 1, "x");
    struct Stamp {
        const char* table;
        const char* column;
    };
    // Four record tables, two checked through the creator column and two through the updater
    // column. Each gets a user of its own, so a table left out of the rule shows up as one failing
    // trace.
    const Stamp stamps[] = {{"tblPatients", "usercreator_id"},
                            {"tblZelPlants", "userupdate_id"},
                            {"tblExaminations", "usercreator_id"},
                            {"tblLowVision", "userupdate_id"}};
    std::vector<qint64> stamped;
    for (const Stamp& s : stamps) {
        const qint64 id = addUser(s.table, QString("Stamp ") + s.table, "O", 1, "x");
        // Table and column names cannot be bound as parameters, so they are put into the text from
        // the constants above; the user id is bound.
        clinicSql(QString("INSERT INTO %1 (patient_id, %2) VALUES (1, ?)").arg(s.table, s.column), {id});
        stamped.push_back(id);
    }
    auto* w = openList();
    // Messages are cleared before the press, so the size checks below count what this one press
    // showed. The user is selected again each time, since Delete acts on the current row.
    const auto pressDelete = [&](qint64 id) {
        box->clear();
        select(w, id);
        w->cmdUser[1]->click();
    };
    for (size_t i = 0; i < stamped.size(); ++i) {
        SCOPED_TRACE(stamps[i].table);
        pressDelete(stamped[i]);
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(265));
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        EXPECT_TRUE(exists(stamped[i]));
    }

    // The administrator has no record yet, so label 266 is the reason given. Once a patient names
    // the administrator as creator, the same press gives label 265 instead, which fixes the order
    // of the two rules.
    pressDelete(admin);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(266));
    // The record rule comes first, for the administrator too.
    clinicSql("INSERT INTO tblPatients (patient_id, usercreator_id) VALUES (99, ?)", {admin});
    pressDelete(admin);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(265));
    EXPECT_TRUE(exists(admin));

    // The signed-in user is an operator without records, so neither earlier rule applies and the
    // refusal must come from being signed in.
    pressDelete(signedIn);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1803));
    EXPECT_TRUE(exists(signedIn));

    box->answer(vbmsg::vbNo);
    pressDelete(plain);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(261));
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbCritical);
    EXPECT_EQ(box->shown()[0].title, GetLabel(12));
    EXPECT_TRUE(exists(plain));

    box->answer(vbmsg::vbYes);
    pressDelete(plain);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_FALSE(exists(plain));
    EXPECT_FALSE(fullnames(w).contains("Luca Verdi"));
    // Seven users were there: the fixture's two, the four stamped ones and the plain one. Six are
    // left, in the window and in the table alike, so the list was read again after the delete.
    EXPECT_EQ(fullnames(w).size(), 6);
    EXPECT_EQ(userCount(), 6);
}

TEST_F(Users, AnEmptyListRefusesDeleteAndEdit) {
    auto* w = openList();
    typeKeys(w->txtKeyword, "nessuno");
    ASSERT_TRUE(fullnames(w).isEmpty());
    ScriptedModals modals;
    // Buttons 1 and 2 are Delete and Edit; button 0, New, needs no selected user and is left out.
    for (int button : {1, 2}) {
        SCOPED_TRACE(button);
        box->clear();
        w->cmdUser[button]->click();
        QCoreApplication::processEvents();
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(262));
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        // The program's own title.
        EXPECT_EQ(box->shown()[0].title, "");
    }
    // An empty record of asked modals shows that Edit stopped at its message and opened no editor.
    EXPECT_TRUE(modals.asked().empty());
    EXPECT_TRUE(exists(admin));
    EXPECT_TRUE(exists(signedIn));
}

TEST_F(Users, DeleteOfAUserGoneMeanwhileIsReported) {
    const qint64 plain = addUser("luca", "Luca Verdi", "O", 1, "x");
    auto* w = openList();
    select(w, plain);
    // The row goes away behind the list's back, so the list still offers it and the question is
    // still asked. Message 0 is that question and message 1 the report that nothing was deleted.
    // The list is read again even so, which leaves the fixture's two users.
    clinicSql("DELETE FROM tblUsers WHERE user_id = ?", {plain});
    box->answer(vbmsg::vbYes);
    w->cmdUser[1]->click();
    ASSERT_EQ(box->shown().size(), 2u);
    EXPECT_EQ(box->shown()[1].prompt, GetLabel(1806) + " " + GetLabel(1805));
    EXPECT_EQ(fullnames(w).size(), 2);
}

// After the editor closes the list is read again, saved or not; an edited user is current again.
TEST_F(Users, ListRereadsAfterTheEditorWhateverItsAnswer) {
    const qint64 verdi = addUser("luca", "Luca Verdi", "O", 1, "x");
    auto* w = openList();
    ScriptedModals modals;

    // A user added meanwhile by another workstation shows up even when the editor was cancelled.
    modals.then([&](QDialog* d) {
        addUser("bea", "Bea Abate", "O", 1, "x");
        static_cast<frmInsUser*>(d)->cmdAzione[0]->click();
    });
    w->cmdUser[0]->click();
    EXPECT_EQ(modals.asked(), std::vector<QString>({"frmInsUser"}));
    EXPECT_EQ(fullnames(w), QStringList({"Amministratore", "Bea Abate", "Luca Verdi", "Mario Rossi"}));

    select(w, verdi);
    modals.clear();
    QString title;
    QString shownName;
    modals.then([&](QDialog* d) {
        auto* editor = static_cast<frmInsUser*>(d);
        title = editor->windowTitle();
        shownName = editor->txtFullame->text();
        addUser("alba", "Alba Aldi", "O", 1, "x");
        editor->cmdAzione[0]->click();
    });
    w->cmdUser[2]->click();
    EXPECT_EQ(modals.asked(), std::vector<QString>({"frmInsUser"}));
    EXPECT_EQ(title, GetLabel(259));
    EXPECT_EQ(shownName, "Luca Verdi");
    EXPECT_EQ(fullnames(w).size(), 5);
    EXPECT_EQ(current(w, "user_id").toLongLong(), verdi);
    // "Luca Verdi" was at row 2. "Alba Aldi" sorts before "Amministratore" and pushes it to row 3,
    // so the list has to find the user again by id; keeping the row number would make "Bea Abate"
    // current.
    EXPECT_EQ(w->TDBGrid1->currentIndex().row(), 3);
    EXPECT_EQ(storedUser(clinicFile(), verdi)->password, "x");
}

TEST_F(Users, NewUserIsAnOperatorWithAPasswordRecord) {
    // The second round ticks the box and uses a username with an accent, so both values of
    // userenabled and text beyond ASCII go through the save.
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        auto editor = openEditor(1);
        EXPECT_EQ(editor->windowTitle(), GetLabel(258));
        EXPECT_FALSE(editor->chkEnabled->isChecked());
        EXPECT_EQ(editor->txtPassword->echoMode(), QLineEdit::Password);
        const QString username = ticked ? QString::fromUtf8("Nicolò") : QString("anna");
        typeKeys(editor->txtFullame, "Anna Neri");
        typeKeys(editor->txtUsername, username);
        typeKeys(editor->txtPassword, "Segreta1");
        if (ticked) {
            editor->chkEnabled->click();
        }
        editor->cmdAzione[1]->click();
        EXPECT_TRUE(box->shown().empty());
        EXPECT_FALSE(editor->isVisible());
        QSqlQuery q = clinicSql("SELECT user_id FROM tblUsers WHERE username = ?", {username});
        ASSERT_TRUE(q.next());
        const std::optional<StoredUser> row = storedUser(clinicFile(), q.value(0).toLongLong());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->fullname, "Anna Neri");
        EXPECT_EQ(row->enabled.toInt(), ticked ? 1 : 0);
        // The editor is given no type here, so a new user becomes an operator on its own.
        EXPECT_EQ(row->type.toLongLong(), typeId("O"));
        const QString stored = row->password.toString();
        EXPECT_NE(stored, "Segreta1");
        EXPECT_TRUE(isPasswordRecord(stored));
        // Each derivation takes a while on purpose: once is enough.
        if (!ticked) {
            EXPECT_TRUE(CheckPassword("Segreta1", stored));
        }
    }
}

TEST_F(Users, EditorChecksItsBoxesInOrder) {
    struct Case {
        int mode;
        const char* fullname;
        const char* username;
        const char* password;
        QString message;  // empty: saved
        const char* focus;
    };
    // The boxes are checked from full name to username to password, and the first failing one gets
    // the message and the focus. An empty password is refused for a new user but accepted in an
    // edit. The taken-name cases for a new user type a password, so that the empty-password
    // message cannot be what stops them. The saving case has to stay last: it renames "luca", and
    // the refused cases expect that name in the file.
    const Case cases[] = {
        {1, "", "", "", "Nome completo non valido", "txtFullame"},
        {1, "Anna", "", "", "Nome utente non valido", "txtUsername"},
        {1, "Anna", "anna", "", "Password non valido", "txtPassword"},
        {1, "Anna", "MARIO", "p", "Nome utente già in uso", "txtUsername"},
        {1, "Anna", "Admin", "p", "Nome utente già in uso", "txtUsername"},
        {2, "", "luca", "", "Nome completo non valido", "txtFullame"},
        {2, "Luca", "", "", "Nome utente non valido", "txtUsername"},
        {2, "Luca", "mArIo", "", "Nome utente già in uso", "txtUsername"},
        {2, "Luca", "luca2", "", "", nullptr},
    };
    const qint64 luca = addUser("luca", "Luca Verdi", "O", 1, "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.fullname + "/" + c.username + "/" + c.password);
        box->clear();
        auto editor = openEditor(c.mode, luca);
        for (auto [edit, text] :
             {std::pair{editor->txtFullame, c.fullname}, std::pair{editor->txtUsername, c.username},
              std::pair{editor->txtPassword, c.password}}) {
            // In mode 2 the boxes come filled from the stored row, so they are emptied before
            // typing; otherwise the new text would be added to the old.
            edit->clear();
            typeKeys(edit, text);
        }
        editor->cmdAzione[1]->click();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(box->shown().empty());
            EXPECT_FALSE(editor->isVisible());
            EXPECT_EQ(storedUser(clinicFile(), luca)->username, c.username);
            continue;
        }
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, c.message);
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        EXPECT_TRUE(editor->isVisible());
        // The editor is asked for its own focus child instead of asking the application, because
        // that answer does not depend on the window being the active one on the desktop.
        ASSERT_NE(editor->focusWidget(), nullptr);
        EXPECT_EQ(editor->focusWidget()->objectName(), c.focus);
        EXPECT_EQ(storedUser(clinicFile(), luca)->username, "luca");
        // The fixture's two users and "luca": a refused save has added no row.
        EXPECT_EQ(userCount(), 3);
    }
}

namespace {

// Stores a user through a connection of its own at the moment the watched connection begins its write
// transaction: what another program confirming the same name at once does between this editor's check
// and its save.
class NameTakenAtSave {
public:
    NameTakenAtSave(const QSqlDatabase& watched, QString file, QString username)
        : file_(std::move(file)), username_(std::move(username)) {
        const QVariant handle = watched.driver()->handle();
        // The driver's handle is a QVariant that contains a sqlite3 pointer, so constData gives
        // the address of that pointer and one more step reaches the connection itself.
        watched_ = *static_cast<sqlite3* const*>(handle.constData());
        // SQLite calls the hook when a statement starts to run, before BEGIN IMMEDIATE has taken
        // the write lock. That is the last moment at which another connection can still write.
        sqlite3_trace_v2(watched_, SQLITE_TRACE_STMT, &NameTakenAtSave::onStatement, this);
    }
    // The hook holds a pointer to this object, so it is removed before the object goes. The
    // watched connection must still be open at that point. Copying is ruled out for the same
    // reason: the hook would know just the first object.
    ~NameTakenAtSave() { sqlite3_trace_v2(watched_, 0, nullptr, nullptr); }
    NameTakenAtSave(const NameTakenAtSave&) = delete;
    NameTakenAtSave& operator=(const NameTakenAtSave&) = delete;

    // Tells the test that the rival row really went in. Without that check, a program that starts
    // its transaction in another way would leave the race untested.
    bool stored = false;

private:
    static int onStatement(unsigned, void* context, void*, void* text) {
        auto* self = static_cast<NameTakenAtSave*>(context);
        // The text must match in full, so a save that opens its transaction with other words does
        // not set this off. Once the row is stored, later transactions pass untouched.
        if (!self->stored && std::strcmp(static_cast<const char*>(text), "BEGIN IMMEDIATE") == 0) {
            self->stored = self->store();
        }
        return 0;
    }
    bool store() const {
        sqlite3* other = nullptr;
        // Each step runs only if the one before succeeded. After a failed open or prepare the
        // statement is still null, which sqlite3_finalize accepts, so the cleanup is the same on
        // both paths. Finalizing comes first because sqlite3_close refuses a connection with open
        // statements.
        bool ok = sqlite3_open_v2(QFile::encodeName(file_).constData(), &other, SQLITE_OPEN_READWRITE,
                                  nullptr) == SQLITE_OK;
        sqlite3_stmt* insert = nullptr;
        ok = ok && sqlite3_prepare_v2(other,
                                      "INSERT INTO tblUsers (username, fullname, usertype_id, userenabled) "
                                      "SELECT ?, 'Altro programma', usertype_id, 1 FROM tblUserTypes "
                                      "WHERE usertypecode = 'O'",
                                      -1, &insert, nullptr) == SQLITE_OK;
        const QByteArray name = username_.toUtf8();
        ok = ok &&
             sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        // The insert runs outside an explicit transaction, so it is committed when the step is
        // done, and the watched connection finds the row once it holds the lock.
        ok = ok && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_finalize(insert);
        sqlite3_close(other);
        return ok;
    }

    sqlite3* watched_ = nullptr;
    QString file_;
    QString username_;
};

}  // namespace

// A name that another program stores between this editor's check and its save is found taken under the
// write lock: the same message as when it was taken before, nothing written, the editor kept as it was.
TEST_F(Users, ANameTakenMeanwhileIsRefusedAtTheSave) {
    const qint64 luca = addUser("luca", "Luca Verdi", "O", 1, "x");
    const struct {
        int mode;
        const char* typed;
        const char* storedMeanwhile;
    } cases[] = {
        {1, "anna", "anna"},
        {1, "anna", "ANNA"},
        {2, "paolo", "Paolo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.typed + " / " + c.storedMeanwhile);
        // Removes the rival row of the round before, recognised by its full name. Left in place,
        // "anna" would already be taken at the first check and the second round would not reach
        // the save.
        clinicSql("DELETE FROM tblUsers WHERE fullname = 'Altro programma'");
        const int before = userCount();
        box->clear();
        auto editor = openEditor(c.mode, luca);
        editor->txtFullame->setText("Nuovo Nome");
        editor->txtUsername->setText(c.typed);
        editor->txtPassword->setText("segreta");
        {
            NameTakenAtSave other(gConn, clinicFile(), c.storedMeanwhile);
            editor->cmdAzione[1]->click();
            ASSERT_TRUE(other.stored);
        }
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, QString::fromUtf8("Nome utente già in uso"));
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        EXPECT_TRUE(editor->isVisible());
        ASSERT_NE(editor->focusWidget(), nullptr);
        EXPECT_EQ(editor->focusWidget()->objectName(), "txtUsername");
        EXPECT_EQ(editor->txtUsername->text(), c.typed);
        // Only the other program's row holds the name; the edited user is as it was.
        EXPECT_EQ(userCount(), before + 1);
        // Letter case is set aside, so a rival "ANNA" counts as holder of the typed "anna". The
        // second next must fail: one holder means the editor's own write did not go through.
        QSqlQuery holders = clinicSql("SELECT fullname FROM tblUsers WHERE UCASE(username) = UCASE(?)",
                                      {QString::fromUtf8(c.typed)});
        ASSERT_TRUE(holders.next());
        EXPECT_EQ(holders.value(0).toString(), "Altro programma");
        EXPECT_FALSE(holders.next());
        EXPECT_EQ(storedUser(clinicFile(), luca)->username, "luca");
        EXPECT_EQ(storedUser(clinicFile(), luca)->fullname, "Luca Verdi");
    }
}

// Two rows that older databases hold under one name, letter case aside, stay editable as they are.
TEST_F(Users, AnOldDuplicateKeepsItsNameAndStaysEditable) {
    const qint64 first = addUser("neri", "Primo Neri", "O", 1, "uno");
    const qint64 second = addUser(QString::fromUtf8("NERÌ"), "Secondo Neri", "O", 1, "due");
    clinicSql("UPDATE tblUsers SET username = ? WHERE user_id = ?", {QString::fromUtf8("nerì"), first});
    // Only the password is typed and the username stays as loaded. The save goes through although
    // the other row holds the same name, letter case aside, so an unchanged name is not held
    // against its owner.
    auto editor = openEditor(2, second);
    typeKeys(editor->txtPassword, "nuova");
    editor->cmdAzione[1]->click();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(isPasswordRecord(storedUser(clinicFile(), second)->password.toString()));

    // Renaming into the other one's name, in any letter case, is refused.
    editor = openEditor(2, second);
    editor->txtUsername->clear();
    // "NERì" differs from this row's own "NERÌ" in the case of one letter, which makes it a change
    // of name. It is then compared with the other row's "nerì", and that one is taken.
    typeKeys(editor->txtUsername, QString::fromUtf8("NERì"));
    editor->cmdAzione[1]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, QString::fromUtf8("Nome utente già in uso"));
    EXPECT_EQ(storedUser(clinicFile(), second)->username, QString::fromUtf8("NERÌ"));
}

TEST_F(Users, AnEmptyPasswordKeepsTheStoredOne) {
    // A record as HashPassword writes one; it is only kept, never derived.
    const QString record =
        "$pbkdf2-sha256$600000$c2FsdHNhbHRzYWx0c2FsdA==$a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2U=";
    // The first value is plain text and the second has the form of a record. Both must come back
    // character for character, so an edit that leaves the password alone does not convert an old
    // plain one either.
    for (const QString& stored : {QString("plain-old"), record}) {
        SCOPED_TRACE(stored.toStdString());
        // The username is built from the length of the stored value, 9 giving "u9", so the two
        // rounds do not collide on one name.
        const qint64 id = addUser("u" + QString::number(stored.size()), "Ugo Bassi", "O", 0, stored);
        auto editor = openEditor(2, id);
        // The password box opens empty although a password is stored, which is why an empty box
        // has to mean no change.
        EXPECT_TRUE(editor->txtPassword->text().isEmpty());
        EXPECT_FALSE(editor->chkEnabled->isChecked());
        editor->txtFullame->clear();
        typeKeys(editor->txtFullame, "Ugo Bassini");
        editor->chkEnabled->click();
        editor->cmdAzione[1]->click();
        EXPECT_TRUE(box->shown().empty());
        const std::optional<StoredUser> row = storedUser(clinicFile(), id);
        EXPECT_EQ(row->password.toString(), stored);
        EXPECT_EQ(row->fullname, "Ugo Bassini");
        EXPECT_EQ(row->enabled.toInt(), 1);
        EXPECT_EQ(row->type.toLongLong(), typeId("O"));
    }
}

TEST_F(Users, TheAdministratorRowChangesItsPasswordOnly) {
    // The editor's check box stands for 0 or 1, and its text box holds "Root" by the time of the
    // save. Finding 2 and NULL afterwards therefore shows that these columns were left out of the
    // write, not written back with equal values.
    clinicSql("UPDATE tblUsers SET userenabled = 2, fullname = NULL WHERE user_id = ?", {admin});
    auto editor = openEditor(2, admin);
    EXPECT_FALSE(editor->txtFullame->isEnabled());
    EXPECT_FALSE(editor->txtUsername->isEnabled());
    EXPECT_FALSE(editor->chkEnabled->isEnabled());
    EXPECT_TRUE(editor->txtPassword->isEnabled());
    EXPECT_EQ(editor->txtUsername->text(), "admin");
    EXPECT_FALSE(editor->chkEnabled->isChecked());
    // Names given by the program, past the disabled boxes, are not what is saved.
    editor->txtUsername->setText("root");
    editor->txtFullame->setText("Root");
    typeKeys(editor->txtPassword, "Nuova-2026");
    editor->cmdAzione[1]->click();
    EXPECT_TRUE(box->shown().empty());
    const std::optional<StoredUser> row = storedUser(clinicFile(), admin);
    EXPECT_EQ(row->username, "admin");
    EXPECT_TRUE(row->fullname.isNull());
    EXPECT_EQ(row->enabled.toInt(), 2);
    EXPECT_EQ(row->type.toLongLong(), typeId("A"));
    EXPECT_TRUE(isPasswordRecord(row->password.toString()));
}

TEST_F(Users, CancelStoresNothing) {
    // Mode 1 would show up as a third row and mode 2 as a changed one, so the count and the row
    // are both checked at the end.
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        auto editor = openEditor(mode, signedIn);
        editor->txtFullame->clear();
        typeKeys(editor->txtFullame, "Altro Nome");
        editor->txtUsername->clear();
        typeKeys(editor->txtUsername, "altro");
        typeKeys(editor->txtPassword, "altra");
        editor->cmdAzione[0]->click();
        EXPECT_FALSE(editor->isVisible());
    }
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(userCount(), 2);
    const std::optional<StoredUser> row = storedUser(clinicFile(), signedIn);
    EXPECT_EQ(row->username, "mario");
    EXPECT_EQ(row->fullname, "Mario Rossi");
    EXPECT_EQ(row->password, "plain-mario");
}

TEST_F(Users, AFailedSaveIsReportedAndTheEditorKeepsItsInput) {
    auto editor = openEditor(2, signedIn);
    // The keys are added to the name loaded from the row, giving "Mario Rossi Junior". The same
    // text must still be in the box after the refusal, so that the user can try again.
    typeKeys(editor->txtFullame, " Junior");
    // The trigger aborts updates of the table with a text of its own. Finding that text in the
    // message shows that the database's reason is passed on after the program's label.
    clinicSql(
        "CREATE TRIGGER refuse BEFORE UPDATE ON tblUsers BEGIN SELECT RAISE(ABORT, 'refused here'); END");
    editor->cmdAzione[1]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1804) + " "));
    EXPECT_TRUE(box->shown()[0].prompt.contains("refused here"));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->txtFullame->text(), "Mario Rossi Junior");

    clinicSql("DROP TRIGGER refuse");
    // With the trigger dropped, the update itself runs but finds no row. Such an update is no
    // error to SQLite, so the editor has to notice by itself that nothing was changed, and it
    // answers with label 1805 in place of a database text.
    clinicSql("DELETE FROM tblUsers WHERE user_id = ?", {signedIn});
    box->clear();
    editor->cmdAzione[1]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1804) + " " + GetLabel(1805));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(exists(signedIn));

    // Opening a user that is gone says so and closes.
    box->clear();
    auto gone = openEditor(2, signedIn);
    // openEditor has already run the event loop once. This second pass lets a close that was
    // queued during the opening take effect before the window is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1805));
    EXPECT_FALSE(gone->isVisible());
}
