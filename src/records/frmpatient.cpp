/*
 * Implements the patient window, which opens on an empty form for a new patient (mode 1) or on a
 * stored row shown read-only (mode 6), and is switched to editing that row by edit() (mode 2). The
 * opener sets mode and key, and the first show loads lists, captions and record. LoadRecord copies
 * the row into the boxes and keeps it in storedRow_, and SaveRecord hands the boxes back together
 * with that copy. A change of birth date flows on to the age, and for a new patient from the age
 * to the entitlement. The enabled state of the buttons doubles as the viewing or editing state.
 */
#include "records/frmpatient.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <initializer_list>
#include <limits>
#include <tuple>
#include <utility>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "core/reportwindow.h"
#include "platform/caption.h"
#include "platform/clock.h"
#include "platform/datebox.h"
#include "platform/dialogwindow.h"
#include "platform/guard.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"
#include "platform/vberror.h"
#include "records/cuser.h"

namespace {

constexpr int kAdultAge = 18;
// The row of the entitlement list that a minor gets: the second entitlement after the empty row.
constexpr int kMinorEntitlementRow = 2;
// Escape on a new patient with input: close it without saving?
constexpr int kLabelLeaveNewPatient = 2475;

// These two serve only the write in SaveRecord. The selects in patientExists and LoadRecord spell
// the same names inside their SQL, so a renamed table or key has to be changed there too.
const QString kTable = QStringLiteral("tblPatients");
const QString kKey = QStringLiteral("patient_id");

void stop(const QString& prompt) {
    MsgBox(prompt, vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
}

// A stored lookup id; none for Null, -1 and anything that is not a 32-bit whole number.
std::optional<int32_t> storedId(const QVariant& stored) {
    const QVariant id = rec::lookupOrNull(stored);
    if (id.isNull()) {
        return std::nullopt;
    }
    // The range is tested before the cast because a cut-off number could name a different entry:
    // 4294967297 would become 1 as a 32-bit value.
    const qlonglong v = id.toLongLong();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return int32_t(v);
}

// Completed years on that day.
int completedYears(const QDate& birth, const QDate& today) {
    // The difference of the years counts a birthday that may still be to come, so one is taken off
    // until the month and day are reached. Born 15 June 2000, the result is 17 on 14 June 2018 and
    // 18 the day after. Someone born on 29 February gains the year on 1 March when the year has no
    // such day.
    int years = today.year() - birth.year();
    if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) {
        --years;
    }
    return years;
}

// Asks only whether a row comes back, so no column is read. save() uses it to tell a patient
// deleted in the meantime from one that can still be updated.
bool patientExists(int32_t id) {
    return db::select(gConn, QStringLiteral("SELECT 1 FROM tblPatients WHERE patient_id = ?"), {id}).next();
}

}  // namespace

