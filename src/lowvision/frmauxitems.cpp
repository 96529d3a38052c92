/*
 * Shows the aids of owner "U" in the grid that the base class provides, and rebuilds the query
 * whenever the keyword or the chosen group changes. The constructor runs captions, group filter
 * and first search in that order, and connects the two filter controls only afterwards.
 * SearchItems reads its conditions from the controls at each call, so no filter state is kept
 * elsewhere. The remaining overrides supply the editor and the messages for this kind of record.
 */
#include "lowvision/frmauxitems.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>

#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/likepattern.h"
#include "lowvision/frminsauxitem.h"
#include "platform/caption.h"
#include "platform/colourcelldelegate.h"
#include "platform/guard.h"
#include "platform/msgbox.h"

frmAuxItems::frmAuxItems() : AuxListGrid("frmAuxItems", "tblAuxItems", "auxitem_id") {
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
    addGrid();

    // The captions come first because they also set the column list of the grid that the search
    // then fills. The connections follow this block, so that filling the filter cannot start a
    // search of its own.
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
    columns_ = {{{QStringLiteral("auxgroupbackcolor"), GetLabel(110)},
                 {QStringLiteral("auxgroupname"), GetLabel(394)},
                 {QStringLiteral("auxname"), GetLabel(378)}},
                {{QStringLiteral("auxgroupbackcolor"), new ColourCellDelegate(TDBGrid1)}}};
    // Both names must match columns returned by the query in SearchItems; auxgroupname comes from
    // the joined table.
    nameColumns_ = {QStringLiteral("auxgroupname"), QStringLiteral("auxname")};
}

void frmAuxItems::LoadGroupFilter() {
    // Clearing and refilling the box changes its current index; the blocker keeps those changes
    // from reaching slots if the list is loaded again after the connections exist.
    const QSignalBlocker blocker(cboGroups);
    cboGroups->clear();
    // The bracketed first entry carries -1, which SearchItems takes as "no group condition".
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
        // The keyword is bound as a value, and the escape clause must go with the pattern built by
        // containsPattern. An empty keyword adds no condition at all.
        sql += QStringLiteral(" AND I.auxname LIKE ?") + QLatin1String(like::kEscapeClause);
        values << like::containsPattern(keyword);
    }
    const QVariant group = cboGroups->currentData();
    // An empty combo gives an invalid QVariant, which is treated like -1: every group is listed.
    if (group.isValid() && group.toLongLong() != -1) {
        sql += QStringLiteral(" AND I.auxgroup_id = ?");
        values << group.toLongLong();
    }
    sql += QStringLiteral(" ORDER BY I.auxname");
    BindDataControl(TData1, sql, values);
}

void frmAuxItems::openEditor(int mode, int32_t itemId) {
    runEditor<frmInsAuxItem>(mode, itemId);
}

void frmAuxItems::reportNoRow() {
    MsgBox(GetLabel(367), vbmsg::vbOKOnly | vbmsg::vbInformation, GetLabel(12));
}

bool frmAuxItems::confirmDelete(int32_t) {
    // Only an explicit Yes confirms; the id is not needed because the question is the same for
    // every aid.
    return MsgBox(GetLabel(366), vbmsg::vbYesNo | vbmsg::vbCritical, GetLabel(12)) == vbmsg::vbYes;
}
