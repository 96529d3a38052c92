#include "records/patientsearch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <atomic>
#include <cstring>
#include <functional>

#include "core/database.h"
#include "core/generale.h"
#include "support/databasefixture.h"
#include "support/namesinorder.h"
#include "support/sqlitetool.h"
#include "support/statementrows.h"

namespace {

class PatientSearchTest : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    // The keys of the statement's rows, in order.
    static QList<qint64> keysOf(const PatientSearch::Statement& statement) {
        QSqlQuery q = db::select(gConn, statement.sql, statement.values);
        QList<qint64> keys;
        while (q.next()) {
            keys << q.value("patient_id").toLongLong();
        }
        return keys;
    }

    static QStringList surnames(PatientSearch& search, const QString& keyword) {
        const PatientSearch::Statement statement = search.statement(keyword);
        QSqlQuery q = db::select(gConn, statement.sql, statement.values);
        QStringList out;
        while (q.next()) {
            out << q.value("surname").toString();
        }
        return out;
    }
};

}  // namespace

// The pattern makes every character of the keyword plain, so the database's LIKE finds it as typed.
TEST_F(PatientSearchTest, PatternMatchesTheKeywordAsTyped) {
    const struct {
        const char* keyword;
        const char* pattern;
        const char* text;
        int matches;
    } cases[] = {
        {"ro", "%RO%", "Rossi", 1},
        {"%", "%\\%%", "100%", 1},
        {"%", "%\\%%", "Rossi", 0},
        {"a_b", "%A\\_B%", "xa_by", 1},
        {"a_b", "%A\\_B%", "xaxby", 0},
        {"\\", "%\\\\%", "a\\b", 1},
        {"\\", "%\\\\%", "ab", 0},
        {"d'a", "%D'A%", "D'Angelo", 1},
        {"straße", "%STRASSE%", "Strasse", 1},
        {" ", "% %", "De Luca", 1},
        {" ", "% %", "Rossi", 0},
    };
    for (const auto& c : cases) {
        const QString pattern = PatientSearch::likePattern(QString::fromUtf8(c.keyword));
        EXPECT_EQ(pattern, QString::fromUtf8(c.pattern)) << c.keyword;
        QSqlQuery q =
            db::select(gConn, "SELECT UCASE(?) LIKE ? ESCAPE '\\'", {QString::fromUtf8(c.text), pattern});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), c.matches) << c.keyword << " in " << c.text;
    }
}

// Another connection's change is in the next search: the names in memory are read again.
TEST_F(PatientSearchTest, SeesChangesOfEveryConnection) {
    clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('Rossi', 'Mario')");
    PatientSearch search;
    EXPECT_EQ(surnames(search, "ross"), QStringList({"Rossi"}));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "test:other-writer");
        other.setDatabaseName(clinicFile());
        ASSERT_TRUE(other.open());
        QSqlQuery(other).exec("INSERT INTO tblPatients (surname, firstname) VALUES ('Bossi', 'Anna')");
        QSqlQuery(other).exec("UPDATE tblPatients SET surname = 'Rossetti' WHERE surname = 'Rossi'");
        other.close();
    }
    QSqlDatabase::removeDatabase("test:other-writer");
    EXPECT_EQ(surnames(search, "oss"), QStringList({"Bossi", "Rossetti"}));
    clinicSql("DELETE FROM tblPatients WHERE surname = 'Bossi'");
    EXPECT_EQ(surnames(search, "oss"), QStringList({"Rossetti"}));
    EXPECT_EQ(surnames(search, ""), QStringList({"Rossetti"}));
}

