#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "lowvision/cbrisvueini.h"
#include "lowvision/cesercizi.h"
#include "platform/msgbox.h"
#include "support/databasefixture.h"
#include "support/filemodes.h"
#include "support/folderstate.h"
#include "support/recordingmsgbox.h"
#include "support/scopedprogramfiles.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray golden(const char* name) {
    return readAll(QStringLiteral(VELTRIX_TEST_DATA_DIR "/exercises/") + QLatin1String(name));
}

// Every byte value once: a copy that decoded or re-encoded the text would change some.
QByteArray everyByte() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.append(char(b));
    }
    return bytes;
}

// The file's inode: a file replaced by another under its name has a new one.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The word lists in a folder of their own: two of the Italian lists in code page 1252, a Turkish one in
// 1254, and a text whose name holds backslashes, as a name from another system would.
class ExerciseFile : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        gAppOptions = std::make_unique<CAppOptions>();
        gAppOptions->setLanguageId(1);
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("brisvuedata")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
        for (const auto& [name, bytes] : lists) {
            ASSERT_TRUE(writeAll(words(name), bytes));
        }
    }
    void TearDown() override {
        gAppOptions.reset();
        DatabaseTest::TearDown();
    }

    QString words(const QString& name) const { return dir.path() + QStringLiteral("/brisvuedata/") + name; }
    QString out(const QString& name) const { return dir.path() + QStringLiteral("/out/") + name; }

    // The three exercises of the golden file: defaults but for the text, a fully set one whose text's name
    // and description hold backslashes, and one whose description holds a "/".
    std::shared_ptr<CEsercizi> threeExercises() const {
        auto set = std::make_shared<CEsercizi>();
        auto e = set->add();
        e->setFileName(words(QStringLiteral("IT_parole4l.txt")));
        e->setDescription(QStringLiteral("Prova zero"));
        e = set->add();
        e->setFileName(words(QStringLiteral("old\\lists\\TR_3_letters.txt")));
        e->setDescription(QString::fromUtf8("C:\\liste\\perché è così €"));
        e->setBackColor(-1);
        e->setFontName(QStringLiteral("Times New Roman"));
        e->setFontSize(12);
        e->setFontColor(255);
        e->setRip(20);
        e->setNumDays(7);
        e->setAcc(120);
        e->setSpegn(80);
        e->setDurata(15);
        e = set->add();
        e->setFileName(words(QStringLiteral("EN_4_letters1.txt")));
        e->setDescription(QStringLiteral("4/6 letters"));
        return set;
    }

    bool save(const QString& target, int32_t numEx, std::shared_ptr<CEsercizi> set, int32_t check = 0) {
        CBrisvueIni writer;
        writer.setNumEx(numEx);
        writer.setIniFileName(QFileInfo(target).fileName());
        writer.setIniFullPathFileName(target);
        writer.setObjEsercizi(std::move(set));
        writer.setCheckWordEnabled(check);
        return writer.SaveINI();
    }

    QTemporaryDir dir;
    ScopedRecordingMsgBox box;
    const std::vector<std::pair<QString, QByteArray>> lists = {
        {QStringLiteral("IT_parole4l.txt"), QByteArray("casa\r\nper\xF2\r\ncos\xEC\r\n")},
        {QStringLiteral("IT_parole4ln2.txt"), everyByte()},
        {QStringLiteral("EN_4_letters1.txt"), QByteArray("book\r\nlamp\r\n")},
        {QStringLiteral("old\\lists\\TR_3_letters.txt"), QByteArray("a\xF0\x61\xE7\r\n\xFE\x65ker\r\n")},
    };
};

}  // namespace

// The files byte for byte: the header with its plain values, the filled sections scrambled, the rest with
// empty keys; the texts copied beside the file under their bare names, unchanged.
TEST_F(ExerciseFile, WrittenAsTheGoldenFilesWithTheTextsBesideThem) {
    auto twelve = std::make_shared<CEsercizi>();
    const QString names[] = {"IT_parole4l.txt", "IT_parole4ln2.txt", "IT_parole4ln3.txt",
                             "IT_parole6l.txt", "IT_parole6ln2.txt", "IT_parole6ln3.txt"};
    for (const QString& name : names) {
        if (!QFile::exists(words(name))) {
            ASSERT_TRUE(writeAll(words(name), name.toLatin1()));
        }
    }
    for (int i = 0; i < 12; ++i) {
        auto e = twelve->add();
        e->setFileName(words(names[i % 6]));
        e->setDescription(QStringLiteral("Esercizio %1").arg(i + 1));
    }
    const struct {
        const char* golden;
        int32_t numEx;
        std::shared_ptr<CEsercizi> set;
        int32_t language;
        int32_t check;
        QStringList copies;
    } cases[] = {
        {"none.ini", 0, std::make_shared<CEsercizi>(), 1, 0, {}},
        {"none.ini", 0, nullptr, 1, 0, {}},
        {"three.ini",
         3,
         threeExercises(),
         2,
         1,
         {"IT_parole4l.txt", "TR_3_letters.txt", "EN_4_letters1.txt"}},
        {"twelve.ini", 12, twelve, 1, 0, QStringList(std::begin(names), std::end(names))},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.golden);
        QTemporaryDir target;
        gAppOptions->setLanguageId(k.language);
        const QString file = target.path() + QStringLiteral("/Brisvue.ini");
        EXPECT_TRUE(save(file, k.numEx, k.set, k.check));
        EXPECT_TRUE(box->shown().empty());
        EXPECT_EQ(readAll(file), golden(k.golden));
        QStringList made = QDir(target.path()).entryList(QDir::Files, QDir::Name);
        made.removeOne(QStringLiteral("Brisvue.ini"));
        QStringList expected = k.copies;
        expected.sort();
        EXPECT_EQ(made, expected);
        for (int32_t i = 1; i <= k.numEx; ++i) {
            const QString source = k.set->item(i)->FileName();
            const QString name = source.mid(source.lastIndexOf(QLatin1Char('\\')) + 1).section(u'/', -1);
            EXPECT_EQ(readAll(target.path() + QLatin1Char('/') + name), readAll(source))
                << name.toStdString();
        }
    }
}

