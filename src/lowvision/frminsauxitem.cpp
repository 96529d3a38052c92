/*
 * Edits one aid in a dialog: its row in tblAuxItems, the distances linked to it and the zoom
 * values that follow from its zoom definition. The first show fills the combos and the distance
 * list before LoadRecord selects in them, and chooseZoom opens only the boxes of the chosen kind
 * of zoom. Confirm leads through CheckData to SaveRecord, which writes three tables in one
 * transaction and derives the zoom rows from the definition read back from the database.
 * storedRow_ and storedDistances_ keep what was loaded, so that an update can notice a change made
 * meanwhile.
 */
#include "lowvision/frminsauxitem.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "lowvision/auxzooms.h"
#include "platform/caption.h"
#include "platform/dialogwindow.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

const QString kTable = QStringLiteral("tblAuxItems");
// The position of a letter is the index of its radio button in optZoom: N 0, F 1, R 2, L 3.
// GetZoomType and GetZoomIndex both rely on this, and CheckData and SaveRecord compare the letters
// themselves, so letters and buttons must change together.
const QString kZoomTypes = QStringLiteral("NFRL");

// A stored number as its box shows it; Null as nothing.
QString shownNumber(const QVariant& stored) {
    return stored.isNull() ? QString() : vb::CStr(stored.toDouble());
}

void stop(int label) {
    MsgBox(GetLabel(label), vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
}

// The distances linked to the aid, in one order.
QStringList distancesOf(int32_t itemId) {
    QStringList out;
    QSqlQuery links = db::select(
        gConn, QStringLiteral("SELECT auxdist_id FROM tblAuxItemDistance WHERE auxitem_id = ?"), {itemId});
    while (links.next()) {
        out << db::text(links.value(0));
    }
    // The query asks for no order, so two readings of the same links could differ without this.
    // The order is that of text, "10" before "2", which is enough because the lists are only
    // compared with each other.
    out.sort();
    return out;
}

}  // namespace

