#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// The rules the update applies to what the update service sends: the reply's fields, the version
// comparison, the installer's file name and its signature.
namespace updatecheck {

struct UpdateInfo {
    QString code;
    QString version;
    QString fileName;
    QString directory;
};

// The first four ";"-separated fields, each without surrounding blanks or line ends; std::nullopt when
// the reply has fewer than four.
std::optional<UpdateInfo> parseReply(const QString& reply);

using Version = std::array<uint32_t, 3>;
// Exactly three parts of decimal digits each; std::nullopt otherwise.
std::optional<Version> parseVersion(const QString& text);
// Part by part from the first, the first differing part decides; an equal version is not newer.
bool isNewer(const Version& offered, const Version& installed);

// A file name that stays inside the folder it is stored in: no separator, no "..", not starting with
// "." or "-", no control character.
bool isBareFileName(const QString& name);

// The raw 32-byte Ed25519 public key from its base64 text; std::nullopt when the text is not one.
std::optional<QByteArray> decodePublicKey(const QString& base64);
// True when the detached Ed25519 signature of the data verifies against the raw public key.
bool verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

}  // namespace updatecheck