// Letters beyond ASCII compare as the database compares them, in any case.
TEST_F(PatientSearchTest, FindsAsTheDatabaseComparesTexts) {
    for (const char* surname : {"Ferrò", "FERRÒ", "Élodie", "Weiß", "Ferro", "ΣΟΦΙΑ"}) {
        clinicSql("INSERT INTO tblPatients (surname) VALUES (?)", {QString::fromUtf8(surname)});
    }
    clinicSql("INSERT INTO tblPatients (firstname) VALUES ('Senza cognome')");
    PatientSearch search;
    const struct {
        const char* keyword;
        QStringList found;
    } cases[] = {
        {"rò", {QString::fromUtf8("Ferrò"), QString::fromUtf8("FERRÒ")}},
        {"ro", {"Ferro"}},
        {"FERRO", {"Ferro"}},
        // "o" comes before "ò"; one name in two cases by key.
        {"ferr", {"Ferro", QString::fromUtf8("Ferrò"), QString::fromUtf8("FERRÒ")}},
        {"ÉLO", {QString::fromUtf8("Élodie")}},
        {"weiss", {QString::fromUtf8("Weiß")}},
        {"ß", {QString::fromUtf8("Weiß")}},
        {"σοφ", {QString::fromUtf8("ΣΟΦΙΑ")}},
        {"cognome", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(surnames(search, QString::fromUtf8(c.keyword)), c.found) << c.keyword;
    }
}

// Past the first page the list goes on in the same order, every match and nothing else, to the last one.
TEST_F(PatientSearchTest, ListsEveryMatchInOrderPastTheFirstPage) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO tblPatients (surname, firstname) "
        "SELECT printf('%s%04d', CASE WHEN i % 3 = 0 THEN 'Verdi' ELSE 'Neri' END, 1001 - i), 'X' FROM n");
    PatientSearch search;
    for (const char* keyword : {"verdi", "", "X"}) {
        QStringList expected;
        QSqlQuery q = clinicSql(
            "SELECT surname FROM tblPatients WHERE UCASE(surname) LIKE ? OR UCASE(firstname) LIKE ? "
            "ORDER BY surname COLLATE UNOCASE, firstname COLLATE UNOCASE, patient_id",
            {PatientSearch::likePattern(keyword), PatientSearch::likePattern(keyword)});
        while (q.next()) {
            expected << q.value(0).toString();
        }
        ASSERT_GT(expected.size(), 300) << keyword;
        EXPECT_EQ(surnames(search, keyword), expected) << keyword;
    }
}

// A window names exactly the matches at its places in the list's order, however often the keyword occurs
// in one patient's names (in both names, twice in one) and with patients that do not match between them.
TEST_F(PatientSearchTest, AWindowHoldsTheMatchesAtItsPlacesWhereverTheKeywordRecurs) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 900) "
        "INSERT INTO tblPatients (surname, firstname) "
        "SELECT printf('%04d %s', i, CASE i % 3 WHEN 0 THEN 'Rossi' WHEN 1 THEN 'Neri' ELSE 'Grossirossi' "
        "END), "
        "CASE i % 3 WHEN 0 THEN 'Rossella' ELSE 'Anna' END FROM n");
    PatientSearch search;
    for (const char* keyword : {"ross", "ROSSI", "ss"}) {
        SCOPED_TRACE(keyword);
        QList<qint64> expected;
        QSqlQuery q = clinicSql(
            "SELECT patient_id FROM tblPatients WHERE UCASE(surname) LIKE ? OR UCASE(firstname) LIKE ? "
            "ORDER BY surname COLLATE UNOCASE, firstname COLLATE UNOCASE, patient_id",
            {PatientSearch::likePattern(keyword), PatientSearch::likePattern(keyword)});
        while (q.next()) {
            expected << q.value(0).toLongLong();
        }
        ASSERT_GT(expected.size(), 300);
        const PatientSearch::Rows rows = search.rows(keyword);
        EXPECT_EQ(rows.count, expected.size());
        for (const qint64 from : {0, 150}) {
            QList<qint64> window;
            for (const QJsonValue& key :
                 QJsonDocument::fromJson(rows.window(from, 300).values.value(0).toString().toUtf8())
                     .array()) {
                window << qint64(key.toDouble());
            }
            EXPECT_EQ(window, expected.mid(from, 300)) << from;
        }
        EXPECT_EQ(keysOf(search.statement(keyword)), expected);
    }
}

namespace {

// Counts the reads of every patient's names on the search's own connection.
struct FullReads {
    int count = 0;

    explicit FullReads(const QSqlDatabase& connection)
        : handle_(*static_cast<sqlite3* const*>(connection.driver()->handle().constData())) {
        sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &noted, this);
    }
    // The search's connection outlives the count.
    ~FullReads() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
    FullReads(const FullReads&) = delete;
    FullReads& operator=(const FullReads&) = delete;

    static int noted(unsigned, void* self, void*, void* sql) {
        if (qstrcmp(static_cast<const char*>(sql),
                    "SELECT patient_id, surname, firstname FROM tblPatients") == 0) {
            ++static_cast<FullReads*>(self)->count;
        }
        return 0;
    }

private:
    sqlite3* handle_;
};

