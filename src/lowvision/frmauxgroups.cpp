/*
 * Lists the enabled aid groups, narrowed by a keyword, on top of the shared list window. The
 * constructor builds the search box and grid, sets the captions and columns, then runs the first
 * search. Later searches follow each change of the text. The base class calls back here for the
 * editor, the empty-list message and the check before a delete.
 */
#include "lowvision/frmauxgroups.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/likepattern.h"
#include "lowvision/frminsauxgroup.h"
#include "platform/caption.h"
#include "platform/checkcelldelegate.h"
#include "platform/colourcelldelegate.h"
#include "platform/columntextdelegate.h"
#include "platform/guard.h"
#include "platform/msgbox.h"

namespace {

const QString kNoGroup = QStringLiteral("Nessun gruppo selezionato !!");
const QString kWarning = QStringLiteral("Attenzione ....");

}  // namespace

frmAuxGroups::frmAuxGroups() : AuxListGrid("frmAuxGroups", "tblAuxGroups", "auxgroup_id") {
    txtKeyowrd = named(new QLineEdit(Frame2), "txtKeyowrd");
    lblGroupName->setBuddy(txtKeyowrd);
    auto* search = new QHBoxLayout(Frame2);
    search->addWidget(lblGroupName);
    search->addWidget(txtKeyowrd, 1);
    // Creates TData1 and the buttons, which SetCaptions and SearchGroups use, so it must come
    // before both.
    addGrid();

    connect(txtKeyowrd, &QLineEdit::textChanged, this, guarded([this] { SearchGroups(); }));
    guard::run([this] {
        // Captions first: SetCaptions fills columns_ and nameColumns_, which the base class
        // applies when the search replaces the rows.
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
    auto* colour = new ColourCellDelegate(TDBGrid1);
    auto* hidden = new CheckCellDelegate(TDBGrid1);
    const QString catalogue = GetLabel(380);
    const QString user = GetLabel(381);
    // Shows "C" and "U" as words and any other code as stored. The labels are captured by value
    // because the delegate outlives this method.
    auto* owner = new ColumnTextDelegate(
        [catalogue, user](const QVariant& value) {
            const QString code = value.toString();
            return code == QLatin1String("C") ? catalogue : code == QLatin1String("U") ? user : code;
        },
        TDBGrid1);
    columns_ = {{{QStringLiteral("auxgroupbackcolor"), GetLabel(110)},
                 {QStringLiteral("auxgroupname"), GetLabel(394)},
                 {QStringLiteral("hidden"), GetLabel(395)},
                 {QStringLiteral("auxgroupowner"), GetLabel(370)}},
                {{QStringLiteral("auxgroupbackcolor"), colour},
                 {QStringLiteral("hidden"), hidden},
                 {QStringLiteral("auxgroupowner"), owner}}};
    nameColumns_ = {QStringLiteral("auxgroupname")};
}

// The keyword is bound, not joined into the SQL, and the escape clause belongs to the pattern that
// containsPattern builds. An empty box adds no condition and lists every enabled group.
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

// One matching row is enough. Disabled aids do not count, so a group whose aids are all disabled
// may still be deleted.
bool frmAuxGroups::IsGroupUsed(int32_t groupId) {
    return db::select(gConn,
                      QStringLiteral("SELECT 1 FROM tblAuxItems WHERE enabled = 1 AND auxgroup_id = ?"),
                      {groupId})
        .next();
}

void frmAuxGroups::openEditor(int mode, int32_t groupId) {
    runEditor<frmInsAuxGroup>(mode, groupId);
}

void frmAuxGroups::reportNoRow() {
    MsgBox(kNoGroup, vbmsg::vbOKOnly | vbmsg::vbInformation, kWarning);
}

// A group in use is refused with a message and no question; otherwise only Yes lets the base class
// disable the row.
bool frmAuxGroups::confirmDelete(int32_t groupId) {
    if (IsGroupUsed(groupId)) {
        MsgBox(QStringLiteral("Impossibile eliminare gruppo è associato ad almeno un'ausilio !!"),
               vbmsg::vbOKOnly | vbmsg::vbInformation, kWarning);
        return false;
    }
    return MsgBox(QStringLiteral("Vuoi eliminare il gruppo selezionato ?"),
                  vbmsg::vbYesNo | vbmsg::vbCritical, QStringLiteral("Attenzione ...")) == vbmsg::vbYes;
}
