/*
 * Drives the sign-in window through simulated keys, clicks and closes against a small users table,
 * and checks what it leaves behind: prompts, focus, the current user, the stored passwords and
 * which windows exist. Each sign-in goes from the login form to a checking thread and back as a
 * verdict, so tests confirm, wait with settle(), then flush deferred deletions before looking at
 * the result. The SignIn fixture rebuilds the program's globals and the table, and its main window
 * is an empty widget. SignInToTheList opens the real one and holds the checking thread with two
 * semaphores, so that the state between Enter and verdict can be observed.
 */
#include <gtest/gtest.h>

#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <semaphore>
#include <string>
#include <utility>
#include <vector>

#include "core/capp.h"
#include "core/database.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "records/cuser.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"
#include "records/passwords.h"
#include "records/recordwindows.h"
#include "support/databasefixture.h"
#include "support/heldnames.h"
#include "support/recordingmsgbox.h"

namespace {

// Refusal texts, compared literally. An empty name gives the first, an empty password the second.
// An unknown name and a wrong password share the third, so the prompt does not tell which of the
// two was wrong. The last is for a matching row whose enabled value is 0, negative or Null.
const QString kUserMessage = QStringLiteral("Nome utente non valido");
const QString kPasswordMessage = QStringLiteral("Password non valido");
const QString kNoMatchMessage = QStringLiteral("Nome utente & Password non valido");
const QString kDisabledMessage = QStringLiteral("Stato utente non valido");

// The columns are QVariant rather than QString or int so that a row can hold a database Null, as
// Gialli's password and Grigi's enabled do.
struct UserRow {
    int id;
    QVariant username, password, fullname, enabled;
};

// Rossi's password as the user editor stores it; derived once, it is slow on purpose.
const QString& rossiRecord() {
    // Being static also keeps the string the same on each call: refused cases compare Rossi's row
    // with it after it was inserted from an earlier call.
    static const QString stored = HashPassword(QStringLiteral("Segreto1"));
    return stored;
}

// Each row serves a case of the tests: Rossi has a password record, the others plain text or Null.
// Neri and NERI differ only in letter case, in name and password, so one sign-in matches both.
// Enabled takes the values 1, 0, 2, -1 and Null. A changed row has to be checked against the case
// table of TypedUserNameAndPassword.
std::vector<UserRow> users() {
    const QVariant null;
    return {
        {1, "Rossi", rossiRecord(), "Mario Rossi", 1},
        {2, "Bianchi", "Occhio", "Anna Bianchi", 1},
        {3, "Verdi", "Chiave", "Luca Verdi", 0},
        {4, "Neri", "Doppio", "Primo Neri", 1},
        {5, "NERI", "doppio", "Secondo Neri", 2},
        {6, "Gialli", null, "Gino Gialli", 1},
        {7, "Grigi", "Nullo", null, null},
        {8, "Spazi", "   ", null, 1},
        {9, "Rosa", "Meno", "Rita Rosa", -1},
    };
}

// Reads the row back through the database rather than through the window, so it shows what a
// sign-in really wrote. A missing user gives an empty string.
QString storedPassword(int id) {
    QSqlQuery q =
        DatabaseTest::clinicSql(QStringLiteral("SELECT password FROM tblUsers WHERE user_id = ?"), {id});
    return q.next() ? db::text(q.value(0)) : QString();
}

// Needs the widget to be both top-level and visible: a main window that has been built but is
// still hidden does not count.
bool mainWindowShown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmMDI") && w->isVisible()) {
            return true;
        }
    }
    return false;
}

// The window's own focus widget is the child that has, or would get, the focus when the window is
// active, so the answer does not depend on the window being active at that moment. Without one the
// name is empty.
QString focusName(QWidget* window) {
    return window->focusWidget() ? window->focusWidget()->objectName() : QString();
}

// Keys go where the focus is, as they do for a person at the keyboard.
void type(QWidget* window, const QString& text) {
    // The window must have a focus widget by now; showLogin() sees to that by waiting for the
    // window to become active.
    QTest::keyClicks(window->focusWidget(), text);
}
void press(QWidget* window, Qt::Key key) {
    QTest::keyClick(window->focusWidget(), key);
}

// Carries out pending deleteLater() calls at once. Without it a closed window could still exist
// when a test checks its QPointer or searches the living widgets.
void dropUnloadedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The password is checked on a thread of its own: the answer to a confirmed sign-in comes once it is known.
void settle(QPointer<frmLogin> login) {
    // The wait keeps the event loop running, which lets the verdict reach the window. An accepted
    // sign-in may delete the window meanwhile, so a null pointer counts as finished too. Running
    // out of the 60 seconds fails the test but does not stop it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !login || !login->checking(); }, 60000));
}

