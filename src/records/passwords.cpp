#include "records/passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "platform/vberror.h"

namespace {

constexpr QLatin1String kMarker("$pbkdf2-sha256$");
constexpr int kIterations = 600000;
constexpr int kSaltLength = 16;
constexpr int kKeyLength = 32;
// Limits for records read back: a damaged or planted record must not make a sign-in run for minutes.
constexpr int kMaxIterations = 10000000;
constexpr qsizetype kMaxStoredBytes = 64;

QByteArray passwordBytes(const QString& password) {
    return password.toUpper().toUtf8();
}

bool equalBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() &&
           CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

struct Record {
    int iterations;
    QByteArray salt;
    QByteArray key;
};

std::optional<QByteArray> fromBase64(const QString& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > kMaxStoredBytes) {
        return std::nullopt;
    }
    return decoded.decoded;
}

std::optional<Record> parseRecord(const QString& stored) {
    const QStringList parts = stored.mid(kMarker.size()).split(QLatin1Char('$'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const QString& count = parts[0];
    if (count.isEmpty() || count.size() > 8 ||
        !std::all_of(count.begin(), count.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    const int iterations = count.toInt();
    const auto salt = fromBase64(parts[1]);
    const auto key = fromBase64(parts[2]);
    if (iterations < 1 || iterations > kMaxIterations || !salt || !key) {
        return std::nullopt;
    }
    return Record{iterations, *salt, *key};
}

}  // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength) {
    if (iterations < 1 || keyLength < 1) {
        return {};
    }
    QByteArray key(keyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), keyLength,
                          reinterpret_cast<unsigned char*>(key.data())) != 1) {
        throw VbError(VbError::InvalidProcedureCall,
                      QStringLiteral("The password key could not be derived."));
    }
    return key;
}

QString HashPassword(const QString& password) {
    QByteArray salt(kSaltLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltLength) != 1) {
        throw VbError(VbError::InvalidProcedureCall,
                      QStringLiteral("The system's random source failed; the password was not stored."));
    }
    const QByteArray key = pbkdf2Sha256(passwordBytes(password), salt, kIterations, kKeyLength);
    return kMarker + QString::number(kIterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64()) +
           QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

void SpendPasswordDerivation(const QString& typed) {
    pbkdf2Sha256(passwordBytes(typed), QByteArray(kSaltLength, '\0'), kIterations, kKeyLength);
}

bool isPasswordRecord(const QString& stored) {
    return stored.startsWith(kMarker);
}

bool CheckPassword(const QString& typed, const QString& stored) {
    if (stored.isEmpty()) {
        return false;
    }
    if (isPasswordRecord(stored)) {
        const auto record = parseRecord(stored);
        if (!record) {
            return false;
        }
        return equalBytes(pbkdf2Sha256(passwordBytes(typed), record->salt, record->iterations,
                                       static_cast<int>(record->key.size())),
                          record->key);
    }
    // Digests of equal length, so the comparison time tells nothing about the stored text either.
    const auto digest = [](const QString& text) {
        return QCryptographicHash::hash(passwordBytes(text), QCryptographicHash::Sha256);
    };
    return equalBytes(digest(typed), digest(stored));
}
