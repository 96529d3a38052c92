#include "reports/report.h"

#include <QVariant>
#include <algorithm>
#include <functional>
#include <numeric>
#include <unordered_map>

#include "platform/vberror.h"
#include "reports/reporterrors.h"

namespace {

// Band heights add up in floating point; a band that fits exactly must not move to the next page.
constexpr double kTolerance = 1e-6;

}  // namespace

struct Report::Placement {
    std::unordered_map<const ReportField*, int> columns;
    // The values of the row a band shows; nullptr for none.
    const QVariantList* row = nullptr;
    int pageNumber = 1;
    QDate today;
    double left = 0;
    // The connection the nested reports read on; empty for their connection strings' shared ones.
    QString connectionName;
    // The layout's breaker of texts into lines; nullptr for one of a text's own.
    ReportDocument::LineBreaker* lines = nullptr;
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

Report::LaidBand Report::laidOut(const ReportBand& band, const Placement& at, bool grow) const {
    const auto& fields = band.fields();
    // The pieces of each field, and how much further down than its box its lines reach.
    std::vector<std::vector<Piece>> pieces(fields.size());
    std::vector<double> extra(fields.size(), 0);
    for (size_t i = 0; i < fields.size(); ++i) {
        const ReportField& f = *fields[i];
        Piece piece;
        piece.item.box = f.box().translated(at.left, 0);
        ReportDocument::Item& item = piece.item;
        switch (f.kind()) {
            case ReportField::Kind::Picture:
                if (f.picture().isNull()) {
                    continue;
                }
                item.type = ReportDocument::Item::Type::Picture;
                item.picture = f.picture();
                pieces[i].push_back(std::move(piece));
                continue;
            case ReportField::Kind::Subreport:
                if (f.subreport()) {
                    piece.nested = &f;
                    pieces[i].push_back(std::move(piece));
                }
                continue;
            case ReportField::Kind::Text:
                item.text = f.text();
                break;
            case ReportField::Kind::PageNumber:
                item.text = QString::number(at.pageNumber);
                break;
            case ReportField::Kind::Column:
                if (at.row) {
                    item.text = f.formatValue((*at.row)[at.columns.at(&f)], at.today);
                }
                break;
        }
        if (item.text.isEmpty()) {
            continue;
        }
        // Lines end in a line feed whatever program wrote them: the painter takes a carriage return for a
        // blank, so a note of such lines would be measured and drawn as one line running on.
        if (item.text.contains(QLatin1Char('\r'))) {
            item.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            item.text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        }
        item.fontFamily = f.fontFamily();
        item.fontSize = f.fontSize();
        item.bold = f.bold();
        item.italic = f.italic();
        item.alignment = f.alignment();
        if (grow && f.canGrow()) {
            if (auto lines = at.lines ? at.lines->brokenLines(item) : ReportDocument::brokenLines(item)) {
                // A box of one line, a list's row, grows by the lines it adds, so that the room below its
                // text stays there and the next row keeps its distance; a higher box grows as far as its
                // lines reach.
                const double reach = lines->back().box.bottom();
                const bool oneLine = lines->size() > 1 &&
                                     lines->front().box.bottom() <= item.box.bottom() + kTolerance &&
                                     (*lines)[1].box.bottom() > item.box.bottom() + kTolerance;
                extra[i] = std::max(0.0, reach - (oneLine ? lines->front().box.bottom() : item.box.bottom()));
                for (ReportDocument::Item& line : *lines) {
                    // A blank line takes its room and draws nothing.
                    if (!line.text.isEmpty()) {
                        pieces[i].push_back(Piece{std::move(line), nullptr});
                    }
                }
                continue;
            }
        }
        pieces[i].push_back(std::move(piece));
    }

    LaidBand laid;
    laid.height = band.height();
    std::vector<double> shift(fields.size(), 0);
    if (std::any_of(extra.begin(), extra.end(), [](double e) { return e > 0; })) {
        moveBelowGrown(band, extra, shift, laid.height);
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        for (Piece& piece : pieces[i]) {
            piece.item.box.translate(0, shift[i]);
            laid.pieces.push_back(std::move(piece));
        }
    }
    return laid;
}

void Report::moveBelowGrown(const ReportBand& band, const std::vector<double>& extra,
                            std::vector<double>& shift, double& height) {
    const auto& fields = band.fields();
    // A field moves down by as much as the fields wholly above it moved and grew; from the top down, so
    // a field's own move is known before the fields below it need it.
    std::vector<size_t> order(fields.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const QRectF& boxA = fields[a]->box();
        const QRectF& boxB = fields[b]->box();
        return boxA.top() != boxB.top() ? boxA.top() < boxB.top() : boxA.bottom() < boxB.bottom();
    });
    double grownBy = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        for (size_t j = 0; j < k; ++j) {
            const size_t above = order[j];
            if (fields[above]->box().bottom() <= fields[i]->box().top() + kTolerance) {
                shift[i] = std::max(shift[i], shift[above] + extra[above]);
            }
        }
        grownBy = std::max(grownBy, shift[i] + extra[i]);
    }
    height += grownBy;
}

