#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "core/labels.h"
#include "roads/roadsfixture.h"
#include "roads/xwindows.h"
#include "screens/frmposterlowvision.h"
#include "support/fakesources.h"

namespace {

struct ChartButton {
    int index;
    int16_t code;
    const char* field;
    bool acuity;
};

// The low-vision record's chart tests, the caller code each gives the chart and the box its result goes to.
const ChartButton kChartButtons[] = {
    {0, 8, "txtRef_od_sen_con", false},
    {1, 10, "txtRef_od_av_value", true},
    {2, 9, "txtRef_os_sen_con", false},
    {3, 11, "txtRef_os_av_value", true},
};

constexpr int kSentenceTests = 4;
constexpr int kExercises = 12;

// A low-vision assessment opened from the record list, its acuity typed as the examiner does, with word
// lists of one word each so that an exercise runs to its end in a second.
class LowVisionRoads : public Roads {
protected:
    void SetUp() override {
        Roads::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        for (int n = 1; n <= kExercises; ++n) {
            folder.writeFile(QStringLiteral("brisvuedata/BV_TEST_IT_%1.txt").arg(n), "sole\r\n");
        }
        record = newRecord<frmLowVision>(2);
        ASSERT_NE(record, nullptr);
    }

    // The best acuity of the record, typed as a fraction: 2/10.
    void typeAcuity() {
        QTest::keyClicks(record->txtRef_od_av_num, "2");
        QTest::keyClicks(record->txtRef_od_av_den, "10");
    }

    // The reading screen, once it stands exposed on the screen.
    frmPosterLowVision* readingScreenOnScreen() {
        if (!waitFor([] { return onScreen<frmPosterLowVision>() != nullptr; })) {
            ADD_FAILURE() << "the reading screen did not come on the screen; " << seenTexts();
            return nullptr;
        }
        frmPosterLowVision* screen = onScreen<frmPosterLowVision>();
        EXPECT_EQ(screen->geometry(), screen->screen()->availableGeometry());
        return screen;
    }

    bool recordBack() {
        const bool back =
            waitFor([this] { return onScreen<frmPosterLowVision>() == nullptr && exposed(record); });
        if (!back) {
            ADD_FAILURE() << "the record did not come back on the screen; " << seenTexts();
        }
        return back;
    }

    frmLowVision* record = nullptr;
};

}  // namespace

// Each chart test of the record: its result in its box under both decimal marks, and in the saved row.
TEST_F(LowVisionRoads, EachChartTestWritesItsResultIntoItsBoxAndTheSavedRow) {
    double last = 0;
    for (const char* name : {"en_US", "it_IT"}) {
        ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        for (const ChartButton& b : kChartButtons) {
            SCOPED_TRACE(testing::Message() << "button " << b.index << ", " << name);
            auto* box = record->findChild<QLineEdit*>(b.field);
            box->clear();
            const std::optional<double> value =
                runOnChart(record, record->cmdTest[b.index], b.acuity, b.code);
            ASSERT_TRUE(value);
            EXPECT_EQ(box->text(), vb::CStr(*value));
            last = *value;
        }
    }
    QTest::mouseClick(record->cmdAzione[2], Qt::LeftButton);
    EXPECT_NEAR(savedValue("tblLowVision", "ref_os_av_value").toDouble(), last, 1e-9) << seenTexts();
}

// After each chart test the record's frame stands where it stood, as the X server places it.
TEST_F(LowVisionRoads, TheRecordComesBackWhereItStoodAfterEachTest) {
    if (!xwindows::connection()) {
        GTEST_SKIP() << "a road of an X display";
    }
    xwindows::sync();
    const std::optional<QRect> before = xwindows::frameOnScreen(record);
    ASSERT_TRUE(before);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        runOnChart(record, record->cmdTest[1], true, 10, Ending::Escape);
        xwindows::sync();
        EXPECT_EQ(xwindows::frameOnScreen(record), before);
    }
}

TEST_F(LowVisionRoads, ARefusedResultAndEscapeBringTheRecordBackWithNothingWritten) {
    for (const Ending ending : {Ending::Refuse, Ending::Escape}) {
        SCOPED_TRACE(ending == Ending::Refuse ? "refused" : "Escape");
        runOnChart(record, record->cmdTest[1], true, 10, ending);
        EXPECT_TRUE(exposed(record));
        EXPECT_EQ(record->txtRef_od_av_value->text(), "");
    }
}