// A copy replaces a file of its name; one onto itself, when the file is saved among the word lists, is
// skipped and leaves the list as it was.
TEST_F(ExerciseFile, CopiesReplaceAndNeverOverwriteTheirOwnSource) {
    ASSERT_TRUE(writeAll(out(QStringLiteral("IT_parole4l.txt")), QByteArray("older and longer text\r\n")));
    EXPECT_TRUE(save(out(QStringLiteral("Brisvue.ini")), 3, threeExercises()));
    EXPECT_EQ(readAll(out(QStringLiteral("IT_parole4l.txt"))), lists[0].second);

    std::vector<ino_t> inodes;
    for (const auto& entry : lists) {
        inodes.push_back(inodeOf(words(entry.first)));
        ASSERT_NE(inodes.back(), 0u);
    }
    EXPECT_TRUE(save(words(QStringLiteral("Brisvue.ini")), 3, threeExercises(), 1));
    EXPECT_TRUE(box->shown().empty());
    gAppOptions->setLanguageId(2);
    EXPECT_TRUE(save(words(QStringLiteral("Brisvue.ini")), 3, threeExercises(), 1));
    EXPECT_EQ(readAll(words(QStringLiteral("Brisvue.ini"))), golden("three.ini"));
    for (size_t i = 0; i < lists.size(); ++i) {
        EXPECT_EQ(readAll(words(lists[i].first)), lists[i].second) << lists[i].first.toStdString();
        EXPECT_EQ(inodeOf(words(lists[i].first)), inodes[i]) << lists[i].first.toStdString();
    }
    // The Turkish list's bare name is a new file beside the one whose name holds the backslashes.
    EXPECT_EQ(readAll(words(QStringLiteral("TR_3_letters.txt"))), lists[3].second);
}

// A value that cannot be scrambled into the file refuses the whole save with one message naming the
// exercise and the key: no file is made, an existing one stays, and nothing is copied.
TEST_F(ExerciseFile, UnencodableValueRefusesTheSave) {
    const struct {
        const char* what;
        void (*spoil)(CEsercizio&);
        const char* key;
    } cases[] = {
        {"name outside the code page", [](CEsercizio& e) { e.setFileName(QString::fromUtf8("/x/ağaç.txt")); },
         "A"},
        {"description beyond the shift", [](CEsercizio& e) { e.setDescription(QString::fromUtf8("più")); },
         "B"},
        {"font outside the code page", [](CEsercizio& e) { e.setFontName(QString::fromUtf8("Ωmega")); }, "D"},
        {"description that would end its line", [](CEsercizio& e) { e.setDescription(QString(QChar(3))); },
         "B"},
        {"description that would break its line", [](CEsercizio& e) { e.setDescription(QString(QChar(6))); },
         "B"},
    };
    ASSERT_TRUE(writeAll(out(QStringLiteral("Kept.ini")), QByteArray("[BRISVUE]\r\n")));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        box->clear();
        auto set = threeExercises();
        k.spoil(*set->item(2));
        for (const char* name : {"Brisvue.ini", "Kept.ini"}) {
            EXPECT_FALSE(save(out(QLatin1String(name)), 3, set));
        }
        ASSERT_EQ(box->shown().size(), 2u);
        EXPECT_EQ(box->shown()[0].prompt,
                  QStringLiteral("ES N° 2 : ") + GetLabel(1462) + QLatin1Char(' ') + QLatin1String(k.key));
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly);
        EXPECT_TRUE(box->shown()[0].title.isEmpty());
        EXPECT_FALSE(QFile::exists(out(QStringLiteral("Brisvue.ini"))));
        EXPECT_EQ(readAll(out(QStringLiteral("Kept.ini"))), QByteArray("[BRISVUE]\r\n"));
        EXPECT_EQ(QDir(out(QString())).entryList(QDir::Files), QStringList{QStringLiteral("Kept.ini")});
    }
    ASSERT_FALSE(GetLabel(1462).isEmpty());
}

