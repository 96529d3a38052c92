/*
 * Checks password hashing and verification from the bottom up: first the key derivation against
 * fixed vectors, then the record a new password is stored as, then the comparison of a typed
 * password with a stored text. A stored text is either a record, recognised by its leading marker,
 * or a plain password, and CheckPassword has to take both. The record helper builds records at low
 * iteration counts, so the many comparison cases run without the 600000 rounds a real record
 * carries.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "records/passwords.h"

namespace {

// A record like HashPassword's, with a count that keeps the tests quick.
QString record(const QString& password, const QByteArray& salt, int iterations) {
    // The password is upper-cased before it is encoded, so "Occhio" and "OCCHIO" give the same
    // key. Without this step the records built here would not match what CheckPassword computes.
    const QByteArray key = pbkdf2Sha256(password.toUpper().toUtf8(), salt, iterations, 32);
    // The text begins with the separator, so splitting it at "$" gives an empty field 0, the
    // scheme in field 1, the count in field 2, the salt in field 3 and the key in field 4.
    return QStringLiteral("$pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

}  // namespace

// SHA-256 yields 32 bytes a block, so the vectors with key lengths 40, 64 and 33 need a second
// block, and 40 and 33 also need it cut short. The hex text has two digits for a key byte, 66 for
// the 33-byte key.
TEST(Pbkdf2Sha256, PublishedVectors) {
    const struct {
        const char* password;
        const char* salt;
        int iterations;
        int keyLength;
        const char* hex;
    } cases[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
        // A password of exactly one digest block is its own key; one byte more and its digest is.
        {"KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK", "salt", 3, 32,
         "46ac3e13f62af1b3a7c12dfdedf924dc4d065249dd1d69a766ab68307b52a2a3"},
        {"KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK", "salt", 3, 32,
         "b5bc720a7a04042ef592f0881d7cb4048bb9f416044ec66562d78ebc04ecd907"},
        // Two blocks of key, the second cut to one byte.
        {"Segreto1Segreto1Segreto1Segreto1Segreto1Segreto1Segreto1Segreto1Segreto1Segreto1"
         "Segreto1Segreto1Segreto1Segreto1Segreto1Segreto1Segreto1Segreto1Segreto1Segreto1",
         "NaCl", 2, 33, "b2cc8e8023923177a11f5e61668ed64964003c139e665814acb183a9302ad6d463"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pbkdf2Sha256(c.password, c.salt, c.iterations, c.keyLength).toHex(), c.hex)
            << c.password << " " << c.iterations;
    }
    // A count or key length of zero gives an empty result, which a caller can tell from a real key
    // by its size.
    EXPECT_TRUE(pbkdf2Sha256("password", "salt", 0, 32).isEmpty());
    EXPECT_TRUE(pbkdf2Sha256("password", "salt", 1, 0).isEmpty());
}

TEST(HashPassword, RecordsTheUpperCasedPasswordUnderAFreshSalt) {
    const QString password = QString::fromUtf8("Perché1");
    const QString first = HashPassword(password);
    const QString second = HashPassword(password);
    // The same password hashed twice must differ, which holds only if the salt is drawn anew for
    // each call.
    EXPECT_NE(first, second);

    const QRegularExpression shape(
        QStringLiteral("^\\$pbkdf2-sha256\\$600000\\$([A-Za-z0-9+/=]+)\\$([A-Za-z0-9+/=]+)$"));
    const QRegularExpressionMatch m = shape.match(first);
    ASSERT_TRUE(m.hasMatch()) << first.toStdString();
    // The sizes are checked after decoding, since the pattern above accepts Base64 text of any
    // length: 16 bytes of salt and 32 bytes of key.
    EXPECT_EQ(QByteArray::fromBase64(m.captured(1).toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(m.captured(2).toLatin1()).size(), 32);
    EXPECT_TRUE(isPasswordRecord(first));

    // The accented letter must fold as well, so "pERCHé1" matches a record made from "Perché1".
    // Folding ASCII letters alone would leave "é" and "É" different.
    EXPECT_TRUE(CheckPassword(QString::fromUtf8("pERCHé1"), second));
}

TEST(CheckPassword, Records) {
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QString good = record(QStringLiteral("Occhio"), salt, 1000);
    const QString marker = QStringLiteral("$pbkdf2-sha256$");
    const QString saltText = QString::fromLatin1(salt.toBase64());
    // Field 4 is the key, because the text before the leading "$" counts as the empty field 0.
    const QString keyText = good.section(QLatin1Char('$'), 4, 4);
    // The 1001 case proves that the count is read from the record. Replacing the last four
    // characters by "AAA=" keeps the key at 32 bytes and changes only its last two, so the
    // comparison itself has to fail. The cases built from the marker break one part at a time:
    // count, salt, key or number of fields. They must give false, not an error.
    const struct {
        QString typed;
        QString stored;
        bool matches;
    } cases[] = {
        {"Occhio", good, true},
        {"OCCHIO", good, true},
        {"occhio", good, true},
        {"Occhi", good, false},
        {"Occhio ", good, false},
        {"", good, false},
        {"Occhio", record(QStringLiteral("Occhio"), salt, 1001), true},
        {"Occhio", good.chopped(4) + QStringLiteral("AAA="), false},
        {"Occhio", marker, false},
        {"Occhio", marker + "0$" + saltText + "$" + keyText, false},
        {"Occhio", marker + "10000001$" + saltText + "$" + keyText, false},
        {"Occhio", marker + "-1000$" + saltText + "$" + keyText, false},
        {"Occhio", marker + " 1000$" + saltText + "$" + keyText, false},
        {"Occhio", marker + "mille$" + saltText + "$" + keyText, false},
        {"Occhio", marker + "1000$$" + keyText, false},
        {"Occhio", marker + "1000$" + saltText + "$", false},
        {"Occhio", marker + "1000$!!" + saltText + "$" + keyText, false},
        {"Occhio", marker + "1000$" + saltText + "$" + keyText + "$", false},
        {"Occhio", marker + "1000$" + saltText, false},
        {"Occhio", marker + "1000$" + saltText + "$" + QString::fromLatin1(QByteArray(65, 'k').toBase64()),
         false},
        // A damaged record is never taken for a plain password.
        {marker + "0$AAAA$AAAA", marker + "0$AAAA$AAAA", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckPassword(c.typed, c.stored), c.matches)
            << c.typed.toStdString() << " / " << c.stored.toStdString();
    }
}

// Blanks count, at either end or alone, and an empty stored password matches nothing, not even an
// empty input. Texts that merely resemble a record, such as "$ABC$1" or "PBKDF2-SHA256" without
// its dollar signs, are still compared as plain passwords.
TEST(CheckPassword, PlainPasswordsIgnoreLetterCaseOnly) {
    const struct {
        const char* typed;
        const char* stored;
        bool matches;
    } cases[] = {
        {"Occhio", "Occhio", true},   {"occhio", "OCCHIO", true},
        {"Perché", "PERCHÉ", true},   {"Occhio ", "Occhio", false},
        {" Occhio", "Occhio", false}, {"Occhi", "Occhio", false},
        {"Occhio", "", false},        {"", "", false},
        {"$abc$1", "$ABC$1", true},   {"pbkdf2-sha256", "PBKDF2-SHA256", true},
        {"   ", "   ", true},         {"  ", "   ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckPassword(QString::fromUtf8(c.typed), QString::fromUtf8(c.stored)), c.matches)
            << c.typed << " / " << c.stored;
    }
    // A null QString as the stored password is refused in the same way as an empty one.
    EXPECT_FALSE(CheckPassword(QStringLiteral("x"), QString()));
}

// The marker must stand at the very start and in lower case, but what follows it is not examined,
// so "$pbkdf2-sha256$" alone is a record. That keeps a broken record out of the plain comparison.
TEST(IsPasswordRecord, OnlyTheMarkerCounts) {
    const struct {
        const char* stored;
        bool isRecord;
    } cases[] = {{"$pbkdf2-sha256$600000$a$b", true},
                 {"$pbkdf2-sha256$", true},
                 {"$PBKDF2-SHA256$1$a$b", false},
                 {"pbkdf2-sha256$1$a$b", false},
                 {" $pbkdf2-sha256$1", false},
                 {"", false},
                 {"Occhio", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(isPasswordRecord(QString::fromUtf8(c.stored)), c.isRecord) << c.stored;
    }
}
