#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformdialoghelper.h>
#include <QtGui/qpa/qplatformtheme.h>

#include "platform/dialogservice.h"
#include "platform/documentfile.h"
#include "platform/vberror.h"
#include "support/fileevents.h"
#include "support/folderstate.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/scopedhome.h"
#include "support/scriptedmodals.h"

// A dialog for the user's own files opens in the documents folder, or in the home folder where there is
// none; a folder is never proposed as a file name.
TEST(DialogService, TheDocumentsDialogOpensInAFolderThatExistsWithNoNameProposed) {
    for (const bool withDocuments : {true, false}) {
        SCOPED_TRACE(withDocuments ? "documents" : "no documents");
        const ScopedHome home(withDocuments);
        const QString expected = withDocuments ? home.documents() : home.path();
        EXPECT_EQ(documentsFolder(), expected);
        const QString exercises = QDir(documentsFolder()).filePath(QStringLiteral("Brisvue.ini"));
        for (const auto& [start, name] :
             {std::pair{documentsFolder(), QString()}, std::pair{exercises, QStringLiteral("Brisvue.ini")}}) {
            SCOPED_TRACE(start.toStdString());
            EXPECT_EQ(dialogStart(start).folder, expected);
            EXPECT_EQ(dialogStart(start).name, name);

            // The real dialog, as it opens.
            ScriptedModals modals;
            QString shownFolder;
            QString shownName = QStringLiteral("?");
            modals.then([&](QDialog* d) {
                if (auto* files = qobject_cast<QFileDialog*>(d)) {
                    shownFolder = files->directory().absolutePath();
                    if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                        shownName = edit->text();
                    }
                }
                d->reject();
            });
            EXPECT_EQ(dialogService().saveFileName(nullptr, QString(), start, QStringLiteral("All (*)")),
                      std::nullopt);
            EXPECT_EQ(shownFolder, expected);
            EXPECT_EQ(shownName, name);
        }
    }
}

// The start path read as the dialogs read it: a folder, a file in its folder, a bare name in the working
// folder.
TEST(DialogService, TheStartPathGivesTheFolderAndTheProposedName) {
    const ScopedHome home(false);
    const QString missing = QDir(home.path()).filePath(QStringLiteral("Documents"));
    const struct {
        QString start;
        QString folder;
        QString name;
    } cases[] = {
        {QString(), QDir::currentPath(), QString()},
        {home.path(), home.path(), QString()},
        {QDir(home.path()).filePath(QStringLiteral("report.pdf")), home.path(), QStringLiteral("report.pdf")},
        {QStringLiteral("Brisvue.ini"), QDir::currentPath(), QStringLiteral("Brisvue.ini")},
        // A folder that is not there is a name to propose: why the documents dialog must not start there.
        {missing, home.path(), QStringLiteral("Documents")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        EXPECT_EQ(dialogStart(c.start).folder, c.folder);
        EXPECT_EQ(dialogStart(c.start).name, c.name);
    }
}

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A clinic folder, a program folder with its INI and fonts, and the user's documents beside them.
class ProgramFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path();
        for (const char* folder : {"clinic", "program", "program/fonts", "documents"}) {
            ASSERT_TRUE(QDir(root_).mkpath(QLatin1String(folder)));
        }
        writeFile(db(), QByteArray("SQLite format 3\0clinic records", 31));
        writeFile(path("program/veltrix.ini"), "[APP]\nDB_NAME=VELTRIX.db\n");
        writeFile(path("program/fonts/optotypes.ttf"), "font");
        setProtectedFilesSource([this] {
            ProtectedFiles own;
            for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
                own.files << db() + QLatin1String(suffix);
            }
            own.files << path("program/veltrix.ini");
            own.folders << path("program");
            own.message = QStringLiteral("Program file: %1");
            return own;
        });
    }
    void TearDown() override { setProtectedFilesSource(nullptr); }

    QString path(const char* relative) const { return QDir(root_).filePath(QLatin1String(relative)); }
    QString db() const { return path("clinic/VELTRIX.db"); }

    QTemporaryDir dir_;
    QString root_;
};

}  // namespace

