#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

// Opening documents and starting other programs; one service so that tests can record what would have
// been started instead of starting it.
class ShellService {
public:
    virtual ~ShellService() = default;
    // The shell's "Open" verb: the file goes to the program the desktop associates with it. False when
    // nothing could take it.
    virtual bool open(const QString& path) = 0;
    // Hands the address to the program the desktop has for its scheme (a mailto address to the mail
    // program). False when nothing could take it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts the program with exactly these arguments, no shell in between, in that working folder (empty:
    // the program's own current folder), and does not wait for it. False when it could not be started,
    // with the reason in error.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingFolder, QString& error) = 0;
    bool startDetached(const QString& program, const QStringList& arguments, QString& error) {
        return startDetached(program, arguments, QString(), error);
    }
};

// The service in use; the desktop's until a test installs its own.
ShellService& shellService();
// Installs a service and returns the previous one; nullptr restores the default.
std::unique_ptr<ShellService> setShellService(std::unique_ptr<ShellService> service);