// Builds the controls and connections but reads no data, since mode and key are not known yet;
// load() does that at the first show.
frmPatient::frmPatient() {
    using recordwindow::named;
    setObjectName(QStringLiteral("frmPatient"));
    // Closing the window destroys it, so whoever opened it must not use the pointer afterwards;
    // the closing signal sent by done() carries the key out in time.
    setAttribute(Qt::WA_DeleteOnClose);
    closeButtonOnly(this);

    Frame2 = named(new QGroupBox(this), "Frame2");
    auto* personal = new QGridLayout(Frame2);
    // Position of the next free cell, in grid columns 0 to 3. The place lambda captures both by
    // reference and moves them on, so the order of the calls below is the order on screen.
    int row = 0;
    int column = 0;
    // Pairs of caption and field, two pairs a row; a wide field takes the whole row.
    const auto place = [&](QGridLayout* grid, QLabel* label, QWidget* field, bool wide = false) {
        label->setBuddy(field);
        // A wide field cannot start in the right half, so a half-filled row is left as it is and
        // the field goes to the next one. With row 2 and column 2, the label lands at row 3,
        // column 0 and the field spans columns 1 to 3.
        if (wide && column > 0) {
            ++row;
            column = 0;
        }
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1, 1, wide ? 3 : 1);
        column += wide ? 4 : 2;
        if (column >= 4) {
            ++row;
            column = 0;
        }
    };
    const auto line = [&](QWidget* parent, QLabel*& label, const char* labelName, QLineEdit*& box,
                          const char* boxName) {
        // The members are assigned through the reference parameters, so this call has to come
        // before the place call that passes the same pointers by value.
        label = named(new QLabel(parent), labelName);
        box = named(new QLineEdit(parent), boxName);
    };
    const auto lookup = [&](QWidget* parent, QLabel*& label, const char* labelName, LookupCombo*& box,
                            const char* boxName) {
        label = named(new QLabel(parent), labelName);
        box = named(new LookupCombo(parent), boxName);
    };

    line(Frame2, lblFirstName, "lblFirstName", txtFirstName, "txtFirstName");
    place(personal, lblFirstName, txtFirstName);
    line(Frame2, lblSurName, "lblSurName", txtSurName, "txtSurName");
    place(personal, lblSurName, txtSurName);
    lblSex = named(new QLabel(Frame2), "lblSex");
    cboSex = named(new QComboBox(Frame2), "cboSex");
    place(personal, lblSex, cboSex);
    lblBirthDate = named(new QLabel(Frame2), "lblBirthDate");
    txtBirthDate = named(new DateBox(Frame2), "txtBirthDate");
    txtBirthDate->setCalendarPopup(true);
    place(personal, lblBirthDate, txtBirthDate);
    line(Frame2, lblAge, "lblAge", txtAge, "txtAge");
    txtAge->setReadOnly(true);
    place(personal, lblAge, txtAge);
    line(Frame2, lblCodFis, "lblCodFis", txtCodFis, "txtCodFis");
    place(personal, lblCodFis, txtCodFis);
    line(Frame2, lblAddress1, "lblAddress1", txtAddress1, "txtAddress1");
    place(personal, lblAddress1, txtAddress1, true);
    line(Frame2, lblAddress2, "lblAddress2", txtAddress2, "txtAddress2");
    place(personal, lblAddress2, txtAddress2, true);
    line(Frame2, lblTown, "lblTown", txtTown, "txtTown");
    place(personal, lblTown, txtTown);
    line(Frame2, lblProv, "lblProv", txtProv, "txtProv");
    place(personal, lblProv, txtProv);
    line(Frame2, lblCap, "lblCap", txtCap, "txtCap");
    place(personal, lblCap, txtCap);
    lookup(Frame2, lblCountry, "lblCountry", cboCountry, "cboCountry");
    place(personal, lblCountry, cboCountry);
    line(Frame2, lblSanitaryCardNumber, "lblSanitaryCardNumber", txtSanitaryCardNumber,
         "txtSanitaryCardNumber");
    place(personal, lblSanitaryCardNumber, txtSanitaryCardNumber);
    line(Frame2, lblHosipital, "lblHosipital", txtHosipital, "txtHosipital");
    place(personal, lblHosipital, txtHosipital);
    lookup(Frame2, lblProfession, "lblProfession", cboProfession, "cboProfession");
    place(personal, lblProfession, cboProfession);
    lookup(Frame2, lblSubsidy, "lblSubsidy", cboSubsidy, "cboSubsidy");
    place(personal, lblSubsidy, cboSubsidy);
    lookup(Frame2, lblEntitled, "lblEntitled", cboEntitled, "cboEntitled");
    place(personal, lblEntitled, cboEntitled);
    lookup(Frame2, lblInfirmity, "lblInfirmity", cboInfirmity, "cboInfirmity");
    place(personal, lblInfirmity, cboInfirmity);

    Frame3 = named(new QGroupBox(this), "Frame3");
    auto* contacts = new QGridLayout(Frame3);
    // The contacts grid is a new one, so the shared position starts again at its top left;
    // otherwise its first rows would stay empty.
    row = 0;
    column = 0;
    line(Frame3, lblPhoneNumber, "lblPhoneNumber", txtPhoneNumber, "txtPhoneNumber");
    place(contacts, lblPhoneNumber, txtPhoneNumber);
    line(Frame3, lblMobileNumber, "lblMobileNumber", txtMobileNumber, "txtMobileNumber");
    place(contacts, lblMobileNumber, txtMobileNumber);
    line(Frame3, lblFaxNumber, "lblFaxNumber", txtFaxNumber, "txtFaxNumber");
    lblFaxNumber->setText(QStringLiteral("Fax"));
    place(contacts, lblFaxNumber, txtFaxNumber);
    line(Frame3, lblEmail, "lblEmail", txtEmail, "txtEmail");
    lblEmail->setText(QStringLiteral("Email"));
    place(contacts, lblEmail, txtEmail);
    lblNote = named(new QLabel(Frame3), "lblNote");
    txtNote = recordwindow::noteBox(Frame3, "txtNote");
    lblNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(contacts, lblNote, txtNote, true);

    auto* buttons = recordwindow::actionButtons(cmdAzione, this, {1, 2, 3, 4, 0}, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame2);
    layout->addWidget(Frame3);
    layout->addLayout(buttons);

    // The actions are listed by button index, 0 to 4. SetButtons and SetCaptions address the
    // buttons by the same numbers, so all three must change together.
    recordwindow::connectActions(cmdAzione, this,
                                 {[this] { close(); }, [this] { edit(); }, [this] { save(); },
                                  [this] { cancel(); }, [this] { print(); }});
    // These two connections form a chain: a new date text sets the age text, whose change then
    // runs ageChanged. LoadRecord relies on the first link to fill in the age.
    connect(txtBirthDate, &QLineEdit::textChanged, this, guarded([this] { birthDateChanged(); }));
    connect(txtAge, &QLineEdit::textChanged, this, guarded([this] { ageChanged(); }));
}

