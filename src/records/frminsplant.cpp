/*
 * Moves one row of tblZelPlants into a dialog's controls and back. The constructor only builds the
 * controls; the first show runs load, which finds the patient, sets the captions, fills the lens
 * lists and, outside Mode 1, has LoadRecord copy the row in. Confirm goes the other way: the input
 * is checked, then SaveRecord gathers the controls into a field list for rec::writeRow. Both eyes
 * pass through the same code by way of Eye, whose prefix is joined to the column names. Mode,
 * IDPaziente and IDScheda must be set before the first show, since load reads them there.
 */
#include "records/frminsplant.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "platform/caption.h"
#include "platform/clock.h"
#include "platform/datebox.h"
#include "platform/dialogwindow.h"
#include "platform/guard.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "platform/vberror.h"
#include "records/cuser.h"

namespace {

// The lookup list behind both lens combos. FillLookupCombos and LoadRecord must name the same one,
// or a stored type would be sought in a different list.
constexpr int32_t kLensTypes = 17;
const QString kTable = QStringLiteral("tblZelPlants");

// A stored whole number; none for Null and anything else.
std::optional<qint64> storedWhole(const QVariant& stored) {
    if (stored.isNull()) {
        return std::nullopt;
    }
    const std::optional<double> v = rec::numberOf(stored.toString());
    // A double holds whole numbers exactly up to 2^53, about 9.007e15, so below this limit the
    // cast to qint64 loses nothing and cannot overflow. 2.0 passes and gives 2; 2.5 differs from
    // its truncated value and gives none, as do infinity and NaN.
    if (!v || *v != std::trunc(*v) || std::fabs(*v) > 9e15) {
        return std::nullopt;
    }
    return qint64(*v);
}

// A stored value as its box shows it: a number in the user's form, a text as it is, Null as nothing.
QString shownValue(const QVariant& stored) {
    if (stored.isNull()) {
        return {};
    }
    const int type = stored.typeId();
    // QVariant's own text of a double has a decimal point whatever the user's settings, so
    // floating values go through vb::CStr instead.
    if (type == QMetaType::Double || type == QMetaType::Float) {
        return vb::CStr(stored.toDouble());
    }
    if (type == QMetaType::LongLong || type == QMetaType::Int) {
        return vb::CStr(int64_t(stored.toLongLong()));
    }
    return stored.toString();
}

// Selects a constant because only the presence of a row matters. confirm hands this to
// rec::saveRecord for an implant being edited.
bool implantExists(int32_t id) {
    return db::select(gConn, QStringLiteral("SELECT 1 FROM tblZelPlants WHERE plant_id = ?"), {id}).next();
}

}  // namespace

