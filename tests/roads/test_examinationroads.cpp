#include <X11/keysym.h>

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cmath>

#include "core/labels.h"
#include "platform/datebox.h"
#include "platform/inifile.h"
#include "platform/lookupcombo.h"
#include "roads/keyedanswer.h"
#include "roads/roadsfixture.h"
#include "roads/xwindows.h"
#include "screens/frmtestconsole.h"
#include "settings/frmdualmonitorconfig.h"
#include "support/fakesources.h"

namespace {

enum class Kind { Acuity, Contrast };

struct Button {
    int index;
    int16_t code;
    const char* field;
    // The tab the button stands on.
    int tab;
    Kind kind;
};

// The examination's test buttons, the caller code each gives the chart and the box its result goes to.
const Button kButtons[] = {
    {0, 1, "txtRef_od_sen_con", 0, Kind::Contrast}, {1, 3, "txtRef_od_av_value", 0, Kind::Acuity},
    {2, 2, "txtRef_os_sen_con", 0, Kind::Contrast}, {3, 4, "txtRef_os_av_value", 0, Kind::Acuity},
    {4, 5, "txtZel_od_av_value", 2, Kind::Acuity},  {5, 6, "txtZel_os_av_value", 2, Kind::Acuity},
};

struct Case {
    Button button;
    const char* locale;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << "button " << c.button.index << ", " << c.locale;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const char* locale : {"en_US", "it_IT"}) {
        for (const Button& b : kButtons) {
            out.push_back({b, locale});
        }
    }
    return out;
}

class ExaminationRoads : public Roads, public ::testing::WithParamInterface<Case> {};

}  // namespace

// New examination from the record list, a test button, the chart on the screen; a letter of the page's last
// row clicked and confirmed; the value in its box; saved, and the value in the row of the database file.
TEST_P(ExaminationRoads, TheTestButtonShowsTheChartAndTheConfirmedResultReachesTheRecordAndItsRow) {
    const Case c = GetParam();
    ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    exam->SSTab1->setCurrentIndex(c.button.tab);
    const std::optional<double> value =
        runOnChart(exam, exam->cmdTest[c.button.index], c.button.kind == Kind::Acuity, c.button.code);
    ASSERT_TRUE(value);
    const QString text = vb::CStr(*value);
    EXPECT_EQ(exam->findChild<QLineEdit*>(c.button.field)->text(), text);

    QTest::mouseClick(exam->cmdAzione[2], Qt::LeftButton);
    const QString column = QString::fromLatin1(c.button.field).mid(3).toLower();
    const QVariant saved = savedValue("tblExaminations", column);
    ASSERT_TRUE(saved.isValid()) << "no examination row; " << seenTexts();
    EXPECT_NEAR(saved.toDouble(), vb::CDbl(text), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(EveryButtonBothDecimalMarks, ExaminationRoads, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return QStringLiteral("button%1_%2")
                                 .arg(info.param.button.index)
                                 .arg(QString::fromLatin1(info.param.locale))
                                 .toStdString();
                         });

// The measured acuity stays an acuity: on the chart opened from the acuity box the binocular test, whose
// result is the predominant eye, is neither offered by its button nor started by its digit; the box and its
// saved row keep the acuity.
TEST_F(Roads, TheBinocularTestIsNotOfferedToAnAcuityBoxWhichKeepsItsAcuity) {
    ScopedLocale locale{QLocale(QStringLiteral("en_US"))};
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    const std::optional<double> value = runOnChart(exam, exam->cmdTest[1], true, 3);
    ASSERT_TRUE(value);
    const QString measured = vb::CStr(*value);
    ASSERT_EQ(exam->txtRef_od_av_value->text(), measured);

    QTest::mouseClick(exam->cmdTest[1], Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->optTest[0]->isEnabled());
    EXPECT_FALSE(chart->optTest[6]->isEnabled());
    const int32_t before = chart->currentTestType();
    answers.clear();
    QTest::mouseClick(chart->optTest[6], Qt::LeftButton);
    typeOnChart(chart, Qt::Key_7);
    QCoreApplication::processEvents();
    EXPECT_EQ(chart->currentTestType(), before);
    EXPECT_TRUE(answers.seen().empty()) << seenTexts();
    const QPointer<frmPoster> closing = chart;
    typeOnChart(chart, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return (closing.isNull() || !closing->isVisible()) && exposed(exam); }))
        << "the examination did not come back; " << seenTexts();
    EXPECT_EQ(exam->txtRef_od_av_value->text(), measured);

    QTest::mouseClick(exam->cmdAzione[2], Qt::LeftButton);
    EXPECT_NEAR(savedValue("tblExaminations", "ref_od_av_value").toDouble(), *value, 1e-9);
}

