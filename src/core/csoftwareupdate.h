#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <cstdint>

#include "platform/property.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Asks the update service for the newest version, and downloads, verifies and starts its installer.
// Every request is asynchronous; the steps are told to the dialog through ProcessStatus: 0 request
// sent, 1 reply arrived, 2 versions compared, 3 download started, 4 installer stored, 5 installer
// started (the program ends), 6 no newer version.
class CSoftwareUpdate : public QObject {
    Q_OBJECT
public:
    // connect: until the reply's headers arrive; stall: without a byte received; total: the whole request.
    struct Timeouts {
        int connectMs = 15000;
        int stallMs = 30000;
        int totalMs = 20 * 60 * 1000;
    };

    explicit CSoftwareUpdate(QObject* parent = nullptr);
    ~CSoftwareUpdate() override;

    QNetworkAccessManager* ObjInet() const { return inet_; }
    void setObjInet(QNetworkAccessManager* inet) { inet_ = inet; }

    VELTRIX_PROPERTY(QString, UpgradeVersion, {})
    VELTRIX_PROPERTY(QString, UpgradeDirectory, {})
    VELTRIX_PROPERTY(QString, Code, {})
    VELTRIX_PROPERTY(QString, UpgradeFileName, {})
    VELTRIX_PROPERTY(QString, URL, {})
    // The update public key as the settings give it (base64 of the raw Ed25519 key). It names the key
    // the program is built with or nothing: any other key refuses the update, so a changed setting can
    // never make the update trust another signer.
    VELTRIX_PROPERTY(QString, PublicKeySetting, {})

public:
    // Keeps the reply's four fields; a reply with fewer is an error.
    void LoadInfo(const QString& reply);
    // True when the reply's version is newer than this program's; a version that is not three whole
    // numbers is an error.
    bool isToUpgrade();
    // Sends the request; the reply is handled when it arrives.
    void getUpgradeInfo();
    // Fetches the installer and its signature; what follows happens as they arrive.
    void DownloadFile();
    // The system's temporary folder, with its final separator.
    QString getTmpDir() const;

    void setTimeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }
    // For tests only: trusts a test's own raw public key in place of the built-in one. Nothing in the
    // program calls it and no setting reaches it.
    void setTrustedKeyForTests(const QByteArray& rawPublicKey) { trustedKey_ = rawPublicKey; }
    // The private folder the installer was stored in; empty until it is stored.
    const QString& installerFolder() const { return installerFolder_; }

signals:
    void ProcessStatus(int32_t status);
    // True while a request runs.
    void BusyChanged(bool busy);
    void DownloadProgress(qint64 received, qint64 total);
    // The check or the download ended without starting the installer: failure is why, empty when nothing
    // was to be done or the person declined.
    void Stopped(const QString& failure);

private:
    enum class Stage { Info, Installer, Signature };
    enum class Abort { None, Timeout, TooLarge, BadRedirect };

    void startRequest(const QUrl& url, Stage stage);
    void abortRequest(Abort reason);
    // The most the answer of the running stage may hold.
    qint64 replyLimit() const;
    // Takes what has arrived so far, so that every byte of the answer counts against its limit; one byte
    // past it ends the request as too large.
    void takeArrived(QNetworkReply& reply);
    // Follows a redirect only to an address the first one could have been.
    void redirectArrived(const QUrl& target);
    // Handles the answer that arrived; once nothing more runs, tells how the check or download ended.
    void finish() noexcept;
    void requestFinished();
    void replyArrived(const QByteArray& body);
    void installerArrived(const QByteArray& bytes);
    void signatureArrived(const QByteArray& signature);
    void storeInstaller();
    void install();
    void requireBareFileName() const;

    QNetworkAccessManager* inet_ = nullptr;
    QPointer<QNetworkReply> reply_;
    Stage stage_ = Stage::Info;
    Abort abort_ = Abort::None;
    QByteArray arrived_;
    QUrl refusedRedirect_;
    Timeouts timeouts_;
    QTimer* connectTimer_;
    QTimer* totalTimer_;
    QByteArray trustedKey_;
    QByteArray publicKey_;
    QUrl installerUrl_;
    QByteArray installer_;
    QByteArray signature_;
    QString installerFolder_;
};
