#pragma once

#include <QByteArray>
#include <QString>

// Stored passwords. A password record is "$pbkdf2-sha256$<iterations>$<salt>$<key>" with salt and key in
// base64; the key is PBKDF2-HMAC-SHA-256 over the UTF-8 of the upper-cased password, because sign-in ignores
// letter case. Anything else in the column is a plain password left by older databases.

// A new record for the password, with a fresh random salt.
QString HashPassword(const QString& password);

// Whether the typed password matches the stored value: a record by derivation, a plain password by
// comparison without regard to case. An empty stored value and a damaged record never match.
bool CheckPassword(const QString& typed, const QString& stored);

// Derives one key from the typed password as a new record would, and forgets it: a sign-in that found no
// record to check costs as long as one that did, so its time tells no one which user names exist.
void SpendPasswordDerivation(const QString& typed);

// Whether the stored value carries the record marker (well formed or not).
bool isPasswordRecord(const QString& stored);

// The derived key; empty for a count or length below 1.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength);