class EtdrsRoads : public Roads, public ::testing::WithParamInterface<const char*> {};

// The ETDRS acuity from the examination's acuity box: the row's letter clicked, three letters read, the
// value confirmed; the box shows the value as the confirmation did, from its start, and the saved row
// holds that value.
TEST_P(EtdrsRoads, TheEtdrsAcuityIsWrittenAndSavedAsConfirmed) {
    ScopedLocale locale{QLocale(QString::fromLatin1(GetParam()))};
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    QTest::mouseClick(exam->cmdTest[1], Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);
    answers.clear();
    // The distance the dialog proposes.
    answers.then(ScreenAnswers::press(QStringLiteral("cmdAzione(0)")));
    typeOnChart(chart, Qt::Key_2);
    ASSERT_TRUE(waitFor([&] { return chart->currentTestType() == 2 && chart->poster().pages().count() > 0; }))
        << "no ETDRS chart was set up; " << seenTexts();
    int32_t row = 0;
    const QPoint at = letterOfLastRow(chart, 1, row);
    const double value = std::pow(10.0, -(chart->poster().getProgressionItemVisusLogMarForETDRS(row) - 0.06));
    const QString confirmed = vb::Format0_00(value);
    ASSERT_NE(vb::CStr(value), confirmed);

    answers.clear();
    answers.then([](QWidget* dialog) {
        dialog->findChild<QComboBox*>("cboNumLetters")->setCurrentIndex(2);
        QTest::mouseClick(dialog->findChild<QWidget*>("cmdAzione(0)"), Qt::LeftButton);
    });
    answers.then(ScreenAnswers::click(QMessageBox::Yes));
    const QPointer<frmPoster> closing = chart;
    QTest::mouseClick(chart->picPoster, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitFor([&] { return (closing.isNull() || !closing->isVisible()) && exposed(exam); }))
        << "the examination did not come back; " << seenTexts();
    ASSERT_EQ(answers.seen().size(), 2u) << seenTexts();
    EXPECT_EQ(answers.seen()[0].text, "frmSelTestNumLetters");
    EXPECT_TRUE(
        answers.seen()[1].text.contains(QLatin1Char(' ') + vb::FormatGrouped0_00(value) + QLatin1Char(' ')))
        << seenTexts();

    QLineEdit* box = exam->txtRef_od_av_value;
    EXPECT_EQ(box->text(), confirmed);
    // The box shows its text from the first character on.
    EXPECT_EQ(box->cursorPosition(), 0);
    EXPECT_LT(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(),
              box->fontMetrics().horizontalAdvance(box->text().left(1)));

    QTest::mouseClick(exam->cmdAzione[2], Qt::LeftButton);
    const QVariant saved = savedValue("tblExaminations", "ref_od_av_value");
    ASSERT_TRUE(saved.isValid()) << "no examination row; " << seenTexts();
    EXPECT_EQ(saved.toString(), QString(confirmed).replace(QLatin1Char(','), QLatin1Char('.')));
}

INSTANTIATE_TEST_SUITE_P(BothDecimalMarks, EtdrsRoads, ::testing::Values("en_US", "it_IT"));

