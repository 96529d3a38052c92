#include "platform/datebox.h"

#include <QAction>
#include <QCalendarWidget>
#include <QRegularExpression>
#include <QStyle>

#include "platform/clock.h"

DateBox::DateBox(QWidget* parent) : QLineEdit(parent) {
    calendarAction_ = new QAction(style()->standardIcon(QStyle::SP_ArrowDown), QString(), this);
    calendarAction_->setObjectName(QStringLiteral("calendarAction"));
    connect(calendarAction_, &QAction::triggered, this, &DateBox::showCalendar);
}

void DateBox::setCalendarPopup(bool on) {
    if (on == calendarPopup()) {
        return;
    }
    if (on) {
        addAction(calendarAction_, QLineEdit::TrailingPosition);
    } else {
        removeAction(calendarAction_);
    }
}

bool DateBox::calendarPopup() const {
    return actions().contains(calendarAction_);
}

void DateBox::showCalendar() {
    if (!calendarPopup() || !isEnabled() || isReadOnly()) {
        return;
    }
    auto* popup = new QCalendarWidget(this);
    popup->setObjectName(QStringLiteral("calendar"));
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    const QDate shown = date();
    popup->setSelectedDate(shown.isValid() ? shown : clockSource().now().date());
    connect(popup, &QCalendarWidget::activated, this, [this, popup](QDate picked) {
        setText(picked.toString(QLatin1String(kFormat)));
        popup->close();
    });
    connect(popup, &QCalendarWidget::clicked, this, [this, popup](QDate picked) {
        setText(picked.toString(QLatin1String(kFormat)));
        popup->close();
    });
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint(0, height())));
    calendar_ = popup;
    popup->show();
}

bool DateBox::isValidDate() const {
    return date().isValid();
}

QDate DateBox::date() const {
    return parse(text());
}

QDate DateBox::parse(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) {
        return {};
    }
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}
