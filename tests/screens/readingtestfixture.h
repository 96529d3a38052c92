#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <utility>
#include <vector>

#include "core/capp.h"
#include "core/generale.h"
#include "platform/random.h"
#include "support/chartcalibration.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/pixelprobe.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

// The reading tests against a copy of the configuration database whose sentences the test writes, the
// chart calibration (253 pixels for a 70 mm letter), the built faces and a temporary program folder for
// the word lists. The random source draws 0.1, 0.2, ... so the sentences come in the order of their ids
// unless a test draws otherwise.
class ReadingTest : public DatabaseTest {
public:
    struct Sentence {
        QString italian;
        bool enabled = true;
    };

protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(PixelProbe::loadBuiltFonts());
        useChartCalibration();
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        configSql("DELETE FROM tblLowVisionQySentence");
        drawRandom({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8});
    }
    void TearDown() override {
        random.reset();
        gApp.reset();
        gAppOptions.reset();
        DatabaseTest::TearDown();
    }

    // The sentences, ids 1, 2, ... in that order.
    static void sentences(const std::vector<Sentence>& rows) {
        int id = 1;
        for (const Sentence& s : rows) {
            configSql(
                "INSERT INTO tblLowVisionQySentence (lvqysentence_id, lvqysentence_IT, "
                "lvqysentence_EN, enabled) VALUES (?, ?, ?, ?)",
                {id++, s.italian, QStringLiteral("EN ") + s.italian, s.enabled ? 1 : 0});
        }
    }
    void drawRandom(std::vector<double> values) {
        random.reset();
        random = std::make_unique<ScopedRandom>(std::make_unique<SequenceRandom>(std::move(values)));
    }
    // A word list of the program folder, written byte for byte.
    void wordList(const QString& name, const QByteArray& bytes) const {
        ASSERT_TRUE(QDir(folder.path()).mkpath("brisvuedata"));
        folder.writeFile(QStringLiteral("brisvuedata/") + name, bytes);
    }

    TempProgramFolder folder;
    ScopedRecordingMsgBox box;
    std::unique_ptr<ScopedRandom> random;
};
