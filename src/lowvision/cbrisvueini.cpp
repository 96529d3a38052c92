#include "lowvision/cbrisvueini.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "lowvision/cesercizi.h"
#include "platform/cp1252.h"
#include "platform/msgbox.h"
#include "platform/protectedfiles.h"
#include "platform/vberror.h"

namespace {

constexpr int32_t kSections = 12;
constexpr int32_t kLabelNotWritten = 1461;
constexpr int32_t kLabelUnencodable = 1462;
constexpr int kObjectNotSet = 91;
constexpr int kPathFileAccess = 75;

// One key of an exercise's section with its plain value.
struct Entry {
    const char* key;
    QString value;
};

// The Description is cut after its last backslash only: it is typed text, where a "/" is no folder.
QString afterLastBackslash(const QString& text) {
    return text.mid(text.lastIndexOf(QLatin1Char('\\')) + 1);
}

int lastSeparator(const QString& path) {
    return int(std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))));
}

void show(const QString& prompt) {
    MsgBox(prompt, vbmsg::vbOKOnly);
}

// The bytes into a file that replaces its target only when committed. The explicit flush matters: the
// commit does not notice a buffered write that the disk refuses, and would put a cut file in place.
bool writeWhole(QSaveFile& file, const QByteArray& bytes) {
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
        file.commit()) {
        return true;
    }
    file.cancelWriting();
    return false;
}

// A byte-for-byte copy that replaces the target only once the whole text is written beside it.
void copyFile(const QString& source, const QString& target) {
    const QString same = QFileInfo(source).canonicalFilePath();
    if (!same.isEmpty() && same == QFileInfo(target).canonicalFilePath()) {
        return;
    }
    // Judged again as each is made: the windows take input between the copies.
    refuseProgramFile(target);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        throw VbError(VbError::FileNotFound,
                      VbError::standardDescription(VbError::FileNotFound) + QStringLiteral(": ") + source);
    }
    const QByteArray bytes = in.readAll();
    QSaveFile out(target);
    if (in.error() != QFileDevice::NoError || !writeWhole(out, bytes)) {
        throw VbError(kPathFileAccess, QStringLiteral("Path/File access error: ") + target);
    }
}

}  // namespace

QString CBrisvueIni::GetFileName(const QString& path) {
    return path.mid(lastSeparator(path) + 1);
}

QString CBrisvueIni::GetFolder(const QString& path) {
    return path.left(lastSeparator(path) + 1);
}

bool CBrisvueIni::SaveINI() {
    return reachesNoProgramFile() && WriteIni() && CopyExerciseFiles();
}

// The file and every copy beside it judged before any is written. A save file writes where the target's
// links lead, and the judgement follows them too.
bool CBrisvueIni::reachesNoProgramFile() const {
    QStringList targets{IniFullPathFileName()};
    const QString folder = GetFolder(IniFullPathFileName());
    const int32_t count = exercises_ ? std::min(NumEx(), exercises_->count()) : 0;
    for (int32_t i = 1; i <= count; ++i) {
        targets << folder + GetFileName(exercises_->item(i)->FileName());
    }
    for (const QString& target : targets) {
        if (const std::optional<QString> refusal = programFileRefusal(target)) {
            show(*refusal);
            return false;
        }
    }
    return true;
}

bool CBrisvueIni::WriteIni() {
    QStringList lines{
        QStringLiteral("[BRISVUE]"),
        QStringLiteral("NUMEX=") + QString::number(NumEx()),
        QStringLiteral("LANG=") + QString::number(qint64(gAppOptions->LanguageId()) * 1000),
        QStringLiteral("RESOLUTION="),
        QStringLiteral("LETTERHEIGHTMM="),
        QStringLiteral("WORDCHECKENABLED=") + QString::number(CheckWordEnabled()),
        QString(),
    };
    const int32_t filled = NumEx();
    try {
        for (int32_t i = 1; i <= filled; ++i) {
            if (!exercises_) {
                throw VbError(kObjectNotSet,
                              QStringLiteral("Object variable or With block variable not set"));
            }
            const CEsercizio& e = *exercises_->item(i);
            const Entry entries[] = {
                {"A", GetFileName(e.FileName())},      {"B", afterLastBackslash(e.Description())},
                {"C", QString::number(e.BackColor())}, {"D", e.FontName()},
                {"E", QString::number(e.FontSize())},  {"F", QString::number(e.FontColor())},
                {"G", QString::number(e.Rip())},       {"H", QString::number(e.NumDays())},
                {"I", QString::number(e.Acc())},       {"J", QString::number(e.Spegn())},
                {"K", QString::number(e.Durata())},    {"L", QStringLiteral("0")},
            };
            lines << QStringLiteral("[ES_%1]").arg(i);
            for (const Entry& entry : entries) {
                // A value that the scrambler refuses, or whose scrambled text would break its line, is
                // not written as an empty key: the whole file is refused.
                const bool scramblable = crypt_.canCrypt(entry.value);
                const QString scrambled = scramblable ? crypt_.Crypt(entry.value) : QString();
                if (!scramblable || scrambled.contains(QLatin1Char('\r')) ||
                    scrambled.contains(QLatin1Char('\n'))) {
                    show(QStringLiteral("ES N° %1 : ").arg(i) + GetLabel(kLabelUnencodable) +
                         QLatin1Char(' ') + QLatin1String(entry.key));
                    return false;
                }
                lines << QLatin1String(entry.key) + QLatin1Char('=') + scrambled;
            }
            lines << QString();
        }
    } catch (const VbError& e) {
        show(GetLabel(kLabelNotWritten) + QStringLiteral(": ") + e.description());
        return false;
    }
    for (int32_t i = NumEx() + 1; i <= kSections; ++i) {
        lines << QStringLiteral("[ES_%1]").arg(i);
        for (char key = 'A'; key <= 'K'; ++key) {
            lines << QString(QLatin1Char(key)) + QLatin1Char('=');
        }
        lines << QString();
    }

    QString text;
    for (const QString& line : lines) {
        text += line + QStringLiteral("\r\n");
    }
    const std::optional<QByteArray> bytes = Cp1252::encode(text);
    QSaveFile file(IniFullPathFileName());
    if (!bytes || !writeWhole(file, *bytes)) {
        show(GetLabel(kLabelNotWritten) + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

// The event processing around each copy lets the windows repaint and take input between copies.
bool CBrisvueIni::CopyExerciseFiles() {
    const QString folder = GetFolder(IniFullPathFileName());
    const int32_t count = NumEx();
    try {
        for (int32_t i = 1; i <= count; ++i) {
            QCoreApplication::processEvents();
            const QString source = exercises_->item(i)->FileName();
            copyFile(source, folder + GetFileName(source));
            QCoreApplication::processEvents();
        }
    } catch (const VbError& e) {
        show(e.description());
        return false;
    }
    return true;
}
