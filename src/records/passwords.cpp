/*
 * Makes and checks password records. HashPassword() draws a salt, derives a key and writes both
 * with the iteration count; CheckPassword() takes these values back out of the record, derives
 * again and compares. A stored value without the marker is compared through digests instead. Both
 * paths turn passwords into bytes with passwordBytes(), so storing and checking must go on sharing
 * it.
 */
#include "records/passwords.h"

// The digest's own block steps: OpenSSL 3 marks them as old, yet keeps them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/vberror.h"

namespace {

constexpr QLatin1String kMarker("$pbkdf2-sha256$");
// Goes into each new record and is read back from there, so another value here leaves the stored
// records usable. It must stay within kMaxIterations, or parseRecord() refuses the new ones.
constexpr int kIterations = 600000;
constexpr int kSaltLength = 16;
constexpr int kKeyLength = 32;
// Limits for records read back: a damaged or planted record must not make a sign-in run for minutes.
constexpr int kMaxIterations = 10000000;
// Holds for the decoded salt and key separately. The key's size sets the derivation's length: 64
// bytes take two blocks, twice the work of 32.
constexpr qsizetype kMaxStoredBytes = 64;

// Any change to the upper-casing or the encoding gives other bytes, and the stored records of the
// passwords concerned no longer match.
QByteArray passwordBytes(const QString& password) {
    return password.toUpper().toUtf8();
}

// The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both. Its
// time does not depend on where they differ.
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
    // An empty key must not pass: the derivation for length 0 is empty too, and the two would
    // compare equal for any password.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > kMaxStoredBytes) {
        return std::nullopt;
    }
    return decoded.decoded;
}

std::optional<Record> parseRecord(const QString& stored) {
    const QStringList parts = stored.mid(kMarker.size()).split(QLatin1Char('$'));
    // Base64 has no dollar sign, so a well-formed record gives exactly count, salt and key.
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const QString& count = parts[0];
    // Eight digits reach 99999999 at most, which fits an int, so toInt() cannot overflow before
    // the range is tested. Signs and spaces are refused.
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

// The rounds run on the digest's kept states: the library's own PBKDF2 passes each of its hundreds of
// thousands of rounds through its provider layer, which made it more than twice as slow for the same key.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength) {
    if (iterations < 1 || keyLength < 1) {
        return {};
    }
    constexpr int kBlock = SHA256_CBLOCK;
    constexpr int kDigest = SHA256_DIGEST_LENGTH;
    // HMAC wants a key of one 64-byte block. A shorter password is followed by the zeros set here;
    // a longer one is replaced by its digest, so 70 bytes become 32 and 32 zeros.
    std::array<unsigned char, kBlock> padKey{};
    if (password.size() > kBlock) {
        SHA256(reinterpret_cast<const unsigned char*>(password.constData()), size_t(password.size()),
               padKey.data());
    } else {
        std::memcpy(padKey.data(), password.constData(), size_t(password.size()));
    }
    std::array<unsigned char, kBlock> pad;
    SHA256_CTX inner;
    SHA256_CTX outer;
    for (int i = 0; i < kBlock; ++i) {
        pad[size_t(i)] = padKey[size_t(i)] ^ 0x36;
    }
    // Both states have taken in their padded key block and are copied for each HMAC. A round thus
    // costs two block steps instead of four.
    SHA256_Init(&inner);
    SHA256_Update(&inner, pad.data(), kBlock);
    for (int i = 0; i < kBlock; ++i) {
        pad[size_t(i)] = padKey[size_t(i)] ^ 0x5c;
    }
    SHA256_Init(&outer);
    SHA256_Update(&outer, pad.data(), kBlock);
    OPENSSL_cleanse(padKey.data(), padKey.size());
    OPENSSL_cleanse(pad.data(), pad.size());

    const auto hmac = [&](const unsigned char* first, size_t firstSize, const unsigned char* second,
                          size_t secondSize, unsigned char* out) {
        SHA256_CTX context = inner;
        SHA256_Update(&context, first, firstSize);
        if (secondSize > 0) {
            SHA256_Update(&context, second, secondSize);
        }
        // The rounds pass u as input and output at once; this works because the input is taken in
        // before out is written.
        SHA256_Final(out, &context);
        context = outer;
        SHA256_Update(&context, out, kDigest);
        SHA256_Final(out, &context);
        OPENSSL_cleanse(&context, sizeof context);
    };
    QByteArray key(keyLength, Qt::Uninitialized);
    auto* const keyBytes = reinterpret_cast<unsigned char*>(key.data());
    std::array<unsigned char, kDigest> u;
    std::array<unsigned char, kDigest> t;
    // Each block yields 32 bytes and the last is cut: a key of 40 takes 32 from block 1 and 8 from
    // block 2.
    for (int block = 1, done = 0; done < keyLength; ++block, done += kDigest) {
        // PBKDF2 appends the block number to the salt, counted from 1, high byte first.
        const std::array<unsigned char, 4> index = {
            static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
            static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
        hmac(reinterpret_cast<const unsigned char*>(salt.constData()), size_t(salt.size()), index.data(),
             index.size(), u.data());
        t = u;
        // Starts at 1 because the HMAC over the salt was the first iteration; with a count of 1
        // the loop does not run.
        for (int round = 1; round < iterations; ++round) {
            hmac(u.data(), u.size(), nullptr, 0, u.data());
            for (int i = 0; i < kDigest; ++i) {
                t[size_t(i)] ^= u[size_t(i)];
            }
        }
        std::memcpy(keyBytes + done, t.data(), size_t(std::min(kDigest, keyLength - done)));
    }
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(u.data(), u.size());
    OPENSSL_cleanse(t.data(), t.size());
    return key;
}

QString HashPassword(const QString& password) {
    QByteArray salt(kSaltLength, Qt::Uninitialized);
    // On failure the salt would hold uninitialized bytes, so nothing is derived or returned.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltLength) != 1) {
        throw VbError(VbError::InvalidProcedureCall,
                      QStringLiteral("The system's random source failed; the password was not stored."));
    }
    const QByteArray key = pbkdf2Sha256(passwordBytes(password), salt, kIterations, kKeyLength);
    // 16 bytes of salt make 24 characters and 32 of key make 44, so with the 15 of the marker a
    // record has 91.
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
    // Without this, an empty typed password would match an empty column, as their digests are
    // equal.
    if (stored.isEmpty()) {
        return false;
    }
    if (isPasswordRecord(stored)) {
        const auto record = parseRecord(stored);
        if (!record) {
            // A damaged record must not go on to the text comparison below, where typing the
            // record itself would match.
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
