#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <string>

#include "platform/datebox.h"
#include "support/fakesources.h"

// Day first whatever the locale: "01/02/1990" is the first of February in an American locale too.
TEST(DateBox, ReadsDayMonthYearUnderEveryLocale) {
    const struct {
        const char* text;
        QDate date;
    } cases[] = {
        {"01/02/1990", QDate(1990, 2, 1)},
        {"1/2/1990", QDate(1990, 2, 1)},
        {" 31/12/2010 ", QDate(2010, 12, 31)},
        {"29/02/2024", QDate(2024, 2, 29)},
        {"29/02/2023", QDate()},
        {"31/04/2020", QDate()},
        {"00/01/2020", QDate()},
        {"12/13/2020", QDate()},
        {"01/02/0000", QDate()},
        {"01/02/90", QDate()},
        {"001/02/1990", QDate()},
        {"01-02-1990", QDate()},
        {"01.02.1990", QDate()},
        {"1990-02-01", QDate()},
        {"01/02/1990x", QDate()},
        {"/02/1990", QDate()},
        {"", QDate()},
    };
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        const ScopedLocale scoped(locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " \"" + c.text + "\"");
            DateBox box;
            box.setText(c.text);
            EXPECT_EQ(box.isValidDate(), c.date.isValid());
            EXPECT_EQ(box.date(), c.date);
        }
    }
}

TEST(DateBox, OneChangeSignalForTypingAndProgramWrites) {
    DateBox box;
    box.show();
    QSignalSpy changed(&box, &QLineEdit::textChanged);
    box.setText("04/05/1980");
    EXPECT_EQ(changed.count(), 1);
    box.setText("");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(box.text(), "");
    EXPECT_FALSE(box.isValidDate());
    QTest::keyClicks(&box, "7/8/1999");
    EXPECT_EQ(changed.count(), 10);
    EXPECT_EQ(box.date(), QDate(1999, 8, 7));
}

TEST(DateBox, CalendarPicksADayIntoTheText) {
    const ScopedLocale scoped(dotLocale());
    DateBox box;
    box.show();
    box.showCalendar();
    EXPECT_EQ(box.calendar(), nullptr) << "no calendar until asked for";

    box.setCalendarPopup(true);
    box.setText("04/05/1980");
    QSignalSpy changed(&box, &QLineEdit::textChanged);
    box.findChild<QAction*>("calendarAction")->trigger();
    QCalendarWidget* calendar = box.calendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(1980, 5, 4));
    calendar->setSelectedDate(QDate(1980, 5, 9));
    QWidget* days = calendar->findChild<QAbstractItemView*>();
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(box.text(), "09/05/1980");
    EXPECT_EQ(changed.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(box.calendar(), nullptr);

    // One click on a day picks it.
    box.showCalendar();
    ASSERT_NE(box.calendar(), nullptr);
    box.calendar()->setSelectedDate(QDate(1980, 5, 12));
    auto* view = box.calendar()->findChild<QAbstractItemView*>();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->currentIndex()).center());
    EXPECT_EQ(box.text(), "12/05/1980");
    EXPECT_EQ(changed.count(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(box.calendar(), nullptr);

    // An empty box opens on today.
    FakeClock* clock = new FakeClock;
    clock->time = QDateTime(QDate(2025, 3, 14), QTime(9, 0));
    const ScopedClock scopedClock{std::unique_ptr<FakeClock>(clock)};
    box.setText("");
    box.showCalendar();
    ASSERT_NE(box.calendar(), nullptr);
    EXPECT_EQ(box.calendar()->selectedDate(), QDate(2025, 3, 14));
    box.calendar()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    box.setEnabled(false);
    box.showCalendar();
    EXPECT_EQ(box.calendar(), nullptr) << "a disabled box offers no calendar";
}

namespace {

bool marked(const DateBox& box) {
    const bool red =
        box.palette().color(QPalette::Active, QPalette::Text) == QColor::fromRgb(DateBox::kInvalidColour);
    EXPECT_EQ(red, box.property(DateBox::kInvalidProperty).toBool());
    return red;
}

}  // namespace

// Keys typed into the box, then the box left with Tab or Enter: what the box shows after the typing, which
// the leaving does not change. A key that no date can have is refused as it is typed; digits get their
// slashes; a text that is no date stays and is marked.
TEST(DateBox, KeepsWhatIsTypedAndMarksATextThatIsNoDate) {
    const struct {
        const char* before;
        const char* typed;
        const char* text;
        bool marked;
    } cases[] = {
        {"", "Via Roma 1", "1", true},
        {"04/05/1980", "Via Roma 1", "1", true},
        {"", "7/8/1999", "7/8/1999", false},
        {"04/05/1980", "31/12/2010", "31/12/2010", false},
        {"04/05/1980", "31/02/2024", "31/02/2024", true},
        {"", "1/13/2026", "1/13/2026", true},
        {"", "29/02/2023", "29/02/2023", true},
        {"", "01021990", "01/02/1990", false},
        {"04/05/1980", "12031950", "12/03/1950", false},
        {"", "31022024", "31/02/2024", true},
        {"", "1203", "12/03", true},
        {"", "12/031950", "12/03/1950", false},
        {"", "12//03", "12/03", true},
        {"", "12-03-2020", "12/03/2020", false},
        {"", "1990/02/01", "19/90/0201", true},
        {"", " 1/2/1990", "1/2/1990", false},
        {"", "1/2/19900", "1/2/1990", false},
        {"", "120319501", "12/03/1950", false},
        {"04/05/1980", "", "", false},
    };
    for (const Qt::Key leave : {Qt::Key_Tab, Qt::Key_Return}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(leave == Qt::Key_Tab ? "Tab" : "Enter") + " \"" + c.before + "\" \"" +
                         c.typed + "\"");
            QWidget window;
            auto* box = new DateBox(&window);
            auto* next = new QLineEdit(&window);
            next->move(0, 40);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            box->setText(c.before);
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, c.typed);
            if (!*c.typed) {
                QTest::keyClick(box, Qt::Key_Delete);
            }
            EXPECT_EQ(box->text(), c.text);
            EXPECT_EQ(box->isValidDate(), !c.marked && *c.text);
            EXPECT_EQ(marked(*box), c.marked);
            QTest::keyClick(box, leave);
            EXPECT_EQ(box->text(), c.text);
            EXPECT_EQ(marked(*box), c.marked);
            EXPECT_EQ(box->hasFocus(), leave != Qt::Key_Tab);
        }
    }
}