frmInsAuxItem::frmInsAuxItem() {
    using recordwindow::named;
    recordwindow::makeEditor(this, "frmInsAuxItem", true);

    Frame12 = named(new QGroupBox(this), "Frame12");
    lblIT = named(new QLabel(Frame12), "lblIT");
    txtAuxName = named(new QLineEdit(Frame12), "txtAuxName");
    txtAuxName->setMaxLength(255);
    lblIT->setBuddy(txtAuxName);
    Label2 = named(new QLabel(Frame12), "Label2");
    txtAuxDesc = named(new QLineEdit(Frame12), "txtAuxDesc");
    Label2->setBuddy(txtAuxDesc);

    // The frame is passed as a reference to its pointer because the member is assigned in here.
    // The control is made without a parent and gets the new frame as its parent.
    const auto framed = [&](QGroupBox*& frame, const char* frameName, QWidget* control) {
        frame = named(new QGroupBox(Frame12), frameName);
        control->setParent(frame);
        auto* box = new QVBoxLayout(frame);
        box->addWidget(control);
    };
    cboGroups = named(new QComboBox, "cboGroups");
    framed(Frame7, "Frame7", cboGroups);
    cboTypes = named(new QComboBox, "cboTypes");
    framed(Frame11, "Frame11", cboTypes);
    txtVisualAngle = named(new QLineEdit, "txtVisualAngle");
    framed(Frame8, "Frame8", txtVisualAngle);
    lstDistance = named(new QListWidget, "lstDistance");
    // An aid can be linked to several distances; SaveRecord writes one link for each selected row.
    lstDistance->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Room for five lines plus the frame above and below: a line spacing of 16 and a frame of 1
    // give 16 * 5 + 2 * 1 = 82 pixels.
    lstDistance->setFixedHeight(lstDistance->fontMetrics().lineSpacing() * 5 + 2 * lstDistance->frameWidth());
    framed(Frame9, "Frame9", lstDistance);

    Frame10 = named(new QGroupBox(Frame12), "Frame10");
    auto* zooms = new QGridLayout(Frame10);
    // The buttons share Frame10 as their parent, which makes Qt keep them exclusive: checking one
    // unchecks the others. GetZoomType relies on that.
    for (int i = 0; i <= 3; ++i) {
        optZoom.add(i, new QRadioButton(Frame10));
    }
    txtZoomFixedValue = named(new QLineEdit(Frame10), "txtZoomFixedValue");
    Label5 = named(new QLabel(Frame10), "Label5");
    txtZoomRangeStart = named(new QLineEdit(Frame10), "txtZoomRangeStart");
    Label6 = named(new QLabel(Frame10), "Label6");
    txtZoomRangeEnd = named(new QLineEdit(Frame10), "txtZoomRangeEnd");
    Label11 = named(new QLabel(Frame10), "Label11");
    txtZoomRangeStep = named(new QLineEdit(Frame10), "txtZoomRangeStep");
    txtZoomList = named(new QPlainTextEdit(Frame10), "txtZoomList");
    // Without this the Tab key would write a tab into the list instead of moving to the next
    // control.
    txtZoomList->setTabChangesFocus(true);
    // Four lines plus the frame and the document margin on both sides: a spacing of 16, a frame of
    // 1 and a margin of 4 give 64 + 2 * 5 = 74 pixels.
    txtZoomList->setFixedHeight(
        txtZoomList->fontMetrics().lineSpacing() * 4 +
        2 * (txtZoomList->frameWidth() + int(txtZoomList->document()->documentMargin())));
    Label18 = named(new QLabel(Frame10), "Label18");
    Label5->setBuddy(txtZoomRangeStart);
    Label6->setBuddy(txtZoomRangeEnd);
    Label11->setBuddy(txtZoomRangeStep);
    zooms->addWidget(optZoom[0], 0, 0);
    zooms->addWidget(optZoom[1], 1, 0);
    zooms->addWidget(txtZoomFixedValue, 1, 1);
    zooms->addWidget(optZoom[2], 2, 0);
    auto* range = new QHBoxLayout;
    range->addWidget(Label5);
    range->addWidget(txtZoomRangeStart);
    range->addWidget(Label6);
    range->addWidget(txtZoomRangeEnd);
    range->addWidget(Label11);
    range->addWidget(txtZoomRangeStep);
    zooms->addLayout(range, 3, 0, 1, 2);
    zooms->addWidget(optZoom[3], 4, 0, Qt::AlignTop);
    zooms->addWidget(txtZoomList, 4, 1);
    zooms->addWidget(Label18, 5, 1);

    auto* card = new QGridLayout(Frame12);
    card->addWidget(lblIT, 0, 0);
    card->addWidget(txtAuxName, 0, 1, 1, 3);
    card->addWidget(Label2, 1, 0);
    card->addWidget(txtAuxDesc, 1, 1, 1, 3);
    card->addWidget(Frame7, 2, 0, 1, 2);
    card->addWidget(Frame11, 2, 2, 1, 2);
    card->addWidget(Frame8, 3, 0, 1, 2);
    card->addWidget(Frame9, 3, 2, 1, 2);
    card->addWidget(Frame10, 4, 0, 1, 4);

    auto* buttons = recordwindow::actionButtons(cmdAzione, this, {1, 0}, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame12);
    layout->addLayout(buttons);
    setMinimumWidth(560);

    // Checking a button from code emits no click in Qt, so load and LoadRecord call chooseZoom
    // themselves, and the setChecked inside it does not lead back here.
    connect(optZoom.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { chooseZoom(index); }));
    recordwindow::connectActions(cmdAzione, this, {[this] { reject(); }, [this] { confirm(); }});
}

void frmInsAuxItem::showEvent(QShowEvent* event) {
    recordwindow::loadOnFirstShow(this, event, loaded_, [this] { load(); });
    QDialog::showEvent(event);
}

void frmInsAuxItem::load() {
    SetCaptions();
    LoadGroups();
    LoadTypes();
    LoadDistances();
    if (Mode() != 1) {
        setWindowTitle(GetLabel(378));
        LoadRecord(IDScheda());
    } else {
        setWindowTitle(GetLabel(377));
        // A new aid starts as kind N, which disables and empties every zoom box until another kind
        // is clicked.
        chooseZoom(0);
    }
}

void frmInsAuxItem::SetCaptions() {
    const std::pair<QObject*, int> captions[] = {
        {Frame12, 382},    {lblIT, 1841},      {Label2, 1842},     {Frame7, 401},     {Frame11, 370},
        {Frame8, 383},     {Frame9, 402},      {Frame10, 376},     {optZoom[0], 319}, {optZoom[1], 403},
        {optZoom[2], 404}, {Label5, 405},      {Label6, 406},      {Label11, 407},    {optZoom[3], 408},
        {Label18, 1843},   {cmdAzione[0], 46}, {cmdAzione[1], 47},
    };
    for (const auto& [control, label] : captions) {
        setCaption(control, GetLabel(label));
    }
}

