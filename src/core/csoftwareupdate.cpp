/*
 * Asks a server for a newer program version, then downloads, verifies, stores and starts its
 * installer. Each request goes through startRequest, and stage_ tells requestFinished which
 * handler gets the answer: replyArrived, installerArrived or signatureArrived. A handler may start
 * the next request, so the chain moves on from finish until no reply is pending, when Stopped is
 * emitted. The first answer fills the properties that later stages read, while installerUrl_,
 * installer_ and publicKey_ carry the download over to its signature check.
 */
#include "core/csoftwareupdate.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "core/labels.h"
#include "core/softwareupdate.h"
#include "core/updatecheck.h"
#include "core/version.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vberror.h"

namespace {

enum Label {
    kNewVersion = 78,
    kDownloadNow = 79,
    kNoUpdate = 80,
    kDownloaded = 81,
    kInstallNow = 82,
    kBadAddress = 1320,
    kBadReply = 1321,
    kBadFileName = 1322,
    kNoSignature = 1323,
    kBadSignature = 1324,
    kTimedOut = 1325,
    kForeignPublicKey = 1326,
    kNotStored = 1327,
    kNotStarted = 1328,
    kTooLarge = 1329,
    kRequestFailed = 1350,
    kBadRedirect = 2150,
};

// The most each answer may hold: a reply of four short fields, a signature, an installer.
constexpr qint64 kMaxReply = 64 * 1024;
constexpr qint64 kMaxSignature = 4 * 1024;
// Widened to qint64 before the shift; the limit is 1,073,741,824 bytes, all gathered in memory
// before anything is stored.
constexpr qint64 kMaxInstaller = qint64(1) << 30;

// Callers count on this not returning: LoadInfo and isToUpgrade dereference their optionals right
// after the check that calls it.
[[noreturn]] void fail(int label, const QString& detail = {}) {
    const QString text = GetLabel(label);
    throw VbError(VbError::InvalidProcedureCall,
                  detail.isEmpty() ? text : text + QStringLiteral(": ") + detail);
}

// The address comes from the settings and, in part, from the reply.
QUrl checkedUrl(const QString& text, QUrl::ParsingMode mode) {
    const QUrl url(text, mode);
    if (!updatecheck::isUpdateAddress(url)) {
        fail(kBadAddress);
    }
    return url;
}

}  // namespace

CSoftwareUpdate::CSoftwareUpdate(QObject* parent)
    : QObject(parent),
      connectTimer_(new QTimer(this)),
      totalTimer_(new QTimer(this)),
      trustedKey_(updatecheck::builtInPublicKey()) {
    // Both timers end in the same Timeout abort; the first covers only the wait for the answer's
    // headers, the second the whole request.
    connectTimer_->setSingleShot(true);
    totalTimer_->setSingleShot(true);
    connect(connectTimer_, &QTimer::timeout, this, guarded([this] { abortRequest(Abort::Timeout); }));
    connect(totalTimer_, &QTimer::timeout, this, guarded([this] { abortRequest(Abort::Timeout); }));
}

