/*
 * Runs a window over one database table in which rows are listed, added, edited and disabled. A
 * derived constructor fills Frame2, calls addGrid and sets columns_ and nameColumns_ before it
 * loads TData1. Each model reset then goes through rowsReplaced, which lays out the columns and
 * makes the first row current. Buttons and double clicks meet in action, which finds the key of
 * the current row, calls the derived class's hooks and reads the table again.
 */
#include "lowvision/auxlistgrid.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/generale.h"
#include "core/records.h"
#include "platform/datacontrol.h"
#include "platform/dialogwindow.h"
#include "platform/guard.h"

AuxListGrid::AuxListGrid(const char* designName, const char* table, const char* keyColumn)
    : table_(QLatin1String(table)), keyColumn_(QLatin1String(keyColumn)) {
    setObjectName(QLatin1String(designName));
    closeButtonOnly(this);
    Frame2 = named(new QGroupBox(this), "Frame2");
    lblGroupName = named(new QLabel(Frame2), "lblGroupName");
}

void AuxListGrid::addGrid() {
    TData1 = named(new DataControl(this), "TData1");
    lblTDBGrid1 = named(new QLabel(this), "lblTDBGrid1");
    TDBGrid1 = datagrid::make(this, "TDBGrid1", TData1, datagrid::RowSelectors::Hidden);

    auto* buttons = new QHBoxLayout;
    for (int i = 0; i <= 2; ++i) {
        auto* button = cmdValues.add(i, new QPushButton(this));
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* exit = cmdAzione.add(0, new QPushButton(this));
    exit->setAutoDefault(false);
    buttons->addWidget(exit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame2);
    layout->addWidget(lblTDBGrid1);
    layout->addWidget(TDBGrid1, 1);
    layout->addLayout(buttons);
    resize(640, 480);

    connect(TData1->model(), &QAbstractItemModel::modelReset, this, [this] { rowsReplaced(); });
    // Anywhere on the grid, rows or none: an empty list answers that nothing is chosen.
    TDBGrid1->viewport()->installEventFilter(this);
    connect(cmdValues.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { action(index); }));
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, [this](int index) {
        if (index == 0) {
            reject();
        }
    });
}

// Reads the rows again and returns to the row of the key. The search has to follow the refresh,
// because rowsReplaced makes row 0 current on a model reset. The two steps are guarded apart, so
// an error in the first does not skip the second.
void AuxListGrid::refreshAt(int32_t key) {
    datagrid::ignoringErrors([this] { TData1->refresh(); });
    datagrid::ignoringErrors([&] {
        if (TData1->model()->rowCount() > 0) {
            datagrid::makeCurrent(TDBGrid1, datagrid::findRow(TData1->model(), keyColumn_, key));
        }
    });
}

// New needs no current row, so it is handled before the row check. Index 2 edits, and what remains
// is Delete.
void AuxListGrid::action(int index) {
    if (index == 0) {
        openEditor(1, 0);
        TData1->refresh();
        return;
    }
    const int row = datagrid::currentRow(TDBGrid1);
    if (row < 0) {
        reportNoRow();
        return;
    }
    // Taken before any editor or refresh, since a row number means nothing once the rows are
    // replaced.
    const auto key = int32_t(datagrid::cell(TData1->model(), row, keyColumn_).toLongLong());
    if (index == 2) {
        openEditor(2, key);
        refreshAt(key);
        return;
    }
    if (!confirmDelete(key)) {
        return;
    }
    {
        // The block ends the transaction object before the list is read again.
        rec::Transaction remove(gConn);
        rec::updateRow(gConn, table_, keyColumn_, key, {{QStringLiteral("enabled"), 0}});
        remove.commit();
    }
    TData1->refresh();
}

// Runs on every model reset. The widths come after arrange because fitNameColumns passes over
// hidden columns and measures the captions.
void AuxListGrid::rowsReplaced() {
    datagrid::arrange(TDBGrid1, TData1->model(), columns_);
    fitNameColumns();
    datagrid::makeCurrent(TDBGrid1, 0);
}

void AuxListGrid::fitNameColumns() {
    const QSqlRecord record = TData1->model()->record();
    QHeaderView* header = TDBGrid1->horizontalHeader();
    // QTableView makes sizeHintForColumn protected, while its base class has it public, hence the
    // base pointer.
    const QAbstractItemView* view = TDBGrid1;
    for (const QString& name : nameColumns_) {
        const int c = record.indexOf(name);
        if (c < 0 || TDBGrid1->isColumnHidden(c)) {
            continue;
        }
        // Never narrower than the caption or the longest name: a cut name may read as another's.
        const int width = std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c));
        // Resizing repaints the grid: only where it changes.
        if (header->sectionSize(c) != width) {
            header->resizeSection(c, width);
        }
    }
}

// Mouse events of the rows arrive at the viewport, not at the table itself. Returning true keeps
// the double click from the view's own handling.
bool AuxListGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TDBGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        guard::run([this] { action(2); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
