/*
 * Shows and edits the practice's row in tblStudio: its name, address, contacts, notes and the path
 * of a logo picture. The first show loads the row into disabled boxes; Edit enables them, and a
 * successful Save or a Cancel disables them again, Cancel by reading the row anew. rowKey_ and
 * storedRow_ remember which row was read and what it held, and a save hands both on so that a row
 * changed meanwhile can be refused. logoPath_ is kept apart from the picture on screen, and it is
 * the path, not the picture, that is saved.
 */
#include "records/frmstudio.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <exception>
#include <limits>
#include <utility>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "platform/caption.h"
#include "platform/dialogservice.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"
#include "platform/vberror.h"

namespace {

const QString kTable = QStringLiteral("tblStudio");
const QString kKey = QStringLiteral("studio_id");
// The practice row: the one with the lowest key.
const QString kPracticeRow = QStringLiteral("SELECT * FROM tblStudio ORDER BY studio_id LIMIT 1");
const QString kPictures = QStringLiteral("Pictures (*.jpg *.gif)");
const QSize kLogoSize(200, 120);

// Loading goes on with its next step whatever a step raised.
using guard::ignoringErrors;

}  // namespace

frmStudio::frmStudio() {
    using recordwindow::named;
    recordwindow::makeEditor(this, "frmStudio", false);
    // Creates a label and its box and assigns them to the members passed by reference, so a pair
    // has to be made here before a layout uses it. The length limit holds for text set from the
    // row as well as for typing: lowering one would cut longer stored values as they are shown.
    const auto line = [&](QWidget* parent, QLabel*& label, const char* labelName, QLineEdit*& box,
                          const char* boxName, int maxLength) {
        label = named(new QLabel(parent), labelName);
        box = named(new QLineEdit(parent), boxName);
        box->setMaxLength(maxLength);
        label->setBuddy(box);
    };

    Frame2 = named(new QGroupBox(this), "Frame2");
    line(Frame2, lblStudio, "lblStudio", txtStudio, "txtStudio", 255);
    line(Frame2, lblAddress, "lblAddress", txtAddress, "txtAddress", 255);
    line(Frame2, lblCap, "lblCap", txtCap, "txtCap", 10);
    line(Frame2, lblTown, "lblTown", txtTown, "txtTown", 255);
    line(Frame2, lblProv, "lblProv", txtProv, "txtProv", 20);
    lblCountry = named(new QLabel(Frame2), "lblCountry");
    cboCountry = named(new LookupCombo(Frame2), "cboCountry");
    lblCountry->setBuddy(cboCountry);
    line(Frame2, lblPiva, "lblPiva", txtPiva, "txtPiva", 20);
    auto* practice = new QGridLayout(Frame2);
    practice->addWidget(lblStudio, 0, 0);
    practice->addWidget(txtStudio, 0, 1, 1, 3);
    practice->addWidget(lblAddress, 1, 0);
    practice->addWidget(txtAddress, 1, 1, 1, 3);
    practice->addWidget(lblCap, 2, 0);
    practice->addWidget(txtCap, 2, 1);
    practice->addWidget(lblTown, 2, 2);
    practice->addWidget(txtTown, 2, 3);
    practice->addWidget(lblProv, 3, 0);
    practice->addWidget(txtProv, 3, 1);
    practice->addWidget(lblCountry, 3, 2);
    practice->addWidget(cboCountry, 3, 3);
    practice->addWidget(lblPiva, 4, 0);
    // The whole row: a VAT number of eleven digits and more would not fit beside the postal code's box.
    practice->addWidget(txtPiva, 4, 1, 1, 3);
    // Spare width is shared one part to column 1 and two parts to column 3, so the town and
    // country boxes grow twice as fast as those for postal code and province.
    practice->setColumnStretch(1, 1);
    practice->setColumnStretch(3, 2);

    Frame3 = named(new QGroupBox(this), "Frame3");
    line(Frame3, lblPhoneNumber, "lblPhoneNumber", txtPhoneNumber, "txtPhoneNumber", 30);
    line(Frame3, lblFax, "lblFax", txtFaxNumber, "txtFaxNumber", 30);
    line(Frame3, lblEmail, "lblEmail", txtEmail, "txtEmail", 150);
    line(Frame3, lblWeb, "lblWeb", txtWeb, "txtWeb", 255);
    // These two texts are fixed, so SetCaptions has no entry for them.
    lblFax->setText(QStringLiteral("Fax"));
    lblEmail->setText(QStringLiteral("Email"));
    lblNote = named(new QLabel(Frame3), "lblNote");
    txtNote = recordwindow::noteBox(Frame3, "txtNote");
    lblNote->setBuddy(txtNote);
    lblNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* contacts = new QGridLayout(Frame3);
    contacts->addWidget(lblPhoneNumber, 0, 0);
    contacts->addWidget(txtPhoneNumber, 0, 1);
    contacts->addWidget(lblFax, 0, 2);
    contacts->addWidget(txtFaxNumber, 0, 3);
    contacts->addWidget(lblEmail, 1, 0);
    contacts->addWidget(txtEmail, 1, 1, 1, 3);
    contacts->addWidget(lblWeb, 2, 0);
    contacts->addWidget(txtWeb, 2, 1, 1, 3);
    contacts->addWidget(lblNote, 3, 0);
    contacts->addWidget(txtNote, 3, 1, 1, 3);

    Frame1 = named(new QGroupBox(this), "Frame1");
    imgLogo = named(new QLabel(Frame1), "imgLogo");
    // The size is fixed because showLogo scales the picture to this label; a label that followed
    // its picture would change the layout with each logo.
    imgLogo->setFixedSize(kLogoSize);
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->setFrameShape(QFrame::StyledPanel);
    auto* logo = new QVBoxLayout(Frame1);
    logo->addWidget(imgLogo);
    auto* logoButtons = new QHBoxLayout;
    for (int i = 0; i <= 1; ++i) {
        auto* button = cmdImg.add(i, new QPushButton(Frame1));
        // Without this, Enter in a text box could press a logo button, since a dialog's push
        // buttons are auto-default unless told otherwise.
        button->setAutoDefault(false);
        logoButtons->addWidget(button);
    }
    logo->addLayout(logoButtons);
    logo->addStretch();

    auto* details = new QVBoxLayout;
    details->addWidget(Frame2);
    details->addWidget(Frame3);
    auto* columns = new QHBoxLayout;
    columns->addLayout(details, 1);
    columns->addWidget(Frame1, 0, Qt::AlignTop);

    auto* buttons = recordwindow::actionButtons(cmdAzione, this, {1, 2, 3, 0}, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    recordwindow::connectActions(
        cmdAzione, this,
        {[this] { reject(); }, [this] { edit(); }, [this] { save(); }, [this] { cancel(); }});
    connect(cmdImg.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                if (index == 0) {
                    chooseLogo();
                } else if (index == 1) {
                    removeLogo();
                }
            }));
}