class SignIn : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal assertion in the base SetUp() returns only from that function, so it has to be
        // asked for here before the database is used.
        if (HasFatalFailure()) {
            return;
        }
        // A bare widget with the right object name is enough for mainWindowShown(), and keeps
        // these tests free of the patient list.
        FormRegistry::registerFactory(QStringLiteral("frmMDI"), [] {
            auto* main = new QWidget();
            main->setObjectName(QStringLiteral("frmMDI"));
            return main;
        });
        registerRecordWindows();
        startProgram();
    }

    void TearDown() override {
        // Windows go first, including those waiting for deletion, then the user and the
        // application object, and the database last, the reverse of how startProgram() and the
        // base fixture set them up.
        FormRegistry::unloadAll();
        dropUnloadedWindows();
        gUser.reset();
        gApp.reset();
        DatabaseTest::TearDown();
    }

    // What the start procedure leaves for the sign-in: both connections, the application object, an empty
    // current user, the users table.
    void startProgram() {
        // Also called at the start of each table case, so it has to cope with whatever the case
        // before left: a main window still open, or everything closed.
        FormRegistry::unloadAll();
        dropUnloadedWindows();
        // The connections are kept from case to case and opened again only after a test has ended
        // the program, which leaves both invalid.
        if (!gConn.isValid()) {
            gConn = db::openClinic(QStringLiteral("clinic"), clinicFile());
        }
        if (!gConnCfg.isValid()) {
            gConnCfg = db::openConfig(QStringLiteral("config"), configFile(), scratchFile());
        }
        gApp = std::make_unique<CApp>(file(QString()), QStringLiteral("veltrix"));
        gUser.reset(new CUser());
        // The rows are written anew because an accepted sign-in replaces a plain password by a
        // record; the next case must find the plain text again.
        clinicSql(QStringLiteral("DELETE FROM tblUsers"));
        for (const UserRow& u : users()) {
            clinicSql(
                QStringLiteral("INSERT INTO tblUsers (user_id, username, password, fullname, userenabled, "
                               "usertype_id) VALUES (?, ?, ?, ?, ?, 2)"),
                {u.id, u.username, u.password, u.fullname, u.enabled});
        }
    }

    frmLogin* showLogin() {
        auto* login = qobject_cast<frmLogin*>(FormRegistry::byName(QStringLiteral("frmLogin")));
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded here and the caller stops on the null pointer.
        if (!login) {
            ADD_FAILURE() << "frmLogin is not registered";
            return nullptr;
        }
        login->show();
        // The keys of type() and press() depend on the focus, so the window is made active and
        // waited for before it is handed out.
        QApplication::setActiveWindow(login);
        EXPECT_TRUE(QTest::qWaitForWindowActive(login));
        return login;
    }

    // As a member it is in place before SetUp() and outlives TearDown(), so prompts raised while
    // windows are being unloaded are covered as well.
    ScopedRecordingMsgBox msgBox;
};

// Returns the prompts in the order shown, and on the way checks that each came with the OK button,
// the information icon and the title of the sign-in.
std::vector<QString> promptsShown(RecordingMsgBox& box) {
    std::vector<QString> prompts;
    for (const auto& shown : box.shown()) {
        EXPECT_EQ(shown.buttons, vbmsg::vbOKOnly | vbmsg::vbInformation) << shown.prompt.toStdString();
        EXPECT_EQ(shown.title, QStringLiteral("Accesso")) << shown.prompt.toStdString();
        prompts.push_back(shown.prompt);
    }
    return prompts;
}

}  // namespace

TEST_F(SignIn, WindowOpensOnTheUserNameWithItsCaptions) {
    frmLogin* login = showLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->objectName(), "frmLogin");
    // VELTRIX_VERSION has to be a string literal macro: the pieces are joined at compile time.
    EXPECT_EQ(login->windowTitle(), QStringLiteral("Veltrix (Ver. " VELTRIX_VERSION ")"));
    EXPECT_FALSE(login->isModal());
    EXPECT_EQ(login->lblUsername->text(), "Nome utente");
    EXPECT_EQ(login->lblPassword->text(), "Password");
    EXPECT_EQ(login->cmdAzione[0]->text(), "Annulla");
    EXPECT_EQ(login->cmdAzione[1]->text(), "Conferma");
    // The parentheses belong to the object name. focusName() returns the same name when the
    // confirm button has the focus, which the case table below relies on.
    EXPECT_EQ(login->findChild<QPushButton*>("cmdAzione(1)"), login->cmdAzione[1]);
    EXPECT_EQ(focusName(login), "txtUsername");

    // Ten characters more than either box takes: of the 60 typed, the first 50 must stay and the
    // rest be dropped.
    const QString sixty(60, QLatin1Char('a'));
    type(login, sixty);
    press(login, Qt::Key_Return);
    EXPECT_EQ(focusName(login), "txtPwd");
    type(login, sixty);
    EXPECT_EQ(login->txtUsername->text(), sixty.left(50));
    EXPECT_EQ(login->txtPwd->text(), sixty.left(50));
    EXPECT_EQ(login->txtPwd->echoMode(), QLineEdit::Password);
    // The displayed text must differ from the real one, which shows that the characters are masked
    // and not just that the mode is set.
    EXPECT_NE(login->txtPwd->displayText(), login->txtPwd->text());

    // Shown again, it starts from the user name again.
    login->hide();
    login->show();
    EXPECT_EQ(focusName(login), "txtUsername");
    EXPECT_TRUE(msgBox->shown().empty());
}

