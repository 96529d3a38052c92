/*
 * Builds one report from an XML definition file by recursive descent over a forward-only stream.
 * The static entry point walks the children of the root, builds the first report whose name
 * matches and steps over the others. Each element has a method that is entered with the stream on
 * its start tag and leaves it on the matching end tag, so the caller's loop finds the next
 * sibling. Attributes have to be taken before moving to the children, since the stream holds them
 * for the current element alone. Bad content ends in an exception, and the half-built objects go
 * with their unique_ptrs.
 */
#include "reports/reportdefinitionreader.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <map>

#include "platform/vberror.h"
#include "reports/report.h"
#include "reports/reporterrors.h"

namespace {

// Only the name is lowered, so the keys of the tables must be written in lower case: "DD/MM/YYYY"
// finds "dd/mm/yyyy". A table with an empty key gives an absent attribute its default; in one
// without, an absent attribute finds nothing and the caller must decide.
template <typename T>
std::optional<T> lookup(const std::map<QString, T>& names, const QString& name) {
    const auto it = names.find(name.toLower());
    return it == names.end() ? std::nullopt : std::optional<T>(it->second);
}

const std::map<QString, ReportBand::Kind> kBandKinds = {
    {QStringLiteral("pageheader"), ReportBand::Kind::PageHeader},
    {QStringLiteral("reportheader"), ReportBand::Kind::ReportHeader},
    {QStringLiteral("detail"), ReportBand::Kind::Detail},
    {QStringLiteral("pagefooter"), ReportBand::Kind::PageFooter},
};

const std::map<QString, ReportField::Kind> kFieldKinds = {
    {QStringLiteral("text"), ReportField::Kind::Text},
    {QStringLiteral("picture"), ReportField::Kind::Picture},
    {QStringLiteral("column"), ReportField::Kind::Column},
    {QStringLiteral("page"), ReportField::Kind::PageNumber},
    {QStringLiteral("report"), ReportField::Kind::Subreport},
};

const std::map<QString, ReportField::Format> kFormats = {
    {QString(), ReportField::Format::AsStored},
    {QStringLiteral("general number"), ReportField::Format::GeneralNumber},
    {QStringLiteral("###0.00"), ReportField::Format::Fixed2},
    {QStringLiteral("+###0.00"), ReportField::Format::SignedFixed2},
    {QStringLiteral("dd/mm/yyyy"), ReportField::Format::DateDmy},
    {QStringLiteral("age"), ReportField::Format::AgeYears},
};

const std::map<QString, Qt::Alignment> kHorizontal = {
    {QString(), Qt::AlignLeft},
    {QStringLiteral("left"), Qt::AlignLeft},
    {QStringLiteral("center"), Qt::AlignHCenter},
    {QStringLiteral("right"), Qt::AlignRight},
};

const std::map<QString, Qt::Alignment> kVertical = {
    {QString(), Qt::AlignVCenter},
    {QStringLiteral("top"), Qt::AlignTop},
    {QStringLiteral("middle"), Qt::AlignVCenter},
    {QStringLiteral("bottom"), Qt::AlignBottom},
};

const std::map<QString, QPageSize::PageSizeId> kPageSizes = {
    {QStringLiteral("a3"), QPageSize::A3},
    {QStringLiteral("a4"), QPageSize::A4},
    {QStringLiteral("a5"), QPageSize::A5},
    {QStringLiteral("letter"), QPageSize::Letter},
};

const std::map<QString, QPageLayout::Orientation> kOrientations = {
    {QString(), QPageLayout::Portrait},
    {QStringLiteral("portrait"), QPageLayout::Portrait},
    {QStringLiteral("landscape"), QPageLayout::Landscape},
};

}  // namespace

