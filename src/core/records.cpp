/*
 * Turns the input of a record window into column values and writes them as rows, and tells the
 * user when that fails. saveRecord runs a window's check, for which checkStorable is there, then
 * its save step, and shows a VbError raised on the way as a message. writeRow does the writing: it
 * opens a Transaction, checks the patient when one is given, updates or inserts, reads the row
 * back and commits. The checks compare what the window read earlier (LoadedRow, RecordPatient)
 * with the file as it is now, so they hold only while the transaction has the write lock. Errors
 * travel as exceptions, and the Transaction's destructor then undoes what was written.
 */
#include "core/records.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QStringList>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

#include "core/database.h"
#include "core/labels.h"
#include "platform/guard.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace rec {

std::optional<double> numberOf(const QString& text) {
    return vb::parseDecimal(text);
}

bool isNumber(const QString& text) {
    return numberOf(text).has_value();
}

// Text that is no number becomes Null silently, so a save that must tell the user about it runs
// checkStorable first.
QVariant numberOrNull(const QString& text) {
    const std::optional<double> value = numberOf(text);
    return value ? QVariant(*value) : QVariant();
}

namespace {

// "&Sfera && cilindro :" gives "Sfera & cilindro": the single mark goes, the doubled one stays as
// one, then the colon and the blank before it are cut.
QString shownText(QString text) {
    // A caption's access key mark is not part of what is read.
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    // The doubled marks are held as U+0001 by now; otherwise this would remove the literal ones as
    // well.
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':'))) {
        text.chop(1);
    }
    return text.trimmed();
}

// A buddy label wins over one found by name, and labels with nothing to read are passed over. An
// empty result means no label was found; captionOf then falls back on the frames.
QString labelText(const QWidget* box) {
    const QWidget* window = box->window();
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() == box && !shownText(label->text()).isEmpty()) {
            return shownText(label->text());
        }
    }
    // A label named after the box, or after the group of boxes it belongs to ("kera" for "kera_min",
    // "av_value" for "av_num").
    QString stem = box->objectName();
    if (stem.startsWith(QLatin1String("txt")) || stem.startsWith(QLatin1String("cbo"))) {
        stem.remove(0, 3);
    }
    // Two stems at most are tried: "txtav_num" looks for "lblav_num" and "lblav_num_value", then
    // for "lblav" and "lblav_value". From "a_b_c" the search ends at "a_b".
    for (int dropped = 0; dropped < 2 && !stem.isEmpty(); ++dropped) {
        for (const QString& name :
             {QStringLiteral("lbl") + stem, QStringLiteral("lbl") + stem + QStringLiteral("_value")}) {
            if (const auto* label = window->findChild<QLabel*>(name)) {
                if (!shownText(label->text()).isEmpty()) {
                    return shownText(label->text());
                }
            }
        }
        // Without an underscore (-1), or with one only at the start (0), no shorter stem is left
        // to try.
        const qsizetype cut = stem.lastIndexOf(QLatin1Char('_'));
        if (cut <= 0) {
            break;
        }
        stem.truncate(cut);
    }
    return {};
}

// An empty box is stored as Null; a box the program fills is not the user's to correct.
bool holdsStorableValue(const QWidget* box) {
    if (const auto* list = qobject_cast<const LookupCombo*>(box)) {
        if (list->text().trimmed().isEmpty()) {
            return true;
        }
        if (list->isValueList()) {
            return isNumber(list->value());
        }
        // The row shown, or a stored id whose entry is gone.
        return !list->value().isEmpty();
    }
    const auto* edit = qobject_cast<const QLineEdit*>(box);
    // A widget that is neither a LookupCombo nor a line edit passes, since there is no typed text
    // to judge.
    return !edit || edit->isReadOnly() || edit->text().trimmed().isEmpty() || isNumber(edit->text());
}

}  // namespace

// Without a label the frames alone name the box, and without either its object name does, so the
// refusal still points at something.
QString captionOf(const QWidget* box) {
    const QString label = labelText(box);
    // Every titled group around the box, the outermost first: the eye's group alone names the far and the
    // near sphere alike.
    QStringList groups;
    // The walk goes from the box outwards, so each title is put in front of those already found.
    // It stops at the window, whose own title is not part of the caption.
    for (const QWidget* w = box->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            const QString title = shownText(group->title());
            if (!title.isEmpty()) {
                groups.prepend(title);
            }
        }
    }
    const QString frame = groups.join(QStringLiteral(", "));
    if (label.isEmpty()) {
        return frame.isEmpty() ? box->objectName() : frame;
    }
    return frame.isEmpty() ? label : label + QStringLiteral(" (") + frame + QLatin1Char(')');
}

