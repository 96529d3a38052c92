/*
 * Turns column values into the text a report field prints, and keeps the field's settings as they
 * are given. formatValue picks the conversion by the field's format; the number and date formats
 * first try to read the value through numberOf or dateOf, and a value they cannot read falls
 * through to its own text, so it still shows on the page. The age is the exception: without a
 * usable birth date it gives an empty text.
 */
#include "reports/reportfield.h"

#include <QDate>
#include <QDateTime>
#include <optional>

#include "platform/vb.h"
#include "reports/report.h"

namespace {

// Dates are stored as ISO text, with or without the time.
QDate dateOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QDate:
            return value.toDate();
        case QMetaType::QDateTime:
            return value.toDateTime().date();
        default:
            break;
    }
    const QString text = value.toString().trimmed();
    // A longer text must go on with a separator after the ten characters of the date: "2024-03-15
    // 10:30" gives 15 March 2024, "2024-03-155" an invalid date.
    if (text.size() > 10 && text[10] != u' ' && text[10] != u'T') {
        return {};
    }
    return QDate::fromString(text.left(10), Qt::ISODate);
}

std::optional<double> numberOf(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

}  // namespace

ReportField::ReportField(QString name, Kind kind) : name_(std::move(name)), kind_(kind) {}

// Defined here, where Report is a complete type, because the unique_ptr needs that to delete the
// nested report.
ReportField::~ReportField() = default;

void ReportField::setFont(const QString& family, double points, bool bold, bool italic) {
    fontFamily_ = family;
    fontSize_ = points;
    bold_ = bold;
    italic_ = italic;
}

void ReportField::setBinding(const QString& column, Format format) {
    column_ = column;
    format_ = format;
}

void ReportField::setSubreport(std::unique_ptr<Report> report) {
    subreport_ = std::move(report);
}

QString ReportField::formatValue(const QVariant& value, const QDate& today) const {
    if (value.isNull()) {
        return {};
    }
    switch (format_) {
        case Format::AsStored:
            break;
        case Format::GeneralNumber:
            if (const auto number = numberOf(value)) {
                return vb::CStr(*number);
            }
            break;
        case Format::Fixed2:
            if (const auto number = numberOf(value)) {
                return vb::Format0_00(*number);
            }
            break;
        case Format::SignedFixed2:
            if (const auto number = numberOf(value)) {
                return (*number > 0 ? QStringLiteral("+") : QString()) + vb::Format0_00(*number);
            }
            break;
        case Format::DateDmy:
            if (const QDate date = dateOf(value); date.isValid()) {
                return date.toString(QStringLiteral("dd/MM/yyyy"));
            }
            break;
        case Format::AgeYears: {
            const QDate birth = dateOf(value);
            // Nobody has an age before being born.
            if (!birth.isValid() || birth > today) {
                return {};
            }
            // The difference of the years is one too many until the birthday comes round: for a
            // birth on 15 June 2000 it gives 24 - 1 = 23 on 14 June 2024, and 24 the day after.
            int years = today.year() - birth.year();
            if (today.month() < birth.month() ||
                (today.month() == birth.month() && today.day() < birth.day())) {
                --years;
            }
            return QString::number(years);
        }
    }
    return value.toString();
}
