#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <map>
#include <memory>

#include <sqlite3.h>
#include <stdio.h>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/updatelocaldatabase.h"
#include "platform/datacontrol.h"
#include "platform/dialogservice.h"
#include "platform/vberror.h"
#include "records/frminsuser.h"
#include "records/patientsearch.h"
#include "support/databasefixture.h"
#include "support/recordingmsgbox.h"
#include "support/sqlitetool.h"

// The standard sqlite3 tool reads and checks the clinic file while the program has it open and saves into
// it; afterwards the program, started again, finds every save it reported.
namespace {

class ClinicFile : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        for (int i = 0; i < kUsers; ++i) {
            clinicSql(
                "INSERT INTO tblUsers (username, fullname, usertype_id, userenabled) "
                "SELECT ?, ?, usertype_id, 1 FROM tblUserTypes WHERE usertypecode = 'O'",
                {QString("utente%1").arg(i), QString("Utente %1").arg(i)});
        }
        QSqlQuery q = clinicSql("SELECT user_id FROM tblUsers ORDER BY user_id");
        ids.clear();
        while (q.next()) {
            ids.push_back(q.value(0).toLongLong());
        }
    }

    // The user's editor, open with the name typed and Save pressed; the box holds this save's messages.
    std::unique_ptr<frmInsUser> typeAndSave(qint64 id, const QString& fullname) {
        box->clear();
        auto editor = std::make_unique<frmInsUser>();
        editor->setMode(2);
        editor->setIDScheda(int32_t(id));
        editor->show();
        QCoreApplication::processEvents();
        editor->txtFullame->setText(fullname);
        editor->cmdAzione[1]->click();
        return editor;
    }

    // Renames the user through the editor; true when the editor took it as saved.
    bool rename(qint64 id, const QString& fullname) {
        const auto editor = typeAndSave(id, fullname);
        const bool saved = !editor->isVisible() && box->shown().empty();
        if (saved) {
            reported[id] = fullname;
        }
        return saved;
    }

    // The tool's look at the file: the integrity check and each user's stored name.
    void checkWithTheTool() {
        const SqliteToolRun check = sqliteTool(clinicFile(), "PRAGMA integrity_check");
        EXPECT_EQ(check.output.toStdString(), "ok");
        EXPECT_EQ(check.exitCode, 0);
        for (const auto& [id, fullname] : reported) {
            EXPECT_EQ(
                sqliteTool(clinicFile(), QString("SELECT fullname FROM tblUsers WHERE user_id = %1").arg(id))
                    .output.toStdString(),
                fullname.toStdString());
        }
    }

    // The program started again: every connection to the clinic file closed, and the file opened as the
    // program opens it.
    void restart() {
        gConn = QSqlDatabase();
        for (const QString& name : QSqlDatabase::connectionNames()) {
            if (name != gConnCfg.connectionName()) {
                QSqlDatabase connection = QSqlDatabase::database(name, false);
                db::release(connection);
            }
        }
        OpenMainDatabase();
    }

    // The messages shown since the box was last cleared, one a line.
    std::string messages() {
        QStringList out;
        for (const auto& shown : box->shown()) {
            out << shown.prompt;
        }
        return out.join(u'\n').toStdString();
    }

    static std::string notReached() { return (GetLabel(1804) + " " + GetLabel(1971)).toStdString(); }

    std::map<qint64, QString> storedNames() {
        std::map<qint64, QString> out;
        QSqlQuery q = clinicSql("SELECT user_id, fullname FROM tblUsers");
        while (q.next()) {
            out[q.value(0).toLongLong()] = q.value(1).toString();
        }
        return out;
    }

    static constexpr int kUsers = 6;
    std::vector<qint64> ids;
    std::map<qint64, QString> reported;
    ScopedRecordingMsgBox box;
};

// The program's own file dialog shows the folder of the clinic file while the tool reads it.
void browseTheFolderWhileTheToolReads(const QString& folder, const QString& clinic) {
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // Until the dialog has its icons and type names of the clinic file and its companions.
        QDeadlineTimer deadline(20000);
        const auto listed = [&] {
            for (const char* suffix : {"", "-wal", "-shm"}) {
                if (model->type(model->index(clinic + suffix)).isEmpty()) {
                    return false;
                }
            }
            return true;
        };
        while (!listed() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        EXPECT_TRUE(listed());
        EXPECT_EQ(sqliteTool(clinic, "PRAGMA integrity_check").output.toStdString(), "ok");
        dialog->reject();
    });
    EXPECT_FALSE(
        dialogService().saveFileName(nullptr, QString(), QDir(folder).filePath("export.xlsx"), QString()));
}

}  // namespace