// The first refused box ends the check, so the order of the list decides which one the user is
// told about. Null entries are skipped.
bool checkStorable(const std::vector<QWidget*>& boxes) {
    for (QWidget* box : boxes) {
        if (!box || holdsStorableValue(box)) {
            continue;
        }
        refuse(box);
        return false;
    }
    return true;
}

void refuse(QWidget* box) {
    MsgBox(GetLabel(1785).arg(captionOf(box)), vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
    // The walk covers every level of parents, because tab widgets can be nested: each one is
    // turned to the page that contains the box.
    for (QWidget* w = box->parentWidget(); w; w = w->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->widget(i)->isAncestorOf(box)) {
                    tabs->setCurrentIndex(i);
                }
            }
        }
    }
    // Comes after the pages are turned: a box on a hidden page cannot take the keyboard focus.
    box->setFocus();
}

// A fraction is still a number here and goes through vb::CLng, whereas lookupOrNull turns a text
// with a fraction into Null.
QVariant integerOrNull(const QString& text) {
    const std::optional<double> value = numberOf(text);
    return value ? QVariant(vb::CLng(*value)) : QVariant();
}

// The id comes either as text or as a number. The text "12" gives 12, while "12,5", "abc" and "-1"
// give Null.
QVariant lookupOrNull(const QVariant& id) {
    if (id.isNull()) {
        return {};
    }
    qlonglong v = 0;
    if (id.typeId() == QMetaType::QString) {
        const std::optional<double> number = numberOf(id.toString());
        // Up to 9e15 a double holds every whole number exactly (2^53 is about 9.007e15), so the
        // cast below changes nothing and cannot overflow.
        if (!number || *number != std::trunc(*number) || std::fabs(*number) > 9e15) {
            return {};
        }
        v = qlonglong(*number);
    } else {
        bool ok = false;
        v = id.toLongLong(&ok);
        if (!ok) {
            return {};
        }
    }
    // Tested after both branches, so that -1 means "none chosen" whether it came as text or as a
    // number.
    return v != -1 ? QVariant(v) : QVariant();
}

