/*
 * Lets the user pick patients who have an e-mail address and hands the same message to the mail
 * sender once for each of them. The constructor loads the SMTP settings, the sender and the
 * patient list, and a change of the keyword refills the list. Confirm goes through send, which
 * checks the input and then either runs SendMailing or, if a setting is missing, opens the
 * settings window instead. During a run sending_ is true and keeps the window open, because
 * SendMailing lets events through between mails.
 */
#include "reports/frmmailing.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <exception>
#include <initializer_list>

#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/likepattern.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vberror.h"
#include "reports/cmail.h"
#include "reports/frminssmtpconfig.h"
#include "reports/mailmessage.h"
#include "reports/mailsender.h"
#include "reports/passwordprotection.h"

namespace {

constexpr int kMaxLength = 50;
constexpr int kBoxCharacters = 40;
constexpr int kListRows = 12;
constexpr int kBodyRows = 8;

QLabel* namedLabel(QWidget* parent, const char* name, const char* design) {
    auto* label = new QLabel(QString::fromUtf8(design), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* namedBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The limit also applies to text set by code, such as the sender address from LoadSender. The
    // keyword box is built without this helper and has no such limit.
    box->setMaxLength(kMaxLength);
    box->setMinimumWidth(box->fontMetrics().averageCharWidth() * kBoxCharacters);
    return box;
}

// Ties the wait cursor to a scope, so that it is taken back on every way out, an exception
// included. Qt stacks override cursors and each one set needs exactly one restore; a copy would
// restore twice, hence the deleted copying.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

frmMailing::frmMailing() {
    setObjectName(QStringLiteral("frmMailing"));
    setModal(true);
    setWindowTitle(QStringLiteral("Mailing Pazienti"));
    closeButtonOnly(this);

    Frame2 = new QGroupBox(QStringLiteral("Ricerca paziente"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    lblKeyword = namedLabel(Frame2, "lblKeyword", "Cognome");
    txtKeyword = new QLineEdit(Frame2);
    txtKeyword->setObjectName(QStringLiteral("txtKeyword"));
    lblKeyword->setBuddy(txtKeyword);
    lstPatients = new QListWidget(Frame2);
    lstPatients->setObjectName(QStringLiteral("lstPatients"));
    // Each click toggles one row and leaves the others alone, so recipients add up without a
    // modifier key. The selection is the list of recipients that SendMailing works through.
    lstPatients->setSelectionMode(QAbstractItemView::MultiSelection);
    lstPatients->setMinimumHeight(lstPatients->fontMetrics().lineSpacing() * kListRows);
    cmdSel.add(0, new QPushButton(QStringLiteral("Seleziona tutti"), Frame2));
    cmdSel.add(1, new QPushButton(QStringLiteral("Deseleziona tutti"), Frame2));
    auto* search = new QHBoxLayout;
    search->addWidget(lblKeyword);
    search->addWidget(txtKeyword, 1);
    auto* selection = new QHBoxLayout;
    selection->addWidget(cmdSel[0]);
    selection->addWidget(cmdSel[1]);
    selection->addStretch();
    auto* patients = new QVBoxLayout(Frame2);
    patients->addLayout(search);
    patients->addWidget(lstPatients, 1);
    patients->addLayout(selection);

    Frame3 = new QGroupBox(QStringLiteral("Mail"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    lblFrom = namedLabel(Frame3, "lblFrom", "Da");
    txtFrom = namedBox(Frame3, "txtFrom");
    lblSubject = namedLabel(Frame3, "lblSubject", "Oggetto");
    txtSubject = namedBox(Frame3, "txtSubject");
    lblBody = namedLabel(Frame3, "lblBody", "Corpo");
    txtBody = new QPlainTextEdit(Frame3);
    txtBody->setObjectName(QStringLiteral("txtBody"));
    txtBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the body.
    txtBody->setTabChangesFocus(true);
    txtBody->setMinimumHeight(txtBody->fontMetrics().lineSpacing() * kBodyRows);
    lblFrom->setBuddy(txtFrom);
    lblSubject->setBuddy(txtSubject);
    lblBody->setBuddy(txtBody);
    auto* message = new QGridLayout(Frame3);
    message->addWidget(lblFrom, 0, 0);
    message->addWidget(txtFrom, 0, 1);
    message->addWidget(lblSubject, 1, 0);
    message->addWidget(txtSubject, 1, 1);
    message->addWidget(lblBody, 2, 0, Qt::AlignTop);
    message->addWidget(txtBody, 2, 1);
    message->setRowStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdAzione.add(1, new QPushButton(QStringLiteral("Conferma"), this));
    cmdAzione.add(0, new QPushButton(QStringLiteral("Annulla"), this));
    for (int i : {1, 0}) {
        // Enter in a box must not send a half-written message.
        cmdAzione[i]->setAutoDefault(false);
        buttons->addWidget(cmdAzione[i]);
    }
    // Push buttons in a dialog are auto-default unless told otherwise, so Enter in the keyword box
    // could press one of these and change the selection.
    for (int i : {0, 1}) {
        cmdSel[i]->setAutoDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame2, 1);
    layout->addWidget(Frame3, 1);
    layout->addLayout(buttons);

    // Runs on every change of the text, so the list follows the typing without a search button.
    connect(txtKeyword, &QLineEdit::textChanged, this, guarded([this] { FillPatientList(); }));
    connect(cmdSel.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                if (index == 0) {
                    lstPatients->selectAll();
                } else {
                    lstPatients->clearSelection();
                }
            }));
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                if (index == 1) {
                    send();
                } else {
                    reject();
                }
            }));

    // An exception in one step skips those after it, so the captions come first and the patient
    // list last.
    guard::run([this] {
        setWindowTitle(GetLabel(290));
        SetCaptions();
        LoadSmtpConfig();
        LoadSender();
        FillPatientList();
    });
}

void frmMailing::SetCaptions() {
    setWindowTitle(GetLabel(290));
    Frame2->setTitle(GetLabel(194));
    lblKeyword->setText(GetLabel(174));
    cmdSel[0]->setText(GetLabel(302));
    cmdSel[1]->setText(GetLabel(303));
    lblFrom->setText(GetLabel(291));
    lblSubject->setText(GetLabel(292));
    lblBody->setText(GetLabel(293));
    cmdAzione[0]->setText(GetLabel(46));
    cmdAzione[1]->setText(GetLabel(47));
}

// Runs at opening and again after the settings window closes. The members are emptied first, so
// that without a stored row all four stay empty and send treats the settings as missing.
void frmMailing::LoadSmtpConfig() {
    smtpServer_.clear();
    smtpPort_.clear();
    smtpUserName_.clear();
    smtpPwd_.clear();
    QSqlQuery q =
        db::select(gConn, QStringLiteral("SELECT * FROM tblSmtpConfig ORDER BY smtpconfig_id LIMIT 1"));
    if (!q.next()) {
        return;
    }
    // A password that does not open with this user's key counts as missing: the settings window then
    // says so and asks for it.
    smtpPwd_ = PasswordProtection().reveal(db::text(q.value(QStringLiteral("smtppwd")))).value_or(QString());
    smtpPort_ = db::text(q.value(QStringLiteral("smtpport")));
    smtpUserName_ = db::text(q.value(QStringLiteral("smtpusername")));
    smtpServer_ = db::text(q.value(QStringLiteral("smtpservername")));
}

// Only proposes the sender: the address of the first practice row goes into an editable box.
// Without a row the box is empty, and CheckData asks for an address.
void frmMailing::LoadSender() {
    QSqlQuery q =
        db::select(gConn, QStringLiteral("SELECT studioemail FROM tblStudio ORDER BY studio_id LIMIT 1"));
    txtFrom->setText(q.next() ? db::text(q.value(0)) : QString());
}

// Rebuilds the list from the keyword. The old rows go and their selection with them, so recipients
// picked under one keyword are not kept under the next.
void frmMailing::FillPatientList() {
    // The comparison also drops patients whose address is null, since in SQL null <> '' is not
    // true.
    QString sql =
        QStringLiteral("SELECT patient_id, surname, firstname, email FROM tblPatients WHERE email <> ''");
    QVariantList values;
    const QString keyword = txtKeyword->text();
    if (!keyword.isEmpty()) {
        const QString match = QStringLiteral(" LIKE ?") + QLatin1String(like::kEscapeClause);
        // The brackets matter because AND binds tighter than OR: without them a match on the first
        // name would bring in patients without an address. Keyword and columns are both
        // upper-cased, so "mar" finds "MAR" in either name.
        sql += QStringLiteral(" AND (UCASE(surname)") + match + QStringLiteral(" OR UCASE(firstname)") +
               match + QLatin1Char(')');
        const QString pattern = like::containsPattern(keyword.toUpper());
        // Bound twice, once for each of the two placeholders.
        values << pattern << pattern;
    }
    sql += QStringLiteral(" ORDER BY surname");
    QSqlQuery q = db::select(gConn, sql, values);
    // Done after the query, so that the old rows stay if it throws.
    lstPatients->clear();
    while (q.next()) {
        const QString email = db::text(q.value(3));
        // Passing the list as parent appends the row and makes the list its owner, so clear()
        // deletes it.
        auto* row = new QListWidgetItem(
            db::text(q.value(1)) + QLatin1Char(' ') + db::text(q.value(2)) + QStringLiteral(" - ") + email,
            lstPatients);
        row->setData(kPatientIdRole, q.value(0));
        // SendMailing takes the address from this role and need not cut it out of the displayed
        // text.
        row->setData(kAddressRole, email.trimmed());
    }
}

// Stops at the first problem: the three message fields in screen order, then the recipients. The
// texts are not trimmed, so a field of blanks counts as filled.
bool frmMailing::CheckData() {
    const struct {
        QLabel* caption;
        QWidget* box;
        bool empty;
    } checks[] = {
        {lblFrom, txtFrom, txtFrom->text().isEmpty()},
        {lblSubject, txtSubject, txtSubject->text().isEmpty()},
        {lblBody, txtBody, txtBody->toPlainText().isEmpty()},
    };
    for (const auto& check : checks) {
        if (check.empty) {
            MsgBox(check.caption->text() + QLatin1Char(' ') + GetLabel(169),
                   vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
            check.box->setFocus();
            return false;
        }
    }
    // Also stops a second Confirm after a complete run, because each sent row has been deselected
    // by then.
    if (lstPatients->selectedItems().isEmpty()) {
        MsgBox(GetLabel(230), vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
        return false;
    }
    return true;
}

// Disabling the buttons does not cover the frame's close button, so closeEvent and done read the
// flag as well. The sender, subject and body boxes stay enabled; SendMailing has copied their
// texts before its first mail.
void frmMailing::setRunning(bool running) {
    sending_ = running;
    // The list must stay as it is while the run goes through it.
    const std::initializer_list<QWidget*> controls = {txtKeyword, lstPatients,  cmdSel[0],
                                                      cmdSel[1],  cmdAzione[0], cmdAzione[1]};
    for (QWidget* control : controls) {
        control->setEnabled(!running);
    }
}

// Uses one CMail for the whole run: settings and message are set once, and only the recipient
// changes from row to row, in list order. The first exception ends the run.
void frmMailing::SendMailing() {
    bool failed = false;
    QString failure;
    {
        // Lives until the end of the block, so the normal cursor is back before a message box
        // opens.
        WaitCursor wait;
        setRunning(true);
        try {
            CMail mail;
            mail.setAuthUserName(smtpUserName_);
            mail.setAuthPwd(smtpPwd_);
            mail.setServer(smtpServer_);
            mail.setPort(smtpPort_);
            mail.setMailFrom(txtFrom->text());
            mail.setMailSubject(txtSubject->text());
            mail.setMailBody(txtBody->toPlainText());
            mail.setMailBodyHtml(MailMessage::htmlFromText(txtBody->toPlainText()));
            for (int i = 0; i < lstPatients->count(); ++i) {
                QListWidgetItem* row = lstPatients->item(i);
                if (!row->isSelected()) {
                    continue;
                }
                mail.setMailSendTo(row->data(kAddressRole).toString());
                MailSender::current().Send(mail);
                // The loop runs on the window's own thread, so without this the window would not
                // repaint until the last mail. It also lets a close request in, which is why
                // sending_ must be set by now.
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                // Deselected only once Send has returned, so after a failure the selection holds
                // exactly the rows still to do. With five selected and the third failing, the
                // first two are deselected and the next Confirm starts at the third.
                row->setSelected(false);
            }
        } catch (const VbError& e) {
            failed = true;
            failure = e.description();
        } catch (const std::exception& e) {
            failed = true;
            failure = QString::fromLocal8Bit(e.what());
        }
        // The handlers above only note the failure text, so this line is reached after a failed
        // run too and the controls come back.
        setRunning(false);
    }
    if (failed) {
        MsgBox(failure, vbmsg::vbOKOnly | vbmsg::vbCritical);
        return;
    }
    MsgBox(GetLabel(294), vbmsg::vbOKOnly | vbmsg::vbInformation, GetLabel(12));
}

// Sends only with all four settings present. A password that could not be revealed is empty here
// and leads to the settings window as well.
void frmMailing::send() {
    if (!CheckData()) {
        return;
    }
    if (!smtpServer_.isEmpty() && !smtpPort_.isEmpty() && !smtpUserName_.isEmpty() && !smtpPwd_.isEmpty()) {
        SendMailing();
        return;
    }
    FormRegistry::form<frmInsSmtpConfig>()->exec();
    // Read again whether the window was confirmed or cancelled. Nothing is sent on this path; the
    // user presses Confirm once more.
    LoadSmtpConfig();
}

void frmMailing::closeEvent(QCloseEvent* event) {
    if (sending_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmMailing::keyPressEvent(QKeyEvent* event) {
    // Escape would close the window and lose the message being written; Close is the way out.
    if (event->key() == Qt::Key_Escape) {
        // Leaving without the base call is what keeps the window open, since QDialog turns Escape
        // into reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmMailing::done(int result) {
    // Escape and the frame's close come here too; the run finishes first.
    if (sending_) {
        // Without the base call the dialog neither hides nor ends its exec loop, so accept and
        // reject have no effect during a run.
        return;
    }
    QDialog::done(result);
    FormRegistry::unload(this);
}
