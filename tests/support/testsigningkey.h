#pragma once

#include <QByteArray>
#include <QString>

typedef struct evp_pkey_st EVP_PKEY;

// A fresh Ed25519 key pair for one test, standing in for the key that signs released installers.
class TestSigningKey {
public:
    TestSigningKey();
    ~TestSigningKey();
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    // The raw 32-byte public key, and its base64 as the settings hold it.
    QByteArray publicKey() const;
    QString publicKeyBase64() const;
    // The detached 64-byte signature of the data.
    QByteArray sign(const QByteArray& data) const;
    // A release's signature of an installer: over the tag line, the version and file name lines and the
    // bytes, made as the README's signing command makes it (written here on its own, not by the program's
    // code, so that a change of the format there shows).
    QByteArray signInstaller(const QByteArray& version, const QByteArray& fileName,
                             const QByteArray& bytes) const;

private:
    EVP_PKEY* key_;
};
