/*
 * Drives the patient mailing window through its own widgets and checks what it lists, what it
 * refuses and what it sends. A database fixture supplies the patients, the practice's address and
 * the SMTP settings, and a message box recorder takes what the user would have read. Messages end
 * either in a sender that notes them instead of sending, or in CMail's own send, which talks to a
 * loopback SMTP server. Installed senders, the form registry and gLangCode are shared by the whole
 * process, so windows are closed and deleted between passes and the other two are put back.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimeZone>
#include <QTimer>
#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "platform/vberror.h"
#include "reports/cmail.h"
#include "reports/frmmailing.h"
#include "reports/mailsender.h"
#include "reports/passwordprotection.h"
#include "reports/reportwindows.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/recordingmsgbox.h"
#include "support/smtptestserver.h"
#include "support/testcertificate.h"

namespace {

// Keeps what each message would have carried, and how the window stood while it went.
class RecordingSender : public MailSender {
public:
    // A copy of the values, since the CMail belongs to the caller. selectedRows and
    // controlsEnabled describe the window at the moment of the send; without a window they stay
    // empty and true.
    struct Sent {
        QString server, port, user, password, from, to, subject, body, bodyHtml;
        std::vector<int> selectedRows;
        bool controlsEnabled;
    };

    // install() hands back the sender it replaces, so senders nest: each one restores its
    // predecessor when it goes, and must therefore go in the reverse order of its coming.
    RecordingSender() : previous_(MailSender::install(this)) {}
    ~RecordingSender() override { MailSender::install(previous_); }

    void Send(CMail& mail) override {
        // Counted on entry, so a send that fails counts too; calls == 0 proves that no send was
        // even attempted.
        ++calls;
        Sent sent{mail.Server(),
                  mail.Port(),
                  mail.AuthUserName(),
                  mail.AuthPwd(),
                  mail.MailFrom(),
                  mail.MailSendTo(),
                  mail.MailSubject(),
                  mail.MailBody(),
                  mail.MailBodyHtml(),
                  {},
                  true};
        if (window) {
            for (int i = 0; i < window->lstPatients->count(); ++i) {
                if (window->lstPatients->item(i)->isSelected()) {
                    sent.selectedRows.push_back(i);
                }
            }
            // Ends up true if even one of the six controls is still enabled, so a false result
            // means that the window had locked them all.
            sent.controlsEnabled = false;
            for (QWidget* w :
                 {static_cast<QWidget*>(window->txtKeyword), static_cast<QWidget*>(window->lstPatients),
                  static_cast<QWidget*>(window->cmdSel[0]), static_cast<QWidget*>(window->cmdSel[1]),
                  static_cast<QWidget*>(window->cmdAzione[0]), static_cast<QWidget*>(window->cmdAzione[1])}) {
                sent.controlsEnabled = sent.controlsEnabled || w->isEnabled();
            }
            // Runs inside the window's own send loop, which lets a test act on the window in the
            // middle of a send.
            if (whileSending) {
                whileSending(window);
            }
        }
        // Thrown before the message is stored: with failAt = 3 the third call raises calls to 3
        // and throws, and sent() keeps two entries. As calls is at least 1 here, failAt = 0 means
        // no failure.
        if (calls == failAt) {
            throw VbError(550, "550 mailbox unavailable");
        }
        sent_.push_back(sent);
    }

    // Starts the count and the messages afresh but leaves window, failAt and whileSending as they
    // are.
    void reset() {
        calls = 0;
        sent_.clear();
    }
    const std::vector<Sent>& sent() const { return sent_; }
    std::vector<QString> recipients() const {
        std::vector<QString> out;
        for (const Sent& s : sent_) {
            out.push_back(s.to);
        }
        return out;
    }

    // Set by Mailing::open() for each window it opens; while null, Send() looks at no controls and
    // skips whileSending.
    frmMailing* window = nullptr;
    int failAt = 0;
    int calls = 0;
    std::function<void(frmMailing*)> whileSending;

private:
    MailSender* previous_;
    std::vector<Sent> sent_;
};

// CMail's own send, in place of the fixture's recording one: with the system's trust store, or with the
// test's certificate as the one trusted.
class RealSender : public MailSender {
public:
    // Without a certificate the path stays empty and Send() leaves the connection settings
    // untouched, so the system's trust store decides.
    explicit RealSender(const TestCertificate* trusted = nullptr)
        : trustStore_(trusted ? trusted->certificateFile() : QString()),
          previous_(MailSender::install(this)) {}
    ~RealSender() override { MailSender::install(previous_); }

    void Send(CMail& mail) override {
        if (!trustStore_.isEmpty()) {
            // Changes only the trust store in the settings the mail already has, so server, port
            // and login stay those the window gave it.
            MailConnectionSettings settings = mail.connectionSettings();
            settings.trustStoreFile = trustStore_;
            mail.setConnectionSettings(settings);
        }
        mail.Send();
    }

private:
    QString trustStore_;
    MailSender* previous_;
};

// The C library's locale and the default QLocale of a user of that locale, the previous ones back
// afterwards.
class ScopedUserLocale {
public:
    // setlocale returns a pointer to storage that a later call may overwrite, so the old name is
    // copied into a string before the locale is changed.
    ScopedUserLocale(const char* name, const QLocale& locale)
        : previous_(std::setlocale(LC_ALL, nullptr)), qt_(locale) {
        // setlocale gives null for a locale the machine lacks and then changes nothing. Tests must
        // check this flag, or they would run in the old locale without noticing.
        set = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedUserLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool set = false;

private:
    std::string previous_;
    ScopedLocale qt_;
};

// Fixture for all the tests below. Its sender and message box recorder are members, so they are in
// place before SetUp() and stay until after TearDown(). The usual course of a test is open(),
// write(), select rows, send(), then a look at sender and box.
class Mailing : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(config.isValid());
        // The configuration directory is moved to a temporary one before the first
        // PasswordProtection() is made, so that the test does not work with the configuration of
        // the user who runs it.
        previousConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        clinicSql("UPDATE tblStudio SET studioemail = 'studio@example.org'");
        // The password is stored protected, and the tests expect it to reach the sender as plain
        // "segreto".
        storeSettings("smtp.example.org", "587", "mario", PasswordProtection().protect("segreto"));
        for (const auto& [surname, firstname, email] : patients) {
            clinicSql("INSERT INTO tblPatients (surname, firstname, email) VALUES (?, ?, ?)",
                      {surname, firstname, email});
        }
    }
    void TearDown() override {
        // Windows go first, and gone() carries out their pending deletion, while the database and
        // the redirected configuration are still there for them.
        FormRegistry::unloadAll();
        gone();
        frmMDI::clearMenuActions();
        qputenv("XDG_CONFIG_HOME", previousConfigHome);
        DatabaseTest::TearDown();
    }

    // Takes QVariant so that a test can store a null as well as a text or a number. It is an
    // UPDATE without a WHERE: it changes the rows there are and adds none.
    static void storeSettings(const QVariant& server, const QVariant& port, const QVariant& user,
                              const QVariant& password) {
        clinicSql("UPDATE tblSmtpConfig SET smtpservername = ?, smtpport = ?, smtpusername = ?, smtppwd = ?",
                  {server, port, user, password});
    }
    // The registry makes and owns the window. Events are processed so that it is really shown
    // before a test clicks in it, and the sender is told which window to watch.
    frmMailing* open() {
        auto* f = FormRegistry::form<frmMailing>();
        f->show();
        QApplication::processEvents();
        sender.window = f;
        return f;
    }
    // deleteLater() only posts an event, and processEvents() does not deliver that kind. Sending
    // it explicitly deletes closed windows now, so that a QPointer to one turns null and the next
    // open() gets a new window.
    static void gone() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    static std::vector<QString> texts(const frmMailing* f) {
        std::vector<QString> out;
        for (int i = 0; i < f->lstPatients->count(); ++i) {
            out.push_back(f->lstPatients->item(i)->text());
        }
        return out;
    }
    static std::vector<int> selected(const frmMailing* f) {
        std::vector<int> out;
        for (int i = 0; i < f->lstPatients->count(); ++i) {
            if (f->lstPatients->item(i)->isSelected()) {
                out.push_back(i);
            }
        }
        return out;
    }
    static void write(frmMailing* f, const QString& from, const QString& subject, const QString& body) {
        f->txtFrom->setText(from);
        f->txtSubject->setText(subject);
        f->txtBody->setPlainText(body);
    }
    // A real click, not a call of a method. The whole sending runs inside it, so the results can
    // be checked on the next line.
    static void send(frmMailing* f) { QTest::mouseClick(f->cmdAzione[1], Qt::LeftButton); }
    // The text a failed check is expected to show: the field's name and label 169, both in the
    // language gLangCode holds at the time of the call.
    static QString invalid(int label) { return GetLabel(label) + " " + GetLabel(169); }

    // Of the eight rows below, the null and the empty address keep two out of the window. The
    // other six are listed as 0 Bianchi-Verdi, 1 Conti, 2 D'Angelo, 3 Rossi, 4 Sconto 50 euro, 5
    // Sconto 50%, and the row numbers in the tests rely on that order.
    struct Patient {
        QVariant surname, firstname, email;
    };
    // Stored out of order; two have no address.
    const std::vector<Patient> patients = {
        {"Rossi", "Mario", "mario.rossi@example.org"},
        {"D'Angelo", "Anna", "anna@example.org"},
        {"Bianchi-Verdi", "Luca", "luca-bv@example.org"},
        {"Neri", "Paola", QVariant()},
        {"Gialli", "Sara", ""},
        {"Sconto 50%", "Ditta", "ditta@example.org"},
        {"Sconto 50 euro", "Ente", "ente@example.org"},
        {"Conti", "Dario", "dario@example.org"},
    };

    QTemporaryDir config;
    QByteArray previousConfigHome;
    ScopedRecordingMsgBox box;
    RecordingSender sender;
};

}  // namespace

TEST_F(Mailing, CaptionsAndControlsInEitherLanguage) {
    for (const char* code : {"IT", "EN"}) {
        SCOPED_TRACE(code);
        // The language is chosen before the window opens, and each pass closes its window at the
        // end, so the second language is seen on a newly built one.
        gLangCode = code;
        QPointer<frmMailing> f = open();
        EXPECT_EQ(f->windowTitle(), GetLabel(290));
        EXPECT_EQ(f->Frame2->title(), GetLabel(194));
        EXPECT_EQ(f->Frame3->title(), "Mail");
        EXPECT_EQ(f->lblKeyword->text(), GetLabel(174));
        EXPECT_EQ(f->cmdSel[0]->text(), GetLabel(302));
        EXPECT_EQ(f->cmdSel[1]->text(), GetLabel(303));
        EXPECT_EQ(f->lblFrom->text(), GetLabel(291));
        EXPECT_EQ(f->lblSubject->text(), GetLabel(292));
        EXPECT_EQ(f->lblBody->text(), GetLabel(293));
        EXPECT_EQ(f->cmdAzione[0]->text(), GetLabel(46));
        EXPECT_EQ(f->cmdAzione[1]->text(), GetLabel(47));
        EXPECT_EQ(f->txtFrom->maxLength(), 50);
        EXPECT_EQ(f->txtSubject->maxLength(), 50);
        // Filled in from the practice's own record, which SetUp() gave this address.
        EXPECT_EQ(f->txtFrom->text(), "studio@example.org");
        f->cmdAzione[0]->click();
        gone();
        // Null only if the button closed the window and the window was also deleted.
        EXPECT_TRUE(f.isNull());
    }
    // The comparisons above have GetLabel on both sides and would pass with wrong or empty labels,
    // so a few texts are checked literally. The loop ended on EN, hence English first.
    EXPECT_EQ(GetLabel(302), "Select all");
    gLangCode = "IT";
    EXPECT_EQ(GetLabel(291), "Da");
    EXPECT_EQ(GetLabel(303), "Deseleziona tutti");
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(Mailing, TheListHoldsThePatientsWithAnAddressMatchedBySurnameOrFirstName) {
    // Matching is by substring, ignores case even in accented letters, and takes each character
    // literally. As an SQL wildcard, "50%" would also find "Sconto 50 euro" and "0_" would find
    // both Sconto rows. "paola" matches a patient without an address, and "mario.rossi" occurs
    // only in an address, which is not searched.
    const struct {
        const char* keyword;
        std::vector<QString> rows;
    } cases[] = {
        {"",
         {"Bianchi-Verdi Luca - luca-bv@example.org", "Conti Dario - dario@example.org",
          "D'Angelo Anna - anna@example.org", "Nicolò Élodie - elodie@example.org",
          "Rossi Mario - mario.rossi@example.org", "Sconto 50 euro Ente - ente@example.org",
          "Sconto 50% Ditta - ditta@example.org"}},
        {"ross", {"Rossi Mario - mario.rossi@example.org"}},
        {"ARIO", {"Conti Dario - dario@example.org", "Rossi Mario - mario.rossi@example.org"}},
        {"d'a", {"D'Angelo Anna - anna@example.org"}},
        {"NICOLÒ", {"Nicolò Élodie - elodie@example.org"}},
        {"élo", {"Nicolò Élodie - elodie@example.org"}},
        {"50%", {"Sconto 50% Ditta - ditta@example.org"}},
        {"0_", {}},
        {"paola", {}},
        {"mario.rossi", {}},
    };
    // Added before the window opens, for the accented cases; it makes seven listed patients
    // instead of the fixture's six.
    clinicSql(
        "INSERT INTO tblPatients (surname, firstname, email) VALUES ('Nicolò', 'Élodie', "
        "'elodie@example.org')");
    frmMailing* f = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        // Changing the text is enough to filter the list, and the new rows are there as soon as
        // setText() returns.
        f->txtKeyword->setText(c.keyword);
        EXPECT_EQ(texts(f), c.rows);
    }
    f->txtKeyword->clear();
    ASSERT_EQ(f->lstPatients->count(), 7);
    // D'Angelo stands third in the list but was stored second, so the id 2 shows that the item
    // carries the patient's key and not its row.
    EXPECT_EQ(f->lstPatients->item(2)->data(frmMailing::kPatientIdRole).toLongLong(), 2);
    EXPECT_EQ(f->lstPatients->item(0)->data(frmMailing::kAddressRole).toString(), "luca-bv@example.org");
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(Mailing, SelectAllClearAndTypingDropTheSelection) {
    frmMailing* f = open();
    f->cmdSel[0]->click();
    EXPECT_EQ(selected(f), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    f->cmdSel[1]->click();
    EXPECT_TRUE(selected(f).empty());
    // Several rows, picked one by one.
    for (int row : {1, 3}) {
        QListWidgetItem* item = f->lstPatients->item(row);
        // Clicks without Ctrl or Shift: the second must add to the first instead of replacing it.
        QTest::mouseClick(f->lstPatients->viewport(), Qt::LeftButton, {},
                          f->lstPatients->visualItemRect(item).center());
    }
    EXPECT_EQ(selected(f), (std::vector<int>{1, 3}));
    // The filter is typed while two rows are selected. The "o" still matches some patients, so the
    // empty selection does not come from an empty list.
    QTest::keyClicks(f->txtKeyword, "o");
    EXPECT_TRUE(selected(f).empty());
    EXPECT_FALSE(texts(f).empty());
}

TEST_F(Mailing, ChecksRunInOrderAndSendNothing) {
    // The order is sender, subject, body, selection. The cases leave later fields wrong too, and
    // the prompt must name the first fault only: with all three texts empty and no row selected it
    // is about the sender. A null focus means that the focus must not move.
    const struct {
        const char *from, *subject, *body;
        bool anySelected;
        QString prompt;
        const char* focus;
    } cases[] = {
        {"", "", "", false, invalid(291), "txtFrom"},
        {"", "Oggetto", "Testo", true, invalid(291), "txtFrom"},
        {"studio@example.org", "", "", false, invalid(292), "txtSubject"},
        {"studio@example.org", "", "Testo", true, invalid(292), "txtSubject"},
        {"studio@example.org", "Oggetto", "", false, invalid(293), "txtBody"},
        {"studio@example.org", "Oggetto", "Testo", false, GetLabel(230), nullptr},
    };
    frmMailing* f = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt.toStdString());
        // Each case expects exactly one box, so those of the case before are dropped.
        box->clear();
        write(f, c.from, c.subject, c.body);
        if (c.anySelected) {
            f->cmdSel[0]->click();
        } else {
            f->cmdSel[1]->click();
        }
        // Focus starts on the send button, so a check that moves it to its field can be told from
        // one that leaves it alone.
        f->cmdAzione[1]->setFocus();
        send(f);
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, c.prompt);
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        // The window's own focus widget is asked for, which is known even when the desktop has not
        // made the window active.
        const QString focus = f->focusWidget() ? f->focusWidget()->objectName() : QString();
        EXPECT_EQ(focus, c.focus ? c.focus : "cmdAzione(1)");
    }
    // Counted over all the cases, as nothing resets the sender in between.
    EXPECT_EQ(sender.calls, 0);
    EXPECT_TRUE(f->isVisible());
}

TEST_F(Mailing, NoPatientWithAnAddressReportsNoneSelected) {
    // Done before opening, so that the window finds no address at all; "Select all" then has
    // nothing to select and the answer is the one for an empty selection.
    clinicSql("UPDATE tblPatients SET email = NULL");
    frmMailing* f = open();
    EXPECT_EQ(f->lstPatients->count(), 0);
    write(f, "studio@example.org", "Oggetto", "Testo");
    f->cmdSel[0]->click();
    send(f);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(230));
    EXPECT_EQ(sender.calls, 0);
}

TEST_F(Mailing, EachSelectedPatientGetsTheMessageAndIsDeselectedAsItGoes) {
    frmMailing* f = open();
    write(f, "studio@example.org", "Controllo annuale", "Gentile paziente,\nla aspettiamo.");
    for (int row : {0, 2, 3}) {
        f->lstPatients->item(row)->setSelected(true);
    }
    send(f);
    ASSERT_EQ(sender.sent().size(), 3u);
    EXPECT_EQ(sender.recipients(),
              (std::vector<QString>{"luca-bv@example.org", "anna@example.org", "mario.rossi@example.org"}));
    // The selection seen during each send. Row 0 is still selected while its own message goes and
    // is dropped before row 2's, so the selection is always the work left to do.
    const std::vector<int> before[] = {{0, 2, 3}, {2, 3}, {3}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RecordingSender::Sent& s = sender.sent()[i];
        EXPECT_EQ(s.selectedRows, before[i]);
        EXPECT_FALSE(s.controlsEnabled);
        EXPECT_EQ(s.server, "smtp.example.org");
        EXPECT_EQ(s.port, "587");
        EXPECT_EQ(s.user, "mario");
        EXPECT_EQ(s.password, "segreto");
        EXPECT_EQ(s.from, "studio@example.org");
        EXPECT_EQ(s.subject, "Controllo annuale");
        EXPECT_EQ(s.body, "Gentile paziente,\nla aspettiamo.");
        // The HTML part is made from the same text, with each line end turned into a break plus a
        // newline.
        EXPECT_EQ(s.bodyHtml, "Gentile paziente,<br>\nla aspettiamo.");
    }
    EXPECT_TRUE(selected(f).empty());
    // All were disabled during the sends, as checked above, and must be usable again afterwards.
    for (QWidget* w : {static_cast<QWidget*>(f->txtKeyword), static_cast<QWidget*>(f->lstPatients),
                       static_cast<QWidget*>(f->cmdAzione[0]), static_cast<QWidget*>(f->cmdAzione[1])}) {
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(294));
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbInformation);
    EXPECT_EQ(box->shown()[0].title, GetLabel(12));
    // A null override cursor means that any wait cursor set for the sending has been taken off
    // again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The plain part is the body as typed; the HTML part shows it as typed too, line by line, with no character
// of it taken for markup.
TEST_F(Mailing, TheHtmlPartShowsTheBodyAsTyped) {
    // The markup characters must come out escaped once each, even in text that already looks
    // escaped: a typed "&amp;" becomes "&amp;amp;". The fourth case mixes CRLF, CR and LF and has
    // an empty line and a final line end, all of which must survive.
    const struct {
        const char* body;
        const char* html;
    } cases[] = {
        {"Gentile paziente,\nla aspettiamo.", "Gentile paziente,<br>\nla aspettiamo."},
        {"Sconto < 50% & più > niente", "Sconto &lt; 50% &amp; più &gt; niente"},
        {"<b>Nota</b> &amp; \"citazione\"", "&lt;b&gt;Nota&lt;/b&gt; &amp;amp; &quot;citazione&quot;"},
        {"uno\r\ndue\rtre\n\nfine\n", "uno<br>\ndue<br>\ntre<br>\n<br>\nfine<br>\n"},
        {"una riga", "una riga"},
    };
    frmMailing* f = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        sender.reset();
        box->clear();
        write(f, "studio@example.org", "Oggetto", QString::fromUtf8(c.body));
        // Selected again in each pass, because a successful send deselects the row.
        f->lstPatients->item(0)->setSelected(true);
        send(f);
        ASSERT_EQ(sender.sent().size(), 1u);
        const RecordingSender::Sent& s = sender.sent()[0];
        // The box gives its lines ended by LF, whatever was typed.
        QString typed = QString::fromUtf8(c.body);
        // CRLF is replaced first; the other way round, each one would become two line ends.
        typed.replace("\r\n", "\n").replace('\r', '\n');
        EXPECT_EQ(s.body, typed);
        EXPECT_EQ(s.bodyHtml, QString::fromUtf8(c.html));
        // As a mail program shows it.
        QTextDocument shown;
        // Rendering the HTML back to plain text must give the typed body, which catches a wrong
        // escape or a doubled line break. The newline after each break is mere white space in HTML
        // and adds no line.
        shown.setHtml(s.bodyHtml);
        EXPECT_EQ(shown.toPlainText(), typed);
    }
}

TEST_F(Mailing, AFailureHalfWayLeavesTheRestSelectedAndTheNextPressContinues) {
    frmMailing* f = open();
    write(f, "studio@example.org", "Oggetto", "Testo");
    f->cmdSel[0]->click();
    // Six are selected and the third send fails: rows 0 and 1 have gone and are deselected, while
    // row 2, whose message failed, stays selected with the three after it.
    sender.failAt = 3;
    send(f);
    EXPECT_EQ(sender.recipients(), (std::vector<QString>{"luca-bv@example.org", "dario@example.org"}));
    EXPECT_EQ(selected(f), (std::vector<int>{2, 3, 4, 5}));
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, "550 mailbox unavailable");
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
    // The mail error appears with an empty title, unlike the window's own checks, which use label
    // 12.
    EXPECT_EQ(box->shown()[0].title, "");
    EXPECT_TRUE(f->cmdAzione[1]->isEnabled());
    EXPECT_TRUE(f->lstPatients->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    box->clear();
    sender.failAt = 0;
    send(f);
    // The list covers both presses: two messages from the first and four from the second, with no
    // patient written to twice and none left out.
    EXPECT_EQ(sender.recipients(),
              (std::vector<QString>{"luca-bv@example.org", "dario@example.org", "anna@example.org",
                                    "mario.rossi@example.org", "ente@example.org", "ditta@example.org"}));
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(294));
}

// A server that offers no protected link gets nothing, and the user reads why once, as a refusal.
TEST_F(Mailing, AServerWithoutStartTlsIsRefusedInOneMessage) {
    SmtpTestServer server(SmtpTestServer::Options{});
    ASSERT_EQ(server.failure(), "");
    storeSettings("127.0.0.1", server.port(), "mario", PasswordProtection().protect("segreto"));
    // Takes the fixture's sender out, so that the message goes by CMail's own send to the server
    // above.
    MailSender* recording = MailSender::install(nullptr);
    frmMailing* f = open();
    write(f, "studio@example.org", "Oggetto", "Testo");
    f->lstPatients->item(0)->setSelected(true);
    send(f);
    // Put back before the assertions, as a failing ASSERT leaves the test at once.
    MailSender::install(recording);
    ASSERT_EQ(box->shown().size(), 1u);
    // The server's name goes into the label, followed by a blank line and the library's number;
    // its wording after the number is not checked.
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(2243).arg("127.0.0.1") + "\n\n64 - "))
        << box->shown()[0].prompt.toStdString();
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
    EXPECT_TRUE(server.messages().empty());
    // No login attempt was seen either, so the password never went over the unprotected link.
    EXPECT_TRUE(server.records("auth").empty());
    EXPECT_EQ(selected(f), (std::vector<int>{0}));
}

// Through the window and CMail to the loopback server, read there by Python's mail parser: each message has
// its own well-formed Message-ID at the sender's domain, and a Date a mail reader reads as the instant it was
// sent, whatever the user's locale.
TEST_F(Mailing, EachMessageHasItsOwnMessageIdAndADateAMailReaderReadsInAnyLocale) {
    QTemporaryDir folder;
    // Issued for the address that is stored as the server below; with another name the certificate
    // check would refuse the connection.
    const TestCertificate certificate(folder.path(), "server", "IP:127.0.0.1");
    RealSender real(&certificate);
    auto clock = std::make_unique<FakeClock>();
    // A month whose Italian abbreviation differs from the English one, and a zone east of UTC.
    clock->time = QDateTime(QDate(2026, 6, 16), QTime(10, 5, 7), QTimeZone(7200));
    ScopedClock fixed(std::move(clock));
    // Dot-atom at the sender's domain: what a server takes as a message identifier.
    const QRegularExpression wellFormed(
        QStringLiteral("^<[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@"
                       "mail\\.studio-rossi\\.it>$"));
    for (const auto& [name, locale] :
         {std::pair{"C.UTF-8", dotLocale()}, std::pair{"it_IT.UTF-8", commaLocale()}}) {
        SCOPED_TRACE(name);
        ScopedUserLocale user(name, locale);
        ASSERT_TRUE(user.set) << "the C library has no locale " << name << ": scripts/bootstrap generates it";
        // A new server for each locale, so messages() holds just the two of this pass. Its port
        // may differ each time, which is why the settings are stored again.
        SmtpTestServer server({SmtpTestServer::Tls::StartTls, certificate.certificateFile(),
                               certificate.keyFile(), "mario:segreto", QString()});
        ASSERT_EQ(server.failure(), "");
        storeSettings("127.0.0.1", server.port(), "mario", PasswordProtection().protect("segreto"));
        box->clear();
        frmMailing* f = open();
        write(f, "studio@mail.studio-rossi.it", "Controllo annuale", "Gentile paziente,\nla aspettiamo.");
        f->lstPatients->item(0)->setSelected(true);
        f->lstPatients->item(2)->setSelected(true);
        send(f);
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(294));
        const QList<QJsonObject> messages = server.messages();
        ASSERT_EQ(messages.size(), 2);
        QSet<QString> ids;
        for (const QJsonObject& m : messages) {
            const QJsonObject read = m.value("read").toObject();
            const QString id = read.value("message_id").toString();
            EXPECT_TRUE(wellFormed.match(id).hasMatch()) << id.toStdString();
            // A missing value would also read as an empty array and pass the next check, so it is
            // first made sure that the parser did report a list.
            EXPECT_TRUE(read.value("message_id_defects").isArray());
            EXPECT_TRUE(read.value("message_id_defects").toArray().isEmpty())
                << QJsonDocument(read).toJson().toStdString();
            ids << id;
            // Checked twice: the instant as the parser understood it, then the header's own text,
            // which must keep the English day and month names under the Italian locale too.
            EXPECT_EQ(read.value("date").toString(), "2026-06-16T10:05:07+02:00")
                << read.value("date_error").toString().toStdString();
            EXPECT_EQ(m.value("headers").toObject().value("Date").toString(),
                      "Tue, 16 Jun 2026 10:05:07 +0200");
        }
        // The same sender at the same instant: only the random part tells them apart.
        EXPECT_EQ(ids.size(), 2);
        f->cmdAzione[0]->click();
        gone();
    }
}

// Each failure on the way to the server: one box, what failed in the user's language with the server's name,
// then the mail library's words with their number.
TEST_F(Mailing, AFailureIsSaidOnceInTheUsersLanguageNamingTheServerThenInTheLibrarysWords) {
    QTemporaryDir folder;
    const TestCertificate certificate(folder.path(), "server", "IP:127.0.0.1");
    enum class Server { Closed, WrongPassword, UntrustedCertificate };
    const struct {
        const char* what;
        Server server;
        const char* host;
        CURLcode code;
        int label;
    } cases[] = {
        {"server not reached", Server::Closed, "localhost", CURLE_COULDNT_CONNECT, 2240},
        {"user name or password refused", Server::WrongPassword, "127.0.0.1", CURLE_LOGIN_DENIED, 2241},
        // The system's own trust store, which does not hold the test's certificate.
        {"certificate not trusted", Server::UntrustedCertificate, "127.0.0.1", CURLE_PEER_FAILED_VERIFICATION,
         2242},
    };
    for (const auto& c : cases) {
        for (const char* language : {"IT", "EN"}) {
            SCOPED_TRACE(std::string(c.what) + " " + language);
            gLangCode = language;
            std::unique_ptr<SmtpTestServer> server;
            int port = 0;
            // Listening for a moment yields a port that was free. The listener is destroyed at the
            // end of this block, so the connection is then refused.
            if (c.server == Server::Closed) {
                QTcpServer closed;
                ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
                port = closed.serverPort();
            } else {
                server = std::make_unique<SmtpTestServer>(
                    SmtpTestServer::Options{SmtpTestServer::Tls::StartTls, certificate.certificateFile(),
                                            certificate.keyFile(), "mario:segreto", QString()});
                ASSERT_EQ(server->failure(), "");
                port = server->port();
            }
            // The certificate is trusted only where the login is to fail; otherwise the connection
            // would already end at the certificate and never reach the password.
            RealSender real(c.server == Server::WrongPassword ? &certificate : nullptr);
            // The server accepts "mario:segreto", so this password is wrong. The other two cases
            // fail before any login and do not depend on it.
            storeSettings(c.host, port, "mario", PasswordProtection().protect("sbagliata"));
            box->clear();
            frmMailing* f = open();
            write(f, "studio@example.org", "Oggetto", "Testo");
            f->lstPatients->item(1)->setSelected(true);
            send(f);
            EXPECT_EQ(box->shown().size(), 1u);
            const QString prompt = box->shown().empty() ? QString() : box->shown().back().prompt;
            const QString said = GetLabel(c.label).arg(c.host);
            // An empty label would leave only the library's words to compare, so the text must
            // exist in both languages.
            ASSERT_FALSE(GetLabel(c.label).isEmpty());
            EXPECT_TRUE(said.contains(c.host));
            const QString library =
                QString::number(c.code) + " - " + QString::fromUtf8(curl_easy_strerror(c.code));
            // Only the beginning is compared, so the message may go on with further detail after
            // the library's standard text.
            EXPECT_TRUE(prompt.startsWith(said + "\n\n" + library)) << prompt.toStdString();
            EXPECT_EQ(box->shown().empty() ? 0 : box->shown().back().buttons,
                      vbmsg::vbOKOnly | vbmsg::vbCritical);
            if (c.server == Server::UntrustedCertificate) {
                // Where a practice puts its own authority.
                EXPECT_TRUE(said.contains("/usr/local/share/ca-certificates/")) << said.toStdString();
                EXPECT_TRUE(said.contains("update-ca-certificates")) << said.toStdString();
            }
            if (server) {
                EXPECT_TRUE(server->messages().empty());
            }
            // The failed patient stays selected, ready for another try.
            EXPECT_EQ(selected(f), (std::vector<int>{1}));
            f->cmdAzione[0]->click();
            gone();
        }
    }
    // gLangCode is global and the loop ends on EN; the other tests expect Italian.
    gLangCode = "IT";
}

TEST_F(Mailing, TheWindowDoesNotCloseWhileSending) {
    frmMailing* f = open();
    write(f, "studio@example.org", "Oggetto", "Testo");
    f->lstPatients->item(0)->setSelected(true);
    bool sendingSeen = false;
    // Tries every way out while a message is on its way: close, reject and the Escape key, then
    // lets pending events run.
    sender.whileSending = [&](frmMailing* w) {
        sendingSeen = w->sending();
        w->close();
        w->reject();
        QTest::keyClick(w, Qt::Key_Escape);
        QCoreApplication::processEvents();
    };
    QPointer<frmMailing> window = f;
    send(f);
    // Carries out any deletion that the attempts might have left pending; without it, a window
    // already condemned would still look alive here.
    gone();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(sendingSeen);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(sender.sent().size(), 1u);
    // The refusal ends with the sending: the same call now closes the window and deletes it.
    f->close();
    gone();
    EXPECT_TRUE(window.isNull());
}

TEST_F(Mailing, EscapeKeepsTheMessageBeingWritten) {
    frmMailing* f = open();
    write(f, "studio@example.org", "Oggetto", "Testo");
    QPointer<frmMailing> window = f;
    // Escape normally rejects a dialog, which here would throw away the typed text. The key is
    // sent to the body field, where the user would be writing.
    QTest::keyClick(f->txtBody, Qt::Key_Escape);
    gone();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->txtBody->toPlainText(), "Testo");
    f->cmdAzione[0]->click();
    gone();
    EXPECT_TRUE(window.isNull());
}

TEST_F(Mailing, IncompleteSettingsOpenTheSettingsAndSendNothingThatTime) {
    const QString password = PasswordProtection().protect("segreto");
    QTemporaryDir elsewhere;
    // Protected with a key kept in another file, so the fixture's own key cannot open it.
    const QString theirs = PasswordProtection(elsewhere.filePath("their.key")).protect("segreto");
    const struct {
        QVariant server, port, user, password;
    } cases[] = {
        {"", 587, "mario", password},
        {"smtp.example.org", QVariant(), "mario", password},
        {"smtp.example.org", 587, QVariant(), password},
        {"smtp.example.org", 587, "mario", ""},
        // A password this user's key does not open is as good as none.
        {"smtp.example.org", 587, "mario", theirs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server.toString().toStdString() + " " + c.port.toString().toStdString() + " " +
                     c.user.toString().toStdString());
        storeSettings(c.server, c.port, c.user, c.password);
        box->clear();
        frmMailing* f = open();
        write(f, "studio@example.org", "Oggetto", "Testo");
        f->lstPatients->item(2)->setSelected(true);
        QString shown;
        // Queued before the click, because the settings dialog runs its own event loop inside
        // send(); the timer fires there and works the dialog. Without it, send() would wait for a
        // user.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_NE(w, nullptr);
            shown = w->objectName();
            if (shown != "frmInsSmtpConfig") {
                return;
            }
            // Completed there, and still nothing goes this time.
            for (const auto& [name, text] :
                 {std::pair{"txtServerName", "smtp.example.org"}, std::pair{"txtPorta", "2525"},
                  std::pair{"txtUsername", "anna"}, std::pair{"txtPassword", "nuova"}}) {
                // All four fields are filled, whichever one the case lacked, so the second press
                // finds complete settings.
                w->findChild<QLineEdit*>(name)->setText(text);
            }
            w->findChild<QPushButton*>("cmdAzione(1)")->click();
        });
        send(f);
        EXPECT_EQ(shown, "frmInsSmtpConfig");
        EXPECT_EQ(sender.calls, 0);
        // The selection is kept, so the user need only press again.
        EXPECT_EQ(selected(f), (std::vector<int>{2}));

        // The second press must use the values just entered in the dialog: port 2525, user anna
        // and the new password.
        send(f);
        ASSERT_EQ(sender.sent().size(), 1u);
        const RecordingSender::Sent& s = sender.sent()[0];
        EXPECT_EQ(s.to, "anna@example.org");
        EXPECT_EQ(s.server, "smtp.example.org");
        EXPECT_EQ(s.port, "2525");
        EXPECT_EQ(s.user, "anna");
        EXPECT_EQ(s.password, "nuova");
        EXPECT_EQ(box->shown().back().prompt, GetLabel(294));
        f->cmdAzione[0]->click();
        gone();
        // The next case again expects no calls after its first press.
        sender.reset();
    }
}

TEST_F(Mailing, APasswordStoredInClearIsUsedAsItIs) {
    // Stored without protect(), and the port as a number: the password must pass through unchanged
    // and the port arrive as the text "25".
    storeSettings("smtp.example.org", 25, "anna", "vecchia");
    frmMailing* f = open();
    write(f, "studio@example.org", "Oggetto", "Testo");
    f->lstPatients->item(0)->setSelected(true);
    send(f);
    ASSERT_EQ(sender.sent().size(), 1u);
    EXPECT_EQ(sender.sent()[0].password, "vecchia");
    EXPECT_EQ(sender.sent()[0].port, "25");
}

TEST_F(Mailing, WithoutPracticeOrSettingsRowsTheTextsAreEmpty) {
    // No rows at all, unlike the empty values of the earlier test: the window must still open,
    // with an empty sender, and treat the settings as incomplete.
    clinicSql("DELETE FROM tblStudio");
    clinicSql("DELETE FROM tblSmtpConfig");
    frmMailing* f = open();
    EXPECT_EQ(f->txtFrom->text(), "");
    write(f, "me@example.org", "Oggetto", "Testo");
    f->lstPatients->item(0)->setSelected(true);
    QString shown;
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        shown = w->objectName();
        if (shown == "frmInsSmtpConfig") {
            // The dialog is left by its other button, so nothing is stored; the press must then
            // end with no message sent and no box shown.
            w->findChild<QPushButton*>("cmdAzione(0)")->click();
        }
    });
    send(f);
    EXPECT_EQ(shown, "frmInsSmtpConfig");
    EXPECT_EQ(sender.calls, 0);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(Mailing, TheMailingItemOpensTheWindowModally) {
    // Registers the factory through which the menu can make the window by its name.
    registerReportWindows();
    EXPECT_TRUE(FormRegistry::hasFactory("frmMailing"));
    frmMDI mdi;
    QAction* item = mdi.menuItem("mnuMailing");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    bool modal = false;
    int rows = 0;
    // Queued first, as trigger() does not return until the modal window closes. The click on
    // cmdAzione(0) at the end is what lets it return.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        modal = w->objectName() == "frmMailing";
        rows = w->findChild<QListWidget*>("lstPatients")->count();
        w->findChild<QPushButton*>("cmdAzione(0)")->click();
    });
    item->trigger();
    EXPECT_TRUE(modal);
    // The fixture's six patients with an address, so the window opened from the menu is filled
    // just as one opened directly.
    EXPECT_EQ(rows, 6);
    gone();
    EXPECT_FALSE(FormRegistry::isLoaded<frmMailing>());
}
