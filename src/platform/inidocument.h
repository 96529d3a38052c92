#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// One settings file read once into memory, for the many reads of a load or the many writes of a save,
// with the profile-string rules of IniFile. Writes change only the memory; save() replaces the file
// once, so a crash leaves either the old file or the new one, never a mix of the two. Every line the
// writes do not touch keeps its text; lines end with CR LF when saved. The file is code page 1252; one
// that starts with a UTF-8 byte-order mark and is valid UTF-8 is read as UTF-8 and saved so again, its
// mark kept. CR LF, LF and a lone CR all end a line.
class IniDocument {
public:
    static constexpr int kMaxValueLength = 126;

    // A missing file is an empty document; a file that cannot be read is one too, and is never saved.
    static IniDocument load(const QString& path);

    const QString& path() const { return path_; }
    bool readable() const { return readable_; }

    // The value of the key, cut to 126 characters; the default (cut the same way) when the section or
    // key is missing or the value is empty.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

    // Replaces the key in place or adds it (to its section, or in a new section at the end); false, with
    // nothing changed, when a name or the value holds a line end or a character outside code page 1252.
    bool writeString(const QString& section, const QString& key, const QString& value);

    // Writes a temporary file beside the file, flushes it to disk and renames it over the file; false
    // when the file could not be read at load or cannot be written now.
    bool save() const;

private:
    // A section: its header line and the lines up to the next header. The lines before the first header
    // form a block without one.
    struct Block {
        QStringList lines;
        QHash<QString, qsizetype> keys;  // the first line of each key, by its folded name
    };

    explicit IniDocument(QString path) : path_(std::move(path)) {}
    void parse(const QString& text);
    void addLine(QString line);
    static void reindex(Block& block);

    QString path_;
    bool readable_ = true;
    bool byteOrderMark_ = false;
    bool utf8_ = false;
    std::vector<Block> blocks_;
    QHash<QString, qsizetype> sections_;  // the first block of each section, by its folded name
};
