#include "records/patientsearch.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <numeric>

#include "core/database.h"
#include "core/generale.h"

namespace {

// The statement's rows come in the order of the keys in the array: the cross join keeps the array as the
// outer loop, and without ORDER BY the engine returns the rows as that loop meets them, so the rows of the
// first page arrive without a sort of every match.
const QString kRows =
    QStringLiteral("SELECT P.* FROM json_each(?) AS J CROSS JOIN tblPatients AS P ON P.patient_id = J.value");
const QString kMatch =
    QStringLiteral(" WHERE UCASE(P.surname) LIKE ? ESCAPE '\\' OR UCASE(P.firstname) LIKE ? ESCAPE '\\'");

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

PatientSearch::~PatientSearch() {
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
    readNamesIfChanged();
    const std::string needle = comparedText(keyword);
    QByteArray keys;
    keys.reserve(qsizetype(entries_.size()) * 7 + 2);
    keys += '[';
    bool first = true;
    for (const Entry& e : entries_) {
        if (!needle.empty() && e.surname.find(needle) == std::string::npos &&
            e.firstname.find(needle) == std::string::npos) {
            continue;
        }
        if (!first) {
            keys += ',';
        }
        first = false;
        keys += QByteArray::number(e.id);
    }
    keys += ']';
    if (keyword.isEmpty()) {
        return {kRows, {QString::fromLatin1(keys)}};
    }
    const QString pattern = likePattern(keyword);
    return {kRows + kMatch, {QString::fromLatin1(keys), pattern, pattern}};
}

void PatientSearch::readNamesIfChanged() {
    const QString name = QStringLiteral("patientsearch:") + gConnString;
    if (name != connectionName_) {
        if (!connectionName_.isEmpty() && QSqlDatabase::contains(connectionName_)) {
            QSqlDatabase previous = QSqlDatabase::database(connectionName_, false);
            db::release(previous);
        }
        connectionName_ = name;
        dataVersion_ = -1;
    }
    const QSqlDatabase connection = db::openFromConnectionString(gConnString, connectionName_);
    // Another connection's commit changes it; this connection only ever runs statements it finishes, so it
    // never reads an old view of the file.
    QSqlQuery version = db::select(connection, QStringLiteral("PRAGMA data_version"));
    const qint64 now = version.next() ? version.value(0).toLongLong() : -1;
    version.finish();
    if (now == -1 || now != dataVersion_) {
        readNames();
        dataVersion_ = now;
    }
}

void PatientSearch::readNames() {
    const QSqlDatabase connection = QSqlDatabase::database(connectionName_, false);
    QSqlQuery rows =
        db::select(connection, QStringLiteral("SELECT patient_id, surname, firstname FROM tblPatients"));
    struct Sorted {
        Entry entry;
        bool surnameNull;
        QString surnameKey;
        bool firstnameNull;
        QString firstnameKey;
    };
    std::vector<Sorted> sorted;
    while (rows.next()) {
        const QVariant surname = rows.value(1);
        const QVariant firstname = rows.value(2);
        const QString s = surname.toString();
        const QString f = firstname.toString();
        sorted.push_back({{rows.value(0).toLongLong(), surname.isNull() ? std::string() : comparedText(s),
                           firstname.isNull() ? std::string() : comparedText(f)},
                          surname.isNull(),
                          s.toCaseFolded(),
                          firstname.isNull(),
                          f.toCaseFolded()});
    }
    // The program's text order (UNOCASE): case-folded texts compared character by character.
    const auto compareText = [](bool nullA, const QString& a, bool nullB, const QString& b) {
        if (nullA != nullB) {
            return nullA ? -1 : 1;
        }
        return a.compare(b);
    };
    std::sort(sorted.begin(), sorted.end(), [&](const Sorted& a, const Sorted& b) {
        if (const int c = compareText(a.surnameNull, a.surnameKey, b.surnameNull, b.surnameKey)) {
            return c < 0;
        }
        if (const int c = compareText(a.firstnameNull, a.firstnameKey, b.firstnameNull, b.firstnameKey)) {
            return c < 0;
        }
        return a.entry.id < b.entry.id;
    });
    entries_.clear();
    entries_.reserve(sorted.size());
    for (Sorted& s : sorted) {
        entries_.push_back(std::move(s.entry));
    }
}