// A refused result and the chart's Escape both bring the examination back with its box as it was.
TEST_F(Roads, ARefusedResultAndEscapeBringTheExaminationBackWithNothingWritten) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    for (const Ending ending : {Ending::Refuse, Ending::Escape}) {
        SCOPED_TRACE(ending == Ending::Refuse ? "refused" : "Escape");
        runOnChart(exam, exam->cmdTest[1], true, 3, ending);
        EXPECT_TRUE(exposed(exam));
        EXPECT_EQ(exam->txtRef_od_av_value->text(), "");
    }
}

// Two monitors with the switch on: the test button opens the test console; Run puts the chart on the test
// monitor; the letter's result comes into the console, and its confirmation into the record. Both records.
TEST_F(TwoMonitorRoads, TheTestRunsFromTheConsoleOnTheTestMonitor) {
    struct Test {
        int button;
        int testId;
        const char* field;
    };
    const auto run = [this](QWidget* record, QPushButton* button, const Test& t) {
        SCOPED_TRACE(t.field);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitFor([] { return onScreen<frmTestConsole>() != nullptr; }))
            << "the test console did not come on the screen; " << seenTexts();
        frmTestConsole* console = onScreen<frmTestConsole>();
        EXPECT_FALSE(record->isVisible());
        // No test whose result is not of the field's kind is listed.
        EXPECT_EQ(console->cboTest->findData(7), -1);
        console->cboTest->setCurrentIndex(console->cboTest->findData(t.testId));
        answers.clear();
        QTest::mouseClick(console->cmdRun, Qt::LeftButton);
        frmPoster* chart = chartOnScreen();
        ASSERT_NE(chart, nullptr);
        QScreen* test = QGuiApplication::screens()[1];
        EXPECT_EQ(chart->screen(), test);
        EXPECT_EQ(chart->geometry(), test->availableGeometry());
        int32_t row = 0;
        const QPoint at = letterOfLastRow(chart, 1, row);
        const double value = t.testId == 1 ? chart->poster().getProgressionItemVisus(row)
                                           : chart->poster().getProgressionItemContrastPercent(row, 1);
        answers.then(ScreenAnswers::click(QMessageBox::Yes));
        clickOnChart(chart, at);
        ASSERT_TRUE(waitFor([&] { return !chart->isVisible(); })) << seenTexts();
        EXPECT_EQ(console->txtResult->text(), vb::CStr(value));
        // The set-up's message and the confirmation, both over the console, facing the examiner.
        EXPECT_EQ(answers.seen().size(), 2u) << seenTexts();
        expectOverConsole(console);
        QTest::mouseClick(console->cmdAzione[1], Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return exposed(record); }))
            << "the record did not come back; " << seenTexts();
        EXPECT_EQ(record->findChild<QLineEdit*>(t.field)->text(), vb::CStr(value));
    };
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    for (const Test& t : {Test{1, 1, "txtRef_od_av_value"}, Test{2, 5, "txtRef_os_sen_con"}}) {
        run(exam, exam->cmdTest[t.button], t);
    }
    QTest::mouseClick(exam->cmdAzione[2], Qt::LeftButton);
    EXPECT_NEAR(savedValue("tblExaminations", "ref_os_sen_con").toDouble(),
                vb::CDbl(exam->txtRef_os_sen_con->text()), 1e-9);
    QTest::mouseClick(exam->cmdAzione[0], Qt::LeftButton);

    frmLowVision* lowVision = newRecord<frmLowVision>(2);
    ASSERT_NE(lowVision, nullptr);
    for (const Test& t : {Test{3, 1, "txtRef_os_av_value"}, Test{0, 5, "txtRef_od_sen_con"}}) {
        run(lowVision, lowVision->cmdTest[t.button], t);
    }
}

// ETDRS from the console: its distance dialog, the letters read and the confirmation all stand over the
// console on the examiner's monitor and belong to the console, which the window manager keeps them above
// (not to the chart on the test monitor, which the examiner clicked last), and the confirmed result comes
// into the console's box. Landscape by its options here, so that it runs on a test monitor that cannot turn.
class TwoMonitorEtdrsRoads : public TwoMonitorRoads {
protected:
    std::vector<std::pair<QByteArray, QByteArray>> iniChanges() const override {
        // The shipped settings have one test in portrait: ETDRS.
        return {{"RESOLUTIONMODE=1", "RESOLUTIONMODE=0"}};
    }
};