QVariant dateOrNull(const QDate& date) {
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

QVariant dateTimeValue(const QDateTime& when) {
    return QVariant(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// A new row gets both pairs from the same time, so its creation date equals its last update. For
// an existing row the creator columns are left out, and the update does not touch them.
void addAudit(Fields& fields, int userId, bool isNew, const QDateTime& now) {
    if (isNew) {
        fields.emplace_back(QStringLiteral("usercreator_id"), userId);
        fields.emplace_back(QStringLiteral("creationdate"), dateTimeValue(now));
    }
    fields.emplace_back(QStringLiteral("userupdate_id"), userId);
    fields.emplace_back(QStringLiteral("lastupdate"), dateTimeValue(now));
}

namespace {

// A name cannot be bound to a "?" as a value can, so it has to stand in the SQL text;
// db::checkedColumn checks it against the table first.
QString identifier(const QSqlDatabase& connection, const QString& table, const QString& column) {
    return QLatin1Char('"') + db::checkedColumn(connection, table, column) + QLatin1Char('"');
}

// The name put into the SQL is the one the schema holds, not the caller's spelling. A view does
// not count as a table here, and an unknown name raises an error before the statement is built.
QString tableName(const QSqlDatabase& connection, const QString& table) {
    QSqlQuery q = db::select(
        connection,
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
        {table});
    if (!q.next()) {
        throw VbError(db::kDatabaseError, QStringLiteral("The database has no table %1.").arg(table));
    }
    return QLatin1Char('"') + q.value(0).toString() + QLatin1Char('"');
}

}  // namespace

LoadedRow::LoadedRow(const QSqlRecord& row) {
    values_.reserve(size_t(row.count()));
    for (int i = 0; i < row.count(); ++i) {
        values_.emplace_back(row.fieldName(i).toLower(), row.value(i));
    }
}

namespace {

// Equal as stored: the same storage class and the same value, a number to the last bit.
bool sameStored(const QVariant& a, const QVariant& b) {
    // Two Nulls are equal whatever type their variants carry; a Null against a value is a change.
    if (a.isNull() || b.isNull()) {
        return a.isNull() && b.isNull();
    }
    // The integer 1 and the double 1.0 therefore count as different, although they are equal as
    // numbers.
    if (a.typeId() != b.typeId()) {
        return false;
    }
    switch (a.typeId()) {
        case QMetaType::Double:
            return a.toDouble() == b.toDouble();
        case QMetaType::LongLong:
        case QMetaType::Int:
            return a.toLongLong() == b.toLongLong();
        case QMetaType::QByteArray:
            return a.toByteArray() == b.toByteArray();
        default:
            return a.toString() == b.toString();
    }
}

}  // namespace

// The columns of the current row lead the comparison: extra columns in the loaded row are ignored,
// but one that was not loaded counts as a change. When a join loaded a name twice, the first
// occurrence is compared, so the record's own columns belong first in such a query.
bool LoadedRow::unchangedIn(const LoadedRow& now) const {
    if (isEmpty() || now.isEmpty()) {
        return false;
    }
    for (const auto& [column, value] : now.values_) {
        const auto was = std::find_if(values_.begin(), values_.end(),
                                      [&column](const auto& loaded) { return loaded.first == column; });
        if (was == values_.end() || !sameStored(was->second, value)) {
            return false;
        }
    }
    return true;
}

// Reads every column of the table, as unchangedIn needs. The key is expected to be unique: only
// the first row found is taken.
LoadedRow readRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn, qint64 id) {
    QSqlQuery q = db::select(connection,
                             QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                                 .arg(tableName(connection, table), identifier(connection, table, keyColumn)),
                             {id});
    return q.next() ? LoadedRow(q.record()) : LoadedRow();
}

// The text is fetched inside a lambda because the base class needs it at once. An error from
// GetLabel is caught there, so that the caller still gets a ChangedMeanwhile and not the label's
// error.
ChangedMeanwhile::ChangedMeanwhile()
    : VbError(db::kDatabaseError, [] {
          try {
              return GetLabel(2101);
          } catch (const VbError&) {
              // The English text, when the labels cannot be read.
              return QStringLiteral(
                  "Another user changed this record meanwhile, so nothing was written. Close the record, "
                  "open it again and make the changes once more.");
          }
      }()) {}

namespace {

// Shared by checkUnchanged and updateRow, so a row that is gone reads the same whichever of them
// notices it.
[[noreturn]] void refuseGoneRow(const QString& table, qint64 id) {
    throw VbError(
        db::kDatabaseError,
        QStringLiteral("The record %1 of %2 no longer exists; nothing was saved.").arg(id).arg(table));
}

}  // namespace

// Needs the write lock already taken: without it another workstation could commit between this
// read and the update that follows, and its change would be overwritten.
void checkUnchanged(const QSqlDatabase& connection, const QString& table, const QString& keyColumn, qint64 id,
                    const LoadedRow& loaded) {
    const LoadedRow now = readRow(connection, table, keyColumn, id);
    // Asked first, because unchangedIn is false for an empty row too and a deleted record would be
    // reported as a changed one.
    if (now.isEmpty()) {
        refuseGoneRow(table, id);
    }
    if (!loaded.unchangedIn(now)) {
        throw ChangedMeanwhile();
    }
}

namespace {

bool sameText(const QVariant& a, const QVariant& b) {
    return db::text(a) == db::text(b);
}

}  // namespace

QString RecordPatient::nameOf(const QVariant& surname, const QVariant& firstName) {
    return (db::text(surname).toUpper() + QLatin1Char(' ') + db::text(firstName).toUpper()).trimmed();
}

// A patient found with both names blank is shown by the key as well: id 57 gives "(57)".
QString RecordPatient::shownName() const {
    const QString name = found_ ? nameOf(surname_, firstName_) : listedName_;
    return name.isEmpty() ? QStringLiteral("(%1)").arg(id_) : name;
}

// With a stamp, a corrected surname is still the same patient as long as the first name or the
// birth date is kept. Without a stamp one changed detail is enough to make the answer false.
bool RecordPatient::sameAs(const RecordPatient& now) const {
    if (isEmpty() || now.isEmpty() || id() != now.id()) {
        return false;
    }
    const bool sameDetails = sameText(surname_, now.surname_) && sameText(firstName_, now.firstName_) &&
                             sameText(birthDate_, now.birthDate_);
    // A stamp on one side only also ends here, with false: the two rows cannot be matched by a
    // stamp that one of them lacks.
    if (created_.isNull() || now.created_.isNull()) {
        return created_.isNull() && now.created_.isNull() && sameDetails;
    }
    // A correction leaves something of who the patient is; another patient made in the same second has
    // other names and birth date altogether.
    const bool somethingKept = sameText(surname_, now.surname_) || sameText(firstName_, now.firstName_) ||
                               sameText(birthDate_, now.birthDate_);
    return sameText(created_, now.created_) && sameText(creator_, now.creator_) && somethingKept;
}

// Limited to rows without a stamp on both sides. For a stamped row that fails sameAs this is
// false, and checkPatient reports the patient as gone.
bool RecordPatient::changedIn(const RecordPatient& now) const {
    return !isEmpty() && !now.isEmpty() && id() == now.id() && created_.isNull() && now.created_.isNull() &&
           !sameAs(now);
}

RecordPatient RecordPatient::read(const QSqlDatabase& connection, qint64 patientId,
                                  const QString& listedName) {
    QSqlQuery q =
        db::select(connection,
                   QStringLiteral("SELECT surname, firstname, birthdate, usercreator_id, creationdate "
                                  "FROM tblPatients WHERE patient_id = ?"),
                   {patientId});
    RecordPatient patient;
    // Key and listed name are kept even when no row is found, so that id() and shownName() still
    // serve the error message.
    patient.id_ = patientId;
    patient.listedName_ = listedName;
    if (q.next()) {
        patient.found_ = true;
        patient.surname_ = q.value(0);
        patient.firstName_ = q.value(1);
        patient.birthDate_ = q.value(2);
        patient.creator_ = q.value(3);
        patient.created_ = q.value(4);
    }
    return patient;
}

RecordPatient RecordPatient::fromRow(qint64 patientId,
                                     const std::function<QVariant(const QString& column)>& column) {
    RecordPatient patient;
    patient.id_ = patientId;
    // The key decides, not the names: a blank list row has no patient_id, while a real patient may
    // lack a name. What is returned then counts as nobody but keeps the id.
    if (column(QStringLiteral("patient_id")).isNull()) {
        return patient;
    }
    patient.found_ = true;
    patient.surname_ = column(QStringLiteral("surname"));
    patient.firstName_ = column(QStringLiteral("firstname"));
    patient.birthDate_ = column(QStringLiteral("birthdate"));
    patient.creator_ = column(QStringLiteral("usercreator_id"));
    patient.created_ = column(QStringLiteral("creationdate"));
    return patient;
}

RecordPatient RecordPatient::chosen(const QSqlDatabase& connection, qint64 patientId,
                                    const RecordPatient& listed) {
    if (listed.isEmpty() || listed.id() != patientId) {
        return read(connection, patientId, listed.isEmpty() ? QString() : listed.shownName());
    }
    RecordPatient now = read(connection, patientId, listed.shownName());
    // When the row at the key is no longer the listed patient, the listed one is handed back on
    // purpose: checkPatient then finds the difference at the save. Returning the fresh row would
    // put the record on somebody else.
    return listed.sameAs(now) ? now : listed;
}

RecordPatient RecordPatient::ofRecord(const QSqlDatabase& connection, qint64 patientId,
                                      const RecordPatient& listed, const QString& table,
                                      const QString& keyColumn, std::optional<qint64> record) {
    if (!record) {
        return chosen(connection, patientId, listed);
    }
    // The record's own row outranks the caller's id: with 12 passed and 15 in the row, patient 15
    // is read. The caller's id serves only when the record is gone.
    const qint64 owner = patientOfRecord(connection, table, keyColumn, *record).value_or(patientId);
    // The list's name is passed on only if it belongs to that owner; otherwise a missing patient
    // would be shown under another one's name.
    return read(connection, owner,
                !listed.isEmpty() && listed.id() == owner ? listed.shownName() : QString());
}

std::optional<qint64> patientOfRecord(const QSqlDatabase& connection, const QString& table,
                                      const QString& keyColumn, qint64 id) {
    QSqlQuery q = db::select(connection,
                             QStringLiteral("SELECT patient_id FROM %1 WHERE %2 = ?")
                                 .arg(tableName(connection, table), identifier(connection, table, keyColumn)),
                             {id});
    if (!q.next()) {
        return std::nullopt;
    }
    // A row whose patient_id is Null gives 0; nullopt is kept for a missing row.
    return q.value(0).toLongLong();
}

// The patient is read anew on this connection, so the answer holds for the save only under the
// write lock the save has taken.
void checkPatient(const QSqlDatabase& connection, const RecordPatient& patient) {
    const RecordPatient now = RecordPatient::read(connection, patient.id());
    if (patient.sameAs(now)) {
        return;
    }
    const bool changed = patient.changedIn(now);
    QString text;
    try {
        text = GetLabel(changed ? 2481 : 2480);
    } catch (const VbError&) {
        // The English text below, when the labels cannot be read.
    }
    // Covers labels that raised an error and a label that came back empty.
    if (text.isEmpty()) {
        text = changed ? QStringLiteral(
                             "The details of the patient %1 were changed at another workstation after this "
                             "window was opened: close it and open the record again.")
                       : QStringLiteral(
                             "The patient %1 is no longer in the archive: another workstation removed this "
                             "patient, or another archive file was put in place.");
    }
    // Both labels, like both English texts, need a %1 where the name goes.
    throw VbError(db::kDatabaseError, text.arg(patient.shownName()));
}

// Columns, marks and values are filled in one pass, so each value meets its own column: two fields
// a and b give ("a","b") VALUES (?,?).
qint64 insertRow(const QSqlDatabase& connection, const QString& table, const Fields& fields) {
    const QString name = tableName(connection, table);
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (const auto& [column, value] : fields) {
        columns << identifier(connection, table, column);
        marks << QStringLiteral("?");
        values << value;
    }
    // SQLite does not accept an empty column list, so a row without fields takes the DEFAULT
    // VALUES form.
    const QString sql = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(name)
                                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(name, columns.join(u','), marks.join(u','));
    QSqlQuery q = db::exec(connection, sql, values);
    // Taken from the insert's own query, so an insert on another connection cannot be mistaken for
    // it. SQLite reports the rowid, which is the table's key when that is an INTEGER PRIMARY KEY;
    // writeRowAfter relies on this when it reads the new row back.
    const QVariant key = q.lastInsertId();
    if (!key.isValid()) {
        throw VbError(db::kDatabaseError, QStringLiteral("The new row of %1 has no key.").arg(table));
    }
    return key.toLongLong();
}

void updateRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn, qint64 id,
               const Fields& fields) {
    const QString name = tableName(connection, table);
    QStringList sets;
    QVariantList values;
    for (const auto& [column, value] : fields) {
        sets << identifier(connection, table, column) + QStringLiteral(" = ?");
        values << value;
    }
    // Bound last, because the mark in WHERE comes after all those in SET.
    values << id;
    // With nothing to set the function returns without looking whether the row exists.
    if (sets.isEmpty()) {
        return;
    }
    QSqlQuery q = db::exec(connection,
                           QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                               .arg(name, sets.join(u','), identifier(connection, table, keyColumn)),
                           values);
    // SQLite counts a matched row even if its values stay the same, so 0 means that no row has the
    // key, not that nothing differed.
    if (q.numRowsAffected() != 1) {
        refuseGoneRow(table, id);
    }
}

// The three steps belong in one transaction and in this order. The row is read back because the
// engine may store a value otherwise than it was bound, for instance a numeric text as a number,
// and the next save compares with what is stored.
LoadedRow updateRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn, qint64 id,
                    const Fields& fields, const LoadedRow& loaded) {
    checkUnchanged(connection, table, keyColumn, id, loaded);
    updateRow(connection, table, keyColumn, id, fields);
    return readRow(connection, table, keyColumn, id);
}