// Loading waits for the first show because the constructor takes neither mode nor key; both must
// be set before the window is shown.
void frmPatient::showEvent(QShowEvent* event) {
    recordwindow::loadOnFirstShow(this, event, loaded_, [this] { load(); });
    QDialog::showEvent(event);
}

// The signal goes out before the base class finishes the dialog, while the key can still be read.
// The key is -1 when a new patient was left without a save.
void frmPatient::done(int result) {
    emit closing(IDScheda());
    QDialog::done(result);
}

void frmPatient::keyPressEvent(QKeyEvent* event) {
    // On a new patient Escape is Cancel; what was typed is given up only when the user says so.
    if (event->key() == Qt::Key_Escape && Mode() == 1 && isEditing()) {
        // The event is accepted first, so that Escape counts as handled whatever the user answers.
        // The return inside the lambda leaves only the lambda; the one after it keeps the key from
        // reaching the dialog.
        event->accept();
        guard::run([this] {
            if (shownInput() != openingInput_ &&
                MsgBox(GetLabel(kLabelLeaveNewPatient),
                       vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2,
                       GetLabel(12)) != vbmsg::vbYes) {
                return;
            }
            cancel();
        });
        return;
    }
    recordwindow::keepFromEscape(event, [this, event] { QDialog::keyPressEvent(event); });
}

// Takes a snapshot of the inputs as a flat list of strings, compared by position with
// openingInput_. A combo box gives both index and text, so a typed text without a matching entry
// counts as a change too.
QStringList frmPatient::shownInput() const {
    QStringList shown;
    for (const QLineEdit* box : findChildren<QLineEdit*>()) {
        shown << box->text();
    }
    for (const QPlainTextEdit* box : findChildren<QPlainTextEdit*>()) {
        shown << box->toPlainText();
    }
    for (const QComboBox* list : findChildren<QComboBox*>()) {
        shown << QString::number(list->currentIndex()) << list->currentText();
    }
    return shown;
}