QSqlDatabase searchConnection() {
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(QLatin1String("patientsearch:"))) {
            return QSqlDatabase::database(name, false);
        }
    }
    return {};
}

}  // namespace

// After the program's own saves and deletes the search keeps to the list of a search made afresh, reading
// again only the patients written; after another program's commit it reads them all, even while the
// program's connection is inside a read of its own.
TEST_F(PatientSearchTest, KeepsUpWithWritesReadingAgainOnlyWhatTheProgramWrote) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "INSERT INTO tblPatients (surname, firstname) SELECT printf('Neri%02d', i), 'Anna' FROM n");
    PatientSearch kept;
    kept.statement(QString());
    FullReads reads(searchConnection());
    const auto other = [this](const QString& sql) {
        QSqlDatabase writer = QSqlDatabase::addDatabase("QSQLITE", "test:other-program");
        writer.setDatabaseName(clinicFile());
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(QSqlQuery(writer).exec(sql));
        writer.close();
        writer = QSqlDatabase();
        QSqlDatabase::removeDatabase("test:other-program");
    };
    const struct {
        const char* what;
        std::function<void()> write;
        bool readsAll;
    } steps[] = {
        {"insert",
         [] { clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('Rossi', 'Mario')"); }, false},
        {"names of no text", [] { clinicSql("INSERT INTO tblPatients (surname) VALUES (NULL)"); }, false},
        {"the first patient moves to the end",
         [] { clinicSql("UPDATE tblPatients SET surname = 'Zeta' WHERE surname = 'Neri01'"); }, false},
        {"the same names as another, told apart by key",
         [] { clinicSql("UPDATE tblPatients SET surname = 'NERI30' WHERE surname = 'Neri10'"); }, false},
        {"accents", [] { clinicSql("UPDATE tblPatients SET firstname = 'Nicolò' WHERE surname = 'Rossi'"); },
         false},
        {"delete", [] { clinicSql("DELETE FROM tblPatients WHERE surname = 'Neri05'"); }, false},
        {"another record only", [] { clinicSql("INSERT INTO tblExaminations (patient_id) VALUES (2)"); },
         false},
        {"undone",
         [] {
             clinicSql("BEGIN");
             clinicSql("UPDATE tblPatients SET surname = 'Aaa' WHERE surname = 'Neri02'");
             clinicSql("INSERT INTO tblPatients (surname) VALUES ('Bianchi')");
             clinicSql("ROLLBACK");
         },
         false},
        {"inserted and deleted in one transaction",
         [] {
             clinicSql("BEGIN");
             clinicSql("INSERT INTO tblPatients (surname) VALUES ('Verdi')");
             clinicSql("DELETE FROM tblPatients WHERE surname = 'Verdi'");
             clinicSql("UPDATE tblPatients SET surname = 'Neri99' WHERE surname = 'Neri03'");
             clinicSql("COMMIT");
         },
         false},
        {"another program",
         [&] { other("UPDATE tblPatients SET surname = 'Alfa' WHERE surname = 'Neri20'"); }, true},
        {"the program's own again",
         [] { clinicSql("UPDATE tblPatients SET surname = 'Beta' WHERE surname = 'Neri21'"); }, false},
        {"another program while the program's connection reads",
         [&] {
             QSqlQuery reading = clinicSql("SELECT surname FROM tblPatients");
             ASSERT_TRUE(reading.next());
             other("INSERT INTO tblPatients (surname) VALUES ('Gamma')");
             // The search looks while the read is still open.
             kept.statement(QString());
         },
         true},
        {"more patients than are read one by one",
         [] {
             clinicSql(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                 "INSERT INTO tblPatients (surname) SELECT printf('Molti%04d', i) FROM n");
         },
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        reads.count = 0;
        step.write();
        for (const char* keyword : {"", "neri", "o", "ò"}) {
            const PatientSearch::Statement statement = kept.statement(QString::fromUtf8(keyword));
            PatientSearch fresh;
            EXPECT_EQ(statement.values, fresh.statement(QString::fromUtf8(keyword)).values) << keyword;
        }
        EXPECT_EQ(reads.count, step.readsAll ? 1 : 0);
    }
}

// The engine takes a table's name in any letter case: on a clinic file whose patients' table another tool
// named in capitals, the program's own saves are read again alone too.
TEST_F(PatientSearchTest, OnATableNamedInCapitalsTheProgramsOwnWritesAreReadAgainAlone) {
    clinicSql("ALTER TABLE tblPatients RENAME TO tblPatients_");
    clinicSql("ALTER TABLE tblPatients_ RENAME TO TBLPATIENTS");
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "INSERT INTO tblPatients (surname, firstname) SELECT printf('Neri%02d', i), 'Anna' FROM n");
    PatientSearch kept;
    kept.statement(QString());
    FullReads reads(searchConnection());
    clinicSql("UPDATE tblPatients SET surname = 'Zeta' WHERE surname = 'Neri01'");
    for (const char* keyword : {"", "neri", "zeta"}) {
        const PatientSearch::Statement statement = kept.statement(QString::fromUtf8(keyword));
        PatientSearch fresh;
        EXPECT_EQ(statement.values, fresh.statement(QString::fromUtf8(keyword)).values) << keyword;
    }
    EXPECT_EQ(reads.count, 0);
}

// Over thousands of patients, the list after each save, delete or move of a patient (the first, the last,
// one whose key is longer or shorter than every other) is the one a search made afresh gives.
TEST_F(PatientSearchTest, TheWholeListKeepsUpWithWrites) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
        "INSERT INTO tblPatients (surname, firstname) SELECT printf('Neri%04d', i), 'Anna' FROM n");
    PatientSearch kept;
    kept.statement(QString());
    const char* const writes[] = {
        "UPDATE tblPatients SET surname = 'Zeta' WHERE surname = 'Neri0001'",
        "UPDATE tblPatients SET surname = 'Aaa' WHERE surname = 'Zeta'",
        "DELETE FROM tblPatients WHERE surname = 'Aaa'",
        "UPDATE tblPatients SET surname = 'Neri1500b' WHERE surname = 'Neri0002'",
        "INSERT INTO tblPatients (patient_id, surname) VALUES (123456, 'Bianchi')",
        "INSERT INTO tblPatients (patient_id, surname) VALUES (1234567, 'Aaaa')",
        "UPDATE tblPatients SET surname = 'Zz' WHERE patient_id = 1234567",
        "DELETE FROM tblPatients WHERE patient_id = 1234567",
        "DELETE FROM tblPatients WHERE patient_id = 123456",
        "DELETE FROM tblPatients WHERE surname = 'Neri2500'",
        "INSERT INTO tblPatients (patient_id, surname) VALUES (0, 'Neri0000')",
    };
    for (const char* write : writes) {
        SCOPED_TRACE(write);
        clinicSql(write);
        for (const char* keyword : {"", "neri", "a"}) {
            const PatientSearch::Statement statement = kept.statement(QString::fromLatin1(keyword));
            PatientSearch fresh;
            EXPECT_EQ(statement.values, fresh.statement(QString::fromLatin1(keyword)).values) << keyword;
        }
    }
    EXPECT_EQ(surnames(kept, QString()).size(), 2499);
}