Transaction::Transaction(const QSqlDatabase& connection) : connection_(connection) {
    // A connection that has stopped writing does not even take the write lock.
    if (!db::writesReachTheFile(connection_)) {
        db::refuseLostWrites(connection_);
    }
    // The write lock first, so that waiting for another writer falls under the busy time-out: a transaction
    // that read before its first write could only fail at once, its snapshot being older than that
    // writer's commit.
    db::exec(connection_, QStringLiteral("BEGIN IMMEDIATE"));
    // Asked again because the files may have been replaced while this connection waited for the
    // lock.
    if (!db::writesReachTheFile(connection_)) {
        // Rolled back by hand: when a constructor throws, the destructor does not run.
        QSqlQuery(connection_).exec(QStringLiteral("ROLLBACK"));
        db::refuseLostWrites(connection_);
    }
    open_ = true;
}

// Uses a plain QSqlQuery, whose exec reports failure by its result, since an exception thrown
// while another one is unwinding would end the program.
Transaction::~Transaction() {
    if (open_) {
        // The engine may have ended the transaction itself after a failed statement; then there is nothing
        // left to undo.
        QSqlQuery(connection_).exec(QStringLiteral("ROLLBACK"));
    }
}

void Transaction::commit() {
    // Files replaced since the beginning: undone here, the save never reaches the log nobody reads.
    if (!db::writesReachTheFile(connection_)) {
        // The error leaves open_ set, so the destructor rolls back; the same holds when COMMIT
        // itself raises an error.
        db::refuseLostWrites(connection_);
    }
    db::exec(connection_, QStringLiteral("COMMIT"));
    // Cleared before the last check: the transaction has ended, and an error from there on must
    // not lead to a ROLLBACK.
    open_ = false;
    // An error here comes after COMMIT went through, and tells the caller that the save cannot be
    // relied on in the file.
    if (!db::writesReachTheFile(connection_)) {
        db::refuseLostWrites(connection_);
    }
}