std::unique_ptr<Report> ReportDefinitionReader::read(const QString& file, const QString& reportName) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        throw VbError(report::kDefinitionUnreadable,
                      QStringLiteral("The report definition file %1 cannot be read: %2")
                          .arg(QDir::toNativeSeparators(file), in.errorString()));
    }
    QXmlStreamReader xml(&in);
    // The reader keeps a reference to this stream, not a copy: what readReport consumes is gone
    // for the loop below.
    ReportDefinitionReader reader(xml, file);
    // An empty file fails here too, as it has no first element to move to.
    if (!xml.readNextStartElement() || xml.name() != u"reports") {
        reader.invalid(QStringLiteral("the file does not start with <reports>"));
    }
    std::unique_ptr<Report> found;
    while (xml.readNextStartElement()) {
        // Once a report is found, a later one of the same name is skipped. Only direct children of
        // the root are compared, so a report nested in a field cannot be asked for by name.
        if (xml.name() == u"report" && !found &&
            reader.attribute("name").compare(reportName, Qt::CaseInsensitive) == 0) {
            found = reader.readReport();
        } else {
            // A skipped report has to be well-formed XML, but its bands, fields and values are not
            // checked.
            xml.skipCurrentElement();
        }
    }
    // The whole file is read, so a damaged end is found whichever report was asked for.
    if (xml.hasError()) {
        reader.invalid(xml.errorString());
    }
    // Comes after the error check, so a damaged file is reported as invalid rather than as lacking
    // the report.
    if (!found) {
        throw VbError(report::kReportNotFound,
                      QStringLiteral("The report definition file %1 holds no report %2.")
                          .arg(QDir::toNativeSeparators(file), reportName));
    }
    return found;
}

// Never returns, and the callers count on it: they dereference their optionals right after the
// check that calls this. The line given is the one the stream has reached, which for a start tag
// spread over several lines need not be the attribute's own.
void ReportDefinitionReader::invalid(const QString& what) const {
    throw VbError(report::kDefinitionInvalid,
                  QStringLiteral("The report definition file %1 is not valid at line %2: %3")
                      .arg(QDir::toNativeSeparators(file_))
                      .arg(xml_.lineNumber())
                      .arg(what));
}

// An absent attribute and an empty one both come back as an empty string. The text is a copy, so
// it stays usable after the stream moves on.
QString ReportDefinitionReader::attribute(const char* name) const {
    return xml_.attributes().value(QLatin1String(name)).toString();
}

// An absent or blank attribute gives the fallback, which is not checked itself. "12.5" gives 12.5,
// while "12,5", "nan" and "-1" are refused. Zero passes, so callers that need more than zero test
// for it themselves.
double ReportDefinitionReader::length(const char* name, double fallback) const {
    const QString text = attribute(name).trimmed();
    if (text.isEmpty()) {
        return fallback;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0) {
        invalid(QStringLiteral("%1=\"%2\" is not a length in millimetres").arg(QLatin1String(name), text));
    }
    return value;
}

// Absent means false. Words such as "yes" or "1" are refused rather than taken for either value.
bool ReportDefinitionReader::flag(const char* name) const {
    const QString text = attribute(name).trimmed().toLower();
    if (text.isEmpty() || text == u"false") {
        return false;
    }
    if (text == u"true") {
        return true;
    }
    invalid(QStringLiteral("%1=\"%2\" is neither true nor false").arg(QLatin1String(name), text));
}

// Also called by readField for a nested report, so the same rules hold at every depth. The
// children may come in any order.
std::unique_ptr<Report> ReportDefinitionReader::readReport() {
    auto report = std::make_unique<Report>(attribute("name"));
    while (xml_.readNextStartElement()) {
        if (xml_.name() == u"page") {
            readPage(*report);
        } else if (xml_.name() == u"data") {
            readData(*report);
        } else if (xml_.name() == u"band") {
            report->setBand(readBand());
        } else {
            invalid(QStringLiteral("<%1> has no place in a report").arg(xml_.name()));
        }
    }
    // The loop ends on an XML error as well as on the end tag, so the report may be incomplete
    // here; read checks the stream for errors before handing it out.
    return report;
}

void ReportDefinitionReader::readPage(Report& report) {
    const QString sizeName = attribute("size");
    // The page size table has no empty key, so the A4 default is chosen here; the portrait default
    // comes from the orientation table.
    const auto size = sizeName.isEmpty() ? std::optional(QPageSize::A4) : lookup(kPageSizes, sizeName);
    if (!size) {
        invalid(QStringLiteral("unknown page size \"%1\"").arg(sizeName));
    }
    const auto orientation = lookup(kOrientations, attribute("orientation"));
    if (!orientation) {
        invalid(QStringLiteral("unknown orientation \"%1\"").arg(attribute("orientation")));
    }
    const QMarginsF margins(length("left", 15), length("top", 15), length("right", 15), length("bottom", 15));
    report.setPage(QPageSize(*size), *orientation, margins);
    const QSizeF paper = QPageSize(*size).size(QPageSize::Millimeter);
    // The margins are compared with the sheet as it is turned. A4 is 210 by 297 mm, so left and
    // right margins of 110 each are refused in portrait (220 >= 210) but fit in landscape (220 <
    // 297).
    const QSizeF sheet = *orientation == QPageLayout::Portrait ? paper : paper.transposed();
    if (margins.left() + margins.right() >= sheet.width() ||
        margins.top() + margins.bottom() >= sheet.height()) {
        invalid(QStringLiteral("the margins leave nothing of the page"));
    }
    // Moves to the end tag of the page element. Without it, readReport's loop would meet that end
    // tag, take it for the end of the report and drop the bands that follow.
    xml_.skipCurrentElement();
}