// Each look reads again only the patients the program wrote since the look before: the patients that a
// look has read again already are not read once more, however many looks have passed since every name
// was read.
TEST_F(PatientSearchTest, EachLookReadsAgainOnlyThePatientsWrittenSinceTheLookBefore) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "INSERT INTO tblPatients (surname, firstname) SELECT printf('Neri%02d', i), 'Anna' FROM n");
    PatientSearch search;
    search.statement(QString());
    int rowsRead = 0;
    const StatementRows reads(searchConnection(), [&rowsRead](const char* sql) {
        rowsRead += std::strstr(sql, "tblPatients") ? 1 : 0;
    });
    const struct {
        const char* what;
        std::function<void()> write;
        int rowsRead;
    } looks[] = {
        {"one inserted",
         [] { clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('Rossi', 'Mario')"); }, 1},
        {"two changed",
         [] { clinicSql("UPDATE tblPatients SET firstname = 'Lia' WHERE surname IN ('Neri01', 'Neri02')"); },
         2},
        {"one changed twice",
         [] {
             clinicSql("UPDATE tblPatients SET surname = 'Rossa' WHERE surname = 'Rossi'");
             clinicSql("UPDATE tblPatients SET surname = 'Rosso' WHERE surname = 'Rossa'");
         },
         1},
        {"nothing written", [] {}, 0},
        {"one deleted", [] { clinicSql("DELETE FROM tblPatients WHERE surname = 'Neri03'"); }, 0},
        {"one changed",
         [] { clinicSql("UPDATE tblPatients SET surname = 'Verdi' WHERE surname = 'Neri04'"); }, 1},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.what);
        look.write();
        rowsRead = 0;
        const PatientSearch::Statement statement = search.statement(QStringLiteral("o"));
        EXPECT_EQ(rowsRead, look.rowsRead);
        PatientSearch fresh;
        EXPECT_EQ(statement.values, fresh.statement(QStringLiteral("o")).values);
    }
}

