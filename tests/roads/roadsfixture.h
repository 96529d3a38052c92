#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <optional>

#include "app/startup.h"
#include "chart/cletter.h"
#include "chart/cposter.h"
#include "chart/cscrollitem.h"
#include "chart/ctestscaleitem.h"
#include "core/database.h"
#include "core/frmmdi.h"
#include "core/updatelocaldatabase.h"
#include "examination/frmexamination.h"
#include "lowvision/frmlowvision.h"
#include "platform/fillscreen.h"
#include "platform/formregistry.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"
#include "screens/frmposter.h"
#include "screens/frmtestconsole.h"
#include "support/qstringprinter.h"
#include "support/screenanswers.h"
#include "support/tempprogramfolder.h"

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}

// The program as a practice runs it, from its start: a program folder of its own with the shipped settings,
// the built configuration database, fonts and word lists, a clinic database with one user and one patient;
// the start procedure, the sign-in and the main window with its record list. Every message box and dialog
// is the program's own, answered on the screen (ScreenAnswers). Every wait ends after kWaitMs with a
// message that names what did not come.
class Roads : public ::testing::Test {
protected:
    static constexpr int kWaitMs = 10000;
    static constexpr int kPatient = 1;

    void SetUp() override {
        // With two monitors and the switch on, the record windows run their chart tests through the console.
        const bool two = QGuiApplication::screens().size() >= 2;
        if (two != (monitors() == 2)) {
            GTEST_SKIP() << (two ? "a road of one monitor" : "a road of two monitors");
        }
        qputenv("XDG_DATA_HOME", folder.file("userdata").toUtf8());
        QByteArray ini = shipped("data/veltrix.ini");
        for (const auto& [from, to] : iniChanges()) {
            ini.replace(from, to);
        }
        folder.writeFile("veltrix.ini", ini);
        folder.copyBuiltFonts();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), folder.file("VELTRIXCFG.db")));
        copyBuiltFolder("brisvuedata");
        ASSERT_TRUE(QDir(folder.path()).mkpath("TestData"));
        CreateClinicDatabase(clinicFile());
        {
            QSqlDatabase c = db::openClinic("roads-setup", clinicFile());
            db::exec(c,
                     "INSERT INTO tblUsers (username, password, fullname, userenabled, usertype_id) "
                     "VALUES ('anna', 'Segreta', 'Anna Bianchi', 1, 1)");
            db::exec(c,
                     "INSERT INTO tblPatients (patient_id, surname, firstname, birthdate, sex_id) "
                     "VALUES (1, 'Rossi', 'Maria', '1950-03-04', 2)");
            addToClinic(c);
            db::release(c);
        }
        RegisterWindows();
        ASSERT_TRUE(Main(folder.path(), "veltrix", QString())) << seenTexts();
        ASSERT_TRUE(waitFor([] { return onScreen<frmLogin>() != nullptr; }))
            << "no sign-in window on the screen";
        signIn(onScreen<frmLogin>());
        ASSERT_TRUE(waitFor([] { return onScreen<frmMDI>() != nullptr; }))
            << "no main window after the sign-in";
        list = FormRegistry::byName("frmMDI")->findChild<frmMain*>();
        ASSERT_NE(list, nullptr);
    }

    void TearDown() override {
        EndRun();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The user's name and password typed into the sign-in on the screen, and confirmed with Enter.
    virtual void signIn(frmLogin* login) {
        QTest::keyClicks(login->txtUsername, "anna");
        QTest::keyClicks(login->findChild<QLineEdit*>("txtPwd"), "Segreta");
        QTest::keyClick(login->findChild<QLineEdit*>("txtPwd"), Qt::Key_Return);
    }

    // The monitors the road needs: 1, or 2 with the dual-monitor switch on (as shipped).
    virtual int monitors() const { return 1; }

    // Text replacements in the shipped settings before the start.
    virtual std::vector<std::pair<QByteArray, QByteArray>> iniChanges() const { return {}; }

    // Rows the clinic has besides its user and its patient, written before the start.
    virtual void addToClinic(const QSqlDatabase&) const {}

    QString clinicFile() const { return folder.file("VELTRIX.db"); }

    static QByteArray shipped(const char* relative) {
        QFile f(QStringLiteral(VELTRIX_SOURCE_DIR "/") + QLatin1String(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void copyBuiltFolder(const QString& name) const {
        const QDir from(QStringLiteral(VELTRIX_PROGRAM_DIR "/") + name);
        ASSERT_TRUE(QDir(folder.path()).mkpath(name));
        for (const QString& file : from.entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::copy(from.filePath(file), folder.file(name + "/" + file)));
        }
    }

    static bool waitFor(const std::function<bool()>& condition, int ms = kWaitMs) {
        return QTest::qWaitFor(condition, ms);
    }

    // The window of that kind when it is loaded, shown and exposed by the window system.
    template <typename Window>
    static Window* onScreen() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = dynamic_cast<Window*>(w);
            if (window && isOnScreen(window) && window->windowHandle()->isExposed()) {
                return window;
            }
        }
        return nullptr;
    }

    static bool exposed(const QWidget* w) { return isOnScreen(w) && w->windowHandle()->isExposed(); }

    static QSize storeOf(const QWidget* w) { return w->backingStore() ? w->backingStore()->size() : QSize(); }

    // What the screen shows of the window, against the window drawn afresh.
    static bool showsItselfWhole(QWidget* w) {
        const QImage shown =
            w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage drawn = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return !shown.isNull() && shown == drawn;
    }

    // New > record of that kind (0 examination, 2 low-vision assessment) in the record list, as the user
    // chooses it: the record-type chooser answered on the screen, the record window shown.
    template <typename Record>
    Record* newRecord(int type) {
        list->SSTab1->setCurrentIndex(1);
        answers.then([type](QWidget* chooser) {
            QTest::mouseClick(chooser->findChild<QWidget*>(QStringLiteral("optType(%1)").arg(type)),
                              Qt::LeftButton);
            QTest::mouseClick(chooser->findChild<QWidget*>("cmdAzione(1)"), Qt::LeftButton);
        });
        QTest::mouseClick(list->cmdExa[0], Qt::LeftButton);
        if (!waitFor([] { return onScreen<Record>() != nullptr; })) {
            ADD_FAILURE() << "the new record's window did not come on the screen; " << seenTexts();
            return nullptr;
        }
        return onScreen<Record>();
    }

    // The chart window, once it stands exposed on the screen.
    frmPoster* chartOnScreen() {
        if (!waitFor([] { return onScreen<frmPoster>() != nullptr; })) {
            ADD_FAILURE() << "the chart window did not come on the screen; " << seenTexts();
            return nullptr;
        }
        return onScreen<frmPoster>();
    }

    // A modal window opened from a main-menu item, worked from inside its loop: step runs every 50 ms until
    // it returns true. False when the item has not returned within 30 s.
    static bool fromMainMenu(const char* item, const std::function<bool()>& step) {
        auto* mdi = qobject_cast<frmMDI*>(FormRegistry::byName(QStringLiteral("frmMDI")));
        if (!mdi) {
            return false;
        }
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (step()) {
                probe.stop();
            }
        });
        probe.start(50);
        bool back = false;
        QTimer::singleShot(0, [&] {
            mdi->menuItem(QLatin1String(item))->trigger();
            back = true;
        });
        return waitFor([&] { return back; }, 30000);
    }

    // A key typed on the chart window, where its focus is.
    static void typeOnChart(frmPoster* chart, Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == chart ? focus : chart, key);
    }

    // The middle of letter `col` of the page's last row, in picture pixels.
    static QPoint letterOfLastRow(frmPoster* chart, int32_t col, int32_t& row) {
        const CPoster& c = chart->poster();
        const CScrollItem& page = *c.pages().item(chart->scrollSize->Value());
        row = page.EndIndex();
        const CLetter& letter = *c.rows().item(row)->Letters()->item(col);
        const double tpp = chart->twipsPerPixel();
        return {qRound((letter.CursorLeft() + letter.CursorWidth() / 2.0) / tpp),
                qRound((letter.CursorTop() - letter.CursorWidth() / 2.0) / tpp)};
    }

    enum class Ending { Confirm, Refuse, Escape };

    // The record's test button pressed; on the chart that comes, LogMAR for an acuity or Pelli-Robson for a
    // contrast, the distance box answered; then letter 1 of the page's last row clicked and the result
    // confirmed or refused, or the chart left with Escape; the record back on the screen. The value the chart
    // offered, nothing when a step failed or no result was offered.
    std::optional<double> runOnChart(QWidget* record, QPushButton* button, bool acuity, int16_t code,
                                     Ending ending = Ending::Confirm) {
        QTest::mouseClick(button, Qt::LeftButton);
        frmPoster* chart = chartOnScreen();
        if (!chart) {
            return std::nullopt;
        }
        EXPECT_FALSE(record->isVisible());
        EXPECT_EQ(chart->FormCaller(), code);
        EXPECT_EQ(chart->geometry(), chart->screen()->availableGeometry());
        answers.clear();
        typeOnChart(chart, acuity ? Qt::Key_1 : Qt::Key_5);
        if (!waitFor([&] { return chart->poster().pages().count() > 0; })) {
            ADD_FAILURE() << "no chart was set up; " << seenTexts();
            return std::nullopt;
        }
        int32_t row = 0;
        const QPoint at = letterOfLastRow(chart, 1, row);
        const double value = acuity ? chart->poster().getProgressionItemVisus(row)
                                    : chart->poster().getProgressionItemContrastPercent(row, 1);
        answers.clear();
        // The window object outlives its closing.
        const QPointer<frmPoster> closing = chart;
        if (ending == Ending::Escape) {
            typeOnChart(chart, Qt::Key_Escape);
        } else {
            answers.then(
                ScreenAnswers::click(ending == Ending::Confirm ? QMessageBox::Yes : QMessageBox::No));
            QTest::mouseClick(chart->picPoster, Qt::LeftButton, {}, at);
        }
        if (!waitFor([&] { return (closing.isNull() || !closing->isVisible()) && exposed(record); })) {
            ADD_FAILURE() << "the record did not come back on the screen; " << seenTexts();
            return std::nullopt;
        }
        if (ending == Ending::Escape) {
            EXPECT_TRUE(answers.seen().empty()) << seenTexts();
            return std::nullopt;
        }
        EXPECT_EQ(answers.seen().size(), 1u) << seenTexts();
        if (!answers.seen().empty()) {
            EXPECT_TRUE(answers.seen()[0].text.contains(vb::FormatGrouped0_00(value))) << seenTexts();
        }
        return value;
    }

    // One column of the newest row of the clinic table, read from the file by a connection of its own.
    QVariant savedValue(const QString& table, const QString& column) const {
        QVariant value;
        {
            QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "roads-read");
            c.setDatabaseName(clinicFile());
            if (c.open()) {
                QSqlQuery q(c);
                if (q.exec(
                        QStringLiteral("SELECT %1 FROM %2 WHERE patient_id = %3 ORDER BY rowid DESC LIMIT 1")
                            .arg(column, table)
                            .arg(kPatient)) &&
                    q.next()) {
                    value = q.value(0);
                }
            }
        }
        QSqlDatabase::removeDatabase("roads-read");
        return value;
    }

    // The whole screen as it stands now, kept as <name>.png in the folder that VELTRIX_ROAD_SCREENSHOTS
    // names, for a person to look at; nothing without that setting.
    static void keepScreenshot(const char* name) {
        const QString folder = qEnvironmentVariable("VELTRIX_ROAD_SCREENSHOTS");
        if (folder.isEmpty()) {
            return;
        }
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
    }

    std::string seenTexts() const {
        std::string out = "boxes seen:";
        for (const auto& s : answers.seen()) {
            out += " [" + s.text.toStdString() + "]";
        }
        return out;
    }

    TempProgramFolder folder;
    ScreenAnswers answers;
    frmMain* list = nullptr;
};

