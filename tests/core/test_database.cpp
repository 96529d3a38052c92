/*
 * Tests the database layer on real SQLite files: which files may be opened, how text is compared
 * and sorted, and how rows are inserted, updated and rolled back. Most tests start from a small
 * clinic file made through a plain Qt connection and reopened through db::openClinic, and several
 * add a second connection, thread or process to play another user. Qt keeps connections by name
 * for the whole process, so each raw one is closed and its handles destroyed before its name is
 * removed. Text tests put the same question to the engine and to db::orderKey, since lists sorted
 * in either place must agree. The closing tests turn to the scratch tables attached beside the
 * read-only configuration.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "core/database.h"
#include "core/generale.h"
#include "core/records.h"
#include "platform/vberror.h"
#include "support/databasefixture.h"
#include "support/filemodes.h"
#include "support/namesinorder.h"
#include "support/vberrorof.h"

namespace {

// Has only the tables and columns these tests need. tblExaminations holds no data here, but a file
// without it is refused as not being the program's.
class ClinicFile : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.filePath("clinic.db");
        {
            // The block ends the life of the connection handle and its query before
            // removeDatabase, which needs the name to be out of use.
            QSqlDatabase make = QSqlDatabase::addDatabase("QSQLITE", "make");
            make.setDatabaseName(file);
            ASSERT_TRUE(make.open());
            // Has to come before the tables: SQLite refuses a column whose collation, here
            // UNOCASE, is not registered on the connection.
            db::registerTextFunctions(make);
            QSqlQuery q(make);
            ASSERT_TRUE(
                q.exec("CREATE TABLE tblPatients (patient_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "surname TEXT COLLATE UNOCASE, height REAL, sex_id INTEGER, "
                       "usercreator_id INTEGER, creationdate TEXT, userupdate_id INTEGER, lastupdate TEXT)"));
            // Its place as second table matters: the damage test counts on its root page being the
            // fourth of the file.
            ASSERT_TRUE(
                q.exec("CREATE TABLE tblUsers (user_id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT)"));
            ASSERT_TRUE(
                q.exec("CREATE TABLE tblExaminations (examination_id INTEGER PRIMARY KEY AUTOINCREMENT)"));
            make.close();
        }
        QSqlDatabase::removeDatabase("make");
        conn = db::openClinic("test-clinic", file);
    }
    // Also runs after tests that have already released conn themselves.
    void TearDown() override { db::release(conn); }

    // Gives the first column of the first row, or a null QVariant when there is no row; toInt
    // turns that null into 0. The query ends with the call, so no open read is left on the
    // connection.
    QVariant scalar(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = db::select(conn, sql, values);
        return q.next() ? q.value(0) : QVariant();
    }

    QTemporaryDir dir;
    QString file;
    QSqlDatabase conn;
};

}  // namespace

// The journal mode is stored in the file, but the synchronous setting belongs to the connection
// and has to be set at each opening. SQLite reports FULL as 2.
TEST_F(ClinicFile, RunsInWalModeWithFullSync) {
    EXPECT_EQ(scalar("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(scalar("PRAGMA synchronous").toInt(), 2);
}

// A second start finds the file in rollback-journal mode with a first start's upgrade under way: turning it
// to WAL waits for that upgrade instead of failing at once.
TEST_F(ClinicFile, TheSwitchToWalWaitsForAWriterOfAnOldFile) {
    // Leaving WAL needs the file to itself, so the fixture's connection goes first.
    db::release(conn);
    {
        QSqlDatabase old = db::openClinic("old-file", file);
        // openClinic has just turned the file to WAL; this takes it back to the old kind, and the
        // mode persists after the release.
        db::exec(old, "PRAGMA journal_mode=DELETE");
        db::release(old);
    }
    std::promise<void> writing;
    std::thread writer([&] {
        {
            // Made, used and removed inside the thread, because a Qt SQL connection may only be
            // used in the thread that created it.
            QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "writer");
            c.setDatabaseName(file);
            ASSERT_TRUE(c.open());
            QSqlQuery q(c);
            ASSERT_TRUE(q.exec("BEGIN IMMEDIATE"));
            ASSERT_TRUE(q.exec("INSERT INTO tblUsers (username) VALUES ('upgrade')"));
            // Signals only once the write lock is held, so the opening below is sure to meet it.
            writing.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_TRUE(q.exec("COMMIT"));
            c.close();
        }
        QSqlDatabase::removeDatabase("writer");
    });
    writing.get_future().wait();
    // Catches a failure here instead of letting it leave the test: destroying the thread before
    // its join would end the whole process.
    EXPECT_NO_THROW(conn = db::openClinic("test-clinic", file));
    writer.join();
    EXPECT_EQ(scalar("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(scalar("SELECT count(*) FROM tblUsers").toInt(), 1);
}

// SQLite's own UPPER and LIKE fold ASCII letters only, so the accented rows pass only with the
// registered replacements. In 'ROSSI' LIKE '%ss_' the percent sign takes RO and the underscore
// takes I. 'A' > '_' shows an order other than that of codes, where A is 65 and the underscore 95.
TEST_F(ClinicFile, TextRulesKnowEveryLetter) {
    const struct {
        const char* sql;
        QVariant expected;
    } cases[] = {
        {"SELECT UCASE('perché è così')", QString::fromUtf8("PERCHÉ È COSÌ")},
        {"SELECT UPPER('àé')", QString::fromUtf8("ÀÉ")},
        {"SELECT 'Élodie' LIKE 'élo%'", 1},
        {"SELECT 'ROSSI' LIKE '%ss_'", 1},
        {"SELECT 'Rossi' LIKE 'Ros'", 0},
        {"SELECT '10%' LIKE '10!%' ESCAPE '!'", 1},
        {"SELECT '100' LIKE '10!%' ESCAPE '!'", 0},
        {"SELECT 'ÀRIA' = 'ària' COLLATE UNOCASE", 1},
        // The order of names, ASCII alone and with letters beyond it after an equal start.
        {"SELECT 'ROSSI' = 'rossi' COLLATE UNOCASE", 1},
        {"SELECT 'Rossi' < 'rossini' COLLATE UNOCASE", 1},
        {"SELECT 'rossi' < 'ROSSINI' COLLATE UNOCASE", 1},
        {"SELECT 'A' > '_' COLLATE UNOCASE", 1},
        {"SELECT 'Z' > 'a' COLLATE UNOCASE", 1},
        {"SELECT 'Ferrò' > 'FERRO' COLLATE UNOCASE", 1},
        {"SELECT 'FERRÒ' = 'ferrò' COLLATE UNOCASE", 1},
        {"SELECT 'Ferrò' < 'ferrz' COLLATE UNOCASE", 1},
        {"SELECT 'Élodie' > 'Elodie' COLLATE UNOCASE", 1},
        {"SELECT UCASE(NULL) IS NULL", 1},
    };
    for (const auto& c : cases) {
        // QVariant compares numbers by value, so the engine's 64-bit 1 equals the int in the row.
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), c.expected) << c.sql;
    }
}

// Names sort as an Italian reader orders them, alike when the engine sorts by the collation or by ORDERKEY
// and when a list kept in memory sorts by orderKey.
TEST_F(ClinicFile, NamesSortInTheLanguagesOrderInTheEngineAndInMemory) {
    const QStringList expected = namesInItalianOrder();
    QSqlQuery make(conn);
    ASSERT_TRUE(make.exec("CREATE TEMP TABLE names (id INTEGER PRIMARY KEY, name TEXT)"));
    for (const QString& name : namesAsStored()) {
        db::exec(conn, "INSERT INTO names (name) VALUES (?)", {name});
    }
    // A missing name must come first under both orders; it is read off separately before the
    // others are compared.
    db::exec(conn, "INSERT INTO names (name) VALUES (NULL)");
    for (const char* order : {"name COLLATE UNOCASE", "ORDERKEY(name)"}) {
        QStringList sorted;
        QSqlQuery q = db::select(conn, QStringLiteral("SELECT name FROM names ORDER BY %1").arg(order));
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(q.value(0).isNull()) << order;
        while (q.next()) {
            sorted << q.value(0).toString();
        }
        EXPECT_EQ(sorted, expected) << order;
    }
    QStringList inMemory = namesAsStored();
    // Compares finished keys instead of calling the collation, which is right only as long as keys
    // order exactly as it does.
    std::sort(inMemory.begin(), inMemory.end(),
              [](const QString& a, const QString& b) { return db::orderKey(a) < db::orderKey(b); });
    EXPECT_EQ(inMemory, expected);
    for (const QString& name : expected) {
        // Keys are compared as raw bytes, since they are sort data and not readable text.
        EXPECT_EQ(scalar("SELECT ORDERKEY(?)", {name}).toByteArray().toStdString(), db::orderKey(name))
            << name.toStdString();
    }
}

// A name of ASCII letters, digits, blanks and marks gets its key without the collator, as the collator
// would make it: the same key as the engine's ORDERKEY, at every length and beside any other character.
TEST_F(ClinicFile, PlainNamesGetTheCollatorsKey) {
    // Holds every code from 1 to 127; zero is left out.
    const QString ascii = [] {
        QString all;
        for (char16_t c = 1; c < 0x80; ++c) {
            all += QChar(c);
        }
        return all;
    }();
    // Lengths of 63, 64 and 65 lie on both sides of 64, and the text of 202 characters goes well
    // beyond it. ascii.right(95) drops the first 32 of the 127 characters and so starts at "!",
    // without the low control characters and the blank. The last two names contain a letter beyond
    // ASCII.
    const QStringList texts = {
        "a",
        "Z",
        "0",
        " ",
        "'",
        "Rossi",
        "ROSSI",
        "D'Alessandro",
        "De Luca",
        "Di  Vito",
        "Lo-Russo",
        "a1b2",
        "St. John",
        "O'Neil-Smith",
        "a\tb",
        "x\x01"
        "y",
        QString(63, 'a'),
        QString(64, 'b'),
        QString(65, 'c'),
        QString(200, 'M') + " z",
        ascii,
        ascii.right(95),
        "Rossò",
        "Belferà",
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(scalar("SELECT ORDERKEY(?)", {text}).toByteArray().toStdString(), db::orderKey(text));
    }
}

// A language of its own order for a letter (Swedish puts Ä after Z) changes every key made from then on,
// even of a name whose key was made before, in memory and in the engine alike.
TEST_F(ClinicFile, KeysFollowTheLanguageSetAfterThem) {
    // The language applies to the whole process, so the guard puts Italian back however the test
    // ends.
    const auto italian = qScopeGuard([] { db::setTextOrderLanguage(QStringLiteral("it")); });
    const QString a = QString::fromUtf8("Äpple");
    const QString z = QStringLiteral("Zebra");
    // -1 means Äpple comes before Zebra. The return to Italian in the third step shows that keys
    // made under Swedish are not handed out again.
    for (const auto& [language, order] : {std::pair{"it", -1}, {"sv", 1}, {"it", -1}}) {
        SCOPED_TRACE(language);
        db::setTextOrderLanguage(QString::fromLatin1(language));
        const int keys = db::orderKey(a).compare(db::orderKey(z));
        // compare promises only a sign, so it is reduced to -1, 0 or 1 to match the expected
        // order.
        EXPECT_EQ((keys > 0) - (keys < 0), order);
        // The same reduction in SQL: each comparison yields 0 or 1, and their difference gives the
        // order. Both values are bound twice because each question mark takes its own.
        EXPECT_EQ(scalar("SELECT (? COLLATE UNOCASE > ?) - (? COLLATE UNOCASE < ?)", {a, z, a, z}).toInt(),
                  order);
    }
}

// Two texts are equal only when letter case alone tells them apart: an accent, a blank or a letter written
// with a separate accent mark makes another text, and a lookup finds exactly the texts equal to its value.
// The keys, in memory and the engine's, compare as the collation does.
TEST_F(ClinicFile, TextsAreEqualOnlyButForLetterCase) {
    // order is -1, 0 or 1 for a before, equal to or after b. Blanks and marks carry weight of
    // their own: were the blank skipped, Della Rovere would follow Dellarocca, v coming after c,
    // yet -1 is expected. An accent counts only when the letters are otherwise alike: Belferà
    // comes before Belfervenà because a precedes v in the seventh place.
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"Rossi", "ROSSI", 0},
        {"ària", "ÀRIA", 0},
        {"Élodie", "élodie", 0},
        {"Belfera", "Belferà", -1},
        {"Belferà", "Belfervenà", -1},
        {"Belferò", "Belferì", 1},
        // Where only accents differ, the language's order of accents, not their codes, decides.
        {"Belferá", "Belferà", -1},
        {"Ferrò", "ferrz", -1},
        {"Della Rovere", "Dellarovere", -1},
        {"Della Rovere", "Dellarocca", -1},
        {"D'Alessandro", "Dalessandro", -1},
        {"D'Alessandro", "Dabbene", -1},
        {"e\u0301", "é", -1},
        {"Weiß", "WEISS", 1},
        {"", "a", -1},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        SCOPED_TRACE(a.toStdString() + " / " + b.toStdString());
        EXPECT_EQ(scalar("SELECT (? COLLATE UNOCASE > ?) - (? COLLATE UNOCASE < ?)", {a, b, a, b}).toInt(),
                  c.order);
        const int keys = db::orderKey(a).compare(db::orderKey(b));
        EXPECT_EQ((keys > 0) - (keys < 0), c.order);
        // Third way to the same answer, after the collation and the keys in memory: the engine
        // compares the keys it made itself.
        EXPECT_EQ(
            scalar("SELECT (ORDERKEY(?) > ORDERKEY(?)) - (ORDERKEY(?) < ORDERKEY(?))", {a, b, a, b}).toInt(),
            c.order);
        // Agreement in order is not enough, as a key from one side may be compared with one from
        // the other; the bytes have to match too.
        for (const QString& text : {a, b}) {
            EXPECT_EQ(scalar("SELECT ORDERKEY(?)", {text}).toByteArray().toStdString(), db::orderKey(text));
        }
    }
    QSqlQuery make(conn);
    // The column has no collation of its own, so the lookup names UNOCASE itself while the ORDER
    // BY goes by codes, which puts A (65) before a (97).
    ASSERT_TRUE(make.exec("CREATE TEMP TABLE codes (code TEXT)"));
    for (const char* code : {"A", "a", "à", "Á", "B", "A "}) {
        db::exec(conn, "INSERT INTO codes (code) VALUES (?)", {QString::fromUtf8(code)});
    }
    QStringList found;
    QSqlQuery q = db::select(conn, "SELECT code FROM codes WHERE code = 'a' COLLATE UNOCASE ORDER BY code");
    while (q.next()) {
        found << q.value(0).toString();
    }
    EXPECT_EQ(found, QStringList({"A", "a"}));
}

// SQLite by default creates a file that is not there, so a mistyped path would otherwise give an
// empty database and no error.
TEST_F(ClinicFile, MissingFileIsAnErrorNotANewDatabase) {
    const QString missing = dir.filePath("none.db");
    EXPECT_EQ(vbErrorOf([&] { db::openClinic("test-missing", missing); }), db::kFileNotFound);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// To SQLite a file of zero bytes is a valid empty database, so openClinic has to refuse it by
// itself, and before anything is written to it.
TEST_F(ClinicFile, EmptyFileIsRefusedAndStaysEmpty) {
    const QString empty = dir.filePath("empty.db");
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    try {
        db::openClinic("test-empty", empty);
        FAIL() << "an empty file was opened";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), db::kUnrecognizedFormat);
        EXPECT_TRUE(e.description().contains("empty.db")) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("empty")) << e.description().toStdString();
    }
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    // A companion file would show that the switch to the write-ahead log had already begun.
    EXPECT_FALSE(QFileInfo::exists(empty + "-wal"));
    EXPECT_FALSE(QFileInfo::exists(empty + "-shm"));
    // A refused opening must also take its connection name back out of Qt's list, or the name
    // would still count as in use.
    EXPECT_FALSE(QSqlDatabase::contains("test-empty"));
}

// Another program's database named as the clinic file: refused naming it, and left as it was, not even turned
// to the write-ahead log.
TEST_F(ClinicFile, AForeignDatabaseIsRefusedAndLeftAsItWas) {
    const QString foreign = dir.filePath("foreign.db");
    {
        QSqlDatabase make = QSqlDatabase::addDatabase("QSQLITE", "foreign");
        make.setDatabaseName(foreign);
        ASSERT_TRUE(make.open());
        QSqlQuery q(make);
        ASSERT_TRUE(q.exec("CREATE TABLE notes (note_id INTEGER PRIMARY KEY, body TEXT)"));
        ASSERT_TRUE(q.exec("INSERT INTO notes (body) VALUES ('keep me')"));
        make.close();
    }
    QSqlDatabase::removeDatabase("foreign");
    // Mode 640 is set on purpose, so that any change of the permissions during the opening shows
    // up in the check below.
    ASSERT_TRUE(QFile::setPermissions(foreign, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const auto bytes = [&] {
        QFile f(foreign);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    // Byte 18 of an SQLite header is 1 for a rollback journal and 2 for WAL. Without this start
    // value the later comparison could not show that no switch took place.
    ASSERT_EQ(before.at(18), 1) << "a rollback-journal file";

    try {
        db::openClinic("test-foreign", foreign);
        FAIL() << "a foreign file was opened";
    } catch (const VbError& e) {
        EXPECT_EQ(
            e.description().toStdString(),
            ("The file " + foreign + " is not an archive of the program: it has no table tblExaminations.")
                .toStdString());
    }
    EXPECT_TRUE(bytes() == before) << "the file was changed";
    EXPECT_EQ(modeOf(foreign), "640");
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(QFileInfo::exists(foreign + companion)) << companion;
    }
    EXPECT_FALSE(QSqlDatabase::contains("test-foreign"));
}

// A damaged page in a file whose log still holds another program's commits: the opening that checks every
// page refuses it in the engine's words and folds nothing of the log into the file, so both stay byte for
// byte as they were. The opening that checks only the schema takes it.
TEST_F(ClinicFile, ADamagedFileIsRefusedWithItsLogLeftUnfolded) {
    // No connection of this process may stay open, so that the other program is alone with the
    // file and its log.
    db::release(conn);
    QProcess other;
    // The sqlite3 tool is told not to fold its log on closing; normally the last connection to
    // close does so and removes the log.
    other.start(QStandardPaths::findExecutable("sqlite3"),
                {file, ".dbconfig no_ckpt_on_close on",
                 "INSERT INTO tblPatients (surname) VALUES ('Rossi'), ('Bianchi')"});
    ASSERT_TRUE(other.waitForFinished(60000));
    const auto bytes = [](const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The log's header takes 32 bytes, so anything longer contains at least one page.
    ASSERT_GT(bytes(file + "-wal").size(), 32) << "the log holds no commit";
    // The header keeps the page size as two bytes, high one first, at offset 16: 10 00 reads as
    // hex 1000, which is 4096.
    const int pageSize = bytes(file).mid(16, 2).toHex().toInt(nullptr, 16);
    {
        // The users' table's root page, after the patients' and the key sequence's; the log holds none of it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Pages count from one, so the fourth begins after three: at byte 12288 with pages of
        // 4096.
        ASSERT_TRUE(f.seek(3 * qint64(pageSize)));
        // A page of zeros is no valid table page. The schema on page one stays intact, so only a
        // check that visits each page can notice.
        f.write(QByteArray(pageSize, '\0'));
    }
    // Taken after the damage was done and before the first opening, so any difference later comes
    // from the opening.
    const QByteArray before = bytes(file);
    const QByteArray logBefore = bytes(file + "-wal");

    try {
        db::openClinic("test-damaged", file, db::ClinicCheck::EveryPage);
        FAIL() << "a damaged file was opened";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), db::kUnrecognizedFormat);
        EXPECT_EQ(e.description().toStdString(), "database disk image is malformed");
    }
    EXPECT_FALSE(QSqlDatabase::contains("test-damaged"));
    EXPECT_TRUE(bytes(file) == before) << "the file was written";
    EXPECT_TRUE(bytes(file + "-wal") == logBefore) << "the log was changed";

    // Comes after the byte comparisons, because an accepted connection may fold the log into the
    // file when it closes.
    QSqlDatabase unchecked = db::openClinic("test-unchecked", file);
    EXPECT_TRUE(unchecked.isOpen());
    db::release(unchecked);
}

// Text that is no number and the lookup value -1 are both stored as NULL. The audit call with true
// marks a new row and so fills the creator's columns as well as the updater's, all with user 7 and
// the same time.
TEST_F(ClinicFile, InsertGivesTheNewKeyAndAuditColumns) {
    rec::Fields f{
        {"surname", "Rossi"}, {"height", rec::numberOrNull("abc")}, {"sex_id", rec::lookupOrNull(-1)}};
    // A fixed time in place of the clock, so the stored text can be compared exactly.
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 30, 0));
    rec::addAudit(f, 7, true, now);
    const qint64 first = rec::insertRow(conn, "tblPatients", f);
    const qint64 second = rec::insertRow(conn, "tblPatients", {{"surname", "Bianchi"}});
    // No other insert came between, so AUTOINCREMENT gives the next number.
    EXPECT_EQ(second, first + 1);
    QSqlQuery q = db::select(conn,
                             "SELECT surname, height IS NULL, sex_id IS NULL, usercreator_id, creationdate, "
                             "userupdate_id, lastupdate FROM tblPatients WHERE patient_id = ?",
                             {first});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Rossi");
    EXPECT_TRUE(q.value(1).toBool());
    EXPECT_TRUE(q.value(2).toBool());
    EXPECT_EQ(q.value(3).toInt(), 7);
    EXPECT_EQ(q.value(4).toString(), "2026-12-15 09:30:00");
    EXPECT_EQ(q.value(5).toInt(), 7);
    EXPECT_EQ(q.value(6).toString(), "2026-12-15 09:30:00");
}

// With false the audit call fills only the updater's columns. The expected "Verdi/3/1" is the new
// surname, updater 3, and 1 for a creator that is still NULL.
TEST_F(ClinicFile, UpdateMustTouchItsRow) {
    const qint64 id = rec::insertRow(conn, "tblPatients", {{"surname", "Rossi"}});
    rec::Fields f{{"surname", "Verdi"}};
    rec::addAudit(f, 3, false, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    rec::updateRow(conn, "tblPatients", "patient_id", id, f);
    EXPECT_EQ(
        scalar("SELECT surname || '/' || userupdate_id || '/' || (usercreator_id IS NULL) FROM tblPatients"),
        "Verdi/3/1");
    // SQLite treats an UPDATE that matches no row as a success; updateRow has to turn it into an
    // error, or a lost save would go unnoticed.
    EXPECT_EQ(vbErrorOf([&] { rec::updateRow(conn, "tblPatients", "patient_id", id + 100, f); }),
              db::kDatabaseError);
}

// A record window's update compares the whole row as loaded with the row under the write lock: any other
// value, to the last bit and letter case, refuses it with nothing written; the same values rewritten, or
// nothing, let it through, and the row it returns lets the next update through. A column the loaded row
// does not have (left out of its query, or added to the table since) is a column it cannot vouch for.
TEST_F(ClinicFile, AnUpdateRefusesARowWrittenSinceItWasLoaded) {
    // Changed stands for a ChangedMeanwhile exception, Gone for a general database error because
    // the row no longer exists.
    enum Outcome { Saved, Changed, Gone };
    // Several rows are easily missed by a weaker check. Setting sex_id alone leaves lastupdate as
    // it was, so comparing times would not notice. 1.5000000000000002 is the next double after
    // 1.5. By contrast 2.0 goes into an INTEGER column, which stores it as the whole number 2, so
    // nothing has changed.
    const struct {
        const char* what;
        const char* otherWrite;
        Outcome outcome;
        // The query the row is loaded from; the whole row when none.
        const char* loadedFrom = nullptr;
    } cases[] = {
        {"nothing", nullptr, Saved},
        {"the same values again", "UPDATE tblPatients SET surname = 'Rossi', height = 1.5", Saved},
        {"a whole number written as a real one", "UPDATE tblPatients SET sex_id = 2.0", Saved},
        {"a value in the same second by the same user", "UPDATE tblPatients SET sex_id = 1", Changed},
        {"letter case only", "UPDATE tblPatients SET surname = 'ROSSI'", Changed},
        {"the last bit of a number", "UPDATE tblPatients SET height = 1.5000000000000002", Changed},
        {"Null made empty text", "UPDATE tblPatients SET creationdate = ''", Changed},
        {"the audit columns only", "UPDATE tblPatients SET userupdate_id = 4", Changed},
        {"a column the loaded row left out", "UPDATE tblPatients SET sex_id = 1", Changed,
         "SELECT patient_id, surname, height FROM tblPatients"},
        {"a column added to the table since",
         "ALTER TABLE tblPatients ADD COLUMN nickname TEXT;UPDATE tblPatients SET nickname = 'Bob'", Changed},
        {"the row deleted", "DELETE FROM tblPatients", Gone},
    };
    // The data is made afresh for each row but the schema is not: the nickname column stays in the
    // table for the rows after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db::exec(conn, "DELETE FROM tblPatients");
        const qint64 id = rec::insertRow(conn, "tblPatients",
                                         {{"surname", "Rossi"},
                                          {"height", 1.5},
                                          {"sex_id", 2},
                                          {"userupdate_id", 3},
                                          {"lastupdate", "2026-01-01 00:00:00"}});
        rec::LoadedRow loaded = rec::readRow(conn, "tblPatients", "patient_id", id);
        // This replaces the full row with one lacking sex_id, so the change to that column can
        // only be refused because the loaded row does not know it.
        if (c.loadedFrom) {
            QSqlQuery q = db::select(conn, c.loadedFrom);
            ASSERT_TRUE(q.next());
            loaded = rec::LoadedRow(q.record());
        }
        ASSERT_FALSE(loaded.isEmpty());
        if (c.otherWrite) {
            // A second connection plays the other user and is released before the save, so it
            // holds no lock the save would have to wait for.
            QSqlDatabase other = db::openClinic("test-other-user", file);
            // Split because each call runs one statement; the added column needs two.
            for (const QString& statement : QString(c.otherWrite).split(';')) {
                db::exec(other, statement);
            }
            db::release(other);
        }
        // Taken after the other write, so it shows what a refused save must leave in place. quote
        // writes the number out in enough digits to tell neighbouring values apart, and on an
        // emptied table the result is NULL both times.
        const QVariant before =
            scalar("SELECT group_concat(surname || '/' || quote(height)) FROM tblPatients");
        Outcome outcome = Saved;
        try {
            // An exception leaves this block before commit, and the transaction is undone before
            // the row is compared again.
            rec::Transaction save(conn);
            // Keeps the returned row, which already contains the new surname; the one loaded
            // earlier would make the second update look like a conflict.
            loaded = rec::updateRow(conn, "tblPatients", "patient_id", id, {{"surname", "Verdi"}}, loaded);
            save.commit();
        } catch (const rec::ChangedMeanwhile&) {
            // Caught ahead of the general error, so a changed row is not mistaken for a deleted
            // one.
            outcome = Changed;
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), db::kDatabaseError);
            outcome = Gone;
        }
        EXPECT_EQ(outcome, c.outcome);
        if (outcome != Saved) {
            EXPECT_EQ(scalar("SELECT group_concat(surname || '/' || quote(height)) FROM tblPatients"),
                      before);
            continue;
        }
        EXPECT_EQ(scalar("SELECT surname FROM tblPatients").toString(), "Verdi");
        // Left without a commit, since it only matters that the update is accepted; its effect is
        // undone when the block ends.
        rec::Transaction again(conn);
        EXPECT_NO_THROW(
            rec::updateRow(conn, "tblPatients", "patient_id", id, {{"surname", "Bianchi"}}, loaded));
    }
}

// Table and column names cannot be bound as values and end up in the statement text, so anything
// other than a plain known name has to be refused first. Column lookup ignores letter case, as
// SQLite does.
TEST_F(ClinicFile, ColumnsAndTablesAreCheckedBeforeTheyReachAStatement) {
    EXPECT_EQ(vbErrorOf([&] {
                  rec::insertRow(conn, "tblPatients", {{"surname\" , x", "a"}});
              }),
              db::kDatabaseError);
    EXPECT_EQ(vbErrorOf([&] { rec::insertRow(conn, "tblPatients; DROP TABLE tblUsers", {}); }),
              db::kDatabaseError);
    EXPECT_TRUE(db::hasColumn(conn, "tblPatients", "SURNAME"));
    EXPECT_EQ(scalar("SELECT count(*) FROM tblUsers").toInt(), 0);
}

TEST_F(ClinicFile, AFailedSaveLeavesNoHalfWrittenRow) {
    EXPECT_NE(vbErrorOf([&] {
                  // The first insert succeeds and the second fails on an unknown column, so commit
                  // is never reached and the destructor undoes both.
                  rec::Transaction save(conn);
                  rec::insertRow(conn, "tblPatients", {{"surname", "Rossi"}});
                  rec::insertRow(conn, "tblPatients", {{"nocolumn", 1}});
                  save.commit();
              }),
              0);
    EXPECT_EQ(scalar("SELECT count(*) FROM tblPatients").toInt(), 0);
    {
        // The same connection can start and commit a new transaction afterwards, so the failed one
        // did not stay open.
        rec::Transaction save(conn);
        rec::insertRow(conn, "tblPatients", {{"surname", "Rossi"}});
        save.commit();
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM tblPatients").toInt(), 1);
}

// Text must be a number as a whole: "1,5x" gives NULL, not 1.5. For lookups -1, NULL and
// non-numbers mean no choice, while 0 is an ordinary key and is kept. Dates become year-first
// text, which sorts by time.
TEST(NullRules, NumbersAndLookups) {
    EXPECT_TRUE(rec::numberOrNull("").isNull());
    EXPECT_TRUE(rec::numberOrNull("1,5x").isNull());
    EXPECT_DOUBLE_EQ(rec::numberOrNull("12").toDouble(), 12);
    EXPECT_TRUE(rec::lookupOrNull(-1).isNull());
    EXPECT_TRUE(rec::lookupOrNull(QVariant()).isNull());
    EXPECT_TRUE(rec::lookupOrNull("x").isNull());
    EXPECT_EQ(rec::lookupOrNull(4).toInt(), 4);
    EXPECT_EQ(rec::lookupOrNull(0).toInt(), 0);
    EXPECT_TRUE(rec::dateOrNull(QDate()).isNull());
    EXPECT_EQ(rec::dateOrNull(QDate(2026, 3, 4)).toString(), "2026-03-04");
    EXPECT_EQ(db::text(QVariant()), "");
}

// Values are found by their key within the string, and a key that is not there gives empty text,
// not an error.
TEST(ConnectionStrings, CarryTheFileAndTheSetting) {
    const QString cfg = db::configConnectionString("/p/VELTRIXCFG.db", "secret", "/u/scratch.db");
    EXPECT_EQ(db::connectionStringValue(cfg, "Data Source"), "/p/VELTRIXCFG.db");
    EXPECT_EQ(db::connectionStringValue(cfg, "scratch"), "/u/scratch.db");
    EXPECT_EQ(db::connectionStringValue(db::clinicConnectionString("/d/VELTRIX.db"), "Data Source"),
              "/d/VELTRIX.db");
    EXPECT_EQ(db::connectionStringValue(cfg, "Nothing"), "");
}

namespace {
class ScratchTables : public DatabaseTest {};
}  // namespace

// Opening the configuration compares each scratch table with the expected column types and remakes
// only one that differs. The first opening finds an old table and replaces it; the second finds
// the new one and must leave its rows alone.
TEST_F(ScratchTables, OneOfOtherColumnTypesIsMadeAgainTheOthersKeepTheirRows) {
    QTemporaryDir dir;
    const QString scratch = dir.filePath("old-scratch.db");
    {
        QSqlDatabase old = QSqlDatabase::addDatabase("QSQLITE", "old-scratch");
        old.setDatabaseName(scratch);
        ASSERT_TRUE(old.open());
        // The value columns are TEXT here, as opposed to the REAL expected of the remade table.
        db::exec(old,
                 "CREATE TABLE stpPrePostVisus (patient_id INTEGER, plantdate TEXT, surname TEXT, "
                 "firstname TEXT, av_pre_ref_value TEXT, av_pre_sim_value TEXT, av_post_ref_value TEXT, "
                 "eye_type_desc TEXT)");
        // This row goes with the old table, so patient 1 must not be among the rows read at the
        // end.
        db::exec(old, "INSERT INTO stpPrePostVisus (patient_id, av_pre_ref_value) VALUES (1, '0.5')");
        old.close();
    }
    QSqlDatabase::removeDatabase("old-scratch");
    QSqlDatabase first = db::openConfig("scratch-first", configFile(), scratch);
    db::exec(first, "INSERT INTO stpPatients (patient_id, surname) VALUES (3, 'Rossi')");
    db::exec(first, "INSERT INTO stpPrePostVisus (patient_id, av_pre_ref_value) VALUES (2, 0.25)");
    db::release(first);
    QSqlDatabase again = db::openConfig("scratch-again", configFile(), scratch);
    // The second argument names the attached database to look in, so a table of that name
    // elsewhere cannot answer instead.
    QSqlQuery types =
        db::select(again, "SELECT name, type FROM pragma_table_info('stpPrePostVisus', 'scratch')");
    int real = 0;
    while (types.next()) {
        real += types.value(1).toString() == "REAL";
    }
    // The old table had no REAL column at all, so a count of three shows that it was remade.
    EXPECT_EQ(real, 3);
    // Made again once: the rows written since stay, as do the other table's.
    QSqlQuery rows = db::select(again, "SELECT patient_id, typeof(av_pre_ref_value) FROM stpPrePostVisus");
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toInt(), 2);
    // Shows how the value is really stored: in the old TEXT column 0.25 would have been kept as
    // text.
    EXPECT_EQ(rows.value(1).toString(), "real");
    EXPECT_FALSE(rows.next());
    QSqlQuery patients = db::select(again, "SELECT surname FROM stpPatients");
    ASSERT_TRUE(patients.next());
    EXPECT_EQ(patients.value(0).toString(), "Rossi");
    // Statements still open would keep the connection in use, so they are finished before it is
    // released.
    types.finish();
    rows.finish();
    patients.finish();
    db::release(again);
}

TEST_F(ScratchTables, AreWritableBesideAReadOnlyConfiguration) {
    // The program's own connection never writes the configuration tables.
    EXPECT_THROW(db::exec(gConnCfg, "DELETE FROM tblLabels"), VbError);
    // The name carries no database prefix and still reaches the attached scratch file through the
    // same connection that has just refused to write tblLabels.
    db::exec(gConnCfg, "DELETE FROM stpPatients");
    db::exec(gConnCfg,
             "INSERT INTO stpPatients (patient_id, surname, sex_value) VALUES (1, 'Rossi', 'Maschio')");
    db::exec(gConnCfg, "DELETE FROM stpPrePostVisus");
    // A report reads the same rows through a connection of its own.
    QSqlDatabase report =
        db::openFromConnectionString(db::configConnectionString(configFile(), {}, scratchFile()));
    QSqlQuery q = db::select(report, "SELECT surname FROM stpPatients");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Rossi");
}

TEST_F(ScratchTables, AreFilledInOneTransaction) {
    // The write lock is taken on the scratch database; the read-only configuration file is only read.
    {
        // Puts the delete and the insert into one step, so another connection sees either the old
        // rows or the new ones, not an empty table in between.
        rec::Transaction fill(gConnCfg);
        db::exec(gConnCfg, "DELETE FROM stpPatients");
        db::exec(gConnCfg, "INSERT INTO stpPatients (patient_id, surname) VALUES (2, 'Verdi')");
        fill.commit();
    }
    QSqlQuery q = db::select(gConnCfg, "SELECT count(*) FROM stpPatients");
    ASSERT_TRUE(q.next());
    // One row whatever the table held before, since the delete and the insert took effect
    // together.
    EXPECT_EQ(q.value(0).toInt(), 1);
}
