/*
 * Moves one row of tblUsers into a dialog and back. The first show runs load, which fills the
 * boxes unless the user is new; Confirm runs CheckData and then SaveRecord. Both ask
 * nameTakenByAnother, first for an early message and again inside the transaction that writes.
 * administrator_, set by LoadRecord, decides whether SaveRecord takes the name columns from the
 * boxes or from the values kept at loading. The password travels one way: it is hashed into the
 * row and never read back into its box.
 */
#include "records/frminsuser.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "platform/caption.h"
#include "platform/dialogwindow.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vberror.h"
#include "records/passwords.h"

namespace {

// The sign-in dialog limits its boxes to the same 50 characters. Raising the limit here alone
// would allow names and passwords that cannot be typed there.
constexpr int kMaxLength = 50;
constexpr int kBoxCharacters = 30;
const QString kTable = QStringLiteral("tblUsers");

// Looks at tblUsers alone, whereas LoadRecord also needs a matching user type; a user without one
// exists here but cannot be loaded.
bool userExists(int32_t id) {
    return db::select(gConn, QStringLiteral("SELECT 1 FROM tblUsers WHERE user_id = ?"), {id}).next();
}

}  // namespace

frmInsUser::frmInsUser() {
    using recordwindow::named;
    recordwindow::makeEditor(this, "frmInsUser", false);
    Frame3 = named(new QGroupBox(this), "Frame3");
    // Fills the members through references. Frame3 must exist first, as it is the parent of each
    // label and box.
    const auto box = [&](QLabel*& label, const char* labelName, QLineEdit*& edit, const char* editName) {
        label = named(new QLabel(Frame3), labelName);
        edit = named(new QLineEdit(Frame3), editName);
        edit->setMaxLength(kMaxLength);
        // A minimum width only: about 30 average characters show at once, while 50 can be typed.
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * kBoxCharacters);
        label->setBuddy(edit);
    };
    box(lblFullname, "lblFullname", txtFullame, "txtFullame");
    box(lblUsername, "lblUsername", txtUsername, "txtUsername");
    box(lblPassword, "lblPassword", txtPassword, "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    chkEnabled = named(new QCheckBox(Frame3), "chkEnabled");

    auto* fields = new QGridLayout(Frame3);
    int row = 0;
    // The rows follow the order in which the boxes were created, which is also the order Tab takes
    // by default.
    for (const auto& [label, edit] : {std::pair{lblFullname, txtFullame}, std::pair{lblUsername, txtUsername},
                                      std::pair{lblPassword, txtPassword}}) {
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
        ++row;
    }
    fields->addWidget(chkEnabled, row, 1);

    // Enter in a box must not store a half-typed user.
    auto* buttons = recordwindow::actionButtons(cmdAzione, this, {1, 0}, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame3);
    layout->addLayout(buttons);

    recordwindow::connectActions(cmdAzione, this, {[this] { reject(); }, [this] { confirm(); }});
}

void frmInsUser::showEvent(QShowEvent* event) {
    recordwindow::loadOnFirstShow(this, event, loaded_, [this] { load(); });
    QDialog::showEvent(event);
}

void frmInsUser::load() {
    SetCaptions();
    // A new user starts with empty boxes and chkEnabled unticked, and is stored as disabled unless
    // it is ticked.
    if (Mode() == 1) {
        setWindowTitle(GetLabel(258));
        return;
    }
    setWindowTitle(GetLabel(259));
    if (!LoadRecord(IDScheda())) {
        recordwindow::leaveGoneRecord(this, 1805, [this] { reject(); });
    }
}

// Has to run before any check, because the refusal messages begin with the text of these labels.
void frmInsUser::SetCaptions() {
    const std::pair<QObject*, int> captions[] = {
        {Frame3, 260},     {lblFullname, 263}, {lblUsername, 167}, {lblPassword, 168},
        {chkEnabled, 264}, {cmdAzione[0], 46}, {cmdAzione[1], 47},
    };
    for (const auto& [control, label] : captions) {
        setCaption(control, GetLabel(label));
    }
}

bool frmInsUser::LoadRecord(int32_t id) {
    // The join brings in the type code that administrator_ is set from; as an inner join it
    // returns nothing for a user whose type is missing.
    QSqlQuery q =
        db::select(gConn,
                   QStringLiteral("SELECT U.*, T.usertypecode FROM tblUsers AS U, tblUserTypes AS T "
                                  "WHERE U.usertype_id = T.usertype_id AND U.user_id = ?"),
                   {id});
    if (!q.next()) {
        return false;
    }
    storedRow_ = rec::LoadedRow(q.record());
    // Kept as variants, not as the texts shown, so that a Null is written back as Null and does
    // not turn into empty text.
    storedUsername_ = q.value(QStringLiteral("username"));
    storedFullname_ = q.value(QStringLiteral("fullname"));
    storedEnabled_ = q.value(QStringLiteral("userenabled"));
    txtUsername->setText(db::text(storedUsername_));
    txtFullame->setText(db::text(storedFullname_));
    txtPassword->clear();
    // Only a stored 1 ticks the box. Null, 0 or 2 leave it clear, and saving an ordinary user then
    // writes 0.
    const std::optional<double> enabled =
        storedEnabled_.isNull() ? std::nullopt : rec::numberOf(storedEnabled_.toString());
    chkEnabled->setChecked(enabled == 1.0);
    administrator_ = db::text(q.value(QStringLiteral("usertypecode"))) == QLatin1String("A");
    txtFullame->setEnabled(!administrator_);
    txtUsername->setEnabled(!administrator_);
    chkEnabled->setEnabled(!administrator_);
    return true;
}