TEST_F(TwoMonitorEtdrsRoads, EveryQuestionOfTheConsolesEtdrsStandsOverTheConsole) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    frmTestConsole* console = consoleOf(exam, exam->cmdTest[1]);
    ASSERT_NE(console, nullptr);
    console->cboTest->setCurrentIndex(console->cboTest->findData(2));
    // The window each question belongs to, by Qt and by the window manager's reading of it.
    struct Owner {
        QString owner;
        bool ownedOnTheDisplay;
    };
    std::vector<Owner> owners;
    const auto owned = [&owners, console](ScreenAnswers::Answer answer) {
        return [&owners, console, answer](QWidget* d) {
            const QWindow* owner = d->windowHandle() ? d->windowHandle()->transientParent() : nullptr;
            const QWidget* ownerWidget = owner ? QWidget::find(owner->winId()) : nullptr;
            owners.push_back({owner == console->windowHandle() ? QStringLiteral("the console")
                              : ownerWidget                    ? ownerWidget->objectName()
                              : owner                          ? QStringLiteral("another window")
                                                               : QStringLiteral("none"),
                              !xwindows::connection() || xwindows::transientFor(d) == console->winId()});
            answer(d);
        };
    };
    answers.clear();
    answers.then(owned(ScreenAnswers::press("cmdAzione(0)")));
    QTest::mouseClick(console->cmdRun, Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->screen(), QGuiApplication::screens()[1]);
    int32_t row = 0;
    const QPoint at = letterOfLastRow(chart, 1, row);
    const double logMar = chart->poster().getProgressionItemVisusLogMarForETDRS(row);
    answers.then(owned(ScreenAnswers::press("cmdAzione(0)")));
    answers.then(owned(ScreenAnswers::click(QMessageBox::Yes)));
    clickOnChart(chart, at);
    ASSERT_TRUE(waitFor([&] { return !chart->isVisible() && !console->txtResult->text().isEmpty(); }))
        << seenTexts();
    ASSERT_EQ(answers.seen().size(), 3u) << seenTexts();
    EXPECT_EQ(answers.seen()[0].text, "frmSelTestDistance");
    EXPECT_EQ(answers.seen()[1].text, "frmSelTestNumLetters");
    EXPECT_TRUE(answers.seen()[2].text.startsWith(GetLabel(35))) << seenTexts();
    EXPECT_TRUE(answers.scriptUsed());
    expectOverConsole(console);
    ASSERT_EQ(owners.size(), 3u);
    for (size_t i = 0; i < owners.size(); ++i) {
        EXPECT_EQ(owners[i].owner.toStdString(), "the console") << answers.seen()[i].text.toStdString();
        EXPECT_TRUE(owners[i].ownedOnTheDisplay) << answers.seen()[i].text.toStdString();
    }
    // One letter read on the row: its LogMAR value less 0.02.
    EXPECT_NEAR(vb::CDbl(console->txtResult->text()), std::pow(10.0, -(logMar - 0.02)), 0.006);
}

