#pragma once

#include <QDialog>
#include <QPushButton>
#include <cstdint>
#include <functional>

#include "platform/controlarray.h"

class CSoftwareUpdate;
class QLabel;
class QNetworkAccessManager;
class QProgressBar;

// The software update: on request asks the update service for a newer version, downloads and verifies
// its installer, starts it and ends the program. The window stays usable while a request runs.
class frmSwUpdate : public QDialog {
    Q_OBJECT
public:
    explicit frmSwUpdate(QWidget* parent = nullptr);
    ~frmSwUpdate() override;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* lblStatus;
    QProgressBar* prgDownload;
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};
    QNetworkAccessManager* Inet1;

    CSoftwareUpdate* softwareUpdate() const { return update_; }

    // What ends the program once an installer has been started; returns the previous one, and nullptr
    // restores the default (leaving the event loop).
    static std::function<void()> setEndProgram(std::function<void()> end);

private:
    void load();
    void action(int index);
    void check();
    void processStatus(int32_t status);
    void busy(bool on);
    void progress(qint64 received, qint64 total);
    // Back to the state the window opened in, after the failure (if any) is told.
    void stopped(const QString& failure);

    CSoftwareUpdate* update_ = nullptr;
    // The installer was started: the program ends, the window shows so until then.
    bool ending_ = false;
};
