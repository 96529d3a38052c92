/*
 * Drives the mail settings window with real key and mouse events on a clinic database, then reads
 * tblSmtpConfig directly to see what was stored. Most tests follow one path: put a row in place,
 * open the window, retype boxes, confirm or close, run pending deletions, then compare the rows
 * and the recorded messages. The fixture shares one message recorder per test and points the
 * configuration home at a temporary directory, where the default password key lands. The last
 * tests add a second writer: a held write lock, a second connection, or this same program started
 * as a child process in a role registered here.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/database.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "reports/frminssmtpconfig.h"
#include "reports/passwordprotection.h"
#include "reports/reportwindows.h"
#include "support/childprocess.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/filemodes.h"
#include "support/recordingmsgbox.h"
#include "support/writelock.h"

namespace {

// One row of tblSmtpConfig as raw QVariants, so a null port stays distinct from an empty one; the
// window treats the two differently.
struct Row {
    QVariant server, port, user, password;
};

// Another workstation: this program in a process of its own on the same clinic file opens the mail
// settings, types a server and confirms; "saved" on standard output when it was.
int saveSmtpServer(const QStringList& arguments) {
    // The arguments arrive in the order the parent test passes them: clinic file, configuration
    // file, scratch file, new server name.
    gConnCfg = db::openConfig(QStringLiteral("config"), arguments.at(1), arguments.at(2));
    gConn = db::openClinic(QStringLiteral("clinic"), arguments.at(0));
    gLangCode = QStringLiteral("IT");
    int result = 0;
    {
        ScopedRecordingMsgBox box;
        auto* f = FormRegistry::form<frmInsSmtpConfig>();
        f->show();
        QApplication::processEvents();
        f->txtServerName->setFocus();
        f->txtServerName->selectAll();
        QTest::keyClick(f->txtServerName, Qt::Key_Delete);
        QTest::keyClicks(f->txtServerName, arguments.at(3));
        QTest::mouseClick(f->cmdAzione[1], Qt::LeftButton);
        // No event loop is running here, so a window closed by the click would still await its
        // deferred deletion. It is carried out by hand before the registry is asked whether the
        // window is still loaded.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The exit code tells the parent what went wrong: 2 when a message was shown, 3 when the
        // window stayed loaded. A refused save does both and ends as 3, because the second check
        // overwrites the first; the message text is still on standard error.
        for (const auto& shown : box->shown()) {
            std::fprintf(stderr, "%s\n", qPrintable(shown.prompt));
            result = 2;
        }
        if (FormRegistry::isLoaded<frmInsSmtpConfig>()) {
            result = 3;
        }
    }
    if (result == 0) {
        std::printf("saved\n");
        std::fflush(stdout);
    }
    // Windows are unloaded and deleted before the connections are released, so no window outlives
    // the connection it works on.
    FormRegistry::unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    db::release(gConn);
    db::release(gConnCfg);
    return result;
}
// Registration happens while the program's statics are initialized, so a child process can find
// the role by name. The result is kept so that the test using the role can assert it first.
const bool saveSmtpServerRegistered = child::registerRole("save-smtp-server", saveSmtpServer);

// Fixture for the window's tests. Each test gets an empty configuration directory and its own
// message recorder, so a key file or a message found during a test comes from that test.
class SmtpSettings : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(config.isValid());
        // The old value is taken before it is overwritten and put back in TearDown. The
        // redirection has to stand before the default key file is first used, or the key would
        // land in the real configuration directory.
        previousConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    }
    void TearDown() override {
        // Some tests end with the window still open. It is unloaded and its deferred deletion
        // carried out before the base class tears down what lies beneath it.
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmMDI::clearMenuActions();
        qputenv("XDG_CONFIG_HOME", previousConfigHome);
        DatabaseTest::TearDown();
    }

    static void store(const Row& row) {
        // An UPDATE without a WHERE clause: it rewrites whatever rows exist and does nothing on an
        // empty table. Tests that delete the row first therefore use an INSERT of their own.
        clinicSql("UPDATE tblSmtpConfig SET smtpservername = ?, smtpport = ?, smtpusername = ?, smtppwd = ?",
                  {row.server, row.port, row.user, row.password});
    }
    static std::vector<Row> rows() {
        std::vector<Row> out;
        // Ordering by the id gives a fixed row order, so index 0 and whole-list comparisons mean
        // the same thing on each call.
        QSqlQuery q = clinicSql(
            "SELECT smtpservername, smtpport, smtpusername, smtppwd FROM tblSmtpConfig ORDER BY "
            "smtpconfig_id");
        while (q.next()) {
            out.push_back({q.value(0), q.value(1), q.value(2), q.value(3)});
        }
        return out;
    }
    // Each row as "server|port|user|password", the password as stored or with its protection removed.
    static QStringList storedRows(bool revealed = false) {
        QStringList out;
        for (const Row& r : rows()) {
            const QString password = db::text(r.password);
            // A password that cannot be revealed becomes "?", so a row reads
            // "b.example.org|25|mario|?" and the comparison fails with a readable difference.
            out << QStringList{db::text(r.server), db::text(r.port), db::text(r.user),
                               revealed ? PasswordProtection().reveal(password).value_or("?") : password}
                       .join('|');
        }
        return out;
    }
    static frmInsSmtpConfig* open() {
        auto* f = FormRegistry::form<frmInsSmtpConfig>();
        f->show();
        QApplication::processEvents();
        return f;
    }
    static void retype(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        // Deleting the selection first makes this a replacement. With an empty text nothing more
        // is typed and the box stays empty, which is how the tests clear a box.
        QTest::keyClick(box, Qt::Key_Delete);
        // Key events exist for ASCII only; other letters arrive as an input method gives them.
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            QTest::keyClicks(box, text);
        } else {
            // Inserting at the cursor still respects the box's length limit and validator, as
            // typing would, whereas setText would bypass the validator.
            box->insert(text);
        }
    }
    // Button 1 is the one that saves; button 0 closes the window without saving.
    static void confirm(frmInsSmtpConfig* f) { QTest::mouseClick(f->cmdAzione[1], Qt::LeftButton); }
    // Call this after closing a window and before testing its QPointer or opening the next one.
    // After a refused confirm it has a second use: a window wrongly scheduled for deletion would
    // disappear here and be noticed.
    static void gone() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    static QString focusName(QWidget* window) {
        // QWidget::focusWidget gives the child that last received focus within the window, so the
        // answer does not depend on the window being the active one on the desktop.
        return window->focusWidget() ? window->focusWidget()->objectName() : QString();
    }
    // Builds the expected message of a failed check from the box's own caption and label 169. With
    // Italian labels, invalid(289) is "Porta", a space and the text of label 169.
    static QString invalid(int label) { return GetLabel(label) + " " + GetLabel(169); }

    QTemporaryDir config;
    QByteArray previousConfigHome;
    ScopedRecordingMsgBox box;
    ScopedLocale locale{dotLocale()};
};

}  // namespace

TEST_F(SmtpSettings, CaptionsAndBoxesInEitherLanguage) {
    for (const char* code : {"IT", "EN"}) {
        SCOPED_TRACE(code);
        // The language is set before the window opens, and the expected captions are looked up
        // while it is still in force. The window is closed at the end of each pass so that the
        // next language gets a new one.
        gLangCode = code;
        QPointer<frmInsSmtpConfig> f = open();
        EXPECT_EQ(f->windowTitle(), GetLabel(288));
        EXPECT_EQ(f->Frame3->title(), GetLabel(288));
        EXPECT_EQ(f->lblServerName->text(), GetLabel(287));
        EXPECT_EQ(f->lblPorta->text(), GetLabel(289));
        EXPECT_EQ(f->lblUsername->text(), GetLabel(167));
        EXPECT_EQ(f->lblPassword->text(), GetLabel(168));
        EXPECT_EQ(f->cmdAzione[0]->text(), GetLabel(46));
        EXPECT_EQ(f->cmdAzione[1]->text(), GetLabel(47));
        for (QLineEdit* b : {f->txtServerName, f->txtPorta, f->txtUsername, f->txtPassword}) {
            EXPECT_EQ(b->maxLength(), 50) << b->objectName().toStdString();
        }
        EXPECT_EQ(f->txtPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(f->txtServerName->echoMode(), QLineEdit::Normal);
        f->cmdAzione[0]->click();
        gone();
        EXPECT_TRUE(f.isNull());
    }
    // The loop leaves English in force. These literal texts prove that the lookup really changes
    // with the language; the comparisons above would also pass if GetLabel gave the same text for
    // both.
    EXPECT_EQ(GetLabel(287), "Server name");
    gLangCode = "IT";
    EXPECT_EQ(GetLabel(287), "Nome Server");
    EXPECT_EQ(GetLabel(289), "Porta");
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(SmtpSettings, LoadShowsTheStoredRowWithANullPortAs25) {
    const QString protectedPassword = PasswordProtection().protect("segreto");
    const QVariant null;
    // Each case pairs a stored row with the texts expected in the four boxes. A null port is shown
    // as "25", an empty port stays empty and 587 is shown as "587"; null texts come out as empty
    // boxes.
    const struct {
        Row stored;
        const char *server, *port, *user, *password;
    } cases[] = {
        {{"smtp.example.org", null, "mario", protectedPassword},
         "smtp.example.org",
         "25",
         "mario",
         "segreto"},
        {{"smtp.example.org", "", "mario", protectedPassword}, "smtp.example.org", "", "mario", "segreto"},
        {{"smtp.example.org", 587, "mario", protectedPassword},
         "smtp.example.org",
         "587",
         "mario",
         "segreto"},
        {{null, 465, null, null}, "", "465", "", ""},
        // Stored in clear by an earlier version: used as it is.
        {{"mail.example.org", 25, "anna", "vecchia"}, "mail.example.org", "25", "anna", "vecchia"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.password);
        store(c.stored);
        frmInsSmtpConfig* f = open();
        EXPECT_EQ(f->txtServerName->text(), c.server);
        EXPECT_EQ(f->txtPorta->text(), c.port);
        EXPECT_EQ(f->txtUsername->text(), c.user);
        EXPECT_EQ(f->txtPassword->text(), c.password);
        f->cmdAzione[0]->click();
        gone();
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(SmtpSettings, ConfirmStoresAllFourWithThePasswordProtectedUnderAPrivateKey) {
    frmInsSmtpConfig* f = open();
    retype(f->txtServerName, "smtp.example.org");
    retype(f->txtPorta, "2525");
    retype(f->txtUsername, "mario.rossi");
    // The accented letters take the insert path of retype and check that non-ASCII text survives
    // protection, storage and revealing.
    retype(f->txtPassword, "pàss wörd");
    // A QPointer turns null when its object is destroyed, so it can be tested after the window is
    // gone, when the plain pointer must no longer be used.
    QPointer<frmInsSmtpConfig> window = f;
    confirm(f);
    gone();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(box->shown().empty());

    const std::vector<Row> stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(db::text(stored[0].server), "smtp.example.org");
    EXPECT_EQ(db::text(stored[0].port), "2525");
    EXPECT_EQ(db::text(stored[0].user), "mario.rossi");
    const QString password = db::text(stored[0].password);
    EXPECT_TRUE(password.startsWith("enc1:")) << password.toStdString();
    EXPECT_FALSE(password.contains("pàss"));
    EXPECT_EQ(PasswordProtection().reveal(password), "pàss wörd");
    const QString key = PasswordProtection::defaultKeyFile();
    EXPECT_TRUE(key.startsWith(config.path() + "/"));
    // Mode 600 lets the owner read and write the key file and gives group and others no access.
    EXPECT_EQ(modeOf(key), "600");
    // The key stays out of the database.
    QFile clinic(clinicFile());
    ASSERT_TRUE(clinic.open(QIODevice::ReadOnly));
    QFile keyFile(key);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    // The search covers the raw bytes of the whole clinic file, so a key copied into any table
    // would be found.
    EXPECT_FALSE(clinic.readAll().contains(keyFile.readAll()));

    // Opened again, the window shows what was typed.
    f = open();
    EXPECT_EQ(f->txtPassword->text(), "pàss wörd");
    EXPECT_EQ(f->txtPorta->text(), "2525");
}

TEST_F(SmtpSettings, APasswordStoredInClearIsStoredProtectedOnConfirm) {
    store({"mail.example.org", 25, "anna", "vecchia"});
    frmInsSmtpConfig* f = open();
    EXPECT_EQ(f->txtPassword->text(), "vecchia");
    EXPECT_EQ(f->txtPassword->echoMode(), QLineEdit::Password);
    // Nothing was retyped: confirming an untouched window is enough to replace the clear text with
    // its protected form.
    confirm(f);
    gone();
    const QString password = db::text(rows()[0].password);
    EXPECT_TRUE(password.startsWith("enc1:"));
    EXPECT_EQ(PasswordProtection().reveal(password), "vecchia");
    EXPECT_EQ(db::text(rows()[0].server), "mail.example.org");
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(SmtpSettings, APasswordUnderAnotherKeyGivesAMessageAndAnEmptyBox) {
    QTemporaryDir elsewhere;
    const QString theirs = PasswordProtection(elsewhere.filePath("their.key")).protect("segreto");
    // The result is dropped on purpose. The call makes sure a default key exists, so the window
    // meets a password protected under a different key and not merely a missing key file.
    PasswordProtection().protect("mine");
    store({"smtp.example.org", 587, "mario", theirs});
    frmInsSmtpConfig* f = open();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1605));
    EXPECT_EQ(box->shown()[0].title, GetLabel(12));
    EXPECT_EQ(f->txtPassword->text(), "");
    EXPECT_EQ(f->txtServerName->text(), "smtp.example.org");
    EXPECT_EQ(f->txtPorta->text(), "587");
    EXPECT_EQ(f->txtUsername->text(), "mario");
    // Nothing is written back until a password is typed.
    confirm(f);
    // The last message is examined because the one shown on opening is still recorded. The empty
    // password box now fails the ordinary check for label 168, which stops the save before the
    // unreadable password could be overwritten.
    EXPECT_EQ(box->shown().back().prompt, invalid(168));
    EXPECT_EQ(db::text(rows()[0].password), theirs);
}

TEST_F(SmtpSettings, ChecksRunInOrderAndPutTheFocusIntoTheFailingBox) {
    store({"old.example.org", 25, "old", "vecchia"});
    // Several boxes are wrong at once in some cases, to pin down the order: server, port, user,
    // password. With all four empty, label 287 alone is reported; with port "abc" and no user or
    // password, label 289 is.
    const struct {
        const char *server, *port, *user, *password;
        int label;
        const char* focus;
    } cases[] = {
        {"", "", "", "", 287, "txtServerName"},
        {"", "abc", "mario", "segreto", 287, "txtServerName"},
        {"smtp.example.org", "abc", "", "", 289, "txtPorta"},
        {"smtp.example.org", "", "mario", "segreto", 289, "txtPorta"},
        {"smtp.example.org", "25x", "mario", "segreto", 289, "txtPorta"},
        {"smtp.example.org", "587", "", "", 167, "txtUsername"},
        {"smtp.example.org", "587", "mario", "", 168, "txtPassword"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        box->clear();
        frmInsSmtpConfig* f = open();
        retype(f->txtServerName, c.server);
        retype(f->txtPorta, c.port);
        retype(f->txtUsername, c.user);
        retype(f->txtPassword, c.password);
        // retype leaves the focus in the password box. Moving it to the button first means a
        // failing check has to set the focus itself; otherwise the last case would pass even if it
        // did not.
        f->cmdAzione[1]->setFocus();
        confirm(f);
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, invalid(c.label));
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        EXPECT_EQ(focusName(f), c.focus);
        EXPECT_TRUE(f->isVisible());
        f->cmdAzione[0]->click();
        gone();
    }
    const std::vector<Row> stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(db::text(stored[0].server), "old.example.org");
    EXPECT_EQ(db::text(stored[0].password), "vecchia");
}

TEST_F(SmtpSettings, AnyNumberPassesAsThePort) {
    // The port has to be a number and nothing more: surrounding blanks, 99999, which is above the
    // highest TCP port 65535, and the fraction 2.5 are all accepted.
    for (const char* port : {"25", " 465 ", "99999", "2.5"}) {
        SCOPED_TRACE(port);
        frmInsSmtpConfig* f = open();
        retype(f->txtServerName, "smtp.example.org");
        retype(f->txtPorta, port);
        retype(f->txtUsername, "mario");
        retype(f->txtPassword, "segreto");
        confirm(f);
        gone();
        EXPECT_FALSE(FormRegistry::isLoaded<frmInsSmtpConfig>());
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(SmtpSettings, CancelEscapeAndTheCloseBoxLeaveTheRowAsItWas) {
    // The null port is displayed as 25, so the row also shows whether closing writes that
    // displayed default back; the port must still be null afterwards.
    store({"old.example.org", QVariant(), "old", "vecchia"});
    const std::function<void(frmInsSmtpConfig*)> closings[] = {
        [](frmInsSmtpConfig* f) { f->cmdAzione[0]->click(); },
        [](frmInsSmtpConfig* f) { QTest::keyClick(f, Qt::Key_Escape); },
        [](frmInsSmtpConfig* f) { f->close(); },
    };
    for (const auto& close : closings) {
        QPointer<frmInsSmtpConfig> f = open();
        retype(f->txtServerName, "new.example.org");
        retype(f->txtPorta, "587");
        retype(f->txtUsername, "new");
        retype(f->txtPassword, "nuova");
        close(f);
        gone();
        EXPECT_TRUE(f.isNull());
        const std::vector<Row> stored = rows();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(db::text(stored[0].server), "old.example.org");
        EXPECT_TRUE(stored[0].port.isNull());
        EXPECT_EQ(db::text(stored[0].user), "old");
        EXPECT_EQ(db::text(stored[0].password), "vecchia");
    }
    EXPECT_TRUE(box->shown().empty());
    // Neither opening the window on a clear password nor abandoning the typed one creates a key
    // file.
    EXPECT_EQ(modeOf(PasswordProtection::defaultKeyFile()), "missing");
}

TEST_F(SmtpSettings, WithoutARowTheBoxesAreEmptyAndConfirmAddsIt) {
    clinicSql("DELETE FROM tblSmtpConfig");
    frmInsSmtpConfig* f = open();
    // Without a row the port box is empty too; the default 25 belongs to a stored row whose port
    // is null.
    for (QLineEdit* b : {f->txtServerName, f->txtPorta, f->txtUsername, f->txtPassword}) {
        EXPECT_EQ(b->text(), "") << b->objectName().toStdString();
    }
    retype(f->txtServerName, "smtp.example.org");
    retype(f->txtPorta, "587");
    retype(f->txtUsername, "mario");
    retype(f->txtPassword, "segreto");
    confirm(f);
    gone();
    std::vector<Row> stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(db::text(stored[0].server), "smtp.example.org");
    EXPECT_EQ(PasswordProtection().reveal(db::text(stored[0].password)), "segreto");

    // The next save updates that row and adds none.
    f = open();
    retype(f->txtUsername, "anna");
    confirm(f);
    gone();
    stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(db::text(stored[0].user), "anna");
    EXPECT_TRUE(box->shown().empty());
}

// Another instance's save in progress: Confirm stops with the window's own label and the engine's cause,
// writes nothing and keeps the window open as typed; once the lock is gone the same Confirm saves.
TEST_F(SmtpSettings, AnotherInstancesSaveStopsTheConfirmWithTheSettingsKept) {
    // Both starting points are tried because Confirm has to change the existing row in one and add
    // a row in the other, and the lock must stop either.
    for (const bool withRow : {true, false}) {
        SCOPED_TRACE(withRow ? "a stored row" : "no row");
        clinicSql("DELETE FROM tblSmtpConfig");
        if (withRow) {
            clinicSql(
                "INSERT INTO tblSmtpConfig (smtpservername, smtpport, smtpusername, smtppwd) "
                "VALUES ('old.example.org', '25', 'old', 'vecchia')");
        }
        const QStringList before = storedRows();
        QPointer<frmInsSmtpConfig> f = open();
        retype(f->txtServerName, "new.example.org");
        retype(f->txtPorta, "587");
        retype(f->txtUsername, "nuovo");
        retype(f->txtPassword, "nuova");
        box->clear();
        {
            ScopedWriteLock other(gConn, clinicFile());
            // Without this check a lock that was not obtained would let the confirm save, and the
            // failures below would point at the window. The lock ends with the block, so the
            // second confirm further down can write.
            ASSERT_TRUE(other.locked());
            confirm(f);
            gone();
        }
        ASSERT_EQ(box->shown().size(), 1u);
        const QString prompt = box->shown()[0].prompt;
        EXPECT_TRUE(prompt.startsWith(GetLabel(1609) + " ")) << prompt.toStdString();
        EXPECT_TRUE(prompt.contains("locked")) << prompt.toStdString();
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        ASSERT_FALSE(f.isNull());
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->txtServerName->text(), "new.example.org");
        EXPECT_EQ(f->txtPorta->text(), "587");
        EXPECT_EQ(f->txtUsername->text(), "nuovo");
        EXPECT_EQ(f->txtPassword->text(), "nuova");
        EXPECT_EQ(storedRows(), before);

        box->clear();
        // Nothing is typed again between the two attempts, so this save also proves that the
        // refused one left the window's contents usable.
        confirm(f);
        gone();
        EXPECT_TRUE(f.isNull());
        EXPECT_TRUE(box->shown().empty());
        const std::vector<Row> saved = rows();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(db::text(saved[0].server), "new.example.org");
        EXPECT_EQ(PasswordProtection().reveal(db::text(saved[0].password)), "nuova");
    }
}

TEST_F(SmtpSettings, TheSmtpItemOpensTheWindowModally) {
    registerReportWindows();
    EXPECT_TRUE(FormRegistry::hasFactory("frmInsSmtpConfig"));
    store({"smtp.example.org", 587, "mario", "vecchia"});
    frmMDI mdi;
    QAction* item = mdi.menuItem("mnuSmtp");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    bool modal = false;
    QString shown;
    // Triggering the item does not return until the modal window closes, so the inspection is
    // queued beforehand and runs inside the modal event loop. Its click on button 0 ends that
    // loop; the findings are carried out through the captured variables.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        modal = w->objectName() == "frmInsSmtpConfig";
        shown = w->findChild<QLineEdit*>("txtServerName")->text();
        w->findChild<QPushButton*>("cmdAzione(0)")->click();
    });
    item->trigger();
    EXPECT_TRUE(modal);
    EXPECT_EQ(shown, "smtp.example.org");
    gone();
    EXPECT_FALSE(FormRegistry::isLoaded<frmInsSmtpConfig>());
}

namespace {

// Another workstation's write: a connection of its own on the same file.
void writeAsAnotherWorkstation(const QString& file, const QString& sql) {
    // The connection has a name of its own, so gConn stays open and untouched. It is released at
    // once, leaving the later confirm to meet changed data and not a lock.
    QSqlDatabase other = db::openClinic(QStringLiteral("test:other-workstation"), file);
    db::exec(other, sql);
    db::release(other);
}

}  // namespace

// The settings changed by another workstation while the window was open: Confirm writes nothing, says so
// and keeps what was typed, so a later save never reverts the other's settings unseen.
TEST_F(SmtpSettings, SettingsChangedMeanwhileAreNeitherRevertedNorLost) {
    // The expected rows are exactly what the other writer left. In the second case the password
    // alone differs, so comparing just server, port and user would miss the change. In the third
    // the window opened on an empty table, where a blind insert would leave two rows.
    const struct {
        const char* name;
        bool rowAtOpen;
        const char* otherWrite;
        QStringList after;
    } cases[] = {
        {"the server",
         true,
         "UPDATE tblSmtpConfig SET smtpservername = 'b.example.org'",
         {"b.example.org|25|old|vecchia"}},
        {"the password only",
         true,
         "UPDATE tblSmtpConfig SET smtppwd = 'altra'",
         {"old.example.org|25|old|altra"}},
        {"a row stored after the window found none",
         false,
         "INSERT INTO tblSmtpConfig (smtpservername, smtpport, smtpusername, smtppwd) "
         "VALUES ('b.example.org', '465', 'b', 'bpass')",
         {"b.example.org|465|b|bpass"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clinicSql("DELETE FROM tblSmtpConfig");
        if (c.rowAtOpen) {
            clinicSql(
                "INSERT INTO tblSmtpConfig (smtpservername, smtpport, smtpusername, smtppwd) "
                "VALUES ('old.example.org', '25', 'old', 'vecchia')");
        }
        QPointer<frmInsSmtpConfig> f = open();
        retype(f->txtServerName, "a.example.org");
        retype(f->txtPorta, "587");
        retype(f->txtUsername, "a");
        retype(f->txtPassword, "apass");
        // The write comes after the window has read its row and before the confirm; done earlier,
        // the window would simply load the new values and there would be no conflict.
        writeAsAnotherWorkstation(clinicFile(), c.otherWrite);
        box->clear();
        confirm(f);
        gone();

        // Every case is tried, whichever fails.
        EXPECT_EQ(box->shown().size(), 1u);
        // The first message is read only if there is one, so a case without a message fails its
        // comparison and the loop goes on to the next.
        EXPECT_EQ(box->shown().empty() ? QString() : box->shown()[0].prompt,
                  GetLabel(1609) + " " + GetLabel(2101));
        EXPECT_EQ(box->shown().empty() ? 0 : box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_EQ(storedRows(), c.after);
        if (f.isNull()) {
            ADD_FAILURE() << "the window closed";
            continue;
        }
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->txtServerName->text(), "a.example.org");
        EXPECT_EQ(f->txtPorta->text(), "587");
        EXPECT_EQ(f->txtUsername->text(), "a");
        EXPECT_EQ(f->txtPassword->text(), "apass");
        f->cmdAzione[0]->click();
        gone();
    }
}

// Two instances of the program on one clinic file, each with the real window: the other one saves a new
// server while this one has the settings open. This Confirm is refused with the other's server kept;
// opened again, the window shows that server, and the change typed again is saved beside it.
TEST_F(SmtpSettings, AnotherInstancesSavedSettingsAreNotRevertedByALaterConfirm) {
    ASSERT_TRUE(saveSmtpServerRegistered);
    store({"old.example.org", "25", "mario", PasswordProtection().protect("segreto")});
    QPointer<frmInsSmtpConfig> f = open();
    // This edit is pending while the other process saves, so the window still holds the row as it
    // was before that save.
    retype(f->txtUsername, "anna");

    auto other = child::start(QStringLiteral("save-smtp-server"),
                              {clinicFile(), configFile(), scratchFile(), "b.example.org"});
    ASSERT_TRUE(other->waitForFinished(60000));
    // A nonzero code is the result of saveSmtpServer, and the child's captured output is printed
    // with the failure to show the message it met.
    ASSERT_EQ(other->exitCode(), 0) << child::outputOf(*other);
    // The passwords are compared revealed, with this process's key. The other process changed the
    // server alone, so "segreto" must have come through its load and save intact.
    ASSERT_EQ(storedRows(true), QStringList{"b.example.org|25|mario|segreto"});

    confirm(f);
    gone();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1609) + " " + GetLabel(2101));
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(f->txtUsername->text(), "anna");
    // The refused window is not reloaded behind the user's back: it keeps the old server beside
    // the typed user name.
    EXPECT_EQ(f->txtServerName->text(), "old.example.org");
    EXPECT_EQ(storedRows(true), QStringList{"b.example.org|25|mario|segreto"});

    box->clear();
    // Closing and reopening makes the window read the current row, which is what allows the next
    // confirm to pass.
    f->cmdAzione[0]->click();
    gone();
    f = open();
    EXPECT_EQ(f->txtServerName->text(), "b.example.org");
    EXPECT_EQ(f->txtPassword->text(), "segreto");
    retype(f->txtUsername, "anna");
    confirm(f);
    gone();
    EXPECT_TRUE(f.isNull());
    EXPECT_TRUE(box->shown().empty());
    // The final row joins both changes: "b.example.org" from the other process and "anna" from
    // this one, with the port and password that neither changed.
    EXPECT_EQ(storedRows(true), QStringList{"b.example.org|25|anna|segreto"});
}
