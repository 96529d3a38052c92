#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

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

}  // namespace documentfile