TEST_F(SignIn, TypedUserNameAndPassword) {
    // Three ways to press on: Enter in the password box, a click on the confirm button, or Enter
    // back in the user name with both boxes filled, which must only move the focus.
    enum class Confirm { EnterInPassword, Button, EnterInUserNameAfterBoth };
    // One row per sign-in. With "rOSSI" and "sEGRETO1" user 1 is accepted, since letter case does
    // not count. With "neri" and "DOPPIO" rows 4 and 5 both match, and 5 is expected. The name
    // with quotes must be compared as plain text and simply match nobody.
    const struct {
        const char* what;
        QString user, pwd;
        Confirm how;
        // The exact list of prompts, in order; empty for accepted sign-ins and for the Enter that
        // confirms nothing.
        std::vector<QString> messages;
        // While the window stays open: where the focus is.
        QString focus;
        // 0: refused.
        int id;
        QString fullName;
        int enabled;
    } cases[] = {
        {"both empty: the user name is asked first",
         "",
         "",
         Confirm::EnterInPassword,
         {kUserMessage},
         "txtUsername",
         0,
         "",
         0},
        {"empty user name", "", "Segreto1", Confirm::Button, {kUserMessage}, "txtUsername", 0, "", 0},
        {"empty password", "Rossi", "", Confirm::EnterInPassword, {kPasswordMessage}, "txtPwd", 0, "", 0},
        {"blanks are not empty",
         "   ",
         "   ",
         Confirm::EnterInPassword,
         {kNoMatchMessage},
         "txtPwd",
         0,
         "",
         0},
        {"wrong password", "Rossi", "Segreto2", Confirm::Button, {kNoMatchMessage}, "cmdAzione(1)", 0, "", 0},
        {"unknown user",
         "Russo",
         "Segreto1",
         Confirm::EnterInPassword,
         {kNoMatchMessage},
         "txtPwd",
         0,
         "",
         0},
        {"quote in the user name",
         "x' OR '1'='1",
         "Occhio",
         Confirm::EnterInPassword,
         {kNoMatchMessage},
         "txtPwd",
         0,
         "",
         0},
        {"no stored password",
         "Gialli",
         "x",
         Confirm::EnterInPassword,
         {kNoMatchMessage},
         "txtPwd",
         0,
         "",
         0},
        {"disabled", "Verdi", "Chiave", Confirm::EnterInPassword, {kDisabledMessage}, "txtPwd", 0, "", 0},
        {"enabled is Null", "Grigi", "Nullo", Confirm::Button, {kDisabledMessage}, "cmdAzione(1)", 0, "", 0},
        {"enabled is negative",
         "Rosa",
         "Meno",
         Confirm::EnterInPassword,
         {kDisabledMessage},
         "txtPwd",
         0,
         "",
         0},
        {"Enter in the user name never confirms",
         "Rossi",
         "Segreto1",
         Confirm::EnterInUserNameAfterBoth,
         {},
         "txtPwd",
         0,
         "",
         0},
        {"other letter case", "rOSSI", "sEGRETO1", Confirm::EnterInPassword, {}, "", 1, "Mario Rossi", 1},
        {"plain stored password", "bianchi", "OCCHIO", Confirm::Button, {}, "", 2, "Anna Bianchi", 1},
        {"blanks as the password", "Spazi", "   ", Confirm::EnterInPassword, {}, "", 8, "", 1},
        {"two matching rows: the last wins",
         "neri",
         "DOPPIO",
         Confirm::EnterInPassword,
         {},
         "",
         5,
         "Secondo Neri",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startProgram();
        msgBox->clear();
        frmLogin* login = showLogin();
        ASSERT_TRUE(login);
        // An accepted sign-in deletes the window, after which the raw pointer dangles; only this
        // one can tell whether it is still there.
        QPointer<frmLogin> window(login);

        type(login, c.user);
        press(login, Qt::Key_Return);
        // Holds for an empty user name too: no keys are sent, and Enter still moves on without a
        // prompt. The name is judged only on confirming.
        ASSERT_EQ(focusName(login), "txtPwd");
        type(login, c.pwd);
        switch (c.how) {
            case Confirm::EnterInPassword:
                press(login, Qt::Key_Return);
                break;
            case Confirm::Button:
                QTest::mouseClick(login->cmdAzione[1], Qt::LeftButton);
                break;
            case Confirm::EnterInUserNameAfterBoth:
                // The focus is in the password box at this point, so the click is needed to bring
                // it back before Enter is pressed.
                QTest::mouseClick(login->txtUsername, Qt::LeftButton);
                ASSERT_EQ(focusName(login), "txtUsername");
                press(login, Qt::Key_Return);
                break;
        }
        settle(window);
        dropUnloadedWindows();

        EXPECT_EQ(promptsShown(*msgBox), c.messages);
        ASSERT_TRUE(gUser);
        // No row has the id 0, and a current user nobody has signed in as reports 0 as well, so it
        // can stand for a refusal.
        if (c.id != 0) {
            EXPECT_TRUE(window.isNull());
            EXPECT_FALSE(FormRegistry::isLoaded<frmLogin>());
            EXPECT_TRUE(mainWindowShown());
            EXPECT_EQ(gUser->IDUser(), c.id);
            EXPECT_EQ(gUser->FullName(), c.fullName);
            EXPECT_EQ(gUser->Enabled(), c.enabled);
            // The user name stays as typed: after "rOSSI" it is not corrected to the "Rossi" of
            // the table.
            EXPECT_EQ(gUser->UserName(), c.user);
            // Whatever was stored, the accepted row now holds a record of the password.
            const QString stored = storedPassword(c.id);
            EXPECT_TRUE(isPasswordRecord(stored));
            // Checked with the typed spelling: for Bianchi the table held "Occhio", and the new
            // record must accept "OCCHIO".
            EXPECT_TRUE(CheckPassword(c.pwd, stored));
        } else {
            ASSERT_FALSE(window.isNull());
            EXPECT_TRUE(login->isVisible());
            EXPECT_FALSE(mainWindowShown());
            EXPECT_EQ(focusName(login), c.focus);
            EXPECT_EQ(login->txtUsername->text(), c.user);
            EXPECT_EQ(login->txtPwd->text(), c.pwd);
            EXPECT_EQ(gUser->IDUser(), 0);
            EXPECT_EQ(gUser->FullName(), "");
            EXPECT_EQ(gUser->Enabled(), 0);
            // A refusal must leave the whole table alone. Verdi shows why this matters: his
            // password is right, but as he is disabled "Chiave" must stay plain text.
            for (const UserRow& u : users()) {
                EXPECT_EQ(storedPassword(u.id), db::text(u.password)) << u.id;
            }
        }
    }
}

// After a refusal the same window must take another user and sign him in, with nothing left over
// from the first attempt.
TEST_F(SignIn, RefusedAttemptsMayBeRepeated) {
    frmLogin* login = showLogin();
    ASSERT_TRUE(login);
    type(login, "Verdi");
    press(login, Qt::Key_Return);
    type(login, "Chiave");
    press(login, Qt::Key_Return);
    settle(login);
    EXPECT_EQ(promptsShown(*msgBox), std::vector<QString>{kDisabledMessage});

    QTest::mouseClick(login->txtUsername, Qt::LeftButton);
    // The refused text is still in the box, and typing would add to it; selected, it is replaced.
    // The password box needs the same below.
    login->txtUsername->selectAll();
    type(login, "Bianchi");
    press(login, Qt::Key_Return);
    login->txtPwd->selectAll();
    type(login, "Occhio");
    press(login, Qt::Key_Return);
    settle(login);
    dropUnloadedWindows();
    // Still the one prompt of the first attempt: the second, accepted one added none.
    EXPECT_EQ(msgBox->shown().size(), 1u);
    EXPECT_FALSE(FormRegistry::isLoaded<frmLogin>());
    EXPECT_EQ(gUser->IDUser(), 2);
    EXPECT_TRUE(mainWindowShown());
}

TEST_F(SignIn, PlainPasswordThatCannotBeReplacedStillSignsIn) {
    // The trigger aborts each update of the users table, so replacing the plain password by a
    // record fails, while reading the row still works.
    clinicSql(
        QStringLiteral("CREATE TRIGGER keep_passwords BEFORE UPDATE ON tblUsers "
                       "BEGIN SELECT RAISE(ABORT, 'read only'); END"));
    frmLogin* login = showLogin();
    ASSERT_TRUE(login);
    type(login, "Bianchi");
    press(login, Qt::Key_Return);
    type(login, "Occhio");
    press(login, Qt::Key_Return);
    settle(login);
    dropUnloadedWindows();
    EXPECT_TRUE(msgBox->shown().empty());
    EXPECT_EQ(gUser->IDUser(), 2);
    EXPECT_TRUE(mainWindowShown());
    // The failed replacement leaves the old plain text whole, so the user can sign in with it
    // again next time.
    EXPECT_EQ(storedPassword(2), "Occhio");
}

// Both ways out must end the event loop with 0 and take down the globals and the named
// connections, without asking anything about the half-typed name.
TEST_F(SignIn, CancelAndClosingTheWindowEndTheProgram) {
    const struct {
        const char* what;
        bool byFrame;
    } cases[] = {{"Cancel", false}, {"closed by its frame", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startProgram();
        msgBox->clear();
        frmLogin* login = showLogin();
        ASSERT_TRUE(login);
        QPointer<frmLogin> window(login);
        type(login, "Rossi");
        // The program ends when its event loop does; the watchdog only keeps a failure from hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // Exit code 99 differs from the expected 0, so a program that does not end by itself fails
        // the comparison after ten seconds.
        QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        watchdog.start(10000);
        // Queued for the loop that exec() starts below. Closing before that would come too early,
        // as there would be no running loop to end.
        QTimer::singleShot(0, login, [&] {
            if (c.byFrame) {
                login->windowHandle()->close();
            } else {
                QTest::mouseClick(login->cmdAzione[0], Qt::LeftButton);
            }
        });
        EXPECT_EQ(QApplication::exec(), 0);
        dropUnloadedWindows();

        EXPECT_TRUE(msgBox->shown().empty());
        EXPECT_TRUE(window.isNull());
        EXPECT_FALSE(mainWindowShown());
        EXPECT_FALSE(gUser);
        EXPECT_FALSE(gApp);
        EXPECT_FALSE(gConn.isValid());
        EXPECT_FALSE(gConnCfg.isValid());
        // The names must be gone from Qt's list as well, since startProgram() opens connections
        // under the same names for the next case.
        EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("clinic")));
        EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("config")));
    }
}

