/*
 * Steers another process through small files in a shared folder: this side writes "arm" and "go"
 * with a number in them, and reads "held" and "count". The environment from addTo has to be in
 * place before that process starts. After that, a test waits in held and lets the process continue
 * with go.
 */
#include "support/heldprocess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

HeldProcess::HeldProcess(const QString& folder) : folder_(folder) {
    QDir().mkpath(folder_);
}

void HeldProcess::addTo(QProcessEnvironment& environment, const QString& file, int k) const {
    environment.insert("LD_PRELOAD", VELTRIX_HELD_WRITES);
    environment.insert("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    // The canonical path is empty for a file that does not exist, so the file must be there before
    // this call.
    environment.insert("VELTRIX_HOLD_FILE", QFileInfo(file).canonicalFilePath());
    environment.insert("VELTRIX_HOLD_DIR", folder_);
    environment.insert("VELTRIX_HOLD_AT", QString::number(k));
}

void HeldProcess::arm(int k) const {
    put("arm", k);
}

bool HeldProcess::held(const QProcess& process, int ms) const {
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(path("held"))) {
        if (waited.elapsed() > ms || process.state() == QProcess::NotRunning) {
            // Removing doubles as a last look: it succeeds if the marker appeared just after the
            // check above, even though the process has ended or the time is up.
            return QFile::remove(path("held"));
        }
        // This process's own reads and folds go on meanwhile, as they would.
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    // The marker is used up, so the next wait needs a new one.
    QFile::remove(path("held"));
    return true;
}

void HeldProcess::go(int next) const {
    put("go", next);
}

int HeldProcess::count() const {
    QFile f(path("count"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
}

QString HeldProcess::path(const char* name) const {
    return folder_ + QLatin1Char('/') + QLatin1String(name);
}

// The value is written under another name and renamed into place, so a reader never finds a
// half-written number. std::rename also replaces an earlier file, which QFile::rename refuses to
// do.
void HeldProcess::put(const char* name, int value) const {
    QFile f(path(name) + ".new");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(value));
    f.close();
    ASSERT_EQ(
        std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path(name)).constData()),
        0);
}