void frmInsAuxItem::LoadGroups() {
    // Only groups with the owner "U" are offered, the owner SaveRecord also gives to a new aid.
    // The hidden flag of a group plays no part here.
    LoadComboFromSql(cboGroups,
                     QStringLiteral("SELECT auxgroup_id AS ID, auxgroupname AS DESCR FROM tblAuxGroups "
                                    "WHERE enabled = 1 AND auxgroupowner = ?"),
                     {QStringLiteral("U")});
}

void frmInsAuxItem::LoadTypes() {
    LoadComboFromSql(
        cboTypes,
        QStringLiteral("SELECT auxtype_id AS ID, auxtype AS DESCR FROM tblAuxTypes WHERE enabled = 1"));
}

void frmInsAuxItem::LoadDistances() {
    LoadListFromSql(
        lstDistance,
        QStringLiteral(
            "SELECT auxdist_id AS ID, auxdistname AS DESCR FROM tblAuxDistances WHERE enabled = 1"));
}

QString frmInsAuxItem::GetZoomType() const {
    // Only the first three buttons are tested: button 2 gives "R", for example, and L is what
    // remains when none of them is checked.
    for (int i = 0; i <= 2; ++i) {
        if (optZoom[i]->isChecked()) {
            return kZoomTypes.mid(i, 1);
        }
    }
    return QStringLiteral("L");
}

int frmInsAuxItem::GetZoomIndex(const QString& zoomType) {
    // The length test keeps a longer text from matching as a part: "FR" would be found at 1, but
    // gives 0 here. The search respects case, so "r" gives 0 as well.
    const qsizetype index = zoomType.size() == 1 ? kZoomTypes.indexOf(zoomType) : -1;
    return index < 0 ? 0 : int(index);
}

// Makes one kind of zoom current. Boxes of the other kinds are emptied as well as disabled, so
// going from a range to a fixed value and back loses the range that was typed.
void frmInsAuxItem::chooseZoom(int index) {
    optZoom[index]->setChecked(true);
    const auto set = [](QWidget* box, bool enabled) {
        box->setEnabled(enabled);
        if (!enabled) {
            if (auto* line = qobject_cast<QLineEdit*>(box)) {
                line->clear();
            } else if (auto* text = qobject_cast<QPlainTextEdit*>(box)) {
                text->clear();
            }
        }
    };
    set(txtZoomFixedValue, index == 1);
    for (QLineEdit* box : {txtZoomRangeStart, txtZoomRangeEnd, txtZoomRangeStep}) {
        set(box, index == 2);
    }
    set(txtZoomList, index == 3);
}

void frmInsAuxItem::LoadRecord(int32_t itemId) {
    QSqlQuery q = db::select(
        gConn, QStringLiteral("SELECT * FROM tblAuxItems WHERE enabled = 1 AND auxitem_id = ?"), {itemId});
    if (!q.next()) {
        return;
    }
    storedRow_ = rec::LoadedRow(q.record());
    // The links are in a table of their own, which storedRow_ does not cover, so they are
    // remembered separately for the comparison in SaveRecord.
    storedDistances_ = distancesOf(itemId);
    const auto stored = [&q](const char* column) { return q.value(QLatin1String(column)); };
    for (const auto& [combo, column] :
         {std::pair{cboGroups, "auxgroup_id"}, std::pair{cboTypes, "auxtype_id"}}) {
        const QVariant id = stored(column);
        if (!id.isNull()) {
            SelectComboValue(combo, QString::number(id.toLongLong()));
        }
    }
    txtAuxName->setText(db::text(stored("auxname")));
    txtAuxDesc->setText(db::text(stored("auxdesc")));
    txtVisualAngle->setText(shownNumber(stored("auxvisualangle")));
    // A stored type that is not exactly one letter of kZoomTypes is shown as kind N.
    const int zoom = GetZoomIndex(db::text(stored("auxzoomtype")));
    chooseZoom(zoom);
    // Only the boxes of the stored kind are filled; numbers left in the columns of another kind
    // are not shown.
    if (zoom == 1) {
        txtZoomFixedValue->setText(shownNumber(stored("auxzoomfixedvalue")));
    } else if (zoom == 2) {
        // The end and step columns are named auxzoomrangend and auxzoomranestep; SaveRecord uses
        // the same names for writing and for reading back.
        txtZoomRangeStart->setText(shownNumber(stored("auxzoomrangestart")));
        txtZoomRangeEnd->setText(shownNumber(stored("auxzoomrangend")));
        txtZoomRangeStep->setText(shownNumber(stored("auxzoomranestep")));
    } else if (zoom == 3) {
        txtZoomList->setPlainText(auxzooms::shownList(db::text(stored("auxzoomvaluelist"))));
    }
    QSqlQuery links = db::select(
        gConn, QStringLiteral("SELECT auxdist_id FROM tblAuxItemDistance WHERE auxitem_id = ?"), {itemId});
    while (links.next()) {
        const QVariant distance = links.value(0);
        // Each link is looked up by its id, since the row numbers of the list say nothing about
        // ids. A Null link is passed over, because toLongLong would make it 0.
        for (int row = 0; row < lstDistance->count(); ++row) {
            QListWidgetItem* item = lstDistance->item(row);
            if (!distance.isNull() && item->data(Qt::UserRole).toLongLong() == distance.toLongLong()) {
                item->setSelected(true);
            }
        }
    }
}