// The real save dialog refuses each of the program's own files, however reached, says so and stays open;
// the file is not touched; an ordinary new name is then accepted.
TEST_F(ProgramFilesTest, TheSaveDialogRefusesTheProgramsOwnFilesAndStaysOpen) {
    ASSERT_EQ(::symlink(QFile::encodeName(db()).constData(),
                        QFile::encodeName(path("documents/records.xlsx")).constData()),
              0);
    ASSERT_EQ(::link(QFile::encodeName(db()).constData(),
                     QFile::encodeName(path("documents/hard.xlsx")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(path("clinic")).constData(),
                        QFile::encodeName(path("documents/clinic")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(db() + QStringLiteral("-shm")).constData(),
                        QFile::encodeName(path("documents/dangling.pdf")).constData()),
              0);
    makeLink(path("program"), path("documents/program"));
    const QByteArray before = contents(db());
    const ino_t inode = inodeOf(db());
    const std::string programListing = folderState(path("program"));

    for (const bool walExists : {false, true}) {
        SCOPED_TRACE(walExists ? "log present" : "log absent");
        if (walExists) {
            writeFile(db() + QStringLiteral("-wal"), "log");
        }
        const QString refusedTargets[] = {
            db(),
            db() + QStringLiteral("-wal"),
            path("documents/records.xlsx"),
            path("documents/hard.xlsx"),
            path("documents/clinic/VELTRIX.db-journal"),
            path("documents/dangling.pdf"),
            path("program/veltrix.ini"),
            path("program/fonts/optotypes.ttf"),
            path("program/new.xlsx"),
            path("documents/program/fonts/new.xlsx"),
        };
        const QString accepted = path("documents/export.xlsx");

        ScopedRecordingMsgBox box;
        ScriptedModals modals;
        std::vector<QString> stayedOpen;
        modals.then([&](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(files && edit);
            // As a person does: go to the folder, pick or type the name.
            const auto type = [&](const QString& target) {
                files->setDirectory(QFileInfo(target).path());
                files->selectFile(QFileInfo(target).fileName());
                EXPECT_EQ(edit->text(), QFileInfo(target).fileName());
            };
            // Qt's own "replace?" question, should it come, answered No.
            const auto press = [d] {
                QTimer::singleShot(0, d, [d] {
                    auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    if (other && other != d) {
                        other->reject();
                    }
                });
                d->accept();
            };
            for (const QString& target : refusedTargets) {
                type(target);
                press();
                if (d->isVisible()) {
                    stayedOpen.push_back(target);
                }
            }
            type(accepted);
            press();
        });
        const std::optional<QString> chosen = dialogService().saveFileName(
            nullptr, QString(), path("documents"), QStringLiteral("Workbooks (*.xlsx);;All (*)"));

        EXPECT_EQ(chosen, std::optional<QString>(accepted));
        EXPECT_EQ(stayedOpen, std::vector<QString>(std::begin(refusedTargets), std::end(refusedTargets)));
        ASSERT_EQ(box->shown().size(), std::size(refusedTargets));
        for (size_t i = 0; i < std::size(refusedTargets); ++i) {
            EXPECT_EQ(box->shown()[i].prompt.toStdString(),
                      ("Program file: " + QDir::toNativeSeparators(refusedTargets[i])).toStdString());
        }
        EXPECT_EQ(contents(db()), before);
        EXPECT_EQ(inodeOf(db()), inode);
        EXPECT_EQ(QFileInfo::exists(db() + QStringLiteral("-wal")), walExists);
        EXPECT_FALSE(QFileInfo::exists(db() + QStringLiteral("-shm")));
        EXPECT_EQ(folderState(path("program")), programListing);
    }
}

// A service that does not refuse them itself is asked again: the program file never reaches the caller.
TEST_F(ProgramFilesTest, AnyServiceIsAskedAgainWhenItGivesAProgramFile) {
    auto service = std::make_unique<RecordingDialogs>();
    service->files = {db(), path("program/veltrix.ini"), path("documents/report.pdf")};
    auto previous = setDialogService(std::move(service));
    ScopedRecordingMsgBox box;
    EXPECT_EQ(dialogService().saveFileName(nullptr, QString(), QString(), QString()),
              std::optional<QString>(path("documents/report.pdf")));
    EXPECT_EQ(box->shown().size(), 2u);
    setDialogService(std::move(previous));
}

namespace {

// A document written as each kind of writer writes one: into a new file the writer made beside the target
// and hands over, or as bytes the writer places itself. The refusal's message; empty when written.
std::string writeDocument(bool handedOver, const QString& target, const QByteArray& bytes) {
    try {
        if (!handedOver) {
            EXPECT_EQ(documentfile::replace(target, bytes), std::nullopt);
            return std::string();
        }
        const QFileInfo info(target);
        const QString partial = QDir(info.absolutePath()).filePath("." + info.fileName() + ".part");
        const int fd = ::open(QFile::encodeName(partial).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << partial.toStdString();
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        std::optional<QString> failure;
        try {
            failure = documentfile::finish(fd, partial, target);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        EXPECT_EQ(failure, std::nullopt);
        return std::string();
    } catch (const VbError& e) {
        return e.description().toStdString();
    }
}

}  // namespace

// Whatever path reaches a writer, past any dialog, a document never takes the place of a program file nor
// lands in the program folder, through whatever links: refused with the message before anything is
// renamed, and nothing is left behind. An ordinary target is written.
TEST_F(ProgramFilesTest, ADocumentNeverTakesTheProgramsOwnFiles) {
    makeLink(db(), path("documents/Rossi.pdf"));
    ASSERT_EQ(::link(QFile::encodeName(db()).constData(),
                     QFile::encodeName(path("documents/hard.pdf")).constData()),
              0);
    makeLink(path("clinic"), path("documents/clinic"));
    makeLink(path("program"), path("documents/program"));
    makeLink(db() + "-shm", path("documents/log.pdf"));
    makeLink(path("program/fonts/optotypes.ttf"), path("documents/font.pdf"));
    makeLink(path("program/fonts/new.ttf"), path("documents/newfont.pdf"));
    makeLink(path("documents/away.pdf"), path("program/away.pdf"));
    const struct {
        const char* name;
        const char* target;
    } cases[] = {
        {"a link to the clinic file", "documents/Rossi.pdf"},
        {"a hard link to the clinic file", "documents/hard.pdf"},
        {"the log through a linked folder", "documents/clinic/VELTRIX.db-wal"},
        {"a link to the log not made yet", "documents/log.pdf"},
        {"a link to a file of the program folder", "documents/font.pdf"},
        {"a link to a name not made yet in the program folder", "documents/newfont.pdf"},
        {"a new file in the program folder", "program/new.pdf"},
        {"a new file in the program folder through a linked folder", "documents/program/fonts/new.pdf"},
        // A rename onto it replaces the link, in the program folder.
        {"a link in the program folder that leads out to a name not made yet", "program/away.pdf"},
    };
    // The clinic file byte for byte with its inode, and nothing added or left in any folder.
    const std::string folders[] = {folderState(path("clinic")), folderState(path("program")),
                                   folderState(path("documents"))};

    for (const bool handedOver : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(handedOver ? "handed over: " : "placed: ") + c.name);
            const QString target = path(c.target);
            EXPECT_EQ(writeDocument(handedOver, target, "%PDF-1.4 report"),
                      "Program file: " + QDir::toNativeSeparators(target).toStdString());
            EXPECT_EQ(folderState(path("clinic")), folders[0]);
            EXPECT_EQ(folderState(path("program")), folders[1]);
            EXPECT_EQ(folderState(path("documents")), folders[2]);
        }
    }
    for (const bool handedOver : {false, true}) {
        const QString ordinary = path(handedOver ? "documents/handed.pdf" : "documents/placed.pdf");
        EXPECT_EQ(writeDocument(handedOver, ordinary, "%PDF-1.4 report"), "");
        EXPECT_EQ(contents(ordinary), "%PDF-1.4 report");
    }
}

// A name not there yet in the program folder replaces nothing: the user reads that documents are not kept
// there, however the name reaches the folder. A file that is there, a link there, and a program file
// elsewhere keep the message that it cannot be replaced.
TEST_F(ProgramFilesTest, ANewNameInTheProgramFolderIsToldDocumentsAreNotKeptThere) {
    setProtectedFilesSource([this] {
        ProtectedFiles own;
        for (const char* suffix : {"", "-wal"}) {
            own.files << db() + QLatin1String(suffix);
        }
        own.folders << path("program");
        own.message = QStringLiteral("Program file: %1");
        own.newInFolderMessage = QStringLiteral("Not in the program folder: %1");
        return own;
    });
    makeLink(path("program"), path("documents/program"));
    makeLink(path("program/fonts/new.ttf"), path("documents/newfont.pdf"));
    makeLink(path("documents/away.pdf"), path("program/away.pdf"));
    const struct {
        const char* name;
        const char* target;
        const char* message;
    } cases[] = {
        {"a new file in the program folder", "program/new.xlsx", "Not in the program folder: "},
        {"a new file in a folder of the program folder", "program/fonts/new.xlsx",
         "Not in the program folder: "},
        {"a new file through a linked folder", "documents/program/new.xlsx", "Not in the program folder: "},
        {"a link to a name not made yet in the program folder", "documents/newfont.pdf",
         "Not in the program folder: "},
        {"a file of the program folder", "program/fonts/optotypes.ttf", "Program file: "},
        {"the INI through a linked folder", "documents/program/veltrix.ini", "Program file: "},
        {"a link in the program folder that leads out", "program/away.pdf", "Program file: "},
        {"the clinic file's log not made yet", "clinic/VELTRIX.db-wal", "Program file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = std::make_unique<RecordingDialogs>();
        service->files = {path(c.target), path("documents/export.xlsx")};
        auto previous = setDialogService(std::move(service));
        ScopedRecordingMsgBox box;
        EXPECT_EQ(dialogService().saveFileName(nullptr, QString(), path("documents"), QString()),
                  std::optional<QString>(path("documents/export.xlsx")));
        setDialogService(std::move(previous));
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt.toStdString(),
                  c.message + QDir::toNativeSeparators(path(c.target)).toStdString());
    }
}

namespace {

// The first bytes of the file, as a desktop reads them to tell a file's kind.
void sniff(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        file.read(16);
    }
}

// A desktop's own file dialog in this process: it reads each file of the folder it is taken to.
class ReadingFileDialog : public QPlatformFileDialogHelper {
public:
    void exec() override {}
    bool show(Qt::WindowFlags, Qt::WindowModality, QWindow*) override {
        list();
        return true;
    }
    void hide() override {}
    bool defaultNameFilterDisables() const override { return false; }
    void setDirectory(const QUrl& directory) override {
        directory_ = directory;
        list();
    }
    QUrl directory() const override { return directory_; }
    void selectFile(const QUrl&) override {}
    QList<QUrl> selectedFiles() const override { return {}; }
    void setFilter() override {}
    void selectNameFilter(const QString&) override {}
    QString selectedNameFilter() const override { return {}; }

private:
    void list() const {
        const QDir folder(directory_.toLocalFile());
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
            sniff(file.filePath());
        }
    }

    QUrl directory_;
};

// The platform's theme as a desktop theme of that kind changes it: file icons from each file's first bytes
// and a file dialog of its own. The program's theme while it lives.
class ReadingTheme : public QPlatformTheme {
public:
    ReadingTheme() : platform_(QGuiApplicationPrivate::platform_theme) {
        QGuiApplicationPrivate::platform_theme = this;
    }
    ~ReadingTheme() override { QGuiApplicationPrivate::platform_theme = platform_; }
    ReadingTheme(const ReadingTheme&) = delete;
    ReadingTheme& operator=(const ReadingTheme&) = delete;

    QIcon fileIcon(const QFileInfo& info, IconOptions) const override {
        sniff(info.absoluteFilePath());
        return QIcon();
    }
    bool usePlatformNativeDialog(DialogType type) const override { return type == FileDialog; }
    QPlatformDialogHelper* createPlatformDialogHelper(DialogType type) const override {
        return type == FileDialog ? new ReadingFileDialog : nullptr;
    }

    QVariant themeHint(ThemeHint hint) const override {
        return platform_ ? platform_->themeHint(hint) : QPlatformTheme::themeHint(hint);
    }
    const QPalette* palette(Palette type) const override {
        return platform_ ? platform_->palette(type) : QPlatformTheme::palette(type);
    }
    const QFont* font(Font type) const override {
        return platform_ ? platform_->font(type) : QPlatformTheme::font(type);
    }
    QPixmap standardPixmap(StandardPixmap sp, const QSizeF& size) const override {
        return platform_ ? platform_->standardPixmap(sp, size) : QPlatformTheme::standardPixmap(sp, size);
    }

private:
    QPlatformTheme* platform_;
};

}  // namespace