// Escape typed on the console's distance question is its Cancel: no test starts, the test monitor shows what
// it showed before Run, and the console is back at Run, from which the test then starts.
TEST_F(TwoMonitorEtdrsRoads, EscapeOnTheDistanceQuestionLeavesTheTestMonitorAsItWasAndTheConsoleAtRun) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    frmTestConsole* console = consoleOf(exam, exam->cmdTest[1]);
    ASSERT_NE(console, nullptr);
    console->cboTest->setCurrentIndex(console->cboTest->findData(2));
    QScreen* test = QGuiApplication::screens()[1];
    const auto testMonitor = [test] {
        return test->grabWindow(0, 0, 0, test->geometry().width(), test->geometry().height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = testMonitor();
    answers.clear();
    bool escaped = false;
    answers.then([&escaped](QWidget* question) {
        // Typed where the keyboard goes once the question is the active window.
        escaped = QTest::qWaitFor([question] { return question->isActiveWindow(); }, 5000);
        if (xwindows::connection()) {
            xwindows::typeKeys({XK_Escape});
        } else if (QWidget* focus = QApplication::focusWidget()) {
            QTest::keyClick(focus, Qt::Key_Escape);
        }
        const QPointer<QWidget> open = question;
        escaped = QTest::qWaitFor([open] { return open.isNull() || !open->isVisible(); }, 5000) && escaped;
    });
    QTest::mouseClick(console->cmdRun, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return console->cmdRun->isEnabled(); })) << "not back at Run; " << seenTexts();
    EXPECT_TRUE(escaped) << "Escape did not close the question";
    EXPECT_EQ(answers.texts(), std::vector<QString>{"frmSelTestDistance"});
    expectOverConsole(console);
    EXPECT_FALSE(console->cmdStop->isEnabled());
    EXPECT_TRUE(console->cboTest->isEnabled());
    EXPECT_TRUE(console->cmdAzione[0]->isEnabled());
    EXPECT_TRUE(console->cmdAzione[1]->isEnabled());
    EXPECT_FALSE(console->picOptions->isVisible());
    EXPECT_FALSE(FormRegistry::form<frmPoster>()->isLoaded());
    EXPECT_EQ(onScreen<frmPoster>(), nullptr);
    if (xwindows::connection()) {
        EXPECT_TRUE(waitFor([&] { return testMonitor() == before; }, 5000))
            << "the test monitor does not show what it showed before Run";
    }

    answers.clear();
    answers.then(ScreenAnswers::press("cmdAzione(0)"));
    QTest::mouseClick(console->cmdRun, Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->screen(), test);
    EXPECT_EQ(chart->currentTestType(), 2);
    EXPECT_TRUE(console->cmdStop->isEnabled());
    QTest::mouseClick(console->cmdStop, Qt::LeftButton);
}

// ETDRS, portrait by the shipped options, on a test monitor that cannot turn and where the chart does not fit
// whole as the monitor stands: Run says why and where the orientation is chosen, and the console stays
// usable. That place is reached from the main window's settings menu; with ETDRS set to landscape there, the
// test runs on the monitor as it stands.
TEST_F(TwoMonitorRoads, EtdrsOnATestMonitorThatCannotTurnSaysWhereTheOrientationIsChosen) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    frmTestConsole* console = consoleOf(exam, exam->cmdTest[1]);
    ASSERT_NE(console, nullptr);
    console->cboTest->setCurrentIndex(console->cboTest->findData(2));
    answers.clear();
    // The dialog it offers is left for the menu here.
    answers.then(ScreenAnswers::click(QMessageBox::No));
    QTest::mouseClick(console->cmdRun, Qt::LeftButton);
    ASSERT_EQ(answers.seen().size(), 1u) << seenTexts();
    const QString& text = answers.seen()[0].text;
    EXPECT_TRUE(text.startsWith(GetLabel(1211) + ".\n")) << text.toStdString();
    EXPECT_FALSE(FormRegistry::isLoaded<frmDualMonitorConfig>());
    for (const int label : {1990, 1992, 37, 38, 316, 317, 14}) {
        EXPECT_TRUE(text.contains(GetLabel(label))) << label << ": " << text.toStdString();
    }
    expectOverConsole(console);
    EXPECT_FALSE(FormRegistry::form<frmPoster>()->isLoaded());
    EXPECT_EQ(onScreen<frmPoster>(), nullptr);
    EXPECT_TRUE(console->cmdRun->isEnabled());
    EXPECT_TRUE(console->cmdAzione[0]->isEnabled());
    EXPECT_TRUE(console->cboTest->isEnabled());

    // Back to the record list, and Configura > Calibrazione.
    QTest::mouseClick(console->cmdAzione[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return exposed(exam); })) << seenTexts();
    QTest::mouseClick(exam->cmdAzione[2], Qt::LeftButton);
    QTest::mouseClick(exam->cmdAzione[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return onScreen<frmMDI>() != nullptr; })) << seenTexts();
    frmMDI* mdi = onScreen<frmMDI>();
    QAction* item = mdi->findChild<QAction*>("mnuCalibration");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), GetLabel(38));
    item->trigger();
    ASSERT_TRUE(waitFor([] { return onScreen<frmDualMonitorConfig>() != nullptr; }))
        << "no dual-monitor dialog; " << seenTexts();
    frmDualMonitorConfig* dialog = onScreen<frmDualMonitorConfig>();
    EXPECT_EQ(dialog->lblRes[1]->text(), GetLabel(14));
    EXPECT_EQ(dialog->cboRes[1]->currentText(), "Verticale");
    dialog->cboRes[1]->setCurrentIndex(0);
    QTest::mouseClick(dialog->cmdAzione[1], Qt::LeftButton);
    EXPECT_FALSE(FormRegistry::isLoaded<frmDualMonitorConfig>());

    exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    console = consoleOf(exam, exam->cmdTest[1]);
    ASSERT_NE(console, nullptr);
    console->cboTest->setCurrentIndex(console->cboTest->findData(2));
    answers.clear();
    answers.then(ScreenAnswers::press("cmdAzione(0)"));
    QTest::mouseClick(console->cmdRun, Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->currentTestType(), 2);
    EXPECT_EQ(answers.texts(), std::vector<QString>{"frmSelTestDistance"});
    QTest::mouseClick(console->cmdStop, Qt::LeftButton);
}