void Report::put(const std::vector<const Piece*>& pieces, double top, const Placement& at,
                 ReportDocument::Page& page, std::vector<NestedRest>* rests) const {
    for (const Piece* piece : pieces) {
        const QRectF box = piece->item.box.translated(0, top);
        if (piece->nested) {
            std::optional<NestedRest> rest =
                piece->nested->subreport()->placeNested(*piece->nested, box, at, page);
            if (rest && rests) {
                rests->push_back(std::move(*rest));
            }
            continue;
        }
        ReportDocument::Item item = piece->item;
        item.box = box;
        page.push_back(std::move(item));
    }
}

void Report::place(const ReportBand& band, double top, const Placement& at,
                   ReportDocument::Page& page) const {
    const LaidBand laid = laidOut(band, at, false);
    std::vector<const Piece*> all;
    for (const Piece& piece : laid.pieces) {
        all.push_back(&piece);
    }
    put(all, top, at, page, nullptr);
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
                                                      const Placement& outer,
                                                      ReportDocument::Page& page) const {
    const QDate& today = outer.today;
    // A nested report's connection string may differ from the outer one's: each has its own connection.
    const QString connection =
        outer.connectionName.isEmpty() ? QString() : outer.connectionName + dataSource_.connectionString();
    auto rows = std::make_shared<const ReportDataSource::Rows>(dataSource_.read(connection));
    auto columns = std::make_shared<const std::unordered_map<const ReportField*, int>>(columnsOf(
        {band(ReportBand::Kind::ReportHeader), band(ReportBand::Kind::Detail)}, *rows, field.name()));
    NestedRest rest{this, std::move(rows), std::move(columns), 0, box.left(), outer.lines};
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
    at.columns = *rest.columns;
    at.today = today;
    at.left = rest.left;
    at.lines = rest.lines;
    at.row = rest.next < rows.values.size() ? &rows.values[rest.next] : nullptr;
    double y = top;
    // A band goes where it fits whole, grown by a text its box cannot hold in one line.
    const auto putWhole = [&](const ReportBand& band) {
        const LaidBand laid = laidOut(band, at, true);
        if (y + laid.height > bottom + kTolerance) {
            return false;
        }
        std::vector<const Piece*> all;
        for (const Piece& piece : laid.pieces) {
            all.push_back(&piece);
        }
        put(all, y, at, page, nullptr);
        y += laid.height;
        return true;
    };
    // The header (the column captions) heads the rows again wherever they continue.
    if (header) {
        putWhole(*header);
    }
    if (!detail) {
        return y;
    }
    for (; rest.next < rows.values.size(); ++rest.next) {
        at.row = &rows.values[rest.next];
        if (!putWhole(*detail)) {
            break;
        }
    }
    return y;
}

ReportDocument Report::layout(const QDate& today) const {
    ReportDocument document(pageLayout());
    layout(today, [&](ReportDocument::Page&& page) { document.addPage() = std::move(page); });
    return document;
}

