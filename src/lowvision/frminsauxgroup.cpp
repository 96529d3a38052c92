/*
 * Edits one row of tblAuxGroups in a dialog. The constructor builds the controls, the first show
 * sets the captions and, outside mode 1, reads the stored row, and Confirm checks the input and
 * writes it in a transaction. The loaded row stays in storedRow_ and is handed to the update.
 * catalogue_, read from the owner column, decides both which controls can be used and which
 * columns are written.
 */
#include "lowvision/frminsauxgroup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QVBoxLayout>

#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "platform/caption.h"
#include "platform/colournumber.h"
#include "platform/dialogservice.h"
#include "platform/dialogwindow.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

const QString kTable = QStringLiteral("tblAuxGroups");

}  // namespace

frmInsAuxGroup::frmInsAuxGroup() {
    using recordwindow::named;
    recordwindow::makeEditor(this, "frmInsAuxGroup", true);

    Frame2 = named(new QGroupBox(this), "Frame2");
    lblGroupName = named(new QLabel(Frame2), "lblGroupName");
    txtGroupName = named(new QLineEdit(Frame2), "txtGroupName");
    txtGroupName->setMaxLength(255);
    lblGroupName->setBuddy(txtGroupName);
    lblGroupBackcolor = named(new QLabel(Frame2), "lblGroupBackcolor");
    picBackColor = named(new QLabel(Frame2), "picBackColor");
    // A QLabel does not fill its background by itself; without this the palette colour set in
    // setBackColor would not be seen.
    picBackColor->setAutoFillBackground(true);
    picBackColor->setFrameShape(QFrame::Box);
    picBackColor->setFixedSize(48, 24);
    cmdColor = named(new QPushButton(QStringLiteral("..."), Frame2), "cmdColor");
    // Push buttons in a dialog are auto-default, so without this Enter could open the colour
    // choice instead of confirming.
    cmdColor->setAutoDefault(false);
    chkHidden = named(new QCheckBox(Frame2), "chkHidden");
    auto* card = new QGridLayout(Frame2);
    card->addWidget(lblGroupName, 0, 0);
    card->addWidget(txtGroupName, 0, 1, 1, 2);
    card->addWidget(lblGroupBackcolor, 1, 0);
    card->addWidget(picBackColor, 1, 1);
    card->addWidget(cmdColor, 1, 2, Qt::AlignLeft);
    card->addWidget(chkHidden, 2, 1, 1, 2);
    card->setColumnStretch(2, 1);

    auto* buttons = recordwindow::actionButtons(cmdAzione, this, {1, 0}, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame2);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    // A new group starts with the button-face colour and is saved with it unless another is
    // chosen; LoadRecord replaces it with the stored one.
    setBackColor(colournumber::kButtonFace);

    connect(cmdColor, &QPushButton::clicked, this, guarded([this] { chooseColor(); }));
    recordwindow::connectActions(cmdAzione, this, {[this] { reject(); }, [this] { confirm(); }});
}

void frmInsAuxGroup::showEvent(QShowEvent* event) {
    // The constructor takes neither Mode nor IDScheda, so the data is read at the first show, once
    // the caller has been able to set them.
    recordwindow::loadOnFirstShow(this, event, loaded_, [this] { load(); });
    QDialog::showEvent(event);
}

void frmInsAuxGroup::load() {
    SetCaptions();
    if (Mode() != 1) {
        setWindowTitle(GetLabel(392));
        LoadRecord(IDScheda());
    } else {
        setWindowTitle(GetLabel(391));
    }
}

void frmInsAuxGroup::SetCaptions() {
    const std::pair<QObject*, int> captions[] = {
        {Frame2, 393},    {lblGroupName, 394}, {lblGroupBackcolor, 110},
        {chkHidden, 395}, {cmdAzione[0], 46},  {cmdAzione[1], 47},
    };
    for (const auto& [control, label] : captions) {
        setCaption(control, GetLabel(label));
    }
}

void frmInsAuxGroup::LoadRecord(int32_t groupId) {
    QSqlQuery q = db::select(
        gConn, QStringLiteral("SELECT * FROM tblAuxGroups WHERE enabled = 1 AND auxgroup_id = ?"), {groupId});
    if (!q.next()) {
        return;
    }
    storedRow_ = rec::LoadedRow(q.record());
    // A colour that is empty or no number is black, as the lists show it.
    setBackColor(colournumber::fromText(db::text(q.value(QStringLiteral("auxgroupbackcolor")))));
    txtGroupName->setText(db::text(q.value(QStringLiteral("auxgroupname"))));
    // A Null flag counts as shown; a number other than 0 counts as hidden.
    const QVariant hidden = q.value(QStringLiteral("hidden"));
    chkHidden->setChecked(!hidden.isNull() && hidden.toLongLong() != 0);
    catalogue_ = db::text(q.value(QStringLiteral("auxgroupowner"))) == QLatin1String("C");
    // The hidden flag stays usable, as it is the one column SaveRecord writes for a catalogue
    // group.
    if (catalogue_) {
        txtGroupName->setEnabled(false);
        cmdColor->hide();
    }
}

void frmInsAuxGroup::setBackColor(int32_t number) {
    // backColor_ keeps the number to be saved; the palette gets only its display form, so
    // SaveRecord never depends on what is painted.
    backColor_ = number;
    QPalette palette = picBackColor->palette();
    palette.setColor(QPalette::Window, colournumber::toDisplay(number, palette));
    picBackColor->setPalette(palette);
}

void frmInsAuxGroup::chooseColor() {
    // The colour choice opens on the colour as painted, not on the stored number. Without a chosen
    // colour backColor_ stays as it was.
    const int32_t shown = vb::fromQColor(picBackColor->palette().color(QPalette::Window));
    if (const std::optional<int32_t> chosen = dialogService().color(this, shown)) {
        setBackColor(*chosen);
    }
}

bool frmInsAuxGroup::CheckData() {
    if (txtGroupName->text().isEmpty()) {
        MsgBox(GetLabel(396), vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
        txtGroupName->setFocus();
        return false;
    }
    return true;
}

void frmInsAuxGroup::SaveRecord() {
    rec::Fields fields;
    // The catalogue's own name and colour come back from the catalogue at every start.
    if (!catalogue_) {
        fields.emplace_back(QStringLiteral("auxgroupbackcolor"), QString::number(backColor_));
        fields.emplace_back(QStringLiteral("auxgroupname"), txtGroupName->text());
    }
    fields.emplace_back(QStringLiteral("hidden"), chkHidden->isChecked() ? 1 : 0);
    rec::Transaction save(gConn);
    if (Mode() == 1) {
        // The owner is written only on insert, so an edit leaves the stored owner alone.
        fields.emplace_back(QStringLiteral("auxgroupowner"), QStringLiteral("U"));
        rec::insertRow(gConn, kTable, fields);
    } else {
        rec::updateRow(gConn, kTable, QStringLiteral("auxgroup_id"), IDScheda(), fields, storedRow_);
    }
    // An exception from the insert or update leaves the method before this line, so nothing is
    // committed.
    save.commit();
}

void frmInsAuxGroup::confirm() {
    // On a failure the editor stays open with its input, to confirm again or cancel.
    if (rec::saveRecord(
            {.check = [this] { return CheckData(); }, .save = [this] { SaveRecord(); }, .notSaved = 1840})) {
        accept();
    }
}