TEST_F(ClinicFile, TheStockToolReadsAndChecksTheFileWhileTheProgramSaves) {
    // The program's other connections to the file: the patient search's and a data-bound list's.
    auto search = std::make_unique<PatientSearch>();
    const PatientSearch::Statement statement = search->statement(QString());
    db::select(gConn, statement.sql, statement.values);
    auto list = std::make_unique<DataControl>();
    BindDataControl(list.get(), "SELECT * FROM tblUsers");

    for (int round = 0; round < kUsers; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(rename(ids[size_t(round)], QString("Salvato %1").arg(round)))
            << (box->shown().empty() ? "" : box->shown()[0].prompt.toStdString());
        checkWithTheTool();
        if (round == 2) {
            browseTheFolderWhileTheToolReads(QFileInfo(clinicFile()).absolutePath(), clinicFile());
        }
    }
    search.reset();
    list.reset();
    restart();
    const std::map<qint64, QString> stored = storedNames();
    for (const auto& [id, fullname] : reported) {
        EXPECT_EQ(stored.at(id).toStdString(), fullname.toStdString()) << id;
    }
    EXPECT_EQ(reported.size(), size_t(kUsers));
    checkWithTheTool();
}

// Whatever else in the process opens and closes the clinic file drops the engine's locks on it, and the
// tool then takes itself for its last user and removes the write-ahead log: a save after that cannot reach
// the file, and says so instead of being taken as saved.
TEST_F(ClinicFile, ASaveThatCannotReachTheFileIsNotReportedSaved) {
    ASSERT_TRUE(rename(ids[0], "Prima"));
    {
        QFile reader(clinicFile());
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        reader.read(16);
    }
    checkWithTheTool();
    ASSERT_FALSE(QFileInfo::exists(clinicFile() + "-wal")) << "the tool left the write-ahead log";

    const auto editor = typeAndSave(ids[1], "Dopo");
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1804) + " " + GetLabel(1971));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->txtFullame->text(), "Dopo");
    editor->close();

    restart();
    const std::map<qint64, QString> stored = storedNames();
    EXPECT_EQ(stored.at(ids[0]), "Prima");
    EXPECT_EQ(stored.at(ids[1]), "Utente 1");
    checkWithTheTool();
    // Started again, the program saves as before.
    EXPECT_TRUE(rename(ids[1], "Dopo"));
    restart();
    EXPECT_EQ(storedNames().at(ids[1]), "Dopo");
}

// A commit that takes the log past its usual size folds it into the file, as the engine does by itself.
TEST_F(ClinicFile, ALongLogIsFoldedIntoTheFileWhileTheProgramRuns) {
    clinicSql("CREATE TABLE ballast (b BLOB)");
    const qint64 before = QFileInfo(clinicFile()).size();
    clinicSql("INSERT INTO ballast VALUES (zeroblob(5000000))");
    EXPECT_GT(QFileInfo(clinicFile()).size(), before + 5000000);
    EXPECT_TRUE(rename(ids[0], "Dopo"));
    checkWithTheTool();
}

namespace {

// When, during the program's save, another program takes itself for the file's last user: it folds the
// write-ahead log into the file and removes the log and its index.
enum class Replaced { BeforeCommit, AtCommit };

// The clinic file's companions taken away from under the program's open connections.
class FilesReplaced : public ClinicFile {
protected:
    static sqlite3* handle() { return *static_cast<sqlite3* const*>(gConn.driver()->handle().constData()); }

    // Closing a file of its own in this process drops the engine's locks on it; the tool then takes itself
    // for the last user.
    void removeTheLogAndIndex() {
        {
            QFile reader(clinicFile());
            ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
            reader.read(16);
        }
        EXPECT_EQ(sqliteTool(clinicFile(), "PRAGMA integrity_check").output.toStdString(), "ok");
        EXPECT_FALSE(QFileInfo::exists(clinicFile() + "-wal")) << "the tool left the write-ahead log";
    }

    // Another program adds kOthers users to the file.
    void anotherProgramWrites() {
        const SqliteToolRun other = sqliteTool(
            clinicFile(),
            QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO tblUsers (username, fullname, usertype_id, userenabled) "
                    "SELECT 'altro' || i, 'Altro utente numero ' || i, usertype_id, 1 FROM n, tblUserTypes "
                    "WHERE usertypecode = 'O'")
                .arg(kOthers));
        ASSERT_EQ(other.exitCode, 0) << other.output.toStdString();
    }

