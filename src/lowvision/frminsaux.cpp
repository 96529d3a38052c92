/*
 * Attaches a visual aid to a low vision record, or changes the magnification of one already
 * attached. Two tabs, one per owner code, run through the same code by way of a Tab bundle: their
 * filters build a query, the query is bound to the grid, and the model's reset arranges the
 * columns. A double click on a grid row fills the details pane, which also carries the chosen ids
 * as properties on its labels. Confirm checks that pane and saves from it, not from the grid.
 * Filter signals are ignored while IsLoading is set, so load refreshes both lists itself once the
 * filters are filled.
 */
#include "lowvision/frminsaux.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "lowvision/auxzooms.h"
#include "platform/caption.h"
#include "platform/colourcelldelegate.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "platform/dialogwindow.h"
#include "platform/gridcolumns.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/shellservice.h"
#include "platform/vb.h"

namespace {

// Owner code asked of distances and types in both tabs; groups, aids and their distance links are
// asked for with the tab's own code instead.
const QString kCatalogue = QStringLiteral("C");
// The auxzoomtype of aids that the suggestion keeps listed whatever magnification it works out.
const QString kNoZoom = QStringLiteral("N");
// Name of the dynamic property that holds a record id on a label whose text shows the name.
constexpr char kTag[] = "Tag";
// Both ends of the suggestion's window stay in under binary arithmetic: 0.3 / 0.1 is a hair below 3, which
// would put a zoom of 3.5 just outside.
constexpr double kZoomTolerance = 0.5 + 1e-9;
// The item data of a filter's first entry, which sets no condition.
constexpr int kAllEntry = -1;
constexpr int kNotSaved = 1847;
constexpr int kGone = 1849;

// Lets the save in change mode find out whether the attached row is still there.
bool attachedRowExists(int32_t id) {
    return db::select(gConn, QStringLiteral("SELECT 1 FROM tblLowVisionAux WHERE lowvisionaux_id = ?"), {id})
        .next();
}

// Reports why a step cannot go on; it changes nothing itself, so the caller has to return after
// it.
void stop(const QString& prompt) {
    MsgBox(prompt, vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
}

// Also turns ids into label tags, where an empty text stands for "nothing chosen" and fails the
// numeric test in CheckData.
QString shownText(const QVariant& stored) {
    return stored.isNull() ? QString() : stored.toString();
}

QString shownNumber(const QVariant& stored) {
    return stored.isNull() ? QString() : vb::CStr(stored.toDouble());
}

// The item data of a filter's entry, none for the "all" entry and for no entry at all.
std::optional<qint64> filterId(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    // Index 0 is the "all" entry and -1 means no entry is current; both give no condition.
    if (combo->currentIndex() <= 0 || !data.isValid() || data.toLongLong() == kAllEntry) {
        return std::nullopt;
    }
    return data.toLongLong();
}

// In a list widget the current item need not be selected, so both are tested. Without a selection
// the list query matches no row and no zoom can be suggested.
std::optional<qint64> selectedDistance(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected()) {
        return std::nullopt;
    }
    return item->data(Qt::UserRole).toLongLong();
}

// Buttons inside a dialog are auto-default unless told otherwise, and Enter could then press this
// one.
QPushButton* plainButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

// Builds and connects the widgets but reads no data: captions, filter entries and lists wait for
// load at the first show.
frmInsAux::frmInsAux() {
    using recordwindow::named;
    recordwindow::makeEditor(this, "frmInsAux", true);

    Frame1 = named(new QGroupBox(this), "Frame1");
    SSTab1 = named(new QTabWidget(Frame1), "SSTab1");
    auto* selection = new QVBoxLayout(Frame1);
    selection->addWidget(SSTab1);

    // The filter and grid widgets start without a parent; buildTab places them on their page. The
    // data control belongs to the dialog from the start.
    Frame3 = named(new QGroupBox, "Frame3");
    lblAuxDistance = named(new QLabel, "lblAuxDistance");
    lstAuxDistance = named(new QListWidget, "lstAuxDistance");
    lblAuxGroup = named(new QLabel, "lblAuxGroup");
    cboAuxGroup = named(new QComboBox, "cboAuxGroup");
    lblAuxType = named(new QLabel, "lblAuxType");
    cboAuxType = named(new QComboBox, "cboAuxType");
    Frame4 = named(new QGroupBox, "Frame4");
    lblTDBGrid1 = named(new QLabel, "lblTDBGrid1");
    TData1 = named(new DataControl(this), "TData1");
    TDBGrid1 = datagrid::make(this, "TDBGrid1", TData1, datagrid::RowSelectors::Hidden);
    lblHiddenGroups = named(new QLabel, "lblHiddenGroups");
    // The two options share Frame4 as parent, which makes them exclude each other: 0 lists all
    // aids, 1 the suggested ones.
    for (int i = 0; i <= 1; ++i) {
        optView.add(i, new QRadioButton(Frame4));
    }

    Frame6 = named(new QGroupBox, "Frame6");
    lblAuxDistanceCustom = named(new QLabel, "lblAuxDistanceCustom");
    lstAuxDistanceCustom = named(new QListWidget, "lstAuxDistanceCustom");
    lblAuxGroupCustom = named(new QLabel, "lblAuxGroupCustom");
    cboAuxGroupCustom = named(new QComboBox, "cboAuxGroupCustom");
    lblAuxTypeCustom = named(new QLabel, "lblAuxTypeCustom");
    cboAuxTypeCustom = named(new QComboBox, "cboAuxTypeCustom");
    Frame5 = named(new QGroupBox, "Frame5");
    lblTDBGrid2 = named(new QLabel, "lblTDBGrid2");
    TData2 = named(new DataControl(this), "TData2");
    TDBGrid2 = datagrid::make(this, "TDBGrid2", TData2, datagrid::RowSelectors::Hidden);
    lblHiddenGroupsCustom = named(new QLabel, "lblHiddenGroupsCustom");
    // A parent of their own keeps these two options independent of the pair on the other tab.
    for (int i = 0; i <= 1; ++i) {
        optViewCustom.add(i, new QRadioButton(Frame5));
    }

    // The Tab bundle copies the member pointers, so the tab's widgets must all exist by now. The
    // page order counts too: SetCaptions and ShowAuxDetails take index 0 as the catalogue tab. Tab
    // texts stay empty until SetCaptions.
    SSTab1->addTab(
        buildTab(catalogueTab(), Frame3, lblAuxDistance, lblAuxGroup, lblAuxType, Frame4, lblTDBGrid1),
        QString());
    SSTab1->addTab(buildTab(ownTab(), Frame6, lblAuxDistanceCustom, lblAuxGroupCustom, lblAuxTypeCustom,
                            Frame5, lblTDBGrid2),
                   QString());

    buildDetails();

    auto* buttons = recordwindow::actionButtons(cmdAzione, this, {0, 1}, 0);

    auto* layout = new QHBoxLayout;
    layout->addWidget(Frame1, 3);
    layout->addWidget(Frame2, 2);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(layout, 1);
    outer->addLayout(buttons);
    resize(900, 560);

    // Made before the reset signals are connected, because rowsReplaced hands these delegates to
    // the grids.
    colourDelegate1_ = new ColourCellDelegate(TDBGrid1);
    colourDelegate2_ = new ColourCellDelegate(TDBGrid2);
    // Arranging hangs on the model's reset, so whatever replaces the rows gets its columns and
    // current row set without the caller asking.
    connect(TData1->model(), &QAbstractItemModel::modelReset, this,
            [this] { rowsReplaced(TDBGrid1, TData1); });
    connect(TData2->model(), &QAbstractItemModel::modelReset, this,
            [this] { rowsReplaced(TDBGrid2, TData2); });
    // A table view receives its mouse events on the viewport, so a filter on the grid itself would
    // miss the double click.
    TDBGrid1->viewport()->installEventFilter(this);
    TDBGrid2->viewport()->installEventFilter(this);

    // While load is running a filter change must not start a query, as the other filters may not
    // be filled yet.
    const auto refreshCatalogue = guarded([this] {
        if (!IsLoading) {
            RefreshAuxList();
        }
    });
    const auto refreshOwn = guarded([this] {
        if (!IsLoading) {
            RefreshAuxListCustom();
        }
    });
    connect(lstAuxDistance, &QListWidget::currentRowChanged, this, refreshCatalogue);
    connect(cboAuxGroup, &QComboBox::currentIndexChanged, this, refreshCatalogue);
    connect(cboAuxType, &QComboBox::currentIndexChanged, this, refreshCatalogue);
    connect(optView.notifier(), &ControlArraySignals::clicked, this, refreshCatalogue);
    connect(lstAuxDistanceCustom, &QListWidget::currentRowChanged, this, refreshOwn);
    connect(cboAuxGroupCustom, &QComboBox::currentIndexChanged, this, refreshOwn);
    connect(cboAuxTypeCustom, &QComboBox::currentIndexChanged, this, refreshOwn);
    connect(optViewCustom.notifier(), &ControlArraySignals::clicked, this, refreshOwn);
    connect(cmdAuxDoc, &QPushButton::clicked, this, guarded([this] { openDocument(); }));
    // The handlers go by button index: 0 leaves without saving, 1 confirms.
    recordwindow::connectActions(cmdAzione, this, {[this] { reject(); }, [this] { confirm(); }});
}

// Bundles the tab's owner code and widgets so that both tabs share the layout, list and suggestion
// code. It is built again on each call and keeps no state: what is selected is read from the
// widgets.
frmInsAux::Tab frmInsAux::catalogueTab() const {
    return {"C", lstAuxDistance, cboAuxGroup, cboAuxType, &optView, TData1, TDBGrid1, lblHiddenGroups};
}

// Same bundle with owner code "U"; the order of the members must match that of catalogueTab.
frmInsAux::Tab frmInsAux::ownTab() const {
    return {"U",      lstAuxDistanceCustom, cboAuxGroupCustom, cboAuxTypeCustom, &optViewCustom, TData2,
            TDBGrid2, lblHiddenGroupsCustom};
}

// Lays out one page: filters and view options on top, the grid below, then the note about hidden
// groups. Putting the widgets in the page's layouts also gives them their parent.
QWidget* frmInsAux::buildTab(const Tab& tab, QGroupBox* filters, QLabel* distance, QLabel* group,
                             QLabel* type, QGroupBox* view, QLabel* gridCaption) {
    auto* page = new QWidget;
    filters->setParent(page);
    distance->setBuddy(tab.distances);
    group->setBuddy(tab.groups);
    type->setBuddy(tab.types);
    // Single selection also lets setCurrentRow select the row it makes current, which
    // selectedDistance depends on.
    tab.distances->setSelectionMode(QAbstractItemView::SingleSelection);
    tab.distances->setMaximumHeight(90);
    auto* filterGrid = new QGridLayout(filters);
    filterGrid->addWidget(distance, 0, 0, Qt::AlignTop);
    filterGrid->addWidget(tab.distances, 0, 1);
    filterGrid->addWidget(group, 1, 0);
    filterGrid->addWidget(tab.groups, 1, 1);
    filterGrid->addWidget(type, 2, 0);
    filterGrid->addWidget(tab.types, 2, 1);
    filterGrid->setColumnStretch(1, 1);

    view->setParent(page);
    auto* options = new QVBoxLayout(view);
    options->addWidget(tab.view->at(0));
    options->addWidget(tab.view->at(1));
    options->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(filters, 1);
    top->addWidget(view);
    auto* column = new QVBoxLayout(page);
    column->addLayout(top);
    gridCaption->setParent(page);
    tab.grid->setParent(page);
    column->addWidget(gridCaption);
    column->addWidget(tab.grid, 1);
    tab.hiddenGroups->setParent(page);
    tab.hiddenGroups->setWordWrap(true);
    // Hidden explicitly, so that showing the page does not bring the note up; refreshList decides
    // when it appears.
    tab.hiddenGroups->hide();
    column->addWidget(tab.hiddenGroups);
    return page;
}

// Builds the pane that shows the chosen aid. What is saved is read back from here, so the name and
// distance labels carry ids as well as text.
void frmInsAux::buildDetails() {
    using recordwindow::named;
    Frame2 = named(new QGroupBox(this), "Frame2");
    lblAuxDist = named(new QLabel(Frame2), "lblAuxDist");
    lblAuxDistValue = named(new QLabel(Frame2), "lblAuxDistValue");
    lblAuxTypeName = named(new QLabel(Frame2), "lblAuxTypeName");
    lblAuxTypeValue = named(new QLabel(Frame2), "lblAuxTypeValue");
    lblAuxGroupName = named(new QLabel(Frame2), "lblAuxGroupName");
    lblAuxGroupValue = named(new QLabel(Frame2), "lblAuxGroupValue");
    lblAuxName = named(new QLabel(Frame2), "lblAuxName");
    lblAuxNameValue = named(new QLabel(Frame2), "lblAuxNameValue");
    lblAuxDesc = named(new QLabel(Frame2), "lblAuxDesc");
    txtAuxDescValue = named(new QPlainTextEdit(Frame2), "txtAuxDescValue");
    txtAuxDescValue->setReadOnly(true);
    lblAuxVisualAngle = named(new QLabel(Frame2), "lblAuxVisualAngle");
    lblAuxVisualAngleValue = named(new QLabel(Frame2), "lblAuxVisualAngleValue");
    lblAuxZoom = named(new QLabel(Frame2), "lblAuxZoom");
    cboAuxZoomValue = named(new QComboBox(Frame2), "cboAuxZoomValue");
    lblAuxZoom->setBuddy(cboAuxZoomValue);
    lblAuxDoc = named(new QLabel(Frame2), "lblAuxDoc");
    lblAuxDocValue = named(new QLabel(Frame2), "lblAuxDocValue");
    lblAuxDocValue->setWordWrap(true);
    cmdAuxDoc = named(plainButton(Frame2), "cmdAuxDoc");
    cmdAuxDoc->setText(QStringLiteral("..."));

    auto* grid = new QGridLayout(Frame2);
    // The order gives the grid rows: distance is row 0, the description row 4 and the zoom row 6.
    // The document follows on row 7, apart from the loop because its button needs the third
    // column.
    const std::pair<QLabel*, QWidget*> rows[] = {
        {lblAuxDist, lblAuxDistValue},       {lblAuxTypeName, lblAuxTypeValue},
        {lblAuxGroupName, lblAuxGroupValue}, {lblAuxName, lblAuxNameValue},
        {lblAuxDesc, txtAuxDescValue},       {lblAuxVisualAngle, lblAuxVisualAngleValue},
        {lblAuxZoom, cboAuxZoomValue},
    };
    int r = 0;
    for (const auto& [caption, value] : rows) {
        grid->addWidget(caption, r, 0, Qt::AlignTop);
        grid->addWidget(value, r, 1, 1, 2);
        ++r;
    }
    grid->addWidget(lblAuxDoc, r, 0, Qt::AlignTop);
    grid->addWidget(lblAuxDocValue, r, 1);
    grid->addWidget(cmdAuxDoc, r, 2, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    // Row 4 is the description, which takes the spare height; adding a caption above it in the
    // table shifts this number.
    grid->setRowStretch(4, 1);
}

// A label whose property was never set gives an empty string, the same as after ClearAuxDetails.
QString frmInsAux::tag(const QLabel* label) {
    return label->property(kTag).toString();
}

void frmInsAux::showEvent(QShowEvent* event) {
    recordwindow::loadOnFirstShow(
        this, event, loaded_, [this] { load(); }, false);
    // load clears the flag on its last line; doing it here too keeps the filters alive if load
    // stops early and control still comes back.
    IsLoading = false;
    QDialog::showEvent(event);
}

// Turns a double click in either grid into the choice of its current row. A single click just
// moves the current row and leaves the details as they are.
bool frmInsAux::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == TDBGrid1->viewport() || watched == TDBGrid2->viewport())) {
        QTableView* grid = watched == TDBGrid1->viewport() ? TDBGrid1 : TDBGrid2;
        DataControl* data = grid == TDBGrid1 ? TData1 : TData2;
        guard::run([this, grid, data] {
            const int row = datagrid::currentRow(grid);
            // There may be no current row, for instance when the filters leave the list empty.
            if (row >= 0) {
                ShowAuxDetails(
                    int32_t(datagrid::cell(data->model(), row, QStringLiteral("auxitem_id")).toLongLong()));
            }
        });
        // Reported as handled, so the grid does not act on the double click as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The order matters: the filters and the view option are set first, because refreshList reads
// them, and the stored row is loaded last.
void frmInsAux::load() {
    IsLoading = true;
    SetCaptions();
    FillDistanceList(lstAuxDistance);
    FillGroupCombo(cboAuxGroup, "C");
    FillTypeCombo(cboAuxType);
    FillDistanceList(lstAuxDistanceCustom);
    FillGroupCombo(cboAuxGroupCustom, "U");
    FillTypeCombo(cboAuxTypeCustom);
    // The suggested zoom is a division by the target visus, so with 0 there is none: the full list
    // is chosen and the other option switched off. With a target the suggestion is the starting
    // view.
    if (TargetVisus() == 0) {
        optView[0]->setChecked(true);
        optViewCustom[0]->setChecked(true);
        optView[1]->setEnabled(false);
        optViewCustom[1]->setEnabled(false);
    } else {
        optView[1]->setChecked(true);
        optViewCustom[1]->setChecked(true);
    }
    // Asked for directly, since the signals that would start a refresh are blocked or ignored
    // during loading.
    RefreshAuxList();
    RefreshAuxListCustom();
    // In change mode the aid and its distance are fixed: the selection side is disabled, and
    // SaveRecord writes the zoom alone.
    if (Mode() == 2) {
        setWindowTitle(GetLabel(1920));
        Frame1->setEnabled(false);
        LoadRecord(IDScheda());
    } else {
        setWindowTitle(GetLabel(378));
    }
    IsLoading = false;
}

// Works on widgets the constructor has already made; CheckData later reuses the zoom caption set
// here as part of a message.
void frmInsAux::SetCaptions() {
    const std::pair<QObject*, int> captions[] = {
        {Frame1, 379},
        {Frame3, 212},
        {lblAuxDistance, 372},
        {lblAuxGroup, 371},
        {lblAuxType, 370},
        {Frame4, 199},
        {optView[0], 387},
        {optView[1], 388},
        {lblTDBGrid1, 365},
        // The own aids' tab has the same captions as the catalogue's, in the user's language.
        {Frame6, 212},
        {lblAuxDistanceCustom, 372},
        {lblAuxGroupCustom, 371},
        {lblAuxTypeCustom, 370},
        {Frame5, 199},
        {optViewCustom[0], 387},
        {optViewCustom[1], 388},
        {lblTDBGrid2, 365},
        {Frame2, 382},
        {lblAuxDist, 372},
        {lblAuxTypeName, 370},
        {lblAuxGroupName, 371},
        {lblAuxName, 374},
        {lblAuxDesc, 375},
        {lblAuxVisualAngle, 383},
        {lblAuxZoom, 376},
        {lblAuxDoc, 384},
        {cmdAzione[0], 46},
        {cmdAzione[1], 47},
    };
    for (const auto& [control, label] : captions) {
        setCaption(control, GetLabel(label));
    }
    lblHiddenGroups->setText(GetLabel(1970));
    lblHiddenGroupsCustom->setText(GetLabel(1970));
    SSTab1->setTabText(0, GetLabel(380));
    SSTab1->setTabText(1, GetLabel(381));
}

void frmInsAux::FillDistanceList(QListWidget* list) {
    // Clearing and refilling would otherwise report row changes in the middle of the work.
    const QSignalBlocker blocker(list);
    list->clear();
    QSqlQuery rows =
        db::select(gConn, QStringLiteral("SELECT auxdist_id, auxdistname, auxdistvisus FROM tblAuxDistances "
                                         "WHERE enabled = 1 ORDER BY auxdist_id"));
    while (rows.next()) {
        // The visus is shown beside the name because the suggested zoom is worked out from it; the
        // id goes into the item's data for the queries.
        const QString text = shownText(rows.value(1)) + QStringLiteral(" (Visus = ") +
                             shownNumber(rows.value(2)) + QLatin1Char(')');
        auto* item = new QListWidgetItem(text, list);
        item->setData(Qt::UserRole, rows.value(0).toLongLong());
    }
    // Starts on the first distance, because without a selected one the list of aids stays empty.
    if (list->count() > 0) {
        list->setCurrentRow(0);
    }
}

// Offers the enabled, visible groups of one owner below an "all" entry. That entry must stay
// first: filterId takes index 0 as no condition.
void frmInsAux::FillGroupCombo(QComboBox* combo, const char* owner) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(QLatin1Char('<') + GetLabel(368) + QLatin1Char('>'), kAllEntry);
    LoadComboFromSql(combo,
                     QStringLiteral("SELECT auxgroup_id AS ID, auxgroupname AS DESCR FROM tblAuxGroups "
                                    "WHERE enabled = 1 AND auxgroupowner = ? AND hidden = 0"),
                     {QString::fromLatin1(owner)});
    combo->setCurrentIndex(0);
}

