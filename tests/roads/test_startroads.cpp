#include <QElapsedTimer>

#include "chart/cposter.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "roads/roadsfixture.h"
#include "support/fakesources.h"

namespace {

const QDateTime kStart(QDate(2026, 12, 14), QTime(9, 30, 15, 250));

// The time of day stands at the start; the counter of timers and waits runs.
class StartClock : public Clock {
public:
    StartClock() { elapsed_.start(); }
    QDateTime now() const override { return kStart; }
    qint64 ticks() const override { return elapsed_.elapsed(); }

private:
    QElapsedTimer elapsed_;
};

// The program started at a known time, with its generator as a new process has it.
class StartedAtKnownTime : public Roads {
protected:
    ScopedClock clock{std::make_unique<StartClock>()};
    ScopedRandom fresh{std::unique_ptr<Random>{}};
};

// The letters of every row of the chart shown.
QStringList rowsOf(frmPoster* chart) {
    QStringList rows;
    const CPoster& poster = chart->poster();
    for (int32_t r = 1; r <= poster.rows().count(); ++r) {
        QString row;
        const auto& letters = *poster.rows().item(r)->Letters();
        for (int32_t l = 1; l <= letters.count(); ++l) {
            row += letters.item(l)->Letter();
        }
        rows << row;
    }
    return rows;
}

}  // namespace

// A returning patient must not be shown the rows of the last visit: the first chart of a start is not the
// one an unseeded generator draws, which every start used to show, and it follows the time of the start.
TEST_F(StartedAtKnownTime, TheFirstChartOfAStartFollowsItsTime) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    QTest::mouseClick(exam->cmdTest[1], Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);
    const auto logMar = [&] {
        answers.clear();
        typeOnChart(chart, Qt::Key_1);
        EXPECT_TRUE(waitFor([&] { return chart->poster().pages().count() > 0; }))
            << "no chart was set up; " << seenTexts();
        return rowsOf(chart);
    };
    const QStringList first = logMar();
    ASSERT_GE(first.size(), 5);

    setRandom(nullptr);
    EXPECT_NE(logMar(), first);

    randomSource().seed(uint64_t(kStart.toMSecsSinceEpoch()));
    EXPECT_EQ(logMar(), first);
    typeOnChart(chart, Qt::Key_Escape);
}
