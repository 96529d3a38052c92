#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/vberror.h"

class QWidget;

// How every window writes a record: values by the program's Null rules, audit columns, a new row whose key
// comes back from its own insert, an update that must touch its row, one transaction per save.
namespace rec {

using Fields = std::vector<std::pair<QString, QVariant>>;

// What every record window counts as a number: blanks around, an optional sign, digits with at most one
// decimal mark, "." or "," alike in every locale (so "1,5" is one and a half, never 15); no group
// separators, no exponent. std::nullopt for anything else.
std::optional<double> numberOf(const QString& text);
bool isNumber(const QString& text);

// A number when the text reads as one, else Null.
QVariant numberOrNull(const QString& text);
// The name a person reads for a box: its caption label (the label it is the buddy of, else the label named
// after it), with the titles of the frames around it, the outermost first, as in "Sfera (Occhiali per
// lontano, ODX)".
QString captionOf(const QWidget* box);
// True when every box holds what its save can store: an editable number box is empty or holds a number; a
// list box (LookupCombo) is empty, or a value list holds a number, or a lookup list shows one of its rows
// or keeps a stored id. Otherwise says which box is refused, brings it into view with the focus on it and
// returns false, so that a save's check can stop there; the text stays as typed.
bool checkStorable(const std::vector<QWidget*>& boxes);
// The refusal of checkStorable for a box that a save's own rule refuses.
void refuse(QWidget* box);

// A whole-number number when the text reads as one, else Null.
QVariant integerOrNull(const QString& text);
// The chosen lookup id, Null when none was chosen (-1) or it is not a whole number.
QVariant lookupOrNull(const QVariant& id);
// Dates as ISO text; an invalid date is Null.
QVariant dateOrNull(const QDate& date);
QVariant dateTimeValue(const QDateTime& when);

// The audit columns of a save: the creator and creation time only for a new row.
void addAudit(Fields& fields, int userId, bool isNew, const QDateTime& now);

// A row as its window read it. The window's save compares it, under the write lock, with the row as it is
// then, so that a save never reverts what another workstation wrote meanwhile. Every column counts, not
// only the audit ones: those keep whole seconds, and two saves by one user can fall within one second.
class LoadedRow {
public:
    // Nothing loaded: an update of a row the window never read is refused.
    LoadedRow() = default;
    // The row a query is on; columns of other tables that it joined are never compared.
    explicit LoadedRow(const QSqlRecord& row);

    bool isEmpty() const { return values_.empty(); }
    // True when every column of the row as it is now holds what it held when loaded.
    bool unchangedIn(const LoadedRow& now) const;

private:
    // Column names in lower case, as the engine compares them.
    std::vector<std::pair<QString, QVariant>> values_;
};

// The row of that key as it is now; an empty one when no row has that key.
LoadedRow readRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn, qint64 id);

// Raised by a save that found its row changed since the window loaded it; it wrote nothing. Says so in the
// user's words.
class ChangedMeanwhile : public VbError {
public:
    ChangedMeanwhile();
};

// Inside a save's transaction: raises ChangedMeanwhile unless the row of that key is still as loaded. A row
// that is gone is the "no longer exists" error of an update.
void checkUnchanged(const QSqlDatabase& connection, const QString& table, const QString& keyColumn, qint64 id,
                    const LoadedRow& loaded);

// The patient a record window names, as it read them when it opened. Another workstation may correct the
// patient meanwhile (a typo in the name, a new address): still the same patient. A row gone, or another
// patient at the key (another clinic file put in place), is not.
class RecordPatient {
public:
    // Nobody: a blank row of the list, or a key no patient has.
    RecordPatient() = default;

    bool isEmpty() const { return !found_; }
    qint64 id() const { return id_; }
    // Surname and first name as the record windows show them; for a patient not found, the name the list
    // showed, else the key.
    QString shownName() const;
    // The same patient as the row now at the key: the creation stamp, which edits never change, when the
    // row has one, and not every name and the birth date changed together; without a stamp, names and birth
    // date as read.
    bool sameAs(const RecordPatient& now) const;
    // Not the same, but not gone either: a row without a stamp still at the key, whose names or birth date
    // changed as a correction at another workstation changes them.
    bool changedIn(const RecordPatient& now) const;

