/*
 * Fills the low-vision report for the record idScheda_: captions first, then looked-up values,
 * then the filters and connection strings that bind the report and its nested aid list to that
 * record. Constant tables drive the caption and lookup loops, and each entry runs in its own
 * quietly() call, so a standard exception in one does not stop the next. A failed query is told to
 * the user, and the filters and connections are still set afterwards. Steps for the nested report
 * are skipped when there is none.
 */
#include "reports/frmprint.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <exception>
#include <optional>
#include <utility>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

struct LowVisionCaption {
    const char* field;
    int label;
    // Section titles stand out in capitals, whatever the case of their label.
    bool upper;
};

// One label can serve several fields: 208 goes to lblOdl_od_sf, lblOdl_os_sf, lblOdv_od_sf and
// lblOdv_os_sf.
constexpr LowVisionCaption kMainCaptions[] = {
    {"lblSurname", 174, false},
    {"lblFirstname", 173, false},
    {"lblBirthdate", 176, false},
    {"lblLvDate", 202, false},
    {"lblNote", 192, false},
    {"lblOpto_title", 204, true},
    {"lblOdl_title", 206, true},
    {"lblOdl_od_sf", 208, false},
    {"lblOdl_od_cil", 209, false},
    {"lblOdl_od_ax", 210, false},
    {"lblOdl_od_av_value", 211, false},
    {"lblOdl_os_sf", 208, false},
    {"lblOdl_os_cil", 209, false},
    {"lblOdl_os_ax", 210, false},
    {"lblOdl_os_av_value", 211, false},
    {"lblOdl_for_both_eyes_title", 216, true},
    {"lblOdl_filter_id", 212, false},
    {"lblOdv_title", 207, true},
    {"lblOdv_od_sf", 208, false},
    {"lblOdv_od_cil", 209, false},
    {"lblOdv_od_ax", 210, false},
    {"lblOdv_od_add_id", 214, false},
    {"lblOdv_os_sf", 208, false},
    {"lblOdv_os_cil", 209, false},
    {"lblOdv_os_ax", 210, false},
    {"lblOdv_os_add_id", 214, false},
    {"lblOdv_for_both_eyes_title", 216, true},
    {"lblOdv_filter_id", 212, false},
    {"lblOdv_usage_id", 213, false},
    {"lblRef_title", 205, true},
    {"lblRef_od_av_value", 211, false},
    {"lblRef_od_sen_con", 217, false},
    {"lblRef_os_av_value", 211, false},
    {"lblRef_os_sen_con", 217, false},
    {"lblQy4_title", 340, true},
    {"lblQy4_target_visus", 419, false},
    {"lblQy_result", 344, false},
    {"lblBsv_title", 341, true},
    {"lblBsv_target_visus", 419, false},
    {"lblAux_title", 342, true},
};

// The headings of the aid list, in the nested report.
constexpr std::pair<const char*, int> kAidCaptions[] = {
    {"lblAuxtype", 370},      {"lblAuxgroupname", 371}, {"lblAuxdistname", 372},
    {"lblAuxdistvisus", 373}, {"lblAuxname", 374},      {"lblAuxitemzoomvalue", 376},
};

// Ids of the record that the report shows by their description in the current language.
struct LookedUpColumn {
    const char* field;
    const char* column;
    // Passed to GetLookupDescription together with the id; both add ids share kind 7, both filter
    // ids kind 6.
    int32_t kind;
};

constexpr LookedUpColumn kLookedUp[] = {
    {"txtOdl_filter_id", "odl_filter_id", 6}, {"txtOdv_od_add_id", "odv_od_add_id", 7},
    {"txtOdv_os_add_id", "odv_os_add_id", 7}, {"txtOdv_filter_id", "odv_filter_id", 6},
    {"txtOdv_usage_id", "odv_usage_id", 8},
};

// The column that ties both the record and its aids to the one record reported.
const QString kRecordColumn = QStringLiteral("lowvision_id");

// A step whose failure leaves its part of the report as the definition has it.
template <typename F>
void quietly(F&& step) {
    // Only exceptions derived from std::exception stop here; anything else reaches the caller.
    try {
        std::forward<F>(step)();
    } catch (const std::exception&) {
    }
}

void setText(const Report& report, const char* name, const QString& text) {
    // A name the report does not have is skipped, so a table entry without a matching field does
    // no harm.
    if (ReportField* field = report.field(QLatin1String(name))) {
        field->setText(text);
    }
}

// Goes through double, so numeric text such as "12" is accepted as well as a number; a value that
// does not convert throws TypeMismatch.
int32_t lookupId(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) {
        throw VbError(VbError::TypeMismatch);
    }
    return vb::CLng(number);
}

}  // namespace

void frmPrint::BuildLowVisionReport() {
    if (!vsr.isLoaded()) {
        return;
    }
    Report& report = vsr.report();
    // Stays null when there is no "Subreport" field or it holds no report; each later use tests it
    // first.
    Report* aids = nullptr;
    if (ReportField* holder = report.field(QStringLiteral("Subreport"))) {
        aids = holder->subreport();
    }

    for (const LowVisionCaption& caption : kMainCaptions) {
        quietly([&] {
            const QString text = GetLabel(caption.label);
            setText(report, caption.field, caption.upper ? text.toUpper() : text);
        });
    }
    if (aids) {
        for (const auto& [field, label] : kAidCaptions) {
            quietly([&] { setText(*aids, field, GetLabel(label)); });
        }
    }

    // A record that cannot be read is told, as a record that is not there is not: either leaves the fields
    // as the definition has them.
    std::optional<QSqlRecord> row;
    try {
        QSqlQuery record = db::select(
            gConn, QStringLiteral("SELECT * FROM tblLowVision WHERE lowvision_id = ?"), {idScheda_});
        // Only the first row is taken. The record is copied out because the query ends with this
        // block, while row is read further down.
        if (record.next()) {
            row = record.record();
        }
    } catch (const std::exception& e) {
        tellDataNotPrepared(e);
    }
    if (row) {
        quietly(
            [&] { setText(report, "txtIDPaziente", db::text(row->value(QStringLiteral("patient_id")))); });
        for (const LookedUpColumn& looked : kLookedUp) {
            quietly([&] {
                const QVariant id = row->value(QLatin1String(looked.column));
                // A Null id is skipped before lookupId sees it, so the field keeps the text of its
                // definition.
                if (!id.isNull()) {
                    setText(report, looked.field, GetLookupDescription(looked.kind, lookupId(id)));
                }
            });
        }
    }

    // These steps stand outside quietly, so an exception here reaches the caller. They run even
    // when no row was read, and both reports filter on the same column and id, which keeps the
    // aids in step with the record.
    if (aids) {
        aids->dataSource().setFilter(kRecordColumn, idScheda_);
    }
    report.dataSource().setFilter(kRecordColumn, idScheda_);
    if (aids) {
        aids->dataSource().setConnectionString(gConnString);
    }
    report.dataSource().setConnectionString(gConnString);
}