// Escape is tried in both boxes, before and after the name is entered; it must neither close the
// window nor move the focus.
TEST_F(SignIn, EscapeDoesNothing) {
    frmLogin* login = showLogin();
    ASSERT_TRUE(login);
    press(login, Qt::Key_Escape);
    type(login, "Rossi");
    press(login, Qt::Key_Return);
    press(login, Qt::Key_Escape);
    // Had Escape closed the window, its deletion could still be pending; flushing first makes the
    // next check see it.
    dropUnloadedWindows();
    ASSERT_TRUE(FormRegistry::isLoaded<frmLogin>());
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(focusName(login), "txtPwd");
    EXPECT_TRUE(msgBox->shown().empty());
    EXPECT_TRUE(gUser);
    EXPECT_TRUE(gConn.isOpen());
}

// The one timed comparison of the suite: a refused sign-in costs about as much whether the user name is
// unknown, known with a password record, or known with a plain password. What is compared is the processor
// time of this thread, which other processes of a busy machine do not add to as they add to the clock's,
// and of interleaved tries the least, since load only ever lengthens a try.
TEST_F(SignIn, RefusedSignInTakesAsLongForAnUnknownUserName) {
    constexpr int kTries = 5;
    // The first name is the yardstick the others are measured against. In order: a password
    // record, no such user, a plain password.
    const char* const names[] = {"Rossi", "Russo", "Bianchi"};
    const auto threadTime = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        // Nanoseconds in one number, widened before multiplying: 3 s and 5 ns give 3000000005.
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    std::vector<std::vector<qint64>> times(std::size(names));
    for (int i = 0; i < kTries; ++i) {
        for (size_t n = 0; n < std::size(names); ++n) {
            // Login() is called directly, not through the window: the window checks on another
            // thread, whose time this clock would not count.
            CUser user;
            user.setUserName(QString::fromLatin1(names[n]));
            user.setPwd(QStringLiteral("Sbagliata"));
            const qint64 started = threadTime();
            EXPECT_FALSE(user.Login());
            times[n].push_back(threadTime() - started);
        }
    }
    const auto least = [](const std::vector<qint64>& values) {
        return *std::min_element(values.begin(), values.end());
    };
    const qint64 known = least(times[0]);
    for (size_t n = 1; n < std::size(names); ++n) {
        SCOPED_TRACE(names[n]);
        const qint64 other = least(times[n]);
        // Tested in both directions, so neither may take twice as long as the other. With 100 ms
        // for the known user, the other has to lie between 50 and 200 ms.
        EXPECT_LT(other, 2 * known) << other << " ns against " << known << " ns";
        EXPECT_LT(known, 2 * other) << known << " ns against " << other << " ns";
    }
}

