/*
 * Exercises a handle that is bound to one folder and replaces or removes files inside it without
 * following links. Each test gets a new temporary tree: the folder real with a subfolder sub, the
 * folder outside holding a victim file, and a link to real. The tests act through the handle, then
 * inspect the disk by path to see what changed and what stayed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/folderhandle.h"
#include "platform/vberror.h"

namespace {

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(root()).mkpath("real/sub"));
        ASSERT_TRUE(QDir(root()).mkpath("outside"));
        write(path("outside/victim.txt"), "victim\n");
        ASSERT_TRUE(QFile::link(path("real"), path("link")));
    }

    // Canonical because the temporary folder may itself lie behind a link, and a handle refuses a
    // path that contains one.
    QString root() const { return QFileInfo(dir.path()).canonicalFilePath(); }
    QString path(const QString& name) const { return root() + QLatin1Char('/') + name; }
    static void write(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The marker text keeps a missing file from passing for an empty one.
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    // Hidden and System are included so that a leftover dot file or a dangling link would also
    // show up.
    QStringList entries(const QString& name) const {
        return QDir(path(name))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(Folder, OpensOnlyAnAbsolutePathWithoutLinks) {
    EXPECT_NO_THROW(FolderHandle(path("real")));
    EXPECT_NO_THROW(FolderHandle(path("real/sub/")));
    for (const QString& bad :
         {path("link"), path("link/sub"), path("real/../real"), path("real/./sub"), path("missing"),
          path("outside/victim.txt"), QStringLiteral("real"), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        try {
            FolderHandle folder(bad);
            ADD_FAILURE() << "opened";
        } catch (const VbError& e) {
            // The message has to begin with the rejected path, so for the null string it begins
            // with ": ".
            EXPECT_TRUE(e.description().startsWith(bad + ": ")) << e.description().toStdString();
        }
    }
}

TEST_F(Folder, ReplacingAFileReplacesALinkInsteadOfWritingThroughIt) {
    ASSERT_TRUE(QFile::link(path("outside/victim.txt"), path("real/result.txt")));
    const FolderHandle folder(path("real"));
    folder.replaceFile("result.txt", "new\r\n");
    EXPECT_FALSE(QFileInfo(path("real/result.txt")).isSymLink());
    EXPECT_EQ(read(path("real/result.txt")), "new\r\n");
    EXPECT_EQ(read(path("outside/victim.txt")), "victim\n");

    folder.replaceFile("result.txt", "newer\r\n");
    EXPECT_EQ(read(path("real/result.txt")), "newer\r\n");
    // The exact listing also proves that neither replacement left a temporary file behind.
    EXPECT_EQ(entries("real"), (QStringList{"result.txt", "sub"}));
}

TEST_F(Folder, OpenFolderStaysTheSameWhenALinkTakesItsPlace) {
    const FolderHandle folder(path("real"));
    // The handle is opened before the swap, so a later lookup of "real" by name would land in
    // outside and fail the checks below.
    ASSERT_TRUE(QDir(root()).rename("real", "moved"));
    ASSERT_TRUE(QFile::link(path("outside"), path("real")));
    folder.replaceFile("result.txt", "new\r\n");
    folder.removeFiles();
    EXPECT_EQ(entries("outside"), QStringList{"victim.txt"});
    EXPECT_EQ(entries("moved"), QStringList{"sub"});
}

TEST_F(Folder, FailedReplacementLeavesNoTemporaryFile) {
    ASSERT_TRUE(QDir(path("real/sub")).mkpath("inner"));
    const FolderHandle folder(path("real"));
    // One name is taken by a non-empty folder; the others are not plain names of an entry in this
    // folder.
    for (const char* name : {"sub", "", ".", "..", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(folder.replaceFile(QString::fromLatin1(name), "new\r\n"), VbError);
        EXPECT_EQ(entries("real"), QStringList{"sub"});
    }
}

TEST_F(Folder, RemovesFilesAndLinksButNoFolderAndNothingALinkPointsTo) {
    write(path("real/a.txt"), "a");
    write(path("real/.hidden"), "h");
    // A file one level down shows that the removal does not descend into sub.
    write(path("real/sub/keep.txt"), "k");
    ASSERT_TRUE(QFile::link(path("outside/victim.txt"), path("real/victim.txt")));
    ASSERT_TRUE(QFile::link(path("outside"), path("real/outside")));
    FolderHandle(path("real")).removeFiles();
    EXPECT_EQ(entries("real"), QStringList{"sub"});
    EXPECT_EQ(entries("real/sub"), QStringList{"keep.txt"});
    EXPECT_EQ(entries("outside"), QStringList{"victim.txt"});
}
