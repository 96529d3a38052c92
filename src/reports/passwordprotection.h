#pragma once

#include <QString>
#include <optional>

// The stored SMTP password is kept encrypted (AES-256-GCM) under a random key of this installation's own,
// which lives in a file of the user's configuration folder, outside every database: a copy of the clinic
// database alone does not give the password away. A protected value is "enc1:" followed by the base64 of
// nonce, ciphertext and tag; a value without that prefix is a password an earlier version stored in clear.
class PasswordProtection {
public:
    // The key file in the user's configuration folder.
    static QString defaultKeyFile();

    explicit PasswordProtection(QString keyFile = defaultKeyFile());

    const QString& keyFile() const { return keyFile_; }

    static bool isProtected(const QString& stored);

    // The password in protected form. The key file is made on first use, readable and writable by its
    // owner only; VbError when it cannot be made or read.
    QString protect(const QString& password) const;

    // The password a stored value holds: a clear value as it is; nullopt when a protected value does not
    // open with this key (another account's or installation's key, a damaged value, no key file).
    std::optional<QString> reveal(const QString& stored) const;

private:
    // The key; empty when the file cannot be opened, VbError when it is not a key.
    QByteArray loadKey() const;
    // The key, or VbError.
    QByteArray readableKey() const;
    QByteArray loadOrCreateKey() const;

    QString keyFile_;
};
