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
#include <QRegularExpression>
#include <QStandardPaths>

#include "platform/msgbox.h"
#include "platform/vb.h"

namespace {

// Tells the user and gives true when path is one of the program's own files.
bool refused(const QString& path) {
    const std::optional<QString> refusal = programFileRefusal(path);
    if (refusal) {
        MsgBox(*refusal, vbmsg::vbOKOnly | vbmsg::vbExclamation);
    }
    return refusal.has_value();
}

// The extension of a save dialog's kind of file: the first pattern of its first filter ("pdf" for
// "PDF (*.pdf);;All (*)"); none when that filter has no extension.
QString kindSuffix(const QString& filter) {
    static const QRegularExpression firstPattern(QStringLiteral("^[^(;]*\\(\\s*\\*\\.(\\w+)[\\s)]"));
    return firstPattern.match(filter).captured(1);
}

std::function<QString()>& replaceQuestion() {
    static std::function<QString()> source;
    return source;
}

// Whether the user lets the save replace the file there. No is the default: Enter keeps the file.
bool replaceAllowed(const QString& path) {
    const std::function<QString()>& source = replaceQuestion();
    QString question = source ? source() : QString();
    if (question.isEmpty()) {
        question = QFileDialog::tr("%1 already exists.\nDo you want to replace it?");
    }
    return MsgBox(question.replace(QStringLiteral("%1"), QFileInfo(path).fileName()),
                  vbmsg::vbYesNo | vbmsg::vbExclamation | vbmsg::vbDefaultButton2) == vbmsg::vbYes;
}

// Asks the program whether the chosen file is its own, then the user whether to replace a file that is
// there, and keeps the dialog open on a refusal or a No. The name is judged as it will be saved, with the
// extension of its kind already added.
class GuardedFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        if (acceptMode() == QFileDialog::AcceptSave) {
            const QStringList chosen = selectedFiles();
            const QString path = chosen.isEmpty() ? QString() : chosen.constFirst();
            const QFileInfo target(path);
            if (!path.isEmpty() && !target.isDir() &&
                (refused(path) || (target.exists() && !replaceAllowed(path)))) {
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
    if (mode == QFileDialog::AcceptSave) {
        // Asked by the program itself, in its own words.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setDefaultSuffix(kindSuffix(filter));
    }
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

QString withKindSuffix(const QString& path, const QString& filter) {
    const QString suffix = kindSuffix(filter);
    const QFileInfo info(path);
    if (suffix.isEmpty() || info.isDir() || info.fileName().contains(QLatin1Char('.'))) {
        return path;
    }
    return path + QLatin1Char('.') + suffix;
}

void setReplaceQuestionSource(std::function<QString()> source) {
    replaceQuestion() = std::move(source);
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