namespace {

// Whether a widget belongs to the main window or the patient list: both only ever exist once.
bool ofMainWindow(const QObject* object) {
    // Starts with the object itself and climbs through its parents, so a button deep inside the
    // list counts as well as the window. A null object gives false.
    for (; object; object = object->parent()) {
        if (object->objectName() == QLatin1String("frmMDI") ||
            object->objectName() == QLatin1String("frmMain")) {
            return true;
        }
    }
    return false;
}

// Finds hidden widgets too, unlike mainWindowShown(), so a null result means that no such widget
// exists, not just that none is visible.
QWidget* livingWidget(const char* name) {
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() == QLatin1String(name)) {
            return w;
        }
    }
    return nullptr;
}

// Everything of the main window that is shown, painted or exposed, in any window, from the start on.
class ScreenWatch : public QObject {
public:
    // Installed on the application object, the filter sees the events of the other objects of its
    // thread before they do, so windows created later need no registration.
    ScreenWatch() { qApp->installEventFilter(this); }
    std::vector<QString> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if ((type == QEvent::Show || type == QEvent::Paint || type == QEvent::Expose) &&
            ofMainWindow(watched)) {
            // An entry is the object name and the event's number, for instance "frmMDI 17" for a
            // Show, which makes a failed comparison with the empty list readable.
            seen.push_back(watched->objectName() + QLatin1Char(' ') + QString::number(int(type)));
        }
        return false;
    }
};