    static constexpr int kOthers = 200;

    static void replaceTheFiles(void* self) {
        auto* test = static_cast<FilesReplaced*>(self);
        if (test->replaced) {
            return;
        }
        test->replaced = true;
        test->removeTheLogAndIndex();
    }

    static void inTheMiddle(sqlite3_context* context, int, sqlite3_value**) {
        replaceTheFiles(sqlite3_user_data(context));
        sqlite3_result_null(context);
    }

    static int atCommit(void* self) {
        replaceTheFiles(self);
        return 0;
    }

    // From here on the save in progress has its files replaced under it.
    void replaceDuringTheNextSave(Replaced when) {
        if (when == Replaced::BeforeCommit) {
            ASSERT_EQ(sqlite3_create_function(handle(), "replace_files", 0, SQLITE_UTF8, this, inTheMiddle,
                                              nullptr, nullptr),
                      SQLITE_OK);
            clinicSql(
                "CREATE TEMP TRIGGER meanwhile AFTER UPDATE ON main.tblUsers BEGIN "
                "SELECT replace_files(); END");
        } else {
            sqlite3_commit_hook(handle(), atCommit, this);
        }
    }

    bool replaced = false;
};

struct LostSaveCase {
    Replaced when;
    // Another program writes to the file afterwards, before the program is started again.
    bool anotherWrites;
    // The save's own commit takes the log past the size at which the engine folds it into the file.
    bool logAtItsLimit = false;
};

class LostSave : public FilesReplaced, public ::testing::WithParamInterface<LostSaveCase> {};

}  // namespace

// The save told as not saved is not in the file when the program starts again, the file stays sound even
// though another program wrote to it meanwhile, and the connection writes nothing more.
TEST_P(LostSave, ASaveToldAsNotSavedStaysUnsavedAndTheFileSound) {
    const LostSaveCase c = GetParam();
    ASSERT_TRUE(rename(ids[0], "Prima"));
    // A data-bound list reads the file through a connection of its own.
    auto list = std::make_unique<DataControl>();
    BindDataControl(list.get(), "SELECT * FROM tblUsers");
    ASSERT_GT(list->model()->rowCount(), 0);

    if (c.logAtItsLimit) {
        // More pages than the engine lets the log hold before it folds the log into the file.
        clinicSql("CREATE TABLE ballast (b BLOB)");
        clinicSql(
            "CREATE TEMP TRIGGER ballast AFTER UPDATE ON main.tblUsers BEGIN "
            "INSERT INTO ballast VALUES (zeroblob(5000000)); END");
    }
    replaceDuringTheNextSave(c.when);
    {
        const auto editor = typeAndSave(ids[1], "Dopo");
        ASSERT_TRUE(replaced);
        sqlite3_commit_hook(handle(), nullptr, nullptr);
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(1804) + " " + GetLabel(1971));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->txtFullame->text(), "Dopo");

        // Nothing more is written through the connection: not a save, not a statement of its own.
        box->clear();
        editor->txtFullame->setText("Ancora");
        editor->cmdAzione[1]->click();
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(1804) + " " + GetLabel(1971));
        editor->close();
    }
    // A checkpoint in each of its forms: named with its mode, bare, or for the main file.
    for (const QString& sql :
         {QString("UPDATE tblUsers SET fullname = 'Diretto' WHERE user_id = %1").arg(ids[2]),
          QString("PRAGMA wal_checkpoint(TRUNCATE)"), QString("PRAGMA wal_checkpoint"),
          QString("PRAGMA main.wal_checkpoint")}) {
        try {
            clinicSql(sql);
            ADD_FAILURE() << "went through the connection: " << sql.toStdString();
        } catch (const VbError& e) {
            EXPECT_EQ(e.description().toStdString(), GetLabel(1971).toStdString()) << sql.toStdString();
        }
    }

    // Nor does a list opened afterwards, which would share the replaced files' index.
    try {
        DataControl later;
        BindDataControl(&later, "SELECT * FROM tblUsers");
        ADD_FAILURE() << "a list opened the file afterwards";
    } catch (const VbError& e) {
        EXPECT_EQ(e.description().toStdString(), GetLabel(1971).toStdString());
    }

    if (c.anotherWrites) {
        anotherProgramWrites();
    }

    // The program ends: its own connection first, the list's last.
    gConn = QSqlDatabase();
    QSqlDatabase clinic = QSqlDatabase::database("clinic", false);
    db::release(clinic);
    list.reset();
    checkWithTheTool();
    restart();
    const std::map<qint64, QString> stored = storedNames();
    EXPECT_EQ(stored.at(ids[0]).toStdString(), "Prima");
    EXPECT_EQ(stored.at(ids[1]).toStdString(), "Utente 1");
    EXPECT_EQ(stored.at(ids[2]).toStdString(), "Utente 2");
    EXPECT_EQ(stored.size(), size_t(kUsers + (c.anotherWrites ? kOthers : 0)));
    checkWithTheTool();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostSave,
    ::testing::Values(LostSaveCase{Replaced::BeforeCommit, false}, LostSaveCase{Replaced::AtCommit, false},
                      LostSaveCase{Replaced::BeforeCommit, true}, LostSaveCase{Replaced::AtCommit, true},
                      LostSaveCase{Replaced::BeforeCommit, false, true},
                      LostSaveCase{Replaced::AtCommit, false, true}),
    [](const ::testing::TestParamInfo<LostSaveCase>& info) {
        return std::string(info.param.when == Replaced::BeforeCommit ? "BeforeCommit" : "AtCommit") +
               (info.param.anotherWrites ? "AnotherWrites" : "") +
               (info.param.logAtItsLimit ? "AtTheLogsLimit" : "");
    });