// A list opened afresh lists every patient in the list's order, past its first page, before a single name
// is read: no statement that reads a name is made for it; read apart afterwards, the names give the
// search's statements, the same as a search made afresh.
TEST_F(PatientSearchTest, TheFirstScreenListsEveryPatientInOrderWithoutReadingAName) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) "
        "INSERT INTO tblPatients (surname, firstname) SELECT "
        "CASE i % 6 WHEN 0 THEN NULL WHEN 1 THEN printf('Ferrò%02d', i % 30) WHEN 2 THEN printf('FERRO%02d', "
        "i % 30) "
        "WHEN 3 THEN printf('d''Angelo %02d', i % 20) WHEN 4 THEN 'Rossi' ELSE printf('ros%03d', i) END, "
        "CASE i % 4 WHEN 0 THEN NULL WHEN 1 THEN 'Élodie' WHEN 2 THEN 'elodie' ELSE 'Zoë' END FROM n");
    // Pairs that only the case of a letter beyond ASCII tells apart, the small one first by key.
    for (const char* surname : {"σοφια", "ΣΟΦΙΑ", "élodie", "Élodie", "Weiß", "WEISS", "ros", "Ros"}) {
        clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES (?, 'Anna')",
                  {QString::fromUtf8(surname)});
    }
    // The same name with its accent written whole and as a separate mark: the collator finds them equal,
    // the key puts the later one first.
    for (const char* surname : {"Élodie", "E\u0301lodie"}) {
        clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES (?, 'Anna')",
                  {QString::fromUtf8(surname)});
    }
    // Accented names among plain ones, each also as a first name.
    for (const QString& name : namesAsStored()) {
        clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES (?, ?), ('Belfer', ?)",
                  {name, name, name});
    }
    QList<qint64> expected;
    QSqlQuery q = clinicSql(
        "SELECT patient_id FROM tblPatients ORDER BY surname COLLATE UNOCASE, firstname COLLATE UNOCASE, "
        "patient_id");
    while (q.next()) {
        expected << q.value(0).toLongLong();
    }
    ASSERT_GT(expected.size(), 600);

    PatientSearch search;
    int namesRead = 0;
    PatientSearch::Rows first;
    {
        const NewConnections reads(
            [&namesRead](const char* table, const char* column) {
                namesRead += qstrcmp(table, "tblPatients") == 0 &&
                             (qstrcmp(column, "surname") == 0 || qstrcmp(column, "firstname") == 0);
            },
            {});
        first = search.firstScreen();
    }
    EXPECT_EQ(namesRead, 0);
    ASSERT_EQ(first.count, expected.size());
    // Windows from the start, from the end (sorted from there), across the middle, cut at the end, whole.
    const qint64 n = first.count;
    const struct {
        qint64 from, rows;
    } windows[] = {{0, 256}, {256, 256}, {n / 2 - 3, 7}, {n - 300, 300}, {n - 1, 1}, {n - 2, 5}, {0, n}};
    for (const auto& w : windows) {
        SCOPED_TRACE(std::to_string(w.from) + " +" + std::to_string(w.rows));
        EXPECT_EQ(keysOf(first.window(w.from, w.rows)), expected.mid(w.from, w.rows));
    }

    search.readNamesApart();
    EXPECT_EQ(keysOf(search.statement(QString())), expected)
        << "the names kept order the patients otherwise than the first screen";
    for (const char* keyword : {"", "ferr", "ò", "ros", "weiss", "σοφ", "belfer", "à"}) {
        PatientSearch fresh;
        EXPECT_EQ(search.statement(QString::fromUtf8(keyword)).values,
                  fresh.statement(QString::fromUtf8(keyword)).values)
            << keyword;
    }
}