// The four sentence tests one after the other on the reading screen, each read with Space.
TEST_F(LowVisionRoads, TheSentenceTestsEachShowTheReadingScreenAndWriteTheirAcuity) {
    typeAcuity();
    record->SSTab1->setCurrentIndex(1);
    QTest::mouseClick(record->cmdStart[0], Qt::LeftButton);
    for (int i = 0; i < kSentenceTests; ++i) {
        SCOPED_TRACE(testing::Message() << "sentence test " << i);
        ASSERT_TRUE(record->cmdTest[4 + i]->isEnabled());
        answers.clear();
        QTest::mouseClick(record->cmdTest[4 + i], Qt::LeftButton);
        frmPosterLowVision* screen = readingScreenOnScreen();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->FormCaller(), 12 + i);
        ASSERT_TRUE(waitFor([&] { return screen->sentenceTest() != nullptr; })) << "no sentence was shown";
        QTest::keyClick(screen, Qt::Key_Space);
        ASSERT_TRUE(recordBack());
        EXPECT_EQ(answers.texts(), std::vector<QString>{GetLabel(33) + " 50 cm !"});
        EXPECT_FALSE(record->txtQy4_av[i]->text().isEmpty());
    }
}

// The twelve exercises one after the other, each running its word list to the end on the reading screen.
TEST_F(LowVisionRoads, TheExercisesEachShowTheReadingScreenAndCompleteTheirSlot) {
    typeAcuity();
    record->SSTab1->setCurrentIndex(2);
    QTest::mouseClick(record->cmdStart[1], Qt::LeftButton);
    for (int slot = 0; slot < kExercises; ++slot) {
        SCOPED_TRACE(testing::Message() << "exercise " << slot);
        ASSERT_TRUE(record->cmdTest[8 + slot]->isEnabled());
        QTest::mouseClick(record->cmdTest[8 + slot], Qt::LeftButton);
        frmPosterLowVision* screen = readingScreenOnScreen();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->FormCaller(), 16 + slot);
        EXPECT_EQ(screen->BrisvueFileIndex(), slot + 1);
        ASSERT_TRUE(recordBack());
        EXPECT_EQ(record->slotStatus(slot), "1");
    }
}

// An exercise stopped with Space, then the exercise file built from the record: the file where the
// examiner saved it, and the result texts of the exercises it holds beside it.
TEST_F(LowVisionRoads, AStoppedExerciseBuildsTheExerciseFileWithItsTextsBesideIt) {
    typeAcuity();
    record->SSTab1->setCurrentIndex(2);
    QTest::mouseClick(record->cmdStart[1], Qt::LeftButton);
    QTest::mouseClick(record->cmdTest[8], Qt::LeftButton);
    frmPosterLowVision* screen = readingScreenOnScreen();
    ASSERT_NE(screen, nullptr);
    QTest::keyClick(screen, Qt::Key_Space);
    ASSERT_TRUE(recordBack());
    EXPECT_EQ(record->slotStatus(0), "0");
    ASSERT_TRUE(record->cmdBrisvueIni->isVisible());

    // A folder of the user's: the program's own folder takes no document.
    const QTemporaryDir exercises;
    ASSERT_TRUE(exercises.isValid());
    const QString file = exercises.filePath("Brisvue.ini");
    answers.clear();
    answers.then(ScreenAnswers::chooseFile(file));
    QTest::mouseClick(record->cmdBrisvueIni, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answers.seen().size() >= 2; })) << seenTexts();
    EXPECT_EQ(answers.texts().back(), GetLabel(150));
    EXPECT_TRUE(QFileInfo::exists(file));
    // A target of 0.2 holds four exercises, from the first slot on.
    for (int slot = 0; slot < 4; ++slot) {
        const QString text = QStringLiteral("BV_RESULT_IT_%1.txt").arg(slot);
        SCOPED_TRACE(text.toStdString());
        QFile copy(exercises.filePath(text));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), folder.readFile("brisvuedata/" + text));
    }
}