// The same refusal, answered from the keyboard: Enter takes the offer of the message, which the console shows
// because the main window and its menus are hidden while the record is open. The dual-monitor dialog comes
// over the console; ETDRS set to landscape there and confirmed, Run shows the chart, and the main window
// stays hidden.
TEST_F(TwoMonitorRoads, EtdrsOnATestMonitorThatCannotTurnOffersTheDualMonitorDialogOverTheConsole) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    frmTestConsole* console = consoleOf(exam, exam->cmdTest[1]);
    ASSERT_NE(console, nullptr);
    console->cboTest->setCurrentIndex(console->cboTest->findData(2));
    answers.clear();
    std::vector<KeyedBox> keyed;
    answers.then(answerWithEnter(keyed));
    QTest::mouseClick(console->cmdRun, Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return onScreen<frmDualMonitorConfig>() != nullptr; }))
        << "no dual-monitor dialog; " << seenTexts();
    ASSERT_EQ(keyed.size(), 1u) << seenTexts();
    expectKeyed(keyed[0]);
    const QString& text = keyed[0].text;
    EXPECT_TRUE(text.startsWith(GetLabel(1211) + ".\n")) << text.toStdString();
    // The refusal's code only after the words, for support.
    EXPECT_TRUE(text.contains(QRegularExpression(
        QStringLiteral("\\?\n\\(%1 -\\d+\\)$").arg(QRegularExpression::escape(GetLabel(2280))))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(GetLabel(2281) + "\n(")) << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\(-\\d+\\)")))) << text.toStdString();
    expectOverConsole(console);
    EXPECT_TRUE(console->cmdRun->isEnabled());

    frmDualMonitorConfig* dialog = onScreen<frmDualMonitorConfig>();
    EXPECT_EQ(dialog->screen(), console->screen());
    EXPECT_TRUE(console->frameGeometry().contains(dialog->frameGeometry().center()))
        << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();
    // Centred across the console, give or take the window manager's frame.
    EXPECT_NEAR(dialog->frameGeometry().center().x(), console->frameGeometry().center().x(), 16);
    EXPECT_EQ(dialog->cboRes[1]->currentText(), "Verticale");
    QTest::keyClick(dialog->cboRes[1], Qt::Key_Up);
    EXPECT_EQ(dialog->cboRes[1]->currentText(), "Orizzontale");
    QTest::mouseClick(dialog->cmdAzione[1], Qt::LeftButton);
    EXPECT_FALSE(FormRegistry::isLoaded<frmDualMonitorConfig>());
    EXPECT_TRUE(exposed(console));
    EXPECT_EQ(onScreen<frmMDI>(), nullptr);
    EXPECT_EQ(IniFile(folder.file("veltrix.ini")).readString("TEST_ETDRS", "RESOLUTIONMODE", ""), "0");

    answers.clear();
    answers.then(ScreenAnswers::press("cmdAzione(0)"));
    QTest::mouseClick(console->cmdRun, Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->screen(), QGuiApplication::screens()[1]);
    EXPECT_EQ(chart->currentTestType(), 2);
    EXPECT_EQ(answers.texts(), std::vector<QString>{"frmSelTestDistance"});
    QTest::mouseClick(console->cmdStop, Qt::LeftButton);
    EXPECT_EQ(onScreen<frmMDI>(), nullptr);
}