namespace {

qint64 writeRowAfter(const QSqlDatabase& connection, const QString& table, const QString& keyColumn,
                     std::optional<qint64> key, const Fields& fields, LoadedRow& loaded,
                     const RecordPatient* patient) {
    // Opened before anything is read, so the checks and the write see one state of the file. An
    // exception from any step below rolls back all of them.
    Transaction save(connection);
    if (patient) {
        // Comes before the record's row is looked at, so that a missing patient is named as the
        // cause and not a record that is gone as well.
        checkPatient(connection, *patient);
    }
    LoadedRow written;
    if (key) {
        written = updateRow(connection, table, keyColumn, *key, fields, loaded);
    } else {
        // A new row has nothing to be compared with, so what loaded held before plays no part.
        key = insertRow(connection, table, fields);
        written = readRow(connection, table, keyColumn, *key);
    }
    save.commit();
    // Kept only once committed: a save rolled back leaves the row as it was loaded.
    loaded = std::move(written);
    return *key;
}

}  // namespace

qint64 writeRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn,
                std::optional<qint64> key, const Fields& fields, LoadedRow& loaded) {
    return writeRowAfter(connection, table, keyColumn, key, fields, loaded, nullptr);
}

qint64 writeRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn,
                std::optional<qint64> key, const Fields& fields, LoadedRow& loaded,
                const RecordPatient& patient) {
    return writeRowAfter(connection, table, keyColumn, key, fields, loaded, &patient);
}

