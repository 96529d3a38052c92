/*
 * Takes the tokens of a Tolvan record from the command line, turns a finished test into lines of
 * text for it, and hands control back. Saving first settles which folder may be emptied, then
 * empties it and writes the tokens ahead of the result. The outcome stays in the object and
 * decides whether a later launch goes ahead, so both calls must use the same instance. Each of
 * them reads the tokens itself, so no earlier load is needed.
 */
#include "core/ctolvan.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "core/cappoptions.h"
#include "core/clog.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/folderhandle.h"
#include "platform/msgbox.h"
#include "platform/shellservice.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

enum Label {
    kTitle = 12,
    kResultNotWritten = 1330,
    kResultLost = 1331,
    kNotASubFolder = 1332,
    kOwnFolder = 1340,
};

// Covers the Unicode category Cc, such as tab, line feed and DEL; an ordinary space passes.
bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return true;
        }
    }
    return false;
}

}  // namespace

void CTolvan::LoadParams() {
    for (const QString& token : gCommandLine.split(QLatin1Char(' '))) {
        const QStringList parts = token.split(QLatin1Char('='));
        if (parts.size() < 2) {
            continue;
        }
        const QString key = parts[0].trimmed();
        // Keys are case-sensitive, so "idp=5" is ignored. When a key occurs twice, the later token
        // wins; a key that is absent leaves its field as it was.
        QString* field = key == QLatin1String("IDP")     ? &idp_
                         : key == QLatin1String("IDV")   ? &idv_
                         : key == QLatin1String("FIELD") ? &field_
                                                         : nullptr;
        if (field) {
            // A control character could end a line of the result file early or reach Tolvan's arguments.
            *field = hasControlCharacter(token) ? QString() : token.trimmed();
        }
    }
}

bool CTolvan::isEnabled() {
    if (gCommandLine.trimmed().isEmpty()) {
        return false;
    }
    LoadParams();
    return !field_.isEmpty() && !idp_.isEmpty() && !idv_.isEmpty();
}

// The program folder followed by TEST_DATA_PATH, taken only when it names an existing folder strictly
// inside the program folder once every link and ".." is resolved, and not one of the program's own
// folders (the optotype fonts, reports, pictures, word lists, the clinic database's): the folder is
// emptied before each result.
QString CTolvan::resultFolder() const {
    QString relative = gAppOptions->TestDataPath();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString program = QFileInfo(programFolder_).canonicalFilePath();
    const QFileInfo target(programFolder_ + relative);
    // Empty when the path does not exist, so a missing folder is refused below before anything is
    // removed.
    const QString folder = target.canonicalFilePath();
    if (program.isEmpty() || folder.isEmpty()) {
        throw VbError(VbError::PathNotFound);
    }
    // The added slash keeps out a sibling with the same beginning, as "/opt/app2" beside
    // "/opt/app", and the program folder itself, which an empty setting would give.
    if (!target.isDir() || !folder.startsWith(program + QLatin1Char('/'))) {
        throw VbError(VbError::PathNotFound, GetLabel(kNotASubFolder));
    }
    QStringList own;
    for (const char* name : {"fonts", "RPT", "images", "brisvuedata"}) {
        own << QDir(program).filePath(QLatin1String(name));
    }
    if (!gDbFile.isEmpty()) {
        own << QFileInfo(gDbFile).absolutePath();
    }
    for (const QString& path : own) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // An own folder that does not exist has no canonical path, so its cleaned path is compared
        // instead.
        const QString ownFolder = canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
        if (folder == ownFolder) {
            throw VbError(VbError::PathNotFound, GetLabel(kOwnFolder));
        }
    }
    return folder;
}

void CTolvan::SaveDataTest(int32_t testType, double value, double value2, int32_t eye) {
    QStringList result;
    switch (testType) {
        case 1:
        case 2:
        case 3: {
            static const char* const codes[] = {"LOGM", "ETDRS", "FLAG"};
            // The type is the index plus one: type 2 takes codes[1], "ETDRS".
            result << QStringLiteral("TESTCODE=") + QLatin1String(codes[testType - 1])
                   << QStringLiteral("VISUS=") + vb::FormatGrouped0_00(value);
            break;
        }
        case 5:
        case 6:
            result << QStringLiteral("PERC=") + vb::FormatGrouped0_00(value2)
                   << QStringLiteral("TESTCODE=") +
                          (testType == 5 ? QStringLiteral("PELROB") : QStringLiteral("MARS"));
            break;
        case 7:
            result << QStringLiteral("PREDOMINANTEYE=") + QString::number(eye)
                   << QStringLiteral("TESTCODE=BINOCULAR");
            break;
        default:
            // Leaves the folder and the outcome of the last save untouched.
            return;
    }
    try {
        // Must come before the removal: a refused folder throws here with its files still in
        // place.
        const QString folder = resultFolder();
        // One that stays is replaced by the new result all the same.
        FolderHandle(folder).removeFiles();
        LoadParams();
        CLog log;
        log.setLogPath(folder);
        log.setFileName(QStringLiteral("tolvanout.txt"));
        log.OpenLog();
        // For type 7 with eye 1 the order is FIELD, IDP, IDV, PREDOMINANTEYE=1,
        // TESTCODE=BINOCULAR.
        for (const QString& line : QStringList{field_, idp_, idv_} + result) {
            log.WriteText(line);
        }
        log.CloseLog();
        resultLost_ = false;
    } catch (const VbError& e) {
        // The earlier result may already be removed by now, so this flag holds back the launch
        // until a save succeeds.
        resultLost_ = true;
        MsgBox(GetLabel(kResultNotWritten) + QStringLiteral(": ") + e.description(),
               vbmsg::vbOKOnly | vbmsg::vbExclamation, GetLabel(kTitle));
    }
}

void CTolvan::LaunchTolvan() {
    LoadParams();
    if (resultLost_) {
        MsgBox(GetLabel(kResultLost), vbmsg::vbOKOnly | vbmsg::vbExclamation, GetLabel(kTitle));
        return;
    }
    QString error;
    if (!shellService().startDetached(gAppOptions->TolvanFullExePath(),
                                      {QStringLiteral("TYPE=1"), idp_, idv_}, error)) {
        MsgBox(error, vbmsg::vbOKOnly);
    }
}
