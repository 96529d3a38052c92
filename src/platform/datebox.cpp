#include "platform/datebox.h"

#include <QAction>
#include <QCalendarWidget>
#include <QRegularExpression>
#include <QStyle>
#include <QValidator>

#include "platform/clock.h"

namespace {

bool emptyOrDate(const QString& text) {
    return text.isEmpty() || DateBox::parse(text).isValid();
}

// Typing keeps to the digits and slashes of a date on its way to being whole; leaving the box with one
// that is not a real date puts back the box's kept text.
class DateTextValidator : public QValidator {
public:
    explicit DateTextValidator(DateBox* box) : QValidator(box), box_(box) {}

    State validate(QString& input, int&) const override {
        if (emptyOrDate(input)) {
            return Acceptable;
        }
        static const QRegularExpression shape(QStringLiteral("^[0-9]{1,2}(/([0-9]{1,2}(/[0-9]{0,4})?)?)?$"));
        return shape.match(input).hasMatch() ? Intermediate : Invalid;
    }

    void fixup(QString& input) const override { input = box_->keptText(); }

private:
    DateBox* box_;
};

}  // namespace

DateBox::DateBox(QWidget* parent) : QLineEdit(parent) {
    calendarAction_ = new QAction(style()->standardIcon(QStyle::SP_ArrowDown), QString(), this);
    calendarAction_->setObjectName(QStringLiteral("calendarAction"));
    connect(calendarAction_, &QAction::triggered, this, &DateBox::showCalendar);
    setValidator(new DateTextValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (emptyOrDate(text)) {
            kept_ = text;
        }
    });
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