namespace {

// Pixels of the box drawn in the mark's red or near it, as its text is seen.
int redPixels(DateBox& box) {
    const QImage shot = box.grab().toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            count += c.red() > 120 && c.red() > c.green() + 80 && c.red() > c.blue() + 80 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

// The mark is seen while another window is in front, as when the window's own message about the date
// stands over it: the text stays red, and a date stays in the usual colour.
TEST(DateBox, ATextThatIsNoDateStaysRedWhileItsWindowIsInactive) {
    for (const char* typed : {"31022024", "01021990"}) {
        SCOPED_TRACE(typed);
        const bool date = std::string(typed) == "01021990";
        QWidget window;
        window.resize(200, 60);
        auto* box = new DateBox(&window);
        box->resize(160, 30);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        QTest::keyClicks(box, typed);
        ASSERT_EQ(box->isValidDate(), date);
        const int active = redPixels(*box);
        EXPECT_EQ(active > 20, !date) << active;

        QWidget other;
        other.setGeometry(300, 0, 100, 100);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_FALSE(window.isActiveWindow());
        const int inactive = redPixels(*box);
        EXPECT_EQ(inactive > 20, !date) << inactive;
        EXPECT_EQ(inactive, active) << "the same text in the same colour";
    }
}

// Editing inside a date: the slashes stay where a masked box keeps them, and the cursor follows the typing.
TEST(DateBox, EditsKeepTheSlashesAndTheCursor) {
    QWidget window;
    auto* box = new DateBox(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();

    QTest::keyClicks(box, "123");
    EXPECT_EQ(box->text(), "12/3");
    EXPECT_EQ(box->cursorPosition(), 4);

    // Backspace over a slash between two whole parts only steps over it.
    box->setText("12/03/1950");
    box->setCursorPosition(3);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "12/03/1950");
    EXPECT_EQ(box->cursorPosition(), 2);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "1/03/1950");
    EXPECT_EQ(box->cursorPosition(), 1);

    // Typing over a selected part.
    box->setText("12/03/1950");
    box->setSelection(3, 2);
    QTest::keyClicks(box, "11");
    EXPECT_EQ(box->text(), "12/11/1950");
    EXPECT_EQ(box->cursorPosition(), 5);

    // A digit more than a whole date can hold is refused where it is typed.
    box->setCursorPosition(0);
    QTest::keyClick(box, Qt::Key_1);
    EXPECT_EQ(box->text(), "12/11/1950");

    // Pasted digits get their slashes, into an empty box and over a selected date.
    QGuiApplication::clipboard()->setText("12031950");
    box->clear();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "12/03/1950");
    EXPECT_EQ(box->cursorPosition(), 10);
    box->setText("04/05/1980");
    box->selectAll();
    QGuiApplication::clipboard()->setText("31022024");
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "31/02/2024");
    EXPECT_TRUE(marked(*box));
}

// What the program writes is shown as written, and marked when it is no date.
TEST(DateBox, TheProgramsTextIsShownAsWritten) {
    QWidget window;
    auto* box = new DateBox(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setText("04/05/1980");
    EXPECT_FALSE(marked(*box));
    box->setText("non è una data");
    EXPECT_EQ(box->text(), "non è una data");
    EXPECT_FALSE(box->isValidDate());
    EXPECT_TRUE(marked(*box));
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "3/4");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "3/4");
    EXPECT_TRUE(marked(*box));
    box->setText("");
    EXPECT_FALSE(marked(*box));
}
