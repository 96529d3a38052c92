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

    // Base64 of the raw 32-byte public key, as the settings hold it.
    QString publicKeyBase64() const;
    // The detached 64-byte signature of the data.
    QByteArray sign(const QByteArray& data) const;

private:
    EVP_PKEY* key_;
};