// Takes no owner, so both tabs offer the same types.
void frmInsAux::FillTypeCombo(QComboBox* combo) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(QLatin1Char('<') + GetLabel(368) + QLatin1Char('>'), kAllEntry);
    LoadComboFromSql(combo, QStringLiteral("SELECT auxtype_id AS ID, auxtype AS DESCR FROM tblAuxTypes "
                                           "WHERE enabled = 1"));
    combo->setCurrentIndex(0);
}

void frmInsAux::RefreshAuxList() {
    refreshList(catalogueTab());
}

void frmInsAux::RefreshAuxListCustom() {
    refreshList(ownTab());
}

// Gives the joins and filters common to the list and to the hidden-group test, so both look at the
// same aids. It leaves groups marked hidden in; the caller adds that condition. The text ends
// inside the WHERE clause, so callers can append " AND ..." and must append their values in the
// same order.
frmInsAux::Query frmInsAux::listQuery(const Tab& tab, const QString& columns) const {
    const QString owner = QString::fromLatin1(tab.owner);
    Query query;
    query.sql =
        QStringLiteral("SELECT ") + columns +
        QStringLiteral(
            " FROM tblAuxDistances "
            "INNER JOIN tblAuxItemDistance ON tblAuxDistances.auxdist_id = tblAuxItemDistance.auxdist_id "
            "INNER JOIN tblAuxItems ON tblAuxItemDistance.auxitem_id = tblAuxItems.auxitem_id "
            "INNER JOIN tblAuxGroups ON tblAuxItems.auxgroup_id = tblAuxGroups.auxgroup_id "
            "INNER JOIN tblAuxTypes ON tblAuxItems.auxtype_id = tblAuxTypes.auxtype_id "
            "WHERE tblAuxTypes.enabled = 1 AND tblAuxDistances.enabled = 1 AND tblAuxItems.enabled = 1 "
            "AND tblAuxGroups.enabled = 1 AND tblAuxDistances.auxdistowner = ? "
            "AND tblAuxGroups.auxgroupowner = ? AND tblAuxItems.auxitemowner = ? "
            "AND tblAuxTypes.auxtypeowner = ? AND tblAuxItemDistance.auxdistitemowner = ? "
            "AND tblAuxDistances.auxdist_id = ?");
    // Without a working distance there is nothing to list: Null matches no distance.
    const std::optional<qint64> distance = selectedDistance(tab.distances);
    // The values follow the placeholders: owner of the distance, group, aid, type and link, then
    // the distance id. The first and fourth are the catalogue's on both tabs.
    query.values = {kCatalogue, owner, owner, kCatalogue, owner, distance ? QVariant(*distance) : QVariant()};
    if (const std::optional<qint64> group = filterId(tab.groups)) {
        query.sql += QStringLiteral(" AND tblAuxGroups.auxgroup_id = ?");
        query.values << *group;
    }
    if (const std::optional<qint64> type = filterId(tab.types)) {
        query.sql += QStringLiteral(" AND tblAuxItems.auxtype_id = ?");
        query.values << *type;
    }
    return query;
}

