#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QLineEdit>
#include <QPointer>
#include <QString>

class QAction;

// A date box that may be empty: it shows and takes "dd/MM/yyyy", read day first whatever the locale.
// textChanged is its one change signal, raised alike for typing, a date picked in the calendar and a text
// written by the program. What the user types must keep the shape of such a date, and a text that is no
// date when the user leaves the box (or presses Enter) gives way to the last text the box had that was a
// date or empty. What the program writes is shown as written.
class DateBox : public QLineEdit {
    Q_OBJECT

public:
    explicit DateBox(QWidget* parent = nullptr);

    static constexpr const char* kFormat = "dd/MM/yyyy";

    // The drop-down calendar at the box's end; off until asked for.
    void setCalendarPopup(bool on);
    bool calendarPopup() const;
    // The calendar while it is open; nullptr otherwise.
    QCalendarWidget* calendar() const { return calendar_.data(); }
    void showCalendar();

    // True when the text is a day, a month and a four-digit year separated by "/" that make a real date
    // (blanks around it allowed; one or two digits for the day and the month).
    bool isValidDate() const;
    // The date of the text; an invalid QDate when it is none.
    QDate date() const;
    static QDate parse(const QString& text);

    // The last text that was a date or empty: the one the box goes back to.
    QString keptText() const { return kept_; }

private:
    QAction* calendarAction_ = nullptr;
    QString kept_;
    QPointer<QCalendarWidget> calendar_;
};
