/*
 * Hands documents and addresses to the desktop through QDesktopServices and starts programs
 * through QProcess, behind one replaceable service that is created on first use.
 */
#include "platform/shellservice.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace {

class DesktopShellService : public ShellService {
public:
    bool open(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder,
                       QString& error) override {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        // Left unset, the working directory is the one this process has.
        if (!workingFolder.isEmpty()) {
            process.setWorkingDirectory(workingFolder);
        }
        // The started program does not depend on the local QProcess, which is destroyed on return.
        if (process.startDetached()) {
            return true;
        }
        // Written only on failure; after a success the caller's string is unchanged.
        error = process.errorString();
        return false;
    }
};

std::unique_ptr<ShellService>& slot() {
    static std::unique_ptr<ShellService> service = std::make_unique<DesktopShellService>();
    return service;
}

}  // namespace

ShellService& shellService() {
    return *slot();
}

std::unique_ptr<ShellService> setShellService(std::unique_ptr<ShellService> service) {
    auto previous = std::move(slot());
    slot() = service ? std::move(service) : std::make_unique<DesktopShellService>();
    return previous;
}