// Runs the tab's filters again and binds the result to its grid. The details pane is left alone,
// so an aid already chosen stays chosen when the list changes.
void frmInsAux::refreshList(const Tab& tab) {
    Query list = listQuery(
        tab,
        QStringLiteral(
            "tblAuxItems.auxitem_id, tblAuxItems.auxname, tblAuxItems.auxtype_id, "
            "tblAuxDistances.auxdist_id, tblAuxDistances.enabled, tblAuxDistances.auxdistowner, "
            "tblAuxTypes.auxtype, tblAuxTypes.enabled, tblAuxTypes.auxtypeowner, tblAuxGroups.auxgroup_id, "
            "tblAuxGroups.auxgroupname, tblAuxGroups.auxgroupbackcolor, tblAuxGroups.enabled, "
            "tblAuxGroups.auxgroupowner, tblAuxItems.enabled, tblAuxItems.auxitemowner, "
            "tblAuxItemDistance.auxdistitemowner"));
    // Whether the filters leave aids only in hidden groups, asked before the list's statement holds its rows.
    const auto any = [this, &tab](const char* groups) {
        // Selects a constant and stops at one row, as it only matters whether there is a match.
        Query q = listQuery(tab, QStringLiteral("1"));
        q.sql += QStringLiteral(" AND ") + QLatin1String(groups) + QStringLiteral(" LIMIT 1");
        return db::select(gConn, q.sql, q.values).next();
    };
    // The note appears when no visible aid matches but a hidden one does. With one visible match,
    // or none of either kind, it stays hidden.
    tab.hiddenGroups->setVisible(!any("tblAuxGroups.hidden = 0") && any("tblAuxGroups.hidden <> 0"));
    list.sql += QStringLiteral(" AND tblAuxGroups.hidden = 0");
    Query proposed;
    // Narrows the list only if the option is on, a zoom can be worked out and at least one aid
    // fits it. Otherwise the full list is shown, rather than one with nothing but aids without
    // zoom.
    if (tab.view->at(1)->isChecked() && proposedQuery(tab, proposed) && !proposedItems(tab).isEmpty()) {
        // The brackets hold the OR together; without them, aids of type "N" would get past all the
        // filters before it.
        list.sql += QStringLiteral(" AND (tblAuxItems.auxzoomtype = ? OR tblAuxItems.auxitem_id IN (") +
                    proposed.sql + QStringLiteral("))");
        // The order follows the placeholders: the list's own values, then the zoom type, then
        // those of the nested query.
        list.values << kNoZoom;
        list.values += proposed.values;
    }
    list.sql += QStringLiteral(" ORDER BY auxtype, auxgroupname, auxname");
    BindDataControl(tab.data, list.sql, list.values);
}

