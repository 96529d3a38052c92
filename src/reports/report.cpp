#include "reports/report.h"

#include <QVariant>
#include <unordered_map>

#include "platform/vberror.h"
#include "reports/reporterrors.h"

namespace {

// Band heights add up in floating point; a band that fits exactly must not move to the next page.
constexpr double kTolerance = 1e-6;

}  // namespace

struct Report::Placement {
    const ReportDataSource::Rows* rows = nullptr;
    std::unordered_map<const ReportField*, int> columns;
    // The row a band shows, -1 for none.
    int row = -1;
    int pageNumber = 1;
    QDate today;
    double left = 0;
};

Report::Report(QString name) : name_(std::move(name)) {}

void Report::setPage(const QPageSize& size, QPageLayout::Orientation orientation,
                     const QMarginsF& marginsMm) {
    pageSize_ = size;
    orientation_ = orientation;
    margins_ = marginsMm;
}

QPageLayout Report::pageLayout() const {
    return QPageLayout(pageSize_, orientation_, margins_, QPageLayout::Millimeter);
}

ReportBand* Report::setBand(std::unique_ptr<ReportBand> band) {
    for (auto& existing : bands_) {
        if (existing->kind() == band->kind()) {
            existing = std::move(band);
            return existing.get();
        }
    }
    bands_.push_back(std::move(band));
    return bands_.back().get();
}

ReportBand* Report::band(ReportBand::Kind kind) const {
    for (const auto& b : bands_) {
        if (b->kind() == kind) {
            return b.get();
        }
    }
    return nullptr;
}

ReportField* Report::field(const QString& name) const {
    for (const auto& b : bands_) {
        for (const auto& f : b->fields()) {
            if (f->name().compare(name, Qt::CaseInsensitive) == 0) {
                return f.get();
            }
        }
    }
    return nullptr;
}

void Report::place(const ReportBand& band, double top, const Placement& at, ReportDocument::Page& page,
                   std::vector<NestedRest>* rests) const {
    for (const auto& f : band.fields()) {
        const QRectF box = f->box().translated(at.left, top);
        ReportDocument::Item item;
        item.box = box;
        switch (f->kind()) {
            case ReportField::Kind::Picture:
                if (f->picture().isNull()) {
                    continue;
                }
                item.type = ReportDocument::Item::Type::Picture;
                item.picture = f->picture();
                page.push_back(std::move(item));
                continue;
            case ReportField::Kind::Subreport:
                if (f->subreport()) {
                    std::optional<NestedRest> rest = f->subreport()->placeNested(*f, box, at.today, page);
                    if (rest && rests) {
                        rests->push_back(std::move(*rest));
                    }
                }
                continue;
            case ReportField::Kind::Text:
                item.text = f->text();
                break;
            case ReportField::Kind::PageNumber:
                item.text = QString::number(at.pageNumber);
                break;
            case ReportField::Kind::Column:
                if (at.row >= 0) {
                    item.text =
                        f->formatValue(at.rows->values[size_t(at.row)][at.columns.at(f.get())], at.today);
                }
                break;
        }
        if (item.text.isEmpty()) {
            continue;
        }
        item.fontFamily = f->fontFamily();
        item.fontSize = f->fontSize();
        item.bold = f->bold();
        item.italic = f->italic();
        item.alignment = f->alignment();
        page.push_back(std::move(item));
    }
}

namespace {

// Where each column field of the bands finds its value; a column the data lack is the definition's error.
std::unordered_map<const ReportField*, int> columnsOf(const std::vector<const ReportBand*>& bands,
                                                      const ReportDataSource::Rows& rows,
                                                      const QString& reportName) {
    std::unordered_map<const ReportField*, int> columns;
    for (const ReportBand* band : bands) {
        if (!band) {
            continue;
        }
        for (const auto& f : band->fields()) {
            if (f->kind() != ReportField::Kind::Column) {
                continue;
            }
            const int index = rows.indexOf(f->column());
            if (index < 0 && !rows.columns.isEmpty()) {
                throw VbError(report::kUnknownColumn,
                              QStringLiteral("The field %1 of the report %2 is bound to "
                                             "the column %3, which its data lack.")
                                  .arg(f->name(), reportName, f->column()));
            }
            columns[f.get()] = index;
        }
    }
    return columns;
}

}  // namespace