// Stops at the first failed check, so one message appears at a time; the database is asked last,
// once the boxes are filled.
bool frmInsUser::CheckData() {
    const auto refuse = [](QLabel* caption, const QString& reason, QLineEdit* field) {
        MsgBox(caption->text() + QLatin1Char(' ') + reason, vbmsg::vbOKOnly | vbmsg::vbCritical,
               GetLabel(12));
        field->setFocus();
        return false;
    };
    if (txtFullame->text().isEmpty()) {
        return refuse(lblFullname, GetLabel(169), txtFullame);
    }
    if (txtUsername->text().isEmpty()) {
        return refuse(lblUsername, GetLabel(169), txtUsername);
    }
    // An empty password means "keep the stored one" for an existing user, but a new user has none
    // to keep.
    if (Mode() == 1 && txtPassword->text().isEmpty()) {
        return refuse(lblPassword, GetLabel(169), txtPassword);
    }
    if (nameTakenByAnother()) {
        return refuseTakenName();
    }
    return true;
}

// Apart from CheckData because confirm needs it too, after SaveRecord has returned and its
// transaction has ended, so the message box does not hold the write lock while it waits.
bool frmInsUser::refuseTakenName() {
    MsgBox(lblUsername->text() + QLatin1Char(' ') + GetLabel(1802), vbmsg::vbOKOnly | vbmsg::vbCritical,
           GetLabel(12));
    txtUsername->setFocus();
    return false;
}

bool frmInsUser::nameTakenByAnother() const {
    const bool isNew = Mode() == 1;
    // A name kept as it was stored is no new clash: users that older databases hold twice stay editable.
    if (!isNew && txtUsername->text() == db::text(storedUsername_)) {
        return false;
    }
    // Compares without regard to case, so "desk" clashes with "DESK". Leaving out the user's own
    // row lets them change just the case of their name; a new user has no row yet and passes -1.
    return db::select(
               gConn,
               QStringLiteral("SELECT 1 FROM tblUsers WHERE UCASE(username) = UCASE(?) AND user_id <> ?"),
               {txtUsername->text(), isNew ? -1 : IDScheda()})
        .next();
}

bool frmInsUser::SaveRecord() {
    const bool isNew = Mode() == 1;
    rec::Fields fields;
    if (isNew) {
        // The type is set only on creation; an edit leaves the column out and so cannot change it.
        fields.emplace_back(QStringLiteral("usertype_id"), GetUserTypeId(QStringLiteral("O")));
    }
    if (!txtPassword->text().isEmpty()) {
        // Deriving the hash is slow, so it happens before the transaction opens and does not
        // lengthen the write lock. With an empty box the column is left out and the stored
        // password stays.
        fields.emplace_back(QStringLiteral("password"), HashPassword(txtPassword->text()));
    }
    if (administrator_) {
        fields.emplace_back(QStringLiteral("username"), storedUsername_);
        fields.emplace_back(QStringLiteral("fullname"), storedFullname_);
        fields.emplace_back(QStringLiteral("userenabled"), storedEnabled_);
    } else {
        fields.emplace_back(QStringLiteral("username"), txtUsername->text());
        fields.emplace_back(QStringLiteral("fullname"), txtFullame->text());
        fields.emplace_back(QStringLiteral("userenabled"), chkEnabled->isChecked() ? 1 : 0);
    }
    // Must open before the name is asked again, or the name could still be taken between the
    // question and the write. Returning early skips the commit, so nothing is stored.
    rec::Transaction save(gConn);
    // Asked again under the write lock: another program may have stored the name since CheckData.
    if (nameTakenByAnother()) {
        return false;
    }
    if (isNew) {
        rec::insertRow(gConn, kTable, fields);
    } else {
        rec::updateRow(gConn, kTable, QStringLiteral("user_id"), IDScheda(), fields, storedRow_);
    }
    save.commit();
    return true;
}

// When SaveRecord finds the name taken, refuseTakenName shows the message and its false keeps the
// editor open. A new user has no row that could be gone, so exists is true without a query.
void frmInsUser::confirm() {
    // On a failure the editor stays open with what was typed, to confirm again or cancel.
    if (rec::saveRecord({.check = [this] { return CheckData(); },
                         .save = [this] { return SaveRecord() || refuseTakenName(); },
                         .notSaved = 1804,
                         .gone = 1805,
                         .exists = [this] { return Mode() == 1 || userExists(IDScheda()); }})) {
        accept();
    }
}
