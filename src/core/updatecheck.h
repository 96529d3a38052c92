#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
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

// An address the update may use: https with a host; plain http only to 127.0.0.1, where the tests serve.
bool isUpdateAddress(const QUrl& url);

// The raw 32-byte Ed25519 public key that every released installer must verify against. It is built into
// the program, so that no setting can change whom the update trusts.
QByteArray builtInPublicKey();
// The raw 32-byte Ed25519 public key from its base64 text; std::nullopt when the text is not one.
std::optional<QByteArray> decodePublicKey(const QString& base64);

// What a release's signature covers: the line "VELTRIX-INSTALLER-1", the version and the file name as the
// reply names them, each on a line of its own (UTF-8, ended by "\n"), then the installer's bytes. An
// installer signed for one version and name does not verify under another, so an older release cannot be
// offered again as a newer one, nor one file in another's place. The reply's rules keep a line end out of
// the version and the file name.
QByteArray signedInstallerMessage(const QString& version, const QString& fileName, const QByteArray& bytes);
// True when the detached Ed25519 signature of the data verifies against the raw public key.
bool verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

}  // namespace updatecheck
