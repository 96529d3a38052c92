#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/database.h"

// The patient list's search while a keyword is typed, over a practice's hundred thousand patients.
//
// Keeping every patient's names in memory, in the list's order and upper-cased and case-folded as the
// database's UCASE and LIKE compare them, spares the engine a read of the whole table at each keystroke:
// the statement names the patients whose names contain the keyword, in order, and still keeps only the rows
// whose names the connection's own UCASE and LIKE match with the keyword as the pattern. When only the
// program's own connection has written since, the names of the patients it wrote are read again; after a
// commit of any other connection (another workstation's, another program's), those of the patients that
// the file notes as written since (db::keepRowWritesInFile); all of them only when the file cannot tell.
//
// The order is the surname, then the first name, each without regard to case as the program compares
// text (a Null before any text), then the key.
//
// A list opened afresh does not wait for every name: until they are read, the engine itself orders the
// patients for it, the first page first and the rest only once the list is scrolled there.
class PatientSearch {
public:
    struct Statement {
        QString sql;
        QVariantList values;
    };

    // The character that makes the next one of a pattern plain.
    static constexpr char16_t kEscape = u'\\';

    PatientSearch() = default;
    ~PatientSearch();
    PatientSearch(const PatientSearch&) = delete;
    PatientSearch& operator=(const PatientSearch&) = delete;

    // The statement of every column of tblPatients (as P) for the keyword as typed: every patient when it
    // is empty, otherwise those whose surname or first name contains it, in any letter case.
    Statement statement(const QString& keyword);
    // The statement of every patient for a list opened afresh, the same rows in the same order as
    // statement() gives for no keyword. While the names are not kept yet, it reads no name itself: the
    // engine orders the patients.
    Statement firstScreen();
    // Reads every name on a thread of its own, unless they are kept already; the next statement() takes
    // them (waiting for the thread if need be). For a list that firstScreen() opened, once it is shown.
    void readNamesApart();
    // Where the patient stands among the rows of the last statement() for that keyword, counted from 0,
    // found in the names kept (no row read): -1 when that statement does not list the patient; nullopt
    // when the names are not kept yet (a list that firstScreen() opened).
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
        QString allKeys;
        int keyWidth = 1;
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
    // keys_ as a JSON array, each key right-aligned in the width of the widest, so that a patient's place
    // in the text follows from its place in keys_ and a write changes the text where it changes keys_.
    QString allKeys_;
    int keyWidth_ = 1;
    // Each patient's order of the names.
    std::vector<std::string> orders_;

    QSqlDatabase connection();
    void readNamesIfChanged();
    void readNames();
    // The names the thread has read, once it is done, with the marks from before its read.
    void takeNamesRead();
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
    // allKeys_ written afresh from keys_.
    void spellAllKeys();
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
    // The names being read on a thread, and the marks from before that read.
    std::future<std::optional<Names>> reading_;
    qint64 readingVersion_ = -1;
    qint64 readingWriterVersion_ = -1;
    db::RowWritesMark readingWritten_;
};
