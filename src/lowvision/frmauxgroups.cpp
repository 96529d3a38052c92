#include "lowvision/frmauxgroups.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
#include "lowvision/frminsauxgroup.h"
#include "platform/caption.h"
#include "platform/checkcelldelegate.h"
#include "platform/colourcelldelegate.h"
#include "platform/columntextdelegate.h"
#include "platform/datacontrol.h"
#include "platform/dialogwindow.h"
#include "platform/gridcolumns.h"
#include "platform/guard.h"
#include "platform/msgbox.h"

namespace {

const QString kNoGroup = QStringLiteral("Nessun gruppo selezionato !!");
const QString kWarning = QStringLiteral("Attenzione ....");

}  // namespace

frmAuxGroups::frmAuxGroups() {
    setObjectName(QStringLiteral("frmAuxGroups"));
    closeButtonOnly(this);

    const auto named = [](auto* control, const char* name) {
        control->setObjectName(QLatin1String(name));
        return control;
    };

    Frame2 = named(new QGroupBox(this), "Frame2");
    lblGroupName = named(new QLabel(Frame2), "lblGroupName");
    txtKeyowrd = named(new QLineEdit(Frame2), "txtKeyowrd");
    lblGroupName->setBuddy(txtKeyowrd);
    auto* search = new QHBoxLayout(Frame2);
    search->addWidget(lblGroupName);
    search->addWidget(txtKeyowrd, 1);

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
    connect(txtKeyowrd, &QLineEdit::textChanged, this, guarded([this] { SearchGroups(); }));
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
        SearchGroups();
    });
}

void frmAuxGroups::SetCaptions() {
    setWindowTitle(GetLabel(1844));
    const std::pair<QObject*, int> captions[] = {
        {Frame2, 398},       {lblGroupName, 394}, {lblTDBGrid1, 399}, {cmdValues[0], 145},
        {cmdValues[1], 119}, {cmdValues[2], 118}, {cmdAzione[0], 4},
    };
    for (const auto& [control, label] : captions) {
        setCaption(control, GetLabel(label));
    }
    columns_ = {{QStringLiteral("auxgroupbackcolor"), GetLabel(110)},
                {QStringLiteral("auxgroupname"), GetLabel(394)},
                {QStringLiteral("hidden"), GetLabel(395)},
                {QStringLiteral("auxgroupowner"), GetLabel(370)}};
    colourDelegate_ = new ColourCellDelegate(TDBGrid1);
    hiddenDelegate_ = new CheckCellDelegate(TDBGrid1);
    const QString catalogue = GetLabel(380);
    const QString user = GetLabel(381);
    ownerDelegate_ = new ColumnTextDelegate(
        [catalogue, user](const QVariant& value) {
            const QString code = value.toString();
            return code == QLatin1String("C") ? catalogue : code == QLatin1String("U") ? user : code;
        },
        TDBGrid1);
}

void frmAuxGroups::SearchGroups() {
    QString sql = QStringLiteral("SELECT * FROM tblAuxGroups WHERE enabled = 1");
    QVariantList values;
    const QString keyword = txtKeyowrd->text();
    if (!keyword.isEmpty()) {
        sql += QStringLiteral(" AND auxgroupname LIKE ?") + QLatin1String(like::kEscapeClause);
        values << like::containsPattern(keyword);
    }
    sql += QStringLiteral(" ORDER BY auxgroupname");
    BindDataControl(TData1, sql, values);
}

bool frmAuxGroups::IsGroupUsed(int32_t groupId) {
    return db::select(gConn,
                      QStringLiteral("SELECT 1 FROM tblAuxItems WHERE enabled = 1 AND auxgroup_id = ?"),
                      {groupId})
        .next();
}

void frmAuxGroups::RefreshGroupGrid(int32_t groupId) {
    auxlistgrid::ignoringErrors([this] { TData1->refresh(); });
    auxlistgrid::ignoringErrors([&] {
        if (TData1->model()->rowCount() > 0) {
            auxlistgrid::makeCurrent(
                TDBGrid1, auxlistgrid::findRow(TData1->model(), QStringLiteral("auxgroup_id"), groupId));
        }
    });
}

bool frmAuxGroups::currentGroup(int32_t& groupId) const {
    const int row = auxlistgrid::currentRow(TDBGrid1);
    if (row < 0) {
        return false;
    }
    groupId = int32_t(auxlistgrid::cell(TData1->model(), row, QStringLiteral("auxgroup_id")).toLongLong());
    return true;
}

void frmAuxGroups::action(int index) {
    if (index == 0) {
        auto* editor = new frmInsAuxGroup();
        editor->setMode(1);
        editor->exec();
        TData1->refresh();
        return;
    }
    int32_t groupId = 0;
    if (!currentGroup(groupId)) {
        MsgBox(kNoGroup, vbmsg::vbOKOnly | vbmsg::vbInformation, kWarning);
        return;
    }
    if (index == 2) {
        auto* editor = new frmInsAuxGroup();
        editor->setIDScheda(groupId);
        editor->setMode(2);
        editor->exec();
        RefreshGroupGrid(groupId);
        return;
    }
    if (IsGroupUsed(groupId)) {
        MsgBox(QStringLiteral("Impossibile eliminare gruppo è associato ad almeno un'ausilio !!"),
               vbmsg::vbOKOnly | vbmsg::vbInformation, kWarning);
        return;
    }
    if (MsgBox(QStringLiteral("Vuoi eliminare il gruppo selezionato ?"), vbmsg::vbYesNo | vbmsg::vbCritical,
               QStringLiteral("Attenzione ...")) != vbmsg::vbYes) {
        return;
    }
    {
        rec::Transaction remove(gConn);
        rec::updateRow(gConn, QStringLiteral("tblAuxGroups"), QStringLiteral("auxgroup_id"), groupId,
                       {{QStringLiteral("enabled"), 0}});
        remove.commit();
    }
    TData1->refresh();
}

void frmAuxGroups::rowsReplaced() {
    ArrangeGridColumns(TDBGrid1, TData1->model(), columns_);
    const QSqlRecord columns = TData1->model()->record();
    for (int c = 0; c < columns.count(); ++c) {
        TDBGrid1->setItemDelegateForColumn(c, nullptr);
    }
    const std::pair<const char*, QAbstractItemDelegate*> delegates[] = {
        {"auxgroupbackcolor", colourDelegate_},
        {"hidden", hiddenDelegate_},
        {"auxgroupowner", ownerDelegate_}};
    for (const auto& [name, delegate] : delegates) {
        if (const int c = columns.indexOf(QLatin1String(name)); c >= 0) {
            TDBGrid1->setItemDelegateForColumn(c, delegate);
        }
    }
    auxlistgrid::makeCurrent(TDBGrid1, 0);
}

bool frmAuxGroups::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TDBGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        guard::run([this] { action(2); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
