#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "reports/reportfield.h"

// A horizontal strip of a report, as high as its kind needs on the page: the page header on every page,
// the report header once at the start, the detail once per data row, the page footer at the foot of
// every page.
class ReportBand {
public:
    enum class Kind { PageHeader, ReportHeader, Detail, PageFooter };

    ReportBand(Kind kind, double heightMm) : kind_(kind), height_(heightMm) {}

    Kind kind() const { return kind_; }
    double height() const { return height_; }

    ReportField* addField(std::unique_ptr<ReportField> field) {
        fields_.push_back(std::move(field));
        return fields_.back().get();
    }
    const std::vector<std::unique_ptr<ReportField>>& fields() const { return fields_; }

private:
    Kind kind_;
    double height_;
    std::vector<std::unique_ptr<ReportField>> fields_;
};
