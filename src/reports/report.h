#pragma once

#include <QDate>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "reports/reportband.h"
#include "reports/reportdatasource.h"
#include "reports/reportdocument.h"

// One report of the definition file: its page, its bands with their named fields, and its data source.
class Report {
public:
    explicit Report(QString name);

    const QString& name() const { return name_; }

    // A4 portrait with 15 mm margins unless the definition says otherwise.
    void setPage(const QPageSize& size, QPageLayout::Orientation orientation, const QMarginsF& marginsMm);
    QPageLayout pageLayout() const;

    // At most one band of each kind; a second one replaces the first.
    ReportBand* setBand(std::unique_ptr<ReportBand> band);
    ReportBand* band(ReportBand::Kind kind) const;

    // The field of that name in one of the bands (names compare without regard to case); nullptr when
    // the report has none. Fields of nested reports belong to those.
    ReportField* field(const QString& name) const;

    ReportDataSource& dataSource() { return dataSource_; }
    const ReportDataSource& dataSource() const { return dataSource_; }

    // Reads the data and lays the report out into pages; today is the print date. Failures are VbErrors.
    ReportDocument layout(const QDate& today) const;
    // Receives each page as soon as it is whole, in order; it may throw to stop the layout.
    using PageSink = std::function<void(ReportDocument::Page&&)>;
    // The same pages, handed over one by one while the rows are read one at a time. With a
    // connectionName, the data are read on connections of that prefix, opened on the calling thread and
    // left open for the caller to release there.
    void layout(const QDate& today, const PageSink& sink, const QString& connectionName = {}) const;

private:
    struct Placement;
    // The rows of a nested report that its field's box could not take, to go on the following pages.
    struct NestedRest {
        const Report* report;
        std::shared_ptr<const ReportDataSource::Rows> rows;
        // The data column of each column field, found once for all the pages the rows go on.
        std::shared_ptr<const std::unordered_map<const ReportField*, int>> columns;
        size_t next;
        double left;
        ReportDocument::LineBreaker* lines;
    };
    // One thing a band shows, in a box relative to the band's top.
    struct Piece {
        ReportDocument::Item item;
        // The Subreport field whose rows go in the item's box; nullptr for an item drawn as it is.
        const ReportField* nested = nullptr;
    };
    // What a band shows for one row, and how high it is then.
    struct LaidBand {
        std::vector<Piece> pieces;
        double height = 0;
    };
    // With grow, a field that may grow and whose text its box cannot hold takes the lines it needs; the
    // fields below it move down and the band grows by as much.
    LaidBand laidOut(const ReportBand& band, const Placement& at, bool grow) const;
    // Given how far below its box each field's lines reach (extra), how far each field moves down
    // (shift), and the band's height grown by as much.
    static void moveBelowGrown(const ReportBand& band, const std::vector<double>& extra,
                               std::vector<double>& shift, double& height);
    // Puts pieces on the page with the band's top at top; rests, when given, collects the rows of nested
    // reports that did not fit.
    void put(const std::vector<const Piece*>& pieces, double top, const Placement& at,
             ReportDocument::Page& page, std::vector<NestedRest>* rests) const;
    // The band at its own height, as the definition draws it.
    void place(const ReportBand& band, double top, const Placement& at, ReportDocument::Page& page) const;
    std::optional<NestedRest> placeNested(const ReportField& field, const QRectF& box, const Placement& outer,
                                          ReportDocument::Page& page) const;
    // Places rows of a nested report from rest.next downwards from top while they fit above bottom, with
    // its header first, each grown as its fields need; advances rest.next and returns where the next item
    // may start.
    double placeNestedRows(NestedRest& rest, double top, double bottom, const QDate& today,
                           ReportDocument::Page& page) const;

    QString name_;
    QPageSize pageSize_{QPageSize::A4};
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
    QMarginsF margins_{15, 15, 15, 15};
    std::vector<std::unique_ptr<ReportBand>> bands_;
    ReportDataSource dataSource_;
};
