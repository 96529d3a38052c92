/*
 * Drives the acuity chart window against a real clinic database and compares what it plots with
 * the rows the tests inserted. A fixture prepares two patients and removes any loaded window
 * before the database goes away. Tests insert examinations first, then open the window, choose a
 * kind through its radio buttons and read the result back from the chart's axes, series, scene or
 * pixels. Messages go to a recording box, so a test can demand silence or inspect the one error it
 * provoked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QValueAxis>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/generale.h"
#include "core/labels.h"
#include "core/recordwindow.h"
#include "core/updatelocaldatabase.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "records/frmchart.h"
#include "records/recordwindows.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/recordingmsgbox.h"
#include "support/scriptedmodals.h"
#include "support/sqlitetool.h"
#include "support/userlocale.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// Sends a mouse press and release instead of calling the button's own click(), so the button has
// to be shown and enabled to react.
void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// A wrong number or type of axis comes back as a one-element list of words, so the comparison in
// the test fails with a readable text instead of on a null pointer.
QStringList categories(const frmChart* w) {
    const QList<QAbstractAxis*> axes = w->MSChart1->chart()->axes(Qt::Horizontal);
    if (axes.size() != 1) {
        return {QStringLiteral("%1 category axes").arg(axes.size())};
    }
    auto* axis = qobject_cast<QBarCategoryAxis*>(axes.at(0));
    return axis ? axis->categories() : QStringList{QStringLiteral("not a category axis")};
}

// The x of a point is the index of its visit among the categories. A null series gives the same
// empty result as a series without points, so a test that must tell them apart checks the pointer
// first.
Points points(const QLineSeries* series) {
    Points out;
    if (series) {
        for (const QPointF& p : series->points()) {
            out.emplace_back(p.x(), p.y());
        }
    }
    return out;
}

// Every text the chart draws, as it stands in its scene.
QStringList drawnTexts(const frmChart* w) {
    QStringList out;
    for (const QGraphicsItem* item : w->MSChart1->scene()->items()) {
        if (!item->isVisible()) {
            continue;
        }
        // The two Qt text items share no base class with a text accessor, so each is tried in
        // turn.
        if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item)) {
            out << text->toPlainText();
        } else if (const auto* simple = dynamic_cast<const QGraphicsSimpleTextItem*>(item)) {
            out << simple->text();
        }
    }
    return out;
}

// Null unless there is exactly one vertical axis and it is a value axis.
const QValueAxis* acuityAxis(const frmChart* w) {
    const QList<QAbstractAxis*> axes = w->MSChart1->chart()->axes(Qt::Vertical);
    return axes.size() == 1 ? qobject_cast<const QValueAxis*>(axes.at(0)) : nullptr;
}

class ChartTest : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal assertion in the base SetUp() leaves that function alone, not this one; without
        // the check the statements below would run on a database that was not set up.
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        // Patient 7 is the one charted; 8 is there to show that another patient's rows stay out.
        clinicSql("INSERT INTO tblPatients (patient_id, surname) VALUES (7, 'Rossi'), (8, 'Bianchi')");
    }

    void TearDown() override {
        // Windows go before the database they read. No event loop returns between here and the
        // base TearDown(), so the deferred deletions are carried out by hand.
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseTest::TearDown();
    }

    // One examination with the two acuities of each family (right, left); a missing value is Null.
    static qint64 examination(int patient, const char* date, const QVariantList& odl, const QVariantList& ref,
                              const QVariantList& zel) {
        // value() past the end of a list gives an invalid QVariant, which is bound as Null, so {}
        // leaves both eyes of a family without a value. The returned row id serves as
        // examination_id in later statements.
        return clinicSql(
                   "INSERT INTO tblExaminations (patient_id, exdate, odl_od_av_value, odl_os_av_value, "
                   "ref_od_av_value, ref_os_av_value, zel_od_av_value, zel_os_av_value) VALUES "
                   "(?, ?, ?, ?, ?, ?, ?, ?)",
                   {patient, date, odl.value(0), odl.value(1), ref.value(0), ref.value(1), zel.value(0),
                    zel.value(1)})
            .lastInsertId()
            .toLongLong();
    }

    // The patient is set before the window is shown, and pending events are run so that it is laid
    // out before a test clicks or grabs it. Callers do not delete the window; it goes through the
    // registry or its own exit button.
    frmChart* openChart(int patient) {
        frmChart* w = FormRegistry::form<frmChart>();
        w->setIDScheda(patient);
        w->show();
        QApplication::processEvents();
        return w;
    }

    ScopedRecordingMsgBox box;
};

// A Null of type double, for a gap where the other eye or family has a value.
const QVariant kEmpty{QMetaType::fromType<double>()};

}  // namespace

// By date the visits of patient 7 become 0 (2 November), 1 (0.5 / 0.4) and 2 (Null / 0.6). A Null
// drops the point but keeps the visit's place: the left eye of option 1 has 0.7, Null, 1.0 and so
// gives points at x 0 and 2, not 0 and 1.
TEST_F(ChartTest, EachKindChartsItsColumnsOverTheVisitsOldestFirst) {
    // Entered out of date order; two on one date; the other patient's must not show.
    examination(7, "2025-03-10", {0.5, 0.4}, {0.6, kEmpty}, {kEmpty, kEmpty});
    examination(8, "2024-01-01", {0.1, 0.1}, {0.1, 0.1}, {0.1, 0.1});
    examination(7, "2024-11-02", {0.8, 1.0}, {0.9, 0.7}, {1.2, 0.3});
    examination(7, "2025-03-10", {kEmpty, 0.6}, {1.0, 1.0}, {0.2, kEmpty});
    const struct Kind {
        int option;
        Points right;
        Points left;
        double largest;
    } kinds[] = {
        {0, {{0, 0.8}, {1, 0.5}}, {{0, 1.0}, {1, 0.4}, {2, 0.6}}, 1.0},
        {1, {{0, 0.9}, {1, 0.6}, {2, 1.0}}, {{0, 0.7}, {2, 1.0}}, 1.0},
        {2, {{0, 1.2}, {2, 0.2}}, {{0, 0.3}}, 1.2},
    };
    frmChart* w = openChart(7);
    ASSERT_TRUE(w->optType[0]->isChecked());
    // Each kind from another, and the first kind again after the last.
    for (const int option : {0, 1, 2, 0, 2, 1}) {
        SCOPED_TRACE(option);
        const Kind& k = kinds[option];
        // The first round checks the chart as the window opened it, without a click; when 0 comes
        // again after 2 it is no longer checked and is clicked.
        if (option != 0 || !w->optType[0]->isChecked()) {
            click(w->optType[option]);
        }
        ASSERT_TRUE(w->optType[option]->isChecked());
        // The categories are the same for each kind, also where a visit has no value of that kind;
        // a repeated date gets a number so that the axis keeps both visits apart.
        EXPECT_EQ(categories(w), QStringList({"02/11/2024", "10/03/2025", "10/03/2025 (2)"}));
        ASSERT_NE(w->seriesODX(), nullptr);
        ASSERT_NE(w->seriesOSX(), nullptr);
        EXPECT_EQ(w->MSChart1->chart()->series().size(), 2);
        EXPECT_EQ(points(w->seriesODX()), k.right);
        EXPECT_EQ(points(w->seriesOSX()), k.left);
        const QValueAxis* acuity = acuityAxis(w);
        ASSERT_NE(acuity, nullptr);
        EXPECT_EQ(acuity->min(), 0.0);
        // The axis may end above the largest value of either eye, but must not cut it off.
        EXPECT_GE(acuity->max(), k.largest);
    }
    EXPECT_TRUE(box->shown().empty());
}

// The acuity axis writes its numbers with the user's decimal mark, also after another kind was chosen.
TEST_F(ChartTest, TheAcuityAxisWritesItsNumbersWithTheUsersDecimalMark) {
    examination(7, "2024-11-02", {0.8, 1.0}, {0.6, 0.7}, {});
    const struct {
        QLocale locale;
        const char* one;
        const char* eight;
        const char* foreignOne;
    } cases[] = {{commaLocale(), "1,00", "0,80", "1.00"}, {dotLocale(), "1.00", "0.80", "1,00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const ScopedLocale locale(c.locale);
        frmChart* w = openChart(7);
        for (const int option : {0, 1}) {
            click(w->optType[option]);
            // Lets the chart lay out its labels again before the scene is read.
            QApplication::processEvents();
            const QStringList texts = drawnTexts(w);
            EXPECT_TRUE(texts.contains(QLatin1String(c.one))) << texts.join(" | ").toStdString();
            EXPECT_TRUE(texts.contains(QLatin1String(c.eight))) << texts.join(" | ").toStdString();
            // The same number with the other mark must be absent, which catches an axis that
            // ignores the locale.
            EXPECT_FALSE(texts.contains(QLatin1String(c.foreignOne))) << texts.join(" | ").toStdString();
        }
        // The window is gone before the next locale is set, so the next round starts with none
        // loaded.
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ChartTest, EveryOptionReadsTheDatabaseAgain) {
    const qint64 id = examination(7, "2025-01-15", {0.5, 0.5}, {0.6, 0.6}, {0.7, 0.7});
    frmChart* w = openChart(7);
    click(w->optType[1]);
    EXPECT_EQ(points(w->seriesODX()), Points({{0, 0.6}}));
    // Changes the row behind the open window. Going through option 0 makes option 1 a new choice:
    // the right eye must then move from 0.6 to 0.9 and the left lose its point, while the visit
    // stays on the axis.
    clinicSql(
        "UPDATE tblExaminations SET ref_od_av_value = 0.9, ref_os_av_value = NULL WHERE examination_id = ?",
        {id});
    click(w->optType[0]);
    EXPECT_EQ(points(w->seriesODX()), Points({{0, 0.5}}));
    click(w->optType[1]);
    EXPECT_EQ(points(w->seriesODX()), Points({{0, 0.9}}));
    EXPECT_EQ(points(w->seriesOSX()), Points());
    EXPECT_EQ(categories(w), QStringList({"15/01/2025"}));
}

// Acuities another program stored as text are charted by the record windows' rule, either decimal mark in
// either locale of the user, as the export reads them; a text that is no number is no acuity.
TEST_F(ChartTest, AcuitiesAnotherProgramStoredAsTextAreChartedWithEitherMark) {
    // The column's affinity stores a text with "." as a number; one with "," stays text.
    const SqliteToolRun written = sqliteTool(
        clinicFile(),
        "INSERT INTO tblExaminations (patient_id, exdate, ref_od_av_value, ref_os_av_value) VALUES "
        "(7, '2025-01-10', '0,9', '0.8'), (7, '2025-02-10', '1,25', 'n.d.'), (7, '2025-03-10', '0,05', "
        "NULL)");
    ASSERT_EQ(written.exitCode, 0) << written.output.toStdString();
    const SqliteToolRun stored =
        sqliteTool(clinicFile(),
                   "SELECT group_concat(typeof(ref_od_av_value) || '/' || typeof(ref_os_av_value), ' ') "
                   "FROM tblExaminations WHERE patient_id = 7");
    // Proves the premise of the test: the values with a comma and "n.d." really lie in the file as
    // text, while '0.8' became a number.
    ASSERT_EQ(stored.output.toStdString(), "text/real text/text text/null");
    for (const UserLocale& user : dotAndCommaUsers()) {
        SCOPED_TRACE(user.what);
        const ScopedUserLocale locale(user.names, user.qt);
        if (locale.name().empty()) {
            GTEST_SKIP() << "the C library has no locale " << user.names[0]
                         << ": scripts/bootstrap generates it";
        }
        // Makes sure that the C library's mark did change, since otherwise both rounds would test
        // the same conversion.
        ASSERT_STREQ(std::localeconv()->decimal_point, user.decimal);
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmChart* w = openChart(7);
        click(w->optType[1]);
        EXPECT_EQ(points(w->seriesODX()), Points({{0, 0.9}, {1, 1.25}, {2, 0.05}}));
        // Neither "n.d." nor Null gives a point, so the left eye keeps the first visit alone.
        EXPECT_EQ(points(w->seriesOSX()), Points({{0, 0.8}}));
        EXPECT_GE(acuityAxis(w)->max(), 1.25);
    }
    EXPECT_TRUE(box->shown().empty());
}

// Patient 8 has an examination, so an empty chart also shows that the rows are filtered by
// patient.
TEST_F(ChartTest, APatientWithoutExaminationsHasAnEmptyChart) {
    examination(8, "2025-01-15", {0.5, 0.5}, {0.6, 0.6}, {0.7, 0.7});
    frmChart* w = openChart(7);
    EXPECT_EQ(categories(w), QStringList());
    EXPECT_EQ(points(w->seriesODX()), Points());
    EXPECT_EQ(points(w->seriesOSX()), Points());
    EXPECT_EQ(acuityAxis(w)->min(), 0.0);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(ChartTest, CaptionsAndNamesInBothLanguages) {
    for (const char* language : {"IT", "EN"}) {
        SCOPED_TRACE(language);
        // Set before the window is opened, and the window is closed at the end of each round, so
        // its captions are those of the new language.
        gLangCode = QString::fromLatin1(language);
        frmChart* w = openChart(7);
        EXPECT_EQ(w->windowTitle(), GetLabel(247));
        // Without this, two empty captions would count as equal.
        EXPECT_FALSE(GetLabel(247).isEmpty());
        EXPECT_EQ(w->Frame1->title(), GetLabel(247));
        EXPECT_EQ(w->optType[0]->text(), GetLabel(204) + " " + GetLabel(206));
        EXPECT_EQ(w->optType[1]->text(), GetLabel(205));
        EXPECT_EQ(w->optType[2]->text(), "Kormel Quendra");
        EXPECT_EQ(w->cmdAzione[0]->text(), GetLabel(4));
        EXPECT_EQ(w->seriesODX()->name(), "ODX");
        EXPECT_EQ(w->seriesOSX()->name(), "OSX");
        EXPECT_EQ(w->MSChart1->chart()->axes(Qt::Horizontal).at(0)->titleText(), "Examinations");
        EXPECT_EQ(w->MSChart1->chart()->axes(Qt::Vertical).at(0)->titleText(), "Visus");
        click(w->cmdAzione[0]);
        // Closing leaves the deletion to a posted event, which has to run before the registry is
        // asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(FormRegistry::isLoaded<frmChart>()) << "Exit unloads the window";
    }
    // The loop ends with EN, so the label is now the English one.
    EXPECT_EQ(GetLabel(247), "Acuity chart");
}

// The right eye rises from 0.2 to 0.6 while the left falls from 0.9 to 0.5, so the lines cross
// once and neither hides the other.
TEST_F(ChartTest, BothSeriesAreDrawnInTheirColours) {
    examination(7, "2024-11-02", {0.2, 0.9}, {}, {});
    examination(7, "2025-03-10", {0.4, 0.7}, {}, {});
    examination(7, "2025-06-10", {0.6, 0.5}, {}, {});
    frmChart* w = openChart(7);
    const QImage shot = w->grab().toImage();
    const auto count = [&shot](const QColor& colour) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // A pixel counts when its three channel differences add up to at most 30: 10 in
                // each still counts, 11 in each (33) does not. This admits slightly blended pixels
                // of the line.
                n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                 std::abs(c.blue() - colour.blue()) <=
                             30
                         ? 1
                         : 0;
            }
        }
        return n;
    };
    const QColor right = w->seriesODX()->color();
    const QColor left = w->seriesOSX()->color();
    // With equal colours both counts would take in the same pixels and prove nothing.
    EXPECT_NE(right, left);
    // Two line segments of a few hundred pixels each, three pixels wide.
    EXPECT_GT(count(right), 300);
    EXPECT_GT(count(left), 300);
}

TEST_F(ChartTest, ADatabaseErrorIsReportedAndTheWindowStaysUsable) {
    examination(7, "2025-01-15", {0.5, 0.5}, {0.6, 0.6}, {0.7, 0.7});
    frmChart* w = openChart(7);
    // Renaming the table once the window is open makes the next query fail; renaming it back lets
    // the following choice succeed.
    clinicSql("ALTER TABLE tblExaminations RENAME TO tblExaminationsAway");
    click(w->optType[1]);
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(box->shown().size(), 1U);
    EXPECT_TRUE(box->shown()[0].prompt.contains("tblExaminations")) << box->shown()[0].prompt.toStdString();
    EXPECT_EQ(points(w->seriesODX()), Points()) << "no other kind's values under this option";
    clinicSql("ALTER TABLE tblExaminationsAway RENAME TO tblExaminations");
    click(w->optType[2]);
    EXPECT_EQ(points(w->seriesODX()), Points({{0, 0.7}}));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(ChartTest, ThePatientListReachesItByItsNameAndWaitsForIt) {
    examination(7, "2025-01-15", {0.5, 0.4}, {}, {});
    registerRecordWindows();
    ASSERT_TRUE(RecordWindow::available(QLatin1String(RecordWindow::kChart)));
    RecordWindow* chart = RecordWindow::instance(QLatin1String(RecordWindow::kChart));
    ASSERT_NE(dynamic_cast<frmChart*>(chart), nullptr);
    Points seen;
    bool modal = false;
    ScriptedModals modals;
    // Runs while showRecord() is waiting. The points are copied out here, since the window is gone
    // by the end of the test.
    modals.then([&](QDialog* d) {
        auto* w = static_cast<frmChart*>(d);
        modal = w->isModal();
        seen = points(w->seriesOSX());
        ScriptedModals::confirm()(d);
    });
    chart->setMode(6);
    // The two numbers differ on purpose: the chart goes by setIDScheda(), so the left eye reads
    // 0.4 from patient 7, whereas patient 8 has no examination and would give no points.
    chart->setIDPaziente(8);
    chart->setIDScheda(7);
    chart->showRecord();
    EXPECT_EQ(modals.asked(), std::vector<QString>({"frmChart"}));
    EXPECT_TRUE(modal);
    EXPECT_EQ(seen, Points({{0, 0.4}}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FormRegistry::isLoaded<frmChart>());
}