// Starts from a disabled, empty form with filled lists, then branches on the mode. A mode other
// than 1 or 6 stays at that disabled form, which is why mode 2 is reached through edit() and not
// set by an opener.
void frmPatient::load() {
    EnableFields(false);
    ClearForm();
    FillLookupCombos();
    SetCaptions();
    switch (Mode()) {
        case 1:
            setIDScheda(-1);
            // ClearForm leaves the date box alone, so it is emptied here for a new patient;
            // LoadRecord sets it for a stored one.
            txtBirthDate->setText(QString());
            setWindowTitle(GetLabel(233));
            // Must come before setFocus, as Qt gives no focus to a disabled widget.
            EnableFields(true);
            SetButtons(false);
            txtFirstName->setFocus();
            // Taken last, once the lists and boxes have their starting values, so that these do
            // not count as something the user typed.
            openingInput_ = shownInput();
            break;
        case 6:
            setWindowTitle(GetLabel(234));
            SetButtons(true);
            if (!LoadRecord(IDScheda())) {
                recordwindow::leaveGoneRecord(this, 1501, [this] { close(); });
            }
            break;
        default:
            break;
    }
}

// The fax and e-mail labels are absent from this table because the constructor gives them fixed
// texts.
void frmPatient::SetCaptions() {
    const std::pair<QObject*, int> captions[] = {
        {lblFirstName, 173},
        {lblSurName, 174},
        {lblSex, 175},
        {lblBirthDate, 176},
        {lblAge, 177},
        {lblAddress1, 178},
        {lblAddress2, 179},
        {lblTown, 180},
        {lblProv, 270},
        {lblCountry, 181},
        {lblCap, 182},
        {lblCodFis, 183},
        {lblSanitaryCardNumber, 184},
        {lblHosipital, 185},
        {lblProfession, 186},
        {lblSubsidy, 187},
        {lblEntitled, 188},
        {lblInfirmity, 189},
        {lblPhoneNumber, 190},
        {lblMobileNumber, 191},
        {lblNote, 192},
        {Frame2, 172},
        {Frame3, 193},
        {cmdAzione[0], 146},
        {cmdAzione[1], 118},
        {cmdAzione[2], 47},
        {cmdAzione[3], 46},
        {cmdAzione[4], 172},
    };
    for (const auto& [control, label] : captions) {
        setCaption(control, GetLabel(label));
    }
}

// The second argument is the kind of list, and -1 asks for no particular entry. LoadRecord and
// showSex repeat the same kind numbers, so a box must keep one number in all of these places.
void frmPatient::FillLookupCombos() {
    LoadLookupList(cboCountry, 0, -1, true);
    LoadLookupList(cboEntitled, 1, -1, true);
    LoadLookupList(cboInfirmity, 2, -1, true);
    LoadLookupList(cboProfession, 3, -1, true);
    LoadLookupCombo(cboSex, 4, -1, false);
    keptSex_.reset();
    LoadLookupList(cboSubsidy, 5, -1, true);
}

// Disabling the two group boxes disables every control inside them, so a field added to either
// frame needs no line here.
void frmPatient::EnableFields(bool on) {
    Frame2->setEnabled(on);
    Frame3->setEnabled(on);
    txtNote->setReadOnly(!on);
}

void frmPatient::ClearForm() {
    for (QLineEdit* box :
         {txtFirstName, txtSurName, txtAge, txtAddress1, txtAddress2, txtTown, txtProv, txtCap, txtCodFis,
          txtSanitaryCardNumber, txtHosipital, txtPhoneNumber, txtMobileNumber, txtFaxNumber, txtEmail}) {
        box->clear();
    }
    txtNote->clear();
    cboSex->setCurrentIndex(-1);
    // Goes with the emptied sex list: a leftover id would be written by sexValue() as though it
    // belonged to the patient now shown.
    keptSex_.reset();
}

