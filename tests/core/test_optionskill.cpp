#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <algorithm>

#include "core/cappoptions.h"
#include "platform/random.h"
#include "support/databasefixture.h"
#include "support/optionssaverounds.h"
#include "support/tempprogramfolder.h"

// A child process saves the calibration and the options in a loop and is killed at random moments; after
// each kill every group that one save writes must hold wholly the old values or wholly the new ones.

namespace {

constexpr char kSaved[] = "saved";
constexpr int kKills = 50;

using Keys = QMap<QString, QString>;  // "SECTION/KEY" to value

// The file read back by a reader of its own, so the check does not lean on the code under test.
Keys keysOf(const QByteArray& bytes, int* lineCount) {
    Keys keys;
    QString section;
    const QList<QByteArray> lines = bytes.split('\n');
    *lineCount = 0;
    for (QByteArray line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        ++*lineCount;
        line.chop(line.endsWith('\r') ? 1 : 0);
        if (line.startsWith('[')) {
            section = QString::fromLatin1(line.mid(1, line.size() - 2));
        } else if (const qsizetype eq = line.indexOf('='); eq > 0 && !line.startsWith(';')) {
            const QString key = section + u'/' + QString::fromLatin1(line.left(eq));
            if (!keys.contains(key)) {
                keys.insert(key, QString::fromLatin1(line.mid(eq + 1)));
            }
        }
    }
    return keys;
}

QStringList calibrationKeys(const char* suffix) {
    QStringList keys;
    for (const char* stem : {"BOX_HEIGHT_MM", "BOX_HEIGHT_TW", "BOX_WIDTH_MM", "BOX_WIDTH_TW",
                             "LETTER_HEIGHT_MM", "LETTER_HEIGHT_PX", "LETTER_WIDTH_MM", "LETTER_WIDTH_PX"}) {
        keys << QStringLiteral("CALIBRATION/") + QString::fromLatin1(stem) + QString::fromLatin1(suffix);
    }
    return keys;
}

class OptionsUnderKill : public DatabaseTest {};

// One child on its own copy of the settings file.
struct Child {
    TempProgramFolder folder;
    QProcess process;
    int waitFor = 0;
};

}  // namespace

TEST_F(OptionsUnderKill, EverySaveGroupIsWhollyOldOrNew) {
    // The file after a whole round of each value set; the children start from the second.
    TempProgramFolder folder;
    folder.writeFile("veltrix.ini", TempProgramFolder::testData("options/sample.ini"));
    QByteArray whole[2];
    {
        CAppOptions o(folder.path(), "veltrix");
        o.LoadOptions();
        for (int which : {0, 1}) {
            saveRound(o, which, [] {});
            whole[which] = folder.readFile("veltrix.ini");
        }
    }
    int lines = 0;
    int otherLines = 0;
    const Keys set[2] = {keysOf(whole[0], &lines), keysOf(whole[1], &otherLines)};
    ASSERT_EQ(lines, otherLines);
    ASSERT_EQ(set[0].keys(), set[1].keys());

    // The groups of one save each. The viewing distance belongs to the first save of a round, which
    // every later save of the round writes again with the same value.
    QList<QStringList> groups = {
        calibrationKeys("_H") << "GENERAL/TEST_VIEWING_DISTANCE"
                              << "CALIBRATION/RES_HEIGHT"
                              << "CALIBRATION/RES_WIDTH",
        calibrationKeys("_V"),
        {},
    };
    for (const char* section :
         {"TEST_LOGMAR", "TEST_ETDRS", "TEST_FLAG", "TEST_DUAL_COLOR", "TEST_PELLI_ROBSON", "TEST_MARS",
          "TEST_BINOCULAR", "TEST_BLIND_SPOT", "TEST_ASTIGMATIC"}) {
        groups[2] << QString::fromLatin1(section) + QStringLiteral("/RESOLUTIONMODE");
    }
    QStringList testOptions;
    for (const QString& key : set[0].keys()) {
        const bool grouped = std::any_of(groups.cbegin(), groups.cend(),
                                         [&](const QStringList& g) { return g.contains(key); });
        if (!grouped && set[0][key] != set[1][key]) {
            testOptions << key;
        }
    }
    // Every key of the options save but the distance.
    EXPECT_EQ(testOptions.size(), 54);
    groups << testOptions;
    for (const QStringList& group : groups) {
        for (const QString& key : group) {
            ASSERT_TRUE(set[0].contains(key)) << key.toStdString();
            ASSERT_NE(set[0][key], set[1][key]) << key.toStdString();
        }
    }

    // Several children run at once, each killed at its own moment, to keep the test short.
    constexpr int kAtOnce = 10;
    LcgRandom random;
    int mixed = 0;
    for (int batch = 0; batch < kKills / kAtOnce; ++batch) {
        Child children[kAtOnce];
        for (Child& c : children) {
            c.folder.writeFile("veltrix.ini", whole[1]);
            c.process.start(QStringLiteral(VELTRIX_OPTIONS_SAVE_LOOP),
                            {c.folder.path(), QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db")});
            // Some saves in, within the first two rounds, then a moment more.
            c.waitFor = 1 + int(random.next() * 8);
        }
        for (Child& c : children) {
            ASSERT_TRUE(c.process.waitForStarted()) << c.process.errorString().toStdString();
            for (int seen = 0; seen < c.waitFor;) {
                if (!c.process.canReadLine()) {
                    ASSERT_TRUE(c.process.waitForReadyRead(60000))
                        << "the child stopped: " << c.process.readAllStandardError().toStdString();
                } else if (c.process.readLine().trimmed() == kSaved) {
                    ++seen;
                }
            }
            QThread::usleep(static_cast<unsigned long>(random.next() * 3000));
            c.process.kill();
        }
        for (Child& c : children) {
            ASSERT_TRUE(c.process.waitForFinished());
            const Keys now = keysOf(c.folder.readFile("veltrix.ini"), &otherLines);
            ASSERT_EQ(otherLines, lines) << "batch " << batch;
            ASSERT_EQ(now.keys(), set[0].keys()) << "batch " << batch;
            int groupsOfSet[2] = {0, 0};
            for (const QStringList& group : groups) {
                const int which = now[group[0]] == set[0][group[0]] ? 0 : 1;
                ++groupsOfSet[which];
                for (const QString& key : group) {
                    EXPECT_EQ(now[key], set[which][key]) << "batch " << batch << ": " << key.toStdString()
                                                         << " torn from " << group[0].toStdString();
                }
            }
            for (const QString& key : now.keys()) {
                if (set[0][key] == set[1][key]) {
                    EXPECT_EQ(now[key], set[0][key]) << key.toStdString();
                }
            }
            mixed += groupsOfSet[0] > 0 && groupsOfSet[1] > 0 ? 1 : 0;
        }
    }
    // The kills did land between the saves of a round, not only between rounds.
    EXPECT_GT(mixed, 0);
}