// A calibration made at another resolution than the screen's, which cannot be set back here (Xvfb has no
// other mode, offscreen no control at all): the first test says so in a box that comes active with the focus
// on its button and takes Enter; the failure, the same at the next test, is not said again.
class CalibratedAtAnotherResolution : public Roads {
protected:
    std::vector<std::pair<QByteArray, QByteArray>> iniChanges() const override {
        return {{"RES_HEIGHT=-1", "RES_HEIGHT=768"}, {"RES_WIDTH=-1", "RES_WIDTH=1366"}};
    }
};

TEST_F(CalibratedAtAnotherResolution, TheResolutionNotSetBackIsSaidOnceInABoxThatTakesEnter) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    std::vector<KeyedBox> keyed;
    for (int test = 1; test <= 2; ++test) {
        SCOPED_TRACE(test);
        answers.clear();
        answers.then(answerWithEnter(keyed));
        QTest::mouseClick(exam->cmdTest[1], Qt::LeftButton);
        frmPoster* chart = chartOnScreen();
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(answers.seen().size(), test == 1 ? 1u : 0u) << seenTexts();
        const QPointer<frmPoster> closing = chart;
        typeOnChart(chart, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return (closing.isNull() || !closing->isVisible()) && exposed(exam); }))
            << "the examination did not come back; " << seenTexts();
    }
    ASSERT_EQ(keyed.size(), 1u);
    expectKeyed(keyed[0]);
    EXPECT_TRUE(keyed[0].text.startsWith(GetLabel(1210) + " 1366 x 768.\n(" + GetLabel(2280) + " -"))
        << keyed[0].text.toStdString();
}

class TwoMonitorsSwitchOff : public TwoMonitorRoads {
protected:
    std::vector<std::pair<QByteArray, QByteArray>> iniChanges() const override {
        return {{"DUAL_MONITOR_ENABLED=1", "DUAL_MONITOR_ENABLED=0"}};
    }
};

// Two monitors with the switch off: the chart itself, filling the monitor it opens on, as with one.
TEST_F(TwoMonitorsSwitchOff, TheTestButtonShowsTheChartItself) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    const std::optional<double> value = runOnChart(exam, exam->cmdTest[3], true, 4);
    ASSERT_TRUE(value);
    EXPECT_EQ(exam->txtRef_os_av_value->text(), vb::CStr(*value));
    EXPECT_FALSE(FormRegistry::isLoaded<frmTestConsole>());
}

// A chart window that the window system cannot show (here one held to no size) leaves no examiner without
// a window: the record comes back, with a message that names what failed, and nothing is written.
TEST_F(Roads, AChartThatCannotBeShownBringsTheRecordBackWithAMessage) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    FormRegistry::form<frmPoster>()->setMaximumSize(0, 0);
    answers.clear();
    QTest::mouseClick(exam->cmdTest[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return exposed(exam); }))
        << "the examination did not come back; " << seenTexts();
    EXPECT_EQ(answers.texts(), std::vector<QString>{GetLabel(1940) + " " + GetLabel(1941)});
    EXPECT_FALSE(FormRegistry::isLoaded<frmPoster>());
    EXPECT_EQ(exam->txtRef_od_av_value->text(), "");
    // The next press gets a chart window of its own.
    const std::optional<double> value = runOnChart(exam, exam->cmdTest[1], true, 3);
    ASSERT_TRUE(value);
    EXPECT_EQ(exam->txtRef_od_av_value->text(), vb::CStr(*value));
}