// Listing the clinic folder, the program's file dialog opens neither the clinic file nor its -wal and
// -shm: opening and closing them in this process would drop the engine's locks on the file. So under the
// platform's theme and under a desktop theme whose icons and own dialog read the files.
TEST_F(ProgramFilesTest, ListingTheClinicFolderOpensNeitherTheClinicFileNorItsCompanions) {
    const QString clinic = QFileInfo(db()).absolutePath();
    const QString companions[] = {db(), db() + QStringLiteral("-wal"), db() + QStringLiteral("-shm")};
    writeFile(companions[1], QByteArray("\x37\x7f\x06\x82 write-ahead log", 20));
    writeFile(companions[2], QByteArray(32, '\0'));
    const struct {
        const char* name;
        bool save;
        QString start;
    } dialogs[] = {
        {"open dialog on the clinic folder", false, clinic},
        {"save dialog on the clinic folder", true, clinic},
        // As the options window proposes the clinic file in use.
        {"open dialog proposing the clinic file", false, db()},
    };
    for (const bool readingTheme : {false, true}) {
        std::optional<ReadingTheme> theme;
        if (readingTheme) {
            theme.emplace();
        }
        for (const auto& dialog : dialogs) {
            SCOPED_TRACE(std::string(readingTheme ? "reading theme, " : "platform's theme, ") + dialog.name);
            std::vector<std::unique_ptr<FileEvents>> events;
            for (const QString& file : companions) {
                events.push_back(std::make_unique<FileEvents>(file));
            }
            ScriptedModals modals;
            bool listed = false;
            modals.then([&](QDialog* d) {
                auto* model = d->findChild<QFileSystemModel*>();
                ASSERT_NE(model, nullptr);
                // Until every file has its type name and icon, as the view shows them.
                listed = QTest::qWaitFor(
                    [&] {
                        for (const QString& file : companions) {
                            if (model->type(model->index(file)).isEmpty()) {
                                return false;
                            }
                        }
                        return true;
                    },
                    20000);
                for (const QString& file : companions) {
                    model->fileIcon(model->index(file));
                }
                d->grab();
                QCoreApplication::processEvents();
                d->reject();
            });
            const std::optional<QString> chosen =
                dialog.save ? dialogService().saveFileName(nullptr, QString(), dialog.start, QString())
                            : dialogService().openFileName(nullptr, QString(), dialog.start, QString());
            EXPECT_EQ(chosen, std::nullopt);
            EXPECT_TRUE(listed);
            for (size_t i = 0; i < events.size(); ++i) {
                EXPECT_EQ(events[i]->opens(), 0) << companions[i].toStdString();
            }
        }
    }
    // The watch sees an open made in this process.
    FileEvents events(db());
    sniff(db());
    EXPECT_EQ(events.opens(), 1);
}