void Report::layout(const QDate& today, const PageSink& sink, const QString& connectionName) const {
    const double pageHeight = pageLayout().paintRect(QPageLayout::Millimeter).height();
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

    // The rows are read as the pages need them; the page header of the first page shows the first row
    // and the last page's footer the last one, as when every row was at hand.
    ReportDataSource::Cursor rows = dataSource_.open(
        connectionName.isEmpty() ? QString() : connectionName + dataSource_.connectionString());
    ReportDataSource::Rows shape;
    shape.columns = rows.columns();
    ReportDocument::LineBreaker lines;
    Placement at;
    at.lines = &lines;
    at.columns = columnsOf({pageHeader, reportHeader, detail, pageFooter}, shape, name_);
    at.today = today;
    at.connectionName = connectionName;
    bool more = rows.next();
    at.row = more ? &rows.row() : nullptr;
    // The row shown until the next one is read: the cursor's row changes with each step.
    QVariantList current;

    ReportDocument::Page page;
    double y = 0;
    const auto startPage = [&] {
        if (pageHeader) {
            place(*pageHeader, 0, at, page);
        }
        y = headerHeight;
    };
    const auto endPage = [&] {
        if (pageFooter) {
            place(*pageFooter, footerTop, at, page);
        }
    };
    const auto nextPage = [&] {
        endPage();
        sink(std::move(page));
        page = {};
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
                y = rest.report->placeNestedRows(rest, y, footerTop, today, page);
                if (rest.next == before) {
                    throw VbError(report::kBandTooHigh,
                                  QStringLiteral("The bands of the report %1 do not fit on its page.")
                                      .arg(rest.report->name()));
                }
            }
        }
        rests.clear();
    };
    // A band that grew past the page's foot goes on over the following pages, below their page headers:
    // each page takes what lies wholly above its foot, cut between two pieces, never through one.
    const auto placeBand = [&](const ReportBand& band) {
        const LaidBand laid = laidOut(band, at, true);
        std::vector<bool> placed(laid.pieces.size(), false);
        double from = 0;
        for (;;) {
            const double limit = from + (footerTop - y);
            double cut = laid.height;
            if (cut > limit + kTolerance) {
                // The lowest place at or above the foot that no piece still to come crosses.
                std::vector<double> places{limit};
                for (size_t i = 0; i < laid.pieces.size(); ++i) {
                    const double top = laid.pieces[i].item.box.top();
                    if (!placed[i] && top > from + kTolerance && top < limit) {
                        places.push_back(top);
                    }
                }
                std::sort(places.begin(), places.end(), std::greater<>());
                cut = from;
                for (const double place : places) {
                    bool crossed = false;
                    for (size_t i = 0; i < laid.pieces.size() && !crossed; ++i) {
                        const QRectF& box = laid.pieces[i].item.box;
                        crossed =
                            !placed[i] && box.top() < place - kTolerance && box.bottom() > place + kTolerance;
                    }
                    if (!crossed) {
                        cut = place;
                        break;
                    }
                }
                if (cut <= from + kTolerance) {
                    // Nothing more of the band fits here: a fresh page, or a band no page can take.
                    if (y <= headerHeight + kTolerance) {
                        throw VbError(
                            report::kBandTooHigh,
                            QStringLiteral("The bands of the report %1 do not fit on its page.").arg(name_));
                    }
                    nextPage();
                    continue;
                }
            }
            const bool last = cut >= laid.height;
            std::vector<const Piece*> here;
            for (size_t i = 0; i < laid.pieces.size(); ++i) {
                if (!placed[i] && (last || laid.pieces[i].item.box.bottom() <= cut + kTolerance)) {
                    placed[i] = true;
                    here.push_back(&laid.pieces[i]);
                }
            }
            put(here, y - from, at, page, &rests);
            if (last) {
                y += laid.height - from;
                return;
            }
            from = cut;
            nextPage();
        }
    };
    startPage();
    if (reportHeader) {
        placeBand(*reportHeader);
        continueNested();
    }
    if (detail) {
        for (; more; more = rows.next()) {
            current = rows.row();
            at.row = &current;
            if (y + detail->height() > footerTop + kTolerance) {
                nextPage();
            }
            placeBand(*detail);
            continueNested();
        }
    } else if (at.row) {
        current = rows.row();
        at.row = &current;
    }
    endPage();
    sink(std::move(page));
}
