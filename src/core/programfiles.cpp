#include "core/programfiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include "core/capp.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/scratchfile.h"

namespace {

constexpr int32_t kLabelProgramFile = 2013;
constexpr int32_t kLabelNotInProgramFolder = 2465;
constexpr int32_t kLabelReplaceFile = 2490;

}  // namespace

ProtectedFiles programFiles() {
    ProtectedFiles own;
    for (const QString& database : {gDbFile, gDbCfgFile, db::defaultScratchFile()}) {
        if (database.isEmpty()) {
            continue;
        }
        own.files << database;
        // The engine keeps its log and index beside the file a link reaches, not beside the link.
        QStringList names{database};
        if (const QString reached = QFileInfo(database).canonicalFilePath();
            !reached.isEmpty() && reached != QFileInfo(database).absoluteFilePath()) {
            names << reached;
        }
        for (const QString& name : names) {
            for (const char* suffix : {"-wal", "-shm", "-journal"}) {
                own.files << name + QLatin1String(suffix);
            }
        }
    }
    // Replacing the lock would let another instance's start take this one's scratch file for an ended one.
    own.files << db::scratchLockFile();
    if (gApp) {
        own.files << gApp->FileIni();
        own.folders << gApp->Path();
    }
    own.folders << QCoreApplication::applicationDirPath();
    own.message = GetLabel(kLabelProgramFile);
    own.newInFolderMessage = GetLabel(kLabelNotInProgramFolder);
    return own;
}

QString replaceQuestion() {
    return GetLabel(kLabelReplaceFile);
}
