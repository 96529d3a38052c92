#include "records/patientsearch.h"

#include <malloc.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>

#include "core/database.h"
#include "core/generale.h"
#include "platform/vberror.h"

namespace {

// The rows come in the order of the keys in the array: the left side of a LEFT JOIN is the outer loop, and
// without ORDER BY the engine returns the rows as that loop meets them. A key whose patient is gone gives a
// row of Nulls in its place.
const QString kRows =
    QStringLiteral("SELECT P.* FROM json_each(?) AS J LEFT JOIN tblPatients AS P ON P.patient_id = J.value");
// More patients than a save or a delete writes; past them the names are all read again.
constexpr size_t kMostPatientsReadAgain = 1000;
const QString kTable = QStringLiteral("tblPatients");
const QString kKey = QStringLiteral("patient_id");
const QString kEveryName = QStringLiteral("SELECT patient_id, surname, firstname FROM tblPatients");
// What db::fileRowWritesMark reads, for a connection apart.
const QString kFileWritesMark = QStringLiteral("SELECT coalesce(max(written_id), 0) FROM tblPatientsWritten");

// A window of every patient in the list's order as the engine sorts them (LIMIT and OFFSET): only their
// keys are sorted, then each row is read by key in that order (the sorted keys are the outer loop). A
// window is sorted keeping only the patients up to it, without sorting every patient: each patient is
// compared with the last one kept, most of them once, so UNOCASE compares rather than a key being made for
// every name. A window nearer the end is sorted from the end, in the reverse order (the key tells equal
// names apart, so that it is the exact reverse), and put back in the list's order.
PatientSearch::Statement orderedWindow(qint64 total, qint64 first, qint64 count) {
    static const QString fromTheStart = QStringLiteral(
        "SELECT P.* FROM (SELECT Q.patient_id AS id FROM tblPatients AS Q "
        "ORDER BY Q.surname COLLATE UNOCASE, Q.firstname COLLATE UNOCASE, Q.patient_id LIMIT ? OFFSET ?) AS "
        "O "
        "CROSS JOIN tblPatients AS P ON P.patient_id = O.id");
    static const QString fromTheEnd = QStringLiteral(
        "SELECT P.* FROM (SELECT Q.patient_id AS id, Q.surname AS s, Q.firstname AS f FROM tblPatients AS Q "
        "ORDER BY Q.surname COLLATE UNOCASE DESC, Q.firstname COLLATE UNOCASE DESC, Q.patient_id DESC "
        "LIMIT ? OFFSET ?) AS O CROSS JOIN tblPatients AS P ON P.patient_id = O.id "
        "ORDER BY O.s COLLATE UNOCASE, O.f COLLATE UNOCASE, O.id");
    first = std::clamp<qint64>(first, 0, total);
    count = std::clamp<qint64>(count, 0, total - first);
    const qint64 after = total - first - count;
    if (after < first) {
        return {fromTheEnd, {qlonglong(count), qlonglong(after)}};
    }
    return {fromTheStart, {qlonglong(count), qlonglong(first)}};
}

// A JSON array of the keys.
template <typename Keys>
QString keyArray(const Keys begin, const Keys end) {
    std::string text;
    text.reserve(size_t(end - begin) * 8 + 2);
    text.push_back('[');
    char digits[24];
    for (Keys k = begin; k != end; ++k) {
        if (k != begin) {
            text.push_back(',');
        }
        const qint64 key = *k;
        uint64_t v = key < 0 ? uint64_t(0) - uint64_t(key) : uint64_t(key);
        int n = 0;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (key < 0) {
            text.push_back('-');
        }
        while (n) {
            text.push_back(digits[--n]);
        }
    }
    text.push_back(']');
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString keyArray(const std::vector<qint64>& keys) {
    return keyArray(keys.begin(), keys.end());
}

// The window of the listed keys.
PatientSearch::Statement keyWindow(const std::vector<qint64>& keys, qint64 first, qint64 count) {
    const auto size = qint64(keys.size());
    first = std::clamp<qint64>(first, 0, size);
    count = std::clamp<qint64>(count, 0, size - first);
    return {kRows, {keyArray(keys.begin() + first, keys.begin() + first + count)}};
}

// What the database's LIKE compares for UCASE(text): the upper-cased text folded character by character.
std::string comparedText(const QString& text) {
    std::string out;
    out.reserve(size_t(text.size()));
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // Upper-casing then folding an ASCII letter gives its small form.
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            out.push_back(char(u >= u'A' && u <= u'Z' ? u - u'A' + u'a' : u));
        }
        return out;
    }
    QList<uint> folded = text.toUpper().toUcs4();
    for (uint& c : folded) {
        c = QChar::toCaseFolded(c);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(folded.constData()), folded.size())
        .toUtf8()
        .toStdString();
}

