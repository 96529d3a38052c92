/*
 * Lets a test start its own executable again as a helper process playing a named role. The parent
 * passes the role in an environment variable; the child looks it up among the registered roles and
 * returns that role's exit code. The reading helpers then follow the child's output line by line.
 */
#include "support/childprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cstdio>
#include <map>
#include <string>

namespace child {

namespace {

constexpr char kVariable[] = "VELTRIX_TEST_CHILD";

std::map<std::string, Role>& roles() {
    // A local static is built on first use, so roles can be registered during static
    // initialisation in any order.
    static std::map<std::string, Role> all;
    return all;
}

}  // namespace

bool registerRole(const char* name, Role role) {
    roles()[name] = role;
    return true;
}

int runIfChild() {
    const QByteArray name = qgetenv(kVariable);
    // -1 means this is no child and the caller carries on as usual.
    if (name.isEmpty()) {
        return -1;
    }
    const auto it = roles().find(name.toStdString());
    if (it == roles().end()) {
        std::fprintf(stderr, "unknown child role %s\n", name.constData());
        return 99;
    }
    return it->second(QCoreApplication::arguments().mid(1));
}

std::unique_ptr<QProcess> start(const QString& role, const QStringList& arguments,
                                const QProcessEnvironment& environment) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(environment);
    // Inserted last, so the caller's environment cannot replace the role.
    env.insert(QString::fromLatin1(kVariable), role);
    process->setProcessEnvironment(env);
    process->start(QCoreApplication::applicationFilePath(), arguments);
    return process;
}

bool waitForLine(QProcess& process, const QByteArray& line, int msecs) {
    const QDeadlineTimer deadline(msecs);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        // Buffered lines are drained before the state check, so output from a child that has
        // already exited still counts.
        while (process.canReadLine()) {
            seen = process.readLine();
            if (seen.trimmed() == line) {
                return true;
            }
        }
        if (process.state() == QProcess::NotRunning) {
            return false;
        }
        process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    return false;
}

QByteArray nextLine(QProcess& process, int msecs) {
    const QDeadlineTimer deadline(msecs);
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning) {
            return {};
        }
        process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    return process.readLine().trimmed();
}

std::string outputOf(QProcess& process) {
    return (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
}

}  // namespace child
