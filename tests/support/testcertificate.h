#pragma once

#include <QString>

// A self-signed certificate made for one test, with its private key, both as PEM files in a folder:
// the certificate names the given subject-alternative names ("IP:127.0.0.1", "DNS:localhost") and is its
// own trust anchor.
class TestCertificate {
public:
    TestCertificate(const QString& folder, const QString& stem, const QString& alternativeNames);

    const QString& certificateFile() const { return certificateFile_; }
    const QString& keyFile() const { return keyFile_; }

private:
    QString certificateFile_;
    QString keyFile_;
};
