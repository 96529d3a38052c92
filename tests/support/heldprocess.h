#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Another process held right after its K-th write or sync of the clinic file, by the preloaded library of
// tests/helpers/heldwrites.c, through a folder of the test's own.
class HeldProcess {
public:
    explicit HeldProcess(const QString& folder);

    // The variables that preload the library into a process started with them, held after its K-th write
    // or sync of the file from its start on (0: only once armed).
    void addTo(QProcessEnvironment& environment, const QString& file, int k = 0) const;
    // Holds the process after its K-th write or sync from its next one on.
    void arm(int k) const;
    // Waits until the process is held, this process's events going on meanwhile; false when it ends first
    // or is not held within the time.
    bool held(const QProcess& process, int ms = 60000) const;
    // Lets the held process go on, to be held again after its next-th write (0: never again).
    void go(int next) const;
    // The writes and syncs of the file since the process was armed.
    int count() const;

private:
    QString path(const char* name) const;
    void put(const char* name, int value) const;
    QString folder_;
};