std::optional<Report::NestedRest> Report::placeNested(const ReportField& field, const QRectF& box,
                                                      const QDate& today, ReportDocument::Page& page) const {
    auto rows = std::make_shared<const ReportDataSource::Rows>(dataSource_.read());
    auto columns = std::make_shared<const std::unordered_map<const ReportField*, int>>(columnsOf(
        {band(ReportBand::Kind::ReportHeader), band(ReportBand::Kind::Detail)}, *rows, field.name()));
    NestedRest rest{this, std::move(rows), std::move(columns), 0, box.left()};
    placeNestedRows(rest, box.top(), box.bottom(), today, page);
    const ReportBand* detail = band(ReportBand::Kind::Detail);
    if (!detail || rest.next >= rest.rows->values.size()) {
        return std::nullopt;
    }
    return rest;
}

double Report::placeNestedRows(NestedRest& rest, double top, double bottom, const QDate& today,
                               ReportDocument::Page& page) const {
    const ReportBand* header = band(ReportBand::Kind::ReportHeader);
    const ReportBand* detail = band(ReportBand::Kind::Detail);
    const ReportDataSource::Rows& rows = *rest.rows;
    Placement at;
    at.rows = &rows;
    at.columns = *rest.columns;
    at.today = today;
    at.left = rest.left;
    at.row = rest.next < rows.values.size() ? int(rest.next) : -1;
    double y = top;
    // The header (the column captions) heads the rows again wherever they continue.
    if (header && y + header->height() <= bottom + kTolerance) {
        place(*header, y, at, page);
        y += header->height();
    }
    if (!detail) {
        return y;
    }
    for (; rest.next < rows.values.size() && y + detail->height() <= bottom + kTolerance; ++rest.next) {
        at.row = int(rest.next);
        place(*detail, y, at, page);
        y += detail->height();
    }
    return y;
}

ReportDocument Report::layout(const QDate& today) const {
    ReportDocument document(pageLayout());
    const double pageHeight = document.pageLayout().paintRect(QPageLayout::Millimeter).height();
    const ReportBand* pageHeader = band(ReportBand::Kind::PageHeader);
    const ReportBand* reportHeader = band(ReportBand::Kind::ReportHeader);
    const ReportBand* detail = band(ReportBand::Kind::Detail);
    const ReportBand* pageFooter = band(ReportBand::Kind::PageFooter);
    const double headerHeight = pageHeader ? pageHeader->height() : 0;
    const double footerTop = pageHeight - (pageFooter ? pageFooter->height() : 0);
    const double firstTop = headerHeight + (reportHeader ? reportHeader->height() : 0);
    // A page that cannot take a single row would be followed by pages without end.
    if (firstTop > footerTop + kTolerance ||
        (detail && headerHeight + detail->height() > footerTop + kTolerance)) {
        throw VbError(report::kBandTooHigh,
                      QStringLiteral("The bands of the report %1 do not fit on its page.").arg(name_));
    }

    const ReportDataSource::Rows rows = dataSource_.read();
    Placement at;
    at.rows = &rows;
    at.columns = columnsOf({pageHeader, reportHeader, detail, pageFooter}, rows, name_);
    at.today = today;
    at.row = rows.values.empty() ? -1 : 0;

    ReportDocument::Page* page = &document.addPage();
    double y = 0;
    const auto startPage = [&] {
        if (pageHeader) {
            place(*pageHeader, 0, at, *page);
        }
        y = headerHeight;
    };
    const auto endPage = [&] {
        if (pageFooter) {
            place(*pageFooter, footerTop, at, *page);
        }
    };
    const auto nextPage = [&] {
        endPage();
        page = &document.addPage();
        ++at.pageNumber;
        startPage();
    };
    // Rows of a nested report that its box could not take go on the following pages, below the page
    // header; what comes after them follows on the last of those pages.
    std::vector<NestedRest> rests;
    const auto continueNested = [&] {
        for (NestedRest& rest : rests) {
            while (rest.next < rest.rows->values.size()) {
                nextPage();
                const size_t before = rest.next;
                y = rest.report->placeNestedRows(rest, y, footerTop, today, *page);
                if (rest.next == before) {
                    throw VbError(report::kBandTooHigh,
                                  QStringLiteral("The bands of the report %1 do not fit on its page.")
                                      .arg(rest.report->name()));
                }
            }
        }
        rests.clear();
    };
    startPage();
    if (reportHeader) {
        place(*reportHeader, y, at, *page, &rests);
        y += reportHeader->height();
        continueNested();
    }
    if (detail) {
        for (size_t r = 0; r < rows.values.size(); ++r) {
            at.row = int(r);
            if (y + detail->height() > footerTop + kTolerance) {
                nextPage();
            }
            place(*detail, y, at, *page, &rests);
            y += detail->height();
            continueNested();
        }
    }
    endPage();
    return document;
}
