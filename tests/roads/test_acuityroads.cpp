#include <QComboBox>
#include <QTabWidget>

#include "roads/roadsfixture.h"
#include "screens/frmtestconsole.h"
#include "support/fakesources.h"

namespace {

// An acuity box that a chart writes: the record it stands in, its test button, the caller code the button
// gives, and the stem of its three boxes (numerator, denominator, value) and of their columns.
struct AcuityField {
    int record;
    int button;
    int16_t code;
    const char* stem;
    int tab;
};

constexpr int kExamination = 0;
constexpr int kLowVision = 2;

const AcuityField kFields[] = {
    {kExamination, 1, 3, "Ref_od", 0}, {kExamination, 3, 4, "Ref_os", 0}, {kExamination, 4, 5, "Zel_od", 2},
    {kExamination, 5, 6, "Zel_os", 2}, {kLowVision, 1, 10, "Ref_od", 0},  {kLowVision, 3, 11, "Ref_os", 0},
};

struct Case {
    AcuityField field;
    const char* locale;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << (c.field.record == kExamination ? "examination " : "low-vision ") << c.field.stem << ", "
        << c.locale;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const char* locale : {"it_IT", "en_US"}) {
        for (const AcuityField& f : kFields) {
            out.push_back({f, locale});
        }
    }
    return out;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return QStringLiteral("%1_%2_%3")
        .arg(info.param.field.record == kExamination ? "examination" : "lowvision",
             QString::fromLatin1(info.param.field.stem), QString::fromLatin1(info.param.locale))
        .toStdString();
}

// The three boxes of one acuity, found by their names in the record window.
struct Acuity {
    QLineEdit* numerator = nullptr;
    QLineEdit* denominator = nullptr;
    QLineEdit* value = nullptr;

    Acuity(QWidget* record, const char* stem) {
        const QString name = QStringLiteral("txt") + QLatin1String(stem) + QStringLiteral("_av_");
        numerator = record->findChild<QLineEdit*>(name + QStringLiteral("num"));
        denominator = record->findChild<QLineEdit*>(name + QStringLiteral("den"));
        value = record->findChild<QLineEdit*>(name + QStringLiteral("value"));
    }

    // The row of boxes as the examiner reads it.
    QString shown() const {
        return numerator->text() + QStringLiteral(" / ") + denominator->text() + QStringLiteral(" = ") +
               value->text();
    }
};

// A record of each kind with a fraction typed into one acuity, 8/10, as the examiner types it; then a chart
// result written into that acuity, and the record saved.
template <typename Base>
class AcuityRoadsOf : public Base, public ::testing::WithParamInterface<Case> {
protected:
    QWidget* openRecord(const AcuityField& f) {
        QWidget* record = f.record == kExamination
                              ? static_cast<QWidget*>(this->template newRecord<frmExamination>(0))
                              : this->template newRecord<frmLowVision>(2);
        if (record) {
            record->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(f.tab);
        }
        return record;
    }

    static void typeFraction(const Acuity& acuity) {
        acuity.numerator->setFocus();
        QTest::keyClicks(acuity.numerator, "8");
        QTest::keyClick(acuity.numerator, Qt::Key_Tab);
        QTest::keyClicks(acuity.denominator, "10");
        QTest::keyClick(acuity.denominator, Qt::Key_Tab);
    }

    static QPushButton* testButton(QWidget* record, const AcuityField& f) {
        return record->findChild<QPushButton*>(QStringLiteral("cmdTest(%1)").arg(f.button));
    }

    // The whole acuity is the result: no fraction beside it in the boxes, none in the saved row.
    void expectOnlyTheResult(QWidget* record, const AcuityField& f, const Acuity& acuity, double result) {
        const QString text = vb::CStr(result);
        EXPECT_EQ(acuity.shown(), QStringLiteral(" /  = ") + text);
        EXPECT_EQ(acuity.value->cursorPosition(), 0);

        QTest::mouseClick(record->findChild<QPushButton*>("cmdAzione(2)"), Qt::LeftButton);
        const QString table = f.record == kExamination ? "tblExaminations" : "tblLowVision";
        const QString column = QString::fromLatin1(f.stem).toLower() + QStringLiteral("_av_");
        const QVariant value = this->savedValue(table, column + "value");
        ASSERT_TRUE(value.isValid()) << "no saved row; " << this->seenTexts();
        EXPECT_NEAR(value.toDouble(), result, 1e-9);
        EXPECT_TRUE(this->savedValue(table, column + "num").isNull())
            << this->savedValue(table, column + "num").toString().toStdString();
        EXPECT_TRUE(this->savedValue(table, column + "den").isNull())
            << this->savedValue(table, column + "den").toString().toStdString();
    }
};

using AcuityRoads = AcuityRoadsOf<Roads>;
using TwoMonitorAcuityRoads = AcuityRoadsOf<TwoMonitorRoads>;

}  // namespace

// The chart window from the acuity's test button: its result replaces the typed 8/10.
TEST_P(AcuityRoads, AChartResultReplacesTheTypedFractionInTheBoxesAndTheSavedRow) {
    const Case c = GetParam();
    ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
    QWidget* record = openRecord(c.field);
    ASSERT_NE(record, nullptr);
    const Acuity acuity(record, c.field.stem);
    ASSERT_NE(acuity.value, nullptr);
    typeFraction(acuity);
    ASSERT_EQ(acuity.shown(), QStringLiteral("8 / 10 = ") + vb::CStr(0.8));

    const std::optional<double> result = runOnChart(record, testButton(record, c.field), true, c.field.code);
    ASSERT_TRUE(result);
    expectOnlyTheResult(record, c.field, acuity, *result);
}

INSTANTIATE_TEST_SUITE_P(EveryAcuityBothDecimalMarks, AcuityRoads, ::testing::ValuesIn(cases()), caseName);

// Two monitors: the result comes through the console, confirmed there, and replaces the typed 8/10 alike.
TEST_P(TwoMonitorAcuityRoads, AConsoleResultReplacesTheTypedFractionInTheBoxesAndTheSavedRow) {
    const Case c = GetParam();
    ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
    QWidget* record = openRecord(c.field);
    ASSERT_NE(record, nullptr);
    const Acuity acuity(record, c.field.stem);
    ASSERT_NE(acuity.value, nullptr);
    typeFraction(acuity);
    ASSERT_EQ(acuity.shown(), QStringLiteral("8 / 10 = ") + vb::CStr(0.8));

    frmTestConsole* console = consoleOf(record, testButton(record, c.field));
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->FormCaller(), c.field.code);
    console->cboTest->setCurrentIndex(console->cboTest->findData(1));
    answers.clear();
    QTest::mouseClick(console->cmdRun, Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);
    int32_t row = 0;
    const QPoint at = letterOfLastRow(chart, 1, row);
    const double result = chart->poster().getProgressionItemVisus(row);
    answers.then(ScreenAnswers::click(QMessageBox::Yes));
    clickOnChart(chart, at);
    ASSERT_TRUE(waitFor([&] { return !chart->isVisible() && !console->txtResult->text().isEmpty(); }))
        << seenTexts();
    QTest::mouseClick(console->cmdAzione[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return exposed(record); })) << "the record did not come back; " << seenTexts();
    expectOnlyTheResult(record, c.field, acuity, result);
}

INSTANTIATE_TEST_SUITE_P(EveryAcuityBothDecimalMarks, TwoMonitorAcuityRoads, ::testing::ValuesIn(cases()),
                         caseName);