// Gives 0 for an unknown distance or a Null visus, which makes the suggested zoom 0 as well.
double frmInsAux::GetDistanceVisus(int32_t distanceId) {
    QSqlQuery rows = db::select(
        gConn, QStringLiteral("SELECT auxdistvisus FROM tblAuxDistances WHERE auxdist_id = ?"), {distanceId});
    double visus = 0;
    while (rows.next()) {
        visus = rows.value(0).toDouble();
    }
    return visus;
}

// Builds the query for aids whose zoom suits the selected distance and the target visus. Returns
// false, leaving the query untouched, when no distance is selected or the target is 0, which would
// be a division by zero.
bool frmInsAux::proposedQuery(const Tab& tab, Query& query) const {
    const std::optional<qint64> distance = selectedDistance(tab.distances);
    if (!distance || TargetVisus() == 0) {
        return false;
    }
    const QString owner = QString::fromLatin1(tab.owner);
    // With a distance visus of 0.4 and a target visus of 0.1 the zoom is 4, so aids with a zoom
    // value from 3.5 to 4.5 are suggested and one with 3.4 is not.
    const double zoom = GetDistanceVisus(int32_t(*distance)) / TargetVisus();
    // DISTINCT because an aid with several zooms inside the window would come up once for each.
    // The condition on the zoom's owner drops aids without a zoom row, despite the LEFT JOIN.
    query.sql = QStringLiteral(
        "SELECT DISTINCT tblAuxItems.auxitem_id FROM tblAuxItemDistance "
        "INNER JOIN tblAuxItems ON tblAuxItemDistance.auxitem_id = tblAuxItems.auxitem_id "
        "LEFT JOIN tblAuxItemZooms ON tblAuxItems.auxitem_id = tblAuxItemZooms.auxitem_id "
        "INNER JOIN tblAuxGroups ON tblAuxItems.auxgroup_id = tblAuxGroups.auxgroup_id "
        "WHERE tblAuxItems.enabled = 1 AND tblAuxItems.auxitemowner = ? "
        "AND tblAuxItemDistance.auxdistitemowner = ? AND tblAuxItemZooms.auxitemzoomowner = ? "
        "AND tblAuxGroups.hidden = 0 AND tblAuxGroups.enabled = 1 AND tblAuxItemDistance.auxdist_id = ?");
    query.values = {owner, owner, owner, *distance};
    if (const std::optional<qint64> group = filterId(tab.groups)) {
        query.sql += QStringLiteral(" AND tblAuxItems.auxgroup_id = ?");
        query.values << *group;
    }
    if (const std::optional<qint64> type = filterId(tab.types)) {
        query.sql += QStringLiteral(" AND tblAuxItems.auxtype_id = ?");
        query.values << *type;
    }
    // Appended after the optional filters, so its two values must also be added last.
    query.sql += QStringLiteral(" AND abs(tblAuxItemZooms.auxitemtargetzoomvalue - ?) <= ?");
    query.values << zoom << kZoomTolerance;
    return true;
}