// The names read apart are marked from before their read: another program's patient committed while they
// are read is found at the next look, which reads every name again for it.
TEST_F(PatientSearchTest, NamesReadApartMissNothingCommittedWhileTheyAreRead) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "INSERT INTO tblPatients (surname, firstname) SELECT printf('Neri%02d', i), 'Anna' FROM n");
    PatientSearch search;
    search.firstScreen();
    FullReads fullReads(searchConnection());
    const QByteArray file = QFile::encodeName(clinicFile());
    std::atomic<bool> committed{false};
    {
        const NewConnections reads({}, [&](const char* sql) {
            if (qstrcmp(sql, "SELECT patient_id, surname, firstname FROM tblPatients") != 0 ||
                committed.exchange(true)) {
                return;
            }
            sqlite3* other = nullptr;
            sqlite3_open_v2(file.constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_busy_timeout(other, 5000);
            sqlite3_exec(other, "INSERT INTO tblPatients (surname, firstname) VALUES ('Nuovo', 'Paolo')",
                         nullptr, nullptr, nullptr);
            sqlite3_close_v2(other);
        });
        search.readNamesApart();
        EXPECT_EQ(surnames(search, "nuovo"), QStringList({"Nuovo"}));
    }
    EXPECT_TRUE(committed);
    EXPECT_EQ(fullReads.count, 1);
}

// Names read apart are marked as any read of every name: the next look reads nothing again, and a patient
// the program writes after it is read again alone.
TEST_F(PatientSearchTest, NamesReadApartAreKeptUpWithTheProgramsOwnWrites) {
    clinicSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "INSERT INTO tblPatients (surname, firstname) SELECT printf('Neri%02d', i), 'Anna' FROM n");
    PatientSearch search;
    search.firstScreen();
    FullReads fullReads(searchConnection());
    search.readNamesApart();
    EXPECT_EQ(surnames(search, "neri01"), QStringList({"Neri01"}));
    clinicSql("UPDATE tblPatients SET surname = 'Verdi' WHERE surname = 'Neri02'");
    EXPECT_EQ(surnames(search, "verdi"), QStringList({"Verdi"}));
    EXPECT_EQ(fullReads.count, 0);
}

namespace {

// A file that notes every connection's writes of patients, as the upgrade makes it.
class PatientSearchOverNotedWrites : public PatientSearchTest {
protected:
    void SetUp() override {
        PatientSearchTest::SetUp();
        db::keepRowWritesInFile(gConn, "tblPatients", "patient_id", {"surname", "firstname"});
        clinicSql(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
            "INSERT INTO tblPatients (surname, firstname) SELECT printf('Neri%02d', i), 'Anna' FROM n");
    }

    // A commit of another workstation: a connection of its own to the file.
    void workstation(const QStringList& statements) const {
        QSqlDatabase writer = QSqlDatabase::addDatabase("QSQLITE", "test:other-workstation");
        writer.setDatabaseName(clinicFile());
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.transaction());
        for (const QString& sql : statements) {
            ASSERT_TRUE(QSqlQuery(writer).exec(sql)) << sql.toStdString();
        }
        ASSERT_TRUE(writer.commit());
        writer.close();
        writer = QSqlDatabase();
        QSqlDatabase::removeDatabase("test:other-workstation");
    }

    // A commit of the engine's own tool, which knows nothing of the program.
    void tool(const QString& sql) const {
        const SqliteToolRun run = sqliteTool(clinicFile(), sql);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
};

}  // namespace

