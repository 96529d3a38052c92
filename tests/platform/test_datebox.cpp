#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QLineEdit>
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

// Keys typed into the box, then the box left with Tab or Enter: what the box shows after the typing and
// after the leaving. A key that no date can have is refused as it is typed; a text that is no date when
// the box is left gives way to the text it had before.
TEST(DateBox, RefusesTextThatIsNoDateAsItIsTypedAndWhenTheBoxIsLeft) {
    const struct {
        const char* before;
        const char* typed;
        const char* whileTyping;
        const char* afterLeaving;
    } cases[] = {
        {"", "Via Roma 1", "1", ""},
        {"04/05/1980", "Via Roma 1", "1", "04/05/1980"},
        {"", "7/8/1999", "7/8/1999", "7/8/1999"},
        {"04/05/1980", "31/12/2010", "31/12/2010", "31/12/2010"},
        {"04/05/1980", "31/02/1980", "31/02/1980", "04/05/1980"},
        {"", "1/13/2026", "1/13/2026", ""},
        {"", "29/02/2023", "29/02/2023", ""},
        {"", "01021990", "01", ""},
        {"", "12-03-2020", "12", ""},
        {"", "1990/02/01", "19/02/01", ""},
        {"", " 1/2/1990", "1/2/1990", "1/2/1990"},
        {"", "1/2/19900", "1/2/1990", "1/2/1990"},
        {"04/05/1980", "", "", ""},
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
            EXPECT_EQ(box->text(), c.whileTyping);
            QTest::keyClick(box, leave);
            EXPECT_EQ(box->text(), c.afterLeaving);
            EXPECT_EQ(box->hasFocus(), leave != Qt::Key_Tab);
        }
    }
}

// What the program writes is shown as written; a typing that makes no date goes back to the last date.
TEST(DateBox, TheProgramsTextIsShownAsWritten) {
    QWidget window;
    auto* box = new DateBox(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setText("04/05/1980");
    box->setText("non è una data");
    EXPECT_EQ(box->text(), "non è una data");
    EXPECT_FALSE(box->isValidDate());
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "3/4");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "04/05/1980");
}