void frmStudio::showEvent(QShowEvent* event) {
    recordwindow::loadOnFirstShow(this, event, loaded_, [this] { load(); });
    QDialog::showEvent(event);
}

// QDialog's own handler rejects the dialog on Escape, which would drop an edit in progress, so it
// is handed over as a callable instead of being called directly.
void frmStudio::keyPressEvent(QKeyEvent* event) {
    recordwindow::keepFromEscape(event, [this, event] { QDialog::keyPressEvent(event); });
}

// accept(), reject() and the title bar's close all come through here, so the unload needs no other
// place. It stays last, after the base class has hidden the window and set its result.
void frmStudio::done(int result) {
    QDialog::done(result);
    FormRegistry::unload(this);
}

// ClearForm has to run before LoadRecord, as it would wipe the texts that LoadRecord fills in. The
// row is read, and the title and buttons are set, only when Mode is 6.
void frmStudio::load() {
    EnableFields(false);
    ClearForm();
    FillLookupCombos();
    SetCaptions();
    if (Mode() == 6) {
        setWindowTitle(GetLabel(254));
        SetButtons(true);
        LoadRecord();
    }
}

void frmStudio::SetCaptions() {
    const std::pair<QObject*, int> captions[] = {
        {cmdAzione[0], 146}, {cmdAzione[1], 118},   {cmdAzione[2], 47}, {cmdAzione[3], 46}, {cmdImg[0], 298},
        {cmdImg[1], 119},    {Frame2, 253},         {Frame3, 193},      {lblStudio, 251},   {lblAddress, 249},
        {lblTown, 180},      {lblCountry, 181},     {lblProv, 270},     {lblCap, 182},      {lblPiva, 250},
        {lblWeb, 252},       {lblPhoneNumber, 190}, {lblNote, 192},
    };
    for (const auto& [control, label] : captions) {
        setCaption(control, GetLabel(label));
    }
    setCaption(Frame1, QStringLiteral("Logo"));
}

void frmStudio::FillLookupCombos() {
    LoadLookupList(cboCountry, 0, -1, true);
}

// Disabling a group box disables what is inside it, so the two logo buttons in Frame1 also work
// only while editing.
void frmStudio::EnableFields(bool enable) {
    Frame1->setEnabled(enable);
    Frame2->setEnabled(enable);
    Frame3->setEnabled(enable);
    txtNote->setReadOnly(!enable);
}

