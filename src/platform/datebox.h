#pragma once

#include <QCalendarWidget>
#include <QColor>
#include <QDate>
#include <QLineEdit>
#include <QPointer>
#include <QString>

class QAction;

// A date box that may be empty: it shows and takes "dd/MM/yyyy", read day first whatever the locale.
// textChanged is its one change signal, raised alike for typing, a date picked in the calendar and a text
// written by the program. What the user types must keep the shape of such a date; digits typed without
// slashes get them, as in a masked box. The box never changes a date by itself: a text that is no date
// stays as it is, shown in red with the property "invalidDate" set, for the window's check to refuse.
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

    // The dynamic property that is true while the text is neither empty nor a date.
    static constexpr const char* kInvalidProperty = "invalidDate";
    static constexpr QRgb kInvalidColour = 0xffc00000;

private:
    void markDate();

    QAction* calendarAction_ = nullptr;
    QPointer<QCalendarWidget> calendar_;
};