// Viewing offers exit, edit and print; editing offers save and cancel. isEditing() reads its
// answer from button 2, so enabling that button anywhere else would also change how Escape
// behaves.
void frmPatient::SetButtons(bool view) {
    cmdAzione[0]->setEnabled(view);
    cmdAzione[1]->setEnabled(view);
    cmdAzione[2]->setEnabled(!view);
    cmdAzione[3]->setEnabled(!view);
    // Printing waits for the report window to be part of the program.
    cmdAzione[4]->setEnabled(view && ReportWindow::available());
}

// Stops at the first field that fails, names it with the same label number as its caption, and
// puts the cursor there. The order of the tests therefore decides which message the user sees
// first.
bool frmPatient::CheckData() {
    const auto refuse = [](int label, QWidget* field) {
        stop(GetLabel(label) + QLatin1Char(' ') + GetLabel(169));
        field->setFocus();
        return false;
    };
    if (txtFirstName->text().isEmpty()) {
        return refuse(173, txtFirstName);
    }
    if (txtSurName->text().isEmpty()) {
        return refuse(174, txtSurName);
    }
    const QDate birth = txtBirthDate->date();
    // A birth date of today is accepted and tomorrow's is refused, measured by the program's clock
    // source, which birthDateChanged() also uses for the age.
    if (!birth.isValid() || birth > clockSource().now().date()) {
        return refuse(176, txtBirthDate);
    }
    return rec::checkStorable({cboCountry, cboProfession, cboSubsidy, cboEntitled, cboInfirmity});
}

// Fills the whole form from the stored row. It returns false before touching a box or storedRow_
// when the key has no row, and the callers then close the window. cancel() uses it as well, so
// cancelling shows what the database holds now, not what was first loaded.
bool frmPatient::LoadRecord(int32_t id) {
    QSqlQuery q = db::select(gConn, QStringLiteral("SELECT * FROM tblPatients WHERE patient_id = ?"), {id});
    if (!q.next()) {
        return false;
    }
    // The row as it was read, passed to rec::writeRow with the new values when the patient is
    // saved.
    storedRow_ = rec::LoadedRow(q.record());
    const auto stored = [&q](const char* column) { return q.value(QLatin1String(column)); };
    const auto text = [&stored](const char* column) { return db::text(stored(column)); };

    // A Null shows as an empty box, so the window shows the stored row exactly, after Cancel too.
    const std::tuple<LookupCombo*, int, const char*> lookups[] = {
        {cboCountry, 0, "country_id"},   {cboProfession, 3, "profession_id"}, {cboSubsidy, 5, "subsidy_id"},
        {cboEntitled, 1, "entitled_id"}, {cboInfirmity, 2, "infirmity_id"},
    };
    for (const auto& [box, kind, column] : lookups) {
        // A stored value that storedId() rejects becomes -1, the same argument FillLookupCombos
        // passes for no selection.
        LoadLookupList(box, kind, storedId(stored(column)).value_or(-1), true);
    }
    txtSurName->setText(text("surname"));
    txtFirstName->setText(text("firstname"));
    txtAddress1->setText(text("address1"));
    txtAddress2->setText(text("address2"));
    txtTown->setText(text("town"));
    txtCap->setText(text("cap"));
    txtProv->setText(text("prov"));
    txtCodFis->setText(text("codfis"));
    txtSanitaryCardNumber->setText(text("sanitarycardnumber"));
    txtHosipital->setText(text("hospital"));
    showSex(stored("sex_id"));
    if (stored("birthdate").isNull()) {
        txtBirthDate->setText(QString());
        // The age needs its own clearing: birthDateChanged() returns early on an empty date, so
        // after a cancelled edit the age worked out from the typed date would stay on screen.
        txtAge->clear();
    } else {
        // The change of the date box shows the age.
        txtBirthDate->setText(FormatDateDmy(text("birthdate")));
    }
    txtPhoneNumber->setText(text("phonenumber"));
    txtMobileNumber->setText(text("mobilenumber"));
    txtFaxNumber->setText(text("faxnumber"));
    txtEmail->setText(text("email"));
    txtNote->setPlainText(text("note"));
    return true;
}

