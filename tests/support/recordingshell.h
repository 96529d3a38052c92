#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/shellservice.h"

// Records what would have been opened or started, and starts nothing.
class RecordingShell : public ShellService {
public:
    struct Started {
        QString program;
        QStringList arguments;
        QString workingFolder;
    };

    std::vector<QString> opened;
    // Each address as it would have gone out, fully encoded.
    std::vector<QString> openedUrls;
    std::vector<Started> started;
    bool openSucceeds = true;
    // Not empty: every start fails with this reason.
    QString startError;

    bool open(const QString& path) override {
        opened.push_back(path);
        return openSucceeds;
    }
    bool openUrl(const QUrl& url) override {
        openedUrls.push_back(url.toString(QUrl::FullyEncoded));
        return openSucceeds;
    }
    using ShellService::startDetached;
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder,
                       QString& error) override {
        started.push_back({program, arguments, workingFolder});
        error = startError;
        return startError.isEmpty();
    }
};

// RAII: the recording shell for one test.
class ScopedRecordingShell {
public:
    ScopedRecordingShell() {
        auto shell = std::make_unique<RecordingShell>();
        shell_ = shell.get();
        previous_ = setShellService(std::move(shell));
    }
    ~ScopedRecordingShell() { setShellService(std::move(previous_)); }
    RecordingShell* operator->() { return shell_; }

private:
    RecordingShell* shell_;
    std::unique_ptr<ShellService> previous_;
};