// A read of every name leaves megabytes of small blocks freed, in the reading thread's arena too; the
// allocator keeps them from the system unless told.
void giveBackFreedMemory() {
    malloc_trim(0);
}

}  // namespace

// The names of a patient as kept: the texts the keyword is looked for in, and the list's order of the
// names (the program's text order, UNOCASE's): a Null before any text, the surname before the first name.
struct PatientSearch::Patient {
    qint64 id = 0;
    std::string surname;
    std::string firstname;
    std::string order;
};

PatientSearch::~PatientSearch() {
    if (reading_.valid()) {
        reading_.wait();
    }
    if (!connectionName_.isEmpty() && QSqlDatabase::contains(connectionName_)) {
        QSqlDatabase connection = QSqlDatabase::database(connectionName_, false);
        db::release(connection);
    }
}

QString PatientSearch::likePattern(const QString& keyword) {
    QString pattern = QStringLiteral("%");
    for (const QChar c : keyword.toUpper()) {
        if (c == u'%' || c == u'_' || c == kEscape) {
            pattern += QChar(kEscape);
        }
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

std::vector<qint64> PatientSearch::listed(const std::string& needle) const {
    if (needle.empty()) {
        return keys_;
    }
    std::vector<qint64> found;
    // After a patient's first match the search goes on with the next patient.
    size_t from = 0;
    size_t patient = 0;
    while (const void* hit =
               memmem(names_.data() + from, names_.size() - from, needle.data(), needle.size())) {
        const auto at = size_t(static_cast<const char*>(hit) - names_.data());
        while (patient < ends_.size() && ends_[patient] <= at) {
            ++patient;
        }
        if (patient >= keys_.size()) {
            break;
        }
        found.push_back(keys_[patient]);
        from = ends_[patient];
        ++patient;
    }
    return found;
}

PatientSearch::Rows PatientSearch::rows(const QString& keyword) {
    takeNamesRead();
    readNamesIfChanged();
    // The list as it stands at this look: a later write does not move the rows of this one.
    auto keys = std::make_shared<const std::vector<qint64>>(listed(comparedText(keyword)));
    const auto count = qint64(keys->size());
    return {count, [keys](qint64 first, qint64 rows) { return keyWindow(*keys, first, rows); }};
}

PatientSearch::Statement PatientSearch::statement(const QString& keyword) {
    const Rows all = rows(keyword);
    return all.window(0, all.count);
}

std::optional<qsizetype> PatientSearch::row(const QString& keyword, qint64 key) const {
    if (dataVersion_ == -1) {
        return std::nullopt;
    }
    const auto found = std::find(keys_.begin(), keys_.end(), key);
    if (found == keys_.end()) {
        return -1;
    }
    const auto at = size_t(found - keys_.begin());
    const std::string needle = comparedText(keyword);
    if (needle.empty()) {
        return qsizetype(at);
    }
    // The patients before it that the keyword finds, as rows() finds them: one match each.
    const size_t start = at == 0 ? 0 : ends_[at - 1];
    if (!memmem(names_.data() + start, ends_[at] - start, needle.data(), needle.size())) {
        return -1;
    }
    qsizetype before = 0;
    size_t from = 0;
    size_t patient = 0;
    while (const void* hit = memmem(names_.data() + from, start - from, needle.data(), needle.size())) {
        const auto hitAt = size_t(static_cast<const char*>(hit) - names_.data());
        while (ends_[patient] <= hitAt) {
            ++patient;
        }
        ++before;
        from = ends_[patient];
        ++patient;
        if (from >= start) {
            break;
        }
    }
    return before;
}

PatientSearch::Rows PatientSearch::firstScreen() {
    takeNamesIfRead();
    const QSqlDatabase connection = this->connection();
    if (dataVersion_ != -1) {
        return rows(QString());
    }
    QSqlQuery counted = db::select(connection, QStringLiteral("SELECT count(*) FROM tblPatients"));
    const qint64 total = counted.next() ? counted.value(0).toLongLong() : 0;
    return {total, [this, total](qint64 first, qint64 count) {
                // The names read meanwhile tell the keys of any window at once, unless they list other
                // patients than the count did.
                takeNamesIfRead();
                if (dataVersion_ != -1 && qint64(keys_.size()) == total) {
                    return keyWindow(keys_, first, count);
                }
                return orderedWindow(total, first, count);
            }};
}

bool PatientSearch::readingNames() const {
    return reading_.valid() && reading_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool PatientSearch::namesAtHand() const {
    return dataVersion_ != -1 || (reading_.valid() && !readingNames());
}

void PatientSearch::readNamesApart() {
    if (reading_.valid()) {
        return;
    }
    const QSqlDatabase connection = this->connection();
    if (dataVersion_ != -1) {
        return;
    }
    // The marks come before the read, as for any read of every name: whatever is committed from here on
    // is read again at the next look.
    readingVersion_ = db::dataVersionNow(connection);
    readingWriterVersion_ = db::dataVersionNow(gConn);
    readingWritten_ = db::markRowWrites(gConn, kTable, kKey);
    const QString file = db::connectionStringValue(gConnString, QStringLiteral("Data Source"));
    reading_ = std::async(std::launch::async, [file]() -> std::optional<Names> {
        qint64 fileWrites = -1;
        try {
            db::readApart(file, kFileWritesMark,
                          [&fileWrites](const QVariantList& row) { fileWrites = row.value(0).toLongLong(); });
        } catch (const VbError&) {
            // A file that notes no writes: the next change of another connection reads every name.
        }
        try {
            std::vector<Patient> patients;
            db::readApart(file, kEveryName, [&patients](const QVariantList& row) {
                patients.push_back(patientOf(row.at(0), row.at(1), row.at(2)));
            });
            Names names = namesOf(std::move(patients));
            names.fileWrites = fileWrites;
            return names;
        } catch (const VbError&) {
            return std::nullopt;
        }
    });
}

void PatientSearch::takeNamesIfRead() {
    if (reading_.valid() && reading_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        takeNamesRead();
    }
}

void PatientSearch::takeNamesRead() {
    if (!reading_.valid()) {
        return;
    }
    // Without them (the file could not be read apart) every name is read at this look, as always.
    if (std::optional<Names> names = reading_.get()) {
        fileWrites_ = names->fileWrites;
        keep(std::move(*names));
        dataVersion_ = readingVersion_;
        writerVersion_ = readingWriterVersion_;
        written_ = readingWritten_;
    }
    giveBackFreedMemory();
}

QSqlDatabase PatientSearch::connection() {
    // A connection of each search's own: another one's closing cannot take it away.
    static std::atomic<quint64> serial{0};
    if (serial_ == 0) {
        serial_ = ++serial;
    }
    const QString name = QStringLiteral("patientsearch:%1:").arg(serial_) + gConnString;
    if (name != connectionName_) {
        if (!connectionName_.isEmpty() && QSqlDatabase::contains(connectionName_)) {
            QSqlDatabase previous = QSqlDatabase::database(connectionName_, false);
            db::release(previous);
        }
        connectionName_ = name;
        dataVersion_ = -1;
        writerVersion_ = -1;
        fileWrites_ = -1;
        // The names kept, and any being read, are another file's: its keys are other patients here.
        if (reading_.valid()) {
            reading_.wait();
            reading_ = {};
        }
        keep(Names{});
        giveBackFreedMemory();
    }
    return db::openFromConnectionString(gConnString, connectionName_);
}

void PatientSearch::readNamesIfChanged() {
    const QSqlDatabase connection = this->connection();
    // Another connection's commit changes it; this connection only ever runs statements it finishes, so it
    // never reads an old view of the file.
    const qint64 now = db::dataVersionNow(connection);
    if (now != -1 && now == dataVersion_) {
        return;
    }
    // Another program rewrote the file's schema, perhaps restored another file through the engine.
    if (const quint64 schemaChanges = db::schemaChangedElsewhere(connection);
        schemaChanges != schemaChanges_) {
        schemaChanges_ = schemaChanges;
        writerVersion_ = -1;
        fileWrites_ = -1;
    }
    if (!readWrittenNames()) {
        // Read before the names, so that whatever is committed while they are read is read again next time.
        const qint64 writerVersion = db::dataVersionNow(gConn);
        const db::RowWritesMark written = db::markRowWrites(gConn, kTable, kKey);
        if (!readFileWrittenNames()) {
            readNames();
        }
        writerVersion_ = writerVersion;
        written_ = written;
    }
    dataVersion_ = now;
}

PatientSearch::Patient PatientSearch::patientOf(const QVariant& id, const QVariant& surname,
                                                const QVariant& firstname) {
    const auto add = [](std::string& order, const QVariant& name, std::string& compared) {
        if (name.isNull()) {
            order.push_back('\0');
            return;
        }
        const QString text = name.toString();
        compared = comparedText(text);
        order.push_back('\1');
        // The key the engine's ORDERKEY gives: a list the engine orders is in the same order.
        db::appendOrderKey(order, text);
        order.push_back('\0');
    };
    Patient p;
    p.id = id.toLongLong();
    add(p.order, surname, p.surname);
    add(p.order, firstname, p.firstname);
    return p;
}

bool PatientSearch::readWrittenNames() {
    // Only this program's own connection has written since the names were read, if its view of the file
    // tells of no other connection's commit.
    if (writerVersion_ == -1 || db::dataVersionNow(gConn) != writerVersion_) {
        return false;
    }
    std::vector<qint64> keys;
    db::RowWritesMark mark;
    if (!db::rowsWrittenSince(gConn, kTable, written_, keys, mark) || keys.size() > kMostPatientsReadAgain) {
        return false;
    }
    readAgain(keys);
    written_ = mark;
    return true;
}

bool PatientSearch::readFileWrittenNames() {
    const QSqlDatabase connection = QSqlDatabase::database(connectionName_, false);
    std::vector<qint64> keys;
    qint64 mark = -1;
    // Whatever is committed after the note was read is read again at the next look.
    if (!db::fileRowsWrittenSince(connection, kTable, kKey, fileWrites_, kMostPatientsReadAgain, keys,
                                  mark)) {
        return false;
    }
    readAgain(keys);
    fileWrites_ = mark;
    return true;
}

void PatientSearch::readAgain(const std::vector<qint64>& keys) {
    if (keys.empty()) {
        return;
    }
    for (const qint64 key : keys) {
        remove(key);
    }
    const QSqlDatabase connection = QSqlDatabase::database(connectionName_, false);
    QSqlQuery rows = db::select(
        connection,
        QStringLiteral("SELECT P.patient_id, P.surname, P.firstname FROM json_each(?) AS J CROSS JOIN "
                       "tblPatients AS P ON P.patient_id = J.value"),
        {keyArray(keys)});
    while (rows.next()) {
        insert(patientOf(rows.value(0), rows.value(1), rows.value(2)));
    }
}

void PatientSearch::remove(qint64 key) {
    const auto found = std::find(keys_.begin(), keys_.end(), key);
    if (found == keys_.end()) {
        return;
    }
    const auto at = size_t(found - keys_.begin());
    const size_t start = at == 0 ? 0 : ends_[at - 1];
    const size_t length = ends_[at] - start;
    names_.erase(start, length);
    for (size_t i = at + 1; i < ends_.size(); ++i) {
        ends_[i] -= length;
    }
    ends_.erase(ends_.begin() + qsizetype(at));
    keys_.erase(found);
    orders_.erase(orders_.begin() + qsizetype(at));
}

void PatientSearch::insert(Patient&& p) {
    size_t at = 0;
    size_t count = keys_.size();
    // The first place whose patient comes after p.
    while (count > 0) {
        const size_t half = count / 2;
        const size_t middle = at + half;
        const int c = orders_[middle].compare(p.order);
        if (c < 0 || (c == 0 && keys_[middle] < p.id)) {
            at = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    const size_t start = at == 0 ? 0 : ends_[at - 1];
    std::string text = std::move(p.surname);
    text.push_back('\0');
    text += p.firstname;
    text.push_back('\0');
    names_.insert(start, text);
    for (size_t i = at; i < ends_.size(); ++i) {
        ends_[i] += text.size();
    }
    ends_.insert(ends_.begin() + qsizetype(at), start + text.size());
    keys_.insert(keys_.begin() + qsizetype(at), p.id);
    orders_.insert(orders_.begin() + qsizetype(at), std::move(p.order));
}

void PatientSearch::readNames() {
    const QSqlDatabase connection = QSqlDatabase::database(connectionName_, false);
    fileWrites_ = db::fileRowWritesMark(connection, kTable);
    QSqlQuery rows = db::select(connection, kEveryName);
    {
        std::vector<Patient> patients;
        while (rows.next()) {
            patients.push_back(patientOf(rows.value(0), rows.value(1), rows.value(2)));
        }
        keep(namesOf(std::move(patients)));
    }
    giveBackFreedMemory();
}

PatientSearch::Names PatientSearch::namesOf(std::vector<Patient>&& patients) {
    std::sort(patients.begin(), patients.end(), [](const Patient& a, const Patient& b) {
        const int c = a.order.compare(b.order);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    Names n;
    n.ends.reserve(patients.size());
    n.keys.reserve(patients.size());
    n.orders.reserve(patients.size());
    for (Patient& p : patients) {
        n.names += p.surname;
        n.names.push_back('\0');
        n.names += p.firstname;
        n.names.push_back('\0');
        n.ends.push_back(n.names.size());
        n.keys.push_back(p.id);
        n.orders.push_back(std::move(p.order));
    }
    return n;
}

void PatientSearch::keep(Names&& n) {
    names_ = std::move(n.names);
    ends_ = std::move(n.ends);
    keys_ = std::move(n.keys);
    orders_ = std::move(n.orders);
}