// Gives the ids joined by commas, such as "3,17", or an empty text when nothing fits or no zoom
// can be worked out. refreshList only tests it for emptiness and nests the query itself.
QString frmInsAux::proposedItems(const Tab& tab) const {
    Query query;
    if (!proposedQuery(tab, query)) {
        return {};
    }
    QSqlQuery rows = db::select(gConn, query.sql, query.values);
    QStringList ids;
    while (rows.next()) {
        ids << QString::number(rows.value(0).toLongLong());
    }
    return ids.join(QLatin1Char(','));
}

QString frmInsAux::GetProposedItems() const {
    return proposedItems(catalogueTab());
}

QString frmInsAux::GetProposedItemsCustom() const {
    return proposedItems(ownTab());
}

// Sets up the grid after its rows were replaced. The colour column gets no heading and is drawn by
// that grid's own delegate; the first row is then made current.
void frmInsAux::rowsReplaced(QTableView* grid, DataControl* data) {
    datagrid::arrange(
        grid, data->model(),
        {{{QStringLiteral("auxtype"), GetLabel(370)},
          {QStringLiteral("auxgroupbackcolor"), QString()},
          {QStringLiteral("auxgroupname"), GetLabel(371)},
          {QStringLiteral("auxname"), GetLabel(374)}},
         {{QStringLiteral("auxgroupbackcolor"), grid == TDBGrid1 ? colourDelegate1_ : colourDelegate2_}}});
    datagrid::makeCurrent(grid, 0);
}