class TwoMonitorRoads : public Roads {
protected:
    int monitors() const override { return 2; }

    // The record's test button pressed: the console, once it stands on the screen.
    frmTestConsole* consoleOf(QWidget* record, QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        if (!waitFor([] { return onScreen<frmTestConsole>() != nullptr; })) {
            ADD_FAILURE() << "the test console did not come on the screen; " << seenTexts();
            return nullptr;
        }
        EXPECT_FALSE(record->isVisible());
        return onScreen<frmTestConsole>();
    }

    // A click on the chart as the examiner's mouse gives it: the chart window becomes the active one first
    // (where the window system lets a program activate a window).
    static void clickOnChart(frmPoster* chart, QPoint at) {
        chart->activateWindow();
        waitFor([chart] { return chart->isActiveWindow(); }, 2000);
        QTest::mouseClick(chart->picPoster, Qt::LeftButton, {}, at);
    }

    // Every box and dialog answered so far stood over the console, on its screen.
    void expectOverConsole(const QWidget* console) const {
        for (const ScreenAnswers::Seen& s : answers.seen()) {
            EXPECT_EQ(s.screen, console->screen()->name()) << s.text.toStdString();
            EXPECT_TRUE(console->frameGeometry().contains(s.frame.center()))
                << s.text.toStdString() << " at " << s.frame.x() << "," << s.frame.y();
        }
    }
};