// The sign-in before the real main window and patient list, over a clinic with one patient. The thread that
// checks the password waits at its end until the test lets it go, so that the test sees the window while
// the password is still being checked.
class SignInToTheList : public SignIn {
protected:
    void SetUp() override {
        SignIn::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Registered after the base SetUp(), so that the real main window takes the place of the
        // bare widget under the same name.
        FormRegistry::registerFactory(QStringLiteral("frmMDI"), [] { return FormRegistry::form<frmMDI>(); });
        clinicSql(
            QStringLiteral("INSERT INTO tblPatients (patient_id, surname, firstname, birthdate, sex_id) "
                           "VALUES (1, 'Rossi', 'Maria', '1950-03-04', 2)"));
        // Runs on the checking thread: it reports that the derivation has ended, then blocks until
        // the test releases it. One check uses up one permit of each semaphore.
        frmLogin::setCheckedHook([this] {
            derived.release();
            letGo.acquire();
        });
    }

    void TearDown() override {
        // A test that stopped at a failed assertion may have left the thread waiting; it is let go
        // before anything it might use is taken down. The hook is then cleared because it refers
        // to this fixture.
        letGo.release(100);
        frmLogin::setCheckedHook({});
        SignIn::TearDown();
    }

    // Confirms with Enter and waits until the password's derivation has ended, its verdict not yet handed on.
    void confirmAndHold(frmLogin* login, const QString& user, const QString& password) {
        // Starts from the user name whatever had the focus, and replaces old text, so it can be
        // called again on a window that has just refused.
        QTest::mouseClick(login->txtUsername, Qt::LeftButton);
        login->txtUsername->selectAll();
        type(login, user);
        press(login, Qt::Key_Return);
        login->txtPwd->selectAll();
        type(login, password);
        press(login, Qt::Key_Return);
        // Blocks the test's thread without running the event loop, so nothing moves on in the
        // window meanwhile. Each call needs a letGo.release() later, or the check never finishes.
        derived.acquire();
    }

    std::counting_semaphore<100> derived{0};
    std::counting_semaphore<100> letGo{0};
};

}  // namespace

TEST_F(SignInToTheList, NothingOfThePracticeShowsBeforeThePasswordIsAccepted) {
    const struct {
        const char* what;
        QString user, password, message;
    } refused[] = {
        {"wrong password", "Rossi", "Segreto2", kNoMatchMessage},
        {"unknown user", "Russo", "Segreto1", kNoMatchMessage},
        {"disabled user", "Verdi", "Chiave", kDisabledMessage},
    };
    // Created before the sign-in window, so that nothing shown while that is being built can slip
    // past.
    ScreenWatch watch;
    frmLogin* login = showLogin();
    ASSERT_TRUE(login);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        msgBox->clear();
        confirmAndHold(login, c.user, c.password);
        // Built while the password is checked, hidden.
        EXPECT_TRUE(login->checking());
        QWidget* list = livingWidget("frmMain");
        ASSERT_TRUE(list);
        EXPECT_FALSE(list->window()->isVisible());
        // Beyond not being visible, the window must not have been mapped on the screen either.
        EXPECT_FALSE(list->window()->testAttribute(Qt::WA_Mapped));
        letGo.release();
        settle(login);
        dropUnloadedWindows();

        EXPECT_EQ(promptsShown(*msgBox), std::vector<QString>{c.message});
        EXPECT_TRUE(login->isVisible());
        EXPECT_EQ(focusName(login), "txtPwd");
        EXPECT_EQ(login->txtPwd->text(), c.password);
        // The password box must take keys again, or the next attempt could not be typed.
        EXPECT_FALSE(login->txtPwd->isReadOnly());
        // Dropped, with the list's rows.
        EXPECT_FALSE(livingWidget("frmMDI"));
        EXPECT_FALSE(livingWidget("frmMain"));
        EXPECT_FALSE(livingWidget("TDBGrid1"));
        EXPECT_EQ(gUser->IDUser(), 0);
    }
    // Covers the three refusals together, since the list is never emptied between them.
    EXPECT_EQ(watch.seen, std::vector<QString>{});

    msgBox->clear();
    confirmAndHold(login, "rossi", "segreto1");
    // Even with the right password nothing may appear as long as the verdict has not been handed
    // on.
    EXPECT_EQ(watch.seen, std::vector<QString>{});
    letGo.release();
    settle(login);
    dropUnloadedWindows();
    EXPECT_EQ(msgBox->prompts(), std::vector<std::string>{});
    EXPECT_FALSE(FormRegistry::isLoaded<frmLogin>());
    // Looked up only now: the lists built during the refused attempts have been deleted.
    auto* list = qobject_cast<frmMain*>(livingWidget("frmMain"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    EXPECT_TRUE(list->window()->isVisible());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->window()->windowTitle(),
              QStringLiteral("Veltrix (Ver. " VELTRIX_VERSION ") - [") + GetLabel(196) + QLatin1Char(']'));
    ASSERT_EQ(list->TData1->model()->rowCount(), 1);
    EXPECT_EQ(list->TDBGrid1->currentIndex().row(), 0);
    EXPECT_EQ(list->txtSurName->text(), "Rossi");
    EXPECT_EQ(gUser->IDUser(), 1);
    EXPECT_EQ(gUser->FullName(), "Mario Rossi");
    // The focus in the keyword box, for a surname typed at once.
    EXPECT_EQ(QApplication::focusWidget(), list->txtKeyword);
}