void frmStudio::ClearForm() {
    for (QLineEdit* box : {txtStudio, txtAddress, txtCap, txtTown, txtProv, txtPiva, txtPhoneNumber,
                           txtFaxNumber, txtEmail, txtWeb}) {
        box->clear();
    }
    txtNote->clear();
}

// Viewing offers Close and Edit, editing offers Save and Cancel; the Close button therefore cannot
// be pressed until the edit has been saved or cancelled.
void frmStudio::SetButtons(bool view) {
    cmdAzione[0]->setEnabled(view);
    cmdAzione[1]->setEnabled(view);
    cmdAzione[2]->setEnabled(!view);
    cmdAzione[3]->setEnabled(!view);
}

// The practice name is the one text that must be filled. An empty name returns at once with the
// focus in its box, so the country is checked only once there is a name.
bool frmStudio::CheckData() {
    if (txtStudio->text().isEmpty()) {
        MsgBox(QStringLiteral("Nome Studio non valido !!!"), vbmsg::vbOKOnly | vbmsg::vbCritical,
               QStringLiteral("Attenzione ..."));
        txtStudio->setFocus();
        return false;
    }
    return rec::checkStorable({cboCountry});
}

// Serves both the first load and Cancel. The key and the remembered row are reset before the
// query, so when the table is empty or the read fails, no earlier row is left for a save to
// update.
void frmStudio::LoadRecord() {
    rowKey_.reset();
    storedRow_ = rec::LoadedRow();
    QSqlQuery q;
    bool found = false;
    ignoringErrors([&] {
        q = db::select(gConn, kPracticeRow);
        found = q.next();
        if (found) {
            rowKey_ = q.value(kKey).toLongLong();
            storedRow_ = rec::LoadedRow(q.record());
        }
    });
    // Without a row this gives an invalid QVariant, which counts as null, so the steps below need
    // no branch of their own for an empty table: the logo, for one, is then cleared.
    const auto stored = [&](const char* column) {
        return found ? q.value(QLatin1String(column)) : QVariant();
    };

    // A country since disabled is still listed and shown; no country shows the empty row.
    ignoringErrors([&] {
        // The list takes a 32-bit id, while the column is read as 64-bit. An id of 3000000000 is
        // above 2147483647, so -1 is passed, as for no country; a plain cast would turn it into
        // some other number.
        const QVariant country = rec::lookupOrNull(stored("country_id"));
        const qlonglong id = country.isNull() ? -1 : country.toLongLong();
        const bool fits =
            id >= std::numeric_limits<int32_t>::min() && id <= std::numeric_limits<int32_t>::max();
        LoadLookupList(cboCountry, 0, fits ? int32_t(id) : -1, true);
    });
    const std::pair<QLineEdit*, const char*> texts[] = {
        {txtStudio, "studioname"},
        {txtAddress, "studioaddress"},
        {txtTown, "studiotown"},
        {txtCap, "studiocap"},
        {txtProv, "studioprov"},
        {txtPiva, "studiopiva"},
        {txtPhoneNumber, "studiophonenumber"},
        {txtFaxNumber, "studiofaxnumber"},
        {txtEmail, "studioemail"},
        {txtWeb, "studioweb"},
    };
    for (const auto& [box, column] : texts) {
        box->setText(db::text(stored(column)));
    }
    // A box narrower than its text shows where the text starts, the country's box too: a filled box
    // would show its end.
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        box->setCursorPosition(0);
    }
    txtNote->setPlainText(db::text(stored("studionote")));

    const QVariant logo = stored("studiologo");
    if (logo.isNull()) {
        imgLogo->clear();
        logoPath_.clear();
    } else {
        // A picture that cannot be read leaves the one shown; the path is kept and saved back.
        logoPath_ = db::text(logo);
        showLogo(logoPath_);
    }
}

