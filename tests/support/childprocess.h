#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

// Parts of a test that must run in a process of their own (another program instance on the same files):
// the test executable is started again with VELTRIX_TEST_CHILD naming a role, and its main runs that role
// instead of the tests. The role's arguments are the child's command-line arguments.
namespace child {

using Role = int (*)(const QStringList& arguments);

// For a static initialiser in the test file: static const bool registered = child::registerRole(...).
bool registerRole(const char* name, Role role);

// In the test main: the role's exit code when this process was started as a child, else -1.
int runIfChild();

// Starts this executable as the role; environment holds extra variables for the child.
std::unique_ptr<QProcess> start(const QString& role, const QStringList& arguments,
                                const QProcessEnvironment& environment = {});

// Waits until the child has written that line to its standard output; false when it ended or the time
// ran out first.
bool waitForLine(QProcess& process, const QByteArray& line, int msecs = 30000);

// The next line the child writes to its standard output, without its line end; empty when it ended or
// the time ran out first.
QByteArray nextLine(QProcess& process, int msecs = 30000);

// What the child wrote, for a failure message.
std::string outputOf(QProcess& process);

}  // namespace child
