#include "platform/inifile.h"

#include "platform/cp1252.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <optional>
#include <utility>

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Only spaces and tabs: QString::trimmed would also eat the no-break space, a real character in 1252.
QStringView trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

bool isBlankLine(QStringView line) {
    return trimBlanks(line).isEmpty();
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The name of a section line, or nothing for any other line.
std::optional<QStringView> sectionName(QStringView line) {
    const QStringView text = trimBlanks(line);
    if (text.size() < 2 || text.front() != u'[' || text.back() != u']') {
        return std::nullopt;
    }
    return trimBlanks(text.sliced(1, text.size() - 2));
}

struct Entry {
    QStringView key;
    QStringView value;
};

// The key and raw value of a key line; nothing for comments and lines without '='.
std::optional<Entry> entryOf(QStringView line) {
    const QStringView text = trimBlanks(line);
    if (text.startsWith(u';')) {
        return std::nullopt;
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0) {
        return std::nullopt;
    }
    return Entry{trimBlanks(text.first(equals)), text.sliced(equals + 1)};
}

// The lines without their line ends; none for a missing file, nothing when the file cannot be read.
std::optional<QStringList> readLines(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return QStringList();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    QStringList lines = Cp1252::decode(bytes).split(u'\n');
    // The piece after the final LF (or the whole of an empty file) is no line.
    if (lines.back().isEmpty()) {
        lines.removeLast();
    }
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    return lines;
}

struct Location {
    qsizetype header = -1;   // the first matching section line
    qsizetype end = 0;       // the next section line, or the line count
    qsizetype keyLine = -1;  // the first matching key line within the section
};

Location locate(const QStringList& lines, QStringView section, QStringView key) {
    section = trimBlanks(section);
    key = trimBlanks(key);
    Location at;
    qsizetype i = 0;
    for (; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (name && sameName(*name, section)) {
            at.header = i;
            break;
        }
    }
    if (at.header < 0) {
        return at;
    }
    for (++i; i < lines.size(); ++i) {
        if (sectionName(lines[i])) {
            break;
        }
        if (at.keyLine < 0) {
            const auto entry = entryOf(lines[i]);
            if (entry && sameName(entry->key, key)) {
                at.keyLine = i;
            }
        }
    }
    at.end = i;
    return at;
}

QStringView unquoted(QStringView value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        return value.sliced(1, value.size() - 2);
    }
    return value;
}

bool hasLineEnd(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const QString fallback = defaultValue.left(kMaxValueLength);
    const auto lines = readLines(path_);
    if (!lines) {
        return fallback;
    }
    const Location at = locate(*lines, section, key);
    if (at.keyLine < 0) {
        return fallback;
    }
    const QStringView value =
        unquoted(trimBlanks(entryOf((*lines)[at.keyLine])->value)).left(kMaxValueLength);
    return value.isEmpty() ? fallback : value.toString();
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) const {
    // A line end would split the entry into lines that read back as something else.
    if (hasLineEnd(section) || hasLineEnd(key) || hasLineEnd(value)) {
        return false;
    }
    auto lines = readLines(path_);
    if (!lines) {
        return false;
    }
    const QString entry = key + u'=' + value;
    const Location at = locate(*lines, section, key);
    if (at.keyLine >= 0) {
        (*lines)[at.keyLine] = entry;
    } else if (at.header >= 0) {
        // Blank lines closing the section separate it from the next one and stay after the new key.
        qsizetype after = at.end;
        while (after > at.header + 1 && isBlankLine((*lines)[after - 1])) {
            --after;
        }
        lines->insert(after, entry);
    } else {
        if (!lines->isEmpty() && !isBlankLine(lines->back())) {
            lines->append(QString());
        }
        lines->append(u'[' + section + u']');
        lines->append(entry);
    }

    QString text;
    for (const QString& line : std::as_const(*lines)) {
        text += line;
        text += u"\r\n";
    }
    // The lines read from the file always encode again, so only the new text can fail here.
    const auto bytes = Cp1252::encode(text);
    if (!bytes) {
        return false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(*bytes) != bytes->size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