    // The patient at that key now; nobody when no patient has it, who is then named as the list named them
    // when the window was opened from it.
    static RecordPatient read(const QSqlDatabase& connection, qint64 patientId,
                              const QString& listedName = {});
    // The patient as a list row read them (the columns of tblPatients by name); nobody for a blank row.
    static RecordPatient fromRow(qint64 patientId,
                                 const std::function<QVariant(const QString& column)>& column);
    // The patient a new record is written on: the one the list showed, as they read now when still at
    // their key, else as the list showed them, so that the record's save refuses. Nobody listed (a window
    // not opened from the list): whoever is at the key now.
    static RecordPatient chosen(const QSqlDatabase& connection, qint64 patientId,
                                const RecordPatient& listed);
    // The patient a record window names and writes on: for a stored record (its key given) the patient
    // its own row holds in the file now, whoever the list named; for a new one the patient chosen. Their
    // id() is the record's patient.
    static RecordPatient ofRecord(const QSqlDatabase& connection, qint64 patientId,
                                  const RecordPatient& listed, const QString& table, const QString& keyColumn,
                                  std::optional<qint64> record);
    // "SURNAME FIRSTNAME", as the record windows name a patient.
    static QString nameOf(const QVariant& surname, const QVariant& firstName);

private:
    qint64 id_ = 0;
    bool found_ = false;
    QString listedName_;
    QVariant surname_;
    QVariant firstName_;
    QVariant birthDate_;
    QVariant creator_;
    QVariant created_;
};

// Inside a save's transaction: raises a VbError naming the patient unless the patient is still at their
// key and is the same patient the window read. It says the patient is gone, or for a row without a stamp
// whose names or birth date changed, that their details were changed elsewhere.
void checkPatient(const QSqlDatabase& connection, const RecordPatient& patient);

// The patient_id of the record of that key as the file holds it now; nullopt when no row has the key.
std::optional<qint64> patientOfRecord(const QSqlDatabase& connection, const QString& table,
                                      const QString& keyColumn, qint64 id);

// Inserts the row and returns its new key. Column names are checked against the table.
qint64 insertRow(const QSqlDatabase& connection, const QString& table, const Fields& fields);
// Updates the row with that key; a key that matches no row is an error, not a success.
void updateRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn, qint64 id,
               const Fields& fields);
// A record window's update, inside its save's transaction: the row checked to be still as loaded
// (checkUnchanged), then updated. The row as written, for the window to keep once the save committed.
LoadedRow updateRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn, qint64 id,
                    const Fields& fields, const LoadedRow& loaded);

// A record window's row written in a transaction of its own: inserted when it has no key yet, else the row
// of that key updated when it is still as loaded. Once committed, loaded holds the row as written. Its key.
qint64 writeRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn,
                std::optional<qint64> key, const Fields& fields, LoadedRow& loaded);

// The same for a record of a patient: the patient checked (checkPatient) in the same transaction, first.
qint64 writeRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn,
                std::optional<qint64> key, const Fields& fields, LoadedRow& loaded,
                const RecordPatient& patient);

// Deletes the row with that key in a transaction of its own; false, with nothing changed, when no row had
// that key (someone deleted it meanwhile).
bool deleteRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn, qint64 id);

// A save: begun at construction with the write lock taken (waiting up to the connection's busy time-out
// for another writer), rolled back at destruction unless committed. Beginning and committing fail (a
// VbError) when the connection's writes no longer reach its file (db::writesReachTheFile).
class Transaction {
public:
    explicit Transaction(const QSqlDatabase& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    QSqlDatabase connection_;
    bool open_ = false;
};

// A save step as a window writes it: one that returns nothing has written when it returns.
class SaveStep : public std::function<bool()> {
public:
    SaveStep() = default;
    template <typename F>
    SaveStep(F step) : std::function<bool()>(written(std::move(step))) {}

private:
    template <typename F>
    static std::function<bool()> written(F step) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            return [step = std::move(step)]() mutable {
                step();
                return true;
            };
        } else {
            return step;
        }
    }
};

// What one record window's save differs in; the flow around it is the same in every window.
struct SaveFlow {
    // False when the input is refused; the check has said why and put the focus where it belongs.
    std::function<bool()> check = {};
    // Writes in one transaction; a VbError when it fails. One that returns a bool returns false when it
    // wrote nothing and has said why.
    SaveStep save = {};
    // The label said before the cause of a failed save.
    int notSaved = 0;
    // Said as the cause, in place of the engine's text, when the row being saved is gone; 0 for none.
    int gone = 0;
    // Whether the row being saved is still there; true for a new one. Asked only after a failure.
    std::function<bool()> exists = {};
};

// Checks and saves. True when saved; otherwise the input stays as typed and, for a failed save, the user
// reads the "not saved" label and the cause.
bool saveRecord(const SaveFlow& flow);

}  // namespace rec
