/*
 * Makes an Ed25519 key pair with OpenSSL, hands out its public half and signs byte strings with
 * the private half. signInstaller joins its parts into one message and passes it to sign. The
 * object owns the key from construction to destruction.
 */
#include "support/testsigningkey.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

TestSigningKey::TestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    if (!key_) {
        throw std::runtime_error("cannot make an Ed25519 key");
    }
}

TestSigningKey::~TestSigningKey() {
    EVP_PKEY_free(key_);
}

QByteArray TestSigningKey::publicKey() const {
    QByteArray raw(32, '\0');
    size_t size = static_cast<size_t>(raw.size());
    if (EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size) != 1) {
        throw std::runtime_error("cannot read the public key");
    }
    return raw.left(static_cast<qsizetype>(size));
}

QString TestSigningKey::publicKeyBase64() const {
    return QString::fromLatin1(publicKey().toBase64());
}

QByteArray TestSigningKey::sign(const QByteArray& data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t size = static_cast<size_t>(signature.size());
    // The digest stays null because Ed25519 does its own hashing, and the data goes in by one call
    // because it has no streaming form.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       static_cast<size_t>(data.size())) != 1) {
        throw std::runtime_error("cannot sign");
    }
    return signature;
}

QByteArray TestSigningKey::signInstaller(const QByteArray& version, const QByteArray& fileName,
                                         const QByteArray& bytes) const {
    // For version "1.2" and file "a.exe" the message is the tag, "1.2" and "a.exe", each ended by
    // a newline, then the bytes with nothing after them.
    return sign("VELTRIX-INSTALLER-1\n" + version + "\n" + fileName + "\n" + bytes);
}