// Collects every column into one field list and writes it in a single call. It makes no checks of
// its own; save() passes CheckData() along with it for that.
void frmPatient::SaveRecord() {
    const bool isNew = Mode() == 1;
    // Every opener runs after a sign-in; 0 would stand for no user.
    const int32_t user = gUser ? gUser->IDUser() : 0;
    rec::Fields fields;
    rec::addAudit(fields, user, isNew, clockSource().now());
    for (const auto& [column, box] :
         std::initializer_list<std::pair<const char*, LookupCombo*>>{{"country_id", cboCountry},
                                                                     {"profession_id", cboProfession},
                                                                     {"subsidy_id", cboSubsidy},
                                                                     {"entitled_id", cboEntitled},
                                                                     {"infirmity_id", cboInfirmity}}) {
        fields.emplace_back(QLatin1String(column), rec::lookupOrNull(box->value()));
    }
    // Texts as typed: an empty box is empty text, never Null.
    for (const auto& [column, box] : std::initializer_list<std::pair<const char*, QLineEdit*>>{
             {"surname", txtSurName},
             {"firstname", txtFirstName},
             {"address1", txtAddress1},
             {"address2", txtAddress2},
             {"town", txtTown},
             {"cap", txtCap},
             {"prov", txtProv},
             {"codfis", txtCodFis},
             {"sanitarycardnumber", txtSanitaryCardNumber},
             {"hospital", txtHosipital},
             {"phonenumber", txtPhoneNumber},
             {"mobilenumber", txtMobileNumber},
             {"faxnumber", txtFaxNumber},
             {"email", txtEmail}}) {
        fields.emplace_back(QLatin1String(column), box->text());
    }
    fields.emplace_back(QStringLiteral("note"), txtNote->toPlainText());
    fields.emplace_back(QStringLiteral("sex_id"), sexValue());
    // The age is not among the fields, since it is worked out from this date whenever the patient
    // is shown.
    fields.emplace_back(QStringLiteral("birthdate"), rec::dateOrNull(txtBirthDate->date()));

    // Without a key the row is inserted, with one that row is updated. The key that comes back
    // becomes the window's own, so a new patient can be edited and printed straight after the
    // save, and done() reports the right key.
    setIDScheda(int32_t(rec::writeRow(
        gConn, kTable, kKey, isNew ? std::nullopt : std::optional<qint64>(IDScheda()), fields, storedRow_)));
}

bool frmPatient::isEditing() const {
    // The test of loaded_ covers the time before load(), when the save button still has the
    // enabled state a new button starts with.
    return loaded_ && cmdAzione[2]->isEnabled();
}

QString frmPatient::shownName() const {
    // Read from the boxes, so it follows unsaved typing. Trimming removes the joining space when
    // one part is empty: no surname and "Anna" gives "Anna".
    return (txtSurName->text() + QLatin1Char(' ') + txtFirstName->text()).trimmed();
}

void frmPatient::edit() {
    if (IDScheda() == -1) {
        stop(GetLabel(230));
        return;
    }
    // Also moves a patient just saved as new out of mode 1. If it stayed there, the next save
    // would insert a second row instead of updating the first, and a changed age would reset the
    // entitlement.
    setMode(2);
    EnableFields(true);
    SetButtons(false);
}

// For a new patient the existence test answers true without a query, because there is no row to
// find before the insert.
void frmPatient::save() {
    // A failed save leaves the window editing, with the input as it was, so that the user can save again.
    if (!rec::saveRecord({.check = [this] { return CheckData(); },
                          .save = [this] { SaveRecord(); },
                          .notSaved = 1502,
                          .gone = 1501,
                          .exists = [this] { return Mode() == 1 || patientExists(IDScheda()); }})) {
        return;
    }
    // Saved, a new patient is a stored one, titled as an opened patient is.
    setWindowTitle(GetLabel(234));
    EnableFields(false);
    SetButtons(true);
}

