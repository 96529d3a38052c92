#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// RAII: the account's home, and with it its documents folder, in a folder of the test's own, with or
// without the documents folder on disk.
class ScopedHome {
public:
    explicit ScopedHome(bool withDocuments)
        : home_(qgetenv("HOME")),
          config_(qgetenv("XDG_CONFIG_HOME")),
          hadConfig_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        qputenv("HOME", dir_.path().toUtf8());
        // No folder list of the real account's applies.
        qputenv("XDG_CONFIG_HOME", QDir(dir_.path()).filePath(QStringLiteral(".config")).toUtf8());
        if (withDocuments) {
            QDir(dir_.path()).mkdir(QStringLiteral("Documents"));
        }
    }
    ~ScopedHome() {
        qputenv("HOME", home_);
        if (hadConfig_) {
            qputenv("XDG_CONFIG_HOME", config_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    QString path() const { return dir_.path(); }
    QString documents() const { return QDir(dir_.path()).filePath(QStringLiteral("Documents")); }

private:
    QTemporaryDir dir_;
    QByteArray home_;
    QByteArray config_;
    bool hadConfig_;
};