TEST_F(SignInToTheList, ClosingWhileThePasswordIsCheckedEndsTheProgramWithoutTheList) {
    // Deriving closes the window while the checking thread is held in the hook; VerdictWaiting
    // lets the close and the verdict arrive one right after the other.
    enum class When { Deriving, VerdictWaiting };
    const struct {
        const char* what;
        bool byFrame;
        When when;
    } cases[] = {
        {"Cancel while deriving", false, When::Deriving},
        {"closed by its frame while deriving", true, When::Deriving},
        {"Cancel with the verdict on its way", false, When::VerdictWaiting},
        {"closed by its frame with the verdict on its way", true, When::VerdictWaiting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startProgram();
        msgBox->clear();
        frmLogin* login = showLogin();
        ASSERT_TRUE(login);
        QPointer<frmLogin> window(login);
        const auto closeIt = [&c, login] {
            if (c.byFrame) {
                login->windowHandle()->close();
            } else {
                login->cmdAzione[0]->click();
            }
        };
        if (c.when == When::VerdictWaiting) {
            // The close comes first, the verdict right after it, before the window is gone.
            frmLogin::setCheckedHook([&c, login] {
                if (c.byFrame) {
                    QMetaObject::invokeMethod(login, "close", Qt::QueuedConnection);
                } else {
                    QMetaObject::invokeMethod(login->cmdAzione[0], "click", Qt::QueuedConnection);
                }
            });
        }
        QTest::keyClicks(login->txtUsername, "Rossi");
        QTest::keyClick(login->txtUsername, Qt::Key_Return);
        QTest::keyClicks(login->txtPwd, "Segreto1");
        QTest::keyClick(login->txtPwd, Qt::Key_Return);
        ASSERT_TRUE(login->checking());
        // The list must already exist, hidden; otherwise its absence at the end would prove
        // nothing.
        ASSERT_TRUE(livingWidget("frmMain"));

        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        watchdog.start(30000);
        if (c.when == When::Deriving) {
            // The thread is released only after the close, so closing must return without waiting
            // for the check to end.
            QTimer::singleShot(0, login, [&] {
                closeIt();
                letGo.release();
            });
        }
        EXPECT_EQ(QApplication::exec(), 0);
        dropUnloadedWindows();

        // front() is evaluated only if the check fails, that is, when there is at least one
        // prompt.
        EXPECT_TRUE(msgBox->shown().empty()) << msgBox->prompts().front();
        EXPECT_TRUE(window.isNull());
        EXPECT_FALSE(livingWidget("frmMDI"));
        EXPECT_FALSE(livingWidget("frmMain"));
        EXPECT_FALSE(gUser);
        EXPECT_FALSE(gConn.isValid());
        EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("clinic")));
    }
}

namespace {

// Calls back with each event the object receives, before the object sees it.
class EventWatch : public QObject {
public:
    // The callback is stored before the filter is installed. Being a filter on one object only, it
    // does not see events of that object's children.
    EventWatch(QObject* watched, std::function<void(QEvent*)> seen) : seen_(std::move(seen)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        seen_(event);
        return false;
    }

private:
    std::function<void(QEvent*)> seen_;
};

}  // namespace

