/*
 * Prepares a clinic and a program folder on disk, then drives the real start and sign-in inside
 * the calling process. The clinic is filled in a forked child, so the global connections and
 * language set there never reach the parent. The program folder is a copy whose settings are
 * rewritten to point at that clinic, which must therefore outlive the run. The waits process Qt
 * events in short slices, so the windows go on working while a condition is awaited.
 */
#include "programrun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>
#include <cstdio>

#include "app/startup.h"
#include "bigclinic.h"
#include "core/database.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "platform/fillscreen.h"
#include "platform/msgbox.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"
#include "records/passwords.h"

namespace programrun {

namespace {

// Copies file by file, making folders as needed, and stops at the first failure. The two names
// skipped are compared with the whole relative path, so only those at the top level are left out.
bool copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(from).relativeFilePath(file);
        if (relative == QLatin1String("veltrix") || relative == QLatin1String("veltrix-setup")) {
            continue;
        }
        const QString target = QDir(to).filePath(relative);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) {
            return false;
        }
        // A copy takes over the permissions of its source; the settings must be writable for
        // ProgramFolder to rewrite them.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

// In a process of its own: the schema, the upgrade the start runs, the patients and the user.
int makeClinic(const QString& folder, int patients) {
    // The application object keeps references to argc and argv, so they are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "bench-clinic";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QString clinic = QDir(folder).filePath(QStringLiteral("VELTRIX.db"));
    const QString config = QDir(folder).filePath(QStringLiteral("VELTRIXCFG.db"));
    const QString scratch = QDir(folder).filePath(QStringLiteral("scratch.db"));
    if (!QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), config)) {
        return 1;
    }
    QFile(config).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    CreateClinicDatabase(clinic);
    // UpgradeDatabase takes no arguments, so the global connections and paths are set before it
    // runs, and the patients go in only after it.
    gDbFile = clinic;
    gConnString = db::clinicConnectionString(clinic);
    gConn = db::openClinic(QStringLiteral("clinic"), clinic);
    gConnStringCfg = db::configConnectionString(config, {}, scratch);
    gConnCfg = db::openConfig(QStringLiteral("config"), config, scratch);
    gLangCode = QStringLiteral("IT");
    UpgradeDatabase();
    bigclinic::fill(gConn, patients);
    db::exec(gConn,
             QStringLiteral("INSERT INTO tblUsers (username, password, fullname, userenabled, usertype_id) "
                            "VALUES (?, ?, 'Anna Bianchi', 1, 1)"),
             {QString::fromLatin1(kUser), HashPassword(QString::fromLatin1(kPassword))});
    // Both connections are released before the configuration copy, needed only for the upgrade, is
    // deleted.
    db::release(gConn);
    db::release(gConnCfg);
    QFile::remove(config);
    return 0;
}

// No message is part of these roads: one that comes ends the run instead of waiting for an answer.
class EndingMsgBox : public MsgBoxService {
public:
    int show(const QString& prompt, int, const QString&) override {
        std::fprintf(stderr, "message: %s\n", qUtf8Printable(prompt));
        // Ends the process at once, without destructors or exit handlers; standard error is
        // unbuffered, so the message is already out.
        _exit(2);
    }
};

// The chart's set-up tells its distance in a message, which the examiner answers.
class OkMsgBox : public MsgBoxService {
public:
    int show(const QString&, int, const QString&) override { return vbmsg::vbOK; }
};

// Finds the first top-level window of the given type that the window system has really exposed,
// not merely one that was created or shown. Null when there is none yet, which lets it serve as a
// condition for waitFor.
template <typename Window>
Window* exposedWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = dynamic_cast<Window*>(w);
        if (window && isOnScreen(window) && window->windowHandle()->isExposed()) {
            return window;
        }
    }
    return nullptr;
}

