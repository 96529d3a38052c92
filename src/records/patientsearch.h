#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/database.h"

// The patient list's search while a keyword is typed, over a practice's hundred thousand patients.
//
// Keeping every patient's names in memory, in the list's order and upper-cased and case-folded as the
// database's UCASE and LIKE compare them, spares the engine a read of the whole table at each keystroke,
// and tells which patient stands at any place of the list: the rows of a list are read by their place,
// each window of them by the keys of its patients. When only the program's own connection has written
// since, the names of the patients it wrote are read again; after a commit of any other connection
// (another workstation's, another program's), those of the patients that the file notes as written since
// (db::keepRowWritesInFile); all of them only when the file cannot tell.
//
// The order is the surname, then the first name, each without regard to case as the program compares
// text (a Null before any text), then the key.
//
// A list opened afresh does not wait for every name: until they are read, the engine itself orders the
// patients for it, each window by its own LIMIT and OFFSET, read from the nearer end of the list.
class PatientSearch {
public:
    struct Statement {
        QString sql;
        QVariantList values;
    };

    // The rows of a list by their place in it: how many there are, and the statement of at most `count`
    // of them from the place `first` on (counted from 0), every column of tblPatients (as P), in the list's
    // order. A patient deleted since the list was made comes as a row of Nulls, so that every other row
    // keeps its place.
    struct Rows {
        qint64 count = 0;
        std::function<Statement(qint64 first, qint64 count)> window;
    };

    // The character that makes the next one of a pattern plain.
    static constexpr char16_t kEscape = u'\\';

    PatientSearch() = default;
    ~PatientSearch();
    PatientSearch(const PatientSearch&) = delete;
    PatientSearch& operator=(const PatientSearch&) = delete;

    // The patients for the keyword as typed: every patient when it is empty, otherwise those whose surname
    // or first name contains it, in any letter case; as the file holds them now (waiting for the names'
    // thread if need be).
    Rows rows(const QString& keyword);
    // The same rows in one statement.
    Statement statement(const QString& keyword);
    // Every patient for a list opened afresh, the same rows in the same order as rows() gives for no
    // keyword. While the names are not kept yet, it reads no name itself: the engine orders the patients,
    // and the windows asked for once the names have come from their thread are read by key.
    Rows firstScreen();
    // Reads every name on a thread of its own, unless they are kept or being read already; the next rows()
    // takes them. For a list that firstScreen() opened, once it is shown.
    void readNamesApart();
    // Whether the names are being read on their thread: rows() and statement() would wait for it.
    bool readingNames() const;
    // Whether the names are kept, or read by their thread and waiting to be taken.
    bool namesAtHand() const;
    // Where the patient stands among the rows of the last rows() for that keyword, counted from 0, found
    // in the names kept (no row read): -1 when that list does not hold the patient; nullopt when the names
    // are not kept yet (a list that firstScreen() opened).
    std::optional<qsizetype> row(const QString& keyword, qint64 key) const;

    // The keyword as a LIKE pattern: upper-cased, its wildcards and escape characters made plain, with a
    // '%' before and after.
    static QString likePattern(const QString& keyword);

private:
    // Every patient's names, as read.
    struct Names {
        std::string names;
        std::vector<size_t> ends;
        std::vector<qint64> keys;
        std::vector<std::string> orders;
        // How far the file's note of patients written stood before the names were read.
        qint64 fileWrites = -1;
    };

    // Every patient's names, in the list's order, upper-cased then case-folded as UTF-8 (the texts the
    // database's LIKE compares): surname, NUL, first name, NUL. One text, so that a keyword is looked for
    // in all of them at once; ends_ holds where each patient's part ends, keys_ each patient's key.
    std::string names_;
    std::vector<size_t> ends_;
    std::vector<qint64> keys_;
    // Each patient's order of the names.
    std::vector<std::string> orders_;

    QSqlDatabase connection();
    void readNamesIfChanged();
    void readNames();
    // The keys of the patients whose names hold the needle (all for an empty one), in the list's order.
    std::vector<qint64> listed(const std::string& needle) const;
    // The names the thread has read, once it is done (waiting for it), with the marks from before its read.
    void takeNamesRead();
    // The same only when the thread is done already.
    void takeNamesIfRead();
    struct Patient;
    static Names namesOf(std::vector<Patient>&& patients);
    void keep(Names&& names);
    // Brings the names up to date with the patients the program's own connection wrote; false when others
    // may have written too.
    bool readWrittenNames();
    // The same with the patients the file notes as written by any connection; false when it cannot tell.
    bool readFileWrittenNames();
    void readAgain(const std::vector<qint64>& keys);
    void remove(qint64 key);
    static Patient patientOf(const QVariant& id, const QVariant& surname, const QVariant& firstname);
    void insert(Patient&& patient);

    quint64 serial_ = 0;
    QString connectionName_;
    qint64 dataVersion_ = -1;
    // The program's own connection when the names were last brought up to date: its data version and how
    // far its writes of patients stood.
    qint64 writerVersion_ = -1;
    db::RowWritesMark written_;
    // The file's note of patients written when the names were last brought up to date by it.
    qint64 fileWrites_ = -1;
    // How many changes of the schema by other programs the names were read after.
    quint64 schemaChanges_ = 0;
    // The names being read on a thread, and the marks from before that read.
    std::future<std::optional<Names>> reading_;
    qint64 readingVersion_ = -1;
    qint64 readingWriterVersion_ = -1;
    db::RowWritesMark readingWritten_;
};
