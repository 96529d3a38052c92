/*
 * Edits the stored SMTP settings in a modal window. The constructor builds the controls, then lays
 * the captions and the stored values over them. Confirm hands CheckData and SaveRecord to
 * rec::saveRecord and closes the window only when that reports success. rowKey_ and loadedRow_
 * carry the row from loading to saving, so that an update can be compared with what was read. The
 * password goes through PasswordProtection in both directions, revealed for its box and protected
 * for the table.
 */
#include "reports/frminssmtpconfig.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/records.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "reports/passwordprotection.h"

namespace {

constexpr int kMaxLength = 50;
constexpr int kBoxCharacters = 30;
constexpr int kNotSaved = 1609;

const QString kTable = QStringLiteral("tblSmtpConfig");
const QString kKey = QStringLiteral("smtpconfig_id");
// The fixed order and the limit of one make loading and the lookup before saving pick the same
// row, even if the table holds several.
const QString kFirstRow = QStringLiteral("SELECT * FROM tblSmtpConfig ORDER BY smtpconfig_id LIMIT 1");

// The design text stands until SetCaptions replaces it.
QLabel* namedLabel(QWidget* parent, const char* name, const char* design) {
    auto* label = new QLabel(QString::fromUtf8(design), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* namedBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Qt applies this limit to setText as well as to typing, so a box never holds more than 50
    // characters.
    box->setMaxLength(kMaxLength);
    box->setMinimumWidth(box->fontMetrics().averageCharWidth() * kBoxCharacters);
    return box;
}

}  // namespace

frmInsSmtpConfig::frmInsSmtpConfig() {
    setObjectName(QStringLiteral("frmInsSmtpConfig"));
    setModal(true);
    setWindowTitle(QStringLiteral("Configurazione SMTP"));
    closeButtonOnly(this);

    Frame3 = new QGroupBox(QStringLiteral("Configurazione SMTP"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    lblServerName = namedLabel(Frame3, "lblServerName", "Nome Server");
    txtServerName = namedBox(Frame3, "txtServerName");
    lblPorta = namedLabel(Frame3, "lblPorta", "Porta");
    txtPorta = namedBox(Frame3, "txtPorta");
    lblUsername = namedLabel(Frame3, "lblUsername", "Username");
    txtUsername = namedBox(Frame3, "txtUsername");
    lblPassword = namedLabel(Frame3, "lblPassword", "Password");
    txtPassword = namedBox(Frame3, "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);

    auto* fields = new QGridLayout(Frame3);
    int row = 0;
    // The order of the pairs gives the rows from top to bottom and agrees with the tab order set
    // further down.
    for (auto [label, box] : {std::pair{lblServerName, txtServerName}, std::pair{lblPorta, txtPorta},
                              std::pair{lblUsername, txtUsername}, std::pair{lblPassword, txtPassword}}) {
        label->setBuddy(box);
        fields->addWidget(label, row, 0);
        fields->addWidget(box, row, 1);
        ++row;
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdAzione.add(1, new QPushButton(QStringLiteral("Conferma"), this));
    cmdAzione.add(0, new QPushButton(QStringLiteral("Annulla"), this));
    // Index 1 is laid out first, so Confirm comes before Cancel although its number is higher.
    for (int i : {1, 0}) {
        // Enter in a box must not save half-typed settings.
        cmdAzione[i]->setAutoDefault(false);
        buttons->addWidget(cmdAzione[i]);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame3);
    layout->addLayout(buttons);
    setTabOrder(txtServerName, txtPorta);
    setTabOrder(txtPorta, txtUsername);
    setTabOrder(txtUsername, txtPassword);
    setTabOrder(txtPassword, cmdAzione[1]);
    setTabOrder(cmdAzione[1], cmdAzione[0]);

    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                if (index == 1) {
                    confirm();
                } else {
                    reject();
                }
            }));

    // Comes last because both calls write into controls created above.
    guard::run([this] {
        SetCaptions();
        LoadRecord();
    });
}

// The texts given to the four labels here also serve as the field names in CheckData's messages.
void frmInsSmtpConfig::SetCaptions() {
    setWindowTitle(GetLabel(288));
    Frame3->setTitle(GetLabel(288));
    lblServerName->setText(GetLabel(287));
    lblPorta->setText(GetLabel(289));
    lblUsername->setText(GetLabel(167));
    lblPassword->setText(GetLabel(168));
    cmdAzione[0]->setText(GetLabel(46));
    cmdAzione[1]->setText(GetLabel(47));
}

void frmInsSmtpConfig::LoadRecord() {
    // Cleared first, so that an empty table leaves no key and a blank loaded row, the state
    // SaveRecord takes to mean that nothing was loaded.
    rowKey_.reset();
    loadedRow_ = rec::LoadedRow();
    QSqlQuery q = db::select(gConn, kFirstRow);
    if (!q.next()) {
        // No settings stored yet: empty boxes, and Confirm adds the row.
        return;
    }
    rowKey_ = q.value(kKey).toLongLong();
    loadedRow_ = rec::LoadedRow(q.record());
    // A stored password that cannot be revealed comes back without a value and leaves its box
    // empty; CheckData then refuses to save until one is typed again.
    const std::optional<QString> password =
        PasswordProtection().reveal(db::text(q.value(QStringLiteral("smtppwd"))));
    txtPassword->setText(password.value_or(QString()));
    const QVariant port = q.value(QStringLiteral("smtpport"));
    // Only a null port turns into 25, the standard SMTP port; with no row at all the box stays
    // empty.
    txtPorta->setText(port.isNull() ? QStringLiteral("25") : port.toString());
    txtUsername->setText(db::text(q.value(QStringLiteral("smtpusername"))));
    txtServerName->setText(db::text(q.value(QStringLiteral("smtpservername"))));
    // Shown after the boxes are filled, so the other three settings are already in place behind
    // the message.
    if (!password) {
        MsgBox(GetLabel(1605), vbmsg::vbOKOnly | vbmsg::vbExclamation, GetLabel(12));
    }
}

// Works out all four results first, then reports only the first bad one in screen order and puts
// the focus there. With a server given, "abc" as port and no user name, the message is about the
// port alone.
bool frmInsSmtpConfig::CheckData() {
    const struct {
        QLabel* caption;
        QLineEdit* box;
        bool valid;
    } checks[] = {
        {lblServerName, txtServerName, !txtServerName->text().isEmpty()},
        {lblPorta, txtPorta, vb::IsNumeric(txtPorta->text())},
        {lblUsername, txtUsername, !txtUsername->text().isEmpty()},
        {lblPassword, txtPassword, !txtPassword->text().isEmpty()},
    };
    for (const auto& check : checks) {
        if (!check.valid) {
            MsgBox(check.caption->text() + QLatin1Char(' ') + GetLabel(169),
                   vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
            check.box->setFocus();
            return false;
        }
    }
    return true;
}

void frmInsSmtpConfig::SaveRecord() {
    // Protected before the transaction: making the key may fail, and then nothing is written.
    const QString password = PasswordProtection().protect(txtPassword->text());
    const rec::Fields fields = {
        {QStringLiteral("smtpport"), txtPorta->text()},
        {QStringLiteral("smtppwd"), password},
        {QStringLiteral("smtpusername"), txtUsername->text()},
        {QStringLiteral("smtpservername"), txtServerName->text()},
    };
    // Opened before the lookup below, so that the choice between update and insert belongs to the
    // same transaction as the write.
    rec::Transaction save(gConn);
    std::optional<qint64> key = rowKey_;
    if (!key) {
        // Nothing was loaded: settings stored since are another workstation's, and the update refuses them.
        QSqlQuery first = db::select(gConn, kFirstRow);
        if (first.next()) {
            key = first.value(kKey).toLongLong();
        }
    }
    // The window closes once saved, so the row as written is not kept.
    if (key) {
        rec::updateRow(gConn, kTable, kKey, *key, fields, loadedRow_);
    } else {
        // Reached only when no row was loaded and the table holds none now either.
        rec::insertRow(gConn, kTable, fields);
    }
    save.commit();
}

void frmInsSmtpConfig::confirm() {
    // A failed save keeps the window open with the settings as typed.
    if (rec::saveRecord({.check = [this] { return CheckData(); },
                         .save = [this] { SaveRecord(); },
                         .notSaved = kNotSaved})) {
        accept();
    }
}

// Confirm, Cancel and the frame's close all end here, so each way out unloads the form. The base
// call goes first: it hides the dialog and sets the result before the registry lets go of it.
void frmInsSmtpConfig::done(int result) {
    QDialog::done(result);
    FormRegistry::unload(this);
}