namespace {

// Where the save is when its files are replaced.
enum class Refusal { WhileWaitingForTheLock, BeforeCommit };

class RefusedSave : public FilesReplaced, public ::testing::WithParamInterface<Refusal> {
protected:
    static inline const QString kOther = QStringLiteral("another-program");

    // Another program's save ends while the program waits for it, and the tool takes itself for the last
    // user before the program gets the lock.
    static int whileWaiting(void* self, int) {
        {
            QSqlDatabase other = QSqlDatabase::database(kOther, false);
            QSqlQuery(other).exec("ROLLBACK");
            other.close();
        }
        replaceTheFiles(self);
        return 1;
    }

    void replaceWhileTheNextSaveWaits() {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", kOther);
        other.setDatabaseName(clinicFile());
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec("BEGIN IMMEDIATE"));
        sqlite3_busy_handler(handle(), whileWaiting, this);
    }
};

}  // namespace

// A save refused because its files were replaced leaves no transaction open on the connection: the record
// reads as the file holds it, and each later save is told the same.
TEST_P(RefusedSave, LeavesNoTransactionOpen) {
    ASSERT_TRUE(rename(ids[0], "Prima"));
    if (GetParam() == Refusal::WhileWaitingForTheLock) {
        replaceWhileTheNextSaveWaits();
    } else {
        replaceDuringTheNextSave(Replaced::BeforeCommit);
    }
    {
        frmInsUser editor;
        editor.setMode(2);
        editor.setIDScheda(int32_t(ids[1]));
        editor.show();
        QCoreApplication::processEvents();
        for (const char* fullname : {"Dopo", "Ancora"}) {
            SCOPED_TRACE(fullname);
            box->clear();
            editor.txtFullame->setText(fullname);
            editor.cmdAzione[1]->click();
            ASSERT_TRUE(replaced);
            EXPECT_EQ(messages(), notReached());
            EXPECT_TRUE(editor.isVisible());
            EXPECT_EQ(editor.txtFullame->text(), fullname);
            EXPECT_NE(sqlite3_get_autocommit(handle()), 0) << "the save left its transaction open";
        }
        editor.close();
    }
    {
        frmInsUser again;
        again.setMode(2);
        again.setIDScheda(int32_t(ids[1]));
        again.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(again.txtFullame->text().toStdString(), "Utente 1");
        again.close();
    }
    restart();
    const std::map<qint64, QString> stored = storedNames();
    EXPECT_EQ(stored.at(ids[0]).toStdString(), "Prima");
    EXPECT_EQ(stored.at(ids[1]).toStdString(), "Utente 1");
    checkWithTheTool();
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedSave,
                         ::testing::Values(Refusal::WhileWaitingForTheLock, Refusal::BeforeCommit),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param == Refusal::WhileWaitingForTheLock
                                                    ? "WhileWaitingForTheLock"
                                                    : "BeforeCommit");
                         });

