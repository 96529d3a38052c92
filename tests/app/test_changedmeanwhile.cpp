/*
 * Runs the same save scenarios over every kind of record that the table from kinds() describes:
 * how to store a row, open its window, type into it and press its buttons. The tests play the
 * second user through another connection, a second process or the sqlite3 tool, then compare the
 * message shown, the text in the window and the row in the file. Two helpers hook into the
 * program's own SQLite connection, one to refuse a commit and one to time a foreign commit. The
 * fixture fixes the clock and the user, so audit columns give no hint of who wrote.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "core/cappoptions.h"
#include "core/currentuser.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/updatelocaldatabase.h"
#include "examination/frmexamination.h"
#include "lowvision/frminsaux.h"
#include "lowvision/frminsauxgroup.h"
#include "lowvision/frminsauxitem.h"
#include "lowvision/frmlowvision.h"
#include "platform/controlarray.h"
#include "platform/formregistry.h"
#include "records/cuser.h"
#include "records/frminsplant.h"
#include "records/frminsuser.h"
#include "records/frmpatient.h"
#include "records/frmstudio.h"
#include "support/childprocess.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/recordingmsgbox.h"
#include "support/sqlitetool.h"

// Two users on one record: a save that finds the row written by the other since it was loaded writes
// nothing, says so and keeps what was typed; otherwise it saves, and saves again from the same window.
namespace {

// Every save of these tests falls within the second that the stored rows carry: the audit columns alone
// cannot tell the saves apart.
const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 11, 12));
// The same moment as kNow, in the form the rows are inserted with; the two have to be changed
// together.
const QString kNowText = QStringLiteral("2026-03-04 10:11:12");
// Both the stored rows and the saving user carry this id, so the user column of the audit data
// cannot reveal a foreign write either.
constexpr int kUser = 5;
constexpr int kChangedMeanwhile = 2101;
// "The aid was not saved" of an aid attached to a low-vision record.
constexpr int kAttachedAidNotSaved = 1847;

// processEvents() alone does not reliably destroy objects waiting in deleteLater(), so those
// events are sent explicitly. After this a window that closed and deleted itself is really gone,
// and the QPointers of the tests read null.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Types over what the box shows, as the user does.
void retype(QWidget* box, const QString& text) {
    // Focus comes first, as it would for a user. The old text is selected and deleted so that the
    // new text replaces it instead of being added to it; real key events run the same handlers as
    // typing.
    box->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
    } else if (auto* note = qobject_cast<QPlainTextEdit*>(box)) {
        note->selectAll();
        QTest::keyClick(note, Qt::Key_Delete);
    }
    QTest::keyClicks(box, text);
}

QString shownText(const QWidget* box) {
    if (const auto* line = qobject_cast<const QLineEdit*>(box)) {
        return line->text();
    }
    if (const auto* note = qobject_cast<const QPlainTextEdit*>(box)) {
        return note->toPlainText();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(box)) {
        return combo->currentText();
    }
    // A widget of another type gives an empty string, which equals none of the texts the tests
    // type, so the comparison fails visibly.
    return {};
}

// A column of a row as the file holds it, read through a connection of the reader's own.
QVariant storedValue(const QString& file, const QString& table, const QString& key, qint64 id,
                     const QString& column) {
    // A separate connection sees what was committed to the file, not what the program's connection
    // may still hold in an open transaction.
    QSqlDatabase reader = db::openClinic(QStringLiteral("test:reader"), file);
    QVariant value;
    {
        // The inner block ends the query before its connection is released, since Qt needs a
        // connection's queries gone before it is removed. If no row matches, the returned value
        // stays invalid.
        QSqlQuery q = db::select(
            reader, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, key), {id});
        if (q.next()) {
            value = q.value(0);
        }
    }
    db::release(reader);
    return value;
}

// Another workstation's write: a connection of its own on the same file.
void writeAsAnotherUser(const QString& file, const QString& sql, const QVariantList& values) {
    QSqlDatabase other = db::openClinic(QStringLiteral("test:other-user"), file);
    db::exec(other, sql, values);
    db::release(other);
}

// The opened patient's phone changed and saved in this process; "saved" on standard output when it was.
int savePatientPhone(const QStringList& arguments) {
    // Runs in a child process that shares nothing with the test but the files. The arguments are,
    // in order, the clinic file, the configuration file, the scratch file, the patient's id and
    // the new phone number.
    gConnCfg = db::openConfig(QStringLiteral("config"), arguments.at(1), arguments.at(2));
    gConn = db::openClinic(QStringLiteral("clinic"), arguments.at(0));
    gLangCode = QStringLiteral("IT");
    gUser = std::make_shared<CUser>();
    gUser->setIDUser(kUser);
    auto fake = std::make_unique<FakeClock>();
    // The same fixed time as in the parent process, so both saves stamp the row alike.
    fake->time = kNow;
    ScopedClock clock(std::move(fake));
    // Messages are recorded instead of shown, so the child cannot hang on a box that nobody
    // closes.
    ScopedRecordingMsgBox box;
    int result = 0;
    {
        // The block destroys the window while the user and the connections it works with still
        // exist; they are released after it.
        auto w = std::make_unique<frmPatient>();
        w->setMode(6);
        w->setIDScheda(arguments.at(3).toInt());
        w->show();
        settle();
        // In this window button 1 starts editing, 2 saves and 3 cancels.
        w->cmdAzione[1]->click();
        retype(w->txtPhoneNumber, arguments.at(4));
        w->cmdAzione[2]->click();
        // Any message counts as a failed save: its text goes to standard error for the parent's
        // failure output, and the exit code becomes 2.
        for (const auto& shown : box->shown()) {
            std::fprintf(stderr, "%s\n", qPrintable(shown.prompt));
            result = 2;
        }
        if (result == 0) {
            std::printf("saved\n");
            std::fflush(stdout);
        }
    }
    settle();
    gUser.reset();
    db::release(gConn);
    db::release(gConnCfg);
    return result;
}
// Initialised before main() runs, so the role is known by the time a child process looks it up;
// the test asserts this flag before it starts one.
const bool savePatientPhoneRegistered = child::registerRole("save-patient-phone", savePatientPhone);

// Holds one patient, a fixed clock and a fixed user for each test, and records message boxes.
// Windows handed to keep() are destroyed in TearDown() if they still exist by then; windows from
// the registry are unloaded there instead.
class ChangedMeanwhile : public DatabaseTest {
public:
    template <typename W>
    W* keep(W* w) {
        // Tracked through a QPointer, because an editor may delete itself after a save; the entry
        // then turns null and is not deleted twice.
        windows.emplace_back(w);
        return w;
    }
    static qint64 insert(const QString& sql, const QVariantList& values = {}) {
        return clinicSql(sql, values).lastInsertId().toLongLong();
    }
    static qint64 idOf(const QString& sql) {
        QSqlQuery q = clinicSql(sql);
        // An empty result gives -1; so does a NULL not: the minimum over an empty table is one row
        // that reads as 0.
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    qint64 patient = -1;

protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal failure in the base SetUp() returns here without stopping this function, and the
        // steps below need its databases.
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        auto fake = std::make_unique<FakeClock>();
        fake->time = kNow;
        scopedClock = std::make_unique<ScopedClock>(std::move(fake));
        gUser = std::make_shared<CUser>();
        gUser->setIDUser(kUser);
        // The current user id comes from this source as well as from gUser, so both are set to the
        // same id.
        SetCurrentUserIdSource([] { return kUser; });
        gAppOptions = std::make_unique<CAppOptions>();
        // The phone and the e-mail are both filled, so one user can change one while the other
        // changes the other.
        patient = clinicSql(
                      "INSERT INTO tblPatients (surname, firstname, birthdate, phonenumber, email, "
                      "userupdate_id, lastupdate) VALUES ('Rossi', 'Anna', '1970-01-01', '06 111', "
                      "'anna@esempio.it', ?, ?)",
                      {kUser, kNowText})
                      .lastInsertId()
                      .toLongLong();
    }

    void TearDown() override {
        // Windows go first, while the registry, the user, the clock and the database they may use
        // are still there. Deleting a null pointer from a window already gone does nothing.
        for (const QPointer<QWidget>& w : windows) {
            delete w.data();
        }
        FormRegistry::unloadAll();
        settle();
        gAppOptions.reset();
        SetCurrentUserIdSource({});
        gUser.reset();
        scopedClock.reset();
        DatabaseTest::TearDown();
    }

    std::unique_ptr<ScopedClock> scopedClock;
    ScopedRecordingMsgBox box;
    std::vector<QPointer<QWidget>> windows;
};

// One kind of record: its row, its window opened for editing on it, the box typed into and the column it
// is saved in, what the other user changes, and the buttons.
struct Kind {
    const char* name;
    const char* table;
    const char* key;
    // Inserts or prepares the row, together with any rows it depends on, and returns its key.
    std::function<qint64(ChangedMeanwhile&)> store;
    // Returns a window that is already editing the row, so that the test can type at once.
    std::function<QWidget*(ChangedMeanwhile&, qint64 id)> openForEditing;
    std::function<QWidget*(QWidget*)> box;
    const char* column;
    // The other user's write, the row's key bound last, and the column it changes (none for linked rows).
    const char* otherWrite;
    // Bound before the key. The first value is also what otherColumn must still hold after the
    // refused save.
    QVariantList otherValues;
    const char* otherColumn;
    // Number of the label that opens the refusal message for this kind; the reason follows it
    // after a space.
    int notSaved;
    std::function<QAbstractButton*(QWidget*)> save;
    // Windows that stay open after a save: Edit to edit again.
    std::function<QAbstractButton*(QWidget*)> editAgain;
};

// The index is captured by value, so the function outlives this call. The cast is unchecked: W has
// to be the class that the same entry's openForEditing creates.
template <typename W>
std::function<QAbstractButton*(QWidget*)> button(int index) {
    return [index](QWidget* w) -> QAbstractButton* { return static_cast<W*>(w)->cmdAzione[index]; };
}

// Takes a pointer to member, so one template serves line edits, note boxes and combo boxes: B is
// deduced from the member and returned as a plain QWidget. The member is read at each call, from
// whichever window is passed in.
template <typename W, typename B>
std::function<QWidget*(QWidget*)> boxOf(B* W::*member) {
    return [member](QWidget* w) -> QWidget* { return static_cast<W*>(w)->*member; };
}

// Gone before the next kind opens: a window of the registry through it, any other at once.
void close(QWidget* w) {
    // If the registry destroys the window, the QPointer turns null and the delete below does
    // nothing; otherwise the window is still there and is deleted here. A raw pointer could not
    // tell the two cases apart.
    const QPointer<QWidget> window(w);
    FormRegistry::unloadAll();
    settle();
    delete window.data();
    settle();
}

template <typename W>
W* shownEditing(W* w, bool edit) {
    w->show();
    settle();
    // Windows that open for viewing need button 1 before they accept input; the others open ready
    // for editing and pass false.
    if (edit) {
        w->cmdAzione[1]->click();
    }
    return w;
}

// Stores an aid with a group of its own and one distance. Two kinds share it: in one the other
// user changes the aid's row, in the other only its linked distances.
qint64 storeAid(ChangedMeanwhile&) {
    // The editor offers the practice's own groups.
    const qint64 group = ChangedMeanwhile::insert(
        "INSERT INTO tblAuxGroups (auxgroupname, auxgroupowner, enabled, hidden) VALUES ('Mie', 'U', 1, 0)");
    const qint64 type = ChangedMeanwhile::idOf("SELECT min(auxtype_id) FROM tblAuxTypes");
    const qint64 id = ChangedMeanwhile::insert(
        "INSERT INTO tblAuxItems (auxgroup_id, auxtype_id, auxname, auxdesc, auxitemowner, auxvisualangle, "
        "auxzoomtype, enabled) VALUES (?, ?, 'Lente', 'Prima', 'U', 12, 'N', 1)",
        {group, type});
    // Links the lowest distance id. The other user later links the highest, so that write adds a
    // different distance as long as the table holds more than one.
    ChangedMeanwhile::clinicSql(
        "INSERT INTO tblAuxItemDistance (auxitem_id, auxdist_id, auxdistitemowner) "
        "SELECT ?, min(auxdist_id), 'U' FROM tblAuxDistances",
        {id});
    return id;
}

QWidget* openAid(ChangedMeanwhile& t, qint64 id) {
    auto* w = t.keep(new frmInsAuxItem);
    w->setMode(2);
    w->setIDScheda(int32_t(id));
    return shownEditing(w, false);
}

// The entries are aggregates, so their values must stay in the order of Kind's fields. Where a
// window closes after saving, the last field is an empty function, which limits the repeated-save
// test to one round.
std::vector<Kind> kinds() {
    using T = ChangedMeanwhile;
    return {
        {"patient",
         "tblPatients",
         "patient_id",
         [](T& t) { return t.patient; },
         [](T& t, qint64 id) {
             // The phone is typed here and the e-mail is changed by the other user: different
             // columns of one row, so the refusal has to cover the whole row and not just the
             // edited field.
             auto* w = t.keep(new frmPatient);
             w->setMode(6);
             w->setIDScheda(int32_t(id));
             return shownEditing(w, true);
         },
         boxOf(&frmPatient::txtPhoneNumber),
         "phonenumber",
         "UPDATE tblPatients SET email = ? WHERE patient_id = ?",
         {"altra@esempio.it"},
         "email",
         1502,
         button<frmPatient>(2),
         button<frmPatient>(1)},
        {"examination",
         "tblExaminations",
         "examination_id",
         [](T& t) {
             return T::insert(
                 "INSERT INTO tblExaminations (patient_id, exdate, exdesc, userupdate_id, lastupdate) "
                 "VALUES (?, '2026-03-01', 'Prima visita', ?, ?)",
                 {t.patient, kUser, kNowText});
         },
         [](T& t, qint64 id) {
             // The patient and the record ids are set before showRecord(), which opens the window
             // on them; button 1 then starts the editing.
             auto* w = t.keep(new frmExamination);
             w->setMode(6);
             w->setIDPaziente(int32_t(t.patient));
             w->setIDScheda(int32_t(id));
             w->showRecord();
             settle();
             w->cmdAzione[1]->click();
             return static_cast<QWidget*>(w);
         },
         boxOf(&frmExamination::txtExDesc),
         "exdesc",
         "UPDATE tblExaminations SET ref_od_tonometria = ? WHERE examination_id = ?",
         {17.0},
         "ref_od_tonometria",
         1781,
         button<frmExamination>(2),
         button<frmExamination>(1)},
        {"implant",
         "tblZelPlants",
         "plant_id",
         [](T& t) {
             return T::insert(
                 "INSERT INTO tblZelPlants (patient_id, plantdate, plantnote, planteyetype, od_len_postion, "
                 "os_len_postion, userupdate_id, lastupdate) VALUES (?, '2026-03-01', 'Impianto', 3, 2, 2, "
                 "?, ?)",
                 {t.patient, kUser, kNowText});
         },
         [](T& t, qint64 id) {
             // This editor opens ready for input, hence false, and its save button is number 1
             // instead of 2.
             auto* w = t.keep(new frmInsPlant);
             w->setMode(2);
             w->setIDPaziente(int32_t(t.patient));
             w->setIDScheda(int32_t(id));
             return shownEditing(w, false);
         },
         boxOf(&frmInsPlant::txtNote),
         "plantnote",
         "UPDATE tblZelPlants SET od_len_max = ? WHERE plant_id = ?",
         {21.5},
         "od_len_max",
         1667,
         button<frmInsPlant>(1),
         {}},
        {"low-vision record",
         "tblLowVision",
         "lowvision_id",
         [](T& t) {
             return T::insert(
                 "INSERT INTO tblLowVision (patient_id, lvdate, lvdesc, userupdate_id, lastupdate) "
                 "VALUES (?, '2026-03-01', 'Ipovisione', ?, ?)",
                 {t.patient, kUser, kNowText});
         },
         [](T& t, qint64 id) {
             // The registry hands out this window, so it is not given to keep(); close() and
             // TearDown() get rid of it through unloadAll().
             auto* w = FormRegistry::form<frmLowVision>();
             w->setMode(6);
             w->setIDPaziente(int32_t(t.patient));
             w->setIDScheda(int32_t(id));
             w->showRecord();
             settle();
             w->cmdAzione[1]->click();
             return static_cast<QWidget*>(w);
         },
         boxOf(&frmLowVision::txtLvDesc),
         "lvdesc",
         "UPDATE tblLowVision SET odl_od_sf = ? WHERE lowvision_id = ?",
         {1.5},
         "odl_od_sf",
         1821,
         button<frmLowVision>(2),
         button<frmLowVision>(1)},
        {"aid",
         "tblAuxItems",
         "auxitem_id",
         storeAid,
         openAid,
         boxOf(&frmInsAuxItem::txtAuxName),
         "auxname",
         "UPDATE tblAuxItems SET auxdesc = ? WHERE auxitem_id = ?",
         {"Seconda"},
         "auxdesc",
         1840,
         button<frmInsAuxItem>(1),
         {}},
        {"aid's distances",
         "tblAuxItems",
         "auxitem_id",
         storeAid,
         openAid,
         boxOf(&frmInsAuxItem::txtAuxName),
         "auxname",
         "INSERT INTO tblAuxItemDistance (auxitem_id, auxdist_id, auxdistitemowner) "
         "SELECT ?, max(auxdist_id), 'U' FROM tblAuxDistances",
         {},
         nullptr,
         1840,
         button<frmInsAuxItem>(1),
         {}},
        {"aid group",
         "tblAuxGroups",
         "auxgroup_id",
         [](T&) {
             return T::insert(
                 "INSERT INTO tblAuxGroups (auxgroupname, auxgroupowner, auxgroupbackcolor, enabled, hidden) "
                 "VALUES ('Gruppo', 'U', '255', 1, 0)");
         },
         [](T& t, qint64 id) {
             auto* w = t.keep(new frmInsAuxGroup);
             w->setMode(2);
             w->setIDScheda(int32_t(id));
             return shownEditing(w, false);
         },
         boxOf(&frmInsAuxGroup::txtGroupName),
         "auxgroupname",
         "UPDATE tblAuxGroups SET hidden = ? WHERE auxgroup_id = ?",
         {1},
         "hidden",
         1840,
         button<frmInsAuxGroup>(1),
         {}},
        {"aid of a low-vision record",
         "tblLowVisionAux",
         "lowvisionaux_id",
         [](T& t) {
             // Builds the whole chain that an attached aid needs: a low-vision record, an aid with
             // a group and a type, and a distance. The row returned joins them.
             const qint64 record = T::insert(
                 "INSERT INTO tblLowVision (patient_id, lvdate) VALUES (?, '2026-03-01')", {t.patient});
             const qint64 group = T::idOf("SELECT min(auxgroup_id) FROM tblAuxGroups");
             const qint64 type = T::idOf("SELECT min(auxtype_id) FROM tblAuxTypes");
             const qint64 distance = T::idOf("SELECT min(auxdist_id) FROM tblAuxDistances");
             // The zoom list offers 2 and 3, and the attached row below starts with 2. Choosing 3
             // is therefore a real change, and typed() relies on both entries being there.
             const qint64 aid = T::insert(
                 "INSERT INTO tblAuxItems (auxgroup_id, auxtype_id, auxname, auxitemowner, auxzoomtype, "
                 "auxzoomvaluelist, enabled) VALUES (?, ?, 'Lente', 'U', 'L', ?, 1)",
                 {group, type, QStringLiteral("2\r\n3\r\n")});
             return T::insert(
                 "INSERT INTO tblLowVisionAux (lowvision_id, auxitem_id, auxdist_id, auxitemzoomvalue) "
                 "VALUES (?, ?, ?, 2)",
                 {record, aid, distance});
         },
         [](T& t, qint64 id) {
             auto* w = t.keep(new frmInsAux);
             w->setMode(2);
             // The highest id is the record that the store function has just inserted for this
             // aid.
             w->setIDLowVision(int32_t(T::idOf("SELECT max(lowvision_id) FROM tblLowVision")));
             w->setIDScheda(int32_t(id));
             w->setTargetVisus(0);
             return shownEditing(w, false);
         },
         boxOf(&frmInsAux::cboAuxZoomValue),
         "auxitemzoomvalue",
         "UPDATE tblLowVisionAux SET auxdist_id = (SELECT max(auxdist_id) FROM tblAuxDistances) "
         "WHERE lowvisionaux_id = ?",
         {},
         nullptr,
         kAttachedAidNotSaved,
         button<frmInsAux>(1),
         {}},
        {"user",
         "tblUsers",
         "user_id",
         [](T&) {
             return T::insert(
                 "INSERT INTO tblUsers (username, password, fullname, userenabled, usertype_id) "
                 "SELECT 'mrossi', 'x', 'Mario Rossi', 1, usertype_id FROM tblUserTypes WHERE usertypecode = "
                 "'O'");
         },
         [](T& t, qint64 id) {
             auto* w = t.keep(new frmInsUser);
             w->setMode(2);
             w->setIDScheda(int32_t(id));
             return shownEditing(w, false);
         },
         boxOf(&frmInsUser::txtFullame),
         "fullname",
         "UPDATE tblUsers SET userenabled = ? WHERE user_id = ?",
         {0},
         "userenabled",
         1804,
         button<frmInsUser>(1),
         {}},
        {"practice",
         "tblStudio",
         "studio_id",
         [](T&) {
             // The practice has a row already, so it is given known values instead of a second row
             // being inserted.
             T::clinicSql("UPDATE tblStudio SET studioname = 'Studio', studioemail = 'studio@esempio.it'");
             return T::idOf("SELECT min(studio_id) FROM tblStudio");
         },
         [](T&, qint64) {
             auto* w = FormRegistry::form<frmStudio>();
             w->setMode(6);
             // Set before the window is shown, so that it does not block input to other windows
             // during the test. The id is left unused: this window is not told which row to open.
             w->setWindowModality(Qt::NonModal);
             return shownEditing(w, true);
         },
         boxOf(&frmStudio::txtStudio),
         "studioname",
         "UPDATE tblStudio SET studioemail = ? WHERE studio_id = ?",
         {"altro@esempio.it"},
         "studioemail",
         1800,
         button<frmStudio>(2),
         button<frmStudio>(1)},
    };
}

// What the user types into the box: a text, or for the zoom list the entry to choose.
void enter(QWidget* box, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(box)) {
        // A text missing from the list gives index -1, which leaves nothing chosen, so the checks
        // on the shown or stored value fail.
        combo->setCurrentIndex(combo->findText(text));
        return;
    }
    retype(box, text);
}

// The text differs between rounds, so a second save that wrote nothing would be noticed. For the
// zoom list the row starts at 2: round 0 chooses 3 and round 1 would go back to 2. Elsewhere the
// texts are "Nuovo 0" and "Nuovo 1".
QString typed(const Kind& kind, int round) {
    if (QLatin1String(kind.column) == QLatin1String("auxitemzoomvalue")) {
        return round == 0 ? QStringLiteral("3") : QStringLiteral("2");
    }
    return QStringLiteral("Nuovo %1").arg(round);
}

}  // namespace

// The order matters: the window loads the row, the user types, the other user's write is
// committed, and then the save is pressed. Only a save that compares the row with what was loaded
// can notice the write in between.
TEST_F(ChangedMeanwhile, ASaveOverARowAnotherUserWroteWritesNothingAndKeepsTheInput) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const qint64 id = kind.store(*this);
        const QVariant before = storedValue(clinicFile(), kind.table, kind.key, id, kind.column);
        const QPointer<QWidget> w = kind.openForEditing(*this, id);
        enter(kind.box(w), typed(kind, 0));
        QVariantList values = kind.otherValues;
        // The key is bound last, after the values. Where otherValues is empty it is the
        // statement's single parameter.
        values << id;
        writeAsAnotherUser(clinicFile(), kind.otherWrite, values);
        // Drops messages from opening and typing, so the count below belongs to this save.
        box->clear();
        kind.save(w)->click();
        settle();

        // Every kind is tried, whichever fails.
        EXPECT_EQ(box->shown().size(), 1u);
        // The test for an empty list guards the index, since the expectation above does not stop
        // the test when no message came.
        EXPECT_EQ(box->shown().empty() ? std::string() : box->shown()[0].prompt.toStdString(),
                  (GetLabel(kind.notSaved) + " " + GetLabel(kChangedMeanwhile)).toStdString());
        EXPECT_EQ(storedValue(clinicFile(), kind.table, kind.key, id, kind.column), before);
        // The other user's value has to survive the refused save. Kinds whose other write touches
        // linked rows or takes its value from a subquery have no column to compare.
        if (kind.otherColumn) {
            EXPECT_EQ(storedValue(clinicFile(), kind.table, kind.key, id, kind.otherColumn),
                      kind.otherValues[0]);
        }
        // An editor that saved would have closed and gone.
        if (!w) {
            ADD_FAILURE() << "the window closed";
            // Without a window there is nothing more to check for this kind; the loop goes on to
            // the next.
            continue;
        }
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(shownText(kind.box(w)), typed(kind, 0));
        close(w);
    }
}

// Unchanged behind it, the row takes what was typed; a window that stays open saves it again, its own
// save not being taken for another user's.
TEST_F(ChangedMeanwhile, ASaveOverAnUnchangedRowSavesAndSavesAgain) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const qint64 id = kind.store(*this);
        const QPointer<QWidget> w = kind.openForEditing(*this, id);
        // A window that can edit again gets a second round; an editor that closes on saving gets
        // one.
        const int rounds = kind.editAgain ? 2 : 1;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            if (round > 0) {
                // The window has to take its own saved row as the new loaded state. If it still
                // compared with the row from before round 0, this second save would be refused.
                kind.editAgain(w)->click();
            }
            enter(kind.box(w), typed(kind, round));
            box->clear();
            kind.save(w)->click();
            settle();
            // The streamed part is evaluated when the expectation fails, and then the list is not
            // empty, so front() is valid.
            EXPECT_TRUE(box->shown().empty()) << box->shown().front().prompt.toStdString();
            const QVariant stored = storedValue(clinicFile(), kind.table, kind.key, id, kind.column);
            EXPECT_EQ(stored.toString().toStdString(), typed(kind, round).toStdString());
        }
        close(w);
    }
}

namespace {

// The program's connection has its next commit refused by the engine, once, as a full disk refuses one:
// nothing of that transaction reaches the file.
class OneCommitRefused {
public:
    // Qt returns the driver's handle as a QVariant that holds a sqlite3 pointer. constData()
    // points to that stored pointer, hence the cast to a pointer to a pointer and the dereference.
    OneCommitRefused() : handle_(*static_cast<sqlite3* const*>(gConn.driver()->handle().constData())) {
        sqlite3_commit_hook(handle_, &refuse, this);
    }
    // The hook holds a pointer to this object, so it must be removed before the object goes.
    ~OneCommitRefused() { sqlite3_commit_hook(handle_, nullptr, nullptr); }
    OneCommitRefused(const OneCommitRefused&) = delete;
    OneCommitRefused& operator=(const OneCommitRefused&) = delete;
    // Counts the commits attempted, the refused one included.
    int commits() const { return commits_; }

private:
    // A nonzero return makes SQLite turn the commit into a rollback. The counter is read before it
    // is raised: the first call sees 0 and returns 1, refusing the commit; the second sees 1 and
    // returns 0, letting it through.
    static int refuse(void* self) { return static_cast<OneCommitRefused*>(self)->commits_++ == 0 ? 1 : 0; }
    sqlite3* handle_;
    int commits_ = 0;
};

}  // namespace

// A save whose commit failed wrote nothing, and the window keeps the row as it loaded it: the same save
// tried again from the same window saves, the write that never reached the file not being taken for
// another user's.
TEST_F(ChangedMeanwhile, ASaveWhoseCommitFailedSavesWhenTriedAgain) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const qint64 id = kind.store(*this);
        const QVariant before = storedValue(clinicFile(), kind.table, kind.key, id, kind.column);
        const QPointer<QWidget> w = kind.openForEditing(*this, id);
        enter(kind.box(w), typed(kind, 0));
        box->clear();
        {
            // Lives in its own block, so the hook is gone before the save is tried again.
            OneCommitRefused refused;
            kind.save(w)->click();
            settle();
            // Exactly one commit was attempted: the save neither split its work over several
            // transactions nor retried by itself.
            EXPECT_EQ(refused.commits(), 1);
        }
        EXPECT_EQ(box->shown().size(), 1u);
        // Only the opening words are compared, because what follows depends on the error. An empty
        // list passes here, as the count above has already failed, and keeps shown()[0] from being
        // read.
        EXPECT_TRUE(box->shown().empty() || box->shown()[0].prompt.startsWith(GetLabel(kind.notSaved) + " "))
            << box->shown()[0].prompt.toStdString();
        EXPECT_EQ(storedValue(clinicFile(), kind.table, kind.key, id, kind.column), before);
        if (!w) {
            ADD_FAILURE() << "the window closed";
            continue;
        }
        EXPECT_EQ(shownText(kind.box(w)), typed(kind, 0));

        box->clear();
        // Pressed again without retyping: the window has to hold both the typed text and the row
        // it loaded, which still matches the file.
        kind.save(w)->click();
        settle();
        EXPECT_TRUE(box->shown().empty()) << box->shown().front().prompt.toStdString();
        EXPECT_EQ(storedValue(clinicFile(), kind.table, kind.key, id, kind.column).toString().toStdString(),
                  typed(kind, 0).toStdString());
        close(w);
    }
}

// Two instances of the program on one clinic file: this one has the patient open and types a new e-mail
// while the other saves a new phone for the same patient within the same second. This save is refused with
// the phone of the other kept in the file; after Cancel the window shows that phone, and the e-mail typed
// again is saved beside it.
TEST_F(ChangedMeanwhile, AnotherInstancesSaveOfThePatientIsNeitherRevertedNorLost) {
    ASSERT_TRUE(savePatientPhoneRegistered);
    auto* w = keep(new frmPatient);
    w->setMode(6);
    w->setIDScheda(int32_t(patient));
    shownEditing(w, true);
    retype(w->txtEmail, "anna.rossi@esempio.it");

    // The arguments follow the order in which the child's role reads them.
    auto other =
        child::start(QStringLiteral("save-patient-phone"),
                     {clinicFile(), configFile(), scratchFile(), QString::number(patient), "06 222"});
    // The child has finished before this window saves, so its phone number is committed by then
    // and the outcome does not depend on timing.
    ASSERT_TRUE(other->waitForFinished(60000));
    ASSERT_EQ(other->exitCode(), 0) << child::outputOf(*other);
    EXPECT_EQ(storedValue(clinicFile(), "tblPatients", "patient_id", patient, "phonenumber").toString(),
              "06 222");

    w->cmdAzione[2]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1502) + " " + GetLabel(kChangedMeanwhile));
    // An enabled save button shows that the window is still editing after the refusal.
    EXPECT_TRUE(w->cmdAzione[2]->isEnabled());
    EXPECT_EQ(w->txtEmail->text(), "anna.rossi@esempio.it");
    EXPECT_EQ(storedValue(clinicFile(), "tblPatients", "patient_id", patient, "phonenumber").toString(),
              "06 222");
    EXPECT_EQ(storedValue(clinicFile(), "tblPatients", "patient_id", patient, "email").toString(),
              "anna@esempio.it");

    box->clear();
    // Cancel reads the row anew, which brings in the other instance's phone and a fresh state to
    // compare with; the save after it therefore goes through.
    w->cmdAzione[3]->click();
    EXPECT_EQ(w->txtPhoneNumber->text(), "06 222");
    w->cmdAzione[1]->click();
    retype(w->txtEmail, "anna.rossi@esempio.it");
    w->cmdAzione[2]->click();
    EXPECT_TRUE(box->shown().empty()) << box->shown().front().prompt.toStdString();
    // Both changes have to be in the row: saving the e-mail must not write back the phone this
    // window loaded first.
    EXPECT_EQ(storedValue(clinicFile(), "tblPatients", "patient_id", patient, "phonenumber").toString(),
              "06 222");
    EXPECT_EQ(storedValue(clinicFile(), "tblPatients", "patient_id", patient, "email").toString(),
              "anna.rossi@esempio.it");
}

namespace {

// Another workstation's save on the clinic file, by the engine's own command-line tool: begun with the
// write lock and its statements run, then committed only once this process's next save has met that lock
// and waits for it.
class CommittedWhileTheSaveWaits {
public:
    CommittedWhileTheSaveWaits(const QString& file, const QString& sql)
        : handle_(*static_cast<sqlite3* const*>(gConn.driver()->handle().constData())) {
        // Installing a busy handler replaces the connection's busy timeout, so the present value
        // is read first for the destructor to put back.
        QSqlQuery timeout(gConn);
        if (timeout.exec(QStringLiteral("PRAGMA busy_timeout")) && timeout.next()) {
            waitMs_ = timeout.value(0).toInt();
        }
        // With -bail the tool stops at the first SQL error and exits with a nonzero code, which
        // the destructor checks.
        tool_.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                    {QStringLiteral("-bail"), file});
        if (!tool_.waitForStarted()) {
            ADD_FAILURE() << "the sqlite3 command-line tool did not start";
            return;
        }
        // BEGIN IMMEDIATE takes the write lock at once instead of at the first write. The marker
        // is selected last, so reading "held" back proves that the lock is taken and the
        // statements have run, with nothing committed yet.
        tool_.write(".timeout 60000\nBEGIN IMMEDIATE;\n" + sql.toUtf8() + "\nSELECT 'held';\n");
        held_ = child::waitForLine(tool_, "held");
        EXPECT_TRUE(held_) << child::outputOf(tool_);
        // Installed once the lock is held, so that the handler's first call comes from the program
        // meeting this lock. It keeps a pointer to this object, which is why the class cannot be
        // copied.
        sqlite3_busy_handler(handle_, &waiting, this);
    }
    ~CommittedWhileTheSaveWaits() {
        // The handler goes before the object it points to, and the former timeout is set again. A
        // transaction that no save ever waited for is rolled back, and closing the input ends the
        // tool.
        sqlite3_busy_handler(handle_, nullptr, nullptr);
        sqlite3_busy_timeout(handle_, waitMs_);
        if (!committed_) {
            tool_.write("ROLLBACK;\n");
        }
        tool_.closeWriteChannel();
        EXPECT_TRUE(tool_.waitForFinished(60000));
        EXPECT_EQ(tool_.exitCode(), 0) << child::outputOf(tool_);
    }
    CommittedWhileTheSaveWaits(const CommittedWhileTheSaveWaits&) = delete;
    CommittedWhileTheSaveWaits& operator=(const CommittedWhileTheSaveWaits&) = delete;

    bool held() const { return held_; }
    bool committed() const { return committed_; }

private:
    // SQLite calls this when the program's connection meets a lock; calls is how often it was
    // called before for the same wait. Nonzero means try again, 0 means give up with a busy error.
    static int waiting(void* context, int calls) {
        auto* self = static_cast<CommittedWhileTheSaveWaits*>(context);
        if (!self->committed_) {
            self->tool_.write("COMMIT;\n");
            // True once the command has been written to the tool, not once the commit is done. The
            // save therefore goes on waiting and retrying until the lock is released.
            self->committed_ = self->tool_.waitForBytesWritten(60000);
        }
        QThread::msleep(5);
        // With 5 ms of sleep per call, 12000 calls allow at least 60 seconds before the wait is
        // given up.
        return calls < 12000 ? 1 : 0;
    }

    sqlite3* handle_;
    QProcess tool_;
    int waitMs_ = 0;
    bool held_ = false;
    bool committed_ = false;
};

}  // namespace

// An opened record of a patient whom another workstation deleted, or whose row it changed in what tells
// who the patient is, writes nothing, names the patient as the window read them and keeps what was typed;
// a correction of anything else saves. A patient with a creation stamp stays that patient through a
// corrected name, another stamp or another creator is another patient; without a stamp a changed name or
// birth date is told as a change made elsewhere, not as a patient gone. The patient is read once the save
// holds the write lock: a deletion committed while the save waits for it is met as one committed before.
TEST_F(ChangedMeanwhile, AnEditedRecordIsSavedOnlyWhileItsPatientIsTheOneItsWindowNames) {
    // Stands for "no refusal" in the table below; the other two are label numbers.
    constexpr int kSaved = 0;
    constexpr int kPatientGone = 2480;
    constexpr int kPatientChanged = 2481;
    const struct {
        const char* name;
        // Whether the patient is stored with a creator and a creation time. The same change can be
        // judged differently: a corrected surname is refused without the stamp and saved with it.
        bool stamped;
        // Committed while the save waits for the write lock, else before the save.
        bool whileTheSaveWaits;
        // Every %1 is replaced by the patient's id, so a deletion and the insertion after it use
        // the same key.
        const char* sql;
        int refusal;
    } others[] = {
        {"deleted", false, false, "DELETE FROM tblPatients WHERE patient_id = %1;", kPatientGone},
        {"surname corrected", false, false, "UPDATE tblPatients SET surname = 'Rosi' WHERE patient_id = %1;",
         kPatientChanged},
        {"renamed", false, false, "UPDATE tblPatients SET firstname = 'Luca' WHERE patient_id = %1;",
         kPatientChanged},
        {"a homonym born on another day at the key", false, false,
         "DELETE FROM tblPatients WHERE patient_id = %1; INSERT INTO tblPatients (patient_id, surname, "
         "firstname, birthdate) VALUES (%1, 'Rossi', 'Anna', '1982-03-04');",
         kPatientChanged},
        {"new phone", false, false, "UPDATE tblPatients SET phonenumber = '06 222' WHERE patient_id = %1;",
         kSaved},
        {"deleted while the save waits", false, true, "DELETE FROM tblPatients WHERE patient_id = %1;",
         kPatientGone},
        {"stamped, deleted", true, false, "DELETE FROM tblPatients WHERE patient_id = %1;", kPatientGone},
        {"stamped, surname corrected", true, false,
         "UPDATE tblPatients SET surname = 'Rosi' WHERE patient_id = %1;", kSaved},
        {"stamped, another at the key", true, false,
         "DELETE FROM tblPatients WHERE patient_id = %1; INSERT INTO tblPatients (patient_id, surname, "
         "firstname, birthdate, usercreator_id, creationdate) VALUES (%1, 'Bianchi', 'Luca', '1990-01-02', "
         "1, "
         "'2025-01-02 03:04:05');",
         kPatientGone},
        {"stamped, another made in the same second by another user at the key", true, false,
         "DELETE FROM tblPatients WHERE patient_id = %1; INSERT INTO tblPatients (patient_id, surname, "
         "firstname, birthdate, usercreator_id, creationdate) VALUES (%1, 'Rossi', 'Luca', '1990-01-02', 2, "
         "'2024-05-06 07:08:09');",
         kPatientGone},
        {"stamped, another at the key while the save waits", true, true,
         "DELETE FROM tblPatients WHERE patient_id = %1; INSERT INTO tblPatients (patient_id, surname, "
         "firstname, birthdate, usercreator_id, creationdate) VALUES (%1, 'Bianchi', 'Luca', '1990-01-02', "
         "1, '2025-01-02 03:04:05');",
         kPatientGone},
    };
    const std::vector<Kind> all = kinds();
    for (const auto& other : others) {
        for (const Kind& kind : all) {
            const QLatin1String table(kind.table);
            // Keeps the three kinds whose rows carry a patient id and whose window names the
            // patient. With eleven cases in the table this makes 33 runs.
            if (table != "tblExaminations" && table != "tblZelPlants" && table != "tblLowVision") {
                continue;
            }
            SCOPED_TRACE(std::string(kind.name) + ", patient " + other.name);
            // The run before may have deleted, renamed or replaced the patient, so the row is made
            // anew under the same key, with or without the stamp.
            clinicSql("DELETE FROM tblPatients WHERE patient_id = ?", {patient});
            clinicSql(
                "INSERT INTO tblPatients (patient_id, surname, firstname, birthdate, usercreator_id, "
                "creationdate) VALUES (?, 'Rossi', 'Anna', '1970-01-01', ?, ?)",
                {patient, other.stamped ? QVariant(1) : QVariant(),
                 other.stamped ? QVariant("2024-05-06 07:08:09") : QVariant()});
            const qint64 id = kind.store(*this);
            const QVariant before = storedValue(clinicFile(), kind.table, kind.key, id, kind.column);
            const QPointer<QWidget> w = kind.openForEditing(*this, id);
            enter(kind.box(w), typed(kind, 0));
            const QString sql = QString::fromLatin1(other.sql).arg(patient);
            box->clear();
            if (other.whileTheSaveWaits) {
                // The block ends the helper before the checks below: its destructor waits for the
                // tool to exit and gives the connection its timeout back.
                CommittedWhileTheSaveWaits otherSave(clinicFile(), sql);
                ASSERT_TRUE(otherSave.held());
                kind.save(w)->click();
                // If the handler was not called, the save did not meet the lock, and the run would
                // prove nothing about a commit made during the wait.
                EXPECT_TRUE(otherSave.committed()) << "the save did not wait for the write lock";
            } else {
                // Run to its end before the save is pressed, so the change is already committed
                // when the save starts.
                const SqliteToolRun run = sqliteTool(clinicFile(), sql);
                ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
                kind.save(w)->click();
            }
            settle();
            EXPECT_EQ(storedValue(clinicFile(), kind.table, kind.key, id, kind.column),
                      other.refusal == kSaved ? QVariant(typed(kind, 0)) : before);
            if (other.refusal == kSaved) {
                EXPECT_TRUE(box->shown().empty());
            } else {
                ASSERT_EQ(box->shown().size(), 1u);
                // The name is the one the window loaded, in capitals: it stays "ROSSI ANNA" even
                // where the row now holds Bianchi Luca or is gone.
                EXPECT_EQ(box->shown()[0].prompt.toStdString(),
                          (GetLabel(kind.notSaved) + " " + GetLabel(other.refusal).arg("ROSSI ANNA"))
                              .toStdString());
                ASSERT_FALSE(w.isNull()) << "the window closed";
                // The save button being visible shows that the window is still in its editing
                // state.
                EXPECT_TRUE(kind.save(w)->isVisible()) << "the window left its editing";
                EXPECT_EQ(shownText(kind.box(w)), typed(kind, 0));
            }
            // An editor that closes after a successful save may already be gone here.
            if (w) {
                close(w);
            }
        }
    }
}