bool frmInsAuxItem::CheckData() {
    const QString zoom = GetZoomType();
    // Start and end are dereferenced without a test, so this may run only after both are known to
    // be numbers. The chain below sees to that by asking for the step after them; moving the step
    // test up would break it.
    const auto rangeStepFails = [this] {
        const std::optional<double> step = rec::numberOf(txtZoomRangeStep->text());
        if (!step) {
            return true;
        }
        // A step of 0 never ends a range, a tiny one would make rows beyond any real aid's, and one that
        // leads away from the end gives the aid no zoom at all.
        const std::optional<double> start = rec::numberOf(txtZoomRangeStart->text());
        const std::optional<double> end = rec::numberOf(txtZoomRangeEnd->text());
        if (*step == 0) {
            return true;
        }
        // No result and an empty result both count as a bad step and end in the same message.
        const std::optional<std::vector<double>> rows = auxzooms::range(*start, *end, *step);
        return !rows || rows->empty();
    };
    // Holds the label of the first failing test, 0 when all pass. The order of the tests decides
    // the message: with no name and no group the user sees only 409. For kind N none of the zoom
    // tests applies.
    int failing = 0;
    if (txtAuxName->text().isEmpty()) {
        failing = 409;
    } else if (cboGroups->currentIndex() < 0) {
        failing = 410;
    } else if (cboTypes->currentIndex() < 0) {
        failing = 411;
    } else if (!rec::numberOf(txtVisualAngle->text())) {
        failing = 412;
    } else if (lstDistance->selectedItems().isEmpty()) {
        failing = 413;
    } else if (zoom == QLatin1String("F") && !rec::numberOf(txtZoomFixedValue->text())) {
        failing = 414;
    } else if (zoom == QLatin1String("R") && !rec::numberOf(txtZoomRangeStart->text())) {
        failing = 415;
    } else if (zoom == QLatin1String("R") && !rec::numberOf(txtZoomRangeEnd->text())) {
        failing = 416;
    } else if (zoom == QLatin1String("R") && rangeStepFails()) {
        failing = 417;
    } else if (zoom == QLatin1String("L") && txtZoomList->toPlainText().isEmpty()) {
        failing = 418;
    }
    if (failing != 0) {
        stop(failing);
        return false;
    }
    return true;
}

