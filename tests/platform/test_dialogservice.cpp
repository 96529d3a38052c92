#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <string>

#include "platform/dialogservice.h"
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