void ReportDefinitionReader::readData(Report& report) {
    report.dataSource().setConnectionString(attribute("connection"));
    // The statement is set without values to bind, and no filter is set here.
    report.dataSource().setRecordSource(attribute("source"));
    xml_.skipCurrentElement();
}

std::unique_ptr<ReportBand> ReportDefinitionReader::readBand() {
    const auto kind = lookup(kBandKinds, attribute("kind"));
    if (!kind) {
        invalid(QStringLiteral("unknown band kind \"%1\"").arg(attribute("kind")));
    }
    const double height = length("height", 0);
    // An absent height falls back to 0 and is caught here along with a written 0; length has
    // already refused negative ones.
    if (height <= 0) {
        invalid(QStringLiteral("a band needs a height above 0"));
    }
    auto band = std::make_unique<ReportBand>(*kind, height);
    while (xml_.readNextStartElement()) {
        if (xml_.name() != u"field") {
            invalid(QStringLiteral("<%1> has no place in a band").arg(xml_.name()));
        }
        band->addField(readField());
    }
    return band;
}

std::unique_ptr<ReportField> ReportDefinitionReader::readField() {
    const QString name = attribute("name");
    const auto kind = lookup(kFieldKinds, attribute("kind"));
    if (!kind) {
        invalid(QStringLiteral("unknown field kind \"%1\"").arg(attribute("kind")));
    }
    auto field = std::make_unique<ReportField>(name, *kind);
    field->setBox(QRectF(length("x", 0), length("y", 0), length("width", 0), length("height", 0)));
    const QString family = attribute("font");
    // length lets 0 through, hence the separate test for a font size. An absent size gives 10.
    const double size = attribute("size").isEmpty() ? 10 : length("size", 10);
    if (size <= 0) {
        invalid(QStringLiteral("a font size must be above 0"));
    }
    field->setFont(family.isEmpty() ? field->fontFamily() : family, size, flag("bold"), flag("italic"));
    const auto horizontal = lookup(kHorizontal, attribute("align"));
    const auto vertical = lookup(kVertical, attribute("valign"));
    if (!horizontal || !vertical) {
        invalid(
            QStringLiteral("unknown alignment \"%1\" \"%2\"").arg(attribute("align"), attribute("valign")));
    }
    // Each table yields a flag for one axis, so the two combine without clashing; with neither
    // attribute the text stands left and vertically centred.
    field->setAlignment(*horizontal | *vertical);
    field->setText(attribute("text"));
    field->setCanGrow(flag("grow"));
    // The column and format attributes are looked at for this kind alone; on other kinds they are
    // ignored, even with an unknown format.
    if (*kind == ReportField::Kind::Column) {
        const auto format = lookup(kFormats, attribute("format"));
        if (!format) {
            invalid(QStringLiteral("unknown format \"%1\"").arg(attribute("format")));
        }
        if (attribute("column").isEmpty()) {
            invalid(QStringLiteral("the column field %1 names no column").arg(name));
        }
        field->setBinding(attribute("column"), *format);
    }
    // Runs for every kind, so that a stray child is refused and the stream ends on the field's end
    // tag. A field of kind "report" takes one nested report: a second finds the subreport already
    // set and is refused. The message uses the name saved at the top, as the stream now holds the
    // child's attributes.
    while (xml_.readNextStartElement()) {
        if (*kind != ReportField::Kind::Subreport || xml_.name() != u"report" || field->subreport()) {
            invalid(QStringLiteral("<%1> has no place in the field %2").arg(xml_.name(), name));
        }
        field->setSubreport(readReport());
    }
    return field;
}