// Accepted, the sign-in stays under the main window with the keys typed since the password's Enter until
// the main window has the focus. Closed by its frame meanwhile, as a window manager closes it, it only ends
// that wait: the main window stays, with the practice signed in, and the keys reach its keyword box.
TEST_F(SignInToTheList, ClosedByItsFrameWhileItWaitsForTheMainWindowsFocusItHandsTheKeysOver) {
    frmLogin* login = showLogin();
    ASSERT_TRUE(login);
    const QPointer<frmLogin> window(login);
    confirmAndHold(login, "rossi", "segreto1");
    type(login, "ross");
    // The keys typed after Enter must not end up in the password; they are kept for the keyword
    // box.
    EXPECT_EQ(login->txtPwd->text(), "segreto1");
    QWidget* main = livingWidget("frmMDI");
    ASSERT_TRUE(main);
    // The window manager's close comes as the main window is shown, before the window system focuses it.
    bool closeSent = false;
    bool waitingAtTheClose = false;
    // Both flags start at the value that fails the test, so a close event that never arrives
    // cannot pass unnoticed.
    bool mainFocusedAtTheClose = true;
    const EventWatch shown(main, [&](QEvent* event) {
        if (event->type() == QEvent::Show && !closeSent) {
            closeSent = true;
            // Enters through Qt's window system interface, the way a platform reports a close
            // asked for by the window manager, and not as a call to close() by the program.
            QWindowSystemInterface::handleCloseEvent(login->windowHandle());
        }
    });
    const EventWatch closed(login, [&](QEvent* event) {
        if (event->type() == QEvent::Close) {
            // Read before the window handles its close event, so this is the state the close
            // finds: still checking, with the main window already visible.
            waitingAtTheClose = window && window->checking() && main->isVisible();
            const QWidget* focus = QApplication::focusWidget();
            mainFocusedAtTheClose = focus && focus->window() == main;
        }
    });
    letGo.release();
    settle(login);
    // settle() is content once checking has ended; the unloading of the form is waited for
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FormRegistry::isLoaded<frmLogin>(); }, 10000));
    ASSERT_TRUE(closeSent);
    EXPECT_TRUE(waitingAtTheClose) << "the sign-in was not waiting for the main window's focus";
    EXPECT_FALSE(mainFocusedAtTheClose) << "the main window had the focus already";
    dropUnloadedWindows();

    EXPECT_TRUE(msgBox->shown().empty()) << msgBox->prompts().front();
    auto* list = qobject_cast<frmMain*>(livingWidget("frmMain"));
    ASSERT_TRUE(list) << "the main window went with the sign-in";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    EXPECT_TRUE(list->isVisible());
    // The window system gives the focus in its own time, so it is waited for rather than expected
    // at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list->txtKeyword; }));
    EXPECT_EQ(list->txtKeyword->text(), "ross");
    ASSERT_TRUE(gUser);
    EXPECT_EQ(gUser->IDUser(), 1);
    EXPECT_TRUE(gConn.isValid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->TData1->model()->rowCount() == 1; }));
    EXPECT_EQ(list->txtSurName->text(), "Rossi");
}

// Signed in, a surname typed at once goes to the keyword box and shows there key by key while every name
// is still being read on its thread; once the names have come the list holds the patients the keyword
// finds.
TEST_F(SignInToTheList, ASurnameTypedAtOnceShowsInTheKeywordBoxWhileTheNamesAreRead) {
    // With the fixture's Maria Rossi this makes five patients, three of whom have surnames
    // starting with "ross".
    for (const char* surname : {"Rossetti", "Bianchi", "Rossini", "Verdi"}) {
        clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES (?, 'Anna')", {surname});
    }
    // Set up before the sign-in, so that the reading of the names is already held back when the
    // list starts it.
    HeldNames names;
    frmLogin* login = showLogin();
    ASSERT_TRUE(login);
    confirmAndHold(login, "rossi", "segreto1");
    letGo.release();
    settle(login);
    dropUnloadedWindows();
    auto* list = qobject_cast<frmMain*>(livingWidget("frmMain"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return names.reached(); })) << "the names were never read";

    for (const char key : std::string("ross")) {
        // Asked anew for each key, so the keys follow the real focus and not a box chosen by the
        // test.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClick(focus, key);
    }
    EXPECT_EQ(list->txtKeyword->text(), "ross");
    // Proves that the four keys were shown during the reading and not after it.
    EXPECT_TRUE(names.held()) << "the keys waited for the names";
    EXPECT_EQ(list->TData1->model()->rowCount(), 5) << "the list changed before the names came";

    names.letGo();
    // Rossetti, Rossi and Rossini remain of the five; Bianchi and Verdi drop out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->TData1->model()->rowCount() == 3; }));
    QStringList listed;
    for (int row = 0; row < 3; ++row) {
        listed << datagrid::cell(list->TData1->model(), row, "surname").toString();
    }
    EXPECT_EQ(listed, QStringList({"Rossetti", "Rossi", "Rossini"}));
    // The detail fields follow the new first row, not the patient who was there before the keyword
    // took effect.
    EXPECT_EQ(list->txtSurName->text(), "Rossetti");
}
