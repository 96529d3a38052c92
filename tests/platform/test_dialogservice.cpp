#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <string>

#include "platform/dialogservice.h"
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
    const QByteArray before = contents(db());
    const ino_t inode = inodeOf(db());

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
