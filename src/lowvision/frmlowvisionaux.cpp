// The aids tab of the low-vision record: the aids chosen for the record, added and changed through the
// aid chooser, removed here; each change is written at once, apart from the record's own save.
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "lowvision/frminsaux.h"
#include "lowvision/frmlowvision.h"
#include "platform/colourcelldelegate.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "platform/gridcolumns.h"
#include "platform/guard.h"
#include "platform/msgbox.h"

namespace {

// Names the key column of a chosen aid's row. The current row's id is read through it, DeleteAux
// deletes by it and RefreshAuxGrid finds the row again with it, so the query in LoadAuxGrid has to
// keep selecting it although the grid gives it no heading.
const QString kAidKey = QStringLiteral("lowvisionaux_id");
const QString kColourColumn = QStringLiteral("auxgroupbackcolor");
constexpr int kNotRemoved = 1848;
constexpr int kGone = 1849;

}  // namespace

// Meant to run once per window: a second call would add another delegate and double the
// connections, so one click would act twice. The delegate gets the grid as its parent, which is
// how aidRowsReplaced finds it again.
void frmLowVision::setUpAidList() {
    new ColourCellDelegate(TDBGrid1);
    // Arranging hangs on the model's reset, so code that replaces the rows need not arrange the
    // columns itself.
    connect(TData1->model(), &QAbstractItemModel::modelReset, this, [this] { aidRowsReplaced(); });
    connect(cmdAux.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { aidAction(index); }));
}

// The joins are inner ones, so a chosen aid shows up only while its item, group, type and distance
// rows all exist. Column names used by aidRowsReplaced and kAidKey must match those selected here.
void frmLowVision::LoadAuxGrid(int32_t id) {
    // In the order the aids were chosen.
    BindDataControl(
        TData1,
        QStringLiteral(
            "SELECT tblAuxGroups.auxgroup_id, tblAuxGroups.auxgroupname, tblAuxGroups.auxgroupbackcolor, "
            "tblAuxDistances.auxdistname, tblAuxDistances.auxdistvisus, tblAuxItems.auxname, "
            "tblAuxItems.auxdesc, tblAuxTypes.auxtype, tblLowVisionAux.lowvision_id, "
            "tblLowVisionAux.lowvisionaux_id, tblLowVisionAux.auxitemzoomvalue FROM tblLowVisionAux "
            "INNER JOIN tblAuxItems ON tblLowVisionAux.auxitem_id = tblAuxItems.auxitem_id "
            "INNER JOIN tblAuxGroups ON tblAuxItems.auxgroup_id = tblAuxGroups.auxgroup_id "
            "INNER JOIN tblAuxTypes ON tblAuxItems.auxtype_id = tblAuxTypes.auxtype_id "
            "INNER JOIN tblAuxDistances ON tblLowVisionAux.auxdist_id = tblAuxDistances.auxdist_id "
            "WHERE tblLowVisionAux.lowvision_id = ? ORDER BY tblLowVisionAux.lowvisionaux_id"),
        {id});
}

void frmLowVision::aidRowsReplaced() {
    datagrid::arrange(TDBGrid1, TData1->model(),
                      {{{QStringLiteral("auxtype"), GetLabel(370)},
                        {kColourColumn, QString()},
                        {QStringLiteral("auxgroupname"), GetLabel(371)},
                        {QStringLiteral("auxdistname"), GetLabel(372)},
                        {QStringLiteral("auxdistvisus"), GetLabel(373)},
                        {QStringLiteral("auxname"), GetLabel(374)},
                        {QStringLiteral("auxdesc"), GetLabel(375)},
                        {QStringLiteral("auxitemzoomvalue"), GetLabel(376)}},
                       {{kColourColumn, TDBGrid1->findChild<ColourCellDelegate*>()}}});
}

void frmLowVision::aidAction(int index) {
    // New comes before the check for a current row because it must also work on an empty list. The
    // chooser gets the record's id and the best acuity, which is 0 when no value box holds a
    // number.
    if (index == 0) {
        auto* chooser = new frmInsAux();
        chooser->setIDLowVision(idScheda_);
        chooser->setTargetVisus(GetBestVisus());
        chooser->setMode(1);
        chooser->exec();
        TData1->refresh();
        return;
    }
    const int row = datagrid::currentRow(TDBGrid1);
    if (row < 0) {
        MsgBox(GetLabel(367), vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
        return;
    }
    const auto id = int32_t(datagrid::cell(TData1->model(), row, kAidKey).toLongLong());
    if (index == 1) {
        if (MsgBox(GetLabel(366), vbmsg::vbYesNo | vbmsg::vbCritical, GetLabel(12)) != vbmsg::vbYes) {
            return;
        }
        // Tells the two unsuccessful outcomes apart after the save: a row that was already gone
        // still needs the list read again, while a removal that failed does not.
        bool gone = false;
        const bool removed =
            rec::saveRecord({.save =
                                 [this, id, &gone] {
                                     gone = !DeleteAux(id);
                                     if (gone) {
                                         MsgBox(GetLabel(kNotRemoved) + QLatin1Char(' ') + GetLabel(kGone),
                                                vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
                                     }
                                     return !gone;
                                 },
                             .notSaved = kNotRemoved});
        // A removal that failed leaves the list as it was, the row still current.
        if (removed || gone) {
            TData1->refresh();
        }
        return;
    }
    // What remains is View. Here the chooser is given the id of the aid's own row, not the id of
    // the low-vision record as for a new aid.
    auto* chooser = new frmInsAux();
    chooser->setMode(2);
    chooser->setTargetVisus(0);
    chooser->setIDScheda(id);
    chooser->exec();
    RefreshAuxGrid(id);
}

bool frmLowVision::DeleteAux(int32_t id) {
    return rec::deleteRow(gConn, QStringLiteral("tblLowVisionAux"), kAidKey, id);
}

// Refreshing replaces the rows, so the aid is looked up again by its id and made current. The two
// steps ignore errors separately: a failed refresh does not keep the second step from running, and
// an empty list skips the selection.
void frmLowVision::RefreshAuxGrid(int32_t id) {
    datagrid::ignoringErrors([this] { TData1->refresh(); });
    datagrid::ignoringErrors([this, id] {
        if (TData1->model()->rowCount() > 0) {
            datagrid::makeCurrent(TDBGrid1, datagrid::findRow(TData1->model(), kAidKey, id));
        }
    });
}