CSoftwareUpdate::~CSoftwareUpdate() {
    if (reply_) {
        // Disconnected first because abort() emits finished, which would otherwise run finish() on
        // an object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

QString CSoftwareUpdate::getTmpDir() const {
    return QDir::tempPath() + QLatin1Char('/');
}

void CSoftwareUpdate::getUpgradeInfo() {
    emit ProcessStatus(0);
    // Encoding keeps reserved characters inside the one parameter: a code "A&B" is sent as "A%26B"
    // instead of starting a second parameter.
    const QString code = QString::fromLatin1(QUrl::toPercentEncoding(Code()));
    startRequest(checkedUrl(URL() + QStringLiteral("new/swupdateinfo.php?swcode=") + code, QUrl::StrictMode),
                 Stage::Info);
}

void CSoftwareUpdate::LoadInfo(const QString& reply) {
    const auto info = updatecheck::parseReply(reply);
    if (!info) {
        fail(kBadReply);
    }
    setCode(info->code);
    setUpgradeVersion(info->version);
    setUpgradeFileName(info->fileName);
    setUpgradeDirectory(info->directory);
}

// A version that does not parse throws instead of counting as "no update".
bool CSoftwareUpdate::isToUpgrade() {
    emit ProcessStatus(2);
    const auto offered = updatecheck::parseVersion(UpgradeVersion());
    const auto installed = updatecheck::parseVersion(QString::fromLatin1(kProgramVersion));
    if (!offered || !installed) {
        fail(kBadReply, UpgradeVersion());
    }
    return updatecheck::isNewer(*offered, *installed);
}

// The name is joined to a local folder in storeInstaller and install, so it is checked before any
// download.
void CSoftwareUpdate::requireBareFileName() const {
    if (!updatecheck::isBareFileName(UpgradeFileName())) {
        fail(kBadFileName);
    }
}

void CSoftwareUpdate::DownloadFile() {
    requireBareFileName();
    const QString setting = PublicKeySetting().trimmed();
    // A key in the settings can only agree with the built-in one or stop the download; it never
    // takes its place. An empty setting skips the comparison.
    if (!setting.isEmpty() && updatecheck::decodePublicKey(setting) != trustedKey_) {
        fail(kForeignPublicKey);
    }
    publicKey_ = trustedKey_;
    installerUrl_ = checkedUrl(URL() + UpgradeDirectory() + UpgradeFileName(), QUrl::TolerantMode);
    emit ProcessStatus(3);
    startRequest(installerUrl_, Stage::Installer);
}

void CSoftwareUpdate::startRequest(const QUrl& url, Stage stage) {
    if (!inet_) {
        throw VbError(91, QStringLiteral("Object variable not set"));
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(timeouts_.stallMs);
    // Each redirect is checked here against the address rule: the engine's own policy would follow one to
    // any plain address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    // The state of the previous request is reset before get(), as the new reply's slots read it.
    // installer_ is left alone, because the signature request still needs the downloaded bytes.
    stage_ = stage;
    abort_ = Abort::None;
    arrived_.clear();
    refusedRedirect_.clear();
    reply_ = inet_->get(request);
    // Once headers arrive, only the stall limit and the total limit still apply.
    connect(reply_, &QNetworkReply::metaDataChanged, connectTimer_, &QTimer::stop);
    connect(reply_, &QNetworkReply::redirected, this,
            guarded([this](const QUrl& target) { redirectArrived(target); }));
    // requestFinished sets reply_ to null, so a late signal finds nothing to read.
    connect(reply_, &QNetworkReply::readyRead, this, guarded([this] {
                if (reply_) {
                    takeArrived(*reply_);
                }
            }));
    // Qt reports an unknown size as -1, which passes this comparison, so takeArrived has to
    // enforce the limit by itself.
    connect(reply_, &QNetworkReply::downloadProgress, this, guarded([this](qint64 received, qint64 total) {
                // The announced size stops an answer early; the bytes taken decide.
                if (total > replyLimit()) {
                    abortRequest(Abort::TooLarge);
                } else if (stage_ == Stage::Installer) {
                    emit DownloadProgress(received, total);
                }
            }));
    connect(reply_, &QNetworkReply::finished, this, [this] { finish(); });
    connectTimer_->start(timeouts_.connectMs);
    totalTimer_->start(timeouts_.totalMs);
    emit BusyChanged(true);
}

qint64 CSoftwareUpdate::replyLimit() const {
    switch (stage_) {
        case Stage::Info:
            return kMaxReply;
        case Stage::Signature:
            return kMaxSignature;
        case Stage::Installer:
            break;
    }
    return kMaxInstaller;
}

// Moves available bytes into arrived_, up to one past the stage's limit. With 4000 bytes of a
// signature held, at most 4096 + 1 - 4000 = 97 more are read, and a total of 4097 is refused.
void CSoftwareUpdate::takeArrived(QNetworkReply& reply) {
    if (abort_ != Abort::None) {
        return;
    }
    // Read no further than one byte past the limit: that byte is enough to refuse the answer.
    arrived_ += reply.read(std::min(reply.bytesAvailable(), replyLimit() + 1 - arrived_.size()));
    if (arrived_.size() > replyLimit()) {
        // The reason is set before abort(), which can emit finished before it returns, and
        // requestFinished reads it there. When requestFinished itself is the caller, the reply has
        // already ended and only the reason is left behind.
        abort_ = Abort::TooLarge;
        if (reply.isRunning()) {
            reply.abort();
        }
    }
}

void CSoftwareUpdate::redirectArrived(const QUrl& target) {
    if (!reply_) {
        return;
    }
    if (!updatecheck::isUpdateAddress(target)) {
        refusedRedirect_ = target;
        abortRequest(Abort::BadRedirect);
        return;
    }
    // Under the user-verified policy the request follows the redirect only after this signal.
    emit reply_->redirectAllowed();
}

// Does nothing once the reply has ended, so a late timer cannot change the outcome. Otherwise
// abort() leads to requestFinished, which turns the reason into an error.
void CSoftwareUpdate::abortRequest(Abort reason) {
    if (reply_ && reply_->isRunning()) {
        abort_ = reason;
        reply_->abort();
    }
}

// Connected without guarded() because it turns every exception into the text that Stopped carries.
void CSoftwareUpdate::finish() noexcept {
    QString failure;
    try {
        requestFinished();
    } catch (const VbError& e) {
        failure = e.description();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = VbError::standardDescription(0);
    }
    // A pending reply means a handler started the next request, so the chain is not over. If the
    // user declines the download, reply_ stays null and Stopped goes out with an empty text.
    if (!reply_) {
        emit Stopped(failure);
    }
}

void CSoftwareUpdate::requestFinished() {
    connectTimer_->stop();
    totalTimer_->stop();
    QNetworkReply* reply = reply_;
    // Cleared before the handlers run, so that afterwards a non-null reply_ can only be a new
    // request.
    reply_ = nullptr;
    if (!reply) {
        return;
    }
    // Deletion is deferred because this runs inside the reply's own finished signal.
    reply->deleteLater();
    emit BusyChanged(false);

    // Takes the bytes not yet read; this can still set TooLarge, so abort_ is tested only
    // afterwards.
    if (reply->error() == QNetworkReply::NoError) {
        takeArrived(*reply);
    }
    if (abort_ != Abort::None || reply->error() != QNetworkReply::NoError) {
        // A failed signature request also drops the installer downloaded before it.
        installer_.clear();
        arrived_.clear();
        // An aborted reply reports OperationCanceledError whatever the reason, so these two cases
        // must come before the time-out test or they would be shown as time-outs.
        if (abort_ == Abort::TooLarge) {
            fail(kTooLarge);
        }
        if (abort_ == Abort::BadRedirect) {
            fail(kBadRedirect, refusedRedirect_.toDisplayString());
        }
        // Our own time-outs and the stall time-out of the request both end as a cancelled operation.
        if (abort_ == Abort::Timeout || reply->error() == QNetworkReply::OperationCanceledError) {
            fail(kTimedOut);
        }
        if (stage_ == Stage::Signature) {
            fail(kNoSignature);
        }
        fail(kRequestFailed, reply->errorString());
    }
    // Taken out of arrived_ because a handler may call startRequest, which clears it.
    const QByteArray body = std::exchange(arrived_, QByteArray());
    switch (stage_) {
        case Stage::Info:
            replyArrived(body);
            break;
        case Stage::Installer:
            installerArrived(body);
            break;
        case Stage::Signature:
            signatureArrived(body);
            break;
    }
}

void CSoftwareUpdate::replyArrived(const QByteArray& body) {
    emit ProcessStatus(1);
    LoadInfo(QString::fromUtf8(body));
    if (!isToUpgrade()) {
        MsgBox(GetLabel(kNoUpdate), vbmsg::vbOKOnly | vbmsg::vbInformation, QStringLiteral("Attenzione .."));
        emit ProcessStatus(6);
        return;
    }
    // Checked before the question, so the user is not offered a download that DownloadFile would
    // refuse.
    requireBareFileName();
    if (MsgBox(GetLabel(kNewVersion) + QLatin1Char('\n') + GetLabel(kDownloadNow),
               vbmsg::vbYesNo | vbmsg::vbInformation, QStringLiteral("Attenzione ..")) == vbmsg::vbYes) {
        DownloadFile();
    }
}

void CSoftwareUpdate::installerArrived(const QByteArray& bytes) {
    // Held in memory until the signature arrives; nothing is on disk yet.
    installer_ = bytes;
    startRequest(QUrl(installerUrl_.toString(QUrl::FullyEncoded) + QStringLiteral(".sig")), Stage::Signature);
}

// The signed message is built from the version, the file name and the bytes, so the first two must
// not change between the reply and this check.
void CSoftwareUpdate::signatureArrived(const QByteArray& signature) {
    // A download that does not verify is never stored, so no tampered file is left to be opened.
    if (!updatecheck::verifySignature(
            updatecheck::signedInstallerMessage(UpgradeVersion(), UpgradeFileName(), installer_), signature,
            publicKey_)) {
        installer_.clear();
        fail(kBadSignature);
    }
    // Kept for the second check in install(), which reads the bytes back from disk; installer_ can
    // therefore be released before the question.
    signature_ = signature;
    storeInstaller();
    installer_.clear();
    emit ProcessStatus(4);
    if (MsgBox(GetLabel(kDownloaded) + QLatin1Char('\n') + GetLabel(kInstallNow),
               vbmsg::vbYesNo | vbmsg::vbInformation, QStringLiteral("Attenzione ")) == vbmsg::vbYes) {
        install();
    }
}

void CSoftwareUpdate::storeInstaller() {
    // A fresh folder only this user can enter: nobody can put another file in the installer's place.
    QTemporaryDir dir(getTmpDir() + QStringLiteral("veltrix-update-XXXXXX"));
    if (!dir.isValid()) {
        fail(kNotStored, dir.errorString());
    }
    QFile file(QDir(dir.path()).filePath(UpgradeFileName()));
    // NewOnly refuses an existing file, and flush() brings out write errors that buffering would
    // hide until close.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(installer_) != installer_.size() || !file.flush()) {
        fail(kNotStored, file.errorString());
    }
    file.close();
    // Switched off only after a complete write: on the failures above, the destructor removes the
    // folder with any partial file.
    dir.setAutoRemove(false);
    installerFolder_ = dir.path();
}

void CSoftwareUpdate::install() {
    // The stored file is checked again: only the bytes that verify are handed to the shell.
    QFile file(QDir(installerFolder_).filePath(UpgradeFileName()));
    const bool intact = file.open(QIODevice::ReadOnly) &&
                        updatecheck::verifySignature(updatecheck::signedInstallerMessage(
                                                         UpgradeVersion(), UpgradeFileName(), file.readAll()),
                                                     signature_, publicKey_);
    // Closed before the folder is removed or the installer started, since Windows can refuse both
    // while the file is open.
    file.close();
    if (!intact) {
        QDir(installerFolder_).removeRecursively();
        fail(kBadSignature);
    }
    // If the start fails, the verified installer stays in its folder.
    if (!ShellOpen(UpgradeFileName(), installerFolder_)) {
        fail(kNotStarted);
    }
    emit ProcessStatus(5);
}