// Fills the pane for an aid at the distance selected on the tab in front. If the two are not
// linked, or no distance is selected, no row comes back and the pane keeps what it showed.
void frmInsAux::ShowAuxDetails(int32_t itemId) {
    const std::optional<qint64> distance =
        selectedDistance(SSTab1->currentIndex() == 0 ? lstAuxDistance : lstAuxDistanceCustom);
    QSqlQuery rows = db::select(
        gConn,
        QStringLiteral(
            "SELECT tblAuxGroups.auxgroupname, tblAuxTypes.auxtype, tblAuxDistances.auxdistname, "
            "tblAuxItemDistance.auxdist_id, tblAuxItems.* FROM tblAuxItems "
            "INNER JOIN tblAuxGroups ON tblAuxItems.auxgroup_id = tblAuxGroups.auxgroup_id "
            "INNER JOIN tblAuxItemDistance ON tblAuxItems.auxitem_id = tblAuxItemDistance.auxitem_id "
            "INNER JOIN tblAuxDistances ON tblAuxItemDistance.auxdist_id = tblAuxDistances.auxdist_id "
            "INNER JOIN tblAuxTypes ON tblAuxItems.auxtype_id = tblAuxTypes.auxtype_id "
            "WHERE tblAuxItemDistance.auxdist_id = ? AND tblAuxItems.auxitem_id = ?"),
        {distance ? QVariant(*distance) : QVariant(), itemId});
    while (rows.next()) {
        showRow(rows);
    }
}

