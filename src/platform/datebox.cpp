#include "platform/datebox.h"

#include <QAction>
#include <QCalendarWidget>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QValidator>

#include "platform/clock.h"

namespace {

bool emptyOrDate(const QString& text) {
    return text.isEmpty() || DateBox::parse(text).isValid();
}

// Digits and slashes only: the day and the month take two digits each, so a third digit starts the next
// part behind a slash of its own, as a masked box fills its separators. A slash deleted between two full
// parts comes back, so that backspace over it only moves the cursor.
void fillSeparators(QString& input, int& pos) {
    QString out;
    int part = 0;
    int digits = 0;
    int movedPos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c == u'/') {
            ++part;
            digits = 0;
        } else {
            if (part < 2 && digits == 2) {
                out += u'/';
                if (i < pos) {
                    ++movedPos;
                }
                ++part;
                digits = 0;
            }
            ++digits;
        }
        out += c;
    }
    input = out;
    pos = movedPos;
}

// Typing keeps to the digits and slashes of a date on its way to being whole. A text that is no date stays
// as it is: the window's own check refuses it.
class DateTextValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override {
        static const QRegularExpression digitsAndSlashes(QStringLiteral("^[0-9/]+$"));
        if (digitsAndSlashes.match(input).hasMatch()) {
            fillSeparators(input, pos);
        }
        if (emptyOrDate(input)) {
            return Acceptable;
        }
        static const QRegularExpression shape(QStringLiteral("^[0-9]{1,2}(/([0-9]{1,2}(/[0-9]{0,4})?)?)?$"));
        return shape.match(input).hasMatch() ? Intermediate : Invalid;
    }
};

}  // namespace

DateBox::DateBox(QWidget* parent) : QLineEdit(parent) {
    calendarAction_ = new QAction(style()->standardIcon(QStyle::SP_ArrowDown), QString(), this);
    calendarAction_->setObjectName(QStringLiteral("calendarAction"));
    connect(calendarAction_, &QAction::triggered, this, &DateBox::showCalendar);
    setValidator(new DateTextValidator(this));
    connect(this, &QLineEdit::textChanged, this, &DateBox::markDate);
}

void DateBox::markDate() {
    const bool invalid = !emptyOrDate(text());
    if (invalid == property(kInvalidProperty).toBool()) {
        return;
    }
    setProperty(kInvalidProperty, invalid);
    QPalette shown;
    if (invalid) {
        shown = palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            shown.setColor(group, QPalette::Text, QColor::fromRgb(kInvalidColour));
        }
    }
    // An empty palette inherits the window's again.
    setPalette(shown);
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