// The save dialog names the file as it will be written, with the extension of its kind when typed without
// one, before it asks whether a file there may be replaced: the question comes whenever that file is there,
// in the program's words, and No keeps the dialog open. Any other service's name is read the same way.
TEST(DialogService, TheSaveDialogAddsItsKindsExtensionBeforeAskingToReplace) {
    const QTemporaryDir dir;
    const auto at = [&](const char* name) { return QDir(dir.path()).filePath(QLatin1String(name)); };
    writeFile(at("elenco.pdf"), "old");
    writeFile(at("elenco"), "old");
    writeFile(at("elenco.v2"), "old");
    const QString pdf = QStringLiteral("PDF (*.pdf);;All (*)");
    const struct {
        const char* name;
        QString filter;
        const char* typed;
        const char* saved;
        bool asked;
    } cases[] = {
        {"typed without the extension, the file there", pdf, "elenco", "elenco.pdf", true},
        {"typed with the extension, the file there", pdf, "elenco.pdf", "elenco.pdf", true},
        {"typed without the extension, a new name", pdf, "nuovo", "nuovo.pdf", false},
        {"another extension is kept", pdf, "elenco.v2", "elenco.v2", true},
        {"a filter without an extension adds none", QStringLiteral("All (*)"), "elenco", "elenco", true},
        {"the extension of the first filter only", QStringLiteral("Exercises (*.ini)"), "nuovo", "nuovo.ini",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingMsgBox box;
        setReplaceQuestionSource([] { return QStringLiteral("Replace %1?"); });
        ScriptedModals modals;
        bool stayedOpen = false;
        modals.then([&](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            // Where a person types: the dialog active, the name box with the focus.
            QApplication::setActiveWindow(d);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QLatin1String(c.typed));
            // Asked first answered No, then Yes.
            box->answer(vbmsg::vbNo);
            QTest::keyClick(edit, Qt::Key_Return);
            stayedOpen = d->isVisible();
            box->answer(vbmsg::vbYes);
            if (stayedOpen) {
                QTest::keyClick(edit, Qt::Key_Return);
            }
        });
        const std::optional<QString> chosen =
            dialogService().saveFileName(nullptr, QString(), dir.path(), c.filter);
        setReplaceQuestionSource(nullptr);
        EXPECT_EQ(chosen, std::optional<QString>(at(c.saved)));
        EXPECT_EQ(stayedOpen, c.asked);
        EXPECT_EQ(box->prompts(), c.asked
                                      ? std::vector<std::string>(2, "Replace " + std::string(c.saved) + "?")
                                      : std::vector<std::string>{});
        EXPECT_EQ(withKindSuffix(at(c.typed), c.filter), at(c.saved));
    }
}
