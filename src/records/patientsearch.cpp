#include "records/patientsearch.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>

#include "core/database.h"
#include "core/generale.h"
#include "platform/vberror.h"

namespace {

// The rows come in the order of the keys in the arrays: each cross join keeps its array as the outer loop,
// without ORDER BY the engine returns the rows as that loop meets them, and the second part of the union
// starts only once the first has given all its rows. The first part names the patients of the first page;
// the second goes on through every patient from the one after them, matching as it goes, so it is read only
// as far as the list is scrolled.
const QString kRows =
    QStringLiteral("SELECT P.* FROM json_each(?) AS J CROSS JOIN tblPatients AS P ON P.patient_id = J.value");
const QString kMatch =
    QStringLiteral("(UCASE(P.surname) LIKE ? ESCAPE '\\' OR UCASE(P.firstname) LIKE ? ESCAPE '\\')");
// More than a grid shows and than a data control reads at once.
constexpr size_t kFirstPage = 300;
// More patients than a save or a delete writes; past them the names are all read again.
constexpr size_t kMostPatientsReadAgain = 1000;
const QString kTable = QStringLiteral("tblPatients");
const QString kKey = QStringLiteral("patient_id");
const QString kEveryName = QStringLiteral("SELECT patient_id, surname, firstname FROM tblPatients");

// Every patient in the list's order as the engine sorts them, from the given place on (LIMIT and OFFSET):
// only their keys are sorted, then each row is read by key in that order (the sorted keys are the outer
// loop). A first page of its own is sorted keeping only the page, without sorting every patient: each
// patient is compared with the last one kept, most of them once, so UNOCASE compares rather than a key
// being made for every name.
QString orderedRows(const QString& limit) {
    static const QString rows = QStringLiteral(
        "SELECT P.* FROM (SELECT Q.patient_id AS id FROM tblPatients AS Q "
        "ORDER BY Q.surname COLLATE UNOCASE, Q.firstname COLLATE UNOCASE, Q.patient_id %1) AS O "
        "CROSS JOIN tblPatients AS P ON P.patient_id = O.id");
    return rows.arg(limit);
}

// A JSON array of the keys.
QString keyArray(const std::vector<qint64>& keys) {
    std::string text;
    text.reserve(keys.size() * 8 + 2);
    text.push_back('[');
    char digits[24];
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            text.push_back(',');
        }
        const qint64 key = keys[i];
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

PatientSearch::Statement PatientSearch::statement(const QString& keyword) {
    takeNamesRead();
    readNamesIfChanged();
    const std::string needle = comparedText(keyword);
    std::vector<qint64> first;
    // The position in the list's order after the last patient of the first page; keys_.size() when every
    // match is on it.
    size_t next = keys_.size();
    if (needle.empty()) {
        next = std::min(kFirstPage, keys_.size());
        first.assign(keys_.begin(), keys_.begin() + qsizetype(next));
    } else {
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
            first.push_back(keys_[patient]);
            from = ends_[patient];
            ++patient;
            if (first.size() == kFirstPage) {
                next = patient;
                break;
            }
        }
    }
    Statement statement{kRows, {keyArray(first)}};
    const QString pattern = likePattern(keyword);
    if (!keyword.isEmpty()) {
        statement.sql += QStringLiteral(" WHERE ") + kMatch;
        statement.values << pattern << pattern;
    }
    if (next < keys_.size()) {
        statement.sql += QStringLiteral(" UNION ALL ") + kRows + QStringLiteral(" WHERE J.key >= ?");
        statement.values << allKeys_ << qlonglong(next);
        if (!keyword.isEmpty()) {
            statement.sql += QStringLiteral(" AND ") + kMatch;
            statement.values << pattern << pattern;
        }
    }
    return statement;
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
    // The patients before it that the keyword finds, as statement() finds them: one match each.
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

PatientSearch::Statement PatientSearch::firstScreen() {
    takeNamesRead();
    this->connection();
    if (dataVersion_ != -1) {
        return statement(QString());
    }
    return {orderedRows(QStringLiteral("LIMIT %1").arg(kFirstPage)) + QStringLiteral(" UNION ALL ") +
                orderedRows(QStringLiteral("LIMIT -1 OFFSET %1").arg(kFirstPage)),
            {}};
}

void PatientSearch::readNamesApart() {
    takeNamesRead();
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
        try {
            std::vector<Patient> patients;
            db::readApart(file, kEveryName, [&patients](const QVariantList& row) {
                patients.push_back(patientOf(row.at(0), row.at(1), row.at(2)));
            });
            return namesOf(std::move(patients));
        } catch (const VbError&) {
            return std::nullopt;
        }
    });
}

void PatientSearch::takeNamesRead() {
    if (!reading_.valid()) {
        return;
    }
    // Without them (the file could not be read apart) every name is read at this look, as always.
    if (std::optional<Names> names = reading_.get()) {
        keep(std::move(*names));
        dataVersion_ = readingVersion_;
        writerVersion_ = readingWriterVersion_;
        written_ = readingWritten_;
    }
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
    if (!readWrittenNames()) {
        // Read before the names, so that whatever is committed while they are read is read again next time.
        writerVersion_ = db::dataVersionNow(gConn);
        written_ = db::markRowWrites(gConn, kTable, kKey);
        readNames();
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
    if (!keys.empty()) {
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
        allKeys_ = keyArray(keys_);
    }
    written_ = mark;
    return true;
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
    QSqlQuery rows = db::select(connection, kEveryName);
    std::vector<Patient> patients;
    while (rows.next()) {
        patients.push_back(patientOf(rows.value(0), rows.value(1), rows.value(2)));
    }
    keep(namesOf(std::move(patients)));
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
    n.allKeys = keyArray(n.keys);
    return n;
}

void PatientSearch::keep(Names&& n) {
    names_ = std::move(n.names);
    ends_ = std::move(n.ends);
    keys_ = std::move(n.keys);
    allKeys_ = std::move(n.allKeys);
    orders_ = std::move(n.orders);
}
