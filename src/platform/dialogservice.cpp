#include "platform/dialogservice.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QInputDialog>
#include <QMimeDatabase>
#include <QStandardPaths>

#include "platform/msgbox.h"
#include "platform/vb.h"

#include <sys/stat.h>

namespace {

std::function<ProtectedFiles()>& protectedSource() {
    static std::function<ProtectedFiles()> source;
    return source;
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

// stat follows every link, so a symbolic link and a hard link both give the file they reach.
std::optional<Identity> identityOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return Identity{st.st_dev, st.st_ino};
}

// A link that leads nowhere writes where it points: follow it to the name it would create.
QString followDanglingLinks(QString path) {
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(path);
        if (!info.isSymLink() || info.exists()) {
            break;
        }
        path = info.symLinkTarget();
    }
    return path;
}

// Where a file that is not there yet would be made: its folder's real path and its name.
QString absentKey(const QString& path) {
    const QFileInfo info(followDanglingLinks(path));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') +
                           info.fileName());
}

// Tells the user and gives true when path is one of the program's own files.
bool refused(const QString& path) {
    if (!protectedSource()) {
        return false;
    }
    const ProtectedFiles files = protectedSource()();
    if (protectedTarget(path, files).isEmpty()) {
        return false;
    }
    MsgBox(QString(files.message).replace(QStringLiteral("%1"), QDir::toNativeSeparators(path)),
           vbmsg::vbOKOnly | vbmsg::vbExclamation);
    return true;
}

// Asks the program whether the chosen file is its own before Qt asks about replacing it, and keeps the
// dialog open on a refusal.
class GuardedFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        if (acceptMode() == QFileDialog::AcceptSave) {
            const QStringList chosen = selectedFiles();
            const QString path = chosen.isEmpty() ? QString() : chosen.constFirst();
            if (!path.isEmpty() && !QFileInfo(path).isDir() && refused(path)) {
                return;
            }
        }
        QFileDialog::accept();
    }
};

// Icons and type names by the name alone. The default ones come from each listed file's first bytes, and a
// folder that holds the clinic database lists the database too: opening and closing it in this process
// drops the engine's locks on it, and another program that then reads the file takes itself for its last
// user and removes the write-ahead log from under the program's open connections.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override {
        if (!info.isFile()) {
            return QFileIconProvider::type(info);
        }
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }
};

// Qt's own dialog, whose listing reads no file: a platform's dialog in this process may read them.
std::optional<QString> askFileName(QWidget* parent, const QString& title, const QString& startPath,
                                   const QString& filter, QFileDialog::AcceptMode mode) {
    NameOnlyIconProvider icons;
    // Made on the root folder, so that no folder of the program's is listed before the names-only icons
    // are in place; then taken to the start path as the static dialogs take it: a folder, or a file name
    // (a bare one in the working folder) to propose.
    GuardedFileDialog dialog(parent, title, QDir::rootPath(), filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    const DialogStart start = dialogStart(startPath);
    dialog.setDirectory(start.folder);
    if (!start.name.isEmpty()) {
        dialog.selectFile(start.name);
    }
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString path = dialog.selectedFiles().constFirst();
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

class WidgetDialogService : public DialogService {
public:
    std::optional<QString> openFileName(QWidget* parent, const QString& title, const QString& startPath,
                                        const QString& filter) override {
        return askFileName(parent, title, startPath, filter, QFileDialog::AcceptOpen);
    }
    std::optional<QString> saveFileName(QWidget* parent, const QString& title, const QString& startPath,
                                        const QString& filter) override {
        return askFileName(parent, title, startPath, filter, QFileDialog::AcceptSave);
    }
    std::optional<int32_t> color(QWidget* parent, int32_t initial) override {
        const QColor chosen = QColorDialog::getColor(vb::toQColor(initial), parent);
        return chosen.isValid() ? std::optional<int32_t>(vb::fromQColor(chosen)) : std::nullopt;
    }
    std::optional<QString> inputBox(QWidget* parent, const QString& prompt, const QString& title,
                                    const QString& proposed) override {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(parent, title.isEmpty() ? QApplication::applicationName() : title, prompt,
                                  QLineEdit::Normal, proposed, &ok);
        return ok ? std::optional<QString>(answer) : std::nullopt;
    }
};

std::unique_ptr<DialogService>& slot() {
    static std::unique_ptr<DialogService> service = std::make_unique<WidgetDialogService>();
    return service;
}

// Whatever service is installed, a program file chosen as a save target is refused and asked again: the
// program's own dialog refuses it while open, and this catches a service that does not.
class GuardedService : public DialogService {
public:
    std::optional<QString> openFileName(QWidget* parent, const QString& title, const QString& startPath,
                                        const QString& filter) override {
        return slot()->openFileName(parent, title, startPath, filter);
    }
    std::optional<QString> saveFileName(QWidget* parent, const QString& title, const QString& startPath,
                                        const QString& filter) override {
        for (;;) {
            std::optional<QString> chosen = slot()->saveFileName(parent, title, startPath, filter);
            if (!chosen || chosen->isEmpty() || !refused(*chosen)) {
                return chosen;
            }
        }
    }
    std::optional<int32_t> color(QWidget* parent, int32_t initial) override {
        return slot()->color(parent, initial);
    }
    std::optional<QString> inputBox(QWidget* parent, const QString& prompt, const QString& title,
                                    const QString& proposed) override {
        return slot()->inputBox(parent, prompt, title, proposed);
    }
};

}  // namespace

void setProtectedFilesSource(std::function<ProtectedFiles()> source) {
    protectedSource() = std::move(source);
}

QString protectedTarget(const QString& path, const ProtectedFiles& files) {
    if (path.isEmpty()) {
        return QString();
    }
    const std::optional<Identity> target = identityOf(path);
    if (target) {
        for (const QString& file : files.files) {
            if (identityOf(file) == target) {
                return file;
            }
        }
        // A file anywhere inside a folder of the program's, reached through whatever links.
        const QString real = QFileInfo(path).canonicalFilePath();
        for (const QString& folder : files.folders) {
            const std::optional<Identity> own = identityOf(folder);
            if (!own) {
                continue;
            }
            for (QDir up = QFileInfo(real).dir();;) {
                if (identityOf(up.path()) == own) {
                    return folder;
                }
                if (up.isRoot() || !up.cdUp()) {
                    break;
                }
            }
        }
        return QString();
    }
    const QString key = absentKey(path);
    for (const QString& file : files.files) {
        if (!identityOf(file) && absentKey(file) == key) {
            return file;
        }
    }
    return QString();
}

DialogStart dialogStart(const QString& startPath) {
    if (startPath.isEmpty()) {
        return {QDir::currentPath(), QString()};
    }
    const QFileInfo start(startPath);
    if (start.isDir()) {
        return {start.absoluteFilePath(), QString()};
    }
    return {start.absolutePath(), start.fileName()};
}

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

DialogService& dialogService() {
    static GuardedService guarded;
    return guarded;
}

std::unique_ptr<DialogService> setDialogService(std::unique_ptr<DialogService> service) {
    auto previous = std::move(slot());
    slot() = service ? std::move(service) : std::make_unique<WidgetDialogService>();
    return previous;
}
