/*
 * Splits an update reply into its fields and supplies the separate checks for versions, file
 * names, addresses and Ed25519 signatures. The functions share no changing state, and parseReply
 * only trims, so a caller has to run the checks on the fields itself. signedInstallerMessage puts
 * version, file name and contents into one byte string, so that a signature over it covers all
 * three.
 */
#include "core/updatecheck.h"

#include <openssl/evp.h>

#include <QStringList>
#include <memory>

namespace updatecheck {

namespace {
constexpr int kPublicKeySize = 32;
constexpr int kSignatureSize = 64;
// The release key; its private half is kept by whoever makes releases, never in the repository.
constexpr char kBuiltInPublicKey[] = "Z7SZBEj2lIqLWlQkWiO5ldU1GMqAK51sOhIguShq98w=";
// Part of the signed bytes: changing it makes every signature made with the old tag fail.
constexpr char kSignedMessageTag[] = "VELTRIX-INSTALLER-1\n";
}  // namespace

std::optional<UpdateInfo> parseReply(const QString& reply) {
    const QStringList fields = reply.split(QLatin1Char(';'));
    // Empty fields count and extra ones are ignored: "a;b;c;" passes with an empty fourth field.
    if (fields.size() < 4) {
        return std::nullopt;
    }
    return UpdateInfo{fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed(), fields[3].trimmed()};
}

std::optional<Version> parseVersion(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    Version v{};
    for (int i = 0; i < 3; ++i) {
        const QString& p = parts[i];
        // Nine digits give at most 999999999, so toUInt cannot overflow.
        if (p.isEmpty() || p.size() > 9) {
            return std::nullopt;
        }
        // Compared by range, as QChar::isDigit would also take digits of other scripts.
        for (const QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return std::nullopt;
            }
        }
        v[i] = p.toUInt();
    }
    return v;
}

// The first differing part decides, as a number: 2.10.0 is newer than 2.9.5 because 10 > 9. Equal
// versions are not newer.
bool isNewer(const Version& offered, const Version& installed) {
    for (size_t i = 0; i < offered.size(); ++i) {
        if (offered[i] != installed[i]) {
            return offered[i] > installed[i];
        }
    }
    return false;
}

// Two dots are refused anywhere, so "setup..exe" fails too.
bool isBareFileName(const QString& name) {
    if (name.isEmpty() || name.size() > 255 || name.startsWith(QLatin1Char('.')) ||
        name.startsWith(QLatin1Char('-')) || name.contains(QLatin1String(".."))) {
        return false;
    }
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

bool isUpdateAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1"));
}

QByteArray builtInPublicKey() {
    // The dereference relies on the constant decoding to exactly 32 bytes, which a replacement key
    // must also do.
    return *decodePublicKey(QString::fromLatin1(kBuiltInPublicKey));
}

std::optional<QByteArray> decodePublicKey(const QString& base64) {
    // Without the abort option, Qt would skip invalid characters and decode the rest.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kPublicKeySize) {
        return std::nullopt;
    }
    return decoded.decoded;
}

QByteArray signedInstallerMessage(const QString& version, const QString& fileName, const QByteArray& bytes) {
    // The newlines keep the parts apart: "1.2.0" and "a.exe" give "1.2.0\na.exe\n" after the tag.
    // This needs a version and name without newlines of their own.
    const QByteArray head = kSignedMessageTag + version.toUtf8() + '\n' + fileName.toUtf8() + '\n';
    QByteArray message;
    message.reserve(head.size() + bytes.size());
    message.append(head).append(bytes);
    return message;
}

bool verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey) {
    if (signature.size() != kSignatureSize || publicKey.size() != kPublicKeySize) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    static_cast<size_t>(publicKey.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so the digest argument has to be null and the data goes in
    // with one call.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // A mismatch gives 0 and an error may give a negative value, so only 1 counts as verified.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<size_t>(data.size())) == 1;
}

}  // namespace updatecheck