void frmPatient::cancel() {
    // A new patient has no stored row to go back to, so cancelling closes the window. A stored one
    // is read again and returns to viewing; if it has been deleted meanwhile, the user is told and
    // the window closes.
    if (Mode() != 2) {
        close();
        return;
    }
    if (!LoadRecord(IDScheda())) {
        stop(GetLabel(1501));
        close();
        return;
    }
    EnableFields(false);
    SetButtons(true);
}

void frmPatient::print() {
    if (IDScheda() == -1) {
        stop(GetLabel(230));
        return;
    }
    // The instance may be null, and then nothing is printed; SetButtons normally keeps the button
    // disabled when no report window is available.
    if (ReportWindow* report = ReportWindow::instance()) {
        report->setPrintType(ReportWindow::PatientSheet);
        report->setIDScheda(IDScheda());
        report->showModal();
    }
}

void frmPatient::birthDateChanged() {
    const QDate birth = txtBirthDate->date();
    // The signal comes at each change of the text, so a date still being typed arrives here as
    // invalid and is passed over.
    if (!birth.isValid()) {
        return;
    }
    const QDate today = clockSource().now().date();
    // Nobody has an age before being born; such a date is refused at the save.
    txtAge->setText(birth > today ? QString() : QString::number(completedYears(birth, today)));
}

void frmPatient::ageChanged() {
    // Only a new patient gets an entitlement from the age. For a stored one, loading the birth
    // date also ends up here, and without this test it would replace the entitlement just read
    // from the row.
    if (Mode() != 1) {
        return;
    }
    bool ok = false;
    const int age = txtAge->text().toInt(&ok);
    // An empty age, as set for a birth date in the future, is not a number and leaves list and
    // colour as they are.
    if (!ok) {
        return;
    }
    // An age of 17 selects row 2 and the minor colour, 18 goes back to row 0 and the adult colour.
    // This runs only when the age text changes, so correcting the date within the same age keeps
    // an entitlement the user picked by hand.
    if (age < kAdultAge) {
        // The list may hold fewer entries than expected; the row is selected only if it exists,
        // while the colour marks a minor either way.
        if (cboEntitled->rowCount() > kMinorEntitlementRow) {
            cboEntitled->setCurrentRow(kMinorEntitlementRow);
        }
        cboEntitled->setBackColor(kMinorColor);
    } else {
        cboEntitled->setCurrentRow(0);
        cboEntitled->setBackColor(kAdultColor);
    }
}

// Compares the entry that ended up selected with the stored id instead of assuming it was found.
// With 7 stored and only entries 1 and 2 in the list, the box shows nothing and keptSex_ holds 7.
void frmPatient::showSex(const QVariant& stored) {
    const std::optional<int32_t> id = storedId(stored);
    LoadLookupCombo(cboSex, 4, id.value_or(-1), false);
    keptSex_.reset();
    if (!id || cboSex->currentData() != QVariant(*id)) {
        // No sex stored shows none; a sex whose entry is gone shows none and is kept.
        cboSex->setCurrentIndex(-1);
        keptSex_ = id;
    }
}

// A selected entry wins over the kept id, so picking a sex replaces one whose entry is gone. With
// nothing selected, the kept id is written back, so saving a change to another field does not
// erase it. An entry with id 0 is stored as Null.
QVariant frmPatient::sexValue() const {
    if (cboSex->currentIndex() >= 0) {
        const int32_t id = cboSex->currentData().toInt();
        return id != 0 ? QVariant(id) : QVariant();
    }
    return keptSex_ ? QVariant(*keptSex_) : QVariant();
}