// A date typed over the shown one that is no date: Save shows the date message on the screen, the box
// keeps what was typed and nothing is written; the date then typed as bare digits is saved. The
// examination and the low-vision assessment.
TEST_F(Roads, AnImpossibleDateTypedOverTheShownOneIsKeptAndStopsTheSave) {
    const auto check = [this](QWidget* record, DateBox* date, QPushButton* save, const QString& table,
                              const QString& column) {
        SCOPED_TRACE(table.toStdString());
        QTest::mouseClick(date, Qt::LeftButton);
        QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(date, "31/02/2024");
        answers.clear();
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_EQ(answers.texts(), std::vector<QString>{GetLabel(202) + " " + GetLabel(169)});
        EXPECT_EQ(date->text(), "31/02/2024");
        EXPECT_TRUE(waitFor([&] { return exposed(record); })) << "the record did not stay; " << seenTexts();
        EXPECT_FALSE(savedValue(table, column).isValid()) << "a row was written";

        QTest::mouseClick(date, Qt::LeftButton);
        QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(date, "12031950");
        EXPECT_EQ(date->text(), "12/03/1950");
        answers.clear();
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_TRUE(answers.seen().empty()) << seenTexts();
        EXPECT_EQ(savedValue(table, column).toDate(), QDate(1950, 3, 12));
    };
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    check(exam, exam->txtExDate, exam->cmdAzione[2], "tblExaminations", "exdate");
    QTest::mouseClick(exam->cmdAzione[0], Qt::LeftButton);

    frmLowVision* lowVision = newRecord<frmLowVision>(2);
    ASSERT_NE(lowVision, nullptr);
    check(lowVision, lowVision->txtLvDate, lowVision->cmdAzione[2], "tblLowVision", "lvdate");
}

// In the real program, "-2" typed with the keyboard into the right eye's sphere of a new examination and left
// with Tab stays "-2" and is saved as -2, never as the first row of the list that starts with it (-29.75).
TEST_F(Roads, ASphereTypedWithTheKeyboardIsSavedAsTyped) {
    if (!xwindows::connection()) {
        GTEST_SKIP() << "a road of an X display";
    }
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    LookupCombo* sphere = exam->cboOdl_od_sf;
    ASSERT_TRUE(sphere->isVisible());
    const auto middle = [](const QWidget* w) { return w->mapToGlobal(w->rect().center()); };
    ASSERT_TRUE(xwindows::click(middle(sphere->lineEdit())));
    ASSERT_TRUE(waitFor([&] { return sphere->hasFocus(); })) << "the click did not reach the sphere";
    ASSERT_TRUE(xwindows::typeKeys({XK_minus, XK_2}));
    ASSERT_TRUE(waitFor([&] { return sphere->text().startsWith("-2"); }))
        << "the keys did not reach the sphere";
    ASSERT_TRUE(xwindows::typeKeys({XK_Tab}));
    ASSERT_TRUE(waitFor([&] { return !sphere->hasFocus(); })) << "Tab did not leave the sphere";
    EXPECT_EQ(sphere->text(), "-2");
    answers.clear();
    ASSERT_TRUE(xwindows::click(middle(exam->cmdAzione[2])));
    ASSERT_TRUE(waitFor([&] { return savedValue("tblExaminations", "odl_od_sf").isValid(); }))
        << "nothing was saved; " << seenTexts();
    EXPECT_TRUE(answers.seen().empty()) << seenTexts();
    EXPECT_DOUBLE_EQ(savedValue("tblExaminations", "odl_od_sf").toDouble(), -2.0);
}
