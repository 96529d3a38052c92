#include "platform/inidocument.h"

#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QStringDecoder>
#include <optional>

#include "platform/cp1252.h"

namespace {

const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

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

// The text after a byte-order mark is UTF-8 only when it decodes as such; anything else is taken
// byte for byte, so a save gives every byte back.
std::optional<QString> utf8Text(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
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
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        doc.readable_ = false;
        return doc;
    }
    if (bytes.startsWith(kByteOrderMark)) {
        doc.byteOrderMark_ = true;
        bytes.remove(0, kByteOrderMark.size());
        if (auto text = utf8Text(bytes)) {
            doc.utf8_ = true;
            doc.parse(*text);
            return doc;
        }
    }
    doc.parse(Cp1252::decode(bytes));
    return doc;
}

void IniDocument::parse(const QString& text) {
    // CR LF, LF or a lone CR ends a line; the piece after the final line end (or the whole of an empty
    // file) is no line.
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            continue;
        }
        addLine(text.sliced(begin, i - begin));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
        }
        begin = i + 1;
    }
    if (begin < text.size()) {
        addLine(text.sliced(begin));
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
    // Settings stay in the program's 8-bit code page, whatever the file's own encoding.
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
    std::optional<QByteArray> bytes = utf8_ ? std::optional(text.toUtf8()) : Cp1252::encode(text);
    if (!bytes) {
        return false;
    }
    if (byteOrderMark_) {
        bytes->prepend(kByteOrderMark);
    }
    // QSaveFile writes a temporary file in the same folder, syncs it to disk and renames it over the file.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The commit does not notice a buffered write that the disk refused: flush first, or a cut file replaces
    // the good one.
    if (file.write(*bytes) != bytes->size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