// After another workstation's or another program's commit the next key lists exactly the patients committed
// before it, in the list's order, reading again only the patients the file notes as written; a file whose
// note stands before the one the names were read at (an older copy put in its place) has them all read.
TEST_F(PatientSearchOverNotedWrites, AKeyAfterAnotherProgramsCommitListsWhatIsCommitted) {
    PatientSearch kept;
    kept.statement(QString());
    FullReads reads(searchConnection());
    const struct {
        const char* what;
        std::function<void()> write;
        QStringList listed;
        bool readsAll;
    } steps[] = {
        {"a workstation's new patient",
         [&] { workstation({"INSERT INTO tblPatients (surname, firstname) VALUES ('Neri00', 'Ugo')"}); },
         {"Neri00", "Neri01", "Neri02", "Neri03", "Neri04", "Neri05", "Neri06", "Neri07", "Neri08", "Neri09"},
         false},
        {"a rename that moves the patient to the end",
         [&] { tool("UPDATE tblPatients SET surname = 'Neri099' WHERE surname = 'Neri01'"); },
         {"Neri00", "Neri02", "Neri03", "Neri04", "Neri05", "Neri06", "Neri07", "Neri08", "Neri09",
          "Neri099"},
         false},
        {"a delete",
         [&] { tool("DELETE FROM tblPatients WHERE surname = 'Neri05'"); },
         {"Neri00", "Neri02", "Neri03", "Neri04", "Neri06", "Neri07", "Neri08", "Neri09", "Neri099"},
         false},
        {"one renamed away and one renamed in, in one transaction",
         [&] {
             workstation({"UPDATE tblPatients SET surname = 'Rossi' WHERE surname = 'Neri02'",
                          "UPDATE tblPatients SET surname = 'Neri01' WHERE surname = 'Neri10'"});
         },
         {"Neri00", "Neri01", "Neri03", "Neri04", "Neri06", "Neri07", "Neri08", "Neri09", "Neri099"},
         false},
        {"found by the first name",
         [&] { tool("UPDATE tblPatients SET firstname = 'Neri0' WHERE surname = 'Neri20'"); },
         {"Neri00", "Neri01", "Neri03", "Neri04", "Neri06", "Neri07", "Neri08", "Neri09", "Neri099",
          "Neri20"},
         false},
        {"another column only",
         [&] { tool("UPDATE tblPatients SET town = 'Roma' WHERE surname = 'Neri03'"); },
         {"Neri00", "Neri01", "Neri03", "Neri04", "Neri06", "Neri07", "Neri08", "Neri09", "Neri099",
          "Neri20"},
         false},
        {"a key changed",
         [&] { tool("UPDATE tblPatients SET patient_id = 1000 WHERE surname = 'Neri04'"); },
         {"Neri00", "Neri01", "Neri03", "Neri04", "Neri06", "Neri07", "Neri08", "Neri09", "Neri099",
          "Neri20"},
         false},
        {"a note that stands before the names' one",
         [&] {
             tool(
                 "DELETE FROM tblPatientsWritten; DELETE FROM sqlite_sequence WHERE name = "
                 "'tblPatientsWritten'; "
                 "UPDATE tblPatients SET surname = 'Neri075' WHERE surname = 'Neri06'");
         },
         {"Neri00", "Neri01", "Neri03", "Neri04", "Neri07", "Neri075", "Neri08", "Neri09", "Neri099",
          "Neri20"},
         true},
        {"noted again from there",
         [&] { tool("DELETE FROM tblPatients WHERE surname = 'Neri00'"); },
         {"Neri01", "Neri03", "Neri04", "Neri07", "Neri075", "Neri08", "Neri09", "Neri099", "Neri20"},
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        reads.count = 0;
        step.write();
        EXPECT_EQ(surnames(kept, "neri0"), step.listed);
        for (const char* keyword : {"", "neri0", "anna"}) {
            PatientSearch fresh;
            EXPECT_EQ(kept.statement(QString::fromUtf8(keyword)).values, fresh.statement(keyword).values)
                << keyword;
        }
        EXPECT_EQ(reads.count, step.readsAll ? 1 : 0);
    }
}

// Names read apart are marked with the file's note from before their read: another program's commit after
// it is read alone at the next look.
TEST_F(PatientSearchOverNotedWrites, NamesReadApartAreKeptUpWithAnotherProgramsWrites) {
    PatientSearch search;
    search.firstScreen();
    FullReads fullReads(searchConnection());
    search.readNamesApart();
    EXPECT_EQ(surnames(search, "neri01"), QStringList({"Neri01"}));
    tool("UPDATE tblPatients SET surname = 'Verdi' WHERE surname = 'Neri02'");
    EXPECT_EQ(surnames(search, "verdi"), QStringList({"Verdi"}));
    EXPECT_EQ(surnames(search, "neri02"), QStringList());
    EXPECT_EQ(fullReads.count, 0);
}

// After another program's commit, the next look reads again the patients it wrote, and the look after that
// none: the file's note is followed from where the last look left it.
TEST_F(PatientSearchOverNotedWrites, EachLookAfterAnotherProgramsCommitReadsOnlyWhatWasWrittenSince) {
    PatientSearch search;
    search.statement(QString());
    int rowsRead = 0;
    const StatementRows reads(searchConnection(), [&rowsRead](const char* sql) {
        rowsRead += std::strstr(sql, "tblPatients") && !std::strstr(sql, "tblPatientsWritten") ? 1 : 0;
    });
    const struct {
        const char* what;
        std::function<void()> write;
        int rowsRead;
    } looks[] = {
        {"one renamed", [&] { tool("UPDATE tblPatients SET surname = 'Verdi' WHERE surname = 'Neri01'"); },
         1},
        {"nothing written", [] {}, 0},
        {"two inserted",
         [&] {
             tool("INSERT INTO tblPatients (surname, firstname) VALUES ('Bruni', 'Ada'), ('Conti', 'Eva')");
         },
         2},
        {"nothing written again", [] {}, 0},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.what);
        look.write();
        rowsRead = 0;
        const PatientSearch::Statement statement = search.statement(QStringLiteral("a"));
        EXPECT_EQ(rowsRead, look.rowsRead);
        PatientSearch fresh;
        EXPECT_EQ(statement.values, fresh.statement(QStringLiteral("a")).values);
    }
}

