#include "platform/inidocument.h"

#include <QFile>
#include <QList>
#include <QSaveFile>
#include <optional>

#include "platform/cp1252.h"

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

// Names compare as QString::compare without case does, code point by code point, so the folded text
// can key a hash.
QString folded(QStringView name) {
    QList<uint> points = name.toUcs4();
    for (uint& p : points) {
        p = QChar::toCaseFolded(char32_t(p));
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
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

QStringView unquoted(QStringView value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        return value.sliced(1, value.size() - 2);
    }
    return value;
}

// The first line of a name wins.
void keepFirst(QHash<QString, qsizetype>& index, QString name, qsizetype at) {
    if (!index.contains(name)) {
        index.insert(std::move(name), at);
    }
}

bool hasLineEnd(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

}  // namespace

IniDocument IniDocument::load(const QString& path) {
    IniDocument doc(path);
    doc.blocks_.emplace_back();
    QFile file(path);
    if (!file.exists()) {
        return doc;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        doc.readable_ = false;
        return doc;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        doc.readable_ = false;
        return doc;
    }
    doc.parse(Cp1252::decode(bytes));
    return doc;
}

void IniDocument::parse(const QString& text) {
    QStringList lines = text.split(u'\n');
    // The piece after the final LF (or the whole of an empty file) is no line.
    if (lines.back().isEmpty()) {
        lines.removeLast();
    }
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        addLine(std::move(line));
    }
}

void IniDocument::addLine(QString line) {
    if (const auto name = sectionName(line)) {
        keepFirst(sections_, folded(*name), qsizetype(blocks_.size()));
        blocks_.emplace_back();
    } else if (const auto entry = entryOf(line)) {
        keepFirst(blocks_.back().keys, folded(entry->key), blocks_.back().lines.size());
    }
    blocks_.back().lines.append(std::move(line));
}

QString IniDocument::readString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    const QString fallback = defaultValue.left(kMaxValueLength);
    const auto block = sections_.constFind(folded(trimBlanks(section)));
    if (block == sections_.cend()) {
        return fallback;
    }
    const Block& b = blocks_[*block];
    const auto line = b.keys.constFind(folded(trimBlanks(key)));
    if (line == b.keys.cend()) {
        return fallback;
    }
    const QStringView value = unquoted(trimBlanks(entryOf(b.lines[*line])->value)).left(kMaxValueLength);
    return value.isEmpty() ? fallback : value.toString();
}

bool IniDocument::writeString(const QString& section, const QString& key, const QString& value) {
    // A line end would split the entry into lines that read back as something else.
    if (hasLineEnd(section) || hasLineEnd(key) || hasLineEnd(value)) {
        return false;
    }
    if (!Cp1252::encode(section + key + value)) {
        return false;
    }
    const QString name = folded(trimBlanks(key));
    const QString entry = key + u'=' + value;
    const auto found = sections_.constFind(folded(trimBlanks(section)));
    if (found == sections_.cend()) {
        Block& last = blocks_.back();
        if (!last.lines.isEmpty() && !isBlankLine(last.lines.back())) {
            last.lines.append(QString());
        }
        sections_.insert(folded(trimBlanks(section)), qsizetype(blocks_.size()));
        blocks_.emplace_back();
        blocks_.back().lines = {u'[' + section + u']'};
        blocks_.back().lines.append(entry);
        reindex(blocks_.back());
        return true;
    }
    Block& b = blocks_[*found];
    // A key that does not read back as itself (one holding "=" or starting a comment) changes which
    // lines are keys: the section is indexed afresh.
    const auto entryKey = entryOf(entry);
    const bool readsBack = entryKey && folded(entryKey->key) == name;
    if (const auto line = b.keys.constFind(name); line != b.keys.cend()) {
        b.lines[*line] = entry;
    } else {
        // Blank lines closing the section separate it from the next one and stay after the new key,
        // so no key line moves.
        qsizetype after = b.lines.size();
        while (after > 1 && isBlankLine(b.lines[after - 1])) {
            --after;
        }
        b.lines.insert(after, entry);
        if (readsBack) {
            b.keys.insert(name, after);
        }
    }
    if (!readsBack) {
        reindex(b);
    }
    return true;
}

void IniDocument::reindex(Block& block) {
    block.keys.clear();
    for (qsizetype i = 0; i < block.lines.size(); ++i) {
        if (const auto entry = entryOf(block.lines[i])) {
            keepFirst(block.keys, folded(entry->key), i);
        }
    }
}

bool IniDocument::save() const {
    if (!readable_) {
        return false;
    }
    QString text;
    for (const Block& b : blocks_) {
        for (const QString& line : b.lines) {
            text += line;
            text += u"\r\n";
        }
    }
    // The lines read from the file always encode again, so only the new text could fail here, and
    // writeString refused that already.
    const std::optional<QByteArray> bytes = Cp1252::encode(text);
    if (!bytes) {
        return false;
    }
    // QSaveFile writes a temporary file in the same folder, syncs it to disk and renames it over the file.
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
