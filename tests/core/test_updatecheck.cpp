/*
 * Runs literal inputs through the separate steps an update offer has to pass: splitting the
 * server's reply, comparing versions, vetting the file name and the address, and checking the
 * installer's signature. No state passes from test to test. The signature tests make key pairs
 * with TestSigningKey and give the public half to verifySignature. Two tests read data/veltrix.ini
 * from the source tree, so VELTRIX_SOURCE_DIR must be defined when this is compiled.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "core/updatecheck.h"
#include "support/testsigningkey.h"

using namespace updatecheck;

TEST(UpdateCheck, ReplyKeepsItsFirstFourFieldsTrimmed) {
    // Blanks around a field and the line end behind the last one have to go, because parseVersion
    // refuses " 2.0.3" with its blank.
    const auto info = parseReply(QStringLiteral("7; 2.0.3 ;setup.bin;files/\r\n"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->code, "7");
    EXPECT_EQ(info->version, "2.0.3");
    EXPECT_EQ(info->fileName, "setup.bin");
    EXPECT_EQ(info->directory, "files/");

    const auto longer = parseReply(QStringLiteral("7;2.0.3;setup.bin;files/;extra;more"));
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->directory, "files/");

    for (const char* shortReply : {"", "7", "7;2.0.3", "7;2.0.3;setup.bin"}) {
        EXPECT_FALSE(parseReply(QString::fromLatin1(shortReply))) << shortReply;
    }
}

TEST(UpdateCheck, FirstDifferingPartDecides) {
    const Version installed{2, 0, 2};
    // Parts compare as numbers from the left: 2.0.10 is newer than 2.0.2 because 10 > 2, 1.9.99 is
    // older because 1 < 2 settles it, and 002 counts as 2.
    const struct {
        const char* offered;
        bool newer;
    } cases[] = {
        {"2.0.3", true},  {"2.1.0", true},   {"3.0.0", true},  {"2.0.10", true},
        {"10.0.0", true}, {"002.0.3", true}, {"2.0.2", false}, {"2.0.1", false},
        {"1.5.0", false}, {"1.9.99", false}, {"0.0.0", false},
    };
    for (const auto& c : cases) {
        const auto v = parseVersion(QString::fromLatin1(c.offered));
        ASSERT_TRUE(v) << c.offered;
        EXPECT_EQ(isNewer(*v, installed), c.newer) << c.offered;
    }
}

TEST(UpdateCheck, VersionIsExactlyThreeWholeNumbers) {
    // Ten digits are refused although 1234567890 fits a signed 32-bit integer, so the length of a
    // part is limited as well.
    for (const char* bad : {"", "2", "2.0", "2.0.3.1", "2..3", "2.0.", ".2.0", "2.0.x", "-2.0.3", "+2.0.3",
                            " 2.0.3", "2.0.3 ", "2.0.0x1", "1234567890.0.0", "2,0,3"}) {
        EXPECT_FALSE(parseVersion(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_FALSE(parseVersion(QStringLiteral("2.0.\uFF13")));  // a digit, but not an ASCII one
    EXPECT_EQ(parseVersion(QStringLiteral("2.0.2")), (Version{2, 0, 2}));
}

TEST(UpdateCheck, FileNameMustBeBare) {
    for (const char* good : {"setup.bin", "Veltrix-2.0.3.run", "setup", "a.b-c_d e"}) {
        EXPECT_TRUE(isBareFileName(QString::fromLatin1(good))) << good;
    }
    // A dot or hyphen is refused in front, though "a.b-c_d e" passes with both inside; so are two
    // dots in a row, either kind of slash and control characters.
    for (const char* bad : {"", "../setup.bin", "files/setup.bin", "/tmp/setup.bin", "a\\b.bin", "..", ".",
                            ".setup", "-rf", "setup..bin", "set\nup", "set\tup"}) {
        EXPECT_FALSE(isBareFileName(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_FALSE(isBareFileName(QString(256, QLatin1Char('a'))));
}

TEST(UpdateCheck, SignatureVerifiesOnlyTheSignedBytesWithTheirKey) {
    const TestSigningKey key;
    const TestSigningKey other;
    // 16 bytes repeated 1000 times: position 500 = 31 * 16 + 4 falls on the "a" of a copy, so the
    // X written there is a real change.
    const QByteArray data = QByteArray("installer bytes ").repeated(1000);
    const QByteArray signature = key.sign(data);
    const auto publicKey = decodePublicKey(key.publicKeyBase64());
    ASSERT_TRUE(publicKey);

    EXPECT_TRUE(verifySignature(data, signature, *publicKey));
    QByteArray tampered = data;
    tampered[500] = 'X';
    EXPECT_FALSE(verifySignature(tampered, signature, *publicKey));
    QByteArray badSignature = signature;
    // Flipping one bit changes the byte whatever it was, which a fixed value could not promise.
    badSignature[0] = static_cast<char>(badSignature[0] ^ 1);
    EXPECT_FALSE(verifySignature(data, badSignature, *publicKey));
    EXPECT_FALSE(verifySignature(data, other.sign(data), *publicKey));
    EXPECT_FALSE(verifySignature(data, signature.left(63), *publicKey));
    EXPECT_FALSE(verifySignature(data, {}, *publicKey));
    EXPECT_FALSE(verifySignature(data, signature, publicKey->left(31)));
}

TEST(UpdateCheck, PublicKeyIsBase64OfThirtyTwoBytes) {
    EXPECT_FALSE(decodePublicKey(QString()));
    EXPECT_FALSE(decodePublicKey(QStringLiteral("not base64!")));
    EXPECT_FALSE(decodePublicKey(QString::fromLatin1(QByteArray(31, 'k').toBase64())));
    EXPECT_TRUE(decodePublicKey(QString::fromLatin1(QByteArray(32, 'k').toBase64())));

    QFile shipped(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    // MultilineOption lets ^ and $ match at each line, and the optional \r accepts CRLF ends. An
    // empty value matches as well, so the decode below is what proves that a key is there.
    const auto match = QRegularExpression(QStringLiteral("^SW_UPDATE_PUBLIC_KEY=(\\S*)\\r?$"),
                                          QRegularExpression::MultilineOption)
                           .match(QString::fromLatin1(shipped.readAll()));
    ASSERT_TRUE(match.hasMatch());
    EXPECT_TRUE(decodePublicKey(match.captured(1)));
}

TEST(UpdateCheck, AddressIsHttpsOrPlainHttpToTheLoopbackAddress) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://updates.example/", true},
        {"HTTPS://updates.example/new/", true},
        {"https://127.0.0.1:8443/", true},
        {"http://127.0.0.1:8080/", true},
        {"http://127.0.0.1/", true},
        {"http://updates.example/", false},
        {"http://localhost:8080/", false},
        {"http://127.0.0.2/", false},
        {"http://[::1]/", false},
        {"http://127.0.0.1.example/", false},
        {"ftp://updates.example/", false},
        {"file:///tmp/", false},
        {"https:///new/", false},
        {"updates.example/", false},
        {"http://127.0.0.1@updates.example/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isUpdateAddress(QUrl(QString::fromLatin1(c.url), QUrl::StrictMode)), c.allowed) << c.url;
    }
}

TEST(UpdateCheck, BuiltInKeyIsTheOneTheShippedSettingsName) {
    QFile shipped(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const auto match = QRegularExpression(QStringLiteral("^SW_UPDATE_PUBLIC_KEY=(\\S*)\\r?$"),
                                          QRegularExpression::MultilineOption)
                           .match(QString::fromLatin1(shipped.readAll()));
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(builtInPublicKey().size(), 32);
    EXPECT_EQ(decodePublicKey(match.captured(1)), builtInPublicKey());
}

TEST(UpdateCheck, SignatureCoversVersionFileNameAndBytes) {
    // The signed text is a fixed first line, the version and the UTF-8 name, each ended by a
    // newline, then the bytes as they are.
    EXPECT_EQ(signedInstallerMessage(QStringLiteral("2.0.3"), QStringLiteral("Setup \u00e8.bin"), "a\nb"),
              "VELTRIX-INSTALLER-1\n2.0.3\nSetup \xc3\xa8.bin\na\nb");

    const TestSigningKey key;
    const QByteArray bytes = QByteArray("installer bytes ").repeated(100);
    const QByteArray signature = key.signInstaller("2.0.3", "setup.bin", bytes);
    const auto verifies = [&](const char* version, const char* name) {
        return verifySignature(
            signedInstallerMessage(QString::fromLatin1(version), QString::fromLatin1(name), bytes), signature,
            key.publicKey());
    };
    EXPECT_TRUE(verifies("2.0.3", "setup.bin"));
    EXPECT_FALSE(verifies("2.0.1", "setup.bin"));
    EXPECT_FALSE(verifies("2.0.3", "other.bin"));
    EXPECT_FALSE(verifies("2.0.3", "setup.bin.sig"));
    // Moving the name into the version still leaves the newline after the empty name, one more
    // than was signed, so the message differs.
    EXPECT_FALSE(verifies("2.0.3\nsetup.bin", ""));
    EXPECT_FALSE(verifySignature(bytes, signature, key.publicKey()));
}
