#include "lowvision/frmauxitems.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/likepattern.h"
#include "core/records.h"
#include "lowvision/auxlistgrid.h"
#include "lowvision/frminsauxitem.h"
#include "platform/caption.h"
#include "platform/colourcelldelegate.h"
#include "platform/datacontrol.h"
#include "platform/dialogwindow.h"
#include "platform/gridcolumns.h"
#include "platform/guard.h"
#include "platform/msgbox.h"

frmAuxItems::frmAuxItems() {
    setObjectName(QStringLiteral("frmAuxItems"));
    closeButtonOnly(this);

    const auto named = [](auto* control, const char* name) {
        control->setObjectName(QLatin1String(name));
        return control;
    };

    Frame2 = named(new QGroupBox(this), "Frame2");
    lblGroupName = named(new QLabel(Frame2), "lblGroupName");
    cboGroups = named(new QComboBox(Frame2), "cboGroups");
    lblKeyword = named(new QLabel(Frame2), "lblKeyword");
    txtKeyowrd = named(new QLineEdit(Frame2), "txtKeyowrd");
    lblGroupName->setBuddy(cboGroups);
    lblKeyword->setBuddy(txtKeyowrd);
    auto* search = new QGridLayout(Frame2);
    search->addWidget(lblGroupName, 0, 0);
    search->addWidget(cboGroups, 0, 1);
    search->addWidget(lblKeyword, 1, 0);
    search->addWidget(txtKeyowrd, 1, 1);
    search->setColumnStretch(1, 1);

    TData1 = named(new DataControl(this), "TData1");
    lblTDBGrid1 = named(new QLabel(this), "lblTDBGrid1");
    TDBGrid1 = auxlistgrid::make(this, "TDBGrid1", TData1);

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

    guard::run([this] {
        SetCaptions();
        LoadGroupFilter();
        SearchItems();
    });
    connect(txtKeyowrd, &QLineEdit::textChanged, this, guarded([this] { SearchItems(); }));
    connect(cboGroups, &QComboBox::currentIndexChanged, this, guarded([this] { SearchItems(); }));
}

void frmAuxItems::SetCaptions() {
    setWindowTitle(GetLabel(1845));
    const std::pair<QObject*, int> captions[] = {
        {Frame2, 400},       {lblGroupName, 394}, {lblKeyword, 374},   {lblTDBGrid1, 365},
        {cmdValues[0], 145}, {cmdValues[1], 119}, {cmdValues[2], 118}, {cmdAzione[0], 4},
    };
    for (const auto& [control, label] : captions) {
        setCaption(control, GetLabel(label));
    }
    columns_ = {{QStringLiteral("auxgroupbackcolor"), GetLabel(110)},
                {QStringLiteral("auxgroupname"), GetLabel(394)},
                {QStringLiteral("auxname"), GetLabel(378)}};
    colourDelegate_ = new ColourCellDelegate(TDBGrid1);
}

void frmAuxItems::LoadGroupFilter() {
    const QSignalBlocker blocker(cboGroups);
    cboGroups->clear();
    cboGroups->addItem(QLatin1Char('<') + GetLabel(387) + QLatin1Char('>'), -1);
    LoadComboFromSql(cboGroups,
                     QStringLiteral("SELECT auxgroup_id AS ID, auxgroupname AS DESCR FROM tblAuxGroups "
                                    "WHERE enabled = 1 AND auxgroupowner = ?"),
                     {QStringLiteral("U")});
    cboGroups->setCurrentIndex(0);
}

void frmAuxItems::SearchItems() {
    QString sql = QStringLiteral(
        "SELECT I.*, G.auxgroupname, G.auxgroupbackcolor FROM tblAuxItems AS I "
        "INNER JOIN tblAuxGroups AS G ON I.auxgroup_id = G.auxgroup_id "
        "WHERE I.enabled = 1 AND G.enabled = 1 AND G.auxgroupowner = ?");
    QVariantList values{QStringLiteral("U")};
    const QString keyword = txtKeyowrd->text();
    if (!keyword.isEmpty()) {
        sql += QStringLiteral(" AND I.auxname LIKE ?") + QLatin1String(like::kEscapeClause);
        values << like::containsPattern(keyword);
    }
    const QVariant group = cboGroups->currentData();
    if (group.isValid() && group.toLongLong() != -1) {
        sql += QStringLiteral(" AND I.auxgroup_id = ?");
        values << group.toLongLong();
    }
    sql += QStringLiteral(" ORDER BY I.auxname");
    BindDataControl(TData1, sql, values);
}

void frmAuxItems::RefreshItemGrid(int32_t itemId) {
    auxlistgrid::ignoringErrors([this] { TData1->refresh(); });
    auxlistgrid::ignoringErrors([&] {
        if (TData1->model()->rowCount() > 0) {
            auxlistgrid::makeCurrent(
                TDBGrid1, auxlistgrid::findRow(TData1->model(), QStringLiteral("auxitem_id"), itemId));
        }
    });
}

void frmAuxItems::action(int index) {
    if (index == 0) {
        auto* editor = new frmInsAuxItem();
        editor->setMode(1);
        editor->exec();
        TData1->refresh();
        return;
    }
    const int row = auxlistgrid::currentRow(TDBGrid1);
    if (row < 0) {
        MsgBox(GetLabel(367), vbmsg::vbOKOnly | vbmsg::vbInformation, GetLabel(12));
        return;
    }
    const auto itemId =
        int32_t(auxlistgrid::cell(TData1->model(), row, QStringLiteral("auxitem_id")).toLongLong());
    if (index == 2) {
        auto* editor = new frmInsAuxItem();
        editor->setIDScheda(itemId);
        editor->setMode(2);
        editor->exec();
        RefreshItemGrid(itemId);
        return;
    }
    // Records that hold the aid keep it: a delete only disables it.
    if (MsgBox(GetLabel(366), vbmsg::vbYesNo | vbmsg::vbCritical, GetLabel(12)) != vbmsg::vbYes) {
        return;
    }
    {
        rec::Transaction remove(gConn);
        rec::updateRow(gConn, QStringLiteral("tblAuxItems"), QStringLiteral("auxitem_id"), itemId,
                       {{QStringLiteral("enabled"), 0}});
        remove.commit();
    }
    TData1->refresh();
}

void frmAuxItems::rowsReplaced() {
    ArrangeGridColumns(TDBGrid1, TData1->model(), columns_);
    const QSqlRecord columns = TData1->model()->record();
    for (int c = 0; c < columns.count(); ++c) {
        TDBGrid1->setItemDelegateForColumn(c, nullptr);
    }
    if (const int c = columns.indexOf(QStringLiteral("auxgroupbackcolor")); c >= 0) {
        TDBGrid1->setItemDelegateForColumn(c, colourDelegate_);
    }
    auxlistgrid::makeCurrent(TDBGrid1, 0);
}

bool frmAuxItems::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TDBGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        guard::run([this] { action(2); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