// Serves both a fresh choice and a stored record, and reads columns by name, so both queries must
// supply the names used here.
void frmInsAux::showRow(const QSqlQuery& row) {
    const auto value = [&row](const char* column) { return row.value(QLatin1String(column)); };
    lblAuxGroupValue->setText(shownText(value("auxgroupname")));
    lblAuxTypeValue->setText(shownText(value("auxtype")));
    lblAuxDistValue->setText(shownText(value("auxdistname")));
    // The ids kept here and on the name label are what a new record stores; the visible texts are
    // not.
    lblAuxDistValue->setProperty(kTag, shownText(value("auxdist_id")));
    lblAuxNameValue->setText(shownText(value("auxname")));
    lblAuxNameValue->setProperty(kTag, shownText(value("auxitem_id")));
    txtAuxDescValue->setPlainText(shownText(value("auxdesc")));
    lblAuxDocValue->setText(shownText(value("auxdoc")));
    lblAuxVisualAngleValue->setText(shownNumber(value("auxvisualangle")));

    // Type "F" offers its one fixed value, "R" the values of a range and "L" the lines of a stored
    // list. Other types leave the box empty, which CheckData and SaveRecord take as an aid without
    // magnification.
    cboAuxZoomValue->clear();
    const QString zoomType = shownText(value("auxzoomtype"));
    if (zoomType == QLatin1String("F")) {
        if (!value("auxzoomfixedvalue").isNull()) {
            cboAuxZoomValue->addItem(vb::CStr(value("auxzoomfixedvalue").toDouble()));
        }
    } else if (zoomType == QLatin1String("R")) {
        for (const double zoom :
             auxzooms::offered(value("auxzoomrangestart").toDouble(), value("auxzoomrangend").toDouble(),
                               value("auxzoomranestep").toDouble())) {
            cboAuxZoomValue->addItem(vb::CStr(zoom));
        }
    } else if (zoomType == QLatin1String("L")) {
        cboAuxZoomValue->addItems(auxzooms::lines(shownText(value("auxzoomvaluelist"))));
    }
    // A combo box selects the first entry added to an empty list by itself; undoing that makes the
    // user choose, even when there is just one.
    cboAuxZoomValue->setCurrentIndex(-1);
}

void frmInsAux::LoadRecord(int32_t id) {
    // Read before what is shown: a row written in between is refused at the save, never overwritten.
    storedRow_ =
        rec::readRow(gConn, QStringLiteral("tblLowVisionAux"), QStringLiteral("lowvisionaux_id"), id);
    QSqlQuery rows = db::select(
        gConn,
        QStringLiteral(
            "SELECT tblAuxTypes.auxtype, tblAuxGroups.auxgroupname, tblLowVisionAux.auxdist_id, "
            "tblAuxDistances.auxdistname, tblAuxItems.*, tblLowVisionAux.auxitemzoomvalue "
            "FROM tblLowVisionAux "
            "INNER JOIN tblAuxItems ON tblLowVisionAux.auxitem_id = tblAuxItems.auxitem_id "
            "INNER JOIN tblAuxGroups ON tblAuxItems.auxgroup_id = tblAuxGroups.auxgroup_id "
            "INNER JOIN tblAuxTypes ON tblAuxItems.auxtype_id = tblAuxTypes.auxtype_id "
            "INNER JOIN tblAuxDistances ON tblLowVisionAux.auxdist_id = tblAuxDistances.auxdist_id "
            "WHERE tblLowVisionAux.lowvisionaux_id = ?"),
        {id});
    while (rows.next()) {
        // Must come first: it fills the zoom entries that the stored value is looked up in, and
        // leaves none selected.
        showRow(rows);
        const QVariant stored = rows.value(QStringLiteral("auxitemzoomvalue"));
        const QString zoomType = shownText(rows.value(QStringLiteral("auxzoomtype")));
        // For other types the box must stay empty; adding the stored value would make it look like
        // an aid with zooms.
        const bool offersZooms = zoomType == QLatin1String("F") || zoomType == QLatin1String("R") ||
                                 zoomType == QLatin1String("L");
        // A row kept without a magnification chooses none, so Confirm asks for one.
        if (stored.isNull() || !offersZooms) {
            continue;
        }
        const double zoom = stored.toDouble();
        int found = -1;
        if (zoomType == QLatin1String("F")) {
            const QVariant fixed = rows.value(QStringLiteral("auxzoomfixedvalue"));
            // Compares the two stored numbers directly, without going through the text of the
            // entry.
            found = cboAuxZoomValue->count() > 0 && fixed.toDouble() == zoom ? 0 : -1;
        } else {
            for (int i = 0; i < cboAuxZoomValue->count() && found < 0; ++i) {
                // Entries are compared as numbers, so the way a list writes a value does not
                // matter; one that is not a number is passed over.
                const std::optional<double> entry = rec::numberOf(cboAuxZoomValue->itemText(i));
                if (entry && *entry == zoom) {
                    found = i;
                }
            }
        }
        // A stored zoom that the aid does not offer is added at the end, so confirming without a
        // change keeps it. With 5 stored and 2, 3 and 4 offered, 5 becomes the entry at index 3.
        if (found < 0) {
            cboAuxZoomValue->addItem(vb::CStr(zoom));
            found = cboAuxZoomValue->count() - 1;
        }
        cboAuxZoomValue->setCurrentIndex(found);
    }
}

