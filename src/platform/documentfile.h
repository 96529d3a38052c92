#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class QIODevice;

// A document (a report, a workbook) takes its target's place only once it is whole on the disk: written
// into a new file beside the target, flushed, synced and closed, then renamed over it. The file is the
// owner's alone, whatever the umask: documents hold patients' data. Each call gives back nothing when the
// target was replaced, or the reason it was not; the target is then as it was. A target that reaches one of
// the program's own files is never replaced: the call throws ProgramFileRefused before the rename, and
// replace before it writes anything.
namespace documentfile {

// The bytes in place of the target.
std::optional<QString> replace(const QString& target, const QByteArray& bytes);

// For a writer that wrote the new file beside the target itself and still holds it open: the file synced,
// made the owner's alone and renamed over the target; removed when a step fails. The caller closes it.
std::optional<QString> finish(int fd, const QString& partial, const QString& target);

void discard(const QString& partial);

// A document written as it is made, straight into the new file beside the target rather than held in
// memory first: it takes the target's place at commit, and is removed when the writer goes without one.
// The target is the chosen file, or the file a link chosen leads to, as replace takes it.
class Writer {
public:
    // Throws ProgramFileRefused, before anything is made, for a target that reaches the program's files.
    explicit Writer(const QString& chosen);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Makes the new file; nothing when it is open, or the reason it is not.
    std::optional<QString> open();
    // Where the document is written; a write the disk refuses fails, and failure() tells why.
    QIODevice& device();
    // The first write the disk refused, if one was.
    std::optional<QString> failure() const;
    // Everything written flushed and synced to the disk: nothing, or the reason it was not (the new file
    // is then removed).
    std::optional<QString> sync();
    // The file synced, if it is not yet, and renamed over the target: nothing, or the reason it was not
    // (the new file is then removed and the target is as it was).
    std::optional<QString> commit();
    // Removes the new file; the target stays as it was.
    void discard();

private:
    class Device;
    QString target_;
    QString partial_;
    int fd_ = -1;
    std::unique_ptr<Device> device_;
};

}  // namespace documentfile