// Leaves the controls without captions or data: the caller sets Mode and the ids after
// construction, so whatever depends on them waits for load.
frmInsPlant::frmInsPlant() {
    using recordwindow::named;
    recordwindow::makeEditor(this, "frmInsPlant", false);

    lblBirthDate = named(new QLabel(this), "lblBirthDate");
    txtDate = named(new DateBox(this), "txtDate");
    txtDate->setCalendarPopup(true);
    lblBirthDate->setBuddy(txtDate);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(lblBirthDate);
    dateRow->addWidget(txtDate);
    dateRow->addStretch();

    Frame3 = named(new QGroupBox(this), "Frame3");
    auto* eyes = new QHBoxLayout(Frame3);
    // The button index is one less than the stored planteyetype: 0 is saved as 1, 1 as 2 and 2 as
    // 3. LoadRecord and SaveRecord both rely on this order.
    for (int i = 0; i < 3; ++i) {
        eyes->addWidget(optEyeType.add(i, new QRadioButton(Frame3)));
    }

    // Lays out one eye's frame. The pointers are taken by reference so that the dialog's own
    // members are filled; a control passed for the wrong eye would end up in the other eye's frame
    // and columns.
    const auto eyeFrame = [&](QGroupBox*& frame, const char* frameName, QLabel*& lblMax,
                              const char* lblMaxName, QLineEdit*& max, const char* maxName, QLabel*& lblMin,
                              const char* lblMinName, QLineEdit*& min, const char* minName,
                              ControlArray<QRadioButton>& position, QLabel*& lblType, const char* lblTypeName,
                              LookupCombo*& type, const char* typeName) {
        frame = named(new QGroupBox(this), frameName);
        auto* grid = new QGridLayout(frame);
        lblMax = named(new QLabel(frame), lblMaxName);
        max = named(new QLineEdit(frame), maxName);
        lblMin = named(new QLabel(frame), lblMinName);
        min = named(new QLineEdit(frame), minName);
        lblType = named(new QLabel(frame), lblTypeName);
        type = named(new LookupCombo(frame), typeName);
        lblMax->setBuddy(max);
        lblMin->setBuddy(min);
        lblType->setBuddy(type);
        grid->addWidget(lblMax, 0, 0);
        grid->addWidget(max, 0, 1);
        grid->addWidget(lblMin, 1, 0);
        grid->addWidget(min, 1, 1);
        // The two positions are the frame's only options, so they exclude each other.
        auto* positions = new QHBoxLayout;
        for (int i = 0; i < 2; ++i) {
            positions->addWidget(position.add(i, new QRadioButton(frame)));
        }
        grid->addLayout(positions, 2, 0, 1, 2);
        grid->addWidget(lblType, 3, 0);
        grid->addWidget(type, 3, 1);
    };
    eyeFrame(Frame1, "Frame1", lblOd_len_max, "lblOd_len_max", txtOd_len_max, "txtOd_len_max", lblOd_len_min,
             "lblOd_len_min", txtOd_len_min, "txtOd_len_min", optOdPosition, lblOd_len_type_id,
             "lblOd_len_type_id", cboOd_len_type_id, "cboOd_len_type_id");
    eyeFrame(Frame2, "Frame2", lblOs_len_max, "lblOs_len_max", txtOs_len_max, "txtOs_len_max", lblOs_len_min,
             "lblOs_len_min", txtOs_len_min, "txtOs_len_min", optOsPosition, lblOs_len_type_id,
             "lblOs_len_type_id", cboOs_len_type_id, "cboOs_len_type_id");
    auto* eyeFrames = new QHBoxLayout;
    eyeFrames->addWidget(Frame1);
    eyeFrames->addWidget(Frame2);

    Frame4 = named(new QGroupBox(this), "Frame4");
    auto* note = new QVBoxLayout(Frame4);
    txtNote = recordwindow::noteBox(Frame4, "txtNote");
    note->addWidget(txtNote);

    auto* buttons = recordwindow::actionButtons(cmdAzione, this, {1, 0}, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dateRow);
    layout->addWidget(Frame3);
    layout->addLayout(eyeFrames);
    layout->addWidget(Frame4);
    layout->addLayout(buttons);

    // The handlers stand in the order of the button indexes: 0 rejects, 1 confirms.
    recordwindow::connectActions(cmdAzione, this, {[this] { reject(); }, [this] { confirm(); }});
}

void frmInsPlant::showEvent(QShowEvent* event) {
    // loaded_ goes along so that the loading belongs to the first show and does not run again over
    // typed input.
    recordwindow::loadOnFirstShow(this, event, loaded_, [this] { load(); });
    QDialog::showEvent(event);
}

// The caption names the patient, as the examination's frame does.
QString frmInsPlant::titled(const QString& caption) const {
    // Without a patient the caption stands alone, so no empty brackets appear in the title.
    return patient_.isEmpty() ? caption
                              : caption + QStringLiteral(" ( ") + patient_.shownName() + QStringLiteral(" )");
}

// Eye holds pointers to the dialog's controls, so a copy is cheap and a change made through it
// reaches the real boxes. The prefix makes the column names: "od" with "_len_max" gives
// od_len_max.
frmInsPlant::Eye frmInsPlant::rightEye() {
    return {txtOd_len_max, txtOd_len_min, &optOdPosition, cboOd_len_type_id, "od"};
}

frmInsPlant::Eye frmInsPlant::leftEye() {
    return {txtOs_len_max, txtOs_len_min, &optOsPosition, cboOs_len_type_id, "os"};
}

// The order counts: the titles need patient_, and LoadRecord must come after the lists are filled
// and the default options set, because it replaces both with what the row holds.
void frmInsPlant::load() {
    // A new implant has no row to find the patient by, so Mode 1 passes no key and the patient
    // comes from IDPaziente or the listed one.
    patient_ = rec::RecordPatient::ofRecord(gConn, IDPaziente(), listed_, QStringLiteral("tblZelPlants"),
                                            QStringLiteral("plant_id"),
                                            Mode() == 1 ? std::nullopt : std::optional<qint64>(IDScheda()));
    listed_ = {};
    // SaveRecord writes IDPaziente into a new row, so it has to follow the patient that was
    // actually found and named in the title.
    setIDPaziente(int32_t(patient_.id()));
    SetCaptions();
    FillLookupCombos();
    // Starting choices for a new implant: both eyes, decentred. For an existing row LoadRecord
    // sets the options again.
    optEyeType[2]->setChecked(true);
    optOdPosition[1]->setChecked(true);
    optOsPosition[1]->setChecked(true);
    if (Mode() == 1) {
        setWindowTitle(titled(GetLabel(238)));
        // Today's date takes the same way through FormatDateDmy as a stored one, so the box
        // receives one form of date in both modes.
        txtDate->setText(FormatDateDmy(clockSource().now().date().toString(Qt::ISODate)));
        return;
    }
    setWindowTitle(titled(GetLabel(239)));
    // The row may have been deleted between the list being drawn and the dialog opening; the
    // dialog is then left through reject, as if cancelled.
    if (!LoadRecord(IDScheda())) {
        recordwindow::leaveGoneRecord(this, 1666, [this] { reject(); });
    }
}