// Checks that an aid is chosen, then that a zoom is chosen if there are any, then that it is a
// number, and stops with a message at the first failure. An empty zoom box passes.
bool frmInsAux::CheckData() {
    if (!vb::IsNumeric(tag(lblAuxNameValue))) {
        stop(GetLabel(367));
        return false;
    }
    if (cboAuxZoomValue->count() > 0 && cboAuxZoomValue->currentIndex() < 0) {
        stop(GetLabel(369));
        return false;
    }
    // The lines of a stored list are free text and may not be numbers. SaveRecord reads the number
    // without testing it, so this check has to come before.
    if (cboAuxZoomValue->count() > 0 && !rec::numberOf(cboAuxZoomValue->currentText())) {
        stop(lblAuxZoom->text() + QLatin1Char(' ') + GetLabel(169));
        return false;
    }
    return true;
}

// Needs CheckData to have passed. Writes one row inside a transaction that is committed last.
void frmInsAux::SaveRecord() {
    // Stays Null for an aid that offers no zooms, and is stored like that.
    QVariant zoom;
    if (cboAuxZoomValue->count() > 0) {
        zoom = *rec::numberOf(cboAuxZoomValue->currentText());
    }
    rec::Transaction save(gConn);
    if (Mode() == 1) {
        rec::insertRow(gConn, QStringLiteral("tblLowVisionAux"),
                       {{QStringLiteral("lowvision_id"), IDLowVision()},
                        {QStringLiteral("auxitem_id"), tag(lblAuxNameValue).toLongLong()},
                        {QStringLiteral("auxdist_id"), tag(lblAuxDistValue).toLongLong()},
                        {QStringLiteral("auxitemzoomvalue"), zoom}});
    } else {
        // Just the zoom is written. The row read by LoadRecord goes along, so a change made to it
        // since then is noticed.
        rec::updateRow(gConn, QStringLiteral("tblLowVisionAux"), QStringLiteral("lowvisionaux_id"),
                       IDScheda(), {{QStringLiteral("auxitemzoomvalue"), zoom}}, storedRow_);
    }
    save.commit();
}

// Empties the pane after an aid was added, so the next one starts from nothing.
void frmInsAux::ClearAuxDetails() {
    for (QLabel* label : {lblAuxGroupValue, lblAuxTypeValue, lblAuxDistValue, lblAuxNameValue, lblAuxDocValue,
                          lblAuxVisualAngleValue}) {
        label->clear();
    }
    // Clearing a label's text leaves its properties as they are. With the old ids still there,
    // another Confirm could pass CheckData and attach the same aid again.
    lblAuxDistValue->setProperty(kTag, QString());
    lblAuxNameValue->setProperty(kTag, QString());
    txtAuxDescValue->clear();
    cboAuxZoomValue->clear();
}

void frmInsAux::confirm() {
    // A failed save keeps the chosen aid and zoom, to confirm again or cancel.
    if (!rec::saveRecord({.check = [this] { return CheckData(); },
                          .save = [this] { SaveRecord(); },
                          .notSaved = kNotSaved,
                          .gone = kGone,
                          .exists = [this] { return Mode() == 1 || attachedRowExists(IDScheda()); }})) {
        // Covers a failed check as well as a failed save; the window stays open in both cases.
        return;
    }
    // After adding, the window stays open for a further aid; after a change it closes as accepted.
    if (Mode() == 1) {
        ClearAuxDetails();
    } else {
        accept();
    }
}

void frmInsAux::openDocument() {
    const QString path = lblAuxDocValue->text();
    // An aid without a document leaves the label empty, and the button then does nothing.
    if (path.isEmpty()) {
        return;
    }
    // A path from the archive only ever opens a document: never a program, nothing missing.
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile() || file.isExecutable()) {
        stop(GetLabel(1921) + QLatin1Char('\n') + path);
        return;
    }
    // The full path names the same file that was just checked, so a relative one is not resolved a
    // second time elsewhere.
    shellService().open(file.absoluteFilePath());
}
