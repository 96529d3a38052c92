/*
 * Encrypts a password with AES-256-GCM under a 32-byte key kept in a file of its own, and decrypts
 * it again. protect makes that file on first use and returns the prefix followed by the Base64 of
 * nonce, ciphertext and tag, in that order. reveal takes the value apart in the same order and
 * needs the same key file. protect throws when it fails, while reveal returns nullopt, and reveal
 * passes text without the prefix through unchanged.
 */
#include "reports/passwordprotection.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>

#include "core/database.h"
#include "core/labels.h"
#include "platform/vberror.h"

namespace {

// Changing this would make values already stored with it count as plain text, and reveal would
// return them still encrypted.
constexpr QLatin1String kPrefix("enc1:");
constexpr int kKeyLength = 32;
// The default nonce length of GCM in OpenSSL, so neither direction sets a length on the context.
constexpr int kNonceLength = 12;
constexpr int kTagLength = 16;
constexpr int kKeyFileError = 75;  // path/file access error

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

[[noreturn]] void keyFileFailure(const QString& file, const QString& reason) {
    throw VbError(kKeyFileError, GetLabel(1607) + QStringLiteral(": ") + QDir::toNativeSeparators(file) +
                                     QStringLiteral(" (") + reason + QLatin1Char(')'));
}

// Reads errno, so call it before another system call can change it.
QString systemError() {
    return QString::fromLocal8Bit(strerror(errno));
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
// interrupted by a signal is repeated.
bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

QString PasswordProtection::defaultKeyFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("smtp-password.key"));
}

PasswordProtection::PasswordProtection(QString keyFile) : keyFile_(std::move(keyFile)) {}

bool PasswordProtection::isProtected(const QString& stored) {
    return stored.startsWith(kPrefix);
}

// An empty result means the file could not be opened. A wrong size throws, so a key that is
// returned has exactly 32 bytes; an empty file is reported as "0 bytes, not 32".
QByteArray PasswordProtection::loadKey() const {
    QFile file(keyFile_);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // One byte more than a key, so a longer file shows as the wrong size.
    const QByteArray key = file.read(kKeyLength + 1);
    if (key.size() != kKeyLength) {
        keyFileFailure(keyFile_, QStringLiteral("%1 bytes, not %2").arg(key.size()).arg(kKeyLength));
    }
    return key;
}

QByteArray PasswordProtection::readableKey() const {
    const QByteArray key = loadKey();
    if (key.isEmpty()) {
        keyFileFailure(keyFile_, QStringLiteral("cannot be read"));
    }
    return key;
}

QByteArray PasswordProtection::loadOrCreateKey() const {
    // An existing file is never replaced, even when it is damaged: a new key could not open the
    // passwords sealed with the old one.
    if (QFileInfo::exists(keyFile_)) {
        return readableKey();
    }
    // A folder made for the key is its owner's alone.
    db::ensurePrivateFolder(QFileInfo(keyFile_).absolutePath());
    // Written whole under a temporary name, then linked to its own: two instances making the key at the
    // same time both end up with the one that was linked first, and no one reads a half-written key.
    QByteArray pattern = QFile::encodeName(keyFile_) + ".XXXXXX";
    // mkstemp writes the real name into pattern, which link and unlink use below. It lies in the
    // key's own folder, as a hard link cannot cross file systems.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        keyFileFailure(keyFile_, systemError());
    }
    unsigned char key[kKeyLength];
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && RAND_bytes(key, kKeyLength) == 1 &&
                   writeAll(fd, key, kKeyLength) && ::fsync(fd) == 0;
    // Taken before close, which may change errno.
    const QString reason = systemError();
    // close comes first in the expression, so it runs even when writing failed.
    written = ::close(fd) == 0 && written;
    OPENSSL_cleanse(key, kKeyLength);
    // EEXIST counts as success: another instance linked its key first, and that one is used.
    const bool linked =
        written &&
        (::link(pattern.constData(), QFile::encodeName(keyFile_).constData()) == 0 || errno == EEXIST);
    const QString linkReason = systemError();
    ::unlink(pattern.constData());
    if (!written) {
        keyFileFailure(keyFile_, reason);
    }
    if (!linked) {
        keyFileFailure(keyFile_, linkReason);
    }
    // Read back from the final name, since the key there may be another instance's and not the one
    // made here.
    return readableKey();
}

QString PasswordProtection::protect(const QString& password) const {
    const QByteArray key = loadOrCreateKey();
    const QByteArray plain = password.toUtf8();
    // A password of 8 UTF-8 bytes gives 12 + 8 + 16 = 36 bytes, which is 48 Base64 characters
    // after the prefix.
    QByteArray sealed(kNonceLength + plain.size() + kTagLength, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    unsigned char* cipherText = nonce + kNonceLength;
    Cipher context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // The nonce is drawn anew for each call, since GCM must not use one twice with the same key;
    // sealing a password again therefore gives a different text. The tag exists only after the
    // final step and goes right behind the ciphertext, which is as long as the plain text.
    if (!context || RAND_bytes(nonce, kNonceLength) != 1 ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), cipherText, &length,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipherText + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, cipherText + plain.size()) !=
            1) {
        throw VbError(VbError::InvalidProcedureCall, QStringLiteral("The password could not be encrypted."));
    }
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> PasswordProtection::reveal(const QString& stored) const {
    if (!isProtected(stored)) {
        return stored;
    }
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Fewer than 28 bytes cannot hold a nonce and a tag; exactly 28 is an empty password.
    if (!decoded || decoded.decoded.size() < kNonceLength + kTagLength) {
        return std::nullopt;
    }
    QByteArray key;
    try {
        key = loadKey();
    } catch (const VbError&) {
        // A damaged key opens nothing; saving the password again tells what is wrong with the file.
        return std::nullopt;
    }
    if (key.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray& sealed = decoded.decoded;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const unsigned char* cipherText = nonce + kNonceLength;
    // What remains between nonce and tag: 36 sealed bytes leave 8.
    const int cipherLength = static_cast<int>(sealed.size()) - kNonceLength - kTagLength;
    QByteArray plain(cipherLength, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    Cipher context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // The tag must be set before the final step, which checks it. With another key or a changed
    // byte that check fails, and the bytes already decrypted are dropped.
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), nonce) != 1 ||
        EVP_DecryptUpdate(context.get(), out, &length, cipherText, cipherLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength,
                            const_cast<unsigned char*>(cipherText + cipherLength)) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) != 1) {
        return std::nullopt;
    }
    return QString::fromUtf8(plain);
}