void frmInsPlant::SetCaptions() {
    // Matching controls of the two eyes share a label number, so a changed label text shows on
    // both sides.
    const std::pair<QObject*, int> captions[] = {
        {cmdAzione[0], 46},       {cmdAzione[1], 47},       {lblBirthDate, 242},     {Frame3, 237},
        {lblOd_len_max, 241},     {lblOs_len_max, 241},     {lblOd_len_min, 240},    {lblOs_len_min, 240},
        {lblOd_len_type_id, 304}, {lblOs_len_type_id, 304}, {optOdPosition[0], 243}, {optOsPosition[0], 243},
        {optOdPosition[1], 244},  {optOsPosition[1], 244},  {optEyeType[0], 94},     {optEyeType[1], 95},
        {optEyeType[2], 245},
    };
    for (const auto& [control, label] : captions) {
        setCaption(control, GetLabel(label));
    }
    // These three are literal texts and do not go through GetLabel.
    setCaption(Frame1, QStringLiteral("ODX"));
    setCaption(Frame2, QStringLiteral("OSX"));
    setCaption(Frame4, QStringLiteral("Note"));
}

// The -1 stands where LoadRecord passes a stored lens type. These lists remain in use for a new
// implant and for a row without a usable lens type.
void frmInsPlant::FillLookupCombos() {
    LoadLookupList(cboOd_len_type_id, kLensTypes, -1, true);
    LoadLookupList(cboOs_len_type_id, kLensTypes, -1, true);
}

// Stops the save before an invalid date could reach rec::dateOrNull in SaveRecord, and puts the
// focus back on the box to correct.
bool frmInsPlant::CheckDate() {
    if (!txtDate->isValidDate()) {
        MsgBox(QStringLiteral("Data impianto non valida !!!"), vbmsg::vbOKOnly | vbmsg::vbCritical,
               QStringLiteral("Attenzione ..."));
        txtDate->setFocus();
        return false;
    }
    return true;
}

bool frmInsPlant::LoadRecord(int32_t id) {
    QSqlQuery q = db::select(gConn, QStringLiteral("SELECT * FROM tblZelPlants WHERE plant_id = ?"), {id});
    if (!q.next()) {
        return false;
    }
    // The query selects whole rows, so this copy also covers the columns that have no control
    // here. writeRow receives it on saving.
    storedRow_ = rec::LoadedRow(q.record());
    // Reads from the row q stands on, so q must not be moved before the last column has been read.
    const auto stored = [&q](const QString& column) { return q.value(column); };
    const QVariant date = stored(QStringLiteral("plantdate"));
    txtDate->setText(date.isNull() ? QString() : FormatDateDmy(date.toString()));
    txtNote->setPlainText(db::text(stored(QStringLiteral("plantnote"))));
    const std::optional<qint64> eyeType = storedWhole(stored(QStringLiteral("planteyetype")));
    // 1 checks the right eye and 2 the left; 3, Null and anything else check both. A row with a
    // Null eye type is therefore written with 3 once it is saved.
    optEyeType[eyeType == 1 ? 0 : eyeType == 2 ? 1 : 2]->setChecked(true);
    for (const Eye& eye : {rightEye(), leftEye()}) {
        const QString prefix = QLatin1String(eye.prefix);
        eye.max->setText(shownValue(stored(prefix + QStringLiteral("_len_max"))));
        eye.min->setText(shownValue(stored(prefix + QStringLiteral("_len_min"))));
        const QVariant position = stored(prefix + QStringLiteral("_len_postion"));
        // Null has to clear both options, because load has already checked the second one and the
        // dialog would otherwise show a position the row does not have. A stored 1 checks the
        // first option and any other value the second, so a 7 shows as decentred and is saved as
        // 2.
        if (position.isNull()) {
            // A record written without a position shows none chosen; an option unchecks only while it is not
            // exclusive.
            for (int i = 0; i < 2; ++i) {
                QRadioButton* option = (*eye.position)[i];
                option->setAutoExclusive(false);
                option->setChecked(false);
                // Exclusivity is restored so that the next click again leaves just one option
                // chosen.
                option->setAutoExclusive(true);
            }
        } else {
            (*eye.position)[storedWhole(position) == 1 ? 0 : 1]->setChecked(true);
        }
        // The stored lens type is listed and shown even when it has since been disabled.
        const std::optional<qint64> lensType = storedWhole(stored(prefix + QStringLiteral("_lentype_id")));
        // The list takes a 32-bit key. Unchecked, 3000000000 would wrap to -1294967296 and ask for
        // a different entry; such a value, like Null, leaves the combo as FillLookupCombos filled
        // it.
        if (lensType && *lensType >= std::numeric_limits<int32_t>::min() &&
            *lensType <= std::numeric_limits<int32_t>::max()) {
            LoadLookupList(eye.lensType, kLensTypes, int32_t(*lensType), true);
        }
    }
    return true;
}