bool deleteRow(const QSqlDatabase& connection, const QString& table, const QString& keyColumn, qint64 id) {
    Transaction remove(connection);
    if (db::exec(connection,
                 QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                     .arg(tableName(connection, table), identifier(connection, table, keyColumn)),
                 {id})
            .numRowsAffected() != 1) {
        // Leaving without a commit lets the destructor roll back and release the write lock.
        return false;
    }
    remove.commit();
    return true;
}

bool saveRecord(const SaveFlow& flow) {
    if (flow.check && !flow.check()) {
        return false;
    }
    // Only a VbError becomes a message here; other exceptions pass to the caller. A step that
    // returns false has told the user itself, so that result goes through without a second
    // message.
    try {
        return flow.save();
    } catch (const VbError& e) {
        QString cause = e.description();
        // Both are needed: the label that says the row is gone, and the question whether it is.
        if (flow.gone != 0 && flow.exists) {
            // An update that met no row says so in the user's words; a failing question keeps the save's
            // cause, told once.
            guard::ignoringErrors([&] {
                if (!flow.exists()) {
                    cause = GetLabel(flow.gone);
                }
            });
        }
        MsgBox(GetLabel(flow.notSaved) + QLatin1Char(' ') + cause, vbmsg::vbOKOnly | vbmsg::vbCritical,
               GetLabel(12));
        return false;
    }
}

}  // namespace rec