// The condition is tested before the time, so one that already holds returns at once, and one met
// during the last slice of events still counts.
template <typename Condition>
bool waitFor(Condition condition, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(1000);
    }
    return true;
}

}  // namespace

// Blocks until the child has filled the database. Output is flushed first so that the child
// inherits no pending text, and _exit keeps it from running the destructor of its copy of dir_,
// which would delete the folder. A failed fork, a death by signal or a nonzero exit leaves ready_
// false.
Clinic::Clinic(int patients) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        _exit(makeClinic(dir_.path(), patients));
    }
    int status = 0;
    ready_ =
        child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProgramFolder::ProgramFolder(const Clinic& clinic) {
    if (!copyTree(QStringLiteral(VELTRIX_PROGRAM_DIR), dir_.path())) {
        std::fprintf(stderr, "the program folder is not built\n");
        return;
    }
    QFile file(QDir(dir_.path()).filePath(QStringLiteral("veltrix.ini")));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    QByteArray settings = file.readAll();
    file.close();
    // Only an empty entry with a CRLF ending is matched: for a clinic in /tmp/c it becomes
    // "DB_FULL_PATH=/tmp/c/". If nothing was replaced, the check below finds no clinic folder and
    // ready_ stays false.
    settings.replace("DB_FULL_PATH=\r\n", "DB_FULL_PATH=" + clinic.folder().toUtf8() + "/\r\n");
    if (!settings.contains(clinic.folder().toUtf8())) {
        std::fprintf(stderr, "the settings name no clinic folder\n");
        return;
    }
    ready_ = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(settings) == settings.size();
}

frmLogin* startToSignIn(const ProgramFolder& folder) {
    // The user data path, the windows and the message service must all be in place before Main,
    // which may use them during the start.
    qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath(QStringLiteral("userdata")).toUtf8());
    // The windows are unloaded, not closed, as in the program.
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterWindows();
    setMsgBoxService(std::make_unique<EndingMsgBox>());
    if (!Main(folder.path(), QStringLiteral("veltrix"), QString())) {
        return nullptr;
    }
    if (!waitFor([] { return exposedWindow<frmLogin>() != nullptr; })) {
        std::fprintf(stderr, "no sign-in window\n");
        return nullptr;
    }
    frmLogin* login = exposedWindow<frmLogin>();
    login->txtUsername->setText(QString::fromLatin1(kUser));
    auto* password = login->findChild<QLineEdit*>(QStringLiteral("txtPwd"));
    password->setText(QString::fromLatin1(kPassword));
    login->activateWindow();
    password->setFocus();
    return login;
}

// sendEvent delivers each key before it returns and leaves the event with the caller, so both can
// live on the stack. The result of waitFor can be ignored, because after a timeout the last lookup
// gives null.
QWidget* signIn(frmLogin* login) {
    auto* password = login->findChild<QLineEdit*>(QStringLiteral("txtPwd"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(password, &press);
    QCoreApplication::sendEvent(password, &release);
    waitFor([] { return exposedWindow<frmMDI>() != nullptr; });
    return exposedWindow<frmMDI>();
}

frmMain* signInWithTheNamesRead(frmLogin* login) {
    QWidget* mdi = signIn(login);
    auto* list = mdi ? mdi->findChild<frmMain*>() : nullptr;
    if (!list) {
        std::fprintf(stderr, "no patient list\n");
        return nullptr;
    }
    // Up to 1,500 waits of 20 ms, about 30 seconds, during which events are still processed.
    for (int waited = 0; !list->namesAtHand() && waited < 30000; waited += 20) {
        wait(20);
    }
    if (!list->namesAtHand()) {
        std::fprintf(stderr, "the names were never read\n");
        return nullptr;
    }
    return list;
}

// Call it after startToSignIn, which installs the service that ends the run.
void answerMessagesWithOk() {
    setMsgBoxService(std::make_unique<OkMsgBox>());
}

void wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(1000);
    }
}

}  // namespace programrun