void frmInsPlant::SaveRecord() {
    const bool isNew = Mode() == 1;
    // Every opener runs after a sign-in; 0 would stand for no user.
    const int32_t user = gUser ? gUser->IDUser() : 0;
    rec::Fields fields;
    // Examination and patient are written only with a new row, so editing an implant cannot move
    // it to another patient.
    if (isNew) {
        fields.emplace_back(QStringLiteral("examination_id"), IDEx());
        fields.emplace_back(QStringLiteral("patient_id"), IDPaziente());
    }
    rec::addAudit(fields, user, isNew, clockSource().now());
    fields.emplace_back(QStringLiteral("plantdate"), rec::dateOrNull(txtDate->date()));
    // As typed: an empty note is empty text, never Null.
    fields.emplace_back(QStringLiteral("plantnote"), txtNote->toPlainText());
    // The reverse of the choice in LoadRecord; a change to one needs the same change in the other.
    fields.emplace_back(QStringLiteral("planteyetype"), optEyeType[0]->isChecked()   ? 1
                                                        : optEyeType[1]->isChecked() ? 2
                                                                                     : 3);
    for (const Eye& eye : {rightEye(), leftEye()}) {
        const QString prefix = QLatin1String(eye.prefix);
        // Nothing is checked here: the boxes have been through rec::checkStorable in confirm,
        // which must run first.
        fields.emplace_back(prefix + QStringLiteral("_len_max"), rec::numberOrNull(eye.max->text()));
        fields.emplace_back(prefix + QStringLiteral("_len_min"), rec::numberOrNull(eye.min->text()));
        // With neither option chosen Null is written, so a row loaded without a position keeps
        // that state through an edit of its other values.
        fields.emplace_back(prefix + QStringLiteral("_len_postion"),
                            (*eye.position)[0]->isChecked()   ? QVariant(1)
                            : (*eye.position)[1]->isChecked() ? QVariant(2)
                                                              : QVariant());
        fields.emplace_back(prefix + QStringLiteral("_lentype_id"), rec::lookupOrNull(eye.lensType->value()));
    }

    // No key asks for a new row, a key for a change to that row. The key that comes back goes into
    // IDScheda, where the caller finds the implant just added.
    const qint64 key =
        rec::writeRow(gConn, kTable, QStringLiteral("plant_id"),
                      isNew ? std::nullopt : std::optional<qint64>(IDScheda()), fields, storedRow_, patient_);
    setIDScheda(int32_t(key));
}

// The checks run in turn and stop at the first failure, so a bad date is reported before the
// numbers are looked at. In Mode 1 there is no earlier row that could be gone, so exists answers
// true without a query. Only a successful save reaches accept.
void frmInsPlant::confirm() {
    // On a failure the dialog stays open with the input as it was, to confirm again or cancel.
    if (rec::saveRecord({.check =
                             [this] {
                                 return CheckDate() &&
                                        rec::checkStorable({txtOd_len_max, txtOd_len_min, cboOd_len_type_id,
                                                            txtOs_len_max, txtOs_len_min, cboOs_len_type_id});
                             },
                         .save = [this] { SaveRecord(); },
                         .notSaved = 1667,
                         .gone = 1666,
                         .exists = [this] { return Mode() == 1 || implantExists(IDScheda()); }})) {
        accept();
    }
}
