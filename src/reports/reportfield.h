#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <Qt>
#include <memory>

class Report;

// One named field of a report: a box in millimetres inside its band, with its font and alignment, and
// what it shows: a text the program may set, a picture, a column of the data row in a format, the page
// number, or a nested report.
class ReportField {
public:
    enum class Kind { Text, Picture, Column, PageNumber, Subreport };
    // How a column value becomes text.
    // SignedFixed2 is Fixed2 with a "+" before a value above 0, as refractions are written.
    enum class Format { AsStored, GeneralNumber, Fixed2, DateDmy, AgeYears, SignedFixed2 };

    ReportField(QString name, Kind kind);
    ~ReportField();
    ReportField(const ReportField&) = delete;
    ReportField& operator=(const ReportField&) = delete;

    const QString& name() const { return name_; }
    Kind kind() const { return kind_; }

    const QRectF& box() const { return box_; }
    void setBox(const QRectF& millimetres) { box_ = millimetres; }

    const QString& fontFamily() const { return fontFamily_; }
    double fontSize() const { return fontSize_; }
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }
    void setFont(const QString& family, double points, bool bold, bool italic);

    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }

    const QString& text() const { return text_; }
    void setText(const QString& text) { text_ = text; }

    const QImage& picture() const { return picture_; }
    void setPicture(const QImage& picture) { picture_ = picture; }

    // A text or column field that may grow: a text its box cannot hold takes as many lines as it needs,
    // and its band grows with it.
    bool canGrow() const { return canGrow_; }
    void setCanGrow(bool canGrow) { canGrow_ = canGrow; }

    const QString& column() const { return column_; }
    Format format() const { return format_; }
    void setBinding(const QString& column, Format format);

    // The report a Subreport field holds; nullptr for the other kinds.
    Report* subreport() const { return subreport_.get(); }
    void setSubreport(std::unique_ptr<Report> report);

    // A column value as this field shows it; today is the print date of the age.
    QString formatValue(const QVariant& value, const QDate& today) const;

private:
    QString name_;
    Kind kind_;
    QRectF box_;
    QString fontFamily_ = QStringLiteral("Liberation Sans");
    double fontSize_ = 10;
    bool bold_ = false;
    bool italic_ = false;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    QString text_;
    QImage picture_;
    bool canGrow_ = false;
    QString column_;
    Format format_ = Format::AsStored;
    std::unique_ptr<Report> subreport_;
};