// Where a patient stands in a list, from the names kept, is their place among the list's rows, for every
// keyword; a patient the list does not hold stands nowhere.
TEST_F(PatientSearchOverNotedWrites, APatientsRowIsItsPlaceInTheList) {
    clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('Bianchi', 'Neri'), (NULL, 'Zoe')");
    PatientSearch search;
    for (const char* keyword : {"", "neri", "neri1", "zoe", "nessuno"}) {
        SCOPED_TRACE(keyword);
        const PatientSearch::Rows rows = search.rows(QString::fromUtf8(keyword));
        const QList<qint64> listed = keysOf(rows.window(0, rows.count));
        ASSERT_EQ(listed.size(), rows.count);
        for (qsizetype place = 0; place < listed.size(); ++place) {
            EXPECT_EQ(search.row(QString::fromUtf8(keyword), listed[place]), place) << listed[place];
        }
        QSqlQuery all = clinicSql("SELECT patient_id FROM tblPatients");
        while (all.next()) {
            const qint64 key = all.value(0).toLongLong();
            if (!listed.contains(key)) {
                EXPECT_EQ(search.row(QString::fromUtf8(keyword), key), -1) << key;
            }
        }
    }
}

// The clinic file switched to another (as the options do): the search reads the other file's patients
// afresh, never following that file's note of writes from where the first file's stood.
TEST_F(PatientSearchOverNotedWrites, AnotherClinicFileIsReadAfresh) {
    const QString other = file(QStringLiteral("OTHER.db"));
    ASSERT_TRUE(QFile::copy(clinicFile(), other));
    // The other file: every patient renamed, with only its last write still noted, past the first file's.
    const SqliteToolRun run = sqliteTool(other,
                                         "UPDATE tblPatients SET surname = 'Bruni' || substr(surname, 5); "
                                         "DELETE FROM tblPatientsWritten WHERE written_id < "
                                         "(SELECT max(written_id) FROM tblPatientsWritten);");
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    PatientSearch search;
    ASSERT_EQ(surnames(search, "neri").size(), 40);
    db::release(gConn);
    gConnString = db::clinicConnectionString(other);
    gConn = db::openClinic(QStringLiteral("clinic"), other);
    EXPECT_TRUE(surnames(search, "neri").isEmpty());
    EXPECT_EQ(surnames(search, "bruni").size(), 40);
    const PatientSearch::Rows rows = search.rows(QString());
    QStringList all;
    QSqlQuery q = db::select(gConn, rows.window(0, rows.count).sql, rows.window(0, rows.count).values);
    while (q.next()) {
        all << q.value("surname").toString();
    }
    EXPECT_EQ(all.filter("Neri").size(), 0);
    EXPECT_EQ(all.filter("Bruni").size(), 40);
}

// A list opened afresh keeps to its count: a patient another workstation adds while the names are read
// apart does not shift its rows, and the window at its end holds the last patient it counted.
TEST_F(PatientSearchOverNotedWrites, TheFirstScreenKeepsToItsCountWhenANameComesMeanwhile) {
    PatientSearch search;
    const PatientSearch::Rows rows = search.firstScreen();
    tool("INSERT INTO tblPatients (surname, firstname) VALUES ('Abate', 'Ugo')");
    search.readNamesApart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.namesAtHand(); }, 30000));
    QSqlQuery last =
        db::select(gConn, rows.window(rows.count - 1, 1).sql, rows.window(rows.count - 1, 1).values);
    ASSERT_TRUE(last.next());
    EXPECT_EQ(last.value("surname").toString(), "Neri40");
}
