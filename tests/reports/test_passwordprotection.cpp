/*
 * Checks how a mail password becomes an "enc1:" value and comes back, with a key kept in a file.
 * Except for the test of the default location, the tests build PasswordProtection over key paths
 * in a temporary folder made afresh for each of them. protect() makes the key when there is none
 * and reveal() only reads it, so the tests look at the returned strings and also at the bytes and
 * modes of the key file. Two helpers take off and put back the prefix and the base64, which lets a
 * test damage single bytes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/vberror.h"
#include "reports/passwordprotection.h"
#include "support/databasefixture.h"
#include "support/filemodes.h"

namespace {

QByteArray readAll(const QString& path) {
    // A file that cannot be opened and an empty one both give an empty array, so the result alone
    // does not tell them apart.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sealed bytes of a protected value; empty when it is not one.
QByteArray sealed(const QString& stored) {
    if (!stored.startsWith("enc1:")) {
        return {};
    }
    // The prefix is five characters long: "enc1:QUJD" gives the bytes "ABC".
    return QByteArray::fromBase64(stored.mid(5).toLatin1());
}

// The inverse of sealed(): changed bytes go back into a well-formed value, so a refusal comes from
// the bytes and not from the wrapping.
QString withSealed(const QByteArray& bytes) {
    return "enc1:" + QString::fromLatin1(bytes.toBase64());
}

class Protection : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its folder.
        ASSERT_TRUE(dir.isValid());
    }
    // Only composes the path; the folder need not exist, and protect() has to make it.
    QString keyIn(const QString& folder) const { return QDir(dir.path()).filePath(folder + "/mail.key"); }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(Protection, AProtectedValueHoldsNoTraceOfThePasswordAndOpensAgain) {
    const PasswordProtection protection(keyIn("config"));
    // "pàss wörd:1" has 11 characters but 13 bytes in UTF-8, so its sealed size is 12 + 13 + 16 =
    // 41.
    for (const QString& password :
         {QString("segreto"), QString("pàss wörd:1"), QString(""), QString(50, 'x')}) {
        SCOPED_TRACE(password.toStdString());
        const QString stored = protection.protect(password);
        EXPECT_TRUE(PasswordProtection::isProtected(stored));
        // A string contains the empty string whatever it holds, so this check would fail for the
        // empty password.
        if (!password.isEmpty()) {
            EXPECT_FALSE(stored.contains(password));
        }
        // Nonce, one byte of ciphertext per byte of text, tag.
        EXPECT_EQ(sealed(stored).size(), 12 + password.toUtf8().size() + 16);
        EXPECT_EQ(protection.reveal(stored), password);
        // A fresh nonce every time: the same password never reads the same twice.
        EXPECT_NE(protection.protect(password), stored);
    }
}

TEST_F(Protection, TheKeyIsMadeOnFirstProtectionForItsOwnerOnlyAndKeptAfterwards) {
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        ScopedUmask umask(mask);
        // The mask is written in octal, so 022 gives "umask22"; a folder of its own lets each pass
        // start without a key.
        const QString folder = QString("umask%1").arg(mask, 0, 8);
        const PasswordProtection protection(keyIn(folder + "/sub"));
        // Reading a clear value needs no key and makes none.
        EXPECT_EQ(protection.reveal("vecchia"), "vecchia");
        EXPECT_EQ(modeOf(protection.keyFile()), "missing");
        const QString stored = protection.protect("segreto");
        EXPECT_EQ(modeOf(protection.keyFile()), "600");
        EXPECT_EQ(modeOf(QFileInfo(protection.keyFile()).absolutePath()), "700");
        const QByteArray key = readAll(protection.keyFile());
        EXPECT_EQ(key.size(), 32);
        // A second protection must reuse the key: a new one would leave the value in stored
        // unreadable.
        protection.protect("altro");
        EXPECT_EQ(readAll(protection.keyFile()), key);
        // A new object opens the value, so what is needed lies in the file and not in the first
        // object.
        EXPECT_EQ(PasswordProtection(protection.keyFile()).reveal(stored), "segreto");
        // No temporary file stays beside the key.
        EXPECT_EQ(QDir(QFileInfo(protection.keyFile()).absolutePath()).entryList(QDir::Files),
                  QStringList({"mail.key"}));
    }
}

TEST_F(Protection, AValueWithoutThePrefixIsAPasswordStoredInClear) {
    const PasswordProtection protection(keyIn("config"));
    // The prefix counts only at the first character and only in full: a leading space or another
    // digit makes the text a clear password.
    for (const QString& clear :
         {QString("vecchia"), QString(""), QString("enc2:abc"), QString(" enc1:abc")}) {
        EXPECT_EQ(protection.reveal(clear), clear);
    }
}

TEST_F(Protection, AValueThatDoesNotOpenWithThisKeyGivesNothing) {
    const PasswordProtection mine(keyIn("mine"));
    const PasswordProtection theirs(keyIn("theirs"));
    const QString stored = theirs.protect("segreto");
    const QByteArray bytes = sealed(stored);
    QByteArray flippedText = bytes;
    // The nonce takes bytes 0 to 11, so byte 12 is the first of the ciphertext.
    flippedText[12] = char(flippedText[12] ^ 1);
    QByteArray flippedTag = bytes;
    flippedTag[bytes.size() - 1] = char(flippedTag[bytes.size() - 1] ^ 0x80);
    QByteArray flippedNonce = bytes;
    flippedNonce[0] = char(flippedNonce[0] ^ 1);

    EXPECT_EQ(mine.reveal(stored), std::nullopt);
    // Without a key file at all, and no key is made by trying.
    EXPECT_EQ(mine.reveal(stored), std::nullopt);
    EXPECT_EQ(modeOf(mine.keyFile()), "missing");
    // 27 bytes are one short of a nonce and a tag, 12 + 16. The added "A" stands after the base64
    // padding.
    for (const QString& damaged : {withSealed(flippedText), withSealed(flippedTag), withSealed(flippedNonce),
                                   withSealed(bytes.left(27)), withSealed(bytes.left(bytes.size() - 1)),
                                   QString("enc1:"), QString("enc1:***"), stored + "A"}) {
        SCOPED_TRACE(damaged.toStdString());
        EXPECT_EQ(theirs.reveal(damaged), std::nullopt);
    }
    // The failed attempts have left the key as it was.
    EXPECT_EQ(theirs.reveal(stored), "segreto");
}

TEST_F(Protection, AKeyFileOfTheWrongSizeIsNeitherUsedNorReplaced) {
    const PasswordProtection protection(keyIn("config"));
    const QString stored = protection.protect("segreto");
    // One byte short of 32, one over, and none. Protecting throws, revealing gives nothing, and
    // neither writes to the file.
    for (const QByteArray& content : {QByteArray(31, 'k'), QByteArray(33, 'k'), QByteArray()}) {
        SCOPED_TRACE(content.size());
        QFile file(protection.keyFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing flushes the bytes, so the calls below read the new content.
        file.close();
        EXPECT_THROW(protection.protect("segreto"), VbError);
        EXPECT_EQ(protection.reveal(stored), std::nullopt);
        EXPECT_EQ(readAll(protection.keyFile()), content);
    }
}

TEST_F(Protection, TheKeyLivesInTheUsersConfigurationFolder) {
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    // Asked while the variable names the temporary folder, so the path can be checked against it.
    const QString file = PasswordProtection::defaultKeyFile();
    qputenv("XDG_CONFIG_HOME", before);
    EXPECT_TRUE(file.startsWith(dir.path() + "/")) << file.toStdString();
    EXPECT_TRUE(file.endsWith("/smtp-password.key")) << file.toStdString();
    EXPECT_EQ(PasswordProtection().keyFile(), PasswordProtection::defaultKeyFile());
}