void frmInsAuxItem::SaveRecord() {
    const bool isNew = Mode() == 1;
    const QString zoom = GetZoomType();
    // The zoom columns are all written at each save, with Null for the kinds not chosen. An aid
    // changed from a range to a fixed value of 2 thus gets 2 in auxzoomfixedvalue and Null in
    // start, end, step and list.
    rec::Fields fields = {
        {QStringLiteral("auxgroup_id"), cboGroups->currentData()},
        {QStringLiteral("auxtype_id"), cboTypes->currentData()},
        {QStringLiteral("auxname"), txtAuxName->text()},
        {QStringLiteral("auxdesc"), txtAuxDesc->text()},
        {QStringLiteral("auxvisualangle"), rec::numberOrNull(txtVisualAngle->text())},
        {QStringLiteral("auxzoomtype"), zoom},
        {QStringLiteral("auxzoomfixedvalue"),
         zoom == QLatin1String("F") ? rec::numberOrNull(txtZoomFixedValue->text()) : QVariant()},
        {QStringLiteral("auxzoomrangestart"),
         zoom == QLatin1String("R") ? rec::numberOrNull(txtZoomRangeStart->text()) : QVariant()},
        {QStringLiteral("auxzoomrangend"),
         zoom == QLatin1String("R") ? rec::numberOrNull(txtZoomRangeEnd->text()) : QVariant()},
        {QStringLiteral("auxzoomranestep"),
         zoom == QLatin1String("R") ? rec::numberOrNull(txtZoomRangeStep->text()) : QVariant()},
        {QStringLiteral("auxzoomvaluelist"), zoom == QLatin1String("L")
                                                 ? QVariant(auxzooms::storedList(txtZoomList->toPlainText()))
                                                 : QVariant()},
    };

    // The aid, its links and its zoom rows are saved together or not at all.
    rec::Transaction save(gConn);
    int32_t itemId = IDScheda();
    if (isNew) {
        // Set only for a new row, so an update keeps the owner that is stored.
        fields.emplace_back(QStringLiteral("auxitemowner"), QStringLiteral("U"));
        itemId = int32_t(rec::insertRow(gConn, kTable, fields));
    } else {
        rec::updateRow(gConn, kTable, QStringLiteral("auxitem_id"), itemId, fields, storedRow_);
        // Must come before the links are deleted, as it compares them with those read at load. If
        // "1" and "3" were loaded and only "1" is left, the save ends here and the commit is not
        // reached.
        if (distancesOf(itemId) != storedDistances_) {
            throw rec::ChangedMeanwhile();
        }
        // Links and zoom rows are replaced as a whole, not compared one by one. Without the
        // deletes each further save would add the same rows again.
        db::exec(gConn, QStringLiteral("DELETE FROM tblAuxItemDistance WHERE auxitem_id = ?"), {itemId});
        db::exec(gConn, QStringLiteral("DELETE FROM tblAuxItemZooms WHERE auxitem_id = ?"), {itemId});
    }
    // CheckData has refused an empty selection, so at least one link is written when it ran first.
    for (int row = 0; row < lstDistance->count(); ++row) {
        QListWidgetItem* item = lstDistance->item(row);
        if (item->isSelected()) {
            db::exec(
                gConn,
                QStringLiteral("INSERT INTO tblAuxItemDistance(auxitem_id, auxdist_id, auxdistitemowner) "
                               "VALUES (?, ?, ?)"),
                {itemId, item->data(Qt::UserRole), QStringLiteral("U")});
        }
    }

    // The zoom rows follow the definition as stored.
    QSqlQuery saved =
        db::select(gConn, QStringLiteral("SELECT * FROM tblAuxItems WHERE auxitem_id = ?"), {itemId});
    // The row was written just above in the same transaction, so not finding it is an error; the
    // exception skips the commit.
    if (!saved.next()) {
        throw VbError(db::kDatabaseError, GetLabel(1846));
    }
    const QString storedType = db::text(saved.value(QStringLiteral("auxzoomtype")));
    // Stays empty for kind N, which therefore has no zoom rows; a fixed value gives exactly one.
    std::vector<double> values;
    if (storedType == QLatin1String("F")) {
        values.push_back(saved.value(QStringLiteral("auxzoomfixedvalue")).toDouble());
    } else if (storedType == QLatin1String("R")) {
        const std::optional<std::vector<double>> range =
            auxzooms::range(saved.value(QStringLiteral("auxzoomrangestart")).toDouble(),
                            saved.value(QStringLiteral("auxzoomrangend")).toDouble(),
                            saved.value(QStringLiteral("auxzoomranestep")).toDouble());
        // CheckData tested the typed text, while this tests the numbers as stored, which need not
        // be equal: a column that kept two decimals would turn a step of 0.001 into 0. A Null step
        // reads as 0 and is refused too.
        if (!range || range->empty() || saved.value(QStringLiteral("auxzoomranestep")).toDouble() == 0) {
            throw VbError(db::kDatabaseError, GetLabel(417));
        }
        values = *range;
    } else if (storedType == QLatin1String("L")) {
        values = auxzooms::list(db::text(saved.value(QStringLiteral("auxzoomvaluelist"))));
    }
    // The values are already copied, so the result set is released before the same connection runs
    // the inserts.
    saved.finish();
    // One row per value, in the order given and with no test for duplicates here: 2, 2.5 and 3
    // make three rows.
    for (const double value : values) {
        db::exec(gConn,
                 QStringLiteral(
                     "INSERT INTO tblAuxItemZooms(auxitem_id, auxitemzoomowner, auxitemtargetzoomvalue) "
                     "VALUES (?, ?, ?)"),
                 {itemId, QStringLiteral("U"), value});
    }
    save.commit();
    // The new id is published only after the commit. Set earlier, IDScheda would name a row that
    // does not exist if a later insert failed.
    if (isNew) {
        setIDScheda(itemId);
    }
}

void frmInsAuxItem::confirm() {
    // On a failure the editor stays open with its input, to confirm again or cancel.
    if (rec::saveRecord(
            {.check = [this] { return CheckData(); }, .save = [this] { SaveRecord(); }, .notSaved = 1840})) {
        accept();
    }
}