// A file that cannot be made, or an exercise the set does not have, gives one message; an existing file
// stays as it was and nothing is copied.
TEST_F(ExerciseFile, UnwritableTargetLeavesTheExistingFile) {
    const QByteArray before("[BRISVUE]\r\nNUMEX=1\r\n");
    ASSERT_TRUE(writeAll(out(QStringLiteral("Brisvue.ini")), before));
    const struct {
        const char* what;
        QString target;
        int32_t numEx;
        bool full;
    } cases[] = {
        {"folder missing", dir.path() + QStringLiteral("/missing/Brisvue.ini"), 3, false},
        {"disk full", out(QStringLiteral("Brisvue.ini")), 3, true},
        {"exercise missing", out(QStringLiteral("Brisvue.ini")), 4, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        box->clear();
        bool saved = true;
        if (k.full) {
            ScopedFileSizeLimit limit(64);
            saved = save(k.target, k.numEx, threeExercises());
        } else {
            saved = save(k.target, k.numEx, threeExercises());
        }
        EXPECT_FALSE(saved);
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1461) + QStringLiteral(": ")));
        EXPECT_GT(box->shown()[0].prompt.size(), GetLabel(1461).size() + 2);
        EXPECT_TRUE(box->shown()[0].title.isEmpty());
        EXPECT_EQ(readAll(out(QStringLiteral("Brisvue.ini"))), before);
        EXPECT_EQ(QDir(out(QString())).entryList(QDir::Files), QStringList{QStringLiteral("Brisvue.ini")});
    }
    ASSERT_FALSE(GetLabel(1461).isEmpty());
}

// A text's name beside the file that comes to lead to the clinic file while the copies are made (the
// windows take input between them) is refused as that copy is made: the clinic file stays as it was, the
// message names the copy and the save reports failure.
TEST_F(ExerciseFile, ACopyThatComesToLeadToAProgramFileIsRefusedAsItIsMade) {
    const ScopedProgramFiles protect;
    const std::string clinic = entryState(gDbFile);
    const QString copy = out(QStringLiteral("IT_parole4l.txt"));
    QTimer::singleShot(0, qApp, [&] { makeLink(gDbFile, copy); });
    EXPECT_FALSE(save(out(QStringLiteral("Brisvue.ini")), 3, threeExercises()));
    EXPECT_EQ(box->prompts(), std::vector<std::string>{ScopedProgramFiles::refusal(copy).toStdString()});
    EXPECT_EQ(entryState(gDbFile), clinic);
    EXPECT_TRUE(QFileInfo(copy).isSymLink());
}

// The first copy that fails ends the copying with one message: the file and the copies before it stay,
// and the save reports failure. A copy that cannot be finished leaves the file it would replace intact.
TEST_F(ExerciseFile, FailedCopyKeepsTheFileAndReportsFailure) {
    auto set = threeExercises();
    set->item(2)->setFileName(words(QStringLiteral("gone.txt")));
    gAppOptions->setLanguageId(2);
    EXPECT_FALSE(save(out(QStringLiteral("Brisvue.ini")), 3, set, 1));
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.contains(QStringLiteral("File not found")));
    EXPECT_TRUE(box->shown()[0].prompt.contains(QStringLiteral("gone.txt")));
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly);
    EXPECT_TRUE(box->shown()[0].title.isEmpty());
    QStringList made = QDir(out(QString())).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(made, (QStringList{"Brisvue.ini", "IT_parole4l.txt"}));
    EXPECT_EQ(readAll(out(QStringLiteral("IT_parole4l.txt"))), lists[0].second);
    const QByteArray written = readAll(out(QStringLiteral("Brisvue.ini")));
    EXPECT_EQ(written.count("\r\n"), 166);
    EXPECT_TRUE(written.endsWith(
        "[ES_12]\r\nA=\r\nB=\r\nC=\r\nD=\r\nE=\r\nF=\r\nG=\r\nH=\r\nI=\r\nJ=\r\nK=\r\n\r\n"));

    // A text larger than the room left: the same-named file beside the exercise file survives.
    box->clear();
    QByteArray large(8192, 'w');
    ASSERT_TRUE(writeAll(words(QStringLiteral("IT_parole4l.txt")), large));
    const QByteArray older("the list copied last time\r\n");
    ASSERT_TRUE(writeAll(out(QStringLiteral("IT_parole4l.txt")), older));
    bool saved = true;
    {
        ScopedFileSizeLimit limit(4096);
        saved = save(out(QStringLiteral("Brisvue.ini")), 1, threeExercises());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(readAll(out(QStringLiteral("IT_parole4l.txt"))), older);
    EXPECT_EQ(QDir(out(QString())).entryList(QDir::Files, QDir::Name),
              (QStringList{"Brisvue.ini", "IT_parole4l.txt"}));
}