// Collects the fields from the boxes, then updates or inserts inside one transaction. The columns
// named here have to match those LoadRecord reads, or a value would be shown but not saved.
void frmStudio::SaveRecord() {
    rec::Fields fields;
    fields.emplace_back(QStringLiteral("country_id"), rec::lookupOrNull(cboCountry->value()));
    // Texts as typed: an empty box is empty text, never Null.
    const std::pair<const char*, QLineEdit*> texts[] = {
        {"studioname", txtStudio},
        {"studioaddress", txtAddress},
        {"studiotown", txtTown},
        {"studiocap", txtCap},
        {"studioprov", txtProv},
        {"studiopiva", txtPiva},
        {"studiophonenumber", txtPhoneNumber},
        {"studiofaxnumber", txtFaxNumber},
        {"studioemail", txtEmail},
        {"studioweb", txtWeb},
    };
    for (const auto& [column, box] : texts) {
        fields.emplace_back(QLatin1String(column), box->text());
    }
    fields.emplace_back(QStringLiteral("studionote"), txtNote->toPlainText());
    // No logo is written as Null, unlike the texts above, because LoadRecord tests for null to
    // decide whether there is a picture to show.
    fields.emplace_back(QStringLiteral("studiologo"), logoPath_.isEmpty() ? QVariant() : QVariant(logoPath_));

    rec::Transaction save(gConn);
    // With 5 loaded, row 5 is updated. With nothing loaded, the lowest key now in the table is
    // taken, and storedRow_ is then still the blank one; only an empty table leads to the insert.
    std::optional<qint64> key = rowKey_;
    if (!key) {
        // Nothing was loaded: a practice row that has appeared since is another user's, and the update
        // refuses it; else a new one.
        QSqlQuery first =
            db::select(gConn, QStringLiteral("SELECT studio_id FROM tblStudio ORDER BY studio_id LIMIT 1"));
        if (first.next()) {
            key = first.value(0).toLongLong();
        }
    }
    rec::LoadedRow written;
    if (key) {
        written = rec::updateRow(gConn, kTable, kKey, *key, fields, storedRow_);
    } else {
        key = rec::insertRow(gConn, kTable, fields);
        // The new row is read back so that the next save has the stored values to compare with.
        written = rec::readRow(gConn, kTable, kKey, *key);
    }
    save.commit();
    // The members change only after the commit: if a step before it raises an error, they still
    // describe the last row loaded or saved, and a second attempt starts from the same state.
    rowKey_ = key;
    storedRow_ = std::move(written);
}

// The row is not read again here, so editing starts from what is on screen; a change made by
// another user since then comes to light at the save.
void frmStudio::edit() {
    setMode(2);
    EnableFields(true);
    SetButtons(false);
}

void frmStudio::save() {
    // A failed save leaves the window editing, with the input as it was, to save again or cancel. The
    // practice row has no "gone" of its own: a row deleted meanwhile is told in the engine's words.
    if (rec::saveRecord(
            {.check = [this] { return CheckData(); }, .save = [this] { SaveRecord(); }, .notSaved = 1800})) {
        EnableFields(false);
        SetButtons(true);
    }
}

// Undoes the edit by reading the database, not a kept copy, so the boxes may also show what
// another user has saved meanwhile, and storedRow_ is renewed with them.
void frmStudio::cancel() {
    LoadRecord();
    EnableFields(false);
    SetButtons(true);
}

// Leaving the file dialog without a file changes nothing. The path is taken over only once its
// picture could be shown, and it reaches the row only with Save. The file itself is not copied, so
// a later load needs it in the same place.
void frmStudio::chooseLogo() {
    const std::optional<QString> file =
        dialogService().openFileName(this, GetLabel(298), logoPath_, kPictures);
    if (!file || file->isEmpty()) {
        return;
    }
    // An absolute path keeps the stored value independent of the directory the program runs in.
    const QString path = QFileInfo(*file).absoluteFilePath();
    if (showLogo(path)) {
        logoPath_ = path;
    }
}

// Tests the path, not the picture, so a logo whose file can no longer be read can still be
// removed. The row keeps its logo until Save writes Null, and the picture file is not deleted.
void frmStudio::removeLogo() {
    if (logoPath_.isEmpty()) {
        MsgBox(GetLabel(257), vbmsg::vbOKOnly | vbmsg::vbExclamation, GetLabel(12));
        return;
    }
    if (MsgBox(GetLabel(256), vbmsg::vbYesNo | vbmsg::vbQuestion, GetLabel(12)) == vbmsg::vbYes) {
        imgLogo->clear();
        logoPath_.clear();
    }
}

// Returns false, with the label left as it was, when the file is missing, is neither JPEG nor GIF,
// or cannot be decoded.
bool frmStudio::showLogo(const QString& path) {
    QImageReader reader(path);
    // The format is judged by content and has to be set so before format() is asked: a PNG renamed
    // to .jpg reports "png" and is refused, although the file dialog's filter lets it through.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "gif") {
        return false;
    }
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return false;
    }
    // The picture is fitted inside the label's frame with its proportions kept, and small ones are
    // enlarged. In an area of 198 by 118, a picture of 800 by 400 becomes 198 by 99.
    imgLogo->setPixmap(QPixmap::fromImage(picture).scaled(imgLogo->contentsRect().size(), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
    return true;
}
