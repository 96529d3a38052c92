// The program as a practice runs it, for the benchmarks timed from outside on an X display: a program
// folder of its own (the built configuration database, fonts, settings), a clinic database of the size the
// benchmark asks for with one user, and the start procedure up to the sign-in window.
#pragma once

#include <QString>
#include <QTemporaryDir>

class QWidget;
class frmLogin;
class frmMain;

namespace programrun {

// The user the clinic has, with a stored password record as the user editor writes it.
inline constexpr const char* kUser = "anna";
inline constexpr const char* kPassword = "Segreta";

// A temporary folder with a clinic database of that many patients, filled once in a process of its own.
class Clinic {
public:
    explicit Clinic(int patients);
    bool ready() const { return ready_; }
    QString file() const { return dir_.filePath(QStringLiteral("VELTRIX.db")); }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    bool ready_ = false;
};

// A temporary program folder (the built one's files) whose settings name the clinic.
class ProgramFolder {
public:
    explicit ProgramFolder(const Clinic& clinic);
    bool ready() const { return ready_; }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    bool ready_ = false;
};

// In a child process: the windows registered and the start run in the folder until the sign-in window
// stands on the screen, with the user's name and password typed into it and the focus in the password box.
// Null when the start failed.
frmLogin* startToSignIn(const ProgramFolder& folder);

// In the same process: the sign-in confirmed as with Enter in the password box, until the main window is on
// the screen; null when it did not come.
QWidget* signIn(frmLogin* login);

// The same, then until the patient list has its names read, as the staff meet it once signed in; null,
// said on standard error, when the list or its names did not come.
frmMain* signInWithTheNamesRead(frmLogin* login);

// Until then a message ends the run; from then on each is answered OK, as the examiner does.
void answerMessagesWithOk();

// Processes events for that long.
void wait(int ms);

}  // namespace programrun