namespace {

// What another program does to the clinic file's names while the program has them open.
enum class Replacement { IndexByACopy, FileByACopy, LogAndIndexMadeAgain };

class ReplacedWhileOpen : public FilesReplaced, public ::testing::WithParamInterface<Replacement> {
protected:
    void TearDown() override {
        if (reader) {
            reader->kill();
            reader->waitForFinished();
        }
        FilesReplaced::TearDown();
    }

    // A copy renamed over the file, as a restore from a backup does; copied by another process, so that
    // this one keeps its locks.
    static void copyOver(const QString& file) {
        const QString copy = file + ".copy";
        ASSERT_EQ(QProcess::execute("cp", {file, copy}), 0);
        ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()), 0);
    }

    // The tool removes the log and its index, then another program opens the file and keeps it open,
    // which makes both again under the same names.
    void makeTheLogAndIndexAgain() {
        removeTheLogAndIndex();
        ASSERT_FALSE(QFileInfo::exists(clinicFile() + "-shm"));
        reader = std::make_unique<QProcess>();
        reader->start(QStandardPaths::findExecutable("sqlite3"), {clinicFile()});
        ASSERT_TRUE(reader->waitForStarted());
        reader->write("SELECT count(*) FROM tblUsers;\n");
        ASSERT_TRUE(reader->waitForReadyRead(30000));
        EXPECT_EQ(reader->readAllStandardOutput().trimmed().toInt(), kUsers);
        ASSERT_TRUE(QFileInfo::exists(clinicFile() + "-wal"));
        ASSERT_TRUE(QFileInfo::exists(clinicFile() + "-shm"));
    }

    void replace(Replacement what) {
        switch (what) {
            case Replacement::IndexByACopy:
                copyOver(clinicFile() + "-shm");
                break;
            case Replacement::FileByACopy:
                copyOver(clinicFile());
                break;
            case Replacement::LogAndIndexMadeAgain:
                makeTheLogAndIndexAgain();
                break;
        }
    }

    std::unique_ptr<QProcess> reader;
};

}  // namespace

// The program's connections no longer reach the file when any of its names leads to another file than the
// one they opened: the save says so, and the file holds what it held.
TEST_P(ReplacedWhileOpen, ASaveIsToldItDidNotReachTheFile) {
    ASSERT_TRUE(rename(ids[0], "Prima"));
    replace(GetParam());
    // A copy of the file takes the log with it as soon as another program's connection closes; the other
    // replacements leave the log in use by another program beside the program's own.
    const bool anotherWrites = GetParam() != Replacement::FileByACopy;
    if (anotherWrites) {
        anotherProgramWrites();
    }
    if (HasFatalFailure()) {
        return;
    }
    {
        const auto editor = typeAndSave(ids[1], "Dopo");
        // The file itself replaced: the first refusal says so and names it.
        EXPECT_EQ(messages(),
                  GetParam() == Replacement::FileByACopy
                      ? (GetLabel(1804) + " " + GetLabel(2340).arg(QDir::toNativeSeparators(clinicFile())))
                            .toStdString()
                      : notReached());
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->txtFullame->text(), "Dopo");
        editor->close();
    }
    if (reader) {
        reader->closeWriteChannel();
        ASSERT_TRUE(reader->waitForFinished(30000));
        EXPECT_EQ(reader->exitCode(), 0);
    }

    restart();
    const std::map<qint64, QString> stored = storedNames();
    EXPECT_EQ(stored.at(ids[0]).toStdString(), "Prima");
    EXPECT_EQ(stored.at(ids[1]).toStdString(), "Utente 1");
    EXPECT_EQ(stored.size(), size_t(kUsers + (anotherWrites ? kOthers : 0)));
    checkWithTheTool();
    // Started again, the program saves as before.
    EXPECT_TRUE(rename(ids[1], "Dopo"));
    restart();
    EXPECT_EQ(storedNames().at(ids[1]).toStdString(), "Dopo");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacedWhileOpen,
                         ::testing::Values(Replacement::IndexByACopy, Replacement::FileByACopy,
                                           Replacement::LogAndIndexMadeAgain),
                         [](const ::testing::TestParamInfo<Replacement>& info) {
                             switch (info.param) {
                                 case Replacement::IndexByACopy:
                                     return std::string("IndexByACopy");
                                 case Replacement::FileByACopy:
                                     return std::string("FileByACopy");
                                 case Replacement::LogAndIndexMadeAgain:
                                     break;
                             }
                             return std::string("LogAndIndexMadeAgain");
                         });
